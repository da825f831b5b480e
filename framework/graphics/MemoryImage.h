#pragma once
// The software image: 32-bit ARGB pixels in main memory (alpha in the top
// byte), with the forms derived from them on demand: an 8-bit palette form,
// a copy in the display's native pixel format, two run-length tables that
// let blitters skip whole runs, and the alpha flags that pick fast paths.
// Every drawing operation that writes the pixels ends with BitsChanged;
// every one that needs the alpha flags calls CommitBits first.
#include <array>
#include <cstdint>
#include <memory>

#include "framework/base/Matrix.h"
#include "framework/graphics/Image.h"

namespace Kovra {

class ImageHost;
class NativeDisplay;
class TextureGrid;

// Texture flags: how the 3D back-end makes an image's texture.
enum TextureFlag {
  TextureFlag_MinSubdivide = 1,
  TextureFlag_A4R4G4B4 = 4,
  TextureFlag_A8R8G8B8 = 8,
};

// Destination format codes of the triangle rasteriser.
enum PixelFormatCode {
  PixelFormat_8888 = 0x8888,
  PixelFormat_888 = 0x888,
  PixelFormat_565 = 0x565,
  PixelFormat_555 = 0x555,
};

class MemoryImage : public Image {
 public:
  // The word written after the last pixel, to catch overruns.
  static constexpr uint32_t kGuardWord = 0x4BEEFADE;
  // Largest pixel count an image may hold; bigger sizes are refused so that
  // width x height (plus the guard) can neither overflow nor ask for a
  // giant block.
  static constexpr int64_t kMaxPixels = int64_t{1} << 28;

  MemoryImage();
  explicit MemoryImage(ImageHost* app);
  MemoryImage(const MemoryImage& other);
  MemoryImage& operator=(const MemoryImage&) = delete;
  ~MemoryImage() override;

  // ---- Image interface --------------------------------------------------
  LockedRegion LockRegion(const Rect& rect, int lockMode) override;
  void UnlockRegion(const LockedRegion& region) override;
  Color GetPixelColor(int x, int y) override;

  // Fills and lines (MemoryImageDraw.cpp).
  void FillRect(const Rect& rect, const Color& color, int drawMode) override;
  void ClearRect(const Rect& rect) override;
  void DrawLine(double startX, double startY, double endX, double endY, const Color& color,
                int drawMode) override;
  void DrawLineSmooth(double startX, double startY, double endX, double endY, const Color& color,
                      int drawMode) override;

  // Plain, mirrored and subpixel blits (MemoryImageBlit.cpp).
  void Blit(Image* source, int x, int y, const Rect& srcRect, const Color& color,
            int drawMode) override;
  void BlitMirrored(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                    int drawMode) override;
  void BlitSubpixel(Image* source, float x, float y, const Rect& srcRect, const Rect& clipRect,
                    const Color& color, int drawMode) override;
  void BlitNormalKernel(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                        bool mirror);
  void BlitAdditiveKernel(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                          bool mirror);

  // Stretched blits (MemoryImageStretch.cpp).
  void BlitStretched(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clipRect,
                     const Color& color, int drawMode, bool fastStretch) override;
  void BlitStretchedMirrored(Image* source, const Rect& destRect, const Rect& srcRect,
                             const Rect& clipRect, const Color& color, int drawMode,
                             bool fastStretch) override;
  static bool ClipStretchRects(const Rect& srcRect, const Rect& clipRect, const Rect& destRect,
                               DoubleRect& outSrcRect, Rect& outDestRect);
  static bool ClipStretchRectsMirrored(const Rect& srcRect, const Rect& clipRect,
                                       const Rect& destRect, DoubleRect& outSrcRect,
                                       Rect& outDestRect);
  void StretchFast(Image* source, const Rect& destRect, const DoubleRect& srcRect,
                   const Color& color, int drawMode);
  void StretchSmooth(Image* source, const Rect& destRect, const DoubleRect& srcRect,
                     const Color& color, int drawMode);

  // Rotated blit (MemoryImageRotate.cpp).
  void BlitRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clipRect,
                   const Color& color, int drawMode, double angle, float centerX,
                   float centerY) override;
  // Reads only its arguments.
  static bool GetRotatedBounds(float x, float y, const Rect& srcRect, const Rect& clipRect,
                               double angle, DoubleRect& outBox, float centerX, float centerY);

  // Transformed blits, textured triangles and coverage spans
  // (MemoryImageTransform.cpp). The first two draw through the software
  // triangle rasteriser, clipped to this image; only the normal draw mode
  // draws. Textures wider than 32767 texels, or of 2^31 texels or more, are
  // not drawn. Coverage spans are cut to this image and to the mask.
  void BlitTransformed(Image* source, float x, float y, const Matrix3x3& matrix,
                       const Rect& clipRect, const Color& color, int drawMode, const Rect& srcRect,
                       bool linear) override;
  void DrawTexturedTriangles(Image* texture, const TexturedVertex* triangles, int numTriangles,
                             const Rect& clipRect, const Color& color, int drawMode, float offsetX,
                             float offsetY, bool linear) override;
  void FillSpansWithCoverage(const Span* spans, int count, const Color& color, int drawMode,
                             const uint8_t* coverage, int coverX, int coverY, int coverPitch,
                             int coverHeight) override;
  // Where DrawTransformedQuad puts the corners of a quad of srcRect's size
  // turned by `matrix` about its centre and drawn at (x, y), in strip order
  // (top-left, top-right, bottom-left, bottom-right).
  static std::array<FPoint, 4> TransformedQuadCorners(float x, float y, const Matrix3x3& matrix,
                                                      const Rect& srcRect);
  // The two triangle builders, also used by the display image on its locked
  // surface: the caller keeps clipRect inside the pixels it passes.
  void DrawTransformedQuad(Image* source, float x, float y, const Matrix3x3& matrix,
                           const Rect& clipRect, const Color& color, int drawMode,
                           const Rect& srcRect, void* pixels, int pitch, int formatCode,
                           bool linear);
  void DrawTriangleList(Image* texture, const TexturedVertex* triangles, int numTriangles,
                        const Rect& clipRect, const Color& color, int drawMode, void* pixels,
                        int pitch, int formatCode, float offsetX, float offsetY, bool linear,
                        float uOffset, float vOffset, float uScale, float vScale);

  // ---- Storage and derived tables (MemoryImage.cpp) ---------------------
  virtual uint32_t* GetNativeAlphaData(const NativeDisplay* display);
  virtual uint8_t* GetRLAlphaData();
  virtual uint8_t* GetRLAdditiveData(const NativeDisplay* display);
  virtual void PurgeBits();
  virtual void DeleteSoftwareBuffers();
  virtual void ReleaseHardwareTexture();
  virtual void DeleteExtraBuffers();
  virtual void ApplyPendingReductions();
  virtual void BitsChanged();
  virtual void CommitBits();
  virtual void DeleteNativeTables();
  virtual void ClearPixels();
  // Copies width x height words; a refused size (negative, or more than
  // kMaxPixels) leaves the image unchanged.
  virtual void SetBits(const uint32_t* words, int width, int height, bool commit = true);
  // A refused size (negative, or more than kMaxPixels) leaves the image unchanged.
  virtual void Create(int width, int height);
  // Null when there are no pixels to be had.
  virtual uint32_t* GetBits();
  virtual void SetAlphaFlags(bool hasTrans, bool hasAlpha);
  virtual void SetVolatile(bool isVolatile);
  virtual bool Palletize();

  // The 512-byte saturation table for additive drawing: the application's,
  // or an equal table of our own when the image has no application.
  const uint8_t* GetAddClampTable() const;

  // Whether width x height is a size an image may take.
  static bool IsValidSize(int width, int height);

  ImageHost* app = nullptr;
  std::unique_ptr<uint32_t[]> bits;  // width x height words and the guard word
  int bitsChangedCount = 0;
  // Names the pixels: taken anew at every change and by every image made,
  // never reused, so that equal serials mean equal pixels.
  uint64_t contentSerial = NewContentSerial();
  static uint64_t NewContentSerial();
  // The 3D back-end's textures of the image (it owns them); not copied.
  TextureGrid* textureData = nullptr;
  int textureFlags = TextureFlag_A8R8G8B8;
  std::unique_ptr<uint32_t[]> colorTable;   // 256 words
  std::unique_ptr<uint8_t[]> colorIndices;  // width x height bytes
  bool Forced = false;
  bool HasTrans = false;
  bool HasAlpha = false;
  bool Volatile = false;
  bool purgeRequested = false;
  bool palletizeRequested = false;
  // width x height words, or 256 in palette form.
  std::unique_ptr<uint32_t[]> nativeAlphaData;
  std::unique_ptr<uint8_t[]> rlAlphaData;
  std::unique_ptr<uint8_t[]> rlAdditiveData;
  bool bitsChanged = false;

 protected:
  // Takes the image off the host's list of live images. A derived image
  // calls it first thing in its destructor: the list is searched under a
  // lock on other threads, which must never find an image half destroyed.
  void Unregister();

 private:
  void FreePaletteForm();
  void Register();
  bool listed_ = false;  // on the host's list of live images
};

}  // namespace Kovra
