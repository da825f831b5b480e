// Per-pixel work of the draw-triangle variants with 32-bit destinations:
// 8:8:8:8 (the alpha channel is part of the picture, so blends composite with
// the destination's own alpha) and 8:8:8 (the alpha byte is always written as
// 255). Each Op is handed to DrawTriangleWith (SWTriWalk.h); the source side
// (fetch, gate, colour stage) is shared with the 16-bit formats (SWTriSource.h).
//
// The textured members (all but the plain nearest copy) also have an SSE2
// span loop, two pixels at a time and without branches per pixel. It gives
// the same bits as the scalar loop, which stays reachable as SpanScalar.
#pragma once

#include <cstdint>

#include "framework/SWTriSource.h"
#include "framework/SWTriWalk.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#include <emmintrin.h>
#define KOVRA_SWTRI_SSE2 1
#else
#define KOVRA_SWTRI_SSE2 0
#endif

namespace Kovra::swtri {

inline void StepAttrs(SpanAttrs& q, const SpanAttrs& dq) {
    q.a = WrapAdd(q.a, dq.a);
    q.r = WrapAdd(q.r, dq.r);
    q.g = WrapAdd(q.g, dq.g);
    q.b = WrapAdd(q.b, dq.b);
    q.u = WrapAdd(q.u, dq.u);
    q.v = WrapAdd(q.v, dq.v);
}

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
        red = ((inv * dR + tR) / l) & 0xFF0000u;
        green = ((inv * dG + tG) / l) & 0xFF00u;
        blue = ((inv * dB + tB) / l) & 0xFFu;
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
// SSE2 span loop of the textured members. Two pixels per step, each as four
// 16-bit lanes in the order blue, green, red, alpha. Every product and shift
// of the scalar code is taken per channel here; the values are the same
// because no channel product of the scalar code reaches the next channel.

#if KOVRA_SWTRI_SSE2
namespace sse2 {

inline __m128i Pair(uint32_t p0, uint32_t p1) {
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(
                                 (static_cast<uint64_t>(p1) << 32) | p0)),
                             _mm_setzero_si128());
}

// Lane 3 of each pixel (alpha) spread over its four lanes.
inline __m128i SpreadAlpha(__m128i x) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF);
}

inline __m128i MaskAlphaLanes() { return _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0); }

// The filtered word of one sample (FetchBilinear, lane by lane) in lanes 0-3.
// Each tap row is one pair of neighbouring texels: the upper pair t00, t10 and
// the lower pair t01, t11, loaded with one 64-bit read each when all four taps
// lie inside the texture.
inline __m128i FilterOne(const TexelSource& tex, uint32_t us, uint32_t vs) {
    const __m128i zero = _mm_setzero_si128();
    const uint32_t col = static_cast<uint32_t>(static_cast<int32_t>(us) >> 16);
    const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(vs) >> 16);
    const uint32_t base = row * tex.width + col;
    __m128i upper, lower;
    if (base < tex.limit && tex.limit - base > tex.width + 1) {
        const uint32_t* p = tex.texels + base;
        upper = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        lower = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + tex.width)), zero);
    } else {
        upper = Pair(tex.At(base), tex.At(base + 1));
        lower = Pair(tex.At(base + tex.width), tex.At(base + tex.width + 1));
    }
    // Odd fractions; 0x10000 - f stays within 16 bits.
    const uint32_t fu = (us & 0xFFFEu) + 1;
    const uint32_t fv = (vs & 0xFFFEu) + 1;
    // x: (0x10000 - fu) in lanes 0-3, fu in lanes 4-7.
    __m128i x = _mm_cvtsi32_si128(static_cast<int>((fu << 16) | (0x10000u - fu)));
    x = _mm_unpacklo_epi16(x, x);
    x = _mm_unpacklo_epi32(x, x);
    const __m128i y = _mm_cvtsi32_si128(static_cast<int>((fv << 16) | (0x10000u - fv)));
    __m128i y0 = _mm_shufflelo_epi16(y, 0x00);
    y0 = _mm_unpacklo_epi64(y0, y0);
    __m128i y1 = _mm_shufflelo_epi16(y, 0x55);
    y1 = _mm_unpacklo_epi64(y1, y1);
    const __m128i wUpper = _mm_mulhi_epu16(x, y0);  // w00 | w10
    const __m128i wLower = _mm_mulhi_epu16(x, y1);  // w01 | w11
    const __m128i aUpper = _mm_mulhi_epu16(SpreadAlpha(upper), wUpper);
    const __m128i aLower = _mm_mulhi_epu16(SpreadAlpha(lower), wLower);
    // Sums of channel times alpha weight stay below 65536.
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(upper, aUpper), _mm_mullo_epi16(lower, aLower));
    sum = _mm_add_epi16(sum, _mm_unpackhi_epi64(sum, sum));
    __m128i alpha = _mm_add_epi16(aUpper, aLower);
    alpha = _mm_add_epi16(alpha, _mm_unpackhi_epi64(alpha, alpha));
    alpha = _mm_and_si128(alpha, _mm_set1_epi16(0xFF));
    const __m128i ma = MaskAlphaLanes();
    return _mm_or_si128(_mm_andnot_si128(ma, _mm_srli_epi16(sum, 8)), _mm_and_si128(ma, alpha));
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Factor lanes of one pixel: blue, green, red, alpha.
inline uint64_t FactorLanes(uint32_t fa, uint32_t fr, uint32_t fg, uint32_t fb) {
    return static_cast<uint64_t>(fb) | (static_cast<uint64_t>(fg) << 16) |
           (static_cast<uint64_t>(fr) << 32) | (static_cast<uint64_t>(fa) << 48);
}

// A straight colour weighted by its alpha, channel by channel.
inline __m128i Weight(__m128i c, __m128i a) { return _mm_srli_epi16(_mm_mullo_epi16(c, a), 8); }

// 8:8:8 store of two pixels (Store888); skip marks the pixels left as they were.
template <bool kPremultiplied>
inline __m128i Store888Pair(__m128i d, __m128i a, __m128i c, __m128i skip) {
    const __m128i w = _mm_sub_epi16(_mm_set1_epi16(255), a);
    const __m128i source = kPremultiplied ? c : Weight(c, a);
    const __m128i blended = _mm_add_epi16(source, _mm_srli_epi16(_mm_mullo_epi16(d, w), 8));
    const __m128i opaque = _mm_cmpgt_epi16(a, _mm_set1_epi16(kOpaqueAlpha - 1));
    const __m128i ma = MaskAlphaLanes();
    __m128i r = Select(opaque, c, blended);
    r = _mm_or_si128(_mm_andnot_si128(ma, r), _mm_and_si128(ma, _mm_set1_epi16(0xFF)));
    return Select(skip, d, r);
}

// 8:8:8:8 store of two pixels (Store8888). The division by l is done in
// single precision: the dividend stays below 65536 and l is at most 256, so
// the truncated quotient is the exact integer quotient.
template <bool kPremultiplied>
inline __m128i Store8888Pair(__m128i d, __m128i s, __m128i c, __m128i skip) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ma = MaskAlphaLanes();
    const __m128i c256 = _mm_set1_epi16(256);
    const __m128i da = SpreadAlpha(d);
    const __m128i dp = _mm_srli_epi16(_mm_mullo_epi16(d, da), 8);
    const __m128i inv = _mm_sub_epi16(c256, s);
    const __m128i ida = _mm_sub_epi16(c256, da);
    // (inv * ida) >> 8 may need 17 bits before the shift.
    const __m128i prod = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epu16(inv, ida), 8),
                                      _mm_srli_epi16(_mm_mullo_epi16(inv, ida), 8));
    const __m128i l = _mm_sub_epi16(c256, prod);
    const __m128i lZero = _mm_cmpeq_epi16(l, zero);
    const __m128i divisor = _mm_or_si128(l, _mm_and_si128(lZero, _mm_set1_epi16(1)));
    const __m128i source = kPremultiplied ? c : Weight(c, s);
    const __m128i n = _mm_add_epi16(_mm_mullo_epi16(inv, dp), _mm_slli_epi16(source, 8));
    __m128i quot;
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(l, c256)) == 0xFFFF) {
        // Both over opaque pixels (the usual case): l = 256 is a shift.
        quot = _mm_srli_epi16(n, 8);
    } else {
        const __m128 q0 = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(n, zero)),
                                     _mm_cvtepi32_ps(_mm_unpacklo_epi16(divisor, zero)));
        const __m128 q1 = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(n, zero)),
                                     _mm_cvtepi32_ps(_mm_unpackhi_epi16(divisor, zero)));
        const __m128i byte = _mm_set1_epi32(0xFF);
        quot = _mm_packs_epi32(_mm_and_si128(_mm_cvttps_epi32(q0), byte),
                               _mm_and_si128(_mm_cvttps_epi32(q1), byte));
    }
    const __m128i lm1 = _mm_and_si128(_mm_sub_epi16(l, _mm_set1_epi16(1)), _mm_set1_epi16(0xFF));
    __m128i blended = _mm_or_si128(_mm_andnot_si128(ma, quot), _mm_and_si128(ma, lm1));
    blended = _mm_andnot_si128(lZero, blended);
    const __m128i opaque = _mm_cmpgt_epi16(s, _mm_set1_epi16(kOpaqueAlpha - 1));
    const __m128i solid = _mm_or_si128(_mm_andnot_si128(ma, c), _mm_and_si128(ma, _mm_set1_epi16(0xFF)));
    return Select(skip, d, Select(opaque, solid, blended));
}

// Textured member K over a span, two pixels at a time; an odd last pixel goes
// through the scalar pixel function. A pixel the member leaves alone is
// written back with the value it had.
template <unsigned K, bool k8888, class Scalar>
inline void TexSpan(uint32_t* dst, int count, SpanAttrs q, const SpanAttrs& dq,
                    const TexelSource& tex, const uint32_t (&mod)[4], const Scalar& scalarPixel) {
    constexpr bool kBilinear = (K & kFeatureBilinear) != 0;
    constexpr bool kModulate = (K & kFeatureModulate) != 0;
    constexpr bool kGouraud = (K & kFeatureGouraud) != 0;
    constexpr bool kTextureAlpha = (K & kFeatureTextureAlpha) != 0;
    constexpr bool kFactors = kModulate || kGouraud;
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);

    auto factors = [&](const SpanAttrs& p) -> uint64_t {
        if constexpr (kGouraud && kModulate) {
            return FactorLanes((mod[0] * ClampChannel(p.a)) >> 24, (mod[1] * ClampChannel(p.r)) >> 24,
                               (mod[2] * ClampChannel(p.g)) >> 24, (mod[3] * ClampChannel(p.b)) >> 24);
        } else if constexpr (kGouraud) {
            return FactorLanes(ClampChannel(p.a) >> 16, ClampChannel(p.r) >> 16,
                               ClampChannel(p.g) >> 16, ClampChannel(p.b) >> 16);
        } else {
            return FactorLanes(mod[0], mod[1], mod[2], mod[3]);
        }
    };

    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const SpanAttrs q0 = q;
        StepAttrs(q, dq);
        const SpanAttrs q1 = q;
        StepAttrs(q, dq);
        __m128i t;
        if constexpr (kBilinear)
            t = _mm_unpacklo_epi64(
                FilterOne(tex, static_cast<uint32_t>(q0.u) - 0x8000u, static_cast<uint32_t>(q0.v) - 0x8000u),
                FilterOne(tex, static_cast<uint32_t>(q1.u) - 0x8000u, static_cast<uint32_t>(q1.v) - 0x8000u));
        else
            t = Pair(FetchNearest(tex, q0.u, q0.v), FetchNearest(tex, q1.u, q1.v));

        __m128i alpha = c255;
        __m128i skip = zero;
        if constexpr (kTextureAlpha) {
            alpha = SpreadAlpha(t);
            skip = _mm_cmplt_epi16(alpha, _mm_set1_epi16(kSkipAlpha + 1));
        }
        __m128i a, c;
        if constexpr (kFactors) {
            const __m128i f = _mm_set_epi64x(static_cast<long long>(factors(q1)),
                                             static_cast<long long>(factors(q0)));
            const __m128i fa = SpreadAlpha(f);
            a = _mm_srli_epi16(_mm_mullo_epi16(alpha, fa), 8);
            c = _mm_srli_epi16(_mm_mullo_epi16(t, f), 8);
            if constexpr (kBilinear) c = _mm_srli_epi16(_mm_mullo_epi16(c, fa), 8);
            c = _mm_andnot_si128(MaskAlphaLanes(), c);
        } else {
            a = alpha;
            c = t;
        }

        const __m128i d = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i)), zero);
        __m128i r;
        if constexpr (k8888)
            r = Store8888Pair<kBilinear>(d, a, c, skip);
        else
            r = Store888Pair<kBilinear>(d, a, c, skip);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(r, r));
    }
    if (i < count) scalarPixel(dst + i, q);
}

}  // namespace sse2
#endif

// ---------------------------------------------------------------------------
// Textured members.

// 8:8:8 destination, K = table index & 15 (0..15). K 0 and 1 also serve the
// opaque-copy entries of the 8:8:8:8 group.
template <unsigned K>
struct TexOp888 {
    using Pixel = uint32_t;
    using Source = TexSource<K>;
    static constexpr bool kColour = Source::kGouraud;
    static constexpr bool kTexture = true;
    static constexpr bool kPremultiplied = Source::kBilinear;
    // The plain nearest copy is a load and a store: it stays scalar.
    static constexpr bool kVector = K != 0;

    static void Prepare(FixedVertex (&)[3], const ModulateColor*) {}

    TexOp888(const TextureInfo* tex, const ModulateColor* mod) : source_(tex, mod), tex_(tex) {
        mod_[0] = mod ? ClampColourByte(mod->alpha) : 255;
        mod_[1] = mod ? ClampColourByte(mod->red) : 255;
        mod_[2] = mod ? ClampColourByte(mod->green) : 255;
        mod_[3] = mod ? ClampColourByte(mod->blue) : 255;
    }

    void Pixel1(Pixel* dst, const SpanAttrs& q) const {
        uint32_t a, c;
        if (source_.Shade(q, a, c)) *dst = Store888<kPremultiplied>(*dst, a, c);
    }

    void SpanScalar(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
        for (int i = 0; i < count; ++i) {
            Pixel1(dst + i, q);
            StepAttrs(q, dq);
        }
    }

    void SpanVector(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
#if KOVRA_SWTRI_SSE2
        if constexpr (kVector) {
            sse2::TexSpan<K, false>(dst, count, q, dq, tex_, mod_,
                                         [this](Pixel* p, const SpanAttrs& at) { Pixel1(p, at); });
            return;
        }
#endif
        SpanScalar(dst, count, q, dq);
    }

    void Span(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
        SpanVector(dst, count, q, dq);
    }

private:
    Source source_;
    TexelSource tex_;
    uint32_t mod_[4];
};

// 8:8:8:8 destination, K = table index & 15 (2..15; entries 0x10 and 0x11
// hold TexOp888<0> and <1>).
template <unsigned K>
struct TexOp8888 {
    using Pixel = uint32_t;
    using Source = TexSource<K>;
    static constexpr bool kColour = Source::kGouraud;
    static constexpr bool kTexture = true;
    static constexpr bool kPremultiplied = Source::kBilinear;
    static constexpr bool kVector = true;

    static void Prepare(FixedVertex (&)[3], const ModulateColor*) {}

    TexOp8888(const TextureInfo* tex, const ModulateColor* mod) : source_(tex, mod), tex_(tex) {
        mod_[0] = mod ? ClampColourByte(mod->alpha) : 255;
        mod_[1] = mod ? ClampColourByte(mod->red) : 255;
        mod_[2] = mod ? ClampColourByte(mod->green) : 255;
        mod_[3] = mod ? ClampColourByte(mod->blue) : 255;
    }

    void Pixel1(Pixel* dst, const SpanAttrs& q) const {
        uint32_t s, c;
        if (source_.Shade(q, s, c)) *dst = Store8888<kPremultiplied>(*dst, s, c);
    }

    void SpanScalar(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
        for (int i = 0; i < count; ++i) {
            Pixel1(dst + i, q);
            StepAttrs(q, dq);
        }
    }

    void SpanVector(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
#if KOVRA_SWTRI_SSE2
        if constexpr (kVector) {
            sse2::TexSpan<K, true>(dst, count, q, dq, tex_, mod_,
                                        [this](Pixel* p, const SpanAttrs& at) { Pixel1(p, at); });
            return;
        }
#endif
        SpanScalar(dst, count, q, dq);
    }

    void Span(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
        SpanVector(dst, count, q, dq);
    }

private:
    Source source_;
    TexelSource tex_;
    uint32_t mod_[4];
};

// ---------------------------------------------------------------------------
// Untextured members with vertex colours. They gate on the interpolated alpha
// in 16.16: above 240.0 opaque, above 8.0 blended, else left as it was.

inline constexpr uint32_t kGouraudOpaque = 0xF00000;
inline constexpr uint32_t kGouraudSkip = 0x80000;

inline uint32_t GouraudOpaqueWord(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | (r & 0xFF0000u) | ((g >> 8) & 0xFF00u) | ((b >> 16) & 0xFFu);
}

struct GouraudOp8888 {
    using Pixel = uint32_t;
    static constexpr bool kColour = true;
    static constexpr bool kTexture = false;

    static void Prepare(FixedVertex (&)[3], const ModulateColor*) {}
    GouraudOp8888(const TextureInfo*, const ModulateColor*) {}

    static void Pixel1(Pixel* dst, const SpanAttrs& q) {
        const uint32_t a = ClampChannel(q.a);
        const uint32_t r = ClampChannel(q.r);
        const uint32_t g = ClampChannel(q.g);
        const uint32_t b = ClampChannel(q.b);
        if (a > kGouraudOpaque) {
            *dst = GouraudOpaqueWord(r, g, b);
        } else if (a > kGouraudSkip) {
            const uint32_t s = a >> 16;
            *dst = Composite8888(*dst, s, (r * s) & 0xFF000000u, ((g >> 8) * s) & 0xFF0000u,
                                 ((b >> 16) * s) & 0xFF00u);
        }
    }

    void Span(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
        for (int i = 0; i < count; ++i) {
            Pixel1(dst + i, q);
            StepAttrs(q, dq);
        }
    }
};

struct GouraudOp888 {
    using Pixel = uint32_t;
    static constexpr bool kColour = true;
    static constexpr bool kTexture = false;

    static void Prepare(FixedVertex (&)[3], const ModulateColor*) {}
    GouraudOp888(const TextureInfo*, const ModulateColor*) {}

    static void Pixel1(Pixel* dst, const SpanAttrs& q) {
        const uint32_t a = ClampChannel(q.a);
        const uint32_t r = ClampChannel(q.r);
        const uint32_t g = ClampChannel(q.g);
        const uint32_t b = ClampChannel(q.b);
        if (a > kGouraudOpaque) {
            *dst = GouraudOpaqueWord(r, g, b);
        } else if (a > kGouraudSkip) {
            // Weights s and 255 - s; the destination's alpha is not kept.
            const uint32_t s = a >> 16;
            const uint32_t d = *dst;
            const uint32_t srb = ((((r & 0xFF0000u) | (b >> 16)) * s) >> 8) & 0xFF00FFu;
            const uint32_t sg = (((g & 0xFF0000u) * s) >> 16) & 0xFF00u;
            const uint32_t drb = (((d & 0xFF00FFu) * (255 - s)) >> 8) & 0xFF00FFu;
            const uint32_t dg = (((d & 0xFF00u) * (255 - s)) >> 8) & 0xFF00u;
            *dst = ((srb | sg) + (drb | dg)) | 0xFF000000u;
        }
    }

    void Span(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
        for (int i = 0; i < count; ++i) {
            Pixel1(dst + i, q);
            StepAttrs(q, dq);
        }
    }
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
