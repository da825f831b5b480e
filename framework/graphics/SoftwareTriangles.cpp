// The rasteriser's entry point for images: walks a triangle strip, clips each
// triangle to the clip rectangle, converts the polygon to 16.16 once and draws
// it as a fan through the variant dispatcher.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SoftwareTriangles.h"

namespace Kovra {

namespace {

// Widest texture the 16.16 texel positions can address, and the texel count
// that still fits a signed 32-bit index.
constexpr int64_t kMaxTextureWidth = 32767;
constexpr int64_t kMaxTexelCount = (int64_t{1} << 31) - 1;

int32_t ClampTo(int64_t value, int64_t low, int64_t high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return static_cast<int32_t>(value);
}

// trunc(value * 65536) formed in double precision, saturated to low..high.
// The bounds are whole numbers, so a product below low (or not a number)
// truncates to low or less and one above high to high or more: the product
// is compared before it is truncated, by the conversion itself.
int32_t ToFixed(double value, int64_t low, int64_t high) {
  const double scaled = value * 65536.0;
  if (!(scaled >= static_cast<double>(low))) return static_cast<int32_t>(low);
  if (scaled > static_cast<double>(high)) return static_cast<int32_t>(high);
  return static_cast<int32_t>(static_cast<int64_t>(scaled));
}

bool Inside(const TriVertex& p, float left, float right, float top, float bottom) {
  return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

int32_t ClampByte(int32_t value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

}  // namespace

void SoftwareDrawTriangles(const TriVertex* vertices, int count, MemoryImage* texture,
                           const Color& colour, int drawMode, const Rect& clip, void* destPixels,
                           uint32_t destPitch, int destFormat, bool linearBlend,
                           bool vertexColours) {
  // The additive and multiply modes have no software triangle path.
  if (drawMode != 0) return;
  if (vertices == nullptr || count < 3 || destPixels == nullptr) return;
  if (clip.width <= 0 || clip.height <= 0) return;

  // The clip reaches x + width and y + height: with the fill rule excluding
  // right and bottom ends, this is what makes a triangle covering the clip
  // fill its last column and row.
  const int64_t clipRight = int64_t{clip.x} + clip.width;
  const int64_t clipBottom = int64_t{clip.y} + clip.height;
  const RasterClip rasterClip{clip.x, clip.y, ClampTo(clipRight, INT32_MIN, INT32_MAX),
                              ClampTo(clipBottom, INT32_MIN, INT32_MAX)};
  const float left = static_cast<float>(clip.x);
  const float top = static_cast<float>(clip.y);
  const float right = static_cast<float>(clipRight);
  const float bottom = static_cast<float>(clipBottom);
  // Converted positions stay inside the clip even where a cut lands a
  // rounding step beyond its limit.
  const int64_t xLow = std::max<int64_t>(int64_t{clip.x} * 65536, INT32_MIN);
  const int64_t xHigh = std::min<int64_t>(clipRight * 65536, INT32_MAX);
  const int64_t yLow = std::max<int64_t>(int64_t{clip.y} * 65536, INT32_MIN);
  const int64_t yHigh = std::min<int64_t>(clipBottom * 65536, INT32_MAX);

  const bool modulate = !(colour == Color::OpaqueWhite);
  const ModulateColor mod{ClampByte(colour.alpha), ClampByte(colour.red), ClampByte(colour.green),
                          ClampByte(colour.blue)};

  const bool textured = texture != nullptr;
  bool alpha = false;
  TextureInfo info{nullptr, 0, 0};
  double texWidth = 0.0;
  double texHeight = 0.0;
  if (textured) {
    texture->CommitBits();
    alpha = texture->HasAlpha || texture->HasTrans || linearBlend;
    const int64_t width = texture->GetWidth();
    const int64_t height = texture->GetHeight();
    // A texture the fixed-point walk cannot address is refused.
    if (width <= 0 || height <= 0 || width > kMaxTextureWidth || width * height > kMaxTexelCount) {
      return;
    }
    const uint32_t* bits = texture->GetBits();
    if (bits == nullptr) return;
    info = TextureInfo{bits, static_cast<int32_t>(width), static_cast<int32_t>(width * height)};
    texWidth = static_cast<double>(width);
    texHeight = static_cast<double>(height);
  }

  // The variant is the same for every triangle of the call.
  const int index =
      TriangleVariantIndex(textured, alpha, vertexColours, modulate, destFormat, linearBlend);
  if (index < 0) return;
  const TriangleVariantFn draw = TriangleVariantTable[index];
  const TriangleVariantFn drawQuad = QuadVariantTable[index];

  // 16.16 form of a vertex; false when its texture position is not finite.
  // Every field is written one by one (attributes a variant does not use
  // are 0): clearing the record first costs a block fill per vertex.
  auto convert = [&](const TriVertex& p, FixedVertex& f) {
    f.x = ToFixed(p.x, xLow, xHigh);
    f.y = ToFixed(p.y, yLow, yHigh);
    const uint32_t c = vertexColours ? p.color : 0;
    f.a = static_cast<int32_t>(((c >> 24) & 0xFF) << 16);
    f.r = static_cast<int32_t>(((c >> 16) & 0xFF) << 16);
    f.g = static_cast<int32_t>(((c >> 8) & 0xFF) << 16);
    f.b = static_cast<int32_t>((c & 0xFF) << 16);
    f.u = 0;
    f.v = 0;
    if (textured) {
      if (!std::isfinite(p.u) || !std::isfinite(p.v)) return false;
      f.u = ToFixed(texWidth * static_cast<double>(p.u), INT32_MIN, INT32_MAX);
      f.v = ToFixed(texHeight * static_cast<double>(p.v), INT32_MIN, INT32_MAX);
    }
    return true;
  };

  // Strip vertices wholly inside the clip, converted once for the (up to)
  // three triangles that share them: slot k % 3 holds vertex k.
  struct Converted {
    int vertex = -1;
    bool usable = false;
    FixedVertex fixed;
  };
  Converted converted[3];

  ClipVertexPool pool;
  const TriVertex* polygon[kClipListSize];
  FixedVertex fixed[kClipListSize];

  // Strip vertex k in 16.16 through the cache; false when it is not usable.
  auto fixedAt = [&](int k, FixedVertex& out) {
    Converted& c = converted[k % 3];
    if (c.vertex != k) {
      c.vertex = k;
      c.usable = convert(vertices[k], c.fixed);
    }
    out = c.fixed;
    return c.usable;
  };
  auto inside = [&](int k) { return Inside(vertices[k], left, right, top, bottom); };

  for (int i = 0; i + 3 <= count; ++i) {
    // The two triangles of a quad (an even triangle and the next), wholly
    // inside the clip, go in one call: an upright sprite is then drawn as
    // one rectangle. The pixels are those of the two triangles either way.
    if ((i & 1) == 0 && i + 4 <= count && inside(i) && inside(i + 1) && inside(i + 2) &&
        inside(i + 3)) {
      // Converted straight into place: a record copied out of the cache
      // right after its fields were written would wait for those stores
      // to retire, which costs more than converting again.
      FixedVertex quad[4];
      bool usable[4];
      for (int k = 0; k < 4; ++k) usable[k] = convert(vertices[i + k], quad[k]);
      if (usable[0] && usable[1] && usable[2] && usable[3]) {
        drawQuad(quad, destPixels, destPitch, &info, &mod, &rasterClip);
      } else {
        // Each triangle whose corners are all usable is drawn alone.
        if (usable[0] && usable[1] && usable[2]) {
          draw(quad, destPixels, destPitch, &info, &mod, &rasterClip);
        }
        if (usable[1] && usable[3] && usable[2]) {
          const FixedVertex odd[3] = {quad[1], quad[3], quad[2]};
          draw(odd, destPixels, destPitch, &info, &mod, &rasterClip);
        }
      }
      ++i;
      continue;
    }
    // Odd strip triangles swap their last two vertices to keep the winding.
    const int corner[3] = {i, i + ((i & 1) ? 2 : 1), i + ((i & 1) ? 1 : 2)};
    // A triangle wholly inside the clip (a vertex on a limit counts as
    // inside, as in the clipper) comes out of the clipper as it went in;
    // small sprites mostly are, so they skip its four passes. The
    // comparisons also fail for a coordinate that is not finite, which
    // the clipper then drops.
    if (inside(corner[0]) && inside(corner[1]) && inside(corner[2])) {
      FixedVertex tri[3];
      bool usable = true;
      for (int k = 0; k < 3; ++k) usable = fixedAt(corner[k], tri[k]) && usable;
      if (!usable) continue;
      draw(tri, destPixels, destPitch, &info, &mod, &rasterClip);
      continue;
    }

    const TriVertex* triangle[3] = {&vertices[corner[0]], &vertices[corner[1]],
                                    &vertices[corner[2]]};
    const int n = ClipPolygonToRect(pool, polygon, triangle, left, right, top, bottom);
    if (n < 3) continue;
    bool usable = true;
    for (int k = 0; k < n && usable; ++k) usable = convert(*polygon[k], fixed[k]);
    if (!usable) continue;

    // A fan around the first vertex; the variants leave the records alone.
    for (int m = 1; m + 1 < n; ++m) {
      const FixedVertex tri[3] = {fixed[0], fixed[m], fixed[m + 1]};
      draw(tri, destPixels, destPitch, &info, &mod, &rasterClip);
    }
  }
}

}  // namespace Kovra
