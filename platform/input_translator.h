#pragma once
// Turns SDL-like input events into the window messages the window procedure
// decodes. Both back-ends feed it, so the headless window gives exactly the
// triples of the real one. Internal to the platform layer.
#include <bitset>
#include <cstdint>

#include "platform/fake_window.h"
#include "platform/window.h"

namespace platform {

// What a key position means to the code above: its virtual-key code, the
// keyboard's set-1 scan code and whether it is an extended key.
struct KeyInfo {
  uint32_t vk = 0;
  uint32_t scan = 0;
  bool extended = false;
};
// `keycode` is the character the layout puts on the key, 0 when unknown;
// letters follow the layout, every other key its position.
KeyInfo key_info(int scancode, int keycode);

class InputTranslator {
 public:
  explicit InputTranslator(Window& window) : window_(window) {}

  void translate(const InputEvent& event);
  // Forgets held keys and buttons (the window lost the keyboard or closed).
  void reset();

  bool ctrl_down() const;
  bool alt_down() const;
  bool shift_down() const;
  uint32_t mouse_key_flags() const;

 private:
  void post(uint32_t message, WParam wparam, LParam lparam, bool coalesce = false);
  void mouse_move(int x, int y);
  void mouse_button(const InputEvent& event, bool down);
  void key(const InputEvent& event, bool down);
  void text(const InputEvent& event);
  LParam client_position(int window_x, int window_y) const;

  Window& window_;
  std::bitset<512> keys_down_;
  uint32_t buttons_ = 0;  // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON
  LParam last_key_lparam_ = 1;
  Point last_mouse_{};
};

}  // namespace platform
