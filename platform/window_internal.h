#pragma once
// Shared state of the window layer between its common part, the headless
// back-end and the SDL back-end. Internal to the platform layer.
#include <memory>
#include <optional>
#include <string>

#include "platform/window.h"

namespace platform::detail {

// Appends a message to the process queue. `coalesce` merges a mouse move
// into a mouse move at the end of the queue and keeps one paint waiting per
// window, as the system does, so that a burst of motion does not queue up.
void queue_message(Window* window, uint32_t message, WParam wparam, LParam lparam,
                   bool coalesce = false);
// Windows register themselves so that timers fire and their messages go
// when they do.
void register_window(Window* window);
void unregister_window(Window* window);

// The headless mouse: where it is on the screen and which window it is over.
void set_headless_mouse(Point screen, Window* over);
void forget_headless_mouse(Window* window);

void set_error(std::string text);

// The mouse moved to `lparam` (packed client position), inside the window
// or not: ends a leave tracking when outside and restarts the hover time.
void note_mouse_motion(Window* window, bool inside, LParam lparam);
// A Control key went down or up.
void set_control_key_down(bool down);

// The frame the headless window manager draws, and what the headless
// windows learn of it once one is shown.
FrameExtents headless_frame();
void note_headless_frame(const FrameExtents& frame);

// Hands the headless windows the input that waited for the layer to read
// the window system (FakeWindow::push_pending_input).
void deliver_pending_input();

// Any thread: a wait_message in progress looks at once at what other
// threads left for the main thread (a present of the cursor thread), then
// waits on.
void wake_message_wait();

}  // namespace platform::detail

// The SDL back-end (platform/sdl/). Every call initialises SDL's video on
// first use; video_ready() tells whether that worked.
namespace platform::sdl {

bool video_ready();
// The name of the video driver in use ("x11", "wayland", "dummy", ...),
// empty when video is not running.
std::string driver_name();
std::unique_ptr<Window> create_window(const WindowConfig& config);
// Reads SDL's events and turns them into messages.
void pump();
// Moves what the window system holds into SDL's own queue without taking
// anything out of it, when video runs (never starts it). Only while no other
// thread is inside SDL.
void read_events();
// Main thread: waits until SDL's queue holds an event, wake_wait was
// called or timeout_ms passed (at most the look period under a driver that
// cannot wait by itself), leaving the event there; false on the time-out
// (or without video).
bool wait_event(uint32_t timeout_ms);
// Any thread: ends a wait_event in progress (an event pump ignores).
void wake_wait();
// The longest a wait rests between looks at SDL's queue under a driver that
// cannot wait for events by itself (platform::set_wait_look_period_ms).
void set_look_period_ms(uint32_t ms);
bool desktop(DesktopInfo& out);
// The frame measured on the last windowed window shown; false before one was.
bool measured_frame(FrameExtents& out);
// The desktop mode's refresh rate as SDL reports it (0 when it reports none).
bool refresh_rate(int& hz);
bool cursor_position(Point& out);
Window* window_under_cursor();
// Cursors: null when SDL cannot make one (the dummy driver makes none).
void* create_system_cursor(SystemCursor kind);
void* create_color_cursor(const uint32_t* argb, int width, int height, int hot_x, int hot_y);
void free_cursor(void* cursor);
void set_cursor(void* cursor, bool show);
// True when SDL's queue holds a quit or a window's close that the loop has
// not taken yet. It only looks into the queue, so any thread may ask.
bool end_event_pending();
// Shows SDL's box and waits for it: the pressed button's id,
// kMessageBoxClosed when it was closed without one, nothing when SDL could
// not show one (or its box was ended from outside).
std::optional<int> message_box(Window* owner, std::string_view text, std::string_view caption,
                               uint32_t type);
void shutdown();

}  // namespace platform::sdl
