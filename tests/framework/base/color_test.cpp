/*
 * Pins how a color's channels are stored as plain ints and packed into 32 bits as alpha, red,
 * green, blue from the top byte down. Unpacking and ToInt are checked as inverses for in-range
 * channels, then ToInt alone with channels too large or negative for a byte. The named constants
 * are compared by value and by address.
 */
#include "framework/base/Color.h"

#include <gtest/gtest.h>

namespace {

using Kovra::Color;

void ExpectChannels(const Color& c, int r, int g, int b, int a) {
  EXPECT_EQ(c.red, r);
  EXPECT_EQ(c.green, g);
  EXPECT_EQ(c.blue, b);
  EXPECT_EQ(c.alpha, a);
}

TEST(Color, Construction) {
  struct Case {
    Color color;
    int r, g, b, a;
  };
  const Case cases[] = {
      {Color(), 0, 0, 0, 255},
      {Color(1, 2, 3), 1, 2, 3, 255},
      {Color(1, 2, 3, 4), 1, 2, 3, 4},
      {Color(10, 20, 30, 40), 10, 20, 30, 40},
      {Color(Kovra::ColorRGB{7, 8, 9}), 7, 8, 9, 255},
      {Color(-5, 300, 0, 1000), -5, 300, 0, 1000},  // nothing clamps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.r << ", " << c.g << ", " << c.b << ", " << c.a);
    ExpectChannels(c.color, c.r, c.g, c.b, c.a);
  }
}

TEST(Color, PackedValues) {
  struct Case {
    uint32_t packed;
    int r, g, b, a;
  };
  const Case cases[] = {
      {0x80FF0000u, 255, 0, 0, 128},
      {0x00FFFFFFu, 255, 255, 255, 0},  // no alpha byte: fully transparent
      {0xFF123456u, 0x12, 0x34, 0x56, 255},
      {0x00000000u, 0, 0, 0, 0},
      {0xFFFFFFFFu, 255, 255, 255, 255},
  };
  for (const Case& c : cases) {
    const Color color(c.packed);
    // 0x80FF0000 splits into alpha 0x80 = 128, red 0xFF = 255 and two zero bytes; packing it again
    // must give back the same number.
    ExpectChannels(color, c.r, c.g, c.b, c.a);
    EXPECT_EQ(color.ToInt(), c.packed);
  }
  EXPECT_EQ(Color(255, 0, 0, 128).ToInt(), 0x80FF0000u);
}

TEST(Color, ToIntDoesNotMask) {
  // The red value's carry bit falls into the alpha byte.
  EXPECT_EQ(Color(256, 0, 0, 255).ToInt(), 0xFF000000u);
  // Blue 256 is 0x100, which lands on green's lowest bit. A blue of -1 has all 32 bits set and so
  // fills every channel.
  EXPECT_EQ(Color(0, 0, 256, 0).ToInt(), 0x00000100u);
  EXPECT_EQ(Color(0, 0, -1, 0).ToInt(), 0xFFFFFFFFu);
}

TEST(Color, EqualityAndTheConstants) {
  EXPECT_NE(Color(255, 255, 255, 254), Color::OpaqueWhite);
  EXPECT_FALSE(Color(255, 255, 255, 254) == Color::OpaqueWhite);
  EXPECT_EQ(Color(255, 255, 255), Color::OpaqueWhite);
  EXPECT_NE(Color(0, 0, 1, 255), Color::OpaqueBlack);
  EXPECT_EQ(Color(), Color::OpaqueBlack);
  ExpectChannels(Color::OpaqueWhite, 255, 255, 255, 255);
  ExpectChannels(Color::OpaqueBlack, 0, 0, 0, 255);
  // Comparing addresses requires White to be another name for the same object, not an equal copy.
  EXPECT_EQ(&Color::White, &Color::OpaqueWhite);
  EXPECT_EQ(Color(0xFFFFFFFFu), Color::White);
}

}  // namespace
