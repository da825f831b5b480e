// The SDL back-end under SDL's dummy video driver: SDL's own events, pushed
// into its queue, come out of the message queue as the same triples the
// headless window gives, and a quit or a close in the queue ends a box that
// waits for a person; nothing needs a display. Without one, and without a
// run that asks for none, SDL's video does not start.
#include <SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "platform/fake_window.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "support/ChildProcess.h"
#include "window_test_support.h"

namespace {

using namespace platform;
using namespace platform::win;

using window_test::Triple;

using window_test::pos;

class SdlDummyWindow : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    set_backend(Backend::Sdl);
    WindowConfig config;
    config.title = title_;
    window_ = create_window(config);
    ASSERT_NE(window_, nullptr) << last_error_text();
    // The window of SDL's own, found by its title, for addressing events.
    for (Uint32 id = 1; id < 1000 && !sdl_; ++id) {
      SDL_Window* w = SDL_GetWindowFromID(id);
      if (w && std::strcmp(SDL_GetWindowTitle(w), title_) == 0) sdl_ = w;
    }
    ASSERT_NE(sdl_, nullptr);
    drain();
  }
  void TearDown() override {
    set_wait_look_period_ms(0);
    set_message_box_presenter(nullptr);
    window_.reset();
    clear_messages();
  }

  std::vector<Triple> drain() {
    std::vector<Triple> out;
    Message m;
    while (peek_message(m)) {
      if (m.message == WM_SETCURSOR) continue;
      EXPECT_EQ(m.window, window_.get());
      out.push_back(
          Triple{m.message, static_cast<uint64_t>(m.wparam), static_cast<uint64_t>(m.lparam)});
    }
    return out;
  }

  void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

  void motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(sdl_);
    e.motion.x = x;
    e.motion.y = y;
    push(e);
  }
  void button(bool down, Uint8 which, int x, int y, Uint8 clicks) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(sdl_);
    e.button.button = which;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    push(e);
  }
  void key(bool down, SDL_Scancode sc, SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(sdl_);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    push(e);
  }
  void window_event(Uint8 kind, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(sdl_);
    e.window.event = kind;
    e.window.data1 = a;
    e.window.data2 = b;
    push(e);
  }

  const char* title_ = "platform sdl dummy test";
  std::unique_ptr<Window> window_;
  SDL_Window* sdl_ = nullptr;
};

TEST_F(SdlDummyWindow, RunsOnTheDummyDriverWithoutAWindowSystem) {
  EXPECT_EQ(dynamic_cast<FakeWindow*>(window_.get()), nullptr);
  EXPECT_FALSE(has_window_system());
  EXPECT_FALSE(window_->is_full_screen());
  EXPECT_EQ(window_->window_size(), (Point{1024, 768}));
  EXPECT_FALSE(window_->is_visible());  // windowed windows wait to be shown
  window_->show(SW_SHOWNORMAL);
  EXPECT_TRUE(window_->is_visible());
  window_->present_clear(0x336699);
  window_->set_title("renamed");
  EXPECT_STREQ(SDL_GetWindowTitle(sdl_), "renamed");
  // The dummy driver shows no icon, but SDL takes the image (and an empty
  // one is left alone) without reading past it.
  const uint32_t icon[2 * 3] = {0xFF000000, 0x80FFFFFF, 0, 0xFF123456, 1, 2};
  window_->set_icon(icon, 3, 2);
  window_->set_icon(nullptr, 0, 0);
  // A headless box answers at once.
  EXPECT_EQ(message_box(window_.get(), "text", "caption", MB_YESNO), IDYES);
}

// The loop's rest in SDL's own wait: SDL's input ends it, and so does a
// message posted from another thread, which SDL does not know of. The dummy
// driver's wait looks at SDL's queue only now and then; with the look period
// far beyond the wait only the post's own wake ends it before its time-out.
TEST_F(SdlDummyWindow, AWaitInSdlEndsOnInputAndOnAPostFromAnotherThread) {
  motion(10, 20);
  EXPECT_TRUE(wait_message(60'000));
  drain();

  set_wait_look_period_ms(3'600'000);
  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window_->post_message(WM_USER, 5, 0);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait_message(30'000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15))
      << "the wait ran to its time-out";
  poster.join();
  EXPECT_EQ(drain(), (std::vector<Triple>{{WM_USER, 5, 0}}));
  EXPECT_FALSE(wait_message(20));
}

TEST_F(SdlDummyWindow, SdlMouseEventsBecomeMouseMessages) {
  motion(10, 20);
  button(true, SDL_BUTTON_LEFT, 10, 20, 1);
  button(false, SDL_BUTTON_LEFT, 10, 20, 1);
  button(true, SDL_BUTTON_LEFT, 10, 20, 2);
  button(false, SDL_BUTTON_LEFT, 10, 20, 2);
  button(true, SDL_BUTTON_RIGHT, 11, 21, 1);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = SDL_GetWindowID(sdl_);
  wheel.wheel.y = -2;
  wheel.wheel.preciseY = -2.0f;
  push(wheel);
  wheel.wheel.y = 1;
  wheel.wheel.preciseY = 1.0f;
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;  // natural scrolling: the finger's direction
  push(wheel);
  button(false, SDL_BUTTON_RIGHT, 11, 21, 1);

  const std::vector<Triple> got = drain();
  ASSERT_EQ(got.size(), 9u);
  const std::vector<Triple> head = {
      {WM_MOUSEMOVE, 0, pos(10, 20)}, {WM_LBUTTONDOWN, MK_LBUTTON, pos(10, 20)},
      {WM_LBUTTONUP, 0, pos(10, 20)}, {WM_LBUTTONDBLCLK, MK_LBUTTON, pos(10, 20)},
      {WM_LBUTTONUP, 0, pos(10, 20)}, {WM_RBUTTONDOWN, MK_RBUTTON, pos(11, 21)},
  };
  EXPECT_EQ(std::vector<Triple>(got.begin(), got.begin() + 6), head);
  EXPECT_EQ(got[6].message, WM_MOUSEWHEEL);
  EXPECT_EQ(signed_high(got[6].wparam), -240);
  EXPECT_EQ(low_word(got[6].wparam), MK_RBUTTON);
  EXPECT_EQ(signed_high(got[7].wparam), -120);
  EXPECT_EQ(got[8], (Triple{WM_RBUTTONUP, 0, pos(11, 21)}));
}

TEST_F(SdlDummyWindow, SdlKeyAndTextEventsBecomeKeyMessages) {
  key(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL);
  key(true, SDL_SCANCODE_S, SDLK_s);
  key(true, SDL_SCANCODE_S, SDLK_s, true);
  key(false, SDL_SCANCODE_S, SDLK_s);
  key(false, SDL_SCANCODE_LCTRL, SDLK_LCTRL);
  key(true, SDL_SCANCODE_LALT, SDLK_LALT);
  key(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = SDL_GetWindowID(sdl_);
  std::strcpy(text.text.text, "\xD0\x96");  // Cyrillic Zhe
  push(text);

  const uint64_t s = 1u | 0x1Fu << 16;
  const uint64_t ctrl = 1u | 0x1Du << 16;
  const uint64_t alt = 1u | 0x38u << 16 | KF_ALTDOWN_BIT;
  const uint64_t enter = 1u | 0x1Cu << 16 | KF_ALTDOWN_BIT;
  const std::vector<Triple> expected = {
      {WM_KEYDOWN, VK_CONTROL, ctrl},
      {WM_KEYDOWN, 'S', s},
      {WM_CHAR, 19, s},
      {WM_KEYDOWN, 'S', s | KF_REPEAT_BIT},
      {WM_CHAR, 19, s | KF_REPEAT_BIT},
      {WM_KEYUP, 'S', s | KF_REPEAT_BIT | KF_UP_BIT},
      {WM_KEYUP, VK_CONTROL, ctrl | KF_REPEAT_BIT | KF_UP_BIT},
      {WM_SYSKEYDOWN, VK_MENU, alt},
      {WM_SYSKEYDOWN, VK_RETURN, enter},
      {WM_SYSCHAR, 13, enter},
      {WM_SYSCHAR, 0x416, enter},
  };
  EXPECT_EQ(drain(), expected);
}

TEST_F(SdlDummyWindow, SdlWindowEventsBecomeWindowMessages) {
  window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
  window_event(SDL_WINDOWEVENT_MINIMIZED);
  window_event(SDL_WINDOWEVENT_RESTORED);
  window_event(SDL_WINDOWEVENT_MOVED, 200, 100);
  window_event(SDL_WINDOWEVENT_EXPOSED);
  window_event(SDL_WINDOWEVENT_FOCUS_LOST);
  window_event(SDL_WINDOWEVENT_CLOSE);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  const std::vector<Triple> expected = {
      {WM_ACTIVATE, WA_ACTIVE, 0},
      {WM_ACTIVATEAPP, 1, 0},
      {WM_SETFOCUS, 0, 0},
      {WM_SIZE, SIZE_MINIMIZED, 0},
      {WM_SIZE, SIZE_RESTORED, pos(1024, 768)},
      {WM_MOVE, 0, pos(200, 100)},
      {WM_PAINT, 0, 0},
      {WM_ACTIVATE, WA_INACTIVE, 0},
      {WM_ACTIVATEAPP, 0, 0},
      {WM_KILLFOCUS, 0, 0},
      {WM_CLOSE, 0, 0},
      {WM_ENDSESSION, 1, 0},
  };
  EXPECT_EQ(drain(), expected);
}

TEST_F(SdlDummyWindow, EventsOfUnknownWindowsAreDropped) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = 987654;
  push(e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = 0;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  push(e);
  EXPECT_TRUE(drain().empty());
}

TEST_F(SdlDummyWindow, FullScreenScalesTheAreaToTheDesktopMode) {
  WindowConfig config;
  config.mode = WindowMode::FullScreen;
  config.title = "full";
  auto full = create_window(config);
  ASSERT_NE(full, nullptr) << last_error_text();
  EXPECT_TRUE(full->is_full_screen());
  EXPECT_TRUE(full->is_visible());
  const Point size = full->window_size();
  const Rect area = full->presentation_rect();
  // Whatever the dummy desktop is, the area fills it on one axis, centred.
  EXPECT_TRUE(area.width() == size.x || area.height() == size.y);
  EXPECT_EQ(area.left, (size.x - area.width()) / 2);
  EXPECT_EQ(area.top, (size.y - area.height()) / 2);
  EXPECT_EQ(full->window_to_client(Point{area.left, area.top}), (Point{0, 0}));
  full->present_clear(0);
  full.reset();
  drain();
}

// --- boxes that wait for a person -----------------------------------------------------
// The box runs in a process the showing thread starts and waits for, as
// SDL's own boxes do, and the event comes while it is up.

TEST_F(SdlDummyWindow, AQuitOrACloseInSdlsQueueEndsABoxAsItsCloseButtonWould) {
  struct Case {
    const char* what;
    bool quit;  // else the close of the window
    uint32_t type;
    int answer;
    std::vector<Triple> left_for_the_loop;
  };
  const Case cases[] = {
      {"quit", true, MB_OK | MB_ICONERROR, IDOK, {{WM_ENDSESSION, 1, 0}}},
      {"close", false, MB_YESNO, IDNO, {{WM_CLOSE, 0, 0}}},
      {"quit", true, MB_ABORTRETRYIGNORE, IDABORT, {{WM_ENDSESSION, 1, 0}}},
      {"close", false, MB_OKCANCEL, IDCANCEL, {{WM_CLOSE, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << " " << c.type);
    SDL_Event e{};
    if (c.quit) {
      e.type = SDL_QUIT;
    } else {
      e.type = SDL_WINDOWEVENT;
      e.window.windowID = SDL_GetWindowID(sdl_);
      e.window.event = SDL_WINDOWEVENT_CLOSE;
    }
    int box_signal = 0;
    bool pushed = false;
    set_message_box_presenter(
        [&](Window*, std::string_view, std::string_view, uint32_t) -> std::optional<int> {
          test_support::ChildProcess box("/bin/sleep", {"infinity"}, {});
          if (!box.started()) return std::nullopt;
          pushed = SDL_PushEvent(&e) == 1;
          box_signal = box.Wait().signal;
          return std::nullopt;  // SDL's answer for a box ended from outside
        });
    testing::internal::CaptureStderr();
    const int answer = message_box(window_.get(), "Please set your desktop color depth to 16 bit.",
                                   "FATAL ERROR", c.type);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(pushed);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(box_signal, SIGKILL);
    EXPECT_NE(said.find("Please set your desktop color depth"), std::string::npos) << said;
    EXPECT_EQ(drain(), c.left_for_the_loop);
  }
}

// SDL's events stay in the display connection until SDL reads them, and the
// thread that waits for the box reads nothing: the layer reads them itself,
// with the box's process stopped for the moment so that the waiting thread
// cannot come back into SDL meanwhile. A box answered in between is not
// disturbed.
TEST_F(SdlDummyWindow, TheBoxIsStoppedWhileTheWindowSystemIsReadAndStillAnswers) {
  bool stopped_seen = false;
  struct {
    test_support::ChildProcess::Outcome value;
  } outcome;
  set_message_box_presenter(
      [&](Window*, std::string_view, std::string_view, uint32_t) -> std::optional<int> {
        // A second: the watcher looks every 20 ms, and a loaded machine may
        // give it its first look late.
        test_support::ChildProcess box("/bin/sleep", {"1"}, {});
        if (!box.started()) return std::nullopt;
        std::ifstream list("/proc/thread-self/children");
        std::vector<pid_t> children;
        for (pid_t pid = 0; list >> pid;) children.push_back(pid);
        if (!children.empty()) {
          const pid_t pid = children.back();
          const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (!stopped_seen && std::chrono::steady_clock::now() < give_up) {
            // The box is stopped only for a moment while the window system
            // is read, too short for a look at its state to be sure to catch
            // on a busy machine; the kernel keeps its stop, and then its
            // continuation, for the parent to collect. Looked at without
            // collecting, so that its exit is still there for Wait.
            siginfo_t info{};
            const int looked = waitid(P_PID, static_cast<id_t>(pid), &info,
                                      WSTOPPED | WCONTINUED | WEXITED | WNOHANG | WNOWAIT);
            if (looked != 0) break;
            if (info.si_pid == pid) {
              if (info.si_code == CLD_STOPPED || info.si_code == CLD_CONTINUED) {
                stopped_seen = true;
              } else {
                break;  // ended
              }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }
        outcome.value = box.Wait();
        return outcome.value.exited ? std::optional<int>(IDYES) : std::nullopt;
      });
  EXPECT_EQ(message_box(window_.get(), "Play again?", "Orlen Vale", MB_YESNO), IDYES);
  EXPECT_TRUE(stopped_seen);
  EXPECT_TRUE(outcome.value.exited);
  EXPECT_EQ(outcome.value.exitCode, 0);
  EXPECT_TRUE(drain().empty());
}

TEST_F(SdlDummyWindow, AQuitWaitingForTheLoopAnswersWithoutShowingTheBox) {
  int shown = 0;
  set_message_box_presenter(
      [&](Window*, std::string_view, std::string_view, uint32_t) -> std::optional<int> {
        ++shown;
        return IDYES;
      });
  // The close of a window that is not ours is no request: the pump drops it.
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = 987654;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  push(e);
  EXPECT_EQ(message_box(window_.get(), "Play again?", "Orlen Vale", MB_YESNO), IDYES);
  EXPECT_EQ(shown, 1);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  EXPECT_EQ(message_box(window_.get(), "Play again?", "Orlen Vale", MB_YESNO), IDNO);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(drain(), (std::vector<Triple>{{WM_ENDSESSION, 1, 0}}));
  EXPECT_EQ(message_box(window_.get(), "Play again?", "Orlen Vale", MB_YESNO), IDYES);
  EXPECT_EQ(shown, 2);
}

// --- starting without a display -------------------------------------------------------

// The variables that choose the display, set for one test and put back,
// with SDL's video started afresh on either side.
class DisplayVariables {
 public:
  explicit DisplayVariables(const VideoEnvironment& env) {
    shutdown_video();
    set("SDL_VIDEODRIVER", env.video_driver);
    set("DISPLAY", env.x11_display);
    set("WAYLAND_DISPLAY", env.wayland_display);
  }
  ~DisplayVariables() {
    shutdown_video();
    for (const Saved& v : saved_) {
      if (v.value) {
        setenv(v.name, v.value->c_str(), 1);
      } else {
        unsetenv(v.name);
      }
    }
  }
  DisplayVariables(const DisplayVariables&) = delete;
  DisplayVariables& operator=(const DisplayVariables&) = delete;

 private:
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back(Saved{name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value.empty()) {
      unsetenv(name);
    } else {
      setenv(name, value.c_str(), 1);
    }
  }
  std::vector<Saved> saved_;
};

TEST(SdlVideoStart, WithoutADisplayNoWindowIsMadeAndTheReasonIsGiven) {
  struct Case {
    const char* what;
    VideoEnvironment env;  // SDL_VIDEODRIVER, DISPLAY, WAYLAND_DISPLAY
    bool window;
    const char* reason;  // in last_error_text() when there is no window
  };
  const Case cases[] = {
      // SDL would settle for its off-screen driver here; it is not started.
      {"neither display", {"", "", ""}, false, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"x11 asked for without one", {"x11", "", ""}, false, "no display is available: "},
      {"dummy asked for", {"dummy", "", ""}, true, ""},
      {"offscreen asked for", {"offscreen", "", ""}, true, ""},
  };
  set_backend(Backend::Sdl);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayVariables variables(c.env);
    WindowConfig config;
    config.title = "start";
    std::unique_ptr<Window> window = create_window(config);
    EXPECT_EQ(window != nullptr, c.window) << last_error_text();
    EXPECT_FALSE(has_window_system());
    if (!c.window) {
      EXPECT_NE(last_error_text().find(c.reason), std::string::npos) << last_error_text();
      EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    }
    window.reset();
    clear_messages();
  }
}

}  // namespace
