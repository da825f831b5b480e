/*
 * Keeps the layout managers in a map by id under one mutex, and the process-wide pointer through
 * which the free functions reach the registry. Managers are loaded and released outside the lock,
 * because both can mean file work; only the map and the saving flag are touched inside it. The
 * lookup functions return null when the registry or the manager is absent, and
 * move_property_to_manager builds on them to shift one value between the two application managers.
 */
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"

#include <atomic>
#include <utility>

#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"

namespace halvo::mobrin {

namespace {

// Atomic because different threads may read the pointer while it is set or cleared. It owns
// nothing: the registry's lifetime is up to whoever sets it.
std::atomic<PropertyManagerRegistry*>& registry_pointer() {
  static std::atomic<PropertyManagerRegistry*> pointer{nullptr};
  return pointer;
}

}  // namespace

PropertyManagerRegistry::PropertyManagerRegistry() = default;

PropertyManagerRegistry::~PropertyManagerRegistry() {
  std::map<std::string, ManagerPtr> managers;
  {
    std::lock_guard<std::mutex> guard(lock_);
    managers.swap(managers_);
  }
  // Saving happens here, outside the lock.
}

PropertyManagerRegistry::ManagerPtr PropertyManagerRegistry::add_manager(
    const std::string& id, const std::string& file_name) {
  // Reading the file takes long; the registry stays usable meanwhile.
  auto manager = std::make_shared<MobrinPropertyManager>();
  manager->load_file(file_name);
  ManagerPtr replaced;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Under the lock, so a disable_saving running now reaches this manager
    // either way.
    if (saving_disabled_) manager->disable_saving();
    ManagerPtr& entry = managers_[id];
    replaced = std::exchange(entry, manager);
  }
  // The replaced manager saves (when it may) outside the lock.
  return manager;
}

void PropertyManagerRegistry::remove_manager(const std::string& id) {
  // Declared before the guard's block so that it is destroyed after the unlock: if this was the
  // last owner, the manager's destructor writes its file without blocking other users of the
  // registry.
  ManagerPtr removed;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = managers_.find(id);
    if (found == managers_.end()) return;
    removed = std::move(found->second);
    managers_.erase(found);
  }
}

// The shared pointer is copied under the lock, so the caller's manager survives a remove_manager
// that runs right afterwards.
PropertyManagerRegistry::ManagerPtr PropertyManagerRegistry::find_manager(
    const std::string& id) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = managers_.find(id);
  return found == managers_.end() ? nullptr : found->second;
}

std::vector<std::pair<std::string, PropertyManagerRegistry::ManagerPtr>>
PropertyManagerRegistry::managers() const {
  std::lock_guard<std::mutex> guard(lock_);
  return {managers_.begin(), managers_.end()};
}

void PropertyManagerRegistry::disable_saving() {
  std::lock_guard<std::mutex> guard(lock_);
  saving_disabled_ = true;
  // Flag and loop share one lock: a manager is either in the map now or sees the flag when
  // add_manager stores it.
  for (auto& entry : managers_) entry.second->disable_saving();
}

bool PropertyManagerRegistry::saving_disabled() const {
  std::lock_guard<std::mutex> guard(lock_);
  return saving_disabled_;
}

PropertyManagerRegistry* property_manager_registry() { return registry_pointer().load(); }

void set_property_manager_registry(PropertyManagerRegistry* registry) {
  registry_pointer().store(registry);
}

MobrinPropertyManager* find_property_manager(const std::string& id) {
  PropertyManagerRegistry* registry = property_manager_registry();
  // The registry keeps the manager alive; the pointer is what holders take.
  return registry == nullptr ? nullptr : registry->find_manager(id).get();
}

MobrinPropertyManager* common_property_manager() {
  return find_property_manager(common_property_manager_id);
}

MobrinPropertyManager* lang_property_manager() {
  return find_property_manager(lang_property_manager_id);
}

MobrinPropertyManager* property_manager(bool common) {
  return common ? common_property_manager() : lang_property_manager();
}

void move_property_to_manager(const std::string& path, const std::string& name, bool common) {
  MobrinPropertyManager* own = property_manager(common);
  MobrinPropertyManager* other = property_manager(!common);
  if (own == nullptr || other == nullptr || own == other) return;

  properties::Properties* other_set = other->find_properties(path);
  if (other_set == nullptr) return;
  const properties::Property* found = other_set->find(name);
  if (found == nullptr) return;
  // Copied before the removal below, which may destroy the property that found points to.
  std::string value = found->value();

  // The path may be the name of the set about to go.
  const std::string set_path = path;
  other_set->remove_property(name);
  if (other_set->property_list().empty()) other->remove_properties(set_path);

  properties::Properties* own_set = own->find_properties(set_path);
  if (own_set == nullptr) own_set = own->add_properties(set_path);
  // A value the own set already finds wins and the moved one is dropped: with "5" here and "7" in
  // the other manager, "5" stays and "7" is gone.
  if (own_set->find(name) == nullptr)
    own_set->add_property(std::make_shared<properties::Property>(name, std::move(value)));
}

}  // namespace halvo::mobrin
