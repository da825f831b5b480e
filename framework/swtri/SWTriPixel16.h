// The pixel stage of the draw-triangle variants that write 16-bit pixels:
// 5:6:5 (red 11-15, green 5-10, blue 0-4) and 5:5:5 (red 10-14, green 5-9,
// blue 0-4, bit 15 always written 0 and ignored when read).
//
// Textured members take their source (fetch, skip test, colour stage) from
// TexSource<K>; untextured members shade from the interpolated channels. Both
// end in the same store: a blend alpha of 240 or more writes the colour packed
// to the pixel's fields without reading the destination; below that the
// source, cut to the field widths, is added to the destination weighted by
// (255 - a) >> 3 thirty-seconds. Conversions keep the top bits of each 8-bit
// channel (truncation, no dithering).
//
// All arithmetic is unsigned 32-bit: products keep their low 32 bits, shifts
// are logical. The SSE2 span loops give the same bits as the scalar ones,
// which stay reachable as SpanScalar.
#pragma once

#include <cstdint>

#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriSource.h"
#include "framework/swtri/SWTriWalk.h"

namespace Kovra::swtri {

// 16-bit pixel layouts. Pack turns a colour word (red 16-23, green 8-15, blue
// 0-7; bits 24-31 ignored) into a pixel; kRedBlue and kGreen are the field
// masks the destination is split with for the blend, red and blue sharing
// one product because a 5-bit weight keeps their products apart.
struct Layout565 {
  static constexpr uint32_t kRedBlue = 0xF81Fu;
  static constexpr uint32_t kGreen = 0x07E0u;
  // Field of each channel (blue, green, red): lowest bit and width.
  static constexpr int kPos[3] = {0, 5, 11};
  static constexpr int kWidth[3] = {5, 6, 5};
  static constexpr uint32_t Pack(uint32_t c) {
    return ((c >> 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 3) & 0x001Fu);
  }
};

struct Layout555 {
  static constexpr uint32_t kRedBlue = 0x7C1Fu;
  static constexpr uint32_t kGreen = 0x03E0u;
  static constexpr int kPos[3] = {0, 5, 10};
  static constexpr int kWidth[3] = {5, 5, 5};
  static constexpr uint32_t Pack(uint32_t c) {
    return ((c >> 9) & 0x7C00u) | ((c >> 6) & 0x03E0u) | ((c >> 3) & 0x001Fu);
  }
};

// Each field of d times w / 32, truncated. The masks also drop bit 15 of a
// 5:5:5 pixel.
template <class L>
constexpr uint32_t ScaleDest16(uint32_t d, uint32_t w) {
  return ((((d & L::kRedBlue) * w) >> 5) & L::kRedBlue) |
         ((((d & L::kGreen) * w) >> 5) & L::kGreen);
}

// The store of one pixel for blend alpha a and colour word c into *p. A blend
// alpha of 240 or more writes the packed colour without reading the
// destination. kPremultiplied: c already carries its alpha (bilinear members),
// so the blend adds it unscaled; otherwise the source is scaled by a at 8-bit
// precision, red and blue in one product, before it is cut to the fields. For
// channels within 0..255 no field carries into the next.
template <class L, bool kPremultiplied>
inline void Store16(uint16_t* p, uint32_t a, uint32_t c) {
  if (a >= kOpaqueAlpha) {
    *p = static_cast<uint16_t>(L::Pack(c));
    return;
  }
  uint32_t rb = c & 0xFF00FFu;
  uint32_t g = c & 0xFF00u;
  if constexpr (!kPremultiplied) {
    rb = ((rb * a) >> 8) & 0xFF00FFu;
    g = ((g * a) >> 8) & 0xFF00u;
  }
  const uint32_t w = (255u - a) >> 3;
  *p = static_cast<uint16_t>(L::Pack(rb | g) + ScaleDest16<L>(*p, w));
}

#if KOVRA_SWTRI_SSE2
namespace sse2 {

// Four 16-bit lanes per pixel (blue, green, red, alpha), twice, from one value
// per channel; the alpha lanes get 0.
template <int B, int G, int R>
KOVRA_SWTRI_INLINE __m128i ChannelLanes() {
  return _mm_set_epi16(0, static_cast<short>(R), static_cast<short>(G), static_cast<short>(B), 0,
                       static_cast<short>(R), static_cast<short>(G), static_cast<short>(B));
}

// Four colour words (bits 24-31 ignored) packed to the layout's fields
// (L::Pack), one pixel in the low half of each 32-bit lane.
template <class L>
KOVRA_SWTRI_INLINE __m128i PackWords(__m128i c4) {
  constexpr int kB = L::kWidth[0], kG = L::kWidth[1], kR = L::kWidth[2];
  constexpr int pG = L::kPos[1], pR = L::kPos[2];
  // Each channel's top bits moved to its field: red from bit 24 - kR,
  // green from bit 16 - kG, blue from bit 8 - kB.
  const __m128i red =
      _mm_and_si128(_mm_srli_epi32(c4, 24 - kR - pR), _mm_set1_epi32(((1 << kR) - 1) << pR));
  const __m128i green =
      _mm_and_si128(_mm_srli_epi32(c4, 16 - kG - pG), _mm_set1_epi32(((1 << kG) - 1) << pG));
  const __m128i blue = _mm_and_si128(_mm_srli_epi32(c4, 8 - kB), _mm_set1_epi32((1 << kB) - 1));
  return _mm_or_si128(red, _mm_or_si128(green, blue));
}

// The low 16 bits of four 32-bit lanes written to p[0, 4).
KOVRA_SWTRI_INLINE void StoreLow16(uint16_t* p, __m128i x) {
  // Sign-extended so that the saturating pack keeps them whole.
  const __m128i words = _mm_srai_epi32(_mm_slli_epi32(x, 16), 16);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(words, words));
}

// Four colour words (bits 24-31 ignored) packed to the layout's fields
// (L::Pack) and written to p[0, 4).
template <class L>
KOVRA_SWTRI_INLINE void StorePacked(uint16_t* p, __m128i c4) {
  StoreLow16(p, PackWords<L>(c4));
}

// Store16 of two pixels at p, p + 1 (lanes as PairSource gives them); skip
// marks the pixels left as they were. Each field is taken in its own lane:
// the source cut to the field width, the destination's field times
// (255 - a) >> 3 over 32, both moved to the field's place and summed per
// pixel modulo 2^16, which is the scalar word sum with its carries between
// fields. Opaque pixels get weight 0 and their unscaled colour.
// pair false: p + 1 is neither read nor written. opaque marks the pixels
// written opaque: those of blend alpha 240 or more (Store16Pair), or those
// the caller's own test picks.
template <class L, bool kPremultiplied>
KOVRA_SWTRI_INLINE void Store16PairWith(uint16_t* p, __m128i a, __m128i c, __m128i opaque,
                                        __m128i skip, bool pair) {
  constexpr int kB = L::kWidth[0], kG = L::kWidth[1], kR = L::kWidth[2];
  constexpr int pB = L::kPos[0], pG = L::kPos[1], pR = L::kPos[2];
  __m128i source = c;
  if constexpr (!kPremultiplied)
    source = Select(opaque, c, _mm_srli_epi16(_mm_mullo_epi16(c, a), 8));
  // x >> (8 - width) as the high half of x * 2^(8 + width).
  const __m128i sourceField =
      _mm_mulhi_epu16(source, ChannelLanes<1 << (8 + kB), 1 << (8 + kG), 1 << (8 + kR)>());
  const __m128i w =
      _mm_andnot_si128(opaque, _mm_srli_epi16(_mm_sub_epi16(_mm_set1_epi16(255), a), 3));

  uint32_t old = *p;
  if (pair) __builtin_memcpy(&old, p, sizeof old);
  __m128i d = _mm_cvtsi32_si128(static_cast<int>(old));
  d = _mm_unpacklo_epi16(d, d);
  d = _mm_unpacklo_epi32(d, d);  // d0 in lanes 0-3, d1 in lanes 4-7
  // Each field moved to the top of its lane, then down to its low bits.
  const __m128i top = _mm_mullo_epi16(
      d, ChannelLanes<1 << (16 - kB - pB), 1 << (16 - kG - pG), 1 << (16 - kR - pR)>());
  const __m128i destField = _mm_mulhi_epu16(top, ChannelLanes<1 << kB, 1 << kG, 1 << kR>());
  const __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(destField, w), 5);
  const __m128i placed = _mm_mullo_epi16(_mm_add_epi16(sourceField, scaled),
                                         ChannelLanes<1 << pB, 1 << pG, 1 << pR>());
  // Per pixel sum of its lanes; only the low 16 bits count.
  const __m128i halves = _mm_madd_epi16(placed, _mm_set1_epi16(1));
  const __m128i sums = _mm_add_epi32(halves, _mm_shuffle_epi32(halves, 0xB1));
  const int skipBits = _mm_movemask_epi8(skip);
  const uint32_t w0 = (skipBits & 0xFF)
                          ? (old & 0xFFFFu)
                          : (static_cast<uint32_t>(_mm_cvtsi128_si32(sums)) & 0xFFFFu);
  if (!pair) {
    *p = static_cast<uint16_t>(w0);
    return;
  }
  const uint32_t w1 =
      (skipBits & 0xFF00)
          ? (old >> 16)
          : (static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums))) & 0xFFFFu);
  const uint32_t words = w0 | (w1 << 16);
  __builtin_memcpy(p, &words, sizeof words);
}

// Store16 of four pixels at p[0, 4) from two pairs of source lanes (a0, c0,
// skip0 for p[0, 2), a1, c1, skip1 for p[2, 4)), with one load and one store
// of the destination. One pixel a 32-bit lane: each destination field times
// (255 - a) >> 3 (0 for an opaque pixel) over 32 in its own right, as in
// Store16PairWith, then the packed source added modulo 2^16.
template <class L, bool kPremultiplied>
KOVRA_SWTRI_INLINE void Store16Four(uint16_t* p, __m128i a0, __m128i c0, __m128i skip0, __m128i a1,
                                    __m128i c1, __m128i skip1) {
  constexpr int kB = L::kWidth[0], kG = L::kWidth[1], kR = L::kWidth[2];
  constexpr int pG = L::kPos[1], pR = L::kPos[2];
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaqueAt = _mm_set1_epi16(kOpaqueAlpha - 1);
  if constexpr (!kPremultiplied) {
    c0 = Select(_mm_cmpgt_epi16(a0, opaqueAt), c0, _mm_srli_epi16(_mm_mullo_epi16(c0, a0), 8));
    c1 = Select(_mm_cmpgt_epi16(a1, opaqueAt), c1, _mm_srli_epi16(_mm_mullo_epi16(c1, a1), 8));
  }
  const __m128i source = PackWords<L>(_mm_packus_epi16(c0, c1));
  // The blend alphas (at most 255), one a lane, and the pixels left alone.
  const __m128i a = _mm_and_si128(_mm_packus_epi16(a0, a1), _mm_set1_epi32(0xFF));
  const __m128i skip = _mm_packs_epi16(skip0, skip1);
  const __m128i opaque = _mm_cmpgt_epi32(a, _mm_set1_epi32(kOpaqueAlpha - 1));
  const __m128i w =
      _mm_andnot_si128(opaque, _mm_srli_epi32(_mm_sub_epi32(_mm_set1_epi32(255), a), 3));
  const __m128i d = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  // Fields times w stay below 2^16 (at most 63 * 31).
  auto scale = [w](__m128i field) { return _mm_srli_epi32(_mm_mullo_epi16(field, w), 5); };
  const __m128i blue = scale(_mm_and_si128(d, _mm_set1_epi32((1 << kB) - 1)));
  const __m128i green = scale(_mm_and_si128(_mm_srli_epi32(d, pG), _mm_set1_epi32((1 << kG) - 1)));
  const __m128i red = scale(_mm_and_si128(_mm_srli_epi32(d, pR), _mm_set1_epi32((1 << kR) - 1)));
  const __m128i scaled =
      _mm_or_si128(blue, _mm_or_si128(_mm_slli_epi32(green, pG), _mm_slli_epi32(red, pR)));
  StoreLow16(p, Select(skip, d, _mm_add_epi32(source, scaled)));
}

template <class L, bool kPremultiplied>
KOVRA_SWTRI_INLINE void Store16Pair(uint16_t* p, __m128i a, __m128i c, __m128i skip, bool pair) {
  Store16PairWith<L, kPremultiplied>(p, a, c, _mm_cmpgt_epi16(a, _mm_set1_epi16(kOpaqueAlpha - 1)),
                                     skip, pair);
}

// The four-pixel stage of the untextured members with vertex colours on
// layout L (GouraudOp16::DrawPixel on each of p[0, 4)): the interpolated alpha above 240.0 writes
// the colour opaque, above 8.0 blends it with weight s = a >> 16 (240 included), else leaves the
// pixel. The pixels sit in 16-bit lanes 0-3. Each source channel is its
// integer part times s over 256 cut to its field, each destination field is
// scaled by (255 - s) >> 3 over 32 in its own register, and the two words
// are summed modulo 2^16 with their carries between fields, as the scalar
// code sums them. Opaque pixels take s = 256 and destination weight 0. A
// last one to three pixels go to scalarPixel.
template <class L>
struct GouraudFour16 {
  KOVRA_SWTRI_INLINE void operator()(uint16_t* p, const ColourFour& x) const {
    constexpr int kB = L::kWidth[0], kG = L::kWidth[1], kR = L::kWidth[2];
    constexpr int pG = L::kPos[1], pR = L::kPos[2];
    const __m128i skip32 = GouraudSkipLanes(x.a);
    const int skipBits = FourBits(skip32);
    if (skipBits == 0xF) return;
    const __m128i opaque32 = GouraudOpaqueLanes(x.a);
    const __m128i s32 = GouraudWeight(x.a, opaque32);
    // Lanes 0-3 red, 4-7 green; blue and the weight twice.
    const __m128i rg = _mm_packs_epi32(_mm_srli_epi32(x.r, 16), _mm_srli_epi32(x.g, 16));
    const __m128i b = _mm_packs_epi32(_mm_srli_epi32(x.b, 16), _mm_srli_epi32(x.b, 16));
    const __m128i s = _mm_packs_epi32(s32, s32);
    const __m128i rgWeighted = _mm_srli_epi16(_mm_mullo_epi16(rg, s), 8);
    const __m128i bWeighted = _mm_srli_epi16(_mm_mullo_epi16(b, s), 8);
    // Each weighted channel's top bits moved to its field (L::Pack).
    const __m128i red = _mm_and_si128(_mm_slli_epi16(rgWeighted, kR + pR - 8),
                                      _mm_set1_epi16(static_cast<short>(((1 << kR) - 1) << pR)));
    const __m128i green =
        _mm_and_si128(_mm_slli_epi16(_mm_unpackhi_epi64(rgWeighted, rgWeighted), kG + pG - 8),
                      _mm_set1_epi16(static_cast<short>(((1 << kG) - 1) << pG)));
    const __m128i blue = _mm_srli_epi16(bWeighted, 8 - kB);
    const __m128i source = _mm_or_si128(_mm_or_si128(red, green), blue);
    if (FourBits(opaque32) == 0xF) {  // the destination is not read
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), source);
      return;
    }
    const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i w = _mm_packs_epi32(
        _mm_andnot_si128(opaque32, _mm_srli_epi32(_mm_sub_epi32(_mm_set1_epi32(255), s32), 3)),
        _mm_setzero_si128());
    // One destination field times w over 32, back in its place: (f * w) >> 5
    // stays below 2^6 and its product below 2^11.
    auto field = [&](int pos, int width) KOVRA_SWTRI_ALWAYS_INLINE {
      const __m128i f = _mm_and_si128(_mm_srli_epi16(d, pos),
                                      _mm_set1_epi16(static_cast<short>((1 << width) - 1)));
      return _mm_slli_epi16(_mm_srli_epi16(_mm_mullo_epi16(f, w), 5), pos);
    };
    const __m128i scaled = _mm_or_si128(_mm_or_si128(field(pR, kR), field(pG, kG)), field(0, kB));
    __m128i r = _mm_add_epi16(source, scaled);
    if (skipBits != 0) r = Select(_mm_packs_epi32(skip32, skip32), d, r);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), r);
  }
};

}  // namespace sse2
#endif

// Textured member K (K = table index & 15) on layout L.
template <class L, unsigned K>
struct TexOp16 : TexOpBase<K, TexOp16<L, K>> {
  using Pixel = uint16_t;
  using Base = TexOpBase<K, TexOp16<L, K>>;
  using Base::kColour;
  using typename Base::Source;

  using Base::Base;

  // One pixel with the attributes q; a skipped pixel is neither read nor written.
  void DrawPixel(uint16_t* p, const SpanAttrs& q) const {
    uint32_t a = 0, c = 0;
    if (this->source_.Shade(q, a, c)) Store16<L, Source::kBilinear>(p, a, c);
  }

  static void Step(SpanAttrs& q, const SpanAttrs& dq) {
    q.u = WrapAdd(q.u, dq.u);
    q.v = WrapAdd(q.v, dq.v);
    if constexpr (kColour) {
      q.a = WrapAdd(q.a, dq.a);
      q.r = WrapAdd(q.r, dq.r);
      q.g = WrapAdd(q.g, dq.g);
      q.b = WrapAdd(q.b, dq.b);
    }
  }

  void SpanScalar(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
    for (int i = 0; i < count; ++i) {
      DrawPixel(dst + i, q);
      Step(q, dq);
    }
  }

#if KOVRA_SWTRI_SSE2
  // The stores of the pair loops on a row from dst on.
  struct Store {
    uint16_t* dst;

    KOVRA_SWTRI_INLINE void operator()(int i, __m128i a, __m128i c, __m128i skip, bool pair) const {
      if constexpr (Source::kTextureAlpha) {
        if (_mm_movemask_epi8(skip) == 0xFFFF) return;  // both left as they are
      }
      sse2::Store16Pair<L, Source::kBilinear>(dst + i, a, c, skip, pair);
    }

    // An opaque pixel is its colour packed (Store16 at alpha 240 or more).
    KOVRA_SWTRI_INLINE void OpaqueRun(int i, __m128i t4) const {
      sse2::StorePacked<L>(dst + i, t4);
    }

    // Four pixels of a nearest member along a texel row at once.
    KOVRA_SWTRI_INLINE bool Four(int i, __m128i t4, __m128i alpha, __m128i mod) const {
      if constexpr (Source::kBilinear || Source::kGouraud) {
        return false;
      } else {
        // The pairs' blend alphas spread over their lanes, and the pixels
        // left alone as pair lanes.
        const sse2::NearestFour<K> f(t4, alpha, mod);
        const __m128i leave = _mm_xor_si128(f.keep, _mm_cmpeq_epi32(f.keep, f.keep));
        sse2::Store16Four<L, false>(dst + i, sse2::SpreadAlpha(f.c0), f.c0,
                                    _mm_unpacklo_epi32(leave, leave), sse2::SpreadAlpha(f.c1), f.c1,
                                    _mm_unpackhi_epi32(leave, leave));
        return true;
      }
    }

    // Four shaded pixels with one load and one store of the destination
    // (the bilinear members).
    KOVRA_SWTRI_INLINE bool FourShaded(int i, __m128i a0, __m128i c0, __m128i skip0, __m128i a1,
                                       __m128i c1, __m128i skip1) const {
      if constexpr (!Source::kBilinear) return false;
      sse2::Store16Four<L, Source::kBilinear>(dst + i, a0, c0, skip0, a1, c1, skip1);
      return true;
    }
  };

  static constexpr bool kRows = true;
  KOVRA_SWTRI_INLINE static Store RowStore(Pixel* p) { return Store{p}; }
#endif

  // The bilinear and Gouraud members run two pixels at a time (source stage
  // and store); the others do so along one texel row (as sprites drawn at
  // their own size meet them) and are cheap enough as they are elsewhere.
  KOVRA_SWTRI_INLINE void SpanVector(Pixel* dst, int count, SpanAttrs q,
                                     const SpanAttrs& dq) const {
#if KOVRA_SWTRI_SSE2
    const Store store{dst};
    if constexpr (Source::kBilinear || Source::kGouraud) {
      sse2::ForEachPairOfSpan<K>(count, q, dq, this->tex_, this->mod_, store);
      return;
    } else {
      if (sse2::ForEachPairOfRow<K>(count, q, dq, this->tex_, this->mod_, store)) return;
    }
#endif
    SpanScalar(dst, count, q, dq);
  }
};

// Untextured member with vertex colours on layout L. The modulated members
// (below) multiply the walker's copies of the vertex colours by the constant
// colour first.
template <class L>
struct GouraudOp16 : GouraudOpBase<GouraudOp16<L>, uint16_t> {
  using GouraudOpBase<GouraudOp16<L>, uint16_t>::GouraudOpBase;
#if KOVRA_SWTRI_SSE2
  using Four = sse2::GouraudFour16<L>;
#endif

  // One pixel with the attributes q; a pixel at or below alpha 8.0 is
  // neither read nor written.
  static void DrawPixel(uint16_t* p, const SpanAttrs& q) {
    const uint32_t a = ClampChannel(q.a);
    if (a <= kGouraudSkipAlpha) return;
    // The integer parts of the channels in their bytes of a colour word.
    const uint32_t c = (ClampChannel(q.r) & 0xFF0000u) | ((ClampChannel(q.g) >> 8) & 0xFF00u) |
                       ((ClampChannel(q.b) >> 16) & 0xFFu);
    if (a > kGouraudOpaqueAlpha) {
      *p = static_cast<uint16_t>(L::Pack(c));
      return;
    }
    // Weight a >> 16 is 8..240 here: 240 blends with destination weight 1.
    const uint32_t s = a >> 16;
    const uint32_t rb = (((c & 0xFF00FFu) * s) >> 8) & 0xFF00FFu;
    const uint32_t g = (((c & 0xFF00u) * s) >> 8) & 0xFF00u;
    *p = static_cast<uint16_t>(L::Pack(rb | g) + ScaleDest16<L>(*p, (255u - s) >> 3));
  }
};

template <unsigned K>
struct TexOp565 : TexOp16<Layout565, K> {
  using TexOp16<Layout565, K>::TexOp16;
};
template <unsigned K>
struct TexOp555 : TexOp16<Layout555, K> {
  using TexOp16<Layout555, K>::TexOp16;
};

struct GouraudOp565 : GouraudOp16<Layout565> {
  using GouraudOp16::GouraudOp16;
};
struct GouraudModulatedOp565 : GouraudOp16<Layout565> {
  static void Prepare(FixedVertex (&copy)[3], const ModulateColor* mod) {
    ModulateVertexColours(copy, mod);
  }
  using GouraudOp16::GouraudOp16;
};
struct GouraudOp555 : GouraudOp16<Layout555> {
  using GouraudOp16::GouraudOp16;
};
struct GouraudModulatedOp555 : GouraudOp16<Layout555> {
  static void Prepare(FixedVertex (&copy)[3], const ModulateColor* mod) {
    ModulateVertexColours(copy, mod);
  }
  using GouraudOp16::GouraudOp16;
};

}  // namespace Kovra::swtri
