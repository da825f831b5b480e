#pragma once
// The input snapshot and the input events the screen system offers to the
// controls. Events live only while they are dispatched; a handler reads the
// snapshot the event was made from (the position of the last mouse move and
// the key states before the message being dispatched).
#include <cstdint>

#include "halvo/Vitality.h"
#include "halvo/math/Point2.h"

namespace halvo::mobrin {

class Control;

// Position in application coordinates and the state of the 256 virtual keys.
class Input {
 public:
  static constexpr int key_count = 256;

  Input() = default;
  virtual ~Input();

  const math::Point2<int>& position() const { return position_; }
  void set_position(const math::Point2<int>& position) { position_ = position; }
  // Codes outside 0..255 are ignored (and read as up).
  void set_key_state(int code, int value);
  bool is_key_down(int code) const;

 private:
  math::Point2<int> position_{0, 0};
  uint8_t keys_[key_count] = {};
};

namespace events {

class Event {
 public:
  Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  virtual ~Event();

  // The first control that reported the event handled; null when none did
  // (or when it has been destroyed since).
  Control* handler() const;
  void set_handler(Control* control);

 private:
  VitalityPtr<Control> handler_;
};

// Markers of the mouse and the keyboard families.
class CursorEvent : public Event {};
class KeyboardEvent : public Event {};

class ActivatedEvent : public Event {
 public:
  explicit ActivatedEvent(int value) : value_(value) {}
  int value() const { return value_; }

 private:
  int value_;
};
class CursorActivatedEvent : public ActivatedEvent {
 public:
  using ActivatedEvent::ActivatedEvent;
};
class KeyboardActivatedEvent : public ActivatedEvent {
 public:
  using ActivatedEvent::ActivatedEvent;
};

}  // namespace events

// The snapshot an event was made from.
class BasicEvent {
 public:
  explicit BasicEvent(const Input& input) : input_(&input) {}
  const Input& input() const { return *input_; }

 private:
  const Input* input_;
};

// Which modifiers modifiers_down asks about; all by default.
struct ModifierKeys {
  bool shift = true;
  bool control = true;
  bool alt = true;
  bool windows = true;
};

class CursorEvent : public events::CursorEvent, public BasicEvent {
 public:
  explicit CursorEvent(const Input& input) : BasicEvent(input) {}
  const math::Point2<int>& position() const { return input().position(); }
  bool is_key_down(int code) const { return input().is_key_down(code); }
};

class PositionEvent : public CursorEvent {
 public:
  PositionEvent(const Input& input, const math::Point2<int>& offset)
      : CursorEvent(input), offset_(offset) {}
  // New position minus the previous one.
  const math::Point2<int>& offset() const { return offset_; }

 private:
  math::Point2<int> offset_;
};

#define HALVO_MOBRIN_CURSOR_EVENT(Name)                       \
  class Name : public CursorEvent {                           \
   public:                                                    \
    explicit Name(const Input& input) : CursorEvent(input) {} \
  };
HALVO_MOBRIN_CURSOR_EVENT(SelectPressEvent)
HALVO_MOBRIN_CURSOR_EVENT(SelectReleaseEvent)
HALVO_MOBRIN_CURSOR_EVENT(OpenEvent_)
HALVO_MOBRIN_CURSOR_EVENT(ContextPressEvent)
HALVO_MOBRIN_CURSOR_EVENT(ContextReleaseEvent)
HALVO_MOBRIN_CURSOR_EVENT(ContextOpenEvent)
HALVO_MOBRIN_CURSOR_EVENT(MiddlePressEvent)
HALVO_MOBRIN_CURSOR_EVENT(MiddleReleaseEvent)
#undef HALVO_MOBRIN_CURSOR_EVENT

class WheelEvent : public CursorEvent {
 public:
  WheelEvent(const Input& input, int delta) : CursorEvent(input), delta_(delta) {}
  int delta() const { return delta_; }

 private:
  int delta_;
};

class KeyboardEvent : public events::KeyboardEvent, public BasicEvent {
 public:
  explicit KeyboardEvent(const Input& input) : BasicEvent(input) {}
  bool is_key_down(int code) const { return input().is_key_down(code); }
  // Shift, Control, Alt or either Windows key.
  bool any_modifier_down() const;
  bool modifiers_down(const ModifierKeys& mask) const;
};

class KeyEvent : public KeyboardEvent {
 public:
  KeyEvent(const Input& input, int key, bool repeat)
      : KeyboardEvent(input), key_(key), repeat_(repeat) {}
  // The virtual-key code.
  int key() const { return key_; }
  bool is_repeat() const { return repeat_; }

 private:
  int key_;
  bool repeat_;
};

class KeyPressEvent : public KeyEvent {
 public:
  KeyPressEvent(const Input& input, int key, bool repeat) : KeyEvent(input, key, repeat) {}
};

class KeyReleaseEvent : public KeyEvent {
 public:
  KeyReleaseEvent(const Input& input, int key) : KeyEvent(input, key, false) {}
};

class CharEvent : public KeyboardEvent {
 public:
  CharEvent(const Input& input, char character, bool repeat)
      : KeyboardEvent(input), character_(character), repeat_(repeat) {}
  // The typed character in the 8-bit code page (Windows-1251).
  char character() const { return character_; }
  bool is_repeat() const { return repeat_; }

 private:
  char character_;
  bool repeat_;
};

}  // namespace halvo::mobrin
