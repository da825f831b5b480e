// The source side of the software rasteriser's pixel stage, shared by every
// destination format: the texel fetch (nearest and bilinear), the alpha gate
// of texture blending and the colour stage (constant colour, vertex colours or
// both). The destination stores live with each format (SWTriPixel32.h,
// SWTriPixel16.h).
//
// All per-pixel arithmetic is unsigned 32-bit: products keep their low 32
// bits, shifts are logical, so every scaling truncates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriWalk.h"

// Span loops are inlined into the edge walker's row loop: a small triangle's
// spans are a few pixels long, and a call per span (with the walker's state
// spilled around it) would cost as much as the pixels.
#define KOVRA_SWTRI_INLINE inline KOVRA_SWTRI_ALWAYS_INLINE

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#include <emmintrin.h>
#define KOVRA_SWTRI_SSE2 1
#else
#define KOVRA_SWTRI_SSE2 0
#endif

namespace Kovra::swtri {

// Feature bits of a textured member: the low four bits of its table index.
inline constexpr unsigned kFeatureBilinear = 0x1;
inline constexpr unsigned kFeatureModulate = 0x2;
inline constexpr unsigned kFeatureGouraud = 0x4;
inline constexpr unsigned kFeatureTextureAlpha = 0x8;

// An interpolated colour channel (16.16) as the pixel stage takes it. The
// fixed-point stepping can leave a channel a few 1/65536 below zero next to a
// vertex of value 0; read unsigned that would be a huge factor and write opaque
// junk where the triangle fades out, so such values count as 0. The top is
// kept below 256.0 for the same reason (the factor must stay a byte).
inline uint32_t ClampChannel(int32_t value) {
  if (value < 0) return 0;
  if (value > kChannelMax) return static_cast<uint32_t>(kChannelMax);
  return static_cast<uint32_t>(value);
}

// A constant-colour channel; callers may hand any int, the stages need a byte.
inline uint32_t ClampColourByte(int32_t value) {
  if (value < 0) return 0;
  if (value > 255) return 255;
  return static_cast<uint32_t>(value);
}

// The modulated Gouraud members multiply the vertex colours by the constant
// colour once per triangle, on the walker's own copies (the driver reuses the
// records for the next triangle of a fan): channel = (channel * k) >> 8.
inline void ModulateVertexColours(FixedVertex (&copy)[3], const ModulateColor* mod) {
  const uint32_t ka = mod ? ClampColourByte(mod->alpha) : 255;
  const uint32_t kr = mod ? ClampColourByte(mod->red) : 255;
  const uint32_t kg = mod ? ClampColourByte(mod->green) : 255;
  const uint32_t kb = mod ? ClampColourByte(mod->blue) : 255;
  for (FixedVertex& v : copy) {
    v.a = static_cast<int32_t>((ClampChannel(v.a) * ka) >> 8);
    v.r = static_cast<int32_t>((ClampChannel(v.r) * kr) >> 8);
    v.g = static_cast<int32_t>((ClampChannel(v.g) * kg) >> 8);
    v.b = static_cast<int32_t>((ClampChannel(v.b) * kb) >> 8);
  }
}

// The texture as the fetches read it. A missing descriptor, a missing texel
// array or a negative count reads as an empty texture (every fetch gives 0).
struct TexelSource {
  const uint32_t* texels = nullptr;
  uint32_t width = 0;
  uint32_t limit = 0;  // texel count: every position at or above reads 0

  TexelSource() = default;
  explicit TexelSource(const TextureInfo* tex) {
    if (tex && tex->texels && tex->texelCount > 0 && tex->width > 0) {
      texels = tex->texels;
      width = static_cast<uint32_t>(tex->width);
      limit = static_cast<uint32_t>(tex->texelCount);
    }
  }

  uint32_t At(uint32_t position) const { return position < limit ? texels[position] : 0; }

  // Asks for the texels of a span (its first and last pixel, and with
  // kBelow the row below them for the bilinear taps) ahead of the fetches;
  // reads nothing.
  template <bool kBelow>
  void Prefetch(const SpanAttrs& q, int count, const SpanAttrs& dq) const {
    const uint32_t k = static_cast<uint32_t>(count - 1);
    const uint32_t u1 = static_cast<uint32_t>(q.u) + static_cast<uint32_t>(dq.u) * k;
    const uint32_t v1 = static_cast<uint32_t>(q.v) + static_cast<uint32_t>(dq.v) * k;
    PrefetchAt<kBelow>((static_cast<uint32_t>(q.v) >> 16) * width +
                       (static_cast<uint32_t>(q.u) >> 16));
    PrefetchAt<kBelow>((v1 >> 16) * width + (u1 >> 16));
  }

 private:
  template <bool kBelow>
  void PrefetchAt(uint32_t position) const {
    if (position < limit) __builtin_prefetch(texels + position);
    if (kBelow && position + width < limit) __builtin_prefetch(texels + position + width);
  }
};

// One pixel's step along a span (wrapping 32-bit adds).
inline void StepAttrs(SpanAttrs& q, const SpanAttrs& dq) {
  q.a = WrapAdd(q.a, dq.a);
  q.r = WrapAdd(q.r, dq.r);
  q.g = WrapAdd(q.g, dq.g);
  q.b = WrapAdd(q.b, dq.b);
  q.u = WrapAdd(q.u, dq.u);
  q.v = WrapAdd(q.v, dq.v);
}

// Nearest texel: integer parts taken unsigned (a negative coordinate counts as
// a large one), no wrap and no clamp; a column past the row's end reads the
// next row, a position at or past the texel count reads 0.
inline uint32_t FetchNearest(const TexelSource& tex, int32_t u, int32_t v) {
  const uint32_t position =
      (static_cast<uint32_t>(v) >> 16) * tex.width + (static_cast<uint32_t>(u) >> 16);
  return tex.At(position);
}

// Bilinear texel, colour weighted by the taps' own alphas (premultiplied), so
// transparent taps add nothing. The sample point is floored plainly
// (a & 0xFFFF0000): the centre of texel (i, j) reads texel (i, j) alone. Taps
// outside [0, texel count) read 0; the tap right of a row's end is the next
// row's first texel.
inline uint32_t FetchBilinear(const TexelSource& tex, int32_t u, int32_t v) {
  const uint32_t us = static_cast<uint32_t>(u) - 0x8000u;
  const uint32_t vs = static_cast<uint32_t>(v) - 0x8000u;
  // Arithmetic shifts of the floors; the position wraps like a 32-bit sum.
  const uint32_t col = static_cast<uint32_t>(static_cast<int32_t>(us) >> 16);
  const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(vs) >> 16);
  const uint32_t base = row * tex.width + col;

  const uint32_t t00 = tex.At(base);
  const uint32_t t10 = tex.At(base + 1);
  const uint32_t t01 = tex.At(base + tex.width);
  const uint32_t t11 = tex.At(base + tex.width + 1);

  // Odd fractions 1..0xFFFF keep 0x10000 - f within 16 bits.
  const uint32_t fu = (us & 0xFFFEu) + 1;
  const uint32_t fv = (vs & 0xFFFEu) + 1;
  const uint32_t w00 = ((0x10000u - fu) * (0x10000u - fv)) >> 16;
  const uint32_t w10 = ((0x10000u - fv) * fu) >> 16;
  const uint32_t w01 = ((0x10000u - fu) * fv) >> 16;
  const uint32_t w11 = (fu * fv) >> 16;

  const uint32_t a00 = ((t00 >> 24) * w00) >> 16;
  const uint32_t a10 = ((t10 >> 24) * w10) >> 16;
  const uint32_t a01 = ((t01 >> 24) * w01) >> 16;
  const uint32_t a11 = ((t11 >> 24) * w11) >> 16;

  const uint32_t red = (((t00 & 0xFF0000u) * a00 + (t10 & 0xFF0000u) * a10 +
                         (t01 & 0xFF0000u) * a01 + (t11 & 0xFF0000u) * a11) >>
                        8) &
                       0xFF0000u;
  const uint32_t green = (((t00 & 0xFF00u) * a00 + (t10 & 0xFF00u) * a10 + (t01 & 0xFF00u) * a01 +
                           (t11 & 0xFF00u) * a11) >>
                          8) &
                         0xFF00u;
  const uint32_t blue =
      (((t00 & 0xFFu) * a00 + (t10 & 0xFFu) * a10 + (t01 & 0xFFu) * a01 + (t11 & 0xFFu) * a11) >>
       8) &
      0xFFu;
  const uint32_t alpha = ((a00 + a10 + a01 + a11) << 24) & 0xFF000000u;
  return alpha | red | green | blue;
}

// Each byte of c times its factor, truncated, kept at its place.
inline uint32_t ScaleChannels(uint32_t c, uint32_t fr, uint32_t fg, uint32_t fb) {
  return ((((c & 0xFF0000u) * fr) >> 8) & 0xFF0000u) | ((((c & 0xFF00u) * fg) >> 8) & 0xFF00u) |
         ((((c & 0xFFu) * fb) >> 8) & 0xFFu);
}

// Alpha thresholds of the untextured members, on the 16.16 interpolated alpha:
// above 240.0 the pixel is stored opaque, above 8.0 it is blended, else left.
inline constexpr uint32_t kGouraudOpaqueAlpha = 0xF00000u;
inline constexpr uint32_t kGouraudSkipAlpha = 0x80000u;

// A fetched alpha at or below this leaves the pixel untouched (texture blending).
inline constexpr uint32_t kSkipAlpha = 8;
// A blend alpha at or above this is written opaque without reading the destination.
inline constexpr uint32_t kOpaqueAlpha = 240;

// The source stages of textured member K (K = table index & 15): fetch, the
// skip test of texture blending, and the colour stage. Built once per triangle.
template <unsigned K>
class TexSource {
 public:
  static constexpr bool kBilinear = (K & kFeatureBilinear) != 0;
  static constexpr bool kModulate = (K & kFeatureModulate) != 0;
  static constexpr bool kGouraud = (K & kFeatureGouraud) != 0;
  static constexpr bool kTextureAlpha = (K & kFeatureTextureAlpha) != 0;
  // Members with factors run the colour stage; the others pass t through.
  static constexpr bool kFactors = kModulate || kGouraud;

  TexSource(const TextureInfo* tex, const ModulateColor* mod) : tex_(tex) {
    if constexpr (kModulate) {
      if (mod) {
        ma_ = ClampColourByte(mod->alpha);
        mr_ = ClampColourByte(mod->red);
        mg_ = ClampColourByte(mod->green);
        mb_ = ClampColourByte(mod->blue);
      }
    }
  }

  uint32_t Fetch(int32_t u, int32_t v) const {
    if constexpr (kBilinear)
      return FetchBilinear(tex_, u, v);
    else
      return FetchNearest(tex_, u, v);
  }

  // One pixel's source. Returns false when the pixel is left unchanged (a
  // fetched alpha of 8 or less with texture blending). Otherwise a is the
  // blend alpha and c the colour word: the fetched word itself in members
  // without factors (its alpha byte carries no meaning for the stores),
  // else red, green and blue after the factors with 0 in bits 24-31. For
  // bilinear members c is premultiplied by a's factor, for nearest ones it
  // is straight. q is the walker's attribute set (u, v; a, r, g, b).
  template <class Q>
  bool Shade(const Q& q, uint32_t& a, uint32_t& c) const {
    return Stage(Fetch(q.u, q.v), q, a, c);
  }

  // The same for a fetched word t already at hand (q's a, r, g, b only).
  template <class Q>
  bool Stage(uint32_t t, const Q& q, uint32_t& a, uint32_t& c) const {
    uint32_t alpha = 255;
    if constexpr (kTextureAlpha) {
      alpha = t >> 24;
      if (alpha <= kSkipAlpha) return false;
    }
    if constexpr (!kFactors) {
      a = alpha;
      c = t;
    } else {
      uint32_t fa, fr, fg, fb;
      if constexpr (kGouraud && kModulate) {
        fa = (ma_ * ClampChannel(q.a)) >> 24;
        fr = (mr_ * ClampChannel(q.r)) >> 24;
        fg = (mg_ * ClampChannel(q.g)) >> 24;
        fb = (mb_ * ClampChannel(q.b)) >> 24;
      } else if constexpr (kGouraud) {
        fa = ClampChannel(q.a) >> 16;
        fr = ClampChannel(q.r) >> 16;
        fg = ClampChannel(q.g) >> 16;
        fb = ClampChannel(q.b) >> 16;
      } else {
        fa = ma_;
        fr = mr_;
        fg = mg_;
        fb = mb_;
      }
      a = (alpha * fa) >> 8;
      uint32_t colour = ScaleChannels(t, fr, fg, fb);
      if constexpr (kBilinear) colour = ScaleChannels(colour, fa, fa, fa);
      c = colour;
    }
    return true;
  }

 private:
  TexelSource tex_;
  uint32_t ma_ = 255, mr_ = 255, mg_ = 255, mb_ = 255;
};

// ---------------------------------------------------------------------------
// SSE2 source stage, shared by the vector span loops of every format. Two
// pixels per step, each as four 16-bit lanes in the order blue, green, red,
// alpha. Every product and shift of the scalar code is taken per channel
// here; the values are the same because no channel product of the scalar
// code reaches the next channel.

#if KOVRA_SWTRI_SSE2
namespace sse2 {

KOVRA_SWTRI_INLINE __m128i Pair(uint32_t p0, uint32_t p1) {
  return _mm_unpacklo_epi8(
      _mm_cvtsi64_si128(static_cast<long long>((static_cast<uint64_t>(p1) << 32) | p0)),
      _mm_setzero_si128());
}

// Lane 3 of each pixel (alpha) spread over its four lanes.
KOVRA_SWTRI_INLINE __m128i SpreadAlpha(__m128i x) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF);
}

KOVRA_SWTRI_INLINE __m128i MaskAlphaLanes() { return _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0); }

KOVRA_SWTRI_INLINE __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// A straight colour weighted by its alpha, channel by channel.
KOVRA_SWTRI_INLINE __m128i Weight(__m128i c, __m128i a) {
  return _mm_srli_epi16(_mm_mullo_epi16(c, a), 8);
}

// The two tap rows of one bilinear sample: the upper pair t00, t10 and the
// lower pair t01, t11, loaded with one 64-bit read each when all four taps lie
// inside the texture. us, vs: the coordinates less half a texel.
KOVRA_SWTRI_INLINE void LoadTaps(const TexelSource& tex, uint32_t us, uint32_t vs, __m128i& upper,
                                 __m128i& lower) {
  const __m128i zero = _mm_setzero_si128();
  const uint32_t col = static_cast<uint32_t>(static_cast<int32_t>(us) >> 16);
  const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(vs) >> 16);
  const uint32_t base = row * tex.width + col;
  if (base < tex.limit && tex.limit - base > tex.width + 1) {
    const uint32_t* p = tex.texels + base;
    upper = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    lower =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + tex.width)), zero);
  } else {
    upper = Pair(tex.At(base), tex.At(base + 1));
    lower = Pair(tex.At(base + tex.width), tex.At(base + tex.width + 1));
  }
}

// The tap weights of two bilinear samples (FetchBilinear's w00, w10, w01,
// w11), each spread over the lanes of the taps it weighs: upper0 for the taps
// t00 (lanes 0-3) and t10 (lanes 4-7) of sample 0, lower0 for t01 and t11,
// then the same for sample 1. s: the samples' coordinates less half a texel as
// 32-bit lanes us0, vs0, us1, vs1; only their low 16 bits take part.
struct TapWeights {
  __m128i upper0, lower0, upper1, lower1;
};

KOVRA_SWTRI_INLINE TapWeights WeighTaps(__m128i s) {
  // Odd fractions f = (s & 0xFFFE) + 1 and 0x10000 - f of u0, v0, u1, v1.
  // Gathered into lanes 0-3, f is odd so 0x10000 - f is f's negation
  // modulo 2^16.
  const __m128i low =
      _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0x08), 0x08), 0x08);
  const __m128i f = _mm_or_si128(_mm_and_si128(low, _mm_set1_epi16(static_cast<short>(0xFFFE))),
                                 _mm_set1_epi16(1));
  const __m128i g = _mm_sub_epi16(_mm_setzero_si128(), f);
  // g_u0 f_u0 g_v0 f_v0 g_u1 f_u1 g_v1 f_v1
  const __m128i inter = _mm_unpacklo_epi16(g, f);
  const __m128i x = _mm_shuffle_epi32(inter, 0xA0);                               // g_u f_u g_u f_u
  const __m128i y = _mm_shufflehi_epi16(_mm_shufflelo_epi16(inter, 0xFA), 0xFA);  // g_v g_v f_v f_v
  // Lanes w00, w10, w01, w11 of sample 0, then of sample 1.
  const __m128i w = _mm_mulhi_epu16(x, y);
  const __m128i w0 = _mm_unpacklo_epi16(w, w);
  const __m128i w1 = _mm_unpackhi_epi16(w, w);
  return TapWeights{_mm_unpacklo_epi32(w0, w0), _mm_unpackhi_epi32(w0, w0),
                    _mm_unpacklo_epi32(w1, w1), _mm_unpackhi_epi32(w1, w1)};
}

// The filtered words of two samples (FetchBilinear, lane by lane) from their
// taps (as LoadTaps gives them) and weights: pixel 0 in lanes 0-3, pixel 1 in
// lanes 4-7. A tap of weight 0 adds nothing, whatever it holds.
KOVRA_SWTRI_INLINE __m128i FilterTaps(__m128i upper0, __m128i lower0, __m128i upper1,
                                      __m128i lower1, const TapWeights& w) {
  const __m128i aUpper0 = _mm_mulhi_epu16(SpreadAlpha(upper0), w.upper0);
  const __m128i aLower0 = _mm_mulhi_epu16(SpreadAlpha(lower0), w.lower0);
  const __m128i aUpper1 = _mm_mulhi_epu16(SpreadAlpha(upper1), w.upper1);
  const __m128i aLower1 = _mm_mulhi_epu16(SpreadAlpha(lower1), w.lower1);
  // Sums of channel times alpha weight stay below 65536.
  const __m128i sum0 =
      _mm_add_epi16(_mm_mullo_epi16(upper0, aUpper0), _mm_mullo_epi16(lower0, aLower0));
  const __m128i sum1 =
      _mm_add_epi16(_mm_mullo_epi16(upper1, aUpper1), _mm_mullo_epi16(lower1, aLower1));
  const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(sum0, sum1), _mm_unpackhi_epi64(sum0, sum1));
  const __m128i alpha0 = _mm_add_epi16(aUpper0, aLower0);
  const __m128i alpha1 = _mm_add_epi16(aUpper1, aLower1);
  const __m128i alpha = _mm_and_si128(
      _mm_add_epi16(_mm_unpacklo_epi64(alpha0, alpha1), _mm_unpackhi_epi64(alpha0, alpha1)),
      _mm_set1_epi16(0xFF));
  const __m128i ma = MaskAlphaLanes();
  return _mm_or_si128(_mm_andnot_si128(ma, _mm_srli_epi16(sum, 8)), _mm_and_si128(ma, alpha));
}

// The filtered words of two samples at us0, vs0 and us1, vs1 (the coordinates
// less half a texel), also held as lanes s for the weights (the tap addresses
// stay in general registers, off the vector-to-integer moves).
KOVRA_SWTRI_INLINE __m128i FilterPair(const TexelSource& tex, uint32_t us0, uint32_t vs0,
                                      uint32_t us1, uint32_t vs1, __m128i s) {
  __m128i upper0, lower0, upper1, lower1;
  LoadTaps(tex, us0, vs0, upper0, lower0);
  LoadTaps(tex, us1, vs1, upper1, lower1);
  return FilterTaps(upper0, lower0, upper1, lower1, WeighTaps(s));
}

// The interpolated a, r, g, b of one pixel as 32-bit lanes b, g, r, a.
KOVRA_SWTRI_INLINE __m128i ColourLanes(const SpanAttrs& q) {
  return _mm_set_epi32(q.a, q.r, q.g, q.b);
}

// ClampChannel on each 32-bit lane.
KOVRA_SWTRI_INLINE __m128i ClampLanes(__m128i x) {
  x = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), x), x);
  const __m128i top = _mm_set1_epi32(kChannelMax);
  return Select(_mm_cmpgt_epi32(x, top), top, x);
}

// Whether x stays within 0..kChannelMax over count pixels stepping by dx;
// both ends as unsigned, so that a negative one fails the test.
KOVRA_SWTRI_INLINE bool ChannelStaysInRange(int32_t x, int32_t dx, int count) {
  const int64_t end = static_cast<int64_t>(x) + static_cast<int64_t>(dx) * (count - 1);
  return (static_cast<uint32_t>(x) <= static_cast<uint32_t>(kChannelMax)) &
         (static_cast<uint64_t>(end) <= static_cast<uint64_t>(kChannelMax));
}

// Whether a, r, g, b stay within 0..kChannelMax over count pixels from q:
// the values run linearly, so both ends inside means every step is, with no
// wrap on the way, and ClampLanes would change nothing. An empty span is.
// The tests are combined without branches, which a span of a few pixels
// would pay for more than for the arithmetic.
KOVRA_SWTRI_INLINE bool ColourStaysInRange(const SpanAttrs& q, const SpanAttrs& dq, int count) {
  if (count <= 0) return true;
  auto in = [&](int32_t x, int32_t dx) {
    return static_cast<unsigned>(ChannelStaysInRange(x, dx, count));
  };
  return (in(q.a, dq.a) & in(q.r, dq.r) & in(q.g, dq.g) & in(q.b, dq.b)) != 0;
}

// The 32-bit lanes of two pixels as 16-bit lanes: their high halves (at most
// 255 once clamped) and their low halves (exact, no saturation).
KOVRA_SWTRI_INLINE __m128i High16(__m128i p0, __m128i p1) {
  return _mm_packs_epi32(_mm_srli_epi32(p0, 16), _mm_srli_epi32(p1, 16));
}
KOVRA_SWTRI_INLINE __m128i Low16(__m128i p0, __m128i p1) {
  return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(p0, 16), 16),
                         _mm_srai_epi32(_mm_slli_epi32(p1, 16), 16));
}

// The colours of four pixels side by side of an untextured span with vertex
// colours, channel by channel: a, r, g, b each as four 32-bit lanes, the
// first pixel in lane 0. Channels held apart like this step with one add
// per channel and pixel, and each store weighs a whole channel of four
// pixels with one product.
struct ColourFour {
  __m128i a, r, g, b;
};

// The colours of pixels k .. k + 3 of a span for k = 0, 4, 8, ...: from the
// values at pixel 0 and the step, wrapping like StepAttrs.
class ColourFours {
 public:
  KOVRA_SWTRI_INLINE ColourFours(const SpanAttrs& q, const SpanAttrs& dq)
      : x_{Start(q, dq)}, step_{Steps(dq)} {}

  KOVRA_SWTRI_INLINE const ColourFour& Now() const { return x_; }

  KOVRA_SWTRI_INLINE void Next() { x_ = AddFour(x_, step_); }

  // All four channels at once (a, r, g, b as one vector, spread over the
  // channels' lanes): 0, dx, 2 dx, 3 dx of each channel (wrapping) as the
  // transpose of the vectors 0, d, 2 d, 3 d; x, x + dx, x + 2 dx, x + 3 dx
  // from q on; the change of every lane from one four to the next.
  KOVRA_SWTRI_INLINE static ColourFour Ramps(const SpanAttrs& dq) {
    const __m128i d1 = _mm_setr_epi32(dq.a, dq.r, dq.g, dq.b);
    const __m128i d2 = _mm_add_epi32(d1, d1);
    const __m128i d3 = _mm_add_epi32(d2, d1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ar0 = _mm_unpacklo_epi32(zero, d1), ar1 = _mm_unpacklo_epi32(d2, d3);
    const __m128i gb0 = _mm_unpackhi_epi32(zero, d1), gb1 = _mm_unpackhi_epi32(d2, d3);
    return ColourFour{_mm_unpacklo_epi64(ar0, ar1), _mm_unpackhi_epi64(ar0, ar1),
                      _mm_unpacklo_epi64(gb0, gb1), _mm_unpackhi_epi64(gb0, gb1)};
  }
  KOVRA_SWTRI_INLINE static ColourFour Start(const SpanAttrs& q, const SpanAttrs& dq) {
    const __m128i v = _mm_setr_epi32(q.a, q.r, q.g, q.b);
    return AddFour(Spread(v), Ramps(dq));
  }
  KOVRA_SWTRI_INLINE static ColourFour Steps(const SpanAttrs& dq) {
    return Spread(_mm_slli_epi32(_mm_setr_epi32(dq.a, dq.r, dq.g, dq.b), 2));
  }
  // Lane k of v over all four lanes of channel k.
  KOVRA_SWTRI_INLINE static ColourFour Spread(__m128i v) {
    return ColourFour{_mm_shuffle_epi32(v, 0x00), _mm_shuffle_epi32(v, 0x55),
                      _mm_shuffle_epi32(v, 0xAA), _mm_shuffle_epi32(v, 0xFF)};
  }

  KOVRA_SWTRI_INLINE static ColourFour AddFour(const ColourFour& x, const ColourFour& by) {
    return ColourFour{_mm_add_epi32(x.a, by.a), _mm_add_epi32(x.r, by.r), _mm_add_epi32(x.g, by.g),
                      _mm_add_epi32(x.b, by.b)};
  }

 private:
  ColourFour x_, step_;
};

KOVRA_SWTRI_INLINE ColourFour SelectFour(__m128i mask, const ColourFour& yes,
                                         const ColourFour& no) {
  return ColourFour{Select(mask, yes.a, no.a), Select(mask, yes.r, no.r), Select(mask, yes.g, no.g),
                    Select(mask, yes.b, no.b)};
}

// four(p, x), x clamped first where kClamp.
template <bool kClamp, class Pixel, class Four>
KOVRA_SWTRI_INLINE void DrawColourFour(Pixel* p, ColourFour x, const Four& four) {
  if constexpr (kClamp) {
    x.a = ClampLanes(x.a);
    x.r = ClampLanes(x.r);
    x.g = ClampLanes(x.g);
    x.b = ClampLanes(x.b);
  }
  four(p, x);
}

// One span of an untextured member with vertex colours: n pixels from dst
// with colours q stepped by dq. four(p, x) draws pixels p[0, 4) from their
// colours x (clamped where kClamp); a last one to three pixels go to
// scalarPixel(p, q) one by one.
template <bool kClamp, class Pixel, class Four, class Scalar>
KOVRA_SWTRI_INLINE void GouraudFoursWith(Pixel* dst, int n, const SpanAttrs& q, const SpanAttrs& dq,
                                         const Four& four, const Scalar& scalarPixel) {
  int i = 0;
  ColourFours x(q, dq);
  for (; i + 4 <= n; i += 4) {
    DrawColourFour<kClamp>(dst + i, x.Now(), four);
    x.Next();
  }
  for (; i < n; ++i) {
    scalarPixel(dst + i, SpanAttrs{walk::Advance(q.a, dq.a, i), walk::Advance(q.r, dq.r, i),
                                   walk::Advance(q.g, dq.g, i), walk::Advance(q.b, dq.b, i), 0, 0});
  }
}

// GouraudFoursWith with the clamp left out when the caller knows that every
// pixel's colours stay in range.
template <class Pixel, class Four, class Scalar>
KOVRA_SWTRI_INLINE void GouraudFours(Pixel* dst, int n, const SpanAttrs& q, const SpanAttrs& dq,
                                     bool inRange, const Four& four, const Scalar& scalarPixel) {
  if (inRange)
    GouraudFoursWith<false>(dst, n, q, dq, four, scalarPixel);
  else
    GouraudFoursWith<true>(dst, n, q, dq, four, scalarPixel);
}

// The rows of a rectangle split between two triangles (an Op's SplitRows,
// see DrawRectangleWith) for an untextured member with vertex colours, with
// four and scalarPixel as in GouraudFoursWith: each row's fours left of the
// split with the first triangle's colours, the four across it lane by lane
// from both, the rest with the second's. The first triangle's lanes are
// affine over the rectangle and carried from row to row (dy1); the second's
// are built from nextRow's q2 where the row needs them. (Fours that choose
// every lane between both triangles, with no loop exit moving with the
// split, measured slower: both sets of lanes do not fit in the registers
// beside the pixel work.)
template <bool kClamp, class Pixel, class Four, class Scalar, class NextRow>
KOVRA_SWTRI_INLINE void GouraudSplitRowsWith(Pixel* dst, size_t rowStep, int rows, int count,
                                             const SpanAttrs& q1, const SpanAttrs& dq1,
                                             const SpanAttrs& dy1, const SpanAttrs& dq2,
                                             NextRow& nextRow, const Four& four,
                                             const Scalar& scalarPixel) {
  using CF = ColourFours;
  ColourFour first = CF::Start(q1, dq1);
  const ColourFour down{_mm_set1_epi32(dy1.a), _mm_set1_epi32(dy1.r), _mm_set1_epi32(dy1.g),
                        _mm_set1_epi32(dy1.b)};
  const ColourFour step2 = CF::Steps(dq2);
  const ColourFour ramp2 = CF::Ramps(dq2);
  const ColourFour step1 = CF::Steps(dq1);
  const int fourEnd = count & ~3;
  unsigned char* row = reinterpret_cast<unsigned char*>(dst);
  for (int k = 0; k < rows; ++k, row += rowStep) {
    const walk::SplitRow r = nextRow();
    const int n1 = r.n1;
    const SpanAttrs q2{r.q2.a, r.q2.r, r.q2.g, r.q2.b, 0, 0};
    Pixel* const p = reinterpret_cast<Pixel*>(row);
    ColourFour x1 = first;
    int i = 0;
    for (; i + 4 <= n1; i += 4) {
      DrawColourFour<kClamp>(p + i, x1, four);
      x1 = CF::AddFour(x1, step1);
    }
    if (i < fourEnd) {
      // The second triangle's lanes from column i on.
      ColourFour x2 = CF::AddFour(ColourFour{_mm_set1_epi32(walk::Advance(q2.a, dq2.a, i)),
                                             _mm_set1_epi32(walk::Advance(q2.r, dq2.r, i)),
                                             _mm_set1_epi32(walk::Advance(q2.g, dq2.g, i)),
                                             _mm_set1_epi32(walk::Advance(q2.b, dq2.b, i))},
                                  ramp2);
      if (i < n1) {
        // The four across the split.
        const __m128i inFirst = _mm_cmpgt_epi32(_mm_set1_epi32(n1 - i), _mm_set_epi32(3, 2, 1, 0));
        DrawColourFour<kClamp>(p + i, SelectFour(inFirst, x1, x2), four);
        x2 = CF::AddFour(x2, step2);
        i += 4;
      }
      for (; i < fourEnd; i += 4) {
        DrawColourFour<kClamp>(p + i, x2, four);
        x2 = CF::AddFour(x2, step2);
      }
    }
    if (fourEnd < count) {
      // The first triangle's colours at this row's first pixel: its
      // lanes' first, taken only here, as most rectangles end on a whole
      // four.
      const SpanAttrs q1Row{_mm_cvtsi128_si32(first.a),
                            _mm_cvtsi128_si32(first.r),
                            _mm_cvtsi128_si32(first.g),
                            _mm_cvtsi128_si32(first.b),
                            0,
                            0};
      for (i = fourEnd; i < count; ++i) {
        const bool inFirst = i < n1;
        const SpanAttrs& q = inFirst ? q1Row : q2;
        const SpanAttrs& dq = inFirst ? dq1 : dq2;
        scalarPixel(reinterpret_cast<Pixel*>(row) + i,
                    SpanAttrs{walk::Advance(q.a, dq.a, i), walk::Advance(q.r, dq.r, i),
                              walk::Advance(q.g, dq.g, i), walk::Advance(q.b, dq.b, i), 0, 0});
      }
    }
    first = CF::AddFour(first, down);
  }
}

// GouraudSplitRowsWith with the colour clamp left out when the caller knows
// that every pixel's colours, of both triangles over the whole rectangle,
// stay in range.
template <class Pixel, class Four, class Scalar, class NextRow>
KOVRA_SWTRI_INLINE void GouraudSplitRows(Pixel* dst, size_t rowStep, int rows, int count,
                                         const SpanAttrs& q1, const SpanAttrs& dq1,
                                         const SpanAttrs& dy1, const SpanAttrs& dq2, bool inRange,
                                         NextRow& nextRow, const Four& four,
                                         const Scalar& scalarPixel) {
  if (inRange)
    GouraudSplitRowsWith<false>(dst, rowStep, rows, count, q1, dq1, dy1, dq2, nextRow, four,
                                scalarPixel);
  else
    GouraudSplitRowsWith<true>(dst, rowStep, rows, count, q1, dq1, dy1, dq2, nextRow, four,
                               scalarPixel);
}

// The Gouraud alpha tests of four pixels (32-bit lanes): at or below 8.0 the
// pixel is left as it was, above 240.0 it is written opaque.
KOVRA_SWTRI_INLINE __m128i GouraudSkipLanes(__m128i a) {
  return _mm_cmplt_epi32(a, _mm_set1_epi32(static_cast<int>(kGouraudSkipAlpha + 1)));
}
// Not skipped: above 8.0.
KOVRA_SWTRI_INLINE __m128i GouraudKeptLanes(__m128i a) {
  return _mm_cmpgt_epi32(a, _mm_set1_epi32(static_cast<int>(kGouraudSkipAlpha)));
}
KOVRA_SWTRI_INLINE __m128i GouraudOpaqueLanes(__m128i a) {
  return _mm_cmpgt_epi32(a, _mm_set1_epi32(static_cast<int>(kGouraudOpaqueAlpha)));
}
KOVRA_SWTRI_INLINE int FourBits(__m128i mask) { return _mm_movemask_ps(_mm_castsi128_ps(mask)); }

// The blend weight of four pixels (32-bit lanes) from their clamped alpha:
// a >> 16, or 256 for the opaque ones, whose weighted channels then come out
// as their integer parts (what the opaque stores write).
KOVRA_SWTRI_INLINE __m128i GouraudWeight(__m128i a, __m128i opaque) {
  return Select(opaque, _mm_set1_epi32(256), _mm_srli_epi32(a, 16));
}

// GouraudWeight in both 16-bit halves of each lane: the integer part of a
// copied over its fraction, and 256 for the opaque ones (above every
// integer part of a clamped alpha, so the larger of the two).
KOVRA_SWTRI_INLINE __m128i GouraudWeightBoth(__m128i a, __m128i opaque) {
  const __m128i whole = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xF5), 0xF5);
  return _mm_max_epi16(whole, _mm_and_si128(opaque, _mm_set1_epi16(256)));
}

// (k * x) >> 24 per lane for a clamped channel x = hi:lo and a byte k:
// k * x >> 16 is k * hi + (k * lo >> 16) exactly, and stays below 65536.
KOVRA_SWTRI_INLINE __m128i ScaleClamped(__m128i k, __m128i hi, __m128i lo) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(k, hi), _mm_mulhi_epu16(k, lo)), 8);
}

// The source stage of textured member K for two pixels (TexSource<K>::Stage
// on each) from their texel lanes t (Pair or FilterPair): the blend alpha a
// spread over each pixel's lanes, the colour c (alpha lanes 0 when the member
// has factors) and skip, the pixels the member leaves unchanged. col0 and
// col1 are the two pixels' colour lanes (ColourLanes) for the Gouraud
// members; mod holds the clamped constant colour as lanes b, g, r, a (twice).
template <unsigned K>
struct PairSource {
  static constexpr bool kBilinear = (K & kFeatureBilinear) != 0;
  static constexpr bool kModulate = (K & kFeatureModulate) != 0;
  static constexpr bool kGouraud = (K & kFeatureGouraud) != 0;
  static constexpr bool kTextureAlpha = (K & kFeatureTextureAlpha) != 0;
  static constexpr bool kFactors = kModulate || kGouraud;

  // kClamp false: the caller knows the colour lanes need no clamp.
  // kScaled (modulated Gouraud members whose colours need no clamp): col0
  // and col1 hold each channel times its constant colour byte already
  // (ScaleColourLanes), whose top byte is the factor.
  // The factors of two pixels (lanes b, g, r, a each), for the members with
  // factors.
  template <bool kClamp, bool kScaled>
  KOVRA_SWTRI_INLINE static __m128i Factors(__m128i mod, __m128i col0, __m128i col1) {
    if constexpr (kGouraud && kScaled) {
      static_assert(kModulate && !kClamp);
      return _mm_packs_epi32(_mm_srli_epi32(col0, 24), _mm_srli_epi32(col1, 24));
    } else if constexpr (kGouraud) {
      if constexpr (kClamp) {
        col0 = ClampLanes(col0);
        col1 = ClampLanes(col1);
      }
      const __m128i hi = High16(col0, col1);
      if constexpr (kModulate)
        return ScaleClamped(mod, hi, Low16(col0, col1));
      else
        return hi;
    } else {
      return mod;
    }
  }

  // Stage(FilterCentred(t), ...) of the bilinear members with factors, with
  // every (x * y) >> 8 of two bytes taken as the high half of one of them a
  // byte up times the other: the filtered alpha A - 1 (0 for 0), the
  // filtered channels (t * (A - 1)) >> 8 from tUp (t a byte up, as the
  // texels unpack onto zero bytes), then the factors a byte up. The filtered
  // alpha lanes are left out of the colour, as Stage leaves them.
  template <bool kClamp = true, bool kScaled = false>
  KOVRA_SWTRI_INLINE static void StageCentred(__m128i t, __m128i tUp, __m128i mod, __m128i col0,
                                              __m128i col1, __m128i& a, __m128i& c, __m128i& skip) {
    static_assert(kBilinear && kFactors);
    const __m128i filteredAlpha = _mm_subs_epu16(SpreadAlpha(t), _mm_set1_epi16(1));
    const __m128i filtered = _mm_mulhi_epu16(tUp, filteredAlpha);
    __m128i alpha = _mm_set1_epi16(255);
    skip = _mm_setzero_si128();
    if constexpr (kTextureAlpha) {
      alpha = filteredAlpha;
      skip = _mm_cmplt_epi16(alpha, _mm_set1_epi16(kSkipAlpha + 1));
    }
    __m128i fUp;
    if constexpr (kGouraud && kScaled) {
      // The top bytes of the scaled colours (signed halves pack exactly).
      fUp = _mm_and_si128(_mm_packs_epi32(_mm_srai_epi32(col0, 16), _mm_srai_epi32(col1, 16)),
                          _mm_set1_epi16(static_cast<short>(0xFF00)));
    } else {
      fUp = _mm_slli_epi16(Factors<kClamp, kScaled>(mod, col0, col1), 8);
    }
    const __m128i faUp = SpreadAlpha(fUp);
    a = _mm_mulhi_epu16(alpha, faUp);
    c = _mm_andnot_si128(MaskAlphaLanes(), _mm_mulhi_epu16(_mm_mulhi_epu16(filtered, fUp), faUp));
  }

  template <bool kClamp = true, bool kScaled = false>
  KOVRA_SWTRI_INLINE static void Stage(__m128i t, __m128i mod, __m128i col0, __m128i col1,
                                       __m128i& a, __m128i& c, __m128i& skip) {
    __m128i alpha = _mm_set1_epi16(255);
    skip = _mm_setzero_si128();
    if constexpr (kTextureAlpha) {
      alpha = SpreadAlpha(t);
      skip = _mm_cmplt_epi16(alpha, _mm_set1_epi16(kSkipAlpha + 1));
    }
    if constexpr (kFactors) {
      const __m128i f = Factors<kClamp, kScaled>(mod, col0, col1);
      const __m128i fa = SpreadAlpha(f);
      a = _mm_srli_epi16(_mm_mullo_epi16(alpha, fa), 8);
      c = _mm_srli_epi16(_mm_mullo_epi16(t, f), 8);
      if constexpr (kBilinear) c = _mm_srli_epi16(_mm_mullo_epi16(c, fa), 8);
      c = _mm_andnot_si128(MaskAlphaLanes(), c);
    } else {
      a = alpha;
      c = t;
    }
  }
};

// The source stage of four nearest pixels without vertex colours
// (PairSource<K>::Stage on each) from their texels t4, one per 32-bit lane,
// for the stores that take four pixels at once: c0 and c1 the colours after
// the factors as pairs (pixels 0-1 and 2-3) whose alpha lanes hold the blend
// alpha, c4 the same packed one word per pixel, a4 the blend alpha and keep
// the pixels written (not left alone) in 32-bit lanes. alpha holds the
// texels' alphas as 32-bit lanes.
template <unsigned K>
struct NearestFour {
  static_assert((K & (kFeatureBilinear | kFeatureGouraud)) == 0);
  __m128i c0, c1, c4, a4, keep;

  KOVRA_SWTRI_INLINE NearestFour(__m128i t4, __m128i alpha, __m128i mod) {
    using Source = PairSource<K>;
    const __m128i zero = _mm_setzero_si128();
    // Without texture blending the stage takes every texel's alpha as 255.
    const __m128i t = Source::kTextureAlpha
                          ? t4
                          : _mm_or_si128(t4, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    if constexpr (Source::kFactors) {
      // The factors on every lane, alpha included: (alpha * ma) >> 8 is
      // the blend alpha. Each (x * y) >> 8 is the high half of x a byte up
      // (the bytes unpacked onto zeros) times y.
      c0 = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, t), mod);
      c1 = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, t), mod);
      c4 = _mm_packus_epi16(c0, c1);
    } else {
      c0 = _mm_unpacklo_epi8(t, zero);
      c1 = _mm_unpackhi_epi8(t, zero);
      c4 = t;
    }
    a4 = _mm_srli_epi32(c4, 24);
    keep = Source::kTextureAlpha ? _mm_cmpgt_epi32(alpha, _mm_set1_epi32(kSkipAlpha))
                                 : _mm_cmpeq_epi32(zero, zero);
  }

  // The constant alpha range of MidAlpha: a texel kept (alpha above
  // kSkipAlpha, or 255 without texture blending) gets a blend alpha
  // (alpha * ma) >> 8 of at least (9 * 29) >> 8 = 1 and at most
  // (255 * 240) >> 8 = 239, below kOpaqueAlpha.
  static constexpr int kMidAlphaLow = 29, kMidAlphaHigh = 240;
  static_assert(((kSkipAlpha + 1) * kMidAlphaLow) >> 8 >= 1);
  static_assert(((255 * kMidAlphaHigh) >> 8) < kOpaqueAlpha);

  // Whether the constant colour mod (ModLanes) of a modulated member has an
  // alpha in that range.
  KOVRA_SWTRI_INLINE static bool MidAlpha(__m128i mod) {
    const int ma = _mm_extract_epi16(mod, 3);
    return ma >= kMidAlphaLow && ma <= kMidAlphaHigh;
  }

  // The pixels written opaque, in 32-bit lanes.
  KOVRA_SWTRI_INLINE __m128i Opaque() const {
    return _mm_cmpgt_epi32(a4, _mm_set1_epi32(kOpaqueAlpha - 1));
  }
};

// The 32-bit colour lanes x (ColourLanes) times the constant colour's bytes
// (lanes 0-3 of mod), modulo 2^32. For a channel within 0..kChannelMax the
// product k * x stays below 2^32, and its top byte is (k * x) >> 24, the
// factor of the modulated Gouraud members; products of a span's steps add up
// to the products of its pixels (modulo 2^32, so negative steps too).
KOVRA_SWTRI_INLINE __m128i ScaleColourLanes(__m128i x, __m128i mod) {
  const __m128i k = _mm_unpacklo_epi16(mod, _mm_setzero_si128());
  const __m128i even = _mm_mul_epu32(x, k);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(x, 32), _mm_srli_epi64(k, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

// The constant colour as PairSource takes it.
KOVRA_SWTRI_INLINE __m128i ModLanes(const ModulateColor* mod) {
  const int a = mod ? static_cast<int>(ClampColourByte(mod->alpha)) : 255;
  const int r = mod ? static_cast<int>(ClampColourByte(mod->red)) : 255;
  const int g = mod ? static_cast<int>(ClampColourByte(mod->green)) : 255;
  const int b = mod ? static_cast<int>(ClampColourByte(mod->blue)) : 255;
  return _mm_set_epi16(static_cast<short>(a), static_cast<short>(r), static_cast<short>(g),
                       static_cast<short>(b), static_cast<short>(a), static_cast<short>(r),
                       static_cast<short>(g), static_cast<short>(b));
}

// The sample points of pixels q and q + dq, less half a texel, as 32-bit
// lanes u0, v0, u1, v1 (wrapping like StepAttrs).
KOVRA_SWTRI_INLINE __m128i PairCoordinates(const SpanAttrs& q, const SpanAttrs& dq) {
  const __m128i first = _mm_sub_epi32(_mm_set_epi32(0, 0, q.v, q.u), _mm_set1_epi32(0x8000));
  return _mm_add_epi32(_mm_unpacklo_epi64(first, first), _mm_set_epi32(dq.v, dq.u, 0, 0));
}

// Lanes 4-7: the second pixel of a pair.
KOVRA_SWTRI_INLINE __m128i SecondPixelLanes() { return _mm_set_epi16(-1, -1, -1, -1, 0, 0, 0, 0); }

// The texel lanes of a span, two pixels at a time, for any span: the sample
// points are stepped pixel by pixel and every tap is bounds-checked. Last
// gives the span's odd last pixel with the pixel after it.
template <bool kBilinear>
class SteppedTexels {
 public:
  static constexpr bool kFour = false;

  SteppedTexels(const TexelSource& tex, const SpanAttrs& q, const SpanAttrs& dq)
      : tex_(tex), u_(q.u), v_(q.v), du_(dq.u), dv_(dq.v) {
    // The bilinear members also step their sample points in lanes, for
    // the tap weights.
    if constexpr (kBilinear) {
      uv_ = PairCoordinates(q, dq);
      const __m128i step = _mm_set_epi32(dq.v, dq.u, dq.v, dq.u);
      uvStep_ = _mm_add_epi32(step, step);
    }
  }

  KOVRA_SWTRI_INLINE __m128i Next() {
    const int32_t u0 = u_, v0 = v_;
    u_ = WrapAdd(u_, du_);
    v_ = WrapAdd(v_, dv_);
    const __m128i t = Fetch(u0, v0, u_, v_);
    u_ = WrapAdd(u_, du_);
    v_ = WrapAdd(v_, dv_);
    if constexpr (kBilinear) uv_ = _mm_add_epi32(uv_, uvStep_);
    return t;
  }

  KOVRA_SWTRI_INLINE __m128i Last() const {
    return Fetch(u_, v_, WrapAdd(u_, du_), WrapAdd(v_, dv_));
  }

 private:
  KOVRA_SWTRI_INLINE __m128i Fetch(int32_t u0, int32_t v0, int32_t u1, int32_t v1) const {
    if constexpr (kBilinear)
      return FilterPair(tex_, static_cast<uint32_t>(u0) - 0x8000u,
                        static_cast<uint32_t>(v0) - 0x8000u, static_cast<uint32_t>(u1) - 0x8000u,
                        static_cast<uint32_t>(v1) - 0x8000u, uv_);
    else
      return Pair(FetchNearest(tex_, u0, v0), FetchNearest(tex_, u1, v1));
  }

  const TexelSource& tex_;
  int32_t u_, v_, du_, dv_;
  __m128i uv_ = _mm_setzero_si128(), uvStep_ = _mm_setzero_si128();
};

// Two texels at p as the lanes of a pair.
KOVRA_SWTRI_INLINE __m128i LoadTexelPair(const uint32_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                           _mm_setzero_si128());
}

// The texel lanes of a span along one texel row at one texel per pixel (v and
// the fractions of u and v the same on every pixel, u one texel further on
// each), with every tap it reads inside the texture: as an axis-aligned
// sprite drawn at its own size meets it. The taps of consecutive pixels lie
// side by side, the bilinear weights are the same for every pixel, and
// nothing needs a bounds test. upper points at the first pixel's texel (its
// upper-left tap), lower at the tap below it.
//
// kTaps, the bilinear taps that weigh anything: 4; 2 when the lower ones
// weigh 0 (a v fraction of 0) and are not read (sample points on texel
// centres, where only the upper-left one counts, go to ForEachFourCentred).
// Nearest members take 1.
template <bool kBilinear, int kTaps>
class RowTexels {
 public:
  KOVRA_SWTRI_INLINE RowTexels(const uint32_t* upper, const uint32_t* lower, const TapWeights& w)
      : upper_(upper), lower_(lower), w_(w) {}

  // The nearest members' texels of the next four pixels as they are.
  static constexpr bool kFour = !kBilinear;

  KOVRA_SWTRI_INLINE __m128i Next() {
    const __m128i t = Filter(upper_, lower_, true);
    upper_ += 2;
    lower_ += 2;
    return t;
  }

  KOVRA_SWTRI_INLINE __m128i NextFour() {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper_));
    upper_ += 4;
    lower_ += 4;
    return t;
  }

  // The pixel after the last reads nothing: its lanes are never stored.
  KOVRA_SWTRI_INLINE __m128i Last() const { return Filter(upper_, lower_, false); }

 private:
  KOVRA_SWTRI_INLINE __m128i Filter(const uint32_t* upper, const uint32_t* lower, bool pair) const {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (!kBilinear) {
      return pair ? LoadTexelPair(upper) : Pair(*upper, 0);
    } else {
      return FilterTaps(LoadTexelPair(upper), kTaps == 4 ? LoadTexelPair(lower) : zero,
                        pair ? LoadTexelPair(upper + 1) : zero,
                        kTaps == 4 && pair ? LoadTexelPair(lower + 1) : zero, w_);
    }
  }

  const uint32_t* upper_;
  const uint32_t* lower_;
  TapWeights w_;
};

// The pair loop of every textured member's vector span: the colour lanes
// stepped two pixels at a time, each pair's texels taken from texels, shaded
// by PairSource<K> and handed to store(i, a, c, skip, pair) for pixels i and
// i + 1. An odd last pixel is shaded as a pair with the pixel after it (lanes
// are independent) and stored alone (pair false, its second pixel marked
// skipped).
//
// The nearest members along one texel row (texels with kFour) without vertex
// colours first go four pixels at a time: four texels the member leaves
// alone (alpha 8 or less with texture blending) are passed over, and four it
// writes as they are (alpha 240 or more, or no texture blending, and no
// factors) go to store.OpaqueRun(i, t4), which writes them opaque; neither
// needs the source stage; with factors, fours whose colours after them are
// all written opaque go to store.OpaqueRun(i, c4) as those colours (c4 of
// NearestFour). Other fours go to store.Four(i, t4, alpha, mod)
// (alpha: each texel's alpha in its 32-bit lane) when the store has one and
// takes them, else are shaded and stored pair by pair.
//
// kMidAlpha (a modulated nearest member whose constant alpha lies in
// [kMidAlphaLow, kMidAlphaHigh], see MidAlpha): no pixel is written opaque
// and every pixel written blends with a blend alpha of 1 or more, so the
// four loop leaves out those tests (store.Four<true>).
template <unsigned K, bool kClamp, bool kMidAlpha = false, class Texels, class Store>
KOVRA_SWTRI_INLINE void ForEachPair(int count, const SpanAttrs& q, const SpanAttrs& dq,
                                    Texels texels, __m128i mod, const Store& store) {
  using Source = PairSource<K>;
  __m128i col0 = _mm_setzero_si128(), col1 = col0, colStep = col0;
  if constexpr (Source::kGouraud) {
    const __m128i step = ColourLanes(dq);
    col0 = ColourLanes(q);
    col1 = _mm_add_epi32(col0, step);
    colStep = _mm_add_epi32(step, step);
  }
  int i = 0;
  if constexpr (Texels::kFour && !Source::kGouraud) {
    const __m128i zero = _mm_setzero_si128();
    for (int fours = count >> 2; fours > 0; --fours, i += 4) {
      const __m128i t4 = texels.NextFour();
      const __m128i alpha = _mm_srli_epi32(t4, 24);
      if constexpr (Source::kTextureAlpha) {
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(alpha, _mm_set1_epi32(kSkipAlpha))) == 0) continue;
      }
      if constexpr (!Source::kFactors) {
        if (!Source::kTextureAlpha ||
            _mm_movemask_epi8(_mm_cmplt_epi32(alpha, _mm_set1_epi32(kOpaqueAlpha))) == 0) {
          store.OpaqueRun(i, t4);
          continue;
        }
      } else if constexpr (kMidAlpha) {
        if (store.template Four<true>(i, t4, alpha, mod)) continue;
      } else if constexpr (requires { store.Four(i, t4, alpha, mod); }) {
        // Four whose colours after the factors are all written opaque need
        // no destination.
        const NearestFour<K> f(t4, alpha, mod);
        if (_mm_movemask_epi8(f.Opaque()) == 0xFFFF) {
          store.OpaqueRun(i, f.c4);
          continue;
        }
      }
      if constexpr (!kMidAlpha && requires { store.Four(i, t4, alpha, mod); }) {
        if (store.Four(i, t4, alpha, mod)) continue;
      }
      __m128i a0, c0, skip0, a1, c1, skip1;
      Source::template Stage<kClamp>(_mm_unpacklo_epi8(t4, zero), mod, col0, col1, a0, c0, skip0);
      Source::template Stage<kClamp>(_mm_unpackhi_epi8(t4, zero), mod, col0, col1, a1, c1, skip1);
      store(i, a0, c0, skip0, true);
      store(i + 2, a1, c1, skip1, true);
    }
    if ((count & 3) == 0) return;  // sprites are mostly a multiple of four wide
  }
  for (; i + 2 <= count; i += 2) {
    __m128i a, c, skip;
    Source::template Stage<kClamp>(texels.Next(), mod, col0, col1, a, c, skip);
    if constexpr (Source::kGouraud) {
      col0 = _mm_add_epi32(col0, colStep);
      col1 = _mm_add_epi32(col1, colStep);
    }
    store(i, a, c, skip, true);
  }
  if (i < count) {
    __m128i a, c, skip;
    Source::template Stage<kClamp>(texels.Last(), mod, col0, col1, a, c, skip);
    store(i, a, c, _mm_or_si128(skip, SecondPixelLanes()), false);
  }
}

// ForEachPair with the colour clamp left out when the span's colours stay in
// range (the Gouraud members), kept in otherwise. The range covers the pixel
// after an odd span too: lanes are independent, so an unclamped second pixel
// cannot change the first.
template <unsigned K, class Texels, class Store>
KOVRA_SWTRI_INLINE void ForEachPairWith(int count, const SpanAttrs& q, const SpanAttrs& dq,
                                        const Texels& texels, __m128i mod, const Store& store) {
  if constexpr (PairSource<K>::kGouraud) {
    if (ColourStaysInRange(q, dq, count)) {
      ForEachPair<K, false>(count, q, dq, texels, mod, store);
      return;
    }
  }
  ForEachPair<K, true>(count, q, dq, texels, mod, store);
}

// Bilinear sample points on texel centres (fractions of u and v 0, or
// 1/65536, which the odd fractions of the weights do not tell apart): w00 is
// (0xFFFF * 0xFFFF) >> 16 = 0xFFFE and the other weights 0, so the filter
// weighs each pixel's texel alone by its own alpha (FilterTaps with one
// tap): alpha A - 1 (0 for 0), each channel (c * (A - 1)) >> 8.
KOVRA_SWTRI_INLINE __m128i FilterCentred(__m128i t) {
  const __m128i a = _mm_mulhi_epu16(SpreadAlpha(t), _mm_set1_epi16(static_cast<short>(0xFFFE)));
  const __m128i ma = MaskAlphaLanes();
  return _mm_or_si128(_mm_andnot_si128(ma, _mm_srli_epi16(_mm_mullo_epi16(t, a), 8)),
                      _mm_and_si128(ma, a));
}

// Texel alphas at or below this filter on texel centres to 8 or less: the
// members with texture blending leave such pixels alone.
inline constexpr uint32_t kCentredSkipAlpha = kSkipAlpha + 1;

// Four pixels i .. i + 3 of a span along one texel row at one texel per
// pixel, from one load of their texels t4: bilinear members with their
// sample points on texel centres (FilterCentred), nearest ones as the texels
// are. col0 .. col3: the four pixels' colour lanes (Gouraud members; as
// ScaleColourLanes gives them where kScaled). Four the member leaves alone
// (texel alpha at or below the skip threshold with texture blending) are
// passed over before any filtering; with texture blending and no factors the
// store may take the four from their texels at once (store.CentredFour(i,
// t4, keep), keep: the pixels written, as 32-bit lanes); four written opaque
// (blend alpha 240 or more) go to store.OpaqueRun as their colour words;
// others to store.FourShaded when the store has one and takes them, else
// pair by pair.
template <unsigned K, bool kClamp, bool kScaled, class Store>
KOVRA_SWTRI_INLINE void DrawRowFour(int i, __m128i t4, __m128i col0, __m128i col1, __m128i col2,
                                    __m128i col3, __m128i mod, const Store& store) {
  using Source = PairSource<K>;
  const __m128i zero = _mm_setzero_si128();
  auto filter = [](__m128i t) KOVRA_SWTRI_ALWAYS_INLINE {
    if constexpr (Source::kBilinear)
      return FilterCentred(t);
    else
      return t;
  };
  if constexpr (Source::kTextureAlpha) {
    constexpr uint32_t kSkipAt = Source::kBilinear ? kCentredSkipAlpha : kSkipAlpha;
    const __m128i keep = _mm_cmpgt_epi32(_mm_srli_epi32(t4, 24), _mm_set1_epi32(kSkipAt));
    if (_mm_movemask_epi8(keep) == 0) return;
    if constexpr (!Source::kFactors && requires { store.CentredFour(i, t4, keep); }) {
      if (store.CentredFour(i, t4, keep)) return;
    }
  }
  __m128i a0, c0, skip0, a1, c1, skip1;
  if constexpr (Source::kBilinear && Source::kFactors) {
    Source::template StageCentred<kClamp, kScaled>(
        _mm_unpacklo_epi8(t4, zero), _mm_unpacklo_epi8(zero, t4), mod, col0, col1, a0, c0, skip0);
    Source::template StageCentred<kClamp, kScaled>(
        _mm_unpackhi_epi8(t4, zero), _mm_unpackhi_epi8(zero, t4), mod, col2, col3, a1, c1, skip1);
  } else {
    Source::template Stage<kClamp, kScaled>(filter(_mm_unpacklo_epi8(t4, zero)), mod, col0, col1,
                                            a0, c0, skip0);
    Source::template Stage<kClamp, kScaled>(filter(_mm_unpackhi_epi8(t4, zero)), mod, col2, col3,
                                            a1, c1, skip1);
  }
  if constexpr (requires { store.OpaqueRun(i, t4); }) {
    const __m128i opaqueAt = _mm_set1_epi16(kOpaqueAlpha - 1);
    const __m128i opaque =
        _mm_and_si128(_mm_cmpgt_epi16(a0, opaqueAt), _mm_cmpgt_epi16(a1, opaqueAt));
    if (_mm_movemask_epi8(opaque) == 0xFFFF) {
      // Each store writes an opaque pixel as its colour word.
      store.OpaqueRun(i, _mm_packus_epi16(c0, c1));
      return;
    }
  }
  if constexpr (requires { store.FourShaded(i, a0, c0, skip0, a1, c1, skip1); }) {
    if (store.FourShaded(i, a0, c0, skip0, a1, c1, skip1)) return;
  }
  store(i, a0, c0, skip0, true);
  store(i + 2, a1, c1, skip1, true);
}

// The colour lanes (ColourLanes) of a span's pixels k .. k + 3 for k = 0, 4,
// 8, ..., for DrawRowFour: from the lanes at pixel 0 and of the step,
// wrapping like StepAttrs. Where kScaled, the lanes are times the constant
// colour (ScaleColourLanes, whose sums are the products of the sums). Only
// pixel k and the step are held, the other three made when asked for: the
// pixel stage beside them needs the registers.
template <bool kScaled>
class RowColours {
 public:
  struct Four {
    __m128i c0, c1, c2, c3;
  };

  KOVRA_SWTRI_INLINE RowColours(const SpanAttrs& q, const SpanAttrs& dq, __m128i mod)
      : RowColours(Lanes(q, mod), Lanes(dq, mod)) {}

  // From the lanes of pixel 0 and of the step, as Lanes gives them.
  KOVRA_SWTRI_INLINE RowColours(__m128i first, __m128i step) : at_(first), step_(step) {}

  KOVRA_SWTRI_INLINE static __m128i Lanes(const SpanAttrs& q, __m128i mod) {
    if constexpr (kScaled)
      return ScaleColourLanes(ColourLanes(q), mod);
    else
      return ColourLanes(q);
  }

  KOVRA_SWTRI_INLINE Four Now() const {
    const __m128i c1 = _mm_add_epi32(at_, step_);
    const __m128i c2 = _mm_add_epi32(c1, step_);
    return Four{at_, c1, c2, _mm_add_epi32(c2, step_)};
  }
  // Four pixels on.
  KOVRA_SWTRI_INLINE void Next() { at_ = _mm_add_epi32(at_, _mm_slli_epi32(step_, 2)); }

  // x's pixels from k on (0 .. 3) taken from y.
  KOVRA_SWTRI_INLINE static Four Mixed(Four x, const Four& y, int k) {
    if (k <= 0) x.c0 = y.c0;
    if (k <= 1) x.c1 = y.c1;
    if (k <= 2) x.c2 = y.c2;
    if (k <= 3) x.c3 = y.c3;
    return x;
  }

 private:
  __m128i at_, step_;
};

// A bilinear span along one texel row with its sample points on texel
// centres (as an upright sprite at its own size meets it), reading texels[0,
// count): four pixels a time from one load of their texels (DrawRowFour),
// the rest pair by pair as in ForEachPair.
template <unsigned K, bool kClamp, class Store>
KOVRA_SWTRI_INLINE void ForEachFourCentred(int count, const SpanAttrs& q, const SpanAttrs& dq,
                                           const uint32_t* texels, __m128i mod,
                                           const Store& store) {
  using Source = PairSource<K>;
  // Unclamped modulated colours are stepped as their products with the
  // constant colour (PairSource's kScaled).
  constexpr bool kScaled = Source::kGouraud && Source::kModulate && !kClamp;
  const __m128i zero = _mm_setzero_si128();
  // Colour lanes of pixels i .. i + 3.
  RowColours<kScaled> col(zero, zero);
  if constexpr (Source::kGouraud) col = RowColours<kScaled>(q, dq, mod);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const auto x = col.Now();
    DrawRowFour<K, kClamp, kScaled>(i,
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i)),
                                    x.c0, x.c1, x.c2, x.c3, mod, store);
    if constexpr (Source::kGouraud) col.Next();
  }
  // The last one to three pixels: a pair, then one.
  const auto x = col.Now();
  if (i + 2 <= count) {
    __m128i a, c, skip;
    Source::template Stage<kClamp, kScaled>(FilterCentred(LoadTexelPair(texels + i)), mod, x.c0,
                                            x.c1, a, c, skip);
    store(i, a, c, skip, true);
    i += 2;
  }
  if (i < count) {
    const bool afterPair = (count & 2) != 0;
    __m128i a, c, skip;
    Source::template Stage<kClamp, kScaled>(FilterCentred(Pair(texels[i], 0)), mod,
                                            afterPair ? x.c2 : x.c0, afterPair ? x.c3 : x.c1, a, c,
                                            skip);
    store(i, a, c, _mm_or_si128(skip, SecondPixelLanes()), false);
  }
}

// ForEachPair over a span along one texel row (RowTexels). Returns false,
// having done nothing, for any other span.
template <unsigned K, class Store>
KOVRA_SWTRI_INLINE bool ForEachPairOfRow(int count, const SpanAttrs& q, const SpanAttrs& dq,
                                         const TexelSource& tex, __m128i mod, const Store& store) {
  if (dq.v != 0 || dq.u != 0x10000) return false;
  const uint64_t last = static_cast<uint64_t>(count - 1);
  if constexpr (PairSource<K>::kBilinear) {
    // The sample points less half a texel. The columns count up one by
    // one as long as u does not pass the top of the signed range.
    const uint32_t us = static_cast<uint32_t>(q.u) - 0x8000u;
    const uint32_t vs = static_cast<uint32_t>(q.v) - 0x8000u;
    if (static_cast<int64_t>(static_cast<int32_t>(us)) + static_cast<int64_t>(last << 16) >
        INT32_MAX)
      return false;
    const uint32_t col = static_cast<uint32_t>(static_cast<int32_t>(us) >> 16);
    const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(vs) >> 16);
    const uint32_t base = row * tex.width + col;
    if (((us | vs) & 0xFFFEu) == 0) {
      // Sample points on texel centres (fractions 0, or 1/65536, which the
      // odd fractions of the weights do not tell apart): w00 is
      // (0xFFFF * 0xFFFF) >> 16, the other weights 0; the span reads its
      // texels alone, as a sprite drawn upright at its own size meets it.
      if (static_cast<uint64_t>(base) + last >= tex.limit) return false;
      const uint32_t* texels = tex.texels + base;
      if constexpr (PairSource<K>::kGouraud) {
        if (!ColourStaysInRange(q, dq, count)) {
          ForEachFourCentred<K, true>(count, q, dq, texels, mod, store);
          return true;
        }
      }
      ForEachFourCentred<K, false>(count, q, dq, texels, mod, store);
      return true;
    }
    const TapWeights w = WeighTaps(_mm_set_epi32(static_cast<int>(vs), static_cast<int>(us),
                                                 static_cast<int>(vs), static_cast<int>(us)));
    // Off the centres the right tap weighs something, or the lower ones do
    // (lower0 holds w01 and w11), or both.
    const bool lower = _mm_movemask_epi8(_mm_cmpeq_epi16(w.lower0, _mm_setzero_si128())) != 0xFFFF;
    // The taps the span reads: from the first pixel's upper-left one to
    // the last pixel's right neighbour, and the row below them unless it
    // weighs nothing.
    const uint64_t upperEnd = static_cast<uint64_t>(base) + last + 1;
    if (upperEnd >= tex.limit || (lower && upperEnd + tex.width >= tex.limit)) return false;
    const uint32_t* upper = tex.texels + base;
    if (lower)
      ForEachPairWith<K>(count, q, dq, RowTexels<true, 4>(upper, upper + tex.width, w), mod, store);
    else
      ForEachPairWith<K>(count, q, dq, RowTexels<true, 2>(upper, upper, w), mod, store);
  } else {
    const uint32_t u = static_cast<uint32_t>(q.u);
    if (static_cast<uint64_t>(u) + (last << 16) > 0xFFFFFFFFu) return false;
    const uint32_t rowBase = (static_cast<uint32_t>(q.v) >> 16) * tex.width;
    const uint64_t first = static_cast<uint64_t>(rowBase) + (u >> 16);
    if (first + last >= tex.limit) return false;
    const uint32_t* texels = tex.texels + first;
    ForEachPairWith<K>(count, q, dq, RowTexels<false, 1>(texels, texels, TapWeights{}), mod, store);
  }
  return true;
}

// The pair loop over any span: along one texel row without bounds tests,
// otherwise stepping the sample points.
template <unsigned K, class Store>
KOVRA_SWTRI_INLINE void ForEachPairOfSpan(int count, const SpanAttrs& q, const SpanAttrs& dq,
                                          const TexelSource& tex, __m128i mod, const Store& store) {
  if (ForEachPairOfRow<K>(count, q, dq, tex, mod, store)) return;
  ForEachPairWith<K>(count, q, dq, SteppedTexels<PairSource<K>::kBilinear>(tex, q, dq), mod, store);
}

// Where the rows of a rectangle (q at the first pixel of the first row,
// stepped by dq along a row and by dy from row to row; rows rows of count
// pixels) all take ForEachPairOfRow's texel-row path: an upright sprite at
// one texel per pixel (dq.u one texel, dq.v 0, dy.u 0, dy.v whole texels),
// bilinear members with their sample points on texel centres only. Its rows
// read the texels one texel row stride apart: texels gives the first row's
// first texel (as the row path takes it) and stride the texels from one
// row's to the next's. False for any other rectangle.
template <unsigned K>
KOVRA_SWTRI_INLINE bool RectangleTexelRows(int count, int rows, const SpanAttrs& q,
                                           const SpanAttrs& dq, const SpanAttrs& dy,
                                           const TexelSource& tex, const uint32_t*& texels,
                                           int64_t& stride) {
  using Source = PairSource<K>;
  if (dq.u != 0x10000 || dq.v != 0 || dy.u != 0 || (dy.v & 0xFFFF) != 0 || count < 1 || rows < 1)
    return false;
  const int64_t last = count - 1;
  const int64_t lastRow = rows - 1;
  const int64_t texelRows = dy.v / 65536;  // texel rows from one row to the next
  // The first and the last row's texel positions as the row path takes
  // them (a position in 32 bits, the columns from there on unwrapped).
  // Checked at both ends without wrap-around, every row between lies
  // inside the texture too, its position the wrapped one, and the rows'
  // texels lie a stride apart.
  int64_t first;
  if constexpr (Source::kBilinear) {
    // The row path's arithmetic shifts of the coordinates less half a
    // texel.
    const uint32_t us = static_cast<uint32_t>(q.u) - 0x8000u;
    const uint32_t vs = static_cast<uint32_t>(q.v) - 0x8000u;
    if (((us | vs) & 0xFFFEu) != 0) return false;
    if (static_cast<int64_t>(static_cast<int32_t>(us)) + (last << 16) > INT32_MAX) return false;
    const int64_t vsLast = static_cast<int64_t>(static_cast<int32_t>(vs)) + lastRow * dy.v;
    if (vsLast < INT32_MIN || vsLast > INT32_MAX) return false;
    const int64_t row = static_cast<int32_t>(vs) >> 16;
    first = row * tex.width + (static_cast<int32_t>(us) >> 16);
  } else {
    const uint32_t u = static_cast<uint32_t>(q.u);
    if (static_cast<uint64_t>(u) + (static_cast<uint64_t>(last) << 16) > 0xFFFFFFFFu) return false;
    const int64_t vLast = static_cast<int64_t>(static_cast<uint32_t>(q.v)) + lastRow * dy.v;
    if (vLast < 0 || vLast > 0xFFFFFFFF) return false;
    first = static_cast<int64_t>(static_cast<uint32_t>(q.v) >> 16) * tex.width + (u >> 16);
  }
  stride = texelRows * tex.width;
  const int64_t lastFirst = first + lastRow * stride;
  const int64_t lowest = first < lastFirst ? first : lastFirst;
  const int64_t highest = first < lastFirst ? lastFirst : first;
  if (lowest < 0 || highest + last >= tex.limit) return false;
  texels = tex.texels + first;
  return true;
}

// Every row of a rectangle whose attributes are one affine function (q at
// the first pixel of the first row, stepped by dq along a row and by dy from
// row to row), rows of count pixels from dst on, rowStep bytes apart, for a
// member without vertex colours, where RectangleTexelRows finds them all on
// the texel-row path. The checks, the texel pointer and the prefetches are
// worked out once for the rectangle instead of once a row; each row then
// runs the loop the row path would, on the same texels.
// makeStore(p) gives the store of the row at p. Returns false, having done
// nothing, for any other rectangle.
template <unsigned K, class Pixel, class MakeStore>
KOVRA_SWTRI_INLINE bool ForEachRowOfRectangle(Pixel* dst, size_t rowStep, int count, int rows,
                                              const SpanAttrs& q, const SpanAttrs& dq,
                                              const SpanAttrs& dy, const TexelSource& tex,
                                              __m128i mod, const MakeStore& makeStore) {
  using Source = PairSource<K>;
  static_assert(!Source::kGouraud);
  const uint32_t* texels;
  int64_t stride;
  if (!RectangleTexelRows<K>(count, rows, q, dq, dy, tex, texels, stride)) return false;
  const int64_t last = count - 1;

  // Every row's ends are asked for at once, so that the fetches of a small
  // rectangle overlap instead of following one another row by row.
  {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(dst);
    const uint32_t* t = texels;
    for (int row = 0; row < rows; ++row, p += rowStep, t += stride) {
      __builtin_prefetch(p, 1);
      __builtin_prefetch(reinterpret_cast<const Pixel*>(p) + last, 1);
      __builtin_prefetch(t);
      __builtin_prefetch(t + last);
    }
  }
  // A translucent constant colour (the usual fading sprite) takes the four
  // loop without the opaque and zero-alpha tests where the store has it.
  constexpr bool kMidAlphaFour = !Source::kBilinear && Source::kModulate && requires {
    makeStore(dst).template Four<true>(0, mod, mod, mod);
  };
  // The choice of loop is made once for the rectangle, not once a row.
  auto eachRow = [&](auto row) KOVRA_SWTRI_ALWAYS_INLINE {
    unsigned char* p = reinterpret_cast<unsigned char*>(dst);
    const uint32_t* t = texels;
    for (int r = rows; r > 0; --r, p += rowStep, t += stride)
      row(makeStore(reinterpret_cast<Pixel*>(p)), t);
  };
  if constexpr (Source::kBilinear) {
    eachRow([&](const auto& store, const uint32_t* t) KOVRA_SWTRI_ALWAYS_INLINE {
      ForEachFourCentred<K, false>(count, q, dq, t, mod, store);
    });
  } else {
    if constexpr (kMidAlphaFour) {
      if (NearestFour<K>::MidAlpha(mod)) {
        eachRow([&](const auto& store, const uint32_t* t) KOVRA_SWTRI_ALWAYS_INLINE {
          ForEachPair<K, true, true>(count, q, dq, RowTexels<false, 1>(t, t, TapWeights{}), mod,
                                     store);
        });
        return true;
      }
    }
    eachRow([&](const auto& store, const uint32_t* t) KOVRA_SWTRI_ALWAYS_INLINE {
      ForEachPair<K, true>(count, q, dq, RowTexels<false, 1>(t, t, TapWeights{}), mod, store);
    });
  }
  return true;
}

// The rows of ForEachSplitRowOfRectangle once its texel rows are known
// (texels: the first row's first texel, stride from one row's to the
// next's), the colours clamped where kClamp.
template <unsigned K, bool kClamp, class Pixel, class MakeStore, class NextRow, class Span>
KOVRA_SWTRI_INLINE void SplitRowsAlongTexels(Pixel* dst, size_t rowStep, int rows, int count,
                                             SpanAttrs q1, const SpanAttrs& dq1,
                                             const SpanAttrs& dy1, const SpanAttrs& dq2,
                                             NextRow& nextRow, const uint32_t* texels,
                                             int64_t stride, __m128i mod,
                                             const MakeStore& makeStore, const Span& span) {
  constexpr bool kScaled = PairSource<K>::kModulate && !kClamp;
  using Colours = RowColours<kScaled>;
  __m128i first = Colours::Lanes(q1, mod);  // at each row's first pixel
  const __m128i down = Colours::Lanes(dy1, mod);
  const __m128i step1 = Colours::Lanes(dq1, mod), step2 = Colours::Lanes(dq2, mod);
  const int fourEnd = count & ~3;
  unsigned char* row = reinterpret_cast<unsigned char*>(dst);
  for (int k = 0; k < rows; ++k, row += rowStep, texels += stride) {
    const walk::SplitRow r = nextRow();
    const int n1 = r.n1;
    Pixel* const p = reinterpret_cast<Pixel*>(row);
    if (r.q2.u != q1.u || r.q2.v != q1.v) {
      walk::SplitRowBySpans(p, 0, count, q1, dq1, r, dq2, span);
    } else {
      const auto store = makeStore(p);
      auto four = [&](int i, const typename Colours::Four& x) KOVRA_SWTRI_ALWAYS_INLINE {
        DrawRowFour<K, kClamp, kScaled>(
            i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i)), x.c0, x.c1, x.c2,
            x.c3, mod, store);
      };
      Colours x1(first, step1);
      int i = 0;
      for (; i + 4 <= n1; i += 4) {
        four(i, x1.Now());
        x1.Next();
      }
      if (i < fourEnd) {
        Colours x2(Colours::Lanes(walk::AdvanceAttrs(r.q2, dq2, i), mod), step2);
        if (i < n1) {
          // The four across the split.
          four(i, Colours::Mixed(x1.Now(), x2.Now(), n1 - i));
          x2.Next();
          i += 4;
        }
        for (; i < fourEnd; i += 4) {
          four(i, x2.Now());
          x2.Next();
        }
      }
      if (fourEnd < count) walk::SplitRowBySpans(p, fourEnd, count, q1, dq1, r, dq2, span);
    }
    first = _mm_add_epi32(first, down);
    q1 = walk::AdvanceAttrs(q1, dy1, 1);
  }
}

// The rows of a rectangle split between two triangles (an Op's SplitRows,
// see DrawRectangleWith) for a textured member with vertex colours whose
// rows all take the texel-row path (RectangleTexelRows: the texture
// coordinates one function over the rectangle, as an upright sprite at one
// texel per pixel has them): each row's fours along its texel row
// (DrawRowFour), their colours from the first triangle left of the split,
// pixel by pixel from both in the four across it, from the second after it.
// The first triangle's colour lanes are carried from row to row; the
// second's are built from nextRow's q2 where the row needs them. The last one
// to three pixels of a row, and any row whose second triangle's texture
// coordinates are not the first's, go to span(p, n, q, dq) (the Op's Span).
// inRange as SplitRows has it. Returns false, having done nothing (nextRow
// not called), for any other rectangle.
template <unsigned K, class Pixel, class MakeStore, class NextRow, class Span>
KOVRA_SWTRI_INLINE bool ForEachSplitRowOfRectangle(Pixel* dst, size_t rowStep, int rows, int count,
                                                   const SpanAttrs& q1, const SpanAttrs& dq1,
                                                   const SpanAttrs& dy1, const SpanAttrs& dq2,
                                                   bool inRange, NextRow& nextRow,
                                                   const TexelSource& tex, __m128i mod,
                                                   const MakeStore& makeStore, const Span& span) {
  static_assert(PairSource<K>::kGouraud);
  const uint32_t* texels;
  int64_t stride;
  if (dq2.u != dq1.u || dq2.v != dq1.v ||
      !RectangleTexelRows<K>(count, rows, q1, dq1, dy1, tex, texels, stride))
    return false;
  if (inRange)
    SplitRowsAlongTexels<K, false>(dst, rowStep, rows, count, q1, dq1, dy1, dq2, nextRow, texels,
                                   stride, mod, makeStore, span);
  else
    SplitRowsAlongTexels<K, true>(dst, rowStep, rows, count, q1, dq1, dy1, dq2, nextRow, texels,
                                  stride, mod, makeStore, span);
  return true;
}

}  // namespace sse2
#endif

// What every textured member holds: its source stage, the texture and (for
// the vector loops) the constant colour as lanes. Derived supplies SpanVector.
template <unsigned K, class Derived>
class TexOpBase : public KeepsVertices {
 public:
  using Source = TexSource<K>;
  static constexpr bool kColour = Source::kGouraud;
  static constexpr bool kTexture = true;

  TexOpBase(const TextureInfo* tex, const ModulateColor* mod)
      : source_(tex, mod),
        tex_(tex)
#if KOVRA_SWTRI_SSE2
        ,
        mod_(sse2::ModLanes(mod))
#endif
  {
  }

  template <class Pixel>
  KOVRA_SWTRI_INLINE void Span(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
    static_cast<const Derived*>(this)->SpanVector(dst, count, q, dq);
  }

  void Prefetch(const SpanAttrs& q, int count, const SpanAttrs& dq) const {
    tex_.template Prefetch<Source::kBilinear>(q, count, dq);
  }

#if KOVRA_SWTRI_SSE2
  // Every row of a rectangle drawn as one affine function (kRectangleRows)
  // for the members without vertex colours whose rows take the pair loops
  // (Derived::kRows), with the stores Derived::RowStore(p) gives a row at p.
  // (D defers the look at Derived, which is not complete while this base is.)
  template <class Pixel, class D = Derived>
  KOVRA_SWTRI_INLINE bool Rows(Pixel* dst, size_t rowStep, int count, int rows, const SpanAttrs& q,
                               const SpanAttrs& dq, const SpanAttrs& dy) const
      requires(!Source::kGouraud && D::kRows) {
    return sse2::ForEachRowOfRectangle<K>(
        dst, rowStep, count, rows, q, dq, dy, tex_, mod_,
        [](Pixel* p) KOVRA_SWTRI_ALWAYS_INLINE { return Derived::RowStore(p); });
  }

  // The rows of a rectangle split between two triangles (kSplitRows, see
  // DrawRectangleWith) for the members with vertex colours whose rows take
  // the pair loops: along the texel rows of an upright sprite at one texel
  // per pixel where it is one, else span by span.
  template <class Pixel, class NextRow, class D = Derived>
  KOVRA_SWTRI_INLINE void SplitRows(Pixel* dst, size_t rowStep, int rows, int count,
                                    const SpanAttrs& q1, const SpanAttrs& dq1, const SpanAttrs& dy1,
                                    const SpanAttrs& dq2, bool inRange, NextRow& nextRow) const
      requires(Source::kGouraud&& D::kRows) {
    auto span = [this](Pixel* p, int n, const SpanAttrs& q, const SpanAttrs& dq)
                    KOVRA_SWTRI_ALWAYS_INLINE { Span(p, n, q, dq); };
    if (sse2::ForEachSplitRowOfRectangle<K>(
            dst, rowStep, rows, count, q1, dq1, dy1, dq2, inRange, nextRow, tex_, mod_,
            [](Pixel* p) KOVRA_SWTRI_ALWAYS_INLINE { return Derived::RowStore(p); }, span))
      return;
    walk::SplitRowsBySpans(dst, rowStep, rows, count, q1, dq1, dy1, dq2, nextRow, span);
  }
#endif

 protected:
  Source source_;
  TexelSource tex_;
#if KOVRA_SWTRI_SSE2
  __m128i mod_;
#endif
};

// What every untextured member with vertex colours shares: the span loops
// around Derived's pixel stages, DrawPixel (one pixel; the reference) and,
// with SSE2, Four (four pixels at once, from their colours as ColourFour).
// Spans are one row of a triangle, split rows the rows of a rectangle whose
// corner colours are not one affine function; the colour clamp is left out
// where every pixel's colours are known to stay in range.
template <class Derived, class PixelType>
struct GouraudOpBase : KeepsVertices {
  using Pixel = PixelType;
  static constexpr bool kColour = true;
  static constexpr bool kTexture = false;

  GouraudOpBase(const TextureInfo*, const ModulateColor*) {}

  static void SpanScalar(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) {
    for (int i = 0; i < count; ++i) {
      Derived::DrawPixel(dst + i, q);
      StepAttrs(q, dq);
    }
  }

  KOVRA_SWTRI_INLINE static void SpanVector(Pixel* dst, int count, SpanAttrs q,
                                            const SpanAttrs& dq) {
#if KOVRA_SWTRI_SSE2
    sse2::GouraudFours(dst, count, q, dq, sse2::ColourStaysInRange(q, dq, count),
                       typename Derived::Four{},
                       [](Pixel* p, const SpanAttrs& at) { Derived::DrawPixel(p, at); });
#else
    SpanScalar(dst, count, q, dq);
#endif
  }

  KOVRA_SWTRI_INLINE void Span(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
    SpanVector(dst, count, q, dq);
  }

  // The rows of a rectangle split between two triangles (DrawRectangleWith).
  template <class NextRow>
  KOVRA_SWTRI_INLINE static void SplitRows(Pixel* dst, size_t rowStep, int rows, int count,
                                           const SpanAttrs& q1, const SpanAttrs& dq1,
                                           const SpanAttrs& dy1, const SpanAttrs& dq2, bool inRange,
                                           NextRow& nextRow) {
#if KOVRA_SWTRI_SSE2
    sse2::GouraudSplitRows(dst, rowStep, rows, count, q1, dq1, dy1, dq2, inRange, nextRow,
                           typename Derived::Four{},
                           [](Pixel* p, const SpanAttrs& at) { Derived::DrawPixel(p, at); });
#else
    (void)inRange;
    walk::SplitRowsBySpans(dst, rowStep, rows, count, q1, dq1, dy1, dq2, nextRow, SpanScalar);
#endif
  }
};

}  // namespace Kovra::swtri
