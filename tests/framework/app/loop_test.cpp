// The main loop's fixed-step timing under a fake clock: bounded catch-up
// after a stall, the forced draws, sleeping only where allowed, the speed
// factor, deferred deletes across nested pumps, the refresh pacing check and
// the paced draw.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app_test_support.h"
#include "framework/app/KovraAppLoop.h"
#include "loop_fakes.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace {

using Kovra::LoopState;
using Kovra::StepMode;
using loop_test::FakeClock;
using loop_test::LoopApp;
using loop_test::ProbeWidget;

// Updates and presents of the log as "9U P 2U P": runs of updates and the
// presents between them.
std::string Pattern(const std::vector<std::string>& log) {
  std::string out;
  int updates = 0;
  auto add = [&out](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
  for (const std::string& entry : log) {
    if (entry == "update") {
      ++updates;
    } else if (entry == "present") {
      if (updates > 0) add(std::to_string(updates) + "U");
      updates = 0;
      add("P");
    }
  }
  if (updates > 0) add(std::to_string(updates) + "U");
  return out;
}

class LoopTest : public ::testing::Test {
 protected:
  LoopTest() { platform::clear_messages(); }
  ~LoopTest() override { platform::clear_messages(); }

  // Runs `passes` pump passes; returns how many reported an update, and
  // checks that no pass ran more than one.
  int Pump(int passes) {
    int updatedPasses = 0;
    for (int i = 0; i < passes; ++i) {
      const int before = app.updateCount;
      bool updated = false;
      EXPECT_TRUE(app.PumpMessagesOnce(&updated));
      EXPECT_LE(app.updateCount - before, 1) << "pass " << i;
      EXPECT_EQ(updated, app.updateCount != before);
      updatedPasses += updated ? 1 : 0;
    }
    return updatedPasses;
  }

  // Brings the loop to rest: the construction's pending frame shown and
  // nothing accumulated.
  void Settle() {
    app.ClearUpdateBacklog();
    Pump(10);
    ASSERT_EQ(Pattern(app.log), "P");
    app.log.clear();
  }

  app_test::AppEnvironment env;
  FakeClock clock;
  LoopApp app;
};

struct StallCase {
  const char* name;
  uint32_t stallMs;
  bool loadingTakenOver;
  double multiplier;
  const char* pattern;
};

class StallTest : public LoopTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StallTest, CatchUpIsBoundedThenDraws) {
  const StallCase& c = GetParam();
  app.loadingComplete = c.loadingTakenOver;
  app.updateMultiplier = c.multiplier;
  Settle();

  clock.advance_ms(c.stallMs);
  Pump(400);
  EXPECT_EQ(Pattern(app.log), c.pattern);
  // Nothing more is due: further passes neither update nor draw, and they
  // never sleep (the pump asks the tick not to).
  const size_t logged = app.log.size();
  EXPECT_EQ(Pump(50), 0);
  EXPECT_EQ(app.log.size(), logged);
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_EQ(app.sleepCount, 0);
}

// 200 ms of backlog at most: 20 steps of 10 ms, 40 of 5 ms at double
// speed. Once loading is taken over a draw is forced every ceil(10 x speed)
// passes so that the screen still refreshes during the catch-up.
INSTANTIATE_TEST_SUITE_P(
    Loop, StallTest,
    ::testing::Values(StallCase{"stall200", 200, false, 1.0, "20U P"},
                      StallCase{"stall1000IsCapped", 1000, false, 1.0, "20U P"},
                      StallCase{"stall45", 45, false, 1.0, "4U P"},
                      StallCase{"forcedDraws", 200, true, 1.0, "9U P 9U P 2U P"},
                      StallCase{"doubleSpeed", 200, true, 2.0, "19U P 19U P 2U P"}),
    [](const auto& info) { return std::string(info.param.name); });

// Between steps the pump rests until the next one is due, unless a frame
// waits to be shown or queued input waits to be taken.
TEST_F(LoopTest, ThePumpRestsUntilTheNextStepWhenNothingIsToDo) {
  Settle();
  app.messageWaits.clear();
  clock.advance_ms(3);
  Pump(2);  // the messages, then the tick that finds nothing due
  EXPECT_EQ(app.messageWaits, std::vector<uint32_t>{7});
  EXPECT_EQ(Pattern(app.log), "");

  // A step due: it updates and draws without resting in between.
  app.messageWaits.clear();
  clock.advance_ms(7);
  // The update, its settling, the draw, each after the messages; then the
  // rest until the step after.
  EXPECT_EQ(Pump(7), 1);
  EXPECT_EQ(Pattern(app.log), "1U P");
  EXPECT_EQ(app.messageWaits, std::vector<uint32_t>{10});

  // Queued input still waiting: no rest before it is taken.
  app.messageWaits.clear();
  app.queuedMessages.push_back(Kovra::QueuedMessage{});
  clock.advance_ms(2);
  app.loopState = LoopState::ReadyToUpdate;
  bool updated = false;
  ASSERT_TRUE(app.PumpMessagesOnce(&updated));
  EXPECT_TRUE(app.messageWaits.empty());
  app.queuedMessages.clear();
}

TEST_F(LoopTest, ZeroSpeedOrPausedDemoOnlyDeletesExpiredWidgets) {
  struct Case {
    const char* name;
    double multiplier;
    bool paused;
  };
  for (const Case& c : {Case{"zero speed", 0.0, false}, Case{"negative speed", -1.0, false},
                        Case{"paused demo", 1.0, true}}) {
    SCOPED_TRACE(c.name);
    app.updateMultiplier = c.multiplier;
    app.demoPaused = c.paused;
    app.loopState = LoopState::ReadyToUpdate;
    app.ClearUpdateBacklog();
    const uint32_t lastAccumulate = app.lastAccumulateTime;
    clock.advance_ms(500);
    app.log.clear();
    std::vector<std::string> deleted;
    app.DeferDelete(new ProbeWidget(&deleted, "w"));

    for (bool allowSleep : {false, true}) EXPECT_TRUE(app.ProcessTick(allowSleep));
    EXPECT_EQ(deleted, std::vector<std::string>{"w"});
    EXPECT_TRUE(app.log.empty());
    EXPECT_EQ(app.loopState, LoopState::ReadyToUpdate);
    EXPECT_EQ(app.lastAccumulateTime, lastAccumulate);
    EXPECT_EQ(app.drawAccumulator, 0.0);
    EXPECT_TRUE(clock.waits.empty());
  }
}

// Each case puts the loop in one spot of the tick and says whether the tick
// would sleep there, and for how long.
struct SleepCase {
  const char* name;
  LoopState loopState;
  bool pendingDraw;
  uint32_t elapsedMs;  // time accumulated before the tick
  bool yieldToLoader;
  uint32_t updateCostMs;  // time an update takes
  bool sleeps;
  uint32_t sleepMs;
  uint32_t advanceMs;  // all the time the sleeping tick takes
};

class SleepTest : public LoopTest, public ::testing::WithParamInterface<SleepCase> {
 protected:
  void Arrange(const SleepCase& c) {
    app.loopState = c.loopState;
    app.updatePendingDraw = c.pendingDraw;
    app.yieldToLoader = c.yieldToLoader;
    const uint32_t cost = c.updateCostMs;
    app.recorder->onUpdate = [this, cost] { clock.advance_ms(cost); };
    app.ClearUpdateBacklog();
    clock.advance_ms(c.elapsedMs);
    app.log.clear();
    clock.waits.clear();
    app.idleWaitMs = 0;
  }
};

TEST_P(SleepTest, FalseExactlyWhenItWouldSleep) {
  const SleepCase& c = GetParam();

  Arrange(c);
  const uint32_t before = clock.ms();
  const int sleepsBefore = app.sleepCount;
  EXPECT_EQ(app.ProcessTick(false), !c.sleeps);
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_EQ(app.sleepCount, sleepsBefore);
  // What it would have slept is what the pump then waits for messages.
  EXPECT_EQ(app.idleWaitMs, c.sleeps ? c.sleepMs : 0u);
  EXPECT_EQ(clock.ms(), before + (c.advanceMs - c.sleepMs));

  Arrange(c);
  const uint32_t start = clock.ms();
  EXPECT_TRUE(app.ProcessTick(true));
  if (c.sleeps) {
    ASSERT_EQ(clock.waits.size(), 1u);
    EXPECT_EQ(clock.waits[0], c.sleepMs);
  } else {
    EXPECT_TRUE(clock.waits.empty());
  }
  EXPECT_EQ(clock.ms() - start, c.advanceMs) << "started at " << before;
}

INSTANTIATE_TEST_SUITE_P(
    Loop, SleepTest,
    ::testing::Values(
        // Nothing due and nothing to show: sleep the rest of the step.
        SleepCase{"waitForStep", LoopState::ReadyToUpdate, false, 3, false, 0, true, 7, 7},
        // Nothing due but an update not shown yet: draw instead of sleeping.
        SleepCase{"drawInstead", LoopState::ReadyToUpdate, true, 3, false, 0, false, 0, 0},
        // A step is due: update, no sleep.
        SleepCase{"updateDue", LoopState::ReadyToUpdate, false, 10, false, 0, false, 0, 0},
        // The settling pass after an update never sleeps on its own.
        SleepCase{"settle", LoopState::Updated, false, 0, false, 0, false, 0, 0},
        // With the loading thread running the loop sleeps twice the time it
        // was busy: an update of 4 ms gives 8 ms to the loader.
        SleepCase{"yieldAfterUpdate", LoopState::ReadyToUpdate, false, 10, true, 4, true, 8, 12},
        // Even a zero-length yield counts as a sleep.
        SleepCase{"yieldSettle", LoopState::Updated, false, 0, true, 0, true, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A windowed program on a 60 Hz display steps by its periods of 16.67 ms
// without refresh timing. With 16 ms gone, the third of a millisecond left
// waits a whole one; the pump never spins through passes that neither
// update, draw nor wait.
TEST_F(LoopTest, APartOfAMillisecondLeftWaitsAWholeOne) {
  app.syncToRefresh = true;
  app.refreshRate = 60;
  app.isWindowed = true;
  app.waitForVSync = false;
  app.loopState = LoopState::ReadyToUpdate;
  app.updatePendingDraw = false;
  app.ClearUpdateBacklog();
  clock.advance_ms(16);
  app.log.clear();
  app.idleWaitMs = 0;
  EXPECT_FALSE(app.ProcessTick(false));
  EXPECT_EQ(app.idleWaitMs, 1u);
  EXPECT_TRUE(app.log.empty());

  app.loopState = LoopState::ReadyToUpdate;
  EXPECT_TRUE(app.ProcessTick(true));
  EXPECT_EQ(clock.waits, std::vector<uint32_t>{1});
  // The period is then over: the next pass updates.
  app.loopState = LoopState::ReadyToUpdate;
  EXPECT_TRUE(app.ProcessTick(false));
  EXPECT_EQ(Pattern(app.log), "1U");
}

TEST_F(LoopTest, YieldToLoaderIsAtMost250Ms) {
  app.loopState = LoopState::ReadyToUpdate;
  app.yieldToLoader = true;
  app.recorder->onUpdate = [this] { clock.advance_ms(400); };
  app.ClearUpdateBacklog();
  clock.advance_ms(10);
  EXPECT_TRUE(app.ProcessTick(true));
  EXPECT_EQ(clock.waits, std::vector<uint32_t>{250});
}

TEST_F(LoopTest, DeferredDeletesSurviveDeeperPasses) {
  struct Case {
    int deferDepth;
    int deleteDepth;
    bool deleted;
  };
  for (const Case& c : {Case{2, 3, false}, Case{2, 2, true}, Case{2, 1, true}, Case{1, 2, false},
                        Case{0, 0, true}}) {
    SCOPED_TRACE("deferred at " + std::to_string(c.deferDepth) + ", expired at " +
                 std::to_string(c.deleteDepth));
    std::vector<std::string> deleted;
    app.pumpDepth = c.deferDepth;
    app.DeferDelete(new ProbeWidget(&deleted, "w"));
    app.pumpDepth = c.deleteDepth;
    app.DeleteExpiredObjects();
    EXPECT_EQ(deleted.size(), c.deleted ? 1u : 0u);
    app.pumpDepth = 0;
    app.DeleteExpiredObjects();
    EXPECT_EQ(deleted.size(), 1u);
  }
}

TEST_F(LoopTest, WidgetDeferredTwiceIsDeletedOnceAfterTheOuterPass) {
  std::vector<std::string> deleted;
  auto* widget = new ProbeWidget(&deleted, "w");
  app.pumpDepth = 3;
  app.DeferDelete(widget);
  app.pumpDepth = 2;
  app.DeferDelete(widget);
  app.DeferDelete(widget);
  EXPECT_EQ(app.deferredDeletes.size(), 1u);
  app.pumpDepth = 3;
  app.DeleteExpiredObjects();
  EXPECT_TRUE(deleted.empty());
  app.pumpDepth = 2;
  app.DeleteExpiredObjects();
  EXPECT_EQ(deleted, std::vector<std::string>{"w"});
  EXPECT_TRUE(app.deferredDeletes.empty());
}

TEST_F(LoopTest, WidgetDeferredInAnUpdateOutlivesTheModalLoopItRuns) {
  Settle();
  std::vector<std::string> deleted;
  std::vector<std::string> seenInside;
  bool nested = false;
  app.recorder->onUpdate = [&] {
    if (nested) return;
    nested = true;
    // A modal loop run from inside an update, as a dialog would: the widget
    // deferred by the outer pass must survive every inner pass.
    app.DeferDelete(new ProbeWidget(&deleted, "outer"));
    EXPECT_TRUE(app.UpdateAppStep());
    EXPECT_TRUE(app.UpdateAppStep());
    seenInside = deleted;
  };
  clock.advance_ms(50);
  bool updated = false;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.PumpMessagesOnce(&updated));
  EXPECT_TRUE(nested);
  EXPECT_TRUE(seenInside.empty());
  EXPECT_EQ(deleted, std::vector<std::string>{"outer"});
  EXPECT_EQ(app.pumpDepth, 0);
}

TEST_F(LoopTest, ExitNestedLoopsEndsModalLoopsOnceAndMainLoopRunsUntilShutdown) {
  app.exitNestedLoops = true;
  bool updated = true;
  EXPECT_FALSE(app.PumpMessagesOnce(&updated));
  EXPECT_FALSE(updated);
  EXPECT_FALSE(app.UpdateAppStep());
  EXPECT_EQ(app.pumpDepth, 0);

  // The main loop clears the flag and goes on; time runs by itself here.
  clock.autoAdvanceNs = 100'000;
  app.recorder->onUpdate = [this] {
    if (app.updateCount == 25) app.Shutdown();
  };
  app.RunMainLoop();
  EXPECT_EQ(app.updateCount, 25);
  EXPECT_TRUE(app.isShutDown);
  EXPECT_EQ(app.Count("Shutdown"), 1);
  clock.autoAdvanceNs = 0;
}

TEST_F(LoopTest, ShutdownRequestedFromAnotherThreadRunsAtTheNextTick) {
  app.primaryThreadId = Kovra::KovraAppBase::CurrentThreadId();
  std::thread worker([this] { app.Shutdown(); });
  worker.join();
  EXPECT_TRUE(app.shutdownRequested);
  EXPECT_FALSE(app.isShutDown);
  app.ProcessTick(false);
  EXPECT_TRUE(app.isShutDown);
}

TEST_F(LoopTest, SingleStepRunsOneUpdateAndDrawThenWaitsFrameByFrame) {
  Settle();
  app.stepMode = StepMode::StepOnce;
  app.loopState = LoopState::ReadyToUpdate;
  clock.advance_ms(200);
  Pump(1);
  EXPECT_EQ(Pattern(app.log), "1U P");
  EXPECT_EQ(app.stepMode, StepMode::Stopped);
  for (int i = 0; i < 3; ++i) {
    app.loopState = LoopState::ReadyToUpdate;
    Pump(1);
  }
  EXPECT_EQ(Pattern(app.log), "1U P");
  EXPECT_EQ(clock.waits, (std::vector<uint32_t>{10, 10, 10}));
}

// The pacing check, run once per 100 ready updates at 10 ms steps.
class PacingTest : public LoopTest {
 protected:
  PacingTest() {
    app.syncToRefresh = true;
    app.refreshRate = 100;
    app.isWindowed = false;  // full screen: refresh timing in use
  }

  // 100 updates spread over `ms` milliseconds.
  void Window(uint32_t ms) {
    for (int i = 0; i < 100; ++i) {
      app.loopState = LoopState::ReadyToUpdate;
      app.updatePendingDraw = false;
      clock.advance_ns(ms * 1'000'000ull / 100);
      app.ProcessTick(true);
    }
  }
};

TEST_F(PacingTest, ThreeFastWindowsInARowMarkRefreshTimingBroken) {
  Window(5000);  // the first window only starts the measurement
  EXPECT_EQ(app.vsyncFastCount, 0);
  Window(700);
  Window(800);
  EXPECT_EQ(app.vsyncFastCount, 2);
  EXPECT_FALSE(app.vsyncBroken);
  Window(900);  // a slow window starts the count again
  EXPECT_EQ(app.vsyncFastCount, 0);
  Window(600);
  Window(600);
  EXPECT_FALSE(app.vsyncBroken);
  Window(600);
  EXPECT_TRUE(app.vsyncBroken);
  // Broken stays broken.
  Window(5000);
  EXPECT_TRUE(app.vsyncBroken);
}

TEST_F(PacingTest, NotCheckedAtOtherSpeedsOrInDemos) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "speed 2" : "demo");
    app.updateMultiplier = variant == 0 ? 2.0 : 1.0;
    app.playingDemo = variant == 1;
    app.demoLastUpdate = -1;  // no recorded command due
    for (int i = 0; i < 5; ++i) Window(100);
    EXPECT_EQ(app.vsyncCheckUpdates, 0);
    EXPECT_FALSE(app.vsyncBroken);
  }
}

// Draw pacing.
class DrawTest : public LoopTest {};

TEST_F(DrawTest, UnchangedScreenIsPresentedOncePerSecond) {
  app.recorder->drawsSomething = false;
  app.lastPresentTime = clock.ms();
  clock.advance_ms(999);
  EXPECT_FALSE(app.DrawFrame());
  EXPECT_TRUE(app.lastDrawSkipped);
  EXPECT_FALSE(app.updatePendingDraw);
  EXPECT_EQ(app.Count("present"), 0);

  app.forceRedraw = true;
  EXPECT_TRUE(app.DrawFrame());
  EXPECT_FALSE(app.forceRedraw);
  EXPECT_EQ(app.Count("present"), 1);

  clock.advance_ms(1000);
  EXPECT_TRUE(app.DrawFrame());
  EXPECT_FALSE(app.lastDrawSkipped);
  EXPECT_EQ(app.Count("present"), 2);
  EXPECT_EQ(app.drawCount, 2);
}

TEST_F(DrawTest, LoadingThreadSpacesDrawsAtLeast50MsApart) {
  app.loadingStarted = true;
  const uint32_t start = clock.ms();
  app.nextDrawTime = start;
  // Drawing takes 5 ms.
  struct SlowPresent : loop_test::RecordingWidgetManager {
    using RecordingWidgetManager::RecordingWidgetManager;
    bool DrawScreen() override {
      platform::clock::wait_ms(5);
      return true;
    }
  };
  auto* slow = new SlowPresent(&app, &app.log);
  delete app.widgetManager;
  app.widgetManager = slow;
  app.recorder = slow;

  EXPECT_TRUE(app.DrawFrame());
  EXPECT_EQ(app.nextDrawTime.load(), start + 50);
  // Too early for the next one.
  clock.advance_ms(20);
  EXPECT_FALSE(app.DrawFrame());
  EXPECT_EQ(app.Count("present"), 1);
  // A long wait does not let the schedule lag behind the clock.
  clock.advance_ms(1000);
  EXPECT_TRUE(app.DrawFrame());
  EXPECT_EQ(app.nextDrawTime.load(), clock.ms());

  app.loadingFinished = true;
  clock.advance_ms(1);
  EXPECT_TRUE(app.DrawFrame());
  EXPECT_EQ(app.nextDrawTime.load(), clock.ms());
}

TEST_F(DrawTest, LostDisplayOnlyRetriesThePresent) {
  app.displayLost = true;
  EXPECT_FALSE(app.DrawFrame());
  EXPECT_EQ(app.Count("present"), 1);
  EXPECT_EQ(app.recorder->drawScreenCalls, 0);
  EXPECT_EQ(app.drawCount, 0);
  EXPECT_TRUE(app.lastDrawSkipped);
}

class FakeScreenSaver : public Kovra::ScreenSaverSystem {
 public:
  FakeScreenSaver() { Kovra::SetScreenSaverSystem(this); }
  ~FakeScreenSaver() override { Kovra::SetScreenSaverSystem(nullptr); }
  int TimeoutSeconds() override { return timeoutSeconds; }
  bool IsEnabled() override { return enabled; }
  bool LastInputTime(uint32_t* tick) override {
    *tick = lastInput;
    return offersLastInput;
  }
  bool IsRunning() override { return running; }

  int timeoutSeconds = 62;  // 60 s after the 2 s margin
  bool enabled = true;
  bool offersLastInput = true;
  uint32_t lastInput = 0;
  bool running = false;
};

TEST_F(DrawTest, IdleWindowPausesUpdatesAndDrawsForTheScreenSaver) {
  FakeScreenSaver saver;
  saver.lastInput = clock.ms();
  clock.advance_ms(60'001);
  app.lastScreenSaverQuery = clock.ms() - 10'001;
  EXPECT_FALSE(app.DrawFrame());
  EXPECT_TRUE(app.screenSaverPause);
  EXPECT_EQ(app.screenSaverTimeoutMs, 60'000u);
  EXPECT_FALSE(app.UpdateApp());
  EXPECT_EQ(app.Count("present"), 0);

  // Still running: the pause holds whatever the idle time.
  saver.running = true;
  saver.lastInput = clock.ms() + 1;
  clock.advance_ms(1001);
  EXPECT_FALSE(app.DrawFrame());
  EXPECT_TRUE(app.screenSaverPause);

  // Input again: the pause ends and everything is redrawn.
  saver.running = false;
  saver.lastInput = clock.ms();
  clock.advance_ms(1001);
  EXPECT_TRUE(app.DrawFrame());
  EXPECT_FALSE(app.screenSaverPause);
  EXPECT_EQ(app.Count("MarkAllDirty"), 1);
  EXPECT_TRUE(app.UpdateApp());
}

TEST_F(DrawTest, ScreenSaverPauseNeverStartsWhenDisabledOrFullScreen) {
  // By default the system reports the screen saver off.
  clock.advance_ms(10'000'000);
  app.lastInputTime = 0;
  EXPECT_TRUE(app.DrawFrame());
  EXPECT_FALSE(app.screenSaverPause);

  FakeScreenSaver saver;
  app.isWindowed = false;
  clock.advance_ms(20'000);
  EXPECT_TRUE(app.DrawFrame());
  EXPECT_FALSE(app.screenSaverPause);
}

TEST_F(LoopTest, LoadingCompletionIsTakenOverByTheNextUpdate) {
  struct Hooked : LoopApp {
    void OnLoadingThreadCompleted() override { log.push_back("completed"); }
  };
  Hooked hooked;
  hooked.yieldToLoader = true;
  EXPECT_TRUE(hooked.UpdateApp());
  EXPECT_EQ(hooked.Count("completed"), 0);
  hooked.loadingFinished = true;
  EXPECT_TRUE(hooked.UpdateApp());
  EXPECT_TRUE(hooked.UpdateApp());
  EXPECT_EQ(hooked.Count("completed"), 1);
  EXPECT_TRUE(hooked.loadingComplete);
  EXPECT_FALSE(hooked.yieldToLoader);
  EXPECT_EQ(hooked.updateCount, 3);
}

TEST_F(LoopTest, DemoUpdatesWaitForTheRecordedLoadingAndCommands) {
  app.playingDemo = true;
  app.demoLastUpdate = 5;
  app.demoLoadingDone = true;
  // Loading was done at this point of the recording but is still running
  // here: the game must not run ahead of its loading thread.
  EXPECT_FALSE(app.UpdateApp());
  EXPECT_FALSE(app.UpdateApp());
  EXPECT_EQ(app.updateCount, 0);
  app.loadingFinished = true;
  EXPECT_TRUE(app.UpdateApp());
  EXPECT_TRUE(app.loadingComplete);
  EXPECT_EQ(app.updateCount, 1);
  app.updateCount = 5;  // the next recorded command is due now
  EXPECT_FALSE(app.UpdateApp());
  EXPECT_EQ(app.updateCount, 5);
}

TEST_F(LoopTest, DemoJumpRunsUpdatesMutedAndRedrawsOncePerSecond) {
  app.playingDemo = true;
  app.demoLastUpdate = 1'000'000;
  app.demoJumpTarget = 30;
  app.recorder->onUpdate = [this] { clock.advance_ms(100); };
  EXPECT_TRUE(app.ProcessTick(false));
  // Ten updates of 100 ms, then the redraw of the second that passed.
  EXPECT_EQ(Pattern(app.log), "10U P");
  EXPECT_EQ(app.Count("Mute auto"), 1);
  EXPECT_TRUE(app.mutedForFastForward);
  EXPECT_TRUE(app.ProcessTick(false));
  EXPECT_TRUE(app.ProcessTick(false));
  EXPECT_EQ(app.updateCount, 30);
  EXPECT_TRUE(app.ProcessTick(false));
  EXPECT_FALSE(app.mutedForFastForward);
  EXPECT_EQ(app.Count("Unmute auto"), 1);
  EXPECT_EQ(app.Count("Mute auto"), 1);
}

TEST(PlatformWait, ManualClockStepsInsteadOfSleeping) {
  platform::clock::ManualClock manual(1'000'000'000ull);
  platform::clock::set_source(&manual);
  platform::clock::wait_ms(250);
  EXPECT_EQ(platform::clock::now_ns(), 1'250'000'000ull);
  platform::clock::set_source(nullptr);
}

}  // namespace
