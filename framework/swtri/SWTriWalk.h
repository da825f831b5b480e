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
//       per triangle, on the walker's own copies of the vertices (or taken
//       over from KeepsVertices: no copies)
//   Op(const TextureInfo* tex, const ModulateColor* mod);
//   void Span(Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const;
//       count >= 1 pixels; q is stepped by dq after each pixel (wrapping adds)
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// 2^48 / d truncated toward zero: the reciprocal of a 16.16 distance in 32.32
// form. d is never 0 and |d| < 2^33. The double quotient is the integer one:
// a quotient that is not whole lies at least 1 / |d| from the next whole
// number, far more than the division's rounding error of 2^-5 / |d|, and a
// whole one (at most 2^48) is exact. A division in double precision takes a
// fraction of the time of a 64-bit integer division, and every triangle
// needs four.
inline int64_t Recip(int64_t d) {
  return static_cast<int64_t>(281474976710656.0 / static_cast<double>(d));
}

// Change of q per unit of d, 16.16.
inline int32_t Slope(int64_t dq, int64_t d) { return Low32(MulShift(dq, Recip(d), 32)); }

// The interpolated attributes of a vertex in SpanAttrs order.
inline void Attrs(const FixedVertex& p, int32_t (&out)[6]) {
  out[0] = p.a;
  out[1] = p.r;
  out[2] = p.g;
  out[3] = p.b;
  out[4] = p.u;
  out[5] = p.v;
}

// The attributes an Op interpolates: a, r, g, b (0..3) with kColour, u, v
// (4, 5) with kTexture; [First, Last) is empty for neither.
template <class Op>
inline constexpr int kFirstAttr = Op::kColour ? 0 : 4;
template <class Op>
inline constexpr int kLastAttr = Op::kTexture ? 6 : (Op::kColour ? 4 : 0);

// x advanced by k steps with 32-bit wrap-around, exactly as k single steps.
inline int32_t Advance(int32_t x, int32_t step, int64_t k) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) +
                              static_cast<uint32_t>(step) * static_cast<uint32_t>(k));
}

}  // namespace walk

// The Prepare of an Op that leaves the vertices as they are. Ops that take
// it over (rather than declaring a Prepare of their own, which the walker
// runs on copies) are walked straight from the caller's vertices. Its last
// parameter sets its type apart from that of every declared Prepare.
struct KeepsVertices {
  struct Mark {};
  static void Prepare(FixedVertex (&)[3], const ModulateColor*, Mark = {}) {}
};

template <class Op>
inline constexpr bool kKeepsVertices =
    std::is_same_v<decltype(&Op::Prepare), decltype(&KeepsVertices::Prepare)>;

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
  constexpr int kFirst = walk::kFirstAttr<Op>;
  constexpr int kLast = walk::kLastAttr<Op>;

  if (v == nullptr || destPixels == nullptr || clip == nullptr) return;
  const int64_t clipLeft = clip->left, clipRight = clip->right;
  const int64_t clipTop = clip->top, clipBottom = clip->bottom;
  if (clipLeft >= clipRight || clipTop >= clipBottom) return;

  // A variant that changes the vertices works on its own copies: the
  // caller's vertices serve the next triangle of a fan unchanged.
  FixedVertex copy[3];
  const FixedVertex* A = &v[0];
  const FixedVertex* B = &v[1];
  const FixedVertex* C = &v[2];
  if constexpr (!kKeepsVertices<Op>) {
    copy[0] = v[0];
    copy[1] = v[1];
    copy[2] = v[2];
    Op::Prepare(copy, mod);
    A = &copy[0];
    B = &copy[1];
    C = &copy[2];
  }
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
  // Rows wholly above or below the clip draw nothing.
  if (yBottom <= clipTop || yTop >= clipBottom) return;
  const int64_t yMiddle = CeilRow(B->y);

  int32_t qA[6], qB[6], qC[6];
  walk::Attrs(*A, qA);
  walk::Attrs(*B, qB);
  walk::Attrs(*C, qC);

  // Long edge A -> C.
  const int64_t dyLong = static_cast<int64_t>(C->y) - A->y;
  const int64_t recipLong = walk::Recip(dyLong);
  const int32_t stepLongX = Low32(MulShift(static_cast<int64_t>(C->x) - A->x, recipLong, 32));
  int32_t stepLong[6] = {};
#pragma GCC unroll 6
  for (int i = kFirst; i < kLast; ++i) {
    stepLong[i] = Low32(MulShift(static_cast<int64_t>(qC[i]) - qA[i], recipLong, 32));
  }

  // Where the long edge passes the middle vertex's height decides its side.
  const int64_t dyMid = static_cast<int64_t>(B->y) - A->y;
  const int32_t xSplit = Low32(A->x + MulShift(dyMid, stepLongX, 16));
  if (xSplit == B->x) return;
  const bool longIsLeft = xSplit < B->x;

  // Horizontal gradients, constant over the triangle.
  int32_t stepX[6] = {};
  if constexpr (kFirst < kLast) {
    const int64_t recipX = walk::Recip(static_cast<int64_t>(B->x) - xSplit);
#pragma GCC unroll 6
    for (int i = kFirst; i < kLast; ++i) {
      const int64_t qSplit = qA[i] + MulShift(dyMid, stepLong[i], 16);
      stepX[i] = Low32(MulShift(qB[i] - qSplit, recipX, 32));
    }
  }

  // Start on the long edge at the first row.
  const int64_t yPre = yTop * 65536 - A->y;
  int32_t xLong = Low32(A->x + MulShift(stepLongX, yPre, 16));
  int32_t qLong[6] = {};
#pragma GCC unroll 6
  for (int i = kFirst; i < kLast; ++i) qLong[i] = Low32(qA[i] + MulShift(stepLong[i], yPre, 16));

  const size_t rowStep = (destPitch / sizeof(Pixel)) * sizeof(Pixel);
  unsigned char* const base = static_cast<unsigned char*>(destPixels);
  const Op op(tex, mod);
  const SpanAttrs dq{stepX[0], stepX[1], stepX[2], stepX[3], stepX[4], stepX[5]};

  // Change of u, v from one row to the next at a fixed column.
  const int32_t rowDeltaU = Low32(stepLong[4] - MulShift(stepX[4], stepLongX, 16));
  const int32_t rowDeltaV = Low32(stepLong[5] - MulShift(stepX[5], stepLongX, 16));

  // Rows [first, last) are drawn: those of the triangle inside the clip.
  // The edges are advanced to the first of them with the wrap-around of
  // single steps; the short edge runs A -> B above the middle row, B -> C
  // from it on.
  const int64_t first = yTop > clipTop ? yTop : clipTop;
  const int64_t last = yBottom < clipBottom ? yBottom : clipBottom;
  xLong = Advance(xLong, stepLongX, first - yTop);
#pragma GCC unroll 6
  for (int i = kFirst; i < kLast; ++i) qLong[i] = Advance(qLong[i], stepLong[i], first - yTop);
  int32_t xShort = 0;
  int32_t stepShort = 0;
  auto lowerShortEdge = [&](int64_t row) {
    stepShort = Slope(static_cast<int64_t>(C->x) - B->x, static_cast<int64_t>(C->y) - B->y);
    xShort = Advance(Low32(B->x + MulShift(stepShort, yMiddle * 65536 - B->y, 16)), stepShort,
                     row - yMiddle);
  };
  if (first < yMiddle) {
    stepShort = Slope(static_cast<int64_t>(B->x) - A->x, dyMid);
    xShort = Advance(Low32(A->x + MulShift(stepShort, yPre, 16)), stepShort, first - yTop);
  } else {
    lowerShortEdge(first);
  }

  unsigned char* rowBase = base + static_cast<ptrdiff_t>(first) * static_cast<ptrdiff_t>(rowStep);
  for (int64_t row = first; row < last; ++row, rowBase += rowStep) {
    if (row == yMiddle && row != first) lowerShortEdge(row);
    const int32_t xLeft = longIsLeft ? xLong : xShort;
    const int32_t xRight = longIsLeft ? xShort : xLong;
    int64_t c0 = Ceil16(xLeft) >> 16;
    int64_t c1 = Ceil16(xRight) >> 16;
    if (c0 < clipLeft) c0 = clipLeft;
    if (c1 > clipRight) c1 = clipRight;
    if (c1 > c0) {
      // Attributes are measured from the long edge, at the first pixel
      // actually drawn.
      const int64_t xPre = c0 * 65536 - xLong;
      int32_t q[6] = {};
#pragma GCC unroll 6
      for (int i = kFirst; i < kLast; ++i) q[i] = Low32(qLong[i] + MulShift(stepX[i], xPre, 16));
      Pixel* dst = reinterpret_cast<Pixel*>(rowBase) + c0;
      // The next row lies a pitch away, beyond what the hardware fetches
      // ahead on its own: ask for its ends while this row is drawn (small
      // triangles spend most of their time waiting for the destination
      // otherwise).
      if (row + 1 < last) {
        const Pixel* next = reinterpret_cast<const Pixel*>(rowBase + rowStep) + c0;
        __builtin_prefetch(next, 1);
        __builtin_prefetch(next + (c1 - c0 - 1), 1);
        if constexpr (requires { op.Prefetch(SpanAttrs{}, 0, dq); }) {
          // The texels of the next row's span, taken at this row's
          // columns: near enough for the cache.
          op.Prefetch(SpanAttrs{0, 0, 0, 0, WrapAdd(q[4], rowDeltaU), WrapAdd(q[5], rowDeltaV)},
                      static_cast<int>(c1 - c0), dq);
        }
      }
      op.Span(dst, static_cast<int>(c1 - c0), SpanAttrs{q[0], q[1], q[2], q[3], q[4], q[5]}, dq);
    }
    xLong = WrapAdd(xLong, stepLongX);
#pragma GCC unroll 6
    for (int i = kFirst; i < kLast; ++i) qLong[i] = WrapAdd(qLong[i], stepLong[i]);
    xShort = WrapAdd(xShort, stepShort);
  }
}

// Walks the triangle and writes nothing: the untextured variants without
// vertex colours.
struct EmptyOp32 : KeepsVertices {
  using Pixel = uint32_t;
  static constexpr bool kColour = false;
  static constexpr bool kTexture = false;
  EmptyOp32(const TextureInfo*, const ModulateColor*) {}
  void Span(Pixel*, int, SpanAttrs, const SpanAttrs&) const {}
};

struct EmptyOp16 : KeepsVertices {
  using Pixel = uint16_t;
  static constexpr bool kColour = false;
  static constexpr bool kTexture = false;
  EmptyOp16(const TextureInfo*, const ModulateColor*) {}
  void Span(Pixel*, int, SpanAttrs, const SpanAttrs&) const {}
};

}  // namespace Kovra::swtri
