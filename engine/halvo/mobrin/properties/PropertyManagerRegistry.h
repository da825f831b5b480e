#pragma once
// The layout managers by id: the application registers the common manager
// ("common_property_manager_id") and the language manager
// ("lang_property_manager_id"), the game one manager per level file under
// the level's name. A value lives in one of the two application managers:
// a holder of one pulls it out of the other first (move_property_to_manager).
//
// The thread that prepares the next scene adds and finds managers while the
// main thread uses the registry, so the registry is locked. The managers
// themselves are not: a manager is used by the thread that added it until it
// hands the scene over.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace halvo::mobrin {

class MobrinPropertyManager;

inline constexpr const char* common_property_manager_id = "common_property_manager_id";
inline constexpr const char* lang_property_manager_id = "lang_property_manager_id";

class PropertyManagerRegistry {
 public:
  using ManagerPtr = std::shared_ptr<MobrinPropertyManager>;

  PropertyManagerRegistry();
  // Releases the managers; each saves when modified and saving is allowed.
  ~PropertyManagerRegistry();
  PropertyManagerRegistry(const PropertyManagerRegistry&) = delete;
  PropertyManagerRegistry& operator=(const PropertyManagerRegistry&) = delete;

  // A new manager loaded from the file (saving disabled when the registry's
  // saving is), stored under the id; a manager there before is released.
  ManagerPtr add_manager(const std::string& id, const std::string& file_name);
  // Erases the entry; the manager saves when this was its last owner.
  void remove_manager(const std::string& id);
  // The manager or null.
  ManagerPtr find_manager(const std::string& id) const;
  // Every manager with its id, in the order of the ids (a copy taken under
  // the lock, so callers may add or remove managers while walking it).
  std::vector<std::pair<std::string, ManagerPtr>> managers() const;

  // Switches saving off for every manager, those added later included.
  void disable_saving();
  // Callers written against the other name.
  void load_all() { disable_saving(); }
  bool saving_disabled() const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, ManagerPtr> managers_;
  bool saving_disabled_ = false;
};

// The process-wide registry or null; the application sets and clears it.
PropertyManagerRegistry* property_manager_registry();
void set_property_manager_registry(PropertyManagerRegistry* registry);

// The two application managers; null without a registry or manager.
MobrinPropertyManager* common_property_manager();
MobrinPropertyManager* lang_property_manager();
// The common manager when the flag is set, else the language manager.
MobrinPropertyManager* property_manager(bool common);
// The manager of that id; null without a registry or manager.
MobrinPropertyManager* find_property_manager(const std::string& id);

// Moves the property of that name (found in the set of the path of the other
// application manager, its bases included) into the set of the path of the
// own one (the common manager when the flag is set): the other copy is
// removed, and its set too when that leaves it empty; a value the own set
// already finds stays. Nothing without both managers.
void move_property_to_manager(const std::string& path, const std::string& name, bool common);

}  // namespace halvo::mobrin
