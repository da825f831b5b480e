// The display image's six surface blits in every surface format, on padded
// rows: each path against a per-pixel model of the blit (no runs, every
// pixel by its own class) and against the memory image's blit of the same
// source, converted to the surface format. The special paths (surface to
// surface, refusals, lock failures) have their own cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "display_blit_support.h"
#include "framework/base/Color.h"
#include "framework/base/Matrix.h"
#include "framework/display/SurfaceFormat.h"

namespace display_blit_test {
namespace {

using Kovra::Color;
using Kovra::DDImage;
using Kovra::Rect;
namespace ops = Kovra::PixelOps;

enum class Source { Opaque, Trans, Alpha, Dark };
enum class Path { Copy, KeyedCopy, Alpha, Direct, Additive, Multiply };

struct BlitCase {
  std::string name;
  Source source;
  bool palette;
  bool isVolatile;
  Color color;
  int mode;  // 0 normal, 1 additive, 2 multiply
  bool mirrored;
  Path path;
  // Largest channel difference, in steps of the channel, from the memory
  // image's result converted; -1: the memory image has no such blit. Copies
  // and opaque runs agree exactly; blends differ by the surface forms' 5-bit
  // (16-bit) weights, their premultiplied source and the fast forms that
  // bring an opaque pixel 31/32 or 255/256 of the way.
  int tolerance16;
  int tolerance32;
};

constexpr int kDestW = 310, kDestH = 9;
constexpr int kSrcW = 300, kSrcH = 7;
const Rect kSrcRect(3, 1, 290, 5);
constexpr int kX = 7, kY = 2;

std::vector<uint32_t> SourceWords(Source kind, bool palette, uint32_t seed) {
  std::vector<uint32_t> alphas;
  switch (kind) {
    case Source::Opaque:
      alphas = {255};
      break;
    case Source::Trans:
      alphas = {0, 255};
      break;
    case Source::Alpha:
      alphas = {0, 255, 1, 1};
      break;
    case Source::Dark:
      alphas = {0, 255, 1};
      break;
  }
  std::vector<uint32_t> words = RunPixels(kSrcW, kSrcH, seed, alphas);
  std::mt19937 rng(seed + 1);
  for (auto& w : words) {
    // Black runs for the additive and multiply walks to skip.
    if (kind == Source::Dark && (w >> 24) == 255 && rng() % 3 == 0) w = 0xFF000000u;
    // A palette source needs at most 256 colours: 32 colours, 6 alphas.
    if (palette) {
      uint32_t a = w >> 24;
      if (a != 0 && a != 255) a = (a & 0xC0) | 0x20;
      w = (a << 24) | (w & 0xC0C080u);
    }
  }
  return words;
}

// The blit as a per-pixel model: the source's native words are read one by
// one and each pixel gets the operation of its own class.
std::vector<uint32_t> ModelBlit(std::vector<uint32_t> raw, int surfaceWidth, const uint32_t* native,
                                const uint8_t* indices, const std::vector<uint32_t>& argb,
                                const platform::PixelFormat& f, const BlitCase& c) {
  const Kovra::SurfaceLayout layout = Kovra::RecogniseSurface(f.bits_per_pixel, f.green_mask);
  const uint32_t q = Kovra::SpreadMaskOf(layout);
  const bool spread = Kovra::IsSpreadLayout(layout);
  const bool is16 = f.bits_per_pixel == 16;
  const uint32_t rm = f.red_mask, gm = f.green_mask, bm = f.blue_mask;
  const bool standard = Kovra::IsStandardChannelOrder(rm, gm, bm);
  const auto ch = Kovra::DisplayChannels::FromMasks(rm, gm, bm);
  const Kovra::TintValues k = Kovra::TintValues::Of(c.color);

  for (int row = 0; row < kSrcRect.height; ++row) {
    for (int col = 0; col < kSrcRect.width; ++col) {
      const size_t at = static_cast<size_t>(kSrcRect.y + row) * kSrcW + kSrcRect.x + col;
      const uint32_t s = indices ? native[indices[at]] : native[at];
      const int dx = kX + (c.mirrored ? kSrcRect.width - 1 - col : col);
      uint32_t& d = raw[static_cast<size_t>(kY + row) * surfaceWidth + dx];
      uint32_t out = d;
      switch (c.path) {
        case Path::Copy:
          out = s;
          break;
        case Path::KeyedCopy:
          out = (s >> 24) != 0 ? s : d;
          break;
        case Path::Alpha:
          if (s <= 0x00FFFFFF) break;
          if (k.white) {
            if (s >= 0xFF000000u)
              out = s;
            else if (spread)
              out = ops::AlphaBlendSpread(d, s, q);
            else if (is16)
              out = ops::AlphaBlendMasked(d, s, rm, gm, bm);
            else
              out = ops::AlphaBlend32(d, s);
          } else if (s >= 0xFF000000u && k.alpha == 255) {
            if (k.grey && spread)
              out = ops::TintedCopyGreySpread(s, k.r, q);
            else if (k.grey && !is16)
              out = ops::TintedCopyGrey32(s, k.r);
            else
              out = ops::TintedCopyMasked(s, k, rm, gm, bm);
          } else {
            if (k.grey && spread)
              out = ops::TintedBlendGreySpread(d, s, k.r, k.alpha, q);
            else if (k.grey && !is16)
              out = ops::TintedBlendGrey32(d, s, k.r, k.alpha);
            else
              out = ops::TintedBlendMasked(d, s, k, rm, gm, bm);
          }
          break;
        case Path::Direct: {
          const uint32_t a = argb[at];
          if (standard && spread)
            out = ops::DirectBlendSpread(d, a, q);
          else if (standard && !is16)
            out = ops::DirectBlend32(d, a);
          else if (is16)
            out = ops::DirectBlendMasked16(d, a, rm, gm, bm);
          else
            out = ops::DirectBlendMasked32(d, a, rm, gm, bm);
          break;
        }
        case Path::Additive:
          if ((s & 0xFFFFFF) == 0) break;
          out = k.white ? ops::SaturatingAdd(d, s, ch) : ops::SaturatingAddTinted(d, s, ch, k);
          break;
        case Path::Multiply:
          if ((s & 0xFFFFFF) == 0) break;
          out = ops::ChannelProduct(d, s, ch);
          break;
      }
      d = is16 ? (out & 0xFFFF) : out;
    }
  }
  return raw;
}

void CallBlit(DDImage& dest, Kovra::Image* src, const BlitCase& c) {
  const Rect r = kSrcRect;
  if (c.mode == 0) {
    if (c.mirrored)
      dest.NormalBlitMirrored(src, kX, kY, r, c.color);
    else
      dest.NormalBlit(src, kX, kY, r, c.color);
  } else if (c.mode == 1) {
    if (c.mirrored)
      dest.AdditiveBlitMirrored(src, kX, kY, r, c.color);
    else
      dest.AdditiveBlit(src, kX, kY, r, c.color);
  } else {
    if (c.mirrored)
      dest.MultiplyBlitMirrored(src, kX, kY, r, c.color);
    else
      dest.MultiplyBlit(src, kX, kY, r, c.color);
  }
}

const Color kWhite = Color::White;
const Color kGrey(128, 128, 128, 255);
const Color kGreyOdd(100, 100, 100, 255);
const Color kWarm(255, 160, 64, 255);
const Color kHalf(255, 255, 255, 128);
const Color kWarmHalf(200, 90, 250, 140);

std::vector<BlitCase> Cases() {
  return {
      {"PlainCopyOpaque", Source::Opaque, false, false, kWhite, 0, false, Path::Copy, 0, 0},
      {"PlainCopyKeyed", Source::Trans, false, false, kWhite, 0, false, Path::KeyedCopy, 0, 0},
      {"PlainCopyPalette", Source::Trans, true, false, kWhite, 0, false, Path::KeyedCopy, 0, 0},
      {"AlphaWhite", Source::Alpha, false, false, kWhite, 0, false, Path::Alpha, 3, 2},
      {"AlphaWhitePalette", Source::Alpha, true, false, kWhite, 0, false, Path::Alpha, 3, 2},
      {"AlphaWhiteMirrored", Source::Alpha, false, false, kWhite, 0, true, Path::Alpha, 3, 2},
      {"OpaqueMirrored", Source::Opaque, false, false, kWhite, 0, true, Path::Alpha, 0, 0},
      {"TintGreyCopy", Source::Opaque, false, false, kGrey, 0, false, Path::Alpha, 1, 1},
      {"TintGreyOddCopy", Source::Opaque, false, false, kGreyOdd, 0, false, Path::Alpha, 2, 2},
      {"TintGreyAlpha", Source::Alpha, false, false, kGreyOdd, 0, false, Path::Alpha, 3, 3},
      {"TintWarmCopy", Source::Opaque, false, false, kWarm, 0, false, Path::Alpha, 1, 2},
      {"TintHalfAlpha", Source::Alpha, false, false, kHalf, 0, false, Path::Alpha, 3, 3},
      {"TintWarmHalfAlphaMirrored", Source::Alpha, false, false, kWarmHalf, 0, true, Path::Alpha, 3,
       3},
      {"TintWarmHalfPalette", Source::Alpha, true, false, kWarmHalf, 0, false, Path::Alpha, 3, 3},
      {"VolatileDirect", Source::Alpha, false, true, kWhite, 0, false, Path::Direct, 2, 2},
      {"VolatileDirectOpaque", Source::Opaque, false, true, kWhite, 0, false, Path::Direct, 2, 2},
      {"VolatileDirectPalette", Source::Alpha, true, true, kWhite, 0, false, Path::Direct, 2, 2},
      {"VolatileTinted", Source::Alpha, false, true, kWarm, 0, false, Path::Alpha, 3, 3},
      {"AdditiveWhite", Source::Dark, false, false, kWhite, 1, false, Path::Additive, 1, 1},
      {"AdditiveWhiteMirrored", Source::Dark, false, false, kWhite, 1, true, Path::Additive, 1, 1},
      {"AdditiveTinted", Source::Dark, false, false, kWarmHalf, 1, false, Path::Additive, 2, 2},
      {"AdditivePaletteMirrored", Source::Dark, true, false, kWarm, 1, true, Path::Additive, 2, 2},
      {"Multiply", Source::Dark, false, false, kWhite, 2, false, Path::Multiply, -1, -1},
      {"MultiplyTintIgnored", Source::Dark, false, false, kWarmHalf, 2, true, Path::Multiply, -1,
       -1},
      {"MultiplyPalette", Source::Alpha, true, false, kWhite, 2, false, Path::Multiply, -1, -1},
  };
}

struct Param {
  FormatCase format;
  BlitCase blit;
};
void PrintTo(const Param& p, std::ostream* os) { *os << p.format.name << "/" << p.blit.name; }

std::vector<Param> AllParams() {
  std::vector<Param> out;
  for (const FormatCase& f : Formats())
    for (const BlitCase& b : Cases()) out.push_back({f, b});
  return out;
}

class SurfaceBlitPathTest : public testing::TestWithParam<Param> {};

TEST_P(SurfaceBlitPathTest, MatchesModelAndMemoryImage) {
  const FormatCase& fc = GetParam().format;
  const BlitCase& c = GetParam().blit;
  DisplayFixture fx(fc);
  const std::vector<uint32_t> background = RandomWords(size_t{kDestW} * kDestH, 7);
  std::vector<uint32_t> opaqueBackground = background;
  for (auto& w : opaqueBackground) w |= 0xFF000000u;
  auto dest = fx.SurfaceImage(kDestW, kDestH, opaqueBackground);
  ASSERT_TRUE(dest->HasSurface());
  const std::vector<uint32_t> before = DisplayFixture::Raw(*dest);
  const int surfaceWidth = dest->surface->width();

  const std::vector<uint32_t> words = SourceWords(c.source, c.palette, 11);
  MemImage source(kSrcW, kSrcH, words);
  if (c.palette) {
    ASSERT_TRUE(source.Palletize());
  }
  source.SetVolatile(c.isVolatile);

  // The model reads the tables the blit reads.
  source.CommitBits();
  const uint32_t* native = source.GetNativeAlphaData(fx.display.get());
  ASSERT_NE(native, nullptr);
  const size_t nativeCount = c.palette ? 256 : words.size();
  const std::vector<uint32_t> nativeCopy(native, native + nativeCount);
  const uint8_t* indices = c.palette ? source.colorIndices.get() : nullptr;
  std::vector<uint8_t> indexCopy;
  if (indices) indexCopy.assign(indices, indices + words.size());
  const std::vector<uint32_t> want =
      ModelBlit(before, surfaceWidth, nativeCopy.data(), indices ? indexCopy.data() : nullptr,
                words, fx.format, c);

  CallBlit(*dest, &source, c);
  EXPECT_EQ(dest->lockCount, 0);
  const std::vector<uint32_t> got = DisplayFixture::Raw(*dest);
  ASSERT_EQ(got.size(), want.size());
  size_t wrong = 0;
  for (size_t i = 0; i < got.size() && wrong < 5; ++i) {
    if (got[i] != want[i]) {
      ++wrong;
      ADD_FAILURE() << "pixel (" << i % surfaceWidth << ", " << i / surfaceWidth << "): got 0x"
                    << std::hex << got[i] << ", model 0x" << want[i] << ", before 0x" << before[i];
    }
  }

  const int tolerance = fc.format.bits_per_pixel == 16 ? c.tolerance16 : c.tolerance32;
  if (tolerance < 0) return;
  MemImage memSource(kSrcW, kSrcH, words);
  if (c.palette) {
    ASSERT_TRUE(memSource.Palletize());
  }
  MemImage memDest(kDestW, kDestH, opaqueBackground);
  if (c.mirrored)
    memDest.BlitMirrored(&memSource, kX, kY, kSrcRect, c.color, c.mode);
  else
    memDest.Blit(&memSource, kX, kY, kSrcRect, c.color, c.mode);
  const uint32_t* mem = memDest.GetBits();
  uint32_t worst = 0;
  for (int y = 0; y < kDestH; ++y) {
    for (int x = 0; x < kDestW; ++x) {
      const uint32_t converted = ArgbToSurface(mem[y * kDestW + x], fx.format);
      worst = std::max(
          worst,
          ChannelDistance(converted, got[static_cast<size_t>(y) * surfaceWidth + x], fx.format));
    }
  }
  EXPECT_LE(worst, static_cast<uint32_t>(tolerance))
      << "largest channel difference from the memory image";
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SurfaceBlitPathTest, testing::ValuesIn(AllParams()),
                         [](const testing::TestParamInfo<Param>& info) {
                           return info.param.format.name + "_" + info.param.blit.name;
                         });

// ---- Edge cases of single paths --------------------------------------------------

class SurfaceBlitEdgeTest : public testing::TestWithParam<FormatCase> {
 protected:
  SurfaceBlitEdgeTest() : fx(GetParam()) {}

  std::unique_ptr<DDImage> Dest(uint32_t fill = 0xFF336699u) {
    return fx.SurfaceImage(16, 6, std::vector<uint32_t>(16 * 6, fill));
  }

  DisplayFixture fx;
};

TEST_P(SurfaceBlitEdgeTest, TransparentSourceLeavesSurfaceAlone) {
  auto dest = Dest();
  const auto before = DisplayFixture::Raw(*dest);
  MemImage clear(8, 4, std::vector<uint32_t>(32, 0x00FFFFFFu));
  for (const Color& color : {Color::White, Color(10, 200, 30, 255), Color(255, 255, 255, 100)}) {
    dest->NormalBlit(&clear, 2, 1, Rect(0, 0, 8, 4), color);
    dest->NormalBlitMirrored(&clear, 2, 1, Rect(0, 0, 8, 4), color);
    dest->AdditiveBlit(&clear, 2, 1, Rect(0, 0, 8, 4), color);
    dest->MultiplyBlit(&clear, 2, 1, Rect(0, 0, 8, 4), color);
  }
  EXPECT_EQ(DisplayFixture::Raw(*dest), before);
}

TEST_P(SurfaceBlitEdgeTest, BlackSourceAddsAndMultipliesNothing) {
  auto dest = Dest();
  const auto before = DisplayFixture::Raw(*dest);
  MemImage black(8, 4, std::vector<uint32_t>(32, 0xFF000000u));
  dest->AdditiveBlit(&black, 2, 1, Rect(0, 0, 8, 4), Color::White);
  dest->AdditiveBlitMirrored(&black, 2, 1, Rect(0, 0, 8, 4), Color(1, 2, 3, 4));
  dest->MultiplyBlit(&black, 2, 1, Rect(0, 0, 8, 4), Color::White);
  dest->MultiplyBlitMirrored(&black, 2, 1, Rect(0, 0, 8, 4), Color::White);
  EXPECT_EQ(DisplayFixture::Raw(*dest), before);
}

// Opaque, no flags, white, not volatile, no surface of its own: the plain
// copy, which writes the source alpha into a 32-bit surface's top byte.
TEST_P(SurfaceBlitEdgeTest, PlainCopyWritesTheAlphaByte) {
  auto dest = Dest();
  MemImage opaque(4, 2, std::vector<uint32_t>(8, 0xFF80C040u));
  dest->NormalBlit(&opaque, 1, 1, Rect(0, 0, 4, 2), Color::White);
  const uint32_t want =
      ArgbToSurface(0xFF80C040u, fx.format) | (fx.format.bits_per_pixel == 32 ? 0xFF000000u : 0u);
  EXPECT_EQ(dest->surface->pixel(1, 1), want);
  EXPECT_EQ(dest->surface->pixel(4, 2), want);
  EXPECT_EQ(dest->surface->pixel(5, 2), ArgbToSurface(0xFF336699u, fx.format));
}

// With transparency (forced, so that translucent pixels are kept) a pixel
// of alpha 0 is left alone and every other one is copied, translucent too.
TEST_P(SurfaceBlitEdgeTest, KeyedCopySkipsOnlyAlphaZero) {
  auto dest = Dest();
  const std::vector<uint32_t> words = {0x00FFFFFFu, 0x01808080u, 0x7F808080u, 0xFE808080u,
                                       0xFF808080u};
  MemImage src(5, 1, words);
  src.SetAlphaFlags(true, false);
  dest->NormalBlit(&src, 0, 0, Rect(0, 0, 5, 1), Color::White);
  uint32_t* native = src.GetNativeAlphaData(fx.display.get());
  const uint32_t keep = fx.format.bits_per_pixel == 16 ? 0xFFFFu : 0xFFFFFFFFu;
  EXPECT_EQ(dest->surface->pixel(0, 0), ArgbToSurface(0xFF336699u, fx.format));
  for (int i = 1; i < 5; ++i) EXPECT_EQ(dest->surface->pixel(i, 0), native[i] & keep) << i;
}

// A volatile source with opaque white goes through the direct blend even
// without alpha: opaque white lands 31/32 (or 255/256) of the way.
TEST_P(SurfaceBlitEdgeTest, VolatileOpaqueWhiteFallsShort) {
  auto dest = Dest(0xFF000000u);
  MemImage white(3, 1, std::vector<uint32_t>(3, 0xFFFFFFFFu));
  white.SetVolatile(true);
  dest->NormalBlit(&white, 0, 0, Rect(0, 0, 3, 1), Color::White);
  const auto& f = fx.format;
  uint32_t want = 0;
  const bool standard = Kovra::IsStandardChannelOrder(f.red_mask, f.green_mask, f.blue_mask);
  if (f == platform::PixelFormat::r5g6b5())
    want = 0xF7BE;
  else if (f == platform::PixelFormat::x1r5g5b5())
    want = 0x7BDE;
  else if (f.bits_per_pixel == 16)
    want = ops::DirectBlendMasked16(0, 0xFFFFFFFFu, f.red_mask, f.green_mask, f.blue_mask);
  else if (standard)
    want = 0x00FEFEFE;
  else
    want = 0x00FDFDFD;  // the masked form
  EXPECT_EQ(dest->surface->pixel(2, 0), want);
}

// An opaque row longer than a run byte can count is copied in two runs.
TEST_P(SurfaceBlitEdgeTest, LongOpaqueRunMirrored) {
  std::vector<uint32_t> words(300);
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203u);
  MemImage src(300, 1, words);
  ASSERT_EQ(src.GetRLAlphaData()[0], 255);
  ASSERT_EQ(src.GetRLAlphaData()[255], 45);
  auto dest = fx.SurfaceImage(302, 1, std::vector<uint32_t>(302, 0xFF000000u));
  dest->NormalBlitMirrored(&src, 1, 0, Rect(0, 0, 300, 1), Color::White);
  const uint32_t top = fx.format.bits_per_pixel == 32 ? 0xFF000000u : 0u;
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(dest->surface->pixel(300 - i, 0), ArgbToSurface(words[i], fx.format) | top) << i;
  EXPECT_EQ(dest->surface->pixel(0, 0), 0u);
  EXPECT_EQ(dest->surface->pixel(301, 0), 0u);
}

// A link view draws from its target, moved by the link rectangle.
TEST_P(SurfaceBlitEdgeTest, LinkViewReadsItsTarget) {
  std::vector<uint32_t> words(8 * 4);
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x0811F3u);
  MemImage target(8, 4, words);
  MemImage view(3, 2, std::vector<uint32_t>(6, 0));
  view.SetLink(&target, Rect(4, 2, 3, 2));
  auto dest = Dest();
  dest->NormalBlit(&view, 0, 0, Rect(1, 0, 2, 2), Color(255, 255, 255, 254));
  auto direct = Dest();
  direct->NormalBlit(&target, 0, 0, Rect(5, 2, 2, 2), Color(255, 255, 255, 254));
  EXPECT_EQ(DisplayFixture::Raw(*dest), DisplayFixture::Raw(*direct));
}

// Areas outside either image draw nothing (the callers clip; a slip must not
// write outside the surface or read outside the source).
TEST_P(SurfaceBlitEdgeTest, AreasOutsideEitherImageDrawNothing) {
  auto dest = Dest();
  const auto before = DisplayFixture::Raw(*dest);
  MemImage src(4, 4, std::vector<uint32_t>(16, 0xFF102030u));
  const struct {
    int x, y;
    Rect r;
  } bad[] = {{14, 0, Rect(0, 0, 4, 4)}, {-1, 0, Rect(0, 0, 4, 4)},        {0, 3, Rect(0, 0, 4, 4)},
             {0, 0, Rect(1, 0, 4, 4)},  {0, 0, Rect(0, -1, 4, 4)},        {0, 0, Rect(0, 0, -4, 4)},
             {0, 0, Rect(0, 0, 0, 0)},  {2147483647, 0, Rect(0, 0, 4, 4)}};
  for (const auto& b : bad) {
    for (const Color& color : {Color::White, Color(1, 2, 3, 200)}) {
      dest->NormalBlit(&src, b.x, b.y, b.r, color);
      dest->NormalBlitMirrored(&src, b.x, b.y, b.r, color);
      dest->AdditiveBlit(&src, b.x, b.y, b.r, color);
      dest->AdditiveBlitMirrored(&src, b.x, b.y, b.r, color);
      dest->MultiplyBlit(&src, b.x, b.y, b.r, color);
      dest->MultiplyBlitMirrored(&src, b.x, b.y, b.r, color);
    }
  }
  EXPECT_EQ(DisplayFixture::Raw(*dest), before);
  EXPECT_EQ(dest->lockCount, 0);
}

// No software drawing: nothing is drawn, but the surface-to-surface blit
// needs no lock and still copies.
TEST_P(SurfaceBlitEdgeTest, NoSoftwareAccessStopsAllButSurfaceBlits) {
  auto dest = Dest();
  dest->noSoftwareAccess = true;
  const auto before = DisplayFixture::Raw(*dest);
  MemImage src(4, 2, std::vector<uint32_t>(8, 0xFF102030u));
  MemImage translucent(4, 2, std::vector<uint32_t>(8, 0x80102030u));
  for (bool isVolatile : {false, true}) {
    src.SetVolatile(isVolatile);
    dest->NormalBlit(&src, 0, 0, Rect(0, 0, 4, 2), Color::White);
    dest->NormalBlit(&translucent, 0, 0, Rect(0, 0, 4, 2), Color::White);
    dest->NormalBlitMirrored(&src, 0, 0, Rect(0, 0, 4, 2), Color::White);
    dest->AdditiveBlit(&src, 0, 0, Rect(0, 0, 4, 2), Color::White);
    dest->MultiplyBlitMirrored(&src, 0, 0, Rect(0, 0, 4, 2), Color::White);
  }
  EXPECT_EQ(DisplayFixture::Raw(*dest), before);

  auto withSurface = fx.SurfaceImage(4, 2, std::vector<uint32_t>(8, 0xFF102030u));
  dest->NormalBlit(withSurface.get(), 3, 1, Rect(0, 0, 4, 2), Color::White);
  EXPECT_EQ(dest->surface->pixel(3, 1), ArgbToSurface(0xFF102030u, fx.format));
}

// An injected lock failure draws nothing and leaves the lock count at 0.
TEST_P(SurfaceBlitEdgeTest, LockFailureDrawsNothing) {
  auto dest = Dest();
  const auto before = DisplayFixture::Raw(*dest);
  MemImage src(4, 2, std::vector<uint32_t>(8, 0xFF102030u));
  MemImage translucent(4, 2, std::vector<uint32_t>(8, 0x80FFFFFFu));
  platform::SurfaceFaults faults;
  faults.fail(platform::SurfaceCall::Lock, platform::dd::DDERR_SURFACEBUSY);
  {
    platform::ScopedSurfaceFaultHook hook(&faults);
    dest->NormalBlit(&src, 0, 0, Rect(0, 0, 4, 2), Color::White);
    dest->NormalBlit(&translucent, 0, 0, Rect(0, 0, 4, 2), Color::White);
    dest->NormalBlitMirrored(&src, 0, 0, Rect(0, 0, 4, 2), Color(9, 9, 9, 255));
    dest->AdditiveBlit(&src, 0, 0, Rect(0, 0, 4, 2), Color::White);
    dest->MultiplyBlit(&src, 0, 0, Rect(0, 0, 4, 2), Color::White);
    src.SetVolatile(true);
    dest->NormalBlit(&src, 0, 0, Rect(0, 0, 4, 2), Color::White);
  }
  EXPECT_GE(faults.calls(platform::SurfaceCall::Lock), 6);
  EXPECT_EQ(dest->lockCount, 0);
  EXPECT_EQ(DisplayFixture::Raw(*dest), before);
}

// A source with a surface of its own goes through one surface blit, keyed
// when it has transparent pixels; a lock the destination holds is given up
// around the blit and taken again.
TEST_P(SurfaceBlitEdgeTest, SurfaceToSurfaceBlit) {
  std::vector<uint32_t> words(6 * 3, 0xFF20A040u);
  words[4] = 0x00000000u;  // transparent: becomes the colour key
  auto src = fx.SurfaceImage(6, 3, words);
  ASSERT_TRUE(src->HasTrans);
  auto dest = Dest();
  platform::SurfaceFaults faults;  // counts the calls only
  platform::ScopedSurfaceFaultHook hook(&faults);

  ASSERT_TRUE(dest->LockSurface());
  dest->NormalBlit(src.get(), 2, 1, Rect(1, 0, 5, 3), Color::White);
  EXPECT_EQ(faults.calls(platform::SurfaceCall::Blt), 1);
  EXPECT_EQ(dest->lockCount, 1);
  EXPECT_TRUE(dest->surface->is_locked());
  // The description addresses the surface again.
  const int bytes = static_cast<int>(fx.format.bits_per_pixel / 8);
  auto* row = static_cast<uint8_t*>(dest->lockDesc.pixels) + dest->lockDesc.pitch * 1;
  uint32_t first = 0;
  std::memcpy(&first, row + 2 * bytes, static_cast<size_t>(bytes));
  EXPECT_EQ(first, ArgbToSurface(0xFF20A040u, fx.format));
  ASSERT_TRUE(dest->UnlockSurface());

  EXPECT_EQ(dest->surface->pixel(2, 1), ArgbToSurface(0xFF20A040u, fx.format));
  EXPECT_EQ(dest->surface->pixel(5, 1), ArgbToSurface(0xFF336699u, fx.format));  // the key
  EXPECT_EQ(dest->surface->pixel(6, 3), ArgbToSurface(0xFF20A040u, fx.format));
  EXPECT_EQ(dest->surface->pixel(7, 1), ArgbToSurface(0xFF336699u, fx.format));
}

// A source surface in video memory does not go to a destination in system
// memory by a surface blit: without alpha it falls to the plain copy.
TEST_P(SurfaceBlitEdgeTest, VideoSourceToSystemDestinationCopiesInSoftware) {
  auto src = std::make_unique<DDImage>(fx.display.get());
  src->SetSurfaceInVideoMemory(true);
  const std::vector<uint32_t> words(4 * 2, 0xFF20A040u);
  src->SetBits(words.data(), 4, 2, true);
  ASSERT_NE(src->GetSurface(), nullptr);
  auto dest = Dest();
  platform::SurfaceFaults faults;
  platform::ScopedSurfaceFaultHook hook(&faults);
  dest->NormalBlit(src.get(), 0, 0, Rect(0, 0, 4, 2), Color::White);
  EXPECT_EQ(faults.calls(platform::SurfaceCall::Blt), 0);
  const uint32_t top = fx.format.bits_per_pixel == 32 ? 0xFF000000u : 0u;
  EXPECT_EQ(dest->surface->pixel(3, 1), ArgbToSurface(0xFF20A040u, fx.format) | top);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SurfaceBlitEdgeTest, testing::ValuesIn(Formats()),
                         FormatName);

// Surfaces of 8 and 24 bits per pixel are locked and unlocked but never
// written, by the blits and the rotated blit alike.
TEST(SurfaceBlitRefusalTest, OtherDepthsGetNoPixelWrites) {
  DisplayFixture fx(Formats()[3]);
  std::unique_ptr<platform::Display> driver;
  ASSERT_EQ(platform::Display::create(driver), platform::dd::DD_OK);
  for (const platform::PixelFormat& f :
       {platform::PixelFormat::r8g8b8(), platform::PixelFormat::palette8()}) {
    platform::SurfaceDesc desc;
    desc.width = 8;
    desc.height = 3;
    desc.format = f;
    desc.pitch_padding = 5;
    std::shared_ptr<platform::Surface> surface;
    ASSERT_EQ(driver->create_surface(desc, surface), platform::dd::DD_OK);
    ASSERT_EQ(surface->color_fill(nullptr, 0x5A), platform::dd::DD_OK);
    const std::vector<uint8_t> before(surface->raw_bits(),
                                      surface->raw_bits() + surface->pitch() * 3);

    DDImage dest(fx.display.get());
    dest.SetSurface(surface);
    MemImage opaque(4, 2, std::vector<uint32_t>(8, 0xFF102030u));
    MemImage translucent(4, 2, std::vector<uint32_t>(8, 0x80FFFFFFu));
    dest.NormalBlit(&opaque, 1, 1, Rect(0, 0, 4, 2), Color::White);
    dest.NormalBlit(&translucent, 1, 1, Rect(0, 0, 4, 2), Color::White);
    dest.NormalBlitMirrored(&opaque, 1, 1, Rect(0, 0, 4, 2), Color(1, 2, 3, 4));
    dest.AdditiveBlit(&opaque, 1, 1, Rect(0, 0, 4, 2), Color::White);
    dest.MultiplyBlitMirrored(&opaque, 1, 1, Rect(0, 0, 4, 2), Color::White);
    opaque.SetVolatile(true);
    dest.NormalBlit(&opaque, 1, 1, Rect(0, 0, 4, 2), Color::White);
    for (int mode : {0, 1}) {
      dest.BlitRotated(&opaque, 1, 0, Rect(0, 0, 4, 2), Rect(0, 0, 8, 3), Color::White, mode, 0.5,
                       2, 1);
      dest.BlitRotated(&opaque, 1, 0, Rect(0, 0, 4, 2), Rect(0, 0, 8, 3), Color(1, 2, 3, 4), mode,
                       0.5, 2, 1);
    }
    EXPECT_EQ(dest.lockCount, 0);
    EXPECT_FALSE(surface->is_locked());
    EXPECT_EQ(std::vector<uint8_t>(surface->raw_bits(), surface->raw_bits() + surface->pitch() * 3),
              before)
        << f.bits_per_pixel;
  }
}

// A source that is not a memory image draws nothing.
TEST(SurfaceBlitRefusalTest, SourceThatIsNotAMemoryImage) {
  DisplayFixture fx(Formats()[0]);
  auto dest = fx.SurfaceImage(4, 4, std::vector<uint32_t>(16, 0xFF808080u));
  const auto before = DisplayFixture::Raw(*dest);
  Kovra::Image plain;
  plain.width = 4;
  plain.height = 4;
  dest->NormalBlit(&plain, 0, 0, Rect(0, 0, 4, 4), Color::White);
  dest->AdditiveBlitMirrored(&plain, 0, 0, Rect(0, 0, 4, 4), Color::White);
  dest->NormalBlit(nullptr, 0, 0, Rect(0, 0, 4, 4), Color::White);
  EXPECT_EQ(DisplayFixture::Raw(*dest), before);
}

// A background copied over the whole screen image every frame is copied
// again only where the surface was written since. Whatever is drawn or
// written between frames, the screen must show what copying it whole shows.
class BackdropTest : public testing::TestWithParam<FormatCase> {};

TEST_P(BackdropTest, TheScreenShowsWhatAWholeCopyShows) {
  constexpr int kW = 64, kH = 48;
  DisplayFixture fx(GetParam());
  auto opaque = [](uint32_t seed) { return RunPixels(kW, kH, seed, {255}); };
  auto screen = fx.SurfaceImage(kW, kH, opaque(1));
  auto reference = fx.SurfaceImage(kW, kH, opaque(2));
  MemImage backgroundA(kW, kH, opaque(3)), backgroundB(kW, kH, opaque(4));
  MemImage keyed(12, 9, RunPixels(12, 9, 5, {0, 255}));
  MemImage blended(10, 10, RunPixels(10, 10, 6, {0, 255, 1}));
  ASSERT_FALSE(backgroundA.HasAlpha || backgroundA.HasTrans);

  std::mt19937 rng(GetParam().format.bits_per_pixel * 31u + GetParam().padding);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  MemImage* background = &backgroundA;
  for (int frame = 0; frame < 300; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    platform::Surface* surface = screen->GetSurface();
    ASSERT_NE(surface, nullptr);
    const platform::Rect part{pick(kW / 2), pick(kH / 2), kW / 2 + pick(kW / 2),
                              kH / 2 + pick(kH / 2)};
    // What happens between the frames.
    switch (pick(9)) {
      case 0:  // the background's pixels change
        background->SetBits(opaque(100 + frame).data(), kW, kH, true);
        break;
      case 1:
        background = background == &backgroundA ? &backgroundB : &backgroundA;
        break;
      case 2:
        ASSERT_EQ(surface->color_fill(&part, rng()), platform::dd::DD_OK);
        break;
      case 3:  // a writer with a lock of its own
        if (screen->LockSurface()) {
          static_cast<uint8_t*>(
              screen->lockDesc.pixels)[pick(kH) * screen->lockDesc.pitch + pick(kW) * 2] ^= 0x5A;
          screen->UnlockSurface();
        }
        break;
      case 4:
        surface->lose();
        ASSERT_EQ(surface->restore(), platform::dd::DD_OK);
        break;
      case 5:
        screen->FillRect(Rect(part.left, part.top, 9, 7), Color(9, 99, 199), 0);
        break;
      case 6:  // the background somewhere else: no whole copy
        screen->Blit(background, 1 + pick(5), 0, Rect(0, 0, kW - 6, kH), Color::White, 0);
        break;
      default:
        break;
    }
    // The frame, drawn alike on both, the reference copying its background
    // whole; now and then inside one lock for the whole frame. Sprites are
    // drawn as they are, stretched, or turned within a clip.
    const bool frameLock = pick(2) == 0;
    const int sprites = pick(5);
    struct Draw {
      MemImage* source;
      int x, y;
      Color color;
      int mode;
      int kind;  // 0 plain, 1 stretched, 2 turned
      Rect area;
      float angle;
    };
    std::vector<Draw> draws;
    for (int i = 0; i < sprites; ++i) {
      draws.push_back(Draw{pick(2) ? &keyed : &blended, pick(kW) - 5, pick(kH) - 5,
                           pick(3) ? Color::White : Color(200, 120, 40, 180), pick(3) == 0 ? 1 : 0,
                           pick(3), Rect(pick(kW) - 8, pick(kH) - 8, 4 + pick(30), 4 + pick(20)),
                           static_cast<float>(pick(628)) / 100.0f});
    }
    for (Kovra::DDImage* image : {screen.get(), reference.get()}) {
      if (image == reference.get()) image->backdrop = DDImage::Backdrop();
      if (frameLock) {
        ASSERT_TRUE(image->LockSurfaceWriting(Rect()));
      }
      image->Blit(background, 0, 0, Rect(0, 0, kW, kH), Color::White, 0);
      for (const Draw& d : draws) {
        const Rect whole(0, 0, d.source->width, d.source->height);
        if (d.kind == 1) {
          image->BlitStretched(d.source, d.area, whole, Rect(0, 0, kW, kH), d.color, d.mode, true);
        } else if (d.kind == 2) {
          Kovra::Matrix3x3 turn;
          turn.Rotate(d.angle);
          // Within a clip of its own or the whole screen's.
          image->BlitTransformed(d.source, static_cast<float>(d.x), static_cast<float>(d.y), turn,
                                 d.angle < 3.0f ? d.area : Rect(0, 0, kW, kH), d.color, d.mode,
                                 whole, d.mode == 0);
        } else {
          image->Blit(d.source, d.x, d.y, whole, d.color, d.mode);
        }
      }
      if (frameLock) image->UnlockSurface();
    }
    ASSERT_EQ(DisplayFixture::Raw(*screen), DisplayFixture::Raw(*reference));
  }
}

// The same background again is copied only where the surface was written:
// a pixel changed behind the surface's back (a lock whose holder promised to
// say what it writes, and did not) stays, until the background changes.
TEST_P(BackdropTest, TheSameBackgroundIsCopiedOnlyWhereTheSurfaceWasWritten) {
  constexpr int kW = 40, kH = 30;
  DisplayFixture fx(GetParam());
  auto screen = fx.SurfaceImage(kW, kH, RunPixels(kW, kH, 1, {255}));
  MemImage background(kW, kH, RunPixels(kW, kH, 2, {255}));
  MemImage sprite(6, 6, RunPixels(6, 6, 3, {255}));
  auto frame = [&] {
    screen->Blit(&background, 0, 0, Rect(0, 0, kW, kH), Color::White, 0);
    screen->Blit(&sprite, 3, 3, Rect(0, 0, 6, 6), Color::White, 0);
  };
  auto poke = [&](int x, int y) {
    platform::Surface* s = screen->GetSurface();
    platform::LockedSurface l;
    ASSERT_EQ(s->lock(l, platform::dd::DDLOCK_WAIT | platform::dd::DDLOCK_NOTEWRITES),
              platform::dd::DD_OK);
    static_cast<uint8_t*>(l.bits)[y * l.pitch + x * (l.format.bits_per_pixel / 8)] ^= 0xFF;
    ASSERT_EQ(s->unlock(), platform::dd::DD_OK);
  };
  frame();
  const std::vector<uint32_t> drawn = DisplayFixture::Raw(*screen);
  poke(30, 20);  // away from the sprite
  poke(4, 4);    // under it
  const std::vector<uint32_t> poked = DisplayFixture::Raw(*screen);
  frame();
  const std::vector<uint32_t> again = DisplayFixture::Raw(*screen);
  EXPECT_EQ(again[20 * kW + 30], poked[20 * kW + 30]) << "copied where nothing was written";
  EXPECT_EQ(again[4 * kW + 4], drawn[4 * kW + 4]) << "the sprite's place is copied again";

  background.BitsChanged();
  frame();
  EXPECT_EQ(DisplayFixture::Raw(*screen), drawn);

  // Another image on the same surface copies its own background over it.
  Kovra::DDImage other(fx.display.get());
  other.SetSurface(screen->surface);
  MemImage otherBackground(kW, kH, RunPixels(kW, kH, 4, {255}));
  other.Blit(&otherBackground, 0, 0, Rect(0, 0, kW, kH), Color::White, 0);
  ASSERT_NE(DisplayFixture::Raw(*screen), drawn);
  frame();
  EXPECT_EQ(DisplayFixture::Raw(*screen), drawn);
}

// An image whose surface could not be made before the copy gets it from the
// copy's own lock: the whole background goes into it, and the next frame
// copies again only where the surface was written.
TEST_P(BackdropTest, ASurfaceTheCopysLockMakesTakesTheWholeBackground) {
  constexpr int kW = 24, kH = 16;
  DisplayFixture fx(GetParam());
  DDImage screen(fx.display.get());
  screen.SetBits(RunPixels(kW, kH, 1, {255}).data(), kW, kH, true);
  ASSERT_EQ(screen.surface, nullptr);
  MemImage background(kW, kH, RunPixels(kW, kH, 2, {255}));
  auto reference = fx.SurfaceImage(kW, kH, RunPixels(kW, kH, 3, {255}));
  reference->Blit(&background, 0, 0, Rect(0, 0, kW, kH), Color::White, 0);

  platform::SurfaceFaults faults;
  faults.fail(platform::SurfaceCall::CreateSurface, platform::dd::DDERR_OUTOFMEMORY, 1);
  {
    platform::ScopedSurfaceFaultHook hook(&faults);
    screen.Blit(&background, 0, 0, Rect(0, 0, kW, kH), Color::White, 0);
  }
  EXPECT_EQ(faults.calls(platform::SurfaceCall::CreateSurface), 2);
  ASSERT_NE(screen.surface, nullptr);
  EXPECT_EQ(DisplayFixture::Raw(screen), DisplayFixture::Raw(*reference));

  ASSERT_EQ(screen.surface->color_fill(nullptr, 0x5A5A), platform::dd::DD_OK);
  screen.Blit(&background, 0, 0, Rect(0, 0, kW, kH), Color::White, 0);
  EXPECT_EQ(DisplayFixture::Raw(screen), DisplayFixture::Raw(*reference));
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, BackdropTest, testing::ValuesIn(Formats()), FormatName);

}  // namespace
}  // namespace display_blit_test
