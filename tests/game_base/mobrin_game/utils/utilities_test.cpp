// The small utilities of the game base layer: pixel hit tests, the numbered
// suffix of names, the split of a play time and the debugging arrow, drawn
// into a memory image and read back as pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/utils/DebugDraw.h"
#include "halvo/mobrin_game/utils/ImageHitTest.h"
#include "halvo/mobrin_game/utils/NumberSuffix.h"
#include "halvo/mobrin_game/utils/TimeParts.h"

namespace {

using namespace halvo::mobrin_game;
using Point = halvo::math::Point2<int>;

// ---- Hit tests --------------------------------------------------------------------

// 3 x 2 pixels; alpha by position: 0, 1, 255 / 128, 254, 7.
std::unique_ptr<Kovra::MemoryImage> alpha_image() {
  // Alpha is the top byte of each word, and the words go row by row, so (x, y) is word y * 3 + x.
  // The first pixel is white under alpha 0: a test of the whole word instead of its alpha would
  // take it for a hit.
  const uint32_t words[] = {0x00FFFFFFu, 0x01000000u, 0xFF102030u,
                            0x80FFFFFFu, 0xFE000000u, 0x07ABCDEFu};
  auto image = std::make_unique<Kovra::MemoryImage>(nullptr);
  image->SetBits(words, 3, 2, true);
  return image;
}

TEST(ImageHitTest, AlphaOpaqueAndNotOpaqueAtEveryKindOfPoint) {
  auto image = alpha_image();
  struct Case {
    Point point;
    bool inside;
    int alpha;
    bool opaque;
    bool not_opaque;
  };
  // Opaque means alpha above 0 and "not opaque" means below 255, so both hold from 1 to 254. A
  // point outside is never opaque and counts as not opaque. Without a check of the width, (3, 0)
  // would read word 3, which is (0, 1) with alpha 128, and report a hit.
  const Case cases[] = {
      {{0, 0}, true, 0, false, true},     // transparent: no hit
      {{1, 0}, true, 1, true, true},      // alpha 1 is a hit
      {{2, 0}, true, 255, true, false},   // fully opaque
      {{1, 1}, true, 254, true, true},    // almost opaque is still "not opaque"
      {{2, 1}, true, 7, true, true},      // the last pixel is read
      {{-1, 0}, false, -1, false, true},  // negative: outside, not wrapped
      {{0, -1}, false, -1, false, true},  //
      {{3, 0}, false, -1, false, true},   // one past the width
      {{0, 2}, false, -1, false, true},   // one past the height
      {{INT32_MIN, 0}, false, -1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.point.x << ", " << c.point.y << ")");
    // 99 is none of the image's alpha values, so a write for a point outside would show.
    uint8_t alpha = 99;
    EXPECT_EQ(image_alpha_at(*image, c.point, alpha), c.inside);
    EXPECT_EQ(static_cast<int>(alpha), c.inside ? c.alpha : 99) << "outside leaves alpha alone";
    EXPECT_EQ(image_opaque_at(*image, c.point), c.opaque);
    EXPECT_EQ(image_not_opaque_at(*image, c.point), c.not_opaque);
  }
}

TEST(ImageHitTest, EmptyImageHasNoPixels) {
  Kovra::MemoryImage image(nullptr);
  uint8_t alpha = 0;
  // Even (0, 0) is outside an image without a size, and the answers are the same as for any other
  // point outside.
  EXPECT_FALSE(image_alpha_at(image, {0, 0}, alpha));
  EXPECT_FALSE(image_opaque_at(image, {0, 0}));
  EXPECT_TRUE(image_not_opaque_at(image, {0, 0}));
}

// ---- Number suffixes ------------------------------------------------------------------

TEST(NumberSuffix, ParseAndStripAgreeOnEveryName) {
  struct Case {
    const char* text;
    bool has_suffix;
    int number;
    const char* stripped;
  };
  // A suffix is the last "_" followed by digits up to the end of the name. Leading zeros are read
  // as decimal, so "007" is 7, and a number too large for int stops at its maximum instead of
  // wrapping.
  const Case cases[] = {
      {"item_12", true, 12, "item"},
      {"a_007", true, 7, "a"},
      {"execute_2", true, 2, "execute"},
      {"execute_2_3", true, 3, "execute_2"},  // only the last suffix
      {"x_0", true, 0, "x"},
      {"_5", true, 5, ""},  // the "_" stands before the digits
      {"12", false, 0, "12"},
      {"item_", false, 0, "item_"},
      {"item12", false, 0, "item12"},
      {"execute", false, 0, "execute"},
      {"2", false, 0, "2"},
      {"", false, 0, ""},
      {"_", false, 0, "_"},
      {"item_1a", false, 0, "item_1a"},
      {"item_99999999999999999999", true, std::numeric_limits<int>::max(), "item"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No parsed number can be -1, so finding it afterwards proves that the output was left alone.
    int number = -1;
    EXPECT_EQ(parse_number_suffix(c.text, &number), c.has_suffix);
    EXPECT_EQ(number, c.has_suffix ? c.number : -1) << "a name without a suffix leaves the number";
    EXPECT_EQ(parse_number_suffix(c.text), c.has_suffix) << "without an output";
    std::string text = c.text;
    // Works in place and takes off one suffix only: "execute_2_3" becomes "execute_2", which still
    // ends in one.
    strip_number_suffix(text);
    EXPECT_EQ(text, c.stripped);
  }
}

// ---- Time parts ---------------------------------------------------------------------

TEST(TimeParts, SplitsRoundedMilliseconds) {
  struct Case {
    float seconds;
    int32_t hours, minutes, secs, ms;
  };
  // The time is rounded to whole milliseconds first and split afterwards. 3725.5 s is 3725500 ms:
  // one hour leaves 125500, two minutes leave 5500, which is 5 s and 500 ms. 59.9996 s rounds to
  // 60000 ms and so becomes one full minute. For a negative time the parts carry the sign: -1500
  // ms is -1 s and -500 ms.
  const Case cases[] = {
      {3725.5f, 1, 2, 5, 500},
      {0.0f, 0, 0, 0, 0},
      {59.0f, 0, 0, 59, 0},
      {60.0f, 0, 1, 0, 0},
      // Rounding that carries into the next second, minute and hour: never
      // "1000 ms" or "60 s".
      {5.9996f, 0, 0, 6, 0},
      {59.9996f, 0, 1, 0, 0},
      {3599.9996f, 1, 0, 0, 0},
      {0.0004f, 0, 0, 0, 0},
      {0.0006f, 0, 0, 0, 1},
      {-1.5f, 0, 0, -1, -500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s");
    const TimeParts parts(c.seconds);
    EXPECT_EQ(parts.hours(), c.hours);
    EXPECT_EQ(parts.minutes(), c.minutes);
    EXPECT_EQ(parts.seconds(), c.secs);
    EXPECT_EQ(parts.milliseconds(), c.ms);
  }
}

TEST(TimeParts, TimesThatAreNoNumberOrTooLongStayInRange) {
  // NaN compares false with everything, so a plain range check would let it through to the
  // conversion to an integer. It must come out as zero.
  const TimeParts nan(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(nan.hours(), 0);
  EXPECT_EQ(nan.milliseconds(), 0);
  const TimeParts huge(std::numeric_limits<float>::infinity());
  // The hours stop at the largest int32 while the minutes still stay between 0 and 59.
  EXPECT_EQ(huge.hours(), std::numeric_limits<int32_t>::max());
  EXPECT_GE(huge.minutes(), 0);
  EXPECT_LT(huge.minutes(), 60);
  const TimeParts negative(-std::numeric_limits<float>::infinity());
  // The lower limit mirrors the upper one, so it is one above the smallest int32.
  EXPECT_EQ(negative.hours(), -std::numeric_limits<int32_t>::max());
}

// ---- Vector length ------------------------------------------------------------------

TEST(SetVectorLength, ScalesToTheLengthAndKeepsTheDirection) {
  // The length is 5, so a target of 10 doubles both parts. The second call starts from that result
  // and divides by 10.
  halvo::math::Vector2<float> v(3.0f, -4.0f);
  set_vector_length(v, 10.0f);
  EXPECT_FLOAT_EQ(v.x, 6.0f);
  EXPECT_FLOAT_EQ(v.y, -8.0f);
  set_vector_length(v, 1.0f);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.y, -0.8f);
  halvo::math::Vector2<float> zero;
  set_vector_length(zero, 10.0f);  // no direction to keep: not NaN
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
}

// ---- Arrow ----------------------------------------------------------------------------

constexpr int kSide = 64;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr double kHeadAngle = 0.3926991;  // pi / 8

std::unique_ptr<Kovra::MemoryImage> blank() {
  auto image = std::make_unique<Kovra::MemoryImage>(nullptr);
  image->Create(kSide, kSide);
  // Clears to zero, which drawn_pixels relies on: it takes every pixel that is not zero as drawn.
  image->ClearPixels();
  return image;
}

std::set<std::pair<int, int>> drawn_pixels(Kovra::MemoryImage& image) {
  std::set<std::pair<int, int>> drawn;
  const uint32_t* bits = image.GetBits();
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // The rows follow each other without padding, kSide words apart.
      const uint32_t pixel = bits[y * kSide + x];
      // The mask leaves out green: alpha must be exactly FF and red and blue 00, while green may
      // fall to F0. The checks do not stop the test, so each wrong pixel is reported with its
      // place.
      if (pixel != 0) {
        // Opaque green, give or take the blend's rounding.
        EXPECT_EQ(pixel & 0xFFFF00FFu, 0xFF000000u) << "at (" << x << ", " << y << ")";
        EXPECT_GE((pixel >> 8) & 0xFF, 0xF0u) << "at (" << x << ", " << y << ")";
        drawn.insert({x, y});
      }
    }
  return drawn;
}

// Distance from (x, y) to the segment a-b.
double segment_distance(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double length2 = dx * dx + dy * dy;
  // t is where the point falls along the segment, 0 at a and 1 at b, and is clamped so that points
  // beyond an end are measured to that end. For (5, 3) and the segment (0, 0) to (4, 0), t is 20 /
  // 16, clamped to 1, and the distance is hypot(1, 3). If a and b are equal, t is 0 and the
  // distance is to a.
  double t = length2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / length2 : 0.0;
  t = std::fmax(0.0, std::fmin(1.0, t));
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

TEST(DrawArrow, ShaftAndTwoTenPixelStrokesAtPiOverEight) {
  struct Case {
    Point from, to;
  };
  const Case cases[] = {
      {{10, 30}, {50, 30}},  // pointing right
      {{10, 10}, {40, 40}},  // diagonal, down and right
      {{50, 50}, {30, 12}},  // up and left, not along an axis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "to (" << c.to.x << ", " << c.to.y << ")");
    auto image = blank();
    Kovra::Graphics g(image.get());
    // A colour unlike the arrow's, so a draw_arrow that left its own colour set would be caught.
    const Kovra::Color before(1, 2, 3, 4);
    g.SetColor(before);
    draw_arrow(c.from, c.to, g, Kovra::Color(kGreen));
    EXPECT_EQ(g.GetColor(), before) << "the colour is put back";

    // The head's ends, from the angle of the shaft turned by +-pi/8.
    const double back = std::atan2(c.from.y - c.to.y, c.from.x - c.to.x);
    std::vector<std::pair<double, double>> ends;
    for (const double turn : {kHeadAngle, -kHeadAngle})
      ends.push_back(
          {c.to.x + 10.0 * std::cos(back + turn), c.to.y + 10.0 * std::sin(back + turn)});

    const auto drawn = drawn_pixels(*image);
    EXPECT_TRUE(drawn.count({c.from.x, c.from.y}));
    EXPECT_TRUE(drawn.count({c.to.x, c.to.y}));
    for (const auto& [ex, ey] : ends) {
      const std::pair<int, int> end{static_cast<int>(std::lround(ex)),
                                    static_cast<int>(std::lround(ey))};
      EXPECT_TRUE(drawn.count(end)) << "head end (" << end.first << ", " << end.second << ")";
    }
    // Every pixel lies on the shaft or on a stroke.
    for (const auto& [x, y] : drawn) {
      double nearest = segment_distance(x, y, c.to.x, c.to.y, c.from.x, c.from.y);
      for (const auto& [ex, ey] : ends)
        nearest = std::fmin(nearest, segment_distance(x, y, c.to.x, c.to.y, ex, ey));
      // Less than one pixel of distance allows for the rounding of a line to whole pixels, but not
      // for a head at another angle or longer strokes.
      EXPECT_LT(nearest, 1.0) << "stray pixel (" << x << ", " << y << ")";
    }
    // And each stroke is drawn: pixels along it, half way out.
    for (const auto& [ex, ey] : ends) {
      // The checks above would also pass with only the end point of a stroke drawn, so a pixel
      // near its middle is asked for too. A rasterised line may pass one pixel to the side of the
      // exact middle, hence the search in the 3 x 3 pixels around it.
      const int mx = static_cast<int>(std::lround((c.to.x + ex) / 2));
      const int my = static_cast<int>(std::lround((c.to.y + ey) / 2));
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near = near || drawn.count({mx + dx, my + dy});
      EXPECT_TRUE(near) << "stroke middle near (" << mx << ", " << my << ")";
    }
  }
}

TEST(DrawArrow, EqualPointsDrawTheLineButNoHead) {
  auto image = blank();
  Kovra::Graphics g(image.get());
  draw_arrow({20, 20}, {20, 20}, g, Kovra::Color(kGreen));
  const auto drawn = drawn_pixels(*image);
  // Two equal points give no direction for a head. Its strokes would reach up to 10 pixels from
  // the tip, so any drawn pixel other than (20, 20) fails.
  for (const auto& [x, y] : drawn) {
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 20);
  }
}

}  // namespace
