#pragma once
// The Direct3D back-end of the display: the entry points the display and
// its images hand drawing to while 3D is on. This build has no 3D device:
// Init reports 3D unavailable, and every drawing entry point draws nothing,
// as each does when there is no device.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Matrix.h"
#include "framework/base/Rect.h"

namespace Kovra {

class DDInterface;
class Image;
class MemoryImage;
struct TexturedVertex;

class D3DInterface {
 public:
  D3DInterface() = default;
  virtual ~D3DInterface() = default;
  D3DInterface(const D3DInterface&) = delete;
  D3DInterface& operator=(const D3DInterface&) = delete;

  // Creates the device for the display; false (with errorText) when 3D
  // cannot be had.
  virtual bool Init(DDInterface* display, bool isWindowed);
  // Drops the device and every texture.
  virtual void Cleanup();
  // True while a device exists.
  bool HasDevice() const { return hasDevice; }
  // Presents the frame; false when nothing was presented.
  virtual bool Present();
  // Drops the textures made for an image.
  virtual void RemoveMemoryImage(MemoryImage* image);
  // Copies the image's texture back into its bits; false without a current
  // texture.
  virtual bool ReadTextureBits(MemoryImage* image);

  // ---- drawing (nothing without a device) --------------------------------
  virtual void Blit(Image* source, float x, float y, const Rect& srcRect, const Color& color,
                    int drawMode, bool subpixel);
  virtual void BlitClipped(Image* source, float x, float y, const Rect& srcRect,
                           const Rect& clipRect, const Color& color, int drawMode);
  virtual void BlitMirrored(Image* source, float x, float y, const Rect& srcRect,
                            const Color& color, int drawMode, bool subpixel);
  virtual void BlitRotated(Image* source, float x, float y, const Rect& clipRect,
                           const Color& color, int drawMode, double angle, float centerX,
                           float centerY, const Rect& srcRect);
  virtual void BlitStretched(Image* source, const Rect& destRect, const Rect& srcRect,
                             const Rect& clipRect, const Color& color, int drawMode,
                             bool fastStretch, bool mirror);
  virtual int BlitTransformed(Image* source, const Rect& clipRect, const Color& color, int drawMode,
                              const Rect& srcRect, const Matrix3x3& matrix, bool linear, float x,
                              float y, bool center);
  virtual int DrawTexturedTriangles(const TexturedVertex* triangles, int numTriangles,
                                    uint32_t color, int drawMode, Image* texture, float offsetX,
                                    float offsetY, bool linear, float uOffset, float vOffset,
                                    float uScale, float vScale);
  virtual void FillRect(const Rect& rect, const Color& color, int drawMode);
  virtual void DrawLine(double startX, double startY, double endX, double endY, const Color& color,
                        int drawMode);
  virtual void FillPolygon(const int* points, int count, const Rect* clipRect, const Color& color,
                           int drawMode, int offsetX, int offsetY);

  // While not empty, the blits draw through the top transform.
  std::vector<Matrix3x3> transformStack;
  // The last Direct3D failure; the display turns 3D off at its next Redraw
  // when it is not empty.
  std::string errorText;

 protected:
  bool hasDevice = false;
};

}  // namespace Kovra
