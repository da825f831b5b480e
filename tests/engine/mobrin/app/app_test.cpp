// The engine's application layer with a fake clock and the headless window:
// the step from the configuration, the engine tick (fixed and variable
// steps, the backlog cut, the inactive sleep, shutting down), the window
// procedure (what is queued, hover, the overlay keys, the close rules) and
// the fit of the window into the work area.
#include "halvo/mobrin/app/App.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/app_test_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/mobrin/gui/VisualHolders.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "platform/clock.h"
#include "platform/fake_window.h"
#include "platform/fs.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

using halvo::mobrin::App;
using namespace platform::win;
using platform::InputEvent;
namespace sc = platform::scancode;

// Counts the engine steps (each step's calculate ends in on_calculate).
class CountingScreenSystem : public halvo::mobrin::ScreenSystem {
 public:
  using ScreenSystem::ScreenSystem;
  void on_calculate() override { ++steps; }
  int steps = 0;
};

// A clock that moves only when told to, and logs every wait.
class LoggingClock : public platform::clock::ManualClock {
 public:
  // While `drift` is set every reading moves the clock on by that much, so
  // the framework's loop, which waits for time to pass, always gets on.
  uint64_t now_ns() override {
    if (drift_ns != 0) advance_ns(drift_ns);
    return ManualClock::now_ns();
  }
  void wait_ms(uint32_t ms) override {
    log->push_back("wait " + std::to_string(ms));
    ManualClock::wait_ms(ms);
  }
  std::vector<std::string>* log = nullptr;
  uint64_t drift_ns = 0;
};

class TestApp : public App {
 public:
  bool should_shutdown() override {
    return shutdown_when_empty && system != nullptr && system->is_empty();
  }
  halvo::mobrin::ScreenSystem* init_screen_system() override {
    system = std::make_unique<CountingScreenSystem>(widgetManager, resource_manager());
    return system.get();
  }
  bool can_close() override {
    ++close_asks;
    return close_answer;
  }
  bool UpdateApp() override {
    log.push_back("update");
    return App::UpdateApp();
  }

  std::unique_ptr<CountingScreenSystem> system;
  bool shutdown_when_empty = false;
  bool close_answer = true;
  int close_asks = 0;
  std::vector<std::string> log;
};

class AppTest : public ::testing::Test {
 protected:
  // One world for the whole program: the configuration's paths are fixed
  // for the life of the process on first use.
  static void SetUpTestSuite() { shared_env = new app_test::AppEnvironment; }
  static void TearDownTestSuite() {
    delete shared_env;
    shared_env = nullptr;
  }

  void SetUp() override {
    platform::clear_messages();
    clock.log = &waits;
    platform::clock::set_source(&clock);
  }

  void TearDown() override {
    app.reset();
    platform::clock::set_source(nullptr);
    platform::set_headless_desktop(nullptr);
    platform::clear_messages();
  }

  // Writes the application configuration beside the program.
  void WriteConfig(const std::string& app_attributes) {
    const std::string folder = env.programFolder() + "/config";
    platform::fs::create_directory(folder);
    std::ofstream(folder + "/config.cfg.xml") << "<root><app " << app_attributes << "/></root>";
    wrote_config_ = true;
  }

  // Every test writes its configuration (an empty one keeps the defaults).
  void Start(const std::string& product) {
    if (!wrote_config_) WriteConfig("");
    app = std::make_unique<TestApp>();
    app->productName = product;
    app->companyName = "TestCompany";
    app->autoStartLoadingThread = false;
    app->Init();
    ASSERT_NE(app->system, nullptr);
    ASSERT_EQ(app->screen_system(), app->system.get());
  }

  platform::FakeWindow& Window() {
    auto* window = dynamic_cast<platform::FakeWindow*>(app->mainWindow.load());
    EXPECT_NE(window, nullptr);
    return *window;
  }

  // Runs one tick and returns the steps it ran.
  int Tick() {
    const int before = app->system->steps;
    app->UpdateApp();
    return app->system->steps - before;
  }

  // Hands every waiting message to the window's procedure, as the loop does.
  std::vector<uint32_t> Dispatch() {
    std::vector<uint32_t> seen;
    platform::Message message;
    while (platform::peek_message(message)) {
      seen.push_back(message.message);
      if (message.window != nullptr && message.window->procedure() != nullptr) {
        message.window->procedure()(message.window, message.message, message.wparam,
                                    message.lparam);
      }
    }
    return seen;
  }

  static inline app_test::AppEnvironment* shared_env = nullptr;
  app_test::AppEnvironment& env = *shared_env;
  std::vector<std::string> waits;
  LoggingClock clock;
  std::unique_ptr<TestApp> app;

 private:
  bool wrote_config_ = false;
};

// ---- the step ------------------------------------------------------------------

TEST(AppStepTest, StepFromTheConfiguredSecondsIsClampedToOneSecond) {
  struct Case {
    double dt;
    uint64_t ms;
  };
  const Case cases[] = {
      {0.032, 32},
      {0.01, 10},
      {0.0, 1},
      {0.0004, 1},
      {-2.0, 1},
      {1.0, 1000},
      {30.0, 1000},
      {1e30, 1000},
      {std::numeric_limits<double>::quiet_NaN(), 1},
      {std::numeric_limits<double>::infinity(), 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(App::step_ms_for(c.dt), c.ms) << c.dt;
  }
}

TEST_F(AppTest, InitTakesTheStepAndModeFromTheConfiguration) {
  WriteConfig("dt=\"0.032\" dt_fixed=\"false\"");
  Start("StepProduct");
  EXPECT_EQ(app->step_ms(), 32u);
  EXPECT_EQ(app->current_step_ms(), 32u);
  EXPECT_FALSE(app->fixed_step());
  // Both layout managers are registered in the process-wide registry.
  ASSERT_NE(halvo::mobrin::property_manager_registry(), nullptr);
  EXPECT_NE(halvo::mobrin::common_property_manager(), nullptr);
  EXPECT_NE(halvo::mobrin::lang_property_manager(), nullptr);
  app.reset();
  EXPECT_EQ(halvo::mobrin::property_manager_registry(), nullptr);
}

// ---- the tick ------------------------------------------------------------------

TEST_F(AppTest, AStallRunsExactlyThreeStepsAndDropsTheRest) {
  WriteConfig("dt=\"0.032\" dt_fixed=\"true\"");
  Start("StallProduct");
  Tick();  // takes up whatever Init's own time was

  clock.advance_ms(1000);
  EXPECT_EQ(Tick(), 3);
  EXPECT_EQ(app->current_step_ms(), 32u);
  // Nothing was left over: a step is due again only after a whole step.
  clock.advance_ms(31);
  EXPECT_EQ(Tick(), 0);
  clock.advance_ms(1);
  EXPECT_EQ(Tick(), 1);
  clock.advance_ms(64);
  EXPECT_EQ(Tick(), 2);
}

TEST_F(AppTest, VariableModeRunsOneStepOfAllTheTime) {
  WriteConfig("dt=\"0.032\" dt_fixed=\"false\"");
  Start("VariableProduct");
  Tick();
  Tick();

  clock.advance_ms(20);
  EXPECT_EQ(Tick(), 0);
  clock.advance_ms(30);
  EXPECT_EQ(Tick(), 1);
  EXPECT_EQ(app->current_step_ms(), 50u);
  clock.advance_ms(1000);
  EXPECT_EQ(Tick(), 1);
  EXPECT_EQ(app->current_step_ms(), 1000u);
}

TEST_F(AppTest, AStepDrainsTheQueuedInput) {
  WriteConfig("dt=\"0.01\"");
  Start("DrainProduct");
  Tick();
  Window().post_message(0x8001, 1, 2);
  Dispatch();
  EXPECT_EQ(app->queued_input_count(), 1u);
  EXPECT_EQ(Tick(), 0);
  EXPECT_EQ(app->queued_input_count(), 1u);  // waits for the next step
  clock.advance_ms(10);
  EXPECT_EQ(Tick(), 1);
  EXPECT_EQ(app->queued_input_count(), 0u);
}

TEST_F(AppTest, AnEmptyStackShutsDownAfterTheTick) {
  Start("EmptyProduct");
  EXPECT_FALSE(app->isShutDown);
  app->shutdown_when_empty = true;
  app->UpdateApp();
  EXPECT_TRUE(app->isShutDown);
}

TEST_F(AppTest, InactiveForFiveSecondsSleepsTenMillisecondsAPass) {
  Start("InactiveProduct");
  clock.log = &app->log;  // waits and updates in one order
  clock.drift_ns = 1000;  // 1 us a reading: far below the 10 ms looked for
  // What the pass logs after its last update: the application's own sleep.
  const auto after_update = [&] {
    // The framework would catch up on every step of the skipped time; only
    // the application's inactivity clock needs it.
    app->ClearUpdateBacklog();
    app->log.clear();
    app->UpdateAppStep();
    std::vector<std::string> tail;
    for (auto it = app->log.rbegin(); it != app->log.rend() && *it != "update"; ++it) {
      tail.insert(tail.begin(), *it);
    }
    return tail;
  };

  app->isActive = false;
  after_update();  // the inactivity stopwatch starts here
  clock.advance_ms(4000);
  EXPECT_EQ(after_update(), std::vector<std::string>{});
  clock.advance_ms(1001);
  EXPECT_EQ(after_update(), std::vector<std::string>{"wait 10"});
  EXPECT_EQ(after_update(), std::vector<std::string>{"wait 10"});

  // Active again: no sleep; inactive again counts from 0.
  app->isActive = true;
  EXPECT_EQ(after_update(), std::vector<std::string>{});
  app->isActive = false;
  EXPECT_EQ(after_update(), std::vector<std::string>{});
  clock.log = &waits;
  clock.drift_ns = 0;
}

// ---- the window procedure ------------------------------------------------------

TEST_F(AppTest, OnlyInputMessagesAreQueued) {
  Start("QueueProduct");
  struct Case {
    uint32_t message;
    bool queued;
  };
  const Case cases[] = {
      {0x200, true},  {0x201, true},  {0x209, true},   {0x20A, true},  {0x20B, true},
      {0x20D, true},  {0x20E, false}, {0x1FF, false},  {0x100, true},  {0x102, true},
      {0x108, true},  {0x109, false}, {0x0FF, false},  {0xA0, true},   {0xA1, false},
      {0x8000, true}, {0xC123, true}, {0x7FFF, false}, {0x2A3, false}, {0x113, false},
  };
  for (const Case& c : cases) {
    const size_t before = app->queued_input_count();
    platform::Window* window = app->mainWindow.load();
    window->procedure()(window, c.message, 0, 0x00140010);
    EXPECT_EQ(app->queued_input_count() - before, c.queued ? 1u : 0u) << std::hex << c.message;
  }
}

TEST_F(AppTest, HoverIsHandledAtOnceAndNeverQueued) {
  Start("HoverProduct");
  platform::Window* window = app->mainWindow.load();
  window->procedure()(window, WM_MOUSEHOVER, 0, 0x00140010);
  EXPECT_EQ(app->queued_input_count(), 0u);
}

TEST_F(AppTest, AMouseMoveRenewsOneShotHoverTracking) {
  Start("TrackProduct");
  Dispatch();
  Window().push_input(InputEvent::mouse_move(100, 50));
  Dispatch();
  // The default hover time passes with the mouse at rest: one hover, once.
  clock.advance_ms(platform::kDefaultHoverTimeMs - 1);
  EXPECT_EQ(Dispatch(), std::vector<uint32_t>{});
  clock.advance_ms(1);
  EXPECT_EQ(Dispatch(), std::vector<uint32_t>{WM_MOUSEHOVER});
  clock.advance_ms(1000);
  EXPECT_EQ(Dispatch(), std::vector<uint32_t>{});
  // Moving asks again; leaving the window ends the tracking with a leave.
  Window().push_input(InputEvent::mouse_move(101, 50));
  Dispatch();
  Window().push_input(InputEvent::mouse_move(-5, 50));
  const std::vector<uint32_t> seen = Dispatch();
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_MOUSELEAVE), seen.end());
}

TEST_F(AppTest, CtrlHTogglesTheOverlayWhichStopsTheQueue) {
  WriteConfig("use_visual_property_holders=\"true\"");
  Start("OverlayProduct");
  ASSERT_NE(halvo::mobrin::visual_holders_manager(), nullptr);
  Dispatch();
  const size_t start = app->queued_input_count();

  Window().push_input(InputEvent::key_down(sc::LCtrl));
  Window().push_input(InputEvent::key_down(sc::A + ('H' - 'A')));
  Dispatch();
  EXPECT_TRUE(halvo::mobrin::visual_holders_shown());
  // The Control key was queued; the H that showed the overlay was not.
  EXPECT_EQ(app->queued_input_count() - start, 1u);

  const size_t shown = app->queued_input_count();
  Window().push_input(InputEvent::key_up(sc::A + ('H' - 'A')));
  Window().push_input(InputEvent::mouse_move(10, 10));
  platform::Window* window = app->mainWindow.load();
  Dispatch();
  window->procedure()(window, 0x8000, 0, 0);
  EXPECT_EQ(app->queued_input_count(), shown);

  // Ctrl+H again hides it, and that key press is queued.
  Window().push_input(InputEvent::key_down(sc::A + ('H' - 'A')));
  Dispatch();
  EXPECT_FALSE(halvo::mobrin::visual_holders_shown());
  EXPECT_GT(app->queued_input_count(), shown);
}

TEST_F(AppTest, HWithoutControlOrWithoutAnOverlayDoesNothing) {
  Start("NoOverlayProduct");
  EXPECT_EQ(halvo::mobrin::visual_holders_manager(), nullptr);
  Window().push_input(InputEvent::key_down(sc::LCtrl));
  Window().push_input(InputEvent::key_down(sc::A + ('H' - 'A')));
  Dispatch();
  EXPECT_FALSE(halvo::mobrin::visual_holders_shown());
  EXPECT_GE(app->queued_input_count(), 2u);
}

TEST_F(AppTest, CloseRules) {
  Start("CloseProduct");
  platform::Window* window = app->mainWindow.load();
  const auto procedure = window->procedure();

  // Refused: 0 at once, not passed on, not queued.
  app->close_answer = false;
  EXPECT_EQ(procedure(window, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(app->close_asks, 1);
  Dispatch();
  app->ProcessQueuedInput(false);
  EXPECT_FALSE(app->isShutDown);

  // A nonzero wparam is always passed on, without asking.
  procedure(window, WM_CLOSE, 1, 0);
  EXPECT_EQ(app->close_asks, 1);
  app->ProcessQueuedInput(false);
  EXPECT_TRUE(app->isShutDown);
}

TEST_F(AppTest, AllowedCloseIsPassedOn) {
  Start("AllowedCloseProduct");
  platform::Window* window = app->mainWindow.load();
  window->procedure()(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(app->close_asks, 1);
  app->ProcessQueuedInput(false);
  EXPECT_TRUE(app->isShutDown);
}

TEST_F(AppTest, TheProcedureIsInstalledOverTheFrameworksAndPutBack) {
  Start("ProcedureProduct");
  platform::Window* window = app->mainWindow.load();
  EXPECT_EQ(window->procedure(), &App::window_procedure);
  // A second window gets the engine's procedure again and still passes on.
  app->CreateMainWindow();
  window = app->mainWindow.load();
  EXPECT_EQ(window->procedure(), &App::window_procedure);
  window->procedure()(window, WM_CLOSE, 1, 0);
  app->ProcessQueuedInput(false);
  EXPECT_TRUE(app->isShutDown);
}

TEST_F(AppTest, WindowWithoutAnAppGetsTheDefaultHandling) {
  platform::WindowConfig config;
  platform::FakeWindow window(config);
  // Nothing is asked or queued: the system's default answer.
  EXPECT_EQ(App::window_procedure(&window, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(App::window_procedure(&window, WM_MOUSEMOVE, 0, 0), 0);
}

// ---- the fit -------------------------------------------------------------------

TEST(AppFitTest, FitsIntoAWorkAreaNotAtTheOrigin) {
  platform::set_backend(platform::Backend::Headless);
  platform::WindowConfig config;  // 1024 x 768 client, 1030 x 796 outer
  platform::FakeWindow window(config);
  struct Case {
    platform::Rect work;
    platform::Rect expected;
  };
  const Case cases[] = {
      // Fits as it is: only centred.
      {{300, 40, 1900, 1040}, {585, 142, 1615, 938}},
      // Too wide, then too high: both cut, the client's aspect kept.
      {{300, 40, 1100, 640}, {316, 40, 1084, 640}},
      // Too wide only.
      {{500, 0, 1300, 1000}, {500, 188, 1300, 811}},
  };
  for (const Case& c : cases) {
    window.set_outer_rect(platform::Rect{0, 0, 1030, 796});
    App::fit_window(window, c.work);
    const platform::Rect got = window.window_rect();
    EXPECT_EQ(got, c.expected) << got.left << " " << got.top << " " << got.right << " "
                               << got.bottom;
    EXPECT_GE(got.left, c.work.left);
    EXPECT_LE(got.right, c.work.right);
  }
}

TEST(AppFitTest, AZeroClientSizeIsLeftAlone) {
  platform::set_backend(platform::Backend::Headless);
  platform::WindowConfig config;
  platform::FakeWindow window(config);
  const platform::Rect frame_only{10, 20, 10 + platform::kFrameLeft + platform::kFrameRight,
                                  20 + platform::kFrameTop + platform::kFrameBottom};
  window.set_outer_rect(frame_only);
  App::fit_window(window, platform::Rect{100, 0, 500, 400});
  EXPECT_EQ(window.window_rect(), frame_only);
}

// ---- the stopwatch -------------------------------------------------------------

TEST(AppStopwatchTest, LongRunsDoNotOverflowAndPauseHolds) {
  platform::clock::ManualClock clock;
  platform::clock::set_source(&clock);
  halvo::mobrin::Stopwatch watch;
  watch.restart();
  // Six hours of a nanosecond counter: ticks x 1000 would wrap 64 bits.
  clock.advance_ms(6ull * 3600 * 1000);
  EXPECT_EQ(watch.elapsed_ms(), 6ull * 3600 * 1000);
  watch.pause();
  clock.advance_ms(500);
  EXPECT_EQ(watch.elapsed_ms(), 6ull * 3600 * 1000);
  watch.resume();
  clock.advance_ms(5);
  EXPECT_EQ(watch.elapsed_ms(), 6ull * 3600 * 1000 + 5);
  watch.set_elapsed(0);
  EXPECT_EQ(watch.elapsed_ms(), 0u);
  platform::clock::set_source(nullptr);
}

TEST(AppWindowMessageTest, TextForm) {
  const halvo::mobrin::WindowMessage m(0x201, 1, 0x00140010);
  EXPECT_EQ(m.to_string(), "{ message = 513, wparam = 1, lparam = 1310736 }");
  EXPECT_EQ(halvo::mobrin::WindowMessage(), halvo::mobrin::WindowMessage(0, 0, 0));
}

}  // namespace
