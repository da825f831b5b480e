// The one edge walker behind every draw-triangle variant. A variant is
// DrawTriangleWith<Op>: the walker sorts the vertices, walks the long edge and
// the two short edges row by row in 16.16 fixed point and hands each span to
// the Op, which does the per-pixel work with no feature tests of its own.
//
// Fill convention: row r is drawn when ceil(top y) <= r < ceil(bottom y);
// column c when ceil(left edge) <= c < ceil(right edge). Shared edges are thus
// drawn once. Rows and spans are also cut to the clip rectangle on every row,
// before the attributes are stepped to the first pixel, so that a garbled slope
// of a sliver can never write outside it.
//
// An Op provides:
//   using Pixel = uint32_t or uint16_t;
//   static constexpr bool kColour;   // interpolate a, r, g, b
//   static constexpr bool kTexture;  // interpolate u, v
//   static void Prepare(FixedVertex (&copy)[3], const ModulateColor* mod);
//       per triangle, on the walker's own copies of the vertices
//   Op(const TextureInfo* tex, const ModulateColor* mod);
//   void Span(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const;
//       count >= 1 pixels; q is stepped by dq after each pixel (wrapping adds)
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/swtri/SWTri.h"

namespace Kovra::swtri {

// Attribute values at the current pixel, 16.16.
struct SpanAttrs {
  int32_t a, r, g, b, u, v;
};

// 32-bit addition with wrap-around, as the fixed-point walk expects.
inline int32_t WrapAdd(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
}

namespace walk {

// Product of two 64-bit values keeping the low 64 bits (wrapping instead of
// undefined overflow), then an arithmetic shift right.
inline int64_t MulShift(int64_t x, int64_t y, int shift) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y)) >> shift;
}

inline int32_t Low32(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(x)); }

inline int64_t CeilRow(int32_t y) { return (static_cast<int64_t>(y) + 0xFFFF) >> 16; }

inline int64_t Ceil16(int32_t x) {
  return (static_cast<int64_t>(x) + 0xFFFF) & ~static_cast<int64_t>(0xFFFF);
}

// 2^48 / d: the reciprocal of a 16.16 distance in 32.32 form. d is never 0.
inline int64_t Recip(int64_t d) { return (static_cast<int64_t>(1) << 48) / d; }

// Change of q per unit of d, 16.16.
inline int32_t Slope(int64_t dq, int64_t d) { return Low32(MulShift(dq, Recip(d), 32)); }

inline int32_t Attr(const FixedVertex& p, int i) {
  switch (i) {
    case 0:
      return p.a;
    case 1:
      return p.r;
    case 2:
      return p.g;
    case 3:
      return p.b;
    case 4:
      return p.u;
    default:
      return p.v;
  }
}

template <class Op>
constexpr bool Uses(int i) {
  return i < 4 ? Op::kColour : Op::kTexture;
}

// x advanced by k steps with 32-bit wrap-around, exactly as k single steps.
inline int32_t Advance(int32_t x, int32_t step, int64_t k) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) +
                              static_cast<uint32_t>(step) * static_cast<uint32_t>(k));
}

}  // namespace walk

template <class Op>
void DrawTriangleWith(const FixedVertex* v, void* destPixels, uint32_t destPitch,
                      const TextureInfo* tex, const ModulateColor* mod, const RasterClip* clip) {
  using Pixel = typename Op::Pixel;
  using walk::Advance;
  using walk::Ceil16;
  using walk::CeilRow;
  using walk::Low32;
  using walk::MulShift;
  using walk::Slope;
  constexpr int kAttrs = 6;

  if (v == nullptr || destPixels == nullptr || clip == nullptr) return;
  if (clip->left >= clip->right || clip->top >= clip->bottom) return;

  // The variant works on its own copies: the caller's vertices serve the
  // next triangle of a fan unchanged.
  FixedVertex copy[3] = {v[0], v[1], v[2]};
  Op::Prepare(copy, mod);

  const FixedVertex* A = &copy[0];
  const FixedVertex* B = &copy[1];
  const FixedVertex* C = &copy[2];
  auto swap = [](const FixedVertex*& p, const FixedVertex*& q) {
    const FixedVertex* t = p;
    p = q;
    q = t;
  };
  if (A->y > B->y) swap(A, B);
  if (B->y > C->y) swap(B, C);
  if (A->y > B->y) swap(A, B);

  const int64_t yTop = CeilRow(A->y);
  const int64_t yBottom = CeilRow(C->y);
  if (yTop >= yBottom) return;
  const int64_t yMiddle = CeilRow(B->y);

  // Long edge A -> C.
  const int64_t dyLong = static_cast<int64_t>(C->y) - A->y;
  const int32_t stepLongX = Slope(static_cast<int64_t>(C->x) - A->x, dyLong);
  int32_t stepLong[kAttrs] = {};
  for (int i = 0; i < kAttrs; ++i) {
    if (walk::Uses<Op>(i)) {
      stepLong[i] = Slope(static_cast<int64_t>(walk::Attr(*C, i)) - walk::Attr(*A, i), dyLong);
    }
  }

  // Where the long edge passes the middle vertex's height decides its side.
  const int64_t dyMid = static_cast<int64_t>(B->y) - A->y;
  const int32_t xSplit = Low32(A->x + MulShift(dyMid, stepLongX, 16));
  if (xSplit == B->x) return;
  const bool longIsLeft = xSplit < B->x;

  // Horizontal gradients, constant over the triangle.
  int32_t stepX[kAttrs] = {};
  {
    const int64_t recipX = walk::Recip(static_cast<int64_t>(B->x) - xSplit);
    for (int i = 0; i < kAttrs; ++i) {
      if (walk::Uses<Op>(i)) {
        const int64_t qSplit = walk::Attr(*A, i) + MulShift(dyMid, stepLong[i], 16);
        stepX[i] = Low32(MulShift(walk::Attr(*B, i) - qSplit, recipX, 32));
      }
    }
  }

  // Start on the long edge at the first row.
  const int64_t yPre = yTop * 65536 - A->y;
  int32_t xLong = Low32(A->x + MulShift(stepLongX, yPre, 16));
  int32_t qLong[kAttrs] = {};
  for (int i = 0; i < kAttrs; ++i) {
    if (walk::Uses<Op>(i)) qLong[i] = Low32(walk::Attr(*A, i) + MulShift(stepLong[i], yPre, 16));
  }

  const size_t rowStep = (destPitch / sizeof(Pixel)) * sizeof(Pixel);
  unsigned char* const base = static_cast<unsigned char*>(destPixels);
  const Op op(tex, mod);
  SpanAttrs dq{stepX[0], stepX[1], stepX[2], stepX[3], stepX[4], stepX[5]};

  // Change of u, v from one row to the next at a fixed column.
  const int32_t rowDeltaU = Low32(stepLong[4] - MulShift(stepX[4], stepLongX, 16));
  const int32_t rowDeltaV = Low32(stepLong[5] - MulShift(stepX[5], stepLongX, 16));

  auto advanceLong = [&](int64_t k) {
    xLong = Advance(xLong, stepLongX, k);
    for (int i = 0; i < kAttrs; ++i) {
      if (walk::Uses<Op>(i)) qLong[i] = Advance(qLong[i], stepLong[i], k);
    }
  };

  // Rows [from, to) of one half; xShort is the short edge's x at row from.
  auto drawHalf = [&](int64_t from, int64_t to, int32_t xShort, int32_t stepShort) {
    const int64_t first = from > clip->top ? from : clip->top;
    const int64_t last = to < clip->bottom ? to : clip->bottom;
    if (first >= last) {
      advanceLong(to - from);
      return;
    }
    advanceLong(first - from);
    xShort = Advance(xShort, stepShort, first - from);
    for (int64_t row = first; row < last; ++row) {
      int64_t xLeft = longIsLeft ? Ceil16(xLong) : Ceil16(xShort);
      int64_t xRight = longIsLeft ? Ceil16(xShort) : Ceil16(xLong);
      int64_t c0 = xLeft >> 16;
      int64_t c1 = xRight >> 16;
      if (c0 < clip->left) c0 = clip->left;
      if (c1 > clip->right) c1 = clip->right;
      if (c1 > c0) {
        // Attributes are measured from the long edge, at the first
        // pixel actually drawn.
        const int64_t xPre = c0 * 65536 - xLong;
        int32_t q[kAttrs] = {};
        for (int i = 0; i < kAttrs; ++i) {
          if (walk::Uses<Op>(i)) q[i] = Low32(qLong[i] + MulShift(stepX[i], xPre, 16));
        }
        Pixel* dst = reinterpret_cast<Pixel*>(base + static_cast<ptrdiff_t>(row) *
                                                         static_cast<ptrdiff_t>(rowStep)) +
                     c0;
        // The next row lies a pitch away, beyond what the hardware
        // fetches ahead on its own: ask for its ends while this row
        // is drawn (small triangles spend most of their time waiting
        // for the destination otherwise).
        if (row + 1 < last) {
          const Pixel* next =
              reinterpret_cast<const Pixel*>(reinterpret_cast<const unsigned char*>(dst) + rowStep);
          __builtin_prefetch(next, 1);
          __builtin_prefetch(next + (c1 - c0 - 1), 1);
          if constexpr (requires { op.Prefetch(SpanAttrs{}, 0, dq); }) {
            // The texels of the next row's span, taken at this
            // row's columns: near enough for the cache.
            op.Prefetch(SpanAttrs{0, 0, 0, 0, WrapAdd(q[4], rowDeltaU), WrapAdd(q[5], rowDeltaV)},
                        static_cast<int>(c1 - c0), dq);
          }
        }
        op.Span(dst, static_cast<int>(c1 - c0), SpanAttrs{q[0], q[1], q[2], q[3], q[4], q[5]}, dq);
      }
      advanceLong(1);
      xShort = WrapAdd(xShort, stepShort);
    }
    advanceLong(to - last);
  };

  if (yMiddle > yTop) {
    const int32_t stepShort = Slope(static_cast<int64_t>(B->x) - A->x, dyMid);
    const int32_t xShort = Low32(A->x + MulShift(stepShort, yPre, 16));
    drawHalf(yTop, yMiddle, xShort, stepShort);
  }
  if (yBottom > yMiddle) {
    const int32_t stepShort =
        Slope(static_cast<int64_t>(C->x) - B->x, static_cast<int64_t>(C->y) - B->y);
    const int32_t xShort = Low32(B->x + MulShift(stepShort, yMiddle * 65536 - B->y, 16));
    drawHalf(yMiddle, yBottom, xShort, stepShort);
  }
}

// Walks the triangle and writes nothing: the untextured variants without
// vertex colours.
struct EmptyOp32 {
  using Pixel = uint32_t;
  static constexpr bool kColour = false;
  static constexpr bool kTexture = false;
  static void Prepare(FixedVertex (&)[3], const ModulateColor*) {}
  EmptyOp32(const TextureInfo*, const ModulateColor*) {}
  void Span(Pixel*, int, SpanAttrs, const SpanAttrs&) const {}
};

struct EmptyOp16 {
  using Pixel = uint16_t;
  static constexpr bool kColour = false;
  static constexpr bool kTexture = false;
  static void Prepare(FixedVertex (&)[3], const ModulateColor*) {}
  EmptyOp16(const TextureInfo*, const ModulateColor*) {}
  void Span(Pixel*, int, SpanAttrs, const SpanAttrs&) const {}
};

}  // namespace Kovra::swtri
