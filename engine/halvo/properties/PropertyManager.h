#pragma once
// A property manager owns the property sets of one source (one file), tells
// its listeners what happens to them, knows the holders built on it, and
// loads and saves its sets. Its own file format is the binary set file; the
// engine's layout managers derive from it and use XML instead.
//
// Main thread only; no locks.
#include <map>
#include <memory>
#include <set>
#include <string>

namespace halvo::properties {

class Properties;
class Property;
class PropertyHolder;

// A listener of a manager (not owned by it). Every operation is empty here.
// There is no event for a removed set.
class PropertyManagerEvents {
 public:
  virtual ~PropertyManagerEvents();
  virtual void on_properties_added(Properties* set);
  virtual void on_property_changed(Property* property);
  virtual void on_holder_added(PropertyHolder* holder);
  virtual void on_holder_removed(PropertyHolder* holder);
};

class PropertyManager {
 public:
  using PropertiesPtr = std::shared_ptr<Properties>;
  // By name, in ascending byte order.
  using PropertiesMap = std::map<std::string, PropertiesPtr>;

  // Empty, not modified, saving allowed, no file name.
  PropertyManager();
  // Writes the binary set file when saving is allowed, the manager is
  // modified and it has a file name (a derived manager saves in its own
  // format and clears the flag first). Holders that outlive the manager are
  // unbound and forget it.
  virtual ~PropertyManager();
  PropertyManager(const PropertyManager&) = delete;
  PropertyManager& operator=(const PropertyManager&) = delete;

  // Reads the binary set file, adding its sets to those there are (a set of
  // the same name is replaced). A file that cannot be opened is left alone.
  // A damaged file drops every set of the manager (their holders are
  // unbound) and is renamed to "<file>.bad". Tells no listener and leaves
  // the modified flag as it was.
  virtual void load(const std::string& file_name);
  // Writes every set (a transient one without pairs) to the binary set file,
  // creating missing folders. A file that cannot be opened is left alone; a
  // write that fails deletes the file.
  virtual void save(const std::string& file_name);

  // The set of that name or null.
  Properties* find_properties(const std::string& name) const;
  // A new empty set of that name, added with add_properties_set; for names
  // that find_properties does not find.
  Properties* add_properties(const std::string& name);
  // Takes the set (first removing it from the manager it belongs to, which
  // unbinds its holders there), stores it under its name, marks the manager
  // modified and tells the listeners. A set of this manager already stored
  // under that name is removed first.
  void add_properties_set(PropertiesPtr set);
  // Unbinds the holders of the set, detaches it from its derived sets and
  // its bases and lets it go; nothing when absent. Tells no listener.
  void remove_properties(const std::string& name);
  const PropertiesMap& properties_map() const { return sets_; }

  // Holders call these from their constructor and destructor.
  void register_holder(PropertyHolder* holder);
  void unregister_holder(PropertyHolder* holder);
  const std::set<PropertyHolder*>& holders() const { return holders_; }

  void add_listener(PropertyManagerEvents* listener);
  void remove_listener(PropertyManagerEvents* listener);

  // A change passing through one of the sets: tells the listeners, then
  // marks the manager modified.
  void on_property_changed(Property* property);

  // Remembers the file name, drops every set (unbinding their holders),
  // loads through the virtual load and clears the modified flag. Meant for a
  // new manager.
  void load_file(const std::string& file_name);
  // Saves through the virtual save to the remembered file and clears the
  // modified flag, when saving is allowed, something changed and there is a
  // file name.
  void save_if_modified();
  const std::string& file_name() const { return file_name_; }

  // Switches saving off for good (save itself still writes when called).
  void disable_saving() { saving_disabled_ = true; }
  bool saving_disabled() const { return saving_disabled_; }

  bool is_modified() const { return modified_; }
  void set_modified(bool modified) { modified_ = modified; }

 protected:
  // Drops every set, unbinding their holders and telling no one.
  void drop_all_properties();

 private:
  // The set's holders are unbound, its base links cut and its manager
  // cleared; the caller erases it from the map.
  void detach_set(Properties& set);
  void write_set_file(const std::string& file_name) const;

  PropertiesMap sets_;
  bool modified_ = false;
  bool saving_disabled_ = false;
  std::string file_name_;
  std::set<PropertyManagerEvents*> listeners_;
  std::set<PropertyHolder*> holders_;
};

}  // namespace halvo::properties
