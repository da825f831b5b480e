// Stretched, mirrored-stretched, transformed and triangle drawing of the
// display image: through the Direct3D back-end for the screen of a display
// running Direct3D, into the memory copy where a surface cannot take the
// result, otherwise in software straight into the locked surface.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/device3d/D3DInterface.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDImageDraw.h"
#include "framework/display/DDInterface.h"
#include "framework/display/SurfaceFormat.h"

namespace Kovra {

namespace {

using DDImageDraw::Direct3DOf;
using DDImageDraw::DrawsInMemoryCopy;
using DDImageDraw::TextureSource;

enum class StretchKernel { Normal, Additive };

// Fractional source rectangles beyond this are refused: their 16.16 steps
// would not fit the loop's arithmetic.
constexpr double kLargestSourceCoordinate = 1.0e9;

bool IsUsable(const DoubleRect& r) {
  const double values[] = {r.x, r.y, r.width, r.height};
  for (double v : values) {
    if (!std::isfinite(v) || std::fabs(v) > kLargestSourceCoordinate) return false;
  }
  return r.width > 0 && r.height > 0;
}

// Rectangles whose edges lie beyond this are refused: the clipping
// arithmetic subtracts edges in int.
constexpr int64_t kLargestCoordinate = int64_t{1} << 28;

bool IsUsable(const Rect& r) {
  auto inRange = [](int64_t v) { return v >= -kLargestCoordinate && v <= kLargestCoordinate; };
  return inRange(r.x) && inRange(r.y) && inRange(r.width) && inRange(r.height);
}

// The clip rectangle kept to the image: the loops below and the rasteriser
// write only where the caller's clip and the pixels overlap.
Rect ClipToImage(const Rect& clip, int w, int h) { return clip.Intersection(Rect(0, 0, w, h)); }

// The nearest-pixel stretch of a memory image's native-alpha words into a
// locked surface, stepping through the source in 16.16 fixed point by
// trunc(src.width * 65536 / dest.width) across and likewise down from
// trunc(src.x * 65536) and trunc(src.y * 65536): each destination pixel
// reads the source pixel at the integer parts. Mirrored, each row is
// written from its right end leftwards. Indices are
// kept inside the source, so a source rectangle reaching past the image
// repeats its edge instead of reading outside it.
void NearestStretch(const SurfaceLockDesc& surface, const Rect& dest, const DoubleRect& src,
                    MemoryImage& source, const uint32_t* native, const Color& color,
                    StretchKernel kernel, bool mirror) {
  const SurfaceLayout layout = RecogniseSurface(surface.bitsPerPixel, surface.greenMask);
  if (layout == SurfaceLayout::None || surface.pixels == nullptr) return;
  if (dest.width <= 0 || dest.height <= 0 || source.width <= 0 || source.height <= 0) return;
  const bool is16 = Is16BitLayout(layout);
  const TintValues tint = TintValues::Of(color);
  const DisplayChannels channels =
      DisplayChannels::FromMasks(surface.redMask, surface.greenMask, surface.blueMask);
  if (kernel == StretchKernel::Additive && !channels.valid) return;

  // The destination pixel after the source word, and whether it is written.
  auto apply = [&](uint32_t pixel, uint32_t word, bool& write) -> uint32_t {
    write = false;
    if (kernel == StretchKernel::Additive) {
      if (word == 0) return pixel;
      write = true;
      return tint.white ? PixelOps::SaturatingAdd(pixel, word, channels)
                        : PixelOps::SaturatingAddTinted(pixel, word, channels, tint);
    }
    const uint32_t alpha = word >> 24;
    if (tint.white) {
      if (alpha == 0) return pixel;
      write = true;
      return PixelOps::AlphaBlendMasked(pixel, word, surface.redMask, surface.greenMask,
                                        surface.blueMask);
    }
    if (tint.alpha * alpha / 255 == 0) return pixel;
    write = true;
    return PixelOps::TintedBlendMasked(pixel, word, tint, surface.redMask, surface.greenMask,
                                       surface.blueMask);
  };

  // Source positions in 16.16 fixed point.
  const auto stepX = static_cast<int64_t>(src.width * 65536.0 / dest.width);
  const auto stepY = static_cast<int64_t>(src.height * 65536.0 / dest.height);
  const auto startX = static_cast<int64_t>(src.x * 65536.0);
  const bool palette = source.colorTable != nullptr && source.colorIndices != nullptr;
  const uint8_t* indices = source.colorIndices.get();
  const int64_t lastColumn = source.width - 1;
  const int64_t lastRow = source.height - 1;

  auto* base = static_cast<uint8_t*>(surface.pixels);
  int64_t sourceY = static_cast<int64_t>(src.y * 65536.0);
  for (int destRow = 0; destRow < dest.height; ++destRow) {
    const int64_t row = std::clamp<int64_t>(sourceY >> 16, 0, lastRow);
    sourceY += stepY;
    const int64_t rowStart = row * source.width;
    uint8_t* line = base + static_cast<int64_t>(dest.y + destRow) * surface.pitch;
    int64_t sourceX = startX;
    for (int destColumn = 0; destColumn < dest.width; ++destColumn) {
      const int64_t column = std::clamp<int64_t>(sourceX >> 16, 0, lastColumn);
      sourceX += stepX;
      const int64_t at = rowStart + column;
      const uint32_t word = palette ? native[indices[at]] : native[at];
      const int64_t x =
          mirror ? int64_t{dest.x} + dest.width - 1 - destColumn : int64_t{dest.x} + destColumn;
      bool write = false;
      if (is16) {
        auto* pixel = reinterpret_cast<uint16_t*>(line) + x;
        const uint32_t result = apply(*pixel, word, write);
        if (write) *pixel = static_cast<uint16_t>(result);
      } else {
        auto* pixel = reinterpret_cast<uint32_t*>(line) + x;
        const uint32_t result = apply(*pixel, word, write);
        if (write) *pixel = result;
      }
    }
  }
}

// Puts an ARGB pixel into the display's format without scaling it by its
// alpha again: the smooth resampler's result is already weighted.
uint32_t ToNativeWeighted(uint32_t pixel, const NativeDisplay& display) {
  auto channel = [](uint32_t value8, uint32_t mask, uint32_t shift, uint32_t bits) -> uint32_t {
    if (bits == 0 || bits > 8 || shift > 31) return 0;
    return ((value8 >> (8 - bits)) << shift) & mask;
  };
  return (pixel & 0xFF000000u) |
         channel((pixel >> 16) & 0xFF, display.redMask, display.redShift, display.redBits) |
         channel((pixel >> 8) & 0xFF, display.greenMask, display.greenShift, display.greenBits) |
         channel(pixel & 0xFF, display.blueMask, display.blueShift, display.blueBits);
}

// Makes the temporary image's native-alpha table from its pixels as they
// are, so that the blit weights each of them by its alpha once.
bool SetWeightedNativeTable(MemoryImage& image, const NativeDisplay& display) {
  const uint32_t* pixels = image.GetBits();
  if (pixels == nullptr) return false;
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  image.nativeAlphaData.reset(new uint32_t[std::max<size_t>(count, 1)]);
  for (size_t i = 0; i < count; ++i) {
    image.nativeAlphaData[i] = ToNativeWeighted(pixels[i], display);
  }
  image.rlAlphaData.reset();
  image.rlAdditiveData.reset();
  return true;
}

}  // namespace

// ---- BlitStretched and BlitStretchedMirrored -----------------------------------

namespace {

// The stretch into a display image, plain or mirrored. Only the plain one has
// the smooth resampler, the memory-copy route for a destination with alpha
// and DirectDraw's own copy; the mirrored one draws only the normal and
// additive modes.
void StretchInto(DDImage& dest, Image* source, const Rect& destRect, const Rect& srcRect,
                 const Rect& clipRect, const Color& color, int drawMode, bool fastStretch,
                 bool mirrored) {
  if (source == nullptr) return;
  Rect src = srcRect;
  Image* image = source;
  if (!MoveSourceToLinkTarget(image, src)) return;

  dest.CommitBits();
  if (dest.DrawsThroughDirect3D()) {
    if (D3DInterface* d3d = Direct3DOf(dest)) {
      d3d->DrawImageStretched(TextureSource(image), destRect, src, clipRect, color, drawMode,
                              fastStretch, mirrored);
    }
    return;
  }

  // A surface cannot keep per-pixel alpha: such a destination is drawn in its
  // memory copy, by either resampler.
  if (!mirrored && DrawsInMemoryCopy(dest)) {
    dest.MemoryImage::BlitStretched(source, destRect, srcRect, clipRect, color, drawMode,
                                    fastStretch);
    return;
  }

  if (!IsUsable(destRect) || !IsUsable(src)) return;
  DoubleRect fractional;
  Rect clipped;
  const Rect clip = ClipToImage(clipRect, dest.width, dest.height);
  const bool clippedOk =
      mirrored ? MemoryImage::ClipStretchRectsMirrored(src, clip, destRect, fractional, clipped)
               : MemoryImage::ClipStretchRects(src, clip, destRect, fractional, clipped);
  if (!clippedOk) return;
  if (clipped.width <= 0 || clipped.height <= 0 || !IsUsable(fractional)) return;

  if (!mirrored && !fastStretch) {
    // Resampled smoothly into a transparent image of the clipped size, which
    // the image's own Blit then draws with the colour and draw mode. The
    // resampler leaves each pixel already weighted by its averaged alpha, so
    // the blit reads it as it is instead of weighting it a second time.
    MemoryImage temporary(dest.app);
    temporary.Create(clipped.width, clipped.height);
    temporary.StretchSmooth(image, Rect(0, 0, clipped.width, clipped.height), fractional, color,
                            drawMode);
    temporary.CommitBits();
    if (dest.display == nullptr || !SetWeightedNativeTable(temporary, *dest.display)) return;
    dest.Blit(&temporary, clipped.x, clipped.y, Rect(0, 0, clipped.width, clipped.height), color,
              drawMode);
    return;
  }

  // DirectDraw can copy an untinted, unblended surface source by itself.
  auto* surfaceSource = mirrored ? nullptr : dynamic_cast<DDImage*>(image);
  if (surfaceSource != nullptr && color == Color::White && drawMode == 0) {
    surfaceSource->CommitBits();
    if (!surfaceSource->HasAlpha && surfaceSource->GetSurface() != nullptr) {
      const auto left = static_cast<int>(fractional.x);
      const auto top = static_cast<int>(fractional.y);
      const auto right = static_cast<int>(fractional.x + fractional.width);
      const auto bottom = static_cast<int>(fractional.y + fractional.height);
      // A lock that could not be taken again after the blit ends the call
      // with the memory copy kept.
      if (DDImageDraw::SurfaceBlt(dest, *surfaceSource, clipped,
                                  Rect(left, top, right - left, bottom - top)) ==
          DDImageDraw::SurfaceBltResult::Done) {
        dest.DiscardMemoryCopy();
      }
      return;
    }
  }

  auto* memorySource = dynamic_cast<MemoryImage*>(image);
  if (memorySource == nullptr || (mirrored && drawMode != 0 && drawMode != 1)) {
    // Nothing to draw; the copy in the surface stands for the picture.
    if (dest.GetSurface() != nullptr) dest.DiscardMemoryCopy();
    return;
  }
  memorySource->CommitBits();
  const uint32_t* native = memorySource->GetNativeAlphaData(dest.display);
  if (native == nullptr) return;
  if (!dest.LockSurfaceWriting(clipped)) return;
  NearestStretch(dest.lockDesc, clipped, fractional, *memorySource, native, color,
                 drawMode == 0 ? StretchKernel::Normal : StretchKernel::Additive, mirrored);
  dest.UnlockSurface();
  dest.DiscardMemoryCopy();
}

}  // namespace

void DDImage::BlitStretched(Image* source, const Rect& destRect, const Rect& srcRect,
                            const Rect& clipRect, const Color& color, int drawMode,
                            bool fastStretch) {
  StretchInto(*this, source, destRect, srcRect, clipRect, color, drawMode, fastStretch, false);
}

void DDImage::BlitStretchedMirrored(Image* source, const Rect& destRect, const Rect& srcRect,
                                    const Rect& clipRect, const Color& color, int drawMode,
                                    bool fastStretch) {
  StretchInto(*this, source, destRect, srcRect, clipRect, color, drawMode, fastStretch, true);
}

// ---- BlitTransformed and DrawTexturedTriangles -----------------------------------

namespace {

// Locks the surface and hands draw(clip, format) the clip rectangle kept on
// the image and the surface and the rasteriser's format code of the surface;
// a surface of no format the rasteriser writes gets nothing drawn.
// `reach` (in image coordinates) holds whatever is drawn; the surface is
// told that only the part of it inside the clip is written.
template <class Draw>
void RasteriseIntoSurface(DDImage& dest, const Rect& clipRect, const Rect& reach, Draw draw) {
  const Rect onImage = ClipToImage(clipRect, dest.width, dest.height);
  if (!dest.LockSurfaceWriting(onImage.Intersection(reach))) return;
  const SurfaceLockDesc& desc = dest.lockDesc;
  const int format = DDImageDraw::RasterFormatCode(desc);
  if (format == 0 || desc.pixels == nullptr) {
    dest.UnlockSurface();
    return;
  }
  draw(ClipToImage(onImage, std::min(dest.width, desc.width), std::min(dest.height, desc.height)),
       format);
  dest.UnlockSurface();
  dest.DiscardMemoryCopy();
}

// Where a quad of `src`'s size turned by `matrix` about its centre and drawn
// at (x, y) can reach: its corners' bounds, two pixels wider on each side for
// the rasteriser's rounding. Everywhere when the corners are not finite.
Rect TransformedReach(float x, float y, const Matrix3x3& matrix, const Rect& src) {
  constexpr float kLimit = 1.0e8f;
  const Rect everywhere(-1000000000, -1000000000, 2000000000, 2000000000);
  float minX = kLimit, minY = kLimit, maxX = -kLimit, maxY = -kLimit;
  for (const FPoint& corner : MemoryImage::TransformedQuadCorners(x, y, matrix, src)) {
    if (!std::isfinite(corner.x) || !std::isfinite(corner.y) || std::fabs(corner.x) >= kLimit ||
        std::fabs(corner.y) >= kLimit) {
      return everywhere;
    }
    minX = std::min(minX, corner.x);
    minY = std::min(minY, corner.y);
    maxX = std::max(maxX, corner.x);
    maxY = std::max(maxY, corner.y);
  }
  const int left = static_cast<int>(std::floor(minX)) - 2;
  const int top = static_cast<int>(std::floor(minY)) - 2;
  return Rect(left, top, static_cast<int>(std::ceil(maxX)) + 2 - left,
              static_cast<int>(std::ceil(maxY)) + 2 - top);
}

}  // namespace

// ---- BlitTransformed -----------------------------------------------------------

void DDImage::BlitTransformed(Image* source, float x, float y, const Matrix3x3& matrix,
                              const Rect& clipRect, const Color& color, int drawMode,
                              const Rect& srcRect, bool linear) {
  if (source == nullptr) return;
  Rect src = srcRect;
  Image* image = source;
  if (!MoveSourceToLinkTarget(image, src)) return;

  if (DrawsThroughDirect3D()) {
    if (D3DInterface* d3d = Direct3DOf(*this)) {
      d3d->DrawImageMatrix(TextureSource(image), &clipRect, color, drawMode, src, matrix, linear, x,
                           y, true);
    }
    return;
  }

  CommitBits();
  if (DrawsInMemoryCopy(*this)) {
    MemoryImage::BlitTransformed(source, x, y, matrix, clipRect, color, drawMode, srcRect, linear);
    return;
  }

  RasteriseIntoSurface(*this, clipRect, TransformedReach(x, y, matrix, src),
                       [&](const Rect& clip, int format) {
    DrawTransformedQuad(image, x, y, matrix, clip, color, drawMode, src, lockDesc.pixels,
                        lockDesc.pitch, format, linear);
  });
}

// ---- DrawTexturedTriangles -----------------------------------------------------

void DDImage::DrawTexturedTriangles(Image* texture, const TexturedVertex* triangles,
                                    int numTriangles, const Rect& clipRect, const Color& color,
                                    int drawMode, float offsetX, float offsetY, bool linear) {
  if (texture == nullptr || triangles == nullptr || numTriangles <= 0) return;

  LinkedTexture t;
  if (!ResolveLinkedTexture(texture, t)) return;

  if (DrawsThroughDirect3D()) {
    if (D3DInterface* d3d = Direct3DOf(*this)) {
      d3d->DrawTexturedTriangles(triangles, numTriangles, color.ToInt(), drawMode,
                                 TextureSource(t.image), offsetX, offsetY, linear, t.uOffset,
                                 t.vOffset, t.uScale, t.vScale);
    }
    return;
  }

  CommitBits();
  if (DrawsInMemoryCopy(*this)) {
    MemoryImage::DrawTexturedTriangles(texture, triangles, numTriangles, clipRect, color, drawMode,
                                       offsetX, offsetY, linear);
    return;
  }

  RasteriseIntoSurface(*this, clipRect, clipRect, [&](const Rect& clip, int format) {
    DrawTriangleList(t.image, triangles, numTriangles, clip, color, drawMode, lockDesc.pixels,
                     lockDesc.pitch, format, offsetX, offsetY, linear, t.uOffset, t.vOffset,
                     t.uScale, t.vScale);
  });
}

}  // namespace Kovra
