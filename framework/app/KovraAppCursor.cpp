// Cursors: the thirteen cursor kinds with their system cursors and optional
// software drawers, the two hand cursors built into the program, and the
// cursor thread that moves the software cursor between frames.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>

#include "framework/app/KovraAppBase.h"
#include "framework/display/CursorDrawer.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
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
    "................................", "................................",
    "................................",
    "...........XX...................",  // 4
    "..........XooX..................", "..........XooX..................",
    "..........XooX..................", "..........XooX..................",
    "..........XooXXX................",
    "..........XooXooXXX.............",  // 10
    "..........XooXooXooXX...........", "..........XooXooXooXoX..........",
    ".......XX.XooXooXooXoX..........", ".......XoXXooooooooooX..........",
    ".......XooXooooooooooX..........", "........XoXooooooooooX..........",
    "........XooooooooooooX..........", ".........XoooooooooooX..........",
    ".........XooooooooooX...........",
    "..........XoooooooooX...........",  // 20
    "..........XoooooooooX...........", "...........XooooooooX...........",
    "...........XooooooooX...........", "...........XooooooooX...........",
    "...........XXXXXXXXXX...........",  // 25
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
};

// A grabbing hand; its hot spot (15, 10) lies in the closed fingers.
constexpr CursorPicture kDragPicture = {
    "................................",  // 0
    "................................", "................................",
    "................................",
    "................................",  // 4
    "................................", "................................",
    "................................", "...........XX.XX.XX.............",
    "..........XooXooXooXX...........",
    "..........XooooooooXoX..........",  // 10
    ".......XX.XoooooooooooX.........", ".......XoXXoooooooooooX.........",
    ".......XooXoooooooooooX.........", "........XoooooooooooooX.........",
    "........XoooooooooooooX.........", ".........XooooooooooooX.........",
    ".........XoooooooooooX..........", "..........XooooooooooX..........",
    "..........XoooooooooX...........",
    "...........XooooooooX...........",  // 20
    "...........XooooooooX...........", "...........XXXXXXXXXX...........",
    "................................", "................................",
    "................................",  // 25
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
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

const platform::Cursor* SystemCursorFor(const KovraAppBase& app, CursorKind kind) {
  using platform::SystemCursor;
  switch (kind) {
    case CursorKind::Hand:
      return app.handCursor.get();
    case CursorKind::DraggingHand:
      return app.dragCursor.get();
    case CursorKind::TextBeam:
      return platform::system_cursor(SystemCursor::IBeam);
    case CursorKind::No:
      return platform::system_cursor(SystemCursor::No);
    case CursorKind::SizeAll:
      return platform::system_cursor(SystemCursor::SizeAll);
    case CursorKind::SizeNESW:
      return platform::system_cursor(SystemCursor::SizeNESW);
    case CursorKind::SizeNS:
      return platform::system_cursor(SystemCursor::SizeNS);
    case CursorKind::SizeNWSE:
      return platform::system_cursor(SystemCursor::SizeNWSE);
    case CursorKind::SizeWE:
      return platform::system_cursor(SystemCursor::SizeWE);
    case CursorKind::Wait:
      return platform::system_cursor(SystemCursor::Wait);
    case CursorKind::None:
    case CursorKind::AlwaysDrawn:
      return nullptr;
    case CursorKind::Arrow:
    default:  // a value outside the kinds
      return platform::system_cursor(SystemCursor::Arrow);
  }
}

bool IsCursorKind(CursorKind kind) {
  const int index = static_cast<int>(kind);
  return index >= 0 && index < KovraAppBase::kCursorKindCount;
}

}  // namespace

void KovraAppBase::CreateBuiltInCursors() {
  handCursor = MakeCursor(kHandPicture, 11, 4);
  dragCursor = MakeCursor(kDragPicture, 15, 10);
}

void KovraAppBase::SetCursorKind(CursorKind kind) {
  cursorKind = kind;
  RefreshCursor();
}

bool KovraAppBase::SetCursorImage(CursorKind kind, DDImage* image) {
  if (!IsCursorKind(kind)) return false;
  SetCursorDrawer(kind, std::make_shared<CursorImageDrawer>(image));
  return true;
}

void KovraAppBase::SetCursorDrawer(CursorKind kind, std::shared_ptr<BaseCursorDrawer> drawer) {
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
  } else if (drawer &&
             (playingDemo || customCursorsEnabled || cursorKind == CursorKind::AlwaysDrawn)) {
    if (ddInterface->InstallCursorDrawer(drawer)) forceRedraw = true;
    if (playingDemo) {
      // The replayed cursor is drawn; the real mouse shows where it is
      // against the window, and inside it that the input is not taken.
      bool inside = false;
      if (WindowHandle window = mainWindow) {
        const platform::Point client = window->screen_to_client(platform::cursor_screen_position());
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
  cursorThread = std::jthread([this](std::stop_token stop) {
    platform::begin_worker_thread("cursor");
    platform::raise_thread_priority();
    std::mutex idleMutex;
    std::condition_variable_any idle;
    int lastX = 0;
    int lastY = 0;
    while (!isShutDown && !stop.stop_requested()) {
      CursorThreadStep(lastX, lastY);
      // Real time, whatever clock the loop runs on: the thread only polls.
      // A stop request ends the pause at once.
      std::unique_lock lock(idleMutex);
      idle.wait_for(lock, stop, std::chrono::milliseconds(10), [] { return false; });
    }
    cursorThreadRunning = false;
  });
}

void KovraAppBase::StopCursorThread() {
  cursorThread.request_stop();
  if (cursorThread.joinable() && cursorThread.get_id() != std::this_thread::get_id())
    cursorThread.join();
  // The flag is what says the display is free: the thread clears it as it
  // leaves for good.
  while (cursorThreadRunning) platform::clock::wait_ms(10);
}

}  // namespace Kovra
