// The surface formats and the per-pixel arithmetic of drawing into display
// surfaces: the recognised layouts, the spread form, and each blend, add,
// product and coverage operation against worked values and against plain
// per-channel formulas written out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "framework/base/Color.h"
#include "framework/display/SurfaceFormat.h"

namespace {

using Kovra::Color;
using Kovra::DisplayChannels;
using Kovra::SurfaceLayout;
using Kovra::TintValues;
namespace ops = Kovra::PixelOps;

constexpr uint32_t Q565 = Kovra::kSpreadMask565;
constexpr uint32_t Q555 = Kovra::kSpreadMask555;

// The three surface masks of the formats the display makes.
struct Masks {
  uint32_t r, g, b;
};
constexpr Masks k565{0xF800, 0x07E0, 0x001F};
constexpr Masks k555{0x7C00, 0x03E0, 0x001F};
constexpr Masks k888{0xFF0000, 0x00FF00, 0x0000FF};

// ---- Layouts ----------------------------------------------------------------

TEST(SurfaceLayoutTest, RecognisedByDepthAndGreenMask) {
  struct Case {
    uint32_t bpp, green;
    SurfaceLayout layout;
  };
  const Case cases[] = {
      {16, 0x07E0, SurfaceLayout::Rgb565},  {16, 0x03E0, SurfaceLayout::Rgb555},
      {16, 0x00F0, SurfaceLayout::Other16}, {16, 0, SurfaceLayout::Other16},
      {32, 0xFF00, SurfaceLayout::Rgb32},   {32, 0x07E0, SurfaceLayout::Rgb32},
      {8, 0x07E0, SurfaceLayout::None},     {24, 0xFF00, SurfaceLayout::None},
      {0, 0, SurfaceLayout::None},          {15, 0x03E0, SurfaceLayout::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Kovra::RecogniseSurface(c.bpp, c.green), c.layout) << c.bpp << " " << c.green;
  }
  EXPECT_EQ(Kovra::SpreadMaskOf(SurfaceLayout::Rgb565), 0x07E0F81Fu);
  EXPECT_EQ(Kovra::SpreadMaskOf(SurfaceLayout::Rgb555), 0x03E07C1Fu);
  EXPECT_EQ(Kovra::SpreadMaskOf(SurfaceLayout::Other16), 0u);
}

TEST(SurfaceLayoutTest, SpreadFoldKeepsEveryChannelBit) {
  for (uint32_t p = 0; p < 0x10000; ++p) {
    ASSERT_EQ(Kovra::Fold(Kovra::Spread(p, Q565)) & 0xFFFF, p);
    // Bit 15 belongs to no channel of 5:5:5 and is dropped.
    ASSERT_EQ(Kovra::Fold(Kovra::Spread(p, Q555)) & 0xFFFF, p & 0x7FFF);
  }
  // Green moves up to bits 21-26 (5:6:5) and 21-25 (5:5:5).
  EXPECT_EQ(Kovra::Spread(0x07E0, Q565), 0x07E00000u);
  EXPECT_EQ(Kovra::Spread(0x03E0, Q555), 0x03E00000u);
}

// The spread form of an ARGB word equals the spread of the pixel made from the
// top bits of each channel.
TEST(SurfaceLayoutTest, SpreadFormOfArgbTakesTheTopBits) {
  for (uint32_t v = 0; v < 256; v += 3) {
    const uint32_t c = 0x12000000u | (v << 16) | (((v * 7) & 0xFF) << 8) | ((v * 13) & 0xFF);
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    const uint32_t p565 = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    const uint32_t p555 = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    EXPECT_EQ(Kovra::SpreadArgb565(c), Kovra::Spread(p565, Q565)) << std::hex << c;
    EXPECT_EQ(Kovra::SpreadArgb555(c), Kovra::Spread(p555, Q555)) << std::hex << c;
  }
}

// ---- Worked values ---------------------------------------------------------------

TEST(SurfaceArithmeticTest, WorkedValues) {
  const DisplayChannels ch565 = DisplayChannels::FromMasks(k565.r, k565.g, k565.b);
  const TintValues grey128 = TintValues::Of(Color(128, 128, 128, 255));
  const TintValues half = TintValues::Of(Color(255, 255, 255, 128));
  const uint32_t white565 =
      Kovra::NativeFillColor(Color(255, 255, 255, 255), k565.r, k565.g, k565.b, true);
  struct Case {
    std::string what;
    uint32_t got, want, keep;  // keep: the bits a surface of that depth stores
  };
  const Case cases[] = {
      {"565 alpha blend", ops::AlphaBlendSpread(0xFFFF, 0x80008000, Q565), 0xFBEF, 0xFFFF},
      {"32 alpha blend", ops::AlphaBlend32(0x00FFFFFF, 0x80804000), 0x80FFBF7F, 0xFFFFFFFF},
      {"565 direct blend opaque white", ops::DirectBlendSpread(0, 0xFFFFFFFF, Q565), 0xF7BE,
       0xFFFF},
      {"565 direct blend half black", ops::DirectBlendSpread(0xFFFF, 0x80000000, Q565), 0x7BEF,
       0xFFFF},
      {"32 direct blend opaque white", ops::DirectBlend32(0, 0xFFFFFFFF), 0x00FEFEFE, 0xFFFFFFFF},
      {"32 direct blend half black", ops::DirectBlend32(0x00FFFFFF, 0x80000000), 0x007F7F7F,
       0xFFFFFFFF},
      {"565 tinted copy", ops::TintedCopyGreySpread(0xFF00FFFF, grey128.r, Q565), 0x7BEF, 0xFFFF},
      {"565 tinted blend", ops::TintedBlendGreySpread(0, 0xFF00FFFF, half.r, half.alpha, Q565),
       0x7BEF, 0xFFFF},
      {"565 saturating add", ops::SaturatingAdd(0xF800, 0x8410, ch565), 0xFC10, 0xFFFF},
      {"565 channel product", ops::ChannelProduct(0xFFFF, 0xFFFF, ch565), 0xF7DE, 0xFFFF},
      {"565 white fill colour", white565, 0xF7DE, 0xFFFF},
      {"565 coverage 255", ops::CoverageBlend(0, white565, 255, 255, k565.r, k565.g, k565.b),
       0xEFBD, 0xFFFF},
      {"565 coverage 127", ops::CoverageBlend(0, white565, 127, 255, k565.r, k565.g, k565.b),
       0x73CE, 0xFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got & c.keep, c.want) << c.what << ": got 0x" << std::hex << c.got;
  }
  EXPECT_TRUE(grey128.grey);
  EXPECT_FALSE(grey128.white);
  EXPECT_EQ(half.r, 128u);
}

// ---- Display channels ---------------------------------------------------------

TEST(DisplayChannelsTest, ShiftsBitCountsAndTablesFromMasks) {
  const DisplayChannels c = DisplayChannels::FromMasks(k565.r, k565.g, k565.b);
  ASSERT_TRUE(c.valid);
  EXPECT_TRUE(c.standardOrder);
  EXPECT_EQ(c.red.shift, 11u);
  EXPECT_EQ(c.green.shift, 5u);
  EXPECT_EQ(c.blue.shift, 0u);
  EXPECT_EQ(c.red.bits, 5u);
  EXPECT_EQ(c.green.bits, 6u);
  EXPECT_EQ(c.blue.bits, 5u);
  // 2 x (2^n - 1) + 1 entries, entry i = min(i, 2^n - 1).
  for (uint32_t i = 0; i <= 62; ++i) EXPECT_EQ(c.red.saturate[i], i < 31 ? i : 31u) << i;
  for (uint32_t i = 0; i <= 126; ++i) EXPECT_EQ(c.green.saturate[i], i < 63 ? i : 63u) << i;

  const DisplayChannels bgr = DisplayChannels::FromMasks(0x0000FF, 0x00FF00, 0xFF0000);
  EXPECT_TRUE(bgr.valid);
  EXPECT_FALSE(bgr.standardOrder);
  EXPECT_EQ(bgr.blue.shift, 16u);
}

// Masks the tables cannot serve (empty, wider than 8 bits, split) mark the
// record unusable instead of indexing past a table.
TEST(DisplayChannelsTest, UnusableMasksAreMarked) {
  const Masks bad[] = {{0, 0x07E0, 0x1F}, {0xFFF00000, 0xFF00, 0xFF}, {0xF800, 0x0660, 0x1F}};
  for (const Masks& m : bad) {
    EXPECT_FALSE(DisplayChannels::FromMasks(m.r, m.g, m.b).valid) << std::hex << m.r << " " << m.g;
  }
  EXPECT_EQ(Kovra::SaturationTable(0), nullptr);
  EXPECT_EQ(Kovra::SaturationTable(9), nullptr);
}

// ---- Tints -------------------------------------------------------------------------

TEST(TintValuesTest, ChannelTimesAlphaTruncated) {
  struct Case {
    Color color;
    uint32_t r, g, b;
    bool white, grey;
  };
  const Case cases[] = {
      {Color(255, 255, 255, 255), 255, 255, 255, true, true},
      {Color(255, 255, 255, 254), 254, 254, 254, false, true},
      {Color(255, 0, 0, 128), 128, 0, 0, false, false},
      {Color(100, 100, 101, 255), 100, 100, 101, false, false},
      {Color(10, 20, 30, 100), 3, 7, 11, false, false},
      // Channels outside 0..255 are held to it.
      {Color(300, -5, 255, 999), 255, 0, 255, false, false},
  };
  for (const Case& c : cases) {
    const TintValues k = TintValues::Of(c.color);
    EXPECT_EQ(k.r, c.r);
    EXPECT_EQ(k.g, c.g);
    EXPECT_EQ(k.b, c.b);
    EXPECT_EQ(k.white, c.white);
    EXPECT_EQ(k.grey, c.grey);
    EXPECT_LE(k.alpha, 255u);
  }
}

TEST(TintValuesTest, NativeFillColourPerFormat) {
  const Color white(255, 255, 255, 255);
  EXPECT_EQ(Kovra::NativeFillColor(white, k565.r, k565.g, k565.b, true), 0xF7DEu);
  EXPECT_EQ(Kovra::NativeFillColor(white, k555.r, k555.g, k555.b, true), 0x7BDEu);
  EXPECT_EQ(Kovra::NativeFillColor(white, k888.r, k888.g, k888.b, false), 0x00FEFEFEu);
  EXPECT_EQ(Kovra::NativeFillColor(Color(0, 0, 0, 255), k888.r, k888.g, k888.b, false), 0u);
}

// ---- Operations against per-channel formulas --------------------------------------

uint32_t Field(uint32_t v, uint32_t mask) { return (v & mask) >> Kovra::MaskShift(mask); }

// A transparent, black source (S = 0, alpha 0) leaves every pixel as it was;
// an opaque source replaces it.
TEST(SurfaceArithmeticTest, AlphaBlendEndPoints) {
  for (uint32_t d = 0; d < 0x10000; ++d) {
    ASSERT_EQ(ops::AlphaBlendSpread(d, 0, Q565) & 0xFFFF, d);
    ASSERT_EQ(ops::AlphaBlendSpread(d, 0, Q555) & 0x7FFF, d & 0x7FFF);
    ASSERT_EQ(ops::AlphaBlendMasked(d, 0, k565.r, k565.g, k565.b) & 0xFFFF, d);
    ASSERT_EQ(ops::AlphaBlendSpread(d, 0xFF001234, Q565) & 0xFFFF, 0x1234u);
  }
  EXPECT_EQ(ops::AlphaBlend32(0x00ABCDEF, 0), 0x00ABCDEFu);
  EXPECT_EQ(ops::AlphaBlend32(0x00ABCDEF, 0xFF123456), 0xFF123456u);
}

// The spread blend equals the masked one with the weight cut to 5 bits.
TEST(SurfaceArithmeticTest, SpreadBlendIsTheMaskedBlendAtFiveBitWeight) {
  for (uint32_t d = 0; d < 0x10000; d += 37) {
    for (uint32_t a = 0; a < 256; a += 5) {
      const uint32_t w = (256 - a) >> 3;
      auto channel = [&](uint32_t mask) { return (((d & mask) * w) >> 5) & mask; };
      const uint32_t want565 = channel(k565.r) | channel(k565.g) | channel(k565.b);
      ASSERT_EQ(ops::AlphaBlendSpread(d, a << 24, Q565) & 0xFFFF, want565) << d << " " << a;
      const uint32_t want555 = channel(k555.r) | channel(k555.g) | channel(k555.b);
      ASSERT_EQ(ops::AlphaBlendSpread(d, a << 24, Q555) & 0xFFFF, want555) << d << " " << a;
    }
  }
}

TEST(SurfaceArithmeticTest, SaturatingAddAndProductPerChannel) {
  for (const Masks& m : {k565, k555, k888}) {
    const DisplayChannels ch = DisplayChannels::FromMasks(m.r, m.g, m.b);
    ASSERT_TRUE(ch.valid);
    const TintValues k = TintValues::Of(Color(200, 100, 50, 255));
    for (uint32_t i = 0; i < 3000; ++i) {
      const uint32_t d = (i * 2654435761u) & (m.r | m.g | m.b);
      const uint32_t s = (i * 40503u + 12345u) & (m.r | m.g | m.b);
      uint32_t add = 0, tinted = 0, product = 0;
      for (uint32_t mask : {m.r, m.g, m.b}) {
        const uint32_t top = mask >> Kovra::MaskShift(mask);
        const uint32_t bits = Kovra::MaskBitCount(mask);
        const uint32_t dk = Field(d, mask), sk = Field(s, mask);
        const uint32_t tint = mask == m.r ? k.r : mask == m.g ? k.g : k.b;
        add |= std::min(dk + sk, top) << Kovra::MaskShift(mask);
        tinted |= std::min(dk + (sk * tint >> 8), top) << Kovra::MaskShift(mask);
        product |= ((dk * sk) >> bits) << Kovra::MaskShift(mask);
      }
      ASSERT_EQ(ops::SaturatingAdd(d, s, ch), add);
      ASSERT_EQ(ops::SaturatingAddTinted(d, s, ch, k), tinted);
      ASSERT_EQ(ops::ChannelProduct(d, s, ch), product);
    }
  }
}

// An opaque grey tint of 255 keeps a 32-bit pixel's channels 255/256 of the
// way; the masked tinted copy with an equal tint gives the same colour.
TEST(SurfaceArithmeticTest, GreyAndMaskedTintsAgree) {
  const TintValues k = TintValues::Of(Color(90, 90, 90, 255));
  for (uint32_t s = 0xFF000000; s < 0xFF000000 + 0x1000000; s += 0x10101) {
    const uint32_t grey = ops::TintedCopyGrey32(s, k.r);
    ASSERT_EQ(grey, ops::TintedCopyMasked(s, k, k888.r, k888.g, k888.b)) << std::hex << s;
    const uint32_t d = ~s & 0xFFFFFF;
    ASSERT_EQ(ops::TintedBlendGrey32(d, s, k.r, k.alpha),
              ops::TintedBlendMasked(d, s, k, k888.r, k888.g, k888.b))
        << std::hex << s;
  }
}

// With alpha 0 every direct blend leaves the colour (a 32-bit top byte
// becomes 0); an opaque source falls a step short in the masked forms too.
TEST(SurfaceArithmeticTest, DirectBlendEndPoints) {
  for (uint32_t d = 0; d < 0x10000; d += 7) {
    ASSERT_EQ(ops::DirectBlendSpread(d, 0x00FFFFFF, Q565) & 0xFFFF, d);
    ASSERT_EQ(ops::DirectBlendMasked16(d, 0x00FFFFFF, k565.r, k565.g, k565.b), d);
  }
  EXPECT_EQ(ops::DirectBlend32(0x44ABCDEF, 0x00123456), 0x00ABCDEFu);
  EXPECT_EQ(ops::DirectBlendMasked32(0x44ABCDEF, 0x00123456, k888.r, k888.g, k888.b), 0x00ABCDEFu);
  EXPECT_EQ(ops::DirectBlendMasked16(0, 0xFFFFFFFF, k565.r, k565.g, k565.b), 0xF7DEu);
  EXPECT_EQ(ops::DirectBlendMasked32(0, 0xFFFFFFFF, k888.r, k888.g, k888.b), 0x00FDFDFDu);
}

TEST(SurfaceArithmeticTest, CoverageZeroAndFull) {
  const uint32_t c = Kovra::NativeFillColor(Color(255, 0, 0, 255), k888.r, k888.g, k888.b, false);
  // Coverage 0 still gives the colour a weight of 1/256: t = (1 x 255) >> 8 = 0.
  EXPECT_EQ(ops::CoverageBlend(0x00336699, c, 0, 255, k888.r, k888.g, k888.b), 0x00336699u);
  EXPECT_EQ(ops::CoverageBlend(0x00000000, c, 255, 255, k888.r, k888.g, k888.b), 0x00FD0000u);
  // Colour alpha 0 never shows.
  EXPECT_EQ(ops::CoverageBlend(0x00336699, c, 255, 0, k888.r, k888.g, k888.b), 0x00336699u);
}

}  // namespace
