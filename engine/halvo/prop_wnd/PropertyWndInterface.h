#pragma once
// The boundary with the designers' property window, a library outside the
// program ("property_wnd"): what the window calls on the program and the
// window object the library's entry returns. Main thread only.
#include <string>
#include <vector>

namespace halvo::properties {
class Properties;
class Property;
class PropertyHolder;
class PropertyValueSelecter;
}  // namespace halvo::properties

namespace halvo::prop_wnd {

// The boundary's list of sets (what show_sets gets and selected_sets gives).
using SetList = std::vector<properties::Properties*>;

// What the window calls.
class PropertyWndCallback {
 public:
  virtual ~PropertyWndCallback() = default;
  virtual int set_count() = 0;
  // Throws std::out_of_range for an index outside 0 .. set_count() - 1.
  virtual properties::Properties* set_at(int index) = 0;
  // Whether a registered holder is bound to the set.
  virtual bool is_held(properties::Properties* set) = 0;
  // The selecter offered for (set path, property name), or null; owned by
  // the program.
  virtual properties::PropertyValueSelecter* value_selecter(const std::string& path,
                                                            const std::string& name) = 0;
  virtual void set_value(properties::Property* property, const std::string& value) = 0;
  virtual void copy_sets(const std::string& source_prefix, const std::string& target_prefix) = 0;
  virtual void remove_sets(const std::string& name) = 0;
  virtual void save_all() = 0;
};

// The window object the library returns; the program never deletes it.
class PropertyWndInterface {
 public:
  virtual ~PropertyWndInterface() = default;
  // Null just before the library is unloaded.
  virtual void set_callback(PropertyWndCallback* callback) = 0;
  // Shows these sets near the screen point.
  virtual void show_sets(const SetList& sets, int screen_x, int screen_y) = 0;
  // Valid until the next call; null or empty when nothing is selected.
  virtual const SetList* selected_sets() = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void on_property_changed(properties::Property* property) = 0;
  virtual void on_set_added(properties::Properties* set) = 0;
  virtual void on_holder_added(properties::PropertyHolder* holder) = 0;
  virtual void on_holder_removed(properties::PropertyHolder* holder) = 0;
};

// The library's entry: the same window object on every call, or null.
using InterfaceEntry = PropertyWndInterface* (*)();
inline constexpr const char* library_name = "property_wnd";
inline constexpr const char* interface_entry_name = "property_wnd_interface";

}  // namespace halvo::prop_wnd
