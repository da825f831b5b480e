// The software triangle rasteriser: the records it works on, the clipper and
// the variant table with its dispatcher.
#pragma once

#include <cstdint>

namespace Kovra {

// Input vertex: position in destination pixels, texture position as a fraction
// of the texture, colour as 0xAARRGGBB.
struct TriVertex {
  float x, y, u, v;
  uint32_t color;
};

// A vertex as the variants see it: every field 16.16 fixed point
// (x, y in pixels, a..b as 0..255, u, v in texels).
struct FixedVertex {
  int32_t x, y, a, r, g, b, u, v;
};

// The texture of a textured triangle: 32-bit ARGB texels, row after row.
struct TextureInfo {
  const uint32_t* texels;
  int32_t width;
  int32_t texelCount;
};

// Constant colour of a triangle, each channel 0..255.
struct ModulateColor {
  int32_t alpha, red, green, blue;
};

// Columns [left, right) and rows [top, bottom) a variant may write.
struct RasterClip {
  int32_t left, top, right, bottom;
};

using RasterVertex = FixedVertex;
using RasterTexture = TextureInfo;
using RasterColor = ModulateColor;

enum DestFormat : int32_t {
  kDest8888 = 0x8888,
  kDest888 = 0x888,
  kDest565 = 0x565,
  kDest555 = 0x555,
};

// One draw-triangle variant: three consecutive vertices; spans and rows are
// kept inside clip.
using TriangleVariantFn = void (*)(const FixedVertex* v, void* destPixels, uint32_t destPitch,
                                   const TextureInfo* tex, const ModulateColor* mod,
                                   const RasterClip* clip);

// Index bits of the variant table.
inline constexpr int kVariantLinearBlend = 0x01;
inline constexpr int kVariantModulate = 0x02;
inline constexpr int kVariantVertexColours = 0x04;
inline constexpr int kVariantAlpha = 0x08;
inline constexpr int kVariantTextured = 0x10;
inline constexpr int kVariantGroup888 = 0x20;
inline constexpr int kVariantGroup565 = 0x40;
inline constexpr int kVariantGroup555 = 0x60;

// Built at compile time: every entry is filled before the program starts.
extern const TriangleVariantFn TriangleVariantTable[128];

// The same variants drawing the quad of a strip's four consecutive vertices
// v[0..3] (the triangles v0 v1 v2 and v1 v3 v2) with the bits the two
// triangles give through TriangleVariantTable; upright rectangles drawn at
// one texel per pixel (sprites) take one span a row instead of two.
extern const TriangleVariantFn QuadVariantTable[128];

// Kept for callers that fill the table at start-up: the table is already full.
void InitTriangleVariantTable();

// Table index for the features of a call and a destination format code; -1 for
// an unknown format. The low byte of each flag counts. Inline: every drawing
// call works it out.
inline int TriangleVariantIndex(int textured, int alpha, int vertexColours, int modulate,
                                int destFormat, int linearBlend) {
  int group;
  switch (destFormat) {
    case kDest8888:
      group = 0x00;
      break;
    case kDest888:
      group = kVariantGroup888;
      break;
    case kDest565:
      group = kVariantGroup565;
      break;
    case kDest555:
      group = kVariantGroup555;
      break;
    default:
      return -1;
  }
  auto bit = [](int flag, int value) { return (flag & 0xFF) != 0 ? value : 0; };
  return group | bit(linearBlend, kVariantLinearBlend) | bit(modulate, kVariantModulate) |
         bit(vertexColours, kVariantVertexColours) | bit(alpha, kVariantAlpha) |
         bit(textured, kVariantTextured);
}

// Draws one triangle (three consecutive vertices) with the variant the flags and
// the format select. An unknown format draws nothing.
void DrawTriangleVariant(int textured, int alpha, int vertexColours, int modulate,
                         const FixedVertex* v, void* destPixels, uint32_t destPitch,
                         const TextureInfo* tex, const ModulateColor* mod, int destFormat,
                         int linearBlend, const RasterClip* clip);

// New vertices made by the clipper. One pool per drawing call, so that several
// threads can draw at once; a triangle needs at most 8 new vertices.
struct ClipVertexPool {
  static constexpr int kCapacity = 64;
  TriVertex vertices[kCapacity];
  int count = 0;
};

// Room of a polygon list, including the terminating null pointer.
inline constexpr int kClipListSize = 64;

// Cuts the triangle in[0..2] to the rectangle left <= x <= right, top <= y <=
// bottom (a vertex on a limit is inside). out (kClipListSize entries) receives the
// null-terminated polygon; returns its length, 0 or 3..7. Triangles with a
// coordinate that is not finite, or whose cut is not finite, give 0.
int ClipPolygonToRect(ClipVertexPool& pool, const TriVertex** out, const TriVertex* const* in,
                      float left, float right, float top, float bottom);

// One side of the rectangle: null-terminated in, null-terminated out; returns
// the length of out.
int ClipPolygonLeft(ClipVertexPool& pool, const TriVertex* const* in, const TriVertex** out,
                    float limit);
int ClipPolygonRight(ClipVertexPool& pool, const TriVertex* const* in, const TriVertex** out,
                     float limit);
int ClipPolygonTop(ClipVertexPool& pool, const TriVertex* const* in, const TriVertex** out,
                   float limit);
int ClipPolygonBottom(ClipVertexPool& pool, const TriVertex* const* in, const TriVertex** out,
                      float limit);

// The point where the edge inside-outside meets x = limit (y = limit).
void IntersectAtX(TriVertex* result, const TriVertex* inside, const TriVertex* outside,
                  float limit);
void IntersectAtY(TriVertex* result, const TriVertex* inside, const TriVertex* outside,
                  float limit);

}  // namespace Kovra
