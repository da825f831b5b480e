// Cursors: the thirteen cursor kinds with their system cursors and optional
// software drawers, the two hand cursors built into the program, and the
// cursor thread that moves the software cursor between frames.
#include <array>
#include <cstdint>
#include <thread>

#include "framework/display/CursorDrawer.h"
#include "framework/display/DDInterface.h"
#include "framework/app/KovraAppBase.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/window.h"

namespace Kovra {

namespace {

// The built-in cursors, 32 x 32: 'X' black, 'o' white, '.' transparent.
constexpr int kCursorSize = 32;
using CursorPicture = std::array<const char*, kCursorSize>;

// A pointing hand; its hot spot (11, 4) is the tip of the finger.
constexpr CursorPicture kHandPicture = {
    "................................",  // 0
    "................................",
    "................................",
    "................................",
    "...........XX...................",  // 4
    "..........XooX..................",
    "..........XooX..................",
    "..........XooX..................",
    "..........XooX..................",
    "..........XooXXX................",
    "..........XooXooXXX.............",  // 10
    "..........XooXooXooXX...........",
    "..........XooXooXooXoX..........",
    ".......XX.XooXooXooXoX..........",
    ".......XoXXooooooooooX..........",
    ".......XooXooooooooooX..........",
    "........XoXooooooooooX..........",
    "........XooooooooooooX..........",
    ".........XoooooooooooX..........",
    ".........XooooooooooX...........",
    "..........XoooooooooX...........",  // 20
    "..........XoooooooooX...........",
    "...........XooooooooX...........",
    "...........XooooooooX...........",
    "...........XooooooooX...........",
    "...........XXXXXXXXXX...........",  // 25
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};

// A grabbing hand; its hot spot (15, 10) lies in the closed fingers.
constexpr CursorPicture kDragPicture = {
    "................................",  // 0
    "................................",
    "................................",
    "................................",
    "................................",  // 4
    "................................",
    "................................",
    "................................",
    "...........XX.XX.XX.............",
    "..........XooXooXooXX...........",
    "..........XooooooooXoX..........",  // 10
    ".......XX.XoooooooooooX.........",
    ".......XoXXoooooooooooX.........",
    ".......XooXoooooooooooX.........",
    "........XoooooooooooooX.........",
    "........XoooooooooooooX.........",
    ".........XooooooooooooX.........",
    ".........XoooooooooooX..........",
    "..........XooooooooooX..........",
    "..........XoooooooooX...........",
    "...........XooooooooX...........",  // 20
    "...........XooooooooX...........",
    "...........XXXXXXXXXX...........",
    "................................",
    "................................",
    "................................",  // 25
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};

// The AND and XOR planes of a picture: 4 bytes a row, top row first, most
// significant bit leftmost. Transparent is AND 1 XOR 0, black AND 0 XOR 0,
// white AND 0 XOR 1.
struct CursorPlanes {
  std::array<uint8_t, kCursorSize * kCursorSize / 8> andPlane{};
  std::array<uint8_t, kCursorSize * kCursorSize / 8> xorPlane{};
};

CursorPlanes MakePlanes(const CursorPicture& picture) {
  CursorPlanes planes;
  for (int y = 0; y < kCursorSize; ++y) {
    for (int x = 0; x < kCursorSize; ++x) {
      const char pixel = picture[y][x];
      const size_t index = static_cast<size_t>(y * (kCursorSize / 8) + x / 8);
      const uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8));
      if (pixel == '.') planes.andPlane[index] |= bit;
      if (pixel == 'o') planes.xorPlane[index] |= bit;
    }
  }
  return planes;
}

std::unique_ptr<platform::Cursor> MakeCursor(const CursorPicture& picture, int hotX, int hotY) {
  const CursorPlanes planes = MakePlanes(picture);
  return platform::create_mono_cursor(planes.andPlane.data(), planes.xorPlane.data(), kCursorSize,
                                      kCursorSize, hotX, hotY);
}

const platform::Cursor* SystemCursorFor(const KovraAppBase& app, int kind) {
  using platform::SystemCursor;
  switch (kind) {
    case 1:
      return app.handCursor.get();
    case 2:
      return app.dragCursor.get();
    case 3:
      return platform::system_cursor(SystemCursor::IBeam);
    case 4:
      return platform::system_cursor(SystemCursor::No);
    case 5:
      return platform::system_cursor(SystemCursor::SizeAll);
    case 6:
      return platform::system_cursor(SystemCursor::SizeNESW);
    case 7:
      return platform::system_cursor(SystemCursor::SizeNS);
    case 8:
      return platform::system_cursor(SystemCursor::SizeNWSE);
    case 9:
      return platform::system_cursor(SystemCursor::SizeWE);
    case 10:
      return platform::system_cursor(SystemCursor::Wait);
    case 11:
    case 12:
      return nullptr;
    default:
      return platform::system_cursor(SystemCursor::Arrow);
  }
}

bool IsCursorKind(int kind) { return kind >= 0 && kind < KovraAppBase::kCursorKindCount; }

}  // namespace

void KovraAppBase::CreateBuiltInCursors() {
  handCursor = MakeCursor(kHandPicture, 11, 4);
  dragCursor = MakeCursor(kDragPicture, 15, 10);
}

void KovraAppBase::SetCursorKind(int kind) {
  cursorKind = kind;
  RefreshCursor();
}

void KovraAppBase::SetCursorDrawer(int kind, std::shared_ptr<BaseCursorDrawer> drawer) {
  if (!IsCursorKind(kind)) return;
  cursorDrawers[static_cast<size_t>(kind)] = std::move(drawer);
  RefreshCursor();
}

void KovraAppBase::SetCustomCursorsEnabled(bool enabled) {
  customCursorsEnabled = enabled;
  RefreshCursor();
}

void KovraAppBase::RefreshCursor() {
  if (ddInterface == nullptr) return;

  bool shown = true;
  const std::shared_ptr<BaseCursorDrawer> drawer =
      IsCursorKind(cursorKind) ? cursorDrawers[static_cast<size_t>(cursorKind)] : nullptr;

  if (isHidden || !mouseInWindow) {
    platform::set_cursor(platform::system_cursor(platform::SystemCursor::Arrow));
    if (ddInterface->SetCursorImage(nullptr)) forceRedraw = true;
  } else if (drawer && (playingDemo || customCursorsEnabled || cursorKind == 12)) {
    if (ddInterface->InstallCursorDrawer(drawer)) forceRedraw = true;
    if (playingDemo) {
      // The replayed cursor is drawn; the real mouse shows where it is
      // against the window, and inside it that the input is not taken.
      bool inside = false;
      if (WindowHandle window = mainWindow) {
        const platform::Point client =
            window->screen_to_client(platform::cursor_screen_position());
        inside = client.x >= 0 && client.y >= 0 && client.x < width && client.y < height;
      }
      platform::set_cursor(platform::system_cursor(inside ? platform::SystemCursor::No
                                                          : platform::SystemCursor::Arrow));
    } else {
      platform::set_cursor(nullptr);
    }
    shown = false;
  } else {
    platform::set_cursor(overrideCursor != nullptr ? overrideCursor
                                                   : SystemCursorFor(*this, cursorKind));
    if (ddInterface->SetCursorImage(nullptr)) forceRedraw = true;
  }

  if (shown != systemCursorShown) systemCursorShown = shown;
}

void KovraAppBase::CursorThreadStep(int& lastX, int& lastY) {
  DDInterface* display = ddInterface;
  if (display == nullptr) return;

  int wantedX;
  int wantedY;
  if (playingDemo) {
    wantedX = demoMouseX;
    wantedY = demoMouseY;
  } else {
    wantedX = systemMouseX;
    wantedY = systemMouseY;
  }

  // Once frames are drawn, each one puts the cursor where the display was
  // asked to; the display keeps that as its wanted position.
  if (drawCount != 0) {
    lastX = display->wantedCursorX;
    lastY = display->wantedCursorY;
  }
  if (wantedX == lastX && wantedY == lastY) return;

  uint32_t msPerRefresh;
  {
    CriticalSectionLock guard(display->lock);
    msPerRefresh = display->msPerRefresh;
  }
  const int32_t sinceDrawDue =
      static_cast<int32_t>(platform::clock::tick_ms() - nextDrawTime.load());
  if (sinceDrawDue > static_cast<int32_t>(msPerRefresh) + 5) {
    // No frame is coming soon: move the cursor now.
    display->SetCursorPosition(wantedX, wantedY);
    lastX = wantedX;
    lastY = wantedY;
  } else {
    display->wantedCursorX = wantedX;
    display->wantedCursorY = wantedY;
  }
}

void KovraAppBase::StartCursorThread() {
  if (cursorThreadRunning) return;
  cursorThreadRunning = true;
  platform::raise_thread_priority();
  // A thread that ran before has stopped; its object is joined before reuse.
  if (cursorThread.joinable()) cursorThread.join();
  cursorThread = std::thread([this] {
    platform::raise_thread_priority();
    int lastX = 0;
    int lastY = 0;
    while (!isShutDown) {
      CursorThreadStep(lastX, lastY);
      // Real time, whatever clock the loop runs on: the thread only polls.
      platform::clock::sleep_ms(10);
    }
    cursorThreadRunning = false;
  });
}

}  // namespace Kovra
