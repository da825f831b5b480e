// Presenting the primary surface: the frame kept per window, the queue for
// presents made off the main thread, and the format conversion.
#include "platform/present.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/window_internal.h"

namespace platform {

namespace {

struct WindowFrame {
  PresentedFrame frame;
  PixelFormat format;    // of the last present
  bool recorded = false;  // the last frame was recorded, not presented here
  // What changed since the window last showed the frame (all of it when
  // `unshown_all`): the window then copies only that.
  Rect unshown;
  bool unshown_all = true;
  bool waiting = false;  // presented, not yet shown by the main thread
  uint64_t shown = 0;
};

struct PresentState {
  std::mutex mutex;
  std::unordered_map<const Window*, WindowFrame> windows;
  // Windows alive now: a display that outlives its window must not present
  // to it (the frame would be shown through a dangling pointer).
  std::unordered_set<const Window*> alive;
  const Window* last_window = nullptr;
  PresentedFrame last_of_gone;  // the last frame, when its window is gone
  std::thread::id presenting_thread;
  bool have_thread = false;
};

PresentState& present_state() {
  static auto* s = new PresentState;  // outlives static window owners
  return *s;
}

// A channel of `mask` widened to 8 bits by repeating its top bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = 32 - std::countl_zero(m) - shift;
  }
  uint32_t widen(uint32_t value) const {
    if (bits == 0) return 0;
    uint32_t v = (value & mask) >> shift;
    if (bits >= 8) return (v >> (bits - 8)) & 0xFFu;
    uint32_t out = 0;
    int filled = 0;
    while (filled < 8) {
      out = (out << bits) | v;
      filled += bits;
    }
    return (out >> (filled - 8)) & 0xFFu;
  }
};

// Converts width x height pixels into `out`, whose rows are `out_stride`
// pixels apart; read(row, x) gives the pixel at column x of a row as xrgb.
// The pixels that differ from what `out` held are added to `changed`
// (offset by `at`). Most of a frame is what the last one showed: each row
// is first compared in blocks with no branch inside, which vectorises, and
// only from the first to the last differing block is it written.
template <typename Read>
void convert_each(const uint8_t* bits, int width, int height, int pitch, int out_stride,
                  uint32_t* out, Read read, Point at, Rect& changed) {
  constexpr size_t kBlock = 16;
  const size_t w = static_cast<size_t>(width);
  const size_t stride = static_cast<size_t>(out_stride);
  for (int y = 0; y < height; ++y) {
    const auto* row = bits + static_cast<size_t>(y) * pitch;
    uint32_t* dst = out + static_cast<size_t>(y) * stride;
    auto differs = [&](size_t from) {
      const size_t to = std::min(from + kBlock, w);
      uint32_t any = 0;
      if (to - from == kBlock) {
        for (size_t x = 0; x < kBlock; ++x) any |= read(row, from + x) ^ dst[from + x];
      } else {
        for (size_t x = from; x < to; ++x) any |= read(row, x) ^ dst[x];
      }
      return any != 0;
    };
    size_t begin = 0;
    while (begin < w && !differs(begin)) begin += kBlock;
    if (begin >= w) continue;
    size_t end = (w - 1) / kBlock * kBlock;
    while (end > begin && !differs(end)) end -= kBlock;
    end = std::min(end + kBlock, w);
    size_t first = w, last = 0;
    for (size_t x = begin; x < end; ++x) {
      const uint32_t v = read(row, x);
      if (dst[x] != v) {
        dst[x] = v;
        first = std::min(first, x);
        last = x;
      }
    }
    changed = changed.united(Rect{at.x + static_cast<int>(first), at.y + y,
                                  at.x + static_cast<int>(last) + 1, at.y + y + 1});
  }
}

// Converts width x height pixels into `out`, whose rows are `out_stride`
// pixels apart; adds what changed to `changed`.
void convert_rows(const uint8_t* bits, int width, int height, int pitch, const PixelFormat& format,
                  int out_stride, uint32_t* out, Point at, Rect& changed) {
  // The two common formats first.
  if (format == PixelFormat::x8r8g8b8()) {
    convert_each(bits, width, height, pitch, out_stride, out, [](const uint8_t* row, size_t x) {
      uint32_t v;
      std::memcpy(&v, row + x * 4, 4);
      return v & 0x00FFFFFFu;
    }, at, changed);
    return;
  }
  if (format == PixelFormat::r5g6b5()) {
    convert_each(bits, width, height, pitch, out_stride, out, [](const uint8_t* row, size_t x) {
      uint16_t p;
      std::memcpy(&p, row + x * 2, 2);
      const uint32_t v = p;
      const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
    }, at, changed);
    return;
  }
  const int bytes = format.bytes_per_pixel();
  convert_each(bits, width, height, pitch, out_stride, out, [&](const uint8_t* row, size_t x) {
    uint32_t v = 0;
    std::memcpy(&v, row + x * bytes, static_cast<size_t>(std::min(bytes, 4)));
    return pixel_to_xrgb(v, format);
  }, at, changed);
}

void show(Window* window, WindowFrame& entry) {
  entry.waiting = false;
  ++entry.shown;
  window->present_frame(entry.frame.pixels.data(), entry.frame.width, entry.frame.height,
                        entry.unshown_all ? nullptr : &entry.unshown);
  entry.unshown = Rect{};
  entry.unshown_all = false;
}

// A frame shown by something else was taken as the window's (s.mutex held).
void note_recorded(PresentState& s, const Window* window, WindowFrame& entry) {
  entry.recorded = true;
  entry.unshown_all = true;  // the window's own copy of 2D frames is stale
  ++entry.frame.serial;
  // No 2D format matches it: the next 2D present converts its whole frame.
  entry.format = PixelFormat{0, 0, 0, 0, 0};
  entry.waiting = false;
  ++entry.shown;
  s.last_window = window;
}

std::atomic<bool> g_reading_shown_frames{false};

}  // namespace

uint32_t pixel_to_xrgb(uint32_t value, const PixelFormat& format) {
  return (Channel(format.red_mask).widen(value) << 16) |
         (Channel(format.green_mask).widen(value) << 8) | Channel(format.blue_mask).widen(value);
}

void present_pixels(Window* window, const void* bits, int width, int height, int pitch,
                    const PixelFormat& format, const Rect* changed) {
  if (!window || !bits || width <= 0 || height <= 0 || format.bits_per_pixel == 0 ||
      format.bits_per_pixel > 32 || pitch < width * format.bytes_per_pixel()) {
    return;
  }
  PresentState& s = present_state();
  std::unique_lock lock(s.mutex);
  if (!s.alive.contains(window)) return;
  WindowFrame& entry = s.windows[window];
  PresentedFrame& frame = entry.frame;
  // Only the changed part needs converting when the rest is the last frame.
  Rect part{0, 0, width, height};
  if (changed && frame.width == width && frame.height == height && entry.format == format) {
    part = Rect{std::clamp(changed->left, 0, width), std::clamp(changed->top, 0, height),
                std::clamp(changed->right, 0, width), std::clamp(changed->bottom, 0, height)};
    if (part.left >= part.right || part.top >= part.bottom) part = Rect{};
  }
  // A frame of another size, or one the window never showed, is shown whole.
  if (frame.width != width || frame.height != height || entry.recorded) entry.unshown_all = true;
  frame.width = width;
  frame.height = height;
  entry.format = format;
  entry.recorded = false;
  frame.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (part.right > part.left) {
    const auto* from = static_cast<const uint8_t*>(bits) + static_cast<size_t>(part.top) * pitch +
                       static_cast<size_t>(part.left) * format.bytes_per_pixel();
    convert_rows(from, part.width(), part.height(), pitch, format, width,
                 frame.pixels.data() + static_cast<size_t>(part.top) * width + part.left,
                 Point{part.left, part.top}, entry.unshown);
  }
  ++frame.serial;
  entry.waiting = true;
  s.last_window = window;
  if (s.have_thread && s.presenting_thread == std::this_thread::get_id()) {
    show(window, entry);
    return;
  }
  // The main thread may be resting until its next step (long while a
  // scene loads): it shows this now, so the cursor follows the mouse.
  lock.unlock();
  detail::wake_message_wait();
}

void record_presented_frame(Window* window, const std::vector<uint32_t>& xrgb, int width,
                            int height, const Rect* changed) {
  if (!window || width <= 0 || height <= 0 ||
      xrgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return;
  }
  PresentState& s = present_state();
  std::lock_guard lock(s.mutex);
  if (!s.alive.contains(window)) return;
  WindowFrame& entry = s.windows[window];
  std::vector<uint32_t>& pixels = entry.frame.pixels;
  if (changed && entry.recorded && entry.frame.width == width && entry.frame.height == height &&
      pixels.size() == xrgb.size()) {
    const size_t w = static_cast<size_t>(width);
    const Rect part = changed->intersected(Rect{0, 0, width, height});
    for (int y = part.top; y < part.bottom; ++y) {
      const size_t at = static_cast<size_t>(y) * w + static_cast<size_t>(part.left);
      std::copy_n(xrgb.begin() + static_cast<std::ptrdiff_t>(at), part.width(),
                  pixels.begin() + static_cast<std::ptrdiff_t>(at));
    }
  } else {
    pixels.assign(xrgb.begin(), xrgb.end());  // keeps the frame's buffer
  }
  entry.frame.width = width;
  entry.frame.height = height;
  note_recorded(s, window, entry);
}

void record_unread_frame(Window* window) {
  if (!window) return;
  PresentState& s = present_state();
  std::lock_guard lock(s.mutex);
  if (!s.alive.contains(window)) return;
  WindowFrame& entry = s.windows[window];
  entry.frame.pixels.clear();
  entry.frame.width = 0;
  entry.frame.height = 0;
  note_recorded(s, window, entry);
}

void set_reading_shown_frames(bool on) { g_reading_shown_frames.store(on); }
bool reading_shown_frames() { return g_reading_shown_frames.load(); }

void repeat_presented_frame(Window* window) {
  if (!window) return;
  PresentState& s = present_state();
  std::lock_guard lock(s.mutex);
  if (!s.alive.contains(window)) return;
  WindowFrame& entry = s.windows[window];
  if (entry.frame.serial == 0) return;
  ++entry.frame.serial;
  entry.waiting = false;
  ++entry.shown;
  s.last_window = window;
}

PresentedFrame presented_frame(const Window* window) {
  PresentState& s = present_state();
  std::lock_guard lock(s.mutex);
  const auto it = s.windows.find(window);
  return it == s.windows.end() ? PresentedFrame{} : it->second.frame;
}

PresentedFrame last_presented_frame() {
  PresentState& s = present_state();
  std::lock_guard lock(s.mutex);
  const auto it = s.windows.find(s.last_window);
  return it == s.windows.end() ? s.last_of_gone : it->second.frame;
}

uint64_t present_count(const Window* window) {
  PresentState& s = present_state();
  std::lock_guard lock(s.mutex);
  const auto it = s.windows.find(window);
  return it == s.windows.end() ? 0 : it->second.frame.serial;
}

uint64_t shown_count(const Window* window) {
  PresentState& s = present_state();
  std::lock_guard lock(s.mutex);
  const auto it = s.windows.find(window);
  return it == s.windows.end() ? 0 : it->second.shown;
}

void pump_presents() {
  PresentState& s = present_state();
  std::lock_guard lock(s.mutex);
  if (!s.have_thread || s.presenting_thread != std::this_thread::get_id()) return;
  for (auto& [window, entry] : s.windows) {
    if (entry.waiting) show(const_cast<Window*>(window), entry);
  }
}

bool is_presenting_thread() {
  PresentState& s = present_state();
  std::lock_guard lock(s.mutex);
  return s.have_thread && s.presenting_thread == std::this_thread::get_id();
}

uint32_t reported_refresh_rate() {
  int hz = 0;
  if (backend() == Backend::Sdl && sdl::video_ready() && sdl::refresh_rate(hz)) {
    return static_cast<uint32_t>(std::max(hz, 0));
  }
  return static_cast<uint32_t>(std::max(desktop().refresh_rate, 0));
}

namespace detail {

void note_window_created(const Window* window) {
  PresentState& s = present_state();
  std::lock_guard lock(s.mutex);
  s.alive.insert(window);
  s.presenting_thread = std::this_thread::get_id();
  s.have_thread = true;
}

void forget_presented(const Window* window) {
  PresentState& s = present_state();
  std::lock_guard lock(s.mutex);
  s.alive.erase(window);
  const auto it = s.windows.find(window);
  if (it == s.windows.end()) return;
  if (s.last_window == window) {
    s.last_of_gone = std::move(it->second.frame);
    s.last_window = nullptr;
  }
  s.windows.erase(it);
}

}  // namespace detail

}  // namespace platform
