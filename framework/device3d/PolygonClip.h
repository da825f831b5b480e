#pragma once
// One Sutherland-Hodgman pass of the 3D back-end: a closed polygon clipped
// against one axis-aligned plane of one vertex component. The back-end
// chains four passes to clip to a rectangle on the screen, and four to clip
// to one texture tile in texture space.
#include "framework/device3d/VertexList.h"

namespace Kovra {

// Which side of the limit is kept. A vertex on the limit is inside for
// KeepAbove and outside for KeepBelow, so the two keep [low, high).
enum class ClipKind {
  KeepAbove,  // component >= limit
  KeepBelow,  // component < limit
};

// Vertex components a pass can cut on.
enum VertexComponent {
  kComponentX = 0,
  kComponentY = 1,
  kComponentZ = 2,
  kComponentU = 3,
  kComponentV = 4
};

// Appends the clipped polygon to `output` (not emptied first); an input of
// fewer than two vertices appends nothing.
void ClipPolygonToPlane(ClipKind kind, int component, float limit, const VertexList& input,
                        VertexList& output);
// Appends what the edge from `previous` to `current` leaves: nothing, the
// crossing, the crossing and `current`, or `current` alone.
void ClipEdgeToPlane(ClipKind kind, int component, float limit, const ScreenVertex& previous,
                     const ScreenVertex& current, VertexList& output);
// x, y, z, u or v by number; 0 for any other number.
float GetVertexComponent(const ScreenVertex& vertex, int component);
// The point at t from p towards c: position and texture coordinates
// interpolated, each diffuse channel too (truncated); z, rhw and specular
// are p's.
ScreenVertex InterpolateVertex(const ScreenVertex& p, const ScreenVertex& c, float t);

}  // namespace Kovra
