// The common part of the window layer: the application-area mapping, the
// process message queue and its timers, the back-end choice, the desktop,
// cursors and message boxes. The SDL back-end lives in platform/sdl/, the
// headless one in fake_window.cpp.
#include "platform/window.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/crash.h"
#include "platform/fake_window.h"
#include "platform/present.h"
#include "platform/system.h"
#include "platform/win_codes.h"
#include "platform/window_internal.h"

namespace platform {

using namespace platform::win;

namespace {

struct Timer {
  Window* window;
  uint32_t id;
  uint32_t period_ms;
  uint64_t due_ms;
};

// A window's one-shot mouse tracking request.
struct MouseTracking {
  Window* window = nullptr;
  uint32_t flags = 0;  // kTrackHover | kTrackLeave still wanted
  uint64_t hover_ms = kDefaultHoverTimeMs;
  uint64_t rest_since_ms = 0;  // when the mouse last moved
  LParam position = 0;         // where it rests (packed client position)
  bool inside = false;
};

struct State {
  std::mutex mutex;  // the queue may be posted to from any thread
  std::deque<Message> queue;
  // Ends a wait_message when a message is queued; `waiting` tells a poster
  // on another thread that the wait sits in SDL and must be woken there.
  std::condition_variable queued;
  std::atomic<bool> waiting{false};
  // Counts the wakes of other threads that queued no message (a present
  // for the main thread to show): a wait that sees it move looks again.
  std::atomic<uint64_t> wakes{0};
  std::vector<Window*> windows;
  std::vector<Timer> timers;
  std::vector<MouseTracking> tracking;
  Backend backend = Backend::Sdl;
  DesktopInfo headless_desktop;
  FrameExtents headless_frame = kDefaultFrame;    // what the headless window manager draws
  std::optional<FrameExtents> headless_measured;  // once a windowed window was shown
  Point headless_cursor{};
  Window* headless_over = nullptr;
  std::string error;
};

State& state() {
  static State* s = new State;  // outlives every static window owner
  return *s;
}

// A request to end the session (SIGTERM, SIGINT, SIGHUP) becomes
// WM_ENDSESSION for every window at the next look at the queue, as the
// system's own end of session would. The handlers are installed when the
// program starts, so a request that comes while it is still starting up is
// kept for the loop instead of killing it half-way. Handlers someone else
// installed, and requests ignored when the program started, are left alone.
//
// Where the end stands, in one word so that handlers running at once on two
// threads and the loop agree on who came first: nothing asked (0); a
// request waits for the loop since that many monotonic nanoseconds (> 0);
// the loop took it (kEndTaken); or the process ends by the default action
// (kEndKilled). Every step from one state to the next is a single
// compare-and-swap, so the loop's take and a request's kill cannot both win,
// and the loop takes once: nothing leaves kEndTaken.
constexpr int64_t kEndTaken = -1;
constexpr int64_t kEndKilled = -2;
std::atomic<int64_t> end_state{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "read in signal handlers");
// Counts every request, also those the loop has taken already: a message
// box shown on another thread must not miss one.
std::atomic<uint32_t> end_request_count{0};

// The request that waits for the loop; the last one that came after the
// take, and since when (monotonic nanoseconds, 0: none). The grace time is
// how long either may wait before the program counts as stuck (0: for good).
std::atomic<int> waiting_signal{0};
std::atomic<int> late_signal{0};
std::atomic<int64_t> late_since_ns{0};
std::atomic<unsigned> end_grace_seconds{10};

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Which of kEndSignals our handler took (bit i for kEndSignals[i]).
std::atomic<unsigned> end_signals_taken{0};

bool end_request_waits() { return end_state.load() > 0; }

// Async-signal-safe, never 0.
int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::max<int64_t>(int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec, 1);
}

// The handlers return to calls they interrupt (a second request of a
// burst, a request while the program ends): the system goes on with them,
// so the save's writes and the window system's calls are not cut short.
bool install_handler(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  return sigaction(sig, &action, nullptr) == 0;
}

// Nothing cancels the alarm: the loop's take leaves it running, and the
// alarm then looks whether anyone still waits. That way a request that
// comes at any moment of the take keeps a grace time.
extern "C" void on_end_grace_over(int) {
  int64_t state = end_state.load();
  // The request still waits: the loop is stuck.
  const int waiting = waiting_signal.load();
  while (state > 0 && waiting != 0) {
    if (end_state.compare_exchange_strong(state, kEndKilled)) crash::raise_default(waiting);
  }
  if (state != kEndTaken) return;
  // The loop took the request and ends; a request since then ends the
  // program if the end takes longer than the grace time after it.
  const int late = late_signal.load();  // set after its time
  if (late == 0) return;                 // the taken request's own alarm
  const int64_t since = late_since_ns.load();
  const int64_t grace = int64_t{end_grace_seconds.load()} * 1'000'000'000;
  const int64_t left = since + grace - monotonic_ns();
  if (left <= 0) crash::raise_default(late);
  // A later request moved the time on: wait for the rest of it.
  alarm(static_cast<unsigned>((left + 999'999'999) / 1'000'000'000));
}

void arm_end_grace() {
  const unsigned seconds = end_grace_seconds.load();
  if (seconds == 0) return;
  // The grace time runs on the process's alarm, when nobody else uses it.
  struct sigaction current {};
  if (sigaction(SIGALRM, nullptr, &current) != 0) return;
  if (current.sa_handler != SIG_DFL && current.sa_handler != on_end_grace_over) return;
  install_handler(SIGALRM, on_end_grace_over);
  alarm(seconds);
}

extern "C" void on_end_signal(int sig) {
  end_request_count.fetch_add(1);
  const int64_t now = monotonic_ns();
  int64_t state = 0;
  if (end_state.compare_exchange_strong(state, now)) {
    waiting_signal.store(sig);
    arm_end_grace();
    return;
  }
  // Another request waits already. Senders end a session with a burst (a
  // logout sends SIGTERM and then SIGHUP at once), which a healthy loop
  // takes at its next look: that is one request. Only a later request that
  // finds the loop not looking ends it at once, unless the loop takes the
  // first meanwhile.
  constexpr int64_t kBurstNs = int64_t{kEndRequestBurstMs} * 1'000'000;
  while (state > 0) {
    if (now - state < kBurstNs) return;
    if (end_state.compare_exchange_strong(state, kEndKilled)) crash::raise_default(sig);
  }
  // While the program ends (the loop took one and saves), a request starts
  // the grace time again: it cannot cut the end short, and an end that
  // hangs still ends.
  if (state == kEndTaken) {
    late_since_ns.store(now);
    late_signal.store(sig);
    arm_end_grace();
  }
}

struct EndSignals {
  EndSignals() {
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
      const int sig = kEndSignals[i];
      struct sigaction current {};
      if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      if (install_handler(sig, on_end_signal)) end_signals_taken.fetch_or(1u << i);
    }
  }
};
const EndSignals end_signals;

void deliver_end_request() {
  int64_t since = end_state.load();
  if (since <= 0) return;
  State& s = state();
  std::vector<Window*> windows;
  {
    std::lock_guard lock(s.mutex);
    windows = s.windows;
  }
  // Without a window yet the request waits for one.
  if (windows.empty()) return;
  // The take: one step. A request before it is one with the request taken,
  // a request after it is late and keeps a grace time of its own. It fails
  // only where a request or the grace time ends the process already.
  if (!end_state.compare_exchange_strong(since, kEndTaken)) return;
  for (Window* w : windows) w->post_message(WM_ENDSESSION, 1, 0);
}

constexpr int kMaxAreaSide = 16384;

}  // namespace

// --- internal services ----------------------------------------------------------

namespace detail {

void queue_message(Window* window, uint32_t message, WParam wparam, LParam lparam, bool coalesce) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (coalesce) {
    const bool move_at_end = !s.queue.empty() && s.queue.back().window == window &&
                             s.queue.back().message == WM_MOUSEMOVE;
    // The cursor query before a move that merges into the waiting one adds
    // nothing: the waiting move had its own.
    if (message == WM_SETCURSOR && move_at_end) return;
    if (message == WM_MOUSEMOVE && move_at_end) {
      s.queue.back().wparam = wparam;
      s.queue.back().lparam = lparam;
      return;
    }
    if (message == WM_PAINT) {
      for (const Message& m : s.queue) {
        if (m.window == window && m.message == WM_PAINT) return;
      }
    }
  }
  s.queue.push_back(Message{window, message, wparam, lparam});
  s.queued.notify_all();
  if (s.waiting.load()) sdl::wake_wait();
}

void wake_message_wait() {
  State& s = state();
  {
    // Under the lock, so that a headless wait cannot miss it between its
    // look and its sleep.
    std::lock_guard lock(s.mutex);
    s.wakes.fetch_add(1);
  }
  s.queued.notify_all();
  if (s.waiting.load()) sdl::wake_wait();
}

void register_window(Window* window) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.windows.push_back(window);
}

void unregister_window(Window* window) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::erase(s.windows, window);
  std::erase_if(s.queue, [window](const Message& m) { return m.window == window; });
  std::erase_if(s.timers, [window](const Timer& t) { return t.window == window; });
  std::erase_if(s.tracking, [window](const MouseTracking& t) { return t.window == window; });
  if (s.headless_over == window) s.headless_over = nullptr;
}

void set_headless_mouse(Point screen, Window* over) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.headless_cursor = screen;
  s.headless_over = over;
}

void forget_headless_mouse(Window* window) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.headless_over == window) s.headless_over = nullptr;
}

std::atomic<bool> control_down{false};

MouseTracking& tracking_of(State& s, Window* window) {
  for (MouseTracking& t : s.tracking) {
    if (t.window == window) return t;
  }
  s.tracking.push_back(MouseTracking{window});
  return s.tracking.back();
}

void note_mouse_motion(Window* window, bool inside, LParam lparam) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  MouseTracking& t = tracking_of(s, window);
  t.rest_since_ms = clock::tick_ms64();
  t.position = lparam;
  t.inside = inside;
  if (!inside && (t.flags & kTrackLeave) != 0) {
    t.flags = 0;  // leaving ends the whole request, hover included
    s.queue.push_back(Message{window, WM_MOUSELEAVE, 0, 0});
  }
}

void set_control_key_down(bool down) { control_down = down; }

void set_error(std::string text) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.error = std::move(text);
}

}  // namespace detail

// --- Window ---------------------------------------------------------------------

Window::Window(const WindowConfig& config)
    : app_width_(std::clamp(config.width, 1, kMaxAreaSide)),
      app_height_(std::clamp(config.height, 1, kMaxAreaSide)),
      mode_(config.mode) {
  detail::register_window(this);
  detail::note_window_created(this);
}

Window::~Window() {
  detail::forget_presented(this);
  detail::unregister_window(this);
}

Rect Window::presentation_rect() const {
  const Point size = window_size();
  if (size.x <= 0 || size.y <= 0) return Rect{0, 0, app_width_, app_height_};
  if (size.x == app_width_ && size.y == app_height_) return Rect{0, 0, size.x, size.y};
  // The largest copy of the area that fits, aspect kept, centred.
  const double scale =
      std::min(static_cast<double>(size.x) / app_width_, static_cast<double>(size.y) / app_height_);
  const int w = std::max(1, static_cast<int>(std::lround(app_width_ * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(app_height_ * scale)));
  const int left = (size.x - w) / 2;
  const int top = (size.y - h) / 2;
  return Rect{left, top, left + w, top + h};
}

namespace {
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }
int clamp_int(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, -1000000000, 1000000000));
}
}  // namespace

Point Window::window_to_client(Point p) const {
  // The client point whose stretch of pixels holds the window pixel.
  const Rect area = presentation_rect();
  return Point{clamp_int(floor_div(int64_t{p.x - area.left} * app_width_, area.width())),
               clamp_int(floor_div(int64_t{p.y - area.top} * app_height_, area.height()))};
}

Point Window::client_to_window(Point p) const {
  // The first window pixel that maps back to the client point.
  const Rect area = presentation_rect();
  return Point{area.left + clamp_int(ceil_div(int64_t{p.x} * area.width(), app_width_)),
               area.top + clamp_int(ceil_div(int64_t{p.y} * area.height(), app_height_))};
}

Point Window::screen_to_client(Point p) const {
  const Point origin = client_screen_origin();
  return window_to_client(Point{p.x - origin.x, p.y - origin.y});
}

Point Window::client_to_screen(Point p) const {
  const Point origin = client_screen_origin();
  const Point w = client_to_window(p);
  return Point{origin.x + w.x, origin.y + w.y};
}

Point Window::outer_size() const {
  const Rect r = window_rect();
  return Point{r.width(), r.height()};
}

WindowProcedure Window::set_procedure(WindowProcedure procedure) {
  const WindowProcedure previous = procedure_;
  procedure_ = procedure;
  return previous;
}

void Window::track_mouse(uint32_t flags, int hover_time_ms) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  MouseTracking& t = detail::tracking_of(s, this);
  t.flags |= flags & (kTrackHover | kTrackLeave);
  if ((flags & kTrackHover) != 0) {
    t.hover_ms = static_cast<uint64_t>(hover_time_ms < 0 ? kDefaultHoverTimeMs : hover_time_ms);
    t.rest_since_ms = clock::tick_ms64();
  }
}

bool Window::is_minimized() const { return show_state() == SW_SHOWMINIMIZED; }

void Window::post_message(uint32_t message, WParam wparam, LParam lparam) {
  detail::queue_message(this, message, wparam, lparam);
}

void Window::set_timer(uint32_t id, uint32_t period_ms) {
  State& s = state();
  const uint32_t period = std::max<uint32_t>(period_ms, 1);
  const uint64_t due = clock::tick_ms64() + period;
  std::lock_guard lock(s.mutex);
  for (Timer& t : s.timers) {
    if (t.window == this && t.id == id) {
      t.period_ms = period;
      t.due_ms = due;
      return;
    }
  }
  s.timers.push_back(Timer{this, id, period, due});
}

void Window::kill_timer(uint32_t id) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.timers, [this, id](const Timer& t) { return t.window == this && t.id == id; });
  std::erase_if(s.queue, [this, id](const Message& m) {
    return m.window == this && m.message == WM_TIMER && m.wparam == id;
  });
}

Rect adjust_window_rect(const Rect& client, bool windowed) {
  if (!windowed) return client;
  const FrameExtents f = window_frame();
  return Rect{client.left - f.left, client.top - f.top, client.right + f.right,
              client.bottom + f.bottom};
}

Rect creation_rect(const WindowConfig& config, const Rect& display) {
  if (config.mode == WindowMode::FullScreen) return display;
  const int width = std::clamp(config.width, 1, kMaxAreaSide);
  const int height = std::clamp(config.height, 1, kMaxAreaSide);
  return Rect{config.x, config.y, config.x + width, config.y + height};
}

FrameExtents window_frame() {
  if (state().backend == Backend::Sdl) {
    FrameExtents measured;
    return sdl::measured_frame(measured) ? measured : kDefaultFrame;
  }
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.headless_measured.value_or(kDefaultFrame);
}

void set_headless_window_frame(const FrameExtents* frame) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.headless_frame = frame ? *frame : kDefaultFrame;
  s.headless_measured.reset();
}

namespace detail {

FrameExtents headless_frame() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.headless_frame;
}

void note_headless_frame(const FrameExtents& frame) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.headless_measured = frame;
}

}  // namespace detail

// --- back-end -------------------------------------------------------------------

void set_backend(Backend backend) { state().backend = backend; }
Backend backend() { return state().backend; }

namespace {

bool shows_nothing(std::string_view driver) { return driver == "dummy" || driver == "offscreen"; }

// The drivers SDL_VIDEODRIVER names: one, or (for SDLs that take a list)
// several separated by commas.
std::vector<std::string_view> named_drivers(std::string_view asked) {
  std::vector<std::string_view> names;
  while (!asked.empty()) {
    const size_t comma = asked.find(',');
    if (comma != 0) names.push_back(asked.substr(0, comma));
    if (comma == std::string_view::npos) break;
    asked.remove_prefix(comma + 1);
  }
  return names;
}

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

VideoEnvironment video_environment() {
  return VideoEnvironment{env_text("SDL_VIDEODRIVER"), env_text("DISPLAY"),
                          env_text("WAYLAND_DISPLAY")};
}

VideoStart choose_video_start(const VideoEnvironment& env) {
  const std::vector<std::string_view> named = named_drivers(env.video_driver);
  if (!named.empty()) {
    // Whether a driver that shows something can work here is SDL's to find
    // out; only drivers that show nothing make a run without a display.
    return std::all_of(named.begin(), named.end(), shows_nothing) ? VideoStart::Headless
                                                                  : VideoStart::Display;
  }
  if (!env.x11_display.empty() || !env.wayland_display.empty()) return VideoStart::Display;
  return VideoStart::NoDisplay;
}

bool video_driver_accepted(const VideoEnvironment& env, std::string_view driver) {
  const std::vector<std::string_view> named = named_drivers(env.video_driver);
  return !shows_nothing(driver) || std::find(named.begin(), named.end(), driver) != named.end();
}

std::string no_display_text(const VideoEnvironment& env) {
  const std::string x11 = "DISPLAY=" + env.x11_display;
  const std::string wayland = "WAYLAND_DISPLAY=" + env.wayland_display;
  std::string text = "no display is available: ";
  if (env.x11_display.empty() && env.wayland_display.empty()) {
    text += "neither DISPLAY nor WAYLAND_DISPLAY is set";
  } else if (env.wayland_display.empty()) {
    text += x11 + " could not be opened";
  } else if (env.x11_display.empty()) {
    text += wayland + " could not be opened";
  } else {
    text += "neither " + x11 + " nor " + wayland + " could be opened";
  }
  return text + " (SDL_VIDEODRIVER=dummy runs the program without one)";
}

bool has_window_system() {
  if (state().backend != Backend::Sdl || !sdl::video_ready()) return false;
  const std::string driver = sdl::driver_name();
  return !driver.empty() && !shows_nothing(driver);
}

std::string last_error_text() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.error;
}

std::unique_ptr<Window> create_window(const WindowConfig& config) {
  if (config.mode == WindowMode::MessageOnly || state().backend == Backend::Headless) {
    return std::make_unique<FakeWindow>(config);
  }
  // Without video there is no window: a program that ran on unseen could
  // only be stopped from outside (last_error_text says why).
  return sdl::create_window(config);
}

// --- the queue ------------------------------------------------------------------

namespace {

void fire_timers() {
  State& s = state();
  const uint64_t now = clock::tick_ms64();
  std::lock_guard lock(s.mutex);
  for (Timer& t : s.timers) {
    if (now < t.due_ms) continue;
    // At most one timer message of a kind waits, and a late timer does not
    // make up the periods it missed.
    t.due_ms = now + t.period_ms;
    const bool waiting = std::any_of(s.queue.begin(), s.queue.end(), [&t](const Message& m) {
      return m.window == t.window && m.message == WM_TIMER && m.wparam == t.id;
    });
    if (!waiting) s.queue.push_back(Message{t.window, WM_TIMER, t.id, 0});
  }
}

// A hover request whose mouse has rested long enough over its window
// becomes one WM_MOUSEHOVER at the resting position.
void fire_hovers() {
  State& s = state();
  const uint64_t now = clock::tick_ms64();
  std::lock_guard lock(s.mutex);
  for (MouseTracking& t : s.tracking) {
    if ((t.flags & kTrackHover) == 0 || !t.inside) continue;
    if (now - t.rest_since_ms < t.hover_ms) continue;
    t.flags &= ~kTrackHover;
    s.queue.push_back(Message{t.window, WM_MOUSEHOVER, 0, t.position});
  }
}

void read_input() {
  detail::deliver_pending_input();
  if (state().backend == Backend::Sdl && sdl::video_ready()) sdl::pump();
  pump_presents();
  deliver_end_request();
  fire_timers();
  fire_hovers();
}

}  // namespace

bool peek_message(Message& out) {
  read_input();
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.queue.empty()) return false;
  out = s.queue.front();
  s.queue.pop_front();
  return true;
}

bool has_messages() {
  read_input();
  State& s = state();
  std::lock_guard lock(s.mutex);
  return !s.queue.empty();
}

namespace {

// When the next timer or hover request falls due, not later than `limit`.
uint64_t next_due_ms(State& s, uint64_t limit) {
  std::lock_guard lock(s.mutex);
  uint64_t due = limit;
  for (const Timer& t : s.timers) due = std::min(due, t.due_ms);
  for (const MouseTracking& t : s.tracking) {
    if ((t.flags & kTrackHover) != 0 && t.inside) due = std::min(due, t.rest_since_ms + t.hover_ms);
  }
  return due;
}

}  // namespace

bool wait_message(uint32_t timeout_ms) {
  State& s = state();
  // Wakes from here on are for presents the look below may not show yet.
  uint64_t seen = s.wakes.load();
  if (has_messages()) return true;
  // A replaced clock moves only when its owner moves it: nothing to wait for.
  if (timeout_ms == 0 || clock::is_replaced()) return false;
  const uint64_t end = clock::tick_ms64() + timeout_ms;
  for (;;) {
    const uint64_t now = clock::tick_ms64();
    const uint64_t due = next_due_ms(s, end);
    if (now >= due) break;
    const auto left = static_cast<uint32_t>(due - now);
    // Something to look at: a message, or a wake since the last look.
    const auto ready = [&s, seen] { return !s.queue.empty() || s.wakes.load() != seen; };
    if (s.backend == Backend::Sdl && sdl::video_ready()) {
      s.waiting = true;
      // A message posted or a wake made between the look above and here
      // has its wake event in SDL's queue already, or is seen now.
      bool queued = false;
      {
        std::lock_guard lock(s.mutex);
        queued = ready();
      }
      if (!queued) sdl::wait_event(left);
      s.waiting = false;
    } else {
      std::unique_lock lock(s.mutex);
      s.queued.wait_for(lock, std::chrono::milliseconds(left), ready);
    }
    // The look shows what other threads presented meanwhile.
    seen = s.wakes.load();
    if (has_messages()) return true;
  }
  return has_messages();
}

void set_wait_look_period_ms(uint32_t ms) { sdl::set_look_period_ms(ms); }

void clear_messages() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.queue.clear();
}

void set_end_request_grace_seconds(unsigned seconds) { end_grace_seconds.store(seconds); }

std::vector<int> end_request_signals() {
  std::vector<int> taken;
  for (size_t i = 0; i < std::size(kEndSignals); ++i) {
    if ((end_signals_taken.load() & (1u << i)) != 0) taken.push_back(kEndSignals[i]);
  }
  return taken;
}

void begin_worker_thread(const char* name) {
  // The requests first: a thread seen with its worker's name has them off.
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndSignals) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The system keeps 15 bytes and refuses a longer name whole.
  char kept[16] = {};
  std::strncpy(kept, name, sizeof kept - 1);
  pthread_setname_np(pthread_self(), kept);
}

MsgResult default_window_proc(Window* window, uint32_t message, WParam wparam, LParam lparam) {
  switch (message) {
    case WM_SYSKEYDOWN:
      if (wparam == VK_F4 && (static_cast<uint64_t>(lparam) & KF_ALTDOWN_BIT) && window) {
        window->post_message(WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0u) == SC_CLOSE && window) window->post_message(WM_CLOSE, 0, 0);
      return 0;
    case WM_QUERYOPEN:
    case WM_QUERYENDSESSION:
    case WM_ERASEBKGND:
      return 1;
    default:
      return 0;
  }
}

// --- desktop and mouse ----------------------------------------------------------

bool control_key_down() { return detail::control_down; }

void reset_floating_point_environment() { std::fesetenv(FE_DFL_ENV); }

DesktopInfo desktop() {
  DesktopInfo info;
  if (has_window_system() && sdl::desktop(info)) return info;
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.headless_desktop;
}

void set_headless_desktop(const DesktopInfo* info) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.headless_desktop = info ? *info : DesktopInfo{};
}

Point cursor_screen_position() {
  Point p;
  if (has_window_system() && sdl::cursor_position(p)) return p;
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.headless_cursor;
}

Window* window_under_cursor() {
  if (has_window_system()) return sdl::window_under_cursor();
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.headless_over;
}

// --- cursors --------------------------------------------------------------------

namespace {

struct CursorImpl : Cursor {
  bool system = false;
  SystemCursor kind = SystemCursor::Arrow;
  std::vector<uint32_t> argb;
  int width = 0, height = 0, hot_x = 0, hot_y = 0;
  void* handle = nullptr;  // SDL's cursor, made when first shown
  bool tried = false;
  ~CursorImpl() override;
};

struct CursorState {
  std::vector<CursorImpl*> live;
  std::unique_ptr<CursorImpl> system[static_cast<int>(SystemCursor::Hand) + 1];
  const Cursor* current = nullptr;
  bool visible = true;
};

CursorState& cursors() {
  static CursorState* c = new CursorState;
  return *c;
}

CursorImpl::~CursorImpl() {
  if (handle) sdl::free_cursor(handle);
  std::erase(cursors().live, this);
  if (cursors().current == this) cursors().current = nullptr;
}

void* sdl_handle(CursorImpl* c) {
  if (!c->tried && state().backend == Backend::Sdl && sdl::video_ready()) {
    c->tried = true;
    c->handle = c->system ? sdl::create_system_cursor(c->kind)
                          : sdl::create_color_cursor(c->argb.data(), c->width, c->height, c->hot_x,
                                                     c->hot_y);
  }
  return c->handle;
}

}  // namespace

const Cursor* system_cursor(SystemCursor kind) {
  const int index = static_cast<int>(kind);
  if (index < 0 || index > static_cast<int>(SystemCursor::Hand)) return nullptr;
  CursorState& c = cursors();
  if (!c.system[index]) {
    auto cursor = std::make_unique<CursorImpl>();
    cursor->system = true;
    cursor->kind = kind;
    c.live.push_back(cursor.get());
    c.system[index] = std::move(cursor);
  }
  return c.system[index].get();
}

std::unique_ptr<Cursor> create_mono_cursor(const uint8_t* and_plane, const uint8_t* xor_plane,
                                           int width, int height, int hot_x, int hot_y) {
  if (!and_plane || !xor_plane || width <= 0 || height <= 0 || width > 256 || height > 256 ||
      width % 8 != 0 || hot_x < 0 || hot_y < 0 || hot_x >= width || hot_y >= height) {
    return nullptr;
  }
  auto cursor = std::make_unique<CursorImpl>();
  cursor->width = width;
  cursor->height = height;
  cursor->hot_x = hot_x;
  cursor->hot_y = hot_y;
  cursor->argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  const int row_bytes = width / 8;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t byte = static_cast<size_t>(y * row_bytes + x / 8);
      const int bit = 7 - (x % 8);
      const bool a = (and_plane[byte] >> bit) & 1;
      const bool o = (xor_plane[byte] >> bit) & 1;
      uint32_t pixel = 0;  // transparent
      if (!a)
        pixel = o ? 0xFFFFFFFFu : 0xFF000000u;
      else if (o)
        pixel = 0xFF000000u;  // inverting has no colour cursor form
      cursor->argb[static_cast<size_t>(y * width + x)] = pixel;
    }
  }
  cursors().live.push_back(cursor.get());
  return cursor;
}

void set_cursor(const Cursor* cursor) {
  CursorState& c = cursors();
  c.current = cursor;
  c.visible = cursor != nullptr;
  if (state().backend != Backend::Sdl || !sdl::video_ready()) return;
  if (!cursor) {
    sdl::set_cursor(nullptr, false);
    return;
  }
  auto* impl = static_cast<CursorImpl*>(const_cast<Cursor*>(cursor));
  sdl::set_cursor(sdl_handle(impl), true);
}

const Cursor* current_cursor() { return cursors().current; }
bool cursor_visible() { return cursors().visible; }

void show_cursor(bool show) {
  CursorState& c = cursors();
  c.visible = show;
  if (state().backend != Backend::Sdl || !sdl::video_ready()) return;
  // The shape stays whatever was set; SDL's default arrow when none was.
  auto* impl = static_cast<CursorImpl*>(const_cast<Cursor*>(c.current));
  sdl::set_cursor(show && impl != nullptr ? sdl_handle(impl) : nullptr, show);
}

// --- message boxes --------------------------------------------------------------

namespace {

struct BoxState {
  std::mutex mutex;
  int answer = 0;
  std::vector<ShownMessageBox> shown;
  MessageBoxPresenter presenter;
};

BoxState& boxes() {
  static BoxState* b = new BoxState;
  return *b;
}

int first_button(uint32_t type) {
  switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

void print_box(std::string_view text, std::string_view caption) {
  std::fprintf(stderr, "[message box] %.*s: %.*s\n", static_cast<int>(caption.size()),
               caption.data(), static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

// The processes a thread of this one has started and not yet reaped; empty
// when the system does not say.
std::vector<pid_t> thread_children(pid_t thread) {
  std::ifstream list("/proc/self/task/" + std::to_string(thread) + "/children");
  std::vector<pid_t> children;
  for (pid_t pid = 0; list >> pid;) children.push_back(pid);
  return children;
}

// A close of one of our windows, or the end of the session, waiting in the
// process queue for the loop.
bool end_message_queued() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return std::any_of(s.queue.begin(), s.queue.end(), [&s](const Message& m) {
    return (m.message == WM_CLOSE || m.message == WM_ENDSESSION) &&
           std::find(s.windows.begin(), s.windows.end(), m.window) != s.windows.end();
  });
}

// A request to end the program: a signal (also one the loop has taken since
// `requests` were counted), SDL's quit or a window's close waiting in its
// queue, or a close or end of session waiting in ours.
bool end_pending(uint32_t requests) {
  return end_request_waits() || end_request_count.load() != requests || sdl::end_event_pending() ||
         end_message_queued();
}

// Stops the processes for a moment; true when every one of them stopped
// (none ended), so that a thread waiting for them stays in its wait until
// resume_processes.
bool stop_processes(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGSTOP);
  for (pid_t pid : pids) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    for (;;) {
      const char st = platform::process_state(pid);
      if (st == 'T' || st == 't') break;
      if (st == 0 || st == 'Z' || st == 'X' || std::chrono::steady_clock::now() > give_up) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  return true;
}

void resume_processes(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGCONT);
}

// Watches, while the calling thread waits for a box, for a request to end
// the program, and then ends the box as its close button would. The thread
// cannot be woken from its wait: SDL shows the box from a process it starts
// for it (a fork of this one, or zenity) and waits for that process, riding
// out interrupted waits. So the box's process is ended, which SDL reports as
// a box that failed; the processes the thread had started before the box are
// spared. (A box SDL had to show in this process, when it could not start
// one, waits for its answer.)
//
// A close of the main window stays in the display connection until someone
// reads it, and the waiting thread reads nothing. So the watcher reads the
// window system itself, while the box's processes are stopped for the
// moment: the waiting thread cannot leave its wait then, so SDL is used by
// one thread at a time.
class BoxWatch {
 public:
  BoxWatch()
      : thread_(gettid()),
        spared_(thread_children(thread_)),
        requests_(end_request_count.load()),
        watcher_([this] {
          begin_worker_thread("box-watch");
          watch();
        }) {}
  ~BoxWatch() { finish(); }
  BoxWatch(const BoxWatch&) = delete;
  BoxWatch& operator=(const BoxWatch&) = delete;

  // Stops watching once the box is gone; true when a request ended it.
  bool finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    return ended_;
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    // A person waits for the box: a look every 20 ms costs nothing and ends
    // it before anyone notices.
    while (!changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; })) {
      if (!ended_ && !end_pending(requests_)) {
        read_window_system();
        if (!end_pending(requests_)) continue;
      }
      ended_ = true;
      // Again on every look: the box's process may start only after the
      // request came.
      for (pid_t child : box_processes()) {
        kill(child, SIGKILL);  // it shows the box and holds nothing to save
      }
    }
  }

  // What the waiting thread started since the box began: the box's own.
  std::vector<pid_t> box_processes() const {
    std::vector<pid_t> box = thread_children(thread_);
    std::erase_if(box, [this](pid_t child) {
      return std::find(spared_.begin(), spared_.end(), child) != spared_.end();
    });
    return box;
  }

  void read_window_system() {
    detail::deliver_pending_input();
    // Without a process of the box the waiting thread may be inside SDL;
    // and SDL is the main thread's, so only its wait makes SDL free.
    if (state().backend != Backend::Sdl || thread_ != getpid()) return;
    const std::vector<pid_t> box = box_processes();
    if (box.empty()) return;
    if (stop_processes(box)) sdl::read_events();
    resume_processes(box);
  }

  const pid_t thread_;
  const std::vector<pid_t> spared_;
  const uint32_t requests_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  bool ended_ = false;
  std::thread watcher_;
};

}  // namespace

int message_box_close_answer(uint32_t type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:  // OK alone, as an unknown type is shown
      return IDOK;
  }
}

void set_message_box_presenter(MessageBoxPresenter presenter) {
  BoxState& b = boxes();
  std::lock_guard lock(b.mutex);
  b.presenter = std::move(presenter);
}

int message_box(Window* owner, std::string_view text, std::string_view caption, uint32_t type) {
  MessageBoxPresenter presenter;
  {
    BoxState& b = boxes();
    std::lock_guard lock(b.mutex);
    presenter = b.presenter;
  }
  if (presenter || has_window_system()) {
    // A request to end that still waits for the loop, or in the window
    // system, answers at once.
    detail::deliver_pending_input();
    // Only the main thread talks to the display (a crash may show a box
    // from any thread).
    if (state().backend == Backend::Sdl && gettid() == getpid()) sdl::read_events();
    bool ended = end_pending(end_request_count.load());
    std::optional<int> shown;
    if (!ended) {
      BoxWatch watch;
      shown = presenter ? presenter(owner, text, caption, type)
                        : sdl::message_box(owner, text, caption, type);
      ended = watch.finish();
    }
    if (ended) {
      // Nobody answered: the text is not lost with the box.
      print_box(text, caption);
      return message_box_close_answer(type);
    }
    if (shown) return *shown == kMessageBoxClosed ? message_box_close_answer(type) : *shown;
  }

  BoxState& b = boxes();
  std::lock_guard lock(b.mutex);
  const int answer = b.answer != 0 ? b.answer : first_button(type);
  print_box(text, caption);
  if (b.shown.size() < 1000) {  // a test's record, not an unbounded log
    b.shown.push_back(ShownMessageBox{std::string(text), std::string(caption), type, answer});
  }
  return answer;
}

void set_headless_message_box_answer(int answer) {
  BoxState& b = boxes();
  std::lock_guard lock(b.mutex);
  b.answer = answer;
}

std::vector<ShownMessageBox> headless_message_boxes() {
  BoxState& b = boxes();
  std::lock_guard lock(b.mutex);
  return b.shown;
}

void clear_headless_message_boxes() {
  BoxState& b = boxes();
  std::lock_guard lock(b.mutex);
  b.shown.clear();
}

// --- shutdown -------------------------------------------------------------------

void shutdown_video() {
  CursorState& c = cursors();
  for (CursorImpl* cursor : c.live) {
    if (cursor->handle) sdl::free_cursor(cursor->handle);
    cursor->handle = nullptr;
    cursor->tried = false;
  }
  c.current = nullptr;
  c.visible = true;
  sdl::shutdown();
}

}  // namespace platform
