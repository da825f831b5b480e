// The main loop: pumping window messages, fixed-size update steps driven by
// real time, and paced redraws.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/app/KovraAppLoop.h"
#include "framework/sound/MusicInterface.h"
#include "framework/sound/SoundManager.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/window.h"

namespace Kovra {
namespace {

// SDL inhibits the screen saver while the program runs, so it counts as
// disabled and the pause never starts unless a test says otherwise.
class InhibitedScreenSaver : public ScreenSaverSystem {
 public:
  int TimeoutSeconds() override { return 60; }
  bool IsEnabled() override { return false; }
  bool LastInputTime(uint32_t*) override { return false; }
  bool IsRunning() override { return false; }
};

InhibitedScreenSaver gInhibitedScreenSaver;
ScreenSaverSystem* gScreenSaverSystem = nullptr;

uint32_t Now() { return platform::clock::tick_ms(); }

// Milliseconds from `from` to `to` on the wrapping 32-bit tick scale,
// negative when `to` lies before `from`.
int32_t TicksBetween(uint32_t from, uint32_t to) { return static_cast<int32_t>(to - from); }

// Whole milliseconds of a duration, saturated so that an absurd speed
// factor cannot overflow the conversion.
int WholeMs(double ms) {
  if (!(ms > -1e9)) return -1000000000;
  if (ms > 1e9) return 1000000000;
  return static_cast<int>(ms);
}

struct TickTiming {
  bool refreshTiming = false;
  double period = 0.0;
  float increment = 1.0f;
};

}  // namespace

void SetScreenSaverSystem(ScreenSaverSystem* system) { gScreenSaverSystem = system; }

ScreenSaverSystem& GetScreenSaverSystem() {
  return gScreenSaverSystem ? *gScreenSaverSystem : gInhibitedScreenSaver;
}

void KovraAppBase::RunMainLoop() {
  while (!isShutDown) {
    if (exitNestedLoops) exitNestedLoops = false;
    UpdateAppStep();
  }
}

bool KovraAppBase::UpdateAppStep() {
  bool updated = false;
  for (;;) {
    if (!PumpMessagesOnce(&updated)) return false;
    if (updated) return true;
  }
}

bool KovraAppBase::PumpMessagesOnce(bool* updated) {
  bool ignored = false;
  if (updated == nullptr) updated = &ignored;
  *updated = false;
  if (exitNestedLoops) return false;

  if (loopState == 3) loopState = 0;
  ++pumpDepth;
  const int updatesBefore = updateCount;

  if (loopState == 0) {
    // A second instance's "already running" notice arrives outside the
    // window system; turn it into the window message the procedure handles.
    PostInstanceNotifications();
    platform::Message message;
    while (!isShutDown && platform::peek_message(message)) {
      // Messages come to the procedure of the application that owns the
      // window; a window without one gets the system's handling.
      auto* owner = message.window ? static_cast<KovraAppBase*>(message.window->user_data()) : nullptr;
      if (owner != nullptr) {
        owner->WindowProc(message.window, message.message, message.wparam, message.lparam);
      } else {
        platform::default_window_proc(message.window, message.message, message.wparam,
                                      message.lparam);
      }
    }
    // Demo input replay arrives with demo playback.
    if (!ProcessQueuedInput(true)) loopState = 1;
  } else if (stepMode == 0) {
    ProcessTick(false);
  } else if (stepMode == 2) {
    platform::clock::wait_ms(static_cast<uint32_t>(std::max(frameTimeMs, 0)));
    loopState = 3;
  } else if (stepMode == 1) {
    stepMode = 2;
    UpdateApp();
    UpdateFraction(1.0f);
    DrawFrame();
  }

  // A single step counts as an update too, so that a modal loop waiting
  // for one sees it.
  *updated = updateCount != updatesBefore;
  --pumpDepth;
  return true;
}

bool KovraAppBase::ProcessTick(bool allowSleep) {
  if (shutdownRequested) Shutdown();

  // A refresh rate or step length below 1 would make the period infinite
  // and the fractional catch-up endless; such values fall back to the
  // plain fixed step.
  const int stepMs = std::max(frameTimeMs, 1);
  const bool refreshUsable = syncToRefresh && refreshRate > 0;
  TickTiming timing;
  timing.refreshTiming = !playingDemo && refreshUsable && !lastDrawSkipped && !vsyncBroken &&
                         (!isWindowed || waitForVSync);
  if (refreshUsable) {
    timing.period = 1000.0 / refreshRate / updateMultiplier;
    timing.increment = static_cast<float>(1000.0 / (static_cast<double>(stepMs) * refreshRate));
  } else {
    timing.period = stepMs / updateMultiplier;
    timing.increment = 1.0f;
  }
  const double period = timing.period;
  const double increment = timing.increment;

  // Demo fast-forward: run updates without waiting or drawing until the
  // jump target, redrawing once a second so that the player sees progress.
  auto catchingUp = [this] {
    return playingDemo && (updateCount < demoJumpTarget || demoRunToEnd);
  };
  if (catchingUp()) {
    if (!mutedForFastForward && !demoSingleStep) {
      mutedForFastForward = true;
      Mute(true);
    }
    if (!fastForwardStarted) {
      fastForwardStarted = true;
      lastFastForwardDraw = Now();
    }
    while (catchingUp() && !isShutDown) {
      ClearUpdateBacklog();
      const int before = updateCount;
      if (UpdateApp()) {
        updateFraction += increment;
        updateFraction -= 1.0;
        DeleteExpiredObjects();
        while (updateFraction >= 1.0) {
          if (!UpdateApp()) break;
          DeleteExpiredObjects();
          updateFraction -= 1.0;
        }
        UpdateFraction(static_cast<float>(increment));
        DeleteExpiredObjects();
      }
      if (updateCount == before) return true;
      const uint32_t now = Now();
      if (TicksBetween(lastFastForwardDraw, now) >= 1000 || demoSingleStep) {
        demoSingleStep = false;
        lastFastForwardDraw = now;
        DrawFrame();
        return true;
      }
    }
  }
  if (!catchingUp() && mutedForFastForward) {
    mutedForFastForward = false;
    if (soundManager != nullptr) soundManager->StopAllSounds();
    Unmute(true);
  }

  if (!demoPaused && updateMultiplier > 0.0) {
    const uint32_t now = Now();
    uint32_t slept = 0;
    if (!timing.refreshTiming) AccumulateElapsedTime();

    bool handled = false;
    if (loopState == 1) {
      ++updatesSinceDraw;
      const int drawEvery = WholeMs(std::ceil(updateMultiplier * 10.0));
      if (updatesSinceDraw < drawEvery || !loadingComplete) {
        bool ready;
        if (timing.refreshTiming) {
          ready = !updatePendingDraw || WholeMs(period * 0.75) <= drawAccumulator;
        } else {
          ready = period <= drawAccumulator;
        }
        if (ready) {
          // The pacing check: refresh-driven steps that come much faster
          // than real time mean the present does not wait for the refresh.
          if (!playingDemo && updateMultiplier == 1.0) {
            ++vsyncCheckUpdates;
            if (vsyncCheckUpdates >= (stepMs + 999) / stepMs) {
              if (TicksBetween(vsyncCheckTime, now) <= 800) {
                if (++vsyncFastCount >= 3) vsyncBroken = true;
              } else {
                vsyncFastCount = 0;
              }
              vsyncCheckTime = now;
              vsyncCheckUpdates = 0;
            }
          }
          if (UpdateApp()) loopState = 2;
          updatePendingDraw = true;
          handled = true;
        }
      }
    } else if (loopState == 2) {
      loopState = 3;
      updateFraction += increment;
      updateFraction -= 1.0;
      DeleteExpiredObjects();
      while (updateFraction >= 1.0) {
        ++updatesSinceDraw;
        if (!UpdateApp()) break;
        DeleteExpiredObjects();
        updateFraction -= 1.0;
      }
      UpdateFraction(static_cast<float>(increment));
      DeleteExpiredObjects();
      if (timing.refreshTiming) {
        drawAccumulator = std::max(drawAccumulator - period - static_cast<double>(0.2f), 0.0);
      } else {
        drawAccumulator -= period;
      }
      handled = true;
    }

    if (!handled) {
      loopState = 3;
      updatesSinceDraw = 0;
      if (updatePendingDraw) {
        DrawFrame();
      } else {
        const int wait = WholeMs(period - drawAccumulator);
        if (wait > 0) {
          if (!allowSleep) return false;
          ++sleepCount;
          platform::clock::wait_ms(static_cast<uint32_t>(wait));
          slept += static_cast<uint32_t>(wait);
        }
      }
    }

    if (yieldToLoader) {
      const int busy = TicksBetween(now, Now()) - static_cast<int>(slept);
      const int extra = std::min(2 * busy - static_cast<int>(slept), 250);
      if (extra >= 0) {
        if (!allowSleep) return false;
        platform::clock::wait_ms(static_cast<uint32_t>(extra));
      }
    }
  }

  DeleteExpiredObjects();
  return true;
}

void KovraAppBase::AccumulateElapsedTime() {
  const uint32_t t = Now();
  if (lastAccumulateTime != 0) {
    drawAccumulator = std::min(drawAccumulator + static_cast<double>(t - lastAccumulateTime), 200.0);
  }
  lastAccumulateTime = t;
}

void KovraAppBase::ClearUpdateBacklog() {
  lastAccumulateTime = Now();
  drawAccumulator = 0.0;
}

bool KovraAppBase::UpdateApp() {
  if (screenSaverPause) return false;

  auto takeOverLoading = [this] {
    platform::restore_thread_priority();
    loadingComplete = true;
    yieldToLoader = false;
    OnLoadingThreadCompleted();
  };

  if (playingDemo) {
    if (loadingFinished && !loadingComplete && demoLoadingDone) takeOverLoading();
    if (loadingComplete != demoLoadingDone) return false;
    // The next recorded command is due at this update: hold it back until
    // the replay has carried the command out.
    if (updateCount == demoLastUpdate) return false;
    UpdateOnce();
  } else {
    // The loading-complete demo event is recorded with demo recording.
    if (loadingFinished && !loadingComplete) takeOverLoading();
    UpdateOnce();
  }
  return true;
}

void KovraAppBase::UpdateOnce() {
  ++updateCount;
  if (!isMinimized && widgetManager != nullptr) widgetManager->UpdateFrame();
  if (musicInterface != nullptr) musicInterface->Update();
  // Unused shared images are purged here once the display images exist.
}

void KovraAppBase::UpdateFraction(float fraction) {
  if (syncToRefresh && !isMinimized && widgetManager != nullptr) {
    widgetManager->UpdateFrameF(fraction);
  }
}

bool KovraAppBase::DrawFrame() {
  auto skip = [this] {
    updatePendingDraw = false;
    lastDrawSkipped = true;
    return false;
  };

  if (displayLost) {
    PresentFrame(0);
    return skip();
  }

  // The statistics overlay is refreshed and drawn here once it exists.

  const uint32_t start = Now();
  if (TicksBetween(lastPauseCheck, start) > 1000) {
    lastPauseCheck = start;
    CheckScreenSaverPause(start);
  }
  if (screenSaverPause) return skip();

  drawing = true;
  const bool drewSomething = widgetManager != nullptr && widgetManager->DrawScreen();
  drawing = false;

  if (!drewSomething && TicksBetween(lastPresentTime, start) < 1000 && !forceRedraw) return skip();
  if (TicksBetween(nextDrawTime.load(), start) < 0) return skip();

  lastDrawSkipped = false;
  ++drawCount;
  drawTimeTotal += TicksBetween(start, Now());

  lastPresentTime = Now();
  PresentFrame(0);
  AccumulateElapsedTime();
  lastPresentMs = TicksBetween(lastPresentTime, Now());

  const uint32_t end = Now();
  if (loadingStarted && !loadingFinished) {
    // Leave the loading thread time: at least 50 ms between draws.
    const int took = std::max(TicksBetween(start, end), 15);
    uint32_t next = nextDrawTime.load() + static_cast<uint32_t>(took + 35);
    if (TicksBetween(next, end) > 0) next = end;
    nextDrawTime = next;
  } else {
    nextDrawTime = end;
  }

  updatePendingDraw = false;
  forceRedraw = false;
  return true;
}

void KovraAppBase::CheckScreenSaverPause(uint32_t now) {
  if (screenSaverMode || !isWindowed) return;
  ScreenSaverSystem& system = GetScreenSaverSystem();

  if (TicksBetween(lastScreenSaverQuery, now) > 10000) {
    lastScreenSaverQuery = now;
    int seconds = system.TimeoutSeconds() - 2;
    if (seconds < 1) seconds = 1;
    screenSaverTimeoutMs = static_cast<uint32_t>(std::min(seconds, 4000000)) * 1000u;
    screenSaverEnabled = system.IsEnabled();
    if (!screenSaverEnabled) screenSaverPause = false;
  }

  uint32_t lastInput = 0;
  if (system.LastInputTime(&lastInput)) {
    lastInputTime = TicksBetween(now, lastInput) > 0 ? now : lastInput;
  }

  if (!screenSaverEnabled) return;

  const uint32_t idle = now - lastInputTime;
  if (screenSaverPause) {
    if (!system.IsRunning() && idle < screenSaverTimeoutMs) {
      screenSaverPause = false;
      if (widgetManager != nullptr) widgetManager->MarkAllDirty();
    }
  } else if (idle > screenSaverTimeoutMs) {
    screenSaverPause = true;
  }
}

void KovraAppBase::DeferDelete(Widget* widget) {
  if (widget == nullptr) return;
  // A widget deferred twice is deleted once, when the outermost of the
  // passes that deferred it has ended.
  for (auto it = deferredDeletes.begin(); it != deferredDeletes.end(); ++it) {
    if (it->second != widget) continue;
    if (it->first <= pumpDepth) return;
    deferredDeletes.erase(it);
    break;
  }
  deferredDeletes.insert({pumpDepth, widget});
}

void KovraAppBase::DeleteExpiredObjects() {
  // Take the expired entries out first: a widget's destructor may defer or
  // delete others.
  std::vector<Widget*> expired;
  for (auto it = deferredDeletes.begin(); it != deferredDeletes.end();) {
    if (it->first < pumpDepth) {
      ++it;
      continue;
    }
    expired.push_back(it->second);
    it = deferredDeletes.erase(it);
  }
  for (Widget* widget : expired) delete widget;
}

}  // namespace Kovra
