// Window input queued by the window procedure and handed to the widget tree
// one message at a time by the loop's pump.
#include <string>

#include "framework/app/KovraAppBase.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clock.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace Kovra {
namespace {

namespace win = platform::win;

constexpr int kKeyTableSize = 255;
constexpr int kKeyControl = 17;
constexpr int kKeyAlt = 18;
constexpr int kKeyEnter = 13;
constexpr int kKeyD = 68;

// Held-button bits of the widget manager.
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;
constexpr int kMiddleButton = 4;

int LowWord(MessageLParam value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uintptr_t>(value) & 0xFFFF));
}
int HighWord(uintptr_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>((value >> 16) & 0xFFFF));
}

bool IsMouseMessage(uint32_t message) {
  return message >= win::WM_MOUSEMOVE && message <= win::WM_MBUTTONDBLCLK;
}

// Click code and held-button bit of a button message (0, 0 for a move).
struct ButtonInfo {
  int code = 0;
  int bit = 0;
  bool down = false;
};

ButtonInfo DescribeButton(uint32_t message) {
  switch (message) {
    case win::WM_LBUTTONDOWN:
      return {1, kLeftButton, true};
    case win::WM_LBUTTONDBLCLK:
      return {2, kLeftButton, true};
    case win::WM_LBUTTONUP:
      return {1, kLeftButton, false};
    case win::WM_RBUTTONDOWN:
      return {-1, kRightButton, true};
    case win::WM_RBUTTONDBLCLK:
      return {-2, kRightButton, true};
    case win::WM_RBUTTONUP:
      return {-1, kRightButton, false};
    case win::WM_MBUTTONDOWN:
      return {3, kMiddleButton, true};
    case win::WM_MBUTTONUP:
      return {3, kMiddleButton, false};
    // The middle double click reaches the widgets as its move only.
    default:
      return {};
  }
}

}  // namespace

bool KovraAppBase::ProcessQueuedInput(bool oneMessage) {
  while (!queuedMessages.empty()) {
    const QueuedMessage entry = queuedMessages.front();
    queuedMessages.pop_front();

    RecordDemoMessage(entry);

    // While a demo plays it supplies the input; the player's own is dropped.
    if (!playingDemo) DeliverQueuedMessage(entry);

    // A close works in every mode, playback included.
    if (entry.message == win::WM_CLOSE && entry.window != nullptr &&
        (entry.window == mainWindow.load() || entry.window == invisibleWindow)) {
      demoEnded = true;
      Shutdown();
    }

    if (oneMessage) break;
  }
  return !queuedMessages.empty();
}

void KovraAppBase::EndSession() {
  if (isShutDown) return;
  OnEndSession();
  // A recording that ends here plays back to its end and closes there.
  if (WindowHandle window = mainWindow.load())
    RecordDemoMessage(QueuedMessage{window, win::WM_CLOSE, 0, 0});
  demoEnded = true;
  Shutdown();
}

void KovraAppBase::DeliverQueuedMessage(const QueuedMessage& entry) {
  WidgetManager* wm = widgetManager;
  if (wm == nullptr) return;
  const uint32_t message = entry.message;

  switch (message) {
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN: {
      lastInputTime = lastTimerTick;
      if (entry.wparam >= static_cast<MessageWParam>(kKeyTableSize)) return;
      const int key = static_cast<int>(entry.wparam);
      if (message == win::WM_SYSKEYDOWN && key == kKeyEnter && !forcedFullScreen &&
          !forcedWindowed) {
        SwitchWindowMode(!wantWindowed);
        ResetKeyStates();
        return;
      }
      if (key == kKeyD && wm->keyDown[kKeyControl] && wm->keyDown[kKeyAlt]) {
        // The confirmation sound plays once system sounds can be played.
        debugKeysEnabled = !debugKeysEnabled;
      }
      if (debugKeysEnabled && HandleDebugKey(key)) return;
      wm->KeyDown(key);
      return;
    }
    case win::WM_KEYUP:
    case win::WM_SYSKEYUP:
      lastInputTime = lastTimerTick;
      if (entry.wparam >= static_cast<MessageWParam>(kKeyTableSize)) return;
      wm->KeyUp(static_cast<int>(entry.wparam));
      return;
    case win::WM_CHAR:
      lastInputTime = lastTimerTick;
      wm->KeyChar(static_cast<wchar_t>(entry.wparam & 0xFFFF));
      return;
    case win::WM_MOUSEWHEEL:
      // Whole notches only; C++ division truncates toward zero.
      wm->MouseWheel(HighWord(entry.wparam) / win::WHEEL_DELTA);
      return;
    case win::WM_MOVE: {
      if (entry.window == nullptr || entry.window != mainWindow.load() || !wantWindowed) return;
      const int state = entry.window->show_state();
      if (state == win::SW_SHOWNORMAL || state == win::SW_SHOW) {
        const platform::Rect outer = entry.window->window_rect();
        preferredX = outer.left;
        preferredY = outer.top;
      }
      return;
    }
    case win::WM_SYSCOLORCHANGE:
    case win::WM_DISPLAYCHANGE:
      wm->SysColorChangedAll();
      wm->MarkAllDirty();
      return;
    case win::WM_TIMER:
      if (!isHidden && inMainLoop) HandleQueuedTimer(entry.window);
      return;
    default:
      break;
  }

  if (!IsMouseMessage(message) || isHidden) return;

  int x = LowWord(entry.lparam);
  int y = HighWord(static_cast<uintptr_t>(entry.lparam));
  wm->MapWindowPoint(x, y);
  lastInputTime = lastTimerTick;
  wm->MouseMove(x, y);
  if (!mouseInWindow) {
    RecordDemoMouseInWindow(true);
    mouseInWindow = true;
    RefreshCursor();
  }

  const ButtonInfo button = DescribeButton(message);
  if (button.code == 0) return;
  if (button.down) {
    if (entry.window != nullptr) entry.window->set_capture(true);
    wm->MouseDown(x, y, button.code);
  } else {
    // Keep the capture while another button is still held.
    if ((wm->downButtons & ~button.bit) == 0 && entry.window != nullptr) {
      entry.window->set_capture(false);
    }
    wm->MouseUp(x, y, button.code);
  }
}

void KovraAppBase::HandleQueuedTimer(WindowHandle window) {
  const uint32_t now = platform::clock::tick_ms();
  if (static_cast<int32_t>(now - lastTimerTick) > 500) timerResumeTime = now;
  lastTimerTick = now;

  // Whether the browser came up: losing the focus for a while means it
  // did; keeping it for longer means it did not. Timer messages must have
  // run for a while first, so that a stalled program does not decide early.
  if (urlPending && static_cast<int32_t>(now - timerResumeTime) > 5000) {
    const std::string url = pendingUrl;
    if (static_cast<int32_t>(now - urlOpenTime) > 8000 && !hasFocus) {
      OnOpenUrlSucceeded(url);
    } else if (static_cast<int32_t>(now - urlOpenTime) > 12000 && hasFocus) {
      OnOpenUrlFailed(url);
    }
  }

  if (window == nullptr || widgetManager == nullptr) return;
  const platform::Point origin = window->client_to_screen({0, 0});
  const platform::Point corner =
      window->client_to_screen({window->app_width(), window->app_height()});
  const platform::Point cursor = platform::cursor_screen_position();
  const bool inside = platform::window_under_cursor() == window && cursor.x >= origin.x &&
                      cursor.x < corner.x && cursor.y >= origin.y && cursor.y < corner.y;
  if (inside == mouseInWindow) return;

  RecordDemoMouseInWindow(inside);
  if (!inside) {
    platform::Point point = window->screen_to_client(cursor);
    widgetManager->MapWindowPoint(point.x, point.y);
    widgetManager->MouseExit(point.x, point.y);
  }
  mouseInWindow = inside;
  RefreshCursor();
}

void KovraAppBase::ResetKeyStates() {
  if (widgetManager != nullptr) {
    for (bool& held : widgetManager->keyDown) held = false;
  }
  ctrlDown = false;
  altDown = false;
}

}  // namespace Kovra
