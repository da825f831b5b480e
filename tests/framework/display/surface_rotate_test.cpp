// The display image's rotated blit into its surface, in every surface
// format on padded rows: at angle 0 (one source pixel per destination pixel)
// against the per-channel formulas written out here, at other angles against
// the memory image's rotated blit converted to the format, and the choice
// between Direct3D, the memory routine and the surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "display_blit_support.h"
#include "framework/base/Color.h"
#include "framework/display/SurfaceFormat.h"

namespace display_blit_test {
namespace {

using Kovra::Color;
using Kovra::DDImage;
using Kovra::Rect;

enum class Writer { Spread, Lanes, Generic, Modulated, Additive };

struct RotateCase {
  std::string name;
  Color color;
  int mode;
};

const RotateCase kRotateCases[] = {
    {"White", Color::White, 0},
    {"AlmostWhite", Color(255, 255, 255, 254), 0},
    {"Warm", Color(250, 120, 40, 200), 0},
    {"AdditiveWhite", Color::White, 1},
    {"AdditiveWarm", Color(90, 200, 255, 150), 1},
    {"Mode2IsAdditive", Color(255, 128, 0, 255), 2},
};

Writer WriterFor(const platform::PixelFormat& f, const RotateCase& c) {
  if (c.mode != 0) return Writer::Additive;
  if (!(c.color == Color::White)) return Writer::Modulated;
  const bool standard = Kovra::IsStandardChannelOrder(f.red_mask, f.green_mask, f.blue_mask);
  if (!standard) return Writer::Generic;
  if (f.bits_per_pixel == 32) return Writer::Lanes;
  return (f.green_mask == 0x07E0 || f.green_mask == 0x03E0) ? Writer::Spread : Writer::Generic;
}

// One destination pixel written from a single source pixel c with coverage
// weight w, channel by channel (red, green, blue).
uint32_t SingleTap(uint32_t d, uint32_t c, uint32_t w, const platform::PixelFormat& f,
                   const RotateCase& rc) {
  const uint32_t masks[3] = {f.red_mask, f.green_mask, f.blue_mask};
  const uint32_t src[3] = {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF};
  const uint32_t col[3] = {static_cast<uint32_t>(rc.color.red),
                           static_cast<uint32_t>(rc.color.green),
                           static_cast<uint32_t>(rc.color.blue)};
  const uint32_t ca = static_cast<uint32_t>(rc.color.alpha);
  const Writer writer = WriterFor(f, rc);
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k) {
    const Chan ch = ChanOf(masks[k]);
    const uint32_t dk = (d & ch.mask) >> ch.shift;
    const uint32_t n = ch.bits;
    uint32_t v = 0;
    switch (writer) {
      case Writer::Spread:
        v = ((dk * ((256 - w) >> 3)) >> 5) + (((src[k] * w) >> 8) >> (8 - n));
        break;
      case Writer::Lanes:
        v = (dk * (256 - w) + ((src[k] * w) & 0xFF00)) >> 8;
        break;
      case Writer::Generic:
        v = ((dk * (256 - w)) >> 8) + ((src[k] * w) >> (16 - n));
        break;
      case Writer::Modulated: {
        const uint32_t ws = (w * ca) >> 8;
        const uint32_t s = src[k] * ws;
        const uint32_t added = k == 0   ? ((s << 8) * (col[k] + 1)) >> (32 - n)
                               : k == 1 ? (s * (col[k] + 1)) >> (24 - n)
                                        : ((s >> 8) * (col[k] + 1)) >> (16 - n);
        v = ((dk * (256 - ws)) >> 8) + added;
        break;
      }
      case Writer::Additive: {
        const uint32_t kk = col[k] * ca / 255;
        const uint32_t s = src[k] * w;
        const uint32_t added = k == 0 ? ((s >> (16 - n)) * kk) >> 8 : (s * kk) >> (24 - n);
        v = std::min(dk + added, (1u << n) - 1);
        break;
      }
    }
    out |= (v << ch.shift) & ch.mask;
  }
  return out;
}

struct RotateParam {
  FormatCase format;
  RotateCase rotate;
};
void PrintTo(const RotateParam& p, std::ostream* os) {
  *os << p.format.name << "/" << p.rotate.name;
}

std::vector<RotateParam> RotateParams() {
  std::vector<RotateParam> out;
  for (const FormatCase& f : Formats())
    for (const RotateCase& r : kRotateCases) out.push_back({f, r});
  return out;
}

class SurfaceRotateTest : public testing::TestWithParam<RotateParam> {
 protected:
  SurfaceRotateTest() : fx(GetParam().format) {}
  DisplayFixture fx;
};

// Angle 0 at an integer position: columns x + 1 .. x + w - 2 and rows
// y .. y + h - 2 are written, each from one source pixel with weight
// (a x 65534) >> 16; pixels of zero weight keep their colour.
TEST_P(SurfaceRotateTest, AngleZeroPerChannel) {
  const RotateCase& rc = GetParam().rotate;
  constexpr int W = 7, H = 5, DW = 14, DH = 10, X = 3, Y = 2;
  std::vector<uint32_t> words = RunPixels(W, H, 21, {0, 255, 1});
  std::vector<uint32_t> background = RandomWords(DW * DH, 5);
  for (auto& w : background) w |= 0xFF000000u;
  auto dest = fx.SurfaceImage(DW, DH, background);
  const auto before = DisplayFixture::Raw(*dest);
  const int sw = dest->surface->width();
  MemImage source(W, H, words);

  dest->BlitRotated(&source, X, Y, Rect(0, 0, W, H), Rect(0, 0, DW, DH), rc.color, rc.mode, 0.0, 0,
                    0);
  EXPECT_FALSE(dest->bits) << "the surface holds the only copy afterwards";
  const auto after = DisplayFixture::Raw(*dest);
  for (int y = 0; y < DH; ++y) {
    for (int x = 0; x < DW; ++x) {
      const uint32_t d = before[static_cast<size_t>(y) * sw + x];
      uint32_t want = d;
      if (x >= X + 1 && x <= X + W - 2 && y >= Y && y <= Y + H - 2) {
        const uint32_t c = words[static_cast<size_t>(y - Y) * W + (x - X)];
        want = SingleTap(d, c, ((c >> 24) * 65534) >> 16, fx.format, rc);
      }
      ASSERT_EQ(after[static_cast<size_t>(y) * sw + x], want)
          << "(" << x << ", " << y << ") before 0x" << std::hex << d;
    }
  }
}

// Any angle: the memory image's rotated blit on the same picture, converted,
// lies within a few steps: the 16-bit forms weigh the destination by a 5-bit
// inverse coverage (up to 3 steps of 5 or 6 bits), and the 32-bit forms add
// the destination's share where the memory image replaces a fully covered
// pixel (coverage 252 to 254 leaves up to 4/256 of it).
TEST_P(SurfaceRotateTest, TurnedLikeTheMemoryImage) {
  const RotateCase& rc = GetParam().rotate;
  constexpr int W = 23, H = 17, DW = 40, DH = 36;
  std::vector<uint32_t> words = RunPixels(W, H, 33, {255, 255, 1, 0});
  std::vector<uint32_t> background = RandomWords(DW * DH, 9);
  for (auto& w : background) w |= 0xFF000000u;
  const Rect clip(2, 3, 33, 30);
  for (double angle : {0.37, 1.5707963267948966, -2.2, 3.0}) {
    auto dest = fx.SurfaceImage(DW, DH, background);
    MemImage memDest(DW, DH, background);
    MemImage source(W, H, words);
    const int sw = dest->surface->width();
    dest->BlitRotated(&source, 9.5f, 8.25f, Rect(0, 0, W, H), clip, rc.color, rc.mode, angle, 11.0f,
                      7.5f);
    memDest.BlitRotated(&source, 9.5f, 8.25f, Rect(0, 0, W, H), clip, rc.color, rc.mode, angle,
                        11.0f, 7.5f);
    const auto got = DisplayFixture::Raw(*dest);
    const uint32_t* mem = memDest.GetBits();
    uint32_t worst = 0;
    size_t changed = 0;
    for (int y = 0; y < DH; ++y) {
      for (int x = 0; x < DW; ++x) {
        const uint32_t g = got[static_cast<size_t>(y) * sw + x];
        const uint32_t m = ArgbToSurface(mem[y * DW + x], fx.format);
        worst = std::max(worst, ChannelDistance(g, m, fx.format));
        if (m != ArgbToSurface(background[y * DW + x], fx.format)) ++changed;
        const bool inside =
            x >= clip.x && y >= clip.y && x < clip.x + clip.width && y < clip.y + clip.height;
        if (!inside) {
          ASSERT_EQ(g & 0xFFFFFF, ArgbToSurface(background[y * DW + x], fx.format))
              << x << "," << y;
        }
      }
    }
    EXPECT_GT(changed, 100u) << angle;
    const uint32_t tolerance = fx.format.bits_per_pixel == 16 ? 3 : 4;
    EXPECT_LE(worst, tolerance) << "angle " << angle;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SurfaceRotateTest, testing::ValuesIn(RotateParams()),
                         [](const testing::TestParamInfo<RotateParam>& info) {
                           return info.param.format.name + "_" + info.param.rotate.name;
                         });

// ---- The choice of where to draw ------------------------------------------------

class SurfaceRotateChoiceTest : public testing::TestWithParam<FormatCase> {
 protected:
  SurfaceRotateChoiceTest() : fx(GetParam()) {}
  DisplayFixture fx;
  const std::vector<uint32_t> source = RunPixels(9, 7, 3, {255, 1});
};

// A destination with transparency or alpha keeps it: the memory routine
// draws, and its surface (if any) is released.
TEST_P(SurfaceRotateChoiceTest, DestinationWithAlphaUsesTheMemoryRoutine) {
  for (uint32_t special : {0x00000000u, 0x80402010u}) {
    std::vector<uint32_t> background(16 * 12, 0xFF808080u);
    background[5] = special;
    auto dest = std::make_unique<DDImage>(fx.display.get());
    dest->SetBits(background.data(), 16, 12, true);
    dest->GetSurface();  // none for partial alpha
    MemImage twin(16, 12, background);
    MemImage src(9, 7, source);
    dest->BlitRotated(&src, 2.5f, 1.0f, Rect(0, 0, 9, 7), Rect(0, 0, 16, 12), Color::White, 0, 0.4,
                      4, 3);
    twin.BlitRotated(&src, 2.5f, 1.0f, Rect(0, 0, 9, 7), Rect(0, 0, 16, 12), Color::White, 0, 0.4,
                     4, 3);
    EXPECT_FALSE(dest->HasSurface());
    ASSERT_NE(dest->bits, nullptr);
    EXPECT_TRUE(std::equal(twin.GetBits(), twin.GetBits() + 16 * 12, dest->bits.get())) << special;
  }
}

// While the display draws through Direct3D any image that is not its screen
// image is drawn by the memory routine.
TEST_P(SurfaceRotateChoiceTest, ThreeDModeUsesTheMemoryRoutine) {
  std::vector<uint32_t> background(16 * 12, 0xFF808080u);
  DDImage dest(fx.display.get());
  dest.SetBits(background.data(), 16, 12, true);
  MemImage twin(16, 12, background);
  MemImage src(9, 7, source);
  fx.display->is3D = true;
  dest.BlitRotated(&src, 2.5f, 1.0f, Rect(0, 0, 9, 7), Rect(0, 0, 16, 12), Color(9, 99, 199, 255),
                   1, 1.0, 4, 3);
  twin.BlitRotated(&src, 2.5f, 1.0f, Rect(0, 0, 9, 7), Rect(0, 0, 16, 12), Color(9, 99, 199, 255),
                   1, 1.0, 4, 3);
  fx.display->is3D = false;
  ASSERT_NE(dest.bits, nullptr);
  EXPECT_TRUE(std::equal(twin.GetBits(), twin.GetBits() + 16 * 12, dest.bits.get()));
}

// A surface draw discards the memory copy; GetBits then reads the surface
// back, and a 32-bit pixel inside the drawn spans loses its top byte even
// where nothing covers it.
TEST_P(SurfaceRotateChoiceTest, SurfaceDrawLeavesTheSurfaceAsOnlyCopy) {
  auto dest = fx.SurfaceImage(16, 12, std::vector<uint32_t>(16 * 12, 0xFF204060u));
  // Top bytes of 0xFF from a plain copy.
  MemImage opaque(16, 12, std::vector<uint32_t>(16 * 12, 0xFF204060u));
  dest->NormalBlit(&opaque, 0, 0, Rect(0, 0, 16, 12), Color::White);
  MemImage clear(6, 5, std::vector<uint32_t>(30, 0x00FFFFFFu));
  dest->BlitRotated(&clear, 4, 3, Rect(0, 0, 6, 5), Rect(0, 0, 16, 12), Color::White, 0, 0.0, 0, 0);
  const uint32_t colour = ArgbToSurface(0xFF204060u, fx.format);
  if (fx.format.bits_per_pixel == 32) {
    EXPECT_EQ(dest->surface->pixel(5, 3), colour);                // in a span: top byte cleared
    EXPECT_EQ(dest->surface->pixel(4, 3), colour | 0xFF000000u);  // the skipped first column
  } else {
    EXPECT_EQ(dest->surface->pixel(5, 3), colour);
  }
  EXPECT_FALSE(dest->bits);
  const uint32_t* back = dest->GetBits();
  ASSERT_NE(back, nullptr);
  const uint32_t readBack = back[3 * 16 + 5];
  EXPECT_EQ(ArgbToSurface(readBack, fx.format), colour);
}

// A failed lock draws nothing and keeps the memory copy; so does a rotated
// rectangle that misses the clip rectangle (without even locking).
TEST_P(SurfaceRotateChoiceTest, LockFailureAndEmptyBoxKeepTheMemoryCopy) {
  auto dest = fx.SurfaceImage(16, 12, std::vector<uint32_t>(16 * 12, 0xFF204060u));
  const auto before = DisplayFixture::Raw(*dest);
  MemImage src(9, 7, source);
  platform::SurfaceFaults faults;
  platform::ScopedSurfaceFaultHook hook(&faults);
  dest->BlitRotated(&src, 40, 40, Rect(0, 0, 9, 7), Rect(0, 0, 16, 12), Color::White, 0, 0.3, 0, 0);
  EXPECT_EQ(faults.calls(platform::SurfaceCall::Lock), 0);
  faults.fail(platform::SurfaceCall::Lock, platform::dd::DDERR_SURFACEBUSY);
  dest->BlitRotated(&src, 2, 2, Rect(0, 0, 9, 7), Rect(0, 0, 16, 12), Color::White, 0, 0.3, 0, 0);
  EXPECT_GE(faults.calls(platform::SurfaceCall::Lock), 1);
  EXPECT_NE(dest->bits, nullptr);
  EXPECT_EQ(dest->lockCount, 0);
  EXPECT_EQ(DisplayFixture::Raw(*dest), before);
}

TEST_P(SurfaceRotateChoiceTest, NoSoftwareAccessDrawsNothing) {
  auto dest = fx.SurfaceImage(16, 12, std::vector<uint32_t>(16 * 12, 0xFF204060u));
  dest->noSoftwareAccess = true;
  const auto before = DisplayFixture::Raw(*dest);
  MemImage src(9, 7, source);
  dest->BlitRotated(&src, 2, 2, Rect(0, 0, 9, 7), Rect(0, 0, 16, 12), Color::White, 0, 0.3, 0, 0);
  EXPECT_EQ(DisplayFixture::Raw(*dest), before);
  EXPECT_NE(dest->bits, nullptr);
}

// A source that is not a memory image draws nothing; the memory copy goes
// only when a surface holds the pixels, so an image without one keeps them.
TEST_P(SurfaceRotateChoiceTest, SourceThatIsNotAMemoryImage) {
  Kovra::Image plain;
  plain.width = 9;
  plain.height = 7;
  const std::vector<uint32_t> background(16 * 12, 0xFF204060u);

  auto withSurface = fx.SurfaceImage(16, 12, background);
  const auto before = DisplayFixture::Raw(*withSurface);
  withSurface->BlitRotated(&plain, 2, 2, Rect(0, 0, 9, 7), Rect(0, 0, 16, 12), Color::White, 0, 0.3,
                           0, 0);
  EXPECT_EQ(DisplayFixture::Raw(*withSurface), before);
  EXPECT_TRUE(withSurface->HasSurface());

  DDImage noSurface(fx.display.get());
  noSurface.SetBits(background.data(), 16, 12, true);
  ASSERT_FALSE(noSurface.HasSurface());
  noSurface.BlitRotated(&plain, 2, 2, Rect(0, 0, 9, 7), Rect(0, 0, 16, 12), Color::White, 0, 0.3, 0,
                        0);
  const uint32_t* bits = noSurface.GetBits();
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(bits[0], 0xFF204060u);
}

// Source rectangles and clip rectangles reaching past the images are cut to
// them: nothing outside either image is touched.
TEST_P(SurfaceRotateChoiceTest, RectanglesPastTheImagesAreCut) {
  auto dest = fx.SurfaceImage(16, 12, std::vector<uint32_t>(16 * 12, 0xFF204060u));
  MemImage src(9, 7, source);
  MemImage memDest(16, 12, std::vector<uint32_t>(16 * 12, 0xFF204060u));
  const Rect big(-5, -5, 100, 100);
  dest->BlitRotated(&src, -3, 1, Rect(-4, -2, 30, 30), big, Color::White, 0, 0.8, 20, 20);
  memDest.BlitRotated(&src, -3, 1, Rect(-4, -2, 30, 30), big, Color::White, 0, 0.8, 20, 20);
  const auto got = DisplayFixture::Raw(*dest);
  const int sw = dest->surface->width();
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_LE(ChannelDistance(got[static_cast<size_t>(y) * sw + x],
                                ArgbToSurface(memDest.GetBits()[y * 16 + x], fx.format), fx.format),
                fx.format.bits_per_pixel == 16 ? 3u : 4u);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SurfaceRotateChoiceTest, testing::ValuesIn(Formats()),
                         FormatName);

}  // namespace
}  // namespace display_blit_test
