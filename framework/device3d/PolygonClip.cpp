#include "framework/device3d/PolygonClip.h"

#include <cstdint>

namespace Kovra {

namespace {

bool IsOutside(ClipKind kind, float value, float limit) {
  return kind == ClipKind::KeepAbove ? value < limit : value >= limit;
}

// One byte of two packed colours, t of the way from p's to c's, truncated
// toward zero. A t outside [0, 1] (which a NaN position can give) is kept
// to the byte's range instead of becoming an undefined conversion.
uint32_t InterpolateChannel(uint32_t p, uint32_t c, int shift, float t) {
  const auto from = static_cast<float>((p >> shift) & 0xFF);
  const auto to = static_cast<float>((c >> shift) & 0xFF);
  const float value = from + (to - from) * t;
  int byte = 0;
  if (value >= 255.0f) {
    byte = 255;
  } else if (value > 0.0f) {
    byte = static_cast<int>(value);
  }
  return static_cast<uint32_t>(byte) << shift;
}

}  // namespace

float GetVertexComponent(const ScreenVertex& vertex, int component) {
  switch (component) {
    case kComponentX:
      return vertex.x;
    case kComponentY:
      return vertex.y;
    case kComponentZ:
      return vertex.z;
    case kComponentU:
      return vertex.u;
    case kComponentV:
      return vertex.v;
    default:
      return 0.0f;
  }
}

ScreenVertex InterpolateVertex(const ScreenVertex& p, const ScreenVertex& c, float t) {
  ScreenVertex out = p;
  out.x = p.x + (c.x - p.x) * t;
  out.y = p.y + (c.y - p.y) * t;
  out.u = p.u + (c.u - p.u) * t;
  out.v = p.v + (c.v - p.v) * t;
  if (p.diffuse != c.diffuse) {
    out.diffuse = InterpolateChannel(p.diffuse, c.diffuse, 24, t) |
                  InterpolateChannel(p.diffuse, c.diffuse, 16, t) |
                  InterpolateChannel(p.diffuse, c.diffuse, 8, t) |
                  InterpolateChannel(p.diffuse, c.diffuse, 0, t);
  }
  return out;
}

void ClipEdgeToPlane(ClipKind kind, int component, float limit, const ScreenVertex& previous,
                     const ScreenVertex& current, VertexList& output) {
  const float p = GetVertexComponent(previous, component);
  const float c = GetVertexComponent(current, component);
  const bool previousOut = IsOutside(kind, p, limit);
  const bool currentOut = IsOutside(kind, c, limit);
  if (previousOut && currentOut) return;
  if (previousOut != currentOut) {
    // One end is inside and the other outside, so c - p is not 0.
    const float t = (limit - p) / (c - p);
    output.Append(InterpolateVertex(previous, current, t));
  }
  if (!currentOut) output.Append(current);
}

void ClipPolygonToPlane(ClipKind kind, int component, float limit, const VertexList& input,
                        VertexList& output) {
  const int n = input.Count();
  if (n < 2) return;
  ClipEdgeToPlane(kind, component, limit, input[n - 1], input[0], output);
  for (int i = 1; i < n; ++i)
    ClipEdgeToPlane(kind, component, limit, input[i - 1], input[i], output);
}

}  // namespace Kovra
