// The quad entries draw a strip's four vertices with the bits of its two
// triangles: upright rectangles take one span a row when both triangles'
// attributes form one affine function, everything else goes triangle by
// triangle. Checked side by side against the triangle entries over random
// scenes for every table entry, and through the strip driver against the same
// strips drawn one triangle per call.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "core_surface.h"
#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SoftwareTriangles.h"
#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriPixel16.h"
#include "framework/swtri/SWTriPixel32.h"
#include "framework/swtri/SWTriWalk.h"
#include "span_compare.h"

namespace {

using namespace Kovra;
using raster_test::GuardedSurface;
using raster_test::RandomDest;
using raster_test::RandomTexels;

constexpr int kSurfaceW = 40, kSurfaceH = 36;
constexpr int kTexW = 24, kTexH = 20;

// Four strip vertices in 16.16: mostly upright rectangles as sprites make
// them (one texel per pixel, any placement, mirrored, scaled, with shared or
// separate corner colours), some merely near-rectangles or anything.
struct QuadScene {
  FixedVertex v[4];
  RasterClip clip;
};

int32_t Fraction(std::mt19937& rng) {
  static constexpr int32_t kFractions[] = {0, 0x8000, 0x7FFF, 0x8001, 0xFFFF, 1, 0x4000};
  const int k = std::uniform_int_distribution<int>(0, 8)(rng);
  return k < 7 ? kFractions[k] : std::uniform_int_distribution<int32_t>(0, 0xFFFF)(rng);
}

swtri::SpanAttrs SpanAttrsOf(int32_t a, int32_t r, int32_t g, int32_t b) {
  return swtri::SpanAttrs{a, r, g, b, 0, 0};
}

QuadScene RandomQuad(std::mt19937& rng) {
  std::uniform_int_distribution<int> any(0, 1 << 30);
  auto pick = [&](int n) { return any(rng) % n; };
  QuadScene s{};
  const int32_t x0 = (pick(kSurfaceW + 8) - 6) * 65536 + Fraction(rng);
  const int32_t y0 = (pick(kSurfaceH + 8) - 6) * 65536 + Fraction(rng);
  const int32_t w = (1 + pick(24)) * 65536 + (pick(3) == 0 ? Fraction(rng) : 0);
  const int32_t h = (1 + pick(24)) * 65536 + (pick(3) == 0 ? Fraction(rng) : 0);
  const int32_t xs[4] = {x0, x0 + w, x0, x0 + w};
  const int32_t ys[4] = {y0, y0, y0 + h, y0 + h};
  // Texture mapping: texels per pixel along x and y (negative: mirrored).
  static constexpr int32_t kScales[] = {0x10000, 0x10000, 0x10000, -0x10000, 0x20000, 0x8000, 0};
  const int32_t su = pick(6) == 0 ? any(rng) - (1 << 29) : kScales[pick(7)];
  const int32_t sv = pick(6) == 0 ? any(rng) - (1 << 29) : kScales[pick(7)];
  const int32_t u0 = (pick(kTexW + 4) - 2) * 65536 + Fraction(rng);
  const int32_t v0 = (pick(kTexH + 4) - 2) * 65536 + Fraction(rng);
  const bool oneColour = pick(2) == 0;
  const uint32_t shared = static_cast<uint32_t>(any(rng)) * 7u;
  for (int k = 0; k < 4; ++k) {
    FixedVertex& p = s.v[k];
    p.x = xs[k];
    p.y = ys[k];
    const int64_t dx = static_cast<int64_t>(xs[k]) - x0, dy = static_cast<int64_t>(ys[k]) - y0;
    p.u = static_cast<int32_t>(u0 + ((dx * su) >> 16));
    p.v = static_cast<int32_t>(v0 + ((dy * sv) >> 16));
    const uint32_t c = oneColour ? shared : static_cast<uint32_t>(any(rng)) * 5u;
    p.a = static_cast<int32_t>((c >> 24) << 16);
    p.r = static_cast<int32_t>(((c >> 16) & 0xFF) << 16);
    p.g = static_cast<int32_t>(((c >> 8) & 0xFF) << 16);
    p.b = static_cast<int32_t>((c & 0xFF) << 16);
  }
  switch (pick(8)) {
    case 0:  // one corner moved off the rectangle
      s.v[pick(4)].x += 1 + pick(0x20000);
      break;
    case 1:  // anything
      for (FixedVertex& p : s.v) {
        p.x = (pick(kSurfaceW + 16) - 8) * 65536 + Fraction(rng);
        p.y = (pick(kSurfaceH + 16) - 8) * 65536 + Fraction(rng);
      }
      break;
    case 2:  // upside down or mirrored: the corners in another order
      std::swap(s.v[0].y, s.v[2].y);
      std::swap(s.v[1].y, s.v[3].y);
      break;
    default:
      break;
  }
  s.clip = RasterClip{0, 0, kSurfaceW, kSurfaceH};
  if (pick(3) == 0) {
    s.clip = RasterClip{pick(kSurfaceW / 2), pick(kSurfaceH / 2),
                        kSurfaceW / 2 + pick(kSurfaceW / 2), kSurfaceH / 2 + pick(kSurfaceH / 2)};
  }
  return s;
}

template <class Pixel>
void CompareQuadEntry(int index, std::mt19937& rng) {
  const std::vector<uint32_t> texels = RandomTexels(rng, static_cast<size_t>(kTexW) * kTexH);
  for (int round = 0; round < 150; ++round) {
    const QuadScene s = RandomQuad(rng);
    // A texture cut short now and then: positions past its end read 0.
    const int count = round % 11 == 0 ? kTexW * kTexH / 2 : kTexW * kTexH;
    const TextureInfo tex{texels.data(), kTexW, count};
    const ModulateColor mod{static_cast<int32_t>(rng() % 300) - 20,
                            static_cast<int32_t>(rng() % 256), static_cast<int32_t>(rng() % 256),
                            static_cast<int32_t>(rng() % 256)};
    GuardedSurface<Pixel> quad(kSurfaceW, kSurfaceH), pair(kSurfaceW, kSurfaceH);
    for (int y = 0; y < kSurfaceH; ++y) {
      for (int x = 0; x < kSurfaceW; ++x) {
        quad.At(x, y) = pair.At(x, y) = static_cast<Pixel>(RandomDest(rng));
      }
    }
    QuadVariantTable[index](s.v, quad.pixels(), quad.pitch(), &tex, &mod, &s.clip);
    const FixedVertex second[3] = {s.v[1], s.v[3], s.v[2]};
    TriangleVariantTable[index](s.v, pair.pixels(), pair.pitch(), &tex, &mod, &s.clip);
    TriangleVariantTable[index](second, pair.pixels(), pair.pitch(), &tex, &mod, &s.clip);
    ASSERT_TRUE(quad.GuardIntact()) << "entry 0x" << std::hex << index;
    ASSERT_EQ(quad.Picture(), pair.Picture())
        << "entry 0x" << std::hex << index << std::dec << " round " << round;
  }
}

TEST(SWTriQuadPath, EveryQuadEntryDrawsTheBitsOfItsTwoTriangles) {
  std::mt19937 rng(9090);
  for (int index = 0; index < 128; ++index) {
    if ((index & 0x40) != 0)
      CompareQuadEntry<uint16_t>(index, rng);
    else
      CompareQuadEntry<uint32_t>(index, rng);
    if (HasFatalFailure()) return;
  }
}

// A rectangle whose sides lie 1/65536 past a pixel boundary: by the walk's
// rounding the shared diagonal ends on the last row (24) just left of the
// left side, so the second triangle draws pixel 15 there, one column left of
// the rectangle's columns 16..34. The quad entries must draw that pixel too.
template <class Pixel>
void CompareDiagonalPastLeftSide(int index, const std::vector<uint32_t>& texels) {
  auto corner = [](int32_t x, int32_t y, int32_t u, int32_t v) {
    return FixedVertex{x, y, 0x930000, 0x4F0000, 0xA20000, 0xB50000, u, v};
  };
  const FixedVertex quadV[4] = {
      corner(0xF0001, 0xF0001, 0x17FFF, 0x134000), corner(0x230001, 0xF0001, 0x297FFF, 0x134000),
      corner(0xF0001, 0x180001, 0x17FFF, 0x17C000), corner(0x230001, 0x180001, 0x297FFF, 0x17C000)};
  const FixedVertex second[3] = {quadV[1], quadV[3], quadV[2]};
  const TextureInfo tex{texels.data(), kTexW, kTexW * kTexH};
  const ModulateColor mod{181, 107, 64, 7};
  const Pixel fill = static_cast<Pixel>(0x5A5A5A5Au);
  GuardedSurface<Pixel> quad(kSurfaceW, kSurfaceH, fill), pair(kSurfaceW, kSurfaceH, fill);
  const RasterClip clip = quad.clip();
  QuadVariantTable[index](quadV, quad.pixels(), quad.pitch(), &tex, &mod, &clip);
  TriangleVariantTable[index](quadV, pair.pixels(), pair.pitch(), &tex, &mod, &clip);
  TriangleVariantTable[index](second, pair.pixels(), pair.pitch(), &tex, &mod, &clip);
  ASSERT_TRUE(quad.GuardIntact()) << "entry 0x" << std::hex << index;
  ASSERT_EQ(quad.Picture(), pair.Picture()) << "entry 0x" << std::hex << index;
  // The scene shows the fault: the pair does reach past the left side.
  if (index == (kVariantVertexColours | kVariantGroup555)) {
    EXPECT_NE(pair.At(15, 24), fill);
    EXPECT_EQ(pair.At(15, 23), fill);
  }
}

TEST(SWTriQuadPath, DiagonalRoundedPastTheLeftSideIsDrawnAsByTheTriangles) {
  std::mt19937 rng(2424);
  const std::vector<uint32_t> texels = RandomTexels(rng, static_cast<size_t>(kTexW) * kTexH);
  for (int index = 0; index < 128; ++index) {
    if ((index & 0x40) != 0)
      CompareDiagonalPastLeftSide<uint16_t>(index, texels);
    else
      CompareDiagonalPastLeftSide<uint32_t>(index, texels);
    if (HasFatalFailure()) return;
  }
}

// The fast path is taken where it should be (else the comparison above
// would only ever see the triangles): a sprite at pixel centres with one
// texel per pixel, also mirrored and clipped, and a one-coloured rectangle.
// Attributes that are no one affine function over it split its rows at the
// diagonal for the members with vertex colours (the others draw such a quad
// as two triangles). A quad leaning over is no rectangle.
struct RectangleCase {
  const char* name;
  int32_t su;          // texels per pixel along x, 16.16
  bool clipped;        // clip cuts the rectangle on every side
  bool expected;       // walked as one rectangle
  bool expectedSplit;  // walked as one rectangle by the members with vertex colours
  int32_t lean = 0;    // bottom corners moved right by this, 16.16
};

template <class Op>
bool TakesRectanglePath(const RectangleCase& c) {
  const std::vector<uint32_t> texels(64 * 64, 0x80FF8040u);
  const TextureInfo tex{texels.data(), 64, 64 * 64};
  const ModulateColor mod{200, 100, 150, 250};
  // 16 x 16 at (3.5, 4.5) less half a pixel: columns 3..18, rows 4..19.
  const int32_t x0 = 3 * 65536 - 0x8000 + 0x8000, y0 = 4 * 65536;
  const int32_t u0 = 20 * 65536 + (c.su < 0 ? 16 * 65536 : 0), v0 = 7 * 65536;
  auto vertex = [&](int32_t dx, int32_t dy) {
    return FixedVertex{x0 + dx * 65536 + (dy != 0 ? c.lean : 0),
                       y0 + dy * 65536,
                       0xC00000,
                       0x400000,
                       0x800000,
                       0xFF0000,
                       static_cast<int32_t>(u0 + static_cast<int64_t>(c.su) * dx),
                       v0 + dy * 65536};
  };
  const FixedVertex first[3] = {vertex(0, 0), vertex(16, 0), vertex(0, 16)};
  const FixedVertex second[3] = {vertex(16, 0), vertex(16, 16), vertex(0, 16)};
  GuardedSurface<typename Op::Pixel> s(32, 32);
  const RasterClip clip = c.clipped ? RasterClip{5, 6, 15, 17} : s.clip();
  return swtri::DrawRectangleWith<Op>(first, second, s.pixels(), s.pitch(), &tex, &mod, &clip);
}

TEST(SWTriQuadPath, UprightSpritesAreDrawnAsOneRectangle) {
  const RectangleCase cases[] = {
      {"one texel per pixel", 0x10000, false, true, true},
      {"mirrored", -0x10000, false, true, true},
      {"clipped", 0x10000, true, true, true},
      {"two texels per pixel", 0x20000, false, true, true},
      {"half a texel per pixel", 0x8000, false, false, true},
      {"leaning over", 0x10000, false, false, false, 0x8000},
  };
  for (const RectangleCase& c : cases) {
    EXPECT_EQ(TakesRectanglePath<swtri::TexOp8888<8>>(c), c.expected) << c.name;
    EXPECT_EQ(TakesRectanglePath<swtri::TexOp888<0>>(c), c.expected) << c.name;
    EXPECT_EQ(TakesRectanglePath<swtri::TexOp565<11>>(c), c.expected) << c.name;
    EXPECT_EQ(TakesRectanglePath<swtri::TexOp555<9>>(c), c.expected) << c.name;
    EXPECT_EQ(TakesRectanglePath<swtri::TexOp8888<14>>(c), c.expectedSplit) << c.name;
    EXPECT_EQ(TakesRectanglePath<swtri::GouraudOp8888>(c), c.expectedSplit) << c.name;
    EXPECT_EQ(TakesRectanglePath<swtri::GouraudModulatedOp565>(c), c.expectedSplit) << c.name;
  }
}

// ---- Rows split at the diagonal ----------------------------------------------

// An untextured member's row of two spans (one row of SplitRows, four
// pixels at a time across the split) against its scalar loop on each span: spans of 0 to 21
// pixels (so every split within a four and every odd tail), colours near the
// alpha thresholds and past the clamps, held or wrapping steps, destinations
// of any alpha and runs of opaque ones, guard pixels on both sides. With the
// colours in range the unclamped loop must agree too.
template <class Op>
void CompareSplitSpans(std::mt19937& rng, const char* name) {
  using Pixel = typename Op::Pixel;
  using raster_test::RandomChannel;
  std::uniform_int_distribution<int> len(0, 21);
  std::uniform_int_distribution<int32_t> channelStep(-0x80000, 0x80000);
  std::uniform_int_distribution<int32_t> inRangeChannel(0, swtri::kChannelMax);
  std::uniform_int_distribution<uint32_t> any;
  for (int round = 0; round < 3000; ++round) {
    const int n1 = len(rng), n2 = len(rng);
    auto colours = [&](bool inRange) {
      if (inRange)
        return SpanAttrsOf(inRangeChannel(rng), inRangeChannel(rng), inRangeChannel(rng),
                           inRangeChannel(rng));
      return SpanAttrsOf(RandomChannel(rng), RandomChannel(rng), RandomChannel(rng),
                         RandomChannel(rng));
    };
    auto steps = [&](bool small) {
      if (round % 5 == 0) return swtri::SpanAttrs{};  // a threshold held over the span
      if (round % 7 == 0 && !small)
        return SpanAttrsOf(static_cast<int32_t>(any(rng)), static_cast<int32_t>(any(rng)),
                           channelStep(rng), channelStep(rng));
      const int32_t k = small ? 64 : 1;
      return SpanAttrsOf(channelStep(rng) / k, channelStep(rng) / k, channelStep(rng) / k,
                         channelStep(rng) / k);
    };
    const bool tryInRange = round % 2 == 0;
    const swtri::SpanAttrs q1 = colours(tryInRange), q2 = colours(tryInRange);
    const swtri::SpanAttrs dq1 = steps(tryInRange), dq2 = steps(tryInRange);
    const bool inRange = swtri::sse2::ColourStaysInRange(q1, dq1, n1) &&
                         swtri::sse2::ColourStaysInRange(q2, dq2, n2);
    std::vector<Pixel> scalar(static_cast<size_t>(n1 + n2) + 2);
    for (Pixel& d : scalar) d = static_cast<Pixel>(RandomDest(rng));
    if (round % 3 == 1) {
      for (Pixel& d : scalar) d = static_cast<Pixel>(d | 0xFF000000u);  // an opaque screen
    }
    std::vector<Pixel> split = scalar, clamped = scalar;
    Op::SpanScalar(scalar.data() + 1, n1, q1, dq1);
    Op::SpanScalar(scalar.data() + 1 + n1, n2, q2, dq2);
    // The row's second triangle's colours are given at its first pixel.
    const swtri::walk::SplitRow row{n1, SpanAttrsOf(swtri::walk::Advance(q2.a, dq2.a, -n1),
                                                    swtri::walk::Advance(q2.r, dq2.r, -n1),
                                                    swtri::walk::Advance(q2.g, dq2.g, -n1),
                                                    swtri::walk::Advance(q2.b, dq2.b, -n1))};
    auto nextRow = [&] { return row; };
    const size_t rowStep = scalar.size() * sizeof(Pixel);
    Op::SplitRows(split.data() + 1, rowStep, 1, n1 + n2, q1, dq1, dq1, dq2, inRange, nextRow);
    Op::SplitRows(clamped.data() + 1, rowStep, 1, n1 + n2, q1, dq1, dq1, dq2, false, nextRow);
    for (size_t i = 0; i < scalar.size(); ++i) {
      ASSERT_EQ(scalar[i], split[i])
          << name << " round " << round << " pixel " << i << " of " << n1 << " + " << n2 << std::hex
          << ": scalar 0x" << scalar[i] << ", split 0x" << split[i];
      ASSERT_EQ(scalar[i], clamped[i]) << name << " round " << round << " pixel " << i;
    }
  }
}

TEST(SWTriQuadPath, SplitRowsOfTheGouraudMembersDrawTheBitsOfTheirScalarSpans) {
  std::mt19937 rng(7171);
  CompareSplitSpans<swtri::GouraudOp8888>(rng, "GouraudOp8888");
  CompareSplitSpans<swtri::GouraudOp888>(rng, "GouraudOp888");
  CompareSplitSpans<swtri::GouraudOp565>(rng, "GouraudOp565");
  CompareSplitSpans<swtri::GouraudOp555>(rng, "GouraudOp555");
}

// An untextured member's split rows (SplitRows: the first triangle's colours
// carried from row to row, each row's fours from the first, across the split
// or from the second) against the same rows drawn span by span with its
// scalar loop (walk::SplitRowsBySpans): rows of 0 to 21 pixels split
// anywhere from their first pixel to past their last (parts of every length
// from 0 to the whole row, every split within a four), the second
// triangle's colours set anew on each row, colours near the alpha
// thresholds and past the clamps, held or wrapping steps along and down,
// destinations of any alpha and opaque rows, a guard pixel at both ends of
// every row. With the colours in range over whole rows the unclamped loop
// must agree too.
//
// Textured members read their rows along the texel rows of an upright
// sprite at one texel per pixel (bilinear ones on texel centres) where the
// rectangle is one, else span by span: the texture coordinates are mostly
// such a sprite's (rows one or two texel rows apart, upwards too, reaching
// past the texture's edges now and then), sometimes off the texel centres
// or not one texel per pixel, and some rows' second triangle has
// coordinates of its own.
template <class Op>
void CompareSplitRows(std::mt19937& rng, const char* name) {
  using Pixel = typename Op::Pixel;
  using raster_test::RandomChannel;
  std::uniform_int_distribution<int> len(0, 21), rowCount(1, 6), pick(0, 1 << 20);
  std::uniform_int_distribution<int32_t> channelStep(-0x80000, 0x80000);
  std::uniform_int_distribution<int32_t> inRangeChannel(0, swtri::kChannelMax);
  std::uniform_int_distribution<uint32_t> any;
  constexpr int kTexW = 40, kTexH = 30;
  const std::vector<uint32_t> texels = RandomTexels(rng, kTexW * kTexH);
  const TextureInfo tex{texels.data(), kTexW, kTexW * kTexH};
  for (int round = 0; round < 3000; ++round) {
    const int count = len(rng), rows = rowCount(rng);
    const ModulateColor mod{pick(rng) % 256, pick(rng) % 256, pick(rng) % 256, pick(rng) % 256};
    const Op op(&tex, &mod);
    const bool tryInRange = round % 2 == 0;
    auto colours = [&] {
      if (tryInRange)
        return SpanAttrsOf(inRangeChannel(rng), inRangeChannel(rng), inRangeChannel(rng),
                           inRangeChannel(rng));
      return SpanAttrsOf(RandomChannel(rng), RandomChannel(rng), RandomChannel(rng),
                         RandomChannel(rng));
    };
    auto steps = [&] {
      if (round % 5 == 0) return swtri::SpanAttrs{};  // a threshold held
      if (round % 7 == 0 && !tryInRange)
        return SpanAttrsOf(static_cast<int32_t>(any(rng)), static_cast<int32_t>(any(rng)),
                           channelStep(rng), channelStep(rng));
      const int32_t k = tryInRange ? 64 : 1;
      return SpanAttrsOf(channelStep(rng) / k, channelStep(rng) / k, channelStep(rng) / k,
                         channelStep(rng) / k);
    };
    swtri::SpanAttrs q1 = colours(), dq1 = steps(), dy1 = steps(), dq2 = steps();
    // The texture coordinates of a sprite's rows.
    constexpr bool bilinear = [] {
      if constexpr (requires { Op::Source::kBilinear; })
        return Op::Source::kBilinear;
      else
        return false;
    }();
    auto fraction = [&] {
      if (pick(rng) % 8 == 0) return Fraction(rng);  // off the texel centres
      return bilinear ? 0x8000 + pick(rng) % 2 : Fraction(rng);
    };
    q1.u = (pick(rng) % (kTexW - count + 3) - 1) * 65536 + fraction();
    q1.v = (pick(rng) % (kTexH + 2) - 1) * 65536 + fraction();
    dq1.u = dq2.u = pick(rng) % 10 == 0 ? 0x8000 : 0x10000;
    dy1.v = std::array<int32_t, 4>{0x10000, 0x10000, -0x10000, 0x20000}[pick(rng) % 4];
    if (pick(rng) % 10 == 0) dq2.u = 0x10000 - dq1.u / 2;
    std::vector<swtri::walk::SplitRow> splits;
    bool inRange = true;
    swtri::SpanAttrs rowQ1 = q1;
    for (int k = 0; k < rows; ++k) {
      std::uniform_int_distribution<int> at(0, count);
      const int n1 = round % 4 == 1 ? (k % 2 ? 0 : count) : at(rng);
      splits.push_back({n1, colours()});
      splits.back().q2.u = rowQ1.u + (pick(rng) % 6 == 0 ? 0x10000 : 0);
      splits.back().q2.v = rowQ1.v;
      inRange = inRange && swtri::sse2::ColourStaysInRange(rowQ1, dq1, count) &&
                swtri::sse2::ColourStaysInRange(splits.back().q2, dq2, count);
      swtri::StepAttrs(rowQ1, dy1);
    }
    const size_t width = static_cast<size_t>(count) + 2;
    std::vector<Pixel> spans(width * static_cast<size_t>(rows));
    for (Pixel& d : spans) d = static_cast<Pixel>(RandomDest(rng));
    if (round % 3 == 1) {
      for (Pixel& d : spans) d = static_cast<Pixel>(d | 0xFF000000u);  // an opaque screen
    }
    std::vector<Pixel> fast = spans, clamped = spans;
    auto draw = [&](std::vector<Pixel>& to, auto&& how) {
      size_t next = 0;
      auto nextRow = [&] { return splits[next++]; };
      how(to.data() + 1, width * sizeof(Pixel), nextRow);
      EXPECT_EQ(next, splits.size()) << name << " round " << round;
    };
    draw(spans, [&](Pixel* dst, size_t rowStep, auto& nextRow) {
      swtri::walk::SplitRowsBySpans(
          dst, rowStep, rows, count, q1, dq1, dy1, dq2, nextRow,
          [&](Pixel* p, int n, const swtri::SpanAttrs& q, const swtri::SpanAttrs& dq) {
            op.SpanScalar(p, n, q, dq);
          });
    });
    draw(fast, [&](Pixel* dst, size_t rowStep, auto& nextRow) {
      op.SplitRows(dst, rowStep, rows, count, q1, dq1, dy1, dq2, inRange, nextRow);
    });
    draw(clamped, [&](Pixel* dst, size_t rowStep, auto& nextRow) {
      op.SplitRows(dst, rowStep, rows, count, q1, dq1, dy1, dq2, false, nextRow);
    });
    for (size_t i = 0; i < spans.size(); ++i) {
      ASSERT_EQ(spans[i], fast[i])
          << name << " round " << round << " row " << i / width << " pixel " << i % width << " of "
          << count << std::hex << ": spans 0x" << spans[i] << ", split rows 0x" << fast[i];
      ASSERT_EQ(spans[i], clamped[i]) << name << " round " << round << " pixel " << i;
    }
  }
}

TEST(SWTriQuadPath, SplitRowsOfTheMembersWithVertexColoursDrawTheBitsOfTheirSpans) {
  std::mt19937 rng(6262);
  CompareSplitRows<swtri::GouraudOp8888>(rng, "GouraudOp8888");
  CompareSplitRows<swtri::GouraudOp888>(rng, "GouraudOp888");
  CompareSplitRows<swtri::GouraudOp565>(rng, "GouraudOp565");
  CompareSplitRows<swtri::GouraudOp555>(rng, "GouraudOp555");
  // Textured members with vertex colours: bilinear and nearest, with and
  // without texture blending and the constant colour.
  CompareSplitRows<swtri::TexOp8888<15>>(rng, "TexOp8888<15>");
  CompareSplitRows<swtri::TexOp8888<12>>(rng, "TexOp8888<12>");
  CompareSplitRows<swtri::TexOp888<14>>(rng, "TexOp888<14>");
  CompareSplitRows<swtri::TexOp888<5>>(rng, "TexOp888<5>");
  CompareSplitRows<swtri::TexOp565<15>>(rng, "TexOp565<15>");
  CompareSplitRows<swtri::TexOp555<6>>(rng, "TexOp555<6>");
  CompareSplitRows<swtri::TexOp8888<7>>(rng, "TexOp8888<7>");
}

// Upright rectangles whose corner colours are no one affine function, so
// that each row is split at the diagonal: corner colours anywhere (past the
// clamps too, and near the alpha thresholds), corners just off pixel
// boundaries, sizes of one pixel up, clips cutting every side, destinations
// of any alpha; textures mostly mapped as a sprite's. The quad must draw the
// bits of its two triangles, and the members with vertex colours must walk
// it as a rectangle.
struct SplitScene {
  FixedVertex v[4];
  RasterClip clip;
};

SplitScene RandomSplitRectangle(std::mt19937& rng) {
  std::uniform_int_distribution<int> any(0, 1 << 30);
  auto pick = [&](int n) { return any(rng) % n; };
  SplitScene s{};
  const int32_t x0 = (pick(kSurfaceW + 4) - 3) * 65536 + Fraction(rng);
  const int32_t y0 = (pick(kSurfaceH + 4) - 3) * 65536 + Fraction(rng);
  const int32_t w = (1 + pick(24)) * 65536 + (pick(2) == 0 ? Fraction(rng) : 0);
  const int32_t h = (1 + pick(24)) * 65536 + (pick(2) == 0 ? Fraction(rng) : 0);
  const int32_t xs[4] = {x0, x0 + w, x0, x0 + w};
  const int32_t ys[4] = {y0, y0, y0 + h, y0 + h};
  static constexpr int32_t kAlphas[] = {0x80000, 0x80001, 0xF00000, 0xF00001, 0xFF0000, 0xC00000};
  // Half of them with every channel in range, so that no pixel needs a clamp.
  const bool clamps = pick(2) == 0;
  // Most textures mapped as a sprite's: one texel per pixel, on the texel
  // centres or off them, rows one texel row apart or two, upside down too.
  const bool sprite = pick(4) != 0;
  const int32_t u0 =
      (pick(kTexW) - 2) * 65536 + (pick(2) == 0 ? (x0 + 0x8000) & 0xFFFF : Fraction(rng));
  const int32_t v0 =
      (pick(kTexH) - 2) * 65536 + (pick(2) == 0 ? (y0 + 0x8000) & 0xFFFF : Fraction(rng));
  const int32_t sv = std::array<int32_t, 3>{0x10000, 0x20000, -0x10000}[pick(3)];
  for (int k = 0; k < 4; ++k) {
    FixedVertex& p = s.v[k];
    p.x = xs[k];
    p.y = ys[k];
    auto channel = [&] {
      switch (clamps ? pick(8) : 2) {
        case 0:
          return -pick(0x30000);  // below 0: clamped
        case 1:
          return 0x1000000 + pick(0x40000);  // above 255: clamped
        default:
          return pick(256) << 16 | (pick(4) == 0 ? pick(0x10000) : 0);
      }
    };
    p.a = pick(3) == 0 ? kAlphas[pick(6)] : channel();
    p.r = channel();
    p.g = channel();
    p.b = channel();
    if (sprite) {
      p.u = u0 + (xs[k] - x0);
      p.v = static_cast<int32_t>(v0 + ((static_cast<int64_t>(ys[k] - y0) * sv) >> 16));
    } else {
      p.u = pick(24) << 16;
      p.v = pick(20) << 16;
    }
  }
  s.clip = RasterClip{0, 0, kSurfaceW, kSurfaceH};
  if (pick(3) == 0) {
    s.clip = RasterClip{pick(kSurfaceW / 2), pick(kSurfaceH / 2),
                        kSurfaceW / 2 + pick(kSurfaceW / 2), kSurfaceH / 2 + pick(kSurfaceH / 2)};
  }
  return s;
}

template <class Op>
void CompareSplitRectangles(std::mt19937& rng, const char* name) {
  using Pixel = typename Op::Pixel;
  const std::vector<uint32_t> texels = RandomTexels(rng, static_cast<size_t>(kTexW) * kTexH);
  const TextureInfo tex{texels.data(), kTexW, kTexW * kTexH};
  int walked = 0;
  for (int round = 0; round < 1500; ++round) {
    const SplitScene s = RandomSplitRectangle(rng);
    const ModulateColor mod{static_cast<int32_t>(rng() % 256), static_cast<int32_t>(rng() % 256),
                            static_cast<int32_t>(rng() % 256), static_cast<int32_t>(rng() % 256)};
    GuardedSurface<Pixel> quad(kSurfaceW, kSurfaceH), pair(kSurfaceW, kSurfaceH);
    for (int y = 0; y < kSurfaceH; ++y) {
      for (int x = 0; x < kSurfaceW; ++x) {
        Pixel d = static_cast<Pixel>(RandomDest(rng));
        if (round % 2 == 0) d = static_cast<Pixel>(d | 0xFF000000u);
        quad.At(x, y) = pair.At(x, y) = d;
      }
    }
    const FixedVertex second[3] = {s.v[1], s.v[3], s.v[2]};
    FixedVertex first[3] = {s.v[0], s.v[1], s.v[2]}, secondPrepared[3] = {s.v[1], s.v[3], s.v[2]};
    if constexpr (!swtri::kKeepsVertices<Op>) {
      Op::Prepare(first, &mod);
      Op::Prepare(secondPrepared, &mod);
    }
    const bool rectangle = swtri::DrawRectangleWith<Op>(first, secondPrepared, quad.pixels(),
                                                        quad.pitch(), &tex, &mod, &s.clip);
    if (!rectangle) swtri::DrawQuadWith<Op>(s.v, quad.pixels(), quad.pitch(), &tex, &mod, &s.clip);
    walked += rectangle;
    swtri::DrawTriangleWith<Op>(s.v, pair.pixels(), pair.pitch(), &tex, &mod, &s.clip);
    swtri::DrawTriangleWith<Op>(second, pair.pixels(), pair.pitch(), &tex, &mod, &s.clip);
    ASSERT_TRUE(quad.GuardIntact()) << name;
    ASSERT_EQ(quad.Picture(), pair.Picture()) << name << " round " << round;
  }
  // Most of them are walked as rectangles (the rest: diagonals rounded past
  // a side), else the comparison would only see the triangles.
  if constexpr (swtri::kSplitRows<Op>) {
    EXPECT_GT(walked, 1200) << name;
  }
}

TEST(SWTriQuadPath, RectanglesOfCornerColoursSplitEachRowAsTheirTriangles) {
  std::mt19937 rng(3131);
  CompareSplitRectangles<swtri::GouraudOp8888>(rng, "GouraudOp8888");
  CompareSplitRectangles<swtri::GouraudOp888>(rng, "GouraudOp888");
  CompareSplitRectangles<swtri::GouraudOp565>(rng, "GouraudOp565");
  CompareSplitRectangles<swtri::GouraudOp555>(rng, "GouraudOp555");
  CompareSplitRectangles<swtri::GouraudModulatedOp8888>(rng, "GouraudModulatedOp8888");
  CompareSplitRectangles<swtri::GouraudModulatedOp565>(rng, "GouraudModulatedOp565");
  // Textured members with vertex colours.
  CompareSplitRectangles<swtri::TexOp8888<13>>(rng, "TexOp8888<13>");
  CompareSplitRectangles<swtri::TexOp8888<15>>(rng, "TexOp8888<15>");
  CompareSplitRectangles<swtri::TexOp8888<12>>(rng, "TexOp8888<12>");
  CompareSplitRectangles<swtri::TexOp888<7>>(rng, "TexOp888<7>");
  CompareSplitRectangles<swtri::TexOp888<14>>(rng, "TexOp888<14>");
  CompareSplitRectangles<swtri::TexOp565<15>>(rng, "TexOp565<15>");
  CompareSplitRectangles<swtri::TexOp555<4>>(rng, "TexOp555<4>");
}

// ---- Through the strip driver ------------------------------------------------

// The strip's triangles one call each, odd ones with their last two corners
// swapped as the strip winds.
void DrawOneByOne(const std::vector<TriVertex>& strip, MemoryImage* texture, const Color& colour,
                  const Rect& clip, void* pixels, uint32_t pitch, int format, bool linear,
                  bool vertexColours) {
  for (size_t i = 0; i + 3 <= strip.size(); ++i) {
    const TriVertex tri[3] = {strip[i], strip[(i & 1) ? i + 2 : i + 1],
                              strip[(i & 1) ? i + 1 : i + 2]};
    SoftwareDrawTriangles(tri, 3, texture, colour, 0, clip, pixels, pitch, format, linear,
                          vertexColours);
  }
}

template <class Pixel>
void CompareStrips(int format, std::mt19937& rng) {
  std::uniform_int_distribution<int> any(0, 1 << 30);
  auto pick = [&](int n) { return any(rng) % n; };
  std::vector<uint32_t> texels = RandomTexels(rng, 16 * 16);
  auto texture = std::make_unique<MemoryImage>(nullptr);
  texture->SetBits(texels.data(), 16, 16, true);
  for (int round = 0; round < 400; ++round) {
    // Strips of four to eight vertices, partly outside the clip, now and
    // then with a texture position that is not finite: a column of upright
    // rectangles (corners left, right, left, right going down), at pixel
    // centres or anywhere, with one texel per pixel or not; or a zigzag.
    const int n = 4 + pick(5);
    const bool column = pick(3) != 0;
    const float shift = pick(2) ? 0.5f : float(pick(16)) / 16.0f;
    const float left = float(pick(kSurfaceW + 8) - 6) - shift;
    const float right = left + float(1 + pick(16));
    const float texelsPerPixel = pick(3) ? 1.0f : 0.5f * float(pick(5));
    float y = float(pick(kSurfaceH + 8) - 6) - shift;
    const float u = float(pick(16)) / 16.0f, v = float(pick(16)) / 16.0f;
    std::vector<TriVertex> strip;
    for (int k = 0; k < n; ++k) {
      const bool odd = (k & 1) != 0;
      TriVertex p{};
      if (column) {
        p.x = odd ? right : left;
        p.y = y;
        p.u = u + (odd ? (right - left) * texelsPerPixel / 16.0f : 0.0f);
        p.v = v + y * texelsPerPixel / 16.0f;
        if (odd) y += float(1 + pick(12));
      } else {
        p.x = left + float(k * (1 + pick(6)));
        p.y = odd ? y + float(1 + pick(16)) : y;
        p.u = u + float(k) * 0.125f;
        p.v = odd ? v + 0.5f : v;
      }
      p.color = pick(3) == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(any(rng)) * 3u;
      if (pick(40) == 0) p.u = std::numeric_limits<float>::quiet_NaN();
      strip.push_back(p);
    }
    Rect clip(0, 0, kSurfaceW, kSurfaceH);
    if (pick(3) == 0) {
      const int cx = pick(10), cy = pick(10);
      clip = Rect(cx, cy, 1 + pick(kSurfaceW - cx), 1 + pick(kSurfaceH - cy));
    }
    const Color colour = pick(2) ? Color::White : Color(pick(256), pick(256), pick(256), pick(256));
    const bool linear = pick(2) == 0, vertexColours = pick(2) == 0;
    MemoryImage* image = pick(4) == 0 ? nullptr : texture.get();
    GuardedSurface<Pixel> whole(kSurfaceW, kSurfaceH), single(kSurfaceW, kSurfaceH);
    for (int yy = 0; yy < kSurfaceH; ++yy) {
      for (int xx = 0; xx < kSurfaceW; ++xx) {
        whole.At(xx, yy) = single.At(xx, yy) = static_cast<Pixel>(RandomDest(rng));
      }
    }
    SoftwareDrawTriangles(strip.data(), static_cast<int>(strip.size()), image, colour, 0, clip,
                          whole.pixels(), whole.pitch(), format, linear, vertexColours);
    DrawOneByOne(strip, image, colour, clip, single.pixels(), single.pitch(), format, linear,
                 vertexColours);
    ASSERT_TRUE(whole.GuardIntact()) << "format 0x" << std::hex << format;
    ASSERT_EQ(whole.Picture(), single.Picture())
        << "format 0x" << std::hex << format << std::dec << " round " << round;
  }
}

TEST(SWTriQuadPath, StripsDrawTheBitsOfTheirTrianglesOneByOne) {
  std::mt19937 rng(5150);
  CompareStrips<uint32_t>(0x8888, rng);
  CompareStrips<uint32_t>(0x888, rng);
  CompareStrips<uint16_t>(0x565, rng);
  CompareStrips<uint16_t>(0x555, rng);
}

}  // namespace
