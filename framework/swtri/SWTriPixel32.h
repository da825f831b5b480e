// Per-pixel work of the draw-triangle variants with 32-bit destinations:
// 8:8:8:8 (the alpha channel is part of the picture, so blends composite with
// the destination's own alpha) and 8:8:8 (the alpha byte is always written as
// 255). Each Op is handed to DrawTriangleWith (SWTriWalk.h); the source side
// (fetch, gate, colour stage) is shared with the 16-bit formats (SWTriSource.h).
//
// The textured members and the untextured ones with vertex colours also have
// an SSE2 span loop, two pixels at a time (along one texel row without
// bounds tests, see SWTriSource.h); the plain nearest copy has a run for
// spans along one texel row. Each gives the same bits as the scalar loop,
// which stays reachable as SpanScalar.
#pragma once

#include <cstdint>

#include "framework/swtri/SWTriSource.h"
#include "framework/swtri/SWTriWalk.h"

namespace Kovra::swtri {

// ---------------------------------------------------------------------------
// Stores.

// 8:8:8 destination, blend alpha a and colour word c from the source stage.
// a >= 240 writes c opaque; below, the source (straight colour scaled by a, or
// premultiplied colour as it is) is added to the destination weighted by
// 255 - a. Red and blue share one product, green has another.
template <bool kPremultiplied>
inline uint32_t Store888(uint32_t d, uint32_t a, uint32_t c) {
  if (a >= kOpaqueAlpha) return c | 0xFF000000u;
  uint32_t rb, g;
  if constexpr (kPremultiplied) {
    rb = c & 0xFF00FFu;
    g = c & 0xFF00u;
  } else {
    rb = (((c & 0xFF00FFu) * a) >> 8) & 0xFF00FFu;
    g = (((c & 0xFF00u) * a) >> 8) & 0xFF00u;
  }
  const uint32_t w = 255 - a;
  const uint32_t rbd = (((d & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const uint32_t gd = (((d & 0xFF00u) * w) >> 8) & 0xFF00u;
  return ((rb | g) + (rbd | gd)) | 0xFF000000u;
}

// floor(x / l) for divisors 1..256 by one multiply with a reciprocal from a
// table: m = floor(2^32 / l) + 1 overshoots 2^32 / l by less than 1, so the
// product's error stays below x / 2^32 < 1 / 256 <= 1 / l, too small to reach
// the next integer as long as x < 2^24. The over operator's dividends stay
// below 2^17 (checked exhaustively against the division over that range).
struct CoverageReciprocals {
  uint64_t m[257];
};
inline constexpr CoverageReciprocals kCoverageReciprocals = [] {
  CoverageReciprocals t{};
  for (uint64_t l = 1; l <= 256; ++l) t.m[l] = ((uint64_t{1} << 32) / l) + 1;
  return t;
}();
inline constexpr uint32_t kCoverageDividendLimit = 1u << 17;

inline uint32_t DivideByCoverage(uint32_t x, uint32_t l) {
  return static_cast<uint32_t>((x * kCoverageReciprocals.m[l]) >> 32);
}

// The over operator with the destination's own alpha, s the source alpha and
// tR, tG, tB the source channels each one byte above their place, already
// weighted by s. l is the coverage of the result plus one.
inline uint32_t Composite8888(uint32_t d, uint32_t s, uint32_t tR, uint32_t tG, uint32_t tB) {
  const uint32_t da = d >> 24;
  const uint32_t dR = (((d & 0xFF0000u) * da) >> 8) & 0xFF0000u;
  const uint32_t dG = (((d & 0xFF00u) * da) >> 8) & 0xFF00u;
  const uint32_t dB = (((d & 0xFFu) * da) >> 8) & 0xFFu;
  const uint32_t inv = 256 - s;
  const uint32_t l = 256 - ((inv * (256 - da)) >> 8);
  if (l == 0) return 0;  // a source of alpha 0 over a transparent pixel
  uint32_t red, green, blue;
  if (l == 256) {  // any source over an opaque pixel: a shift, not a division
    red = ((inv * dR + tR) >> 8) & 0xFF0000u;
    green = ((inv * dG + tG) >> 8) & 0xFF00u;
    blue = ((inv * dB + tB) >> 8) & 0xFFu;
  } else {
    // Each channel divides its dividend shifted down to the channel's
    // place, as floor(floor(n / 2^k) / l) = floor(n / l) >> k. With s at
    // most 256 and the source bytes in place, these stay below 2^17.
    if (s <= 256 && l <= 256) {
      red = (DivideByCoverage((inv * dR + tR) >> 16, l) & 0xFFu) << 16;
      green = (DivideByCoverage((inv * dG + tG) >> 8, l) & 0xFFu) << 8;
      blue = DivideByCoverage(inv * dB + tB, l) & 0xFFu;
    } else {  // no caller weights by more than 256; kept exact all the same
      red = ((inv * dR + tR) / l) & 0xFF0000u;
      green = ((inv * dG + tG) / l) & 0xFF00u;
      blue = ((inv * dB + tB) / l) & 0xFFu;
    }
  }
  return ((l - 1) << 24) | red | green | blue;
}

// 8:8:8:8 destination, source alpha s and colour word c (bits 24-31 ignored).
template <bool kPremultiplied>
inline uint32_t Store8888(uint32_t d, uint32_t s, uint32_t c) {
  if (s >= kOpaqueAlpha) return 0xFF000000u | (c & 0xFFFFFFu);
  const uint32_t red = (c >> 16) & 0xFFu;
  const uint32_t green = (c >> 8) & 0xFFu;
  const uint32_t blue = c & 0xFFu;
  if constexpr (kPremultiplied) {
    return Composite8888(d, s, red << 24, green << 16, blue << 8);
  } else {
    return Composite8888(d, s, ((red << 16) * s) & 0xFF000000u, ((green << 8) * s) & 0xFF0000u,
                         (blue * s) & 0xFF00u);
  }
}

// ---------------------------------------------------------------------------
// SSE2 span loops: the textured members and the untextured ones with vertex
// colours, two pixels per step, lanes as in SWTriSource.h.

#if KOVRA_SWTRI_SSE2
namespace sse2 {

// A colour with its alpha lanes set to 255: the opaque store.
KOVRA_SWTRI_INLINE __m128i Solid(__m128i c) {
  const __m128i ma = MaskAlphaLanes();
  return _mm_or_si128(_mm_andnot_si128(ma, c), _mm_and_si128(ma, _mm_set1_epi16(0xFF)));
}

// The blended 8:8:8 result of two pixels (Store888 below 240): the source
// (already weighted) plus the destination weighted by 255 - a, alpha 255.
KOVRA_SWTRI_INLINE __m128i Blend888Pair(__m128i d, __m128i a, __m128i source) {
  const __m128i w = _mm_sub_epi16(_mm_set1_epi16(255), a);
  const __m128i blended = _mm_add_epi16(source, _mm_srli_epi16(_mm_mullo_epi16(d, w), 8));
  return Solid(blended);
}

// 8:8:8 store of two pixels (Store888); skip marks the pixels left as they were.
template <bool kPremultiplied>
KOVRA_SWTRI_INLINE __m128i Store888Pair(__m128i d, __m128i a, __m128i c, __m128i skip) {
  const __m128i source = kPremultiplied ? c : Weight(c, a);
  const __m128i opaque = _mm_cmpgt_epi16(a, _mm_set1_epi16(kOpaqueAlpha - 1));
  return Select(skip, d, Select(opaque, Solid(c), Blend888Pair(d, a, source)));
}

// The over operator of two pixels (Composite8888) for source alpha s and
// source channels already weighted by s (one byte each, in place of tR >> 24,
// tG >> 16, tB >> 8). The division by l is done in single precision: the
// dividend stays below 65536 and l is at most 256, so the truncated quotient
// is the exact integer quotient.
// Lanes marked in ignore are not looked at by the caller: they do not hold
// the shift-only case back.
KOVRA_SWTRI_INLINE __m128i Composite8888Pair(__m128i d, __m128i s, __m128i source, __m128i ignore) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ma = MaskAlphaLanes();
  const __m128i c256 = _mm_set1_epi16(256);
  const __m128i da = SpreadAlpha(d);
  const __m128i dp = _mm_srli_epi16(_mm_mullo_epi16(d, da), 8);
  const __m128i inv = _mm_sub_epi16(c256, s);
  const __m128i n = _mm_add_epi16(_mm_mullo_epi16(inv, dp), _mm_slli_epi16(source, 8));
  // A source of alpha 1 or more over an opaque pixel (the usual case) gives
  // l = 256 - ((256 - s) >> 8) = 256: a shift, and the coverage stays 255.
  // Tested first, on da and s alone; other lanes of l = 256 come out the
  // same below.
  const __m128i overOpaque =
      _mm_and_si128(_mm_cmpeq_epi16(da, _mm_set1_epi16(0xFF)), _mm_cmpgt_epi16(s, zero));
  if (_mm_movemask_epi8(_mm_or_si128(ignore, overOpaque)) == 0xFFFF) {
    return _mm_or_si128(_mm_andnot_si128(ma, _mm_srli_epi16(n, 8)),
                        _mm_and_si128(ma, _mm_set1_epi16(0xFF)));
  }
  const __m128i ida = _mm_sub_epi16(c256, da);
  // (inv * ida) >> 8 may need 17 bits before the shift.
  const __m128i prod = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epu16(inv, ida), 8),
                                    _mm_srli_epi16(_mm_mullo_epi16(inv, ida), 8));
  const __m128i l = _mm_sub_epi16(c256, prod);
  const __m128i lZero = _mm_cmpeq_epi16(l, zero);
  const __m128i divisor = _mm_or_si128(l, _mm_and_si128(lZero, _mm_set1_epi16(1)));
  const __m128 q0 = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(n, zero)),
                               _mm_cvtepi32_ps(_mm_unpacklo_epi16(divisor, zero)));
  const __m128 q1 = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(n, zero)),
                               _mm_cvtepi32_ps(_mm_unpackhi_epi16(divisor, zero)));
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m128i quot = _mm_packs_epi32(_mm_and_si128(_mm_cvttps_epi32(q0), byte),
                                       _mm_and_si128(_mm_cvttps_epi32(q1), byte));
  const __m128i lm1 = _mm_and_si128(_mm_sub_epi16(l, _mm_set1_epi16(1)), _mm_set1_epi16(0xFF));
  const __m128i blended = _mm_or_si128(_mm_andnot_si128(ma, quot), _mm_and_si128(ma, lm1));
  return _mm_andnot_si128(lZero, blended);
}

// 8:8:8:8 store of two pixels (Store8888).
template <bool kPremultiplied>
KOVRA_SWTRI_INLINE __m128i Store8888Pair(__m128i d, __m128i s, __m128i c, __m128i skip) {
  const __m128i source = kPremultiplied ? c : Weight(c, s);
  const __m128i opaque = _mm_cmpgt_epi16(s, _mm_set1_epi16(kOpaqueAlpha - 1));
  return Select(
      skip, d,
      Select(opaque, Solid(c), Composite8888Pair(d, s, source, _mm_or_si128(skip, opaque))));
}

KOVRA_SWTRI_INLINE __m128i LoadPair(const uint32_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                           _mm_setzero_si128());
}

KOVRA_SWTRI_INLINE void StorePair(uint32_t* p, __m128i r) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(r, r));
}

// The first pixel of a pair alone (the second lanes read 0, are not written).
KOVRA_SWTRI_INLINE __m128i LoadOne(const uint32_t* p) {
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(*p)), _mm_setzero_si128());
}

KOVRA_SWTRI_INLINE void StoreOne(uint32_t* p, __m128i r) {
  *p = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
}

// The blend of a pair of premultiplied pixels c of blend alpha a over the
// destination pair, given a byte up in d8 (its bytes unpacked onto zeros),
// alpha lanes included (the stores overwrite them): for 8:8:8:8 the
// destination is weighted by its alpha 255 ((d * 255) >> 8 is d - 1, or 0
// for 0), times 256 - a, plus c a byte up, over 256; for 8:8:8 c plus the
// destination times 255 - a over 256. c a byte up adds nothing below the
// shift, so both are c plus (d * w) >> 8, the high half of d8 times w. An
// opaque pixel (a 240 or more) takes a destination weight of 0, which leaves
// its colour as it is.
template <bool k8888>
KOVRA_SWTRI_INLINE __m128i BlendPremultiplied(__m128i d8, __m128i a, __m128i c) {
  const __m128i opaque = _mm_cmpgt_epi16(a, _mm_set1_epi16(kOpaqueAlpha - 1));
  const __m128i w = _mm_andnot_si128(opaque, _mm_sub_epi16(_mm_set1_epi16(k8888 ? 256 : 255), a));
  return _mm_add_epi16(c, _mm_mulhi_epu16(d8, w));
}

// Four pixels at p[0, 4) from two pairs of premultiplied source lanes (the
// bilinear members: a0, c0, skip0 for p[0, 2), a1, c1, skip1 for p[2, 4)),
// with one load and one store of the destination: Store888<true>, or
// Store8888<true> when all four pixels are opaque and (kFactors) every
// blended source alpha is 1 or more (l = 256 in Composite8888); else returns
// false, having written nothing. An opaque pixel takes a destination weight
// of 0, which leaves its colour as it is, so both cases are one sum. Colour
// at most its alpha keeps every sum within its lane (below 65536 before the
// shift for 8:8:8:8, below 256 for 8:8:8).
template <bool k8888, bool kFactors>
KOVRA_SWTRI_INLINE bool StorePremultipliedFour(uint32_t* p, __m128i a0, __m128i c0, __m128i skip0,
                                               __m128i a1, __m128i c1, __m128i skip1) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i d4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  if constexpr (k8888) {
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d4, top), top)) != 0xFFFF) return false;
    if constexpr (kFactors) {
      const __m128i none = _mm_or_si128(_mm_andnot_si128(skip0, _mm_cmpeq_epi16(a0, zero)),
                                        _mm_andnot_si128(skip1, _mm_cmpeq_epi16(a1, zero)));
      if (_mm_movemask_epi8(none) != 0) return false;
    }
  }
  const __m128i d = k8888 ? _mm_subs_epu8(d4, _mm_set1_epi8(1)) : d4;
  const __m128i r =
      _mm_or_si128(_mm_packus_epi16(BlendPremultiplied<k8888>(_mm_unpacklo_epi8(zero, d), a0, c0),
                                    BlendPremultiplied<k8888>(_mm_unpackhi_epi8(zero, d), a1, c1)),
                   top);
  const __m128i skip = _mm_packs_epi16(skip0, skip1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), Select(skip, d4, r));
  return true;
}

// The stores of textured member K on a 32-bit row from dst on, for the pair
// loops (ForEachPair and its kin): two pixels at a time, an odd last pixel
// shaded as a pair and stored alone. A pixel the member leaves alone is
// written back with the value it had.
template <unsigned K, bool k8888>
struct TexStore32 {
  using Source = PairSource<K>;
  uint32_t* dst;

  KOVRA_SWTRI_INLINE void operator()(int i, __m128i a, __m128i c, __m128i skip, bool pair) const {
    if constexpr (Source::kTextureAlpha) {
      if (_mm_movemask_epi8(skip) == 0xFFFF) return;  // both left as they are
    }
    __m128i r;
    if (_mm_movemask_epi8(_mm_cmpgt_epi16(a, _mm_set1_epi16(kOpaqueAlpha - 1))) == 0xFFFF) {
      r = Solid(c);  // both opaque: the destination is not read
    } else {
      const __m128i d = pair ? LoadPair(dst + i) : LoadOne(dst + i);
      if constexpr (k8888)
        r = Store8888Pair<Source::kBilinear>(d, a, c, skip);
      else
        r = Store888Pair<Source::kBilinear>(d, a, c, skip);
    }
    if (pair)
      StorePair(dst + i, r);
    else
      StoreOne(dst + i, r);
  }

  // Four shaded pixels of a bilinear member (premultiplied colour) with
  // one load and one store of the destination, where the blend needs no
  // division; returns false, having written nothing, otherwise.
  KOVRA_SWTRI_INLINE bool FourShaded(int i, __m128i a0, __m128i c0, __m128i skip0, __m128i a1,
                                     __m128i c1, __m128i skip1) const {
    if constexpr (Source::kBilinear)
      return StorePremultipliedFour<k8888, Source::kFactors>(dst + i, a0, c0, skip0, a1, c1, skip1);
    return false;
  }

  // Four pixels of a nearest member without vertex colours, from their
  // texels t4 (alpha: each texel's alpha in its 32-bit lane), with one
  // load and one store of the destination, for the blends that need no
  // division: 8:8:8 always, 8:8:8:8 when all four pixels are opaque and
  // every blended source alpha is 1 or more (l = 256 in Composite8888).
  // Each pixel's choice (left alone, opaque, blended) is made on the
  // packed words. Returns false, having written nothing, otherwise.
  // kMidAlpha: the constant alpha is known to write no pixel opaque and
  // every kept one with a blend alpha of 1 or more (NearestFour::MidAlpha).
  template <bool kMidAlpha = false>
  KOVRA_SWTRI_INLINE bool Four(int i, __m128i t4, __m128i alpha, __m128i mod) const {
    if constexpr (Source::kBilinear || Source::kGouraud) {
      return false;  // premultiplied or stepped colours: the pair stores
    } else {
      const __m128i zero = _mm_setzero_si128();
      const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
      const __m128i d4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
      const NearestFour<K> f(t4, alpha, mod);
      const __m128i s0 = SpreadAlpha(f.c0), s1 = SpreadAlpha(f.c1);
      __m128i b0, b1;
      if constexpr (k8888) {
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d4, top), top)) != 0xFFFF) return false;
        if constexpr (Source::kFactors && !kMidAlpha) {
          if (_mm_movemask_epi8(_mm_and_si128(f.keep, _mm_cmpeq_epi32(f.a4, zero))) != 0)
            return false;
        }
        // Composite8888 at l = 256: ((256 - s) * dp + (((c * s) >> 8) << 8))
        // >> 8, dp the destination weighted by its alpha 255 ((d * 255) >> 8
        // is d - 1, or 0 for 0). The source part adds nothing below the
        // shift, so this is (c * s) >> 8 plus ((256 - s) * dp) >> 8, the
        // latter the high half of dp a byte up times 256 - s.
        const __m128i dp = _mm_subs_epu8(d4, _mm_set1_epi8(1));
        const __m128i c256 = _mm_set1_epi16(256);
        b0 = _mm_add_epi16(Weight(f.c0, s0),
                           _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, dp), _mm_sub_epi16(c256, s0)));
        b1 = _mm_add_epi16(Weight(f.c1, s1),
                           _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, dp), _mm_sub_epi16(c256, s1)));
      } else {
        // Blend888Pair: the source weighted by a plus the destination
        // weighted by 255 - a, the latter as the high half of the
        // destination a byte up times 255 - a.
        const __m128i c255 = _mm_set1_epi16(255);
        b0 = _mm_add_epi16(Weight(f.c0, s0),
                           _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, d4), _mm_sub_epi16(c255, s0)));
        b1 = _mm_add_epi16(Weight(f.c1, s1),
                           _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, d4), _mm_sub_epi16(c255, s1)));
      }
      const __m128i blended = _mm_packus_epi16(b0, b1);
      const __m128i written =
          _mm_or_si128(kMidAlpha ? blended : Select(f.Opaque(), f.c4, blended), top);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Select(f.keep, written, d4));
      return true;
    }
  }

  // Four pixels of the bilinear member with texture blending and no factors
  // on texel centres, from their texels t4 (FilterCentred, the source stage
  // and StorePremultipliedFour in one): each texel's alpha A filters to the
  // blend alpha a = A - 1 (0 for 0), each channel to (c * a) >> 8, and the
  // blend is BlendPremultiplied, the alpha lanes left out (the stores write
  // 255 there). keep: the pixels written (A above kCentredSkipAlpha), as
  // 32-bit lanes. Four written opaque are stored without reading the
  // destination. Returns false, having written nothing, over an 8:8:8:8
  // destination not all opaque.
  static constexpr bool kCentredFour =
      Source::kBilinear && Source::kTextureAlpha && !Source::kFactors;
  KOVRA_SWTRI_INLINE bool CentredFour(int i, __m128i t4, __m128i keep) const
      requires(kCentredFour) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i one = _mm_set1_epi16(1);
    auto filter = [&](__m128i t) KOVRA_SWTRI_ALWAYS_INLINE {
      return _mm_srli_epi16(_mm_mullo_epi16(t, _mm_subs_epu16(SpreadAlpha(t), one)), 8);
    };
    const __m128i cLow = filter(_mm_unpacklo_epi8(t4, zero));
    const __m128i cHigh = filter(_mm_unpackhi_epi8(t4, zero));
    // Four written opaque (texel alpha 241 or more) need no destination.
    const __m128i alpha4 = _mm_srli_epi32(t4, 24);
    const __m128i opaque4 = _mm_cmpgt_epi32(alpha4, _mm_set1_epi32(kOpaqueAlpha));
    if (_mm_movemask_epi8(opaque4) == 0xFFFF) {
      OpaqueRun(i, _mm_packus_epi16(cLow, cHigh));
      return true;
    }
    const __m128i d4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    if constexpr (k8888) {
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d4, top), top)) != 0xFFFF) return false;
    }
    const __m128i d = k8888 ? _mm_subs_epu8(d4, _mm_set1_epi8(1)) : d4;
    // BlendPremultiplied's destination weights, worked out once for the
    // four in their 32-bit lanes: a kept pixel has A of 1 or more, so 256 -
    // a is 257 - A (255 - a is 256 - A), and 0 where it is written opaque.
    // Each weight then goes to the low and high half of its lane and the
    // lanes to the four of their pixel.
    const __m128i w4 =
        _mm_andnot_si128(opaque4, _mm_sub_epi32(_mm_set1_epi32(k8888 ? 257 : 256), alpha4));
    const __m128i w2 = _mm_or_si128(w4, _mm_slli_epi32(w4, 16));
    const __m128i r = _mm_or_si128(
        _mm_packus_epi16(_mm_add_epi16(cLow, _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, d),
                                                             _mm_unpacklo_epi32(w2, w2))),
                         _mm_add_epi16(cHigh, _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, d),
                                                              _mm_unpackhi_epi32(w2, w2)))),
        top);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Select(keep, r, d4));
    return true;
  }

  // Both stores write an opaque colour as its word with alpha 255.
  KOVRA_SWTRI_INLINE void OpaqueRun(int i, __m128i t4) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(t4, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
  }
};

// Textured member K over a span.
template <unsigned K, bool k8888>
KOVRA_SWTRI_INLINE void TexSpan(uint32_t* dst, int count, const SpanAttrs& q, const SpanAttrs& dq,
                                const TexelSource& tex, __m128i mod) {
  ForEachPairOfSpan<K>(count, q, dq, tex, mod, TexStore32<K, k8888>{dst});
}

// The four-pixel stage of the untextured members with vertex colours
// (GouraudOp8888 or GouraudOp888, as k8888 says): pixels p[0, 4) from their
// colours x.
//
// Every blended channel is its integer part weighted by s = a >> 16 (in
// the truncations of the scalar code), plus the destination's channel
// weighted by what s leaves; the opaque pixels are the same sum with s =
// 256 and nothing from the destination. 8:8:8:8 over four opaque pixels is
// a shift (Composite8888 with l = 256), any other destination takes the
// pair composite with its division.
template <bool k8888>
struct GouraudFour32 {
  KOVRA_SWTRI_INLINE void operator()(uint32_t* p, const ColourFour& x) const {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i kept = GouraudKeptLanes(x.a);
    const __m128i opaque = GouraudOpaqueLanes(x.a);
    const __m128i s2 = GouraudWeightBoth(x.a, opaque);
    const __m128i source = Source(x, s2);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The usual case inline, one test for it: every pixel kept and, for
    // 8:8:8:8, every destination pixel opaque. The rest is out of line, so
    // that it takes no registers from the span loops.
    if constexpr (k8888) {
      if (FourBits(_mm_and_si128(kept, _mm_cmpeq_epi32(_mm_and_si128(d, alpha), alpha))) != 0xF)
        return Rest(p, d, kept, opaque, s2, source);
      // The destination weighted by its alpha 255: (d * 255) >> 8 is
      // d - 1, or 0 for 0; then weighted by 256 - s and shifted down
      // (nothing for the opaque pixels, s = 256). No channel passes 255.
      const __m128i dp = _mm_subs_epu8(d, _mm_set1_epi8(1));
      const __m128i weighted = WeighBytes(dp, _mm_sub_epi16(_mm_set1_epi16(256), s2));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                       _mm_or_si128(_mm_add_epi8(weighted, source), alpha));
    } else {
      if (FourBits(kept) != 0xF) return Rest(p, d, kept, opaque, s2, source);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), Blend888(d, s2, source));
    }
  }

  // Source plus destination (d * (255 - s)) >> 8, the latter 0 for the
  // opaque pixels (s = 256, the subtraction saturates), alpha 255; no
  // channel passes 255.
  KOVRA_SWTRI_INLINE static __m128i Blend888(__m128i d, __m128i s2, __m128i source) {
    const __m128i weighted = WeighBytes(d, _mm_subs_epu16(_mm_set1_epi16(255), s2));
    return _mm_or_si128(_mm_add_epi8(weighted, source),
                        _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  }

  // (x * w) >> 8 for each byte x of the pixels d and the weight w of its
  // pixel, w2 holding w in both 16-bit halves of the pixel's lane (every
  // x * w below 2^16): the even bytes as the low ones of 16-bit lanes, the
  // odd ones as the high ones, one product for each.
  KOVRA_SWTRI_INLINE static __m128i WeighBytes(__m128i d, __m128i w2) {
    const __m128i even =
        _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(d, _mm_set1_epi16(0xFF)), w2), 8);
    const __m128i odd = _mm_and_si128(_mm_mullo_epi16(_mm_srli_epi16(d, 8), w2),
                                      _mm_set1_epi16(static_cast<short>(0xFF00)));
    return _mm_or_si128(even, odd);
  }

  // Fours with skipped pixels or, for 8:8:8:8, a destination pixel not
  // opaque; d holds the destination pixels.
  __attribute__((noinline)) static void Rest(uint32_t* p, __m128i d, __m128i kept, __m128i opaque,
                                             __m128i s2, __m128i source) {
    const int keptBits = FourBits(kept);
    if (keptBits == 0) return;
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    __m128i r;
    if (FourBits(opaque) == 0xF) {
      r = _mm_or_si128(source, alpha);
    } else if constexpr (k8888) {
      // The pair composite with its division, on s in each pixel's four
      // 16-bit lanes.
      const __m128i zero = _mm_setzero_si128();
      const __m128i skip = _mm_cmpeq_epi32(kept, zero);
      r = _mm_packus_epi16(
          Composite8888Pair(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(s2, s2),
                            _mm_unpacklo_epi8(source, zero), _mm_unpacklo_epi32(skip, skip)),
          Composite8888Pair(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(s2, s2),
                            _mm_unpackhi_epi8(source, zero), _mm_unpackhi_epi32(skip, skip)));
    } else {
      r = Blend888(d, s2, source);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), Select(kept, r, d));
  }

  // The weighted channels of four pixels as colour words, alpha 0: each
  // channel's bits of the scalar code's products (see GouraudOp32), s in
  // both halves of s2 (at most 256, so every product of a byte stays below
  // 2^16).
  KOVRA_SWTRI_INLINE static __m128i Source(const ColourFour& x, __m128i s2) {
    if constexpr (k8888) {
      // Red (r * s) >> 24: the integer part times s (exact in the high
      // half) plus the fraction's share (the low half's high product), a
      // byte down; green ((g >> 8) * s) >> 16; blue ((b >> 16) * s) >> 8.
      const __m128i redSum =
          _mm_add_epi32(_mm_mullo_epi16(x.r, s2), _mm_slli_epi32(_mm_mulhi_epu16(x.r, s2), 16));
      const __m128i red = _mm_and_si128(_mm_srli_epi32(redSum, 8), _mm_set1_epi32(0xFF0000));
      const __m128i green = _mm_slli_epi32(_mm_mulhi_epu16(_mm_srli_epi32(x.g, 8), s2), 8);
      const __m128i blue = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(x.b, 16), s2), 8);
      return _mm_or_si128(red, _mm_or_si128(green, blue));
    } else {
      // Each channel's integer part times s over 256: red and blue as the
      // high product of the part a byte up, green as the low one masked.
      const __m128i red = _mm_mulhi_epu16(
          _mm_and_si128(_mm_slli_epi32(x.r, 8), _mm_set1_epi32(static_cast<int>(0xFF000000u))), s2);
      const __m128i green =
          _mm_and_si128(_mm_mullo_epi16(_mm_srli_epi32(x.g, 16), s2), _mm_set1_epi32(0xFF00));
      const __m128i blue =
          _mm_mulhi_epu16(_mm_and_si128(_mm_srli_epi32(x.b, 8), _mm_set1_epi32(0xFF00)), s2);
      return _mm_or_si128(red, _mm_or_si128(green, blue));
    }
  }
};

}  // namespace sse2
#endif

// The texels src[0, count) made opaque in dst[0, count): the plain nearest copy
// at one texel per pixel. Each texel is read before its pixel is written.
KOVRA_SWTRI_INLINE void CopyOpaque(uint32_t* dst, const uint32_t* src, int count) {
  int i = 0;
#if KOVRA_SWTRI_SSE2
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(t, opaque));
  }
  if (count - i >= 2) {
    const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(t, opaque));
    i += 2;
  }
#endif
  for (; i < count; ++i) dst[i] = src[i] | 0xFF000000u;
}

// ---------------------------------------------------------------------------
// Textured members.

// 8:8:8 destination, K = table index & 15 (0..15). K 0 and 1 also serve the
// opaque-copy entries of the 8:8:8:8 group.
template <unsigned K>
struct TexOp888 : TexOpBase<K, TexOp888<K>> {
  using Pixel = uint32_t;
  using Base = TexOpBase<K, TexOp888<K>>;
  using typename Base::Source;
  static constexpr bool kPremultiplied = Source::kBilinear;
  // The plain nearest copy is a load and a store: it stays scalar.
  static constexpr bool kVector = K != 0;
  static constexpr bool kRows = kVector;

  using Base::Base;

  void Pixel1(Pixel* dst, const SpanAttrs& q) const {
    uint32_t a = 0, c = 0;
    if (this->source_.Shade(q, a, c)) *dst = Store888<kPremultiplied>(*dst, a, c);
  }

  void SpanScalar(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
    for (int i = 0; i < count; ++i) {
      Pixel1(dst + i, q);
      StepAttrs(q, dq);
    }
  }

  // The plain nearest copy along one texel row (v constant over the span,
  // u not falling and not wrapping) with every position inside the
  // texture, as axis-aligned sprites draw: the same texels without the
  // per-pixel bounds test, and at one texel per pixel a plain run.
  KOVRA_SWTRI_INLINE bool CopyRow(Pixel* dst, int count, const SpanAttrs& q,
                                  const SpanAttrs& dq) const {
    if (dq.v != 0 || dq.u < 0) return false;
    // The row's first position wraps like the scalar sum.
    const uint32_t rowBase = (static_cast<uint32_t>(q.v) >> 16) * this->tex_.width;
    uint32_t u = static_cast<uint32_t>(q.u);
    if (dq.u == 0x10000) {
      // u stays below 2^32 while its integer part does.
      const uint64_t last = static_cast<uint64_t>(u >> 16) + static_cast<uint64_t>(count - 1);
      if (last > 0xFFFF || static_cast<uint64_t>(rowBase) + last >= this->tex_.limit) return false;
      CopyOpaque(dst, this->tex_.texels + rowBase + (u >> 16), count);
      return true;
    }
    const uint64_t uEnd =
        static_cast<uint64_t>(u) + static_cast<uint64_t>(dq.u) * static_cast<uint64_t>(count - 1);
    if (uEnd > 0xFFFFFFFFu || static_cast<uint64_t>(rowBase) + (uEnd >> 16) >= this->tex_.limit)
      return false;
    const uint32_t* row = this->tex_.texels + rowBase;
    for (int i = 0; i < count; ++i) {
      dst[i] = row[u >> 16] | 0xFF000000u;
      u += static_cast<uint32_t>(dq.u);
    }
    return true;
  }

  KOVRA_SWTRI_INLINE void SpanVector(Pixel* dst, int count, SpanAttrs q,
                                     const SpanAttrs& dq) const {
    if constexpr (K == 0) {
      if (CopyRow(dst, count, q, dq)) return;
    }
#if KOVRA_SWTRI_SSE2
    if constexpr (kVector) {
      sse2::TexSpan<K, false>(dst, count, q, dq, this->tex_, this->mod_);
      return;
    }
#endif
    SpanScalar(dst, count, q, dq);
  }

#if KOVRA_SWTRI_SSE2
  KOVRA_SWTRI_INLINE static sse2::TexStore32<K, false> RowStore(Pixel* p) { return {p}; }
#endif
};

// 8:8:8:8 destination, K = table index & 15 (2..15; entries 0x10 and 0x11
// hold TexOp888<0> and <1>).
template <unsigned K>
struct TexOp8888 : TexOpBase<K, TexOp8888<K>> {
  using Pixel = uint32_t;
  using Base = TexOpBase<K, TexOp8888<K>>;
  using typename Base::Source;
  static constexpr bool kPremultiplied = Source::kBilinear;
  static constexpr bool kVector = true;
  static constexpr bool kRows = true;

  using Base::Base;

  void Pixel1(Pixel* dst, const SpanAttrs& q) const {
    uint32_t s, c;
    if (this->source_.Shade(q, s, c)) *dst = Store8888<kPremultiplied>(*dst, s, c);
  }

  void SpanScalar(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
    for (int i = 0; i < count; ++i) {
      Pixel1(dst + i, q);
      StepAttrs(q, dq);
    }
  }

  KOVRA_SWTRI_INLINE void SpanVector(Pixel* dst, int count, SpanAttrs q,
                                     const SpanAttrs& dq) const {
#if KOVRA_SWTRI_SSE2
    if constexpr (kVector) {
      sse2::TexSpan<K, true>(dst, count, q, dq, this->tex_, this->mod_);
      return;
    }
#endif
    SpanScalar(dst, count, q, dq);
  }

#if KOVRA_SWTRI_SSE2
  KOVRA_SWTRI_INLINE static sse2::TexStore32<K, true> RowStore(Pixel* p) { return {p}; }
#endif
};

// ---------------------------------------------------------------------------
// Untextured members with vertex colours. They gate on the interpolated alpha
// in 16.16: above 240.0 opaque, above 8.0 blended, else left as it was.

inline uint32_t GouraudOpaqueWord(uint32_t r, uint32_t g, uint32_t b) {
  return 0xFF000000u | (r & 0xFF0000u) | ((g >> 8) & 0xFF00u) | ((b >> 16) & 0xFFu);
}

// 8:8:8:8 (k8888, composited with the destination's alpha) or 8:8:8.
template <bool k8888>
struct GouraudOp32 : GouraudOpBase<GouraudOp32<k8888>, uint32_t> {
  using GouraudOpBase<GouraudOp32<k8888>, uint32_t>::GouraudOpBase;
#if KOVRA_SWTRI_SSE2
  using Four = sse2::GouraudFour32<k8888>;
#endif

  static void DrawPixel(uint32_t* dst, const SpanAttrs& q) {
    const uint32_t a = ClampChannel(q.a);
    const uint32_t r = ClampChannel(q.r);
    const uint32_t g = ClampChannel(q.g);
    const uint32_t b = ClampChannel(q.b);
    if (a > kGouraudOpaqueAlpha) {
      *dst = GouraudOpaqueWord(r, g, b);
    } else if (a > kGouraudSkipAlpha) {
      const uint32_t s = a >> 16;
      if constexpr (k8888) {
        *dst = Composite8888(*dst, s, (r * s) & 0xFF000000u, ((g >> 8) * s) & 0xFF0000u,
                             ((b >> 16) * s) & 0xFF00u);
      } else {
        // Weights s and 255 - s; the destination's alpha is not kept.
        const uint32_t d = *dst;
        const uint32_t srb = ((((r & 0xFF0000u) | (b >> 16)) * s) >> 8) & 0xFF00FFu;
        const uint32_t sg = (((g & 0xFF0000u) * s) >> 16) & 0xFF00u;
        const uint32_t drb = (((d & 0xFF00FFu) * (255 - s)) >> 8) & 0xFF00FFu;
        const uint32_t dg = (((d & 0xFF00u) * (255 - s)) >> 8) & 0xFF00u;
        *dst = ((srb | sg) + (drb | dg)) | 0xFF000000u;
      }
    }
  }
};

struct GouraudOp8888 : GouraudOp32<true> {
  using GouraudOp32::GouraudOp32;
};

struct GouraudOp888 : GouraudOp32<false> {
  using GouraudOp32::GouraudOp32;
};

// The modulated members multiply the vertex colours by the constant colour
// once per triangle, then draw as their plain twins.
struct GouraudModulatedOp8888 : GouraudOp8888 {
  static void Prepare(FixedVertex (&copy)[3], const ModulateColor* mod) {
    ModulateVertexColours(copy, mod);
  }
  using GouraudOp8888::GouraudOp8888;
};

struct GouraudModulatedOp888 : GouraudOp888 {
  static void Prepare(FixedVertex (&copy)[3], const ModulateColor* mod) {
    ModulateVertexColours(copy, mod);
  }
  using GouraudOp888::GouraudOp888;
};

}  // namespace Kovra::swtri
