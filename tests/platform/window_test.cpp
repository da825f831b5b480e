// The window layer through its headless back-end: input events become the
// (message, wparam, lparam) triples the window procedure decodes, the
// application area is mapped when scaled, timers follow the clock, message
// boxes answer without blocking, a box that waits for a person gives way to
// its close answer when the program is asked to end, and the environment
// decides whether a run expects a display.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/fake_window.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "support/ChildProcess.h"
#include "support/OwnProcess.h"
#include "window_test_support.h"

namespace {

using namespace platform;
using namespace platform::win;
using T = InputEvent::Type;

using window_test::Triple;

class HeadlessWindow : public testing::Test {
 protected:
  void SetUp() override {
    set_backend(Backend::Headless);
    clear_messages();
    window_ = make(WindowMode::Windowed);
  }
  void TearDown() override {
    window_.reset();
    clear_messages();
    set_headless_desktop(nullptr);
    set_backend(Backend::Sdl);
  }

  std::unique_ptr<FakeWindow> make(WindowMode mode) {
    WindowConfig config;
    config.title = "Orlen Vale";
    config.mode = mode;
    auto w = create_window(config);
    auto* fake = dynamic_cast<FakeWindow*>(w.get());
    EXPECT_NE(fake, nullptr);
    w.release();
    return std::unique_ptr<FakeWindow>(fake);
  }

  // Every waiting message, optionally without the cursor queries.
  std::vector<Triple> drain(bool keep_setcursor = false) {
    std::vector<Triple> out;
    Message m;
    while (peek_message(m)) {
      if (m.message == WM_SETCURSOR && !keep_setcursor) continue;
      out.push_back(
          Triple{m.message, static_cast<uint64_t>(m.wparam), static_cast<uint64_t>(m.lparam)});
    }
    return out;
  }

  void push(std::initializer_list<InputEvent> events) {
    for (const InputEvent& e : events) window_->push_input(e);
  }

  std::unique_ptr<FakeWindow> window_;
};

using window_test::pos;
constexpr uint64_t key_lparam(uint32_t scan, uint32_t extra = 0) { return 1u | scan << 16 | extra; }
constexpr uint64_t kUp = KF_REPEAT_BIT | KF_UP_BIT;

// --- mouse ------------------------------------------------------------------------

TEST_F(HeadlessWindow, MouseButtonsCarryClientPositionAndHeldButtonFlags) {
  push({InputEvent::mouse_move(10, 20), InputEvent::button_down(1, 10, 20),
        InputEvent::mouse_move(30, 40), InputEvent::button_down(3, 30, 40),
        InputEvent::button_up(1, 31, 41), InputEvent::button_up(3, 31, 41),
        InputEvent::button_down(2, 5, 6), InputEvent::button_up(2, 5, 6),
        InputEvent::button_down(4, 5, 6)});
  const std::vector<Triple> expected = {
      {WM_MOUSEMOVE, 0, pos(10, 20)},
      {WM_LBUTTONDOWN, MK_LBUTTON, pos(10, 20)},
      {WM_MOUSEMOVE, MK_LBUTTON, pos(30, 40)},
      {WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, pos(30, 40)},
      // An up message no longer counts its own button.
      {WM_LBUTTONUP, MK_RBUTTON, pos(31, 41)},
      {WM_RBUTTONUP, 0, pos(31, 41)},
      {WM_MBUTTONDOWN, MK_MBUTTON, pos(5, 6)},
      {WM_MBUTTONUP, 0, pos(5, 6)},
      // Extra buttons are unknown to the code above and give nothing.
  };
  EXPECT_EQ(drain(), expected);
}

TEST_F(HeadlessWindow, ShiftAndControlShowInMouseFlags) {
  push({InputEvent::key_down(scancode::LShift), InputEvent::key_down(scancode::RCtrl)});
  drain();
  push({InputEvent::mouse_move(1, 2)});
  EXPECT_EQ(drain(), (std::vector<Triple>{{WM_MOUSEMOVE, MK_SHIFT | MK_CONTROL, pos(1, 2)}}));
}

TEST_F(HeadlessWindow, DoubleClickArrivesAsDownUpDoubleClickUp) {
  for (int button : {1, 3}) {
    SCOPED_TRACE(button);
    const uint32_t down = button == 1 ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    const uint32_t up = button == 1 ? WM_LBUTTONUP : WM_RBUTTONUP;
    const uint32_t dbl = button == 1 ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
    const uint32_t flag = button == 1 ? MK_LBUTTON : MK_RBUTTON;
    for (int clicks = 1; clicks <= 4; ++clicks) {
      push({InputEvent::button_down(button, 7, 8, clicks),
            InputEvent::button_up(button, 7, 8, clicks)});
    }
    // A third click starts a new pair, as the system counts them.
    const std::vector<Triple> expected = {
        {down, flag, pos(7, 8)}, {up, 0, pos(7, 8)}, {dbl, flag, pos(7, 8)}, {up, 0, pos(7, 8)},
        {down, flag, pos(7, 8)}, {up, 0, pos(7, 8)}, {dbl, flag, pos(7, 8)}, {up, 0, pos(7, 8)},
    };
    EXPECT_EQ(drain(), expected);
  }
}

TEST_F(HeadlessWindow, PositionsOutsideTheClientAreSigned16Bit) {
  // A captured drag leaves the window to the left and above.
  push({InputEvent::button_down(1, 5, 5), InputEvent::mouse_move(-3, -70000)});
  const std::vector<Triple> got = drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(signed_low(got[1].lparam), -3);
  EXPECT_EQ(signed_high(got[1].lparam), -32768);  // clamped, never wrapped
  EXPECT_EQ(got[1].lparam, pos(0xFFFD, 0x8000));
}

TEST_F(HeadlessWindow, CursorQueryPrecedesMovesAndPresses) {
  push({InputEvent::mouse_move(1, 1), InputEvent::button_down(1, 1, 1)});
  const std::vector<Triple> got = drain(true);
  const uint64_t self = reinterpret_cast<uint64_t>(static_cast<Window*>(window_.get()));
  const std::vector<Triple> expected = {
      {WM_SETCURSOR, self, make_long(HTCLIENT, WM_MOUSEMOVE)},
      {WM_MOUSEMOVE, 0, pos(1, 1)},
      {WM_SETCURSOR, self, make_long(HTCLIENT, WM_LBUTTONDOWN)},
      {WM_LBUTTONDOWN, MK_LBUTTON, pos(1, 1)},
  };
  EXPECT_EQ(got, expected);
}

TEST_F(HeadlessWindow, MovesInARowMergeIntoTheLatest) {
  push({InputEvent::mouse_move(1, 1), InputEvent::mouse_move(2, 2), InputEvent::mouse_move(3, 3),
        InputEvent::button_down(1, 3, 3), InputEvent::mouse_move(4, 4)});
  const std::vector<Triple> got = drain(true);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[1], (Triple{WM_MOUSEMOVE, 0, pos(3, 3)}));
  EXPECT_EQ(got[3].message, WM_LBUTTONDOWN);
  EXPECT_EQ(got[5], (Triple{WM_MOUSEMOVE, MK_LBUTTON, pos(4, 4)}));
}

TEST_F(HeadlessWindow, WheelDeltaInUnitsOf120InTheHighWord) {
  struct Case {
    float notches;
    int delta;
  };
  const Case cases[] = {{1.0f, 120}, {-2.0f, -240}, {0.5f, 60}, {-0.25f, -30}, {1000.0f, 32767}};
  push({InputEvent::mouse_move(100, 50), InputEvent::button_down(1, 100, 50)});
  drain();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notches);
    push({InputEvent::mouse_wheel(c.notches)});
    const std::vector<Triple> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_MOUSEWHEEL);
    EXPECT_EQ(signed_high(got[0].wparam), c.delta);
    EXPECT_EQ(low_word(got[0].wparam), MK_LBUTTON);
    // The wheel's position is on the screen: client (100, 50) of a window at
    // (64, 64) with its frame.
    EXPECT_EQ(got[0].lparam, pos(64 + kFrameLeft + 100, 64 + kFrameTop + 50));
  }
  push({InputEvent::mouse_wheel(0.0f), InputEvent::mouse_wheel(0.001f)});
  EXPECT_TRUE(drain().empty());
}

// --- keys ---------------------------------------------------------------------------

TEST_F(HeadlessWindow, KeyLparamHasScanCodeRepeatAndReleaseBits) {
  push({InputEvent::key_down(scancode::A), InputEvent::key_down(scancode::A, true),
        InputEvent::key_up(scancode::A), InputEvent::key_down(scancode::Right),
        InputEvent::key_up(scancode::Right), InputEvent::key_down(scancode::F1)});
  const std::vector<Triple> expected = {
      {WM_KEYDOWN, 'A', key_lparam(0x1E)},
      {WM_KEYDOWN, 'A', key_lparam(0x1E, KF_REPEAT_BIT)},
      {WM_KEYUP, 'A', key_lparam(0x1E, kUp)},
      {WM_KEYDOWN, VK_RIGHT, key_lparam(0x4D, KF_EXTENDED_BIT)},
      {WM_KEYUP, VK_RIGHT, key_lparam(0x4D, KF_EXTENDED_BIT | kUp)},
      {WM_KEYDOWN, VK_F1, key_lparam(0x3B)},
  };
  EXPECT_EQ(drain(), expected);
}

TEST_F(HeadlessWindow, AHeldKeyIsARepeatEvenWithoutTheRepeatFlag) {
  push({InputEvent::key_down(scancode::Space), InputEvent::key_down(scancode::Space)});
  const std::vector<Triple> got = drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].lparam & KF_REPEAT_BIT, 0u);
  EXPECT_NE(got[1].lparam & KF_REPEAT_BIT, 0u);
}

TEST_F(HeadlessWindow, VirtualKeyCodesOfTheKeyPositions) {
  struct Case {
    int scancode;
    uint32_t vk;
  };
  const Case cases[] = {
      {scancode::A, 'A'},
      {scancode::Z, 'Z'},
      {scancode::N1, '1'},
      {scancode::N0, '0'},
      {scancode::Space, VK_SPACE},
      {scancode::Escape, VK_ESCAPE},
      {scancode::F12, VK_F12},
      {scancode::Up, VK_UP},
      {scancode::PageDown, VK_NEXT},
      {scancode::Delete, VK_DELETE},
      {scancode::LShift, VK_SHIFT},
      {scancode::RShift, VK_SHIFT},
      {scancode::LCtrl, VK_CONTROL},
      {scancode::RCtrl, VK_CONTROL},
      {scancode::KpEnter, VK_RETURN},
      {89, VK_NUMPAD1},
      {98, VK_NUMPAD0},
      {45, VK_OEM_MINUS},
      {56, VK_OEM_2},
      {53, VK_OEM_3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scancode);
    push({InputEvent::key_down(c.scancode)});
    const std::vector<Triple> got = drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].message, WM_KEYDOWN);
    EXPECT_EQ(got[0].wparam, c.vk);
    push({InputEvent::key_up(c.scancode)});
    drain();
  }
  // The layout's letter wins: the key where Q sits gives A on a French board.
  InputEvent french = InputEvent::key_down(20);
  french.keycode = 'a';
  push({french});
  EXPECT_EQ(drain()[0].wparam, static_cast<uint64_t>('A'));
  // Unknown positions give nothing.
  push({InputEvent::key_down(0), InputEvent::key_down(300), InputEvent::key_down(-1),
        InputEvent::key_down(100000)});
  EXPECT_TRUE(drain().empty());
}

TEST_F(HeadlessWindow, ControlCharactersAreSynthesised) {
  struct Case {
    std::vector<int> held;
    int key;
    uint32_t message;
    uint32_t character;
  };
  const Case cases[] = {
      {{}, scancode::Backspace, WM_CHAR, 8},
      {{}, scancode::Tab, WM_CHAR, 9},
      {{}, scancode::Return, WM_CHAR, 13},
      {{}, scancode::KpEnter, WM_CHAR, 13},
      {{}, scancode::Escape, WM_CHAR, 27},
      {{scancode::LCtrl}, scancode::A, WM_CHAR, 1},
      {{scancode::RCtrl}, scancode::Z, WM_CHAR, 26},
      {{scancode::LCtrl, scancode::LShift}, scancode::A + 2, WM_CHAR, 3},
      // With Alt they are system characters (Alt+Enter).
      {{scancode::LAlt}, scancode::Return, WM_SYSCHAR, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    for (int h : c.held) push({InputEvent::key_down(h)});
    drain();
    push({InputEvent::key_down(c.key)});
    const std::vector<Triple> got = drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].message, c.message);
    EXPECT_EQ(got[1].wparam, c.character);
    // The character carries its key's lparam.
    EXPECT_EQ(got[1].lparam, got[0].lparam);
    push({InputEvent::key_up(c.key)});
    for (int h : c.held) push({InputEvent::key_up(h)});
    drain();
  }
  // Plain letters, Ctrl+Alt letters and Ctrl+digits type nothing by themselves.
  push({InputEvent::key_down(scancode::A)});
  EXPECT_EQ(drain().size(), 1u);
  push({InputEvent::key_down(scancode::LCtrl), InputEvent::key_down(scancode::LAlt),
        InputEvent::key_down(scancode::A + 3), InputEvent::key_down(scancode::N1)});
  for (const Triple& t : drain()) EXPECT_EQ(t.message, WM_KEYDOWN);
}

TEST_F(HeadlessWindow, AltMakesSystemKeysUnlessControlIsHeld) {
  push({InputEvent::key_down(scancode::LAlt), InputEvent::key_down(scancode::F4),
        InputEvent::key_up(scancode::F4), InputEvent::key_up(scancode::LAlt),
        InputEvent::key_down(scancode::F10), InputEvent::key_up(scancode::F10)});
  const std::vector<Triple> expected = {
      {WM_SYSKEYDOWN, VK_MENU, key_lparam(0x38, KF_ALTDOWN_BIT)},
      {WM_SYSKEYDOWN, VK_F4, key_lparam(0x3E, KF_ALTDOWN_BIT)},
      {WM_SYSKEYUP, VK_F4, key_lparam(0x3E, KF_ALTDOWN_BIT | kUp)},
      {WM_SYSKEYUP, VK_MENU, key_lparam(0x38, KF_ALTDOWN_BIT | kUp)},
      // F10 alone is a system key too.
      {WM_SYSKEYDOWN, VK_F10, key_lparam(0x44)},
      {WM_SYSKEYUP, VK_F10, key_lparam(0x44, kUp)},
  };
  EXPECT_EQ(drain(), expected);

  // Ctrl+Alt+D: ordinary key-downs (the debug-key toggle looks for them).
  push({InputEvent::key_down(scancode::LCtrl), InputEvent::key_down(scancode::RAlt),
        InputEvent::key_down(scancode::A + 3)});
  const std::vector<Triple> got = drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (Triple{WM_KEYDOWN, VK_CONTROL, key_lparam(0x1D)}));
  EXPECT_EQ(got[1],
            (Triple{WM_KEYDOWN, VK_MENU, key_lparam(0x38, KF_EXTENDED_BIT | KF_ALTDOWN_BIT)}));
  EXPECT_EQ(got[2], (Triple{WM_KEYDOWN, 'D', key_lparam(0x20, KF_ALTDOWN_BIT)}));
}

TEST_F(HeadlessWindow, AltF4BecomesACloseInTheDefaultProcedure) {
  push({InputEvent::key_down(scancode::LAlt), InputEvent::key_down(scancode::F4)});
  std::vector<Message> got;
  Message m;
  while (peek_message(m)) got.push_back(m);
  ASSERT_EQ(got.size(), 2u);
  for (const Message& msg : got) {
    EXPECT_EQ(default_window_proc(msg.window, msg.message, msg.wparam, msg.lparam), 0);
  }
  ASSERT_TRUE(peek_message(m));
  EXPECT_EQ(m.message, WM_CLOSE);
  EXPECT_EQ(m.window, window_.get());
  EXPECT_FALSE(peek_message(m));

  // F4 without Alt, and other system keys, close nothing.
  default_window_proc(window_.get(), WM_KEYDOWN, VK_F4, static_cast<LParam>(key_lparam(0x3E)));
  default_window_proc(window_.get(), WM_SYSKEYDOWN, VK_F5,
                      static_cast<LParam>(key_lparam(0x3F, KF_ALTDOWN_BIT)));
  EXPECT_FALSE(peek_message(m));
  default_window_proc(window_.get(), WM_SYSCOMMAND, SC_CLOSE | 2, 0);
  ASSERT_TRUE(peek_message(m));
  EXPECT_EQ(m.message, WM_CLOSE);
}

TEST_F(HeadlessWindow, TextBecomesUtf16CharactersWithoutControls) {
  push({InputEvent::key_down(scancode::A + 4), InputEvent::text_input("e\xC3\xA9\xE2\x82\xAC"),
        InputEvent::text_input("\xF0\x9F\x98\x80"), InputEvent::text_input("\t\x7F"),
        InputEvent::text_input("\xFF\xFE")});
  const std::vector<Triple> got = drain();
  std::vector<uint64_t> chars;
  for (size_t i = 1; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message, WM_CHAR);
    EXPECT_EQ(got[i].lparam, got[0].lparam);
    chars.push_back(got[i].wparam);
  }
  // Malformed UTF-8 gives the replacement character rather than garbage
  // (or nothing); either way no control character gets through.
  ASSERT_GE(chars.size(), 5u);
  EXPECT_EQ(std::vector<uint64_t>(chars.begin(), chars.begin() + 5),
            (std::vector<uint64_t>{'e', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
  for (uint64_t c : chars) EXPECT_GE(c, 0x20u);

  // Typed with Alt held: system characters.
  push({InputEvent::key_down(scancode::LAlt), InputEvent::text_input("x")});
  const std::vector<Triple> sys = drain();
  ASSERT_EQ(sys.size(), 2u);
  EXPECT_EQ(sys[1].message, WM_SYSCHAR);
  EXPECT_EQ(sys[1].wparam, static_cast<uint64_t>('x'));

  // Typed with AltGr (the right Alt alone): ordinary characters.
  push({InputEvent::key_up(scancode::LAlt), InputEvent::key_down(scancode::RAlt),
        InputEvent::text_input("@")});
  const std::vector<Triple> altgr = drain();
  ASSERT_EQ(altgr.size(), 3u);
  EXPECT_EQ(altgr[2].message, WM_CHAR);
  EXPECT_EQ(altgr[2].wparam, static_cast<uint64_t>('@'));
}

// --- window events ------------------------------------------------------------------

TEST_F(HeadlessWindow, WindowEventsBecomeActivationSizeCloseMessages) {
  push({InputEvent::of(T::FocusGained), InputEvent::of(T::FocusLost), InputEvent::of(T::Minimized),
        InputEvent::of(T::Restored), InputEvent::resized(1920, 1080), InputEvent::moved(100, -20),
        InputEvent::of(T::Exposed), InputEvent::of(T::Exposed), InputEvent::of(T::Close),
        InputEvent::of(T::Quit)});
  const std::vector<Triple> expected = {
      {WM_ACTIVATE, WA_ACTIVE, 0},
      {WM_ACTIVATEAPP, 1, 0},
      {WM_SETFOCUS, 0, 0},
      {WM_ACTIVATE, WA_INACTIVE, 0},
      {WM_ACTIVATEAPP, 0, 0},
      {WM_KILLFOCUS, 0, 0},
      {WM_SIZE, SIZE_MINIMIZED, 0},
      {WM_SIZE, SIZE_RESTORED, pos(1024, 768)},
      // The client area the code sees keeps the application's size.
      {WM_SIZE, SIZE_RESTORED, pos(1024, 768)},
      {WM_MOVE, 0, pos(100, 0xFFEC)},
      {WM_PAINT, 0, 0},  // one paint waits at a time
      {WM_CLOSE, 0, 0},
      {WM_ENDSESSION, 1, 0},
  };
  EXPECT_EQ(drain(), expected);
}

TEST_F(HeadlessWindow, LosingFocusForgetsHeldKeysAndButtons) {
  push({InputEvent::key_down(scancode::LAlt), InputEvent::button_down(1, 1, 1),
        InputEvent::of(T::FocusLost), InputEvent::of(T::FocusGained),
        InputEvent::key_down(scancode::A), InputEvent::mouse_move(2, 2)});
  const std::vector<Triple> got = drain();
  ASSERT_GE(got.size(), 2u);
  // Alt does not stay stuck after switching away with Alt+Tab.
  EXPECT_EQ(got[got.size() - 2], (Triple{WM_KEYDOWN, 'A', key_lparam(0x1E)}));
  EXPECT_EQ(got.back(), (Triple{WM_MOUSEMOVE, 0, pos(2, 2)}));
}

TEST_F(HeadlessWindow, ShowCommandsChangeStateAndFocus) {
  EXPECT_FALSE(window_->is_visible());
  EXPECT_FALSE(window_->has_focus());
  window_->show(SW_SHOWNOACTIVATE);
  EXPECT_TRUE(window_->is_visible());
  EXPECT_FALSE(window_->has_focus());
  EXPECT_TRUE(drain().empty());

  window_->show(SW_SHOWNORMAL);
  EXPECT_TRUE(window_->has_focus());
  EXPECT_EQ(drain().size(), 3u);  // activation, app activation, focus

  window_->show(SW_MINIMIZE);
  EXPECT_TRUE(window_->is_minimized());
  EXPECT_EQ(window_->show_state(), SW_SHOWMINIMIZED);
  EXPECT_FALSE(window_->has_focus());
  const std::vector<Triple> min = drain();
  ASSERT_FALSE(min.empty());
  EXPECT_EQ(min[0], (Triple{WM_SIZE, SIZE_MINIMIZED, 0}));

  window_->show(SW_RESTORE);
  EXPECT_EQ(window_->show_state(), SW_SHOWNORMAL);
  EXPECT_TRUE(window_->has_focus());
  EXPECT_EQ(window_->show_commands(),
            (std::vector<int>{SW_SHOWNOACTIVATE, SW_SHOWNORMAL, SW_MINIMIZE, SW_RESTORE}));
}

TEST_F(HeadlessWindow, EnablingChangesAreAnnounced) {
  window_->set_enabled(false);
  window_->set_enabled(false);
  EXPECT_FALSE(window_->is_enabled());
  window_->set_enabled(true);
  EXPECT_EQ(drain(), (std::vector<Triple>{{WM_ENABLE, 0, 0}, {WM_ENABLE, 1, 0}}));
}

TEST_F(HeadlessWindow, PlacementUsesTheFrameAroundTheClientArea) {
  const Rect outer = adjust_window_rect(Rect{0, 0, 1024, 768}, true);
  EXPECT_EQ(outer.width(), 1030);
  EXPECT_EQ(outer.height(), 796);
  EXPECT_EQ(adjust_window_rect(Rect{0, 0, 1024, 768}, false), (Rect{0, 0, 1024, 768}));

  EXPECT_EQ(window_->window_rect(), (Rect{64, 64, 64 + 1030, 64 + 796}));
  window_->set_position(125, 87);
  EXPECT_EQ(window_->window_rect(), (Rect{125, 87, 125 + 1030, 87 + 796}));
  EXPECT_EQ(drain(), (std::vector<Triple>{{WM_MOVE, 0, pos(125 + kFrameLeft, 87 + kFrameTop)}}));
  EXPECT_EQ(window_->client_to_screen(Point{0, 0}), (Point{128, 112}));
  EXPECT_EQ(window_->screen_to_client(Point{128 + 10, 112 + 20}), (Point{10, 20}));
  EXPECT_EQ(window_->client_rect(), (Rect{0, 0, 1024, 768}));
}

TEST_F(HeadlessWindow, PresentsAreRecorded) {
  window_->present_clear(0x00112233);
  window_->present_clear(0xFF000000);
  EXPECT_EQ(window_->presented(), (std::vector<uint32_t>{0x112233, 0}));
}

TEST_F(HeadlessWindow, ADestroyedWindowTakesItsMessagesAndTimersAlong) {
  auto other = make(WindowMode::MessageOnly);
  other->post_message(WM_USER + 1, 1, 2);
  window_->post_message(WM_USER + 2, 3, 4);
  other->set_timer(1, 1);
  other.reset();
  clock::sleep_ms(3);
  EXPECT_EQ(drain(), (std::vector<Triple>{{WM_USER + 2, 3, 4}}));
}

TEST_F(HeadlessWindow, PostingFromAnotherThreadReachesTheQueue) {
  std::thread poster([w = window_.get()] {
    for (int i = 0; i < 100; ++i) w->post_message(WM_USER, static_cast<WParam>(i), 0);
  });
  poster.join();
  const std::vector<Triple> got = drain();
  ASSERT_EQ(got.size(), 100u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].wparam, i);
}

// --- scaling ------------------------------------------------------------------------

struct ScaleCase {
  int desktop_w, desktop_h;
  Rect area;  // where the 1024 x 768 area lies in the window
};

class FullScreenScaling : public HeadlessWindow, public testing::WithParamInterface<ScaleCase> {};

TEST_P(FullScreenScaling, TheAreaIsScaledWithItsAspectAndMappedBack) {
  const ScaleCase c = GetParam();
  DesktopInfo d;
  d.width = c.desktop_w;
  d.height = c.desktop_h;
  d.work_area = Rect{0, 0, c.desktop_w, c.desktop_h};
  set_headless_desktop(&d);
  auto full = make(WindowMode::FullScreen);
  EXPECT_TRUE(full->is_full_screen());
  EXPECT_TRUE(full->is_visible());
  EXPECT_EQ(full->window_size(), (Point{c.desktop_w, c.desktop_h}));
  EXPECT_EQ(full->presentation_rect(), c.area);

  // Corners of the area map to the corners of the application area.
  EXPECT_EQ(full->window_to_client(Point{c.area.left, c.area.top}), (Point{0, 0}));
  if (c.area.width() >= 1024) {
    EXPECT_EQ(full->window_to_client(Point{c.area.right - 1, c.area.bottom - 1}),
              (Point{1023, 767}));
    // Every client point survives the round trip through window pixels.
    for (Point p : {Point{0, 0}, Point{1, 1}, Point{512, 384}, Point{1023, 767}, Point{333, 111}}) {
      EXPECT_EQ(full->window_to_client(full->client_to_window(p)), p);
    }
  } else {
    // Shrunk, several client points share a pixel, but none leaves the area.
    const Point last = full->window_to_client(Point{c.area.right - 1, c.area.bottom - 1});
    EXPECT_GE(last.x, 1020);
    EXPECT_LE(last.x, 1023);
    EXPECT_GE(last.y, 765);
    EXPECT_LE(last.y, 767);
  }
  // The bars around the area lie outside it, and mouse messages say so.
  drain();
  full->push_input(InputEvent::mouse_move(0, 0));
  full->push_input(InputEvent::button_down(1, c.area.left + (c.area.width() / 2),
                                           c.area.top + (c.area.height() / 2)));
  const std::vector<Triple> got = drain();
  ASSERT_EQ(got.size(), 2u);
  const Point outside = full->window_to_client(Point{0, 0});
  EXPECT_EQ(signed_low(got[0].lparam), outside.x);
  EXPECT_EQ(signed_high(got[0].lparam), outside.y);
  if (c.area.left > 0) {
    EXPECT_LT(outside.x, 0);
  }
  if (c.area.top > 0) {
    EXPECT_LT(outside.y, 0);
  }
  EXPECT_EQ(got[1], (Triple{WM_LBUTTONDOWN, MK_LBUTTON, pos(512, 384)}));
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, FullScreenScaling,
    testing::Values(ScaleCase{1920, 1080, Rect{240, 0, 1680, 1080}},  // bars left and right
                    ScaleCase{1280, 1024, Rect{0, 32, 1280, 992}},    // bars above and below
                    ScaleCase{1024, 768, Rect{0, 0, 1024, 768}},      // unscaled
                    ScaleCase{800, 600, Rect{0, 0, 800, 600}}));      // shrunk

TEST_F(HeadlessWindow, FullScreenIsCreatedFocused) {
  drain();
  auto full = make(WindowMode::FullScreen);
  EXPECT_TRUE(full->has_focus());
  const std::vector<Triple> got = drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], (Triple{WM_ACTIVATEAPP, 1, 0}));
}

// --- the mouse over the window -------------------------------------------------------

TEST_F(HeadlessWindow, CursorPositionAndWindowUnderIt) {
  window_->push_input(InputEvent::mouse_move(10, 20));
  EXPECT_EQ(window_under_cursor(), window_.get());
  EXPECT_EQ(cursor_screen_position(), (Point{64 + kFrameLeft + 10, 64 + kFrameTop + 20}));
  EXPECT_EQ(window_->screen_to_client(cursor_screen_position()), (Point{10, 20}));
  window_->set_mouse(-5, 3, false);
  EXPECT_EQ(window_under_cursor(), nullptr);
  EXPECT_EQ(window_->screen_to_client(cursor_screen_position()), (Point{-5, 3}));
}

// --- timers -------------------------------------------------------------------------

class TimerTest : public HeadlessWindow {
 protected:
  void SetUp() override {
    clock::set_source(&clock_);
    HeadlessWindow::SetUp();
  }
  void TearDown() override {
    HeadlessWindow::TearDown();
    clock::set_source(nullptr);
  }
  clock::ManualClock clock_{1'000'000'000ull};
};

TEST_F(TimerTest, TimerPostsOnePendingMessagePerPeriod) {
  window_->set_timer(100, 10);
  clock_.advance_ms(9);
  EXPECT_TRUE(drain().empty());
  clock_.advance_ms(1);
  EXPECT_EQ(drain(), (std::vector<Triple>{{WM_TIMER, 100, 0}}));

  // A long stall leaves a single timer message, not one per missed period.
  clock_.advance_ms(500);
  EXPECT_TRUE(has_messages());
  clock_.advance_ms(500);
  EXPECT_EQ(drain(), (std::vector<Triple>{{WM_TIMER, 100, 0}}));

  // Re-setting changes the period; killing stops it and drops a waiting one.
  window_->set_timer(100, 50);
  clock_.advance_ms(10);
  EXPECT_TRUE(drain().empty());
  clock_.advance_ms(40);
  EXPECT_TRUE(has_messages());
  window_->kill_timer(100);
  EXPECT_TRUE(drain().empty());
  clock_.advance_ms(1000);
  EXPECT_TRUE(drain().empty());
}

// --- waiting for a message ------------------------------------------------------------
// The loop's rest: it ends when a message comes, from this thread, another
// thread or a timer, else at the time-out. A wait that did not end would
// show as a minute-long test, not as a flaky one.

TEST_F(HeadlessWindow, AWaitEndsWhenAMessageIsThereOrComes) {
  window_->post_message(WM_USER, 1, 0);
  EXPECT_TRUE(wait_message(60'000));
  EXPECT_EQ(drain(), (std::vector<Triple>{{WM_USER, 1, 0}}));

  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window_->post_message(WM_USER, 2, 0);
  });
  EXPECT_TRUE(wait_message(60'000));
  poster.join();
  EXPECT_EQ(drain(), (std::vector<Triple>{{WM_USER, 2, 0}}));

  window_->set_timer(7, 30);
  EXPECT_TRUE(wait_message(60'000));
  EXPECT_EQ(drain(), (std::vector<Triple>{{WM_TIMER, 7, 0}}));
  window_->kill_timer(7);

  // Nothing comes: the time-out ends it, at the earliest when it is over.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(wait_message(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST_F(HeadlessWindow, UnderAReplacedClockAWaitOnlyLooks) {
  clock::ManualClock manual(5'000'000'000ull);
  clock::set_source(&manual);
  EXPECT_FALSE(wait_message(60'000));
  EXPECT_EQ(manual.now_ns(), 5'000'000'000ull);
  window_->post_message(WM_USER, 3, 0);
  EXPECT_TRUE(wait_message(60'000));
  clock::set_source(nullptr);
}

// --- message boxes ------------------------------------------------------------------

TEST_F(HeadlessWindow, MessageBoxAnswersWithoutBlocking) {
  clear_headless_message_boxes();
  struct Case {
    uint32_t type;
    int answer;
  };
  const Case cases[] = {{MB_OK, IDOK},
                        {MB_OKCANCEL | MB_ICONERROR, IDOK},
                        {MB_YESNO, IDYES},
                        {MB_YESNOCANCEL, IDYES},
                        {MB_RETRYCANCEL, IDRETRY},
                        {MB_ABORTRETRYIGNORE, IDABORT},
                        {0x0F, IDOK}};
  for (const Case& c : cases) {
    EXPECT_EQ(message_box(window_.get(), "text", "caption", c.type), c.answer) << c.type;
  }
  set_headless_message_box_answer(IDNO);
  EXPECT_EQ(message_box(nullptr, "Play again?", "Orlen Vale", MB_YESNO), IDNO);
  set_headless_message_box_answer(0);

  const std::vector<ShownMessageBox> shown = headless_message_boxes();
  ASSERT_EQ(shown.size(), std::size(cases) + 1);
  EXPECT_EQ(shown.back().text, "Play again?");
  EXPECT_EQ(shown.back().caption, "Orlen Vale");
  EXPECT_EQ(shown.back().type, MB_YESNO);
  EXPECT_EQ(shown.back().answer, IDNO);
  clear_headless_message_boxes();
}

// --- boxes that wait for a person -----------------------------------------------------
// A box shown to a person runs in a process of its own that the showing
// thread starts and waits for, as SDL's boxes do; the presenters here do the
// same with a process that never ends by itself.

constexpr const char* kForever = "/bin/sleep";

class BlockingBox : public HeadlessWindow {
 protected:
  void SetUp() override {
    HeadlessWindow::SetUp();
    clear_headless_message_boxes();
    // The layer's handler turns a termination into a request; without it the
    // signals raised below would end the test program.
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &current), 0);
    ASSERT_NE(current.sa_handler, SIG_DFL);
  }
  void TearDown() override {
    set_message_box_presenter(nullptr);
    clear_headless_message_boxes();
    drain();  // takes any request left for the loop
    HeadlessWindow::TearDown();
  }
};

TEST_F(BlockingBox, ClosingTheBoxAnswersAsItsCloseButton) {
  struct Case {
    uint32_t type;
    int closed;
  };
  const Case cases[] = {{MB_OK | MB_ICONERROR, IDOK},
                        {MB_OKCANCEL, IDCANCEL},
                        {MB_YESNO, IDNO},
                        {MB_YESNOCANCEL, IDCANCEL},
                        {MB_RETRYCANCEL, IDCANCEL},
                        {MB_ABORTRETRYIGNORE, IDABORT},
                        {0x0F, IDOK}};
  set_message_box_presenter([](Window*, std::string_view, std::string_view,
                               uint32_t) -> std::optional<int> { return kMessageBoxClosed; });
  for (const Case& c : cases) {
    EXPECT_EQ(message_box(window_.get(), "text", "caption", c.type), c.closed) << c.type;
  }
  // A pressed button is the answer; a box that could not be shown gives the
  // headless answer and is recorded as one.
  set_message_box_presenter([](Window*, std::string_view, std::string_view,
                               uint32_t) -> std::optional<int> { return IDRETRY; });
  EXPECT_EQ(message_box(window_.get(), "text", "caption", MB_RETRYCANCEL), IDRETRY);
  EXPECT_TRUE(headless_message_boxes().empty());
  set_message_box_presenter([](Window*, std::string_view, std::string_view,
                               uint32_t) -> std::optional<int> { return std::nullopt; });
  EXPECT_EQ(message_box(window_.get(), "text", "caption", MB_YESNO), IDYES);
  EXPECT_EQ(headless_message_boxes().size(), 1u);
  EXPECT_TRUE(drain().empty());
}

TEST_F(BlockingBox, ARequestToEndTheProgramEndsTheBoxAsItsCloseButtonWould) {
  struct Case {
    uint32_t type;
    int answer;
    bool before_the_box;  // the request comes before the box's process starts
  };
  const Case cases[] = {{MB_OK | MB_ICONERROR, IDOK, false},
                        {MB_YESNO, IDNO, false},
                        {MB_OKCANCEL, IDCANCEL, true},
                        {MB_ABORTRETRYIGNORE, IDABORT, false},
                        {MB_YESNOCANCEL, IDCANCEL, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << (c.before_the_box ? " before" : " during"));
    test_support::InAProcessOfItsOwn([&] {
      // A process this thread started before the box is not the box's.
      test_support::ChildProcess elder(kForever, {"infinity"}, {});
      ASSERT_TRUE(elder.started());
      int box_signal = 0;
      set_message_box_presenter(
          [&](Window*, std::string_view, std::string_view, uint32_t) -> std::optional<int> {
            // The session asks the program to end while the box waits.
            if (c.before_the_box) raise(SIGTERM);
            test_support::ChildProcess box(kForever, {"infinity"}, {});
            if (!box.started()) return std::nullopt;
            if (!c.before_the_box) raise(SIGTERM);
            box_signal = box.Wait().signal;
            // How SDL reports a box whose process was ended from outside.
            return std::nullopt;
          });
      testing::internal::CaptureStderr();
      const int answer = message_box(
          window_.get(), "Please set your desktop color depth to 16 bit.", "FATAL ERROR", c.type);
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ(answer, c.answer);
      EXPECT_EQ(box_signal, SIGKILL);
      // Nobody answered: the text still reaches standard error, the headless
      // record stays empty, and the request is still there for the loop.
      EXPECT_NE(said.find("FATAL ERROR: Please set your desktop color depth to 16 bit."),
                std::string::npos)
          << said;
      EXPECT_TRUE(headless_message_boxes().empty());
      EXPECT_EQ(drain(), (std::vector<Triple>{{WM_ENDSESSION, 1, 0}}));

      ASSERT_TRUE(elder.Signal(SIGTERM));
      EXPECT_EQ(elder.Wait().signal, SIGTERM);  // still running until now
    });
  }
}

TEST_F(BlockingBox, ARequestWaitingForTheLoopAnswersWithoutShowingTheBox) {
  test_support::InAProcessOfItsOwn([&] {
    bool shown = false;
    set_message_box_presenter(
        [&](Window*, std::string_view, std::string_view, uint32_t) -> std::optional<int> {
          shown = true;
          return IDYES;
        });
    raise(SIGTERM);
    EXPECT_EQ(message_box(window_.get(), "Play again?", "Orlen Vale", MB_YESNO), IDNO);
    EXPECT_FALSE(shown);
    EXPECT_EQ(drain(), (std::vector<Triple>{{WM_ENDSESSION, 1, 0}}));
    // Once the loop has it, boxes are shown again.
    EXPECT_EQ(message_box(window_.get(), "Play again?", "Orlen Vale", MB_YESNO), IDYES);
    EXPECT_TRUE(shown);
  });
}

// What a person does while the box waits stays in the window system until
// it is read; the showing thread reads nothing while it waits.
TEST_F(BlockingBox, AWindowsCloseWhileTheBoxWaitsEndsItAndStaysForTheLoop) {
  using T = InputEvent::Type;
  struct Case {
    const char* what;
    std::vector<InputEvent> input;  // pushed while the box waits
    uint32_t type;
    int answer;
    bool box_killed;
    std::vector<Triple> left_for_the_loop;
  };
  const Case cases[] = {
      {"close", {InputEvent::of(T::Close)}, MB_YESNO, IDNO, true, {{WM_CLOSE, 0, 0}}},
      {"close after a click",
       {InputEvent::button_down(1, 10, 20), InputEvent::button_up(1, 10, 20),
        InputEvent::of(T::Close)},
       MB_OK | MB_ICONERROR,
       IDOK,
       true,
       {{WM_LBUTTONDOWN, MK_LBUTTON, pos(10, 20)},
        {WM_LBUTTONUP, 0, pos(10, 20)},
        {WM_CLOSE, 0, 0}}},
      // Other input does not end the box: the person answers it.
      {"click",
       {InputEvent::button_down(3, 5, 6)},
       MB_YESNO,
       IDYES,
       false,
       {{WM_RBUTTONDOWN, MK_RBUTTON, pos(5, 6)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int box_signal = 0;
    set_message_box_presenter(
        [&](Window*, std::string_view, std::string_view, uint32_t) -> std::optional<int> {
          // Stands for the box a person looks at: it answers after a while.
          test_support::ChildProcess box(kForever, {"0.5"}, {});
          if (!box.started()) return std::nullopt;
          for (const InputEvent& e : c.input) window_->push_pending_input(e);
          const auto outcome = box.Wait();
          box_signal = outcome.signal;
          if (outcome.exited) return IDYES;
          return std::nullopt;  // how SDL reports a box ended from outside
        });
    const auto shown_at = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    const int answer = message_box(window_.get(), "Play again?", "Orlen Vale", c.type);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(box_signal, c.box_killed ? SIGKILL : 0);
    if (c.box_killed) {
      // Ended at the next look, well before the person would have answered.
      EXPECT_LT(std::chrono::steady_clock::now() - shown_at, std::chrono::milliseconds(400));
      EXPECT_NE(said.find("Orlen Vale: Play again?"), std::string::npos) << said;
    }
    EXPECT_EQ(drain(), c.left_for_the_loop);
  }
}

TEST_F(BlockingBox, ACloseWaitingInTheWindowSystemAnswersWithoutShowingTheBox) {
  bool shown = false;
  set_message_box_presenter(
      [&](Window*, std::string_view, std::string_view, uint32_t) -> std::optional<int> {
        shown = true;
        return IDOK;
      });
  window_->push_pending_input(InputEvent::of(InputEvent::Type::Close));
  EXPECT_EQ(message_box(window_.get(), "Quit?", "Orlen Vale", MB_OKCANCEL), IDCANCEL);
  EXPECT_FALSE(shown);
  EXPECT_EQ(drain(), (std::vector<Triple>{{WM_CLOSE, 0, 0}}));
  EXPECT_EQ(message_box(window_.get(), "Quit?", "Orlen Vale", MB_OKCANCEL), IDOK);
  EXPECT_TRUE(shown);
}

// --- starting without a display -------------------------------------------------------

TEST(VideoStart, TheEnvironmentDecidesWhetherADisplayIsExpected) {
  struct Case {
    const char* what;
    VideoEnvironment env;  // SDL_VIDEODRIVER, DISPLAY, WAYLAND_DISPLAY
    VideoStart start;
    // Whether the run may go on when SDL settles for "offscreen" and
    // "dummy", the drivers that show nothing.
    bool offscreen_accepted;
    bool dummy_accepted;
  };
  const Case cases[] = {
      {"an X display", {"", ":0", ""}, VideoStart::Display, false, false},
      {"a Wayland display", {"", "", "wayland-0"}, VideoStart::Display, false, false},
      {"both", {"", ":0", "wayland-0"}, VideoStart::Display, false, false},
      {"neither (over SSH)", {"", "", ""}, VideoStart::NoDisplay, false, false},
      {"neither, dummy asked for", {"dummy", "", ""}, VideoStart::Headless, false, true},
      {"neither, offscreen asked for", {"offscreen", "", ""}, VideoStart::Headless, true, false},
      {"a display, dummy asked for", {"dummy", ":0", ""}, VideoStart::Headless, false, true},
      // SDL's to try; it fails without the display, and says so.
      {"neither, x11 asked for", {"x11", "", ""}, VideoStart::Display, false, false},
      {"neither, wayland asked for", {"wayland", "", ""}, VideoStart::Display, false, false},
      {"an X display, kmsdrm asked for", {"KMSDRM", ":0", ""}, VideoStart::Display, false, false},
      {"x11, else dummy", {"x11,dummy", "", ""}, VideoStart::Display, false, true},
      {"dummy, else offscreen", {"dummy,offscreen", "", ""}, VideoStart::Headless, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(choose_video_start(c.env), c.start);
    EXPECT_EQ(video_driver_accepted(c.env, "offscreen"), c.offscreen_accepted);
    EXPECT_EQ(video_driver_accepted(c.env, "dummy"), c.dummy_accepted);
    for (const char* shows : {"x11", "wayland", "KMSDRM"}) {
      EXPECT_TRUE(video_driver_accepted(c.env, shows)) << shows;
    }
  }
}

TEST(VideoStart, TheUserIsToldWhyThereIsNoDisplay) {
  struct Case {
    VideoEnvironment env;
    const char* reason;
  };
  const Case cases[] = {
      {{"", "", ""}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {{"", ":77", ""}, "DISPLAY=:77 could not be opened"},
      {{"", "", "wayland-9"}, "WAYLAND_DISPLAY=wayland-9 could not be opened"},
      {{"", ":77", "wayland-9"},
       "neither DISPLAY=:77 nor WAYLAND_DISPLAY=wayland-9 could be opened"},
  };
  for (const Case& c : cases) {
    const std::string text = no_display_text(c.env);
    EXPECT_EQ(text.rfind("no display is available: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    // And how to run without one.
    EXPECT_NE(text.find("SDL_VIDEODRIVER=dummy"), std::string::npos) << text;
  }
}

// --- cursors ------------------------------------------------------------------------

TEST_F(HeadlessWindow, CursorsAreKeptAndMonochromeMasksChecked) {
  const Cursor* arrow = system_cursor(SystemCursor::Arrow);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(system_cursor(SystemCursor::Arrow), arrow);
  EXPECT_NE(system_cursor(SystemCursor::IBeam), arrow);

  uint8_t and_plane[128], xor_plane[128];
  std::fill(std::begin(and_plane), std::end(and_plane), 0xFF);
  std::fill(std::begin(xor_plane), std::end(xor_plane), 0x00);
  auto hand = create_mono_cursor(and_plane, xor_plane, 32, 32, 11, 4);
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(create_mono_cursor(and_plane, xor_plane, 31, 32, 0, 0), nullptr);
  EXPECT_EQ(create_mono_cursor(and_plane, xor_plane, 32, 32, 32, 4), nullptr);
  EXPECT_EQ(create_mono_cursor(nullptr, xor_plane, 32, 32, 0, 0), nullptr);
  EXPECT_EQ(create_mono_cursor(and_plane, xor_plane, 512, 32, 0, 0), nullptr);

  set_cursor(hand.get());
  EXPECT_EQ(current_cursor(), hand.get());
  EXPECT_TRUE(cursor_visible());
  hand.reset();  // a cursor that goes away is no longer current
  EXPECT_EQ(current_cursor(), nullptr);
  set_cursor(nullptr);
  EXPECT_FALSE(cursor_visible());
  set_cursor(arrow);
  EXPECT_TRUE(cursor_visible());
}

}  // namespace
