// The textured members draw all rows of an upright sprite at one texel per
// pixel in one call (Rows), the texel rows a stride apart and the checks made
// once for the rectangle. Checked against the scalar span on each row over
// random rectangles: texel rows ending on and past the texture's last texel
// and row, mirrored and skipped texel rows, coordinates near the top of their
// range, sample points on and just off texel centres, widths of one pixel up,
// texels at and next to every alpha threshold, destinations of any alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core_surface.h"
#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriPixel16.h"
#include "framework/swtri/SWTriPixel32.h"
#include "framework/swtri/SWTriWalk.h"
#include "span_compare.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace rectangle_rows_test {

// The whole-rectangle rows come with the vector loops.
#if KOVRA_SWTRI_SSE2
namespace {

using namespace Kovra;
using raster_test::GuardedSurface;
using raster_test::RandomChannel;
using raster_test::RandomDest;
using raster_test::RandomTexels;
using swtri::SpanAttrs;

constexpr int kSurfaceW = 44, kSurfaceH = 18;

// Texels in runs sharing an alpha at or next to a threshold of the nearest
// loops or (one up) of the bilinear ones on texel centres, and random ones.
std::vector<uint32_t> ThresholdTexels(std::mt19937& rng, size_t n) {
  static constexpr uint32_t kAlphas[] = {0, 8, 9, 10, 128, 239, 240, 241, 255};
  std::vector<uint32_t> texels = RandomTexels(rng, n);
  for (size_t t = 0; t < texels.size();) {
    const size_t run = std::uniform_int_distribution<size_t>(1, 9)(rng);
    const int kind = std::uniform_int_distribution<int>(0, 10)(rng);
    for (size_t k = 0; k < run && t < texels.size(); ++k, ++t) {
      if (kind < 9) texels[t] = (texels[t] & 0xFFFFFFu) | (kAlphas[kind] << 24);
    }
  }
  return texels;
}

// A fraction of a texel coordinate: on the texel's centre or just off it, or
// on its edge, or anywhere. centred: mostly on a centre (as far as the
// bilinear filter can tell), where the bilinear members draw whole
// rectangles.
int32_t Fraction(std::mt19937& rng, bool centred) {
  static constexpr int32_t kFractions[] = {0x8000, 0x8000, 0x8001, 0x7FFF, 0x8002,
                                           0,      1,      0xFFFF, 0x4000};
  const int k = std::uniform_int_distribution<int>(0, 9)(rng);
  if (centred && k < 8) return k < 4 ? 0x8000 : 0x8001;
  return k < 9 ? kFractions[k] : std::uniform_int_distribution<int32_t>(0, 0xFFFF)(rng);
}

// Rows against the scalar span on each row, q stepped by dy from row to row
// (wrapping). Where Rows refuses a rectangle it must have drawn nothing.
// Counts in drawn the rectangles Rows drew. alphas, when given, are the
// constant colour alphas to pick from.
template <class Op>
void CompareRows(std::mt19937& rng, const std::string& name, int& drawn,
                 const std::vector<int>* alphas = nullptr) {
  using Pixel = typename Op::Pixel;
  static_assert(swtri::kRectangleRows<Op>);
  std::uniform_int_distribution<int> any(0, 1 << 30);
  auto pick = [&](int n) { return any(rng) % n; };
  for (int round = 0; round < 700; ++round) {
    const int w = 1 + pick(40), h = 1 + pick(12);
    const std::vector<uint32_t> texels = ThresholdTexels(rng, static_cast<size_t>(w) * h);
    TextureInfo tex{texels.data(), w, w * h};
    if (pick(9) == 0) tex.texelCount = 1 + pick(w * h);  // cut short: the rest reads 0
    ModulateColor mod{pick(300) - 20, pick(300) - 20, pick(300) - 20, pick(300) - 20};
    if (alphas) mod.alpha = (*alphas)[static_cast<size_t>(pick(static_cast<int>(alphas->size())))];
    const Op op(&tex, &mod);

    // Texel rows one apart, mostly; mirrored, two apart, none, or rows
    // that are not whole texels (refused).
    static constexpr int32_t kRowSteps[] = {0x10000, 0x10000, 0x10000, -0x10000,
                                            0x20000, 0,       0x18000, 0x10001};
    SpanAttrs dy{0, 0, 0, 0, 0, kRowSteps[pick(8)]};
    if (pick(12) == 0) dy.u = pick(2) ? 0x10000 : 1;  // leaning in the texture: refused
    SpanAttrs dq{0, 0, 0, 0, 0x10000, 0};
    if (pick(15) == 0) dq.v = 1;       // refused
    if (pick(15) == 0) dq.u = 0x8000;  // refused

    // Mostly inside the texture, up to its last column and row; else
    // reaching before or past them.
    const bool inside = pick(4) != 0;
    const int col = inside ? pick(w) : pick(w + 3) - 2;
    const int row = inside ? pick(h) : pick(h + 3) - 2;
    const bool centred = Op::Source::kBilinear;
    SpanAttrs q{RandomChannel(rng),
                RandomChannel(rng),
                RandomChannel(rng),
                RandomChannel(rng),
                col * 65536 + Fraction(rng, centred),
                row * 65536 + Fraction(rng, centred)};
    switch (pick(14)) {
      case 0:  // near the top of u's range (unsigned or signed)
        q.u = static_cast<int32_t>((pick(2) ? 0xFFF00000u : 0x7FF00000u) + (any(rng) & 0xFFFFF));
        break;
      case 1:  // v near the top of its range: the rows run past it
        q.v = static_cast<int32_t>((pick(2) ? 0xFFF80000u : 0x7FF80000u) + Fraction(rng, centred));
        break;
      default:
        break;
    }
    // Up to the texture's last column, one past it, or further; rows up
    // to its last row and past it.
    int count = std::min(kSurfaceW, 1 + pick(std::max(1, w - col) + 3));
    int rows = std::min(kSurfaceH, 1 + pick(h + 3));
    if (inside) {
      const int texelRows = dy.v / 65536;
      count = 1 + pick(w - col);
      if (texelRows > 0) rows = 1 + pick((h - 1 - row) / texelRows + 1);
      if (texelRows < 0) rows = 1 + pick(row / -texelRows + 1);
    }

    GuardedSurface<Pixel> viaRows(kSurfaceW, kSurfaceH), viaSpans(kSurfaceW, kSurfaceH);
    // The 8:8:8:8 four loops blend only over opaque screens: mostly those
    // when the alphas are the point.
    const bool opaqueScreen = sizeof(Pixel) == 4 && (alphas ? round % 3 != 0 : round % 3 == 1);
    for (int y = 0; y < kSurfaceH; ++y) {
      for (int x = 0; x < kSurfaceW; ++x) {
        uint32_t d = RandomDest(rng);
        if (opaqueScreen) d |= 0xFF000000u;
        viaRows.At(x, y) = viaSpans.At(x, y) = static_cast<Pixel>(d);
      }
    }
    const std::vector<Pixel> before = viaRows.Picture();
    const int x0 = pick(kSurfaceW - count + 1);
    const size_t rowStep = viaRows.pitch();
    const bool took = op.Rows(&viaRows.At(x0, 0), rowStep, count, rows, q, dq, dy);
    ASSERT_TRUE(viaRows.GuardIntact()) << name << " round " << round;
    if (!took) {
      ASSERT_EQ(viaRows.Picture(), before) << name << " round " << round << ": refused but drew";
      continue;
    }
    ++drawn;
    SpanAttrs at = q;
    for (int y = 0; y < rows; ++y) {
      op.SpanScalar(&viaSpans.At(x0, y), count, at, dq);
      at.u = swtri::WrapAdd(at.u, dy.u);
      at.v = swtri::WrapAdd(at.v, dy.v);
    }
    const std::vector<Pixel> expected = viaSpans.Picture(), got = viaRows.Picture();
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(expected[i], got[i])
          << name << " round " << round << " pixel (" << i % kSurfaceW << ", " << i / kSurfaceW
          << ") of " << count << " x " << rows << std::hex << ", u 0x" << q.u << ", v 0x" << q.v
          << ", dy.v 0x" << dy.v << ": scalar 0x" << expected[i] << ", rows 0x" << got[i];
    }
  }
}

// A texture taller than the coordinates reach: rows whose v passes the top
// of its range (unsigned for the nearest members, signed less half a texel
// for the bilinear ones) wrap around to other texel rows, which a
// rectangle's rows a stride apart would miss.
template <class Op>
void CompareWrappingRows(const std::string& name) {
  using Pixel = typename Op::Pixel;
  constexpr int kW = 2, kH = 65540;
  std::mt19937 rng(77);
  const std::vector<uint32_t> texels = RandomTexels(rng, size_t{kW} * kH);
  const TextureInfo tex{texels.data(), kW, kW * kH};
  const ModulateColor mod{255, 200, 150, 100};
  const Op op(&tex, &mod);
  const SpanAttrs dq{0, 0, 0, 0, 0x10000, 0};
  const SpanAttrs dy{0, 0, 0, 0, 0, 0x10000};
  for (const uint32_t v : {0xFFFE8000u, 0xFFFF8000u, 0x7FFF0000u, 0x7FFF8000u}) {
    const SpanAttrs q{0, 0, 0, 0, 0x8000, static_cast<int32_t>(v)};
    GuardedSurface<Pixel> viaRows(4, 4, static_cast<Pixel>(0xFF102030u)),
        viaSpans(4, 4, static_cast<Pixel>(0xFF102030u));
    if (!op.Rows(&viaRows.At(0, 0), viaRows.pitch(), kW, 4, q, dq, dy)) {
      EXPECT_EQ(viaRows.Picture(), viaSpans.Picture()) << name << ": refused but drew";
      continue;
    }
    SpanAttrs at = q;
    for (int y = 0; y < 4; ++y, at.v = swtri::WrapAdd(at.v, dy.v))
      op.SpanScalar(&viaSpans.At(0, y), kW, at, dq);
    EXPECT_EQ(viaRows.Picture(), viaSpans.Picture()) << name << std::hex << ", v 0x" << v;
  }
}

TEST(SWTriRectangleRows, RowsWhoseTextureCoordinatesWrapDrawAsTheirScalarSpans) {
  CompareWrappingRows<swtri::TexOp8888<8>>("TexOp8888<8>");
  CompareWrappingRows<swtri::TexOp8888<9>>("TexOp8888<9>");
  CompareWrappingRows<swtri::TexOp888<10>>("TexOp888<10>");
  CompareWrappingRows<swtri::TexOp565<1>>("TexOp565<1>");
}

template <template <unsigned> class Op, unsigned... K>
void CompareMembers(std::mt19937& rng, const char* name, std::integer_sequence<unsigned, K...>,
                    const std::vector<int>* alphas = nullptr) {
  auto one = [&](auto member) {
    constexpr unsigned kMember = decltype(member)::value;
    const std::string label = std::string(name) + "<" + std::to_string(kMember) + ">";
    int drawn = 0;
    CompareRows<Op<kMember>>(rng, label, drawn, alphas);
    if (::testing::Test::HasFatalFailure()) return;
    // Enough rectangles are drawn by Rows for the comparison to mean
    // something (the rest are refused, by design of the scenes).
    EXPECT_GT(drawn, 100) << label;
  };
  (one(std::integral_constant<unsigned, K>{}), ...);
}

// The members without vertex colours: nearest and bilinear, with and without
// texture blending and the constant colour.
using Members = std::integer_sequence<unsigned, 1, 2, 3, 8, 9, 10, 11>;

TEST(SWTriRectangleRows, ThirtyTwoBitRowsDrawTheBitsOfTheirScalarSpans) {
  std::mt19937 rng(4141);
  CompareMembers<swtri::TexOp8888>(rng, "TexOp8888", Members{});
  CompareMembers<swtri::TexOp888>(rng, "TexOp888", Members{});
}

// A translucent constant colour takes a four loop without the opaque and
// zero-alpha tests: constant alphas at and next to the ends of its range
// (a texel of alpha 9 blending with alpha 0, one of 255 written opaque),
// against the scalar spans.
TEST(SWTriRectangleRows, TranslucentConstantColoursDrawTheBitsOfTheirScalarSpans) {
  std::mt19937 rng(7373);
  const std::vector<int> alphas = {0, 27, 28, 29, 30, 128, 200, 239, 240, 241, 242, 255};
  using Modulated = std::integer_sequence<unsigned, 2, 3, 10, 11>;
  CompareMembers<swtri::TexOp8888>(rng, "TexOp8888", Modulated{}, &alphas);
  CompareMembers<swtri::TexOp888>(rng, "TexOp888", Modulated{}, &alphas);
  CompareMembers<swtri::TexOp565>(rng, "TexOp565", Modulated{}, &alphas);
}

// The ends of that range on the texels that meet them: alpha 9 (the least
// kept, blending with alpha 0 below the range) and 255 (written opaque
// above it), over an opaque 8:8:8:8 screen, where the four loop blends.
TEST(SWTriRectangleRows, TranslucentRangeEndsDrawTheBitsOfTheirScalarSpans) {
  for (const int alpha : {27, 28, 29, 239, 240, 241, 242}) {
    for (const uint32_t texel : {0x09FF8040u, 0xFF20A0E0u, 0xF0123456u}) {
      std::vector<uint32_t> texels(8 * 4, texel);
      const TextureInfo tex{texels.data(), 8, 8 * 4};
      const ModulateColor mod{alpha, 250, 120, 30};
      const swtri::TexOp8888<10> op(&tex, &mod);
      GuardedSurface<uint32_t> viaRows(8, 4, 0xFF405060u), viaSpans(8, 4, 0xFF405060u);
      const SpanAttrs q{0, 0, 0, 0, 0x8000, 0x8000}, dq{0, 0, 0, 0, 0x10000, 0},
          dy{0, 0, 0, 0, 0, 0x10000};
      ASSERT_TRUE(op.Rows(&viaRows.At(0, 0), viaRows.pitch(), 8, 4, q, dq, dy));
      SpanAttrs row = q;
      for (int y = 0; y < 4; ++y, swtri::StepAttrs(row, dy))
        op.SpanScalar(&viaSpans.At(0, y), 8, row, dq);
      EXPECT_EQ(viaRows.Picture(), viaSpans.Picture())
          << "alpha " << alpha << std::hex << ", texel 0x" << texel;
    }
  }
}

TEST(SWTriRectangleRows, SixteenBitRowsDrawTheBitsOfTheirScalarSpans) {
  std::mt19937 rng(5656);
  CompareMembers<swtri::TexOp565>(rng, "TexOp565",
                                  std::integer_sequence<unsigned, 0, 1, 2, 3, 8, 9, 10, 11>{});
  CompareMembers<swtri::TexOp555>(rng, "TexOp555", Members{});
}

// Which members draw whole rectangles: not the ones with vertex colours
// (their rows are no one affine function in general) nor the plain copy.
TEST(SWTriRectangleRows, OnlyMembersWithoutVertexColoursDrawWholeRectangles) {
  EXPECT_TRUE(swtri::kRectangleRows<swtri::TexOp8888<8>>);
  EXPECT_TRUE(swtri::kRectangleRows<swtri::TexOp888<9>>);
  EXPECT_TRUE(swtri::kRectangleRows<swtri::TexOp565<10>>);
  EXPECT_FALSE(swtri::kRectangleRows<swtri::TexOp888<0>>);
  EXPECT_FALSE(swtri::kRectangleRows<swtri::TexOp8888<15>>);
  EXPECT_FALSE(swtri::kRectangleRows<swtri::TexOp555<4>>);
  EXPECT_FALSE(swtri::kRectangleRows<swtri::GouraudOp8888>);
}

}  // namespace
#endif

}  // namespace rectangle_rows_test
