/*
 * Stores one byte per key code, answers modifier questions through is_key_down, and keeps an
 * event's handler in a VitalityPtr.
 */
#include "halvo/mobrin/gui/Events.h"

#include "halvo/mobrin/gui/Control.h"

namespace halvo::mobrin {

namespace {
// Windows virtual-key codes; the first three cover the left and right key alike.
constexpr int kShift = 16;
constexpr int kControl = 17;
constexpr int kAlt = 18;
constexpr int kLeftWindows = 91;
constexpr int kRightWindows = 92;
}  // namespace

Input::~Input() = default;

void Input::set_key_state(int code, int value) {
  if (code < 0 || code >= key_count) return;
  // Keeps the low byte, and is_key_down accepts exactly 1, so a stored 2 reads as up.
  keys_[code] = static_cast<uint8_t>(value);
}

bool Input::is_key_down(int code) const {
  return code >= 0 && code < key_count && keys_[code] == 1;
}

namespace events {

Event::Event() = default;
Event::~Event() = default;

Control* Event::handler() const { return handler_.get(); }

void Event::set_handler(Control* control) { handler_ = VitalityPtr<Control>(control); }

}  // namespace events

bool KeyboardEvent::any_modifier_down() const {
  return is_key_down(kShift) || is_key_down(kControl) || is_key_down(kAlt) ||
         is_key_down(kLeftWindows) || is_key_down(kRightWindows);
}

bool KeyboardEvent::modifiers_down(const ModifierKeys& mask) const {
  // One held key named by the mask is enough: shift alone satisfies shift plus control. An empty
  // mask gives false.
  return (mask.shift && is_key_down(kShift)) || (mask.control && is_key_down(kControl)) ||
         (mask.alt && is_key_down(kAlt)) ||
         (mask.windows && (is_key_down(kLeftWindows) || is_key_down(kRightWindows)));
}

}  // namespace halvo::mobrin
