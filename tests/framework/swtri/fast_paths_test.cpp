// The rasteriser's fast paths give the bits of the plain ones: the
// reciprocal division of the 8:8:8:8 over operator, the SSE2 span loops of
// every member (against their scalar loops on seeded random input, spans
// along one texel row included, and the two-pixel 16-bit store against the
// one-pixel store), and the driver's short cut for triangles wholly inside
// the clip.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core_surface.h"
#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriPixel16.h"
#include "framework/swtri/SWTriPixel32.h"
#include "framework/swtri/SWTriWalk.h"
#include "span_compare.h"

namespace {

using Kovra::FixedVertex;
using Kovra::ModulateColor;
using Kovra::RasterClip;
using Kovra::TextureInfo;
using Kovra::TriVertex;
using namespace Kovra::swtri;
using raster_test::CompareRowSpans;
using raster_test::CompareSpans;
using raster_test::CompareTriangles;
using raster_test::GuardedSurface;
using raster_test::RandomChannel;
using raster_test::RandomDest;
using raster_test::RandomTexels;

// ---------------------------------------------------------------------------
// Reciprocal division.

TEST(SWTriFastPaths, CoverageReciprocalEqualsDivisionOverTheWholeDividendRange) {
  for (uint32_t l = 1; l <= 256; ++l) {
    for (uint32_t x = 0; x < kCoverageDividendLimit; ++x) {
      if (DivideByCoverage(x, l) != x / l) {
        FAIL() << x << " / " << l << ": " << DivideByCoverage(x, l) << ", expected " << x / l;
      }
    }
    // The bound holds up to 2^24: the dividends nearest below each
    // multiple of l at the top, where the product's error is largest.
    for (uint32_t k = 0; k < 4096; ++k) {
      const uint32_t x = ((1u << 24) - 1) - k;
      ASSERT_EQ(DivideByCoverage(x, l), x / l) << x << " / " << l;
    }
  }
}

// The over operator as it was written with three divisions.
uint32_t CompositeByDivision(uint32_t d, uint32_t s, uint32_t tR, uint32_t tG, uint32_t tB) {
  const uint32_t da = d >> 24;
  const uint32_t dR = (((d & 0xFF0000u) * da) >> 8) & 0xFF0000u;
  const uint32_t dG = (((d & 0xFF00u) * da) >> 8) & 0xFF00u;
  const uint32_t dB = (((d & 0xFFu) * da) >> 8) & 0xFFu;
  const uint32_t inv = 256 - s;
  const uint32_t l = 256 - ((inv * (256 - da)) >> 8);
  if (l == 0) return 0;
  const uint32_t red = ((inv * dR + tR) / l) & 0xFF0000u;
  const uint32_t green = ((inv * dG + tG) / l) & 0xFF00u;
  const uint32_t blue = ((inv * dB + tB) / l) & 0xFFu;
  return ((l - 1) << 24) | red | green | blue;
}

TEST(SWTriFastPaths, CompositeEqualsDivisionForEveryWeightAndCoverage) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<uint32_t> any;
  // Every source weight against every destination alpha, random channels;
  // the source bytes in place as the stores and the Gouraud members build them.
  for (uint32_t s = 0; s <= 256; ++s) {
    for (uint32_t da = 0; da <= 255; ++da) {
      for (int k = 0; k < 4; ++k) {
        const uint32_t d = (da << 24) | (any(rng) & 0xFFFFFFu);
        const uint32_t c = any(rng);
        const uint32_t tR = c & 0xFF000000u, tG = (c << 8) & 0xFF0000u, tB = (c << 8) & 0xFF00u;
        ASSERT_EQ(Composite8888(d, s, tR, tG, tB), CompositeByDivision(d, s, tR, tG, tB))
            << std::hex << "d 0x" << d << " s 0x" << s << " c 0x" << c;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Vector span loops against the scalar ones.

TEST(SWTriFastPaths, NearestCopyRowsEqualScalar) {
  std::mt19937 rng(888);
  for (int k = 0; k < 4; ++k) CompareSpans<TexOp888<0>>(rng, "TexOp888<0>");
}

TEST(SWTriFastPaths, GouraudVectorSpansEqualScalar) {
  std::mt19937 rng(20261214);
  CompareSpans<GouraudOp8888>(rng, "GouraudOp8888");
  CompareSpans<GouraudOp888>(rng, "GouraudOp888");
  CompareSpans<GouraudOp565>(rng, "GouraudOp565");
  CompareSpans<GouraudOp555>(rng, "GouraudOp555");
}

template <template <unsigned> class Op, unsigned... K>
void CompareSixteen(std::mt19937& rng, const char* name, std::integer_sequence<unsigned, K...>) {
  (CompareSpans<Op<K>>(rng, std::string(name) + "<" + std::to_string(K) + ">"), ...);
}

// Every 32-bit textured member, the bilinear ones stepping their sample points
// in vector lanes included.
TEST(SWTriFastPaths, ThirtyTwoBitTexturedVectorSpansEqualScalar) {
  std::mt19937 rng(8888);
  CompareSixteen<TexOp8888>(rng, "TexOp8888", std::make_integer_sequence<unsigned, 16>{});
  CompareSixteen<TexOp888>(rng, "TexOp888", std::make_integer_sequence<unsigned, 16>{});
}

template <template <unsigned> class Op, unsigned... K>
void CompareSixteenRows(std::mt19937& rng, const char* name, std::integer_sequence<unsigned, K...>,
                        bool centred = false) {
  (CompareRowSpans<Op<K>>(rng, std::string(name) + "<" + std::to_string(K) + ">", centred), ...);
}

// Spans along one texel row at one texel per pixel, every textured member of
// every format.
TEST(SWTriFastPaths, TexelRowSpansEqualScalar) {
  std::mt19937 rng(5150);
  const auto members = std::make_integer_sequence<unsigned, 16>{};
  CompareSixteenRows<TexOp8888>(rng, "TexOp8888", members);
  CompareSixteenRows<TexOp888>(rng, "TexOp888", members);
  CompareSixteenRows<TexOp565>(rng, "TexOp565", members);
  CompareSixteenRows<TexOp555>(rng, "TexOp555", members);
}

// The nearest members' four-pixel stores along a texel row, every texel
// alpha met: rows of ascending alphas (groups of four straddle each
// threshold), rows of groups of one class (left alone, blended, opaque) and
// rows of mixed classes; constant-colour alphas that turn blended texels into
// blend alphas of 0 (which the 8:8:8:8 store must refuse over an opaque
// pixel), of 240 and more, or keep them all below; opaque destinations, as a
// screen is, and translucent ones; spans from every alignment, with lengths
// that leave 1 to 3 pixels for the pair loop.
template <class Op>
void CompareNearestFours(std::mt19937& rng, const std::string& name) {
  using Pixel = typename Op::Pixel;
  constexpr int kW = 64, kH = 8;
  static constexpr uint32_t kClassAlphas[] = {0, 8, 9, 100, 239, 240, 255};
  std::uniform_int_distribution<uint32_t> any;
  std::vector<uint32_t> texels(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint32_t alpha;
      if (y < 4)
        alpha = static_cast<uint32_t>(y * kW + x);
      else if (y < 6)
        alpha = kClassAlphas[(x / 4 + y) % 7];
      else
        alpha = kClassAlphas[any(rng) % 7];
      texels[y * kW + x] = (alpha << 24) | (any(rng) & 0xFFFFFFu);
    }
  }
  const TextureInfo tex{texels.data(), kW, kW * kH};
  static constexpr int32_t kModAlphas[] = {0, 1, 27, 28, 128, 200, 241, 255};
  for (const int32_t modAlpha : kModAlphas) {
    const ModulateColor mod{modAlpha, static_cast<int32_t>(any(rng) % 256),
                            static_cast<int32_t>(any(rng) % 256),
                            static_cast<int32_t>(any(rng) % 256)};
    const Op op(&tex, &mod);
    for (int y = 0; y < kH; ++y) {
      for (int start = 0; start < 4; ++start) {
        for (const int n : {1, 2, 3, 4, 5, 7, 16, kW - start}) {
          for (const bool opaqueDest : {true, false}) {
            const SpanAttrs q{0, 0, 0, 0, start * 65536 + 0x8000, y * 65536 + 0x8000};
            const SpanAttrs dq{0, 0, 0, 0, 0x10000, 0};
            std::vector<Pixel> scalar(static_cast<size_t>(n) + 2), vector;
            for (Pixel& d : scalar) {
              d = static_cast<Pixel>(RandomDest(rng));
              if constexpr (sizeof(Pixel) == 4) {
                if (opaqueDest) d |= 0xFF000000u;
              }
            }
            vector = scalar;
            op.SpanScalar(scalar.data() + 1, n, q, dq);
            op.SpanVector(vector.data() + 1, n, q, dq);
            for (int i = 0; i < n + 2; ++i) {
              ASSERT_EQ(scalar[i], vector[i])
                  << name << " constant alpha " << modAlpha << " row " << y << " from " << start
                  << " count " << n << " pixel " << i << std::hex << ": scalar 0x" << scalar[i]
                  << ", vector 0x" << vector[i];
            }
          }
        }
      }
    }
  }
}

template <template <unsigned> class Op, unsigned... K>
void CompareNearestFoursOf(std::mt19937& rng, const char* name,
                           std::integer_sequence<unsigned, K...>) {
  (CompareNearestFours<Op<K>>(rng, std::string(name) + "<" + std::to_string(K) + ">"), ...);
}

TEST(SWTriFastPaths, NearestFourPixelStoresEqualScalarForEveryAlpha) {
  std::mt19937 rng(4444);
  // The nearest members without vertex colours: modulated, texture alpha, both.
  const auto members = std::integer_sequence<unsigned, 2, 8, 10>{};
  CompareNearestFoursOf<TexOp8888>(rng, "TexOp8888", members);
  CompareNearestFoursOf<TexOp888>(rng, "TexOp888", members);
  CompareNearestFoursOf<TexOp565>(rng, "TexOp565", members);
  CompareNearestFoursOf<TexOp555>(rng, "TexOp555", members);
}

// The texel-row comparison with the sample points on texel centres or just
// off them, where the bilinear members read one texel a pixel, four pixels at
// a time.
TEST(SWTriFastPaths, CentredTexelRowSpansEqualScalar) {
  std::mt19937 rng(1616);
  const std::integer_sequence<unsigned, 1, 3, 5, 7, 9, 11, 13, 15> bilinear;
  CompareSixteenRows<TexOp8888>(rng, "TexOp8888", bilinear, true);
  CompareSixteenRows<TexOp888>(rng, "TexOp888", bilinear, true);
  CompareSixteenRows<TexOp565>(rng, "TexOp565", bilinear, true);
  CompareSixteenRows<TexOp555>(rng, "TexOp555", bilinear, true);
}

// The source stage of the bilinear members with factors on texel centres,
// taken in one go (StageCentred), against the filter followed by the stage,
// lane for lane: texel alphas around the skip and opaque thresholds,
// colours past the clamps (the clamping stage) and within them (the
// unclamped one, and the scaled one of the modulated members), any constant
// colour.
template <unsigned K>
void CompareCentredStage(std::mt19937& rng) {
  using Source = sse2::PairSource<K>;
  std::uniform_int_distribution<uint32_t> any;
  std::uniform_int_distribution<int32_t> inRange(0, kChannelMax);
  auto texel = [&] {
    static constexpr uint32_t kAlphas[] = {0, 1, 9, 10, 11, 128, 240, 241, 242, 255};
    const uint32_t x = any(rng);
    const uint32_t alpha = x % 3 == 0 ? x >> 24 : kAlphas[x % 10];
    return (alpha << 24) | (any(rng) & 0xFFFFFFu);
  };
  auto same = [](__m128i x, __m128i y) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF;
  };
  for (int round = 0; round < 20000; ++round) {
    const __m128i t = sse2::Pair(texel(), texel());
    const __m128i tUp = _mm_slli_epi16(t, 8);
    const ModulateColor m{
        static_cast<int32_t>(any(rng) % 256), static_cast<int32_t>(any(rng) % 256),
        static_cast<int32_t>(any(rng) % 256), static_cast<int32_t>(any(rng) % 256)};
    const __m128i mod = sse2::ModLanes(&m);
    auto colours = [&](bool clamps) {
      auto channel = [&] { return clamps ? RandomChannel(rng) : inRange(rng); };
      return sse2::ColourLanes(SpanAttrs{channel(), channel(), channel(), channel(), 0, 0});
    };
    auto check = [&](auto clamp, auto scaled, __m128i col0, __m128i col1) {
      constexpr bool kClamp = decltype(clamp)::value, kScaled = decltype(scaled)::value;
      __m128i a, c, skip, a2, c2, skip2;
      Source::template Stage<kClamp, kScaled>(sse2::FilterCentred(t), mod, col0, col1, a, c, skip);
      Source::template StageCentred<kClamp, kScaled>(t, tUp, mod, col0, col1, a2, c2, skip2);
      ASSERT_TRUE(same(a, a2) && same(c, c2) && same(skip, skip2))
          << "member " << K << " round " << round << " clamp " << kClamp << " scaled " << kScaled;
    };
    check(std::true_type{}, std::false_type{}, colours(true), colours(true));
    if constexpr (Source::kGouraud) {
      const __m128i col0 = colours(false), col1 = colours(false);
      check(std::false_type{}, std::false_type{}, col0, col1);
      if constexpr (Source::kModulate) {
        check(std::false_type{}, std::true_type{}, sse2::ScaleColourLanes(col0, mod),
              sse2::ScaleColourLanes(col1, mod));
      }
    }
  }
}

TEST(SWTriFastPaths, CentredStageEqualsFilterThenStage) {
  std::mt19937 rng(2727);
  CompareCentredStage<3>(rng);
  CompareCentredStage<5>(rng);
  CompareCentredStage<7>(rng);
  CompareCentredStage<11>(rng);
  CompareCentredStage<13>(rng);
  CompareCentredStage<15>(rng);
}

TEST(SWTriFastPaths, SixteenBitTexturedVectorSpansEqualScalar) {
  std::mt19937 rng(565555);
  CompareSixteen<TexOp565>(rng, "TexOp565", std::make_integer_sequence<unsigned, 16>{});
  CompareSixteen<TexOp555>(rng, "TexOp555", std::make_integer_sequence<unsigned, 16>{});
}

#if KOVRA_SWTRI_SSE2
// The two-pixel 16-bit store against Store16 for every blend alpha, with
// colours and destinations whose fields overflow into the next field (the
// word sum's carries must come out the same), pixels skipped one at a time,
// and the lone first pixel of an odd span leaving its neighbour untouched.
template <class L, bool kPremultiplied>
void CompareStore16Pair(std::mt19937& rng, const char* name) {
  std::uniform_int_distribution<uint32_t> any;
  for (uint32_t a = 0; a < 256; ++a) {
    for (int round = 0; round < 64; ++round) {
      const uint32_t a1 = round % 4 == 0 ? a : any(rng) & 0xFF;
      const uint32_t c0 = any(rng), c1 = any(rng);
      const bool skip0 = round % 5 == 1, skip1 = round % 7 == 2, pair = round % 3 != 0;
      const __m128i cLanes = sse2::Pair(c0, c1);
      const __m128i aLanes =
          _mm_set_epi16(static_cast<short>(a1), static_cast<short>(a1), static_cast<short>(a1),
                        static_cast<short>(a1), static_cast<short>(a), static_cast<short>(a),
                        static_cast<short>(a), static_cast<short>(a));
      const __m128i skip =
          _mm_set_epi16(skip1 ? -1 : 0, skip1 ? -1 : 0, skip1 ? -1 : 0, skip1 ? -1 : 0,
                        skip0 ? -1 : 0, skip0 ? -1 : 0, skip0 ? -1 : 0, skip0 ? -1 : 0);
      uint16_t expected[3] = {static_cast<uint16_t>(any(rng)), static_cast<uint16_t>(any(rng)),
                              static_cast<uint16_t>(any(rng))};
      uint16_t actual[3] = {expected[0], expected[1], expected[2]};
      if (!skip0) Store16<L, kPremultiplied>(expected, a, c0);
      if (pair && !skip1) Store16<L, kPremultiplied>(expected + 1, a1, c1);
      sse2::Store16Pair<L, kPremultiplied>(actual, aLanes, cLanes, skip, pair);
      for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(expected[i], actual[i])
            << name << " a " << a << " a1 " << a1 << " round " << round << " pixel " << i;
      }
    }
  }
}

TEST(SWTriFastPaths, SixteenBitPairStoreEqualsScalarStore) {
  std::mt19937 rng(1655);
  CompareStore16Pair<Layout565, false>(rng, "565 straight");
  CompareStore16Pair<Layout565, true>(rng, "565 premultiplied");
  CompareStore16Pair<Layout555, false>(rng, "555 straight");
  CompareStore16Pair<Layout555, true>(rng, "555 premultiplied");
}
#endif

TEST(SWTriFastPaths, VectorTrianglesEqualScalar) {
  std::mt19937 rng(91);
  CompareTriangles<GouraudOp8888>(rng, "GouraudOp8888");
  CompareTriangles<GouraudOp888>(rng, "GouraudOp888");
  CompareTriangles<GouraudModulatedOp8888>(rng, "GouraudModulatedOp8888");
  CompareTriangles<GouraudModulatedOp888>(rng, "GouraudModulatedOp888");
  CompareTriangles<GouraudOp565>(rng, "GouraudOp565");
  CompareTriangles<GouraudModulatedOp555>(rng, "GouraudModulatedOp555");
  CompareTriangles<TexOp565<9>>(rng, "TexOp565<9>");
  CompareTriangles<TexOp565<15>>(rng, "TexOp565<15>");
  CompareTriangles<TexOp555<13>>(rng, "TexOp555<13>");
  CompareTriangles<TexOp555<6>>(rng, "TexOp555<6>");
}

// ---------------------------------------------------------------------------
// The driver's short cut: a triangle wholly inside the clip, vertices on the
// limits included, leaves the clipper as it went in, in order.

TEST(SWTriFastPaths, TrianglesInsideTheClipLeaveTheClipperUnchanged) {
  std::mt19937 rng(7);
  const float left = 3, right = 67, top = -5, bottom = 40;
  std::uniform_real_distribution<float> x(left, right), y(top, bottom);
  std::uniform_int_distribution<int> edge(0, 5);
  for (int n = 0; n < 2000; ++n) {
    TriVertex v[3];
    for (TriVertex& p : v) {
      p = TriVertex{x(rng), y(rng), 0.25f, 0.75f, 0x80402010u};
      switch (edge(rng)) {  // put some vertices on a limit
        case 0:
          p.x = left;
          break;
        case 1:
          p.x = right;
          break;
        case 2:
          p.y = top;
          break;
        case 3:
          p.y = bottom;
          break;
        default:
          break;
      }
    }
    const TriVertex* in[3] = {&v[0], &v[1], &v[2]};
    const TriVertex* out[Kovra::kClipListSize];
    Kovra::ClipVertexPool pool;
    ASSERT_EQ(Kovra::ClipPolygonToRect(pool, out, in, left, right, top, bottom), 3);
    EXPECT_EQ(out[0], &v[0]);
    EXPECT_EQ(out[1], &v[1]);
    EXPECT_EQ(out[2], &v[2]);
    EXPECT_EQ(out[3], nullptr);
  }
}

}  // namespace
