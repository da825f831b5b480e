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
class CursorEvent;
class KeyboardEvent;

// The engine class an event was made as, so that controls can tell events
// apart with a compare instead of a dynamic_cast on every event they are
// offered. A class derived from one of these reports its nearest engine
// base: `kind` answers "is a" for that class, as dynamic_cast would.
enum class EventKind : uint8_t {
  other,            // an Event of none of the classes below (the activated events too)
  cursor_marker,    // an events::CursorEvent made without a snapshot
  keyboard_marker,  // an events::KeyboardEvent made without a snapshot
  // The mouse events (CursorEvent and its derived classes), in this order.
  cursor,
  position,
  select_press,
  select_release,
  open,
  context_press,
  context_release,
  context_open,
  middle_press,
  middle_release,
  wheel,
  // The keyboard events (KeyboardEvent and its derived classes), in this order.
  keyboard,
  key,
  key_press,
  key_release,
  character,
};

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

  EventKind kind() const { return kind_; }
  // Is an events::CursorEvent / events::KeyboardEvent (markers included).
  bool is_mouse() const {
    return kind_ == EventKind::cursor_marker ||
           (kind_ >= EventKind::cursor && kind_ <= EventKind::wheel);
  }
  bool is_keyboard() const {
    return kind_ == EventKind::keyboard_marker ||
           (kind_ >= EventKind::keyboard && kind_ <= EventKind::character);
  }
  // The event as a mouse or keyboard event with its snapshot; null when it
  // is none.
  const mobrin::CursorEvent* as_cursor() const;
  mobrin::CursorEvent* as_cursor();
  const mobrin::KeyboardEvent* as_keyboard() const;
  mobrin::KeyboardEvent* as_keyboard();

  // The first control that reported the event handled; null when none did
  // (or when it has been destroyed since).
  Control* handler() const;
  void set_handler(Control* control);

 protected:
  explicit Event(EventKind kind) : kind_(kind) {}

 private:
  VitalityPtr<Control> handler_;
  EventKind kind_ = EventKind::other;
};

// Markers of the mouse and the keyboard families.
class CursorEvent : public Event {
 public:
  CursorEvent() : Event(EventKind::cursor_marker) {}

 protected:
  explicit CursorEvent(EventKind kind) : Event(kind) {}
};
class KeyboardEvent : public Event {
 public:
  KeyboardEvent() : Event(EventKind::keyboard_marker) {}

 protected:
  explicit KeyboardEvent(EventKind kind) : Event(kind) {}
};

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
  explicit CursorEvent(const Input& input) : CursorEvent(input, EventKind::cursor) {}
  const math::Point2<int>& position() const { return input().position(); }
  bool is_key_down(int code) const { return input().is_key_down(code); }

 protected:
  CursorEvent(const Input& input, EventKind kind) : events::CursorEvent(kind), BasicEvent(input) {}
};

class PositionEvent : public CursorEvent {
 public:
  PositionEvent(const Input& input, const math::Point2<int>& offset)
      : CursorEvent(input, EventKind::position), offset_(offset) {}
  // New position minus the previous one.
  const math::Point2<int>& offset() const { return offset_; }

 private:
  math::Point2<int> offset_;
};

#define HALVO_MOBRIN_CURSOR_EVENT(Name, kind)                                  \
  class Name : public CursorEvent {                                            \
   public:                                                                     \
    explicit Name(const Input& input) : CursorEvent(input, EventKind::kind) {} \
  };
HALVO_MOBRIN_CURSOR_EVENT(SelectPressEvent, select_press)
HALVO_MOBRIN_CURSOR_EVENT(SelectReleaseEvent, select_release)
HALVO_MOBRIN_CURSOR_EVENT(OpenEvent_, open)
HALVO_MOBRIN_CURSOR_EVENT(ContextPressEvent, context_press)
HALVO_MOBRIN_CURSOR_EVENT(ContextReleaseEvent, context_release)
HALVO_MOBRIN_CURSOR_EVENT(ContextOpenEvent, context_open)
HALVO_MOBRIN_CURSOR_EVENT(MiddlePressEvent, middle_press)
HALVO_MOBRIN_CURSOR_EVENT(MiddleReleaseEvent, middle_release)
#undef HALVO_MOBRIN_CURSOR_EVENT

class WheelEvent : public CursorEvent {
 public:
  WheelEvent(const Input& input, int delta) : CursorEvent(input, EventKind::wheel), delta_(delta) {}
  int delta() const { return delta_; }

 private:
  int delta_;
};

class KeyboardEvent : public events::KeyboardEvent, public BasicEvent {
 public:
  explicit KeyboardEvent(const Input& input) : KeyboardEvent(input, EventKind::keyboard) {}
  bool is_key_down(int code) const { return input().is_key_down(code); }
  // Shift, Control, Alt or either Windows key.
  bool any_modifier_down() const;
  bool modifiers_down(const ModifierKeys& mask) const;

 protected:
  KeyboardEvent(const Input& input, EventKind kind)
      : events::KeyboardEvent(kind), BasicEvent(input) {}
};

class KeyEvent : public KeyboardEvent {
 public:
  KeyEvent(const Input& input, int key, bool repeat)
      : KeyEvent(input, key, repeat, EventKind::key) {}
  // The virtual-key code.
  int key() const { return key_; }
  bool is_repeat() const { return repeat_; }

 protected:
  KeyEvent(const Input& input, int key, bool repeat, EventKind kind)
      : KeyboardEvent(input, kind), key_(key), repeat_(repeat) {}

 private:
  int key_;
  bool repeat_;
};

class KeyPressEvent : public KeyEvent {
 public:
  KeyPressEvent(const Input& input, int key, bool repeat)
      : KeyEvent(input, key, repeat, EventKind::key_press) {}
};

class KeyReleaseEvent : public KeyEvent {
 public:
  KeyReleaseEvent(const Input& input, int key)
      : KeyEvent(input, key, false, EventKind::key_release) {}
};

class CharEvent : public KeyboardEvent {
 public:
  CharEvent(const Input& input, char character, bool repeat)
      : KeyboardEvent(input, EventKind::character), character_(character), repeat_(repeat) {}
  // The typed character in the 8-bit code page (Windows-1251).
  char character() const { return character_; }
  bool is_repeat() const { return repeat_; }

 private:
  char character_;
  bool repeat_;
};

namespace events {

// Downcasts checked by the kind: every kind from cursor to wheel is made by
// a mobrin::CursorEvent constructor, every kind from keyboard to character
// by a mobrin::KeyboardEvent one.
inline const mobrin::CursorEvent* Event::as_cursor() const {
  return kind_ >= EventKind::cursor && kind_ <= EventKind::wheel
             ? static_cast<const mobrin::CursorEvent*>(this)
             : nullptr;
}
inline mobrin::CursorEvent* Event::as_cursor() {
  return const_cast<mobrin::CursorEvent*>(static_cast<const Event*>(this)->as_cursor());
}
inline const mobrin::KeyboardEvent* Event::as_keyboard() const {
  return kind_ >= EventKind::keyboard && kind_ <= EventKind::character
             ? static_cast<const mobrin::KeyboardEvent*>(this)
             : nullptr;
}
inline mobrin::KeyboardEvent* Event::as_keyboard() {
  return const_cast<mobrin::KeyboardEvent*>(static_cast<const Event*>(this)->as_keyboard());
}

}  // namespace events

}  // namespace halvo::mobrin
