#pragma once
// The 3D device's own triangle rasteriser, for SDL's software renderer: SDL's
// software triangles sample the nearest texel whatever the filter asks, fill
// a column and a row more than the device's rule, and blend only the four
// modes SDL knows. These draw triangles into a copy of the back buffer's
// pixels as the device's states say: the fill rule of pixel centres at
// integer positions (left and top edges in, right and bottom out), nearest or
// bilinear texels with wrap or clamp addressing, modulation by interpolated
// vertex colours, and any pair of blend factors.
//
// It knows nothing of SDL: the device reads the pixels back, draws here and
// copies them in again.
#include <cstddef>
#include <cstdint>

#include "platform/window.h"

namespace platform::sdl {

// A vertex being drawn: position in target pixels (centres at integers),
// texture coordinates, colour channels 0..255.
struct Vtx {
  float x = 0, y = 0, u = 0, v = 0;
  float r = 255, g = 255, b = 255, a = 255;
  float at(int axis) const { return axis == 0 ? x : axis == 1 ? y : axis == 2 ? u : v; }
  friend bool operator==(const Vtx&, const Vtx&) = default;
};

// Texels as 0xAARRGGBB rows, `pitch` texels apart.
struct RasterTexture {
  const uint32_t* texels = nullptr;
  int width = 0;
  int height = 0;
  size_t pitch = 0;
  bool linear = false;  // bilinear; nearest otherwise
  bool wrap_u = false;  // clamped otherwise
  bool wrap_v = false;
};

// What a pixel is made of and how it meets the target.
struct RasterStates {
  // Whether the texel's colour and alpha take part; each is multiplied by
  // the vertex colour's (which the device makes white where the stage leaves
  // it out).
  bool texture_rgb = false;
  bool texture_alpha = false;
  // Blending with the device's factor numbers (1 zero, 2 one, 3 source
  // colour, 4 its inverse, 5 source alpha, 6 its inverse, 7 target alpha, 8
  // its inverse, 9 target colour, 10 its inverse, 11 saturated source
  // alpha); off, the pixel is written as it is.
  bool blend = false;
  uint32_t source_factor = 2;
  uint32_t target_factor = 1;
};

// Pixels 0xAARRGGBB covering `area` of the target (target coordinates),
// `pitch` pixels from one row to the next.
struct RasterTarget {
  uint32_t* pixels = nullptr;
  size_t pitch = 0;
  Rect area;
};

// A rectangle holding the pixels whose centres the triangle covers, inside
// `clip` (target coordinates); empty when none. Positions beyond a few
// million pixels, or not numbers, draw nothing (the device clips far
// triangles before).
Rect triangle_reach(const Vtx tri[3], const Rect& clip);

// Draws one triangle into `target`, only inside `clip` and the target's
// area. `texture` null draws the vertex colours alone.
void raster_triangle(const Vtx tri[3], const RasterTexture* texture, const RasterStates& states,
                     const Rect& clip, RasterTarget& target);

}  // namespace platform::sdl
