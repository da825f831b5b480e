#pragma once
// The framework reports edit and slider notifications with a widget id; one
// registry per kind hands out the ids (never given twice) and finds the
// widget of an id. It lives from first use to program exit.
#include <map>

namespace halvo::mobrin::impl {

template <class Widget, class Listener>
struct WidgetRegistry {
  std::map<int, Widget*> widgets;
  int last_id = 0;
  // Shared by every widget of the kind.
  Listener listener;

  int next_id() { return ++last_id; }
  // Null for an id that is not (or no longer) registered.
  Widget* find(int id) const {
    const auto found = widgets.find(id);
    return found == widgets.end() ? nullptr : found->second;
  }
};

}  // namespace halvo::mobrin::impl
