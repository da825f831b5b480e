#pragma once
// A named property set. Its name is a path ("root/gui/interface/hint"); it
// owns its properties, may take other sets of its manager as bases (a lookup
// that misses here goes on into them) and keeps the updaters that holders
// registered for its property names. A change reaches the updaters of this
// set and of every set derived from it.
//
// The base relation is meant to be acyclic; where it is not, every lookup
// and every change visits each set once.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace halvo::properties {

class Property;
class PropertyHolder;
class PropertyManager;
class PropertyValueUpdaterBase;

class Properties : public std::enable_shared_from_this<Properties> {
 public:
  using PropertyPtr = std::shared_ptr<Property>;
  using PropertyMap = std::map<std::string, PropertyPtr>;
  using PropertyList = std::vector<Property*>;
  using UpdaterPtr = std::shared_ptr<PropertyValueUpdaterBase>;
  // Per property name: per holder, its updaters in registration order.
  using HolderUpdaters = std::map<PropertyHolder*, std::vector<UpdaterPtr>>;
  using UpdaterMap = std::map<std::string, HolderUpdaters>;

  // No manager, not transient, no properties, bases or updaters.
  explicit Properties(std::string name);
  // Detaches itself from its bases and derived sets.
  ~Properties();
  Properties(const Properties&) = delete;
  Properties& operator=(const Properties&) = delete;

  const std::string& name() const { return name_; }
  // The owning manager; null while the set belongs to none.
  PropertyManager* manager() const { return manager_; }

  // The set and all its properties are never saved; marks the manager
  // modified.
  void set_transient();
  bool is_transient() const { return transient_; }

  // The properties in the order they were added.
  const PropertyList& property_list() const { return order_; }

  // This set's property of that name, else the first found in the bases
  // (depth first, bases of bases included); null when none has it.
  Property* find(const std::string& name) const;
  // This set's own property of that name (no bases); null when absent.
  Property* find_own(const std::string& name) const;

  // Takes the property (its owner becomes this set), appends it to the
  // order and marks the manager modified. A property of the same name is
  // replaced in place: the new one takes its position in the order and the
  // old one is let go (its owner cleared, its updaters kept for the name).
  void add_property(PropertyPtr property);
  // Nothing when this set lacks the name; otherwise lets the property go,
  // drops the updaters registered for the name and marks the manager
  // modified.
  void remove_property(const std::string& name);

  // Attaches the manager's set of that name as a base (the one attached
  // under that name already, if any); null when the manager has no such set.
  Properties* add_base(const std::string& name);
  // Detaches the base attached under that name; null when there is none.
  Properties* remove_base(const std::string& name);

  const std::set<Properties*>& bases() const { return bases_; }
  const std::map<std::string, Properties*>& bases_by_name() const { return bases_by_name_; }
  // The sets that use this one as a base.
  const std::set<Properties*>& derived() const { return derived_; }

  // Tells the updaters of the property's name here and in every derived set,
  // switches this set's base when the property is its own base link, and
  // tells the manager once per set reached.
  void on_property_changed(Property& property, const std::string& old_value);

  // Appends an updater for the name under the holder (an empty one is
  // ignored).
  void add_updater(const std::string& name, PropertyHolder* holder, UpdaterPtr updater);
  // Removes every updater registered under the holder; names left without
  // updaters go.
  void remove_updaters(PropertyHolder* holder);
  const UpdaterMap& updaters() const { return updaters_; }

 private:
  friend class Property;
  friend class PropertyManager;

  class Visited;
  Property* find_in(const std::string& name, Visited& visited) const;
  void propagate(Property& property, const std::string& old_value, Visited& visited);
  void mark_modified() const;

  PropertyManager* manager_ = nullptr;
  std::string name_;
  bool transient_ = false;
  PropertyMap properties_;
  PropertyList order_;
  std::set<Properties*> bases_;
  std::map<std::string, Properties*> bases_by_name_;
  std::set<Properties*> derived_;
  UpdaterMap updaters_;
};

}  // namespace halvo::properties
