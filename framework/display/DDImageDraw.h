#pragma once
// Helpers shared by the display image's locking, its drawing dispatch and its
// stretched and transformed drawing (DDImage.cpp, DDImageDispatch.cpp,
// DDImageStretch.cpp).
#include <cstdint>

#include "framework/base/Rect.h"

namespace platform {
struct LockedSurface;
}

namespace Kovra {

class DDImage;
class D3DInterface;
class Image;
class MemoryImage;
struct SurfaceLockDesc;

namespace DDImageDraw {

// The Direct3D back-end of the image's display, or null.
D3DInterface* Direct3DOf(const DDImage& image);

// The image as the Direct3D back-end takes it (it makes textures of memory
// images only); null for any other kind.
MemoryImage* TextureSource(Image* image);

// True when a drawing call must go to the image's memory copy rather than to
// its surface: a surface cannot keep per-pixel alpha or transparency, and
// with Direct3D on only the two cursor-area images keep surfaces. The
// caller has brought the image's alpha flags up to date.
bool DrawsInMemoryCopy(const DDImage& image);

enum class SurfaceBltResult {
  NoSurface,     // nothing was done: one of the two has no surface
  Done,          // the blit was made (its own result is not looked at)
  RelockFailed,  // the blit was made, but the destination's lock is lost
};

// One DirectDraw blit of srcArea of the source's surface into destArea of
// the destination's surface, with the source colour key when the source has
// transparent pixels. A destination that holds its lock is unlocked around
// the blit and locked again into the same description.
SurfaceBltResult SurfaceBlt(DDImage& dest, DDImage& source, const Rect& destArea,
                            const Rect& srcArea);

// Copies what a surface lock gave into the image's lock description.
void FillLockDesc(SurfaceLockDesc& desc, const platform::LockedSurface& locked);

// The rasteriser's destination format code of a locked surface: 0x888 for
// 32 bits, 0x565 and 0x555 for those two 16-bit layouts; 0 for any other.
int RasterFormatCode(const SurfaceLockDesc& desc);

}  // namespace DDImageDraw

}  // namespace Kovra
