// Developers' and testers' keys: the statistics overlays (frame rate, mouse
// position, the time left in a played demo), speed and single stepping, the
// 3D switch, screenshots, the image dump, video statistics and the profiler;
// the characters that steer a demo playback; and the clipboard, kept out of
// the way of demo playback.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Color.h"
#include "framework/base/HighResTimer.h"
#include "framework/base/Utils.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/win_codes.h"

namespace Kovra {

namespace {

namespace win = platform::win;

// For letters, the Windows virtual key code equals the capital letter's character code, so this
// matches the R key whether or not Shift is held.
constexpr int kKeyR = 'R';
constexpr int kOverlayWidth = 50;
constexpr int kOverlayMargin = 10;
constexpr int kDemoOverlayGap = 5;
// Modulus of the Shift+F3 cycle; RefreshStatisticsOverlays draws kind 0 in one branch and any
// other value in the second.
constexpr int kOverlayKinds = 2;  // 0 frame rate, 1 mouse position

}  // namespace

// Created on first use and kept while the application lives.
struct KovraAppBase::StatisticsOverlays {
  // Both fonts come from the same factory with the same face and size, so an image sized for one
  // also fits the other.
  std::unique_ptr<SysFont> frameRateFont;
  std::unique_ptr<SysFont> mouseFont;
  std::unique_ptr<SysFont> demoTimeFont;
  // Shared by the frame-rate and the mouse overlay.
  std::unique_ptr<DDImage> statisticsImage;
  std::unique_ptr<DDImage> demoTimeImage;
  // Refreshes counted since the frame-rate timer last started; set back to zero each time a new
  // rate is worked out.
  int frames = 0;
  int frameRate = 0;
  // Set by F3 to make the next frame-rate refresh show 0 and start a new measuring period,
  // dropping the frames counted so far.
  bool reset = false;
  // False until the first time is drawn, so that the first draw does not depend on comparing the
  // clock with the zero in lastDemoTimeDraw.
  bool demoTimeDrawn = false;
  uint32_t lastDemoTimeDraw = 0;
};

// Defined here because the delete needs the complete type, which only this source file gives.
void KovraAppBase::StatisticsOverlaysDeleter::operator()(StatisticsOverlays* overlays) const {
  delete overlays;
}

// ---- Debug keys ------------------------------------------------------------------

bool KovraAppBase::HandleDebugKey(int key) {
  // The modifiers are read from the widget manager's key table; without a manager each counts as
  // up, and the plain form of a key runs.
  WidgetManager* wm = widgetManager;
  const bool shift = wm != nullptr && wm->keyDown[win::VK_SHIFT];
  const bool control = wm != nullptr && wm->keyDown[win::VK_CONTROL];
  const bool alt = wm != nullptr && wm->keyDown[win::VK_MENU];

  if (key == kKeyR && alt) {
    // The reload of marked constants: the program marks none.
    ShowMessageBoxA("WARNING: No file changes detected.  Files parsed: \r\n  none",
                    "MODVAL WARNING!", win::MB_ICONWARNING);
    // A key let go while the message box has the input may never be reported as up here, so all
    // are marked released; otherwise Alt could seem to stay held.
    if (wm != nullptr) std::fill(std::begin(wm->keyDown), std::end(wm->keyDown), false);
    return false;
  }

  switch (key) {
    // Plain F3 toggles the overlay. Shift+F3 steps to the next kind and shows it even if it was
    // hidden: from kind 1, (1 + 1) % 2 gives 0.
    case win::VK_F3: {
      if (shift) {
        showOverlay = true;
        overlayKind = (overlayKind + 1) % kOverlayKinds;
      } else {
        showOverlay = !showOverlay;
      }
      // The overlay's corner is drawn over the widgets: they redraw it away.
      if (wm != nullptr) wm->MarkAllDirty();
      if (showOverlay) {
        if (!statisticsOverlays) statisticsOverlays.reset(new StatisticsOverlays);
        FrameRateTimer().Stop();
        FrameRateTimer().Start();
        statisticsOverlays->frames = 0;
        statisticsOverlays->frameRate = 0;
        statisticsOverlays->reset = true;
      }
      return false;
    }
    case win::VK_F8:
      if (shift) {
        // The message asks for the 3D state again after the switch, so it reports the mode
        // actually reached, not the one requested.
        ReinitDisplay(!Is3DActive(), true);
        ShowMessageBoxA(FormatString("3D-Mode: %s", Is3DActive() ? "ON" : "OFF"), "Mode Switch", 0);
        lastReinitTime = platform::clock::tick_ms();
      } else {
        BuildVideoStats();
      }
      return true;
    case win::VK_F10:
      if (control) {
        // Comparing for equality works because 0.25 is exact in binary. Any other speed, such as
        // 1.5 set by a demo key, goes to 0.25 first and then to 1.0, not back to 1.5.
        updateMultiplier = updateMultiplier == 0.25 ? 1.0 : 0.25;
      } else if (shift) {
        stepMode = StepMode::Run;
        ClearUpdateBacklog();
      } else {
        stepMode = StepMode::StepOnce;
      }
      return true;
    case win::VK_F11:
      if (shift) {
        DumpImages();
      } else {
        TakeScreenshot();
      }
      return true;
    case win::VK_F2:
      // One key starts and ends a measurement: the first press starts the profiler, the next stops
      // it and shows the results.
      if (!PerfIsRunning()) {
        ClearUpdateBacklog();
        PerfStart(false);
      } else {
        PerfStop();
        ShowMessageBoxA(PerfResults(), "Perf Results", 0);
        ClearUpdateBacklog();
      }
      return false;
    default:
      return false;
  }
}

// ---- Demo playback keys ------------------------------------------------------------

void KovraAppBase::HandleDemoKey(wchar_t character) {
  // While a playback-control dialog is open the player types into it ("2:00"
  // must not also run the key '0').
  if (demoControlDialog != nullptr) return;
  switch (character) {
    case L'+':
      // Presses compound: two from 1.0 give 2.25. The minus key divides by the same factor, and
      // the equals key returns to exactly 1.0.
      updateMultiplier *= 1.5;
      break;
    case L'-':
      updateMultiplier /= 1.5;
      break;
    case L'=':
      updateMultiplier = 1.0;
      break;
    case L'p':
    case L'P':
      // The same key pauses and resumes, so the clock and accumulator resets below run both times;
      // the one on resuming discards the pause.
      demoPaused = !demoPaused;
      // The time spent paused is not made up afterwards.
      lastAccumulateTime = platform::clock::tick_ms();
      drawAccumulator = 0.0;
      break;
    case L'n':
    case L'N':
      // The target is just one update ahead: at update 100 it is 101.
      demoJumpTarget = updateCount + 1;
      demoSingleStep = true;
      break;
    case L'm':
    case L'M':
      demoRunToEnd = true;
      break;
    case L'l':
    case L'L':
      ShowMarkerListDialog();
      break;
    case L'j':
    case L'J':
      ShowJumpToTimeDialog();
      break;
    case L's':
    case L'S':
      ToggleDemoSound();
      break;
    case L'0':
      demoJumpTarget = demoLength;
      break;
    case L'4':
      // Keys 4 to 9 pick targets ever closer to the end of the recording, while 0 goes to the end
      // itself.
      demoJumpTarget = DemoUpdateBeforeEnd(120000);
      break;
    case L'5':
      demoJumpTarget = DemoUpdateBeforeEnd(90000);
      break;
    case L'6':
      demoJumpTarget = DemoUpdateBeforeEnd(60000);
      break;
    case L'7':
      demoJumpTarget = DemoUpdateBeforeEnd(30000);
      break;
    case L'8':
      demoJumpTarget = DemoUpdateBeforeEnd(10000);
      break;
    case L'9':
      demoJumpTarget = DemoUpdateBeforeEnd(5000);
      break;
    default:
      break;
  }
}

// ---- Statistics overlays -------------------------------------------------------------

namespace {

// Black, with the text in white on the font's baseline.
void DrawOverlayText(DDImage& image, SysFont& font, const std::string& text) {
  // The whole image is filled first, so a shorter text leaves nothing of a longer one behind.
  // Drawing at the font's ascent puts the top of the text at the image's top edge, and the spare
  // rows fall below it.
  Graphics g(&image);
  g.SetColor(Color(0, 0, 0));
  g.FillRect(0, 0, image.GetWidth(), image.GetHeight());
  g.SetFont(&font);
  g.SetColor(Color(255, 255, 255));
  g.DrawString(StringToWString(text), 2, font.GetAscent());
  // Counted only: a full change would drop the surface the text went into.
  ++image.bitsChangedCount;
}

}  // namespace

// Brings the overlay images up to date without putting them on the screen; DrawStatisticsOverlays
// does that. In kind 0 every call counts as one frame, so extra calls would inflate the rate.
void KovraAppBase::RefreshStatisticsOverlays() {
  if (!showOverlay) return;
  if (!statisticsOverlays) statisticsOverlays.reset(new StatisticsOverlays);
  StatisticsOverlays& state = *statisticsOverlays;

  auto makeFont = [this]() { return std::make_unique<SysFont>(this, "Tahoma", 8, 0); };
  auto makeImage = [this](SysFont& font) {
    auto image = ddInterface != nullptr ? std::make_unique<DDImage>(ddInterface)
                                        : std::make_unique<DDImage>();
    image->Create(kOverlayWidth, font.GetHeight() + 4);
    image->SetVolatile(true);
    image->wantsSurface = true;
    return image;
  };

  if (overlayKind == 0) {
    if (!state.frameRateFont) state.frameRateFont = makeFont();
    if (!state.statisticsImage) state.statisticsImage = makeImage(*state.frameRateFont);
    ++state.frames;
    HighResTimer& timer = FrameRateTimer();
    // The rate is renewed once at least a second has been measured, or at once after a reset.
    if (state.reset || timer.GetDuration() >= 1000.0) {
      timer.Stop();
      if (state.reset) {
        state.reset = false;
        state.frameRate = 0;
      } else {
        const double elapsed = timer.GetDuration();
        // Scaled to a full second and rounded to nearest: 60 frames in 1005 ms give 59.7, shown as
        // 60.
        state.frameRate =
            elapsed > 0.0 ? static_cast<int>(state.frames * 1000.0 / elapsed + 0.5) : 0;
      }
      timer.Start();
      state.frames = 0;
      DrawOverlayText(*state.statisticsImage, *state.frameRateFont,
                      FormatString("FPS: %d", state.frameRate));
    }
  } else {
    if (!state.mouseFont) state.mouseFont = makeFont();
    // Whichever kind runs first creates the shared image; the other then draws over it.
    if (!state.statisticsImage) state.statisticsImage = makeImage(*state.mouseFont);
    const int x = widgetManager != nullptr ? widgetManager->lastMouseX : 0;
    const int y = widgetManager != nullptr ? widgetManager->lastMouseY : 0;
    DrawOverlayText(*state.statisticsImage, *state.mouseFont, FormatString("%d,%d", x, y));
  }

  if (playingDemo) {
    if (!state.demoTimeFont) state.demoTimeFont = makeFont();
    if (!state.demoTimeImage) state.demoTimeImage = makeImage(*state.demoTimeFont);
    const uint32_t now = platform::clock::tick_ms();
    // The wait shrinks as playback speeds up, so the text changes about once per second of played
    // time: 4000 ms at speed 0.25, about 667 ms at 1.5. A speed of zero falls back to 1000 and
    // avoids the division.
    const double interval = updateMultiplier > 0.0 ? 1000.0 / updateMultiplier : 1000.0;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 is
    // 512 ms.
    if (!state.demoTimeDrawn || static_cast<uint32_t>(now - state.lastDemoTimeDraw) >= interval) {
      state.demoTimeDrawn = true;
      state.lastDemoTimeDraw = now;
      // A playback past the recorded end shows no time left.
      const int64_t left =
          std::max<int64_t>(int64_t{demoLength} - updateCount, 0) * std::max(frameTimeMs, 0);
      // Part seconds are dropped. 3725 seconds split into 1 hour, 62 % 60 = 2 minutes and 5
      // seconds, shown as 01:02:05.
      const int64_t seconds = left / 1000;
      DrawOverlayText(
          *state.demoTimeImage, *state.demoTimeFont,
          FormatString("%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                       static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60)));
    }
  }
}

// Draws only images that a refresh has already made; before the first one it does nothing.
void KovraAppBase::DrawStatisticsOverlays() {
  if (!showOverlay || !statisticsOverlays || widgetManager == nullptr ||
      widgetManager->screenImage == nullptr)
    return;
  DDImage* statistics = statisticsOverlays->statisticsImage.get();
  if (statistics == nullptr) return;
  Graphics g(widgetManager->screenImage);
  // Anchored to the bottom right corner: at a width of 800 the 50-pixel image starts at 800 - 50 -
  // 10 = 740.
  const int x = width - statistics->GetWidth() - kOverlayMargin;
  const int y = height - statistics->GetHeight() - kOverlayMargin;
  g.DrawImage(statistics, x, y);
  // The time image outlives the playback that made it, so playingDemo is checked as well; it sits
  // just above the statistics image.
  DDImage* demoTime = statisticsOverlays->demoTimeImage.get();
  if (playingDemo && demoTime != nullptr)
    g.DrawImage(demoTime, width - demoTime->GetWidth() - kOverlayMargin,
                y - kDemoOverlayGap - demoTime->GetHeight());
}

// Frees the fonts and images together. If the overlay is still switched on, the next refresh
// builds them again.
void KovraAppBase::ReleaseStatisticsOverlays() { statisticsOverlays.reset(); }

// The overlays keep ownership: the pointer is null before the first refresh and dangles after
// ReleaseStatisticsOverlays.
DDImage* KovraAppBase::StatisticsOverlayImage() const {
  return statisticsOverlays ? statisticsOverlays->statisticsImage.get() : nullptr;
}

DDImage* KovraAppBase::DemoTimeOverlayImage() const {
  return statisticsOverlays ? statisticsOverlays->demoTimeImage.get() : nullptr;
}

// ---- Clipboard ---------------------------------------------------------------------

void KovraAppBase::CopyToClipboard(const std::string& text) {
  // A replayed copy must not overwrite what the person watching has on the clipboard.
  if (playingDemo) return;
  // The 8-bit text ends at its terminating zero, as a C string.
  platform::set_clipboard_text(platform::cp1251_to_utf8(text.c_str()));
}

// In playback the real clipboard is not read: the text starts empty and PassStringThroughDemo
// fills in the recorded block if one is due, else it stays empty. When recording, the same call
// stores the text. Converting to the 8-bit code page first means its length cut cannot split a
// character.
std::string KovraAppBase::GetClipboardText() {
  std::string text;
  if (!playingDemo) text = platform::utf8_to_cp1251(platform::clipboard_text());
  PassStringThroughDemo(text);
  return text;
}

}  // namespace Kovra
