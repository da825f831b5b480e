// Software blits into a memory image without scaling: plain, mirrored left
// to right, and at a fractional position (through the rotated blit).
//
// The source rectangle a caller passes is not trusted: it is clipped to the
// source image (and, for a link view, to the view and then to its target),
// moving the destination position with it, so that no pixel outside the
// source is ever read.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "framework/graphics/BlitKernels.h"
#include "framework/graphics/BlitPlacement.h"
#include "framework/graphics/MemoryImage.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#include <emmintrin.h>
#endif

namespace Kovra {

namespace {

// Links to links are followed this many times at most; a longer (or
// circular) chain draws nothing.
constexpr int kMaxLinkHops = 8;

inline uint32_t Channel(int32_t value) {
  return static_cast<uint32_t>(std::clamp<int32_t>(value, 0, 255));
}

// The colour with every channel limited to 0..255, so that the arithmetic
// cannot overflow and every clamp-table index stays inside the table.
struct Tint {
  uint32_t r, g, b, a;
  explicit Tint(const Color& c)
      : r(Channel(c.red)), g(Channel(c.green)), b(Channel(c.blue)), a(Channel(c.alpha)) {}
};

// Resolves link views and clips the source rectangle at every level: first
// to the view, then, moved by the view's position, to its target. Returns
// the image whose pixels are read, or null when nothing is to be drawn.
Image* ResolveSource(Image* source, Placement& p, bool mirror) {
  for (int hop = 0; source != nullptr; ++hop) {
    if (!ClipToSource(p, source->width, source->height, mirror)) return nullptr;
    if (source->linkTarget == nullptr) return source;
    if (hop == kMaxLinkHops) return nullptr;
    p.sx += source->linkRect.x;
    p.sy += source->linkRect.y;
    source = source->linkTarget;
  }
  return nullptr;
}

// Where the source pixels come from: the ARGB words, or the palette form
// read through its colour table.
struct ArgbSource {
  const uint32_t* px;
  uint32_t operator()(size_t i) const { return px[i]; }
};
struct PaletteSource {
  const uint8_t* index;
  const uint32_t* table;
  uint32_t operator()(size_t i) const { return table[index[i]]; }
};

// The geometry of one clipped blit: destination pixel (x0 + i or, mirrored,
// x0 + w - 1 - i, y0 + j) takes source pixel (sx + i, sy + j).
struct Walk {
  uint32_t* dst;
  size_t dstStride;
  size_t srcStride;
  size_t sx, sy, x0, y0, w, h;
  bool mirror;
  // The source is the destination image: its pixels change as rows are drawn.
  bool selfSource = false;
};

// Calls op(destination pixel, source pixel) for every pixel of the walk.
// A separate instantiation per source form and per operation keeps those
// tests out of the inner loop.
template <class Src, class Op>
void ForEachPixel(const Walk& wk, const Src& src, Op op) {
  const ptrdiff_t step = wk.mirror ? -1 : 1;
  for (size_t j = 0; j < wk.h; ++j) {
    uint32_t* d = wk.dst + (wk.y0 + j) * wk.dstStride + wk.x0 + (wk.mirror ? wk.w - 1 : 0);
    const size_t s = (wk.sy + j) * wk.srcStride + wk.sx;
    for (size_t i = 0; i < wk.w; ++i, d += step) op(*d, src(s + i));
  }
}

// The over operator with destination alpha: source channels weighted by the
// effective alpha e (1..255) laid over a pixel that has its own alpha.
// Blue is rounded in two halves, as the red-blue pair form gives it.
inline void OverWeights(uint32_t dA, uint32_t e, uint32_t& outA, uint32_t& w, uint32_t& iw) {
  if (dA == 255) {
    // outA is 255, so the weight is e itself; no division.
    outA = 255;
    w = e;
  } else {
    outA = dA + (255 - dA) * e / 255;
    w = e * 255 / outA;
  }
  iw = 256 - w;
}

inline uint32_t Over(uint32_t d, uint32_t s, uint32_t e) {
  uint32_t outA, w, iw;
  OverWeights(d >> 24, e, outA, w, iw);
  const uint32_t r = (((d >> 16) & 0xFF) * iw + ((s >> 16) & 0xFF) * w) >> 8;
  const uint32_t g = (((d >> 8) & 0xFF) * iw + ((s >> 8) & 0xFF) * w) >> 8;
  const uint32_t b = (((d & 0xFF) * iw) >> 8) + (((s & 0xFF) * w) >> 8);
  return outA << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

// The over operator for a tinted source, whose effective alpha is its own
// alpha scaled by the tint's. A grey tint (white with an alpha among them)
// scales the source channels first and weights them after; any other tint
// weights and scales in one product.
inline uint32_t GreyTintOver(uint32_t d, uint32_t s, const BlitKernels::RowTint& t) {
  const uint32_t e = (s >> 24) * t.a / 255;
  if (e == 0) return d;
  const uint32_t k = t.r;
  uint32_t outA, w, iw;
  OverWeights(d >> 24, e, outA, w, iw);
  const uint32_t r = (((d >> 16) & 0xFF) * iw + ((((s >> 16) & 0xFF) * k) >> 8) * w) >> 8;
  const uint32_t g = (((d >> 8) & 0xFF) * iw + ((((s >> 8) & 0xFF) * k * w) >> 8)) >> 8;
  const uint32_t b = (((d & 0xFF) * iw) >> 8) + (((((s & 0xFF) * k) >> 8) * w) >> 8);
  return outA << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

inline uint32_t ColourTintOver(uint32_t d, uint32_t s, const BlitKernels::RowTint& t) {
  const uint32_t e = (s >> 24) * t.a / 255;
  if (e == 0) return d;
  uint32_t outA, w, iw;
  OverWeights(d >> 24, e, outA, w, iw);
  const uint32_t r = (((d >> 16) & 0xFF) * iw * 256 + ((s >> 16) & 0xFF) * w * t.r) >> 16;
  const uint32_t g = (((d >> 8) & 0xFF) * iw + ((((s >> 8) & 0xFF) * w * t.g) >> 8)) >> 8;
  const uint32_t b = (((d & 0xFF) * iw) >> 8) + (((s & 0xFF) * w * t.b) >> 16);
  return outA << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

}  // namespace

namespace BlitKernels {

void BlendRunScalar(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n) {
  for (size_t k = 0; k < n; ++k, dst += dstStep) {
    const uint32_t sp = src[k];
    const uint32_t a = sp >> 24;
    const uint32_t ia = 256 - a;
    const uint32_t dp = *dst;
    const uint32_t r = (((dp >> 16) & 0xFF) * ia + ((sp >> 16) & 0xFF) * a) >> 8;
    const uint32_t g = (((dp >> 8) & 0xFF) * ia + ((sp >> 8) & 0xFF) * a) >> 8;
    const uint32_t b = (((dp & 0xFF) * ia) >> 8) + (((sp & 0xFF) * a) >> 8);
    *dst = 0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
  }
}

void OverRowScalar(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n) {
  for (size_t k = 0; k < n; ++k, dst += dstStep) {
    const uint32_t s = src[k];
    const uint32_t a = s >> 24;
    if (a != 0) *dst = Over(*dst, s, a);
  }
}

void TintOverRowScalar(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n,
                       const RowTint& tint) {
  if (tint.r == tint.g && tint.g == tint.b) {
    for (size_t k = 0; k < n; ++k, dst += dstStep) *dst = GreyTintOver(*dst, src[k], tint);
  } else {
    for (size_t k = 0; k < n; ++k, dst += dstStep) *dst = ColourTintOver(*dst, src[k], tint);
  }
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))

namespace {

// Four destination pixels in source order: dst[0], dst[step], dst[2 step],
// dst[3 step]. Mirrored, the four words below dst are loaded and reversed.
inline __m128i LoadDest4(const uint32_t* dst, ptrdiff_t step) {
  if (step > 0) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst - 3));
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
}

inline void StoreDest4(uint32_t* dst, ptrdiff_t step, __m128i v) {
  if (step > 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst - 3),
                     _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)));
  }
}

// Two pixels widened to 16-bit lanes (b, g, r, a each): red and green as
// (d * iw + s * w) >> 8, blue as ((d * iw) >> 8) + ((s * w) >> 8). Every
// product and the sum stay below 65536, so 16-bit lanes hold them exactly.
// Clearing the low byte of s * w in the blue lanes gives blue's rounding:
// (d * iw + (s * w & 0xFF00)) >> 8 = ((d * iw) >> 8) + ((s * w) >> 8).
inline __m128i Mix2(__m128i d16, __m128i s16, __m128i w16, __m128i iw16) {
  const __m128i blueLowByte =
      _mm_set_epi16(-1, -1, -1, static_cast<short>(0xFF00), -1, -1, -1, static_cast<short>(0xFF00));
  const __m128i pd = _mm_mullo_epi16(d16, iw16);
  const __m128i ps = _mm_and_si128(_mm_mullo_epi16(s16, w16), blueLowByte);
  return _mm_srli_epi16(_mm_add_epi16(pd, ps), 8);
}

// The four translucent-run pixels blended with their own alpha, made opaque.
inline __m128i BlendRun4(__m128i d, __m128i s) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k256 = _mm_set1_epi16(256);
  const __m128i sLo = _mm_unpacklo_epi8(s, zero);
  const __m128i sHi = _mm_unpackhi_epi8(s, zero);
  const __m128i aLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sLo, 0xFF), 0xFF);
  const __m128i aHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sHi, 0xFF), 0xFF);
  const __m128i lo = Mix2(_mm_unpacklo_epi8(d, zero), sLo, aLo, _mm_sub_epi16(k256, aLo));
  const __m128i hi = Mix2(_mm_unpackhi_epi8(d, zero), sHi, aHi, _mm_sub_epi16(k256, aHi));
  // Every channel is at most 255, so the saturating pack is exact.
  return _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// The over operator's weights for four pixels: destination alphas dA and
// effective alphas e (0..255, one a lane) give the result's alpha and the
// source weight w. The two divisions are done in single precision:
// numerators are below 65536 and divisors at most 255, so a quotient that is
// not whole lies at least 1/65025 (relative) from the next whole number, far
// more than the rounding error of one division, and truncation gives the
// integer quotient exactly.
inline void OverWeights4(__m128i dA, __m128i e, __m128i& outA, __m128i& w) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k255 = _mm_set1_epi32(255);
  // Over an opaque destination (the common case: a frame being composed)
  // the result is opaque and the weight is e itself, as in OverWeights.
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(dA, k255)) == 0xFFFF) {
    outA = k255;
    w = e;
    return;
  }
  // Products of two values below 256 fit the low 16 bits of each lane, whose
  // high half is zero in both operands.
  const __m128i rest = _mm_mullo_epi16(_mm_sub_epi32(k255, dA), e);
  const __m128i add = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(rest), _mm_set1_ps(255.0f)));
  outA = _mm_add_epi32(dA, add);
  // Lanes with e = 0 may have outA = 0; they keep the destination, and a
  // divisor of 1 keeps their division harmless.
  const __m128i divisor = _mm_sub_epi32(outA, _mm_cmpeq_epi32(outA, zero));
  w = _mm_cvttps_epi32(
      _mm_div_ps(_mm_cvtepi32_ps(_mm_mullo_epi16(e, k255)), _mm_cvtepi32_ps(divisor)));
}

// Each pixel's weight (one a 32-bit lane, at most 256) spread over the four
// 16-bit channel lanes of its pixel: pixels 0 and 1 in lo, 2 and 3 in hi.
inline void SpreadWeights(__m128i w, __m128i& lo, __m128i& hi) {
  const __m128i w16 = _mm_packs_epi32(w, w);
  const __m128i pairs = _mm_unpacklo_epi16(w16, w16);
  lo = _mm_unpacklo_epi32(pairs, pairs);
  hi = _mm_unpackhi_epi32(pairs, pairs);
}

// Four pixels through the over operator.
inline __m128i Over4(__m128i d, __m128i s) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_srli_epi32(s, 24);
  __m128i outA, w;
  OverWeights4(_mm_srli_epi32(d, 24), a, outA, w);
  const __m128i iw = _mm_sub_epi32(_mm_set1_epi32(256), w);
  __m128i wLo, wHi, iwLo, iwHi;
  SpreadWeights(w, wLo, wHi);
  SpreadWeights(iw, iwLo, iwHi);
  const __m128i lo = Mix2(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), wLo, iwLo);
  const __m128i hi = Mix2(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), wHi, iwHi);
  const __m128i rgb = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
  const __m128i mixed = _mm_or_si128(rgb, _mm_slli_epi32(outA, 24));
  const __m128i keep = _mm_cmpeq_epi32(a, zero);
  return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, mixed));
}

// The per-channel multipliers of a tint over two pixels' 16-bit lanes, and
// which lanes weight the scaled channel in one product, (s k w) >> 8, rather
// than scaling first, ((s k) >> 8) w: all three for a colour tint, green
// alone for a grey one.
struct Tint4 {
  __m128i ca;    // the tint's alpha in every 32-bit lane
  __m128i ca16;  // the tint's alpha in every 16-bit lane
  __m128i k16;   // b, g, r, 0 for each of two pixels
  // Per 16-bit lane: 0xFFFF where the single product is taken, 0xFF00 where
  // the channel is scaled first (its low byte, dropped by the >> 8, cleared).
  __m128i keep16;
};

// Two tinted pixels in 16-bit lanes, given the weight already shifted up by
// 8 (w8 = w << 8, w at most 255). s k fits 16 bits (at most 65025); the high
// half of s k times w8 is (s k w) >> 8, and of (s k & 0xFF00) times w8 it is
// ((s k) >> 8) w: one multiply gives either rounding, as keep16 chooses.
// Every sum stays below 65536 as in Mix2, and blue's low byte is cleared to
// give its two-halves rounding.
[[gnu::always_inline]] inline __m128i TintMix2(__m128i d16, __m128i s16, __m128i w8, __m128i iw16,
                                               const Tint4& t) {
  const __m128i blueLowByte =
      _mm_set_epi16(-1, -1, -1, static_cast<short>(0xFF00), -1, -1, -1, static_cast<short>(0xFF00));
  const __m128i sk = _mm_and_si128(_mm_mullo_epi16(s16, t.k16), t.keep16);
  const __m128i ps = _mm_and_si128(_mm_mulhi_epu16(sk, w8), blueLowByte);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, iw16), ps), 8);
}

// Four tinted pixels over an opaque destination, worked in 16-bit lanes
// throughout: each pixel's alpha is spread over its channel lanes, and its
// effective alpha a ca / 255 (a ca at most 65025) taken there as
// (x + 1 + (x >> 8)) >> 8, which equals x / 255 for every x up to 65535 and
// whose sum stays below 65536. The result is opaque and the weight is the
// effective alpha itself, as in OverWeights; a weight of 0 gives the
// destination back unchanged.
[[gnu::always_inline]] inline __m128i TintOverOpaque4(__m128i d, __m128i s, const Tint4& t) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  const __m128i k256 = _mm_set1_epi16(256);
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
  const __m128i sLo = _mm_unpacklo_epi8(s, zero);
  const __m128i sHi = _mm_unpackhi_epi8(s, zero);
  const __m128i xLo =
      _mm_mullo_epi16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(sLo, 0xFF), 0xFF), t.ca16);
  const __m128i xHi =
      _mm_mullo_epi16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(sHi, 0xFF), 0xFF), t.ca16);
  // e << 8: the sum with its low byte cleared.
  const __m128i e8Lo =
      _mm_and_si128(_mm_add_epi16(_mm_add_epi16(xLo, one), _mm_srli_epi16(xLo, 8)), high);
  const __m128i e8Hi =
      _mm_and_si128(_mm_add_epi16(_mm_add_epi16(xHi, one), _mm_srli_epi16(xHi, 8)), high);
  const __m128i iwLo = _mm_sub_epi16(k256, _mm_srli_epi16(e8Lo, 8));
  const __m128i iwHi = _mm_sub_epi16(k256, _mm_srli_epi16(e8Hi, 8));
  const __m128i lo = TintMix2(_mm_unpacklo_epi8(d, zero), sLo, e8Lo, iwLo, t);
  const __m128i hi = TintMix2(_mm_unpackhi_epi8(d, zero), sHi, e8Hi, iwHi, t);
  return _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// Four pixels through the tinted over operator, the destination's alpha
// taken into account. The effective alpha is computed as in
// TintOverOpaque4, in 32-bit lanes. A lane whose effective alpha is 0 gets
// weight 0 and the result alpha of its destination, so the arithmetic gives
// the destination pixel back unchanged without a separate choice.
[[gnu::always_inline]] inline __m128i TintOver4(__m128i d, __m128i s, const Tint4& t) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(d, _mm_set1_epi32(0x00FFFFFF)),
                                        _mm_set1_epi32(-1))) == 0xFFFF) {
    return TintOverOpaque4(d, s, t);
  }
  const __m128i x = _mm_mullo_epi16(_mm_srli_epi32(s, 24), t.ca);
  const __m128i e =
      _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_set1_epi32(1)), _mm_srli_epi32(x, 8)), 8);
  __m128i outA, w;
  OverWeights4(_mm_srli_epi32(d, 24), e, outA, w);
  const __m128i iw = _mm_sub_epi32(_mm_set1_epi32(256), w);
  __m128i wLo, wHi, iwLo, iwHi;
  SpreadWeights(w, wLo, wHi);
  SpreadWeights(iw, iwLo, iwHi);
  // Shifted after spreading: the spread's signed pack would clip w << 8.
  const __m128i lo = TintMix2(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero),
                              _mm_slli_epi16(wLo, 8), iwLo, t);
  const __m128i hi = TintMix2(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero),
                              _mm_slli_epi16(wHi, 8), iwHi, t);
  const __m128i rgb = _mm_andnot_si128(opaque, _mm_packus_epi16(lo, hi));
  return _mm_or_si128(rgb, _mm_slli_epi32(outA, 24));
}

// Whether any of four source pixels has a non-zero alpha. Four transparent
// pixels (the margins of a soft-edged picture) leave the destination as it
// is, and are neither computed nor stored.
inline bool AnyAlpha4(__m128i s) {
  const __m128i alpha = _mm_and_si128(s, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) != 0xFFFF;
}

// The tinted row, four pixels at a time, shaped as Row4 (the last group,
// overlapping the one before, computed first and stored last) but with
// transparent groups skipped.
template <ptrdiff_t kStep>
void TintRow4(uint32_t* dst, const uint32_t* src, size_t n, const Tint4& t) {
  const size_t last = n - 4;
  uint32_t* const lastDst = dst + kStep * static_cast<ptrdiff_t>(last);
  const __m128i lastSrc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + last));
  const bool lastDrawn = AnyAlpha4(lastSrc);
  const __m128i lastOut = lastDrawn ? TintOver4(LoadDest4(lastDst, kStep), lastSrc, t) : lastSrc;
  for (size_t k = 0; k < last; k += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    if (!AnyAlpha4(s)) continue;
    uint32_t* const d = dst + kStep * static_cast<ptrdiff_t>(k);
    StoreDest4(d, kStep, TintOver4(LoadDest4(d, kStep), s, t));
  }
  if (lastDrawn) StoreDest4(lastDst, kStep, lastOut);
}

// Runs a four-pixel kernel along a row. Each result depends only on its own
// destination and source pixel, so a row whose length is not a multiple of
// four ends with a group that overlaps the one before: it is computed from
// the untouched destination before the row is written and stored last,
// giving its shared pixels the same values again.
template <ptrdiff_t kStep, class Kernel4>
void Row4(uint32_t* dst, const uint32_t* src, size_t n, Kernel4 kernel4) {
  const size_t last = n - 4;
  uint32_t* const lastDst = dst + kStep * static_cast<ptrdiff_t>(last);
  const __m128i lastSrc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + last));
  const __m128i lastOut = kernel4(LoadDest4(lastDst, kStep), lastSrc);
  for (size_t k = 0; k < last; k += 4, dst += 4 * kStep) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    StoreDest4(dst, kStep, kernel4(LoadDest4(dst, kStep), s));
  }
  StoreDest4(lastDst, kStep, lastOut);
}

template <class Kernel4>
void Row4(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n, Kernel4 kernel4) {
  if (dstStep > 0) {
    Row4<1>(dst, src, n, kernel4);
  } else {
    Row4<-1>(dst, src, n, kernel4);
  }
}

}  // namespace

void BlendRunVector(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n) {
  if (n < 4) {
    BlendRunScalar(dst, dstStep, src, n);
    return;
  }
  Row4(dst, dstStep, src, n, BlendRun4);
}

void OverRowVector(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n) {
  if (n < 4) {
    OverRowScalar(dst, dstStep, src, n);
    return;
  }
  Row4(dst, dstStep, src, n, Over4);
}

void TintOverRowVector(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n,
                       const RowTint& tint) {
  if (n < 4) {
    TintOverRowScalar(dst, dstStep, src, n, tint);
    return;
  }
  const bool grey = tint.r == tint.g && tint.g == tint.b;
  const auto r = static_cast<short>(tint.r), g = static_cast<short>(tint.g),
             b = static_cast<short>(tint.b);
  const auto high = static_cast<short>(0xFF00);
  const Tint4 t{_mm_set1_epi32(static_cast<int>(tint.a)),
                _mm_set1_epi16(static_cast<short>(tint.a)), _mm_set_epi16(0, r, g, b, 0, r, g, b),
                grey ? _mm_set_epi16(0, high, -1, high, 0, high, -1, high) : _mm_set1_epi16(-1)};
  if (dstStep > 0) {
    TintRow4<1>(dst, src, n, t);
  } else {
    TintRow4<-1>(dst, src, n, t);
  }
}

#else

void BlendRunVector(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n) {
  BlendRunScalar(dst, dstStep, src, n);
}

void OverRowVector(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n) {
  OverRowScalar(dst, dstStep, src, n);
}

void TintOverRowVector(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n,
                       const RowTint& tint) {
  TintOverRowScalar(dst, dstStep, src, n, tint);
}

#endif

}  // namespace BlitKernels

namespace {

// Copies an opaque run. Runs are short (sprite rows are split into a few),
// where a general memcpy's start-up costs more than the copy itself.
inline void CopyRun(uint32_t* d, const uint32_t* s, size_t n) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
  if (n >= 4) {
    // The last group may overlap the one before; copying twice is harmless.
    for (size_t k = 0; k + 4 < n; k += 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 4),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 4)));
    return;
  }
  for (size_t k = 0; k < n; ++k) d[k] = s[k];
#else
  std::memcpy(d, s, n * sizeof(uint32_t));
#endif
}

// Asks for the start of a later destination row ahead of time: rows lie a
// whole image width apart, a stride the hardware does not foresee, and a
// sprite's row is otherwise waited for at its first blended pixel. Past the
// first few lines of a row the hardware's own prefetching takes over.
inline void PrefetchRow(const Walk& wk, size_t j) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
  if (j >= wk.h) return;
  const char* row = reinterpret_cast<const char*>(wk.dst + (wk.y0 + j) * wk.dstStride + wk.x0);
  const size_t bytes = std::min<size_t>(wk.w * sizeof(uint32_t), 512);
  for (size_t b = 0; b < bytes; b += 64) _mm_prefetch(row + b, _MM_HINT_T0);
  _mm_prefetch(row + bytes - 1, _MM_HINT_T0);
#else
  (void)wk;
  (void)j;
#endif
}

// Copies a span of adjacent opaque runs: a long one (a row of an opaque
// picture, the background) through the library's copy, a short one inline.
// The source may be the destination image itself, hence the move.
inline void CopySpan(uint32_t* d, const uint32_t* s, size_t n) {
  if (n >= 64) {
    std::memmove(d, s, n * sizeof(uint32_t));
  } else {
    CopyRun(d, s, n);
  }
}

// The run-length path of ARGB rows drawn left to right: adjacent opaque runs
// are gathered into one span and copied at once, so that a wholly opaque
// row is one copy; transparent runs are skipped and translucent ones
// blended, as RunLengthRows does.
void ArgbRunLengthRows(const Walk& wk, const uint32_t* px, const uint8_t* runs) {
  for (size_t j = 0; j < wk.h; ++j) {
    uint32_t* d = wk.dst + (wk.y0 + j) * wk.dstStride + wk.x0;
    const uint32_t* sp = px + (wk.sy + j) * wk.srcStride + wk.sx;
    const uint8_t* rp = runs != nullptr ? runs + (sp - px) : nullptr;
    PrefetchRow(wk, j + 4);
    size_t spanStart = 0, spanLength = 0;
    for (size_t i = 0; i < wk.w;) {
      const size_t run = std::clamp<size_t>(rp != nullptr ? rp[i] : 1, 1, wk.w - i);
      const uint32_t firstAlpha = sp[i] >> 24;
      if (firstAlpha == 255) {
        if (spanLength == 0) spanStart = i;
        spanLength += run;
      } else {
        if (spanLength != 0) CopySpan(d + spanStart, sp + spanStart, spanLength);
        spanLength = 0;
        if (firstAlpha != 0) BlitKernels::BlendRunVector(d + i, 1, sp + i, run);
      }
      i += run;
    }
    if (spanLength != 0) CopySpan(d + spanStart, sp + spanStart, spanLength);
  }
}

// The run-length path: the destination is opaque and the colour is opaque
// white. Opaque runs are copied, transparent runs skipped, translucent
// pixels blended with their own alpha and made opaque.
template <class Src>
void RunLengthRows(const Walk& wk, const Src& src, const uint8_t* runs) {
  if constexpr (std::is_same_v<Src, ArgbSource>) {
    // Copies gathered for later must not read pixels drawn meanwhile.
    if (!wk.mirror && !wk.selfSource) {
      ArgbRunLengthRows(wk, src.px, runs);
      return;
    }
  }
  const ptrdiff_t step = wk.mirror ? -1 : 1;
  for (size_t j = 0; j < wk.h; ++j) {
    uint32_t* d = wk.dst + (wk.y0 + j) * wk.dstStride + wk.x0 + (wk.mirror ? wk.w - 1 : 0);
    const size_t s = (wk.sy + j) * wk.srcStride + wk.sx;
    PrefetchRow(wk, j + 4);
    size_t i = 0;
    while (i < wk.w) {
      size_t run = runs != nullptr ? runs[s + i] : 1;
      run = std::clamp<size_t>(run, 1, wk.w - i);
      const uint32_t firstAlpha = src(s + i) >> 24;
      if constexpr (std::is_same_v<Src, ArgbSource>) {
        // ARGB rows are contiguous: opaque runs are copied whole and
        // translucent ones go through the row kernel.
        const uint32_t* sp = src.px + s + i;
        if (firstAlpha == 255) {
          if (step > 0) {
            CopyRun(d, sp, run);
          } else {
            for (size_t k = 0; k < run; ++k) d[-static_cast<ptrdiff_t>(k)] = sp[k];
          }
        } else if (firstAlpha != 0) {
          BlitKernels::BlendRunVector(d, step, sp, run);
        }
        d += step * static_cast<ptrdiff_t>(run);
      } else if (firstAlpha == 255) {
        for (size_t k = 0; k < run; ++k, d += step) *d = src(s + i + k);
      } else if (firstAlpha == 0) {
        d += step * static_cast<ptrdiff_t>(run);
      } else {
        for (size_t k = 0; k < run; ++k, d += step) {
          const uint32_t sp = src(s + i + k);
          BlitKernels::BlendRunScalar(d, 1, &sp, 1);
        }
      }
      i += run;
    }
  }
}

// The run-length path for a source whose every pixel is opaque: each row
// is the one span ArgbRunLengthRows would gather, copied without reading
// the run table.
void OpaqueRows(const Walk& wk, const uint32_t* px) {
  for (size_t j = 0; j < wk.h; ++j) {
    CopySpan(wk.dst + (wk.y0 + j) * wk.dstStride + wk.x0, px + (wk.sy + j) * wk.srcStride + wk.sx,
             wk.w);
  }
}

template <class Src>
void NormalRows(const Walk& wk, const Src& src, const Tint& c, bool white, bool runPath,
                const uint8_t* runs) {
  if (runPath) {
    RunLengthRows(wk, src, runs);
    return;
  }
  if (white) {
    if constexpr (std::is_same_v<Src, ArgbSource>) {
      const ptrdiff_t step = wk.mirror ? -1 : 1;
      for (size_t j = 0; j < wk.h; ++j) {
        uint32_t* d = wk.dst + (wk.y0 + j) * wk.dstStride + wk.x0 + (wk.mirror ? wk.w - 1 : 0);
        BlitKernels::OverRowVector(d, step, src.px + (wk.sy + j) * wk.srcStride + wk.sx, wk.w);
      }
    } else {
      ForEachPixel(wk, src, [](uint32_t& d, uint32_t s) {
        const uint32_t a = s >> 24;
        if (a != 0) d = Over(d, s, a);
      });
    }
    return;
  }
  const BlitKernels::RowTint tint{c.r, c.g, c.b, c.a};
  if constexpr (std::is_same_v<Src, ArgbSource>) {
    const ptrdiff_t step = wk.mirror ? -1 : 1;
    for (size_t j = 0; j < wk.h; ++j) {
      uint32_t* d = wk.dst + (wk.y0 + j) * wk.dstStride + wk.x0 + (wk.mirror ? wk.w - 1 : 0);
      BlitKernels::TintOverRowVector(d, step, src.px + (wk.sy + j) * wk.srcStride + wk.sx, wk.w,
                                     tint);
    }
  } else if (tint.r == tint.g && tint.g == tint.b) {
    ForEachPixel(wk, src, [tint](uint32_t& d, uint32_t s) { d = GreyTintOver(d, s, tint); });
  } else {
    ForEachPixel(wk, src, [tint](uint32_t& d, uint32_t s) { d = ColourTintOver(d, s, tint); });
  }
}

template <class Src>
void AdditiveRows(const Walk& wk, const Src& src, const Tint& c, bool white, bool srcHasAlpha,
                  const uint8_t* t) {
  auto put = [t](uint32_t& d, uint32_t addR, uint32_t addG, uint32_t addB) {
    d = (d & 0xFF000000u) | uint32_t{t[((d >> 16) & 0xFF) + addR]} << 16 |
        uint32_t{t[((d >> 8) & 0xFF) + addG]} << 8 | t[(d & 0xFF) + addB];
  };
  if (white) {
    if (srcHasAlpha) {
      ForEachPixel(wk, src, [&put](uint32_t& d, uint32_t s) {
        const uint32_t a = s >> 24;
        put(d, (((s >> 16) & 0xFF) * a) >> 8, (((s >> 8) & 0xFF) * a) >> 8, ((s & 0xFF) * a) >> 8);
      });
    } else {
      ForEachPixel(wk, src, [&put](uint32_t& d, uint32_t s) {
        put(d, (s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF);
      });
    }
    return;
  }
  // Each colour channel premultiplied by the colour's alpha.
  const uint32_t kr = c.r * c.a / 255, kg = c.g * c.a / 255, kb = c.b * c.a / 255;
  if (srcHasAlpha) {
    ForEachPixel(wk, src, [&put, kr, kg, kb](uint32_t& d, uint32_t s) {
      const uint32_t a = s >> 24;
      put(d, (((s >> 16) & 0xFF) * kr * a) >> 16, (((s >> 8) & 0xFF) * kg * a) >> 16,
          ((((s & 0xFF) * kb) >> 8) * a) >> 8);
    });
  } else {
    ForEachPixel(wk, src, [&put, kr, kg, kb](uint32_t& d, uint32_t s) {
      put(d, (((s >> 16) & 0xFF) * kr) >> 8, (((s >> 8) & 0xFF) * kg) >> 8, ((s & 0xFF) * kb) >> 8);
    });
  }
}

// Everything both kernels share before their arithmetic: the source
// resolved and clipped, the destination clipped, the pixels obtained.
// False when nothing is to be drawn.
struct Prepared {
  MemoryImage* src = nullptr;
  Walk walk{};
  bool palette = false;
};

bool Prepare(MemoryImage& dest, Image* source, int x, int y, const Rect& srcRect, bool mirror,
             Prepared& out) {
  Placement p{srcRect.x, srcRect.y, srcRect.width, srcRect.height, x, y};
  Image* img = ResolveSource(source, p, mirror);
  if (img == nullptr) return false;
  if (!ClipToDest(p, dest.width, dest.height, mirror)) return false;
  auto* src = dynamic_cast<MemoryImage*>(img);
  if (src == nullptr) return false;
  // The destination's pixels first: when the source is the destination
  // itself, making them may end its palette form.
  uint32_t* dst = dest.GetBits();
  if (dst == nullptr) return false;
  out.palette = src->colorTable != nullptr && src->colorIndices != nullptr;
  if (!out.palette && src->GetBits() == nullptr) return false;
  out.src = src;
  out.walk = Walk{dst,
                  static_cast<size_t>(dest.width),
                  static_cast<size_t>(src->width),
                  static_cast<size_t>(p.sx),
                  static_cast<size_t>(p.sy),
                  static_cast<size_t>(p.x),
                  static_cast<size_t>(p.y),
                  static_cast<size_t>(p.w),
                  static_cast<size_t>(p.h),
                  mirror,
                  src == &dest};
  return true;
}

}  // namespace

void MemoryImage::Blit(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                       int drawMode) {
  if (drawMode == 0) {
    BlitNormalKernel(source, x, y, srcRect, color, false);
  } else if (drawMode == 1) {
    BlitAdditiveKernel(source, x, y, srcRect, color, false);
  }
}

void MemoryImage::BlitMirrored(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                               int drawMode) {
  if (drawMode == 0) {
    BlitNormalKernel(source, x, y, srcRect, color, true);
  } else if (drawMode == 1) {
    BlitAdditiveKernel(source, x, y, srcRect, color, true);
  }
}

void MemoryImage::BlitSubpixel(Image* source, float x, float y, const Rect& srcRect,
                               const Rect& clipRect, const Color& color, int drawMode) {
  if (source == nullptr) return;
  // Keep the source rectangle inside the source image here as well; the
  // position moves by whatever is cut from the left and top.
  Placement p{srcRect.x, srcRect.y, srcRect.width, srcRect.height, 0, 0};
  if (!ClipToSource(p, source->width, source->height, false)) return;
  const Rect clipped(static_cast<int>(p.sx), static_cast<int>(p.sy), static_cast<int>(p.w),
                     static_cast<int>(p.h));
  BlitRotated(source, x + static_cast<float>(p.x), y + static_cast<float>(p.y), clipped, clipRect,
              color, drawMode, 0.0, 0.0f, 0.0f);
}

void MemoryImage::BlitNormalKernel(Image* source, int x, int y, const Rect& srcRect,
                                   const Color& color, bool mirror) {
  Prepared pr;
  if (!Prepare(*this, source, x, y, srcRect, mirror, pr)) return;
  const Tint c(color);
  const bool white = color == Color::White;
  const bool runPath = !HasTrans && !HasAlpha && white;
  MemoryImage* src = pr.src;
  if (pr.palette) {
    const uint8_t* runs = runPath ? src->GetRLAlphaData() : nullptr;
    NormalRows(pr.walk, PaletteSource{src->colorIndices.get(), src->colorTable.get()}, c, white,
               runPath, runs);
  } else {
    if (runPath && !pr.walk.mirror && !pr.walk.selfSource) {
      // Alpha flags from a scan of the pixels (not set by hand, and with no
      // native copy the run table could have been made from) that show no
      // transparent or translucent pixel: every row is one opaque span.
      const uint32_t* px = src->GetBits();
      if (px == nullptr) return;
      src->CommitBits();
      if (!src->Forced && !src->HasTrans && !src->HasAlpha && !src->nativeAlphaData) {
        OpaqueRows(pr.walk, px);
        BitsChanged();
        return;
      }
    }
    const uint8_t* runs = runPath ? src->GetRLAlphaData() : nullptr;
    // Building the run table may have changed nothing but the tables; the
    // pixels are read afresh in case the source had to make them.
    const uint32_t* px = src->GetBits();
    if (px == nullptr) return;
    NormalRows(pr.walk, ArgbSource{px}, c, white, runPath, runs);
  }
  BitsChanged();
}

void MemoryImage::BlitAdditiveKernel(Image* source, int x, int y, const Rect& srcRect,
                                     const Color& color, bool mirror) {
  Prepared pr;
  if (!Prepare(*this, source, x, y, srcRect, mirror, pr)) return;
  const Tint c(color);
  const bool white = color == Color::White;
  MemoryImage* src = pr.src;
  const bool srcHasAlpha = src->HasAlpha;
  const uint8_t* t = GetAddClampTable();
  if (pr.palette) {
    AdditiveRows(pr.walk, PaletteSource{src->colorIndices.get(), src->colorTable.get()}, c, white,
                 srcHasAlpha, t);
  } else {
    AdditiveRows(pr.walk, ArgbSource{src->GetBits()}, c, white, srcHasAlpha, t);
  }
  BitsChanged();
}

}  // namespace Kovra
