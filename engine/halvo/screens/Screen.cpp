/*
 * Holds a screen's link to its system and its active and modal flags. The constructor registers
 * the screen and the destructor withdraws it, both skipped without a system; in between, the
 * system switches the active flag as it executes pushes and pops.
 */
#include "halvo/screens/Screen.h"

#include "halvo/screens/ScreenSystem.h"

namespace halvo::screens {

struct Screen::State {
  Screen* screen;
  ScreenSystem* system;
  bool active = false;
  bool modal = false;
};

Screen::Screen(ScreenSystem* system) : state_(new State{this, system}) {
  if (system != nullptr) system->attach(this);
}

Screen::~Screen() {
  // Hooks reached from here are this class's empty ones: the derived parts
  // are already gone.
  if (ScreenSystem* system = state_->system) {
    // For an active top this may queue a pop, which calls hooks on this object, so state_ must
    // still exist.
    system->remove_screen(this);
    system->detach(this);
  }
}

void Screen::forget_system() { state_->system = nullptr; }

ScreenSystem* Screen::system() const { return state_->system; }
bool Screen::is_active() const { return state_->active; }
bool Screen::is_modal() const { return state_->modal; }
void Screen::set_modal(bool modal) { state_->modal = modal; }

bool Screen::is_top() const {
  return state_->system != nullptr && state_->system->top_screen() == this;
}

void Screen::set_active(bool active) {
  if (state_->active == active) return;
  // Set before the hook runs, so is_active already gives the new value there.
  state_->active = active;
  if (active) {
    on_activated();
  } else {
    on_deactivated();
  }
}

void Screen::deactivate() {
  if (!state_->active) return;
  state_->active = false;
  on_deactivated();
}

}  // namespace halvo::screens
