/*
 * Keeps shared selecters in a two-level map, by path and then by name, inside one process-wide
 * registry that can be replaced at run time. Registering first copies the registry pointer under
 * its lock, then stores under the registry's own lock, so the two locks are never held together. A
 * replacement starts empty; nothing is carried over.
 */
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"

#include <utility>

namespace halvo::mobrin {

namespace {

std::mutex& registry_lock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<ValueSelecterRegistry>& registry() {
  static std::shared_ptr<ValueSelecterRegistry> instance;
  return instance;
}

}  // namespace

void ValueSelecterRegistry::set(const std::string& path, const std::string& name,
                                SelecterPtr selecter) {
  std::lock_guard<std::mutex> guard(lock_);
  selecters_[path][name] = std::move(selecter);
}

ValueSelecterRegistry::SelecterPtr ValueSelecterRegistry::find(const std::string& path,
                                                               const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto set = selecters_.find(path);
  if (set == selecters_.end()) return nullptr;
  const auto found = set->second.find(name);
  return found == set->second.end() ? nullptr : found->second;
}

void create_value_selecter_registry() {
  auto made = std::make_shared<ValueSelecterRegistry>();
  std::shared_ptr<ValueSelecterRegistry> old;
  {
    std::lock_guard<std::mutex> guard(registry_lock());
    old = std::exchange(registry(), std::move(made));
  }
  // The old registry (and its selecters) goes outside the lock.
}

std::shared_ptr<ValueSelecterRegistry> value_selecter_registry() {
  std::lock_guard<std::mutex> guard(registry_lock());
  return registry();
}

void set_value_selecter(const std::string& path, const std::string& name,
                        ValueSelecterRegistry::SelecterPtr selecter) {
  // The copied pointer keeps the registry alive until set returns, even if another thread replaces
  // it meanwhile; the selecter then lands in the replaced one.
  if (const auto found = value_selecter_registry()) found->set(path, name, std::move(selecter));
}

}  // namespace halvo::mobrin
