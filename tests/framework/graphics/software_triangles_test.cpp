// The strip-drawing entry point for memory images.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SoftwareTriangles.h"
#include "framework/swtri/SWTriVariants.h"
#include "framework/swtri/core_surface.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace software_triangles_test {

namespace {

using namespace Kovra;
using raster_test::GuardedSurface;
using raster_test::Px;
using Surface = GuardedSurface<uint32_t>;

// ---- Strip drawing -------------------------------------------------------

// Untextured, vertex-coloured drawing into 0x888: alpha 128 red over opaque
// black gives 0xFF7F0000 once; a second write would darken the background less.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kHalfRed = 0x80FF0000;
constexpr uint32_t kHalfRedOnce = 0xFF7F0000;

TriVertex TV(float x, float y, uint32_t color = kHalfRed, float u = 0, float v = 0) {
  return TriVertex{x, y, u, v, color};
}

void Strip(Surface& s, const std::vector<TriVertex>& vertices, const Rect& clip, int format = 0x888,
           const Color& colour = Color::OpaqueWhite, int drawMode = 0, bool vertexColours = true,
           MemoryImage* texture = nullptr, bool linear = false) {
  SoftwareDrawTriangles(vertices.data(), static_cast<int>(vertices.size()), texture, colour,
                        drawMode, clip, s.pixels(), s.pitch(), format, linear, vertexColours);
}

// Which pixels the walker covers for these triangles, each exactly once.
std::vector<uint32_t> Coverage(int w, int h,
                               const std::vector<std::array<TriVertex, 3>>& triangles) {
  GuardedSurface<uint32_t> s(w, h, 0);
  const RasterClip clip = s.clip();
  for (const auto& t : triangles) {
    const FixedVertex v[3] = {Px(t[0].x, t[0].y), Px(t[1].x, t[1].y), Px(t[2].x, t[2].y)};
    swtri::DrawTriangleWith<raster_test::CountOp>(v, s.pixels(), s.pitch(), nullptr, nullptr,
                                                  &clip);
  }
  return s.Picture();
}

TEST(SoftwareDrawTriangles, WalksTheVerticesAsAStrip) {
  // Five vertices: (V0, V1, V2), (V1, V3, V2), (V2, V3, V4).
  const std::vector<TriVertex> strip = {TV(0, 0), TV(0, 10), TV(10, 0), TV(10, 10), TV(20, 0)};
  Surface s(24, 12, kBlack);
  Strip(s, strip, Rect(0, 0, 24, 12));
  const std::vector<uint32_t> cover = Coverage(24, 12,
                                               {{strip[0], strip[1], strip[2]},
                                                {strip[1], strip[3], strip[2]},
                                                {strip[2], strip[3], strip[4]}});
  const std::vector<uint32_t> got = s.Picture();
  int drawn = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_LE(cover[i], 1u);
    EXPECT_EQ(got[i], cover[i] ? kHalfRedOnce : kBlack) << "pixel " << i % 24 << ", " << i / 24;
    drawn += cover[i] != 0;
  }
  EXPECT_EQ(drawn, 100 + 55);  // the quad, then the triangle right of it
  EXPECT_TRUE(s.GuardIntact());
}

TEST(SoftwareDrawTriangles, DrawsNothingForShortListsOtherModesOrNoColourSource) {
  const std::vector<TriVertex> quad = {TV(0, 0), TV(10, 0), TV(0, 10), TV(10, 10)};
  struct Case {
    int count;
    int drawMode;
    bool vertexColours;
  };
  for (const Case& c : {Case{0, 0, true}, Case{1, 0, true}, Case{2, 0, true}, Case{4, 1, true},
                        Case{4, 2, true}, Case{4, 0, false}}) {
    Surface s(12, 12, kBlack);
    SoftwareDrawTriangles(quad.data(), c.count, nullptr, Color(255, 255, 255, 128), c.drawMode,
                          Rect(0, 0, 12, 12), s.pixels(), s.pitch(), 0x888, false, c.vertexColours);
    EXPECT_EQ(s.Picture(), std::vector<uint32_t>(144, kBlack)) << c.count << " " << c.drawMode;
    EXPECT_TRUE(s.GuardIntact());
  }
}

TEST(SoftwareDrawTriangles, ModulatesWhenTheColourIsNotOpaqueWhite) {
  struct Case {
    Color colour;
    uint32_t pixel;
  };
  const Case cases[] = {
      {Color(255, 255, 255, 255), 0xFFFFFFFF},
      // Alpha 254 turns modulation on for all four channels: 255 * 255 >> 8 = 254.
      {Color(255, 255, 255, 254), 0xFFFEFEFE},
      // Out-of-range constant colours are taken as 0..255.
      {Color(300, -5, 255, 255), 0xFFFE00FE},
  };
  for (const Case& c : cases) {
    Surface s(12, 12, kBlack);
    Strip(s,
          {TV(0, 0, 0xFFFFFFFF), TV(12, 0, 0xFFFFFFFF), TV(0, 12, 0xFFFFFFFF),
           TV(12, 12, 0xFFFFFFFF)},
          Rect(0, 0, 12, 12), 0x8888, c.colour);
    EXPECT_EQ(s.At(5, 5), c.pixel);
    EXPECT_TRUE(s.GuardIntact());
  }
}

// The clip reaches x + width and y + height: a quad larger than the clip
// fills all of it, its last row and column included, and nothing else.
TEST(SoftwareDrawTriangles, FillsTheWholeClipAndNothingOutsideIt) {
  const Rect clips[] = {Rect(0, 0, 16, 12), Rect(3, 2, 9, 7), Rect(15, 11, 1, 1)};
  for (const Rect& clip : clips) {
    Surface s(16, 12, kBlack);
    Strip(s, {TV(-5.3f, -4.1f), TV(30.2f, -3), TV(-6, 25.7f), TV(28, 31)}, clip);
    const RasterClip rc{clip.x, clip.y, clip.x + clip.width, clip.y + clip.height};
    for (int y = rc.top; y < rc.bottom; ++y) {
      for (int x = rc.left; x < rc.right; ++x)
        EXPECT_EQ(s.At(x, y), kHalfRedOnce) << x << ", " << y;
    }
    EXPECT_TRUE(s.OutsideUnchanged(rc, kBlack));
    EXPECT_TRUE(s.GuardIntact());
  }
}

// The 3D device draws with culling off: a triangle turned over (its corners
// in the other order, as a picture flipped upside down gives) covers the
// same pixels, inside the clip and across it.
TEST(SoftwareDrawTriangles, DrawsATriangleWhicheverWayItsCornersTurn) {
  const std::vector<TriVertex> inside = {TV(1.5f, 1.2f), TV(14, 2.5f), TV(4, 10.7f)};
  const std::vector<TriVertex> across = {TV(-3, -2.5f), TV(20, 1), TV(5, 15)};
  const std::vector<TriVertex> quad = {TV(2, 2), TV(12, 2), TV(2, 9), TV(12, 9)};
  for (const auto& corners : {inside, across, quad}) {
    Surface one(16, 12, kBlack), other(16, 12, kBlack);
    Strip(one, corners, Rect(0, 0, 16, 12));
    std::vector<TriVertex> turned(corners.rbegin(), corners.rend());
    Strip(other, turned, Rect(0, 0, 16, 12));
    EXPECT_EQ(one.Picture(), other.Picture());
    EXPECT_NE(one.Picture(), Surface(16, 12, kBlack).Picture());
  }
}

// Two triangles sharing an edge that crosses the clip's limits: after both
// are clipped, every pixel of the clip is written exactly once.
TEST(SoftwareDrawTriangles, SharedEdgeAcrossTheClipLeavesNoGapAndNoDoubleWrite) {
  std::mt19937 rng(31337);
  std::uniform_real_distribution<float> out(2.0f, 30.0f);
  const Rect clip(6, 5, 20, 17);
  for (int trial = 0; trial < 300; ++trial) {
    // Corners outside the clip in their own quadrants: the quad covers it.
    const TriVertex tl = TV(6 - out(rng), 5 - out(rng)), tr = TV(26 + out(rng), 5 - out(rng));
    const TriVertex bl = TV(6 - out(rng), 22 + out(rng)), br = TV(26 + out(rng), 22 + out(rng));
    Surface s(32, 28, kBlack);
    if (trial & 1) {
      Strip(s, {tl, tr, br}, clip);
      Strip(s, {tl, br, bl}, clip);
    } else {
      Strip(s, {tr, bl, tl}, clip);
      Strip(s, {tr, br, bl}, clip);
    }
    const RasterClip rc{6, 5, 26, 22};
    for (int y = rc.top; y < rc.bottom; ++y) {
      for (int x = rc.left; x < rc.right; ++x) {
        ASSERT_EQ(s.At(x, y), kHalfRedOnce) << "trial " << trial << " at " << x << ", " << y;
      }
    }
    ASSERT_TRUE(s.OutsideUnchanged(rc, kBlack));
    ASSERT_TRUE(s.GuardIntact());
  }
}

TEST(SoftwareDrawTriangles, DropsTrianglesWithNonFiniteCoordinates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf, -inf}) {
    // The first triangle is good; the second holds the bad vertex.
    Surface s(12, 12, kBlack);
    Strip(s, {TV(0, 0), TV(10, 0), TV(0, 10), TV(bad, 10)}, Rect(0, 0, 12, 12));
    const std::vector<uint32_t> first = Coverage(12, 12, {{TV(0, 0), TV(10, 0), TV(0, 10)}});
    const std::vector<uint32_t> got = s.Picture();
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i], first[i] ? kHalfRedOnce : kBlack) << i;
    EXPECT_TRUE(s.GuardIntact());

    Surface y(12, 12, kBlack);
    Strip(y, {TV(0, bad), TV(10, 0), TV(0, 10)}, Rect(0, 0, 12, 12));
    EXPECT_EQ(y.Picture(), std::vector<uint32_t>(144, kBlack));
  }
}

// A texture drawn onto its own size with u, v from 0 to 1 puts texel (x, y)
// on pixel (x, y): u = trunc(width * u * 65536).
class TexturedDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    words.resize(16 * 8);
    for (int i = 0; i < 16 * 8; ++i) words[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010305);
    texture.SetBits(words.data(), 16, 8);
  }
  std::vector<TriVertex> Quad(float w, float h) {
    return {TV(0, 0, 0xFFFFFFFF, 0, 0), TV(w, 0, 0xFFFFFFFF, 1, 0), TV(0, h, 0xFFFFFFFF, 0, 1),
            TV(w, h, 0xFFFFFFFF, 1, 1)};
  }
  std::vector<uint32_t> words;
  MemoryImage texture;
};

TEST_F(TexturedDraw, NearestTexelsLandOnTheirOwnPixels) {
  for (int format : {0x888, 0x8888}) {
    Surface s(18, 10, 0);
    Strip(s, Quad(16, 8), Rect(0, 0, 18, 10), format, Color::OpaqueWhite, 0, false, &texture);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) EXPECT_EQ(s.At(x, y), words[y * 16 + x]) << x << ", " << y;
    }
    EXPECT_TRUE(s.OutsideUnchanged(RasterClip{0, 0, 16, 8}, 0));
    EXPECT_TRUE(s.GuardIntact());
  }
}

TEST_F(TexturedDraw, NonFiniteTextureCoordinatesDropTheTriangle) {
  Surface s(18, 10, 0);
  std::vector<TriVertex> q = Quad(16, 8);
  q[0].u = std::numeric_limits<float>::quiet_NaN();
  Strip(s, q, Rect(0, 0, 18, 10), 0x888, Color::OpaqueWhite, 0, false, &texture);
  EXPECT_EQ(s.At(0, 0), 0u);                   // first triangle dropped
  EXPECT_EQ(s.At(15, 7), words[7 * 16 + 15]);  // second one drawn
  EXPECT_TRUE(s.GuardIntact());
}

TEST_F(TexturedDraw, HugeTextureCoordinatesSaturateAndStayInside) {
  Surface s(18, 10, 0x12345678);
  std::vector<TriVertex> q = Quad(16, 8);
  q[3].u = 3e30f;
  q[2].v = -3e30f;
  Strip(s, q, Rect(0, 0, 18, 10), 0x8888, Color(255, 255, 255, 200), 0, false, &texture, true);
  EXPECT_TRUE(s.OutsideUnchanged(RasterClip{0, 0, 16, 8}, 0x12345678));
  EXPECT_TRUE(s.GuardIntact());
}

// The driver's flags: textured when a texture is given; alpha when the
// texture (its flags brought up to date first) has alpha or transparent texels,
// or linear blend is on; modulate when the colour is not opaque white.
TEST(SoftwareDrawTriangles, PicksTheVariantByTheFeaturesOfTheCall) {
  enum Tex { kNone, kOpaque, kAlpha, kTransUncommitted };
  struct Case {
    Tex tex;
    bool linear, vertexColours;
    Color colour;
    int textured, alpha, vc, modulate;
  };
  const Color white = Color::OpaqueWhite, tint(200, 150, 255, 255);
  const Case cases[] = {
      {kNone, false, true, white, 0, 0, 1, 0},
      {kNone, true, true, tint, 0, 0, 1, 1},
      {kOpaque, false, false, white, 1, 0, 0, 0},
      {kOpaque, true, false, white, 1, 1, 0, 0},  // linear blend always blends
      {kOpaque, false, true, tint, 1, 0, 1, 1},
      {kAlpha, false, false, white, 1, 1, 0, 0},
      {kAlpha, true, true, tint, 1, 1, 1, 1},
      {kTransUncommitted, false, false, white, 1, 1, 0, 0},
  };
  std::mt19937 rng(3);
  const std::vector<TriVertex> tri = {TV(1.25f, 1.5f, 0xFF20C040, 0.1f, 0.2f),
                                      TV(13.5f, 2.75f, 0x90FF8000, 0.9f, 0.15f),
                                      TV(3.1f, 11.9f, 0xC01080F0, 0.3f, 0.95f)};
  for (const Case& c : cases) {
    for (int format : {0x8888, 0x888, 0x565, 0x555}) {
      std::vector<uint32_t> words(64);
      for (uint32_t& w : words) {
        w = static_cast<uint32_t>(rng()) | 0xFF000000u;
        if (c.tex == kAlpha) w = (w & 0x00FFFFFFu) | 0x80000000u;
      }
      if (c.tex == kTransUncommitted) words[5] &= 0x00FFFFFFu;
      MemoryImage texture;
      texture.SetBits(words.data(), 8, 8, c.tex != kTransUncommitted);
      MemoryImage* t = c.tex == kNone ? nullptr : &texture;

      const bool wide = format == 0x8888 || format == 0x888;
      Surface viaDriver(16, 16, 0x55667788), direct(16, 16, 0x55667788);
      const Rect clip(0, 0, 16, 16);
      if (wide) {
        Strip(viaDriver, tri, clip, format, c.colour, 0, c.vertexColours, t, c.linear);
      } else {
        // 16-bit destinations: the same words, two pixels per word.
        SoftwareDrawTriangles(tri.data(), 3, t, c.colour, 0, Rect(0, 0, 16, 16), viaDriver.pixels(),
                              viaDriver.pitch(), format, c.linear, c.vertexColours);
      }
      FixedVertex v[3];
      for (int i = 0; i < 3; ++i) {
        v[i] = FixedVertex{};
        v[i].x = static_cast<int32_t>(std::trunc(double(tri[i].x) * 65536.0));
        v[i].y = static_cast<int32_t>(std::trunc(double(tri[i].y) * 65536.0));
        if (c.vertexColours) {
          v[i].a = static_cast<int32_t>((tri[i].color >> 24) << 16);
          v[i].r = static_cast<int32_t>(((tri[i].color >> 16) & 0xFF) << 16);
          v[i].g = static_cast<int32_t>(((tri[i].color >> 8) & 0xFF) << 16);
          v[i].b = static_cast<int32_t>((tri[i].color & 0xFF) << 16);
        }
        if (t) {
          v[i].u = static_cast<int32_t>(std::trunc(8.0 * double(tri[i].u) * 65536.0));
          v[i].v = static_cast<int32_t>(std::trunc(8.0 * double(tri[i].v) * 65536.0));
        }
      }
      const TextureInfo info{texture.GetBits(), 8, 64};
      const ModulateColor mod{c.colour.alpha, c.colour.red, c.colour.green, c.colour.blue};
      const RasterClip rc{0, 0, 16, 16};
      DrawTriangleVariant(c.textured, c.alpha, c.vc, c.modulate, v, direct.pixels(), direct.pitch(),
                          &info, &mod, format, c.linear, &rc);
      EXPECT_EQ(viaDriver.Picture(), direct.Picture())
          << "case " << (&c - cases) << " format " << std::hex << format;
      EXPECT_NE(viaDriver.Picture(), std::vector<uint32_t>(256, 0x55667788))
          << "case " << (&c - cases);
      EXPECT_TRUE(viaDriver.GuardIntact());
    }
  }
}

TEST(SoftwareDrawTriangles, RefusesTexturesTheWalkCannotAddress) {
  MemoryImage wide;
  std::vector<uint32_t> words(40000, 0xFFFFFFFF);
  wide.SetBits(words.data(), 40000, 1);
  ASSERT_NE(wide.GetBits(), nullptr);
  Surface s(12, 12, kBlack);
  Strip(s, {TV(0, 0, 0xFFFFFFFF, 0, 0), TV(12, 0, 0xFFFFFFFF, 1, 0), TV(0, 12, 0xFFFFFFFF, 0, 1)},
        Rect(0, 0, 12, 12), 0x888, Color::OpaqueWhite, 0, false, &wide);
  EXPECT_EQ(s.Picture(), std::vector<uint32_t>(144, kBlack));

  MemoryImage empty;  // no pixels at all
  Strip(s, {TV(0, 0, 0xFFFFFFFF, 0, 0), TV(12, 0, 0xFFFFFFFF, 1, 0), TV(0, 12, 0xFFFFFFFF, 0, 1)},
        Rect(0, 0, 12, 12), 0x888, Color::OpaqueWhite, 0, false, &empty);
  EXPECT_EQ(s.Picture(), std::vector<uint32_t>(144, kBlack));
  EXPECT_TRUE(s.GuardIntact());
}

TEST(SoftwareDrawTriangles, UnknownDestinationFormatDrawsNothing) {
  Surface s(12, 12, kBlack);
  Strip(s, {TV(0, 0), TV(12, 0), TV(0, 12), TV(12, 12)}, Rect(0, 0, 12, 12), 0x999);
  EXPECT_EQ(s.Picture(), std::vector<uint32_t>(144, kBlack));
  EXPECT_TRUE(s.GuardIntact());
}

// No drawing state is shared: threads drawing into their own images at once
// get what one thread alone gets.
TEST(SoftwareDrawTriangles, ThreadsDrawIntoTheirOwnImagesAtOnce) {
  auto work = [](unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-10.0f, 50.0f);
    Surface s(40, 40, kBlack);
    for (int i = 0; i < 300; ++i) {
      std::vector<TriVertex> strip;
      for (int k = 0; k < 5; ++k)
        strip.push_back(TV(pos(rng), pos(rng), static_cast<uint32_t>(rng())));
      Strip(s, strip, Rect(2, 3, 35, 33), 0x8888);
    }
    return s.Picture();
  };
  std::vector<std::vector<uint32_t>> expected;
  for (unsigned t = 0; t < 4; ++t) expected.push_back(work(t));
  std::vector<std::vector<uint32_t>> got(4);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) threads.emplace_back([&, t] { got[t] = work(t); });
  for (std::thread& th : threads) th.join();
  for (unsigned t = 0; t < 4; ++t) EXPECT_EQ(got[t], expected[t]) << t;
}

}  // namespace

}  // namespace software_triangles_test
