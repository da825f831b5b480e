// The test window module: answers the program's calls from its State.
#include "fake_property_wnd.h"

#include "halvo/properties/Properties.h"

namespace {

using halvo::prop_wnd::PropertyWndCallback;
using halvo::prop_wnd::SetList;

// One State serves the whole module, built on the first call. The window and both exported entries
// reach it through this function, so a test's settings affect the program's next call and whatever
// the window records can be read from outside.
fake_property_wnd::State& state() {
  static fake_property_wnd::State the_state;
  return the_state;
}

class FakeWindow : public halvo::prop_wnd::PropertyWndInterface {
 public:
  void set_callback(PropertyWndCallback* callback) override {
    state().callback = callback;
    state().calls.push_back(callback != nullptr ? "set_callback" : "set_callback(null)");
    if (callback == nullptr) return;
    // As a real window does: list every set it may show.
    state().listed_names.clear();
    // Names are stored as strings, so the list stays readable after the sets are gone. A null
    // callback returns before this point and leaves the earlier list as it was.
    for (int i = 0, n = callback->set_count(); i < n; ++i)
      state().listed_names.push_back(callback->set_at(i)->name());
  }
  void show_sets(const SetList& sets, int screen_x, int screen_y) override {
    state().calls.push_back("show_sets");
    state().shown_sets = sets;
    state().shown_x = screen_x;
    state().shown_y = screen_y;
  }
  const SetList* selected_sets() override {
    state().calls.push_back("selected_sets");
    if (state().answer_null) return nullptr;
    // The answer is a copy held by the window, so the returned pointer outlives the call and later
    // edits to State::selected don't change it. The next non-null answer overwrites it.
    answer_ = state().selected;
    return &answer_;
  }
  void show() override { state().calls.push_back("show"); }
  void hide() override { state().calls.push_back("hide"); }
  void on_property_changed(halvo::properties::Property* property) override {
    state().properties_changed.push_back(property);
  }
  void on_set_added(halvo::properties::Properties* set) override {
    state().sets_added.push_back(set);
  }
  void on_holder_added(halvo::properties::PropertyHolder*) override { ++state().holders_added; }
  void on_holder_removed(halvo::properties::PropertyHolder*) override { ++state().holders_removed; }

 private:
  SetList answer_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) halvo::prop_wnd::PropertyWndInterface*
property_wnd_interface() {
  static FakeWindow window;
  return state().no_window ? nullptr : &window;
}

extern "C" __attribute__((visibility("default"))) fake_property_wnd::State*
fake_property_wnd_state() {
  return &state();
}
