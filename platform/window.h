#pragma once
// Windows, their messages, timers, cursors, message boxes and opening web
// addresses.
//
// The code above was written against a window procedure that decodes
// (message, wparam, lparam) triples. This layer produces exactly those
// triples from SDL's events (platform/win_codes.h holds the codes): mouse
// positions as signed 16-bit client coordinates in the low and high words of
// lparam, the wheel in units of 120 in the high word of wparam, a double
// click as down, up, double-click, up, the repeat bit (30) and the rest of
// the key lparam bits, keys pressed with Alt as system keys, and the control
// characters (Ctrl+A..Z as 1..26, Backspace 8, Tab 9, Enter 13, Escape 27)
// that SDL's text input never delivers.
//
// Client coordinates are always those of the application area (the size the
// window was created with, 1024 x 768 for the game), also when the window is
// full screen on a desktop of another size: the area is scaled to the window
// with its aspect kept and centred, and positions are mapped back.
//
// Two back-ends: SDL (a real window, or SDL's dummy video driver in tests)
// and a headless fake that tests drive with SDL-like input events and read
// back (platform/fake_window.h). Everything here runs on the main thread
// except Window::post_message, which any thread may call.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using WParam = uintptr_t;
using LParam = intptr_t;
using MsgResult = intptr_t;

class Window;

// A window procedure: what the message loop hands each message of a window
// to. The owner may replace it and keep the previous one to pass messages on.
using WindowProcedure = MsgResult (*)(Window* window, uint32_t message, WParam wparam,
                                      LParam lparam);

// One-shot mouse tracking (track_mouse): one WM_MOUSEHOVER after the mouse
// rests the hover time over the window, one WM_MOUSELEAVE when it leaves;
// each ends its request, which the owner renews.
inline constexpr uint32_t kTrackHover = 0x1;
inline constexpr uint32_t kTrackLeave = 0x2;
// A hover time of kDefaultHoverTime (or any negative one) asks for the
// layer's default, kDefaultHoverTimeMs.
inline constexpr int kDefaultHoverTime = -1;
inline constexpr int kDefaultHoverTimeMs = 400;

// One message taken from the queue.
struct Message {
  Window* window = nullptr;
  uint32_t message = 0;
  WParam wparam = 0;
  LParam lparam = 0;
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// left/top inclusive, right/bottom exclusive, as the system's rectangles.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return left >= right || top >= bottom; }
  // The part inside `o`; an empty rectangle when they do not meet.
  Rect intersected(const Rect& o) const {
    const Rect r{left > o.left ? left : o.left, top > o.top ? top : o.top,
                 right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom};
    return r.empty() ? Rect{} : r;
  }
  // The smallest rectangle holding both; an empty one adds nothing.
  Rect united(const Rect& o) const {
    if (o.empty()) return *this;
    if (empty()) return o;
    return Rect{left < o.left ? left : o.left, top < o.top ? top : o.top,
                right > o.right ? right : o.right, bottom > o.bottom ? bottom : o.bottom};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class WindowMode {
  Windowed,     // a framed window of the application area's size
  FullScreen,   // the desktop's own mode; the area is scaled, aspect kept
  MessageOnly,  // never shown: receives posted messages and timers only
};

struct WindowConfig {
  std::string title;  // UTF-8
  int width = 1024;   // the application area: the client size the code sees
  int height = 768;
  WindowMode mode = WindowMode::Windowed;
  // Where the window goes on the desktop (windowed mode): the top-left of
  // its frame, which is the client's where there is no frame. A window
  // manager puts the frame there; the position read back from window_rect
  // is the same, so a stored position brings a window back where it was.
  int x = 64;
  int y = 64;
};

// The desktop: its mode and the work area (the desktop less panels).
struct DesktopInfo {
  int width = 1920;
  int height = 1080;
  Rect work_area{0, 0, 1920, 1040};
  int refresh_rate = 60;
  int bits_per_pixel = 32;
};

// The window frame a window manager puts around the client area of a
// windowed window (border, caption); all 0 without a window manager.
struct FrameExtents {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// The frame taken until one was measured (the system's dialog frame and
// caption): a 1024 x 768 client gives a 1030 x 796 window.
inline constexpr int kFrameLeft = 3;
inline constexpr int kFrameRight = 3;
inline constexpr int kFrameTop = 25;
inline constexpr int kFrameBottom = 3;
inline constexpr FrameExtents kDefaultFrame{kFrameLeft, kFrameTop, kFrameRight, kFrameBottom};

// The frame windowed windows get, as far as it is known: the one measured
// on the last windowed window shown, kDefaultFrame before any was.
FrameExtents window_frame();
// The frame the headless window manager puts around windowed windows
// created from now on (nullptr restores kDefaultFrame; FrameExtents{} is no
// window manager). As on a new desktop, window_frame knows it only once a
// windowed window was shown.
void set_headless_window_frame(const FrameExtents* frame);

// The outer rectangle of a window whose client area is `client`: the frame
// (window_frame) added in windowed mode, the rectangle unchanged for full
// screen.
Rect adjust_window_rect(const Rect& client, bool windowed);

// The rectangle (screen coordinates) a window is made with: its client area
// at the configured place when windowed, the whole display (`display`, the
// display's bounds on the screen) when full screen. A full-screen window is
// made that size from the start: without a window manager nothing resizes a
// window after it is made, and one made at the application area's size
// would show the scaled picture cropped, while the pointer was mapped as if
// it filled the display.
Rect creation_rect(const WindowConfig& config, const Rect& display);

class Window {
 public:
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // --- the application area and its mapping ---------------------------
  int app_width() const { return app_width_; }
  int app_height() const { return app_height_; }
  WindowMode mode() const { return mode_; }
  bool is_full_screen() const { return mode_ == WindowMode::FullScreen; }

  // Where the application area lies inside the window, in window pixels
  // (scaled with the aspect kept and centred).
  Rect presentation_rect() const;
  // Window pixels -> application-area coordinates (may lie outside the area
  // when the point is on the bars around a scaled area) and back.
  Point window_to_client(Point window_point) const;
  Point client_to_window(Point client_point) const;
  // Screen coordinates <-> application-area coordinates.
  Point screen_to_client(Point screen_point) const;
  Point client_to_screen(Point client_point) const;
  // The client rectangle as the code sees it: (0, 0, app width, app height).
  Rect client_rect() const { return Rect{0, 0, app_width_, app_height_}; }

  // --- placement and state -------------------------------------------------
  virtual void set_title(std::string_view utf8) = 0;
  // The window's icon: width x height pixels of 0xAARRGGBB, rows from the
  // top, copied. An empty image (or a window system that cannot take it)
  // leaves the window without one.
  virtual void set_icon(const uint32_t* argb, int width, int height) = 0;
  // A show command (SW_HIDE, SW_SHOWNORMAL, SW_SHOW, SW_SHOWNOACTIVATE,
  // SW_MINIMIZE, SW_RESTORE, ...).
  virtual void show(int show_command) = 0;
  virtual void bring_to_front() = 0;
  // Moves the window's outer top-left corner (screen coordinates).
  virtual void set_position(int x, int y) = 0;
  // The outer rectangle on the screen: the client area and the frame the
  // window manager gave it.
  virtual Rect window_rect() const = 0;
  // The outer size (width, height of window_rect).
  Point outer_size() const;
  // Moves and sizes the window by its outer rectangle (windowed mode; the
  // client area is what the frame leaves), keeping its z-order.
  virtual void set_outer_rect(const Rect& outer) = 0;
  // The window's size in pixels (the drawable area, client of the frame).
  virtual Point window_size() const = 0;
  // The placement's show state: SW_SHOWNORMAL, SW_SHOWMINIMIZED or
  // SW_SHOWMAXIMIZED (SW_HIDE while hidden).
  virtual int show_state() const = 0;
  bool is_visible() const { return show_state() != 0; }
  bool is_minimized() const;
  virtual bool has_focus() const = 0;
  virtual void set_enabled(bool enabled) = 0;
  virtual bool is_enabled() const = 0;
  // Keeps mouse messages coming to this window while a button is held
  // outside it.
  virtual void set_capture(bool capture) = 0;
  virtual bool has_capture() const = 0;

  // --- presentation -----------------------------------------------------------
  virtual void present_clear(uint32_t xrgb) = 0;
  // Shows a frame of 0x00RRGGBB pixels scaled into presentation_rect (main
  // thread; platform/present.h calls it). `changed`, when given, is all that
  // differs from the frame shown last (it may be empty). The headless window
  // shows nothing: the frame is kept by the presenter.
  virtual void present_frame(const uint32_t* /*xrgb*/, int /*width*/, int /*height*/,
                             const Rect* /*changed*/ = nullptr) {}

  // --- messages and timers --------------------------------------------------
  // Appends a message to the process queue (any thread).
  void post_message(uint32_t message, WParam wparam, LParam lparam);
  // A timer posts WM_TIMER (wparam = id) once per period, never more than one
  // waiting at a time, measured on platform::clock (tests step it).
  void set_timer(uint32_t id, uint32_t period_ms);
  void kill_timer(uint32_t id);

  // The window procedure the loop hands this window's messages to (null:
  // the owner's default handling). Returns the one it replaces.
  WindowProcedure set_procedure(WindowProcedure procedure);
  WindowProcedure procedure() const { return procedure_; }

  // Asks for one-shot hover and/or leave tracking (kTrackHover,
  // kTrackLeave); the hover time restarts now. A negative hover time takes
  // kDefaultHoverTimeMs.
  void track_mouse(uint32_t flags, int hover_time_ms = kDefaultHoverTime);

  // The application object, or whatever the owner keeps with the window.
  void set_user_data(void* data) { user_data_ = data; }
  void* user_data() const { return user_data_; }

 protected:
  explicit Window(const WindowConfig& config);
  // The outer top-left of the client area on the screen.
  virtual Point client_screen_origin() const = 0;

  int app_width_;
  int app_height_;
  WindowMode mode_;

 private:
  void* user_data_ = nullptr;
  WindowProcedure procedure_ = nullptr;
};

// Creates a window on the current back-end. Null when the window system
// refused or there is no display (the reason is in
// platform::last_error_text()).
std::unique_ptr<Window> create_window(const WindowConfig& config);

enum class Backend {
  Sdl,       // SDL's video (a real display, or its dummy driver)
  Headless,  // platform::FakeWindow, no SDL at all
};
// The back-end for windows created from now on. The default is SDL. A run
// without a display is one asked for: SDL_VIDEODRIVER=dummy (or offscreen),
// or the headless back-end. Otherwise SDL's video starts only when a display
// is expected, and a driver that shows nothing, which SDL settles for when
// no display answers, counts as no video: SDL windows then cannot be made
// and create_window says that no display is available.
void set_backend(Backend backend);
Backend backend();

// What the environment says about the display: SDL_VIDEODRIVER, DISPLAY and
// WAYLAND_DISPLAY, each empty when unset.
struct VideoEnvironment {
  std::string video_driver;
  std::string x11_display;
  std::string wayland_display;
};
VideoEnvironment video_environment();  // the process's

enum class VideoStart {
  Display,    // start SDL's video, which must find a display
  Headless,   // start it with the driver asked for, which shows nothing
  NoDisplay,  // nothing could show a window: do not start it
};
// Before SDL's video starts: a driver named in SDL_VIDEODRIVER is SDL's to
// try (one showing nothing makes a headless run); without one a display is
// expected only when DISPLAY or WAYLAND_DISPLAY names one.
VideoStart choose_video_start(const VideoEnvironment& env);
// After it started on `driver`: false for a driver that shows nothing
// ("dummy", "offscreen") that SDL_VIDEODRIVER did not ask for.
bool video_driver_accepted(const VideoEnvironment& env, std::string_view driver);
// Why there is no display, for the user: which variables are unset, or
// which display could not be opened, and how to run without one.
std::string no_display_text(const VideoEnvironment& env);

// True when message boxes and windows reach a person: SDL with a video
// driver other than "dummy" or "offscreen".
bool has_window_system();

// Text of the last window-system failure.
std::string last_error_text();

// --- the message queue --------------------------------------------------------
// Takes the next message when there is one: first reads the back-end's
// input and fires due timers, then removes the oldest queued message.
bool peek_message(Message& out);
// True when a message is waiting (after reading input and timers).
bool has_messages();
// Main thread: waits until a message is waiting - input of the window
// system, a message posted from any thread, a timer or a hover falling due -
// or until timeout_ms passed; true when one waits. A loop that has nothing
// to do before a known moment rests here instead of spinning. Under a
// replaced clock (tests) it only looks: time moves when the test moves it.
bool wait_message(uint32_t timeout_ms);
// Under a display driver that cannot wait for events by itself (SDL's dummy
// driver) a wait looks at the window system this often, 50 ms unless set;
// what the program's own threads post or present wakes it at once (tests
// set it long to see that). 0 restores the default.
void set_wait_look_period_ms(uint32_t ms);
// What the system does with a message the procedure passes on: Alt+F4 (a
// system key-down of F4) and the close command become WM_CLOSE; everything
// else is 0.
MsgResult default_window_proc(Window* window, uint32_t message, WParam wparam, LParam lparam);
// Drops every waiting message (tests).
void clear_messages();

// A request to end the program (SIGTERM, SIGINT, SIGHUP) becomes
// WM_ENDSESSION for every window at the next look at the queue. Requests
// that come together (within kEndRequestBurstMs of the first that waits, as
// a logout sends SIGTERM and SIGHUP) are one request. A loop that does not
// look in time is stuck: when the request still waits after the grace time
// (10 s), or a later request comes while it waits, the process ends as the
// signal ends a program that does not handle it. The loop takes one
// request, once: the program is then ending (saving what it holds), and a
// request after that only starts the grace time again, so that it cannot cut
// that short, while an end that hangs still ends after the grace time.
inline constexpr unsigned kEndRequestBurstMs = 500;
// Sets the grace time (tests); 0 waits without end.
void set_end_request_grace_seconds(unsigned seconds);
// The requests the program takes, in the order SIGTERM, SIGINT, SIGHUP: a
// signal that was ignored when the program started (under nohup, or
// started in the background by a shell) stays ignored, and one someone else
// handles stays theirs.
std::vector<int> end_request_signals();
// Called first on every worker thread: keeps the requests off it, so that
// they reach the threads that look at the queue, then names it as the system
// shows it (at most 15 bytes are kept). A signal taken on a worker can be lost
// where the handler is deferred (as ThreadSanitizer defers it) and the
// worker ends before it runs.
void begin_worker_thread(const char* name);

// --- the desktop and the mouse ------------------------------------------------
DesktopInfo desktop();
// Replaces the desktop that the headless back-end reports (nullptr restores
// the default of DesktopInfo).
void set_headless_desktop(const DesktopInfo* info);

// The mouse position on the screen, and the window under it (null when the
// mouse is over none of ours), as the last reading of input saw them; safe
// to ask from any thread.
Point cursor_screen_position();
Window* window_under_cursor();

// --- cursors ------------------------------------------------------------------
enum class SystemCursor {
  Arrow,
  IBeam,
  Wait,
  Crosshair,
  No,       // slashed circle
  SizeAll,  // four-way
  SizeNESW,
  SizeNS,
  SizeNWSE,
  SizeWE,
  Hand,
};

class Cursor {
 public:
  virtual ~Cursor() = default;
};

// A system cursor (owned by the layer; valid until shutdown_video).
const Cursor* system_cursor(SystemCursor kind);
// A monochrome cursor from an AND and an XOR plane (rows of width / 8 bytes,
// top row first, most significant bit leftmost): AND 1 XOR 0 transparent,
// AND 0 XOR 0 black, AND 0 XOR 1 white, AND 1 XOR 1 inverted (shown black).
// Null for a size that is not a positive multiple of 8 or above 256.
std::unique_ptr<Cursor> create_mono_cursor(const uint8_t* and_plane, const uint8_t* xor_plane,
                                           int width, int height, int hot_x, int hot_y);
// Makes `cursor` the mouse cursor (null: none shown). The cursor must stay
// alive while it is set.
void set_cursor(const Cursor* cursor);
const Cursor* current_cursor();
bool cursor_visible();
// Shows or hides the mouse cursor, keeping the one that is set (the arrow
// when none is); cursor_visible() reports the choice.
void show_cursor(bool show);

// --- message boxes ------------------------------------------------------------
// Shows a message box (type: MB_* buttons and icon) and returns the ID* of
// the pressed button. With a window system it is SDL's box (blocking, as a
// system box is). Closing it answers as its close button does
// (message_box_close_answer), and so does a request to end the program
// while it is up or still waiting for the loop: a signal (SIGTERM, SIGINT,
// SIGHUP), SDL's quit, or the close of one of our windows (the window
// system is read while the box waits, so a click on the main window's close
// button counts at once). The box then goes away, its text goes to standard
// error, and the request stays for the loop, which ends the program as it
// would without a box. Headless it never blocks: the caption and text go to
// standard error and the configured answer is returned.
int message_box(Window* owner, std::string_view text_utf8, std::string_view caption_utf8,
                uint32_t type);
// The answer of a box closed instead of answered: IDCANCEL where the box has
// Cancel, IDNO for Yes/No, IDABORT for Abort/Retry/Ignore, IDOK for OK alone
// (and a type it does not know, shown with OK alone).
int message_box_close_answer(uint32_t type);

// What shows a box to a person and waits: SDL's box, or for tests a
// presenter of their own (used then also without a window system). It
// returns the pressed button's id, kMessageBoxClosed when the box was closed
// without one, or nothing when no box could be shown (the headless answer is
// given then). A request to end the program ends the processes the showing
// thread started since the box began (SDL shows its boxes from one), so a
// presenter blocks in a child process of its own, as SDL's does; those
// processes are stopped for a moment at each look at the window system.
inline constexpr int kMessageBoxClosed = -1;
using MessageBoxPresenter = std::function<std::optional<int>(
    Window* owner, std::string_view text_utf8, std::string_view caption_utf8, uint32_t type)>;
// An empty presenter restores SDL's.
void set_message_box_presenter(MessageBoxPresenter presenter);
// The answer of headless boxes; 0 (the default) answers the box's first
// button (IDOK, IDYES, IDABORT or IDRETRY).
void set_headless_message_box_answer(int answer);
// Every headless box shown, for tests.
struct ShownMessageBox {
  std::string text;
  std::string caption;
  uint32_t type = 0;
  int answer = 0;
};
std::vector<ShownMessageBox> headless_message_boxes();
void clear_headless_message_boxes();

// --- web addresses --------------------------------------------------------------
// Opens an http or https address in the user's browser: the opener program
// ("xdg-open") is started with posix_spawnp and the address as its single
// argument, never through a shell. Any other scheme, an empty address or one
// with control characters is refused (false, nothing started).
bool open_url(std::string_view url);
bool url_allowed(std::string_view url);
// Replaces the opener program ("" restores "xdg-open"); tests start a program
// of their own. The pid of the last started opener, 0 when none.
void set_url_opener(std::string_view program);
int last_url_opener_pid();

// --- the keyboard ---------------------------------------------------------------
// True while a Control key is held, as the last input read saw it.
bool control_key_down();

// --- the processor ----------------------------------------------------------------
// Puts the floating-point environment back to the platform's defaults
// (round to nearest, exceptions masked, status flags cleared).
void reset_floating_point_environment();

// Releases SDL's video, cursors and windows' shared state (after the last
// window is gone).
void shutdown_video();

}  // namespace platform
