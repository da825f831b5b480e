// The main window: its creation windowed or full screen and its placement,
// the display's initialisation and the reaction to each of its results,
// recovery after a failed present, switching modes and 3D at run time, the
// bracket around system message boxes, and the window procedure that both
// windows share.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Utils.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "framework/sound/SoundManager.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace Kovra {

namespace {

using namespace platform::win;

// Timer that drives the loop's timer messages while the window exists.
constexpr uint32_t kMainTimerId = 100;

// Margin kept between a saved window position and the work area's edges.
constexpr int kPlacementMargin = 4;

// The client area a full-screen window would have: the work area less the
// caption bar, as the system reports it for its own full-screen windows.
platform::Point FullScreenClientArea() {
  const platform::Rect work = platform::desktop().work_area;
  const int caption = platform::kFrameTop - platform::kFrameBottom;
  return platform::Point{work.width(), work.height() - caption};
}

// HALVO_3D=1 runs with 3D acceleration, HALVO_3D=0 without, whatever the
// stored setting says; unset (or a value it does not know) leaves the choice
// to the setting.
std::optional<bool> ThreeDFromEnvironment() {
  const std::optional<std::string> choice = platform::environment_choice(
      "HALVO_3D", {"1", "0"}, "3D choice", "1 for 3D, 0 for 2D, or unset for the stored setting");
  if (!choice) return std::nullopt;
  return *choice == "1";
}

bool IsQueuedMessage(uint32_t message) {
  switch (message) {
    case WM_MOVE:
    case WM_CLOSE:
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_TIMER:
    case WM_MOUSEWHEEL:
      return true;
    default:
      return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
  }
}

}  // namespace

bool KovraAppBase::Is3DActive() { return ddInterface != nullptr && ddInterface->is3D; }

void KovraAppBase::CreateMainWindow() {
  if (WindowHandle old = mainWindow.exchange(nullptr)) {
    // Input already queued for the old window is handed to its successor
    // below, so that no queued message points at a destroyed window.
    for (QueuedMessage& queued : queuedMessages) {
      if (queued.window == old) queued.window = nullptr;
    }
    old->set_user_data(nullptr);
    delete old;
    if (widgetManager != nullptr) widgetManager->screenImage = nullptr;
  }

  platform::WindowConfig config;
  config.title = platform::utf16_to_utf8(title);
  config.width = width;
  config.height = height;

  const bool windowed = playingDemo || (wantWindowed && !changesDisplayMode);
  if (windowed) {
    const platform::Rect outer =
        platform::adjust_window_rect(platform::Rect{0, 0, width, height}, true);
    const int w = outer.width();
    const int h = outer.height();
    const platform::Rect work = platform::desktop().work_area;

    int x = 64;
    int y = 64;
    if (preferredX != -1) {
      x = std::max(preferredX, work.left + kPlacementMargin);
      y = std::max(preferredY, work.top + kPlacementMargin);
      if (x + w >= work.right - kPlacementMargin) x = work.right - w - kPlacementMargin;
      if (y + h >= work.bottom - kPlacementMargin) y = work.bottom - h - kPlacementMargin;
    } else {
      // Centred across, and at the golden section down, which sits the
      // window a little above the middle.
      x = (work.right - work.left - w) / 2 + work.left;
      y = static_cast<int>((work.bottom - work.top - h) * 0.382) + work.top;
    }
    // A window larger than the work area keeps its top-left corner on it:
    // its caption stays within reach, and without a window manager (no
    // frame, nothing to drag it by) the application area starts on screen.
    x = std::max(x, work.left);
    y = std::max(y, work.top);
    config.mode = platform::WindowMode::Windowed;
    config.x = x;
    config.y = y;
  } else {
    config.mode = platform::WindowMode::FullScreen;
    config.x = 0;
    config.y = 0;
  }

  std::unique_ptr<platform::Window> created = platform::create_window(config);
  if (!created) {
    // Nothing can run without the window; say why instead of failing later.
    ShowFatalErrorW(
        StringToWString("Failed to create the main window: " + platform::last_error_text()));
    DoExit(1);
  }
  isWindowed = windowed;
  WindowHandle window = created.release();
  window->set_user_data(this);
  window->set_procedure(&KovraAppBase::MainWindowProcedure);
  mainWindow = window;
  for (QueuedMessage& queued : queuedMessages) {
    if (queued.window == nullptr) queued.window = window;
  }
  if (!iconPath.empty()) {
    // The icon is the image as it is: no alpha companions are looked for.
    if (std::unique_ptr<ImageLib::Image> icon = ImageLib::GetImage(iconPath, false)) {
      window->set_icon(icon->bits, icon->width, icon->height);
    }
  }

  if (ddInterface == nullptr) {
    ddInterface = new DDInterface(this);
    ddInterface->cursorAreaWidth = cursorAreaWidth;
    ddInterface->cursorAreaHeight = cursorAreaHeight;
    // The stored choice is the one a switch wrote back at the last exit;
    // a 3D failure erased it, so that 3D is not tried again by itself.
    bool stored = false;
    if (RegistryReadBoolean("Is3D", &stored)) threeDWanted = stored;
    if (const std::optional<bool> wanted = ThreeDFromEnvironment()) threeDWanted = *wanted;
    ddInterface->is3D = threeDWanted;
  }

  const int result = InitDisplay();
  if (wantWindowed && result == DDInterface::RESULT_INVALID_COLORDEPTH) {
    if (forcedWindowed) {
      ShowFatalErrorW(
          GetString("PLEASE_SET_COLOR_DEPTH", L"Please set your desktop color depth to 16 bit."));
      DoExit(1);
    }
    forcedFullScreen = true;
    SwitchWindowMode(false);
    return;
  }
  if (!isWindowed && (result == DDInterface::RESULT_EXCLUSIVE_FAIL ||
                      result == DDInterface::RESULT_DISPCHANGE_FAIL)) {
    forcedWindowed = true;
    SwitchWindowMode(true);
  } else if (result == DDInterface::RESULT_3D_FAIL) {
    ReinitDisplay(false, true);
    return;
  } else if (result != DDInterface::RESULT_OK) {
    if (Is3DActive()) {
      ReinitDisplay(false, true);
      return;
    }
    ShowFatalErrorW(
        GetString("FAILED_INIT_DIRECTDRAW", L"Failed to initialize DirectDraw: ") +
        StringToWString(DDInterface::ResultToString(result) + " " + ddInterface->errorText));
    DoExit(1);
  }

  window = mainWindow;
  hasFocus = window != nullptr && window->has_focus();
  if (isMinimized) {
    if (autoMuteOnFocusLoss) Unmute(true);
    isMinimized = false;
    UpdateFocusState();
  }

  ApplyPendingImageReductions();
  widgetManager->screenImage = ddInterface->GetScreenImage();
  widgetManager->MarkAllDirty();

  if (window != nullptr)
    window->set_timer(kMainTimerId, static_cast<uint32_t>(std::max(frameTimeMs, 1)));
}

int KovraAppBase::InitDisplay() {
  OnBeforeDisplayInit();
  DeleteAllNativeImageData();
  const int result = ddInterface->Init(mainWindow, isWindowed);
  refreshRate = static_cast<int>(ddInterface->refreshRate);
  RecordDemoDisplaySettings();
  if (result != DDInterface::RESULT_OK) return result;

  const int drawWidth = ddInterface->drawWidth;
  const int drawHeight = ddInterface->drawHeight;
  drawArea = Rect((width - drawWidth) / 2, (height - drawHeight) / 2, drawWidth, drawHeight);
  widgetManager->SetDisplayMapping(drawArea, ddInterface->presentationRect);
  OnAfterDisplayInit();
  return DDInterface::RESULT_OK;
}

void KovraAppBase::ReinitDisplay(bool threeD, bool reinit) {
  if (ddInterface == nullptr || threeD == ddInterface->is3D) return;
  threeDChanged = true;
  ddInterface->is3D = threeD;
  threeDWanted = threeD;
  if (!reinit) return;

  const int result = InitDisplay();
  if (threeD && result != DDInterface::RESULT_OK) {
    ReinitDisplay(false, true);
  } else if (result != DDInterface::RESULT_OK) {
    ShowFatalErrorW(
        GetString("FAILED_INIT_DIRECTDRAW", L"Failed to initialize DirectDraw: ") +
        StringToWString(DDInterface::ResultToString(result) + " " + ddInterface->errorText));
    DoExit(1);
  }
  ApplyPendingImageReductions();
  widgetManager->screenImage = ddInterface->GetScreenImage();
  widgetManager->MarkAllDirty();
}

void KovraAppBase::PresentFrame(int /*flags*/) {
  if (drawing || isShutDown || screenSaverPause || ddInterface == nullptr) return;

  if (ddInterface->Redraw()) {
    if (displayLost) {
      displayLost = false;
      lastRecoveryAttempt = 0;
    }
    return;
  }

  displayLost = true;
  WindowHandle window = mainWindow;
  const bool windowMinimized = window != nullptr && window->is_minimized();
  const uint32_t now = platform::clock::tick_ms();
  const bool mayRetry = hasFocus || (now - lastRecoveryAttempt > 1000 && isWindowed);
  if (!mayRetry || windowMinimized || isMinimized) return;

  lastRecoveryAttempt = now;
  widgetManager->screenImage = nullptr;

  const platform::Point fullScreenArea = FullScreenClientArea();
  if ((width >= fullScreenArea.x || height >= fullScreenArea.y) && wantWindowed) {
    if (forcedWindowed) {
      // Full screen failed before and the window no longer fits: the size is
      // what is wrong, so that is what the message says.
      ShowFatalErrorW(
          GetString("DESKTOP_TOO_SMALL", L"Your desktop is too small for this application.") +
          FormatWString(L" The window needs more than %d x %d pixels; the desktop offers %d x %d.",
                        width, height, fullScreenArea.x, fullScreenArea.y));
      exitStatus = 1;
      Shutdown();
    } else {
      forcedFullScreen = true;
      SwitchScreenMode(false, true, false);
    }
    return;
  }

  const int result = InitDisplay();
  if (wantWindowed && result == DDInterface::RESULT_INVALID_COLORDEPTH) {
    if (hasFocus) {
      SwitchScreenMode(false, true, false);
      forcedFullScreen = true;
    }
    return;
  }
  // Any other failure: the next draw tries again.
  if (result != DDInterface::RESULT_OK) return;

  ApplyPendingImageReductions();
  widgetManager->screenImage = ddInterface->GetScreenImage();
  widgetManager->MarkAllDirty();
  lastReinitTime = platform::clock::tick_ms();
}

void KovraAppBase::SwitchScreenMode(bool windowed, bool threeD, bool force) {
  if (forcedFullScreen) windowed = false;
  if (windowed == wantWindowed && !force) {
    ReinitDisplay(threeD, true);
    return;
  }
  ReinitDisplay(threeD, false);
  wantWindowed = windowed;
  CreateMainWindow();

  WindowHandle window = mainWindow;
  if (window != nullptr) {
    // While a web page is being opened the browser keeps the foreground.
    if (urlPending) {
      window->show(SW_SHOWNOACTIVATE);
    } else {
      window->show(SW_SHOWNORMAL);
      window->bring_to_front();
    }
  }
  if (soundManager != nullptr) soundManager->SetCooperativeWindow(window, isWindowed);
  lastReinitTime = platform::clock::tick_ms();
}

void KovraAppBase::SwitchWindowMode(bool windowed) {
  SwitchScreenMode(windowed, Is3DActive(), false);
}

void KovraAppBase::ReapplyScreenMode() { SwitchScreenMode(wantWindowed, Is3DActive(), true); }

void KovraAppBase::BeginSystemPopup() {
  // A full-screen 2D display shows the system's box over its own surface.
  if (!isWindowed && ddInterface != nullptr && ddInterface->initialised && !ddInterface->is3D)
    inSystemPopup = true;
}

void KovraAppBase::EndSystemPopup() {
  if (!isWindowed) inSystemPopup = false;
  ClearUpdateBacklog();
  ResetKeyStates();
  if (widgetManager != nullptr && widgetManager->downButtons != 0) {
    widgetManager->ReleaseHeldButtons();
    if (WindowHandle window = mainWindow) window->set_capture(false);
  }
}

// The image operations walk the live memory images, under the display lock
// when there is a display (the cursor thread draws through it).
void KovraAppBase::ApplyPendingImageReductions() {
  std::unique_ptr<CriticalSectionLock> guard;
  if (ddInterface != nullptr) guard = std::make_unique<CriticalSectionLock>(ddInterface->lock);
  for (MemoryImage* image : liveImages) image->ApplyPendingReductions();
}

void KovraAppBase::DeleteAllNativeImageData() {
  std::unique_ptr<CriticalSectionLock> guard;
  if (ddInterface != nullptr) guard = std::make_unique<CriticalSectionLock>(ddInterface->lock);
  for (MemoryImage* image : liveImages) image->DeleteNativeTables();
}

void KovraAppBase::DeleteAllImageDisplayData() {
  if (ddInterface == nullptr) return;
  CriticalSectionLock guard(ddInterface->lock);
  for (MemoryImage* image : liveImages) image->DeleteExtraBuffers();
}

void KovraAppBase::RestoreDesktopMode() {
  // Full screen here always keeps the desktop's own mode and scales the
  // application area into it, so no other window was moved and there is no
  // mode to undo; only the flag is cleared.
  if (changesDisplayMode) changesDisplayMode = false;
}

void KovraAppBase::UpdateFocusState() {
  const bool active = hasFocus && !isMinimized;
  if (active == isActive) return;
  isActive = active;
  if (active) {
    if (autoMuteOnFocusLoss) Unmute(true);
    if (widgetManager != nullptr) widgetManager->GotFocus();
    OnGotFocus();
  } else {
    if (autoMuteOnFocusLoss) Mute(true);
    if (widgetManager != nullptr) widgetManager->LostFocus();
    OnLostFocus();
    if (WindowHandle window = mainWindow) window->set_capture(false);
    if (widgetManager != nullptr) widgetManager->ReleaseHeldButtons();
  }
}

MessageResult KovraAppBase::MainWindowProcedure(WindowHandle window, uint32_t message,
                                                MessageWParam wparam, MessageLParam lparam) {
  auto* owner = window != nullptr ? static_cast<KovraAppBase*>(window->user_data()) : nullptr;
  if (owner == nullptr) return platform::default_window_proc(window, message, wparam, lparam);
  return owner->WindowProc(window, message, wparam, lparam);
}

MessageResult KovraAppBase::WindowProc(WindowHandle window, uint32_t message, MessageWParam wparam,
                                       MessageLParam lparam) {
  // A screen saver sees every message first.
  if (screenSaverMode) {
    MessageResult filtered = 0;
    if (ScreenSaverFilter(window, message, wparam, lparam, &filtered)) return filtered;
  }
  KovraAppBase* app = window != nullptr ? static_cast<KovraAppBase*>(window->user_data()) : nullptr;

  if (app != nullptr && message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) {
    // The cursor thread reads the mouse position from here.
    app->systemMouseX = signed_low(static_cast<uint64_t>(lparam));
    app->systemMouseY = signed_high(static_cast<uint64_t>(lparam));
  }

  if (IsQueuedMessage(message)) {
    if (app != nullptr && !app->inSystemPopup) {
      const bool keyDown = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
      const bool keyMessage = keyDown || message == WM_KEYUP || message == WM_SYSKEYUP;
      const int key = static_cast<int>(wparam);
      if (keyMessage) {
        if (wparam == VK_CONTROL) app->ctrlDown = keyDown;
        if (wparam == VK_MENU) app->altDown = keyDown;
      }
      if (keyDown && app->KeyDownHook(key, app->ctrlDown, app->altDown)) return 0;
      // While a demo plays, its keys come straight from the window.
      if (app->playingDemo && message == WM_CHAR) app->HandleDemoKey(static_cast<wchar_t>(wparam));
      if (app->playingDemo && message == WM_KEYDOWN) app->HandleDebugKey(key);

      std::list<QueuedMessage>& queue = app->queuedMessages;
      const uint32_t last = queue.empty() ? WM_NULL : queue.back().message;
      bool enqueue = last != WM_CLOSE;
      if (message == WM_TIMER && last == WM_TIMER) enqueue = false;
      if (message == WM_SYSCOLORCHANGE || message == WM_DISPLAYCHANGE) {
        for (const QueuedMessage& queued : queue) {
          if (queued.message == WM_SYSCOLORCHANGE || queued.message == WM_DISPLAYCHANGE) {
            enqueue = false;
            break;
          }
        }
      }
      if (enqueue) queue.push_back(QueuedMessage{window, message, wparam, lparam});

      // Alt+F4 goes on to the default handling, which turns it into a close.
      if (message == WM_SYSKEYDOWN && wparam != VK_F4) return 0;
      if (message == WM_CLOSE) {
        app->OnCloseRequest();
        return 0;
      }
    }
  } else {
    switch (message) {
      case WM_ACTIVATEAPP:
        if (app != nullptr) app->RecordDemoMessage({window, message, wparam, lparam});
        if (app != nullptr && !app->playingDemo && window == app->mainWindow.load())
          app->hasFocus = wparam != 0;
        [[fallthrough]];
      case WM_SIZE:
        if (app != nullptr && message == WM_SIZE)
          app->RecordDemoMessage({window, message, wparam, lparam});
        if (app != nullptr && app->widgetManager != nullptr) {
          if (WindowHandle main = app->mainWindow) {
            const platform::Rect client = main->client_rect();
            app->widgetManager->clientRect =
                Rect(client.left, client.top, client.width(), client.height());
          }
        }
        break;
      case WM_ENABLE:
        if (app != nullptr) app->windowDisabled = wparam == 0;
        break;
      case WM_QUERYOPEN:
        if (app != nullptr && !app->IsMainWindowEnabled()) return 0;
        break;
      case WM_DESTROY:
        platform::debug_output(FormatString("DESTROYED HWND: %d\r\n",
                                            static_cast<int>(reinterpret_cast<uintptr_t>(window))));
        break;
      case WM_PAINT:
        if (app != nullptr && app->isInitialised && !app->isHidden) {
          if (app->inMainLoop) app->PresentFrame(0);
          return 0;
        }
        break;
      case WM_ERASEBKGND:
        return 1;
      case WM_ENDSESSION:
        if (app != nullptr) app->EndSession();
        break;
      case WM_SETCURSOR:
        if (app != nullptr && !app->isHidden) app->RefreshCursor();
        return 1;
      case WM_NCLBUTTONDOWN: {
        // The default handling returns after the window was dragged; the
        // time spent dragging is not made up with a burst of updates.
        const MessageResult result = platform::default_window_proc(window, message, wparam, lparam);
        if (app != nullptr) app->ClearUpdateBacklog();
        return result;
      }
      case WM_SYSCHAR:
        if (app != nullptr && app->IsRedrawKeyChar(static_cast<wchar_t>(wparam))) return 0;
        break;
      case WM_SYSCOMMAND:
        if (app != nullptr) {
          const uint32_t command = static_cast<uint32_t>(wparam) & 0xFFF0u;
          if (command == SC_MONITORPOWER) {
            app->lastMonitorPowerOff = platform::clock::tick_ms();
            if (!app->loadingComplete) return 0;
          } else if (command == SC_SCREENSAVE) {
            if (!app->loadingComplete || !app->isWindowed) return 0;
          }
        }
        break;
      default:
        break;
    }
  }

  if (app != nullptr && app->notifyMessage != 0 && message == app->notifyMessage &&
      window == app->mainWindow.load()) {
    app->BringToFront(wparam, lparam);
    return 0;
  }
  return platform::default_window_proc(window, message, wparam, lparam);
}

}  // namespace Kovra
