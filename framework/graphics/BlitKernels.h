// The row kernels of the memory image's normal blit, each in a plain form
// and a vector form that gives the same bits. The blit calls the vector form;
// on x86-64 it is SSE2 code, elsewhere it is the plain form. Both are
// visible here so that a test can hold one against the other.
//
// Every kernel reads n source ARGB pixels from src left to right and writes
// the destination from dst onwards, stepping by dstStep (+1, or -1 for a
// mirrored blit, when dst points at the row's rightmost pixel).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kovra::BlitKernels {

// A translucent run of the run-length path (opaque destination, no tint):
// each pixel is blended with its own source alpha a as
// (d * (256 - a) + s * a) >> 8 for red and green, ((d * (256 - a)) >> 8) +
// ((s * a) >> 8) for blue, and made opaque.
void BlendRunScalar(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n);
void BlendRunVector(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n);

// The per-pixel path without tint: the over operator with destination alpha
// and the source alpha as the effective alpha; a source alpha of 0 leaves
// the destination pixel unchanged.
void OverRowScalar(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n);
void OverRowVector(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n);

// A tint's channels, each 0..255.
struct RowTint {
  uint32_t r, g, b, a;
};

// The per-pixel path with a tint other than opaque white: the over operator
// with the source alpha scaled by the tint's alpha (a * tint.a / 255) as the
// effective alpha, and the source channels scaled by the tint's. A grey tint
// (r = g = b, white with an alpha among them) rounds red and blue after
// scaling the channel, a colour tint after weighting it; an effective alpha
// of 0 leaves the destination pixel unchanged.
void TintOverRowScalar(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n,
                       const RowTint& tint);
void TintOverRowVector(uint32_t* dst, ptrdiff_t dstStep, const uint32_t* src, size_t n,
                       const RowTint& tint);

}  // namespace Kovra::BlitKernels
