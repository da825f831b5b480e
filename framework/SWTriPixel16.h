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
// are logical.
#pragma once

#include <cstdint>

#include "framework/SWTri.h"
#include "framework/SWTriSource.h"
#include "framework/SWTriWalk.h"

namespace Kovra::swtri {

// 16-bit pixel layouts. Pack turns a colour word (red 16-23, green 8-15, blue
// 0-7; bits 24-31 ignored) into a pixel; kRedBlue and kGreen are the field
// masks the destination is split with for the blend, red and blue sharing
// one product because a 5-bit weight keeps their products apart.
struct Layout565 {
    static constexpr uint32_t kRedBlue = 0xF81Fu;
    static constexpr uint32_t kGreen = 0x07E0u;
    static constexpr uint32_t Pack(uint32_t c) {
        return ((c >> 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 3) & 0x001Fu);
    }
};

struct Layout555 {
    static constexpr uint32_t kRedBlue = 0x7C1Fu;
    static constexpr uint32_t kGreen = 0x03E0u;
    static constexpr uint32_t Pack(uint32_t c) {
        return ((c >> 9) & 0x7C00u) | ((c >> 6) & 0x03E0u) | ((c >> 3) & 0x001Fu);
    }
};

// Each field of d times w / 32, truncated. The masks also drop bit 15 of a
// 5:5:5 pixel.
template <class L>
constexpr uint32_t ScaleDest16(uint32_t d, uint32_t w) {
    return ((((d & L::kRedBlue) * w) >> 5) & L::kRedBlue) | ((((d & L::kGreen) * w) >> 5) & L::kGreen);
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

// Textured member K (K = table index & 15) on layout L.
template <class L, unsigned K>
struct TexOp16 {
    using Pixel = uint16_t;
    using Source = TexSource<K>;
    static constexpr bool kColour = Source::kGouraud;
    static constexpr bool kTexture = true;

    static void Prepare(FixedVertex (&)[3], const ModulateColor*) {}

    TexOp16(const TextureInfo* tex, const ModulateColor* mod)
        : source_(tex, mod),
          tex_(tex)
#if KOVRA_SWTRI_SSE2
          , mod_(sse2::ModLanes(mod))
#endif
    {
    }

    // One pixel with the attributes q; a skipped pixel is neither read nor written.
    void DrawPixel(uint16_t* p, const SpanAttrs& q) const {
        uint32_t a, c;
        if (source_.Shade(q, a, c)) Store16<L, Source::kBilinear>(p, a, c);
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
    template <bool kClamp>
    void SpanPairs(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
        using Pair = sse2::PairSource<K>;
        __m128i col0 = _mm_setzero_si128(), col1 = col0, colStep = col0;
        if constexpr (Source::kGouraud) {
            const __m128i step = sse2::ColourLanes(dq);
            col0 = sse2::ColourLanes(q);
            col1 = _mm_add_epi32(col0, step);
            colStep = _mm_add_epi32(step, step);
        }
        int i = 0;
        for (; i + 2 <= count; i += 2) {
            const SpanAttrs q0 = q;
            Step(q, dq);
            const SpanAttrs q1 = q;
            Step(q, dq);
            __m128i a, c, skip;
            Pair::template Shade<kClamp>(tex_, mod_, q0, q1, col0, col1, a, c, skip);
            if constexpr (Source::kGouraud) {
                col0 = _mm_add_epi32(col0, colStep);
                col1 = _mm_add_epi32(col1, colStep);
            }
            const int skipBits = _mm_movemask_epi8(skip);
            const uint64_t words = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(c, c)));
            if ((skipBits & 0xFF) == 0) {
                Store16<L, Source::kBilinear>(dst + i, static_cast<uint32_t>(_mm_extract_epi16(a, 3)),
                                               static_cast<uint32_t>(words));
            }
            if ((skipBits & 0xFF00) == 0) {
                Store16<L, Source::kBilinear>(dst + i + 1, static_cast<uint32_t>(_mm_extract_epi16(a, 7)),
                                               static_cast<uint32_t>(words >> 32));
            }
        }
        if (i < count) DrawPixel(dst + i, q);
    }
#endif

    // The bilinear and Gouraud members take their source stage from the SSE2
    // pair (the filter and the factors are most of their work) and store each
    // pixel with the scalar Store16; the others are cheap enough as they are.
    void SpanVector(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
#if KOVRA_SWTRI_SSE2
        if constexpr (Source::kBilinear || Source::kGouraud) {
            if (Source::kGouraud && sse2::ColourStaysInRange(q, dq, count))
                SpanPairs<false>(dst, count, q, dq);
            else
                SpanPairs<true>(dst, count, q, dq);
            return;
        }
#endif
        SpanScalar(dst, count, q, dq);
    }

    void Span(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
        SpanVector(dst, count, q, dq);
    }

    void Prefetch(const SpanAttrs& q, int count, const SpanAttrs& dq) const { tex_.Prefetch(q, count, dq); }

private:
    Source source_;
    TexelSource tex_;
#if KOVRA_SWTRI_SSE2
    __m128i mod_;
#endif
};

// Untextured member with vertex colours on layout L; kModulated multiplies the
// walker's copies of the vertex colours by the constant colour first.
template <class L, bool kModulated>
struct GouraudOp16 {
    using Pixel = uint16_t;
    static constexpr bool kColour = true;
    static constexpr bool kTexture = false;

    static void Prepare(FixedVertex (&copy)[3], const ModulateColor* mod) {
        if constexpr (kModulated) ModulateVertexColours(copy, mod);
    }

    GouraudOp16(const TextureInfo*, const ModulateColor*) {}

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

    void Span(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
        for (int i = 0; i < count; ++i) {
            DrawPixel(dst + i, q);
            q.a = WrapAdd(q.a, dq.a);
            q.r = WrapAdd(q.r, dq.r);
            q.g = WrapAdd(q.g, dq.g);
            q.b = WrapAdd(q.b, dq.b);
        }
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

struct GouraudOp565 : GouraudOp16<Layout565, false> {
    using GouraudOp16::GouraudOp16;
};
struct GouraudModulatedOp565 : GouraudOp16<Layout565, true> {
    using GouraudOp16::GouraudOp16;
};
struct GouraudOp555 : GouraudOp16<Layout555, false> {
    using GouraudOp16::GouraudOp16;
};
struct GouraudModulatedOp555 : GouraudOp16<Layout555, true> {
    using GouraudOp16::GouraudOp16;
};

}  // namespace Kovra::swtri
