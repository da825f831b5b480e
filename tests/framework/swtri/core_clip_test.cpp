// Clipping a triangle against the clip rectangle, one side after the other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "framework/swtri/SWTri.h"

namespace {

using Kovra::ClipPolygonToRect;
using Kovra::ClipVertexPool;
using Kovra::kClipListSize;
using Kovra::TriVertex;

struct Clipper {
  ClipVertexPool pool;
  const TriVertex* out[kClipListSize];

  int Clip(const TriVertex& a, const TriVertex& b, const TriVertex& c, float left = 0,
           float right = 10, float top = 0, float bottom = 10) {
    const TriVertex* in[3] = {&a, &b, &c};
    return ClipPolygonToRect(pool, out, in, left, right, top, bottom);
  }
  bool InPool(const TriVertex* p) const {
    return p >= pool.vertices && p < pool.vertices + pool.count;
  }
};

TriVertex V(float x, float y, uint32_t color = 0xFFFFFFFF, float u = 0, float v = 0) {
  return TriVertex{x, y, u, v, color};
}

TEST(Clipper, TriangleInsideComesBackAsItsOwnPointersInOrder) {
  Clipper c;
  const TriVertex a = V(1, 1), b = V(9, 2), d = V(10, 10);  // d on the corner is inside
  ASSERT_EQ(c.Clip(a, b, d), 3);
  EXPECT_EQ(c.out[0], &a);
  EXPECT_EQ(c.out[1], &b);
  EXPECT_EQ(c.out[2], &d);
  EXPECT_EQ(c.out[3], nullptr);
  EXPECT_EQ(c.pool.count, 0);
}

TEST(Clipper, TriangleWhollyOutsideGivesNothing) {
  Clipper c;
  EXPECT_EQ(c.Clip(V(-5, 1), V(-1, 2), V(-3, 9)), 0);
  EXPECT_EQ(c.pool.count, 0);  // dropped at the first side, no cut made
  EXPECT_EQ(c.out[0], nullptr);
  EXPECT_EQ(c.Clip(V(1, 11), V(9, 12), V(5, 10.5f)), 0);
}

TEST(Clipper, VertexOnTheBottomLimitWithTheOthersBelowGivesThreeCopiesOfIt) {
  Clipper c;
  const TriVertex on = V(5, 10, 0x80402010);
  ASSERT_EQ(c.Clip(on, V(2, 14, 0), V(8, 15, 0)), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.out[i]->x, 5.0f);
    EXPECT_EQ(c.out[i]->y, 10.0f);
    EXPECT_EQ(c.out[i]->color, 0x80402010u);  // t = 1 for both cuts
  }
}

// The edge from an inside vertex at (0, 0), alpha 255, to an outside one at
// (10, 0), alpha 0, cut at x = 4: t = 0.6, alpha trunc(255 * 0.6) = 153.
TEST(Clipper, CutInterpolatesEveryAttributeFromTheOutsideVertex) {
  const TriVertex inside = V(0, 0, 0xFF10C0FF, 0.0f, 1.0f);
  const TriVertex outside = V(10, 0, 0x00FF0001, 1.0f, 0.0f);
  TriVertex r{};
  Kovra::IntersectAtX(&r, &inside, &outside, 4.0f);
  EXPECT_EQ(r.x, 4.0f);
  EXPECT_EQ(r.y, 0.0f);
  EXPECT_FLOAT_EQ(r.u, 0.4f);
  EXPECT_FLOAT_EQ(r.v, 0.6f);
  EXPECT_EQ(r.color >> 24, 153u);
  EXPECT_EQ((r.color >> 16) & 0xFF, 111u);  // trunc(255 + (16 - 255) * 0.6) = trunc(111.6)
  EXPECT_EQ((r.color >> 8) & 0xFF, 115u);   // trunc(0 + 192 * 0.6) = trunc(115.2)
  EXPECT_EQ(r.color & 0xFF, 153u);          // trunc(1 + 254 * 0.6) = trunc(153.4)

  TriVertex ry{};
  const TriVertex top = V(3, 0, 0xFF000000), bottom = V(3, 10, 0x00000000);
  Kovra::IntersectAtY(&ry, &top, &bottom, 4.0f);
  EXPECT_EQ(ry.y, 4.0f);
  EXPECT_EQ(ry.color >> 24, 153u);
}

// A triangle poking out of all four sides becomes a 7-gon; each side makes
// two new vertices, left cut first, then right, top and bottom.
TEST(Clipper, CornerCutsGiveSevenVerticesFromThePoolInSideOrder) {
  Clipper c;
  ASSERT_EQ(c.Clip(V(-4, 5), V(8, -6), V(14, 12)), 7);
  EXPECT_EQ(c.out[7], nullptr);
  ASSERT_EQ(c.pool.count, 8);
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(c.InPool(c.out[i]));
    EXPECT_GE(c.out[i]->x, -1e-5f);
    EXPECT_LE(c.out[i]->x, 10 + 1e-5f);
    EXPECT_GE(c.out[i]->y, -1e-5f);
    EXPECT_LE(c.out[i]->y, 10 + 1e-5f);
  }
  const TriVertex* p = c.pool.vertices;
  EXPECT_FLOAT_EQ(p[0].x, 0.0f);
  EXPECT_FLOAT_EQ(p[1].x, 0.0f);
  EXPECT_FLOAT_EQ(p[2].x, 10.0f);
  EXPECT_FLOAT_EQ(p[3].x, 10.0f);
  EXPECT_FLOAT_EQ(p[4].y, 0.0f);
  EXPECT_FLOAT_EQ(p[5].y, 0.0f);
  EXPECT_FLOAT_EQ(p[6].y, 10.0f);
  EXPECT_FLOAT_EQ(p[7].y, 10.0f);
}

// The inside vertex is always the first argument of a cut, so an edge shared
// by two triangles (walked in opposite directions) is cut at the same bits.
TEST(Clipper, SharedEdgeIsCutAtBitIdenticalPoints) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> in(0.5f, 9.5f), out(10.5f, 40.0f), any(-20.0f, 30.0f);
  for (int trial = 0; trial < 500; ++trial) {
    const TriVertex p = V(in(rng), in(rng), rng(), any(rng), any(rng));
    const TriVertex q = V(out(rng), any(rng), rng(), any(rng), any(rng));
    const TriVertex r1 = V(in(rng), in(rng)), r2 = V(any(rng), any(rng));
    Clipper a, b;
    // p lies inside, so both polygons keep a part.
    ASSERT_GE(a.Clip(p, q, r1), 3);
    ASSERT_GE(b.Clip(q, p, r2), 3);
    TriVertex expected{};
    Kovra::IntersectAtX(&expected, &p, &q, 10.0f);
    auto holds = [&](const Clipper& c) {
      for (int i = 0; i < c.pool.count; ++i) {
        if (std::memcmp(&c.pool.vertices[i], &expected, sizeof expected) == 0) return true;
      }
      return false;
    };
    EXPECT_TRUE(holds(a)) << trial;
    EXPECT_TRUE(holds(b)) << trial;
  }
}

TEST(Clipper, NonFiniteCoordinatesOrCutsDropTheTriangle) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float huge = std::numeric_limits<float>::max();
  struct Case {
    TriVertex a, b, c;
  };
  const Case cases[] = {
      {V(nan, 1), V(9, 2), V(5, 9)},
      {V(1, 1), V(9, inf), V(5, 9)},
      {V(1, 1), V(9, 2), V(-inf, 9)},
      // Finite vertices whose cut overflows: A.x - B.x is infinite.
      {V(1, 1), V(huge, 2), V(-huge, 9)},
  };
  for (const Case& k : cases) {
    Clipper c;
    EXPECT_EQ(c.Clip(k.a, k.b, k.c), 0);
    EXPECT_EQ(c.out[0], nullptr);
  }
  Clipper c;
  EXPECT_EQ(c.Clip(V(1, 1), V(9, 2), V(5, 9), 0, nan, 0, 10), 0);
}

TEST(Clipper, SideClippersTakeListsOfAnyLengthWithoutOverflow) {
  // A list longer than the output can hold is refused, not overrun.
  ClipVertexPool pool;
  std::vector<TriVertex> ring;
  for (int i = 0; i < 200; ++i) {
    const double a = i * 2 * 3.14159265358979 / 200;
    ring.push_back(
        V(static_cast<float>(5 + 8 * std::cos(a)), static_cast<float>(5 + 8 * std::sin(a))));
  }
  std::vector<const TriVertex*> in;
  for (const TriVertex& t : ring) in.push_back(&t);
  in.push_back(nullptr);
  const TriVertex* out[kClipListSize];
  const int n = Kovra::ClipPolygonLeft(pool, in.data(), out, 0.0f);
  EXPECT_LT(n, kClipListSize);
  EXPECT_LE(pool.count, ClipVertexPool::kCapacity);
  EXPECT_EQ(out[n], nullptr);
}

}  // namespace
