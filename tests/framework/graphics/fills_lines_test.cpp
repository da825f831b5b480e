// Fills and lines on small memory images, checked pixel by pixel against
// values worked out by hand from the blending and stepping rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "framework/graphics/MemoryImage.h"

namespace {

using Kovra::Color;
using Kovra::MemoryImage;
using Kovra::Rect;

// Pixels are 32-bit words with alpha in the top byte, then red, green and blue; a fill with
// Color(200, 100, 50, 255) reads back as 0xFFC86432.
constexpr uint32_t kBlack = 0xFF000000;

// px is gone once this returns, so the tests depend on the image holding its own pixels after
// SetBits.
std::unique_ptr<MemoryImage> MakeImage(int w, int h, uint32_t fill) {
  auto img = std::make_unique<MemoryImage>(nullptr);
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
  img->SetBits(px.data(), w, h, true);
  return img;
}

// Rows lie end to end without padding, so in an image 6 wide pixel (1, 2) is bits[13]. There is no
// range check: callers keep x and y inside the image. The casts come before the multiplication so
// that it is done in size_t.
uint32_t At(const MemoryImage& img, int x, int y) {
  return img.bits[static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)];
}

// The guard is the one word right after the last pixel, so bits must hold at least width * height
// + 1 words. A write past the right end of a middle row lands in the next row instead, and only
// the pixel comparison can catch that.
bool GuardIntact(const MemoryImage& img) {
  return img.bits[static_cast<size_t>(img.width) * static_cast<size_t>(img.height)] ==
         MemoryImage::kGuardWord;
}

// Every pixel of the image: those named in `expected` must hold their value,
// all others the background.
void ExpectPixels(const MemoryImage& img, uint32_t background,
                  const std::map<std::pair<int, int>, uint32_t>& expected) {
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      // The lookup runs from image to map, so an expected point outside the image is never visited
      // and cannot fail the test. Coordinates in the map must lie within the image.
      auto it = expected.find({x, y});
      const uint32_t want = it == expected.end() ? background : it->second;
      EXPECT_EQ(At(img, x, y), want) << "pixel (" << x << ", " << y << ")";
    }
  }
  EXPECT_TRUE(GuardIntact(img));
}

// A point listed twice collapses into one entry, and an empty list gives an empty map, which makes
// ExpectPixels demand an untouched background.
std::map<std::pair<int, int>, uint32_t> Lit(const std::vector<std::pair<int, int>>& points,
                                            uint32_t value) {
  std::map<std::pair<int, int>, uint32_t> m;
  for (const auto& p : points) m[p] = value;
  return m;
}

// ---- FillRect ---------------------------------------------------------------

struct FillCase {
  // Becomes the suffix of the generated test name, so googletest needs it unique and made of
  // letters, digits and underscores.
  const char* name;
  uint32_t dest;
  Color color;
  uint32_t expected;
};

class FillRectBlend : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillRectBlend, BlendsEveryPixelOfTheRectangleInBothModes) {
  const FillCase& c = GetParam();
  for (int mode : {0, 1}) {
    auto img = MakeImage(4, 3, c.dest);
    // Covers (1, 1) and (2, 1) only, which leaves untouched pixels on all four sides to show a
    // fill that runs one too far.
    img->FillRect(Rect(1, 1, 2, 1), c.color, mode);
    ExpectPixels(*img, c.dest, {{{1, 1}, c.expected}, {{2, 1}, c.expected}});
  }
}

// Each channel is (colour * k + dest * ik) >> 8 with ik = 256 - k, rounded down. Over the opaque
// pixel red is (200 * 128 + 16 * 128) >> 8 = 108 = 0x6C. Over the translucent one red is 255 * 51
// >> 8 = 50 = 0x32 and blue 255 * 205 >> 8 = 204 = 0xCC, under alpha 159 = 0x9F.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillRectBlend,
    ::testing::Values(
        // An opaque colour is written exactly.
        FillCase{"opaque", 0x80123456, Color(200, 100, 50, 255), 0xFFC86432},
        // Alpha 128 over a transparent pixel: outA 128, k = 128 * 255 / 128 = 255.
        FillCase{"half_over_transparent", 0x00000000, Color(200, 100, 50, 128), 0x80C76331},
        // Alpha 128 over an opaque pixel: outA 255, k = 128, ik = 128.
        FillCase{"half_over_opaque", 0xFF102030, Color(200, 100, 50, 128), 0xFF6C4231},
        // Alpha 0 keeps an opaque pixel and turns a transparent one into 0.
        FillCase{"zero_over_opaque", 0xFF102030, Color(200, 100, 50, 0), 0xFF102030},
        FillCase{"zero_over_transparent", 0x00FFFFFF, Color(200, 100, 50, 0), 0x00000000},
        // Over a translucent pixel: outA = 64 + 191 * 128 / 255 = 159, k = 205, ik = 51.
        FillCase{"half_over_translucent", 0x40FF0000, Color(0, 0, 255, 128), 0x9F3200CC}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillRect, ClipsToTheImageAndKeepsTheGuardWord) {
  struct Case {
    Rect r;
    std::vector<std::pair<int, int>> lit;
  };
  const uint32_t red = 0xFFFF0000;
  // The extreme rectangles probe the edge arithmetic. INT_MAX - 1 plus INT_MAX does not fit an
  // int, so a right edge summed in int would overflow. INT_MIN plus INT_MAX is -1, which ends left
  // of the image, while -100 plus INT_MAX ends far to its right and lights the whole of row 2.
  const std::vector<Case> cases = {
      {Rect(-2, -1, 4, 3), {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {Rect(3, 2, 10, 10), {{3, 2}}},
      {Rect(4, 0, 1, 1), {}},
      {Rect(0, 0, -3, 2), {}},
      {Rect(1, 1, 0, 5), {}},
      {Rect(std::numeric_limits<int>::max() - 1, 0, std::numeric_limits<int>::max(), 3), {}},
      {Rect(std::numeric_limits<int>::min(), 2, std::numeric_limits<int>::max(), 1), {}},
      {Rect(-100, 2, std::numeric_limits<int>::max(), 1), {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.r.x << "," << c.r.y << "," << c.r.width << "," << c.r.height);
    auto img = MakeImage(4, 3, kBlack);
    img->FillRect(c.r, Color(255, 0, 0), 0);
    ExpectPixels(*img, kBlack, Lit(c.lit, red));
    // Clears with the same rectangle on the image just filled, so the red pixels must turn to 0
    // and no others: both operations have to clip alike.
    img->ClearRect(c.r);
    ExpectPixels(*img, kBlack, Lit(c.lit, 0));
  }
}

TEST(FillRect, DegenerateImagesAreSafe) {
  // No SetBits call is made here, so the image has no pixels to draw on. Nothing is asserted; the
  // four calls only have to return.
  MemoryImage empty(nullptr);
  empty.FillRect(Rect(0, 0, 5, 5), Color(1, 2, 3), 0);
  empty.ClearRect(Rect(0, 0, 5, 5));
  empty.DrawLine(0, 0, 3, 1, Color(1, 2, 3), 0);
  empty.DrawLineSmooth(0, 0, 3, 1, Color(1, 2, 3), 0);

  auto one = MakeImage(1, 1, 0);
  one->FillRect(Rect(-1, -1, 3, 3), Color(9, 8, 7), 0);
  EXPECT_EQ(At(*one, 0, 0), 0xFF090807u);
  EXPECT_TRUE(GuardIntact(*one));

  auto wide = MakeImage(5000, 1, 0);
  // Ten pixels are asked for but only 4998 and 4999 exist; 4997 is checked to show that clipping
  // the right end does not move the left one.
  wide->FillRect(Rect(4998, 0, 10, 1), Color(1, 1, 1), 0);
  EXPECT_EQ(At(*wide, 4997, 0), 0u);
  EXPECT_EQ(At(*wide, 4999, 0), 0xFF010101u);
  EXPECT_TRUE(GuardIntact(*wide));
}

TEST(ClearRect, MakesPixelsTransparentBlack) {
  auto img = MakeImage(3, 2, 0xFF445566);
  // Clearing stores 0 in alpha as well and does not blend. A fill with alpha 0 would have left
  // these opaque pixels as they were.
  img->ClearRect(Rect(1, 0, 2, 2));
  ExpectPixels(*img, 0xFF445566, Lit({{1, 0}, {2, 0}, {1, 1}, {2, 1}}, 0));
}

TEST(FillsAndLines, EveryOperationRaisesTheChangeCount) {
  auto img = MakeImage(6, 6, kBlack);
  // The pre-increments below make each check expect exactly one step more than the last. This also
  // holds for the slanted smooth line in mode 1, which changes no pixel but still counts.
  int count = img->bitsChangedCount;
  img->FillRect(Rect(0, 0, 2, 2), Color(1, 2, 3), 0);
  EXPECT_EQ(img->bitsChangedCount, ++count);
  img->ClearRect(Rect(0, 0, 2, 2));
  EXPECT_EQ(img->bitsChangedCount, ++count);
  img->DrawLine(0, 0, 4, 2, Color(1, 2, 3), 0);
  EXPECT_EQ(img->bitsChangedCount, ++count);
  img->DrawLine(0, 0, 4, 2, Color(1, 2, 3), 1);
  EXPECT_EQ(img->bitsChangedCount, ++count);
  img->DrawLineSmooth(0, 0, 4, 2, Color(1, 2, 3), 0);
  EXPECT_EQ(img->bitsChangedCount, ++count);
  img->DrawLineSmooth(0, 0, 4, 2, Color(1, 2, 3), 1);
  EXPECT_EQ(img->bitsChangedCount, ++count);
}

// ---- DrawLine ---------------------------------------------------------------

struct LineCase {
  const char* name;
  double x1, y1, x2, y2;
  // 0 is the normal blend and 1 the additive one; other values matter only for axis-parallel
  // lines, which are filled regardless.
  int mode;
  std::vector<std::pair<int, int>> lit;
  uint32_t value;  // the value of every lit pixel on opaque black
};

class DrawLinePixels : public ::testing::TestWithParam<LineCase> {};

TEST_P(DrawLinePixels, LightsExactlyTheseOpaqueWhitePixels) {
  const LineCase& c = GetParam();
  // Large enough to contain every listed line, so clipping plays no part in these cases.
  auto img = MakeImage(7, 6, kBlack);
  img->DrawLine(c.x1, c.y1, c.x2, c.y2, Color::White, c.mode);
  ExpectPixels(*img, kBlack, Lit(c.lit, c.value));
}

// Slope 1/2 from (0, 0) to (4, 2). At x = 1 the exact y is 0.5, and the tie stays on the starting
// row, so the steps come at x = 2 and x = 4.
const std::vector<std::pair<int, int>> kShallow = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}};

// Axis-parallel lines include both end pixels, in either direction, with fractions cut off: 2.7 to
// 0.2 lights columns 0 to 2, and 4 to 1.5 lights rows 1 to 4. The reversed slanted cases must
// light the same pixels as their forward twins.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawLinePixels,
    ::testing::Values(
        // Axis-parallel lines are fills: the exact colour, in either mode.
        LineCase{"horizontal",
                 0,
                 0,
                 5,
                 0,
                 0,
                 {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}},
                 0xFFFFFFFF},
        LineCase{"horizontal_additive",
                 0,
                 0,
                 5,
                 0,
                 1,
                 {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}},
                 0xFFFFFFFF},
        LineCase{"horizontal_reversed_fractional",
                 2.7,
                 1,
                 0.2,
                 1,
                 0,
                 {{0, 1}, {1, 1}, {2, 1}},
                 0xFFFFFFFF},
        LineCase{"vertical", 2, 4, 2, 1.5, 0, {{2, 1}, {2, 2}, {2, 3}, {2, 4}}, 0xFFFFFFFF},
        LineCase{
            "vertical_other_mode", 2, 4, 2, 1.5, 7, {{2, 1}, {2, 2}, {2, 3}, {2, 4}}, 0xFFFFFFFF},
        // The opaque line colour rounds 255 down to 254.
        LineCase{"shallow", 0, 0, 4, 2, 0, kShallow, 0xFFFEFEFE},
        LineCase{"shallow_reversed", 4, 2, 0, 0, 0, kShallow, 0xFFFEFEFE},
        LineCase{"shallow_additive", 0, 0, 4, 2, 1, kShallow, 0xFFFFFFFF},
        // The normal line corrects its error term by the fractional start; the
        // additive one does not.
        LineCase{"fractional",
                 0.5,
                 0.5,
                 4.5,
                 2.5,
                 0,
                 {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}},
                 0xFFFEFEFE},
        LineCase{"fractional_additive", 0.5, 0.5, 4.5, 2.5, 1, kShallow, 0xFFFFFFFF},
        LineCase{"rising", 0, 2, 4, 0, 0, {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 0}}, 0xFFFEFEFE},
        LineCase{"steep", 0, 0, 2, 4, 0, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}, 0xFFFEFEFE},
        LineCase{
            "steep_reversed", 2, 4, 0, 0, 0, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}, 0xFFFEFEFE},
        LineCase{
            "steep_leftward", 2, 0, 0, 4, 0, {{2, 0}, {2, 1}, {1, 2}, {1, 3}, {0, 4}}, 0xFFFEFEFE},
        // y-major inside one pixel: the first pixel, then the loop starts at row
        // 2, beyond 1.9.
        LineCase{"short_steep", 1.2, 1.2, 1.7, 1.9, 0, {{1, 1}}, 0xFFFEFEFE},
        // Modes other than 0 and 1 draw no slanted line.
        LineCase{"other_mode", 0, 0, 4, 2, 2, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawLine, TranslucentColourBlendsAndMakesOpaque) {
  // c' = (255 * 128 + 128) >> 8 = 128, placed as 127; the destination keeps
  // half of each channel, rounded in place: red 0x20 -> 0x10.
  auto img = MakeImage(6, 4, 0x00204060);
  img->DrawLine(0, 0, 4, 2, Color(255, 0, 0, 128), 0);
  // Red is 127 + 16 = 143 = 0x8F, green 0x40 and blue 0x60 halve to 0x20 and 0x30, and alpha rises
  // from 0 to 0xFF.
  ExpectPixels(*img, 0x00204060, Lit(kShallow, 0xFF8F2030));
}

TEST(DrawLine, AdditiveSaturatesAndMakesOpaque) {
  auto img = MakeImage(6, 4, 0x00C80A0A);
  img->DrawLine(0, 0, 4, 2, Color(255, 0, 0, 255), 1);
  // Red 200 + 255 stops at 255 instead of wrapping; green and blue gain nothing and stay 0x0A.
  ExpectPixels(*img, 0x00C80A0A, Lit(kShallow, 0xFFFF0A0A));

  // The colour is weighted by its alpha: 200 * 128 / 255 = 100.
  auto half = MakeImage(6, 4, 0xFF101010);
  half->DrawLine(0, 0, 4, 2, Color(200, 0, 255, 128), 1);
  // Red is 16 + 100 = 116 = 0x74, and blue 16 + 255 * 128 / 255 = 144 = 0x90.
  ExpectPixels(*half, 0xFF101010, Lit(kShallow, 0xFF741090));
}

TEST(DrawLine, PixelsOutsideTheImageAreLeftOut) {
  // The same line on a small and on a large image lights the same pixels
  // where the two overlap; nothing is written beyond the small one.
  const double lines[][4] = {{-5, -3, 20, 9}, {20, 9, -5, -3},     {3, -10, 5, 30},
                             {-7, 7, 12, -1}, {-2.5, 3, 9.5, 4.5}, {6, 1, -30, 3}};
  for (int mode : {0, 1}) {
    for (const auto& l : lines) {
      SCOPED_TRACE(::testing::Message()
                   << "mode " << mode << " " << l[0] << "," << l[1] << " " << l[2] << "," << l[3]);
      // Clipping must not restart the stepping at the image edge: a line entering with a different
      // error term would light other pixels than on the large image.
      auto small = MakeImage(8, 6, kBlack);
      auto large = MakeImage(40, 40, kBlack);
      small->DrawLine(l[0], l[1], l[2], l[3], Color::White, mode);
      small->DrawLineSmooth(l[0], l[1], l[2], l[3], Color(0, 255, 0, 200), mode);
      large->DrawLine(l[0], l[1], l[2], l[3], Color::White, mode);
      large->DrawLineSmooth(l[0], l[1], l[2], l[3], Color(0, 255, 0, 200), mode);
      EXPECT_TRUE(GuardIntact(*small));
      int lit = 0;
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
          EXPECT_EQ(At(*small, x, y), At(*large, x, y)) << x << "," << y;
          // Counts lit pixels so that two blank images, which also agree everywhere, do not pass.
          lit += At(*small, x, y) != kBlack;
        }
      }
      EXPECT_GT(lit, 0);
    }
  }
}

TEST(DrawLine, NonFiniteAndHugeCoordinatesDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 1e300, -1e12 and 3e9 are finite but lie outside the range of a 32-bit int, and converting such
  // a double to int is undefined in C++. NaN compares false with everything, so a plain range test
  // can let it through.
  const double bad[][4] = {{nan, 0, 3, 3},   {0, nan, 3, 3},      {0, 0, inf, 1},
                           {0, 0, 1, -inf},  {0, 0, 1e300, 2},    {-1e12, 1, 3, 2},
                           {0, 0, 3e9, 3e9}, {nan, nan, nan, nan}};
  for (const auto& l : bad) {
    for (int mode : {0, 1}) {
      auto img = MakeImage(5, 5, kBlack);
      img->DrawLine(l[0], l[1], l[2], l[3], Color::White, mode);
      img->DrawLineSmooth(l[0], l[1], l[2], l[3], Color::White, mode);
      ExpectPixels(*img, kBlack, {});
    }
  }
}

// ---- DrawLineSmooth ---------------------------------------------------------

TEST(DrawLineSmooth, EndpointsInOnePixelPlotItTwice) {
  // f = 0.25 * 0.25 * 65536 = 4096, weight 239: first 255 * 239 >> 8 = 238,
  // then (255 * 239 + 238 * 17) >> 8 = 253.
  auto img = MakeImage(4, 4, kBlack);
  img->DrawLineSmooth(1.25, 1.25, 1.5, 1.75, Color::White, 0);
  // 253 is 0xFD. The neighbouring pixels stay black, although the weight falls short of 255.
  ExpectPixels(*img, kBlack, {{{1, 1}, 0xFFFDFDFD}});
}

TEST(DrawLineSmooth, ShallowLineSharesWeightWithThePixelBelow) {
  // step 0x8000: weights 255, 127 | 128, 255 | 0, 127 | 128, and 127 at the end.
  auto img = MakeImage(6, 4, kBlack);
  img->DrawLineSmooth(0, 0, 4, 2, Color::White, 0);
  // A weight w over black gives 255 * w >> 8, so 255, 128 and 127 become 0xFE, 0x7F and 0x7E. (2,
  // 2) has weight 0 and stays black, and the end pixel (4, 2) passes no share to row 3.
  ExpectPixels(*img, kBlack,
               {{{0, 0}, 0xFFFEFEFE},
                {{1, 0}, 0xFF7E7E7E},
                {{1, 1}, 0xFF7F7F7F},
                {{2, 1}, 0xFFFEFEFE},
                {{3, 1}, 0xFF7E7E7E},
                {{3, 2}, 0xFF7F7F7F},
                {{4, 2}, 0xFF7E7E7E}});
}

TEST(DrawLineSmooth, TranslucentColourOverTransparentPixels) {
  // Weight 255 with colour alpha 128: a = 255 * 129 >> 8 = 128; over a
  // transparent pixel outA = 128, k = 255.
  auto img = MakeImage(6, 4, 0);
  img->DrawLineSmooth(0, 0, 4, 2, Color(0, 0, 255, 128), 0);
  // Blue is 255 * 255 >> 8 = 254 = 0xFE, and the alpha byte is outA = 128 = 0x80.
  EXPECT_EQ(At(*img, 0, 0), 0x800000FEu);
  EXPECT_EQ(At(*img, 2, 1), 0x800000FEu);
  // Weight 0 on a transparent pixel leaves it transparent black.
  EXPECT_EQ(At(*img, 2, 2), 0u);
  EXPECT_TRUE(GuardIntact(*img));
}

TEST(DrawLineSmooth, SameRowLineWithFallingEndpointStaysInItsRow) {
  // Both endpoints in row 1, the second higher up: the line is ordered by
  // its exact y and runs right to left without leaving rows 1 and 2.
  // step = 0.5 / 5 * 65536 = 6553: weights 255, 230, 204, 179, 153.
  auto img = MakeImage(6, 3, kBlack);
  img->DrawLineSmooth(0, 1.75, 5, 1.25, Color::White, 0);
  // Grey left by white of weight w on black, where the old pixel adds nothing. Multiplication
  // binds before the shift, and the shifts before the ors.
  auto grey = [](uint32_t w) {
    const uint32_t v = 255 * w >> 8;
    return 0xFF000000u | v << 16 | v << 8 | v;
  };
  // The row below gets the fraction's top eight bits and the upper row 255 minus that: after two
  // steps 13106 >> 8 = 51, leaving 204. The last pixel, (0, 1), repeats the weight 153 of its
  // neighbour and has no partner below.
  ExpectPixels(*img, kBlack,
               {{{5, 1}, grey(255)},
                {{4, 1}, grey(230)},
                {{4, 2}, grey(25)},
                {{3, 1}, grey(204)},
                {{3, 2}, grey(51)},
                {{2, 1}, grey(179)},
                {{2, 2}, grey(76)},
                {{1, 1}, grey(153)},
                {{1, 2}, grey(102)},
                {{0, 1}, grey(153)}});
}

TEST(DrawLineSmooth, SteepLineWithinOneColumnStaysInIt) {
  // Both endpoints in column 0, the lower one further left: the fraction
  // steps forward and never reaches the next column.
  auto img = MakeImage(5, 7, kBlack);
  img->DrawLineSmooth(0.75, 0, 0.25, 5, Color::White, 0);
  for (int y = 0; y < 7; ++y) {
    for (int x = 1; x < 5; ++x) EXPECT_EQ(At(*img, x, y), kBlack) << x << "," << y;
  }
  // Asks only that each of rows 0 to 5 is touched; the shades themselves are left open.
  for (int y = 0; y <= 5; ++y) EXPECT_NE(At(*img, 0, y), kBlack) << y;
  EXPECT_TRUE(GuardIntact(*img));
}

TEST(DrawLineSmooth, LineOnTheLastRowWritesNothingBelow) {
  auto img = MakeImage(6, 3, kBlack);
  // In this 6 by 3 image the guard word sits where (0, 3) would be, which is exactly where a share
  // for the row below (0, 2) would land.
  img->DrawLineSmooth(0, 2, 5, 2.9, Color::White, 0);
  img->DrawLineSmooth(0, 1.5, 5, 2.5, Color::White, 0);
  img->DrawLineSmooth(5.5, 0, 4.5, 2.9, Color::White, 0);
  EXPECT_TRUE(GuardIntact(*img));
}

TEST(DrawLineSmooth, AdditiveAndOtherModesDrawNothingButAxisLinesFill) {
  for (int mode : {1, 2}) {
    auto img = MakeImage(6, 4, kBlack);
    img->DrawLineSmooth(0, 0, 4, 2, Color::White, mode);
    ExpectPixels(*img, kBlack, {});
    // Equal y values make this a fill, so the colour arrives exact, without the rounding of
    // weighted pixels, and in modes that draw no slanted line.
    img->DrawLineSmooth(0, 3, 2, 3, Color(1, 2, 3), mode);
    ExpectPixels(*img, kBlack, Lit({{0, 3}, {1, 3}, {2, 3}}, 0xFF010203));
  }
}

}  // namespace
