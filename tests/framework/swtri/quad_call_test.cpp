// The per-call work of a strip's quad: the rectangle's own walk set-up
// against the two triangles' generic set-ups, and the strip driver's quad
// conversion against the same quads drawn one triangle per call, over random
// scenes that reach the limits of both (sizes from one 65536th of a pixel,
// positions just off pixel boundaries and clip edges, huge and non-finite
// float input).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "core_surface.h"
#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SoftwareTriangles.h"
#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriWalk.h"
#include "span_compare.h"

namespace {

using namespace Kovra;
using swtri::walk::Walk;

// ---- The rectangle's walk set-up ---------------------------------------------

// What DrawRectangleWith asks of the two triangles' walks: both set up, the
// same rows, no bend, the first's left edge and the second's right edge
// upright at the sides, the diagonal shared.
template <int kFirst, int kLast>
bool ReferenceSetUp(const FixedVertex* t1, const FixedVertex* t2, int64_t top, int64_t bottom,
                    Walk& w1, Walk& w2) {
  using swtri::walk::SetUp;
  if (!SetUp<kFirst, kLast>(&t1[0], &t1[1], &t1[2], top, bottom, w1) ||
      !SetUp<kFirst, kLast>(&t2[0], &t2[1], &t2[2], top, bottom, w2))
    return false;
  auto noBend = [](const Walk& w) { return w.yMiddle <= w.first || w.yMiddle >= w.last; };
  return w1.first == w2.first && w1.last == w2.last && noBend(w1) && noBend(w2) && w1.longIsLeft &&
         w2.longIsLeft && w1.stepLongX == 0 && w1.xLong == t1[0].x && w2.stepShort == 0 &&
         w2.xShort == t1[1].x && w1.xShort == w2.xLong && w1.stepShort == w2.stepLongX;
}

// The affine form of a walk's attributes [kFirst, kLast) at column c0 on,
// worked out on the walk alone, where its own arithmetic is affine: its long
// edge upright (the truncated product of a whole number of 65536ths of stepX
// separates out), or stepX a whole number k of units (the product is k times
// the distance exactly). False where it is not. The reference of
// RectangleAttrs, which forms only the first walk's and compares.
template <int kFirst, int kLast>
bool ReferenceAffineAttrs(const Walk& w, int64_t c0, swtri::walk::AffineAttr (&out)[6]) {
  using swtri::walk::Low32;
  using swtri::walk::MulShift;
  const int64_t e0 = c0 * 65536 - w.xLong;
  for (int i = kFirst; i < kLast; ++i) {
    const int32_t stepX = w.stepX[i];
    if (w.stepLongX == 0) {
      out[i] = {Low32(w.qLong[i] + MulShift(stepX, e0, 16)), stepX, w.stepLong[i]};
    } else if ((stepX & 0xFFFF) == 0) {
      const int64_t k = stepX / 65536;
      out[i] = {
          Low32(w.qLong[i] + k * e0), stepX,
          Low32(static_cast<int64_t>(w.stepLong[i]) -
                static_cast<int64_t>(static_cast<uint64_t>(k) *
                                     static_cast<uint64_t>(static_cast<int64_t>(w.stepLongX))))};
    } else {
      return false;
    }
  }
  return true;
}

::testing::AssertionResult SameWalk(const Walk& a, const Walk& b, int kFirst, int kLast) {
  auto fail = [](const char* field) {
    return ::testing::AssertionFailure() << "walks differ in " << field;
  };
  if (a.A != b.A || a.B != b.B || a.C != b.C) return fail("corners");
  if (a.yMiddle != b.yMiddle) return fail("yMiddle");
  if (a.first != b.first || a.last != b.last) return fail("rows");
  if (a.longIsLeft != b.longIsLeft) return fail("longIsLeft");
  if (a.xLong != b.xLong || a.stepLongX != b.stepLongX) return fail("long edge");
  if (a.xShort != b.xShort || a.stepShort != b.stepShort) return fail("short edge");
  for (int i = kFirst; i < kLast; ++i) {
    if (a.qLong[i] != b.qLong[i]) return fail("qLong");
    if (a.stepLong[i] != b.stepLong[i]) return fail("stepLong");
    if (a.stepX[i] != b.stepX[i]) return fail("stepX");
  }
  return ::testing::AssertionSuccess();
}

int32_t NearBoundary(std::mt19937& rng) {
  static constexpr int32_t kFractions[] = {0, 1, 0xFFFF, 0x8000, 0x7FFF, 0x8001};
  const int k = std::uniform_int_distribution<int>(0, 7)(rng);
  return k < 6 ? kFractions[k] : std::uniform_int_distribution<int32_t>(0, 0xFFFF)(rng);
}

// A 16.16 length: one unit, a few pixels, or up to 2^30 - 1 (the widest
// rectangle drawn as one).
int32_t Length(std::mt19937& rng) {
  switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
    case 0:
      return std::uniform_int_distribution<int32_t>(1, 3)(rng);
    case 1:
      return std::uniform_int_distribution<int32_t>(1, (1 << 30) - 1)(rng);
    case 2:
      return std::uniform_int_distribution<int32_t>(1, 0x30000)(rng);
    default:
      return std::uniform_int_distribution<int32_t>(1, 40)(rng) * 65536 +
             (rng() % 2 ? NearBoundary(rng) : 0);
  }
}

template <int kFirst, int kLast>
void CompareRectangleSetUps(std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> any;
  std::uniform_int_distribution<int32_t> near(-50, 50);
  int taken = 0, oneFunction = 0;
  for (int round = 0; round < 20000; ++round) {
    const int32_t x0 = round % 13 == 0 ? any(rng) / 2 : near(rng) * 65536 + NearBoundary(rng);
    const int32_t y0 = round % 11 == 0 ? any(rng) / 2 : near(rng) * 65536 + NearBoundary(rng);
    // Sprites of a power of two pixels a side get gradients of whole texels.
    const bool square = round % 6 == 0;
    const int32_t w = square ? 65536 << (rng() % 5) : Length(rng);
    const int32_t h = square ? 65536 << (rng() % 5) : Length(rng);
    FixedVertex v[4];
    const int32_t xs[4] = {x0, x0 + w, x0, x0 + w}, ys[4] = {y0, y0, y0 + h, y0 + h};
    for (int k = 0; k < 4; ++k) {
      // Attributes anywhere, also wrapping: the walks compute them modulo 2^32.
      v[k] = FixedVertex{xs[k], ys[k], any(rng), any(rng), any(rng), any(rng), any(rng), any(rng)};
      if (round % 3 == 0) {
        // A sprite: one colour, one or two texels per pixel, or mirrored.
        static constexpr int32_t kScales[] = {1, 1, 2, -1};
        const int32_t su = kScales[round / 3 % 4], sv = kScales[round / 12 % 4];
        v[k].a = v[0].a, v[k].r = v[0].r, v[k].g = v[0].g, v[k].b = v[0].b;
        v[k].u = (k & 1) ? swtri::WrapAdd(v[0].u, w * su) : v[0].u;
        v[k].v = (k & 2) ? swtri::WrapAdd(v[0].v, h * sv) : v[0].v;
      }
    }
    FixedVertex t1[3] = {v[0], v[1], v[2]}, t2[3] = {v[1], v[3], v[2]};
    // The second triangle's copies of the shared corners may carry other
    // attributes (as after a per-triangle Prepare); now and then they are
    // not at the shared positions at all.
    if (round % 4 == 0) t2[0].r ^= 0x10000, t2[2].u += 7;
    const int moved = round % 29 == 0 ? 1 + static_cast<int>(rng() % 4) : 0;
    if (moved == 1) t2[0].x += 1;
    if (moved == 2) t2[0].y -= 1;
    if (moved == 3) t2[2].x -= 1;
    if (moved == 4) t2[2].y += 1;
    const int64_t top = round % 2 ? y0 / 65536 + near(rng) / 10 : INT32_MIN;
    const int64_t bottom =
        round % 2 ? top + std::uniform_int_distribution<int>(1, 40)(rng) : int64_t{INT32_MAX};
    Walk r1, r2, n1, n2;
    const bool reference = ReferenceSetUp<kFirst, kLast>(t1, t2, top, bottom, r1, r2);
    const bool rectangle = swtri::walk::SetUpRectangle<kFirst, kLast>(t1, t2, top, bottom, n1, n2);
    if (moved != 0) {
      // Refused: the caller then draws the triangles one by one.
      ASSERT_FALSE(rectangle) << "round " << round;
      continue;
    }
    ASSERT_EQ(rectangle, reference) << "round " << round << " w " << w << " h " << h;
    if (!rectangle) continue;
    ++taken;
    ASSERT_TRUE(SameWalk(n1, r1, kFirst, kLast)) << "first triangle, round " << round;
    ASSERT_TRUE(SameWalk(n2, r2, kFirst, kLast)) << "second triangle, round " << round;
    // The rectangle's affine attributes against both walks' reference forms
    // and their compare, at the first column and beside it.
    const int64_t left = swtri::walk::Ceil16(t1[0].x) >> 16;
    for (const int64_t c0 : {left, left + 1 + static_cast<int64_t>(rng() % 30)}) {
      swtri::walk::AffineAttr a1[6] = {}, a2[6] = {}, attrs[6];
      ReferenceAffineAttrs<kFirst, kLast>(r1, c0, a1);
      bool one = ReferenceAffineAttrs<kFirst, kLast>(r2, c0, a2);
      for (int i = kFirst; i < kLast; ++i) {
        one = one && a1[i].q0 == a2[i].q0 && a1[i].dx == a2[i].dx && a1[i].dy == a2[i].dy;
      }
      const bool rectangleOne = swtri::walk::RectangleAttrs<kFirst, kLast>(n1, n2, c0, attrs);
      ASSERT_EQ(rectangleOne, one) << "round " << round;
      for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(attrs[i].q0 == a1[i].q0 && attrs[i].dx == a1[i].dx && attrs[i].dy == a1[i].dy)
            << "attribute " << i << ", round " << round;
      }
      oneFunction += one;
    }
  }
  // Most rectangles are set up, many as one function; the rest show the
  // refusals.
  EXPECT_GT(taken, 10000);
  EXPECT_GT(oneFunction, 1000);
}

TEST(SWTriQuadCall, RectangleSetUpGivesTheWalksOfBothTriangles) {
  std::mt19937 rng(6006);
  CompareRectangleSetUps<0, 6>(rng);  // colours and texture
  CompareRectangleSetUps<4, 6>(rng);  // texture
  CompareRectangleSetUps<0, 4>(rng);  // colours
  CompareRectangleSetUps<4, 0>(rng);  // neither
}

// A second walk whose long edge leans and whose gradient is no whole number
// of units truncates differently from row to row: no affine function, even
// where its values at the first pixel and its row steps agree with the
// first walk's. With a whole gradient it is one.
TEST(SWTriQuadCall, RectangleAttrsNeedWholeGradientsWhereTheDiagonalLeans) {
  const int64_t c0 = 3;
  for (const int32_t stepX : {0x18000, 0x20000}) {
    Walk w1{}, w2{};
    w1.xLong = w2.xLong = static_cast<int32_t>(c0 * 65536);
    w1.qLong[4] = w2.qLong[4] = 0x50000;
    w1.stepX[4] = w2.stepX[4] = stepX;
    w1.stepLong[4] = 0x10000;
    w2.stepLongX = -0x8000;
    w2.stepLong[4] = 0x10000 + (stepX >> 16) * w2.stepLongX;
    swtri::walk::AffineAttr a1[6] = {}, a2[6] = {}, attrs[6];
    ReferenceAffineAttrs<4, 6>(w1, c0, a1);
    const bool affine = ReferenceAffineAttrs<4, 6>(w2, c0, a2);
    EXPECT_EQ(affine, (stepX & 0xFFFF) == 0);
    const bool one = swtri::walk::RectangleAttrs<4, 6>(w1, w2, c0, attrs);
    EXPECT_EQ(one, affine) << stepX;
  }
}

// ---- The strip driver's quads --------------------------------------------------

constexpr int kSurfaceW = 40, kSurfaceH = 36;

// The strip's two triangles one call each, the second with its last two
// corners swapped as the strip winds: the general path of every vertex.
void DrawAsTriangles(const TriVertex (&quad)[4], MemoryImage* texture, const Color& colour,
                     const Rect& clip, void* pixels, uint32_t pitch, int format, bool linear,
                     bool vertexColours) {
  const TriVertex first[3] = {quad[0], quad[1], quad[2]};
  const TriVertex second[3] = {quad[1], quad[3], quad[2]};
  SoftwareDrawTriangles(first, 3, texture, colour, 0, clip, pixels, pitch, format, linear,
                        vertexColours);
  SoftwareDrawTriangles(second, 3, texture, colour, 0, clip, pixels, pitch, format, linear,
                        vertexColours);
}

// A coordinate on a pixel boundary, its centre, one float step either side
// of them, or anywhere.
float NearPixel(std::mt19937& rng, int whole) {
  const float base = static_cast<float>(whole);
  switch (rng() % 8) {
    case 0:
      return base;
    case 1:
      return base + 0.5f;
    case 2:
      return std::nextafter(base, -1e9f);
    case 3:
      return std::nextafter(base, 1e9f);
    case 4:
      return std::nextafter(base + 0.5f, -1e9f);
    case 5:
      return std::nextafter(base + 0.5f, 1e9f);
    default:
      return base + static_cast<float>(rng() % 65536) / 65536.0f;
  }
}

// Values the conversion must saturate or refuse, or that lie on its limits.
float Extreme(std::mt19937& rng) {
  static constexpr float kValues[] = {std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::max(),
                                      -std::numeric_limits<float>::max(),
                                      1e30f,
                                      -1e30f,
                                      32768.0f,
                                      -32768.0f,
                                      2048.0f,
                                      -2048.0f,
                                      2047.9999f,
                                      std::numeric_limits<float>::denorm_min()};
  return kValues[rng() % (sizeof(kValues) / sizeof(kValues[0]))];
}

template <class Pixel>
void CompareQuadCalls(int format, std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  std::vector<uint32_t> texels = raster_test::RandomTexels(rng, 16 * 16);
  auto texture = std::make_unique<MemoryImage>(nullptr);
  texture->SetBits(texels.data(), 16, 16, true);
  int quadsInside = 0;
  for (int round = 0; round < 3000; ++round) {
    // Where the surface lies in clip coordinates: mostly at 0, now and then
    // at the far ends of the 16.16 range, where the positions saturate or
    // the limits leave 32 bits.
    static constexpr int kOrigins[] = {0,          0,          0,     0,      0,
                                       32767 - 20, 32768 - 20, 32768, -32768, -32769};
    const int ox = kOrigins[pick(10)], oy = pick(4) == 0 ? kOrigins[pick(10)] : 0;
    Rect clip(ox, oy, kSurfaceW, kSurfaceH);
    if (pick(3) == 0) {
      const int cx = pick(12), cy = pick(12);
      clip = Rect(ox + cx, oy + cy, 1 + pick(kSurfaceW - cx), 1 + pick(kSurfaceH - cy));
    }
    // An upright rectangle from one pixel (or less) up, its sides on or
    // just off pixel boundaries and clip edges; mirrored, turned corners,
    // or anything now and then.
    const bool onClip = pick(5) == 0;
    const float left =
        onClip ? static_cast<float>(clip.x) : NearPixel(rng, clip.x + pick(kSurfaceW + 4) - 4);
    const float top =
        onClip ? static_cast<float>(clip.y) : NearPixel(rng, clip.y + pick(kSurfaceH + 4) - 4);
    float right = pick(6) == 0 ? left + static_cast<float>(1 + pick(4)) / 65536.0f
                               : NearPixel(rng, static_cast<int>(left) + 1 + pick(16));
    float bottom = pick(6) == 0 ? top + static_cast<float>(1 + pick(4)) / 65536.0f
                                : NearPixel(rng, static_cast<int>(top) + 1 + pick(16));
    if (onClip && pick(2) == 0) {
      right = static_cast<float>(int64_t{clip.x} + clip.width);
      bottom = static_cast<float>(int64_t{clip.y} + clip.height);
    }
    const float u0 = static_cast<float>(pick(20)) / 16.0f - 0.125f;
    const float v0 = static_cast<float>(pick(20)) / 16.0f - 0.125f;
    const float texelsPerPixel = pick(3) != 0 ? 1.0f : static_cast<float>(pick(5)) * 0.5f;
    const float du = (right - left) * texelsPerPixel / 16.0f;
    const float dv = (bottom - top) * texelsPerPixel / 16.0f;
    TriVertex quad[4] = {{left, top, u0, v0, 0},
                         {right, top, u0 + du, v0, 0},
                         {left, bottom, u0, v0 + dv, 0},
                         {right, bottom, u0 + du, v0 + dv, 0}};
    const uint32_t shared = static_cast<uint32_t>(rng());
    for (TriVertex& p : quad) p.color = pick(2) == 0 ? shared : static_cast<uint32_t>(rng());
    switch (pick(10)) {
      case 0:
        std::swap(quad[0], quad[1]), std::swap(quad[2], quad[3]);  // mirrored
        break;
      case 1:
        std::swap(quad[1], quad[2]);  // corners in another order
        break;
      case 2:  // one field of one vertex extreme or not finite
        switch (pick(4)) {
          case 0:
            quad[pick(4)].x = Extreme(rng);
            break;
          case 1:
            quad[pick(4)].y = Extreme(rng);
            break;
          case 2:
            quad[pick(4)].u = Extreme(rng);
            break;
          default:
            quad[pick(4)].v = Extreme(rng);
            break;
        }
        break;
      case 3:  // huge texture positions on every corner
        for (TriVertex& p : quad) p.u = p.u * 4096.0f + (pick(2) ? 2048.0f : -2048.0f);
        break;
      default:
        break;
    }
    const Color colour =
        pick(2) ? Color::White : Color(pick(300) - 20, pick(300) - 20, pick(256), pick(300) - 20);
    const bool linear = pick(2) == 0, vertexColours = pick(2) == 0;
    MemoryImage* image = pick(5) == 0 ? nullptr : texture.get();

    raster_test::GuardedSurface<Pixel> whole(kSurfaceW, kSurfaceH), single(kSurfaceW, kSurfaceH);
    for (int y = 0; y < kSurfaceH; ++y) {
      for (int x = 0; x < kSurfaceW; ++x) {
        whole.At(x, y) = single.At(x, y) = static_cast<Pixel>(raster_test::RandomDest(rng));
      }
    }
    // Clip coordinate (ox, oy) is the surface's first pixel.
    auto at = [&](raster_test::GuardedSurface<Pixel>& s) {
      const intptr_t shift = (static_cast<intptr_t>(oy) * s.pitch()) +
                             static_cast<intptr_t>(ox) * static_cast<intptr_t>(sizeof(Pixel));
      return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(s.pixels()) - shift);
    };
    SoftwareDrawTriangles(quad, 4, image, colour, 0, clip, at(whole), whole.pitch(), format, linear,
                          vertexColours);
    DrawAsTriangles(quad, image, colour, clip, at(single), single.pitch(), format, linear,
                    vertexColours);
    ASSERT_TRUE(whole.GuardIntact()) << "format 0x" << std::hex << format;
    ASSERT_EQ(whole.Picture(), single.Picture())
        << "format 0x" << std::hex << format << std::dec << " round " << round << " origin " << ox
        << ", " << oy;
    bool inside = true;
    for (const TriVertex& p : quad) {
      inside = inside && p.x >= static_cast<float>(clip.x) &&
               p.x <= static_cast<float>(int64_t{clip.x} + clip.width) &&
               p.y >= static_cast<float>(clip.y) &&
               p.y <= static_cast<float>(int64_t{clip.y} + clip.height);
    }
    quadsInside += inside;
  }
  // Enough of them take the quad path, else the comparison only sees the
  // triangles.
  EXPECT_GT(quadsInside, 1000) << "format 0x" << std::hex << format;
}

TEST(SWTriQuadCall, QuadsOfAStripDrawTheBitsOfTheirTrianglesOneByOne) {
  std::mt19937 rng(4711);
  CompareQuadCalls<uint32_t>(0x8888, rng);
  CompareQuadCalls<uint32_t>(0x888, rng);
  CompareQuadCalls<uint16_t>(0x565, rng);
  CompareQuadCalls<uint16_t>(0x555, rng);
}

// The constant colour of a call: compared with opaque white (only that one
// draws unmodulated) and clamped to 0..255 per channel, each channel on its
// own. The strip driver's quad against its table entry called with the
// records and the colour worked out here.
TEST(SWTriQuadCall, TheCallsColourIsClampedChannelByChannel) {
  struct ColourCase {
    int32_t red, green, blue, alpha;
    bool modulate;
    ModulateColor mod;
  };
  const ColourCase cases[] = {
      {255, 255, 255, 255, false, {255, 255, 255, 255}},
      {255, 255, 255, 254, true, {254, 255, 255, 255}},
      {254, 255, 255, 255, true, {255, 254, 255, 255}},
      {255, 255, 0, 255, true, {255, 255, 255, 0}},
      {-20, 300, 128, 200, true, {200, 0, 255, 128}},
      {70000, -70000, 40000, -1, true, {0, 255, 0, 255}},
      {INT32_MIN, INT32_MAX, 256, 255, true, {255, 0, 255, 255}},
      {1, 2, 3, 4, true, {4, 1, 2, 3}},
  };
  std::mt19937 rng(77);
  std::vector<uint32_t> texels = raster_test::RandomTexels(rng, 16 * 16);
  auto texture = std::make_unique<MemoryImage>(nullptr);
  texture->SetBits(texels.data(), 16, 16, true);
  texture->CommitBits();
  const bool alpha = texture->HasAlpha || texture->HasTrans;
  // A sprite at pixel centres, one texel per pixel, corners of their own colour.
  const TriVertex quad[4] = {{2.5f, 3.5f, 0.0f, 0.0f, 0x80FF4020u},
                             {14.5f, 3.5f, 0.75f, 0.0f, 0xFF10C0A0u},
                             {2.5f, 13.5f, 0.0f, 0.625f, 0x4020FF60u},
                             {14.5f, 13.5f, 0.75f, 0.625f, 0xC0804020u}};
  FixedVertex fixed[4];
  for (int k = 0; k < 4; ++k) {
    const uint32_t c = quad[k].color;
    fixed[k] = FixedVertex{static_cast<int32_t>(quad[k].x * 65536.0f),
                           static_cast<int32_t>(quad[k].y * 65536.0f),
                           static_cast<int32_t>((c >> 24) << 16),
                           static_cast<int32_t>(((c >> 16) & 0xFF) << 16),
                           static_cast<int32_t>(((c >> 8) & 0xFF) << 16),
                           static_cast<int32_t>((c & 0xFF) << 16),
                           static_cast<int32_t>(quad[k].u * 16.0f * 65536.0f),
                           static_cast<int32_t>(quad[k].v * 16.0f * 65536.0f)};
  }
  const TextureInfo info{texture->GetBits(), 16, 16 * 16};
  for (const ColourCase& c : cases) {
    for (const bool vertexColours : {false, true}) {
      const Color colour(c.red, c.green, c.blue, c.alpha);
      raster_test::GuardedSurface<uint32_t> call(20, 20, 0x80604020u), entry(20, 20, 0x80604020u);
      const Rect clip(0, 0, 20, 20);
      const RasterClip rasterClip{0, 0, 20, 20};
      SoftwareDrawTriangles(quad, 4, texture.get(), colour, 0, clip, call.pixels(), call.pitch(),
                            0x8888, false, vertexColours);
      const int index = TriangleVariantIndex(1, alpha, vertexColours, c.modulate, 0x8888, 0);
      QuadVariantTable[index](fixed, entry.pixels(), entry.pitch(), &info, &c.mod, &rasterClip);
      ASSERT_TRUE(call.GuardIntact());
      EXPECT_EQ(call.Picture(), entry.Picture())
          << "colour " << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha
          << (vertexColours ? " with" : " without") << " vertex colours";
    }
  }
}

}  // namespace
