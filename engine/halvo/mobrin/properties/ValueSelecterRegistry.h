#pragma once
// Design mode only: the property window offers a choice of values for a
// property when a value selecter was registered for its set path and name.
// Outside design mode there is no registry and registering does nothing.
//
// Selecters are registered while scenes are built, also on the thread that
// prepares the next scene, so the registry and the process-wide pointer are
// locked.
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace halvo::properties {
class PropertyValueSelecter;
}

namespace halvo::mobrin {

class ValueSelecterRegistry {
 public:
  using SelecterPtr = std::shared_ptr<properties::PropertyValueSelecter>;

  // Stores the selecter for (set path, property name), replacing an earlier
  // one.
  void set(const std::string& path, const std::string& name, SelecterPtr selecter);
  // The selecter for (set path, property name), or null.
  SelecterPtr find(const std::string& path, const std::string& name) const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::map<std::string, SelecterPtr>> selecters_;
};

// Makes a new empty registry the process-wide one (replacing one made
// before); called at start-up in design mode.
void create_value_selecter_registry();
// The registry, or null outside design mode.
std::shared_ptr<ValueSelecterRegistry> value_selecter_registry();
// Registers the selecter when the registry exists; otherwise does nothing.
void set_value_selecter(const std::string& path, const std::string& name,
                        ValueSelecterRegistry::SelecterPtr selecter);

}  // namespace halvo::mobrin
