#pragma once
// One named property: its value as text, the set that holds it and two
// flags (never saved; the value names a base set of the owner).
#include <string>

namespace halvo::properties {

class Properties;

class Property {
 public:
  Property(std::string name, std::string value);
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  const std::string& name() const { return name_; }
  const std::string& value() const { return value_; }

  // Stores the text and tells the owner set (its updaters, its derived sets
  // and the manager's listeners); the same text tells nobody.
  void set_value(const std::string& text);

  // The property is never saved; marks the owner's manager modified.
  void set_transient();
  // The own flag, or the owner set's.
  bool is_transient() const;

  // The value names a base set of the owner (see PropertyHolder::attach_base).
  void set_base_link() { base_link_ = true; }
  bool is_base_link() const { return base_link_; }

  // The set that holds the property; null before it is added and after it is
  // removed.
  Properties* owner() const { return owner_; }

 private:
  friend class Properties;

  std::string name_;
  std::string value_;
  Properties* owner_ = nullptr;
  bool transient_ = false;
  bool base_link_ = false;
};

}  // namespace halvo::properties
