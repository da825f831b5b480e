// Rectangle values: overlap, strict intersection test and union, for the
// integer and the double rectangle.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "framework/base/Rect.h"

namespace {

using Kovra::DoubleRect;
using Kovra::Rect;

struct RectCase {
  Rect a;
  Rect b;
  Rect intersection;
  bool intersects;
  Rect unionRect;
};

// Each case both ways round: all three operations are symmetric, and none
// changes either operand.
void CheckCases(const std::vector<RectCase>& cases) {
  for (const RectCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "a=(" << c.a.x << "," << c.a.y << "," << c.a.width << ","
                                      << c.a.height << ") b=(" << c.b.x << "," << c.b.y << ","
                                      << c.b.width << "," << c.b.height << ")");
    Rect a = c.a;
    Rect b = c.b;
    EXPECT_EQ(a.Intersection(b), c.intersection);
    EXPECT_EQ(b.Intersection(a), c.intersection);
    EXPECT_EQ(a.Intersects(b), c.intersects);
    EXPECT_EQ(b.Intersects(a), c.intersects);
    EXPECT_EQ(a.Union(b), c.unionRect);
    EXPECT_EQ(b.Union(a), c.unionRect);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
  }
}

TEST(RectTest, IntersectionIntersectsAndUnion) {
  CheckCases({
      // Touching along an edge: a zero-width overlap on that edge, but no intersection.
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}, false, {0, 0, 15, 10}},
      // Apart: the all-zero rectangle.
      {{0, 0, 10, 10}, {11, 0, 5, 5}, {0, 0, 0, 0}, false, {0, 0, 16, 10}},
      {{0, 0, 10, 10}, {9, 9, 5, 5}, {9, 9, 1, 1}, true, {0, 0, 14, 14}},
      // A rectangle of size 0 strictly inside another intersects it.
      {{0, 0, 10, 10}, {5, 5, 0, 0}, {5, 5, 0, 0}, true, {0, 0, 10, 10}},
      // A zero rectangle still extends the union to its position.
      {{0, 0, 0, 0}, {5, 5, 2, 2}, {0, 0, 0, 0}, false, {0, 0, 7, 7}},
      {{-5, -5, 10, 10}, {0, 0, 10, 10}, {0, 0, 5, 5}, true, {-5, -5, 15, 15}},
      // Negative sizes are stored as given and give no overlap.
      {{0, 0, -4, 4}, {0, 0, 10, 10}, {0, 0, 0, 0}, false, {0, 0, 10, 10}},
  });
}

// Edges that an int cannot hold (x + width past INT_MAX or below INT_MIN)
// are compared as they are, not wrapped; a union too wide or too tall for
// an int keeps the largest int as its size.
TEST(RectTest, EdgesNearTheIntLimits) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  CheckCases({
      // Right and bottom edges exactly at INT_MAX.
      {{kMax - 10, kMax - 10, 10, 10},
       {kMax - 5, kMax - 5, 5, 5},
       {kMax - 5, kMax - 5, 5, 5},
       true,
       {kMax - 10, kMax - 10, 10, 10}},
      // Right edge past INT_MAX: still overlaps what lies left of it.
      {{kMax - 5, 0, 10, 10},
       {kMax - 2, 0, 1, 1},
       {kMax - 2, 0, 1, 1},
       true,
       {kMax - 5, 0, 10, 10}},
      {{0, kMax - 5, 10, 10},
       {0, kMax - 2, 1, 1},
       {0, kMax - 2, 1, 1},
       true,
       {0, kMax - 5, 10, 10}},
      // Both edges past INT_MAX, meeting only at INT_MAX.
      {{kMax, kMax, kMax, kMax}, {0, 0, kMax, kMax}, {kMax, kMax, 0, 0}, false, {0, 0, kMax, kMax}},
      // Left edge at INT_MIN, negative width reaching below it.
      {{kMin + 2, 0, -5, 10}, {0, 0, 10, 10}, {0, 0, 0, 0}, false, {kMin + 2, 0, kMax, 10}},
      {{0, kMin + 2, 10, -5}, {0, 0, 10, 10}, {0, 0, 0, 0}, false, {0, kMin + 2, 10, kMax}},
      // At both ends of the range: the distance between them is no int.
      {{kMin, kMin, 10, 10},
       {kMax - 10, kMax - 10, 10, 10},
       {0, 0, 0, 0},
       false,
       {kMin, kMin, kMax, kMax}},
      {{kMin, kMin, kMax, kMax},
       {-1, -1, kMax, kMax},
       {-1, -1, 0, 0},
       false,
       {kMin, kMin, kMax, kMax}},
      {{kMin, 0, kMax, 1},
       {kMin + 1, 0, kMax, 1},
       {kMin + 1, 0, kMax - 1, 1},
       true,
       {kMin, 0, kMax, 1}},
  });
}

TEST(RectTest, DefaultIsAllZeroAndTheConstructorTakesXYWidthHeight) {
  EXPECT_EQ(Rect(), Rect(0, 0, 0, 0));
  const Rect r(1, 2, 3, 4);
  EXPECT_EQ(r.x, 1);
  EXPECT_EQ(r.y, 2);
  EXPECT_EQ(r.width, 3);
  EXPECT_EQ(r.height, 4);
}

TEST(RectTest, DoubleIntersection) {
  const DoubleRect a(0.0, 0.0, 10.5, 10.5);
  EXPECT_EQ(a.Intersection(DoubleRect(2.25, 3.5, 20, 1)), DoubleRect(2.25, 3.5, 8.25, 1));
  // An overlap of exactly 0.0 keeps the position.
  EXPECT_EQ(a.Intersection(DoubleRect(10.5, 1, 4, 4)), DoubleRect(10.5, 1, 0, 4));
  // A negative overlap in either direction gives four zeros.
  EXPECT_EQ(a.Intersection(DoubleRect(10.75, 1, 4, 4)), DoubleRect());
  EXPECT_EQ(a.Intersection(DoubleRect(1, -5, 4, 4.9)), DoubleRect());
  EXPECT_EQ(DoubleRect(1, 1, 2, 2).Intersection(a), a.Intersection(DoubleRect(1, 1, 2, 2)));
}

}  // namespace
