// The SDL back-end of the window layer: SDL's windows, its events turned into
// window messages through the shared translator, its cursors and its message
// boxes. The only file of the window layer that includes SDL.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/input_translator.h"
#include "platform/sdl/sdl_device3d.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/win_codes.h"
#include "platform/window_internal.h"

namespace platform::sdl {

using namespace platform::win;

namespace {

enum class Video { Untried, Ready, Failed };
std::atomic<Video> g_video{Video::Untried};

// The mouse as the last pump saw it. The cursor thread asks for it too, and
// only the main thread may talk to the display server.
std::atomic<int64_t> g_mouse{0};
std::atomic<Window*> g_mouse_over{nullptr};

int64_t pack_mouse(int x, int y) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) |
                              static_cast<uint32_t>(y));
}

// The frame of the last windowed window shown.
std::mutex g_frame_lock;
FrameExtents g_frame;
bool g_frame_measured = false;

class SdlWindow;
std::vector<SdlWindow*>& sdl_windows() {
  static auto* v = new std::vector<SdlWindow*>;
  return *v;
}

constexpr const char* kDataKey = "platform.window";

class SdlWindow final : public Window {
 public:
  SdlWindow(const WindowConfig& config, SDL_Window* window)
      : Window(config), window_(window), translator_(*this) {
    SDL_SetWindowData(window_, kDataKey, this);
    sdl_windows().push_back(this);
  }

  ~SdlWindow() override {
    std::erase(sdl_windows(), this);
    Window* self = this;
    g_mouse_over.compare_exchange_strong(self, nullptr);
    if (capture_) SDL_CaptureMouse(SDL_FALSE);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) {
      note_renderer_destroyed(renderer_);  // a 3D device's textures go with it
      SDL_DestroyRenderer(renderer_);
    }
    SDL_SetWindowData(window_, kDataKey, nullptr);
    SDL_DestroyWindow(window_);
  }

  InputTranslator& translator() { return translator_; }
  SDL_Window* sdl() const { return window_; }

  void set_title(std::string_view utf8) override {
    SDL_SetWindowTitle(window_, std::string(utf8).c_str());
  }

  void set_icon(const uint32_t* argb, int width, int height) override {
    if (argb == nullptr || width <= 0 || height <= 0) return;
    // SDL copies the pixels; the surface only borrows them for the call.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(argb), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }

  void show(int command) override {
    switch (command) {
      case SW_HIDE:
        SDL_HideWindow(window_);
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
        SDL_MinimizeWindow(window_);
        break;
      case SW_SHOWNOACTIVATE:
      case SW_SHOWNA:
        // Shown behind whatever has the keyboard (a browser being opened).
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
        SDL_ShowWindow(window_);
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
        break;
      case SW_RESTORE:
        SDL_RestoreWindow(window_);
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
        break;
      default:
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
        break;
    }
    note_frame();
  }

  // A shown window has its frame: the next window is placed knowing it.
  void note_frame() const {
    if (is_full_screen() || (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) == 0) return;
    FrameExtents f;
    if (SDL_GetWindowBordersSize(window_, &f.top, &f.left, &f.bottom, &f.right) != 0) return;
    std::lock_guard lock(g_frame_lock);
    g_frame = f;
    g_frame_measured = true;
  }

  void bring_to_front() override { SDL_RaiseWindow(window_); }

  // SDL places the client area and takes off the frame the window manager
  // reported, so the frame lands where it is asked to be.
  void set_position(int x, int y) override {
    if (is_full_screen()) return;
    const FrameExtents f = frame();
    SDL_SetWindowPosition(window_, x + f.left, y + f.top);
  }

  void set_outer_rect(const Rect& outer) override {
    if (is_full_screen()) return;
    const FrameExtents f = frame();
    SDL_SetWindowPosition(window_, outer.left + f.left, outer.top + f.top);
    SDL_SetWindowSize(window_, std::max(outer.width() - f.left - f.right, 1),
                      std::max(outer.height() - f.top - f.bottom, 1));
  }

  Rect window_rect() const override {
    const Point origin = client_screen_origin();
    const Point size = window_size();
    const FrameExtents f = frame();
    return Rect{origin.x - f.left, origin.y - f.top, origin.x + size.x + f.right,
                origin.y + size.y + f.bottom};
  }

  // The frame the window manager put around the window as it reports it;
  // none without a window manager, in full screen, or on a driver that
  // knows no frames.
  FrameExtents frame() const {
    if (is_full_screen()) return FrameExtents{};
    FrameExtents f;
    if (SDL_GetWindowBordersSize(window_, &f.top, &f.left, &f.bottom, &f.right) != 0) {
      return FrameExtents{};
    }
    return f;
  }

  Point window_size() const override {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return Point{w, h};
  }

  int show_state() const override {
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if (flags & SDL_WINDOW_HIDDEN) return SW_HIDE;
    if (flags & SDL_WINDOW_MINIMIZED) return SW_SHOWMINIMIZED;
    if (flags & SDL_WINDOW_MAXIMIZED) return SW_SHOWMAXIMIZED;
    return SW_SHOWNORMAL;
  }

  bool has_focus() const override {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
  }

  void set_enabled(bool enabled) override {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    post_message(WM_ENABLE, enabled ? 1 : 0, 0);
  }
  bool is_enabled() const override { return enabled_; }

  void set_capture(bool capture) override {
    capture_ = capture;
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);  // refused without focus: harmless
  }
  bool has_capture() const override { return capture_; }

  // The renderer when one was made; makes none.
  SDL_Renderer* made_renderer() const { return renderer_; }

  bool ensure_renderer() {
    if (!renderer_) {
      renderer_ = create_renderer(window_);
      // The window's surface belongs to the renderer from now on (or went
      // with the window a renderer of the GPU made anew).
      forget_shown();
    }
    return renderer_ != nullptr;
  }

  void present_frame(const uint32_t* xrgb, int width, int height,
                     const Rect* changed) override {
    if (!xrgb || width <= 0 || height <= 0) return;
    if (!renderer_ && !surface_refused_) {
      if (present_to_surface(xrgb, width, height, changed)) return;
      surface_refused_ = true;
    }
    if (!ensure_renderer()) return;
    if (changed && texture_ && texture_width_ == width && texture_height_ == height) {
      // Only the changed rows of the texture, then only that part shown; a
      // texture that cannot be locked there is written whole below.
      const Rect part = changed->intersected(Rect{0, 0, width, height});
      if (part.empty()) {
        // Nothing new: the window keeps showing it (a window that lost its
        // picture forgot what it showed and is drawn whole).
        if (shown_texture_ != texture_) show_texture(texture_);
        return;
      }
      const SDL_Rect rect{part.left, part.top, part.width(), part.height()};
      void* pixels = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(texture_, &rect, &pixels, &pitch) == 0) {
        const size_t row = static_cast<size_t>(part.width()) * 4;
        for (int y = 0; y < part.height(); ++y) {
          std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch,
                      xrgb + static_cast<size_t>(part.top + y) * width + part.left, row);
        }
        SDL_UnlockTexture(texture_);
        show_texture(texture_, &part);
        return;
      }
    }
    if (!texture_ || texture_width_ != width || texture_height_ != height) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   width, height);
      texture_width_ = texture_ ? width : 0;
      texture_height_ = texture_ ? height : 0;
      if (!texture_) return;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
      std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch,
                  xrgb + static_cast<size_t>(y) * width, row);
    }
    SDL_UnlockTexture(texture_);
    show_texture(texture_);
  }

  SDL_Renderer* renderer() { return ensure_renderer() ? renderer_ : nullptr; }

  // A software renderer draws into the window's own surface, which the
  // frame read back from it can be written into directly, part by part.
  bool show_read_back(const uint32_t* xrgb, int width, int height, const Rect* part) {
    if (!xrgb || width <= 0 || height <= 0 || !ensure_renderer() || !software_renderer())
      return false;
    // What a texture show left on the surface is not what this path drew.
    if (shown_texture_) surface_shown_ = false;
    shown_texture_ = nullptr;
    return present_to_surface(xrgb, width, height, part);
  }

  // The presentation rectangle in output pixels, out_w x out_h of them for
  // the window (more than its size on high-density displays).
  SDL_Rect output_rect(int out_w, int out_h) const {
    const Rect area = presentation_rect();
    const Point size = window_size();
    SDL_Rect dst{area.left, area.top, area.width(), area.height()};
    if (size.x > 0 && size.y > 0 && out_w > 0 && out_h > 0 &&
        (out_w != size.x || out_h != size.y)) {
      dst.x = static_cast<int>(int64_t{area.left} * out_w / size.x);
      dst.y = static_cast<int>(int64_t{area.top} * out_h / size.y);
      dst.w = static_cast<int>(int64_t{area.right} * out_w / size.x) - dst.x;
      dst.h = static_cast<int>(int64_t{area.bottom} * out_h / size.y) - dst.y;
    }
    return dst;
  }

  // The 2D frame drawn by hand into the window's own surface, which the
  // window system shows part by part (X11's shared-memory images): only what
  // changed is drawn and shown, and nothing when nothing did. A renderer
  // would composite the whole window at every present, which on a display
  // without a GPU is a software rasteriser's full pass each frame. False
  // when the window has no surface (the renderer shows frames then).
  bool present_to_surface(const uint32_t* xrgb, int width, int height, const Rect* changed) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->w <= 0 || surface->h <= 0) return false;
    const SDL_Rect dst = output_rect(surface->w, surface->h);
    if (dst.w <= 0 || dst.h <= 0 || dst.x < 0 || dst.y < 0 || dst.x + dst.w > surface->w ||
        dst.y + dst.h > surface->h) {
      // A window between sizes: what changed is not drawn now, so the next
      // present draws the whole frame.
      surface_shown_ = false;
      return true;
    }
    const bool whole = !changed || !surface_shown_ || surface != surface_ ||
                       surface->w != surface_w_ || surface->h != surface_h_ ||
                       !SDL_RectEquals(&dst, &surface_dst_) || width != frame_w_ ||
                       height != frame_h_;
    if (whole) {
      surface_ = surface;
      surface_w_ = surface->w;
      surface_h_ = surface->h;
      surface_dst_ = dst;
      frame_w_ = width;
      frame_h_ = height;
      // Which frame pixel each output column and row shows: the one under
      // its centre, as SDL's own scaling picks.
      map_centres(columns_, dst.w, width);
      map_centres(rows_, dst.h, height);
    }
    // The output columns and rows that show the changed frame pixels.
    int c0 = 0, c1 = dst.w, r0 = 0, r1 = dst.h;
    if (!whole) {
      const Rect p = changed->intersected(Rect{0, 0, width, height});
      if (p.empty()) return true;
      const auto first = [](const std::vector<int>& map, int v) {
        return static_cast<int>(std::lower_bound(map.begin(), map.end(), v) - map.begin());
      };
      c0 = first(columns_, p.left);
      c1 = first(columns_, p.right);
      r0 = first(rows_, p.top);
      r1 = first(rows_, p.bottom);
      if (c0 >= c1 || r0 >= r1) return true;  // a shrunk picture shows none of it
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (whole) {
      // Black around the picture.
      const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
      const SDL_Rect bars[] = {{0, 0, surface->w, dst.y},
                               {0, dst.y + dst.h, surface->w, surface->h - dst.y - dst.h},
                               {0, dst.y, dst.x, dst.h},
                               {dst.x + dst.w, dst.y, surface->w - dst.x - dst.w, dst.h}};
      for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
      }
    }
    const bool opaque = surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    const bool direct = opaque || surface->format->format == SDL_PIXELFORMAT_RGB888;
    const int n = c1 - c0;
    row_.resize(static_cast<size_t>(n));
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    for (int r = r0; r < r1; ++r) {
      const uint32_t* from = xrgb + static_cast<size_t>(rows_[static_cast<size_t>(r)]) * width;
      uint8_t* to = pixels + static_cast<size_t>(dst.y + r) * surface->pitch +
                    static_cast<size_t>(dst.x + c0) * surface->format->BytesPerPixel;
      uint32_t* out = direct ? reinterpret_cast<uint32_t*>(to) : row_.data();
      if (dst.w == width) {
        std::memcpy(out, from + c0, static_cast<size_t>(n) * 4);
      } else {
        for (int c = 0; c < n; ++c) out[c] = from[columns_[static_cast<size_t>(c0 + c)]];
      }
      if (opaque) {
        for (int c = 0; c < n; ++c) out[c] |= 0xFF000000u;
      } else if (!direct) {
        SDL_ConvertPixels(n, 1, SDL_PIXELFORMAT_RGB888, row_.data(), n * 4,
                          surface->format->format, to, surface->pitch);
      }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    surface_shown_ = true;
    if (whole) {
      SDL_UpdateWindowSurface(window_);
    } else {
      const SDL_Rect part{dst.x + c0, dst.y + r0, n, r1 - r0};
      SDL_UpdateWindowSurfaceRects(window_, &part, 1);
    }
    return true;
  }

  // For each of `out` output pixels, the source pixel (of `in`) under its
  // centre; ascending.
  static void map_centres(std::vector<int>& map, int out, int in) {
    map.resize(static_cast<size_t>(out));
    for (int i = 0; i < out; ++i) {
      map[static_cast<size_t>(i)] = static_cast<int>(
          std::min<int64_t>((int64_t{2} * i + 1) * in / (int64_t{2} * out), in - 1));
    }
  }

  // Shows a texture scaled into the presentation rectangle, black around.
  // `part`, when given, is all that changed since the texture was last shown:
  // a software renderer draws into the window's own surface, which keeps the
  // rest, so only that part is copied when nothing else was shown since and
  // the picture is not scaled.
  bool show_texture(SDL_Texture* texture, const Rect* part = nullptr) {
    if (!ensure_renderer()) return false;
    SDL_SetRenderTarget(renderer_, nullptr);  // a 3D device draws into a target of its own
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const SDL_Rect dst = output_rect(out_w, out_h);
    int texture_w = 0, texture_h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &texture_w, &texture_h);
    const bool kept = part && texture == shown_texture_ && software_renderer() &&
                      dst.w == texture_w && dst.h == texture_h && dst.x == shown_dst_.x &&
                      dst.y == shown_dst_.y && out_w == shown_out_w_ && out_h == shown_out_h_;
    if (kept) {
      const Rect p = part->intersected(Rect{0, 0, texture_w, texture_h});
      if (!p.empty()) {
        const SDL_Rect from{p.left, p.top, p.width(), p.height()};
        const SDL_Rect to{dst.x + p.left, dst.y + p.top, p.width(), p.height()};
        SDL_RenderCopy(renderer_, texture, &from, &to);
      }
    } else {
      // Black around the picture; a picture covering the window needs none.
      if (dst.x > 0 || dst.y > 0 || dst.x + dst.w < out_w || dst.y + dst.h < out_h) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
      }
      SDL_RenderCopy(renderer_, texture, nullptr, &dst);
    }
    surface_shown_ = false;
    shown_texture_ = texture;
    shown_dst_ = dst;
    shown_out_w_ = out_w;
    shown_out_h_ = out_h;
    SDL_RenderPresent(renderer_);
    return true;
  }

  // The window's picture was damaged or its surface made anew: the next
  // show copies the whole texture, or draws the whole frame.
  void forget_shown() {
    shown_texture_ = nullptr;
    surface_shown_ = false;
  }

  bool software_renderer() {
    if (software_ < 0) {
      SDL_RendererInfo info;
      software_ = SDL_GetRendererInfo(renderer_, &info) == 0 &&
                          (info.flags & SDL_RENDERER_SOFTWARE) != 0
                      ? 1
                      : 0;
    }
    return software_ == 1;
  }

  void present_clear(uint32_t xrgb) override {
    if (!renderer_ && !surface_refused_) {
      if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
        SDL_FillRect(surface, nullptr,
                     SDL_MapRGB(surface->format, static_cast<Uint8>(xrgb >> 16),
                                static_cast<Uint8>(xrgb >> 8), static_cast<Uint8>(xrgb)));
        SDL_UpdateWindowSurface(window_);
        surface_shown_ = false;
        return;
      }
      surface_refused_ = true;
    }
    if (!ensure_renderer()) return;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(xrgb >> 16), static_cast<Uint8>(xrgb >> 8),
                           static_cast<Uint8>(xrgb), 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  }

  void note_input_lost() {
    capture_ = false;
    translator_.reset();
  }

 protected:
  Point client_screen_origin() const override {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    return Point{x, y};
  }

 private:
  SDL_Window* window_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // the presented frame, streamed
  int texture_width_ = 0;
  int texture_height_ = 0;
  // What the window's surface shows: the texture last shown and where.
  SDL_Texture* shown_texture_ = nullptr;
  SDL_Rect shown_dst_{};
  int shown_out_w_ = 0;
  int shown_out_h_ = 0;
  int software_ = -1;  // the renderer draws in software: 1, not: 0, unknown: -1
  // 2D frames drawn into the window's own surface (while no renderer was
  // made): the surface and the frame last drawn whole, and where.
  bool surface_refused_ = false;  // the driver gives the window no surface
  bool surface_shown_ = false;
  SDL_Surface* surface_ = nullptr;
  int surface_w_ = 0;
  int surface_h_ = 0;
  SDL_Rect surface_dst_{};
  int frame_w_ = 0;
  int frame_h_ = 0;
  std::vector<int> columns_;  // frame column of each output column
  std::vector<int> rows_;     // frame row of each output row
  std::vector<uint32_t> row_;  // one row on its way to a surface of another format
  InputTranslator translator_;
  bool enabled_ = true;
  bool capture_ = false;
};

SdlWindow* from_id(Uint32 id) {
  SDL_Window* w = SDL_GetWindowFromID(id);
  if (!w) return nullptr;
  return static_cast<SdlWindow*>(SDL_GetWindowData(w, kDataKey));
}

// The SDL window behind `window`; null when it is not one that lives.
SdlWindow* sdl_window_of(const Window* window) {
  for (SdlWindow* w : sdl_windows()) {
    if (w == window) return w;
  }
  return nullptr;
}

void translate(SdlWindow* window, const InputEvent& event) {
  if (window) window->translator().translate(event);
}

}  // namespace

bool video_ready() {
  if (g_video == Video::Untried) {
    const VideoEnvironment env = video_environment();
    if (choose_video_start(env) == VideoStart::NoDisplay) {
      // SDL would settle for a driver that shows nothing (over SSH, say),
      // and a program nobody can see would run on for good.
      g_video = Video::Failed;
      detail::set_error(no_display_text(env));
      return false;
    }
    // A close of the last window is the application's to decide, not a
    // quit; the first click on an inactive window still counts.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A window's surface stays the window system's own image, updated in
    // the parts asked for, never a texture composited whole by a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      g_video = Video::Failed;
      detail::set_error(std::string("no display is available: ") + SDL_GetError());
    } else if (const char* driver = SDL_GetCurrentVideoDriver();
               !video_driver_accepted(env, driver ? driver : "")) {
      // The display named could not be opened and SDL fell back.
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      g_video = Video::Failed;
      detail::set_error(no_display_text(env));
    } else {
      g_video = Video::Ready;
    }
  }
  return g_video == Video::Ready;
}

std::string driver_name() {
  if (g_video != Video::Ready) return {};
  const char* name = SDL_GetCurrentVideoDriver();
  return name ? name : "";
}

std::unique_ptr<Window> create_window(const WindowConfig& config) {
  if (!video_ready()) return nullptr;
  WindowConfig c = config;
  c.width = std::clamp(c.width, 1, 16384);
  c.height = std::clamp(c.height, 1, 16384);
  SDL_Window* w = nullptr;
  if (config.mode == WindowMode::FullScreen) {
    // The desktop's own mode, never a mode change: the area is scaled. The
    // window covers the display from the start, since SDL takes it for that
    // size whether or not a window manager makes it so.
    SDL_Rect bounds{0, 0, c.width, c.height};
    if (SDL_GetDisplayBounds(0, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) {
      SDL_DisplayMode mode;
      if (SDL_GetDesktopDisplayMode(0, &mode) == 0) bounds = SDL_Rect{0, 0, mode.w, mode.h};
    }
    const Rect r =
        creation_rect(c, Rect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h});
    w = SDL_CreateWindow(c.title.c_str(), r.left, r.top, r.width(), r.height(),
                         SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    // The position is the frame's: a window manager puts the frame there
    // (the position SDL gives an X window is where its frame goes, as the
    // window's gravity says); without one the client area goes there and
    // has no frame.
    w = SDL_CreateWindow(c.title.c_str(), c.x, c.y, c.width, c.height, SDL_WINDOW_HIDDEN);
  }
  if (!w) {
    detail::set_error(SDL_GetError());
    return nullptr;
  }
  return std::make_unique<SdlWindow>(c, w);
}

SDL_Renderer* renderer_of(Window* window) {
  SdlWindow* w = sdl_window_of(window);
  return w ? w->renderer() : nullptr;
}

bool present_texture(Window* window, SDL_Texture* texture, const Rect* part) {
  SdlWindow* w = sdl_window_of(window);
  return w && w->show_texture(texture, part);
}

bool present_read_back(Window* window, const uint32_t* xrgb, int width, int height,
                       const Rect* part) {
  SdlWindow* w = sdl_window_of(window);
  return w && w->show_read_back(xrgb, width, height, part);
}

void pump() {
  if (g_video != Video::Ready) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        // The session is ending (a signal): every window hears it.
        for (SdlWindow* w : sdl_windows()) translate(w, InputEvent::of(InputEvent::Type::Quit));
        break;
      case SDL_MOUSEMOTION:
        translate(from_id(e.motion.windowID), InputEvent::mouse_move(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        InputEvent ev =
            e.type == SDL_MOUSEBUTTONDOWN
                ? InputEvent::button_down(e.button.button, e.button.x, e.button.y, e.button.clicks)
                : InputEvent::button_up(e.button.button, e.button.x, e.button.y, e.button.clicks);
        translate(from_id(e.button.windowID), ev);
        break;
      }
      case SDL_MOUSEWHEEL: {
        float notches = e.wheel.preciseY;
        if (notches == 0.0f) notches = static_cast<float>(e.wheel.y);
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        translate(from_id(e.wheel.windowID), InputEvent::mouse_wheel(notches));
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        InputEvent ev = e.type == SDL_KEYDOWN
                            ? InputEvent::key_down(e.key.keysym.scancode, e.key.repeat != 0)
                            : InputEvent::key_up(e.key.keysym.scancode);
        const SDL_Keycode sym = e.key.keysym.sym;
        ev.keycode = (sym > 0 && sym < 0x110000) ? static_cast<int>(sym) : 0;
        translate(from_id(e.key.windowID), ev);
        break;
      }
      case SDL_TEXTINPUT:
        translate(from_id(e.text.windowID), InputEvent::text_input(e.text.text));
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        note_render_reset();
        break;
      case SDL_WINDOWEVENT: {
        SdlWindow* w = from_id(e.window.windowID);
        if (!w) break;
        using T = InputEvent::Type;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            translate(w, InputEvent::of(T::FocusGained));
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            w->note_input_lost();
            translate(w, InputEvent::of(T::FocusLost));
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
            translate(w, InputEvent::of(T::Minimized));
            break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
            translate(w, InputEvent::of(T::Restored));
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            w->forget_shown();
            translate(w, InputEvent::resized(e.window.data1, e.window.data2));
            break;
          case SDL_WINDOWEVENT_MOVED:
            translate(w, InputEvent::moved(e.window.data1, e.window.data2));
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            w->forget_shown();
            if (SDL_Renderer* r = w->made_renderer()) note_window_exposed(r);
            translate(w, InputEvent::of(T::Exposed));
            break;
          case SDL_WINDOWEVENT_CLOSE:
            translate(w, InputEvent::of(T::Close));
            break;
          default:
            break;
        }
        break;
      }
      default:
        break;
    }
  }
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  g_mouse.store(pack_mouse(x, y));
  SDL_Window* over = SDL_GetMouseFocus();
  g_mouse_over.store(over ? static_cast<SdlWindow*>(SDL_GetWindowData(over, kDataKey)) : nullptr);
}

void read_events() {
  if (g_video.load() == Video::Ready) SDL_PumpEvents();
}

namespace {
// The event that only ends a wait: posted by wake_wait, ignored by pump.
std::atomic<uint32_t> g_wake_event{0};

// Waits of drivers that cannot wait for events themselves, and how long
// one rests at most between looks at SDL's queue.
constexpr uint32_t kLookPeriodMs = 50;
std::atomic<uint32_t> g_look_period_ms{kLookPeriodMs};
std::mutex g_wait_mutex;
std::condition_variable g_wait_wakes;
bool g_woken = false;

// SDL waits for events only where its driver can (X11, Wayland); elsewhere
// its wait looks at the queue every millisecond.
bool driver_waits() {
  const char* name = SDL_GetCurrentVideoDriver();
  return name && (std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0);
}
}  // namespace

bool wait_event(uint32_t timeout_ms) {
  if (g_video.load() != Video::Ready) return false;
  if (g_wake_event.load() == 0) {
    const Uint32 type = SDL_RegisterEvents(1);
    if (type != static_cast<Uint32>(-1)) g_wake_event = type;
  }
  const int ms = static_cast<int>(std::min<uint32_t>(timeout_ms, 1u << 30));
  if (driver_waits()) return SDL_WaitEventTimeout(nullptr, ms) == 1;
  // Nothing arrives from such a driver by itself but what the program's
  // own threads post or present (they wake this wait) and the quit a signal
  // asks for, which a pump brings: the wait lasts at most the look period
  // between looks.
  SDL_PumpEvents();
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
  const auto rest = std::min<uint32_t>(static_cast<uint32_t>(ms), g_look_period_ms.load());
  std::unique_lock lock(g_wait_mutex);
  g_wait_wakes.wait_for(lock, std::chrono::milliseconds(rest), [] { return g_woken; });
  const bool woken = g_woken;
  g_woken = false;
  return woken;
}

void wake_wait() {
  const uint32_t type = g_wake_event.load();
  if (type == 0 || g_video.load() != Video::Ready) return;
  SDL_Event e{};
  e.type = type;
  SDL_PushEvent(&e);
  {
    std::lock_guard lock(g_wait_mutex);
    g_woken = true;
  }
  g_wait_wakes.notify_all();
}

void set_look_period_ms(uint32_t ms) { g_look_period_ms = ms == 0 ? kLookPeriodMs : ms; }

bool desktop(DesktopInfo& out) {
  if (!video_ready()) return false;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  out.width = mode.w;
  out.height = mode.h;
  out.refresh_rate = mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  out.bits_per_pixel = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
  if (out.bits_per_pixel == 24 && SDL_BYTESPERPIXEL(mode.format) == 4) out.bits_per_pixel = 32;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    out.work_area = Rect{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
  } else {
    out.work_area = Rect{0, 0, mode.w, mode.h};
  }
  return true;
}

bool measured_frame(FrameExtents& out) {
  std::lock_guard lock(g_frame_lock);
  if (!g_frame_measured) return false;
  out = g_frame;
  return true;
}

bool refresh_rate(int& hz) {
  if (!video_ready()) return false;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  hz = mode.refresh_rate;  // 0 when the driver does not know (the dummy driver)
  return true;
}

bool cursor_position(Point& out) {
  if (g_video.load() != Video::Ready) return false;
  const uint64_t packed = static_cast<uint64_t>(g_mouse.load());
  out = Point{static_cast<int32_t>(packed >> 32), static_cast<int32_t>(packed & 0xFFFFFFFFu)};
  return true;
}

Window* window_under_cursor() {
  if (g_video.load() != Video::Ready) return nullptr;
  return g_mouse_over.load();
}

void* create_system_cursor(SystemCursor kind) {
  SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
  switch (kind) {
    case SystemCursor::Arrow:
      id = SDL_SYSTEM_CURSOR_ARROW;
      break;
    case SystemCursor::IBeam:
      id = SDL_SYSTEM_CURSOR_IBEAM;
      break;
    case SystemCursor::Wait:
      id = SDL_SYSTEM_CURSOR_WAIT;
      break;
    case SystemCursor::Crosshair:
      id = SDL_SYSTEM_CURSOR_CROSSHAIR;
      break;
    case SystemCursor::No:
      id = SDL_SYSTEM_CURSOR_NO;
      break;
    case SystemCursor::SizeAll:
      id = SDL_SYSTEM_CURSOR_SIZEALL;
      break;
    case SystemCursor::SizeNESW:
      id = SDL_SYSTEM_CURSOR_SIZENESW;
      break;
    case SystemCursor::SizeNS:
      id = SDL_SYSTEM_CURSOR_SIZENS;
      break;
    case SystemCursor::SizeNWSE:
      id = SDL_SYSTEM_CURSOR_SIZENWSE;
      break;
    case SystemCursor::SizeWE:
      id = SDL_SYSTEM_CURSOR_SIZEWE;
      break;
    case SystemCursor::Hand:
      id = SDL_SYSTEM_CURSOR_HAND;
      break;
  }
  return SDL_CreateSystemCursor(id);
}

void* create_color_cursor(const uint32_t* argb, int width, int height, int hot_x, int hot_y) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(argb), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hot_x, hot_y);
  SDL_FreeSurface(surface);
  return cursor;
}

void free_cursor(void* cursor) {
  if (cursor && g_video == Video::Ready) SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor));
}

void set_cursor(void* cursor, bool show) {
  if (g_video != Video::Ready) return;
  if (show && cursor) SDL_SetCursor(static_cast<SDL_Cursor*>(cursor));
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

std::optional<int> message_box(Window* owner, std::string_view text, std::string_view caption,
                               uint32_t type) {
  if (!video_ready()) return std::nullopt;
  struct Button {
    int id;
    const char* label;
  };
  std::vector<Button> buttons;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
      break;
    case MB_ABORTRETRYIGNORE:
      buttons = {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
      break;
    case MB_YESNO:
      buttons = {{IDYES, "Yes"}, {IDNO, "No"}};
      break;
    case MB_RETRYCANCEL:
      buttons = {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
      break;
    default:
      buttons = {{IDOK, "OK"}};
      break;
  }
  const int close_answer = message_box_close_answer(type);
  const size_t default_index = std::min<size_t>(((type & MB_DEFMASK) >> 8), buttons.size() - 1);
  std::vector<SDL_MessageBoxButtonData> data;
  for (size_t i = 0; i < buttons.size(); ++i) {
    Uint32 flags = 0;
    if (i == default_index) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (buttons[i].id == close_answer) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data.push_back(SDL_MessageBoxButtonData{flags, buttons[i].id, buttons[i].label});
  }
  Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      flags |= SDL_MESSAGEBOX_ERROR;
      break;
    case MB_ICONWARNING:
      flags |= SDL_MESSAGEBOX_WARNING;
      break;
    case MB_ICONINFORMATION:
    case MB_ICONQUESTION:
      flags |= SDL_MESSAGEBOX_INFORMATION;
      break;
    default:
      break;
  }
  SdlWindow* owner_window = sdl_window_of(owner);
  SDL_Window* parent = owner_window ? owner_window->sdl() : nullptr;
  const std::string message(text);
  const std::string title(caption);
  const SDL_MessageBoxData box{
      flags,       parent, title.c_str(), message.c_str(), static_cast<int>(data.size()),
      data.data(), nullptr};
  // SDL shows the box from a process of its own (a fork of this one, or
  // zenity) and waits for it; a request to end the program ends that process
  // (window.cpp), which SDL reports as a box that failed.
  int pressed = -1;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) {
    detail::set_error(SDL_GetError());
    return std::nullopt;
  }
  return pressed < 0 ? kMessageBoxClosed : pressed;
}

bool end_event_pending() {
  if (g_video != Video::Ready) return false;
  if (SDL_HasEvent(SDL_QUIT)) return true;
  SDL_Event events[256];
  const int count = SDL_PeepEvents(events, 256, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < count; ++i) {
    // As the pump, which drops the events of windows not ours.
    if (events[i].window.event == SDL_WINDOWEVENT_CLOSE && from_id(events[i].window.windowID)) {
      return true;
    }
  }
  return false;
}

void shutdown() {
  if (g_video == Video::Ready) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_video = Video::Untried;
  std::lock_guard lock(g_frame_lock);
  g_frame_measured = false;
}

}  // namespace platform::sdl
