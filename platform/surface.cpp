// Surfaces in memory and the display object that makes them.
#include "platform/surface.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

#include "platform/present.h"
#include "platform/system.h"

namespace platform {

using namespace platform::dd;

namespace {

// Keeps surfaces in plain memory and sends what changes on the primary one to a window. A Display
// makes the surfaces, lists them by raw pointer and marks them lost when the mode changes; a
// surface leaves the list when destroyed. Writes come through lock and unlock, blt or flip, which
// reach the window by way of present_if_primary and Display::present. To skip equal pixels,
// surfaces remember what was written since their last recorded copy and where a back buffer
// differs from the front. A primary needs a cooperative level first, and lost surfaces refuse
// drawing until restored.
std::atomic<SurfaceFaultHook*> g_fault_hook{nullptr};
// Zero means no depth was set, and display_depth then looks elsewhere.
std::atomic<int> g_display_depth{0};
// The one Display in exclusive mode, or null. It is claimed and released by compare-exchange, so a
// display can only clear its own claim.
std::atomic<Display*> g_exclusive_owner{nullptr};

// One surface never takes more than this; a bad size is refused rather than
// allocated.
constexpr uint64_t kMaxSurfaceBytes = 256ull << 20;

// Any result but DD_OK makes the calling method return it before doing its work. Surface::unlock
// is the exception: it asks first but still gives the lock back.
uint32_t ask_hook(SurfaceCall call, Surface* surface) {
  SurfaceFaultHook* hook = g_fault_hook.load();
  return hook ? hook->before(call, surface) : DD_OK;
}

// Non-empty and inside a width x height surface; a null rectangle is the
// whole surface.
bool resolve_rect(const Rect* rect, int width, int height, Rect& out) {
  if (!rect) {
    out = Rect{0, 0, width, height};
    return true;
  }
  out = *rect;
  // Empty and reversed rectangles fail here too, so later code can divide by the width and height.
  // Right and bottom are exclusive: in a surface 640 wide, right may be 640.
  return out.left >= 0 && out.top >= 0 && out.left < out.right && out.top < out.bottom &&
         out.right <= width && out.bottom <= height;
}

// A keyed or stretched copy between two rectangles.
struct Span {
  // Points to the start of the surface's memory, not of the rectangle; copy_pixels adds the
  // offsets of from and to itself.
  const uint8_t* src;
  int src_pitch;
  Rect from;
  uint8_t* dst;
  int dst_pitch;
  Rect to;
  bool keyed;
  // Both ends belong to the range, and a pixel is compared as one whole number, not channel by
  // channel.
  uint32_t key_low;
  uint32_t key_high;
};

// Reads one pixel as a number, low byte first for three bytes. The memcpy keeps the read valid
// whatever the pointer's alignment and type.
template <int Bytes>
uint32_t load(const uint8_t* p) {
  if constexpr (Bytes == 3) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
  } else if constexpr (Bytes == 1) {
    return p[0];
  } else {
    std::conditional_t<Bytes == 4, uint32_t, uint16_t> v;
    std::memcpy(&v, p, Bytes);
    return v;
  }
}

template <int Bytes>
void store(uint8_t* p, uint32_t value) {
  if constexpr (Bytes == 3) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
  } else if constexpr (Bytes == 1) {
    p[0] = static_cast<uint8_t>(value);
  } else {
    const std::conditional_t<Bytes == 4, uint32_t, uint16_t> v =
        static_cast<std::conditional_t<Bytes == 4, uint32_t, uint16_t>>(value);
    std::memcpy(p, &v, Bytes);
  }
}

// Nearest pixel: destination column i reads source column
// left + i * sw / dw, the same for rows; keyed values are left out.
template <int Bytes>
void copy_pixels(const Span& s) {
  const int dw = s.to.width(), dh = s.to.height();
  const int sw = s.from.width(), sh = s.from.height();
  // The source columns are the same for every row, so the division is done once per column instead
  // of once per pixel.
  std::vector<int> columns(static_cast<size_t>(dw));
  for (int i = 0; i < dw; ++i) {
    // The product is taken in 64 bits so it cannot overflow. Stretching 2 columns to 4 reads 0, 0,
    // 1, 1; shrinking 4 to 2 reads 0 and 2.
    columns[static_cast<size_t>(i)] = s.from.left + static_cast<int>(int64_t{i} * sw / dw);
  }
  for (int j = 0; j < dh; ++j) {
    const int sy = s.from.top + static_cast<int>(int64_t{j} * sh / dh);
    const uint8_t* srow = s.src + static_cast<size_t>(sy) * s.src_pitch;
    uint8_t* drow = s.dst + static_cast<size_t>(s.to.top + j) * s.dst_pitch +
                    static_cast<size_t>(s.to.left) * Bytes;
    for (int i = 0; i < dw; ++i) {
      const uint32_t v =
          load<Bytes>(srow + static_cast<size_t>(columns[static_cast<size_t>(i)]) * Bytes);
      // A keyed pixel is skipped, which leaves what the destination already held.
      if (s.keyed && v >= s.key_low && v <= s.key_high) continue;
      store<Bytes>(drow + static_cast<size_t>(i) * Bytes, v);
    }
  }
}

// The bits a pixel of this format can hold: 16 bits give 0xFFFF. Depth 32 is handled apart because
// shifting a 32-bit value by 32 is undefined.
uint32_t value_mask(const PixelFormat& format) {
  return format.bits_per_pixel >= 32 ? 0xFFFFFFFFu : ((1u << format.bits_per_pixel) - 1u);
}

// Copies the rows of `dst` from `src` to `out` (`out_pitch` apart at the
// destination), comparing them with `shown` (the pixels on the screen at the
// same place, laid out like `out`) first, and returns the rectangle of `dst`
// whose pixels differ from `shown`. `out` is known to hold `shown`'s pixels
// except from row `rewrite_top` to before `rewrite_bottom`, where rows are
// copied whole; elsewhere only what differs is written. With `compare`
// (rectangles inside `dst`, sorted by their left edges) only the pixels
// inside them are compared: the rest is known equal to `shown`.
Rect copy_noting_changes(const uint8_t* src, int src_pitch, const uint8_t* shown, uint8_t* out,
                         int out_pitch, const Rect& dst, int bpp, int rewrite_top,
                         int rewrite_bottom, const std::vector<Rect>* compare) {
  const size_t bytes = static_cast<size_t>(dst.width()) * static_cast<size_t>(bpp);
  auto word = [](const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  };
  // Declared outside the loop so its storage is reused from row to row.
  std::vector<std::pair<size_t, size_t>> spans;  // byte ranges of a row, merged
  Rect changed;
  for (int y = 0; y < dst.height(); ++y) {
    const uint8_t* from = src + static_cast<size_t>(y) * src_pitch;
    const uint8_t* on_screen = shown + static_cast<size_t>(y) * out_pitch;
    uint8_t* to = out + static_cast<size_t>(y) * out_pitch;
    const bool rewrite = y >= rewrite_top && y < rewrite_bottom;
    // This runs before the comparison below, so out may be the same memory as shown only when no
    // row is to be rewritten; otherwise the row would be compared with itself and no change found.
    if (rewrite) std::memcpy(to, from, bytes);
    spans.clear();
    if (!compare) {
      spans.emplace_back(0, bytes);
    } else {
      const int row = dst.top + y;
      for (const Rect& r : *compare) {
        if (row < r.top || row >= r.bottom) continue;
        const size_t a = static_cast<size_t>(r.left - dst.left) * static_cast<size_t>(bpp);
        const size_t e = static_cast<size_t>(r.right - dst.left) * static_cast<size_t>(bpp);
        // Sorted left edges make it enough to look at the last span. At 4 bytes a pixel, columns
        // 10..20 and 15..30 give bytes 40..80 and 60..120, merged to 40..120. Merging also keeps
        // any byte from being compared twice.
        if (!spans.empty() && a <= spans.back().second) {
          spans.back().second = std::max(spans.back().second, e);
        } else {
          spans.emplace_back(a, e);
        }
      }
    }
    for (const auto& [a, e] : spans) {
      // Most rows are expected to be equal, and one memcmp settles them without the searches
      // below.
      if (std::memcmp(from + a, on_screen + a, e - a) == 0) continue;
      // The first and the last byte that differ: memcmp found one.
      size_t first = a;
      while (first + 8 <= e && word(from + first) == word(on_screen + first)) first += 8;
      while (from[first] == on_screen[first]) ++first;
      // The search from the right needs no bound of its own: the byte at first differs, so it
      // stops there at the latest.
      size_t end = e;
      while (end >= first + 8 && word(from + end - 8) == word(on_screen + end - 8)) end -= 8;
      while (from[end - 1] == on_screen[end - 1]) --end;
      // A rewritten row is already complete. Otherwise the bytes outside first..end are equal to
      // the screen's, and out holds those.
      if (!rewrite) std::memcpy(to + first, from + first, end - first);
      // Bytes are widened to whole pixels. At 4 bytes a pixel, differing bytes 5 to 9 give first 5
      // and end 10, so left is 1 and right is 9 / 4 + 1 = 3: pixels 1 and 2.
      const int left = dst.left + static_cast<int>(first / static_cast<size_t>(bpp));
      const int right = dst.left + static_cast<int>((end - 1) / static_cast<size_t>(bpp)) + 1;
      changed = changed.united(Rect{left, dst.top + y, right, dst.top + y + 1});
    }
  }
  return changed;
}

}  // namespace

// No value means an unknown depth, which set_display_mode refuses and display_format reports
// without colour masks. Depth 15 is known here though set_display_mode does not take it as a mode.
std::optional<PixelFormat> format_for_depth(int bits) {
  switch (bits) {
    case 32:
      return PixelFormat::x8r8g8b8();
    case 16:
      return PixelFormat::r5g6b5();
    case 15:
      return PixelFormat::x1r5g5b5();
    case 24:
      return PixelFormat::r8g8b8();
    case 8:
      return PixelFormat::palette8();
    default:
      return std::nullopt;
  }
}

// Zero or a negative number takes the setting back, so the environment or the desktop decides
// again.
void set_display_depth(int bits) { g_display_depth.store(bits > 0 ? bits : 0); }

// A depth set by the program wins over the environment, and that over the desktop's. It is asked
// anew each time, so the answer can change between calls.
int display_depth() {
  const int set = g_display_depth.load();
  if (set > 0) return set;
  // The user's choice for a run: 16 (or 15, or 32) in the environment.
  if (const std::optional<std::string> choice =
          environment_choice("HALVO_DISPLAY_DEPTH", {"16", "15", "32"}, "display depth",
                             "16, 15 or 32, or unset for the desktop's")) {
    return std::stoi(*choice);
  }
  return desktop().bits_per_pixel;
}

void set_surface_fault_hook(SurfaceFaultHook* hook) { g_fault_hook.store(hook); }

// --- Surface ---------------------------------------------------------------------

Surface::Surface(Display* display, uint32_t caps, int width, int height, const PixelFormat& format,
                 int pitch_padding)
    : display_(display), caps_(caps), width_(width), height_(height), format_(format) {
  // Rows are rounded up to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, so the pitch is 16.
  // The fills in blt that write 16 or 32 bits at a time rely on this alignment. create_surface
  // checks the same sum in 64 bits beforehand, so the int arithmetic stays in range.
  const int row = width * format.bytes_per_pixel() + pitch_padding;
  pitch_ = (row + 3) & ~3;
  memory_.assign(static_cast<size_t>(pitch_) * static_cast<size_t>(height), 0);
}

// After this the area says that nothing was written.
void WrittenArea::clear() {
  anywhere_ = false;
  rects_.clear();
}

// Records a written rectangle, or the whole surface for null. The record may cover more than was
// written but never less, since readers treat everything outside it as untouched.
void WrittenArea::add(const Rect* rect) {
  // Once anything may have changed, single rectangles add nothing; only clear leaves this state.
  if (anywhere_) return;
  if (!rect) {
    anywhere_ = true;
    rects_.clear();
    return;
  }
  if (rect->empty()) return;
  auto area = [](const Rect& r) { return int64_t{r.right - r.left} * (r.bottom - r.top); };
  for (const Rect& r : rects_) {
    if (r.united(*rect) == r) return;  // already inside
  }
  if (rects_.size() < kMaxRects) {
    rects_.push_back(*rect);
    return;
  }
  // With the list full, the new rectangle is merged into the one whose area grows least. Adding
  // columns 10..20 to a list with 0..10 and 100..110, all 10 rows high, costs 100 pixels with the
  // first and 900 with the second, so the first becomes 0..20.
  Rect* best = &rects_.front();
  int64_t least = INT64_MAX;
  for (Rect& r : rects_) {
    const int64_t growth = area(r.united(*rect)) - area(r);
    if (growth < least) {
      least = growth;
      best = &r;
    }
  }
  *best = best->united(*rect);
}

// Starts a new record of writes and names it with a number. The counter is shared by all surfaces,
// so no two marks are equal, and the first is 1.
uint64_t Surface::mark_written() {
  static std::atomic<uint64_t> marks{0};
  written_.clear();
  written_mark_ = ++marks;
  return written_mark_;
}

Surface::~Surface() {
  // The back buffer is shared and can outlive its front, so its plain pointer back must be
  // cleared.
  if (back_buffer_) back_buffer_->front_ = nullptr;
  // The display lists surfaces by raw pointer and must drop this one. display_ is null if the
  // display went first.
  if (display_) display_->forget(this);
}

// Hands out a direct pointer to the pixels. Only one lock is held at a time, and blt and flip
// refuse the surface until unlock, which keeps the pointer valid and the contents in place.
uint32_t Surface::lock(LockedSurface& out, uint32_t flags) {
  if (const uint32_t r = ask_hook(SurfaceCall::Lock, this); r != DD_OK) return r;
  if (lost_) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  locked_ = true;
  // Remembered for unlock, which presents only after a lock that could write.
  lock_writes_ = (flags & DDLOCK_READONLY) == 0;
  // Nobody reports where a plain lock writes, so the whole surface counts as written. With
  // DDLOCK_NOTEWRITES nothing is noted here.
  if (lock_writes_ && (flags & DDLOCK_NOTEWRITES) == 0) note(nullptr);
  out.width = width_;
  out.height = height_;
  out.pitch = pitch_;
  out.bits = memory_.data();
  out.format = format_;
  return DD_OK;
}

uint32_t Surface::unlock() {
  const uint32_t injected = ask_hook(SurfaceCall::Unlock, this);
  if (!locked_) return injected != DD_OK ? injected : DDERR_NOTLOCKED;
  // The lock is given back even when the call reports a failure, so one
  // failed unlock does not leave the surface busy for good.
  locked_ = false;
  if (injected != DD_OK) return injected;
  // A lost surface still gives its lock back; what was written is gone.
  if (lost_) return DDERR_SURFACELOST;
  if (lock_writes_) {
    // Where the writes fell is not known here, so the whole primary is presented, and a back
    // buffer forgets what it knew of its difference from the front.
    present_if_primary();
    widen_front_change(nullptr);
  }
  return DD_OK;
}

// Stores the low bytes of the value, as many as the format has; higher bits are dropped. The
// caller makes sure that p lies inside the surface.
void Surface::write_pixel(uint8_t* p, uint32_t value) const {
  switch (format_.bytes_per_pixel()) {
    case 4:
      std::memcpy(p, &value, 4);
      break;
    case 2: {
      const uint16_t v = static_cast<uint16_t>(value);
      std::memcpy(p, &v, 2);
      break;
    }
    case 3:
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>(value >> 8);
      p[2] = static_cast<uint8_t>(value >> 16);
      break;
    default:
      p[0] = static_cast<uint8_t>(value);
      break;
  }
}

// The reverse of write_pixel; the bytes a narrower format lacks come back as zero.
uint32_t Surface::read_pixel(const uint8_t* p) const {
  switch (format_.bytes_per_pixel()) {
    case 4: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case 3:
      return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    default:
      return p[0];
  }
}

// Outside the surface the answer is 0, which a real pixel can also hold. Neither a lock nor a lost
// surface stops the read.
uint32_t Surface::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return read_pixel(memory_.data() + static_cast<size_t>(y) * pitch_ +
                    static_cast<size_t>(x) * format_.bytes_per_pixel());
}

// Goes through blt, so a fault hook sees it as a Blt call and the same checks apply.
uint32_t Surface::color_fill(const Rect* rect, uint32_t value) {
  return blt(rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, value);
}

uint32_t Surface::blt(const Rect* dst_rect, Surface* source, const Rect* src_rect, uint32_t flags,
                      uint32_t fill_value) {
  // Everything is checked before the first pixel is written, so a refused blit leaves the surface
  // as it was. After that there are three ways: a fill, a plain copy of equal size, and a keyed or
  // stretched copy.
  if (const uint32_t r = ask_hook(SurfaceCall::Blt, this); r != DD_OK) return r;
  if (lost_) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  Rect dst;
  if (!resolve_rect(dst_rect, width_, height_, dst)) return DDERR_INVALIDRECT;
  const int bpp = format_.bytes_per_pixel();

  if (flags & DDBLT_COLORFILL) {
    // Bits beyond the depth are cut off: 0x12345 on a 16-bit surface fills with 0x2345.
    const uint32_t value = fill_value & value_mask(format_);
    for (int y = dst.top; y < dst.bottom; ++y) {
      uint8_t* row = memory_.data() + static_cast<size_t>(y) * pitch_;
      if (bpp == 4) {
        auto* p = reinterpret_cast<uint32_t*>(row) + dst.left;
        std::fill(p, p + dst.width(), value);
      } else if (bpp == 2) {
        auto* p = reinterpret_cast<uint16_t*>(row) + dst.left;
        std::fill(p, p + dst.width(), static_cast<uint16_t>(value));
      } else {
        for (int x = dst.left; x < dst.right; ++x) write_pixel(row + x * bpp, value);
      }
    }
    // Only the filled rectangle goes to the window. On a back buffer this call does nothing, and
    // the next line widens its difference from the front instead.
    present_if_primary(&dst);
    widen_front_change(&dst);
    note(&dst);
    return DD_OK;
  }

  if (!source) return DDERR_INVALIDPARAMS;
  if (source->lost_) return DDERR_SURFACELOST;
  if (source->locked_) return DDERR_SURFACEBUSY;
  // Pixels are moved as raw values with no conversion, so both formats must be the same.
  if (!(source->format_ == format_)) return DDERR_INVALIDPIXELFORMAT;
  Rect src;
  if (!resolve_rect(src_rect, source->width_, source->height_, src)) return DDERR_INVALIDRECT;
  const bool keyed = (flags & DDBLT_KEYSRC) != 0;
  // A keyed blit from a surface without a key fails instead of copying every pixel.
  if (keyed && !source->color_key_) return DDERR_NOCOLORKEY;
  const uint32_t key_low = keyed ? source->color_key_->first : 0;
  const uint32_t key_high = keyed ? source->color_key_->second : 0;

  // A blit within one surface reads from a copy so overlapping rectangles
  // come out as if the source were read first.
  std::vector<uint8_t> copy;
  const uint8_t* src_bits = source->memory_.data();
  if (source == this) {
    copy = memory_;
    src_bits = copy.data();
  }
  const int src_pitch = source->pitch_;
  const int dw = dst.width(), dh = dst.height(), sw = src.width(), sh = src.height();

  if (!keyed && dw == sw && dh == sh) {
    const size_t bytes = static_cast<size_t>(dw) * bpp;
    // Not null when some surface is known to hold what the window shows, laid out like this one.
    // Otherwise the rows are simply copied further down.
    if (const Surface* shown = shown_pixels_for(dst, source)) {
      // Most of a frame is the last one: what differs from the screen is
      // found while copying, so the present converts only that, and the
      // primary rewrites only the rows that changed.
      const size_t at = static_cast<size_t>(dst.top) * pitch_ + static_cast<size_t>(dst.left) * bpp;
      // Rows equal to the screen's need writing only where this surface is
      // not known to hold the screen's pixels already.
      Rect rewrite;
      // For the primary this stays empty, since the source is compared with the very memory it is
      // written to. A back buffer whose difference is unknown has all its rows rewritten.
      if (shown != this) rewrite = front_change_known_ ? front_change_ : dst;
      std::vector<Rect> compare;
      // This must come before record_copy, which replaces the record and clears the written areas
      // it reads.
      const bool in_part = part_to_compare(source, src, dst, shown, compare);
      const Rect changed = copy_noting_changes(
          src_bits + static_cast<size_t>(src.top) * src_pitch + static_cast<size_t>(src.left) * bpp,
          src_pitch, shown->memory_.data() + at, memory_.data() + at, pitch_, dst, bpp,
          rewrite.top - dst.top, rewrite.bottom - dst.top, in_part ? &compare : nullptr);
      // Only written_ is added to here, because record_copy starts since_copy_ afresh for both
      // surfaces.
      written_.add(&dst);
      record_copy(source, src, dst);
      if (is_primary()) {
        // When nothing differs this is a pointer to an empty rectangle, not null, since null would
        // present the whole surface.
        present_if_primary(&changed);
      } else {
        // Replaced, not widened: a back buffer gets here only when the copy covers all of it, so
        // the result describes the whole surface.
        front_change_ = changed;
        front_change_known_ = true;
      }
      return DD_OK;
    }
    // Row by row, because the two surfaces may differ in pitch and the rectangles may be narrower
    // than a row.
    for (int y = 0; y < dh; ++y) {
      std::memcpy(memory_.data() + static_cast<size_t>(dst.top + y) * pitch_ +
                      static_cast<size_t>(dst.left) * bpp,
                  src_bits + static_cast<size_t>(src.top + y) * src_pitch +
                      static_cast<size_t>(src.left) * bpp,
                  bytes);
    }
  } else {
    const Span span{src_bits, src_pitch, src,     memory_.data(), pitch_,
                    dst,      keyed,     key_low, key_high};
    switch (bpp) {
      case 4:
        copy_pixels<4>(span);
        break;
      case 3:
        copy_pixels<3>(span);
        break;
      case 2:
        copy_pixels<2>(span);
        break;
      default:
        copy_pixels<1>(span);
        break;
    }
  }
  present_if_primary(&dst);
  widen_front_change(&dst);
  note(&dst);
  return DD_OK;
}

// Sets the range of source values that blt leaves out under DDBLT_KEYSRC. Both ends are included,
// so equal ends key a single value. The key belongs to the surface that is read from, not to the
// one drawn on.
uint32_t Surface::set_color_key(uint32_t flags, uint32_t low, uint32_t high) {
  if (lost_) return DDERR_SURFACELOST;
  if (flags != DDCKEY_SRCBLT || low > high) return DDERR_INVALIDPARAMS;
  const uint32_t mask = value_mask(format_);
  color_key_ = std::make_pair(low & mask, high & mask);
  return DD_OK;
}

// Works on a lost surface as well; a keyed blit from this surface then gets DDERR_NOCOLORKEY.
uint32_t Surface::clear_color_key() {
  color_key_.reset();
  return DD_OK;
}

// Exchanges the pixels of the front and back buffers while both objects stay what they were, so
// callers keep using the same pointers. It is called on the primary, and both surfaces must be
// unlocked and not lost.
uint32_t Surface::flip(uint32_t /*flags*/) {
  if (const uint32_t r = ask_hook(SurfaceCall::Flip, this); r != DD_OK) return r;
  if (!is_primary() || !back_buffer_) return DDERR_NOTFLIPPABLE;
  if (lost_ || back_buffer_->lost_) return DDERR_SURFACELOST;
  if (locked_ || back_buffer_->locked_) return DDERR_SURFACEBUSY;
  // Swaps the storage without moving any pixels. A pointer from an earlier lock would now belong
  // to the other surface, which is why locked surfaces are refused.
  memory_.swap(back_buffer_->memory_);
  written_.add(nullptr);
  back_buffer_->written_.add(nullptr);
  // What is known of the pixels' history goes with them.
  std::swap(since_copy_, back_buffer_->since_copy_);
  // The numbers travel with the pixels, but last_copy_ stays with its surface. The back buffer's
  // record therefore names the pixels now in front, which is what part_to_compare looks for at the
  // next copy into the back buffer.
  std::swap(copy_number_, back_buffer_->copy_number_);
  // The new front differs from what was shown only where the back buffer
  // was known to differ from it; the new back buffer is the old front.
  const bool known = back_buffer_->front_change_known_;
  // Taken by value, because the member is overwritten below while the rectangle is still needed
  // for the present.
  const Rect changed = back_buffer_->front_change_;
  back_buffer_->front_change_known_ = false;
  if (known) {
    // The old front takes the new front's pixels where they differ, so that
    // the next frame copied whole rewrites only the rows that change.
    const int bpp = format_.bytes_per_pixel();
    const Rect part = changed.intersected(Rect{0, 0, width_, height_});
    for (int y = part.top; y < part.bottom; ++y) {
      const size_t at = static_cast<size_t>(y) * pitch_ + static_cast<size_t>(part.left) * bpp;
      // After the swap the back buffer holds the old front. Copying just the differing part makes
      // both surfaces equal without copying a whole frame.
      std::memcpy(back_buffer_->memory_.data() + at, memory_.data() + at,
                  static_cast<size_t>(part.width()) * bpp);
    }
    // This copy is a write to the back buffer's pixels after their recorded copy, so
    // part_to_compare has to hear of it.
    back_buffer_->since_copy_.add(&part);
  }
  // Presented first: a present widens the back buffer's known difference,
  // and the copy above already made the two equal.
  present_if_primary(known ? &changed : nullptr);
  if (known) {
    // Known and empty means equal to the front. If the difference was unknown, it stays so and the
    // whole surface was presented.
    back_buffer_->front_change_ = Rect{};
    back_buffer_->front_change_known_ = true;
  }
  return DD_OK;
}

uint32_t Surface::get_attached_surface(uint32_t caps, std::shared_ptr<Surface>& out) {
  if (const uint32_t r = ask_hook(SurfaceCall::GetAttachedSurface, this); r != DD_OK) return r;
  if (lost_) return DDERR_SURFACELOST;
  if (!(caps & DDSCAPS_BACKBUFFER) || !back_buffer_) return DDERR_NOTFOUND;
  // The caller shares ownership, so the back buffer can live on after the primary is destroyed.
  out = back_buffer_;
  return DD_OK;
}

// Brings a lost surface back with zeroed pixels; the caller has to draw its contents again. A
// surface that is not lost keeps its pixels.
uint32_t Surface::restore() {
  if (const uint32_t r = ask_hook(SurfaceCall::Restore, this); r != DD_OK) return r;
  if (!lost_) return DD_OK;
  if (!display_) return DDERR_GENERIC;  // the display object is gone
  if (is_primary() || (caps_ & DDSCAPS_BACKBUFFER)) {
    // A screen surface of another mode cannot come back: it is made anew.
    const PixelFormat now = display_->display_format();
    int w = 0, h = 0;
    display_->screen_size(w, h);
    // The size and format of a surface are fixed at creation, so after a change of mode it stays
    // lost and the caller has to create a new one.
    if (!(now == format_) || w != width_ || h != height_) return DDERR_WRONGMODE;
  }
  std::fill(memory_.begin(), memory_.end(), uint8_t{0});
  lost_ = false;
  // The window may still show the old frame, so the next present must not be limited to a changed
  // part.
  whole_present_due_ = true;
  widen_front_change(nullptr);
  note(nullptr);
  // A primary restores its back buffer along with itself, so one call makes the pair usable for
  // flip again.
  if (back_buffer_ && back_buffer_->lost_) {
    std::fill(back_buffer_->memory_.begin(), back_buffer_->memory_.end(), uint8_t{0});
    back_buffer_->lost_ = false;
    back_buffer_->note(nullptr);
  }
  return DD_OK;
}

// Marks the surface lost but leaves its memory and any lock alone; unlock still has to be called,
// and restore clears the pixels. What was known about differences is dropped on both the front and
// the back buffer, as it no longer says anything about the window.
void Surface::lose() {
  lost_ = true;
  note(nullptr);
  whole_present_due_ = true;
  widen_front_change(nullptr);
  if (back_buffer_) back_buffer_->widen_front_change(nullptr);
}

uint32_t Surface::set_clipper(Clipper* clipper) {
  if (lost_) return DDERR_SURFACELOST;
  // The window is taken now: the caller may release the clipper at once.
  clipper_window_ = clipper ? clipper->window() : nullptr;
  return DD_OK;
}

// Sends the changed part to the window, or everything for null. It does nothing on other surfaces,
// so the drawing methods call it without asking which kind they are.
void Surface::present_if_primary(const Rect* changed) {
  if (!display_ || !is_primary()) return;
  // After creation, a restore or a flip the window's last frame says nothing
  // about these pixels: the whole surface goes.
  if (whole_present_due_) changed = nullptr;
  // Cleared here because the whole surface goes out with this call; later presents can be partial
  // again.
  whole_present_due_ = false;
  // The back buffer was compared with what the front held before this.
  if (back_buffer_) back_buffer_->widen_front_change(changed);
  display_->present(*this, changed);
}

void Surface::widen_front_change(const Rect* rect) {
  // An unknown difference cannot become known by adding to it. Only a compared copy of the whole
  // back buffer or a flip makes it known.
  if (!front_change_known_) return;
  if (rect) {
    front_change_ = front_change_.united(*rect);
  } else {
    front_change_known_ = false;
  }
}

// Finds the parts of dst where the source can differ from the screen. If the pixels shown came
// from this same copy, the two were equal then, and only what was written to either since can
// differ. False means nothing can be ruled out and all of dst has to be compared.
bool Surface::part_to_compare(const Surface* source, const Rect& src, const Rect& dst,
                              const Surface* shown, std::vector<Rect>& compare) const {
  // The numbers are needed besides the pointer: a new surface may get the address of a destroyed
  // one, and a source copied elsewhere in the meantime has had its written area cleared.
  const CopyRecord& last = last_copy_;
  if (last.source != source || last.source_number != source->copy_number_ ||
      last.copy_number != shown->copy_number_ || !(last.src == src) || !(last.dst == dst) ||
      source->since_copy_.anywhere() || shown->since_copy_.anywhere()) {
    return false;
  }
  compare.clear();
  auto add = [&](const Rect& r) {
    // copy_noting_changes computes offsets from dst's edges and needs rectangles that lie inside
    // it.
    const Rect inside = r.intersected(dst);
    if (!inside.empty()) compare.push_back(inside);
  };
  // Moves source positions to where they land. With src.left 10 and dst.left 0, dx is -10, and a
  // write to source columns 15..20 is compared at 5..10.
  const int dx = dst.left - src.left, dy = dst.top - src.top;
  for (const Rect& r : source->since_copy_.rects()) {
    add(Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
  }
  for (const Rect& r : shown->since_copy_.rects()) add(r);
  // The merging of spans in copy_noting_changes depends on this order.
  std::sort(compare.begin(), compare.end(),
            [](const Rect& a, const Rect& b) { return a.left < b.left; });
  return true;
}

// Notes that source and destination are equal in these rectangles from now on, and starts
// collecting later writes to each from nothing.
void Surface::record_copy(Surface* source, const Rect& src, const Rect& dst) {
  static std::atomic<uint64_t> copies{0};
  source->since_copy_.clear();
  // The source's area was just cleared, so older records that relied on it must stop matching. A
  // fresh number does that, and the surfaces holding those records compare in full next time.
  source->copy_number_ = ++copies;
  since_copy_.clear();
  copy_number_ = ++copies;
  last_copy_ = CopyRecord{source, source->copy_number_, copy_number_, src, dst};
}

// Finds a surface whose memory holds what the window shows. The primary serves for itself, while a
// back buffer uses its front. Null means there is nothing to compare with.
const Surface* Surface::shown_pixels_for(const Rect& dst, const Surface* source) const {
  if (!display_ || source == this) return nullptr;
  if (is_primary()) return whole_present_due_ ? nullptr : this;
  const Surface* front = front_;
  // The same offset and pitch are used for both surfaces, so their layouts must agree. The copy
  // has to cover the whole back buffer, because its result becomes the difference for all of it.
  if (!front || source == front || front->lost_ || front->whole_present_due_ ||
      !(front->format_ == format_) || front->width_ != width_ || front->height_ != height_ ||
      front->pitch_ != pitch_ || dst.left != 0 || dst.top != 0 || dst.right != width_ ||
      dst.bottom != height_) {
    return nullptr;
  }
  return front;
}

uint32_t Clipper::set_window(uint32_t /*flags*/, Window* window) {
  // Surface::set_clipper copies this pointer, so a change made here later does not reach surfaces
  // that already took the clipper.
  window_ = window;
  return DD_OK;
}

// --- Display -------------------------------------------------------------------------

uint32_t Display::create(std::unique_ptr<Display>& out) {
  if (const uint32_t r = ask_hook(SurfaceCall::CreateDisplay, nullptr); r != DD_OK) return r;
  out.reset(new Display());
  return DD_OK;
}

Display::~Display() {
  Display* self = this;
  // Gives up exclusive mode only if this display holds it; another owner is left in place.
  g_exclusive_owner.compare_exchange_strong(self, nullptr);
  // Surfaces still held elsewhere outlive us: they stay readable but lost,
  // and never present to a window that may be gone.
  for (Surface* s : surfaces_) {
    // Without a display the surface no longer calls forget when destroyed, and restore answers
    // DDERR_GENERIC.
    s->display_ = nullptr;
    s->lost_ = true;
  }
}

// Called from the surface's destructor. Clearing primary_ allows a new primary to be created.
void Display::forget(Surface* surface) {
  std::erase(surfaces_, surface);
  if (primary_ == surface) primary_ = nullptr;
}

uint32_t Display::set_cooperative_level(Window* window, uint32_t flags) {
  if (const uint32_t r = ask_hook(SurfaceCall::SetCooperativeLevel, nullptr); r != DD_OK) return r;
  const bool normal = (flags & DDSCL_NORMAL) != 0;
  const bool exclusive =
      (flags & (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) == (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
  // Exactly one of the two must be asked for. DDSCL_EXCLUSIVE without DDSCL_FULLSCREEN counts as
  // neither and is refused.
  if (normal == exclusive) return DDERR_INVALIDPARAMS;
  if (exclusive) {
    if (!window) return DDERR_INVALIDPARAMS;
    Display* expected = nullptr;
    // A failed exchange puts the current owner into expected, so a display that already owns the
    // mode may ask again.
    if (!g_exclusive_owner.compare_exchange_strong(expected, this) && expected != this) {
      return DDERR_EXCLUSIVEMODEALREADYSET;
    }
  } else if (exclusive_) {
    // Going back to normal ends the display mode as well, which loses the surfaces if a mode was
    // set.
    restore_display_mode();
    Display* self = this;
    g_exclusive_owner.compare_exchange_strong(self, nullptr);
  }
  window_ = window;
  exclusive_ = exclusive;
  return DD_OK;
}

uint32_t Display::set_display_mode(int width, int height, int bits_per_pixel) {
  if (const uint32_t r = ask_hook(SurfaceCall::SetDisplayMode, nullptr); r != DD_OK) return r;
  if (!exclusive_) return DDERR_NOEXCLUSIVEMODE;
  // The mode is only recorded here, and screen_size and display_format report it from then on.
  // Depth 15 has a format but is not accepted as a mode.
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
      bits_per_pixel == 15 || !format_for_depth(bits_per_pixel)) {
    return DDERR_INVALIDMODE;
  }
  mode_width_ = width;
  mode_height_ = height;
  mode_depth_ = bits_per_pixel;
  // Every surface is lost, even if the new mode equals the old. Those of the screen can be
  // restored only if size and format still fit.
  lose_surfaces();
  return DD_OK;
}

uint32_t Display::restore_display_mode() {
  // A width of zero means no mode was set; then nothing changes and the surfaces are kept.
  if (mode_width_ != 0) lose_surfaces();
  mode_width_ = mode_height_ = mode_depth_ = 0;
  return DD_OK;
}

PixelFormat Display::display_format() const {
  // The mode's depth counts only while the display is exclusive.
  const int depth = (exclusive_ && mode_depth_ != 0) ? mode_depth_ : display_depth();
  if (auto f = format_for_depth(depth)) return *f;
  // A depth we do not know: reported as it is, with no colour masks, so the
  // caller's depth check refuses it.
  PixelFormat odd{};
  odd.bits_per_pixel = static_cast<uint32_t>(std::clamp(depth, 1, 32));
  odd.red_mask = odd.green_mask = odd.blue_mask = 0;
  return odd;
}

void Display::screen_size(int& width, int& height) const {
  // The size comes from the mode that was set, else from the window, else from the desktop, which
  // is clamped to the largest side a surface may have.
  if (exclusive_ && mode_width_ != 0) {
    width = mode_width_;
    height = mode_height_;
  } else if (window_) {
    width = window_->app_width();
    height = window_->app_height();
  } else {
    const DesktopInfo d = desktop();
    width = std::clamp(d.width, 1, kMaxSurfaceSide);
    height = std::clamp(d.height, 1, kMaxSurfaceSide);
  }
}

// Makes a plain surface, a lone primary, or a primary with one back buffer. The caller receives
// the front, which holds the back buffer; the display itself keeps only raw pointers. On failure
// out is left untouched.
uint32_t Display::create_surface(const SurfaceDesc& desc, std::shared_ptr<Surface>& out) {
  if (const uint32_t r = ask_hook(SurfaceCall::CreateSurface, nullptr); r != DD_OK) return r;
  if (desc.pitch_padding < 0 || desc.pitch_padding > kMaxPitchPadding) return DDERR_INVALIDPARAMS;
  const bool primary = (desc.caps & DDSCAPS_PRIMARYSURFACE) != 0;
  const bool flip = (desc.caps & DDSCAPS_FLIP) != 0;
  int width = desc.width, height = desc.height;
  PixelFormat format = desc.format.value_or(display_format());
  if (primary) {
    if (!window_) return DDERR_NOCOOPERATIVELEVELSET;
    if (primary_) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    if (flip) {
      // Flipping needs exclusive mode, exactly one back buffer and DDSCAPS_COMPLEX.
      if (!exclusive_) return DDERR_NOEXCLUSIVEMODE;
      if (desc.back_buffer_count != 1 || !(desc.caps & DDSCAPS_COMPLEX)) {
        return DDERR_INVALIDPARAMS;
      }
    } else if (desc.back_buffer_count != 0) {
      return DDERR_INVALIDPARAMS;
    }
    format = display_format();  // the screen's, whatever was asked
    screen_size(width, height);
  } else {
    if (flip || desc.back_buffer_count != 0) return DDERR_INVALIDPARAMS;
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
      return DDERR_INVALIDPARAMS;
    }
    if (format.bits_per_pixel == 0 || format.bits_per_pixel > 32) return DDERR_INVALIDPIXELFORMAT;
  }
  // The same rounding as in the constructor, but in 64 bits, so an oversized request is caught
  // before any int arithmetic.
  const uint64_t row = (uint64_t{static_cast<uint32_t>(width)} * format.bytes_per_pixel() +
                        static_cast<uint32_t>(desc.pitch_padding) + 3) &
                       ~uint64_t{3};
  // A flipping primary counts twice for its back buffer. At 640 x 480 with 4 bytes a pixel that is
  // 2560 * 480 * 2 = 2457600 bytes.
  if (row * static_cast<uint32_t>(height) * (flip ? 2 : 1) > kMaxSurfaceBytes) {
    return DDERR_OUTOFMEMORY;
  }
  try {
    // flip counts as 0 or 1 here, so the front buffer bit is added only for a flipping primary.
    const uint32_t caps = primary ? (desc.caps | DDSCAPS_FRONTBUFFER * flip) : desc.caps;
    std::shared_ptr<Surface> surface(
        new Surface(this, caps, width, height, format, desc.pitch_padding));
    if (primary && flip) {
      surface->back_buffer_.reset(new Surface(this,
                                              DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX,
                                              width, height, format, desc.pitch_padding));
      // A plain pointer, because the front already owns the back buffer and a shared one would
      // keep both alive for good.
      surface->back_buffer_->front_ = surface.get();
      surfaces_.push_back(surface->back_buffer_.get());
    }
    surfaces_.push_back(surface.get());
    // Set after the steps that can run out of memory. If one of them throws, the surface is
    // destroyed and takes itself off the list through forget.
    if (primary) primary_ = surface.get();
    out = std::move(surface);
  } catch (const std::bad_alloc&) {
    return DDERR_OUTOFMEMORY;
  }
  return DD_OK;
}

uint32_t Display::create_clipper(uint32_t /*flags*/, std::unique_ptr<Clipper>& out) {
  if (const uint32_t r = ask_hook(SurfaceCall::CreateClipper, nullptr); r != DD_OK) return r;
  out = std::make_unique<Clipper>();
  return DD_OK;
}

uint32_t Display::get_monitor_frequency(uint32_t& hz) {
  if (const uint32_t r = ask_hook(SurfaceCall::GetMonitorFrequency, nullptr); r != DD_OK) return r;
  hz = reported_refresh_rate();
  return DD_OK;
}

namespace {
// Part of each refresh period the beam spends in the vertical blank.
constexpr uint64_t kBlankPercent = 5;
}  // namespace

// Works out a beam position from the steady clock and the refresh rate instead of asking the
// hardware. line is set only when DD_OK is returned.
uint32_t Display::get_scan_line(uint32_t& line) {
  const uint32_t hz = std::min<uint32_t>(reported_refresh_rate(), 1000);
  if (hz == 0) return DDERR_UNSUPPORTED;
  int w = 0, h = 0;
  screen_size(w, h);
  // At 60 Hz the period is 16666666 ns, of which the first 15833332 are visible and the rest is
  // the blank.
  const uint64_t period = 1000000000ull / hz;
  const uint64_t now =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
  const uint64_t phase = now % period;
  const uint64_t visible = period * (100 - kBlankPercent) / 100;
  if (phase >= visible) return DDERR_VERTICALBLANKINPROGRESS;
  line = static_cast<uint32_t>(phase * static_cast<uint64_t>(h) / visible);
  return DD_OK;
}

uint32_t Display::wait_for_vertical_blank(uint32_t flags) {
  if (flags != DDWAITVB_BLOCKBEGIN) return DDERR_UNSUPPORTED;
  const uint32_t hz = std::min<uint32_t>(reported_refresh_rate(), 1000);
  // Without a known rate there is nothing to wait for, and the caller goes on at once.
  if (hz == 0) return DD_OK;
  const uint64_t period = 1000000000ull / hz;
  const uint64_t now =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
  const uint64_t visible = period * (100 - kBlankPercent) / 100;
  const uint64_t phase = now % period;
  // Waits for the next start of a blank, even from inside one. At 60 Hz, phase 10000000 waits
  // 5833332 ns, while phase 16000000 is already in the blank and waits 666666 + 15833332 =
  // 16499998 ns.
  const uint64_t wait = phase < visible ? visible - phase : period - phase + visible;
  std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
  return DD_OK;
}

uint32_t Display::flip_to_gdi_surface() { return DD_OK; }

void Display::lose_surfaces() {
  // Back buffers are on the list too, so they are lost together with their fronts.
  for (Surface* s : surfaces_) s->lose();
}

void Display::present(Surface& primary, const Rect* changed) {
  // With no window, or with a lost primary, the frame is dropped without an error.
  if (!window_ || primary.lost_) return;
  present_pixels(window_, primary.memory_.data(), primary.width_, primary.height_, primary.pitch_,
                 primary.format_, changed);
}

// --- injected failures -------------------------------------------------------------

void SurfaceFaults::fail(SurfaceCall call, uint32_t result, int times, int skip,
                         const Surface* only) {
  std::lock_guard lock(mutex_);
  // skip matching calls pass before the rule takes effect, then times calls fail; a negative times
  // never runs out. A null only matches any surface.
  rules_.push_back(Rule{call, result, times, skip, only});
}

int SurfaceFaults::calls(SurfaceCall call) const {
  std::lock_guard lock(mutex_);
  return counts_[static_cast<int>(call)];
}

// Counts the call, then lets the first rule that is ready decide the result. With skip 2 and times
// 1, the third matching call fails and the fourth goes through.
uint32_t SurfaceFaults::before(SurfaceCall call, Surface* surface) {
  std::lock_guard lock(mutex_);
  ++counts_[static_cast<int>(call)];
  for (Rule& rule : rules_) {
    if (rule.call != call || (rule.only && rule.only != surface)) continue;
    if (rule.skip > 0) {
      --rule.skip;
      // A rule that is still skipping does not end the search, so a later rule can fail the same
      // call and counts down its own skip on it.
      continue;
    }
    if (rule.times == 0) continue;
    if (rule.times > 0) --rule.times;
    // The surface is really put into the lost state, so later calls keep failing until restore, as
    // they would after a change of mode.
    if (rule.result == DDERR_SURFACELOST && surface) surface->lose();
    return rule.result;
  }
  return DD_OK;
}

}  // namespace platform
