// One clipping pass of the 3D back-end against one plane, the vertex list it
// reads and writes, and the two four-pass chains built on it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "framework/device3d/D3DInterface.h"
#include "framework/device3d/PolygonClip.h"
#include "framework/device3d/VertexList.h"

namespace {

using Kovra::ClipKind;
using Kovra::ScreenVertex;
using Kovra::VertexList;

// The colour comes before the texture coordinates, so a test that only cares about u and v must
// still pass a diffuse value. The fields not set here (z, rhw, specular) keep whatever
// ScreenVertex starts with, and tests that need them assign them afterwards.
ScreenVertex V(float x, float y, uint32_t diffuse = 0xFFFFFFFFu, float u = 0, float v = 0) {
  ScreenVertex vertex;
  vertex.x = x;
  vertex.y = y;
  vertex.diffuse = diffuse;
  vertex.u = u;
  vertex.v = v;
  return vertex;
}

VertexList List(const std::vector<ScreenVertex>& vertices) {
  VertexList list;
  for (const ScreenVertex& v : vertices) list.Append(v);
  return list;
}

struct Point {
  float x;
  float y;
};

// Keeps the positions only, in list order, so a comparison also checks which vertex the output
// starts from and which way round it goes.
std::vector<Point> Points(const VertexList& list) {
  std::vector<Point> points;
  for (int i = 0; i < list.Count(); ++i) points.push_back({list[i].x, list[i].y});
  return points;
}

// One clip and its exact result. `component` is the index GetVertexComponent takes: 0 for x, 1 for
// y. `expected` is order-sensitive.
struct PlaneCase {
  const char* name;
  ClipKind kind;
  int component;
  float limit;
  std::vector<ScreenVertex> input;
  std::vector<Point> expected;
};

TEST(ClipPolygonToPlane, OnePlaneAtATime) {
  const PlaneCase cases[] = {
      {"wholly inside: the same vertices, from v[0]",
       ClipKind::KeepAbove,
       0,
       0.0f,
       {V(10, 0), V(20, 10), V(10, 20)},
       {{10, 0}, {20, 10}, {10, 20}}},
      {"one vertex outside keep-above: a quadrilateral",
       ClipKind::KeepAbove,
       0,
       0.0f,
       {V(-10, 0), V(10, 0), V(10, 20)},
       {{0, 10}, {0, 0}, {10, 0}, {10, 20}}},
      {"keep-above: a vertex on the limit is inside",
       ClipKind::KeepAbove,
       0,
       0.0f,
       {V(0, 0), V(10, 0), V(10, 10)},
       {{0, 0}, {10, 0}, {10, 10}}},
      {"keep-below: on the limit is outside, and reappears as two crossings",
       ClipKind::KeepBelow,
       0,
       640.0f,
       {V(600, 0), V(640, 50), V(600, 100)},
       {{600, 0}, {640, 50}, {640, 50}, {600, 100}}},
      {"keep-below on y",
       ClipKind::KeepBelow,
       1,
       5.0f,
       {V(0, 0), V(10, 0), V(10, 10), V(0, 10)},
       {{0, 5}, {0, 0}, {10, 0}, {10, 5}}},
      {"wholly outside: nothing", ClipKind::KeepBelow, 0, 0.0f, {V(1, 0), V(2, 0), V(2, 2)}, {}},
      {"one vertex: nothing", ClipKind::KeepAbove, 0, 0.0f, {V(5, 5)}, {}},
      {"no vertex: nothing", ClipKind::KeepAbove, 0, 0.0f, {}, {}},
      {"two vertices: a degenerate edge pair",
       ClipKind::KeepAbove,
       0,
       0.0f,
       {V(-2, 0), V(2, 4)},
       {{0, 2}, {0, 2}, {2, 4}}},
  };
  for (const PlaneCase& c : cases) {
    SCOPED_TRACE(c.name);
    VertexList out;
    // The expected lists start with the closing edge, from the last vertex to the first. For (-10,
    // 0), (10, 0), (10, 20) kept above x = 0, that edge runs from (10, 20) to (-10, 0) and crosses
    // halfway, giving (0, 10). The next edge enters at (0, 0) and adds (10, 0), and the last adds
    // (10, 20).
    Kovra::ClipPolygonToPlane(c.kind, c.component, c.limit, List(c.input), out);
    const std::vector<Point> got = Points(out);
    // Must stop here on a mismatch, because the loop below indexes `expected` by the size of
    // `got`.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].x, c.expected[i].x) << i;
      EXPECT_FLOAT_EQ(got[i].y, c.expected[i].y) << i;
    }
  }
}

TEST(ClipPolygonToPlane, AppendsToTheOutputWithoutEmptyingIt) {
  VertexList out;
  out.Append(V(99, 99));
  // All three vertices are inside, so they follow the one already there: 1 + 3 = 4. A caller
  // reusing a list for another pass has to clear it first.
  Kovra::ClipPolygonToPlane(ClipKind::KeepAbove, 0, 0.0f, List({V(1, 0), V(2, 0), V(2, 2)}), out);
  ASSERT_EQ(out.Count(), 4);
  EXPECT_EQ(out[0].x, 99.0f);
}

TEST(ClipEdgeToPlane, CrossingInterpolatesEveryAttribute) {
  // From x = -10 (opaque black, u 0) to x = 10 (opaque white, u 1) at
  // keep-above 0: t = 0.5.
  ScreenVertex p = V(-10, 4, 0xFF000000u, 0.0f, 0.25f);
  p.z = 0.5f;
  p.rhw = 1.0f;
  p.specular = 0x12345678u;
  ScreenVertex c = V(10, 8, 0xFFFFFFFFu, 1.0f, 0.75f);
  c.z = 0.9f;
  c.specular = 0x9ABCDEF0u;
  VertexList out;
  // The edge runs from p to c, and t is measured from p: (0 - -10) / 20 = 0.5. So y is 4 + 0.5 * 4
  // = 6 and v is 0.25 + 0.5 * 0.5 = 0.5.
  Kovra::ClipEdgeToPlane(ClipKind::KeepAbove, 0, 0.0f, p, c, out);
  ASSERT_EQ(out.Count(), 2) << "the crossing, then the inside vertex";
  const ScreenVertex& cross = out[0];
  EXPECT_FLOAT_EQ(cross.x, 0.0f);
  EXPECT_FLOAT_EQ(cross.y, 6.0f);
  EXPECT_FLOAT_EQ(cross.u, 0.5f);
  EXPECT_FLOAT_EQ(cross.v, 0.5f);
  EXPECT_EQ(cross.diffuse, 0xFF7F7F7Fu) << "127.5 truncated in each colour channel";
  EXPECT_EQ(cross.z, 0.5f) << "z, rhw and specular are the first vertex's";
  EXPECT_EQ(cross.specular, 0x12345678u);
  EXPECT_EQ(out[1].x, 10.0f);

  // Leaving the plane appends only the crossing; equal colours stay as they
  // are.
  out.Clear();
  Kovra::ClipEdgeToPlane(ClipKind::KeepAbove, 0, 0.0f, V(10, 0, 0x80402010u),
                         V(-10, 0, 0x80402010u), out);
  ASSERT_EQ(out.Count(), 1);
  EXPECT_EQ(out[0].diffuse, 0x80402010u);
  EXPECT_FLOAT_EQ(out[0].x, 0.0f);
}

// With z set to 3, the components x, y, z, u, v hold 1 to 5, so index i must read i + 1. The
// diffuse colour has no index.
TEST(GetVertexComponent, NamesTheFiveComponentsAndZeroForOthers) {
  ScreenVertex v = V(1, 2, 0, 4, 5);
  v.z = 3;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Kovra::GetVertexComponent(v, i), float(i + 1)) << i;
  EXPECT_EQ(Kovra::GetVertexComponent(v, 5), 0.0f);
  EXPECT_EQ(Kovra::GetVertexComponent(v, -1), 0.0f);
}

TEST(InterpolateVertex, ChannelsStayInTheirBytesForAnyFraction) {
  // A fraction out of [0, 1] (from a position that is not a number) must
  // not spill one channel into another or convert out of range.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float t : {nan, -3.0f, 7.0f}) {
    const ScreenVertex out =
        Kovra::InterpolateVertex(V(0, 0, 0x00FF00FFu), V(1, 1, 0xFF00FF00u), t);
    // The two colours have opposite extremes in every byte. At t = -3 a channel going from 255 to
    // 0 would reach 255 + 765 = 1020, which no longer fits a byte. Either extreme is accepted,
    // which leaves open the end a NaN settles on.
    for (int shift = 0; shift < 32; shift += 8) {
      const uint32_t byte = (out.diffuse >> shift) & 0xFF;
      EXPECT_TRUE(byte == 0 || byte == 255) << t << " " << shift;
    }
  }
}

TEST(VertexList, KeepsAHundredInsideThenDoublesOnTheHeap) {
  VertexList list;
  for (int i = 0; i < 100; ++i) list.Append(V(float(i), 0));
  EXPECT_FALSE(list.OnHeap());
  EXPECT_EQ(list.Capacity(), 100);
  list.Append(V(100, 0));
  EXPECT_TRUE(list.OnHeap());
  EXPECT_EQ(list.Capacity(), 200);
  // Brings the count to 201, one past 200, to force the second doubling.
  for (int i = 101; i < 201; ++i) list.Append(V(float(i), 0));
  EXPECT_EQ(list.Capacity(), 400);
  // The values must survive both moves to larger storage.
  for (int i = 0; i < list.Count(); ++i) ASSERT_EQ(list[i].x, float(i));

  VertexList copy;
  copy = list;
  ASSERT_EQ(copy.Count(), 201);
  EXPECT_EQ(copy[200].x, 200.0f);
  // Assigning a short list over a long one must also shrink the count, leaving none of the 201 old
  // vertices.
  copy = List({V(7, 7)});
  EXPECT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy[0].x, 7.0f);
}

TEST(ClipToUnitSquare, KeepsTheHalfOpenSquare) {
  // A triangle reaching from (-1, -1) to (2, 2) in texture space.
  VertexList polygon = List({V(0, 0, 0, -1, -1), V(0, 0, 0, 2, -1), V(0, 0, 0, -1, 2)});
  Kovra::ClipToUnitSquare(polygon);
  // Keeps the loop from passing on an empty result. The count is only a lower bound, since a
  // vertex on a keep-below limit can come back as two crossings.
  ASSERT_GE(polygon.Count(), 3);
  for (int i = 0; i < polygon.Count(); ++i) {
    EXPECT_GE(polygon[i].u, 0.0f);
    // 1 itself is allowed, because crossings are placed exactly on the limit.
    EXPECT_LE(polygon[i].u, 1.0f);
    EXPECT_GE(polygon[i].v, 0.0f);
    EXPECT_LE(polygon[i].v, 1.0f);
  }
}

}  // namespace
