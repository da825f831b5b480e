// Math value types: construction, comparison, float vector arithmetic, the
// box accessors, conversions between int and float values and the text form.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "halvo/math/Box2.h"
#include "halvo/math/Conversions.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/MathIo.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Point3.h"
#include "halvo/math/Quaternion.h"
#include "halvo/math/Vector2.h"
#include "halvo/math/Vector3.h"
#include "core/stream_test_support.h"

namespace {

using halvo::math::Box2;
using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::math::Vector2;

// Each inequality differs in a single member, (3, 5) only in y and (2, 4) only in x, so a
// comparison that looked at one member alone would fail here.
TEST(TwoIntValues, ConstructSetAndCompare) {
  Point2<int> point(3, 4);
  EXPECT_EQ(point.x, 3);
  EXPECT_EQ(point.y, 4);
  EXPECT_TRUE(point != Point2<int>(3, 5));
  EXPECT_FALSE(point != Point2<int>(3, 4));
  EXPECT_TRUE(point != Point2<int>(2, 4));
  EXPECT_TRUE(point == Point2<int>(3, 4));
  // Each setter must leave the other member alone: (3, 4) becomes (3, 5), then (-1, 5).
  point.set_y(5);
  EXPECT_EQ(point, Point2<int>(3, 5));
  point.set_x(-1);
  EXPECT_EQ(point, Point2<int>(-1, 5));

  Dimensions2<int> size(640, 480);
  EXPECT_EQ(size.width, 640);
  EXPECT_EQ(size.height, 480);
  size.set_height(10);
  EXPECT_TRUE(size != Dimensions2<int>(640, 480));
  EXPECT_EQ(size, Dimensions2<int>(640, 10));
}

TEST(Vector2f, ArithmeticReturnsNewValuesOrChangesInPlace) {
  // These values and the results below are sums of small powers of two, which float holds exactly,
  // so plain equality works without a tolerance.
  const Vector2<float> a(1.5f, -2.0f);
  const Vector2<float> b(0.5f, 4.0f);
  EXPECT_EQ(a + b, Vector2<float>(2.0f, 2.0f));
  EXPECT_EQ(a - b, Vector2<float>(1.0f, -6.0f));
  EXPECT_EQ(a * 2.0f, Vector2<float>(3.0f, -4.0f));
  EXPECT_EQ(a / 2.0f, Vector2<float>(0.75f, -1.0f));
  EXPECT_EQ(a, Vector2<float>(1.5f, -2.0f));  // operands unchanged

  // From here v carries over from step to step, so a changed step shifts the expected values after
  // it.
  Vector2<float> v = a;
  v += b;
  EXPECT_EQ(v, Vector2<float>(2.0f, 2.0f));
  v -= b;
  EXPECT_EQ(v, a);
  v *= -2.0f;
  EXPECT_EQ(v, Vector2<float>(-3.0f, 4.0f));
  v /= 4.0f;
  EXPECT_EQ(v, Vector2<float>(-0.75f, 1.0f));
  // One factor per component: -0.75 * 2 = -1.5 and 1 * -3 = -3.
  v.scale(2.0f, -3.0f);
  EXPECT_EQ(v, Vector2<float>(-1.5f, -3.0f));
}

TEST(Vector2f, RotateUsesTheOldComponentsForBoth) {
  const float quarter = static_cast<float>(std::numbers::pi / 2);
  Vector2<float> x_axis(1.0f, 0.0f);
  x_axis.rotate(quarter);
  // The float nearest to pi / 2 is not exactly a quarter turn, so its cosine is a tiny nonzero
  // number. EXPECT_FLOAT_EQ allows only a few units in the last place, which is next to nothing
  // around zero; hence the absolute tolerance.
  EXPECT_NEAR(x_axis.x, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(x_axis.y, 1.0f);

  // Together with the x axis this fixes the direction: a positive angle takes +x to +y and +y to
  // -x.
  Vector2<float> y_axis(0.0f, 1.0f);
  y_axis.rotate(quarter);
  EXPECT_FLOAT_EQ(y_axis.x, -1.0f);
  EXPECT_NEAR(y_axis.y, 0.0f, 1e-6f);

  // Both components change at once: a half turn of (3, 4) is (-3, -4), which
  // a rotation that used the new x for y would miss.
  Vector2<float> v(3.0f, 4.0f);
  v.rotate(static_cast<float>(std::numbers::pi));
  EXPECT_NEAR(v.x, -3.0f, 1e-5f);
  EXPECT_NEAR(v.y, -4.0f, 1e-5f);

  // An eighth turn, checked against the formula with float cosine and sine.
  Vector2<float> w(2.0f, -1.0f);
  const float angle = 0.785398f;
  const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  w.rotate(angle);
  // With x = 2 and y = -1, x * c - y * s becomes 2c + s, about 2.121, and y * c + x * s becomes -c
  // + 2s, about 0.707. Putting the new x into the second formula would give about 0.793 instead.
  EXPECT_FLOAT_EQ(w.x, 2.0f * c + 1.0f * s);
  EXPECT_FLOAT_EQ(w.y, -1.0f * c + 2.0f * s);
}

TEST(Box2Test, CornersAreKeptAsGiven) {
  // The arguments are left, top, right and bottom, not a position and a size. Right lies left of
  // left on purpose: the corners are not sorted, so the width is 4 - 10 = -6 and callers can meet
  // negative sizes.
  const Box2 box(10, 20, 4, 30);
  EXPECT_EQ(box.left(), 10.0f);
  EXPECT_EQ(box.top(), 20.0f);
  EXPECT_EQ(box.right(), 4.0f);
  EXPECT_EQ(box.bottom(), 30.0f);
  EXPECT_EQ(box.width(), -6.0f);
  EXPECT_EQ(box.height(), 10.0f);
  EXPECT_EQ(box.size(), Vector2<float>(-6.0f, 10.0f));
  EXPECT_EQ(box.first_corner, Vector2<float>(10.0f, 20.0f));
  EXPECT_EQ(box.second_corner, Vector2<float>(4.0f, 30.0f));
}

TEST(Conversions, IntToFloatIsExactForPixelValues) {
  EXPECT_EQ(halvo::math::vector2f_from_point(Point2<int>(-1024, 768)),
            Vector2<float>(-1024.0f, 768.0f));
  // 16777216 is 2^24, the end of the range in which float holds each int exactly; 16777217 would
  // already be rounded.
  EXPECT_EQ(halvo::math::vector2f_from_point(halvo::math::Vector2<int>(16777216, -16777216)),
            Vector2<float>(16777216.0f, -16777216.0f));
}

TEST(Conversions, FloatToPointRoundsHalfAwayFromZero) {
  struct Case {
    float value;
    int expected;
  };
  // Adding 0.5 to this value gives a sum halfway between two floats, which rounds to 1.0, so
  // adding a half and truncating in float would return 1 instead of 0.
  const float below_half =
      std::nextafter(0.5f, 0.0f);  // 0.49999997: float addition would round it up
  const Case cases[] = {
      {2.5f, 3},
      {-2.5f, -3},
      {2.49f, 2},
      {-0.4f, 0},
      {-0.5f, -1},
      {0.5f, 1},
      {0.0f, 0},
      {-0.0f, 0},
      {1.0f, 1},
      {-1.0f, -1},
      {below_half, 0},
      {-below_half, 0},
      {1e9f, 1000000000},
      {-7.5f, -8},
      {7.4999f, 7},
      // Outside the int range the nearest limit; NaN gives 0.
      {3e9f, INT_MAX},
      {-3e9f, INT_MIN},
      {std::numeric_limits<float>::infinity(), INT_MAX},
      {-std::numeric_limits<float>::infinity(), INT_MIN},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    // The negated value goes into y, so each row also tests its mirror image: 2.5 must give 3 in x
    // and -3 in y.
    const Point2<int> point = halvo::math::point_from_vector2f(Vector2<float>(c.value, -c.value));
    EXPECT_EQ(point.x, c.expected) << c.value;
    // The limits are swapped by hand because -INT_MIN does not fit in an int and -INT_MAX is one
    // above INT_MIN. For 3e9 x is INT_MAX and y is INT_MIN; NaN stays NaN when negated and gives 0
    // in both.
    EXPECT_EQ(point.y, c.expected == INT_MIN   ? INT_MAX
                       : c.expected == INT_MAX ? INT_MIN
                                               : -c.expected)
        << -c.value;
  }
  EXPECT_EQ(halvo::math::point_from_vector2f(Vector2<float>(-0.5f, 0.5f)), Point2<int>(-1, 1));
}

TEST(Text, TwoIntValuesAreWrittenWithSemicolonAndSpace) {
  EXPECT_EQ(halvo::math::to_string(Point2<int>(0, -7)), "0; -7");
  EXPECT_EQ(halvo::math::to_string(Point2<int>(12, -34)), "12; -34");
  EXPECT_EQ(halvo::math::to_string(halvo::math::Vector2<int>(-1, 1000000)), "-1; 1000000");
  EXPECT_EQ(halvo::math::to_string(Dimensions2<int>(1024, 768)), "1024; 768");
  // The magnitude of INT_MIN does not fit in an int, so a writer that negated the number before
  // printing its digits would break here.
  EXPECT_EQ(halvo::math::to_string(Point2<int>(INT_MIN, INT_MAX)), "-2147483648; 2147483647");
}

TEST(ThreeAndFourComponentValues, HoldTheirComponentsInOrder) {
  const halvo::math::Vector3<float> v(1.0f, 2.0f, 3.0f);
  float raw[3];
  // Copying the bytes checks the layout itself: the first component sits at offset 0 and the third
  // at offset 8, with nothing in front or between.
  std::memcpy(raw, &v, sizeof raw);
  EXPECT_EQ(raw[0], 1.0f);
  EXPECT_EQ(raw[2], 3.0f);
  const halvo::math::Quaternion<float> q(0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(q.w, 1.0f);
  EXPECT_EQ(halvo::math::Point3<int>(1, 2, 3), halvo::math::Point3<int>(1, 2, 3));
  EXPECT_NE(halvo::math::Vector3<int>(1, 2, 3), halvo::math::Vector3<int>(1, 2, 4));
}

// ---- Streams ---------------------------------------------------------------------------

// Writes the value alone, checks its raw bytes, reads it back.
template <class T>
void stream_round_trip(const T& value, const std::string& expected) {
  std::stringbuf buffer;
  halvo_test::OStream out(&buffer);
  out << value;
  EXPECT_EQ(halvo_test::hex(buffer.str()), halvo_test::hex(expected));
  halvo_test::Reading r(buffer.str(), false);
  T back;
  r.in >> back;
  // State 0 means that not even an end-of-input flag is set after the read, and at_end then shows
  // that the value used up all its bytes.
  EXPECT_EQ(r.in.state(), 0);
  EXPECT_TRUE(r.at_end());
  // Comparing bytes needs no operator== and tells 0.0f from -0.0f, but it only suits types without
  // padding, whose bytes would be indeterminate.
  EXPECT_EQ(std::memcmp(&back, &value, sizeof(T)), 0);
}

TEST(MathStreams, ValuesTravelAsTheirRawLittleEndianBytes) {
  using halvo_test::i32;
  // Two ints: first member, then second, as int32.
  stream_round_trip(Point2<int>(0, -7), i32(0) + i32(-7));
  stream_round_trip(halvo::math::Vector2<int>(1, 2), i32(1) + i32(2));
  stream_round_trip(Dimensions2<int>(50, 60), i32(50) + i32(60));
  // 1.0f is 00 00 80 3f, -2.0f is 00 00 00 c0, 0.5f is 00 00 00 3f.
  const std::string one("\x00\x00\x80\x3f", 4), minus_two("\x00\x00\x00\xc0", 4),
      half("\x00\x00\x00\x3f", 4), zero(4, '\0');
  stream_round_trip(Vector2<float>(1.0f, -2.0f), one + minus_two);
  // The corners travel in constructor order, left, top, right, bottom, as 16 bytes with no header.
  stream_round_trip(Box2(0.5f, 1.0f, -2.0f, 0.0f), half + one + minus_two + zero);
  stream_round_trip(halvo::math::Vector3<float>(1.0f, 0.0f, -2.0f), one + zero + minus_two);
  stream_round_trip(halvo::math::Point3<int>(1, 2, 3), i32(1) + i32(2) + i32(3));
  stream_round_trip(halvo::math::Quaternion<float>(0.5f, 0.0f, -2.0f, 1.0f),
                    half + zero + minus_two + one);
}

TEST(MathStreams, ShortInputFailsTheStream) {
  // Five bytes: a whole x and the first byte of y, so the input ends inside the second member.
  // Only the exception is checked, not what back holds afterwards.
  halvo_test::Reading r(halvo_test::i32(5) + "\x01", false);
  Point2<int> back(9, 9);
  EXPECT_THROW(r.in >> back, halvo::io::Failure);
}

}  // namespace
