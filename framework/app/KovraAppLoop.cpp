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

}  // namespace

void SetScreenSaverSystem(ScreenSaverSystem* system) { gScreenSaverSystem = system; }

ScreenSaverSystem& GetScreenSaverSystem() {
  return gScreenSaverSystem ? *gScreenSaverSystem : gInhibitedScreenSaver;
}

// How real time maps onto steps during one tick.
struct KovraAppBase::TickTiming {
  // Steps follow the display's refresh instead of the fixed step.
  bool refreshTiming = false;
  // The step length in ms, at least 1.
  int stepMs = 1;
  // Real time per draw period, in ms.
  double period = 0.0;
  // The part of a step that one period makes up (single precision).
  float increment = 1.0f;
};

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

  if (loopState == LoopState::Done) loopState = LoopState::Pump;
  ++pumpDepth;
  const int updatesBefore = updateCount;

  if (loopState == LoopState::Pump) {
    DispatchWindowMessages();
    ProcessDemoInput();
    if (!ProcessQueuedInput(true)) loopState = LoopState::ReadyToUpdate;
  } else {
    switch (stepMode) {
      case StepMode::Run: {
        const LoopState before = loopState;
        idleWaitMs = 0;
        // Nothing to do before the next step (or the loading thread's
        // turn): rest until then unless a message comes first, so that the
        // loop does not spin between steps and input is not delayed.
        if (!ProcessTick(false) && idleWaitMs > 0 && queuedMessages.empty()) {
          WaitForMessages(idleWaitMs);
        }
        // A pass that leaves the loop where it was (an update held back for
        // the demo or the loading thread, a paused demo, a speed of 0, a
        // catch-up that gave the pump its turn) ends the cycle, so that the
        // next pass reads the window's messages: else a close, the end of
        // the session and the keys that would let the loop go on never
        // arrive.
        if (loopState == before) loopState = LoopState::Done;
        break;
      }
      case StepMode::Stopped:
        platform::clock::wait_ms(static_cast<uint32_t>(std::max(frameTimeMs, 0)));
        loopState = LoopState::Done;
        break;
      case StepMode::StepOnce:
        stepMode = StepMode::Stopped;
        UpdateApp();
        UpdateFraction(1.0f);
        DrawFrame();
        break;
    }
  }

  // A single step counts as an update too, so that a modal loop waiting
  // for one sees it.
  *updated = updateCount != updatesBefore;
  --pumpDepth;
  return true;
}

void KovraAppBase::WaitForMessages(uint32_t ms) { platform::wait_message(ms); }

void KovraAppBase::DispatchWindowMessages() {
  // A second instance's "already running" notice arrives outside the
  // window system; turn it into the window message the procedure handles.
  PostInstanceNotifications();
  platform::Message message;
  while (!isShutDown && platform::peek_message(message)) {
    // Messages come to the window's procedure, else to the application
    // that owns the window; a window without either gets the system's
    // handling.
    auto* owner =
        message.window ? static_cast<KovraAppBase*>(message.window->user_data()) : nullptr;
    const platform::WindowProcedure procedure =
        message.window != nullptr ? message.window->procedure() : nullptr;
    if (procedure != nullptr) {
      procedure(message.window, message.message, message.wparam, message.lparam);
    } else if (owner != nullptr) {
      owner->WindowProc(message.window, message.message, message.wparam, message.lparam);
    } else {
      platform::default_window_proc(message.window, message.message, message.wparam,
                                    message.lparam);
    }
  }
}

bool KovraAppBase::ProcessTick(bool allowSleep) {
  if (shutdownRequested) Shutdown();
  const TickTiming timing = ComputeTickTiming();

  if (FastForwardDemo(timing)) return true;
  if (!demoPaused && updateMultiplier > 0.0 && !RunTimedStep(timing, allowSleep)) return false;

  DeleteExpiredObjects();
  return true;
}

KovraAppBase::TickTiming KovraAppBase::ComputeTickTiming() const {
  // A refresh rate or step length below 1 would make the period infinite
  // and the fractional catch-up endless; such values fall back to the
  // plain fixed step.
  TickTiming timing;
  timing.stepMs = std::max(frameTimeMs, 1);
  const bool refreshUsable = syncToRefresh && refreshRate > 0;
  timing.refreshTiming = !playingDemo && refreshUsable && !lastDrawSkipped && !vsyncBroken &&
                         (!isWindowed || waitForVSync);
  if (refreshUsable) {
    timing.period = 1000.0 / refreshRate / updateMultiplier;
    timing.increment =
        static_cast<float>(1000.0 / (static_cast<double>(timing.stepMs) * refreshRate));
  } else {
    timing.period = timing.stepMs / updateMultiplier;
    timing.increment = 1.0f;
  }
  return timing;
}

bool KovraAppBase::FastForwardingDemo() const {
  return playingDemo && (updateCount < demoJumpTarget || demoRunToEnd);
}

// Demo fast-forward: run updates without waiting or drawing until the jump
// target, redrawing once a second so that the player sees progress. True
// when the pass ends here.
bool KovraAppBase::FastForwardDemo(const TickTiming& timing) {
  if (FastForwardingDemo()) {
    if (!mutedForFastForward && !demoSingleStep) {
      mutedForFastForward = true;
      Mute(true);
    }
    if (!fastForwardStarted) {
      fastForwardStarted = true;
      lastFastForwardDraw = Now();
    }
    while (FastForwardingDemo() && !isShutDown) {
      ClearUpdateBacklog();
      const int before = updateCount;
      // The input due now goes first, or the update it holds back never runs.
      ProcessDemoInput();
      if (UpdateApp()) RunStepsOfFraction(timing.increment);
      if (updateCount == before) {
        // No progress: back to the pump (a close, the player's keys), and
        // when the recording has run out there is nothing left to catch up.
        if (DemoPlaybackExhausted()) {
          demoRunToEnd = false;
          demoJumpTarget = updateCount;
        }
        return true;
      }
      const uint32_t now = Now();
      if (TicksBetween(lastFastForwardDraw, now) >= 1000 || demoSingleStep) {
        demoSingleStep = false;
        lastFastForwardDraw = now;
        DrawFrame();
        return true;
      }
    }
  }
  if (!FastForwardingDemo() && mutedForFastForward) {
    mutedForFastForward = false;
    if (soundManager != nullptr) soundManager->StopAllSounds();
    Unmute(true);
  }
  return false;
}

// The fixed-step timing proper: an update, the settling after one, or else
// a draw or a wait for the next step; then the loading thread's share.
// False when it had to sleep but may not.
bool KovraAppBase::RunTimedStep(const TickTiming& timing, bool allowSleep) {
  const uint32_t now = Now();
  uint32_t slept = 0;
  if (!timing.refreshTiming) AccumulateElapsedTime();

  bool handled = false;
  if (loopState == LoopState::ReadyToUpdate) {
    handled = TryTimedUpdate(timing, now);
  } else if (loopState == LoopState::Updated) {
    SettleUpdate(timing);
    handled = true;
  }
  if (!handled && !DrawOrWait(timing, allowSleep, slept)) return false;
  return !yieldToLoader || YieldToLoader(now, slept, allowSleep);
}

// Updates once when a step is due, unless the updates since the last draw
// call for a draw first. True when it updated.
bool KovraAppBase::TryTimedUpdate(const TickTiming& timing, uint32_t now) {
  ++updatesSinceDraw;
  const int drawEvery = WholeMs(std::ceil(updateMultiplier * 10.0));
  if (updatesSinceDraw >= drawEvery && loadingComplete) return false;
  if (!UpdateIsDue(timing)) return false;
  CheckRefreshPacing(timing, now);
  if (UpdateApp()) loopState = LoopState::Updated;
  updatePendingDraw = true;
  return true;
}

bool KovraAppBase::UpdateIsDue(const TickTiming& timing) const {
  if (timing.refreshTiming)
    return !updatePendingDraw || WholeMs(timing.period * 0.75) <= drawAccumulator;
  return timing.period <= drawAccumulator;
}

// Refresh-driven steps that come much faster than real time mean the
// present does not wait for the refresh: three such windows in a row turn
// refresh timing off for good.
void KovraAppBase::CheckRefreshPacing(const TickTiming& timing, uint32_t now) {
  if (playingDemo || updateMultiplier != 1.0) return;
  ++vsyncCheckUpdates;
  if (vsyncCheckUpdates < (timing.stepMs + 999) / timing.stepMs) return;
  if (TicksBetween(vsyncCheckTime, now) <= 800) {
    if (++vsyncFastCount >= 3) vsyncBroken = true;
  } else {
    vsyncFastCount = 0;
  }
  vsyncCheckTime = now;
  vsyncCheckUpdates = 0;
}

// The pass after an update: the steps its fraction made up, then the
// period is taken off the accumulated time.
void KovraAppBase::SettleUpdate(const TickTiming& timing) {
  loopState = LoopState::Done;
  updatesSinceDraw += RunStepsOfFraction(timing.increment);
  if (timing.refreshTiming) {
    drawAccumulator = std::max(drawAccumulator - timing.period - static_cast<double>(0.2f), 0.0);
  } else {
    drawAccumulator -= timing.period;
  }
}

// Adds one period's part of a step to the fraction (one step is already
// done), runs the whole steps it has made up and hands what is left to the
// widgets. Returns the number of steps it tried.
int KovraAppBase::RunStepsOfFraction(float increment) {
  int tried = 0;
  updateFraction += increment;
  updateFraction -= 1.0;
  DeleteExpiredObjects();
  while (updateFraction >= 1.0) {
    ++tried;
    ProcessDemoInput();
    if (!UpdateApp()) break;
    DeleteExpiredObjects();
    updateFraction -= 1.0;
  }
  UpdateFraction(increment);
  DeleteExpiredObjects();
  return tried;
}

// Nothing to update in this pass: show the update not shown yet, or wait
// for the next step. False when it would sleep but may not.
bool KovraAppBase::DrawOrWait(const TickTiming& timing, bool allowSleep, uint32_t& slept) {
  loopState = LoopState::Done;
  updatesSinceDraw = 0;
  if (updatePendingDraw) {
    DrawFrame();
    return true;
  }
  const double left = timing.period - drawAccumulator;
  if (left <= 0.0) return true;
  // The clock counts whole milliseconds: a part of one left (a period of a
  // 60 Hz display is 16.67 ms) waits a whole one, where rounding down would
  // spin the loop until the clock's next tick.
  const int wait = WholeMs(std::ceil(left));
  if (!allowSleep) {
    idleWaitMs = static_cast<uint32_t>(wait);
    return false;
  }
  ++sleepCount;
  platform::clock::wait_ms(static_cast<uint32_t>(wait));
  slept += static_cast<uint32_t>(wait);
  return true;
}

// While the loading thread runs, the loop sleeps twice the time it was
// busy in this pass, at most 250 ms. False when it would sleep but may not.
bool KovraAppBase::YieldToLoader(uint32_t start, uint32_t slept, bool allowSleep) {
  const int busy = TicksBetween(start, Now()) - static_cast<int>(slept);
  const int extra = std::min(2 * busy - static_cast<int>(slept), 250);
  if (extra < 0) return true;
  if (!allowSleep) {
    idleWaitMs = static_cast<uint32_t>(extra);
    return false;
  }
  platform::clock::wait_ms(static_cast<uint32_t>(extra));
  return true;
}

void KovraAppBase::AccumulateElapsedTime() {
  const uint32_t t = Now();
  if (lastAccumulateTime != 0) {
    drawAccumulator =
        std::min(drawAccumulator + static_cast<double>(t - lastAccumulateTime), 200.0);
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
    if (loadingFinished && !loadingComplete) {
      // Recorded first: what the completion handler reads through the demo
      // follows it in the stream.
      RecordDemoLoadingDone();
      takeOverLoading();
    }
    UpdateOnce();
  }
  return true;
}

void KovraAppBase::UpdateOnce() {
  ++updateCount;
  if (!isMinimized && widgetManager != nullptr) widgetManager->UpdateFrame();
  if (musicInterface != nullptr) musicInterface->Update();
  PurgeUnusedSharedImages();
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

  RefreshStatisticsOverlays();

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
  DrawStatisticsOverlays();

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
