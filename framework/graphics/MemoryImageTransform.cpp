// Transformed blits, textured triangles and coverage spans of the memory
// image. The first two build triangles for the software rasteriser and point
// it at this image's pixels (or, through DrawTransformedQuad and
// DrawTriangleList, at a locked surface of the display image); the coverage
// spans blend directly.
#include <algorithm>
#include <array>
#include <cstdint>

#include "framework/base/Matrix.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SoftwareTriangles.h"

namespace Kovra {

namespace {

// The rasteriser's 16.16 texel coordinates hold positions below 32768, and
// its texel positions are 32-bit: wider or larger textures are refused, as is
// one with no texels to sample.
constexpr int32_t kMaxTextureWidth = 32767;
constexpr int64_t kMaxTextureTexels = int64_t{1} << 31;

bool IsDrawableTexture(const MemoryImage& texture) {
  return texture.width > 0 && texture.height > 0 && texture.width <= kMaxTextureWidth &&
         int64_t{texture.width} * texture.height < kMaxTextureTexels;
}

// Opaque 32-bit only when the alpha flags were forced to say so; an image
// whose flags are computed is always drawn with its alpha.
int DestinationFormat(const MemoryImage& image) {
  return image.Forced && !image.HasAlpha && !image.HasTrans ? PixelFormat_888 : PixelFormat_8888;
}

// The rasteriser writes anywhere inside the clip it is given: keep it on
// this image's own pixels.
Rect ClipToImage(const Rect& clip, const MemoryImage& image) {
  return clip.Intersection(Rect(0, 0, image.width, image.height));
}

}  // namespace

void MemoryImage::BlitTransformed(Image* source, float x, float y, const Matrix3x3& matrix,
                                  const Rect& clipRect, const Color& color, int drawMode,
                                  const Rect& srcRect, bool linear) {
  if (source == nullptr) return;
  Image* drawn = source;
  Rect src = srcRect;
  if (!MoveSourceToLinkTarget(drawn, src)) return;
  uint32_t* pixels = GetBits();
  if (pixels == nullptr) return;
  DrawTransformedQuad(drawn, x, y, matrix, ClipToImage(clipRect, *this), color, drawMode, src,
                      pixels, width * 4, DestinationFormat(*this), linear);
  BitsChanged();
}

std::array<FPoint, 4> MemoryImage::TransformedQuadCorners(float x, float y,
                                                          const Matrix3x3& matrix,
                                                          const Rect& srcRect) {
  const float hw = static_cast<float>(srcRect.width) / 2;
  const float hh = static_cast<float>(srcRect.height) / 2;
  // Pixels are sampled at integer positions: the half-pixel shift puts
  // texel centres on them when the quad is not turned or scaled.
  const float shiftX = x - 0.5f;
  const float shiftY = y - 0.5f;
  std::array<FPoint, 4> corners = {FPoint{-hw, -hh}, FPoint{hw, -hh}, FPoint{-hw, hh},
                                   FPoint{hw, hh}};
  for (FPoint& corner : corners) {
    const FVector3 moved = matrix.TransformVector3(FVector3{corner.x, corner.y, 1.0f});
    corner = FPoint{moved.x + shiftX, moved.y + shiftY};
  }
  return corners;
}

void MemoryImage::DrawTransformedQuad(Image* source, float x, float y, const Matrix3x3& matrix,
                                      const Rect& clipRect, const Color& color, int drawMode,
                                      const Rect& srcRect, void* pixels, int pitch, int formatCode,
                                      bool linear) {
  auto* texture = dynamic_cast<MemoryImage*>(source);
  if (texture == nullptr || pixels == nullptr || pitch <= 0) return;
  if (!IsDrawableTexture(*texture)) return;

  const auto sx = static_cast<float>(srcRect.x);
  const auto sy = static_cast<float>(srcRect.y);
  const auto sw = static_cast<float>(srcRect.width);
  const auto sh = static_cast<float>(srcRect.height);
  const auto textureWidth = static_cast<float>(texture->width);
  const auto textureHeight = static_cast<float>(texture->height);
  const float uL = sx / textureWidth;
  const float uR = (sx + sw) / textureWidth;
  const float vT = sy / textureHeight;
  const float vB = (sy + sh) / textureHeight;

  const std::array<FPoint, 4> at = TransformedQuadCorners(x, y, matrix, srcRect);
  TriVertex quad[4] = {
      {at[0].x, at[0].y, uL, vT, 0xFFFFFFFFu},
      {at[1].x, at[1].y, uR, vT, 0xFFFFFFFFu},
      {at[2].x, at[2].y, uL, vB, 0xFFFFFFFFu},
      {at[3].x, at[3].y, uR, vB, 0xFFFFFFFFu},
  };
  SoftwareDrawTriangles(quad, 4, texture, color, drawMode, clipRect, pixels,
                        static_cast<uint32_t>(pitch), formatCode, linear, false);
}

void MemoryImage::DrawTexturedTriangles(Image* texture, const TexturedVertex* triangles,
                                        int numTriangles, const Rect& clipRect, const Color& color,
                                        int drawMode, float offsetX, float offsetY, bool linear) {
  if (texture == nullptr || triangles == nullptr || numTriangles <= 0) return;
  LinkedTexture t;
  if (!ResolveLinkedTexture(texture, t)) return;
  uint32_t* pixels = GetBits();
  if (pixels == nullptr) return;
  DrawTriangleList(t.image, triangles, numTriangles, ClipToImage(clipRect, *this), color, drawMode,
                   pixels, width * 4, DestinationFormat(*this), offsetX, offsetY, linear, t.uOffset,
                   t.vOffset, t.uScale, t.vScale);
  BitsChanged();
}

void MemoryImage::DrawTriangleList(Image* texture, const TexturedVertex* triangles,
                                   int numTriangles, const Rect& clipRect, const Color& color,
                                   int drawMode, void* pixels, int pitch, int formatCode,
                                   float offsetX, float offsetY, bool linear, float uOffset,
                                   float vOffset, float uScale, float vScale) {
  if (triangles == nullptr || numTriangles <= 0 || pixels == nullptr || pitch <= 0) return;
  auto* memoryTexture = dynamic_cast<MemoryImage*>(texture);
  if (memoryTexture != nullptr && !IsDrawableTexture(*memoryTexture)) return;

  for (int i = 0; i < numTriangles; ++i) {
    const TexturedVertex* in = triangles + static_cast<size_t>(i) * 3;
    TriVertex corners[3];
    bool vertexColours = false;
    for (int j = 0; j < 3; ++j) {
      corners[j] = TriVertex{in[j].x + offsetX, in[j].y + offsetY, in[j].u * uScale + uOffset,
                             in[j].v * vScale + vOffset, in[j].color};
      vertexColours = vertexColours || in[j].color != 0;
    }
    // One call per triangle: a list is not a strip.
    SoftwareDrawTriangles(corners, 3, memoryTexture, color, drawMode, clipRect, pixels,
                          static_cast<uint32_t>(pitch), formatCode, linear, vertexColours);
  }
}

void MemoryImage::FillSpansWithCoverage(const Span* spans, int count, const Color& color,
                                        int /*drawMode*/, const uint8_t* coverage, int coverX,
                                        int coverY, int coverPitch, int coverHeight) {
  if (spans == nullptr || count <= 0 || coverage == nullptr || coverPitch <= 0 ||
      coverHeight <= 0) {
    return;
  }
  uint32_t* pixels = GetBits();
  if (pixels == nullptr) return;

  // Each pixel must lie inside both this image and the mask (coverPitch
  // columns by coverHeight rows from its origin); spans are cut to both.
  const int64_t left = std::max<int64_t>(0, coverX);
  const int64_t top = std::max<int64_t>(0, coverY);
  const int64_t right = std::min<int64_t>(width, int64_t{coverX} + coverPitch);
  const int64_t bottom = std::min<int64_t>(height, int64_t{coverY} + coverHeight);

  auto channel = [](int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); };
  const uint32_t colorA = channel(color.alpha);
  const uint32_t colorR = channel(color.red);
  const uint32_t colorG = channel(color.green);
  const uint32_t colorB = channel(color.blue);

  for (int i = 0; i < count; ++i) {
    const Span& span = spans[i];
    if (span.y < top || span.y >= bottom) continue;
    const int64_t first = std::max<int64_t>(span.x, left);
    const int64_t last = std::min<int64_t>(int64_t{span.x} + span.width, right);
    if (first >= last) continue;
    uint32_t* row = pixels + static_cast<int64_t>(span.y) * width;
    const uint8_t* mask = coverage + (int64_t{span.y} - coverY) * coverPitch;
    for (int64_t px = first; px < last; ++px) {
      const uint32_t a = ((mask[px - coverX] + 1u) * colorA) >> 8;
      if (a == 0) continue;
      const uint32_t d = row[px];
      const uint32_t dA = d >> 24;
      const uint32_t outA = dA + (255 - dA) * a / 255;
      const uint32_t w = a * 255 / outA;
      const uint32_t iw = 256 - w;
      auto blend = [&](int shift, uint32_t c) { return (((d >> shift) & 0xFF) * iw + c * w) >> 8; };
      row[px] =
          (outA << 24) | (blend(16, colorR) << 16) | (blend(8, colorG) << 8) | blend(0, colorB);
    }
  }
  BitsChanged();
}

}  // namespace Kovra
