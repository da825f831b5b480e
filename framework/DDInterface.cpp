// The display as far as the application drives it today: it takes the
// application's sizes and flags and presents the window's clear colour. The
// surfaces, the 3D back-end and the software cursor are built over this.
#include "framework/DDInterface.h"

#include "framework/KovraAppBase.h"
#include "platform/window.h"

namespace Kovra {

DDInterface::DDInterface(KovraAppBase* application) : app(application) {}

DDInterface::~DDInterface() { ReleaseSurfaces(); }

int DDInterface::Init(platform::Window* newWindow, bool isWindowed) {
  CriticalSectionLock guard(lock);
  initialised = false;
  ReleaseSurfaces();
  is3D = app ? app->threeDWanted : false;
  window = newWindow;
  windowed = isWindowed;
  if (app) {
    drawWidth = app->width;
    drawHeight = app->height;
    colourDepth = static_cast<uint32_t>(app->colourDepth);
  }
  displayWidth = drawWidth;
  displayHeight = drawHeight;
  presentationRect = Rect(0, 0, drawWidth, drawHeight);
  refreshRate = 60;
  msPerRefresh = 1000 / refreshRate;
  initialised = true;
  return RESULT_OK;
}

void DDInterface::ReleaseSurfaces() {
  CriticalSectionLock guard(lock);
  initialised = false;
}

std::string DDInterface::ResultToString(int result) {
  switch (result) {
    case RESULT_OK:
      return "RESULT_OK";
    case RESULT_FAIL:
      return "RESULT_FAIL";
    case RESULT_DD_CREATE_FAIL:
      return "RESULT_DD_CREATE_FAIL";
    case RESULT_SURFACE_FAIL:
      return "RESULT_SURFACE_FAIL";
    case RESULT_EXCLUSIVE_FAIL:
      return "RESULT_EXCLUSIVE_FAIL";
    case RESULT_DISPCHANGE_FAIL:
      return "RESULT_DISPCHANGE_FAIL";
    case RESULT_INVALID_COLORDEPTH:
      return "RESULT_INVALID_COLORDEPTH";
    default:
      return "RESULT_UNKNOWN";
  }
}

bool DDInterface::Redraw(const Rect* /*rect*/) {
  CriticalSectionLock guard(lock);
  if (!initialised || window == nullptr) return false;
  inRedraw = true;
  window->present_clear(0x000000);
  inRedraw = false;
  return true;
}

bool DDInterface::SetCursorImage(Image* /*image*/) {
  // Cursor drawers over images come with the display's cursor drawing.
  return false;
}

bool DDInterface::InstallCursorDrawer(const std::shared_ptr<BaseCursorDrawer>& drawer) {
  CriticalSectionLock guard(lock);
  if (cursorDrawer == drawer) return false;
  cursorDrawer = drawer;
  return true;
}

void DDInterface::SetCursorPosition(int x, int y) {
  wantedCursorX = x;
  wantedCursorY = y;
}

}  // namespace Kovra
