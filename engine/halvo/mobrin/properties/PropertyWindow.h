#pragma once
// The designers' property window is a library outside the program,
// "property_wnd", loaded at run time in design mode from the program's
// folder. Its entry "property_wnd_interface" returns the window object; the
// program hands it a callback through which the window browses and edits
// the layout property sets of every registered manager. Without the library
// every request does nothing and no set is ever reported as selected.
//
// Main thread only; the window calls back on the main thread.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/prop_wnd/PropertyWndInterface.h"
#include "halvo/properties/PropertyManager.h"

namespace halvo::mobrin {

class MobrinPropertyManager;

// The callback over the layout managers of the registry. It listens to every
// manager (also those registered after it was built), keeps the sets the
// window may show and counts the holders bound to each set. Sets that leave
// their manager or die are dropped before the window can see them, and a
// holder is counted against the set it was bound to when it was added.
class PropertyWndCallback : public prop_wnd::PropertyWndCallback,
                            public properties::PropertyManagerEvents {
 public:
  // Takes every manager of the registry there is now, in the order of ids.
  PropertyWndCallback();
  // Stops listening to every manager still alive.
  ~PropertyWndCallback() override;
  PropertyWndCallback(const PropertyWndCallback&) = delete;
  PropertyWndCallback& operator=(const PropertyWndCallback&) = delete;

  // ---- Called by the window. ----------------------------------------------
  int set_count() override;
  properties::Properties* set_at(int index) override;
  bool is_held(properties::Properties* set) override;
  properties::PropertyValueSelecter* value_selecter(const std::string& path,
                                                    const std::string& name) override;
  void set_value(properties::Property* property, const std::string& value) override;
  // Copies every set whose name begins with the source prefix to the name
  // with the target prefix in its place: into the manager of the first
  // non-language set whose name begins with the target prefix (language
  // sets stay in the language manager). Nothing when there is no such set.
  void copy_sets(const std::string& source_prefix, const std::string& target_prefix) override;
  // Drops every set of that name here and in every manager.
  void remove_sets(const std::string& name) override;
  void save_all() override;

  // ---- Called by the managers. ----------------------------------------------
  void on_properties_added(properties::Properties* set) override;
  void on_property_changed(properties::Property* property) override;
  void on_holder_added(properties::PropertyHolder* holder) override;
  void on_holder_removed(properties::PropertyHolder* holder) override;

  // The window told of the managers' events; null until the library has
  // been given this callback.
  void set_window(prop_wnd::PropertyWndInterface* window) { window_ = window; }
  prop_wnd::PropertyWndInterface* window() const { return window_; }

  // Whether the set is one the window may see (alive and in a manager).
  bool knows_set(const properties::Properties* set);
  // Takes the managers registered since the last look.
  void adopt_new_managers();

 private:
  struct SetEntry {
    properties::Properties* set;
    std::weak_ptr<properties::Properties> alive;
  };
  struct HeldCount {
    std::weak_ptr<properties::Properties> alive;
    int count = 0;
  };
  struct ListenedManager {
    std::weak_ptr<MobrinPropertyManager> alive;
  };

  // Adopts new managers and drops dead or detached sets.
  void refresh_();
  void adopt_(const std::shared_ptr<MobrinPropertyManager>& manager);
  void append_set_(properties::Properties* set);
  void count_holder_(properties::PropertyHolder* holder);
  void release_holder_(properties::PropertyHolder* holder);

  prop_wnd::PropertyWndInterface* window_ = nullptr;
  std::vector<SetEntry> sets_;
  std::vector<ListenedManager> managers_;
  // Per set, the holders bound to it; per holder, the set it was counted
  // against.
  std::map<properties::Properties*, HeldCount> held_;
  std::map<properties::PropertyHolder*, std::weak_ptr<properties::Properties>> holder_sets_;
};

// The process-wide front of the window: loads the library on first need
// (once, in design mode only) and forwards requests to it.
class PropertyWindow {
 public:
  // The front, made on first call.
  static PropertyWindow& instance();
  // Destroys the front (unloading the library); the application calls it
  // at shutdown. The next instance() makes a new one.
  static void release();
  // The front when it exists, else null (never makes one).
  static PropertyWindow* existing();

  ~PropertyWindow();
  PropertyWindow(const PropertyWindow&) = delete;
  PropertyWindow& operator=(const PropertyWindow&) = delete;

  // Looks for the library once (outside design mode not at all) and hands
  // it the callback; every failure is silent.
  void load();
  bool is_available();
  void show();
  void hide();
  bool is_shown() const { return shown_; }
  // Appends the sets selected in the window, in its order (sets the program
  // no longer has are skipped); true when it appended at least one.
  bool selected_sets(std::vector<properties::Properties*>& sets);
  // Shows the set, and the set of the same name in the other application
  // manager when there is one, near the screen point.
  void edit_holder(properties::Properties* set, int screen_x, int screen_y);

  PropertyWndCallback& callback() { return callback_; }

 private:
  PropertyWindow();
  prop_wnd::PropertyWndInterface* interface_() const;

  PropertyWndCallback callback_;
  struct Library;
  std::unique_ptr<Library> library_;
  prop_wnd::InterfaceEntry entry_ = nullptr;
  bool shown_ = false;
  bool load_attempted_ = false;
};

}  // namespace halvo::mobrin
