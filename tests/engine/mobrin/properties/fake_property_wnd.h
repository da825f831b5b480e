#pragma once
// A stand-in for the designers' property window library, built by the tests
// as its own loadable module. It records what the program asks of it and
// lets the tests choose what it answers; the tests reach that record through
// the module's extra entry "fake_property_wnd_state".
#include <string>
#include <vector>

#include "halvo/mobrin/properties/PropertyWindow.h"

namespace fake_property_wnd {

struct State {
  // What the program handed over last (null after set_callback(null)).
  halvo::prop_wnd::PropertyWndCallback* callback = nullptr;
  // Every call in order: "set_callback", "set_callback(null)", "show",
  // "hide", "show_sets", "selected_sets".
  std::vector<std::string> calls;
  // The sets the window listed through the callback when it was given one.
  std::vector<std::string> listed_names;
  // The last show_sets.
  halvo::prop_wnd::SetList shown_sets;
  int shown_x = 0;
  int shown_y = 0;
  // What selected_sets answers; null when answer_null is set.
  halvo::prop_wnd::SetList selected;
  bool answer_null = false;
  // The entry returns no window.
  bool no_window = false;
  // Notifications.
  std::vector<halvo::properties::Properties*> sets_added;
  std::vector<halvo::properties::Property*> properties_changed;
  int holders_added = 0;
  int holders_removed = 0;

  void reset() { *this = State(); }
};

using StateEntry = State* (*)();
inline constexpr const char* state_entry_name = "fake_property_wnd_state";

}  // namespace fake_property_wnd
