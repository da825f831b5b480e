// The rotated blit into memory images: the edge behaviour at angle 0, the
// bilinear weights, both draw modes with and without a colour, the quarter
// turn, the bounds routine, and bad positions, angles and rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/MemoryImage.h"

#include "blit_test_support.h"
#include "reference_model.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace rotate_test {

namespace {

using Kovra::Color;
using Kovra::DoubleRect;
using Kovra::MemoryImage;
using Kovra::Rect;

constexpr uint32_t kSentinel = 0x5A123456;

using blit_test::Argb;
using blit_test::Blue;
using blit_test::Green;
using blit_test::Red;
using blit_test::TestImage;

// A 4 x 3 source of opaque, all different pixels.
std::vector<uint32_t> OpaqueSource() {
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < 12; ++i) words.push_back(Argb(255, 255 - i * 20, i * 20, 100 + i));
  return words;
}

uint32_t Darken254(uint32_t p) {
  return Argb(255, (Red(p) * 254) >> 8, (Green(p) * 254) >> 8, (Blue(p) * 254) >> 8);
}

// ---- Angle 0 --------------------------------------------------------------

TEST(BlitRotated, AngleZeroLeavesOutFirstAndLastColumnAndLastRow) {
  const auto words = OpaqueSource();
  TestImage src(4, 3, words);
  // The destination's alpha does not matter to an opaque neighbourhood.
  for (uint32_t before : {kSentinel, 0u, Argb(255, 1, 2, 3)}) {
    TestImage dst(8, 6, before);
    dst.BlitRotated(&src, 2, 1, Rect(0, 0, 4, 3), Rect(0, 0, 8, 6), Color::White, 0, 0.0, 0, 0);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        // Columns x + 1 .. x + w - 2, rows y .. y + h - 2, one source pixel
        // each at coverage 254.
        const bool written = x >= 3 && x <= 4 && y >= 1 && y <= 2;
        const uint32_t expected =
            written ? Darken254(words[static_cast<size_t>((y - 1) * 4 + (x - 2))]) : before;
        EXPECT_EQ(dst.At(x, y), expected) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(Darken254(0xFFFFFFFF), Argb(255, 253, 253, 253));
}

TEST(BlitRotated, HalfPixelPositionBlendsNeighboursEqually) {
  const uint32_t a = Argb(255, 200, 0, 10);
  const uint32_t b = Argb(255, 100, 50, 30);
  TestImage src(4, 2, {a, b, a, b, a, b, a, b});
  TestImage dst(8, 4, kSentinel);
  dst.BlitRotated(&src, 2.5f, 1, Rect(0, 0, 4, 2), Rect(0, 0, 8, 4), Color::White, 0, 0.0, 0, 0);
  // Column trunc(2.5) is skipped; the next w - 1 columns take two taps of
  // weight 127 each: (sum * 127) >> 8.
  auto mix = [](uint32_t p, uint32_t q) {
    return Argb(255, ((Red(p) + Red(q)) * 127) >> 8, ((Green(p) + Green(q)) * 127) >> 8,
                ((Blue(p) + Blue(q)) * 127) >> 8);
  };
  const std::vector<uint32_t> row1 = {kSentinel, kSentinel, kSentinel, mix(a, b),
                                      mix(b, a), mix(a, b), kSentinel, kSentinel};
  const auto pixels = dst.Pixels();
  EXPECT_EQ(std::vector<uint32_t>(pixels.begin() + 8, pixels.begin() + 16), row1);
  EXPECT_EQ(mix(a, b), Argb(255, 148, 24, 19));
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(dst.At(x, 0), kSentinel);
    EXPECT_EQ(dst.At(x, 2), kSentinel);
  }
}

// ---- Blending ---------------------------------------------------------------

struct BlendCase {
  const char* name;
  uint32_t source;  // one pixel of a 3 x 2 source; its neighbours have alpha 0
  uint32_t before;
  Color color;
  int drawMode;
  uint32_t after;
};

class RotatedBlend : public testing::TestWithParam<BlendCase> {};

TEST_P(RotatedBlend, GivesExactPixel) {
  const BlendCase& c = GetParam();
  // Drawn at angle 0 the pixel at (0, 0) lands on (x, y) with fx = fy = 1:
  // one tap of weight (alpha * 65534) >> 16; column 1 is then the first drawn.
  TestImage src(3, 2, {0u, c.source, 0u, 0u, 0u, 0u});
  TestImage dst(3, 2, c.before);
  dst.BlitRotated(&src, 0, 0, Rect(0, 0, 3, 2), Rect(0, 0, 3, 2), c.color, c.drawMode, 0.0, 0, 0);
  EXPECT_EQ(dst.At(1, 0), c.after) << std::hex << dst.At(1, 0);
  EXPECT_EQ(dst.At(0, 0), c.before);
  EXPECT_EQ(dst.At(1, 1), c.before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RotatedBlend,
    testing::Values(
        // Coverage 128 onto alpha 0: outA 128, the colour kept undarkened.
        BlendCase{"HalfCoverageOntoTransparent", Argb(129, 200, 100, 50), 0u, Color::White, 0,
                  Argb(127, 200, 100, 50)},
        BlendCase{"HalfCoverageOntoHalfAlpha", Argb(129, 200, 100, 50), Argb(128, 80, 60, 40),
                  Color::White, 0, Argb(191, 160, 86, 46)},
        // The opaque branch replaces whatever was there.
        BlendCase{"OpaqueReplaces", Argb(255, 255, 0, 100), Argb(3, 9, 9, 9), Color::White, 0,
                  Argb(255, 253, 0, 99)},
        // Alpha 254 of the colour takes the modulated loop: weight 252.
        BlendCase{"AlmostWhiteIsModulated", Argb(255, 255, 0, 100), Argb(3, 9, 9, 9),
                  Color(255, 255, 255, 254), 0, Argb(255, 251, 0, 98)},
        BlendCase{"ModulatedColour", Argb(255, 200, 200, 200), 0u, Color(128, 64, 255, 128), 0,
                  Argb(126, 98, 50, 199)},
        BlendCase{"ColourAlphaZero", Argb(255, 200, 200, 200), Argb(50, 1, 2, 3),
                  Color(255, 0, 0, 0), 0, Argb(50, 1, 2, 3)},
        // Additive keeps the alpha byte and saturates through the clamp table.
        BlendCase{"AdditiveWhite", Argb(255, 255, 100, 1), Argb(77, 10, 20, 30), Color::White, 1,
                  Argb(77, 255, 119, 30)},
        BlendCase{"AdditiveModeTwo", Argb(255, 255, 100, 1), Argb(77, 10, 20, 30), Color::White, 2,
                  Argb(77, 255, 119, 30)},
        BlendCase{"AdditiveModulated", Argb(255, 200, 200, 200), Argb(77, 10, 20, 30),
                  Color(128, 64, 255, 128), 1, Argb(77, 59, 44, 129)},
        // Out-of-range colour channels stay inside the clamp table.
        BlendCase{"AdditiveOversizedColour", Argb(255, 200, 200, 200), Argb(77, 10, 20, 30),
                  Color(5000, -7, 255, 99999), 1, Argb(77, 207, 20, 227)}),
    [](const testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

TEST(BlitRotated, TransparentNeighbourhoodLeavesDestinationInEveryMode) {
  TestImage src(4, 4, Argb(0, 255, 255, 255));
  for (int mode : {0, 1}) {
    for (const Color& color : {Color::White, Color(10, 20, 30, 40)}) {
      TestImage dst(6, 6, kSentinel);
      dst.BlitRotated(&src, 1.3f, 0.7f, Rect(0, 0, 4, 4), Rect(0, 0, 6, 6), color, mode, 0.4, 2, 2);
      EXPECT_EQ(dst.Pixels(), std::vector<uint32_t>(36, kSentinel));
    }
  }
}

TEST(BlitRotated, PaletteSourceGivesTheSameAsArgb) {
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < 36; ++i) words.push_back(Argb(i * 7, i * 5, 255 - i, i * 3 % 256));
  TestImage argb(6, 6, words);
  TestImage palette(6, 6, words);
  ASSERT_TRUE(palette.Palletize());
  for (int mode : {0, 1}) {
    for (const Color& color : {Color::White, Color(200, 100, 50, 180)}) {
      TestImage a(12, 12, Argb(90, 30, 60, 90));
      TestImage b(12, 12, Argb(90, 30, 60, 90));
      a.BlitRotated(&argb, 2.25f, 3.5f, Rect(0, 0, 6, 6), Rect(0, 0, 12, 12), color, mode, 0.7, 3,
                    3);
      b.BlitRotated(&palette, 2.25f, 3.5f, Rect(0, 0, 6, 6), Rect(0, 0, 12, 12), color, mode, 0.7,
                    3, 3);
      EXPECT_EQ(a.Pixels(), b.Pixels());
    }
  }
}

// Unturned at whole-pixel positions the blit samples one source pixel per
// destination pixel; it must give the pixels of the general bilinear rule,
// here the per-pixel model's: odd sizes, a source rectangle inside a larger
// picture, positions cut by the destination's edges and by the clip, every
// alpha class in the source and the destination, white, faded, grey and
// colour tints, both draw modes. Half-pixel and quarter-pixel positions and
// a tiny angle (which still steps one source pixel per column) take part as
// well, so that the rows that cannot take the shortcut are held to the same.
TEST(BlitRotated, AngleZeroMatchesTheGeneralRule) {
  std::mt19937 rng(83);
  auto alpha = [&rng] { return blit_test::RandomAlpha(rng); };
  constexpr int kSw = 17, kSh = 11, kDw = 23, kDh = 19;
  refmodel::RImage srcModel(kSw, kSh);
  for (auto& p : srcModel.px) p = alpha() << 24 | (rng() & 0xFFFFFF);
  TestImage src(kSw, kSh, srcModel.px);
  struct Place {
    const char* name;
    float x, y;
    Rect srcRect;
    Rect clip;
    double angle;
  };
  const Place places[] = {
      {"inside", 3, 2, Rect(0, 0, kSw, kSh), Rect(0, 0, kDw, kDh), 0.0},
      {"part of the source", 5, 4, Rect(2, 1, 9, 7), Rect(0, 0, kDw, kDh), 0.0},
      {"cut left and top", -4, -3, Rect(1, 2, 13, 9), Rect(0, 0, kDw, kDh), 0.0},
      {"cut right and bottom", 15, 12, Rect(0, 0, kSw, kSh), Rect(0, 0, kDw, kDh), 0.0},
      {"cut by the clip", 2, 1, Rect(0, 0, kSw, kSh), Rect(5, 3, 7, 5), 0.0},
      {"one column", 4, 4, Rect(3, 3, 3, 3), Rect(0, 0, kDw, kDh), 0.0},
      {"half pixel across", 3.5f, 2, Rect(0, 0, kSw, kSh), Rect(0, 0, kDw, kDh), 0.0},
      {"quarter pixel down", 3, 2.25f, Rect(0, 0, kSw, kSh), Rect(0, 0, kDw, kDh), 0.0},
      {"tiny angle", 3, 2, Rect(0, 0, kSw, kSh), Rect(0, 0, kDw, kDh), 1e-9},
  };
  const Color tints[] = {Color::White, Color(255, 255, 255, 200), Color(255, 255, 255, 1),
                         Color(90, 90, 90, 255), Color(200, 60, 255, 128)};
  for (const Place& at : places) {
    for (const Color& tint : tints) {
      for (int mode : {0, 1}) {
        for (int destKind = 0; destKind < 3; ++destKind) {
          refmodel::RImage want(kDw, kDh);
          for (auto& p : want.px) {
            const uint32_t a = destKind == 0 ? 255 : destKind == 1 ? alpha() : 0;
            p = a << 24 | (rng() & 0xFFFFFF);
          }
          TestImage dst(kDw, kDh, want.px);
          const float cx = static_cast<float>(at.srcRect.width / 2);
          const float cy = static_cast<float>(at.srcRect.height / 2);
          dst.BlitRotated(&src, at.x, at.y, at.srcRect, at.clip, tint, mode, at.angle, cx, cy);
          refmodel::BlitRotated(
              want, srcModel, at.x, at.y,
              refmodel::RRect{at.srcRect.x, at.srcRect.y, at.srcRect.width, at.srcRect.height},
              refmodel::RRect{at.clip.x, at.clip.y, at.clip.width, at.clip.height},
              refmodel::RColor{tint.red, tint.green, tint.blue, tint.alpha}, mode, at.angle, cx,
              cy);
          const std::vector<uint32_t> got = dst.Pixels();
          for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], want.px[i])
                << at.name << ", tint " << tint.red << "," << tint.green << "," << tint.blue << " a"
                << tint.alpha << ", mode " << mode << ", destination kind " << destKind
                << ", pixel " << i % kDw << "," << i / kDw;
          }
        }
      }
    }
  }
}

// ---- Geometry ---------------------------------------------------------------

TEST(BlitRotated, QuarterTurnIsCounterClockwise) {
  // Quadrants of an 8 x 8 source: red top left, green top right, blue bottom
  // left, white bottom right.
  const uint32_t red = Argb(255, 255, 0, 0);
  const uint32_t green = Argb(255, 0, 255, 0);
  const uint32_t blue = Argb(255, 0, 0, 255);
  const uint32_t white = 0xFFFFFFFF;
  std::vector<uint32_t> words(64);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      words[static_cast<size_t>(y * 8 + x)] =
          y < 4 ? (x < 4 ? red : green) : (x < 4 ? blue : white);
    }
  }
  TestImage src(8, 8, words);
  TestImage dst(24, 24, 0u);
  // Centre (4, 4) lands on (14, 14). Destination (X, Y) reads source
  // (18 - Y, X - 10): each destination row reads one source column, the
  // top edge shows on the left and the left edge at the bottom. The source's
  // top row and left column fall outside the span limits.
  dst.BlitRotated(&src, 10, 10, Rect(0, 0, 8, 8), Rect(0, 0, 24, 24), Color::White, 0,
                  std::numbers::pi / 2, 4, 4);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      uint32_t expected = 0;
      if (x >= 11 && x <= 16 && y >= 12 && y <= 17) {
        expected = Darken254(y <= 14 ? (x <= 13 ? green : white) : (x <= 13 ? red : blue));
      }
      EXPECT_EQ(dst.At(x, y), expected) << x << "," << y;
    }
  }
}

TEST(GetRotatedBounds, BoxOfTheTurnedRectangleInsideTheClip) {
  DoubleRect box;
  ASSERT_TRUE(
      MemoryImage::GetRotatedBounds(5, 6, Rect(0, 0, 4, 3), Rect(0, 0, 100, 100), 0.0, box, 0, 0));
  EXPECT_EQ(box, DoubleRect(5, 6, 4, 3));
  ASSERT_TRUE(
      MemoryImage::GetRotatedBounds(5, 6, Rect(0, 0, 4, 3), Rect(0, 0, 7, 100), 0.0, box, 0, 0));
  EXPECT_EQ(box, DoubleRect(5, 6, 2, 3));
  // A quarter turn about the centre swaps the extents.
  ASSERT_TRUE(MemoryImage::GetRotatedBounds(10, 10, Rect(0, 0, 4, 2), Rect(0, 0, 100, 100),
                                            std::numbers::pi / 2, box, 2, 1));
  EXPECT_NEAR(box.x, 11, 1e-5);
  EXPECT_NEAR(box.y, 9, 1e-5);
  EXPECT_NEAR(box.width, 2, 1e-5);
  EXPECT_NEAR(box.height, 4, 1e-5);
  // Outside the clip: false, box untouched.
  box = DoubleRect(1, 2, 3, 4);
  EXPECT_FALSE(
      MemoryImage::GetRotatedBounds(50, 50, Rect(0, 0, 4, 3), Rect(0, 0, 10, 10), 0.3, box, 0, 0));
  EXPECT_EQ(box, DoubleRect(1, 2, 3, 4));
}

TEST(BlitRotated, OutsideTheClipWritesNothingAndKeepsTables) {
  TestImage src(4, 4, Argb(255, 1, 2, 3));
  TestImage dst(8, 8, kSentinel);
  ASSERT_NE(dst.GetRLAlphaData(), nullptr);
  const int changes = dst.bitsChangedCount;
  dst.BlitRotated(&src, 20, 20, Rect(0, 0, 4, 4), Rect(0, 0, 8, 8), Color::White, 0, 0.5, 2, 2);
  EXPECT_EQ(dst.bitsChangedCount, changes);
  EXPECT_NE(dst.rlAlphaData, nullptr);
  EXPECT_EQ(dst.Pixels(), std::vector<uint32_t>(64, kSentinel));
}

TEST(BlitRotated, NarrowSourceWritesNothingButCountsAsAChange) {
  TestImage src(4, 4, Argb(255, 1, 2, 3));
  for (const Rect& narrow : {Rect(0, 0, 1, 4), Rect(0, 0, 4, 1)}) {
    TestImage dst(8, 8, kSentinel);
    const int changes = dst.bitsChangedCount;
    dst.BlitRotated(&src, 2, 2, narrow, Rect(0, 0, 8, 8), Color::White, 0, 0.3, 0, 0);
    EXPECT_EQ(dst.Pixels(), std::vector<uint32_t>(64, kSentinel));
    EXPECT_EQ(dst.bitsChangedCount, changes + 1);
  }
}

TEST(BlitSubpixel, IsTheRotatedBlitAtAngleZero) {
  const auto words = OpaqueSource();
  TestImage src(4, 3, words);
  TestImage viaSubpixel(9, 7, kSentinel);
  TestImage viaRotated(9, 7, kSentinel);
  viaSubpixel.BlitSubpixel(&src, 1.75f, 2.25f, Rect(0, 0, 4, 3), Rect(0, 0, 9, 7),
                           Color(200, 150, 100, 250), 0);
  viaRotated.BlitRotated(&src, 1.75f, 2.25f, Rect(0, 0, 4, 3), Rect(0, 0, 9, 7),
                         Color(200, 150, 100, 250), 0, 0.0, 0, 0);
  EXPECT_EQ(viaSubpixel.Pixels(), viaRotated.Pixels());
}

// ---- Bad input --------------------------------------------------------------

TEST(BlitRotatedBadInput, ClipOutsideTheDestinationWritesOnlyInside) {
  TestImage src(6, 6, 0xFFFFFFFF);
  // A write past the pixels would hit the guard word (and trip
  // AddressSanitizer).
  TestImage dst(5, 4, 0u);
  dst.BlitRotated(&src, -3, -3, Rect(0, 0, 6, 6), Rect(-100, -100, 300, 300), Color::White, 0, 0.25,
                  3, 3);
  dst.BlitRotated(&src, 2, 1, Rect(0, 0, 6, 6), Rect(-100, -100, 300, 300), Color::White, 1, 2.0, 3,
                  3);
  EXPECT_EQ(dst.GetBits()[5 * 4], MemoryImage::kGuardWord);
  int written = 0;
  for (uint32_t p : dst.Pixels()) written += p != 0;
  EXPECT_GT(written, 0);
}

TEST(BlitRotatedBadInput, NonNumbersAndHugeValuesDrawNothingAndEnd) {
  TestImage src(4, 4, Argb(255, 9, 9, 9));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float x, y;
    double angle;
    float cx, cy;
  } cases[] = {
      {nan, 1, 0.2, 0, 0},
      {1, nan, 0.2, 0, 0},
      {1, 1, std::nan(""), 0, 0},
      {1, 1, 0.2, nan, 0},
      {1, 1, 0.2, 0, inf},
      {inf, 1, 0.2, 0, 0},
      {-inf, -inf, 0, 0, 0},
      {1e30f, 1e30f, 0.2, 0, 0},
      {-1e30f, 2, 0.2, 0, 0},
      {2, 2, 1e300, 1e30f, -1e30f},
      {3e38f, 3e38f, 0, 3e38f, 3e38f},
  };
  for (const auto& c : cases) {
    TestImage dst(8, 8, kSentinel);
    dst.BlitRotated(&src, c.x, c.y, Rect(0, 0, 4, 4), Rect(0, 0, 8, 8), Color::White, 0, c.angle,
                    c.cx, c.cy);
    EXPECT_EQ(dst.Pixels(), std::vector<uint32_t>(64, kSentinel)) << c.x << " " << c.angle;
  }
  // A huge angle is still an angle.
  TestImage dst(8, 8, 0u);
  dst.BlitRotated(&src, 2, 2, Rect(0, 0, 4, 4), Rect(0, 0, 8, 8), Color::White, 0, 1e12, 2, 2);
  EXPECT_EQ(dst.GetBits()[64], MemoryImage::kGuardWord);
}

// A source rectangle reaching outside the source is cut to it; the part
// left keeps its place, so the result is the in-range draw.
TEST(BlitRotatedBadInput, SourceOutsideTheImageIsClippedInPlace) {
  const auto words = OpaqueSource();
  TestImage src(4, 3, words);
  for (int mode : {0, 1}) {
    TestImage expected(10, 10, kSentinel);
    expected.BlitRotated(&src, 3, 4, Rect(0, 0, 4, 3), Rect(0, 0, 10, 10), Color::White, mode, 0.0,
                         0, 0);
    TestImage clipped(10, 10, kSentinel);
    clipped.BlitRotated(&src, 1, 2, Rect(-2, -2, 9, 9), Rect(0, 0, 10, 10), Color::White, mode, 0.0,
                        2, 2);
    EXPECT_EQ(clipped.Pixels(), expected.Pixels());
  }
  // Entirely outside: nothing.
  TestImage dst(10, 10, kSentinel);
  dst.BlitRotated(&src, 1, 1, Rect(10, 10, 4, 4), Rect(0, 0, 10, 10), Color::White, 0, 0.3, 0, 0);
  dst.BlitRotated(&src, 1, 1, Rect(0, 0, -4, 4), Rect(0, 0, 10, 10), Color::White, 0, 0.3, 0, 0);
  EXPECT_EQ(dst.Pixels(), std::vector<uint32_t>(100, kSentinel));
}

TEST(BlitRotatedBadInput, LinkViewReadsOnlyInsideItsTarget) {
  TestImage target(4, 4, 0xFFFFFFFF);
  MemoryImage view(nullptr);
  view.SetLink(&target, Rect(2, 2, 6, 6));  // reaches past the target
  TestImage dst(12, 12, 0u);
  dst.BlitRotated(&view, 0, 0, Rect(0, 0, 6, 6), Rect(0, 0, 12, 12), Color::White, 0, 0.0, 0, 0);
  // Only the target's 2 x 2 corner remains, and a 2 x 2 rectangle draws
  // nothing at angle 0 (w - 2 = 0 columns).
  EXPECT_EQ(dst.Pixels(), std::vector<uint32_t>(144, 0u));
  view.SetLink(&target, Rect(-1, -1, 4, 4));
  dst.BlitRotated(&view, 0, 0, Rect(0, 0, 4, 4), Rect(0, 0, 12, 12), Color::White, 0, 0.0, 0, 0);
  // Target rows and columns 0..2 remain, placed at (1, 1): column 2 of rows
  // 1 and 2 is written.
  int written = 0;
  for (uint32_t p : dst.Pixels()) written += p != 0;
  EXPECT_EQ(written, 2);
  EXPECT_EQ(dst.At(2, 1), Argb(255, 253, 253, 253));
  EXPECT_EQ(dst.At(2, 2), Argb(255, 253, 253, 253));
  view.linkTarget = nullptr;  // the view took no reference
}

// Random placements of a rectangle inside a larger source whose outside
// is opaque red: no red may reach the destination.
TEST(BlitRotatedBadInput, NeverSamplesOutsideTheSourceRectangle) {
  const int W = 12;
  const int H = 10;
  const Rect inner(3, 2, 6, 5);
  std::vector<uint32_t> words(static_cast<size_t>(W * H), Argb(255, 255, 0, 0));
  for (int y = inner.y; y < inner.y + inner.height; ++y) {
    for (int x = inner.x; x < inner.x + inner.width; ++x) {
      words[static_cast<size_t>(y * W + x)] = Argb(255, 0, 255, 0);
    }
  }
  TestImage src(W, H, words);
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> angle(-10.0, 10.0);
  std::uniform_real_distribution<float> pos(-8.0f, 24.0f);
  std::uniform_real_distribution<float> centre(-4.0f, 10.0f);
  for (int i = 0; i < 3000; ++i) {
    TestImage dst(20, 20, 0u);
    const double a = i % 7 == 0 ? std::numbers::pi / 2 * (i % 4) : angle(random);
    dst.BlitRotated(&src, pos(random), pos(random), inner, Rect(0, 0, 20, 20), Color::White, i % 2,
                    a, centre(random), centre(random));
    for (uint32_t p : dst.Pixels()) {
      ASSERT_EQ(Red(p), 0u) << "iteration " << i << " angle " << a;
    }
  }
}

}  // namespace

}  // namespace rotate_test
