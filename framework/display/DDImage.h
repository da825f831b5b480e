#pragma once
// The display image: a memory image whose pixels may also (or only) live in
// a surface of the display's native pixel format, so that the 2D back-end
// draws and presents it without converting. Whoever changes one copy of the
// pixels drops the other; the missing copy is rebuilt from the other one
// when it is asked for. The screen image of a display running Direct3D has
// no surface and hands its drawing to the Direct3D back-end.
//
// Where each member is defined:
//   DDImage.cpp          construction, surfaces, locks, conversions, colour
//                        key, fills and lines, the storage overrides
//   DDImageBlit.cpp      the six per-format blits (Normal/Additive/Multiply
//                        Blit and BlitMirrored)
//   DDImageRotate.cpp    BlitRotated
//   DDImageDispatch.cpp  Blit, BlitMirrored, BlitSubpixel,
//                        FillSpansWithCoverage, Palletize
//   DDImageStretch.cpp   BlitStretched, BlitStretchedMirrored,
//                        BlitTransformed, DrawTexturedTriangles
#include <cstdint>
#include <memory>

#include "framework/graphics/MemoryImage.h"

namespace platform {
class Surface;
}

namespace Kovra {

class DDInterface;

// What the outermost LockSurface learnt about the locked surface; valid while
// the lock count is above 0.
struct SurfaceLockDesc {
  void* pixels = nullptr;  // first pixel of the first row
  int pitch = 0;           // bytes from one row to the next (may exceed the row)
  int width = 0;
  int height = 0;
  uint32_t bitsPerPixel = 0;  // 16 or 32 for every surface the display makes
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  uint32_t alphaMask = 0;
};

class DDImage : public MemoryImage {
 public:
  // ---- Construction and identity (DDImage.cpp) ---------------------------
  explicit DDImage(DDInterface* display);
  // For the global application object and its display.
  DDImage();
  DDImage(const DDImage&) = delete;
  DDImage& operator=(const DDImage&) = delete;
  ~DDImage() override;

  // True when the display draws through Direct3D and this is its screen image.
  bool DrawsThroughDirect3D() const;
  bool DrawsThrough3D() const { return DrawsThroughDirect3D(); }

  // ---- Image interface -------------------------------------------------
  // DDImage.cpp
  bool FillPolygon(const int* points, int count, const Rect& clipRect, const Color& color,
                   int drawMode, int offsetX, int offsetY) override;
  void FillRect(const Rect& rect, const Color& color, int drawMode) override;
  void DrawLine(double startX, double startY, double endX, double endY, const Color& color,
                int drawMode) override;
  void DrawLineSmooth(double startX, double startY, double endX, double endY, const Color& color,
                      int drawMode) override;
  // DDImageDispatch.cpp
  void FillSpansWithCoverage(const Span* spans, int count, const Color& color, int drawMode,
                             const uint8_t* coverage, int coverX, int coverY, int coverPitch,
                             int coverHeight) override;
  void Blit(Image* source, int x, int y, const Rect& srcRect, const Color& color,
            int drawMode) override;
  void BlitSubpixel(Image* source, float x, float y, const Rect& srcRect, const Rect& clipRect,
                    const Color& color, int drawMode) override;
  // DDImageRotate.cpp
  void BlitRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clipRect,
                   const Color& color, int drawMode, double angle, float centerX,
                   float centerY) override;
  // DDImageStretch.cpp
  void BlitStretched(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clipRect,
                     const Color& color, int drawMode, bool fastStretch) override;
  void BlitTransformed(Image* source, float x, float y, const Matrix3x3& matrix,
                       const Rect& clipRect, const Color& color, int drawMode, const Rect& srcRect,
                       bool linear) override;
  void DrawTexturedTriangles(Image* texture, const TexturedVertex* triangles, int numTriangles,
                             const Rect& clipRect, const Color& color, int drawMode, float offsetX,
                             float offsetY, bool linear) override;
  // DDImageDispatch.cpp
  void BlitMirrored(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                    int drawMode) override;
  // DDImageStretch.cpp
  void BlitStretchedMirrored(Image* source, const Rect& destRect, const Rect& srcRect,
                             const Rect& clipRect, const Color& color, int drawMode,
                             bool fastStretch) override;

  // ---- Storage overrides (DDImage.cpp) ----------------------------------
  void PurgeBits() override;
  // Drops the software buffers and the hardware texture, then the surface
  // (not for an adopted surface).
  void DeleteExtraBuffers() override;
  void ApplyPendingReductions() override;
  void BitsChanged() override;
  void CommitBits() override;
  // Drops the format-dependent tables, then the surface (not when adopted).
  void DeleteNativeTables() override;
  // Keeps the alpha flags as they are, unlike the memory image's.
  void Create(int width, int height) override;
  // Reads the surface back when it is the only copy.
  uint32_t* GetBits() override;
  // DDImageDispatch.cpp
  bool Palletize() override;

  // ---- Introduced here --------------------------------------------------
  // DDImage.cpp
  virtual void SetSurfaceInVideoMemory(bool inVideoMemory);
  virtual void CreateSurfaceFromBits();
  // Write into the surface; the rectangle lies inside the image.
  virtual void NormalFillRect(const Rect& rect, const Color& color);
  virtual void AdditiveFillRect(const Rect& rect, const Color& color);
  // DDImageBlit.cpp: clipped by the caller; they draw into the surface.
  virtual void NormalBlit(Image* source, int x, int y, const Rect& srcRect, const Color& color);
  virtual void AdditiveBlit(Image* source, int x, int y, const Rect& srcRect, const Color& color);
  virtual void MultiplyBlit(Image* source, int x, int y, const Rect& srcRect, const Color& color);
  // NormalBlit at (0, 0) when it is a plain copy of opaque pixels covering
  // the whole image (see backdrop); false, drawing nothing, otherwise.
  bool CopyBackdrop(Image* source, const Rect& srcRect, const Color& color);
  // DDImage.cpp
  virtual void NormalDrawLine(double startX, double startY, double endX, double endY,
                              const Color& color);
  virtual void AdditiveDrawLine(double startX, double startY, double endX, double endY,
                                const Color& color);
  virtual void NormalDrawLineSmooth(double startX, double startY, double endX, double endY,
                                    const Color& color);
  // Draws nothing.
  virtual void AdditiveDrawLineSmooth(double startX, double startY, double endX, double endY,
                                      const Color& color);
  // DDImageBlit.cpp
  virtual void NormalBlitMirrored(Image* source, int x, int y, const Rect& srcRect,
                                  const Color& color);
  virtual void AdditiveBlitMirrored(Image* source, int x, int y, const Rect& srcRect,
                                    const Color& color);
  virtual void MultiplyBlitMirrored(Image* source, int x, int y, const Rect& srcRect,
                                    const Color& color);
  // DDImage.cpp. Counted: only the outermost call locks the surface and fills
  // lockDesc; false (count unchanged) when there is no surface or the lock
  // fails, and always false for an image that draws through Direct3D.
  virtual bool LockSurface();
  virtual bool UnlockSurface();
  // LockSurface for a caller that writes only inside `area` (may be empty):
  // the surface learns that much rather than that anything was written.
  bool LockSurfaceWriting(const Rect& area);
  // Adopts a surface from outside (the display's draw surface, a cursor
  // area): takes its size; the image never converts into or out of it
  // except by reading back.
  virtual void SetSurface(const std::shared_ptr<platform::Surface>& surface);

  // ---- Non-virtual (DDImage.cpp) -----------------------------------------
  // The surface, built from the bits when there is none; null when it cannot
  // be built.
  platform::Surface* GetSurface();
  // Builds the surface from the bits (true at once when there is one). False
  // for images with partial alpha, in Direct3D mode, and for a 16-bit image
  // whose pixels leave no value free for the colour key.
  bool BuildSurface();
  // Releases the surface, reading the pixels back first when it holds the
  // only copy.
  void DeleteSurface();
  // Frees the bits, the palette form and the derived tables: called after
  // drawing into the surface, which then holds the only copy.
  void DeleteSoftwareCopies();
  void DiscardMemoryCopy() { DeleteSoftwareCopies(); }
  bool HasSurface() const { return surface != nullptr; }

  DDInterface* display = nullptr;  // never null, not owned
  std::shared_ptr<platform::Surface> surface;
  bool adopted = false;
  // Set on the Direct3D screen image: nothing may lock its surface for
  // software drawing or reading.
  bool noSoftwareAccess = false;
  bool inVideoMemory = false;
  bool wantsSurface = false;
  int lockCount = 0;
  SurfaceLockDesc lockDesc;
  // The last opaque copy that covered the whole image (a scene's background,
  // drawn again every frame): the surface still holds it wherever nothing
  // was written since (platform::Surface::written), so the same copy again
  // is made only there.
  struct Backdrop {
    uint64_t serial = 0;  // the source's contentSerial; 0: none
    Rect src;
    bool palette = false;
    uint64_t mark = 0;  // the surface's mark_written() after the copy
  };
  Backdrop backdrop;

 private:
  void CommonInit();
  const Rect* writeArea = nullptr;  // LockSurfaceWriting's, while it locks
  // Whether the display draws through Direct3D (any image, not only the
  // screen).
  bool DisplayIs3D() const;
  // Unlocks when locked and lets go of the surface.
  void ReleaseSurfaceObject();
  // The entry of the surface fills and lines: no software access, surface,
  // lock.
  bool LockForDrawing();
  // Horizontal and vertical lines as one-pixel rectangles; true when the
  // line was handled so.
  bool LineAsRect(double x1, double y1, double x2, double y2, const Color& color, int drawMode);
  // NormalDrawLine and AdditiveDrawLine: one Bresenham walk into the locked
  // surface with the pen of the mode.
  void DrawPlainSurfaceLine(double x1, double y1, double x2, double y2, const Color& color,
                            bool additive);
  // The steps DrawLine and DrawLineSmooth take before the surface: Direct3D,
  // the memory copy, or a one-pixel rectangle; true when one of them drew the
  // line. Otherwise the bits are committed and the caller draws into the
  // surface.
  bool LineDrawnBeforeSurface(double x1, double y1, double x2, double y2, const Color& color,
                              int drawMode, bool smooth);

  // Set when the outermost lock last failed: the surface was not drawn, so
  // DeleteSoftwareCopies keeps the memory copy (and clears the mark).
  bool lastLockFailed = false;
};

// True for a DDImage that draws through Direct3D; false for any other image.
bool ImageDrawsThroughDirect3D(Image* image);

}  // namespace Kovra
