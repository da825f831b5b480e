#pragma once
// The display: the window's drawing surfaces, the 3D switch and the software
// cursor. With 3D off the frame is drawn into a draw surface in memory and
// presented by a blit (windowed) or a blit and a flip (full screen); the
// software cursor is drawn save-under, between frames by the cursor thread.
// It also derives the native pixel format that software drawing uses.
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "framework/base/Rect.h"
#include "framework/base/Utils.h"
#include "framework/device3d/D3DHost.h"
#include "framework/graphics/NativeDisplay.h"

namespace platform {
class Window;
class Surface;
class Display;
class Clipper;
struct PixelFormat;
struct Point;
struct Rect;
}  // namespace platform

namespace Kovra {

class KovraAppBase;
class ImageHost;
class DDImage;
class Image;
class BaseCursorDrawer;
class D3DInterface;
class MemoryImage;
struct CursorArea;

// Whether the primary surface's masks run blue below green below red;
// rewritten by every CreateDisplaySurface. The surface blitters pick their
// fast forms by it.
inline std::atomic<bool> gStandardChannelOrder{true};

class DDInterface : public NativeDisplay, public D3DDisplay {
 public:
  enum Result {
    RESULT_OK = 0,
    RESULT_FAIL = 1,
    RESULT_DD_CREATE_FAIL = 2,
    RESULT_SURFACE_FAIL = 3,
    RESULT_EXCLUSIVE_FAIL = 4,
    RESULT_DISPCHANGE_FAIL = 5,
    RESULT_INVALID_COLORDEPTH = 6,
    RESULT_3D_FAIL = 7,
  };

  explicit DDInterface(KovraAppBase* app);
  ~DDInterface() override;
  DDInterface(const DDInterface&) = delete;
  DDInterface& operator=(const DDInterface&) = delete;

  // Virtual so that a test can stand in a display with chosen results.
  virtual int Init(platform::Window* window, bool isWindowed);
  virtual void ReleaseSurfaces();
  static std::string ResultToString(int result);

  // False for a result that is not a failure; otherwise keeps
  // "<call>: <error name>" as the error text and returns true.
  bool RecordFailure(uint32_t result, const std::string& callName);
  // Makes an off-screen surface in the display's pixel format, under the
  // lock. With no surfaces of its own (3D, or before Init) it fails.
  uint32_t CreateDisplaySurface(int width, int height, bool inVideoMemory,
                                std::shared_ptr<platform::Surface>& out);
  // Sets bits per pixel and masks and derives shifts, bit counts and the
  // clamp and channel tables from them.
  void SetNativeFormat(uint32_t bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue);
  // Without a window: a driver object for off-screen surfaces of the given
  // format, each row padded by `pitchPadding` bytes, and the native format
  // taken from it. Lets images be drawn and read in any surface format
  // (tests, tools). Not initialised: Redraw still refuses.
  void InitOffscreen(const platform::PixelFormat& format, int pitchPadding = 0);
  void RebuildScreenImage();
  void AddDisplayImage(DDImage* image);
  void RemoveDisplayImage(DDImage* image);
  void ForgetImage(MemoryImage* image);

  DDImage* GetScreenImage() const { return screenImage; }
  // Presents the frame; false when nothing was presented.
  virtual bool Redraw(const Rect* rect = nullptr);

  bool SetCursorImage(Image* image);
  bool InstallCursorDrawer(const std::shared_ptr<BaseCursorDrawer>& drawer);
  void SetCursorPosition(int x, int y);

  // The application as its images see it (null without one).
  ImageHost* GetImageHost() const;

  // What the Direct3D back-end reads of the display.
  platform::Window* GetD3DWindow() const override { return window; }
  int GetD3DWidth() const override { return displayWidth; }
  int GetD3DHeight() const override { return displayHeight; }
  int GetD3DRefreshRate() const override { return static_cast<int>(refreshRate); }
  bool IsD3DWindowed() const override { return windowed; }
  CriticalSection& GetD3DLock() override { return lock; }

  KovraAppBase* app;
  std::unique_ptr<D3DInterface> d3dInterface;
  bool is3D = false;
  CriticalSection lock;
  std::atomic<bool> inRedraw{false};
  int drawWidth = 0;
  int drawHeight = 0;
  int displayWidth = 0;
  int displayHeight = 0;
  Rect presentationRect;
  uint32_t colourDepth = 32;
  uint32_t refreshRate = 60;
  uint32_t msPerRefresh = 16;
  bool initialised = false;
  platform::Window* window = nullptr;
  bool windowed = true;
  DDImage* screenImage = nullptr;
  int cursorAreaWidth = 64;
  int cursorAreaHeight = 64;
  // Written by the cursor thread.
  std::atomic<int> wantedCursorX{0};
  std::atomic<int> wantedCursorY{0};
  std::shared_ptr<BaseCursorDrawer> cursorDrawer;
  std::string errorText;

  // The driver object and surfaces (none with 3D on); the back buffer
  // exists in full screen only.
  std::unique_ptr<platform::Display> directDraw;
  // Bytes added to every row of the off-screen surfaces made here.
  int surfacePitchPadding = 0;
  std::shared_ptr<platform::Surface> primarySurface;
  std::shared_ptr<platform::Surface> backBuffer;
  std::shared_ptr<platform::Surface> drawSurface;
  int failedScanLineWaits = 0;
  // Per channel: 2 x (2^bits - 1) + 1 entries, entry i = min(i, 2^bits - 1).
  std::unique_ptr<int[]> redClampTable;
  std::unique_ptr<int[]> greenClampTable;
  std::unique_ptr<int[]> blueClampTable;
  // Per channel: entry i = (i * mask / 255) & mask.
  uint32_t redChannelTable[256] = {};
  uint32_t greenChannelTable[256] = {};
  uint32_t blueChannelTable[256] = {};
  std::set<DDImage*> displayImages;  // not owned

  // The software cursor, save-under: the old area holds the background under
  // the cursor now shown; the new area is where the next one is composed.
  int drawnCursorX = 0;
  int drawnCursorY = 0;
  bool cursorShown = false;
  std::shared_ptr<platform::Surface> oldCursorAreaSurface;
  std::shared_ptr<platform::Surface> newCursorAreaSurface;
  DDImage* oldCursorAreaImage = nullptr;  // owned
  DDImage* newCursorAreaImage = nullptr;  // owned

 private:
  void DrawCursorTo(platform::Surface* surface, bool screen);
  void RestoreCursorArea(platform::Surface* surface, bool screen);
  void MoveCursorOn(platform::Surface* surface, bool screen, int x, int y);
  void DrawCursorOn(DDImage* image, int x, int y);
  // Whether the software cursor can be drawn at all (a drawer, a primary
  // and the save-under images); when not, it counts as not shown.
  bool CursorDrawable();
  // Where the window's client area starts on a screen surface; (0, 0) on
  // any other surface.
  platform::Point CursorSurfaceOrigin(bool screen) const;
  bool SaveUnder(platform::Surface* surface, platform::Surface* into, CursorArea& area);
  uint32_t BltRect(platform::Surface* to, const Rect& toRect, platform::Surface* from,
                   const Rect& fromRect);
  uint32_t SplitBlit(const platform::Rect& dst, const platform::Rect& src);

  // The steps of Init; those returning an int give a result code.
  void TakeWindowAndSizes(platform::Window* window, bool isWindowed);
  void LogModeSizes() const;
  int CreateWindowedSurfaces();
  int CreateFullScreenSurfaces();
  int CreateDrawSurfaceAndClipper(const char* drawSurfaceName, const char* clipperName);
  void TakeRefreshRate();
  int CreateCursorAreas();
  bool CreateCursorArea(std::shared_ptr<platform::Surface>& area, DDImage*& image,
                        const char* name);
  int FinishInit();

  std::unique_ptr<platform::Clipper> clipper_;
};

}  // namespace Kovra
