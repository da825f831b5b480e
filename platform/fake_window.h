#pragma once
// The headless window: what tests drive instead of a display. Input is pushed
// as SDL-like events (window pixels, USB/SDL scan codes, UTF-8 text) and goes
// through the same translation as SDL's events, so a test sees exactly the
// triples the real window would give; raw triples can be posted as well.
// What the code asked of the window (presents, show commands, moves, capture)
// is recorded for reading back.
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

// Key positions: the USB HID usage numbers, which SDL's scan codes also are.
namespace scancode {
inline constexpr int A = 4;  // A..Z are 4..29
inline constexpr int Z = 29;
inline constexpr int N1 = 30;  // 1..9 are 30..38, 0 is 39
inline constexpr int N0 = 39;
inline constexpr int Return = 40;
inline constexpr int Escape = 41;
inline constexpr int Backspace = 42;
inline constexpr int Tab = 43;
inline constexpr int Space = 44;
inline constexpr int F1 = 58;  // F1..F12 are 58..69
inline constexpr int F4 = 61;
inline constexpr int F10 = 67;
inline constexpr int F12 = 69;
inline constexpr int Insert = 73;
inline constexpr int Home = 74;
inline constexpr int PageUp = 75;
inline constexpr int Delete = 76;
inline constexpr int End = 77;
inline constexpr int PageDown = 78;
inline constexpr int Right = 79;
inline constexpr int Left = 80;
inline constexpr int Down = 81;
inline constexpr int Up = 82;
inline constexpr int KpEnter = 88;
inline constexpr int LCtrl = 224;
inline constexpr int LShift = 225;
inline constexpr int LAlt = 226;
inline constexpr int LGui = 227;
inline constexpr int RCtrl = 228;
inline constexpr int RShift = 229;
inline constexpr int RAlt = 230;
inline constexpr int RGui = 231;
}  // namespace scancode

// One SDL-like input event.
struct InputEvent {
  enum class Type {
    MouseMotion,      // x, y
    MouseButtonDown,  // button, clicks, x, y
    MouseButtonUp,    // button, clicks, x, y
    MouseWheel,       // wheel (notches, fractions allowed; positive away from the user)
    KeyDown,          // scancode, keycode, repeat
    KeyUp,            // scancode, keycode
    Text,             // text (UTF-8)
    FocusGained,
    FocusLost,
    Minimized,
    Restored,
    Resized,  // width, height: the window's new size in pixels
    Moved,    // x, y: the window's new client origin on the screen
    Exposed,
    Close,  // the user asked to close the window
    Quit,   // the session ends (SIGTERM and the like)
  };
  Type type = Type::MouseMotion;
  int x = 0;  // window pixels
  int y = 0;
  int button = 1;  // 1 left, 2 middle, 3 right (SDL's numbering)
  int clicks = 1;
  float wheel = 0.0f;
  int scancode = 0;
  // The character the layout puts on the key ('a'..'z', '0'..'9', ...);
  // 0 takes the US layout's from the scan code.
  int keycode = 0;
  bool repeat = false;
  std::string text;
  int width = 0;
  int height = 0;

  static InputEvent mouse_move(int x, int y);
  static InputEvent button_down(int button, int x, int y, int clicks = 1);
  static InputEvent button_up(int button, int x, int y, int clicks = 1);
  static InputEvent mouse_wheel(float notches);
  static InputEvent key_down(int scancode, bool repeat = false);
  static InputEvent key_up(int scancode);
  static InputEvent text_input(std::string utf8);
  static InputEvent of(Type type);
  static InputEvent resized(int width, int height);
  static InputEvent moved(int x, int y);
};

class FakeWindow : public Window {
 public:
  explicit FakeWindow(const WindowConfig& config);
  ~FakeWindow() override;

  // Translates the event as the SDL back-end would and queues the triples.
  void push_input(const InputEvent& event);
  // Input that waits in the window system until the layer next reads it, as
  // a person's click waits in the display connection while the program is
  // busy (any thread may call it).
  void push_pending_input(const InputEvent& event);

  // --- what was asked of the window ---------------------------------------
  const std::vector<uint32_t>& presented() const { return presented_; }
  const std::vector<int>& show_commands() const { return show_commands_; }
  std::string title() const { return title_; }
  // The icon last set: its pixels (0xAARRGGBB) and size; empty for none.
  const std::vector<uint32_t>& icon() const { return icon_; }
  Point icon_size() const { return icon_size_; }
  // The frame the headless window manager gave the window.
  FrameExtents frame() const { return frame_; }
  // Sets where the headless mouse is, in window pixels (no message).
  void set_mouse(int x, int y, bool inside = true);

  // Window
  void set_title(std::string_view utf8) override;
  void set_icon(const uint32_t* argb, int width, int height) override;
  void show(int show_command) override;
  void bring_to_front() override;
  void set_position(int x, int y) override;
  Rect window_rect() const override;
  void set_outer_rect(const Rect& outer) override;
  Point window_size() const override;
  int show_state() const override;
  bool has_focus() const override { return focus_; }
  void set_enabled(bool enabled) override;
  bool is_enabled() const override { return enabled_; }
  void set_capture(bool capture) override { capture_ = capture; }
  bool has_capture() const override { return capture_; }
  void present_clear(uint32_t xrgb) override;

  // Headless mouse, for cursor_screen_position / window_under_cursor.
  bool mouse_inside() const { return mouse_inside_; }
  Point mouse_window_position() const { return mouse_; }

 protected:
  Point client_screen_origin() const override;

 private:
  std::string title_;
  std::vector<uint32_t> icon_;
  Point icon_size_{};
  FrameExtents frame_;  // none in full screen
  Rect outer_;
  Point size_;
  int state_ = 0;
  bool focus_ = false;
  bool enabled_ = true;
  bool capture_ = false;
  bool mouse_inside_ = false;
  Point mouse_{};
  std::vector<uint32_t> presented_;
  std::vector<int> show_commands_;
};

}  // namespace platform
