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

// The kernels force their helpers, loops and lambdas inline, which is what
// makes them fast once optimised. An unoptimised build (the sanitizer build)
// gains nothing from it: there it would only make every variant one huge
// function, compiled and instrumented unoptimised, many times the code and
// the compile time, so the attribute is left out.
#if defined(__OPTIMIZE__)
#define KOVRA_SWTRI_ALWAYS_INLINE __attribute__((always_inline))
#else
#define KOVRA_SWTRI_ALWAYS_INLINE
#endif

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

// Recip of two distances at once: one packed division in place of two
// (each lane is the same IEEE quotient as Recip's).
inline void Recip2(int64_t d0, int64_t d1, int64_t& r0, int64_t& r1) {
  using Pair = double __attribute__((vector_size(16)));
  const Pair q = Pair{281474976710656.0, 281474976710656.0} /
                 Pair{static_cast<double>(d0), static_cast<double>(d1)};
  r0 = static_cast<int64_t>(q[0]);
  r1 = static_cast<int64_t>(q[1]);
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
  KOVRA_SWTRI_ALWAYS_INLINE void LowerShortEdge(int64_t row) {
    stepShort = Slope(static_cast<int64_t>(C->x) - B->x, static_cast<int64_t>(C->y) - B->y);
    xShort = Advance(Low32(B->x + MulShift(stepShort, yMiddle * 65536 - B->y, 16)), stepShort,
                     row - yMiddle);
  }
};

// Sets w up for the triangle A, B, C (any order) on the rows of the clip;
// false when it draws no row.
template <int kFirst, int kLast>
inline KOVRA_SWTRI_ALWAYS_INLINE bool SetUp(const FixedVertex* A, const FixedVertex* B,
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

// The walks SetUp gives the two triangles of an upright rectangle, t1 = tl tr
// bl and t2 = tr' br bl' (tl.y == tr.y < bl.y == br.y, tl.x == bl.x < tr.x ==
// br.x, both checked by the caller), where t2 is walked the way
// DrawRectangleWith needs it: long edge on the left (the diagonal), short edge
// upright at the right side, no bend within the rows. False where either
// SetUp would fail or t2 is not walked so, or tr', bl' do not lie at tr, bl;
// w1, w2 are then undefined. The sorts are known, both long edges share the
// height and so its reciprocal, and the diagonal is the first triangle's lower
// short edge and the second's long edge: three divisions instead of six, two
// where the second triangle's width at the bottom row equals the first's at
// the top (as for a square).
template <int kFirst, int kLast>
inline KOVRA_SWTRI_ALWAYS_INLINE bool SetUpRectangle(const FixedVertex* t1, const FixedVertex* t2,
                                                     int64_t clipTop, int64_t clipBottom, Walk& w1,
                                                     Walk& w2) {
  const FixedVertex& tl = t1[0];
  const FixedVertex& tr = t1[1];
  const FixedVertex& bl = t1[2];
  if (t2[0].x != tr.x || t2[0].y != tr.y || t2[2].x != bl.x || t2[2].y != bl.y) return false;
  const int64_t yTop = CeilRow(tl.y);
  const int64_t yBottom = CeilRow(bl.y);
  if (yTop >= yBottom || yBottom <= clipTop || yTop >= clipBottom) return false;
  const int64_t height = static_cast<int64_t>(bl.y) - tl.y;
  const int64_t width = static_cast<int64_t>(tr.x) - tl.x;
  // The width's reciprocal comes with the height's where attributes need it.
  int64_t recipHeight, recipWidth = 0;
  if constexpr (kFirst < kLast) {
    Recip2(height, width, recipHeight, recipWidth);
  } else {
    recipHeight = Recip(height);
  }
  const int32_t stepDiagonal = Low32(MulShift(-width, recipHeight, 32));
  // Where the diagonal reaches the bottom row: the second triangle's long edge
  // must pass left of its middle (bottom-right) corner.
  const int32_t xSplit = Low32(tr.x + MulShift(height, stepDiagonal, 16));
  if (xSplit >= tr.x) return false;

  const int64_t yPre = yTop * 65536 - tl.y;
  const int64_t first = yTop > clipTop ? yTop : clipTop;
  const int64_t last = yBottom < clipBottom ? yBottom : clipBottom;
  const int64_t skip = first - yTop;
  const int32_t xDiagonal =
      Advance(Low32(tr.x + MulShift(stepDiagonal, yPre, 16)), stepDiagonal, skip);

  w1.A = &t1[0];
  w1.B = &t1[1];
  w1.C = &t1[2];
  w1.yMiddle = yTop;
  w1.first = w2.first = first;
  w1.last = w2.last = last;
  w1.longIsLeft = w2.longIsLeft = true;
  w1.xLong = tl.x;
  w1.stepLongX = 0;
  w1.xShort = xDiagonal;
  w1.stepShort = stepDiagonal;
  w2.A = &t2[0];
  w2.B = &t2[1];
  w2.C = &t2[2];
  w2.yMiddle = yBottom;
  w2.xLong = xDiagonal;
  w2.stepLongX = stepDiagonal;
  w2.xShort = tr.x;
  w2.stepShort = 0;
#pragma GCC unroll 6
  for (int i = 0; i < 6; ++i) {
    if (i < kFirst || i >= kLast) {
      w1.stepLong[i] = w1.stepX[i] = w1.qLong[i] = 0;
      w2.stepLong[i] = w2.stepX[i] = w2.qLong[i] = 0;
    }
  }
  if constexpr (kFirst < kLast) {
    int32_t aTL[6], aTR[6], aBL[6], aTR2[6], aBR[6], aBL2[6];
    Attrs(tl, aTL);
    Attrs(tr, aTR);
    Attrs(bl, aBL);
    Attrs(t2[0], aTR2);
    Attrs(t2[1], aBR);
    Attrs(t2[2], aBL2);
    const int64_t bottomWidth = static_cast<int64_t>(tr.x) - xSplit;
    const int64_t recipBottom = bottomWidth == width ? recipWidth : Recip(bottomWidth);
#pragma GCC unroll 6
    for (int i = kFirst; i < kLast; ++i) {
      const int32_t qTL = aTL[i], qTR = aTR[i], qBL = aBL[i];
      const int32_t qTR2 = aTR2[i], qBR = aBR[i], qBL2 = aBL2[i];
      const int32_t stepLong1 = Low32(MulShift(static_cast<int64_t>(qBL) - qTL, recipHeight, 32));
      w1.stepLong[i] = stepLong1;
      w1.stepX[i] = Low32(MulShift(static_cast<int64_t>(qTR) - qTL, recipWidth, 32));
      w1.qLong[i] = Advance(Low32(qTL + MulShift(stepLong1, yPre, 16)), stepLong1, skip);
      const int32_t stepLong2 = Low32(MulShift(static_cast<int64_t>(qBL2) - qTR2, recipHeight, 32));
      w2.stepLong[i] = stepLong2;
      const int64_t qSplit = qTR2 + MulShift(height, stepLong2, 16);
      w2.stepX[i] = Low32(MulShift(qBR - qSplit, recipBottom, 32));
      w2.qLong[i] = Advance(Low32(qTR2 + MulShift(stepLong2, yPre, 16)), stepLong2, skip);
    }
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
inline KOVRA_SWTRI_ALWAYS_INLINE void DrawSpan(const Op& op, unsigned char* rowBase, size_t rowStep,
                                               int64_t c0, int count, const SpanAttrs& q,
                                               const SpanAttrs& dq, bool nextRow, int32_t rowDeltaU,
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
// column c of row r, q = q0 + dx * (c - c0) + dy * (r - first), for a
// column c0 chosen by whoever forms them.
struct AffineAttr {
  int32_t q0, dx, dy;
};

// For the walks of a rectangle as SetUpRectangle gives them (the first's long
// edge upright), the affine form of the first's attributes into out[kFirst,
// kLast) (0 elsewhere), and whether the second's is the same function. At
// column c of row r a walk gives q = qLong(r) + MulShift(stepX, c * 65536 -
// xLong(r), 16), qLong and xLong stepping linearly (with wrap-around) from
// row to row. The truncating shift is affine in c and r when xLong stays put
// (the product of a whole number of 65536ths of stepX then separates out),
// or when stepX is a whole number k of units (the product is k times the
// distance exactly); both need the products exact: |c * 65536 - xLong|
// below 2^32 for every pixel drawn, which the caller ensures. The first's
// long edge stands upright, so its form always exists; the second's exists
// where its long edge stands upright too, or where its gradient is a whole
// number of units, which must then be the first's.
template <int kFirst, int kLast>
inline KOVRA_SWTRI_ALWAYS_INLINE bool RectangleAttrs(const Walk& w1, const Walk& w2, int64_t c0,
                                                     AffineAttr (&out)[6]) {
  for (int i = 0; i < 6; ++i) out[i] = {0, 0, 0};
  const int64_t e1 = c0 * 65536 - w1.xLong;
  const int64_t e2 = c0 * 65536 - w2.xLong;
  bool same = true;
#pragma GCC unroll 6
  for (int i = kFirst; i < kLast; ++i) {
    const int32_t stepX = w1.stepX[i];
    out[i] = {Low32(w1.qLong[i] + MulShift(stepX, e1, 16)), stepX, w1.stepLong[i]};
    const int64_t k = stepX >> 16;  // whole where it counts
    const int32_t q2 = w2.stepLongX == 0 ? Low32(w2.qLong[i] + MulShift(stepX, e2, 16))
                                         : Low32(w2.qLong[i] + k * e2);
    const int32_t dy2 = w2.stepLongX == 0
                            ? w2.stepLong[i]
                            : Low32(static_cast<int64_t>(w2.stepLong[i]) -
                                    static_cast<int64_t>(
                                        static_cast<uint64_t>(k) *
                                        static_cast<uint64_t>(static_cast<int64_t>(w2.stepLongX))));
    same = same && w2.stepX[i] == stepX && (w2.stepLongX == 0 || (stepX & 0xFFFF) == 0) &&
           q2 == out[i].q0 && dy2 == out[i].dy;
  }
  return same;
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
    // The four corners: the walks' first and last rows (down rows apart) at
    // columns c0 and c0 + across. At the last column the second's value is
    // the one at c0 plus across whole steps (its truncated product
    // separates out), so the lowest and highest corners come from the two
    // values at c0 and the sign of that sum.
    const int64_t down = w1.last - 1 - w1.first, across = c1 - 1 - c0;
    const int64_t e1 = c0 * 65536 - w1.xLong;
    const int64_t e2Top = c0 * 65536 - w2.xLong, e2Bottom = e2Top - down * w2.stepLongX;
    auto lowest = [](int64_t x) { return x < 0 ? x : 0; };
    auto highest = [](int64_t x) { return x > 0 ? x : 0; };
    bool inRange = true;
    for (int i = 0; i < 4; ++i) {
      const int64_t start1 = w1.qLong[i] + MulShift(w1.stepX[i], e1, 16);
      const int64_t down1 = down * w1.stepLong[i], across1 = across * w1.stepX[i];
      const int64_t low1 = start1 + lowest(down1) + lowest(across1);
      const int64_t high1 = start1 + highest(down1) + highest(across1);
      const int64_t top2 = w2.qLong[i] + MulShift(w2.stepX[i], e2Top, 16);
      const int64_t bottom2 =
          w2.qLong[i] + down * w2.stepLong[i] + MulShift(w2.stepX[i], e2Bottom, 16);
      const int64_t across2 = across * w2.stepX[i];
      const int64_t low2 = (top2 < bottom2 ? top2 : bottom2) + lowest(across2);
      const int64_t high2 = (top2 < bottom2 ? bottom2 : top2) + highest(across2);
      inRange &= (low1 >= 0) & (high1 <= kChannelMax) & (low2 >= 1) & (high2 <= kChannelMax);
    }
    return inRange;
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

namespace walk {

// One row of a rectangle split between two triangles (see DrawRectangleWith):
// its first n1 pixels lie left of the diagonal and take the first triangle's
// attributes; q2 holds the second triangle's at the row's first pixel, from
// which they step along the row exactly as its own walk's span does from
// the diagonal on (the walk's attributes along a row are q2 plus whole
// multiples of its step: the truncated product of a whole number of pixels
// separates out).
struct SplitRow {
  int n1;
  SpanAttrs q2;
};

// The attributes k pixels (or rows) on from q, each step dq (wrapping).
inline KOVRA_SWTRI_ALWAYS_INLINE SpanAttrs AdvanceAttrs(const SpanAttrs& q, const SpanAttrs& dq,
                                                        int64_t k) {
  return SpanAttrs{Advance(q.a, dq.a, k), Advance(q.r, dq.r, k), Advance(q.g, dq.g, k),
                   Advance(q.b, dq.b, k), Advance(q.u, dq.u, k), Advance(q.v, dq.v, k)};
}

// One split row drawn span by span with span(p, count, q, dq), as the two
// triangles draw it, from its column from on (both parts cut there): q1 the
// first triangle's attributes at the row's first pixel.
template <class Pixel, class Span>
inline void SplitRowBySpans(Pixel* p, int from, int count, const SpanAttrs& q1,
                            const SpanAttrs& dq1, const SplitRow& r, const SpanAttrs& dq2,
                            const Span& span) {
  const int split = r.n1 > from ? r.n1 : from;
  if (split > from) span(p + from, split - from, AdvanceAttrs(q1, dq1, from), dq1);
  if (count > split) span(p + split, count - split, AdvanceAttrs(r.q2, dq2, split), dq2);
}

// Split rows drawn span by span with span(dst, count, q, dq), as the two
// triangles draw them: the reference of the Ops' SplitRows.
template <class Pixel, class NextRow, class Span>
inline void SplitRowsBySpans(Pixel* dst, size_t rowStep, int rows, int count, SpanAttrs q1,
                             const SpanAttrs& dq1, const SpanAttrs& dy1, const SpanAttrs& dq2,
                             NextRow& nextRow, const Span& span) {
  unsigned char* row = reinterpret_cast<unsigned char*>(dst);
  for (int k = 0; k < rows; ++k, row += rowStep) {
    const SplitRow r = nextRow();
    SplitRowBySpans(reinterpret_cast<Pixel*>(row), 0, count, q1, dq1, r, dq2, span);
    q1 = AdvanceAttrs(q1, dy1, 1);
  }
}

}  // namespace walk

// Whether Op draws the rows of a rectangle split between two triangles
// (SplitRows).
template <class Op>
inline constexpr bool kSplitRows = requires(const Op& o, typename Op::Pixel* p, const SpanAttrs& a,
                                            walk::SplitRow (&next)()) {
  o.SplitRows(p, size_t{0}, 0, 0, a, a, a, a, true, next);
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
// (as a sprite drawn upright meets it), else, for an Op with a SplitRows,
// each row split at the shared diagonal into the first triangle's span and
// the second's (as corner colours that are not one affine function make it),
// all rows passed to the Op in one call. Returns false, having drawn nothing,
// for any other quad. Every pixel gets the bits the triangles give it: the
// diagonal splits each row between them exactly, and the attributes are the
// ones each walk computes.
//
// An Op may provide
//   template <class NextRow>
//   void SplitRows(Pixel* dst, size_t rowStep, int rows, int count,
//                  const SpanAttrs& q1, const SpanAttrs& dq1, const SpanAttrs& dy1,
//                  const SpanAttrs& dq2, bool inRange, NextRow& nextRow) const;
// drawing rows rows of count pixels, the first from dst, each rowStep bytes
// below the one before, as walk::SplitRowsBySpans with its Span would: the
// first triangle's attributes are q1 at the first row's first pixel,
// stepped by dq1 along a row and by dy1 from row to row; nextRow() gives
// each row's split (walk::SplitRow), called once per row in order before it
// is drawn; the second triangle steps by dq2 along a row. inRange tells
// that every colour channel of both triangles' attributes over the whole
// rectangle (each extended beyond its own part) lies within 0..kChannelMax.
template <class Op>
inline KOVRA_SWTRI_ALWAYS_INLINE bool DrawRectangleWith(const FixedVertex* t1,
                                                        const FixedVertex* t2, void* destPixels,
                                                        uint32_t destPitch, const TextureInfo* tex,
                                                        const ModulateColor* mod,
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
  // 65536ths), so the walks' products stay exact (see RectangleAttrs).
  if (static_cast<int64_t>(topRight.x) - topLeft.x >= (int64_t{1} << 30)) return false;
  const int64_t clipLeft = clip->left, clipRight = clip->right;
  // The same rows, no change of short edge on the way; the first triangle's
  // left edge and the second's right edge upright at the rectangle's sides,
  // the diagonal shared.
  walk::Walk w1, w2;
  if (!walk::SetUpRectangle<kFirst, kLast>(t1, t2, clip->top, clip->bottom, w1, w2)) return false;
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
  walk::AffineAttr a1[6];
  const bool oneFunction = walk::RectangleAttrs<kFirst, kLast>(w1, w2, c0, a1);
  // Split rows pay where an Op draws both spans of a row in one go; others
  // draw their two triangles as fast one by one.
  if (!oneFunction && !kSplitRows<Op>) return false;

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
  if constexpr (kSplitRows<Op>) {
    // Otherwise each row is split where the diagonal crosses it, the part on
    // its left drawn with the first triangle's attributes (q, dq, dy: affine
    // over the rectangle, its left edge standing upright), the rest with the
    // second's, as its walk computes them, taken at the row's first pixel.
    const bool coloursInRange = walk::SplitColoursInRange<Op>(w1, w2, c0, c1);
    const SpanAttrs dq2{w2.stepX[0], w2.stepX[1], w2.stepX[2],
                        w2.stepX[3], w2.stepX[4], w2.stepX[5]};
    auto nextRow = [&]() KOVRA_SWTRI_ALWAYS_INLINE {
      int64_t split = Ceil16(w1.xShort) >> 16;
      if (split < c0) split = c0;
      if (split > c1) split = c1;
      int32_t q2[6] = {};
      const int64_t xPre2 = c0 * 65536 - w2.xLong;
#pragma GCC unroll 6
      for (int i = kFirst; i < kLast; ++i) {
        q2[i] = walk::Low32(w2.qLong[i] + walk::MulShift(w2.stepX[i], xPre2, 16));
        w2.qLong[i] = WrapAdd(w2.qLong[i], w2.stepLong[i]);
      }
      w1.xShort = WrapAdd(w1.xShort, w1.stepShort);
      w2.xLong = WrapAdd(w2.xLong, w2.stepLongX);
      return walk::SplitRow{static_cast<int>(split - c0),
                            SpanAttrs{q2[0], q2[1], q2[2], q2[3], q2[4], q2[5]}};
    };
    op.SplitRows(reinterpret_cast<Pixel*>(rowBase) + c0, rowStep,
                 static_cast<int>(w1.last - w1.first), count, q, dq, dy, dq2, coloursInRange,
                 nextRow);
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
  // Corner colours that change by different amounts along the top and the
  // bottom side cannot be one affine function: where the Op cannot split
  // rows, such quads go straight to the triangles.
  bool maybeRectangle = true;
  if constexpr (Op::kColour && !kSplitRows<Op>) {
    auto even = [&](int32_t FixedVertex::*c) {
      return static_cast<int64_t>(v[1].*c) - v[0].*c == static_cast<int64_t>(v[3].*c) - v[2].*c;
    };
    maybeRectangle = even(&FixedVertex::a) && even(&FixedVertex::r) && even(&FixedVertex::g) &&
                     even(&FixedVertex::b);
  }
  if (maybeRectangle) {
    if constexpr (kKeepsVertices<Op>) {
      // A copy of its own (the rectangle only reads its fields, so it need
      // not be built in memory), apart from the one the triangles take.
      const FixedVertex second[3] = {v[1], v[3], v[2]};
      if (DrawRectangleWith<Op>(v, second, destPixels, destPitch, tex, mod, clip)) return;
    } else {
      FixedVertex first[3] = {v[0], v[1], v[2]};
      FixedVertex prepared[3] = {v[1], v[3], v[2]};
      Op::Prepare(first, mod);
      Op::Prepare(prepared, mod);
      if (DrawRectangleWith<Op>(first, prepared, destPixels, destPitch, tex, mod, clip)) return;
    }
  }
  const FixedVertex second[3] = {v[1], v[3], v[2]};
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
