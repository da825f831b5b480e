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
#include <vector>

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

// Triangles gathered into clusters to be drawn in pieces: each cluster's box
// holds the reaches of its triangles, and no two clusters' boxes overlap, so
// that clusters can be drawn one after another, each read back, drawn on and
// copied in again on its own, with the same pixels as drawing everything in
// one box. Triangles whose boxes overlap share a cluster; nearby ones do too
// where the pixels the joined box adds cost less than one more piece, and
// all do where the pieces would cost more than the box around them all.
class ReachClusters {
 public:
  struct Cluster {
    Rect box;
    size_t first = 0;  // its triangles: members()[first, first + count)
    size_t count = 0;
  };

  // Clusters the triangles whose reaches (boxes) are given, triangle t at
  // reaches[t]; empty reaches are left out. `piece_pixels`: what one piece
  // costs beyond its pixels, as a number of pixels.
  void form(const std::vector<Rect>& reaches, int64_t piece_pixels);

  const std::vector<Cluster>& clusters() const { return clusters_; }
  // Triangle numbers, cluster after cluster, each cluster's in their order.
  const std::vector<uint32_t>& members() const { return members_; }

 private:
  std::vector<Cluster> clusters_;
  std::vector<uint32_t> members_;
  // Reused from call to call.
  std::vector<Rect> boxes_;       // by triangle: its cluster's box while it leads one
  std::vector<uint32_t> parent_;  // by triangle: the triangle leading its cluster
  std::vector<uint32_t> alive_;   // the triangles leading clusters
  std::vector<size_t> slot_;      // by leading triangle: its cluster's number
};

}  // namespace platform::sdl
