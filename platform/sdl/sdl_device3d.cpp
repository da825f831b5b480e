// The 3D device over SDL's renderer. It draws into a render target texture
// of the back buffer's size on the window's own renderer (SDL allows one per
// window; the window's 2D presents use the same) and presents it scaled into
// the window as the 2D presents do.
//
// How the device's conventions are met on SDL:
// - Pixel centres are at integer coordinates for the device and at +0.5 for
//   SDL: every position moves by half a pixel.
// - Upright rectangles of one colour, which is what images and filled
//   rectangles are drawn with, alone or among the triangles of one call,
//   become texture copies (or filled rectangles) wherever a copy shows what
//   sampling would: one texel a pixel with each pixel's centre on a texel's
//   centre (or, point-filtered, inside a texel), flips included. The edges
//   are the device's fill rule (pixel centres from the left edge up to, not
//   including, the right). Stretched ones are triangles, sampled at each
//   pixel's centre: a stretched copy would start and end on whole pixels.
// - On SDL's software renderer the other triangles are drawn by the
//   device's own rasteriser (soft_raster.h) into the parts of the back
//   buffer they reach, read back and copied in again: SDL's software
//   triangles take the nearest texel whatever the filter, fill a row and a
//   column more than the fill rule, and blend in four modes only. A call's
//   triangles are drawn in clusters of nearby ones, each in a box of its own,
//   so that a call pays for about the pixels it reaches, not the box around
//   all of them. Where a part cannot be read back, its triangles go to SDL's
//   renderer, drawn as it draws them but clipped to their part, so that the
//   row and column more it fills cannot reach the other parts' pixels.
// - With a GPU the other triangles go to SDL_RenderGeometry, filtered as the
//   texture's scale mode says. SDL takes texture coordinates in 0..1 only:
//   triangles are split along the lines where u or v is a whole number
//   (wrap) or 0 and 1 (clamp); each piece is moved back into 0..1 (wrap) or
//   pinned to the edge texel (clamp).
// - Lines are stepped here into pixels by the device's rule (the last pixel
//   is left out, each segment takes its first vertex's colour), each filled
//   as its square: SDL's software renderer rounds slanted lines and straight
//   ones differently, and its renderers place points differently.
// - 16-bit textures are widened to 8888 for SDL by repeating each channel's
//   top bits, alike on every renderer (SDL's software renderer would shift
//   5:6:5 instead).
// - Blend factor pairs: SRCALPHA/INVSRCALPHA -> blend, SRCALPHA/ONE -> add,
//   ZERO/SRCCOLOR and DESTCOLOR/ZERO -> modulate, ONE/ZERO -> none; any
//   other pair a composed mode where the renderer takes one, otherwise the
//   nearest of those (ONE as destination adds, ZERO as source modulates, ZERO
//   as destination replaces, the rest blends).
// - A render reset SDL reports, or a loss the failure hook injects, loses the
//   device: its SDL textures and target are released, draws do nothing and
//   presents fail until reset() makes them again from the memory copies.
// - A scene's clears and draws are kept and carried out at its end, where
//   the kept scenes (kept_scenes.h) say what of it to draw: nothing when it
//   repeats a settled scene (the window's presented frame counts it as shown
//   once more), so that an idle screen costs the widgets' walk, not the
//   raster; on a software renderer only the area where it can differ from
//   the last, so that a small animation costs its own area. A texture
//   changed in the middle of a scene has the calls before it carried out
//   first.
#include "platform/sdl/sdl_device3d.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/device3d.h"
#include "platform/present.h"
#include "platform/sdl/kept_scenes.h"
#include "platform/sdl/soft_raster.h"
#include "platform/window_internal.h"

namespace platform::sdl {

namespace {

using namespace platform::d3d;

class SdlTexture3D;
class SdlDevice3D;

// What a device and its textures share: the window's renderer, until the
// window destroys it.
struct Context {
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  SDL_Renderer* renderer = nullptr;
  Window* window = nullptr;
  SdlDevice3D* device = nullptr;  // null once the device is gone
  std::vector<SdlTexture3D*> textures;
  bool software = false;  // reading the target back is cheap
  bool custom_blend = false;
  int max_texture_size = 4096;
};

std::vector<Context*>& contexts() {
  static auto* v = new std::vector<Context*>;
  return *v;
}

Context::Context() { contexts().push_back(this); }
Context::~Context() { std::erase(contexts(), this); }

// Render resets SDL reported so far (main thread only).
uint64_t g_render_resets = 0;
// Gives every content a texture takes a number of its own, never reused, so
// that a scene's calls can be compared without looking at texels.
uint64_t g_texture_contents = 0;

// Takes reset events the window layer has not pumped yet.
void take_reset_events() {
  SDL_Event events[8];
  int n = 0;
  while ((n = SDL_PeepEvents(events, 8, SDL_GETEVENT, SDL_RENDER_TARGETS_RESET,
                             SDL_RENDER_DEVICE_RESET)) > 0) {
    g_render_resets += static_cast<uint64_t>(n);
  }
}

int align16(int n) { return (n + 15) & ~15; }

// --- geometry ------------------------------------------------------------------

// In double: float differences of far-apart coordinates overflow, and the
// crossing must land on the clipping line.
Vtx lerp(const Vtx& p, const Vtx& c, double t) {
  auto mix = [t](float a, float b) {
    return static_cast<float>(a + (static_cast<double>(b) - a) * t);
  };
  Vtx o;
  o.x = mix(p.x, c.x);
  o.y = mix(p.y, c.y);
  o.u = mix(p.u, c.u);
  o.v = mix(p.v, c.v);
  o.r = mix(p.r, c.r);
  o.g = mix(p.g, c.g);
  o.b = mix(p.b, c.b);
  o.a = mix(p.a, c.a);
  return o;
}

// Keeps the part of polygon `in` where component `axis` is at least
// (`above`) or at most `limit`.
void clip(const std::vector<Vtx>& in, int axis, float limit, bool above, std::vector<Vtx>& out) {
  out.clear();
  const size_t n = in.size();
  if (n < 2) return;
  auto inside = [&](const Vtx& p) { return above ? p.at(axis) >= limit : p.at(axis) <= limit; };
  for (size_t i = 0; i < n; ++i) {
    const Vtx& p = in[(i + n - 1) % n];
    const Vtx& c = in[i];
    const bool pi = inside(p), ci = inside(c);
    if (pi != ci) {
      const double from = p.at(axis);
      Vtx crossing = lerp(p, c, (limit - from) / (static_cast<double>(c.at(axis)) - from));
      // Exactly on the line, whatever the rounding.
      (axis == 0   ? crossing.x
       : axis == 1 ? crossing.y
       : axis == 2 ? crossing.u
                   : crossing.v) = limit;
      out.push_back(crossing);
    }
    if (ci) out.push_back(c);
  }
}

// The slabs a coordinate range is cut into: (low, high) bounds, infinite at
// the ends; empty when there would be more than `most`. The cuts are counted
// before any is made: past 2^24 adding 1 to a float changes nothing, so a
// loop stepping by 1 would never end.
std::vector<std::pair<float, float>> slabs(float lo, float hi, bool wrap, size_t most) {
  constexpr float kInf = INFINITY;
  std::vector<float> cuts;
  if (wrap) {
    // The whole numbers k with lo < k < hi, from floor(lo) + 1 to ceil(hi) - 1.
    const double first = std::floor(static_cast<double>(lo)) + 1;
    const double count = std::ceil(static_cast<double>(hi)) - first;
    if (!(count < static_cast<double>(most))) return {};
    for (double k = 0; k < count; k += 1) cuts.push_back(static_cast<float>(first + k));
  } else {
    if (lo < 0 && hi > 0) cuts.push_back(0);
    if (lo < 1 && hi > 1) cuts.push_back(1);
  }
  std::vector<std::pair<float, float>> out;
  float from = -kInf;
  for (float c : cuts) {
    out.emplace_back(from, c);
    from = c;
  }
  out.emplace_back(from, kInf);
  return out;
}

// Splits a convex polygon so that each piece's texture coordinates lie in
// 0..1: moved back by whole numbers (wrap) or pinned to the edge (clamp) of a
// texture of width x height texels. Calls emit(piece) for each piece.
template <typename Emit>
void split_texture_space(const std::vector<Vtx>& poly, bool wrap_u, bool wrap_v, int width,
                         int height, Emit emit) {
  float u0 = poly[0].u, u1 = u0, v0 = poly[0].v, v1 = v0;
  for (const Vtx& p : poly) {
    u0 = std::min(u0, p.u);
    u1 = std::max(u1, p.u);
    v0 = std::min(v0, p.v);
    v1 = std::max(v1, p.v);
  }
  // A piece wholly past an edge takes the edge texel's centre: SDL's
  // software renderer reads past the texture at exactly 1.
  auto settle = [](float t, float lo, float hi, bool wrap, int size) {
    if (wrap) return std::clamp(t - std::floor((lo + hi) / 2), 0.0f, 1.0f);
    const float half = 0.5f / static_cast<float>(size);
    if (hi <= 0) return half;
    if (lo >= 1) return 1 - half;
    return std::clamp(t, 0.0f, 1.0f);
  };
  // A texture repeated more often than this is drawn clamped, not in
  // thousands of pieces.
  constexpr size_t kMostPieces = 256;
  const auto us = slabs(u0, u1, wrap_u, kMostPieces);
  const auto vs = slabs(v0, v1, wrap_v, kMostPieces);
  if (us.empty() || vs.empty() || us.size() * vs.size() > kMostPieces) {
    std::vector<Vtx> piece = poly;
    for (Vtx& p : piece) {
      p.u = std::clamp(p.u, 0.0f, 1.0f);
      p.v = std::clamp(p.v, 0.0f, 1.0f);
    }
    emit(piece);
    return;
  }
  std::vector<Vtx> a, b, c, d;
  for (const auto& [ulo, uhi] : us) {
    clip(poly, 2, ulo, true, a);
    clip(a, 2, uhi, false, b);
    if (b.size() < 3) continue;
    const float ulo_in = std::max(ulo, u0), uhi_in = std::min(uhi, u1);
    for (const auto& [vlo, vhi] : vs) {
      clip(b, 3, vlo, true, c);
      clip(c, 3, vhi, false, d);
      if (d.size() < 3) continue;
      const float vlo_in = std::max(vlo, v0), vhi_in = std::min(vhi, v1);
      for (Vtx& p : d) {
        p.u = settle(p.u, ulo_in, uhi_in, wrap_u, width);
        p.v = settle(p.v, vlo_in, vhi_in, wrap_v, height);
      }
      emit(d);
    }
  }
}

// Positions beyond this many pixels around the target are clipped before
// SDL sees them (its software renderer converts them to integers).
constexpr float kGuardBand = 8192;

SDL_BlendFactor sdl_factor(uint32_t blend, bool alpha) {
  switch (blend) {
    case 1:
      return SDL_BLENDFACTOR_ZERO;
    case 2:
      return SDL_BLENDFACTOR_ONE;
    case 3:
      return alpha ? SDL_BLENDFACTOR_SRC_ALPHA : SDL_BLENDFACTOR_SRC_COLOR;
    case 4:
      return alpha ? SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA : SDL_BLENDFACTOR_ONE_MINUS_SRC_COLOR;
    case 5:
      return SDL_BLENDFACTOR_SRC_ALPHA;
    case 6:
      return SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
    case 7:
      return SDL_BLENDFACTOR_DST_ALPHA;
    case 8:
      return SDL_BLENDFACTOR_ONE_MINUS_DST_ALPHA;
    case 9:
      return alpha ? SDL_BLENDFACTOR_DST_ALPHA : SDL_BLENDFACTOR_DST_COLOR;
    case 10:
      return alpha ? SDL_BLENDFACTOR_ONE_MINUS_DST_ALPHA : SDL_BLENDFACTOR_ONE_MINUS_DST_COLOR;
    default:
      return SDL_BLENDFACTOR_ONE;
  }
}

// --- texture -------------------------------------------------------------------

class SdlTexture3D final : public Texture3D {
 public:
  SdlTexture3D(std::shared_ptr<Context> context, int width, int height, TextureFormat format)
      : context_(std::move(context)),
        width_(width),
        height_(height),
        format_(format),
        pitch_(align16(width * bytes_per_texel(format))),
        words_(static_cast<size_t>(pitch_ / 4) * static_cast<size_t>(height), 0) {
    context_->textures.push_back(this);
  }
  ~SdlTexture3D() override;

  int width() const override { return width_; }
  int height() const override { return height_; }
  TextureFormat format() const override { return format_; }

  uint32_t lock(LockedRect& out) override;
  uint32_t unlock() override;

  Context* context() const { return context_.get(); }
  SDL_Texture* sdl() const { return texture_; }
  // The number of what the texture holds now (see g_texture_contents).
  uint64_t contents() const { return contents_; }
  // The texels as the device's own rasteriser reads them (0xAARRGGBB), as
  // last uploaded.
  RasterTexture raster() const {
    RasterTexture t;
    t.width = width_;
    t.height = height_;
    if (format_ == TextureFormat::A8R8G8B8) {
      t.texels = words_.data();
      t.pitch = static_cast<size_t>(pitch_ / 4);
    } else if (wide_.size() == static_cast<size_t>(width_) * static_cast<size_t>(height_)) {
      t.texels = wide_.data();
      t.pitch = static_cast<size_t>(width_);
    }
    return t;
  }

  // Makes the SDL texture from the memory copy; false when SDL refuses.
  bool make();
  // Lets go of the SDL texture; `destroy` false when SDL already freed it.
  void drop(bool destroy);

 private:
  void upload() {
    contents_ = ++g_texture_contents;
    if (!texture_) return;
    if (format_ == TextureFormat::A8R8G8B8) {
      SDL_UpdateTexture(texture_, nullptr, words_.data(), pitch_);
      return;
    }
    wide_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y) {
      const uint8_t* row =
          reinterpret_cast<const uint8_t*>(words_.data()) + static_cast<size_t>(y) * pitch_;
      uint32_t* out = &wide_[static_cast<size_t>(y) * width_];
      for (int x = 0; x < width_; ++x) {
        uint16_t t;
        std::memcpy(&t, row + 2 * x, 2);
        out[x] = texel_to_argb(format_, t);
      }
    }
    SDL_UpdateTexture(texture_, nullptr, wide_.data(), width_ * 4);
  }

  std::shared_ptr<Context> context_;
  int width_;
  int height_;
  TextureFormat format_;
  int pitch_;
  // The memory copy, in the texture's own format; rows are 16-byte aligned,
  // so they hold whole words.
  std::vector<uint32_t> words_;
  std::vector<uint32_t> wide_;  // 16-bit texels widened for SDL
  bool locked_ = false;
  SDL_Texture* texture_ = nullptr;
  uint64_t contents_ = ++g_texture_contents;
};

// --- device ----------------------------------------------------------------------

class SdlDevice3D final : public Device3D {
 public:
  SdlDevice3D(std::shared_ptr<Context> context, const PresentParameters& parameters)
      : context_(std::move(context)), parameters_(parameters), kept_(context_->software) {
    context_->device = this;
    resets_seen_ = g_render_resets;
    set_defaults();
  }

  ~SdlDevice3D() override {
    release_target();
    context_->device = nullptr;
  }

  // Makes the target; false when SDL refuses.
  bool start() {
    if (!make_target()) return false;
    clear_target();
    return true;
  }

  void forget_texture(SdlTexture3D* texture) {
    for (SdlTexture3D*& bound : textures_) {
      if (bound == texture) bound = nullptr;
    }
  }

  // The window destroys its renderer: SDL frees the target with it.
  void renderer_gone() {
    target_ = nullptr;
    scratch_ = nullptr;
    forget_frames();
  }

  // A texture is about to change or go: the kept calls of this scene are
  // carried out first when they draw it, as they would have been at once.
  void texture_changing(const SdlTexture3D* texture) {
    if (in_scene_ && kept_.scene().uses(texture)) carry_out_kept();
  }

  // The window's picture was damaged: the next present shows the back buffer.
  void window_exposed() { kept_.window_exposed(); }

  uint32_t get_caps(DeviceCaps& out) override {
    const uint32_t result = device3d_fault(Device3DCall::GetCaps);
    if (result != D3D_OK) return result;
    out = DeviceCaps{context_->max_texture_size, context_->max_texture_size, 0};
    return D3D_OK;
  }

  uint32_t create_texture(int width, int height, TextureFormat format,
                          std::unique_ptr<Texture3D>& out) override {
    out.reset();
    const uint32_t result = device3d_fault(Device3DCall::CreateTexture);
    if (result != D3D_OK) return result;
    const int most = context_->max_texture_size;
    if (bytes_per_texel(format) == 0 || width < 1 || height < 1 || width > most || height > most) {
      return D3DERR_INVALIDCALL;
    }
    auto texture = std::make_unique<SdlTexture3D>(context_, width, height, format);
    // A lost device makes it at the reset.
    if (!lost_ && context_->renderer && !texture->make()) return D3DERR_OUTOFVIDEOMEMORY;
    out = std::move(texture);
    return D3D_OK;
  }

  uint32_t set_render_state(RenderState state, uint32_t value) override {
    const uint32_t result = device3d_fault(Device3DCall::SetRenderState);
    if (result != D3D_OK) return result;
    kept_.states_changed();
    return states_.set_render(state, value);
  }

  uint32_t set_texture_stage_state(int stage, StageState state, uint32_t value) override {
    const uint32_t result = device3d_fault(Device3DCall::SetTextureStageState);
    if (result != D3D_OK) return result;
    kept_.states_changed();
    return states_.set_stage(stage, state, value);
  }

  uint32_t set_texture(int stage, Texture3D* texture) override {
    const uint32_t result = device3d_fault(Device3DCall::SetTexture);
    if (result != D3D_OK) return result;
    auto* own = dynamic_cast<SdlTexture3D*>(texture);
    if (stage < 0 || stage >= kMaxTextureStages || (texture && !own) ||
        (own && own->context() != context_.get())) {
      return D3DERR_INVALIDCALL;
    }
    textures_[stage] = own;
    return D3D_OK;
  }

  uint32_t set_vertex_shader(uint32_t vertex_format) override {
    const uint32_t result = device3d_fault(Device3DCall::SetVertexShader);
    if (result != D3D_OK) return result;
    vertex_shader_ = vertex_format;
    return D3D_OK;
  }

  uint32_t set_viewport(const Viewport& viewport) override {
    const uint32_t result = device3d_fault(Device3DCall::SetViewport);
    if (result != D3D_OK) return result;
    if (viewport.x < 0 || viewport.y < 0 || viewport.width < 1 || viewport.height < 1 ||
        int64_t{viewport.x} + viewport.width > width_ ||
        int64_t{viewport.y} + viewport.height > height_) {
      return D3DERR_INVALIDCALL;
    }
    viewport_ = viewport;
    if (bound()) apply_viewport();
    return D3D_OK;
  }

  uint32_t begin_scene() override {
    const uint32_t result = device3d_fault(Device3DCall::BeginScene);
    if (result != D3D_OK) return result;
    if (in_scene_) return D3DERR_INVALIDCALL;
    in_scene_ = true;
    notice_loss();
    kept_.begin_scene();
    return D3D_OK;
  }

  uint32_t end_scene() override {
    const uint32_t result = device3d_fault(Device3DCall::EndScene);
    if (result != D3D_OK) return result;
    if (!in_scene_) return D3DERR_INVALIDCALL;
    finish_frame();
    in_scene_ = false;
    unbind();
    return D3D_OK;
  }

  uint32_t clear(uint32_t flags, uint32_t color, float /*z*/, uint32_t /*stencil*/) override {
    const uint32_t result = device3d_fault(Device3DCall::Clear);
    if (result != D3D_OK) return result;
    if (flags != kClearTarget) return D3DERR_INVALIDCALL;  // no depth or stencil buffer
    if (in_scene_) {
      if (drawable()) record(true, color, 0, nullptr, 0);
      return D3D_OK;
    }
    Binding binding(*this);
    if (!binding) return D3D_OK;
    kept_.back_buffer_changed();
    carry_out_clear(color);
    return D3D_OK;
  }

  // Fills the viewport with the colour.
  void carry_out_clear(uint32_t color) {
    SDL_Renderer* r = context_->renderer;
    SDL_SetRenderDrawColor(r, static_cast<Uint8>(color >> 16), static_cast<Uint8>(color >> 8),
                           static_cast<Uint8>(color), 255);
    // SDL's clear ignores the clip rectangle.
    if (!clip_ && viewport_.x == 0 && viewport_.y == 0 && viewport_.width == width_ &&
        viewport_.height == height_) {
      SDL_RenderClear(r);
    } else {
      SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
      SDL_RenderFillRect(r, nullptr);  // the viewport
    }
  }

  uint32_t draw_primitive_up(PrimitiveType type, uint32_t primitive_count, const void* vertices,
                             uint32_t stride) override {
    const uint32_t result = device3d_fault(Device3DCall::DrawPrimitive);
    if (result != D3D_OK) return result;
    const uint32_t n = vertex_count(type, primitive_count);
    if (n == 0 || !vertices || stride < sizeof(ScreenVertex)) return D3DERR_INVALIDCALL;
    if (in_scene_) {
      if (drawable()) record(false, static_cast<uint32_t>(type), n, vertices, stride);
      return D3D_OK;
    }
    Binding binding(*this);
    if (!binding) return D3D_OK;  // lost: nothing to draw on
    kept_.back_buffer_changed();
    carry_out_draw(type, n, vertices, stride);
    return D3D_OK;
  }

  // Draws n vertices `stride` bytes apart with the states, texture and
  // viewport set now.
  void carry_out_draw(PrimitiveType type, uint32_t n, const void* vertices, uint32_t stride) {
    const Shading shade = shading();
    work_.resize(n);
    const auto* from = static_cast<const uint8_t*>(vertices);
    for (uint32_t i = 0; i < n; ++i) {
      ScreenVertex sv;
      std::memcpy(&sv, from + size_t{i} * stride, sizeof(sv));
      Vtx& w = work_[i];
      w.x = sv.x;
      w.y = sv.y;
      w.u = sv.u;
      w.v = sv.v;
      w.r = shade.diffuse_rgb ? static_cast<float>((sv.diffuse >> 16) & 0xFF) : 255.0f;
      w.g = shade.diffuse_rgb ? static_cast<float>((sv.diffuse >> 8) & 0xFF) : 255.0f;
      w.b = shade.diffuse_rgb ? static_cast<float>(sv.diffuse & 0xFF) : 255.0f;
      w.a = shade.diffuse_alpha ? static_cast<float>(sv.diffuse >> 24) : 255.0f;
    }
    if (type == PrimitiveType::LineList || type == PrimitiveType::LineStrip) {
      draw_lines(type == PrimitiveType::LineStrip);
    } else {
      draw_triangles(type, shade);
    }
  }

  uint32_t test_cooperative_level() override {
    const uint32_t result = device3d_fault(Device3DCall::TestCooperativeLevel);
    if (result == D3DERR_DEVICELOST) lose();
    if (result != D3D_OK) return result;
    if (!context_->renderer) return D3DERR_DEVICENOTRESET;  // the window is gone
    notice_loss();
    return lost_ ? D3DERR_DEVICELOST : D3D_OK;
  }

  uint32_t reset(const PresentParameters& parameters) override {
    const uint32_t result = device3d_fault(Device3DCall::Reset);
    if (result != D3D_OK) return result;
    if (!context_->renderer) return D3DERR_NOTAVAILABLE;
    if (parameters.back_buffer_width < 0 || parameters.back_buffer_height < 0 ||
        parameters.back_buffer_width > kMostBackBuffer ||
        parameters.back_buffer_height > kMostBackBuffer) {
      return D3DERR_INVALIDCALL;
    }
    // The reset answers every loss reported so far.
    take_reset_events();
    resets_seen_ = g_render_resets;
    release_sdl();
    parameters_.back_buffer_width = parameters.back_buffer_width;
    parameters_.back_buffer_height = parameters.back_buffer_height;
    parameters_.windowed = parameters.windowed;
    parameters_.refresh_rate = parameters.refresh_rate;
    set_defaults();
    lost_ = true;
    if (!make_target()) return D3DERR_OUTOFVIDEOMEMORY;
    for (SdlTexture3D* t : context_->textures) {
      if (!t->make()) {
        release_sdl();
        return D3DERR_OUTOFVIDEOMEMORY;
      }
    }
    lost_ = false;
    clear_target();
    return D3D_OK;
  }

  uint32_t present() override {
    const uint32_t result = device3d_fault(Device3DCall::Present);
    if (result != D3D_OK) return result;
    notice_loss();
    if (lost_ || !context_->renderer || !target_) return D3DERR_DEVICELOST;
    switch (kept_.present()) {
      case KeptScenes::Present::Repeat:
        if (context_->software) {
          repeat_presented_frame(context_->window);
        } else {
          record_shown_frame();
        }
        if (kept_.repeated()) present_texture(context_->window, target_);
        return D3D_OK;
      case KeptScenes::Present::ReadDrawn:
        if (read_area(kept_.area_to_read(), part_)) {
          const std::optional<Rect> part = kept_.took_area(part_);
          const Rect* shown = part ? &*part : nullptr;
          const std::vector<uint32_t>& frame = kept_.presented();
          record_presented_frame(context_->window, frame, width_, height_, shown);
          if (!present_read_back(context_->window, frame.data(), width_, height_, shown))
            present_texture(context_->window, target_, shown);
          return D3D_OK;
        }
        kept_.read_failed();
        break;
      case KeptScenes::Present::Compare: {
        int w = 0, h = 0;
        kept_.compared(read_back_into(kept_.compare_buffer(), w, h));
        break;
      }
      case KeptScenes::Present::Show:
        break;
    }
    kept_.shown_whole();
    if (!context_->software) record_shown_frame();
    present_texture(context_->window, target_);
    return D3D_OK;
  }

  std::vector<uint32_t> read_back_buffer(int& width, int& height) override {
    std::vector<uint32_t> pixels;
    read_back_into(pixels, width, height);
    return pixels;
  }

 private:
  static constexpr int kMostBackBuffer = 16384;

  // The back buffer about to be shown through a GPU's renderer becomes the
  // window's presented frame: read back when that is asked for, otherwise
  // counted as shown with no pixels (reading waits for the GPU).
  void record_shown_frame() {
    if (reading_shown_frames() && read_area(whole(), shown_frame_)) {
      record_presented_frame(context_->window, shown_frame_, width_, height_);
    } else {
      record_unread_frame(context_->window);
    }
  }

  // Binds the target for one call; outside a scene the window gets its
  // renderer back afterwards. False when there is nothing to draw on.
  class Binding {
   public:
    explicit Binding(SdlDevice3D& d) : d_(d), ok_(d.bind()) {}
    ~Binding() {
      if (ok_ && !d_.in_scene_) d_.unbind();
    }
    explicit operator bool() const { return ok_; }

   private:
    SdlDevice3D& d_;
    bool ok_;
  };

  struct Shading {
    SdlTexture3D* texture = nullptr;  // sampled
    bool texture_rgb = false;         // its colour and alpha take part
    bool texture_alpha = false;
    bool diffuse_rgb = true;
    bool diffuse_alpha = true;
  };

  void set_defaults() {
    states_.reset();
    kept_.states_changed();
    for (SdlTexture3D*& bound : textures_) bound = nullptr;
    vertex_shader_ = 0;
    width_ = parameters_.back_buffer_width;
    height_ = parameters_.back_buffer_height;
    if ((width_ == 0 || height_ == 0) && parameters_.window) {
      width_ = parameters_.window->client_rect().width();
      height_ = parameters_.window->client_rect().height();
    }
    width_ = std::clamp(width_, 1, kMostBackBuffer);
    height_ = std::clamp(height_, 1, kMostBackBuffer);
    viewport_ = Viewport{0, 0, width_, height_, 0.0f, 1.0f};
    kept_.set_size(width_, height_);
    in_scene_ = false;
  }

  uint32_t stage0(StageState s) const { return states_.stage_value(0, s); }

  // What stage 0 takes from the texture and from the diffuse colour. A
  // stage without a texture reads opaque white. Operations other than
  // selecting and modulating are drawn as modulating.
  Shading shading() const {
    auto uses = [](uint32_t op, uint32_t arg1, uint32_t arg2, bool& texture, bool& diffuse) {
      texture = diffuse = false;
      auto take = [&](uint32_t arg) {
        if ((arg & 0xF) == kTextureArgTexture) {
          texture = true;
        } else {
          diffuse = true;
        }
      };
      switch (op) {
        case kTextureOpDisable:
          diffuse = true;
          break;
        case kTextureOpSelectArg1:
          take(arg1);
          break;
        case kTextureOpSelectArg2:
          take(arg2);
          break;
        default:
          take(arg1);
          take(arg2);
          break;
      }
    };
    bool color_texture = false, color_diffuse = true, alpha_texture = false, alpha_diffuse = true;
    const uint32_t color_op = stage0(StageState::ColorOp);
    uses(color_op, stage0(StageState::ColorArg1), stage0(StageState::ColorArg2), color_texture,
         color_diffuse);
    // A disabled stage disables its alpha too.
    uses(color_op == kTextureOpDisable ? kTextureOpDisable : stage0(StageState::AlphaOp),
         stage0(StageState::AlphaArg1), stage0(StageState::AlphaArg2), alpha_texture,
         alpha_diffuse);
    Shading s;
    SdlTexture3D* bound = textures_[0];
    if (bound && bound->sdl() && (color_texture || alpha_texture)) s.texture = bound;
    s.texture_rgb = color_texture;
    s.texture_alpha = alpha_texture;
    s.diffuse_rgb = color_diffuse;
    s.diffuse_alpha = alpha_diffuse;
    return s;
  }

  SDL_BlendMode blend_mode() const {
    if (states_.render_value(RenderState::AlphaBlendEnable) == 0) {
      return SDL_BLENDMODE_NONE;
    }
    const uint32_t src = states_.render_value(RenderState::SrcBlend);
    const uint32_t dst = states_.render_value(RenderState::DestBlend);
    constexpr uint32_t kZero = 1, kOne = 2, kSrcColor = 3, kSrcAlpha = 5, kInvSrcAlpha = 6,
                       kDestColor = 9;
    if (src == kSrcAlpha && dst == kInvSrcAlpha) return SDL_BLENDMODE_BLEND;
    if (src == kSrcAlpha && dst == kOne) return SDL_BLENDMODE_ADD;
    if ((src == kZero && dst == kSrcColor) || (src == kDestColor && dst == kZero)) {
      return SDL_BLENDMODE_MOD;
    }
    if (src == kOne && dst == kZero) return SDL_BLENDMODE_NONE;
    if (context_->custom_blend) {
      return SDL_ComposeCustomBlendMode(sdl_factor(src, false), sdl_factor(dst, false),
                                        SDL_BLENDOPERATION_ADD, sdl_factor(src, true),
                                        sdl_factor(dst, true), SDL_BLENDOPERATION_ADD);
    }
    if (dst == kOne) return SDL_BLENDMODE_ADD;
    if (src == kZero) return SDL_BLENDMODE_MOD;
    if (dst == kZero) return SDL_BLENDMODE_NONE;
    return SDL_BLENDMODE_BLEND;
  }

  bool linear_filter() const {
    const auto linear = static_cast<uint32_t>(TextureFilter::Linear);
    return stage0(StageState::MagFilter) >= linear || stage0(StageState::MinFilter) >= linear;
  }

  // The triangles of a primitive, as vertex indices, without those the cull
  // mode removes. Odd strip triangles are turned to keep one winding.
  void triangles(PrimitiveType type, std::vector<uint32_t>& out) const {
    out.clear();
    const auto n = static_cast<uint32_t>(work_.size());
    auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
      out.push_back(a);
      out.push_back(b);
      out.push_back(c);
    };
    if (type == PrimitiveType::TriangleList) {
      for (uint32_t i = 0; i + 2 < n; i += 3) add(i, i + 1, i + 2);
    } else if (type == PrimitiveType::TriangleStrip) {
      for (uint32_t i = 0; i + 2 < n; ++i) {
        if (i % 2 == 0) {
          add(i, i + 1, i + 2);
        } else {
          add(i + 1, i, i + 2);
        }
      }
    } else {
      for (uint32_t i = 1; i + 1 < n; ++i) add(0, i, i + 1);
    }
    const uint32_t cull = states_.render_value(RenderState::CullMode);
    if (cull != 2 && cull != 3) return;
    // On the screen, with y downwards, a positive cross product turns
    // clockwise.
    size_t kept = 0;
    for (size_t t = 0; t < out.size(); t += 3) {
      const Vtx& a = work_[out[t]];
      const Vtx& b = work_[out[t + 1]];
      const Vtx& c = work_[out[t + 2]];
      const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      const bool culled = cull == 2 ? cross > 0 : cross < 0;
      if (culled) continue;
      for (size_t k = 0; k < 3; ++k) out[kept + k] = out[t + k];
      kept += 3;
    }
    out.resize(kept);
  }

  // An upright rectangle made of two triangles: its edges, the texture
  // coordinates at them and its one colour.
  struct Quad {
    float left = 0, right = 0, top = 0, bottom = 0;
    float u_left = 0, u_right = 0, v_top = 0, v_bottom = 0;
    Vtx colour;
  };

  // Triangles t and t + 1 of indices_ as an axis-aligned rectangle split
  // along its diagonal, of one colour, its texture coordinates following x
  // and y; nothing when they are not such a rectangle.
  std::optional<Quad> quad_at(size_t t) const {
    const Vtx t1[3] = {work_[indices_[3 * t]], work_[indices_[3 * t + 1]],
                       work_[indices_[3 * t + 2]]};
    const Vtx t2[3] = {work_[indices_[3 * t + 3]], work_[indices_[3 * t + 4]],
                       work_[indices_[3 * t + 5]]};
    // The two shared corners, and one more of each triangle.
    Vtx shared[3], only1, only2;
    int n_shared = 0, n_only1 = 0;
    for (const Vtx& p : t1) {
      if (std::find(std::begin(t2), std::end(t2), p) != std::end(t2)) {
        if (n_shared == 3) return std::nullopt;
        shared[n_shared++] = p;
      } else {
        only1 = p;
        ++n_only1;
      }
    }
    if (n_shared != 2 || n_only1 != 1) return std::nullopt;
    int n_only2 = 0;
    for (const Vtx& p : t2) {
      if (std::find(shared, shared + 2, p) == shared + 2) {
        only2 = p;
        ++n_only2;
      }
    }
    if (n_only2 != 1) return std::nullopt;
    const Vtx& a = shared[0];
    const Vtx& b = shared[1];
    if (a.x == b.x || a.y == b.y) return std::nullopt;  // the shared edge must be the diagonal
    auto is_corner = [&](const Vtx& p, const Vtx& sx, const Vtx& sy) {
      return p.x == sx.x && p.y == sy.y;
    };
    const bool one_way = is_corner(only1, a, b) && is_corner(only2, b, a);
    const bool other_way = is_corner(only1, b, a) && is_corner(only2, a, b);
    if (!one_way && !other_way) return std::nullopt;
    const Vtx corners[4] = {a, b, only1, only2};
    for (const Vtx& p : corners) {
      if (p.r != a.r || p.g != a.g || p.b != a.b || p.a != a.a) return std::nullopt;
    }
    // Texture coordinates: u from x alone, v from y alone.
    const Vtx& left = a.x < b.x ? a : b;
    const Vtx& right = a.x < b.x ? b : a;
    const Vtx& top = a.y < b.y ? a : b;
    const Vtx& bottom = a.y < b.y ? b : a;
    for (const Vtx& p : corners) {
      if (p.u != (p.x == left.x ? left.u : right.u)) return std::nullopt;
      if (p.v != (p.y == top.y ? top.v : bottom.v)) return std::nullopt;
    }
    constexpr float kFar = 1e6f;
    for (float c : {left.x, right.x, top.y, bottom.y, left.u, right.u, top.v, bottom.v}) {
      if (!(std::fabs(c) < kFar)) return std::nullopt;
    }
    return Quad{left.x, right.x, top.y, bottom.y, left.u, right.u, top.v, bottom.v, a};
  }

  // The area draws may reach: the viewport, and the area a kept scene is
  // drawn in.
  Rect drawing_area() const {
    const Rect view{viewport_.x, viewport_.y, viewport_.x + viewport_.width,
                    viewport_.y + viewport_.height};
    return clip_ ? view.intersected(*clip_) : view;
  }

  // Draws an upright rectangle as copies of its texels (or a filled
  // rectangle) where they show exactly what sampling would; false, having
  // drawn nothing, where they would not.
  bool draw_quad(const Quad& q, SdlTexture3D* texture) {
    SDL_Renderer* r = context_->renderer;
    const auto red = static_cast<Uint8>(q.colour.r), green = static_cast<Uint8>(q.colour.g),
               blue = static_cast<Uint8>(q.colour.b), alpha = static_cast<Uint8>(q.colour.a);
    if (!texture) {
      // The pixels whose centres lie in [left, right) x [top, bottom).
      const float x0 = std::ceil(q.left), x1 = std::ceil(q.right);
      const float y0 = std::ceil(q.top), y1 = std::ceil(q.bottom);
      if (x1 > x0 && y1 > y0) {
        const SDL_FRect dst{x0 - viewport_.x, y0 - viewport_.y, x1 - x0, y1 - y0};
        SDL_SetRenderDrawBlendMode(r, blend_mode());
        SDL_SetRenderDrawColor(r, red, green, blue, alpha);
        SDL_RenderFillRectF(r, &dst);
      }
      return true;
    }
    const Rect area = drawing_area();
    const bool linear = linear_filter();
    const auto x_spans = spans(q.left, q.right, q.u_left, q.u_right, texture->width(),
                               address_wraps(StageState::AddressU), linear, area.left, area.right);
    const auto y_spans = spans(q.top, q.bottom, q.v_top, q.v_bottom, texture->height(),
                               address_wraps(StageState::AddressV), linear, area.top, area.bottom);
    if (!x_spans || !y_spans) return false;
    SDL_Texture* t = texture->sdl();
    SDL_SetTextureBlendMode(t, blend_mode());
    SDL_SetTextureColorMod(t, red, green, blue);
    SDL_SetTextureAlphaMod(t, alpha);
    // Texels shown one to a pixel, or one edge texel over many, need no
    // filter, and a filtering renderer would blend a flipped copy's texels or
    // reach past the one texel.
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    for (const Span& sy : *y_spans) {
      for (const Span& sx : *x_spans) {
        const SDL_Rect src{sx.texel, sy.texel, sx.texels, sy.texels};
        const SDL_Rect dst{sx.from - viewport_.x, sy.from - viewport_.y, sx.to - sx.from,
                           sy.to - sy.from};
        int flip = SDL_FLIP_NONE;
        if (sx.flip) flip |= SDL_FLIP_HORIZONTAL;
        if (sy.flip) flip |= SDL_FLIP_VERTICAL;
        if (flip == SDL_FLIP_NONE) {
          SDL_RenderCopy(r, t, &src, &dst);
        } else {
          SDL_RenderCopyEx(r, t, &src, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
        }
      }
    }
    return true;
  }

  bool address_wraps(StageState axis) const {
    return stage0(axis) == static_cast<uint32_t>(TextureAddress::Wrap);
  }

  // One piece of a rectangle along one axis: the pixels [from, to) and the
  // texels they show.
  struct Span {
    int from = 0, to = 0;
    int texel = 0, texels = 0;
    bool flip = false;
  };

  // Cuts one axis of an upright rectangle into copies. The rectangle covers
  // the pixels whose centres lie in [p0, p1); its texture coordinate runs
  // from t0 at p0 to t1 at p1 over `size` texels, wrapped or clamped. Pixels
  // outside [lo, hi) cannot show. Nothing when copies would not show what
  // sampling the texture at each pixel's centre shows (or would take more
  // than a few pieces); no spans when no pixel shows.
  static std::optional<std::vector<Span>> spans(float p0, float p1, float t0, float t1, int size,
                                                bool wrap, bool linear, int lo, int hi) {
    // How far a sample may lie from where a copy takes it, in texels.
    constexpr double kSlack = 1e-3;
    // A texture repeated more often than this goes to the triangles.
    constexpr size_t kMostSpans = 16;
    if (t0 == t1 || !(p1 > p0)) return std::nullopt;
    const double first = std::ceil(static_cast<double>(p0));
    const double end = std::ceil(static_cast<double>(p1));
    const double scale =
        (static_cast<double>(t1) - t0) * size / (static_cast<double>(p1) - p0);  // texels a pixel
    const double dir = scale > 0 ? 1 : -1;
    std::vector<Span> out;
    if (std::fabs(scale - dir) * std::max(end - first, 1.0) < kSlack) {
      // One texel a pixel. The first pixel's centre samples s; a copy shows
      // texel floor(s) there, which is what nearest sampling takes unless s
      // lies on a texel's edge, and what bilinear sampling takes only when s
      // is the texel's centre.
      const double s = static_cast<double>(t0) * size + (first - p0) * scale;
      constexpr double kFar = 1 << 23;
      if (!(std::fabs(s) < kFar)) return std::nullopt;
      const double fraction = s - std::floor(s);
      if (linear ? std::fabs(fraction - 0.5) > kSlack
                 : fraction < kSlack || fraction > 1 - kSlack) {
        return std::nullopt;
      }
      const auto from = static_cast<int64_t>(std::max(first, static_cast<double>(lo)));
      const auto to = static_cast<int64_t>(std::min(end, static_cast<double>(hi)));
      const auto step = static_cast<int64_t>(dir);
      int64_t k = static_cast<int64_t>(std::floor(s)) + (from - static_cast<int64_t>(first)) * step;
      for (int64_t p = from; p < to;) {
        if (out.size() == kMostSpans) return std::nullopt;
        Span span;
        span.from = static_cast<int>(p);
        int64_t n = 0;
        if (!wrap && (k < 0 || k >= size)) {
          // Past an edge: the edge texel, stretched over the pixels until the
          // texture starts (or to the end when it lies behind).
          const bool below = k < 0;
          span.texel = below ? 0 : size - 1;
          span.texels = 1;
          const int64_t until = below == (step > 0) ? (below ? -k : k - size + 1) : to - p;
          n = std::min(until, to - p);
        } else {
          const int64_t at = wrap ? ((k % size) + size) % size : k;
          // Texels in the direction of travel before the texture's edge.
          n = std::min(step > 0 ? size - at : at + 1, to - p);
          span.texel = static_cast<int>(step > 0 ? at : at - n + 1);
          span.texels = static_cast<int>(n);
          span.flip = step < 0;
        }
        span.to = static_cast<int>(p + n);
        out.push_back(span);
        p += n;
        k += n * step;
      }
      return out;
    }
    // Stretched, or off whole texels: the triangles sample each pixel's
    // centre. Stretched copies would be snapped to whole pixels and texels.
    return std::nullopt;
  }

  // Draws a primitive's triangles: upright rectangles among them as copies,
  // the rest as triangles, in their order.
  void draw_triangles(PrimitiveType type, const Shading& shade) {
    triangles(type, indices_);
    const size_t count = indices_.size() / 3;
    pending_.clear();
    for (size_t t = 0; t < count; ++t) {
      if (t + 1 < count) {
        if (const std::optional<Quad> q = quad_at(t)) {
          // What came before it is drawn first: it may lie under it.
          flush_triangles(shade);
          if (draw_quad(*q, shade.texture)) {
            ++t;
            continue;
          }
        }
      }
      pending_.push_back(t);
    }
    flush_triangles(shade);
  }

  // Draws the triangles of indices_ that pending_ names, and forgets them.
  void flush_triangles(const Shading& shade) {
    if (pending_.empty()) return;
    const bool wrap_u = address_wraps(StageState::AddressU);
    const bool wrap_v = address_wraps(StageState::AddressV);
    const Rect area = drawing_area();
    // Positions far past the target are clipped away first, so that both
    // rasterisers see coordinates they can hold.
    const auto gx0 = static_cast<float>(area.left) - kGuardBand;
    const auto gy0 = static_cast<float>(area.top) - kGuardBand;
    const auto gx1 = static_cast<float>(area.right) + kGuardBand;
    const auto gy1 = static_cast<float>(area.bottom) + kGuardBand;
    pieces_.clear();
    std::vector<Vtx>& poly = poly_;
    std::vector<Vtx>& tmp = tmp_;
    for (size_t t : pending_) {
      poly.assign({work_[indices_[3 * t]], work_[indices_[3 * t + 1]], work_[indices_[3 * t + 2]]});
      bool finite = true, far = false;
      for (const Vtx& p : poly) {
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.u) &&
                 std::isfinite(p.v);
        far = far || p.x < gx0 || p.x > gx1 || p.y < gy0 || p.y > gy1;
      }
      if (!finite) continue;
      if (far) {
        clip(poly, 0, gx0, true, tmp);
        clip(tmp, 0, gx1, false, poly);
        clip(poly, 1, gy0, true, tmp);
        clip(tmp, 1, gy1, false, poly);
        // Texture coordinates interpolated between huge ones may overflow.
        for (const Vtx& p : poly) finite = finite && std::isfinite(p.u) && std::isfinite(p.v);
        if (!finite) continue;
      }
      for (size_t i = 1; i + 1 < poly.size(); ++i) {
        pieces_.push_back(poly[0]);
        pieces_.push_back(poly[i]);
        pieces_.push_back(poly[i + 1]);
      }
    }
    pending_.clear();
    if (pieces_.empty()) return;
    if (context_->software) {
      raster_pieces(shade, wrap_u, wrap_v, area);
    } else {
      render_pieces(shade.texture, wrap_u, wrap_v);
    }
  }

  // The triangles of pieces_ by the device's own rasteriser, cluster by
  // cluster: the part of the back buffer a cluster reaches is read, drawn on
  // and copied back. The triangles of a part that cannot be read go to SDL's
  // renderer instead, kept inside that part.
  void raster_pieces(const Shading& shade, bool wrap_u, bool wrap_v, const Rect& area) {
    // What one more piece costs beyond its pixels (SDL's flush before the
    // read, the calls to read, upload and copy a box), in pixels read,
    // uploaded and copied: about 0.5 us against 0.45 ns a pixel, measured on
    // SDL's software renderer.
    constexpr int64_t kPiecePixels = 1024;
    reaches_.clear();
    for (size_t i = 0; i + 2 < pieces_.size(); i += 3) {
      reaches_.push_back(triangle_reach(&pieces_[i], area));
    }
    clusters_.form(reaches_, kPiecePixels);
    if (clusters_.clusters().empty()) return;
    SDL_Renderer* r = context_->renderer;
    RasterTexture texels;
    if (shade.texture) {
      texels = shade.texture->raster();
      texels.linear = linear_filter();
      texels.wrap_u = wrap_u;
      texels.wrap_v = wrap_v;
    }
    RasterStates states;
    states.texture_rgb = shade.texture && shade.texture_rgb;
    states.texture_alpha = shade.texture && shade.texture_alpha;
    states.blend = states_.render_value(RenderState::AlphaBlendEnable) != 0;
    states.source_factor = states_.render_value(RenderState::SrcBlend);
    states.target_factor = states_.render_value(RenderState::DestBlend);
    for (const ReachClusters::Cluster& c : clusters_.clusters()) {
      const uint32_t* members = clusters_.members().data() + c.first;
      const int w = c.box.width(), h = c.box.height();
      const SDL_Rect part{0, 0, w, h};
      bool drawn = read_for_raster(c.box);
      if (drawn) {
        RasterTarget target{canvas_.data(), static_cast<size_t>(w), c.box};
        for (size_t k = 0; k < c.count; ++k) {
          raster_triangle(&pieces_[3 * size_t{members[k]}], shade.texture ? &texels : nullptr,
                          states, area, target);
        }
        drawn = SDL_UpdateTexture(scratch_, &part, canvas_.data(), w * 4) == 0;
      }
      if (!drawn) {
        render_unread(c, members, shade.texture, wrap_u, wrap_v);
        continue;
      }
      const SDL_Rect dst{c.box.left - viewport_.x, c.box.top - viewport_.y, w, h};
      SDL_RenderCopy(r, scratch_, &part, &dst);
    }
  }

  // The triangles of a cluster whose part could not be read back, by SDL's
  // renderer, at the cluster's place among the others. SDL's software
  // renderer takes the triangles' corners to whole pixels, so that they may
  // fill a row and a column more than the device's rule and cover the edge
  // of a neighbouring cluster, drawn before or after, whatever the call's
  // order: clipped to the cluster's box, they touch no pixel the device's
  // rule leaves to the other clusters.
  void render_unread(const ReachClusters::Cluster& c, const uint32_t* members,
                     SdlTexture3D* texture, bool wrap_u, bool wrap_v) {
    if (!raster_failure_said_) {
      raster_failure_said_ = true;
      std::fprintf(stderr,
                   "3D device: part of the back buffer could not be read back or written to "
                   "(%s); its triangles are drawn by SDL's renderer instead\n",
                   SDL_GetError());
    }
    unread_.clear();
    for (size_t k = 0; k < c.count; ++k) {
      const Vtx* tri = &pieces_[3 * size_t{members[k]}];
      unread_.insert(unread_.end(), tri, tri + 3);
    }
    set_sdl_clip(&c.box);
    pieces_.swap(unread_);
    render_pieces(texture, wrap_u, wrap_v);
    pieces_.swap(unread_);
    set_sdl_clip(clip_);
  }

  // Reads `box` of the back buffer into canvas_ for the rasteriser; false
  // when it cannot be read.
  bool read_for_raster(const Rect& box) {
    if (device3d_fault(Device3DCall::RasterReadBack) != D3D_OK) {
      SDL_SetError("failure injected");
      return false;
    }
    return make_scratch() && read_pixels(box, canvas_);
  }

  // The triangles of pieces_ through SDL's renderer, which filters them as
  // the texture's scale mode says on a GPU.
  void render_pieces(SdlTexture3D* texture, bool wrap_u, bool wrap_v) {
    const float vx = static_cast<float>(viewport_.x) - 0.5f;
    const float vy = static_cast<float>(viewport_.y) - 0.5f;
    geometry_.clear();
    auto emit = [&](const std::vector<Vtx>& piece) {
      auto sdl_vertex = [&](const Vtx& p) {
        auto channel = [](float c) {
          return static_cast<Uint8>(std::clamp(c, 0.0f, 255.0f) + 0.5f);
        };
        return SDL_Vertex{{p.x - vx, p.y - vy},
                          {channel(p.r), channel(p.g), channel(p.b), channel(p.a)},
                          {std::clamp(p.u, 0.0f, 1.0f), std::clamp(p.v, 0.0f, 1.0f)}};
      };
      for (size_t i = 1; i + 1 < piece.size(); ++i) {
        geometry_.push_back(sdl_vertex(piece[0]));
        geometry_.push_back(sdl_vertex(piece[i]));
        geometry_.push_back(sdl_vertex(piece[i + 1]));
      }
    };
    std::vector<Vtx>& poly = poly_;
    for (size_t i = 0; i + 2 < pieces_.size(); i += 3) {
      poly.assign(pieces_.begin() + static_cast<std::ptrdiff_t>(i),
                  pieces_.begin() + static_cast<std::ptrdiff_t>(i + 3));
      bool outside_texture = false;
      for (const Vtx& p : poly) {
        outside_texture = outside_texture || p.u < 0 || p.u > 1 || p.v < 0 || p.v > 1;
      }
      if (texture && outside_texture) {
        split_texture_space(poly, wrap_u, wrap_v, texture->width(), texture->height(), emit);
      } else {
        emit(poly);
      }
    }
    if (geometry_.empty()) return;
    SDL_Renderer* r = context_->renderer;
    SDL_Texture* t = texture ? texture->sdl() : nullptr;
    if (t) {
      SDL_SetTextureBlendMode(t, blend_mode());
      SDL_SetTextureScaleMode(t, linear_filter() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      SDL_SetTextureColorMod(t, 255, 255, 255);
      SDL_SetTextureAlphaMod(t, 255);
    } else {
      SDL_SetRenderDrawBlendMode(r, blend_mode());
    }
    // Every triangle gets indices of its own. Without them SDL's renderer
    // matches vertices by value, takes two triangles sharing an edge over an
    // axis-aligned rectangle for a copy of the texels between the diagonal's
    // two texture coordinates, and so shows a texture running across the
    // rectangle (an image turned by a quarter) mirrored.
    for (auto i = static_cast<int>(sdl_indices_.size()); i < static_cast<int>(geometry_.size());
         ++i) {
      sdl_indices_.push_back(i);
    }
    SDL_RenderGeometry(r, t, geometry_.data(), static_cast<int>(geometry_.size()),
                       sdl_indices_.data(), static_cast<int>(geometry_.size()));
  }

  // The texture the rasteriser's pixels reach the back buffer through, of
  // the back buffer's size; false when SDL refuses it.
  bool make_scratch() {
    if (scratch_) return true;
    scratch_ = SDL_CreateTexture(context_->renderer, SDL_PIXELFORMAT_ARGB8888,
                                 SDL_TEXTUREACCESS_STREAMING, width_, height_);
    if (!scratch_) return false;
    // Its pixels are what the back buffer is to show, blended already.
    SDL_SetTextureBlendMode(scratch_, SDL_BLENDMODE_NONE);
    return true;
  }

  // Steps a segment by the device's rule: along the longer axis, the pixels
  // whose centres lie from the start up to, not including, the end.
  void step_segment(const Vtx& a, const Vtx& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) return;
    const bool x_major = std::fabs(dx) >= std::fabs(dy);
    const float from = x_major ? a.x : a.y, to = x_major ? b.x : b.y;
    const float slope = x_major ? dy / dx : dx / dy;
    const float minor_from = x_major ? a.y : a.x;
    float first = 0, last = 0;
    if (to > from) {
      first = std::ceil(from);
      last = std::ceil(to) - 1;
    } else {
      first = std::floor(to) + 1;
      last = std::floor(from);
    }
    // Only the steps inside the viewport can show.
    const float lo = static_cast<float>(x_major ? viewport_.x : viewport_.y) - 1;
    const float hi = lo + static_cast<float>(x_major ? viewport_.width : viewport_.height) + 2;
    first = std::max(first, lo);
    last = std::min(last, hi);
    // Each pixel is filled as the square it covers: where SDL puts a point
    // differs between renderers (its OpenGL renderer moves points by half a
    // pixel, its OpenGL ES 2 and software renderers do not), a square whose
    // edges are whole numbers has its one pixel centre inside on every one.
    const auto vx = static_cast<float>(viewport_.x);
    const auto vy = static_cast<float>(viewport_.y);
    for (float c = first; c <= last; c += 1) {
      const float m = std::floor(minor_from + (c - from) * slope + 0.5f);
      const float px = x_major ? c : m, py = x_major ? m : c;
      pixels_.push_back(SDL_FRect{px - vx, py - vy, 1, 1});
    }
  }

  void draw_lines(bool strip) {
    SDL_Renderer* r = context_->renderer;
    SDL_SetRenderDrawBlendMode(r, blend_mode());
    const size_t n = work_.size();
    const size_t step = strip ? 1 : 2;
    for (size_t i = 0; i + 1 < n; i += step) {
      pixels_.clear();
      step_segment(work_[i], work_[i + 1]);
      if (pixels_.empty()) continue;
      const Vtx& c = work_[i];
      SDL_SetRenderDrawColor(r, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g),
                             static_cast<Uint8>(c.b), static_cast<Uint8>(c.a));
      SDL_RenderFillRectsF(r, pixels_.data(), static_cast<int>(pixels_.size()));
    }
  }

  bool bound() const {
    return context_->renderer && target_ && SDL_GetRenderTarget(context_->renderer) == target_;
  }

  bool bind() {
    if (lost_ || !context_->renderer || !target_) return false;
    if (SDL_GetRenderTarget(context_->renderer) != target_) {
      if (SDL_SetRenderTarget(context_->renderer, target_) != 0) return false;
      apply_viewport();
    }
    return true;
  }

  void unbind() {
    if (bound()) SDL_SetRenderTarget(context_->renderer, nullptr);
  }

  void apply_viewport() {
    const SDL_Rect rect{viewport_.x, viewport_.y, viewport_.width, viewport_.height};
    SDL_RenderSetViewport(context_->renderer, &rect);
    if (clip_) set_sdl_clip(clip_);
  }

  // Clips SDL's drawing to `area` (target coordinates), or not at all.
  void set_sdl_clip(const Rect* area) {
    if (!area) {
      SDL_RenderSetClipRect(context_->renderer, nullptr);
      return;
    }
    // SDL's clip rectangle is relative to the viewport.
    const SDL_Rect clip{area->left - viewport_.x, area->top - viewport_.y, area->width(),
                        area->height()};
    SDL_RenderSetClipRect(context_->renderer, &clip);
  }

  bool make_target() {
    release_target();
    forget_frames();
    if (!context_->renderer) return false;
    target_ = SDL_CreateTexture(context_->renderer, SDL_PIXELFORMAT_ARGB8888,
                                SDL_TEXTUREACCESS_TARGET, width_, height_);
    if (!target_) return false;
    // The back buffer has no alpha to blend with when it is shown.
    SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
    return true;
  }

  void clear_target() {
    if (!bind()) return;
    kept_.back_buffer_changed();
    SDL_SetRenderDrawColor(context_->renderer, 0, 0, 0, 255);
    SDL_RenderClear(context_->renderer);
    if (!in_scene_) unbind();
  }

  void release_target() {
    if (scratch_ && context_->renderer) SDL_DestroyTexture(scratch_);
    scratch_ = nullptr;
    if (!target_) return;
    unbind();
    if (context_->renderer) SDL_DestroyTexture(target_);
    target_ = nullptr;
  }

  void release_sdl() {
    release_target();
    for (SdlTexture3D* t : context_->textures) t->drop(true);
  }

  void lose() {
    if (lost_) return;
    lost_ = true;
    forget_frames();
    release_sdl();
  }

  // A render reset SDL reported since the last look loses the device.
  void notice_loss() {
    take_reset_events();
    if (g_render_resets != resets_seen_) {
      resets_seen_ = g_render_resets;
      lose();
    }
  }

  // ---- Kept scenes ------------------------------------------------------------

  // Whether a draw in a scene would reach the back buffer.
  bool drawable() const { return !lost_ && context_->renderer && target_; }

  void record(bool clear, uint32_t value, uint32_t n, const void* vertices, uint32_t stride) {
    KeptTexture texture;
    if (const SdlTexture3D* t = textures_[0]) {
      texture = KeptTexture{t, t->contents()};
    }
    kept_.record(clear, value, n, vertices, stride, states_, texture, viewport_);
  }

  // Draws the kept calls of a scene with the states, texture and viewport
  // each was made with, inside `area` when one is given (the calls wholly
  // outside it are left out); the device's own settings are left as they are.
  void carry_out(const KeptScene& f, const Rect* area = nullptr) {
    if (f.calls.empty() || !bind()) return;
    kept_.drew(area ? area->intersected(whole()) : whole());
    const DeviceStates live_states = states_;
    SdlTexture3D* const live_texture = textures_[0];
    const Viewport live_viewport = viewport_;
    clip_ = area;
    if (clip_) apply_viewport();
    size_t applied = f.states.size();
    for (const KeptCall& k : f.calls) {
      if (clip_ && call_area(f, k).intersected(*clip_).empty()) continue;
      if (k.states != applied) {
        states_ = f.states[k.states];
        applied = k.states;
      }
      // Kept calls name the device's own textures, alive while their scene
      // is drawn (one about to go has its calls carried out first).
      textures_[0] = static_cast<SdlTexture3D*>(const_cast<void*>(k.texture.id));
      if (std::memcmp(&viewport_, &k.viewport, sizeof(Viewport)) != 0) {
        viewport_ = k.viewport;
        apply_viewport();
      }
      if (k.clear) {
        carry_out_clear(k.value);
      } else {
        carry_out_draw(static_cast<PrimitiveType>(k.value), k.vertex_count,
                       &f.vertices[k.first_vertex], sizeof(ScreenVertex));
      }
    }
    states_ = live_states;
    textures_[0] = live_texture;
    if (clip_) {
      clip_ = nullptr;
      set_sdl_clip(nullptr);
    }
    if (std::memcmp(&viewport_, &live_viewport, sizeof(Viewport)) != 0) {
      viewport_ = live_viewport;
      apply_viewport();
    }
  }

  // Draws what this scene kept so far, now (a texture it draws is about to
  // change, or the back buffer is read); the scene can no longer be skipped.
  void carry_out_kept() {
    if (!in_scene_ || kept_.scene().calls.empty()) return;
    carry_out(kept_.scene());
    kept_.drawn_early();
  }

  // The scene's end: drawn as the kept scenes say.
  void finish_frame() {
    const KeptScenes::Drawing drawing = kept_.end_scene();
    if (drawing.skip) return;
    carry_out(kept_.last_scene(), drawing.area ? &*drawing.area : nullptr);
  }

  Rect whole() const { return Rect{0, 0, width_, height_}; }

  void forget_frames() { kept_.forget(); }

  // Reads the back buffer into `pixels` (kept between calls); false when
  // there is nothing to read.
  bool read_back_into(std::vector<uint32_t>& pixels, int& width, int& height) {
    width = 0;
    height = 0;
    carry_out_kept();
    if (!read_area(whole(), pixels)) {
      pixels.clear();
      return false;
    }
    width = width_;
    height = height_;
    return true;
  }

  // Reads an area of the back buffer, rows top down, as 0x00RRGGBB into
  // `pixels` (kept between calls); false when nothing could be read.
  bool read_area(const Rect& area, std::vector<uint32_t>& pixels) {
    Binding binding(*this);
    if (!binding || !read_pixels(area, pixels)) return false;
    for (uint32_t& p : pixels) p &= 0x00FFFFFFu;
    return true;
  }

  // The bound target's pixels in `area` as 0xAARRGGBB rows into `pixels`;
  // false when SDL cannot read them.
  bool read_pixels(const Rect& area, std::vector<uint32_t>& pixels) {
    SDL_Renderer* r = context_->renderer;
    pixels.resize(static_cast<size_t>(area.width()) * static_cast<size_t>(area.height()));
    // SDL reads inside the viewport only.
    SDL_RenderSetViewport(r, nullptr);
    const SDL_Rect rect{area.left, area.top, area.width(), area.height()};
    const int read =
        SDL_RenderReadPixels(r, &rect, SDL_PIXELFORMAT_ARGB8888, pixels.data(), area.width() * 4);
    apply_viewport();
    return read == 0;
  }

  std::shared_ptr<Context> context_;
  PresentParameters parameters_;
  int width_ = 0;  // the back buffer
  int height_ = 0;
  SDL_Texture* target_ = nullptr;
  DeviceStates states_;
  SdlTexture3D* textures_[kMaxTextureStages] = {};
  uint32_t vertex_shader_ = 0;
  Viewport viewport_;
  bool in_scene_ = false;
  bool lost_ = false;
  uint64_t resets_seen_ = 0;
  // Reused from draw to draw.
  std::vector<Vtx> work_;
  std::vector<uint32_t> indices_;
  std::vector<SDL_Vertex> geometry_;
  std::vector<int> sdl_indices_;  // 0, 1, 2, ...: each vertex of geometry_ once
  // A line's pixels.
  std::vector<SDL_FRect> pixels_;
  // The back buffer read at a present through a GPU's renderer.
  std::vector<uint32_t> shown_frame_;
  std::vector<Vtx> poly_;
  std::vector<Vtx> tmp_;
  std::vector<size_t> pending_;   // triangles of indices_ not drawn yet
  std::vector<Vtx> pieces_;       // triangles within the guard band, three vertices each
  std::vector<uint32_t> canvas_;  // the back buffer's part the rasteriser draws on
  std::vector<Rect> reaches_;     // by triangle of pieces_: the pixels it reaches
  ReachClusters clusters_;        // the triangles of pieces_ drawn together
  std::vector<Vtx> unread_;       // triangles whose part could not be read back
  bool raster_failure_said_ = false;  // the fallback to SDL's triangles was logged
  SDL_Texture* scratch_ = nullptr;
  KeptScenes kept_;
  std::vector<uint32_t> part_;  // an area read back
  const Rect* clip_ = nullptr;  // the area carry_out draws in
};

SdlTexture3D::~SdlTexture3D() {
  if (context_->device) context_->device->forget_texture(this);
  drop(true);
  std::erase(context_->textures, this);
}

uint32_t SdlTexture3D::lock(LockedRect& out) {
  uint32_t result = device3d_fault(Device3DCall::LockTexture);
  if (result == D3D_OK && locked_) result = D3DERR_INVALIDCALL;
  if (result != D3D_OK) return result;
  // The lock's writes land in the memory copy the device's rasteriser
  // reads: calls kept before them are drawn first.
  if (context_->device) context_->device->texture_changing(this);
  locked_ = true;
  out.pitch = pitch_;
  out.bits = words_.data();
  return D3D_OK;
}

uint32_t SdlTexture3D::unlock() {
  uint32_t result = device3d_fault(Device3DCall::UnlockTexture);
  if (result == D3D_OK && !locked_) result = D3DERR_INVALIDCALL;
  if (result != D3D_OK) return result;
  locked_ = false;
  if (context_->device) context_->device->texture_changing(this);
  upload();
  return D3D_OK;
}

bool SdlTexture3D::make() {
  drop(true);
  if (!context_->renderer) return false;
  texture_ = SDL_CreateTexture(context_->renderer, SDL_PIXELFORMAT_ARGB8888,
                               SDL_TEXTUREACCESS_STATIC, width_, height_);
  if (!texture_) return false;
  upload();
  return true;
}

void SdlTexture3D::drop(bool destroy) {
  // Kept calls that draw it are carried out while it still exists; when SDL
  // has freed it already the device forgets its kept calls itself.
  if (destroy && context_->device) context_->device->texture_changing(this);
  if (texture_ && destroy && context_->renderer) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
}

class SdlDirect3D final : public Direct3D {
 public:
  uint32_t create_device(const PresentParameters& parameters,
                         std::unique_ptr<Device3D>& out) override {
    out.reset();
    const uint32_t result = device3d_fault(Device3DCall::CreateDevice);
    if (result != D3D_OK) return result;
    if (!parameters.window || parameters.back_buffer_width < 0 ||
        parameters.back_buffer_height < 0) {
      return D3DERR_INVALIDCALL;
    }
    SDL_Renderer* renderer = renderer_of(parameters.window);
    if (!renderer) return D3DERR_NOTAVAILABLE;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 ||
        (info.flags & SDL_RENDERER_TARGETTEXTURE) == 0) {
      return D3DERR_NOTAVAILABLE;
    }
    auto context = std::make_shared<Context>();
    context->renderer = renderer;
    context->window = parameters.window;
    context->software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // No limit reported (the software renderer): as large as the game asks.
    int most = std::min(info.max_texture_width, info.max_texture_height);
    context->max_texture_size = most > 0 ? std::min(most, 4096) : 4096;
    const SDL_BlendMode custom = SDL_ComposeCustomBlendMode(
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
        SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
    SDL_BlendMode before = SDL_BLENDMODE_NONE;
    SDL_GetRenderDrawBlendMode(renderer, &before);
    context->custom_blend = SDL_SetRenderDrawBlendMode(renderer, custom) == 0;
    SDL_SetRenderDrawBlendMode(renderer, before);
    auto device = std::make_unique<SdlDevice3D>(context, parameters);
    if (!device->start()) return D3DERR_OUTOFVIDEOMEMORY;
    out = std::move(device);
    return D3D_OK;
  }
};

}  // namespace

std::unique_ptr<Direct3D> create_direct3d() {
  if (!video_ready()) return nullptr;
  return std::make_unique<SdlDirect3D>();
}

void note_renderer_destroyed(SDL_Renderer* renderer) {
  for (Context* c : contexts()) {
    if (c->renderer != renderer) continue;
    for (SdlTexture3D* t : c->textures) t->drop(false);
    if (c->device) c->device->renderer_gone();
    c->renderer = nullptr;
    c->window = nullptr;
  }
}

void note_render_reset() { ++g_render_resets; }

void note_window_exposed(SDL_Renderer* renderer) {
  for (Context* c : contexts()) {
    if (c->renderer == renderer && c->device) c->device->window_exposed();
  }
}

}  // namespace platform::sdl
