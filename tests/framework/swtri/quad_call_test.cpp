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
  int taken = 0;
  for (int round = 0; round < 20000; ++round) {
    const int32_t x0 = round % 13 == 0 ? any(rng) / 2 : near(rng) * 65536 + NearBoundary(rng);
    const int32_t y0 = round % 11 == 0 ? any(rng) / 2 : near(rng) * 65536 + NearBoundary(rng);
    const int32_t w = Length(rng), h = Length(rng);
    FixedVertex v[4];
    const int32_t xs[4] = {x0, x0 + w, x0, x0 + w}, ys[4] = {y0, y0, y0 + h, y0 + h};
    for (int k = 0; k < 4; ++k) {
      // Attributes anywhere, also wrapping: the walks compute them modulo 2^32.
      v[k] = FixedVertex{xs[k], ys[k], any(rng), any(rng), any(rng), any(rng), any(rng), any(rng)};
      if (round % 3 == 0) {
        v[k].u = (k & 1) ? swtri::WrapAdd(v[0].u, w) : v[0].u;
        v[k].v = (k & 2) ? swtri::WrapAdd(v[0].v, h) : v[0].v;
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
  }
  // Most rectangles are set up; the rest show the refusals.
  EXPECT_GT(taken, 10000);
}

TEST(SWTriQuadCall, RectangleSetUpGivesTheWalksOfBothTriangles) {
  std::mt19937 rng(6006);
  CompareRectangleSetUps<0, 6>(rng);  // colours and texture
  CompareRectangleSetUps<4, 6>(rng);  // texture
  CompareRectangleSetUps<0, 4>(rng);  // colours
  CompareRectangleSetUps<4, 0>(rng);  // neither
}

}  // namespace
