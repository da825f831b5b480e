#pragma once
// A property holder reads typed values by name out of one property set of a
// manager. A value that the set and its bases lack is added to the set with
// its default, so a layout file fills itself with every value the program
// asks for; an updater given with a read is called at once with the current
// text and again on every later change.
//
// Text forms: bool "true"/"false" (true only for exactly "true"); int in
// decimal, read as atoi; float as "%g" (six significant digits), read as
// atof.
//
// A holder is unbound when it has no manager, when its manager removed its
// set, or once its manager is gone: it then answers every read with the
// default, adds nothing and keeps no updater.
#include <memory>
#include <string>

namespace halvo::properties {

class Properties;
class PropertyManager;
class PropertyValueUpdaterBase;

class PropertyHolder {
 public:
  using UpdaterPtr = std::shared_ptr<PropertyValueUpdaterBase>;

  // Binds to the manager's set at the path, made when missing, and
  // registers with the manager. A null manager gives an unbound holder.
  PropertyHolder(PropertyManager* manager, const std::string& path);
  // Binds to the given set of the manager on behalf of owner_holder, which
  // must outlive this holder: missing names are added to the set and to the
  // owner holder's set, and updaters are registered in the owner holder's
  // set under the owner holder. A null manager, or a set that is not the
  // manager's, gives an unbound holder.
  PropertyHolder(PropertyManager* manager, PropertyHolder* owner_holder, Properties* set);
  // Removes this holder's updaters from its set (unless it registers under
  // an owner holder) and unregisters from the manager.
  virtual ~PropertyHolder();
  PropertyHolder(const PropertyHolder&) = delete;
  PropertyHolder& operator=(const PropertyHolder&) = delete;

  // The property's text, found in the set or its bases; a missing one is
  // added with the default. A non-empty updater is registered and called
  // once with the current text.
  virtual std::string get_string(const std::string& name, const std::string& default_text,
                                 const UpdaterPtr& updater = {});
  bool get_bool(const std::string& name, bool default_value, const UpdaterPtr& updater = {});
  int get_int(const std::string& name, int default_value, const UpdaterPtr& updater = {});
  float get_float(const std::string& name, float default_value, const UpdaterPtr& updater = {});

  // Reads the link property (adding it with the default when missing),
  // marks the set's own property of that name as a base link and attaches
  // the set named by its text as a base. Null when unbound or when the
  // manager has no such set.
  Properties* attach_base(const std::string& name, const std::string& default_text);
  // As attach_base, making an empty set of the linked name when there is
  // none.
  Properties* attach_or_create_base(const std::string& name, const std::string& default_text);

  // The bound set or null.
  Properties* properties() const { return set_; }
  // The bound set's name; empty when unbound.
  const std::string& path() const;
  // Null for a holder without a manager or whose manager is gone.
  PropertyManager* manager() const { return manager_; }
  PropertyHolder* owner_holder() const { return owner_holder_; }

 private:
  friend class PropertyManager;
  // The manager removed the set.
  void unbind() { set_ = nullptr; }
  // The manager is going away.
  void forget_manager() {
    set_ = nullptr;
    manager_ = nullptr;
  }

  PropertyManager* manager_;
  Properties* set_ = nullptr;
  PropertyHolder* owner_holder_ = nullptr;
};

}  // namespace halvo::properties
