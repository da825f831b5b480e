// The SDL 3D device on two renderers side by side: SDL's software renderer,
// where the device's own rasteriser draws what SDL cannot, and the OpenGL
// (or OpenGL ES 2) renderer players with a GPU get, where SDL's geometry
// does. Each case is drawn on both and the back buffers are compared.
//
// OpenGL is there when the test runs on a display with SDL_VIDEODRIVER=x11
// and SDL_RENDER_DRIVER=opengl or opengles2 (Mesa's llvmpipe under Xvfb
// will do, as the runs halvo_add_opengl_test registers do); under SDL's
// dummy driver the test is skipped.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/device3d.h"
#include "platform/present.h"
#include "platform/sdl/sdl_device3d.h"
#include "platform/window.h"

namespace {
namespace two_renderers {

using namespace platform;
using namespace platform::d3d;

constexpr int kW = 64;
constexpr int kH = 48;
constexpr uint32_t kBackground = 0x304860u;
// Bilinear weights and blends are rounded differently by the two (the
// device's rasteriser in its own fixed point, llvmpipe in 8-bit steps): up
// to 3 levels apart in the cases below, point-sampled ones not at all.
constexpr int kFilterRounding = 4;

ScreenVertex corner(float x, float y, uint32_t diffuse, float u, float v) {
  ScreenVertex p;
  p.x = x;
  p.y = y;
  p.diffuse = diffuse;
  p.u = u;
  p.v = v;
  return p;
}

// A rectangle from (x, y), w x h, as a strip, its texture coordinates
// running from (u0, v0) to (u1, v1).
std::vector<ScreenVertex> rectangle(float x, float y, float w, float h, float u0 = 0, float v0 = 0,
                                    float u1 = 1, float v1 = 1, uint32_t diffuse = 0xFFFFFFFFu) {
  return {corner(x, y, diffuse, u0, v0), corner(x + w, y, diffuse, u1, v0),
          corner(x, y + h, diffuse, u0, v1), corner(x + w, y + h, diffuse, u1, v1)};
}

// The same rectangle turned by `angle` about its centre.
std::vector<ScreenVertex> turned(float cx, float cy, float w, float h, float angle,
                                 uint32_t diffuse = 0xFFFFFFFFu) {
  const float c = std::cos(angle), s = std::sin(angle);
  auto at = [&](float dx, float dy, float u, float v) {
    return corner(cx + dx * c - dy * s, cy + dx * s + dy * c, diffuse, u, v);
  };
  return {at(-w / 2, -h / 2, 0, 0), at(w / 2, -h / 2, 1, 0), at(-w / 2, h / 2, 0, 1),
          at(w / 2, h / 2, 1, 1)};
}

// 8 x 8 texels: smooth ramps with a hard step across the middle, so that
// both a wrong texel and a wrong blend show; translucent ones fade to the
// right.
std::vector<uint32_t> picture(bool translucent) {
  std::vector<uint32_t> px(64);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const uint32_t a = translucent ? 255 - x * 30 : 255;
      const uint32_t r = x * 32 + 16, g = y * 32 + 16, b = (x + y) % 2 ? 40 : 220;
      px[y * 8 + x] = (a << 24) | (r << 16) | (g << 8) | (y < 4 ? b : 255 - b);
    }
  }
  return px;
}

struct Case {
  const char* name;
  std::vector<ScreenVertex> vertices;
  PrimitiveType type = PrimitiveType::TriangleStrip;
  TextureFilter filter = TextureFilter::Point;
  TextureAddress address = TextureAddress::Clamp;
  bool translucent = false;  // the translucent picture, blended
  bool textured = true;
  // The pixels that may differ by more than rounding, for a reason named
  // where the case is; none when null.
  bool (*may_differ)(int x, int y) = nullptr;
};

// Whether a texel coordinate lies within half a texel of a seam where an
// 8-texel texture repeats.
bool near_seam(double texel) { return std::fabs(texel - 8 * std::round(texel / 8)) < 0.5; }

// One device on one window, on the renderer that window was given.
struct Side {
  std::unique_ptr<Window> window;
  std::unique_ptr<Device3D> device;
  std::unique_ptr<Texture3D> opaque, translucent;
  std::string renderer;

  void make(Direct3D& d3d) {
    WindowConfig config;
    config.width = kW;
    config.height = kH;
    window = create_window(config);
    ASSERT_NE(window, nullptr) << last_error_text();
    PresentParameters p;
    p.back_buffer_width = kW;
    p.back_buffer_height = kH;
    p.window = window.get();
    ASSERT_EQ(d3d.create_device(p, device), D3D_OK);
    SDL_RendererInfo info;
    SDL_Renderer* sdl = platform::sdl::renderer_of(window.get());
    renderer = sdl && SDL_GetRendererInfo(sdl, &info) == 0 && info.name ? info.name : "";
    opaque = texture(picture(false));
    translucent = texture(picture(true));
  }

  std::unique_ptr<Texture3D> texture(const std::vector<uint32_t>& texels) {
    std::unique_ptr<Texture3D> t;
    EXPECT_EQ(device->create_texture(8, 8, TextureFormat::A8R8G8B8, t), D3D_OK);
    if (!t) return t;
    LockedRect rect;
    EXPECT_EQ(t->lock(rect), D3D_OK);
    for (int y = 0; y < 8; ++y)
      std::memcpy(static_cast<uint8_t*>(rect.bits) + y * rect.pitch, &texels[y * 8u], 32);
    EXPECT_EQ(t->unlock(), D3D_OK);
    return t;
  }

  std::vector<uint32_t> draw(const Case& c) {
    Device3D& d = *device;
    d.set_render_state(RenderState::CullMode, kCullNone);
    d.set_render_state(RenderState::Lighting, 0);
    d.set_render_state(RenderState::AlphaBlendEnable, c.translucent ? 1 : 0);
    d.set_render_state(RenderState::SrcBlend, static_cast<uint32_t>(Blend::SrcAlpha));
    d.set_render_state(RenderState::DestBlend, static_cast<uint32_t>(Blend::InvSrcAlpha));
    d.set_texture_stage_state(0, StageState::ColorOp, kTextureOpModulate);
    d.set_texture_stage_state(0, StageState::AlphaOp, kTextureOpModulate);
    d.set_texture_stage_state(0, StageState::ColorArg1, kTextureArgTexture);
    d.set_texture_stage_state(0, StageState::AlphaArg1, kTextureArgTexture);
    d.set_texture_stage_state(0, StageState::ColorArg2, kTextureArgDiffuse);
    d.set_texture_stage_state(0, StageState::AlphaArg2, kTextureArgDiffuse);
    for (StageState s : {StageState::AddressU, StageState::AddressV})
      d.set_texture_stage_state(0, s, static_cast<uint32_t>(c.address));
    for (StageState s : {StageState::MinFilter, StageState::MagFilter})
      d.set_texture_stage_state(0, s, static_cast<uint32_t>(c.filter));
    d.set_vertex_shader(kScreenVertexFormat);
    d.set_texture(0, !c.textured ? nullptr : c.translucent ? translucent.get() : opaque.get());
    EXPECT_EQ(d.clear(kClearTarget, kBackground, 1, 0), D3D_OK);
    EXPECT_EQ(d.begin_scene(), D3D_OK);
    const auto n = static_cast<uint32_t>(c.vertices.size());
    const uint32_t primitives = c.type == PrimitiveType::LineStrip ? n - 1 : n - 2;
    EXPECT_EQ(d.draw_primitive_up(c.type, primitives, c.vertices.data(), sizeof(ScreenVertex)),
              D3D_OK);
    EXPECT_EQ(d.end_scene(), D3D_OK);
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = d.read_back_buffer(w, h);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    return pixels;
  }
};

int channel_difference(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16})
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                   static_cast<int>((b >> shift) & 0xFF)));
  return most;
}

// The pixels further apart than filter rounding, the first few listed,
// leaving out those the case lets differ.
std::string differences(const std::vector<uint32_t>& soft, const std::vector<uint32_t>& gl,
                        const Case& c) {
  std::ostringstream out;
  if (soft.size() != gl.size() || soft.size() != static_cast<size_t>(kW * kH)) {
    out << " frames of " << soft.size() << " and " << gl.size() << " pixels";
    return out.str();
  }
  int n = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y * kW + x);
      if (channel_difference(soft[i], gl[i]) <= kFilterRounding) continue;
      if (c.may_differ && c.may_differ(x, y)) continue;
      if (n++ < 6)
        out << std::hex << " (" << std::dec << x << "," << y << ") software " << std::hex << soft[i]
            << " gl " << gl[i] << std::dec;
    }
  }
  if (n) out << " [" << n << " pixels]";
  return out.str();
}

class DeviceOnTwoRenderers : public testing::Test {
 protected:
  void SetUp() override {
    set_backend(Backend::Sdl);
    d3d_ = create_direct3d(kSdkVersion);
    if (!d3d_) GTEST_SKIP() << "no SDL video here: " << last_error_text();
    // The renderer the environment gives first, then SDL's software one.
    ASSERT_NO_FATAL_FAILURE(gl_.make(*d3d_));
    if (gl_.renderer.rfind("opengl", 0) != 0) {
      // The runs registered to be on OpenGL must not pass without it.
      if (std::getenv("HALVO_REQUIRE_OPENGL")) FAIL() << "no OpenGL: \"" << gl_.renderer << "\"";
      GTEST_SKIP() << "no OpenGL renderer here (\"" << gl_.renderer
                   << "\"): run on a display with SDL_VIDEODRIVER=x11 and "
                      "SDL_RENDER_DRIVER=opengl or opengles2";
    }
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
    soft_.make(*d3d_);
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    ASSERT_EQ(soft_.renderer, "software");
  }

  void TearDown() override {
    gl_ = Side{};
    soft_ = Side{};
    d3d_.reset();
  }

  std::unique_ptr<Direct3D> d3d_;
  Side gl_;
  Side soft_;
};

TEST_F(DeviceOnTwoRenderers, EachCaseShowsTheSameOnSoftwareAndOnOpenGl) {
  using F = TextureFilter;
  using A = TextureAddress;
  constexpr uint32_t kHalf = 0x80FFFFFFu;
  const Case cases[] = {
      {"upright", rectangle(9.5f, 9.5f, 8, 8)},
      {"flipped both ways", rectangle(9.5f, 9.5f, 8, 8, 1, 1, 0, 0)},
      // Sizes of whole multiples of the texture's: no pixel centre falls on
      // a texel's edge, where point sampling may go either way.
      {"stretched, point", rectangle(4.5f, 3.5f, 40, 32)},
      {"stretched, linear", rectangle(4.5f, 3.5f, 40, 32), PrimitiveType::TriangleStrip, F::Linear},
      {"stretched and flipped, linear", rectangle(4.5f, 3.5f, 56, 24, 1, 0, 0, 1),
       PrimitiveType::TriangleStrip, F::Linear},
      {"stretched at fractional edges, point", rectangle(5.3f, 6.6f, 37.4f, 29.1f)},
      {"stretched at fractional edges, linear", rectangle(5.3f, 6.6f, 37.4f, 29.1f),
       PrimitiveType::TriangleStrip, F::Linear},
      {"shrunk, linear", rectangle(9.5f, 9.5f, 5, 6), PrimitiveType::TriangleStrip, F::Linear},
      // Turned about a point off every pixel centre: the one there would
      // sample the texture's middle, on four texels' corner.
      {"turned, point", turned(32.2f, 24.3f, 30, 22, 0.4f)},
      {"turned, linear", turned(32.2f, 24.3f, 30, 22, 0.4f), PrimitiveType::TriangleStrip,
       F::Linear},
      {"a quarter turn, linear", turned(32, 24, 24, 16, 1.5707964f), PrimitiveType::TriangleStrip,
       F::Linear},
      {"fractionally placed, point", rectangle(9.25f, 9.75f, 8, 8)},
      {"fractionally placed, linear", rectangle(9.25f, 9.75f, 8, 8), PrimitiveType::TriangleStrip,
       F::Linear},
      {"wrapped, point", rectangle(4.5f, 4.5f, 40, 20, 0, 0, 2.5f, 1.5f),
       PrimitiveType::TriangleStrip, F::Point, A::Wrap},
      // SDL's textures clamp at their edges and take no repeat mode, so on
      // OpenGL a wrapped texture is drawn in pieces, one per repeat, each
      // filtered up to its own edge: within half a texel of a seam the
      // filter blends the edge texel with itself, where the software path
      // blends it with the texel across the seam. Those pixels are let
      // differ; everywhere else the two agree.
      {"wrapped and stretched, linear", rectangle(4.5f, 4.5f, 48, 32, -0.5f, 0, 1.5f, 2),
       PrimitiveType::TriangleStrip, F::Linear, A::Wrap, false, true,
       [](int x, int y) {
         // u runs over 16 texels across 48 pixels from -4, v over 16 down 32.
         return near_seam(-4 + (x - 4.5) / 3) || near_seam((y - 4.5) / 2);
       }},
      {"clamped past the edges, point", rectangle(4.5f, 4.5f, 48, 32, -0.5f, -0.25f, 1.5f, 1.25f)},
      {"translucent, upright", rectangle(9.5f, 9.5f, 8, 8), PrimitiveType::TriangleStrip, F::Point,
       A::Clamp, true},
      {"translucent, stretched, linear", rectangle(4.5f, 3.5f, 40, 32),
       PrimitiveType::TriangleStrip, F::Linear, A::Clamp, true},
      {"translucent and half faded, turned, linear", turned(32, 24, 30, 22, -0.7f, kHalf),
       PrimitiveType::TriangleStrip, F::Linear, A::Clamp, true},
      {"untextured, turned, translucent", turned(32, 24, 30, 22, 0.9f, 0x90FF8040u),
       PrimitiveType::TriangleStrip, F::Point, A::Clamp, true, false},
      {"lines",
       {corner(3.5f, 2.5f, 0xFFFFFF00u, 0, 0), corner(60.5f, 9.5f, 0xFFFF00FFu, 0, 0),
        corner(20.5f, 44.5f, 0xFF00FFFFu, 0, 0), corner(20.5f, 5.5f, 0xFFFFFFFFu, 0, 0),
        corner(9.5f, 40.5f, 0xFFFFFFFFu, 0, 0)},
       PrimitiveType::LineStrip,
       F::Point,
       A::Clamp,
       false,
       false},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> soft = soft_.draw(c);
    const std::vector<uint32_t> gl = gl_.draw(c);
    EXPECT_EQ(differences(soft, gl, c), "") << c.name << " on " << gl_.renderer;
  }
}

// A present through OpenGL counts as shown whether or not its frame is read
// back. A player's program does not read it (the read would wait for the
// GPU): the presented frame is then empty, never an older frame's pixels.
// Read back, it is the back buffer presented.
TEST_F(DeviceOnTwoRenderers, APresentThroughOpenGlCountsAndIsReadBackOnlyWhenAsked) {
  const bool reading = reading_shown_frames();
  const Case red{"red",
                 rectangle(-0.5f, -0.5f, 20, 10, 0, 0, 1, 1, 0xFFFF0000u),
                 PrimitiveType::TriangleStrip,
                 TextureFilter::Point,
                 TextureAddress::Clamp,
                 false,
                 false};
  const std::vector<uint32_t> back = gl_.draw(red);
  ASSERT_EQ(gl_.device->present(), D3D_OK);
  const PresentedFrame read = presented_frame(gl_.window.get());
  EXPECT_EQ(read.pixels, back);
  EXPECT_EQ(read.pixel(3, 3), 0xFF0000u);

  set_reading_shown_frames(false);
  const uint64_t shown = shown_count(gl_.window.get());
  ASSERT_EQ(gl_.device->present(), D3D_OK);
  const PresentedFrame unread = presented_frame(gl_.window.get());
  set_reading_shown_frames(reading);
  EXPECT_EQ(unread.serial, read.serial + 1);
  EXPECT_EQ(shown_count(gl_.window.get()), shown + 1);
  EXPECT_EQ(unread.width, 0);
  EXPECT_TRUE(unread.pixels.empty());

  ASSERT_EQ(gl_.device->present(), D3D_OK);
  EXPECT_EQ(presented_frame(gl_.window.get()).pixels, back);
}

}  // namespace two_renderers
}  // namespace
