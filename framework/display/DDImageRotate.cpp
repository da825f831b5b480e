// The display image's rotated blit: through Direct3D for the 3D screen image,
// through the memory image's routine when the surface cannot hold the result
// (a destination with alpha), and otherwise straight into the locked surface
// with the memory image's geometry, span clipping and bilinear coverage
// weights, writing each pixel with a routine chosen once per call for the
// surface's format.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "framework/device3d/D3DInterface.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDImageDraw.h"
#include "framework/display/DDInterface.h"
#include "framework/display/SurfaceFormat.h"
#include "framework/graphics/RotateWalk.h"

namespace Kovra {

namespace {

using rotate_walk::RotateSource;
using rotate_walk::Sample;

struct RotateJob {
  RotateSource source;
  uint8_t* pixels = nullptr;  // the locked surface
  ptrdiff_t pitch = 0;        // bytes
};

template <bool kPalette, typename P, typename Writer>
void RotateLoop(const RotateJob& job, const Writer& write) {
  // Rows are pitch / bytes-per-pixel pixels apart (a signed division).
  const ptrdiff_t rowPixels = job.pitch / static_cast<ptrdiff_t>(sizeof(P));
  auto rowAt = [&](int y, int x) {
    return reinterpret_cast<P*>(job.pixels) + static_cast<ptrdiff_t>(y) * rowPixels + x;
  };
  // Pixels of zero coverage are written too: their colour stays and a
  // 32-bit pixel loses its top byte.
  rotate_walk::Walk<kPalette>(job.source, rowAt, [&](P& d, const Sample& s) {
    d = static_cast<P>(write(static_cast<uint32_t>(d), s));
  });
}

// ---- Pixel routines ---------------------------------------------------------

// Normal mode, white, 5:6:5 or 5:5:5 with the standard channel order.
template <uint32_t kQ>
struct SpreadWriter {
  uint32_t operator()(uint32_t d, const Sample& s) const {
    const uint32_t inv5 = (256 - s.Coverage()) >> 3;
    const uint32_t p = ((s.Sum(16) >> 8) << 16) | ((s.Sum(8) >> 8) << 8) | (s.Sum(0) >> 8);
    return Fold(((Spread(d, kQ) * inv5) >> 5 & kQ) + SpreadArgb(p, kQ)) & 0xFFFF;
  }
};

// Normal mode, white, 32 bits with the standard channel order: red with blue
// and green alone, each channel (c x inv + (Sc & 0xFF00)) >> 8; top byte 0.
struct LanesWriter {
  uint32_t operator()(uint32_t d, const Sample& s) const {
    const uint32_t inv = 256 - s.Coverage();
    const uint32_t rb =
        (((d & 0x00FF00FFu) * inv + ((s.Sum(16) & 0xFF00) << 16) + (s.Sum(0) & 0xFF00)) >> 8) &
        0x00FF00FFu;
    const uint32_t g = (((d & 0x0000FF00u) * inv + ((s.Sum(8) & 0xFF00) << 8)) >> 8) & 0x0000FF00u;
    return rb | g;
  }
};

// The surface's masks with the display's shifts and bit counts.
struct ChannelMasks {
  uint32_t mask[3];  // red, green, blue
  uint32_t shift[3];
  uint32_t bits[3];
  const uint32_t* saturate[3];
};

// Normal mode, white, any layout.
struct GenericWriter {
  ChannelMasks m;
  uint32_t operator()(uint32_t d, const Sample& s) const {
    const uint32_t inv = 256 - s.Coverage();
    const uint32_t sums[3] = {s.Sum(16), s.Sum(8), s.Sum(0)};
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
      out |= ((((d & m.mask[k]) * inv) >> 8) & m.mask[k]) +
             ((sums[k] >> (16 - m.bits[k])) << m.shift[k]);
    }
    return out;
  }
};

// Normal mode with a colour: weights scaled by its alpha, channels by its
// channel + 1.
struct ModulatedWriter {
  ChannelMasks m;
  uint32_t cr, cg, cb, ca;
  uint32_t operator()(uint32_t d, const Sample& sample) const {
    const Sample s = sample.Scaled(ca);
    const uint32_t inv = 256 - s.Coverage();
    auto destPart = [&](int k) { return (((d & m.mask[k]) * inv) >> 8) & m.mask[k]; };
    const uint32_t red = ((((s.Sum(16) << 8) * (cr + 1)) >> (32 - m.bits[0])) << m.shift[0]);
    const uint32_t green = (((s.Sum(8) * (cg + 1)) >> (24 - m.bits[1])) << m.shift[1]);
    const uint32_t blue = ((((s.Sum(0) >> 8) * (cb + 1)) >> (16 - m.bits[2])) << m.shift[2]);
    return (destPart(0) + red) | (destPart(1) + green) | (destPart(2) + blue);
  }
};

// Any other draw mode: additive through the saturation tables; the colour
// always applies, white included.
struct AdditiveWriter {
  ChannelMasks m;
  uint32_t kr, kg, kb;
  uint32_t operator()(uint32_t d, const Sample& s) const {
    const uint32_t add[3] = {((s.Sum(16) >> (16 - m.bits[0])) * kr) >> 8,
                             (s.Sum(8) * kg) >> (24 - m.bits[1]),
                             (s.Sum(0) * kb) >> (24 - m.bits[2])};
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
      out |= m.saturate[k][((d & m.mask[k]) >> m.shift[k]) + add[k]] << m.shift[k];
    }
    return out;
  }
};

template <typename P, typename Writer>
void Run(const RotateJob& job, bool palette, const Writer& write) {
  if (palette) {
    RotateLoop<true, P>(job, write);
  } else {
    RotateLoop<false, P>(job, write);
  }
}

uint32_t Channel(int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); }

}  // namespace

void DDImage::BlitRotated(Image* source, float x, float y, const Rect& srcRect,
                          const Rect& clipRect, const Color& color, int drawMode, double angle,
                          float centerX, float centerY) {
  if (source == nullptr) return;
  Rect src = srcRect;
  Image* image = source;
  // Never read outside the image drawn from: first the view, then its target.
  if (!rotate_walk::ClipRotatedSource(image, src, x, y, centerX, centerY)) return;

  CommitBits();
  if (DrawsThroughDirect3D()) {
    if (display->d3dInterface != nullptr) {
      display->d3dInterface->DrawImageRotated(DDImageDraw::TextureSource(image), x, y, clipRect,
                                              color, drawMode, angle, centerX, centerY, src);
    }
    return;
  }
  if (noSoftwareAccess) return;
  if (HasAlpha || HasTrans || display->is3D) {
    MemoryImage::BlitRotated(image, x, y, src, clipRect, color, drawMode, angle, centerX, centerY);
    return;
  }

  // Never write outside this image, whatever clip rectangle comes in.
  const Rect clip = clipRect.Intersection(Rect(0, 0, width, height));
  DoubleRect box;
  if (!GetRotatedBounds(x, y, src, clip, angle, box, centerX, centerY)) return;
  auto* from = dynamic_cast<MemoryImage*>(image);
  if (from == nullptr) {
    // Only a surface can stand in for the memory copy; without one the
    // pixels would be lost.
    if (HasSurface()) DiscardMemoryCopy();
    return;
  }

  from->CommitBits();
  RotateJob job;
  bool palette = false;
  if (!rotate_walk::SetUpSource(*from, src, x, y, centerX, centerY, angle, box, job.source,
                                palette)) {
    return;
  }

  if (!LockSurface()) return;
  const SurfaceLockDesc& desc = lockDesc;
  const SurfaceLayout layout = RecogniseSurface(desc.bitsPerPixel, desc.greenMask);
  const DisplayChannels channels = DisplayChannels::FromDisplay(*display);
  // The box lies inside the image; a surface smaller than the image (or one
  // of another depth, or a display whose channels the tables cannot serve)
  // gets no pixel writes.
  const bool fits = desc.pixels != nullptr && desc.width >= width && desc.height >= height;
  if (fits && layout != SurfaceLayout::None && channels.valid) {
    job.pixels = static_cast<uint8_t*>(desc.pixels);
    job.pitch = desc.pitch;
    const bool is16 = Is16BitLayout(layout);
    const bool white = color == Color::White;
    const bool standard = gStandardChannelOrder.load(std::memory_order_relaxed);
    const ChannelMasks masks{
        {desc.redMask, desc.greenMask, desc.blueMask},
        {channels.red.shift, channels.green.shift, channels.blue.shift},
        {channels.red.bits, channels.green.bits, channels.blue.bits},
        {channels.red.saturate, channels.green.saturate, channels.blue.saturate}};
    auto run = [&](const auto& writer) {
      if (is16) {
        Run<uint16_t>(job, palette, writer);
      } else {
        Run<uint32_t>(job, palette, writer);
      }
    };
    if (drawMode != 0) {
      const uint32_t ca = Channel(color.alpha);
      run(AdditiveWriter{masks, Channel(color.red) * ca / 255, Channel(color.green) * ca / 255,
                         Channel(color.blue) * ca / 255});
    } else if (!white) {
      run(ModulatedWriter{masks, Channel(color.red), Channel(color.green), Channel(color.blue),
                          Channel(color.alpha)});
    } else if (standard && layout == SurfaceLayout::Rgb565) {
      Run<uint16_t>(job, palette, SpreadWriter<kSpreadMask565>{});
    } else if (standard && layout == SurfaceLayout::Rgb555) {
      Run<uint16_t>(job, palette, SpreadWriter<kSpreadMask555>{});
    } else if (standard && layout == SurfaceLayout::Rgb32) {
      Run<uint32_t>(job, palette, LanesWriter{});
    } else {
      run(GenericWriter{masks});
    }
  }
  UnlockSurface();
  DiscardMemoryCopy();
}

}  // namespace Kovra
