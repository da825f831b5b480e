// Sutherland-Hodgman clipping of a triangle against the clip rectangle, in
// single precision. This file is compiled with -ffp-contract=off: a fused
// multiply-add would change the cut points, and an edge shared by two
// triangles must be cut at bit-identical points in both.
#include <cmath>

#include "framework/swtri/SWTri.h"

namespace Kovra {

namespace {

enum class Side { kLeft, kRight, kTop, kBottom };

// Strictly beyond the limit; a vertex on the limit is inside. The clipper
// sees only finite coordinates.
bool IsOutside(const TriVertex* p, Side side, float limit) {
  switch (side) {
    case Side::kLeft:
      return p->x < limit;
    case Side::kRight:
      return p->x > limit;
    case Side::kTop:
      return p->y < limit;
    case Side::kBottom:
      return p->y > limit;
  }
  return false;
}

uint32_t LerpChannel(uint32_t inside, uint32_t outside, int shift, float t) {
  const int a = static_cast<int>((inside >> shift) & 0xFF);
  const int b = static_cast<int>((outside >> shift) & 0xFF);
  const float value = static_cast<float>(b) + static_cast<float>(a - b) * t;
  // t lies in [0, 1], so the value lies between the two bytes; the bounds
  // only guard against a t that is not.
  int c = static_cast<int>(value);  // truncates toward zero
  if (!(value >= 0.0f)) c = 0;
  if (c > 255) c = 255;
  return static_cast<uint32_t>(c) << shift;
}

// Fills result with the point at parameter t from outside toward inside.
void Interpolate(TriVertex* result, const TriVertex* inside, const TriVertex* outside, float t) {
  const float x = (inside->x - outside->x) * t + outside->x;
  const float y = (inside->y - outside->y) * t + outside->y;
  const float u = (inside->u - outside->u) * t + outside->u;
  const float v = (inside->v - outside->v) * t + outside->v;
  result->x = x;
  result->y = y;
  result->u = u;
  result->v = v;
  result->color = LerpChannel(inside->color, outside->color, 24, t) |
                  LerpChannel(inside->color, outside->color, 16, t) |
                  LerpChannel(inside->color, outside->color, 8, t) |
                  LerpChannel(inside->color, outside->color, 0, t);
}

bool IsFinitePosition(const TriVertex* p) { return std::isfinite(p->x) && std::isfinite(p->y); }

int Empty(const TriVertex** out) {
  out[0] = nullptr;
  return 0;
}

// One side. Returns the length of out, or 0 when a cut is not finite or the
// pool or the output list would overflow (neither happens for a triangle).
int ClipSide(ClipVertexPool& pool, const TriVertex* const* in, const TriVertex** out, float limit,
             Side side) {
  int n = 0;
  int inCount = 0;
  while (inCount < kClipListSize && in[inCount] != nullptr) ++inCount;
  if (inCount == 0) {
    out[0] = nullptr;
    return 0;
  }
  const bool vertical = side == Side::kLeft || side == Side::kRight;
  auto emit = [&](const TriVertex* p) {
    if (n >= kClipListSize - 1) return false;
    out[n++] = p;
    return true;
  };
  auto cut = [&](const TriVertex* inside, const TriVertex* outside) -> bool {
    if (pool.count < 0 || pool.count >= ClipVertexPool::kCapacity) return false;
    TriVertex* result = &pool.vertices[pool.count++];
    if (vertical) {
      IntersectAtX(result, inside, outside, limit);
    } else {
      IntersectAtY(result, inside, outside, limit);
    }
    if (!IsFinitePosition(result)) return false;
    return emit(result);
  };
  for (int i = 0; i < inCount; ++i) {
    const TriVertex* s = in[i];
    const TriVertex* next = in[i + 1 < inCount ? i + 1 : 0];
    const bool sOut = IsOutside(s, side, limit);
    const bool nOut = IsOutside(next, side, limit);
    bool ok = true;
    if (!sOut && !nOut) {
      ok = emit(s);
    } else if (sOut && !nOut) {
      ok = cut(next, s);
    } else if (!sOut && nOut) {
      ok = emit(s) && cut(s, next);
    }
    if (!ok) {
      out[0] = nullptr;
      return 0;
    }
  }
  out[n] = nullptr;
  return n;
}

}  // namespace

void IntersectAtX(TriVertex* result, const TriVertex* inside, const TriVertex* outside,
                  float limit) {
  const float t = (limit - outside->x) / (inside->x - outside->x);
  Interpolate(result, inside, outside, t);
}

void IntersectAtY(TriVertex* result, const TriVertex* inside, const TriVertex* outside,
                  float limit) {
  const float t = (limit - outside->y) / (inside->y - outside->y);
  Interpolate(result, inside, outside, t);
}

int ClipPolygonLeft(ClipVertexPool& pool, const TriVertex* const* in, const TriVertex** out,
                    float limit) {
  return ClipSide(pool, in, out, limit, Side::kLeft);
}

int ClipPolygonRight(ClipVertexPool& pool, const TriVertex* const* in, const TriVertex** out,
                     float limit) {
  return ClipSide(pool, in, out, limit, Side::kRight);
}

int ClipPolygonTop(ClipVertexPool& pool, const TriVertex* const* in, const TriVertex** out,
                   float limit) {
  return ClipSide(pool, in, out, limit, Side::kTop);
}

int ClipPolygonBottom(ClipVertexPool& pool, const TriVertex* const* in, const TriVertex** out,
                      float limit) {
  return ClipSide(pool, in, out, limit, Side::kBottom);
}

int ClipPolygonToRect(ClipVertexPool& pool, const TriVertex** out, const TriVertex* const* in,
                      float left, float right, float top, float bottom) {
  pool.count = 0;
  out[0] = nullptr;
  if (in == nullptr || in[0] == nullptr || in[1] == nullptr || in[2] == nullptr) return 0;
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) ||
      !std::isfinite(bottom)) {
    return 0;
  }
  for (int i = 0; i < 3; ++i) {
    if (!IsFinitePosition(in[i])) return 0;
  }
  const TriVertex* list[kClipListSize] = {in[0], in[1], in[2], nullptr};
  const TriVertex* temp[kClipListSize];
  if (ClipPolygonLeft(pool, list, temp, left) < 3) return Empty(out);
  if (ClipPolygonRight(pool, temp, out, right) < 3) return Empty(out);
  if (ClipPolygonTop(pool, out, temp, top) < 3) return Empty(out);
  const int n = ClipPolygonBottom(pool, temp, out, bottom);
  if (n < 3) return Empty(out);
  return n;
}

}  // namespace Kovra
