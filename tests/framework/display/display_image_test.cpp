// Display images over in-memory surfaces of each display format, rows padded
// on purpose: the pixels survive every move between the software bits and
// the surface, the colour key is the smallest free value, the fills and
// lines write the values of the surface formats, and a failed lock draws
// nothing and keeps the memory copy.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "platform/surface.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace display_image_test {

namespace {

using Kovra::Color;
using Kovra::DDImage;
using Kovra::DDInterface;
using Kovra::Rect;
using platform::PixelFormat;

constexpr int kPadding = 12;

struct FormatCase {
  const char* name;
  PixelFormat format;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

const FormatCase kFormats[] = {
    {"R5G6B5", PixelFormat::r5g6b5()},
    {"X1R5G5B5", PixelFormat::x1r5g5b5()},
    {"X8R8G8B8", PixelFormat::x8r8g8b8()},
};

// What an ARGB pixel becomes in the surface: the top bits of each channel.
uint32_t InSurface(uint32_t argb, const PixelFormat& f) {
  const uint32_t r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  if (f == PixelFormat::r5g6b5()) return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
  if (f == PixelFormat::x1r5g5b5()) return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
  return argb & 0xFFFFFF;
}

// What that pixel reads back as: opaque, the dropped low bits zero.
uint32_t ReadBack(uint32_t argb, const PixelFormat& f) {
  if (f == PixelFormat::r5g6b5()) return 0xFF000000u | (argb & 0xF8FCF8);
  if (f == PixelFormat::x1r5g5b5()) return 0xFF000000u | (argb & 0xF8F8F8);
  return 0xFF000000u | (argb & 0xFFFFFF);
}

std::vector<uint32_t> RandomPixels(int count, uint32_t seed, bool opaque) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> pixels(static_cast<size_t>(count));
  for (uint32_t& p : pixels) p = opaque ? (rng() | 0xFF000000u) : rng();
  return pixels;
}

class DisplayImageTest : public ::testing::TestWithParam<FormatCase> {
 protected:
  void SetUp() override { display.InitOffscreen(format(), kPadding); }
  const PixelFormat& format() const { return GetParam().format; }

  uint32_t SurfacePixel(DDImage& image, int x, int y) { return image.surface->pixel(x, y); }

  DDInterface display{nullptr};
};

INSTANTIATE_TEST_SUITE_P(Formats, DisplayImageTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DisplayImageTest, PixelsSurviveEveryMoveBetweenBitsAndSurface) {
  constexpr int w = 13, h = 7;  // odd width: rows are not tightly packed
  const std::vector<uint32_t> pixels = RandomPixels(w * h, 7, true);
  DDImage image(&display);
  image.SetBits(pixels.data(), w, h);

  // Built from the bits, which stay.
  ASSERT_NE(image.GetSurface(), nullptr);
  EXPECT_GT(image.surface->pitch(), w * format().bytes_per_pixel());
  ASSERT_NE(image.bits, nullptr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(SurfacePixel(image, x, y), InSurface(pixels[y * w + x], format())) << x << "," << y;

  auto expectReadBack = [&](const char* step) {
    const uint32_t* got = image.GetBits();
    ASSERT_NE(got, nullptr) << step;
    for (int i = 0; i < w * h; ++i)
      ASSERT_EQ(got[i], ReadBack(pixels[i], format())) << step << " " << i;
    EXPECT_EQ(got[w * h], DDImage::kGuardWord) << step;
  };

  // Surface only, then read back.
  image.DeleteSoftwareCopies();
  EXPECT_EQ(image.bits, nullptr);
  expectReadBack("after the software copies went");
  EXPECT_TRUE(image.HasSurface());

  // Dropping the surface keeps the pixels; building again gives the same surface.
  image.DeleteSurface();
  EXPECT_FALSE(image.HasSurface());
  expectReadBack("after the surface went");
  ASSERT_TRUE(image.BuildSurface());
  for (int i = 0; i < w * h; ++i)
    ASSERT_EQ(SurfacePixel(image, i % w, i / w), InSurface(pixels[i], format()));

  // Purging an image that wants a surface leaves the surface as the only copy.
  image.PurgeBits();
  EXPECT_EQ(image.bits, nullptr);
  expectReadBack("after purging");

  // New bits drop the surface; the next build takes them.
  const std::vector<uint32_t> other = RandomPixels(w * h, 8, true);
  image.SetBits(other.data(), w, h);
  EXPECT_FALSE(image.HasSurface());
  ASSERT_NE(image.GetSurface(), nullptr);
  for (int i = 0; i < w * h; ++i)
    ASSERT_EQ(SurfacePixel(image, i % w, i / w), InSurface(other[i], format()));
}

TEST_P(DisplayImageTest, TransparentPixelsComeBackTransparentFromTheSurface) {
  constexpr int w = 5, h = 3;
  std::vector<uint32_t> pixels = RandomPixels(w * h, 3, true);
  pixels[0] = 0x00000000;
  pixels[7] = 0x00FF8040;
  DDImage image(&display);
  image.SetBits(pixels.data(), w, h);
  ASSERT_TRUE(image.HasTrans);
  ASSERT_NE(image.GetSurface(), nullptr);
  ASSERT_TRUE(image.surface->color_key().has_value());

  image.PurgeBits();
  ASSERT_EQ(image.bits, nullptr);
  const uint32_t* got = image.GetBits();
  ASSERT_NE(got, nullptr);
  for (int i = 0; i < w * h; ++i) {
    if (pixels[i] >> 24 == 0)
      EXPECT_EQ(got[i] >> 24, 0u) << i;
    else
      EXPECT_EQ(got[i], ReadBack(pixels[i], format())) << i;
  }
}

TEST_P(DisplayImageTest, PartialAlphaNeverGetsASurfaceAndDrawsInSoftware) {
  const uint32_t pixels[4] = {0xFF102030, 0x80FFFFFF, 0xFF000000, 0xFF000000};
  DDImage image(&display);
  image.SetBits(pixels, 2, 2);
  EXPECT_FALSE(image.BuildSurface());
  EXPECT_EQ(image.GetSurface(), nullptr);
  image.FillRect(Rect(0, 0, 1, 1), Color(255, 0, 0, 255), 0);
  EXPECT_FALSE(image.HasSurface());
  ASSERT_NE(image.bits, nullptr);
  EXPECT_EQ(image.bits[0], 0xFFFF0000u);
}

// ---- the colour key ------------------------------------------------------------

struct KeyCase {
  const char* name;
  PixelFormat format;
  std::vector<uint32_t> pixels;
  bool forceFlags;  // transparency declared, no partial alpha
  uint32_t key;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ColourKeyTest : public ::testing::TestWithParam<KeyCase> {};

const KeyCase kKeyCases[] = {
    // The first non-opaque pixel's value is free: it is the key.
    {"Free16", PixelFormat::r5g6b5(), {0x00FF0000, 0xFF000000}, false, 0xF800},
    // It collides with opaque black: the smallest value no visible pixel uses.
    {"Collision16", PixelFormat::r5g6b5(), {0x00000000, 0xFF000000, 0xFF000008}, false, 2},
    {"CollisionGap16", PixelFormat::r5g6b5(), {0x00000000, 0xFF000000, 0xFF000010}, false, 1},
    // Declared transparency but every pixel opaque: candidate 0.
    {"NoTransparentPixel16", PixelFormat::r5g6b5(), {0xFF000000}, true, 1},
    // A translucent pixel is keyed too; it collides with opaque red.
    {"Translucent16", PixelFormat::r5g6b5(), {0x80FF0000, 0xFFFF0000}, true, 0},
    {"Collision555", PixelFormat::x1r5g5b5(), {0x00000000, 0xFF000000, 0xFF000008}, false, 2},
    {"Collision32", PixelFormat::x8r8g8b8(), {0x00000000, 0xFF000000, 0xFF000002}, false, 1},
    {"Free32", PixelFormat::x8r8g8b8(), {0x00123456, 0xFF000000}, false, 0x00123456},
    // A candidate with alpha cannot collide: the whole word is the key.
    {"Translucent32", PixelFormat::x8r8g8b8(), {0x80FF0000, 0xFFFF0000}, true, 0x80FF0000},
};

INSTANTIATE_TEST_SUITE_P(Cases, ColourKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ColourKeyTest, KeyIsTheSmallestValueNoVisiblePixelUses) {
  const KeyCase& c = GetParam();
  DDInterface display(nullptr);
  display.InitOffscreen(c.format, kPadding);
  DDImage image(&display);
  image.SetBits(c.pixels.data(), static_cast<int>(c.pixels.size()), 1);
  if (c.forceFlags) image.SetAlphaFlags(true, false);
  ASSERT_NE(image.GetSurface(), nullptr);
  const auto key = image.surface->color_key();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->first, c.key);
  EXPECT_EQ(key->second, c.key);
  for (size_t i = 0; i < c.pixels.size(); ++i) {
    const uint32_t expected = (c.pixels[i] >> 24) < 255 ? c.key : InSurface(c.pixels[i], c.format);
    EXPECT_EQ(image.surface->pixel(static_cast<int>(i), 0), expected) << i;
  }
}

TEST(ColourKey, ImageWithoutTransparencyGetsNoKey) {
  DDInterface display(nullptr);
  display.InitOffscreen(PixelFormat::r5g6b5(), kPadding);
  DDImage image(&display);
  const uint32_t pixels[2] = {0xFF000000, 0xFFFFFFFF};
  image.SetBits(pixels, 2, 1);
  ASSERT_NE(image.GetSurface(), nullptr);
  EXPECT_FALSE(image.surface->color_key().has_value());
}

// A 16-bit image whose visible pixels take every one of the 65,536 values
// has no value left to mark its transparent pixels: it must not get a
// surface (a key would hide one of its colours).
TEST(ColourKey, SixteenBitImageUsingEveryValueBuildsNoSurface) {
  DDInterface display(nullptr);
  display.InitOffscreen(PixelFormat::r5g6b5(), kPadding);
  constexpr int w = 256;
  std::vector<uint32_t> pixels(w * 257, 0x00000000);  // last row transparent
  for (uint32_t v = 0; v < 65536; ++v)
    pixels[v] = 0xFF000000u | ((v >> 11) << 3) << 16 | (((v >> 5) & 63) << 2) << 8 | (v & 31) << 3;

  DDImage full(&display);
  full.SetBits(pixels.data(), w, 257);
  EXPECT_FALSE(full.BuildSurface());
  EXPECT_EQ(full.GetSurface(), nullptr);
  ASSERT_NE(full.bits, nullptr);
  EXPECT_EQ(full.bits[12345], pixels[12345]);

  // One value given up: that value becomes the key.
  pixels[12345] = pixels[0];
  DDImage gap(&display);
  gap.SetBits(pixels.data(), w, 257);
  ASSERT_NE(gap.GetSurface(), nullptr);
  EXPECT_EQ(gap.surface->color_key()->first, 12345u);
}

// ---- surfaces the display does not make ------------------------------------------

TEST(RefusedDepths, EightAndTwentyFourBitSurfacesAreRefused) {
  for (const PixelFormat& format : {PixelFormat::palette8(), PixelFormat::r8g8b8()}) {
    DDInterface display(nullptr);
    display.InitOffscreen(format, 0);
    std::shared_ptr<platform::Surface> made;
    EXPECT_TRUE(platform::dd::failed(display.CreateDisplaySurface(4, 4, false, made)));
    EXPECT_EQ(made, nullptr);
    DDImage image(&display);
    const uint32_t pixels[4] = {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF123456};
    image.SetBits(pixels, 2, 2);
    EXPECT_FALSE(image.BuildSurface()) << format.bits_per_pixel;
    image.FillRect(Rect(0, 0, 2, 2), Color(255, 0, 0, 255), 0);
    ASSERT_NE(image.bits, nullptr);
    EXPECT_EQ(image.bits[1], 0xFFFFFFFFu) << "nothing drawn, nothing lost";
  }
}

// ---- lock failures -----------------------------------------------------------------

TEST_P(DisplayImageTest, FailedLockDrawsNothingAndKeepsTheMemoryCopy) {
  constexpr int w = 8, h = 6;
  const std::vector<uint32_t> pixels = RandomPixels(w * h, 11, true);
  DDImage image(&display);
  image.SetBits(pixels.data(), w, h);
  ASSERT_NE(image.GetSurface(), nullptr);
  std::vector<uint32_t> surfaceBefore;
  for (int i = 0; i < w * h; ++i) surfaceBefore.push_back(SurfacePixel(image, i % w, i / w));

  platform::SurfaceFaults faults;
  platform::ScopedSurfaceFaultHook hook(&faults);
  faults.fail(platform::SurfaceCall::Lock, platform::dd::DDERR_SURFACEBUSY);

  const std::pair<const char*, std::function<void()>> draws[] = {
      {"fill", [&] { image.FillRect(Rect(1, 1, 4, 3), Color(255, 255, 255, 255), 0); }},
      {"translucent fill", [&] { image.FillRect(Rect(0, 0, 8, 6), Color(9, 99, 199, 77), 0); }},
      {"additive fill", [&] { image.FillRect(Rect(0, 0, 8, 6), Color(50, 50, 50, 255), 1); }},
      {"line", [&] { image.DrawLine(0.5, 0.5, 7.5, 4.5, Color(255, 0, 0, 255), 0); }},
      {"additive line", [&] { image.DrawLine(0.5, 5.5, 7.5, 0.5, Color(0, 255, 0, 255), 1); }},
      {"smooth line", [&] { image.DrawLineSmooth(0.5, 0.5, 6.5, 5.5, Color(255, 0, 0, 255), 0); }},
  };
  for (const auto& [name, draw] : draws) {
    draw();
    ASSERT_NE(image.bits, nullptr) << name;
    for (int i = 0; i < w * h; ++i) {
      ASSERT_EQ(image.bits[i], pixels[i]) << name << " " << i;
      ASSERT_EQ(SurfacePixel(image, i % w, i / w), surfaceBefore[i]) << name << " " << i;
    }
  }

  // Surface only: a read that cannot lock gives nothing, and the surface is
  // not let go while it holds the only copy.
  faults.clear();
  image.DeleteSoftwareCopies();
  ASSERT_EQ(image.bits, nullptr);
  faults.fail(platform::SurfaceCall::Lock, platform::dd::DDERR_SURFACELOST);
  EXPECT_EQ(image.GetBits(), nullptr);
  image.DeleteSurface();
  EXPECT_TRUE(image.HasSurface());
  faults.clear();
  image.surface->restore();
}

TEST_P(DisplayImageTest, BuildWhoseLockFailsLeavesNoUnfilledSurface) {
  platform::SurfaceFaults faults;
  platform::ScopedSurfaceFaultHook hook(&faults);
  faults.fail(platform::SurfaceCall::Lock, platform::dd::DDERR_SURFACEBUSY, 1);
  const std::vector<uint32_t> pixels = RandomPixels(6, 5, true);
  DDImage image(&display);
  image.SetBits(pixels.data(), 3, 2);
  EXPECT_FALSE(image.BuildSurface());
  EXPECT_FALSE(image.HasSurface());
  // The next try succeeds and carries the pixels.
  ASSERT_NE(image.GetSurface(), nullptr);
  EXPECT_EQ(SurfacePixel(image, 2, 1), InSurface(pixels[5], format()));
}

// ---- drawing into the surface -------------------------------------------------------

struct DrawValues {
  PixelFormat format;
  uint32_t whiteFill;
  uint32_t whiteLine;
};

TEST(SurfaceDrawing, OpaqueWhiteFillsAndLinesPerFormat) {
  const DrawValues cases[] = {
      {PixelFormat::r5g6b5(), 0xFFFF, (30u << 11) | (62u << 5) | 30u},
      {PixelFormat::x1r5g5b5(), 0x7FFF, (30u << 10) | (30u << 5) | 30u},
      {PixelFormat::x8r8g8b8(), 0xFEFEFE, 0xFEFEFE},
  };
  for (const DrawValues& c : cases) {
    DDInterface display(nullptr);
    display.InitOffscreen(c.format, kPadding);
    DDImage image(&display);
    image.Create(16, 10);
    image.SetAlphaFlags(false, false);
    image.FillRect(Rect(0, 0, 16, 10), Color(0, 0, 0, 255), 0);
    image.FillRect(Rect(1, 1, 3, 2), Color(255, 255, 255, 255), 0);
    ASSERT_TRUE(image.HasSurface());
    EXPECT_EQ(image.bits, nullptr) << "the surface holds the pixels now";
    EXPECT_EQ(image.surface->pixel(1, 1), c.whiteFill);
    EXPECT_EQ(image.surface->pixel(3, 2), c.whiteFill);
    EXPECT_EQ(image.surface->pixel(4, 2), 0u);

    image.DrawLine(1.5, 6.5, 12.5, 8.5, Color(255, 255, 255, 255), 0);
    EXPECT_EQ(image.surface->pixel(1, 6), c.whiteLine) << c.format.bits_per_pixel;
    EXPECT_EQ(image.surface->pixel(12, 8), c.whiteLine);
  }
}

TEST(SurfaceDrawing, HorizontalLineIsTheRectangleOfItsTruncatedEnds) {
  DDInterface display(nullptr);
  display.InitOffscreen(PixelFormat::x8r8g8b8(), kPadding);
  DDImage image(&display);
  image.Create(16, 10);
  image.SetAlphaFlags(false, false);
  image.FillRect(Rect(0, 0, 16, 10), Color(0, 0, 0, 255), 0);
  image.DrawLine(2.7, 5.5, 9.2, 5.5, Color(255, 255, 255, 255), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(image.surface->pixel(x, y), (y == 5 && x >= 2 && x <= 9) ? 0xFEFEFEu : 0u)
          << x << "," << y;
}

TEST(SurfaceDrawing, TranslucentAndAdditiveFillsOn565) {
  struct Case {
    uint32_t before;
    Color color;
    int mode;
    uint32_t after;
  };
  const Case cases[] = {
      {0x0000, Color(255, 255, 255, 128), 0, 0x7BEF},
      {0xFFFF, Color(255, 255, 255, 128), 0, 0xF7DE},
      {0x0000, Color(16, 16, 16, 255), 1, 0x1082},
      {0xFFFF, Color(16, 16, 16, 255), 1, 0xFFFF},
      {0xF800, Color(255, 0, 0, 255), 1, 0xF800},  // red stays at its top
  };
  for (const Case& c : cases) {
    DDInterface display(nullptr);
    display.InitOffscreen(PixelFormat::r5g6b5(), kPadding);
    DDImage image(&display);
    image.Create(2, 2);
    image.SetAlphaFlags(false, false);
    ASSERT_NE(image.GetSurface(), nullptr);
    image.surface->color_fill(nullptr, c.before);
    image.FillRect(Rect(0, 0, 2, 2), c.color, c.mode);
    EXPECT_EQ(image.surface->pixel(1, 1), c.after) << std::hex << c.before << " mode " << c.mode;
  }
}

// Half-white over black and over white on 32-bit pixels, over every pixel of
// a rectangle whose rows are not a whole number of four-pixel groups and
// that starts off a group's edge. The unused byte comes out 0.
TEST(SurfaceDrawing, TranslucentFillsOn8888ReachEveryPixelOfTheirRows) {
  struct Case {
    uint32_t before;
    uint32_t after;
  };
  const Case cases[] = {
      {0x000000, 0x7F7F7F}, {0xFFFFFF, 0xFEFEFE}, {0x204060, 0x8F9FAF}, {0xFF204060, 0x8F9FAF}};
  for (const Case& c : cases) {
    DDInterface display(nullptr);
    display.InitOffscreen(PixelFormat::x8r8g8b8(), kPadding);
    DDImage image(&display);
    image.Create(17, 4);
    image.SetAlphaFlags(false, false);
    ASSERT_NE(image.GetSurface(), nullptr);
    image.surface->color_fill(nullptr, c.before);
    image.FillRect(Rect(1, 1, 15, 2), Color(255, 255, 255, 128), 0);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 17; ++x) {
        const bool inside = x >= 1 && x < 16 && y >= 1 && y < 3;
        EXPECT_EQ(image.surface->pixel(x, y), inside ? c.after : c.before)
            << std::hex << c.before << " at " << std::dec << x << "," << y;
      }
    }
  }
}

TEST(SurfaceDrawing, ImageWithTransparencyDrawsIntoItsBitsAndDropsTheSurface) {
  DDInterface display(nullptr);
  display.InitOffscreen(PixelFormat::r5g6b5(), kPadding);
  DDImage image(&display);
  const uint32_t pixels[4] = {0x00000000, 0xFF000000, 0xFF000000, 0xFF000000};
  image.SetBits(pixels, 2, 2);
  ASSERT_NE(image.GetSurface(), nullptr);
  image.FillRect(Rect(1, 1, 1, 1), Color(255, 255, 255, 255), 0);
  EXPECT_FALSE(image.HasSurface());
  ASSERT_NE(image.bits, nullptr);
  EXPECT_EQ(image.bits[3], 0xFFFFFFFFu);
  EXPECT_EQ(image.bits[0], 0x00000000u);
}

TEST(SurfaceDrawing, ScreenImageDrawsIntoItsAdoptedSurfaceAndReadsBackOpaque) {
  DDInterface display(nullptr);
  display.InitOffscreen(PixelFormat::r5g6b5(), kPadding);
  std::shared_ptr<platform::Surface> drawSurface;
  ASSERT_EQ(display.CreateDisplaySurface(6, 4, false, drawSurface), platform::dd::DD_OK);
  DDImage screen(&display);
  screen.SetSurface(drawSurface);
  screen.SetAlphaFlags(false, false);
  EXPECT_EQ(screen.GetWidth(), 6);
  EXPECT_EQ(screen.GetHeight(), 4);

  screen.FillRect(Rect(0, 0, 6, 4), Color(255, 0, 0, 255), 0);
  EXPECT_EQ(screen.bits, nullptr);
  EXPECT_EQ(drawSurface->pixel(5, 3), 0xF800u);
  const uint32_t* read = screen.GetBits();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read[0], 0xFFF80000u);

  // The same placement asked again changes nothing.
  screen.SetSurfaceInVideoMemory(false);
  EXPECT_EQ(screen.surface, drawSurface);
  // Adopted surfaces stay through the reductions.
  screen.DeleteNativeTables();
  EXPECT_EQ(screen.surface, drawSurface);
}

TEST(SurfaceDrawing, SmoothLineCoversEachColumnOnceAndStaysInsideTheSurface) {
  DDInterface display(nullptr);
  display.InitOffscreen(PixelFormat::x8r8g8b8(), kPadding);
  DDImage image(&display);
  constexpr int w = 12, h = 9;
  image.Create(w, h);
  image.SetAlphaFlags(false, false);
  image.FillRect(Rect(0, 0, w, h), Color(0, 0, 0, 255), 0);

  // Mark the padding after every row.
  ASSERT_TRUE(image.LockSurface());
  const Kovra::SurfaceLockDesc desc = image.lockDesc;
  for (int y = 0; y < h; ++y)
    std::memset(static_cast<uint8_t*>(desc.pixels) + y * desc.pitch + w * 4, 0xAB,
                desc.pitch - w * 4);
  image.UnlockSurface();

  image.DrawLineSmooth(0.0, 0.0, 8.0, 4.0, Color(255, 255, 255, 255), 0);
  // Between the ends every column's two pixels share the full coverage.
  for (int x = 1; x < 8; ++x) {
    uint32_t sum = 0;
    for (int y = 0; y < h; ++y) sum += image.surface->pixel(x, y) & 0xFF;
    EXPECT_NEAR(static_cast<double>(sum), 0xFD, 3) << x;
  }

  // Ends outside, ends in one pixel, ends a fraction apart the wrong way.
  const double lines[][4] = {{-5, -5, 30, 20},     {30, -3, -4, 12},     {3.2, 3.3, 3.7, 3.4},
                             {2.0, 5.9, 8.0, 5.1}, {11.9, 0, 11.1, 8.9}, {0, 8.9, 11.9, 8.95}};
  for (const auto& l : lines)
    image.DrawLineSmooth(l[0], l[1], l[2], l[3], Color(255, 255, 255, 200), 0);
  for (const auto& l : lines) image.DrawLine(l[0], l[1], l[2], l[3], Color(255, 255, 255, 255), 0);
  ASSERT_TRUE(image.LockSurface());
  for (int y = 0; y < h; ++y)
    for (int i = w * 4; i < desc.pitch; ++i)
      ASSERT_EQ(static_cast<const uint8_t*>(image.lockDesc.pixels)[y * desc.pitch + i], 0xAB) << y;
  image.UnlockSurface();
}

}  // namespace

}  // namespace display_image_test
