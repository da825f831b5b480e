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

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "framework/swtri/SWTri.h"

namespace Kovra::swtri {

// Attribute values at the current pixel, 16.16.
struct SpanAttrs {
  int32_t a, r, g, b, u, v;
};

// Highest interpolated colour channel value the pixel stage keeps: 255 plus
// the largest fraction (it clamps any other to 0..kChannelMax).
inline constexpr int32_t kChannelMax = 0xFFFFFF;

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

namespace walk {

// One triangle's walk set up at its first drawn row: the vertices sorted by
// y, the rows drawn, both edges and the attribute gradients. Attributes
// outside the Op's range stay 0.
struct Walk {
  const FixedVertex* A;
  const FixedVertex* B;
  const FixedVertex* C;
  int64_t yMiddle, first, last;
  bool longIsLeft;
  int32_t xLong, stepLongX, xShort, stepShort;
  int32_t qLong[6], stepLong[6], stepX[6];

  // Moves the short edge to B -> C, placed at row.
  __attribute__((always_inline)) void LowerShortEdge(int64_t row) {
    stepShort = Slope(static_cast<int64_t>(C->x) - B->x, static_cast<int64_t>(C->y) - B->y);
    xShort = Advance(Low32(B->x + MulShift(stepShort, yMiddle * 65536 - B->y, 16)), stepShort,
                     row - yMiddle);
  }
};

// Sets w up for the triangle A, B, C (any order) on the rows of the clip;
// false when it draws no row.
template <int kFirst, int kLast>
inline __attribute__((always_inline)) bool SetUp(const FixedVertex* A, const FixedVertex* B,
                                                 const FixedVertex* C, int64_t clipTop,
                                                 int64_t clipBottom, Walk& w) {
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
  if (yTop >= yBottom) return false;
  // Rows wholly above or below the clip draw nothing.
  if (yBottom <= clipTop || yTop >= clipBottom) return false;
  w.A = A;
  w.B = B;
  w.C = C;
  w.yMiddle = CeilRow(B->y);

  int32_t qA[6], qB[6], qC[6];
  Attrs(*A, qA);
  Attrs(*B, qB);
  Attrs(*C, qC);

  // Long edge A -> C.
  const int64_t dyLong = static_cast<int64_t>(C->y) - A->y;
  const int64_t recipLong = Recip(dyLong);
  w.stepLongX = Low32(MulShift(static_cast<int64_t>(C->x) - A->x, recipLong, 32));
  for (int i = 0; i < 6; ++i) w.stepLong[i] = w.stepX[i] = w.qLong[i] = 0;
#pragma GCC unroll 6
  for (int i = kFirst; i < kLast; ++i) {
    w.stepLong[i] = Low32(MulShift(static_cast<int64_t>(qC[i]) - qA[i], recipLong, 32));
  }

  // Where the long edge passes the middle vertex's height decides its side.
  const int64_t dyMid = static_cast<int64_t>(B->y) - A->y;
  const int32_t xSplit = Low32(A->x + MulShift(dyMid, w.stepLongX, 16));
  if (xSplit == B->x) return false;
  w.longIsLeft = xSplit < B->x;

  // Horizontal gradients, constant over the triangle.
  if constexpr (kFirst < kLast) {
    const int64_t recipX = Recip(static_cast<int64_t>(B->x) - xSplit);
#pragma GCC unroll 6
    for (int i = kFirst; i < kLast; ++i) {
      const int64_t qSplit = qA[i] + MulShift(dyMid, w.stepLong[i], 16);
      w.stepX[i] = Low32(MulShift(qB[i] - qSplit, recipX, 32));
    }
  }

  // Rows [first, last) are drawn: those of the triangle inside the clip.
  // The edges are advanced to the first of them with the wrap-around of
  // single steps; the short edge runs A -> B above the middle row, B -> C
  // from it on.
  const int64_t yPre = yTop * 65536 - A->y;
  w.first = yTop > clipTop ? yTop : clipTop;
  w.last = yBottom < clipBottom ? yBottom : clipBottom;
  w.xLong = Advance(Low32(A->x + MulShift(w.stepLongX, yPre, 16)), w.stepLongX, w.first - yTop);
#pragma GCC unroll 6
  for (int i = kFirst; i < kLast; ++i) {
    w.qLong[i] =
        Advance(Low32(qA[i] + MulShift(w.stepLong[i], yPre, 16)), w.stepLong[i], w.first - yTop);
  }
  if (w.first < w.yMiddle) {
    w.stepShort = Slope(static_cast<int64_t>(B->x) - A->x, dyMid);
    w.xShort = Advance(Low32(A->x + MulShift(w.stepShort, yPre, 16)), w.stepShort, w.first - yTop);
  } else {
    w.LowerShortEdge(w.first);
  }
  return true;
}

// One span of a row: count >= 1 pixels from column c0 of the row at rowBase,
// attributes q at the first, stepped by dq. When another row follows, the ends
// of its span (taken at this row's columns) and, for textured Ops, the texels
// of its first and last pixel (u, v stepped by rowDeltaU, rowDeltaV) are asked
// for ahead: the next row lies a pitch away, beyond what the hardware fetches
// ahead on its own, and small triangles spend most of their time waiting for
// the destination otherwise.
template <class Op>
inline __attribute__((always_inline)) void DrawSpan(const Op& op, unsigned char* rowBase,
                                                    size_t rowStep, int64_t c0, int count,
                                                    const SpanAttrs& q, const SpanAttrs& dq,
                                                    bool nextRow, int32_t rowDeltaU,
                                                    int32_t rowDeltaV) {
  using Pixel = typename Op::Pixel;
  Pixel* dst = reinterpret_cast<Pixel*>(rowBase) + c0;
  if (nextRow) {
    const Pixel* next = reinterpret_cast<const Pixel*>(rowBase + rowStep) + c0;
    __builtin_prefetch(next, 1);
    __builtin_prefetch(next + (count - 1), 1);
    if constexpr (requires { op.Prefetch(SpanAttrs{}, 0, dq); }) {
      op.Prefetch(SpanAttrs{0, 0, 0, 0, WrapAdd(q.u, rowDeltaU), WrapAdd(q.v, rowDeltaV)}, count,
                  dq);
    }
  }
  op.Span(dst, count, q, dq);
}

// A walk's attributes as affine functions of the pixel, modulo 2^32: at
// column c of row r, q = q0 + dx * (c - c0) + dy * (r - first), for the c0
// given to AffineAttrs.
struct AffineAttr {
  int32_t q0, dx, dy;
};

// The affine form of w's attributes [kFirst, kLast) where the walk's own
// arithmetic is affine; false where it is not. At column c of row r the walk
// gives q = qLong(r) + MulShift(stepX, c * 65536 - xLong(r), 16), qLong and
// xLong stepping linearly (with wrap-around) from row to row. The truncating
// shift is affine in c and r when xLong stays put (the product of a whole
// number of 65536ths of stepX then separates out), or when stepX is a whole
// number k of units (the product is k times the distance exactly). Both need
// the products exact: |c * 65536 - xLong| stays below 2^32 for every pixel
// drawn, which the caller ensures.
template <int kFirst, int kLast>
inline __attribute__((always_inline)) bool AffineAttrs(const Walk& w, int64_t c0,
                                                       AffineAttr (&out)[6]) {
  const int64_t e0 = c0 * 65536 - w.xLong;
  for (int i = kFirst; i < kLast; ++i) {
    const int32_t stepX = w.stepX[i];
    if (w.stepLongX == 0) {
      out[i] = {Low32(w.qLong[i] + MulShift(stepX, e0, 16)), stepX, w.stepLong[i]};
    } else if ((stepX & 0xFFFF) == 0) {
      const int64_t k = stepX / 65536;
      out[i] = {
          Low32(w.qLong[i] + k * e0), stepX,
          Low32(static_cast<int64_t>(w.stepLong[i]) -
                static_cast<int64_t>(static_cast<uint64_t>(k) *
                                     static_cast<uint64_t>(static_cast<int64_t>(w.stepLongX))))};
    } else {
      return false;
    }
  }
  return true;
}

// Whether every colour channel of every pixel a rectangle split at its
// diagonal draws (columns [c0, c1) of the walks' rows, see DrawRectangleWith)
// lies within 0..kChannelMax, for Ops with colours; false for the others.
// Decided once from the corners: the first triangle's channels are affine
// over the rectangle (with no wrap while they stay in range), the second's
// are the floor of an affine function L (its walk truncates where the
// diagonal crosses each row), so they lie within (L - 1, L], and L takes
// its extremes at the corners. Both are extended over the whole rectangle,
// which only widens the range looked at.
template <class Op>
inline bool SplitColoursInRange(const Walk& w1, const Walk& w2, int64_t c0, int64_t c1) {
  if constexpr (!Op::kColour) {
    return false;
  } else {
    const int64_t columns[2] = {c0, c1 - 1}, steps[2] = {0, w1.last - 1 - w1.first};
    for (int i = 0; i < 4; ++i) {
      const int64_t start1 = w1.qLong[i] + MulShift(w1.stepX[i], c0 * 65536 - w1.xLong, 16);
      for (const int64_t k : steps) {
        for (const int64_t c : columns) {
          const int64_t v1 = start1 + k * w1.stepLong[i] + (c - c0) * w1.stepX[i];
          const int64_t floor2 = w2.qLong[i] + k * w2.stepLong[i] +
                                 MulShift(w2.stepX[i], c * 65536 - w2.xLong - k * w2.stepLongX, 16);
          if (v1 < 0 || v1 > kChannelMax || floor2 < 1 || floor2 > kChannelMax) return false;
        }
      }
    }
    return true;
  }
}

}  // namespace walk

template <class Op>
void DrawTriangleWith(const FixedVertex* v, void* destPixels, uint32_t destPitch,
                      const TextureInfo* tex, const ModulateColor* mod, const RasterClip* clip) {
  using Pixel = typename Op::Pixel;
  using walk::Ceil16;
  using walk::Low32;
  using walk::MulShift;
  constexpr int kFirst = walk::kFirstAttr<Op>;
  constexpr int kLast = walk::kLastAttr<Op>;

  if (v == nullptr || destPixels == nullptr || clip == nullptr) return;
  const int64_t clipLeft = clip->left, clipRight = clip->right;
  const int64_t clipTop = clip->top, clipBottom = clip->bottom;
  if (clipLeft >= clipRight || clipTop >= clipBottom) return;

  // A variant that changes the vertices works on its own copies: the
  // caller's vertices serve the next triangle of a fan unchanged.
  FixedVertex copy[3];
  const FixedVertex* corners = v;
  if constexpr (!kKeepsVertices<Op>) {
    copy[0] = v[0];
    copy[1] = v[1];
    copy[2] = v[2];
    Op::Prepare(copy, mod);
    corners = copy;
  }
  walk::Walk w;
  if (!walk::SetUp<kFirst, kLast>(&corners[0], &corners[1], &corners[2], clipTop, clipBottom, w))
    return;

  const size_t rowStep = (destPitch / sizeof(Pixel)) * sizeof(Pixel);
  unsigned char* const base = static_cast<unsigned char*>(destPixels);
  const Op op(tex, mod);
  const int32_t(&stepX)[6] = w.stepX;
  const SpanAttrs dq{stepX[0], stepX[1], stepX[2], stepX[3], stepX[4], stepX[5]};

  // Change of u, v from one row to the next at a fixed column.
  const int32_t rowDeltaU = Low32(w.stepLong[4] - MulShift(stepX[4], w.stepLongX, 16));
  const int32_t rowDeltaV = Low32(w.stepLong[5] - MulShift(stepX[5], w.stepLongX, 16));

  unsigned char* rowBase = base + static_cast<ptrdiff_t>(w.first) * static_cast<ptrdiff_t>(rowStep);
  for (int64_t row = w.first; row < w.last; ++row, rowBase += rowStep) {
    if (row == w.yMiddle && row != w.first) w.LowerShortEdge(row);
    const int32_t xLeft = w.longIsLeft ? w.xLong : w.xShort;
    const int32_t xRight = w.longIsLeft ? w.xShort : w.xLong;
    int64_t c0 = Ceil16(xLeft) >> 16;
    int64_t c1 = Ceil16(xRight) >> 16;
    if (c0 < clipLeft) c0 = clipLeft;
    if (c1 > clipRight) c1 = clipRight;
    if (c1 > c0) {
      // Attributes are measured from the long edge, at the first pixel
      // actually drawn.
      const int64_t xPre = c0 * 65536 - w.xLong;
      int32_t q[6] = {};
#pragma GCC unroll 6
      for (int i = kFirst; i < kLast; ++i) q[i] = Low32(w.qLong[i] + MulShift(stepX[i], xPre, 16));
      walk::DrawSpan(op, rowBase, rowStep, c0, static_cast<int>(c1 - c0),
                     SpanAttrs{q[0], q[1], q[2], q[3], q[4], q[5]}, dq, row + 1 < w.last, rowDeltaU,
                     rowDeltaV);
    }
    w.xLong = WrapAdd(w.xLong, w.stepLongX);
#pragma GCC unroll 6
    for (int i = kFirst; i < kLast; ++i) w.qLong[i] = WrapAdd(w.qLong[i], w.stepLong[i]);
    w.xShort = WrapAdd(w.xShort, w.stepShort);
  }
}

// Whether Op draws a row split between two triangles in one call (SplitSpan).
template <class Op>
inline constexpr bool kSplitSpan = requires(const Op& o, typename Op::Pixel* p,
                                            const SpanAttrs& a) {
  o.SplitSpan(p, 0, a, a, 0, a, a, true);
};

// Whether Op draws every row of a rectangle drawn as one affine function in
// one call: bool Rows(Pixel* dst, size_t rowStep, int count, int rows,
// const SpanAttrs& q, const SpanAttrs& dq, const SpanAttrs& dy) const, rows
// of count pixels from dst on, rowStep bytes apart, the attributes q at the
// first pixel stepped by dq along a row and by dy from row to row; as Span
// on each row would. It may return false, having drawn nothing.
template <class Op>
inline constexpr bool kRectangleRows = requires(const Op& o, typename Op::Pixel* p,
                                                const SpanAttrs& a) {
  { o.Rows(p, size_t{0}, 0, 0, a, a, a) } -> std::same_as<bool>;
};

// The quad of a strip's four vertices v[0..3]: the triangles v0 v1 v2 and
// v1 v3 v2, as the strip draws them. When the quad is an upright rectangle
// (v0 its top-left corner, v1 top-right, v2 bottom-left), it is drawn row by
// row in one walk: one span a row where the two triangles' walks give every
// pixel the same attributes as one affine function over the whole rectangle
// (as a sprite drawn upright meets it), else, for an Op with a SplitSpan,
// each row split at the shared diagonal into the first triangle's span and
// the second's (as corner colours that are not one affine function make it),
// both passed to the Op in one call. Returns false, having drawn nothing,
// for any other quad. Every pixel gets the bits the triangles give it: the
// diagonal splits each row between them exactly, and the attributes are the
// ones each walk computes.
//
// An Op may provide
//   void SplitSpan(Pixel* dst, int n1, const SpanAttrs& q1, const SpanAttrs& dq1,
//                  int n2, const SpanAttrs& q2, const SpanAttrs& dq2,
//                  bool inRange) const;
// drawing n1 >= 0 pixels from dst with q1 stepped by dq1 and the n2 >= 0
// after them with q2 stepped by dq2, as Span(dst, n1, ...) and
// Span(dst + n1, n2, ...) would; inRange tells that every colour channel of
// every pixel lies within 0..kChannelMax.
template <class Op>
bool DrawRectangleWith(const FixedVertex* t1, const FixedVertex* t2, void* destPixels,
                       uint32_t destPitch, const TextureInfo* tex, const ModulateColor* mod,
                       const RasterClip* clip) {
  using Pixel = typename Op::Pixel;
  using walk::Ceil16;
  constexpr int kFirst = walk::kFirstAttr<Op>;
  constexpr int kLast = walk::kLastAttr<Op>;
  // t1 = v0 v1 v2, t2 = v1 v3 v2.
  const FixedVertex& topLeft = t1[0];
  const FixedVertex& topRight = t1[1];
  const FixedVertex& bottomLeft = t1[2];
  const FixedVertex& bottomRight = t2[1];
  if (topLeft.y != topRight.y || bottomLeft.y != bottomRight.y || topLeft.x != bottomLeft.x ||
      topRight.x != bottomRight.x || topLeft.x >= topRight.x || topLeft.y >= bottomLeft.y)
    return false;
  // Keeps every distance from a drawn pixel to an edge below 2^31 (in
  // 65536ths), so the walks' products stay exact (see AffineAttrs).
  if (static_cast<int64_t>(topRight.x) - topLeft.x >= (int64_t{1} << 30)) return false;
  const int64_t clipLeft = clip->left, clipRight = clip->right;
  walk::Walk w1, w2;
  if (!walk::SetUp<kFirst, kLast>(&t1[0], &t1[1], &t1[2], clip->top, clip->bottom, w1) ||
      !walk::SetUp<kFirst, kLast>(&t2[0], &t2[1], &t2[2], clip->top, clip->bottom, w2))
    return false;
  // The same rows, no change of short edge on the way; the first triangle's
  // left edge and the second's right edge upright at the rectangle's sides,
  // the diagonal shared.
  auto noBend = [](const walk::Walk& w) { return w.yMiddle <= w.first || w.yMiddle >= w.last; };
  if (w1.first != w2.first || w1.last != w2.last || !noBend(w1) || !noBend(w2) || !w1.longIsLeft ||
      !w2.longIsLeft || w1.stepLongX != 0 || w1.xLong != topLeft.x || w2.stepShort != 0 ||
      w2.xShort != topRight.x || w1.xShort != w2.xLong || w1.stepShort != w2.stepLongX)
    return false;
  const int64_t left = Ceil16(topLeft.x) >> 16;
  const int64_t right = Ceil16(topRight.x) >> 16;
  // The diagonal stays between the sides (its ends do, and it runs straight
  // without wrapping), so each row's two spans make up [left, right). Its
  // rounding can carry it a column past a side lying just beyond a pixel
  // boundary, where the second triangle then draws outside the rectangle:
  // both ends are held against both sides.
  const int64_t diagonalEnd = static_cast<int64_t>(w1.xShort) +
                              static_cast<int64_t>(w1.stepShort) * (w1.last - 1 - w1.first);
  if (diagonalEnd < INT32_MIN || diagonalEnd > INT32_MAX) return false;
  const int64_t firstColumn = Ceil16(w1.xShort) >> 16;
  const int64_t lastColumn = (diagonalEnd + 0xFFFF) >> 16;
  if (firstColumn < left || firstColumn > right || lastColumn < left || lastColumn > right)
    return false;
  const int64_t c0 = left > clipLeft ? left : clipLeft;
  const int64_t c1 = right < clipRight ? right : clipRight;
  if (c1 <= c0) return true;  // no column inside the clip
  // The first triangle's attributes are affine (its left edge is upright);
  // the second's are when they are the same function.
  walk::AffineAttr a1[6] = {}, a2[6] = {};
  walk::AffineAttrs<kFirst, kLast>(w1, c0, a1);
  bool oneFunction = walk::AffineAttrs<kFirst, kLast>(w2, c0, a2);
  for (int i = kFirst; i < kLast; ++i) {
    if (a1[i].q0 != a2[i].q0 || a1[i].dx != a2[i].dx || a1[i].dy != a2[i].dy) oneFunction = false;
  }
  // Split rows pay where an Op draws both spans of a row in one go; others
  // draw their two triangles as fast one by one.
  if (!oneFunction && !kSplitSpan<Op>) return false;

  const size_t rowStep = (destPitch / sizeof(Pixel)) * sizeof(Pixel);
  unsigned char* rowBase = static_cast<unsigned char*>(destPixels) +
                           static_cast<ptrdiff_t>(w1.first) * static_cast<ptrdiff_t>(rowStep);
  const Op op(tex, mod);
  const SpanAttrs dq{a1[0].dx, a1[1].dx, a1[2].dx, a1[3].dx, a1[4].dx, a1[5].dx};
  SpanAttrs q{a1[0].q0, a1[1].q0, a1[2].q0, a1[3].q0, a1[4].q0, a1[5].q0};
  const SpanAttrs dy{a1[0].dy, a1[1].dy, a1[2].dy, a1[3].dy, a1[4].dy, a1[5].dy};
  const int count = static_cast<int>(c1 - c0);
  if constexpr (kRectangleRows<Op>) {
    // All rows in one call where the Op's rows allow it.
    if (oneFunction && op.Rows(reinterpret_cast<Pixel*>(rowBase) + c0, rowStep, count,
                               static_cast<int>(w1.last - w1.first), q, dq, dy))
      return true;
  }
  // Every row's ends are asked for at once, so that the fetches of a small
  // rectangle overlap instead of following one another row by row.
  {
    const unsigned char* p = rowBase;
    SpanAttrs at = q;
    for (int64_t row = w1.first; row < w1.last; ++row, p += rowStep) {
      const Pixel* dst = reinterpret_cast<const Pixel*>(p) + c0;
      __builtin_prefetch(dst, 1);
      __builtin_prefetch(dst + (count - 1), 1);
      if constexpr (requires { op.Prefetch(SpanAttrs{}, 0, dq); }) {
        op.Prefetch(at, count, dq);
        at.u = WrapAdd(at.u, dy.u);
        at.v = WrapAdd(at.v, dy.v);
      }
    }
  }
  if (oneFunction) {
    for (int64_t row = w1.first; row < w1.last; ++row, rowBase += rowStep) {
      op.Span(reinterpret_cast<Pixel*>(rowBase) + c0, count, q, dq);
      q = SpanAttrs{WrapAdd(q.a, dy.a), WrapAdd(q.r, dy.r), WrapAdd(q.g, dy.g),
                    WrapAdd(q.b, dy.b), WrapAdd(q.u, dy.u), WrapAdd(q.v, dy.v)};
    }
    return true;
  }
  if constexpr (kSplitSpan<Op>) {
    // Otherwise each row is split where the diagonal crosses it, the part on
    // its left drawn with the first triangle's attributes, the rest with the
    // second's, each as its own walk computes them at its first pixel.
    const bool coloursInRange = walk::SplitColoursInRange<Op>(w1, w2, c0, c1);
    const SpanAttrs dq1{w1.stepX[0], w1.stepX[1], w1.stepX[2],
                        w1.stepX[3], w1.stepX[4], w1.stepX[5]};
    const SpanAttrs dq2{w2.stepX[0], w2.stepX[1], w2.stepX[2],
                        w2.stepX[3], w2.stepX[4], w2.stepX[5]};
    // The first triangle's left edge stands upright: its attributes at the
    // rectangle's first column step from row to row like its long edge's.
    int32_t q1[6] = {};
    const int64_t xPre1 = c0 * 65536 - w1.xLong;
#pragma GCC unroll 6
    for (int i = kFirst; i < kLast; ++i) {
      q1[i] = walk::Low32(w1.qLong[i] + walk::MulShift(w1.stepX[i], xPre1, 16));
    }
    for (int64_t row = w1.first; row < w1.last; ++row, rowBase += rowStep) {
      int64_t split = Ceil16(w1.xShort) >> 16;
      if (split < c0) split = c0;
      if (split > c1) split = c1;
      int32_t q2[6] = {};
      const int64_t xPre2 = split * 65536 - w2.xLong;
#pragma GCC unroll 6
      for (int i = kFirst; i < kLast; ++i) {
        q2[i] = walk::Low32(w2.qLong[i] + walk::MulShift(w2.stepX[i], xPre2, 16));
      }
      const SpanAttrs at1{q1[0], q1[1], q1[2], q1[3], q1[4], q1[5]};
      const SpanAttrs at2{q2[0], q2[1], q2[2], q2[3], q2[4], q2[5]};
      Pixel* const dst = reinterpret_cast<Pixel*>(rowBase) + c0;
      const int n1 = static_cast<int>(split - c0), n2 = static_cast<int>(c1 - split);
      op.SplitSpan(dst, n1, at1, dq1, n2, at2, dq2, coloursInRange);
#pragma GCC unroll 6
      for (int i = kFirst; i < kLast; ++i) {
        q1[i] = WrapAdd(q1[i], w1.stepLong[i]);
        w2.qLong[i] = WrapAdd(w2.qLong[i], w2.stepLong[i]);
      }
      w1.xShort = WrapAdd(w1.xShort, w1.stepShort);
      w2.xLong = WrapAdd(w2.xLong, w2.stepLongX);
    }
  }
  return true;
}

// Draws the quad of a strip's four vertices v[0..3] (the triangles v0 v1 v2
// and v1 v3 v2) with the bits DrawTriangleWith gives the two triangles.
template <class Op>
void DrawQuadWith(const FixedVertex* v, void* destPixels, uint32_t destPitch,
                  const TextureInfo* tex, const ModulateColor* mod, const RasterClip* clip) {
  if (v == nullptr || destPixels == nullptr || clip == nullptr) return;
  if (clip->left >= clip->right || clip->top >= clip->bottom) return;
  FixedVertex second[3] = {v[1], v[3], v[2]};
  // Corner colours that change by different amounts along the top and the
  // bottom side cannot be one affine function: where the Op cannot split
  // rows, such quads go straight to the triangles.
  bool maybeRectangle = true;
  if constexpr (Op::kColour && !kSplitSpan<Op>) {
    auto even = [&](int32_t FixedVertex::*c) {
      return static_cast<int64_t>(v[1].*c) - v[0].*c == static_cast<int64_t>(v[3].*c) - v[2].*c;
    };
    maybeRectangle = even(&FixedVertex::a) && even(&FixedVertex::r) && even(&FixedVertex::g) &&
                     even(&FixedVertex::b);
  }
  if (maybeRectangle) {
    if constexpr (kKeepsVertices<Op>) {
      if (DrawRectangleWith<Op>(v, second, destPixels, destPitch, tex, mod, clip)) return;
    } else {
      FixedVertex first[3] = {v[0], v[1], v[2]};
      FixedVertex prepared[3] = {v[1], v[3], v[2]};
      Op::Prepare(first, mod);
      Op::Prepare(prepared, mod);
      if (DrawRectangleWith<Op>(first, prepared, destPixels, destPitch, tex, mod, clip)) return;
    }
  }
  DrawTriangleWith<Op>(v, destPixels, destPitch, tex, mod, clip);
  DrawTriangleWith<Op>(second, destPixels, destPitch, tex, mod, clip);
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
