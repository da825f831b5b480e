// The source side of the software rasteriser's pixel stage, shared by every
// destination format: the texel fetch (nearest and bilinear), the alpha gate
// of texture blending and the colour stage (constant colour, vertex colours or
// both). The destination stores live with each format (SWTriPixel32.h,
// SWTriPixel16.h).
//
// All per-pixel arithmetic is unsigned 32-bit: products keep their low 32
// bits, shifts are logical, so every scaling truncates.
#pragma once

#include <cstdint>

#include "framework/SWTri.h"

namespace Kovra::swtri {

// Feature bits of a textured member: the low four bits of its table index.
inline constexpr unsigned kFeatureBilinear = 0x1;
inline constexpr unsigned kFeatureModulate = 0x2;
inline constexpr unsigned kFeatureGouraud = 0x4;
inline constexpr unsigned kFeatureTextureAlpha = 0x8;

// Highest interpolated channel value kept: 255 plus the largest fraction.
inline constexpr int32_t kChannelMax = 0xFFFFFF;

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
};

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
                           (t01 & 0xFF0000u) * a01 + (t11 & 0xFF0000u) * a11) >> 8) & 0xFF0000u;
    const uint32_t green = (((t00 & 0xFF00u) * a00 + (t10 & 0xFF00u) * a10 +
                             (t01 & 0xFF00u) * a01 + (t11 & 0xFF00u) * a11) >> 8) & 0xFF00u;
    const uint32_t blue = (((t00 & 0xFFu) * a00 + (t10 & 0xFFu) * a10 + (t01 & 0xFFu) * a01 +
                            (t11 & 0xFFu) * a11) >> 8) & 0xFFu;
    const uint32_t alpha = ((a00 + a10 + a01 + a11) << 24) & 0xFF000000u;
    return alpha | red | green | blue;
}

// Each byte of c times its factor, truncated, kept at its place.
inline uint32_t ScaleChannels(uint32_t c, uint32_t fr, uint32_t fg, uint32_t fb) {
    return ((((c & 0xFF0000u) * fr) >> 8) & 0xFF0000u) | ((((c & 0xFF00u) * fg) >> 8) & 0xFF00u) |
           ((((c & 0xFFu) * fb) >> 8) & 0xFFu);
}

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

}  // namespace Kovra::swtri
