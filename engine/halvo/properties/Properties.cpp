#include "halvo/properties/Properties.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_set>
#include <utility>

#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyManager.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::properties {

// The sets a lookup or a change has reached, so that a cycle of bases is
// walked once. Lookups rarely meet more than a few sets: those stay in place
// and only a large walk allocates.
class Properties::Visited {
 public:
  // True the first time the set is offered.
  bool insert(const Properties* set) {
    if (!many_.empty()) return many_.insert(set).second;
    const auto end = few_.begin() + static_cast<std::ptrdiff_t>(count_);
    if (std::find(few_.begin(), end, set) != end) return false;
    if (count_ < few_.size()) {
      few_[count_++] = set;
      return true;
    }
    many_.insert(few_.begin(), few_.end());
    many_.insert(set);
    return true;
  }

 private:
  std::array<const Properties*, 8> few_{};
  std::size_t count_ = 0;
  std::unordered_set<const Properties*> many_;
};

namespace {

// A stack that keeps its first entries in place.
template <class T, std::size_t N>
class SmallStack {
 public:
  bool empty() const { return size_ == 0; }
  void push(T value) {
    if (size_ < N)
      few_[size_] = std::move(value);
    else
      more_.push_back(std::move(value));
    ++size_;
  }
  T pop() {
    --size_;
    if (size_ < N) return std::move(few_[size_]);
    T value = std::move(more_.back());
    more_.pop_back();
    return value;
  }

 private:
  std::array<T, N> few_{};
  std::vector<T> more_;
  std::size_t size_ = 0;
};

}  // namespace

Properties::Properties(std::string name) : name_(std::move(name)) {}

Properties::~Properties() {
  // Links are normally cut by the manager when it lets a set go; a set that
  // dies another way leaves no pointer to itself behind.
  for (Properties* base : bases_)
    if (base != this) base->derived_.erase(this);
  for (Properties* derived : derived_) {
    if (derived == this) continue;
    derived->bases_.erase(this);
    const auto it = derived->bases_by_name_.find(name_);
    if (it != derived->bases_by_name_.end() && it->second == this)
      derived->bases_by_name_.erase(it);
  }
  for (const auto& [name, property] : properties_) property->owner_ = nullptr;
}

void Properties::set_transient() {
  transient_ = true;
  mark_modified();
}

void Properties::mark_modified() const {
  if (manager_) manager_->set_modified(true);
}

Property* Properties::find_own(const std::string& name) const {
  const auto it = properties_.find(name);
  return it == properties_.end() ? nullptr : it->second.get();
}

Property* Properties::find(const std::string& name) const {
  if (Property* own = find_own(name)) return own;
  if (bases_.empty()) return nullptr;
  Visited visited;
  visited.insert(this);
  return find_in(name, visited);
}

// Depth first through the bases of this set (whose own map was searched),
// without recursion so that a long chain of bases cannot exhaust the stack.
Property* Properties::find_in(const std::string& name, Visited& visited) const {
  SmallStack<const Properties*, 16> pending;
  const auto push_bases = [&pending](const Properties& set) {
    for (auto it = set.bases_.rbegin(); it != set.bases_.rend(); ++it) pending.push(*it);
  };
  push_bases(*this);
  while (!pending.empty()) {
    const Properties* set = pending.pop();
    if (!visited.insert(set)) continue;
    if (Property* found = set->find_own(name)) return found;
    push_bases(*set);
  }
  return nullptr;
}

void Properties::add_property(PropertyPtr property) {
  if (!property) return;
  // A property belongs to one set at a time.
  if (Properties* previous = property->owner_; previous && previous != this) {
    const auto it = previous->properties_.find(property->name());
    if (it != previous->properties_.end() && it->second == property)
      previous->remove_property(property->name());
  }
  property->owner_ = this;
  const auto it = properties_.find(property->name());
  if (it == properties_.end()) {
    order_.push_back(property.get());
    properties_.emplace(property->name(), std::move(property));
  } else if (it->second != property) {
    // The new property takes the old one's place, so the order never points
    // at a property the set no longer holds.
    std::replace(order_.begin(), order_.end(), it->second.get(), property.get());
    it->second->owner_ = nullptr;
    it->second = std::move(property);
  }
  mark_modified();
}

void Properties::remove_property(const std::string& name) {
  const auto it = properties_.find(name);
  if (it == properties_.end()) return;
  const PropertyPtr property = std::move(it->second);
  properties_.erase(it);
  order_.erase(std::remove(order_.begin(), order_.end(), property.get()), order_.end());
  property->owner_ = nullptr;
  updaters_.erase(name);
  mark_modified();
}

Properties* Properties::add_base(const std::string& name) {
  if (const auto it = bases_by_name_.find(name); it != bases_by_name_.end()) return it->second;
  if (!manager_) return nullptr;
  Properties* base = manager_->find_properties(name);
  if (!base) return nullptr;
  bases_.insert(base);
  bases_by_name_.emplace(name, base);
  base->derived_.insert(this);
  return base;
}

Properties* Properties::remove_base(const std::string& name) {
  const auto it = bases_by_name_.find(name);
  if (it == bases_by_name_.end()) return nullptr;
  Properties* base = it->second;
  bases_by_name_.erase(it);
  bases_.erase(base);
  base->derived_.erase(this);
  return base;
}

void Properties::add_updater(const std::string& name, PropertyHolder* holder, UpdaterPtr updater) {
  if (!updater) return;
  updaters_[name][holder].push_back(std::move(updater));
}

void Properties::remove_updaters(PropertyHolder* holder) {
  for (auto it = updaters_.begin(); it != updaters_.end();) {
    it->second.erase(holder);
    it = it->second.empty() ? updaters_.erase(it) : std::next(it);
  }
}

void Properties::on_property_changed(Property& property, const std::string& old_value) {
  // Updaters and listeners may remove the set or the property: both stay
  // alive until the change has gone through.
  const std::shared_ptr<Properties> keep_set = weak_from_this().lock();
  PropertyPtr keep_property;
  if (Properties* owner = property.owner_) {
    const auto it = owner->properties_.find(property.name());
    if (it != owner->properties_.end() && it->second.get() == &property) keep_property = it->second;
  }
  Visited visited;
  propagate(property, old_value, visited);
}

void Properties::propagate(Property& property, const std::string& old_value, Visited& visited) {
  // Each set reached, once: its updaters, the switch of its own base link,
  // then its derived sets, and the manager is told for it. Sets are held
  // while pending, so a callback that lets one go cannot leave a dangling
  // entry; a set its manager let go in the meantime is passed over.
  const std::string name = property.name();
  const std::string value = property.value();
  SmallStack<std::shared_ptr<Properties>, 8> pending;
  const auto hold = [](Properties* set) {
    std::shared_ptr<Properties> held = set->weak_from_this().lock();
    // A set outside any shared pointer is the caller's: it outlives the call.
    return held ? held : std::shared_ptr<Properties>(std::shared_ptr<Properties>(), set);
  };
  pending.push(hold(this));
  while (!pending.empty()) {
    const std::shared_ptr<Properties> set = pending.pop();
    if (!visited.insert(set.get())) continue;
    if (set.get() != this && !set->manager_) continue;

    // 1. The updaters of the name, from a snapshot; one unregistered by an
    // earlier updater is not called.
    if (const auto entry = set->updaters_.find(name); entry != set->updaters_.end()) {
      std::vector<std::pair<PropertyHolder*, UpdaterPtr>> snapshot;
      for (const auto& [holder, list] : entry->second)
        for (const UpdaterPtr& updater : list) snapshot.emplace_back(holder, updater);
      for (const auto& [holder, updater] : snapshot) {
        const auto now = set->updaters_.find(name);
        if (now == set->updaters_.end()) break;
        const auto of_holder = now->second.find(holder);
        if (of_holder == now->second.end()) continue;
        const auto& list = of_holder->second;
        if (std::find(list.begin(), list.end(), updater) == list.end()) continue;
        updater->update(value);
      }
    }

    // 2. A base link switches the base of the set that holds it (never of
    // the sets that only see it through a base), and the new base's values
    // are sent on to this set's holders. Resent values carry their own text
    // as the old one, so they switch nothing.
    if (property.is_base_link() && property.owner_ == set.get() && old_value != value) {
      set->remove_base(old_value);
      if (Properties* base = set->add_base(value)) {
        const std::shared_ptr<Properties> held_base = hold(base);
        std::vector<PropertyPtr> values;
        values.reserve(base->order_.size());
        for (Property* each : base->order_) values.push_back(base->properties_.at(each->name()));
        for (const PropertyPtr& each : values) {
          // Skipped when an earlier one's callbacks let it go.
          if (each->owner_ != base) continue;
          const std::string text = each->value();
          base->on_property_changed(*each, text);
        }
      }
    }

    // 3. The derived sets.
    std::vector<Properties*> derived(set->derived_.begin(), set->derived_.end());
    for (auto it = derived.rbegin(); it != derived.rend(); ++it) pending.push(hold(*it));

    // 4. The manager.
    if (set->manager_) set->manager_->on_property_changed(&property);
  }
}

}  // namespace halvo::properties
