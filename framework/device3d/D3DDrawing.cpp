// The drawing operations of the 3D back-end: images drawn tile by tile as
// screen-aligned quads or through a matrix (clipped as polygons where a tile
// leaves the clip rectangle), textured triangles over one tile (wrapped, in
// batches) or over many (clipped to each tile in texture space), lines,
// rectangles and polygons. A primitive with a coordinate that is not a
// finite number is dropped before it reaches the device or any conversion
// to integers.
#include <algorithm>
#include <cmath>

#include "framework/device3d/D3DInterface.h"
#include "framework/device3d/PolygonClip.h"
#include "framework/device3d/TextureGrid.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"

namespace Kovra {

namespace {

using platform::PrimitiveType;
using platform::RenderState;
using platform::StageState;

// Triangles sent to the device at a time on the one-tile path.
constexpr int kTriangleBatch = 100;

// The name under which failures of the quad, fan and triangle-list draws are recorded.
constexpr char kTriangleCall[] = "DrawPrimitive (Tri) 1";

// Builds a vertex already in screen coordinates. With rhw at 1 for each corner there is no
// perspective, so texture coordinates run evenly across a primitive.
ScreenVertex Vertex(float x, float y, uint32_t color, float u = 0.0f, float v = 0.0f) {
  ScreenVertex vertex;
  vertex.x = x;
  vertex.y = y;
  vertex.z = 0.0f;
  vertex.rhw = 1.0f;
  vertex.diffuse = color;
  vertex.specular = 0;
  vertex.u = u;
  vertex.v = v;
  return vertex;
}

// Tests the four fields that callers supply; Vertex sets z and rhw to constants.
bool IsFinite(const ScreenVertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v);
}

bool AllFinite(const ScreenVertex* vertices, int count) {
  for (int i = 0; i < count; ++i)
    if (!IsFinite(vertices[i])) return false;
  return true;
}

// One DrawPrimitiveUP of `vertexCount` vertices, its failure recorded.
void Send(platform::Device3D* device, PrimitiveType type, int primitives,
          const ScreenVertex* vertices, int vertexCount, const char* callName) {
  // One bad vertex drops the whole call, so code that batches many triangles must sort out the bad
  // ones before it gets here.
  if (primitives <= 0 || !AllFinite(vertices, vertexCount)) return;
  // Tells the device how to read the vertices; the format and the stride passed below must both
  // match ScreenVertex.
  device->set_vertex_shader(platform::d3d::kScreenVertexFormat);
  RecordD3DFailure(device->draw_primitive_up(type, static_cast<uint32_t>(primitives), vertices,
                                             sizeof(ScreenVertex)),
                   callName);
}

// Untextured and unculled, as the fans and unclipped strips are drawn.
void SendUnculled(platform::Device3D* device, PrimitiveType type, int primitives,
                  const ScreenVertex* vertices, int vertexCount) {
  // Mirroring reverses the order in which a quad's corners run on the screen, and culling by
  // winding would then make it vanish.
  device->set_render_state(RenderState::CullMode, platform::kCullNone);
  Send(device, type, primitives, vertices, vertexCount, kTriangleCall);
  device->set_render_state(RenderState::CullMode, platform::kCullNone);
}

// A failure is recorded but does not stop the caller, which goes on to draw.
void BindTexture(platform::Device3D* device, platform::Texture3D* texture) {
  RecordD3DFailure(device->set_texture(0, texture), "SetTexture gTexture");
}

// Keeps untextured shapes from sampling the texture that an earlier image left bound to stage 0.
void Unbind(platform::Device3D* device) {
  RecordD3DFailure(device->set_texture(0, nullptr), "SetTexture NULL");
}

// The setting stays on the device until changed, so a path that depends on it sets it anew: wrap
// for triangles on a single tile, clamp for matrix-drawn images and for triangles over several
// tiles.
void SetAddressMode(platform::Device3D* device, platform::TextureAddress mode) {
  const auto value = static_cast<uint32_t>(mode);
  device->set_texture_stage_state(0, StageState::AddressU, value);
  device->set_texture_stage_state(0, StageState::AddressV, value);
}

// The part of a source rectangle that lies in the image, with the drawing
// position moved as far as its top-left corner moved.
bool ClipSource(const TextureGrid& grid, Rect& src, float& x, float& y) {
  // For an image of 100 by 100, a source rectangle at x -10 with width 50 becomes x 0 with width
  // 40, and the drawing position moves 10 to the right, so the visible pixels stay where they
  // were. On false, neither the rectangle nor the position has changed.
  const Rect inside = src.Intersection(Rect(0, 0, grid.imageWidth, grid.imageHeight));
  if (inside.width <= 0 || inside.height <= 0) return false;
  x += static_cast<float>(inside.x - src.x);
  y += static_cast<float>(inside.y - src.y);
  src = inside;
  return true;
}

// Calls draw(texture, x, y, w, h, left, top, right, bottom) for every tile
// piece of the source rectangle, with (x, y) the piece's position relative
// to the rectangle's top-left corner.
template <class Draw>
void ForEachTilePiece(const TextureGrid& grid, const Rect& src, Draw draw) {
  // Walks the rectangle in bands from top to bottom and in each band from left to right. With
  // tiles 256 wide, a source at x 200 with width 100 gives a piece of 56 at localX 0 and one of 44
  // at localX 56.
  const int right = src.x + src.width;
  const int bottom = src.y + src.height;
  int localY = 0;
  for (int sy = src.y; sy < bottom;) {
    int bandHeight = 0;
    int localX = 0;
    for (int sx = src.x; sx < right;) {
      // Working copies for TileAt: w and h go in as all that remains and come back as the size of
      // the piece on this tile, while sx and sy keep the loop's place.
      int tx = sx;
      int ty = sy;
      int w = right - sx;
      int h = bottom - sy;
      float l = 0, t = 0, r = 0, b = 0;
      platform::Texture3D* texture = grid.TileAt(tx, ty, w, h, l, t, r, b);
      // A piece without size would not advance the loops, so the walk ends instead of running
      // forever.
      if (w <= 0 || h <= 0) return;
      draw(texture, localX, localY, w, h, l, t, r, b);
      sx += w;
      localX += w;
      // The pieces of a band all start at the same source line, so the height of the last one
      // moves the walk down. This relies on the tiles of one row ending at the same line.
      bandHeight = h;
    }
    sy += bandHeight;
    localY += bandHeight;
  }
}

}  // namespace

// ---- States ---------------------------------------------------------------------------

void D3DInterface::ApplyDrawMode(int drawMode) {
  if (!device_) return;
  platform::Blend source;
  platform::Blend dest;
  switch (drawMode) {
    case kDrawNormal:
      // The usual mix: source times its alpha plus target times the rest. At alpha 0 the target
      // stays as it is; at full alpha it is replaced.
      source = platform::Blend::SrcAlpha;
      dest = platform::Blend::InvSrcAlpha;
      break;
    case kDrawAdditive:
      // The target is kept whole and the source, weighted by its alpha, is added, so this mode can
      // only brighten.
      source = platform::Blend::SrcAlpha;
      dest = platform::Blend::One;
      break;
    case kDrawMultiply:
      // The target times the source colour.
      source = platform::Blend::Zero;
      dest = platform::Blend::SrcColor;
      break;
    // An unknown mode leaves the blend factors of the previous drawing in force.
    default:
      return;
  }
  device_->set_render_state(RenderState::SrcBlend, static_cast<uint32_t>(source));
  device_->set_render_state(RenderState::DestBlend, static_cast<uint32_t>(dest));
}

// Skips the device calls when the wanted filter is the one remembered. The memory is a single
// global and not kept per device, so code that sets filters by another route, or brings in a fresh
// device, has to keep gLinearFilterCache in step.
void SelectFilter(platform::Device3D* device, bool linear) {
  if (device == nullptr || linear == gLinearFilterCache) return;
  const auto filter = static_cast<uint32_t>(linear ? platform::TextureFilter::Linear
                                                   : platform::TextureFilter::Point);
  const char* name = linear ? "SetTextureStageState LINEAR" : "SetTextureStageState Point";
  RecordD3DFailure(device->set_texture_stage_state(0, StageState::MinFilter, filter), name);
  RecordD3DFailure(device->set_texture_stage_state(0, StageState::MagFilter, filter), name);
  RecordD3DFailure(device->set_texture_stage_state(0, StageState::MipFilter, filter), name);
  gLinearFilterCache = linear;
}

// ---- Clipping -------------------------------------------------------------------------

void DrawClippedFan(platform::Device3D* device, const Rect& clipRect, const VertexList& polygon) {
  // The polygon must be convex, since the result is drawn as a fan from its first corner.
  // Coordinates are checked before clipping because the cuts compute new points from them.
  if (device == nullptr || !AllFinite(polygon.Data(), polygon.Count())) return;
  // The two lists take turns as input and output of the four cuts, and the one about to be written
  // is emptied first. The caller's polygon is left alone.
  VertexList a = polygon;
  VertexList b;
  const auto left = static_cast<float>(clipRect.x);
  const auto top = static_cast<float>(clipRect.y);
  // The sum is made in 64 bits, so a rectangle that reaches past the int range does not overflow.
  const auto right = static_cast<float>(int64_t{clipRect.x} + clipRect.width);
  const auto bottom = static_cast<float>(int64_t{clipRect.y} + clipRect.height);
  ClipPolygonToPlane(ClipKind::KeepAbove, kComponentX, left, a, b);
  a.Clear();
  ClipPolygonToPlane(ClipKind::KeepAbove, kComponentY, top, b, a);
  b.Clear();
  ClipPolygonToPlane(ClipKind::KeepBelow, kComponentX, right, a, b);
  a.Clear();
  ClipPolygonToPlane(ClipKind::KeepBelow, kComponentY, bottom, b, a);
  // Fewer than three corners enclose no area: the polygon lay outside the rectangle. Otherwise n
  // corners make n - 2 triangles. Each edge can add one corner to a convex shape, so a quad may
  // come out with eight corners and six triangles.
  if (a.Count() <= 2) return;
  SendUnculled(device, PrimitiveType::TriangleFan, a.Count() - 2, a.Data(), a.Count());
}

// Cuts by u and v instead of screen position, leaving the part of the polygon that lies on one
// tile. The number of cuts is even, so the result ends up in the caller's list.
void ClipToUnitSquare(VertexList& polygon) {
  VertexList other;
  ClipPolygonToPlane(ClipKind::KeepAbove, kComponentU, 0.0f, polygon, other);
  polygon.Clear();
  ClipPolygonToPlane(ClipKind::KeepAbove, kComponentV, 0.0f, other, polygon);
  other.Clear();
  ClipPolygonToPlane(ClipKind::KeepBelow, kComponentU, 1.0f, polygon, other);
  polygon.Clear();
  ClipPolygonToPlane(ClipKind::KeepBelow, kComponentV, 1.0f, other, polygon);
}

// ---- Images -------------------------------------------------------------------------

void D3DInterface::DrawImage(MemoryImage* image, float x, float y, const Rect& srcRect,
                             const Color& color, int drawMode, bool linear) {
  if (!device_) return;
  // With a transform active the plain quad path cannot be used, so the position becomes a
  // translation that is combined with the top of the stack.
  if (!transformStack.empty()) {
    Matrix3x3 matrix;
    matrix.Translate(x, y);
    DrawImageMatrix(image, nullptr, color, drawMode, srcRect,
                    transformStack.back().Multiply(matrix), linear, 0.0f, 0.0f, false);
    return;
  }
  // Refused before a frame is begun or the image is prepared.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // PrepareImage has to succeed first, because textureData is dereferenced below. The same pair of
  // checks guards the other textured paths.
  if (!BeginFrame() || !PrepareImage(image)) return;
  ApplyDrawMode(drawMode);
  SelectFilter(device_.get(), linear);
  DrawQuads(*image->textureData, x, y, srcRect, color.ToInt());
}

void D3DInterface::DrawImageMirrored(MemoryImage* image, float x, float y, const Rect& srcRect,
                                     const Color& color, int drawMode, bool linear) {
  // The order of steps matters: shift left by the width, flip about x 0, then move into place.
  // With width 40 and x 100, the left edge goes 0, -40, 40, 140 and the right edge 40, 0, 0, 100,
  // so the image fills the same span reversed.
  Matrix3x3 matrix;
  matrix.Translate(static_cast<float>(-srcRect.width), 0.0f);
  matrix.Scale(-1.0f, 1.0f);
  matrix.Translate(x, y);
  DrawImageMatrix(image, nullptr, color, drawMode, srcRect, matrix, linear, 0.0f, 0.0f, false);
}

void D3DInterface::DrawImageAtF(MemoryImage* image, float x, float y, const Rect& srcRect,
                                const Rect& clipRect, const Color& color, int drawMode) {
  // Takes the matrix path even for a plain move, because that is the one that can clip to a
  // rectangle. Filtering is linear, which suits positions between pixels.
  Matrix3x3 matrix;
  matrix.Translate(x, y);
  DrawImageMatrix(image, &clipRect, color, drawMode, srcRect, matrix, true, 0.0f, 0.0f, false);
}

void D3DInterface::DrawImageStretched(MemoryImage* image, const Rect& destRect, const Rect& srcRect,
                                      const Rect& clipRect, const Color& color, int drawMode,
                                      bool fast, bool mirror) {
  // Keeps the scale factors below from dividing by zero.
  if (srcRect.width <= 0 || srcRect.height <= 0) return;
  const float sx = static_cast<float>(destRect.width) / static_cast<float>(srcRect.width);
  const float sy = static_cast<float>(destRect.height) / static_cast<float>(srcRect.height);
  Matrix3x3 matrix;
  if (mirror) {
    // The shift is in source pixels and so must come before the scaling. For a source 50 wide,
    // drawn 200 wide at x 10, the factor is -4: the left edge goes 0, -50, 200, 210 and the right
    // edge 50, 0, 0, 10.
    matrix.Translate(static_cast<float>(-srcRect.width), 0.0f);
    matrix.Scale(-sx, sy);
  } else {
    matrix.Scale(sx, sy);
  }
  matrix.Translate(static_cast<float>(destRect.x), static_cast<float>(destRect.y));
  // The fast variant trades linear filtering for point sampling.
  DrawImageMatrix(image, &clipRect, color, drawMode, srcRect, matrix, !fast, 0.0f, 0.0f, false);
}

void D3DInterface::DrawImageRotated(MemoryImage* image, float x, float y, const Rect& clipRect,
                                    const Color& color, int drawMode, double angle, float centerX,
                                    float centerY, const Rect& srcRect) {
  Matrix3x3 matrix;
  // Brings the centre, given relative to the source rectangle's corner, to the origin so that the
  // rotation turns about it. The last translation puts it back, so the centre lands on x +
  // centerX, y + centerY at any angle.
  matrix.Translate(-centerX, -centerY);
  matrix.Rotate(static_cast<float>(angle));
  matrix.Translate(x + centerX, y + centerY);
  DrawImageMatrix(image, &clipRect, color, drawMode, srcRect, matrix, true, 0.0f, 0.0f, false);
}

void D3DInterface::DrawImageMatrix(MemoryImage* image, const Rect* clipRect, const Color& color,
                                   int drawMode, const Rect& srcRect, const Matrix3x3& matrix,
                                   bool linear, float x, float y, bool center) {
  if (!BeginFrame() || !PrepareImage(image)) return;
  ApplyDrawMode(drawMode);
  // Stops the filter from blending in the opposite edge of a tile, which would show as seams
  // between neighbouring pieces.
  SetAddressMode(device_.get(), platform::TextureAddress::Clamp);
  SelectFilter(device_.get(), linear);
  DrawTransformed(*image->textureData, matrix, srcRect, color.ToInt(), clipRect, x, y, center);
}

void D3DInterface::DrawQuads(const TextureGrid& grid, float x, float y, const Rect& srcRect,
                             uint32_t color) {
  // Works on a copy, because ClipSource narrows the rectangle and moves x and y to match.
  Rect src = srcRect;
  if (!ClipSource(grid, src, x, y)) return;
  platform::Device3D* device = device_.get();
  ForEachTilePiece(grid, src,
                   [&](platform::Texture3D* texture, int localX, int localY, int w, int h, float l,
                       float t, float r, float b) {
                     // Pixel centres lie on integer positions: the quad starts
                     // half a pixel before the pixel it covers first.
                     const float left = x + static_cast<float>(localX) - 0.5f;
                     const float top = y + static_cast<float>(localY) - 0.5f;
                     // At x 10 a piece 64 wide runs from 9.5 to 73.5 and so covers the pixel
                     // centres 10 to 73. The next piece starts at 73.5, leaving neither a gap nor
                     // an overlap.
                     const float right = left + static_cast<float>(w);
                     const float bottom = top + static_cast<float>(h);
                     const ScreenVertex quad[4] = {
                         Vertex(left, top, color, l, t), Vertex(right, top, color, r, t),
                         Vertex(left, bottom, color, l, b), Vertex(right, bottom, color, r, b)};
                     // Tested before binding, so a piece that will not be drawn costs no texture
                     // change.
                     if (!AllFinite(quad, 4)) return;
                     BindTexture(device, texture);
                     Send(device, PrimitiveType::TriangleStrip, 2, quad, 4, kTriangleCall);
                   });
}

void D3DInterface::DrawTransformed(const TextureGrid& grid, const Matrix3x3& matrix,
                                   const Rect& srcRect, uint32_t color, const Rect* clipRect,
                                   float x, float y, bool center) {
  Rect src = srcRect;
  // When centred, the corners run from minus to plus half the size, such as -20 to 20 for a width
  // of 40, so the matrix acts about the middle. The full source rectangle is used here, before
  // clipping, so cutting off a part does not shift that middle.
  float startX = center ? -static_cast<float>(srcRect.width) / 2.0f : 0.0f;
  float startY = center ? -static_cast<float>(srcRect.height) / 2.0f : 0.0f;
  // An image that is not centred gets the same half-pixel shift as in DrawQuads.
  const float adjust = center ? 0.0f : 0.5f;
  if (!ClipSource(grid, src, startX, startY)) return;
  platform::Device3D* device = device_.get();
  ForEachTilePiece(grid, src,
                   [&](platform::Texture3D* texture, int localX, int localY, int w, int h, float l,
                       float t, float r, float b) {
                     const float x0 = startX + static_cast<float>(localX);
                     const float y0 = startY + static_cast<float>(localY);
                     const float x1 = x0 + static_cast<float>(w);
                     const float y1 = y0 + static_cast<float>(h);
                     auto corner = [&](float px, float py, float u, float v) {
                       // The matrix is applied first and the position added afterwards, so x and y
                       // are screen distances that the matrix neither turns nor scales.
                       const FPoint p = matrix.TransformPoint(FPoint{px, py});
                       return Vertex(p.x + x - adjust, p.y + y - adjust, color, u, v);
                     };
                     const ScreenVertex topLeft = corner(x0, y0, l, t);
                     const ScreenVertex bottomLeft = corner(x0, y1, l, b);
                     const ScreenVertex topRight = corner(x1, y0, r, t);
                     const ScreenVertex bottomRight = corner(x1, y1, r, b);
                     // Strip order zigzags from side to side, so that corners 0, 1, 2 and 1, 2, 3
                     // form the two triangles.
                     const ScreenVertex strip[4] = {topLeft, bottomLeft, topRight, bottomRight};
                     if (!AllFinite(strip, 4)) return;

                     // Clipping is worth its cost only if a corner lies outside. A rectangle is
                     // convex, so a piece with all its corners inside lies inside as a whole. The
                     // right and bottom edges count as outside. An image at x 0 starts at -0.5 and
                     // is therefore clipped by a rectangle that starts at 0.
                     bool clip = false;
                     if (clipRect != nullptr) {
                       const auto cl = static_cast<float>(clipRect->x);
                       const auto ct = static_cast<float>(clipRect->y);
                       const auto cr = static_cast<float>(int64_t{clipRect->x} + clipRect->width);
                       const auto cb = static_cast<float>(int64_t{clipRect->y} + clipRect->height);
                       for (const ScreenVertex& v : strip)
                         clip = clip || v.x < cl || v.x >= cr || v.y < ct || v.y >= cb;
                     }
                     BindTexture(device, texture);
                     if (clip) {
                       // Here the corners go round the outline, unlike in the strip: a fan built
                       // in strip order would fold over itself.
                       VertexList polygon;
                       polygon.Append(topLeft);
                       polygon.Append(bottomLeft);
                       polygon.Append(bottomRight);
                       polygon.Append(topRight);
                       DrawClippedFan(device, *clipRect, polygon);
                     } else {
                       SendUnculled(device, PrimitiveType::TriangleStrip, 2, strip, 4);
                     }
                   });
}

// ---- Untextured shapes ----------------------------------------------------------------

void D3DInterface::DrawLineSegment(double x1, double y1, double x2, double y2, const Color& color,
                                   int drawMode) {
  const ScreenVertex line[2] = {
      Vertex(static_cast<float>(x1), static_cast<float>(y1), color.ToInt()),
      Vertex(static_cast<float>(x2), static_cast<float>(y2), color.ToInt())};
  // The test sees the coordinates as floats, the form in which the device gets them, and comes
  // before a frame is begun.
  if (!AllFinite(line, 2)) return;
  if (!BeginFrame()) return;
  ApplyDrawMode(drawMode);
  Unbind(device_.get());
  Send(device_.get(), PrimitiveType::LineStrip, 1, line, 2, "DrawPrimitive (Line)");
}

void D3DInterface::FillRectangle(const Rect& rect, const Color& color, int drawMode) {
  if (!BeginFrame()) return;
  ApplyDrawMode(drawMode);
  // The half-pixel shift matches that of the images: a rectangle at x 10 with width 20 runs from
  // 9.5 to 29.5 and covers pixels 10 to 29.
  const float left = static_cast<float>(rect.x) - 0.5f;
  const float top = static_cast<float>(rect.y) - 0.5f;
  const float right = left + static_cast<float>(rect.width);
  const float bottom = top + static_cast<float>(rect.height);
  const uint32_t c = color.ToInt();
  const ScreenVertex quad[4] = {Vertex(left, top, c), Vertex(right, top, c),
                                Vertex(left, bottom, c), Vertex(right, bottom, c)};
  Unbind(device_.get());
  Send(device_.get(), PrimitiveType::TriangleStrip, 2, quad, 4, "DrawPrimitive (Rect)");
}

void D3DInterface::FillPolygon(const int* points, int count, const Rect* clipRect,
                               const Color& color, int drawMode, int offsetX, int offsetY) {
  // The array holds x and y in turn, so 2 * count ints must be readable.
  if (points == nullptr || count < 3) return;
  if (!BeginFrame()) return;
  ApplyDrawMode(drawMode);
  Unbind(device_.get());
  VertexList polygon;
  const uint32_t c = color.ToInt();
  for (int i = 0; i < count; ++i) {
    // Added in 64 bits, because offset and point together may leave the int range.
    const int64_t px = int64_t{offsetX} + points[2 * i];
    const int64_t py = int64_t{offsetY} + points[2 * i + 1];
    polygon.Append(Vertex(static_cast<float>(px), static_cast<float>(py), c));
  }
  if (clipRect != nullptr) {
    DrawClippedFan(device_.get(), *clipRect, polygon);
  } else {
    // Drawn as a fan from the first point, which fills a convex outline correctly.
    SendUnculled(device_.get(), PrimitiveType::TriangleFan, count - 2, polygon.Data(), count);
  }
}

// ---- Textured triangles ---------------------------------------------------------------

bool D3DInterface::DrawTexturedTriangles(const TexturedVertex* triangles, int numTriangles,
                                         uint32_t color, int drawMode, MemoryImage* texture,
                                         float offsetX, float offsetY, bool linear, float uOffset,
                                         float vOffset, float uScale, float vScale) {
  // The result says whether the frame and the texture were ready. It stays true when there are no
  // triangles, when some are dropped and when the device reports a failed draw.
  if (!BeginFrame() || !PrepareImage(texture)) return false;
  ApplyDrawMode(drawMode);
  SelectFilter(device_.get(), linear);
  if (triangles != nullptr && numTriangles > 0)
    DrawTriangles(*texture->textureData, triangles, numTriangles, color, offsetX, offsetY, uOffset,
                  vOffset, uScale, vScale);
  return true;
}

namespace {

// A triangle's three vertices on the screen, with texture coordinates in
// units of regular tiles; false when any of them is not a finite number.
bool MakeTriangle(const TexturedVertex* in, uint32_t color, float offsetX, float offsetY,
                  float uOffset, float vOffset, float uScale, float vScale, float maxU, float maxV,
                  ScreenVertex out[3]) {
  for (int j = 0; j < 3; ++j) {
    const TexturedVertex& v = in[j];
    // A vertex colour of 0 means none is given, and the call's colour is used. Texture coordinates
    // are scaled and offset as fractions of the image, then multiplied by maxU and maxV to count
    // in tiles: with maxU 2.5, a u of 0.5 becomes 1.25, a quarter into the second column.
    out[j] = Vertex(v.x + offsetX, v.y + offsetY, v.color != 0 ? v.color : color,
                    (v.u * uScale + uOffset) * maxU, (v.v * vScale + vOffset) * maxV);
  }
  return AllFinite(out, 3);
}

// The tiles from floor(low) up to, not including, ceil(high), kept to
// [0, count).
void TileRange(float low, float high, int count, int& first, int& end) {
  // Clamping happens before the conversion, since a float beyond the int range has no defined int
  // value. Low 0.4 and high 2.1 with three tiles give 0 to 3, that is tiles 0, 1 and 2. Equal
  // whole numbers give an empty range.
  const float limit = static_cast<float>(count);
  first = static_cast<int>(std::clamp(std::floor(low), 0.0f, limit));
  end = static_cast<int>(std::clamp(std::ceil(high), 0.0f, limit));
}

}  // namespace

void D3DInterface::DrawTriangles(const TextureGrid& grid, const TexturedVertex* triangles,
                                 int count, uint32_t color, float offsetX, float offsetY,
                                 float uOffset, float vOffset, float uScale, float vScale) {
  // Both paths below read tiles[0], so an empty grid must stop here.
  if (grid.tiles.empty()) return;
  // An image within one tile can leave repetition to the device's wrap mode. With several tiles no
  // single texture holds the whole image, so the triangles have to be cut up.
  if (grid.maxU <= 1.0f && grid.maxV <= 1.0f) {
    DrawTrianglesOneTile(grid, triangles, count, color, offsetX, offsetY, uOffset, vOffset, uScale,
                         vScale);
  } else {
    DrawTrianglesTiled(grid, triangles, count, color, offsetX, offsetY, uOffset, vOffset, uScale,
                       vScale);
  }
}

void D3DInterface::DrawTrianglesOneTile(const TextureGrid& grid, const TexturedVertex* triangles,
                                        int count, uint32_t color, float offsetX, float offsetY,
                                        float uOffset, float vOffset, float uScale, float vScale) {
  platform::Device3D* device = device_.get();
  // Coordinates below 0 or above 1 repeat the texture.
  SetAddressMode(device, platform::TextureAddress::Wrap);
  BindTexture(device, grid.tiles[0].texture.get());
  // The batch is a member, so its storage is reused from call to call; leftovers must be cleared
  // first.
  triangleBatch_.clear();
  triangleBatch_.reserve(kTriangleBatch * 3);
  auto flush = [&] {
    const int n = static_cast<int>(triangleBatch_.size());
    Send(device, PrimitiveType::TriangleList, n / 3, triangleBatch_.data(), n, kTriangleCall);
    triangleBatch_.clear();
  };
  for (int i = 0; i < count; ++i) {
    ScreenVertex corners[3];
    // Bad triangles are left out one by one, because Send would otherwise drop the whole batch
    // with them. The index is widened before it is multiplied by 3, so a large count does not
    // overflow an int.
    if (!MakeTriangle(triangles + static_cast<size_t>(i) * 3, color, offsetX, offsetY, uOffset,
                      vOffset, uScale, vScale, grid.maxU, grid.maxV, corners))
      continue;
    triangleBatch_.insert(triangleBatch_.end(), corners, corners + 3);
    // The size grows in threes and the limit is a multiple of three, so equality is certain to be
    // met. 250 triangles go out as 100, 100 and, after the loop, 50.
    if (static_cast<int>(triangleBatch_.size()) == kTriangleBatch * 3) flush();
  }
  if (!triangleBatch_.empty()) flush();
}

// Cuts each triangle along the tile borders, gathers the pieces in one list per tile and draws
// each list with its texture bound once. Pieces therefore appear in tile order, not triangle
// order, which shows where triangles on different tiles overlap on the screen.
void D3DInterface::DrawTrianglesTiled(const TextureGrid& grid, const TexturedVertex* triangles,
                                      int count, uint32_t color, float offsetX, float offsetY,
                                      float uOffset, float vOffset, float uScale, float vScale) {
  platform::Device3D* device = device_.get();
  SetAddressMode(device, platform::TextureAddress::Clamp);
  tileLists_.resize(grid.tiles.size());
  // The lists are members and still hold the vertices of the previous call.
  for (VertexList& list : tileLists_) list.Clear();
  const auto firstWidth = static_cast<float>(grid.tiles[0].width);
  const auto firstHeight = static_cast<float>(grid.tiles[0].height);

  for (int i = 0; i < count; ++i) {
    ScreenVertex corners[3];
    if (!MakeTriangle(triangles + static_cast<size_t>(i) * 3, color, offsetX, offsetY, uOffset,
                      vOffset, uScale, vScale, grid.maxU, grid.maxV, corners))
      continue;
    // These starting values also bound the result: a triangle wholly left of the image, with u
    // from -2 to -1, gives high 0 and thus no columns. Nothing repeats on this path.
    float lowU = grid.maxU, lowV = grid.maxV, highU = 0.0f, highV = 0.0f;
    for (const ScreenVertex& v : corners) {
      lowU = std::min(lowU, v.u);
      lowV = std::min(lowV, v.v);
      highU = std::max(highU, v.u);
      highV = std::max(highV, v.v);
    }
    int firstColumn = 0, endColumn = 0, firstRow = 0, endRow = 0;
    TileRange(lowU, highU, grid.tilesAcross, firstColumn, endColumn);
    TileRange(lowV, highV, grid.tilesDown, firstRow, endRow);
    for (int row = firstRow; row < endRow; ++row) {
      for (int column = firstColumn; column < endColumn; ++column) {
        // Tiles are stored row by row, and tileLists_ uses the same index.
        const size_t index = static_cast<size_t>(row) * grid.tilesAcross + column;
        const TextureTile& tile = grid.tiles[index];
        VertexList piece;
        // Each corner is taken by value, because the shift below belongs to this tile alone and
        // the next tile needs the original.
        for (ScreenVertex v : corners) {
          v.u -= static_cast<float>(column);
          v.v -= static_cast<float>(row);
          // The last row and column may have smaller textures than the
          // regular tiles that the coordinates count in.
          if (row == grid.tilesDown - 1) v.v *= firstHeight / static_cast<float>(tile.height);
          // With regular tiles 256 wide and a last one of 64, a u of 2.125 in column 2 leaves
          // 0.125, or 32 pixels; times 4 this is 0.5, the middle of the narrow tile.
          if (column == grid.tilesAcross - 1) v.u *= firstWidth / static_cast<float>(tile.width);
          piece.Append(v);
        }
        ClipToUnitSquare(piece);
        VertexList& list = tileLists_[index];
        // The clipped piece is a convex polygon. It is split into separate triangles, since the
        // list joins pieces of many triangles and a fan could not. Five corners give three
        // triangles and nine vertices; fewer than three corners add nothing.
        for (int k = 2; k < piece.Count(); ++k) {
          list.Append(piece[0]);
          list.Append(piece[k - 1]);
          list.Append(piece[k]);
        }
      }
    }
  }

  for (size_t index = 0; index < tileLists_.size(); ++index) {
    const VertexList& list = tileLists_[index];
    // Tiles that no triangle touched cost neither a texture change nor a draw call.
    if (list.Count() == 0) continue;
    BindTexture(device, grid.tiles[index].texture.get());
    Send(device, PrimitiveType::TriangleList, list.Count() / 3, list.Data(), list.Count(),
         kTriangleCall);
  }
}

}  // namespace Kovra
