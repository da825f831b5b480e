#pragma once
// The display: the window's drawing surfaces, the 3D switch and the software
// cursor. Until the drawing back-ends exist the window shows only its clear
// colour; the state the application reads and writes is all here.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/Rect.h"
#include "framework/Utils.h"

namespace platform {
class Window;
}

namespace Kovra {

class KovraAppBase;
class DDImage;
class Image;
class BaseCursorDrawer;

// Base of the display: the native pixel format the software drawing reads.
class NativeDisplay {
 public:
  NativeDisplay() = default;
  virtual ~NativeDisplay() = default;

  uint32_t bitsPerPixel = 0;
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  uint32_t redBits = 0;
  uint32_t greenBits = 0;
  uint32_t blueBits = 0;
  uint32_t redShift = 0;
  uint32_t greenShift = 0;
  uint32_t blueShift = 0;
};

class DDInterface : public NativeDisplay {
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

  DDImage* GetScreenImage() const { return screenImage; }
  // Presents the frame; false when nothing was presented.
  virtual bool Redraw(const Rect* rect = nullptr);

  bool SetCursorImage(Image* image);
  bool InstallCursorDrawer(const std::shared_ptr<BaseCursorDrawer>& drawer);
  void SetCursorPosition(int x, int y);

  KovraAppBase* app;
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
};

}  // namespace Kovra
