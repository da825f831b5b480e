// Queued window messages taken off the queue by the loop: what reaches the
// widget manager with which codes and coordinates, Alt+Enter, the debug-key
// toggle, mouse capture, demo playback, closing, the browser check and the
// mouse-over check of the timer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "loop_fakes.h"
#include "platform/fake_window.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

namespace win = platform::win;
using loop_test::FakeClock;
using loop_test::LoopApp;
using Calls = std::vector<std::string>;

// Packs client coordinates the way a mouse message carries them, x in the low 16 bits and y in the
// high 16. Going through uint16_t keeps the sign bits of a negative x out of y: Pos(-10, 20) gives
// 0x0014FFF6.
Kovra::MessageLParam Pos(int x, int y) {
  return static_cast<Kovra::MessageLParam>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                                           (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

// Puts the delta in the high word and leaves the low word free for key flags, which the
// wheelThreeNotches case ORs in. The value is widened before the shift, so -240 becomes 0xFF10 and
// then 0xFF100000.
Kovra::MessageWParam WheelDelta(int delta) {
  return static_cast<Kovra::MessageWParam>(static_cast<uint16_t>(delta)) << 16;
}

// Drives a LoopApp with two fake windows. Tests put messages straight into app.queuedMessages, run
// them through Deliver and compare the calls logged by the app's fakes.
class MessagesTest : public ::testing::Test {
 protected:
  MessagesTest() {
    // The platform's messages live outside the fixture, so they are cleared before the windows
    // exist and again in the destructor; otherwise one test could leave messages for the next.
    platform::clear_messages();
    platform::WindowConfig config;
    config.title = "test";
    config.x = 100;
    config.y = 80;
    // The cast is unchecked and relies on create_window handing out a FakeWindow in this test
    // build. Tests need that type for set_mouse and has_capture.
    main = static_cast<platform::FakeWindow*>(platform::create_window(config).release());
    config.mode = platform::WindowMode::MessageOnly;
    invisible = platform::create_window(config).release();
    // The application owns and destroys both.
    app.mainWindow = main;
    app.invisibleWindow = invisible;
    // A recognisable non-zero tick: DeliveryTest expects it in lastInputTime after user input, and
    // the hidden-application test expects it unchanged after an ignored timer.
    app.lastTimerTick = 1234;
  }
  ~MessagesTest() override { platform::clear_messages(); }

  // Appends one message without processing it, so several calls are delivered in the order made. A
  // null window stands for the main window.
  void Queue(uint32_t message, Kovra::MessageWParam wparam = 0, Kovra::MessageLParam lparam = 0,
             Kovra::WindowHandle window = nullptr) {
    app.queuedMessages.push_back({window ? window : main, message, wparam, lparam});
  }

  // Processes everything queued; returns the calls it made.
  Calls Deliver() {
    // Calls logged by a test's own set-up or by an earlier delivery are dropped, so the result
    // holds only what this run caused.
    app.log.clear();
    app.ProcessQueuedInput(false);
    return app.log;
  }

  // Members are built in this order and destroyed in reverse, so the environment and the clock are
  // there before the application and outlive it.
  app_test::AppEnvironment env;
  FakeClock clock;
  LoopApp app;
  platform::FakeWindow* main = nullptr;
  platform::Window* invisible = nullptr;
};

// One queued message and the exact calls it must lead to, in order. The name becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct DeliveryCase {
  const char* name;
  uint32_t message;
  Kovra::MessageWParam wparam;
  Kovra::MessageLParam lparam;
  Calls calls;
  bool isInput;  // counts as user input (lastInputTime)
};

class DeliveryTest : public MessagesTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(DeliveryTest, ReachesTheWidgetManagerAsItsCall) {
  const DeliveryCase& c = GetParam();
  // The window shows the application area at twice its size.
  app.widgetManager->SetDisplayMapping(Kovra::Rect(0, 0, 1024, 768), Kovra::Rect(0, 0, 2048, 1536));
  // With the mapping above, positions are halved on the way in: window point (200, 100) arrives as
  // (100, 50).
  Queue(c.message, c.wparam, c.lparam);
  EXPECT_EQ(Deliver(), c.calls);
  // The expected time is the fixture's lastTimerTick; 0 means that the message left lastInputTime
  // alone.
  EXPECT_EQ(app.lastInputTime, c.isInput ? 1234u : 0u);
  EXPECT_TRUE(app.queuedMessages.empty());
  EXPECT_FALSE(app.isShutDown);
}

// Button messages first move the mouse and then report the button: 1 and 2 for a left single and
// double click, the same negated for the right, 3 for the middle. Wheel deltas are divided by 120
// and truncated towards zero, so 100 and -100 both give 0 while 360 gives 3. A character keeps its
// low 16 bits, 0x20041 becoming 65. Key code 300 reaches no widget yet still counts as input,
// whereas the wheel does not.
INSTANTIATE_TEST_SUITE_P(
    Messages, DeliveryTest,
    ::testing::Values(
        DeliveryCase{"keyDown", win::WM_KEYDOWN, 'A', 0, {"KeyDown 65"}, true},
        DeliveryCase{"systemKeyDown", win::WM_SYSKEYDOWN, win::VK_F10, 0, {"KeyDown 121"}, true},
        DeliveryCase{"keyUp", win::WM_KEYUP, 'A', 0, {"KeyUp 65"}, true},
        DeliveryCase{"systemKeyUp", win::WM_SYSKEYUP, win::VK_MENU, 0, {"KeyUp 18"}, true},
        DeliveryCase{"keyOutOfRange", win::WM_KEYDOWN, 300, 0, {}, true},
        DeliveryCase{"characterLow16Bits", win::WM_CHAR, 0x20041, 0, {"KeyChar 65"}, true},
        DeliveryCase{"wheelTwoNotchesDown",
                     win::WM_MOUSEWHEEL,
                     WheelDelta(-240),
                     0,
                     {"MouseWheel -2"},
                     false},
        DeliveryCase{
            "wheelPartNotch", win::WM_MOUSEWHEEL, WheelDelta(100), 0, {"MouseWheel 0"}, false},
        DeliveryCase{
            "wheelPartNotchDown", win::WM_MOUSEWHEEL, WheelDelta(-100), 0, {"MouseWheel 0"}, false},
        DeliveryCase{"wheelThreeNotches",
                     win::WM_MOUSEWHEEL,
                     WheelDelta(360) | 0x8,
                     0,
                     {"MouseWheel 3"},
                     false},
        DeliveryCase{
            "mouseMoveMapped", win::WM_MOUSEMOVE, 0, Pos(200, 100), {"MouseMove 100 50"}, true},
        DeliveryCase{
            "mouseMoveNegative", win::WM_MOUSEMOVE, 0, Pos(-10, 20), {"MouseMove -5 10"}, true},
        DeliveryCase{"leftDown",
                     win::WM_LBUTTONDOWN,
                     0,
                     Pos(20, 40),
                     {"MouseMove 10 20", "MouseDown 10 20 1"},
                     true},
        DeliveryCase{"leftDouble",
                     win::WM_LBUTTONDBLCLK,
                     0,
                     Pos(20, 40),
                     {"MouseMove 10 20", "MouseDown 10 20 2"},
                     true},
        DeliveryCase{"leftUp",
                     win::WM_LBUTTONUP,
                     0,
                     Pos(20, 40),
                     {"MouseMove 10 20", "MouseUp 10 20 1"},
                     true},
        DeliveryCase{"rightDown",
                     win::WM_RBUTTONDOWN,
                     0,
                     Pos(20, 40),
                     {"MouseMove 10 20", "MouseDown 10 20 -1"},
                     true},
        DeliveryCase{"rightDouble",
                     win::WM_RBUTTONDBLCLK,
                     0,
                     Pos(20, 40),
                     {"MouseMove 10 20", "MouseDown 10 20 -2"},
                     true},
        DeliveryCase{"rightUp",
                     win::WM_RBUTTONUP,
                     0,
                     Pos(20, 40),
                     {"MouseMove 10 20", "MouseUp 10 20 -1"},
                     true},
        DeliveryCase{"middleDown",
                     win::WM_MBUTTONDOWN,
                     0,
                     Pos(20, 40),
                     {"MouseMove 10 20", "MouseDown 10 20 3"},
                     true},
        DeliveryCase{"middleUp",
                     win::WM_MBUTTONUP,
                     0,
                     Pos(20, 40),
                     {"MouseMove 10 20", "MouseUp 10 20 3"},
                     true},
        DeliveryCase{"middleDoubleMovesOnly",
                     win::WM_MBUTTONDBLCLK,
                     0,
                     Pos(20, 40),
                     {"MouseMove 10 20"},
                     true},
        DeliveryCase{"colourChange",
                     win::WM_SYSCOLORCHANGE,
                     0,
                     0,
                     {"SysColorChanged", "MarkAllDirty"},
                     false},
        DeliveryCase{"displayChange",
                     win::WM_DISPLAYCHANGE,
                     0,
                     0,
                     {"SysColorChanged", "MarkAllDirty"},
                     false},
        DeliveryCase{"otherMessage", win::WM_PAINT, 0, 0, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessagesTest, AltEnterSwitchesModeUnlessAFallBackForcedIt) {
  struct Case {
    const char* name;
    uint32_t message;
    bool forcedFullScreen;
    bool forcedWindowed;
    bool wantWindowed;
    Calls calls;
  };
  // The requested mode is the opposite of wantWindowed. When a mode is forced, or Enter comes
  // without Alt as WM_KEYDOWN, the key is not swallowed but delivered as an ordinary KeyDown 13.
  const Case cases[] = {
      {"windowed to full screen",
       win::WM_SYSKEYDOWN,
       false,
       false,
       true,
       {"SwitchWindowMode full"}},
      {"full screen to windowed",
       win::WM_SYSKEYDOWN,
       false,
       false,
       false,
       {"SwitchWindowMode windowed"}},
      {"forced full screen", win::WM_SYSKEYDOWN, true, false, false, {"KeyDown 13"}},
      {"forced windowed", win::WM_SYSKEYDOWN, false, true, true, {"KeyDown 13"}},
      {"Enter without Alt", win::WM_KEYDOWN, false, false, true, {"KeyDown 13"}},
  };
  // All cases share one application, so each pass sets every flag and held key again rather than
  // rely on what the last case left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.forcedFullScreen = c.forcedFullScreen;
    app.forcedWindowed = c.forcedWindowed;
    app.wantWindowed = c.wantWindowed;
    app.widgetManager->keyDown[win::VK_MENU] = true;
    // Q has no part in the shortcut; it shows that a switch clears every key and not just Alt.
    app.widgetManager->keyDown[int{'Q'}] = true;
    app.ctrlDown = true;
    app.altDown = true;
    Queue(c.message, win::VK_RETURN);
    EXPECT_EQ(Deliver(), c.calls);
    // Tests whether the first expected call starts with "Switch". Since front() needs an element,
    // every case must list at least one call.
    const bool switched = c.calls.front().rfind("Switch", 0) == 0;
    // A switch forgets every key held, since their releases go elsewhere.
    EXPECT_EQ(app.widgetManager->keyDown[win::VK_MENU], !switched);
    EXPECT_EQ(app.widgetManager->keyDown[int{'Q'}], !switched);
    EXPECT_EQ(app.ctrlDown, !switched);
    EXPECT_EQ(app.altDown, !switched);
  }
}

// The held modifiers are read from the widget manager's keyDown, which is set directly here. The
// toggle comes before the question whether debug keys are on, so the very press that enables them
// already reaches HandleDebugKey.
TEST_F(MessagesTest, CtrlAltDTogglesDebugKeysAndStillDeliversTheKey) {
  app.widgetManager->keyDown[win::VK_CONTROL] = true;
  app.widgetManager->keyDown[win::VK_MENU] = true;
  Queue(win::WM_KEYDOWN, 'D');
  EXPECT_EQ(Deliver(), (Calls{"HandleDebugKey 68", "KeyDown 68"}));
  EXPECT_TRUE(app.debugKeysEnabled);

  // With the debug keys on, a key the handler takes goes no further.
  app.widgetManager->keyDown[win::VK_CONTROL] = false;
  // Makes the fake handler claim the key. During the first press it was still false, which is why
  // KeyDown followed there.
  app.debugKeyTaken = true;
  Queue(win::WM_KEYDOWN, 'D');
  EXPECT_EQ(Deliver(), (Calls{"HandleDebugKey 68"}));
  EXPECT_TRUE(app.debugKeysEnabled);

  // Ctrl+Alt+D again turns them off; the handler is no longer asked.
  app.widgetManager->keyDown[win::VK_CONTROL] = true;
  // debugKeyTaken is still true, so the KeyDown expected next also shows that the handler was
  // skipped; had it been asked, it would have swallowed the key.
  Queue(win::WM_KEYDOWN, 'D');
  EXPECT_EQ(Deliver(), (Calls{"KeyDown 68"}));
  EXPECT_FALSE(app.debugKeysEnabled);
}

// The first button pressed takes the capture and only the release of the last one held gives it
// up. No display mapping is set, so coordinates arrive unchanged.
TEST_F(MessagesTest, CaptureIsKeptWhileAnotherButtonIsHeld) {
  Queue(win::WM_LBUTTONDOWN, 0, Pos(5, 5));
  Deliver();
  EXPECT_TRUE(main->has_capture());
  Queue(win::WM_RBUTTONDOWN, 0, Pos(5, 5));
  Deliver();
  // The right button is still down. Giving up the capture here could lose its release if that
  // happened outside the window.
  Queue(win::WM_LBUTTONUP, 0, Pos(5, 5));
  EXPECT_EQ(Deliver(), (Calls{"MouseMove 5 5", "MouseUp 5 5 1"}));
  EXPECT_TRUE(main->has_capture());
  Queue(win::WM_RBUTTONUP, 0, Pos(6, 6));
  Deliver();
  EXPECT_FALSE(main->has_capture());
  EXPECT_EQ(app.widgetManager->downButtons, 0);
}

// Both moves are handled in one delivery. The first sets mouseInWindow and refreshes the cursor;
// the second finds the flag set and does not refresh again.
TEST_F(MessagesTest, FirstMouseMessageMarksTheMouseInsideOnce) {
  Queue(win::WM_MOUSEMOVE, 0, Pos(1, 1));
  Queue(win::WM_MOUSEMOVE, 0, Pos(2, 2));
  Deliver();
  EXPECT_TRUE(app.mouseInWindow);
  EXPECT_EQ(app.cursorRefreshes, 1);
}

// The main loop flag and a mouse over the window are set so that the timer would otherwise mark
// the mouse as inside. The unchanged lastTimerTick shows that the timer message is dropped before
// it even records the time.
TEST_F(MessagesTest, HiddenApplicationIgnoresMouseAndTimer) {
  app.isHidden = true;
  app.inMainLoop = true;
  main->set_mouse(10, 10, true);
  Queue(win::WM_LBUTTONDOWN, 0, Pos(5, 5));
  Queue(win::WM_TIMER, 100);
  EXPECT_EQ(Deliver(), Calls{});
  EXPECT_FALSE(app.mouseInWindow);
  EXPECT_FALSE(main->has_capture());
  EXPECT_EQ(app.lastTimerTick, 1234u);
}

// Input is dropped before any side effect: no capture is taken, the mouse is not marked inside,
// and Alt+Enter does not switch the mode.
TEST_F(MessagesTest, PlayingDemoDropsInputButCloseStillEndsTheProgram) {
  app.playingDemo = true;
  Queue(win::WM_LBUTTONDOWN, 0, Pos(5, 5));
  Queue(win::WM_KEYDOWN, 'A');
  Queue(win::WM_MOUSEWHEEL, WheelDelta(120));
  Queue(win::WM_SYSKEYDOWN, win::VK_RETURN);
  EXPECT_EQ(Deliver(), Calls{});
  EXPECT_FALSE(main->has_capture());
  EXPECT_FALSE(app.mouseInWindow);
  EXPECT_FALSE(app.isShutDown);

  // A close is not treated as input, so it gets through during playback, ends the demo and shuts
  // down.
  Queue(win::WM_CLOSE);
  EXPECT_EQ(Deliver(), Calls{"Shutdown"});
  EXPECT_TRUE(app.demoEnded);
  EXPECT_TRUE(app.isShutDown);
}

TEST_F(MessagesTest, OnlyACloseOfOurOwnWindowsShutsDown) {
  struct Case {
    const char* name;
    int which;  // 0 main, 1 invisible, 2 another window
    bool shutsDown;
  };
  for (const Case& c :
       {Case{"main", 0, true}, Case{"invisible", 1, true}, Case{"other", 2, false}}) {
    SCOPED_TRACE(c.name);
    // A shutdown marks the application for good, so each case needs its own or the first would
    // decide the rest.
    LoopApp fresh;
    auto other = platform::create_window(platform::WindowConfig{});
    platform::Window* windows[] = {main, invisible, other.get()};
    // Both windows are only borrowed. The pointers must be null again before fresh goes out of
    // scope, or it would destroy windows that later cases and the fixture's application still use.
    fresh.mainWindow = main;
    fresh.invisibleWindow = invisible;
    fresh.queuedMessages.push_back({windows[c.which], win::WM_CLOSE, 0, 0});
    fresh.ProcessQueuedInput(true);
    EXPECT_EQ(fresh.isShutDown.load(), c.shutsDown);
    EXPECT_EQ(fresh.demoEnded, c.shutsDown);
    // The fixture's application owns the two windows.
    fresh.mainWindow = nullptr;
    fresh.invisibleWindow = nullptr;
  }
}

// The argument chooses between one message (true) and the whole queue (false). The result is true
// only while messages remain, so an empty queue gives false at once.
TEST_F(MessagesTest, TakesOneMessageOrAllAndTellsWhetherAnyAreLeft) {
  EXPECT_FALSE(app.ProcessQueuedInput(true));
  Queue(win::WM_KEYDOWN, 'A');
  Queue(win::WM_KEYDOWN, 'B');
  Queue(win::WM_KEYDOWN, 'C');
  app.log.clear();
  EXPECT_TRUE(app.ProcessQueuedInput(true));
  EXPECT_EQ(app.log, Calls{"KeyDown 65"});
  EXPECT_FALSE(app.ProcessQueuedInput(false));
  // The log was not cleared between the two calls, so it shows the first message followed by the
  // remaining two in queue order.
  EXPECT_EQ(app.log, (Calls{"KeyDown 65", "KeyDown 66", "KeyDown 67"}));
}

// The state stays at Pump as long as messages are left. The third pass takes the last one and,
// finding the queue empty, moves on to ReadyToUpdate in that same pass.
TEST_F(MessagesTest, PumpTakesOneQueuedMessagePerPassBeforeUpdating) {
  Queue(win::WM_KEYDOWN, 'A');
  Queue(win::WM_KEYDOWN, 'B');
  Queue(win::WM_KEYDOWN, 'C');
  bool updated = false;
  ASSERT_TRUE(app.PumpMessagesOnce(&updated));
  EXPECT_EQ(app.loopState, Kovra::LoopState::Pump);
  ASSERT_TRUE(app.PumpMessagesOnce(&updated));
  EXPECT_EQ(app.loopState, Kovra::LoopState::Pump);
  ASSERT_TRUE(app.PumpMessagesOnce(&updated));
  EXPECT_EQ(app.loopState, Kovra::LoopState::ReadyToUpdate);
  EXPECT_EQ(app.Count("KeyDown 67"), 1);
}

// The message carries no coordinates here, so the remembered 300 and 200 must come from the window
// itself.
TEST_F(MessagesTest, WindowMoveRemembersTheNormalPosition) {
  struct Case {
    const char* name;
    int showCommand;
    bool wantWindowed;
    bool invisibleWindow;
    int expectedX;
  };
  const Case cases[] = {{"shown", win::SW_SHOWNORMAL, true, false, 300},
                        {"minimised", win::SW_MINIMIZE, true, false, -1},
                        {"full screen wanted", win::SW_SHOWNORMAL, false, false, -1},
                        {"invisible window", win::SW_SHOWNORMAL, true, true, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -1 marks a position that was not written, which is also what the cases that must ignore the
    // move expect.
    app.preferredX = -1;
    app.preferredY = -1;
    app.wantWindowed = c.wantWindowed;
    // The window may still be minimised from the previous case, so it is restored before being
    // moved. The case's own show command comes last, so only the show state differs when the
    // message is handled.
    main->show(win::SW_SHOWNORMAL);
    main->set_position(300, 200);
    main->show(c.showCommand);
    Queue(win::WM_MOVE, 0, 0, c.invisibleWindow ? invisible : main);
    Deliver();
    EXPECT_EQ(app.preferredX, c.expectedX);
    EXPECT_EQ(app.preferredY, c.expectedX == -1 ? -1 : 200);
  }
}

// ctrlDown and altDown are kept by the application apart from the widget manager's key table, so a
// reset has to clear both places.
TEST_F(MessagesTest, ResetKeyStatesClearsEveryKey) {
  for (bool& key : app.widgetManager->keyDown) key = true;
  app.ctrlDown = true;
  app.altDown = true;
  app.ResetKeyStates();
  for (bool key : app.widgetManager->keyDown) EXPECT_FALSE(key);
  EXPECT_FALSE(app.ctrlDown);
  EXPECT_FALSE(app.altDown);
}

// Whether a browser came up for an opened address, judged from the focus
// while timer messages run.
struct UrlCase {
  const char* name;
  bool hasFocus;
  uint32_t firstTimerMs;  // after the address was opened
  const char* callback;   // nullptr: none within 20 s
  // Counted from the opening of the address, not from the first timer message.
  uint32_t firesAtMs;
};

class UrlCheckTest : public MessagesTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(UrlCheckTest, DecidesFromTheFocusOnceTimersHaveRun) {
  const UrlCase& c = GetParam();
  const std::string url = "https://example.org/";
  app.inMainLoop = true;
  app.hasFocus = c.hasFocus;
  app.urlPending = true;
  app.pendingUrl = url;
  app.urlOpenTime = clock.ms();
  // Starts level with the opening time, so the gap before the first timer message is exactly
  // firstTimerMs.
  app.lastTimerTick = clock.ms();
  const uint32_t opened = clock.ms();

  clock.advance_ms(c.firstTimerMs);
  uint32_t firedAt = 0;
  // Sends up to 200 timer messages 100 ms apart, 20 s in all, and stops at the first callback. A
  // firedAt of 0 can mean "not yet" because the clock has already moved on by firstTimerMs.
  for (int i = 0; i < 200 && firedAt == 0; ++i) {
    Queue(win::WM_TIMER, 100);
    Deliver();
    // Deliver empties the log each time, so an entry belongs to the timer message just handled.
    // The loop then ends without another delivery, which keeps the entry for the check below.
    if (!app.log.empty()) firedAt = clock.ms() - opened;
    clock.advance_ms(100);
  }
  if (c.callback == nullptr) {
    EXPECT_EQ(firedAt, 0u);
    EXPECT_TRUE(app.urlPending);
    return;
  }
  EXPECT_EQ(app.log, Calls{std::string(c.callback) + " " + url});
  EXPECT_EQ(firedAt, c.firesAtMs);
  EXPECT_FALSE(app.urlPending);
}

// The limits must be exceeded, not just reached, so each callback comes one 100 ms step later:
// 12100 rather than 12000, and 8100 rather than 8000. In the stalled case the first timer runs at
// 10000, and 5 s more plus one step gives 15100, although focus was already lost for over 8 s.
INSTANTIATE_TEST_SUITE_P(Messages, UrlCheckTest,
                         ::testing::Values(
                             // Focus kept for over 12 s: the browser did not come up.
                             UrlCase{"focusKept", true, 100, "OnOpenUrlFailed", 12100},
                             // Focus lost for over 8 s: it did.
                             UrlCase{"focusLost", false, 100, "OnOpenUrlSucceeded", 8100},
                             // Timers stalled for 10 s (a long load): they must run for 5 s first.
                             UrlCase{"timersResumedLate", false, 10000, "OnOpenUrlSucceeded",
                                     15100}),
                         [](const auto& info) { return std::string(info.param.name); });

// inMainLoop is left as the fixture made it, unlike in the other timer tests. The mouse is over
// the window, yet the timer neither marks it inside nor settles the pending address.
TEST_F(MessagesTest, TimerOutsideTheMainLoopDoesNothing) {
  app.urlPending = true;
  app.hasFocus = false;
  main->set_mouse(10, 10, true);
  clock.advance_ms(60'000);
  Queue(win::WM_TIMER, 100);
  EXPECT_EQ(Deliver(), Calls{});
  EXPECT_TRUE(app.urlPending);
  EXPECT_FALSE(app.mouseInWindow);
}

TEST_F(MessagesTest, TimerTracksTheMouseOverTheApplicationArea) {
  app.inMainLoop = true;
  struct Step {
    int x;
    int y;
    bool overWindow;
    bool inside;
    Calls calls;
  };
  // The order matters, as each step starts from the mouseInWindow left by the one before. The area
  // ends at 1023 by 767, so x = 1024 is outside even though the mouse is still over the window.
  // Entering logs no call; leaving logs MouseExit with the position.
  const Step steps[] = {
      {100, 50, true, true, {}},
      {1023, 767, true, true, {}},
      {1024, 767, true, false, {"MouseExit 1024 767"}},
      {0, 0, true, true, {}},
      {10, 20, false, false, {"MouseExit 10 20"}},
  };
  int refreshes = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
    // Must be worked out before Deliver, which updates mouseInWindow. The cursor is refreshed on
    // each crossing in either direction, so every step but the second adds one, four in total.
    const bool changed = s.inside != app.mouseInWindow;
    main->set_mouse(s.x, s.y, s.overWindow);
    Queue(win::WM_TIMER, 100);
    EXPECT_EQ(Deliver(), s.calls);
    EXPECT_EQ(app.mouseInWindow, s.inside);
    refreshes += changed ? 1 : 0;
    EXPECT_EQ(app.cursorRefreshes, refreshes);
  }
}

}  // namespace
