// Rectangle values: overlap, strict intersection test and union, for the
// integer and the double rectangle.
#include <gtest/gtest.h>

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

TEST(RectTest, IntersectionIntersectsAndUnion) {
  const RectCase cases[] = {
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
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "a=(" << c.a.x << "," << c.a.y << "," << c.a.width << ","
                                      << c.a.height << ") b=(" << c.b.x << "," << c.b.y << ","
                                      << c.b.width << "," << c.b.height << ")");
    EXPECT_EQ(c.a.Intersection(c.b), c.intersection);
    EXPECT_EQ(c.b.Intersection(c.a), c.intersection);  // symmetric
    EXPECT_EQ(c.a.Intersects(c.b), c.intersects);
    EXPECT_EQ(c.b.Intersects(c.a), c.intersects);
    EXPECT_EQ(c.a.Union(c.b), c.unionRect);
    EXPECT_EQ(c.b.Union(c.a), c.unionRect);
  }
}

TEST(RectTest, OperandsAreNotChanged) {
  const Rect a(1, 2, 3, 4);
  Rect b(2, 3, 4, 5);
  (void)a.Intersection(b);
  (void)a.Union(b);
  EXPECT_EQ(b, Rect(2, 3, 4, 5));
  EXPECT_EQ(Rect(), Rect(0, 0, 0, 0));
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
