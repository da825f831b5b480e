#pragma once
// The 3D back-end of the display. With 3D on the display owns one: it makes
// the device for the display's window, opens a scene on the first drawing
// call of a frame with a fixed set of states, draws images tile by tile from
// their texture grids and untextured shapes as pre-transformed vertices,
// clipping on the polygons themselves, and presents, resetting a lost
// device. Every failed device call is recorded: its text makes the
// display's next Redraw turn 3D off.
//
// Where each member is defined:
//   D3DInterface.cpp  the device, the frame's states, present, release and
//                     the failure record
//   TextureGrid.cpp   PrepareImage, RemoveImageTextures, ReadBackImage
//   D3DDrawing.cpp    the drawing operations
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Matrix.h"
#include "framework/base/Rect.h"
#include "framework/device3d/D3DHost.h"
#include "framework/device3d/VertexList.h"
#include "platform/device3d.h"

namespace Kovra {

class CriticalSectionLock;
class MemoryImage;
class TextureGrid;
struct TexturedVertex;

// Draw modes: 0 blended by source alpha, 1 additive, 2 multiply.
enum D3DDrawMode { kDrawNormal = 0, kDrawAdditive = 1, kDrawMultiply = 2 };

// The last recorded failure, "<call>: <error name>"; empty when none is
// pending. Process-wide, as the device calls are.
extern std::string gD3DErrorText;
// Whether stage 0 filters linearly now (so the filter states are set only
// when the wanted filter differs).
extern bool gLinearFilterCache;

// False for a result that is not a failure. Otherwise keeps "<call>: <error
// name>" as the error text, writes it as the registry value
// "Test3D\RuntimeError" and erases the "Is3D" setting (3D is not chosen
// again by itself after it failed), and returns true.
bool RecordD3DFailure(uint32_t result, const std::string& callName);

// Sets stage 0's three filters to linear or point unless the cache says
// they are so already.
void SelectFilter(platform::Device3D* device, bool linear);
// Clips a polygon to the rectangle [x, x + width) x [y, y + height) and
// draws what is left as a fan.
void DrawClippedFan(platform::Device3D* device, const Rect& clipRect, const VertexList& polygon);
// Clips a polygon in texture space to [0, 1) x [0, 1), in place.
void ClipToUnitSquare(VertexList& polygon);

class D3DInterface {
 public:
  D3DInterface();
  virtual ~D3DInterface();
  D3DInterface(const D3DInterface&) = delete;
  D3DInterface& operator=(const D3DInterface&) = delete;

  // ---- The device (D3DInterface.cpp) -----------------------------------
  // Makes the device for the display's window and mode; false (with the
  // error text) when it cannot be had.
  virtual bool InitFromDisplay(D3DDisplay* display);
  // Opens the frame's scene on the first call; false (draw nothing) while
  // the application is minimised or there is no device.
  bool BeginFrame();
  // Ends the frame and shows it, resetting a lost device; false when the
  // device could not be brought back.
  virtual bool PresentScene();
  // Drops every image's textures, the device and the Direct3D object.
  virtual void ReleaseDevice();
  virtual bool HasDevice() const { return device_ != nullptr; }
  // The frame last drawn, as the screen shows it: opaque 0xFFRRGGBB rows,
  // top down. False without a device or when the device cannot read it.
  virtual bool ReadBackFrame(std::vector<uint32_t>& pixels, int& width, int& height);

  // ---- Textures (TextureGrid.cpp) -----------------------------------------
  // Makes sure the image has current textures; false when it has none.
  bool PrepareImage(MemoryImage* image);
  // Drops the textures made for the image. Off the thread that draws (an
  // image destroyed by a loading thread) they are only set aside, and go
  // at the next frame.
  virtual void RemoveImageTextures(MemoryImage* image);
  // Copies the textures back into the image's bits (which must exist);
  // false when there are none or they are older than the bits.
  virtual bool ReadBackImage(MemoryImage* image);

  // ---- Drawing (D3DDrawing.cpp; nothing without a device) ------------------
  void ApplyDrawMode(int drawMode);
  virtual void DrawImage(MemoryImage* image, float x, float y, const Rect& srcRect,
                         const Color& color, int drawMode, bool linear);
  virtual void DrawImageMirrored(MemoryImage* image, float x, float y, const Rect& srcRect,
                                 const Color& color, int drawMode, bool linear);
  virtual void DrawImageAtF(MemoryImage* image, float x, float y, const Rect& srcRect,
                            const Rect& clipRect, const Color& color, int drawMode);
  virtual void DrawImageStretched(MemoryImage* image, const Rect& destRect, const Rect& srcRect,
                                  const Rect& clipRect, const Color& color, int drawMode, bool fast,
                                  bool mirror);
  virtual void DrawImageRotated(MemoryImage* image, float x, float y, const Rect& clipRect,
                                const Color& color, int drawMode, double angle, float centerX,
                                float centerY, const Rect& srcRect);
  // clipRect may be null (no clipping). With `center` the matrix acts about
  // the source rectangle's centre.
  virtual void DrawImageMatrix(MemoryImage* image, const Rect* clipRect, const Color& color,
                               int drawMode, const Rect& srcRect, const Matrix3x3& matrix,
                               bool linear, float x, float y, bool center);
  virtual void DrawLineSegment(double x1, double y1, double x2, double y2, const Color& color,
                               int drawMode);
  virtual void FillRectangle(const Rect& rect, const Color& color, int drawMode);
  // `points` holds count (x, y) pairs; clipRect may be null.
  virtual void FillPolygon(const int* points, int count, const Rect* clipRect, const Color& color,
                           int drawMode, int offsetX, int offsetY);
  // Three vertices per triangle; u and v run 0..1 over the texture image
  // and are mapped through uScale and uOffset (vScale, vOffset) first.
  virtual bool DrawTexturedTriangles(const TexturedVertex* triangles, int numTriangles,
                                     uint32_t color, int drawMode, MemoryImage* texture,
                                     float offsetX, float offsetY, bool linear, float uOffset,
                                     float vOffset, float uScale, float vScale);

  // While not empty, plain image draws go through the top transform.
  std::vector<Matrix3x3> transformStack;

  // The images that have a texture grid (not owned); changed under the
  // display lock only.
  std::set<MemoryImage*> texturedImages;

 private:
  bool CreateDisplayDevice();
  void SetupViewport();
  // Under the display lock, when there is a display.
  std::unique_ptr<CriticalSectionLock> LockDisplay();
  void ReleaseRetiredGrids();
  void DrawQuads(const TextureGrid& grid, float x, float y, const Rect& srcRect, uint32_t color);
  void DrawTransformed(const TextureGrid& grid, const Matrix3x3& matrix, const Rect& srcRect,
                       uint32_t color, const Rect* clipRect, float x, float y, bool center);
  void DrawTriangles(const TextureGrid& grid, const TexturedVertex* triangles, int count,
                     uint32_t color, float offsetX, float offsetY, float uOffset, float vOffset,
                     float uScale, float vScale);
  void DrawTrianglesOneTile(const TextureGrid& grid, const TexturedVertex* triangles, int count,
                            uint32_t color, float offsetX, float offsetY, float uOffset,
                            float vOffset, float uScale, float vScale);
  void DrawTrianglesTiled(const TextureGrid& grid, const TexturedVertex* triangles, int count,
                          uint32_t color, float offsetX, float offsetY, float uOffset,
                          float vOffset, float uScale, float vScale);

  D3DDisplay* display_ = nullptr;
  platform::Window* window_ = nullptr;
  int backBufferWidth_ = 640;
  int backBufferHeight_ = 480;
  int refreshRate_ = 60;
  std::unique_ptr<platform::Direct3D> direct3d_;
  std::unique_ptr<platform::Device3D> device_;
  platform::Viewport viewport_;
  bool inScene_ = false;
  bool windowed_ = true;
  platform::PresentParameters presentParameters_;
  // The one-tile triangle batch and the per-tile lists of the multi-tile
  // triangle path, kept from call to call.
  std::vector<ScreenVertex> triangleBatch_;
  std::vector<VertexList> tileLists_;
  // The thread that draws, and the grids set aside by other threads.
  std::thread::id drawingThread_;
  std::vector<TextureGrid*> retiredGrids_;
};

}  // namespace Kovra
