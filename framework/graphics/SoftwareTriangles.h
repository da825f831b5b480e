// The rasteriser's entry point for images: draws a triangle strip textured
// from a memory image into 16- or 32-bit destination pixels.
#pragma once

#include <cstdint>

#include "framework/swtri/SWTri.h"

namespace Kovra {

class MemoryImage;
class Color;
struct Rect;

// Draws vertices[0..count) as a triangle strip into the destination, clipped to
// clip (x, y, width, height). drawMode other than 0 draws nothing; a colour other
// than opaque white modulates; texture may be null.
void SoftwareDrawTriangles(const TriVertex* vertices, int count, MemoryImage* texture,
                           const Color& colour, int drawMode, const Rect& clip, void* destPixels,
                           uint32_t destPitch, int destFormat, bool linearBlend,
                           bool vertexColours);

}  // namespace Kovra
