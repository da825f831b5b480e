#pragma once
// One screen of the stack: whether it is active (receives updates) and
// whether it was ever pushed modally, plus the notifications the screen
// system sends while it changes the stack. The stack never owns a screen.
#include <memory>

namespace halvo::screens {

class ScreenSystem;

class Screen {
 public:
  // The screen belongs to the system for its whole life; it is in no stack
  // until a push of it executes.
  explicit Screen(ScreenSystem* system);
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // ---- Virtual operations, in slot order. ---------------------------------
  // Still stacked: the entry becomes empty (and an active top queues a pop).
  virtual ~Screen();
  virtual void on_activated() {}
  virtual void on_deactivated() {}
  // A request was queued while this screen is the top and not modal.
  virtual void on_change_requested() {}
  virtual void on_become_top() {}
  virtual void on_lose_top() {}
  // A request was queued while this screen is the top.
  virtual void on_change_pending() {}
  // Once per calculate while stacked and active.
  virtual void update() {}
  virtual void reserved() {}

  // Null once the system is gone.
  ScreenSystem* system() const;
  bool is_active() const;
  bool is_modal() const;
  void set_modal(bool modal);
  bool is_top() const;
  // Notifies only on a real change.
  void set_active(bool active);
  void deactivate();

 private:
  friend class ScreenSystem;
  // The system is going away before the screen.
  void forget_system();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace halvo::screens
