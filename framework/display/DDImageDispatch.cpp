// Where a display image's plain, mirrored, sub-pixel and coverage drawing
// goes: to the Direct3D back-end when the image is the screen of a display
// running Direct3D, to a surface-to-surface blit where that is enough, to the
// software routines that write into the surface, or to the memory image's
// own drawing into the memory copy.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/device3d/D3DInterface.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDImageDraw.h"
#include "framework/display/DDInterface.h"
#include "framework/display/SurfaceFormat.h"
#include "framework/graphics/BlitPlacement.h"
#include "platform/surface.h"

namespace Kovra {

// ---- Shared helpers ------------------------------------------------------------

namespace DDImageDraw {

D3DInterface* Direct3DOf(const DDImage& image) {
  return image.display != nullptr ? image.display->d3dInterface.get() : nullptr;
}

MemoryImage* TextureSource(Image* image) { return dynamic_cast<MemoryImage*>(image); }

bool DrawsInMemoryCopy(const DDImage& image) {
  if (image.HasAlpha || image.HasTrans) return true;
  const DDInterface* display = image.display;
  return display != nullptr && display->is3D && &image != display->oldCursorAreaImage &&
         &image != display->newCursorAreaImage;
}

void FillLockDesc(SurfaceLockDesc& desc, const platform::LockedSurface& locked) {
  desc.pixels = locked.bits;
  desc.pitch = locked.pitch;
  desc.width = locked.width;
  desc.height = locked.height;
  desc.bitsPerPixel = locked.format.bits_per_pixel;
  desc.redMask = locked.format.red_mask;
  desc.greenMask = locked.format.green_mask;
  desc.blueMask = locked.format.blue_mask;
  desc.alphaMask = locked.format.alpha_mask;
}

SurfaceBltResult SurfaceBlt(DDImage& dest, DDImage& source, const Rect& destArea,
                            const Rect& srcArea) {
  platform::Surface* to = dest.GetSurface();
  platform::Surface* from = source.GetSurface();
  if (to == nullptr || from == nullptr) return SurfaceBltResult::NoSurface;
  const platform::Rect destRect{destArea.x, destArea.y, destArea.x + destArea.width,
                                destArea.y + destArea.height};
  const platform::Rect srcRect{srcArea.x, srcArea.y, srcArea.x + srcArea.width,
                               srcArea.y + srcArea.height};
  uint32_t flags = platform::dd::DDBLT_WAIT;
  if (source.HasTrans) flags |= platform::dd::DDBLT_KEYSRC;
  // The blit needs both surfaces free; a held lock is given back for it.
  const bool relock = dest.lockCount > 0;
  if (relock) to->unlock();
  to->blt(&destRect, from, &srcRect, flags);
  if (!relock) return SurfaceBltResult::Done;
  // Taken again for the image's lock, whose holders say where they write.
  platform::LockedSurface locked;
  if (platform::dd::failed(
          to->lock(locked, platform::dd::DDLOCK_WAIT | platform::dd::DDLOCK_NOTEWRITES))) {
    return SurfaceBltResult::RelockFailed;
  }
  FillLockDesc(dest.lockDesc, locked);
  return SurfaceBltResult::Done;
}

int RasterFormatCode(const SurfaceLockDesc& desc) {
  if (desc.bitsPerPixel == 32) return PixelFormat_888;
  if (desc.bitsPerPixel != 16) return 0;
  if (desc.redMask == 0xF800 && desc.greenMask == 0x07E0 && desc.blueMask == 0x001F) {
    return PixelFormat_565;
  }
  if (desc.redMask == 0x7C00 && desc.greenMask == 0x03E0 && desc.blueMask == 0x001F) {
    return PixelFormat_555;
  }
  return 0;
}

}  // namespace DDImageDraw

namespace {

using DDImageDraw::Direct3DOf;
using DDImageDraw::DrawsInMemoryCopy;
using DDImageDraw::TextureSource;

// Resolves a link view onto its target and keeps the source rectangle inside
// the view and inside the target, so that the surface routines, which do
// not clip, never read outside the source. Null when nothing is left.
Image* ResolveAndClipSource(Image* source, Placement& p, bool mirror) {
  if (source == nullptr) return nullptr;
  if (!ClipToSource(p, source->width, source->height, mirror)) return nullptr;
  if (source->linkTarget == nullptr) return source;
  p.sx += source->linkRect.x;
  p.sy += source->linkRect.y;
  source = source->linkTarget;
  if (!ClipToSource(p, source->width, source->height, mirror)) return nullptr;
  return source;
}

Rect SourceRect(const Placement& p) {
  return Rect(static_cast<int>(p.sx), static_cast<int>(p.sy), static_cast<int>(p.w),
              static_cast<int>(p.h));
}

}  // namespace

// ---- Blit ----------------------------------------------------------------------

void DDImage::Blit(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                   int drawMode) {
  Placement p{srcRect.x, srcRect.y, srcRect.width, srcRect.height, x, y};
  Image* image = ResolveAndClipSource(source, p, false);
  if (image == nullptr) return;
  if (!ClipToDest(p, width, height, false)) return;
  const Rect src = SourceRect(p);
  const int dx = static_cast<int>(p.x);
  const int dy = static_cast<int>(p.y);

  CommitBits();

  if (DrawsThroughDirect3D()) {
    D3DInterface* d3d = Direct3DOf(*this);
    auto* surfaceSource = dynamic_cast<DDImage*>(image);
    if (surfaceSource != nullptr && surfaceSource->HasSurface() &&
        (d3d == nullptr || d3d->transformStack.empty()) && drawMode == 0 && color == Color::White &&
        !surfaceSource->HasAlpha &&
        DDImageDraw::SurfaceBlt(*this, *surfaceSource, Rect(dx, dy, src.width, src.height), src) !=
            DDImageDraw::SurfaceBltResult::NoSurface) {
      return;
    }
    // Without a surface to take the copy the image still goes through 3D.
    if (d3d != nullptr) {
      d3d->DrawImage(TextureSource(image), static_cast<float>(dx), static_cast<float>(dy), src,
                     color, drawMode, false);
    }
    return;
  }

  if (DrawsInMemoryCopy(*this)) {
    MemoryImage::Blit(image, dx, dy, src, color, drawMode);
    return;
  }

  // Before any lock of its own, which would count as writing the whole image.
  if (drawMode == 0 && dx == 0 && dy == 0 && CopyBackdrop(image, src, color)) {
    DiscardMemoryCopy();
    return;
  }
  // The memory copy is dropped only once the surface holds the picture: a
  // surface that cannot be made or locked leaves the image as it was.
  if (!LockSurfaceWriting(Rect(dx, dy, src.width, src.height))) return;
  switch (drawMode) {
    case 0:
      NormalBlit(image, dx, dy, src, color);
      break;
    case 1:
      AdditiveBlit(image, dx, dy, src, color);
      break;
    case 2:
      MultiplyBlit(image, dx, dy, src, color);
      break;
    default:
      break;
  }
  UnlockSurface();
  DiscardMemoryCopy();
}

// ---- BlitMirrored -------------------------------------------------------------

void DDImage::BlitMirrored(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                           int drawMode) {
  if (source == nullptr) return;
  CommitBits();

  if (DrawsThroughDirect3D()) {
    Rect src = srcRect;
    Image* image = source;
    if (!MoveSourceToLinkTarget(image, src)) return;
    if (D3DInterface* d3d = Direct3DOf(*this)) {
      d3d->DrawImageMirrored(TextureSource(image), static_cast<float>(x), static_cast<float>(y),
                             src, color, drawMode, false);
    }
    return;
  }

  Placement p{srcRect.x, srcRect.y, srcRect.width, srcRect.height, x, y};
  Image* image = ResolveAndClipSource(source, p, true);
  if (image == nullptr) return;
  if (!ClipToDest(p, width, height, true)) return;
  const Rect src = SourceRect(p);
  const int dx = static_cast<int>(p.x);
  const int dy = static_cast<int>(p.y);

  if (DrawsInMemoryCopy(*this)) {
    MemoryImage::BlitMirrored(image, dx, dy, src, color, drawMode);
    return;
  }

  if (!LockSurfaceWriting(Rect(dx, dy, src.width, src.height))) return;
  switch (drawMode) {
    case 0:
      NormalBlitMirrored(image, dx, dy, src, color);
      break;
    case 1:
      AdditiveBlitMirrored(image, dx, dy, src, color);
      break;
    case 2:
      MultiplyBlitMirrored(image, dx, dy, src, color);
      break;
    default:
      break;
  }
  UnlockSurface();
  DiscardMemoryCopy();
}

// ---- BlitSubpixel -------------------------------------------------------------

void DDImage::BlitSubpixel(Image* source, float x, float y, const Rect& srcRect,
                           const Rect& clipRect, const Color& color, int drawMode) {
  if (source == nullptr) return;
  Rect src = srcRect;
  Image* image = source;
  if (!MoveSourceToLinkTarget(image, src)) return;

  if (!DrawsThroughDirect3D()) {
    BlitRotated(image, x, y, src, clipRect, color, drawMode, 0.0, 0.0f, 0.0f);
    return;
  }

  D3DInterface* d3d = Direct3DOf(*this);
  if (d3d == nullptr) return;
  const DoubleRect destArea(x, y, src.width, src.height);
  const DoubleRect inside =
      destArea.Intersection(DoubleRect(clipRect.x, clipRect.y, clipRect.width, clipRect.height));
  if (inside.width == destArea.width && inside.height == destArea.height) {
    d3d->DrawImage(TextureSource(image), x, y, src, color, drawMode, true);
  } else if (inside.width != 0 && inside.height != 0) {
    d3d->DrawImageAtF(TextureSource(image), x, y, src, clipRect, color, drawMode);
  }
}

// ---- FillSpansWithCoverage ----------------------------------------------------

void DDImage::FillSpansWithCoverage(const Span* spans, int count, const Color& color, int drawMode,
                                    const uint8_t* coverage, int coverX, int coverY, int coverPitch,
                                    int coverHeight) {
  if (spans == nullptr || count <= 0) return;

  if (DrawsThroughDirect3D()) {
    // The spans are filled into a temporary image just big enough for them,
    // which then goes through the image's own Blit. The box is kept to this
    // image: nothing outside it can show, and bad spans cannot ask for a
    // giant temporary image.
    int64_t left = INT64_MAX;
    int64_t top = INT64_MAX;
    int64_t right = INT64_MIN;
    int64_t bottom = INT64_MIN;
    for (int i = 0; i < count; ++i) {
      const Span& s = spans[i];
      if (s.width <= 0) continue;
      left = std::min<int64_t>(left, s.x);
      top = std::min<int64_t>(top, s.y);
      bottom = std::max<int64_t>(bottom, s.y);
      right = std::max<int64_t>(right, int64_t{s.x} + s.width - 1);
    }
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, int64_t{width} - 1);
    bottom = std::min<int64_t>(bottom, int64_t{height} - 1);
    if (right < left || bottom < top) return;
    const int boxWidth = static_cast<int>(right - left + 1);
    const int boxHeight = static_cast<int>(bottom - top + 1);

    // The caller's spans stay as they are: they are shifted in a copy.
    std::vector<Span> shifted(spans, spans + count);
    for (Span& s : shifted) {
      s.x = static_cast<int>(int64_t{s.x} - left);
      s.y = static_cast<int>(int64_t{s.y} - top);
    }
    MemoryImage temporary(app);
    temporary.Create(boxWidth, boxHeight);
    temporary.FillSpansWithCoverage(
        shifted.data(), count, color, drawMode, coverage, static_cast<int>(int64_t{coverX} - left),
        static_cast<int>(int64_t{coverY} - top), coverPitch, coverHeight);
    Blit(&temporary, static_cast<int>(left), static_cast<int>(top), Rect(0, 0, boxWidth, boxHeight),
         Color::White, drawMode);
    return;
  }

  CommitBits();
  if (DrawsInMemoryCopy(*this)) {
    MemoryImage::FillSpansWithCoverage(spans, count, color, drawMode, coverage, coverX, coverY,
                                       coverPitch, coverHeight);
    return;
  }
  if (coverage == nullptr || coverPitch <= 0 || coverHeight <= 0) return;
  if (!LockSurface()) return;

  const SurfaceLockDesc& d = lockDesc;
  const SurfaceLayout layout = RecogniseSurface(d.bitsPerPixel, d.greenMask);
  if (layout != SurfaceLayout::None && d.pixels != nullptr) {
    const bool is16 = Is16BitLayout(layout);
    const uint32_t native = NativeFillColor(color, d.redMask, d.greenMask, d.blueMask, is16);
    const auto colorAlpha = static_cast<uint32_t>(std::clamp(color.alpha, 0, 255));
    // Every pixel must lie in the surface and in the mask (coverPitch
    // columns by coverHeight rows from its origin).
    const int64_t minX = std::max<int64_t>(0, coverX);
    const int64_t minY = std::max<int64_t>(0, coverY);
    const int64_t maxX = std::min<int64_t>(std::min(d.width, width), int64_t{coverX} + coverPitch);
    const int64_t maxY =
        std::min<int64_t>(std::min(d.height, height), int64_t{coverY} + coverHeight);
    auto* base = static_cast<uint8_t*>(d.pixels);
    for (int i = 0; i < count; ++i) {
      const Span& s = spans[i];
      if (s.y < minY || s.y >= maxY) continue;
      const int64_t first = std::max<int64_t>(s.x, minX);
      const int64_t last = std::min<int64_t>(int64_t{s.x} + s.width, maxX);
      if (first >= last) continue;
      uint8_t* row = base + static_cast<int64_t>(s.y) * d.pitch;
      const uint8_t* mask = coverage + (int64_t{s.y} - coverY) * coverPitch;
      for (int64_t px = first; px < last; ++px) {
        const uint32_t m = mask[px - coverX];
        if (is16) {
          auto* pixel = reinterpret_cast<uint16_t*>(row) + px;
          *pixel = static_cast<uint16_t>(PixelOps::CoverageBlend(
              *pixel, native, m, colorAlpha, d.redMask, d.greenMask, d.blueMask));
        } else {
          auto* pixel = reinterpret_cast<uint32_t*>(row) + px;
          *pixel = PixelOps::CoverageBlend(*pixel, native, m, colorAlpha, d.redMask, d.greenMask,
                                           d.blueMask);
        }
      }
    }
  }
  UnlockSurface();
  DiscardMemoryCopy();
}

// ---- Palletize -----------------------------------------------------------------

bool DDImage::Palletize() {
  if (!MemoryImage::Palletize()) return false;
  // The surface is made again from the palette form when next needed.
  DeleteSurface();
  return true;
}

}  // namespace Kovra
