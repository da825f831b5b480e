// The display image's own share: its life, its surface (building, dropping,
// adopting, locking), the conversions between ARGB and the surface formats,
// the colour key, and the fills and lines that write into the surface.
#include "framework/display/DDImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/base/ResultCodes.h"
#include "framework/device3d/D3DInterface.h"
#include "framework/display/DDImageDraw.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/ImageHost.h"
#include "framework/graphics/LineWalk.h"
#include "platform/surface.h"

namespace Kovra {

namespace {

// Shifts past the word give 0 rather than undefined results.
uint32_t Shl(uint32_t value, int count) {
  if (count >= 32) return 0;
  if (count <= -32) return 0;
  return count >= 0 ? value << count : value >> -count;
}

uint32_t LowestBit(uint32_t mask) {
  uint32_t shift = 0;
  while (shift < 32 && ((mask >> shift) & 1u) == 0) ++shift;
  return shift;
}

uint32_t BitCount(uint32_t mask, uint32_t shift) {
  uint32_t count = 0;
  for (uint32_t i = 0; shift + i < 32; ++i)
    if ((mask >> (shift + i)) != 0) count = i + 1;
  return count;
}

// A colour's channels as drawing code uses them; out-of-range channels are
// held to 0..255 so that no formula and no table index can run wild.
struct Channels {
  uint32_t r, g, b, a;
  explicit Channels(const Color& c)
      : r(static_cast<uint32_t>(std::clamp(c.red, 0, 255))),
        g(static_cast<uint32_t>(std::clamp(c.green, 0, 255))),
        b(static_cast<uint32_t>(std::clamp(c.blue, 0, 255))),
        a(static_cast<uint32_t>(std::clamp(c.alpha, 0, 255))) {}
};

// The per-channel facts of the locked surface.
struct ChannelFormat {
  uint32_t mask[3];
  uint32_t shift[3];
  uint32_t bits[3];
  explicit ChannelFormat(const SurfaceLockDesc& d) {
    mask[0] = d.redMask;
    mask[1] = d.greenMask;
    mask[2] = d.blueMask;
    for (int k = 0; k < 3; ++k) {
      shift[k] = LowestBit(mask[k]);
      bits[k] = mask[k] == 0 ? 0 : BitCount(mask[k], shift[k]);
    }
  }
};

// ARGB to a native pixel: the top bits of each channel, alpha dropped.
uint32_t ArgbToNative(uint32_t p, const ChannelFormat& f) {
  const int top[3] = {24, 16, 8};
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k)
    out |= Shl(Shl(p, -(top[k] - static_cast<int>(f.bits[k]))), static_cast<int>(f.shift[k])) &
           f.mask[k];
  return out;
}

// A native pixel back to ARGB; the low bits of each channel are zero.
uint32_t NativeToRgb(uint32_t q, const ChannelFormat& f) {
  uint32_t out = 0;
  const int place[3] = {16, 8, 0};
  for (int k = 0; k < 3; ++k) {
    const uint32_t v =
        Shl(Shl(q, -static_cast<int>(f.shift[k])), 8 - static_cast<int>(f.bits[k])) & 255;
    out |= v << place[k];
  }
  return out;
}

inline uint8_t* RowOf(const SurfaceLockDesc& d, int y) {
  return static_cast<uint8_t*>(d.pixels) + static_cast<ptrdiff_t>(y) * d.pitch;
}

inline uint32_t ReadPixel(const SurfaceLockDesc& d, int x, int y) {
  uint8_t* row = RowOf(d, y);
  if (d.bitsPerPixel == 16) {
    uint16_t v;
    std::memcpy(&v, row + static_cast<size_t>(x) * 2, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
  return v;
}

inline void WritePixel(const SurfaceLockDesc& d, int x, int y, uint32_t value) {
  uint8_t* row = RowOf(d, y);
  if (d.bitsPerPixel == 16) {
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(row + static_cast<size_t>(x) * 2, &v, 2);
  } else {
    std::memcpy(row + static_cast<size_t>(x) * 4, &value, 4);
  }
}

bool DepthDrawable(const SurfaceLockDesc& d) {
  return d.bitsPerPixel == 16 || d.bitsPerPixel == 32;
}

// Saturating add of light to a pixel, channel by channel: the display's
// clamp tables hold exactly min(sum, channel maximum).
uint32_t AddLight(uint32_t dst, const uint32_t add[3], const ChannelFormat& f) {
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k) {
    const uint32_t limit = f.bits[k] >= 32 ? 0xFFFFFFFFu : (1u << f.bits[k]) - 1;
    const uint32_t sum = ((dst & f.mask[k]) >> f.shift[k]) + add[k];
    out |= (std::min(sum, limit) << f.shift[k]) & f.mask[k];
  }
  return out;
}

// Lines further out than this cannot touch any surface; refusing them keeps
// the walks short and the conversions to int defined.
constexpr double kLineLimit = 16777216.0;

bool LineUsable(double x1, double y1, double x2, double y2) {
  for (double v : {x1, y1, x2, y2})
    if (!std::isfinite(v) || std::fabs(v) > kLineLimit) return false;
  return true;
}

}  // namespace

// ---- Life ----------------------------------------------------------------------

DDImage::DDImage(DDInterface* owner)
    : MemoryImage(owner != nullptr ? owner->GetImageHost() : nullptr), display(owner) {
  CommonInit();
}

DDImage::DDImage()
    : MemoryImage(gImageHost),
      display(gImageHost != nullptr ? dynamic_cast<DDInterface*>(gImageHost->GetNativeDisplay())
                                    : nullptr) {
  CommonInit();
}

void DDImage::CommonInit() {
  surface.reset();
  adopted = false;
  noSoftwareAccess = false;
  inVideoMemory = false;
  wantsSurface = false;
  lockCount = 0;
  if (display != nullptr) display->AddDisplayImage(this);
}

DDImage::~DDImage() {
  // Off both lists before anything is released: the designers' dump walks
  // them under the display's lock on another thread, and must find either
  // the whole image or none of it.
  if (display != nullptr) display->RemoveDisplayImage(this);
  Unregister();
  ReleaseSurfaceObject();
}

bool DDImage::DrawsThroughDirect3D() const {
  return display != nullptr && display->is3D && display->screenImage == this;
}

bool ImageDrawsThroughDirect3D(Image* image) {
  const DDImage* ddImage = dynamic_cast<DDImage*>(image);
  return ddImage != nullptr && ddImage->DrawsThroughDirect3D();
}

bool DDImage::DisplayIs3D() const {
  if (app != nullptr) return app->Is3DActive();
  return display != nullptr && display->is3D;
}

// ---- The surface -------------------------------------------------------------

void DDImage::ReleaseSurfaceObject() {
  if (surface && lockCount > 0) surface->unlock();
  lockCount = 0;
  lockDesc = SurfaceLockDesc();
  surface.reset();
}

platform::Surface* DDImage::GetSurface() {
  if (!surface) BuildSurface();
  return surface.get();
}

void DDImage::CreateSurfaceFromBits() { BuildSurface(); }

bool DDImage::BuildSurface() {
  if (surface) return true;
  // Direct3D mode has no surfaces to make; nothing of DirectDraw is touched.
  if (display == nullptr || display->is3D) return false;

  CommitBits();
  if (HasAlpha) return false;
  wantsSurface = true;
  if (!bits && colorTable && colorIndices) GetBits();
  if (width <= 0 || height <= 0) return false;

  CriticalSectionLock guard(display->lock);
  std::shared_ptr<platform::Surface> made;
  if (Failed(display->CreateDisplaySurface(width, height, inVideoMemory, made)) || !made)
    return false;
  surface = made;

  if (!LockSurface()) {
    // An unfilled surface would later pass for the image's pixels.
    ReleaseSurfaceObject();
    return false;
  }
  const SurfaceLockDesc& d = lockDesc;
  if (d.bitsPerPixel != 16 && d.bitsPerPixel != 32) {
    // The display makes no other depths; such a surface cannot hold pixels.
    UnlockSurface();
    ReleaseSurfaceObject();
    return false;
  }

  const ChannelFormat format(d);
  const uint32_t* pixels = bits.get();
  const int rows = std::min(height, d.height);
  const int cols = std::min(width, d.width);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);

  uint32_t key = 0;
  bool keyed = false;
  if (pixels != nullptr && HasTrans) {
    keyed = true;
    const bool wide = d.bitsPerPixel == 32;
    // The first candidate: the first pixel that is not opaque.
    size_t first = count;
    for (size_t i = 0; i < count; ++i) {
      if ((pixels[i] >> 24) < 255) {
        first = i;
        break;
      }
    }
    if (first < count) key = wide ? pixels[first] : ArgbToNative(pixels[first], format);
    // A collision: an opaque pixel shows as that same value.
    bool collides = false;
    for (size_t i = 0; i < count && !collides; ++i) {
      if ((pixels[i] >> 24) != 255) continue;
      const uint32_t shown = wide ? (pixels[i] & 0xFFFFFF) : ArgbToNative(pixels[i], format);
      collides = shown == key;
    }
    if (collides) {
      const uint32_t values = wide ? (1u << 24) : (1u << 16);
      std::vector<uint32_t> used(values / 32, 0);
      for (size_t i = 0; i < count; ++i) {
        if ((pixels[i] >> 24) == 0) continue;
        const uint32_t shown =
            wide ? (pixels[i] & 0xFFFFFF) : (ArgbToNative(pixels[i], format) & 0xFFFF);
        used[shown >> 5] |= 1u << (shown & 31);
      }
      bool found = false;
      for (uint32_t w = 0; w < used.size() && !found; ++w) {
        if (used[w] == 0xFFFFFFFFu) continue;
        for (uint32_t b = 0; b < 32; ++b) {
          if ((used[w] & (1u << b)) == 0) {
            key = w * 32 + b;
            found = true;
            break;
          }
        }
      }
      if (!found) {
        // Every value is a visible colour: a key would hide some of them.
        UnlockSurface();
        ReleaseSurfaceObject();
        return false;
      }
    }
  }

  if (pixels != nullptr) {
    for (int y = 0; y < rows; ++y) {
      const uint32_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int x = 0; x < cols; ++x) {
        const uint32_t p = src[x];
        const uint32_t value = (keyed && (p >> 24) < 255) ? key : ArgbToNative(p, format);
        WritePixel(d, x, y, value);
      }
    }
  }
  if (keyed) surface->set_color_key(platform::dd::DDCKEY_SRCBLT, key, key);
  UnlockSurface();
  // Building is no drawing: a later failed lock must still keep the bits.
  lastLockFailed = false;
  return true;
}

void DDImage::DeleteSurface() {
  if (!surface) return;
  if (!bits && !colorTable && textureData == nullptr) {
    // The surface holds the only copy: keep it when it cannot be read.
    if (GetBits() == nullptr) return;
  }
  ReleaseSurfaceObject();
}

void DDImage::SetSurface(const std::shared_ptr<platform::Surface>& adoptedSurface) {
  adopted = true;
  if (lockCount > 0 && surface) surface->unlock();
  lockCount = 0;
  surface = adoptedSurface;
  if (surface) {
    width = surface->width();
    height = surface->height();
  }
  noSoftwareAccess = false;
}

void DDImage::SetSurfaceInVideoMemory(bool wanted) {
  if (wanted == inVideoMemory) return;
  inVideoMemory = wanted;
  GetBits();
  DeleteSurface();
}

bool DDImage::LockSurface() {
  if (DrawsThroughDirect3D()) return false;
  if (lockCount == 0) {
    lockDesc = SurfaceLockDesc();
    platform::Surface* s = GetSurface();
    platform::LockedSurface locked;
    if (s == nullptr || platform::dd::failed(s->lock(
                            locked, platform::dd::DDLOCK_WAIT | platform::dd::DDLOCK_NOTEWRITES))) {
      lastLockFailed = true;
      return false;
    }
    lastLockFailed = false;
    DDImageDraw::FillLockDesc(lockDesc, locked);
  }
  ++lockCount;
  // Whoever holds a lock may write: anywhere, unless it said where.
  if (surface) {
    if (writeArea != nullptr) {
      // Kept to the surface first: a caller may ask for an area far outside
      // it, whose edges would not fit an int.
      const Rect inside = writeArea->Intersection(Rect(0, 0, surface->width(), surface->height()));
      const platform::Rect area{inside.x, inside.y, inside.x + inside.width,
                                inside.y + inside.height};
      surface->note_written(&area);
    } else {
      surface->note_written(nullptr);
    }
  }
  return true;
}

bool DDImage::LockSurfaceWriting(const Rect& area) {
  writeArea = &area;
  const bool locked = LockSurface();
  writeArea = nullptr;
  return locked;
}

bool DDImage::UnlockSurface() {
  if (DrawsThroughDirect3D()) return false;
  // An unpaired call must not drive the count below 0.
  if (lockCount <= 0) return false;
  if (--lockCount == 0 && surface) surface->unlock();
  return true;
}

void DDImage::DeleteSoftwareCopies() {
  // Without a surface the copies are the pixels; after a failed lock the
  // surface was not drawn into, so the copies are still current.
  if (!surface || lastLockFailed) {
    lastLockFailed = false;
    return;
  }
  bits.reset();
  nativeAlphaData.reset();
  rlAlphaData.reset();
  rlAdditiveData.reset();
  colorTable.reset();
  colorIndices.reset();
}

// ---- Storage overrides ----------------------------------------------------------

void DDImage::CommitBits() {
  if (surface) return;
  MemoryImage::CommitBits();
}

void DDImage::BitsChanged() {
  MemoryImage::BitsChanged();
  if (surface) ReleaseSurfaceObject();
}

void DDImage::Create(int newWidth, int newHeight) {
  if (!IsValidSize(newWidth, newHeight)) return;
  bits.reset();
  // A palette form of the old size would be read with the new one.
  colorTable.reset();
  colorIndices.reset();
  width = newWidth;
  height = newHeight;
  BitsChanged();
}

uint32_t* DDImage::GetBits() {
  if (bits) return bits.get();
  if (!surface) return MemoryImage::GetBits();
  if (noSoftwareAccess) return nullptr;
  if (!IsValidSize(width, height)) return nullptr;
  if (!LockSurface()) return nullptr;

  const SurfaceLockDesc& d = lockDesc;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::unique_ptr<uint32_t[]> out(new uint32_t[count + 1]());
  out[count] = kGuardWord;
  if (DepthDrawable(d)) {
    const ChannelFormat format(d);
    const bool ownAlpha = d.bitsPerPixel == 32 && d.alphaMask == 0xFF000000u;
    const std::optional<std::pair<uint32_t, uint32_t>> key = surface->color_key();
    const int rows = std::min(height, d.height);
    const int cols = std::min(width, d.width);
    for (int y = 0; y < rows; ++y) {
      uint32_t* dst = out.get() + static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int x = 0; x < cols; ++x) {
        const uint32_t q = ReadPixel(d, x, y);
        uint32_t alpha = ownAlpha ? (q & 0xFF000000u) : 0xFF000000u;
        // The key stands for the pixels that were transparent: they come
        // back transparent rather than as an opaque key colour.
        if (key && q >= key->first && q <= key->second) alpha = 0;
        dst[x] = alpha | NativeToRgb(q, format);
      }
    }
  }
  UnlockSurface();
  // Reading is no drawing.
  lastLockFailed = false;
  bits = std::move(out);
  return bits.get();
}

void DDImage::PurgeBits() {
  if (adopted) return;
  purgeRequested = true;
  CommitBits();
  if (DisplayIs3D()) {
    if (surface) {
      GetBits();
      DeleteSurface();
    }
    MemoryImage::PurgeBits();
    return;
  }
  if (wantsSurface && BuildSurface()) {
    bits.reset();
    colorIndices.reset();
    colorTable.reset();
    return;
  }
  MemoryImage::PurgeBits();
}

void DDImage::ApplyPendingReductions() {
  MemoryImage::ApplyPendingReductions();
  if (wantsSurface) BuildSurface();
}

void DDImage::DeleteExtraBuffers() {
  if (adopted) return;
  MemoryImage::DeleteExtraBuffers();
  DeleteSurface();
}

void DDImage::DeleteNativeTables() {
  if (adopted) return;
  MemoryImage::DeleteNativeTables();
  DeleteSurface();
}

// ---- Drawing: choice of path ---------------------------------------------------

bool DDImage::FillPolygon(const int* points, int count, const Rect& clipRect, const Color& color,
                          int drawMode, int offsetX, int offsetY) {
  if (!DrawsThroughDirect3D()) return false;
  if (display->d3dInterface)
    display->d3dInterface->FillPolygon(points, count, &clipRect, color, drawMode, offsetX, offsetY);
  return true;
}

void DDImage::FillRect(const Rect& rect, const Color& color, int drawMode) {
  if (DrawsThroughDirect3D()) {
    if (display->d3dInterface) display->d3dInterface->FillRectangle(rect, color, drawMode);
    return;
  }
  CommitBits();
  if (HasAlpha || HasTrans || DisplayIs3D()) {
    MemoryImage::FillRect(rect, color, drawMode);
    return;
  }
  if (drawMode == 0) {
    NormalFillRect(rect, color);
  } else if (drawMode == 1) {
    AdditiveFillRect(rect, color);
  } else {
    return;
  }
  DeleteSoftwareCopies();
}

// Horizontal and vertical lines are rectangles; the rest go to the surface
// walks. Both line kinds choose the same way.
bool DDImage::LineAsRect(double x1, double y1, double x2, double y2, const Color& color,
                         int drawMode) {
  if (!LineUsable(x1, y1, x2, y2)) return true;
  if (y1 == y2) {
    const int left = static_cast<int>(std::min(x1, x2));
    const int right = static_cast<int>(std::max(x1, x2));
    FillRect(Rect(left, static_cast<int>(y1), right - left + 1, 1), color, drawMode);
    return true;
  }
  if (x1 == x2) {
    const int top = static_cast<int>(std::min(y1, y2));
    const int bottom = static_cast<int>(std::max(y1, y2));
    FillRect(Rect(static_cast<int>(x1), top, 1, bottom - top + 1), color, drawMode);
    return true;
  }
  return false;
}

bool DDImage::LineDrawnBeforeSurface(double x1, double y1, double x2, double y2, const Color& color,
                                     int drawMode, bool smooth) {
  if (DrawsThroughDirect3D()) {
    // Both lines are the back-end's one line.
    if (display->d3dInterface)
      display->d3dInterface->DrawLineSegment(x1, y1, x2, y2, color, drawMode);
    return true;
  }
  if (HasAlpha || HasTrans || DisplayIs3D()) {
    if (smooth) {
      MemoryImage::DrawLineSmooth(x1, y1, x2, y2, color, drawMode);
    } else {
      MemoryImage::DrawLine(x1, y1, x2, y2, color, drawMode);
    }
    return true;
  }
  if (LineAsRect(x1, y1, x2, y2, color, drawMode)) return true;
  CommitBits();
  return false;
}

void DDImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                       int drawMode) {
  if (LineDrawnBeforeSurface(x1, y1, x2, y2, color, drawMode, false)) return;
  if (drawMode == 0) {
    NormalDrawLine(x1, y1, x2, y2, color);
  } else if (drawMode == 1) {
    AdditiveDrawLine(x1, y1, x2, y2, color);
  } else {
    return;
  }
  DeleteSoftwareCopies();
}

void DDImage::DrawLineSmooth(double x1, double y1, double x2, double y2, const Color& color,
                             int drawMode) {
  if (LineDrawnBeforeSurface(x1, y1, x2, y2, color, drawMode, true)) return;
  if (drawMode == 0) {
    NormalDrawLineSmooth(x1, y1, x2, y2, color);
  } else if (drawMode == 1) {
    // Draws nothing, so nothing of the memory copy is stale.
    AdditiveDrawLineSmooth(x1, y1, x2, y2, color);
    return;
  } else {
    return;
  }
  DeleteSoftwareCopies();
}

// ---- Surface fills ---------------------------------------------------------------

bool DDImage::LockForDrawing() {
  if (noSoftwareAccess) {
    lastLockFailed = true;
    return false;
  }
  GetSurface();
  return LockSurface();
}

// The part of the rectangle inside the locked surface and the image.
static bool ClipToSurface(const Rect& rect, const SurfaceLockDesc& d, int width, int height,
                          Rect& out) {
  out = rect.Intersection(Rect(0, 0, std::min(width, d.width), std::min(height, d.height)));
  return out.width > 0 && out.height > 0;
}

namespace {

// The rows of `area` as pixels of one width, so that the fills' loops have
// no per-pixel test of the depth.
template <typename Pixel, typename Each>
void ForEachPixel(const SurfaceLockDesc& d, const Rect& area, Each each) {
  for (int y = area.y; y < area.y + area.height; ++y) {
    uint8_t* row = RowOf(d, y) + static_cast<size_t>(area.x) * sizeof(Pixel);
    for (int i = 0; i < area.width; ++i) {
      Pixel p;
      std::memcpy(&p, row + static_cast<size_t>(i) * sizeof(Pixel), sizeof(Pixel));
      p = static_cast<Pixel>(each(static_cast<uint32_t>(p)));
      std::memcpy(row + static_cast<size_t>(i) * sizeof(Pixel), &p, sizeof(Pixel));
    }
  }
}

template <typename Each>
void ForEachPixel(const SurfaceLockDesc& d, const Rect& area, Each each) {
  if (d.bitsPerPixel == 16) {
    ForEachPixel<uint16_t>(d, area, each);
  } else {
    ForEachPixel<uint32_t>(d, area, each);
  }
}

// Whether each mask is eight bits in a whole byte of its own.
bool ByteChannels(const uint32_t mask[3]) {
  uint32_t seen = 0;
  for (int k = 0; k < 3; ++k) {
    const uint32_t m = mask[k];
    if (m != 0xFFu && m != 0xFF00u && m != 0xFF0000u && m != 0xFF000000u) return false;
    if ((seen & m) != 0) return false;
    seen |= m;
  }
  return true;
}

// A translucent fill of 32-bit pixels with a byte per channel: each channel
// byte scaled by `inverse` / 256, `source` added, the unused byte cleared.
// The dimmers of modal screens cover the whole screen every frame, so the
// rows go four pixels at a time as sixteen byte lanes in 16-bit arithmetic,
// which plain SSE2 multiplies. No channel overflows: the source's part and
// the kept part of a channel add up to at most 255.
void BlendByteRows32(const SurfaceLockDesc& d, const Rect& area, uint32_t source, uint32_t inverse,
                     uint32_t keep) {
  typedef uint8_t Bytes __attribute__((vector_size(16)));
  typedef uint16_t Words __attribute__((vector_size(32)));
  const uint32_t sourceFour[4] = {source, source, source, source};
  const uint32_t keepFour[4] = {keep, keep, keep, keep};
  Bytes sourceBytes, keepBytes;
  std::memcpy(&sourceBytes, sourceFour, sizeof sourceBytes);
  std::memcpy(&keepBytes, keepFour, sizeof keepBytes);
  const auto scale = static_cast<uint16_t>(inverse);
  auto group = [&](Bytes p) {
    Words w = __builtin_convertvector(p, Words);
    w = (w * scale) >> 8;
    return (__builtin_convertvector(w, Bytes) + sourceBytes) & keepBytes;
  };
  for (int y = area.y; y < area.y + area.height; ++y) {
    uint8_t* row = RowOf(d, y) + static_cast<size_t>(area.x) * 4;
    int i = 0;
    for (; i + 4 <= area.width; i += 4) {
      Bytes p;
      std::memcpy(&p, row + static_cast<size_t>(i) * 4, sizeof(p));
      p = group(p);
      std::memcpy(row + static_cast<size_t>(i) * 4, &p, sizeof(p));
    }
    // A short last group goes through a group of its own.
    if (i < area.width) {
      const size_t count = static_cast<size_t>(area.width - i) * 4;
      Bytes p = {};
      std::memcpy(&p, row + static_cast<size_t>(i) * 4, count);
      p = group(p);
      std::memcpy(row + static_cast<size_t>(i) * 4, &p, count);
    }
  }
}

}  // namespace

void DDImage::NormalFillRect(const Rect& rect, const Color& color) {
  if (!LockForDrawing()) return;
  const SurfaceLockDesc& d = lockDesc;
  Rect area;
  if (DepthDrawable(d) && ClipToSurface(rect, d, width, height, area)) {
    const Channels c(color);
    const uint32_t M[3] = {d.redMask, d.greenMask, d.blueMask};
    const uint32_t ch[3] = {c.r, c.g, c.b};
    const bool wide = d.bitsPerPixel == 32;
    if (c.a == 255) {
      uint32_t value = 0;
      for (int k = 0; k < 3; ++k)
        value |= (wide ? (ch[k] * M[k]) >> 8 : (ch[k] * M[k] + M[k]) >> 8) & M[k];
      ForEachPixel(d, area, [value](uint32_t) { return value; });
    } else {
      uint32_t source = 0;
      for (int k = 0; k < 3; ++k) {
        const uint32_t scaled = (ch[k] * c.a + (wide ? 127u : 128u)) >> 8;
        source += ((scaled * M[k] + M[k]) >> 8) & M[k];
      }
      const uint32_t inverse = 256 - c.a;
      if (wide && ByteChannels(M)) {
        BlendByteRows32(d, area, source, inverse, M[0] | M[1] | M[2]);
      } else {
        // Narrow channels round up; 32-bit ones do not.
        const uint32_t m0 = M[0], m1 = M[1], m2 = M[2];
        const uint32_t r0 = wide ? 0u : m0, r1 = wide ? 0u : m1, r2 = wide ? 0u : m2;
        ForEachPixel(d, area, [=](uint32_t dst) {
          return source + ((((dst & m0) * inverse + r0) >> 8) & m0) +
                 ((((dst & m1) * inverse + r1) >> 8) & m1) +
                 ((((dst & m2) * inverse + r2) >> 8) & m2);
        });
      }
    }
  }
  UnlockSurface();
}

void DDImage::AdditiveFillRect(const Rect& rect, const Color& color) {
  if (!LockForDrawing()) return;
  const SurfaceLockDesc& d = lockDesc;
  Rect area;
  if (DepthDrawable(d) && ClipToSurface(rect, d, width, height, area)) {
    const Channels c(color);
    const ChannelFormat f(d);
    const uint32_t ch[3] = {c.r, c.g, c.b};
    uint32_t add[3];
    for (int k = 0; k < 3; ++k) add[k] = Shl(ch[k] * c.a / 255, -(8 - static_cast<int>(f.bits[k])));
    ForEachPixel(d, area, [&](uint32_t dst) { return AddLight(dst, add, f); });
  }
  UnlockSurface();
}

// ---- Surface lines ---------------------------------------------------------------

namespace {

// One pixel of a plain line: a fixed value, a blend or added light.
struct LinePen {
  const SurfaceLockDesc* d;
  int width;
  int height;
  bool additive;
  bool opaque;
  uint32_t value;    // opaque normal: the pixel; translucent: the source terms
  uint32_t inverse;  // 256 - alpha
  uint32_t add[3];   // additive: light per channel
  ChannelFormat format;

  LinePen(const SurfaceLockDesc& desc, int w, int h)
      : d(&desc),
        width(w),
        height(h),
        additive(false),
        opaque(true),
        value(0),
        inverse(0),
        add{0, 0, 0},
        format(desc) {}

  void Plot(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    if (additive) {
      WritePixel(*d, x, y, AddLight(ReadPixel(*d, x, y), add, format));
    } else if (opaque) {
      WritePixel(*d, x, y, value);
    } else {
      const uint32_t dst = ReadPixel(*d, x, y);
      uint32_t out = value;
      for (int k = 0; k < 3; ++k) {
        const uint32_t m = format.mask[k];
        out += (((dst & m) * inverse + (m >> 1)) >> 8) & m;
      }
      WritePixel(*d, x, y, out);
    }
  }
};

// A plain surface line: the shared walk with the surface's own rules.
// `corrected`: the start's position inside its pixel enters the error term.
void WalkSurfaceLine(double x1, double y1, double x2, double y2, const LinePen& pen,
                     bool corrected) {
  const LineWalkRules rules{
      .correctStart = corrected, .xStartsAfterTrunc = true, .truncatedBox = true};
  WalkLine(x1, y1, x2, y2, rules, pen.width, pen.height, [&](int x, int y) { pen.Plot(x, y); });
}

}  // namespace

void DDImage::DrawPlainSurfaceLine(double x1, double y1, double x2, double y2, const Color& color,
                                   bool additive) {
  if (!LineUsable(x1, y1, x2, y2)) return;
  if (!LockForDrawing()) return;
  const SurfaceLockDesc& d = lockDesc;
  if (DepthDrawable(d)) {
    LinePen pen(d, std::min(width, d.width), std::min(height, d.height));
    const Channels c(color);
    const uint32_t ch[3] = {c.r, c.g, c.b};
    if (additive) {
      pen.additive = true;
      for (int k = 0; k < 3; ++k)
        pen.add[k] = Shl(ch[k] * c.a / 255, -(8 - static_cast<int>(pen.format.bits[k])));
    } else {
      pen.opaque = c.a == 255;
      pen.inverse = 256 - c.a;
      for (int k = 0; k < 3; ++k) {
        const uint32_t m = pen.format.mask[k];
        const uint32_t level = pen.opaque ? ch[k] : (ch[k] * c.a + 128) >> 8;
        pen.value += ((level * m + (m >> 1)) >> 8) & m;
      }
    }
    // 32-bit additive lines start without the correction.
    WalkSurfaceLine(x1, y1, x2, y2, pen, !additive || d.bitsPerPixel != 32);
  }
  UnlockSurface();
}

void DDImage::NormalDrawLine(double x1, double y1, double x2, double y2, const Color& color) {
  DrawPlainSurfaceLine(x1, y1, x2, y2, color, false);
}

void DDImage::AdditiveDrawLine(double x1, double y1, double x2, double y2, const Color& color) {
  DrawPlainSurfaceLine(x1, y1, x2, y2, color, true);
}

void DDImage::AdditiveDrawLineSmooth(double, double, double, double, const Color&) {}

// A Wu line in 16.16 fixed point.
void DDImage::NormalDrawLineSmooth(double x1, double y1, double x2, double y2, const Color& color) {
  if (!LineUsable(x1, y1, x2, y2)) return;
  GetSurface();
  if (!LockSurface()) return;
  const SurfaceLockDesc& d = lockDesc;
  if (DepthDrawable(d)) {
    const int w = std::min(width, d.width);
    const int h = std::min(height, d.height);
    const Channels c(color);
    const uint32_t M[3] = {d.redMask, d.greenMask, d.blueMask};
    const uint32_t ch[3] = {c.r, c.g, c.b};
    uint32_t v = 0;
    for (int k = 0; k < 3; ++k) v |= ((ch[k] * M[k]) >> 8) & M[k];

    const bool wide = d.bitsPerPixel == 32;
    const uint32_t spreadMask =
        d.greenMask == 0x7E0 ? 0x7E0F81Fu : (d.greenMask == 0x3E0 ? 0x3E07C1Fu : 0u);
    auto spread = [spreadMask](uint32_t x) { return (x | x << 16) & spreadMask; };
    auto fold = [](uint32_t x) { return (x >> 16) | x; };
    auto blend = [&](int x, int y, uint32_t coverage) {
      if (x < 0 || y < 0 || x >= w || y >= h) return;
      const uint32_t weight = c.a == 255 ? coverage : (coverage * (c.a + 1)) >> 8;
      const uint32_t dst = ReadPixel(d, x, y);
      uint32_t out;
      if (wide) {
        out = ((((v & 0xFF00FF) * weight + (dst & 0xFF00FF) * (256 - weight)) >> 8) & 0xFF00FF) |
              ((((v & 0xFF00) * weight + (dst & 0xFF00) * (256 - weight)) >> 8) & 0xFF00);
      } else if (spreadMask != 0) {
        const uint32_t s = ((spread(v) * (weight >> 3)) >> 5) & spreadMask;
        const uint32_t t = ((spread(dst) * ((256 - weight) >> 3)) >> 5) & spreadMask;
        out = (fold(s) + fold(t)) & 0xFFFF;
      } else {
        out = 0;
        for (int k = 0; k < 3; ++k)
          out |= (((v & M[k]) * weight + (dst & M[k]) * (256 - weight)) >> 8) & M[k];
      }
      WritePixel(d, x, y, out);
    };

    int xi1 = static_cast<int>(x1);
    int yi1 = static_cast<int>(y1);
    int xi2 = static_cast<int>(x2);
    int yi2 = static_cast<int>(y2);
    if (yi1 > yi2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
      std::swap(xi1, xi2);
      std::swap(yi1, yi2);
    }
    int dx = xi2 - xi1;
    int step = 1;
    double fx = x2 - x1;
    const double fy = y2 - y1;
    if (dx < 0) {
      dx = -dx;
      step = -1;
      fx = -fx;
    }
    const int dy = yi2 - yi1;
    int64_t acc = static_cast<int64_t>(std::fabs(x1 - xi1) * std::fabs(y1 - yi1) * 65536.0);
    auto weightOf = [&acc]() { return static_cast<uint32_t>((acc >> 8) & 0xFF); };

    if (dx == 0 && dy == 0) {
      // Both ends in one pixel.
      blend(xi1, yi1, 255 - weightOf());
    } else {
      const bool xMajor = dx >= dy;
      const double ratio = xMajor ? fy / fx : fx / fy;
      // A slope that points against the walk (ends a fraction apart the
      // wrong way) is taken as flat; steps beyond a whole pixel as one.
      const int64_t delta =
          std::isfinite(ratio)
              ? std::clamp<int64_t>(static_cast<int64_t>(std::clamp(ratio, -2.0, 2.0) * 65536.0), 0,
                                    0x10000)
              : 0;
      int x = xi1;
      int y = yi1;
      blend(x, y, 255 - weightOf());
      const int count = (xMajor ? dx : dy) - 1;
      for (int i = 0; i < count; ++i) {
        acc += delta;
        if (acc >= 0x10000) {
          acc &= 0xFFFF;
          if (xMajor)
            ++y;
          else
            x += step;
        }
        if (xMajor)
          x += step;
        else
          ++y;
        // Past the image in the walk's directions it can only leave further.
        if (y >= h || (step > 0 ? x >= w : x < 0)) break;
        const uint32_t f = weightOf();
        blend(x, y, 255 - f);
        if (xMajor) {
          if (y < h - 1) blend(x, y + 1, f);
        } else {
          blend(x + step, y, f);
        }
      }
      blend(xi2, yi2, 255 - weightOf());
    }
  }
  UnlockSurface();
}

}  // namespace Kovra
