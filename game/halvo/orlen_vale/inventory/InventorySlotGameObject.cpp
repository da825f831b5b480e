/*
 * Binds an inventory entry to the property sets that hold its actions. on_activate builds holders
 * for the state's click actions, the take actions and the per-object actions, with paths under
 * object_key(); their callbacks write straight into this entry's lists, so an edited property
 * takes effect without a new activation. set_state only raises a flag, and the next update rebinds
 * the click actions. on_deactivate drops the holders. In design mode, click actions stored under
 * the old path are moved to the new one before they are bound.
 */
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"

#include <algorithm>
#include <cstdint>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyManager.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin::MobrinPropertyHolder;
using halvo::properties::make_property_value_updater;

// A holder whose "actions"-like list property replaces `out` on every edit.
std::shared_ptr<MobrinPropertyHolder> bind_list(const std::string& path,
                                                const std::string& manager_id,
                                                const std::string& property,
                                                InventorySlotGameObject::ActionList* out) {
  // The callback captures copies of the path and manager id, not the holder, so it does not keep
  // the holder alive. It also captures the raw pointer `out`, so the list must outlive the
  // returned holder.
  auto holder = std::make_shared<MobrinPropertyHolder>(path, manager_id);
  const std::string holder_path = holder->path();
  holder->get_string(property, "",
                     make_property_value_updater<const std::string&>(
                         [out, holder_path, manager_id](const std::string& list) {
                           load_actions(list, holder_path, manager_id, *out);
                         }));
  return holder;
}

// Every own property of the set `from` becomes a default of the set `to`.
void copy_defaults(const halvo::properties::Properties& from, const std::string& to,
                   const std::string& manager_id) {
  MobrinPropertyHolder holder(to, manager_id);
  // Copy the pairs first: the holder may add sets to the manager.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const halvo::properties::Property* property : from.property_list())
    if (property != nullptr) pairs.emplace_back(property->name(), property->value());
  for (const auto& [name, value] : pairs) holder.get_string(name, value);
}

}  // namespace

InventorySlotGameObject::InventorySlotGameObject() = default;
InventorySlotGameObject::~InventorySlotGameObject() = default;

void InventorySlotGameObject::write(io::OStream& stream) const { stream << int32_t{0} << state_; }

// Sets state_ without raising reload_pending_; the click actions for the loaded state are bound by
// on_activate.
void InventorySlotGameObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> state_;
}

std::string InventorySlotGameObject::object_key() const {
  return scene_object_key(scene_name(), sub_scene(), name());
}

// Rebinding waits for the next update, so a caller walking click_actions_ does not have the list
// replaced under it. Several calls before that update cause one reload, for the last state set.
void InventorySlotGameObject::set_state(std::string state) {
  state_ = std::move(state);
  reload_pending_ = true;
}

void InventorySlotGameObject::update(float seconds) {
  BaseGameObject::update(seconds);
  if (!reload_pending_) return;
  // Cleared before loading, so a set_state made during the load stays pending for the next update.
  reload_pending_ = false;
  load_state_actions();
}

void InventorySlotGameObject::on_activate() {
  BaseGameObject::on_activate();
  load_state_actions();
  const std::string key = object_key();
  take_holder_ =
      bind_list(key + "/inventory_take_actions", scene_name(), "actions", &take_actions_);
  objects_holder_ =
      std::make_shared<MobrinPropertyHolder>(key + "/inventory_actions", scene_name());
  objects_holder_->get_string(
      "objects", "",
      make_property_value_updater<const std::string&>(
          [this](const std::string& objects) { update_object_bindings(objects); }));
}

// The holders' callbacks point into this entry, so they go before the base class deactivates. The
// action lists and the state are not cleared here; on_activate binds the lists again.
void InventorySlotGameObject::on_deactivate() {
  object_bindings_.clear();
  binding_order_.clear();
  state_holder_.reset();
  take_holder_.reset();
  objects_holder_.reset();
  BaseGameObject::on_deactivate();
}

void InventorySlotGameObject::load_state_actions() {
  // The move comes first so that the binding below reads the list at its new place.
  if (is_design_mode()) move_old_click_actions();
  state_holder_ =
      bind_list(object_key() + "/states/" + state_, scene_name(), "click_actions", &click_actions_);
}

// Moves the old click action sets into the "normal" state, whatever the current state is. With
// action "say" and condition "has_key", key/inventory_click_actions/say goes to
// key/states/normal/say, and its conditions/has_key set goes below that. The old root set is
// removed last, and its absence ends later calls early.
void InventorySlotGameObject::move_old_click_actions() {
  const std::string& manager_id = scene_name();
  halvo::properties::PropertyManager* manager = halvo::mobrin::find_property_manager(manager_id);
  if (manager == nullptr) return;
  const std::string key = object_key();
  const std::string old_path = key + "/inventory_click_actions";
  const std::string new_path = key + "/states/normal";
  halvo::properties::Properties* old_set = manager->find_properties(old_path);
  if (old_set == nullptr) return;
  const halvo::properties::Property* old_list = old_set->find_own("actions");
  // Copied by value because the old set is removed further down; the list itself changes property
  // name from "actions" to "click_actions".
  const std::string list = old_list ? old_list->value() : std::string();
  {
    MobrinPropertyHolder holder(new_path, manager_id);
    holder.get_string("click_actions", list);
  }
  for (const std::string& type : split_list(list)) {
    const std::string old_action = old_path + "/" + type;
    const std::string new_action = new_path + "/" + type;
    if (halvo::properties::Properties* set = manager->find_properties(old_action))
      copy_defaults(*set, new_action, manager_id);
    // copy_defaults copies one set's own properties and not the sets below it, so the conditions
    // list and each condition set need their own pass.
    const std::string old_conditions = old_action + "/conditions";
    if (halvo::properties::Properties* conditions = manager->find_properties(old_conditions)) {
      const halvo::properties::Property* names = conditions->find_own("conditions");
      const std::string condition_list = names ? names->value() : std::string();
      {
        MobrinPropertyHolder holder(new_action + "/conditions", manager_id);
        holder.get_string("conditions", condition_list);
      }
      for (const std::string& condition : split_list(condition_list)) {
        const std::string old_condition = old_conditions + "/" + condition;
        if (halvo::properties::Properties* set = manager->find_properties(old_condition))
          copy_defaults(*set, new_action + "/conditions/" + condition, manager_id);
        // Removal works from the innermost set outward, each one after its contents have been
        // copied.
        manager->remove_properties(old_condition);
      }
      manager->remove_properties(old_conditions);
    }
    manager->remove_properties(old_action);
  }
  manager->remove_properties(old_path);
  manager->set_modified(true);
}

// Brings the bindings in line with the list and leaves those still named untouched. "default" and
// "any_click" are added each time, so they are never dropped here. With door, default and
// any_click bound, a new list "lamp" appends lamp and drops door, leaving the order default,
// any_click, lamp. Repeated names are bound once.
void InventorySlotGameObject::update_object_bindings(const std::string& objects) {
  std::vector<std::string> names = split_list(objects);
  names.emplace_back("default");
  names.emplace_back("any_click");
  const std::string key = object_key();
  for (const std::string& name : names) {
    if (object_bindings_.count(name) != 0) continue;
    ObjectBinding binding;
    binding.name = name;
    // The list lives in object_actions_, so erasing a binding below does not erase its list, and
    // binding the name again reuses that entry.
    binding.actions = &object_actions_[name];
    // Registered before the holder reads, so a first read sees the binding.
    ObjectBinding& stored = object_bindings_.emplace(name, std::move(binding)).first->second;
    binding_order_.push_back(name);
    stored.holder =
        bind_list(key + "/inventory_actions/" + name, scene_name(), "actions", stored.actions);
  }
  for (auto it = object_bindings_.begin(); it != object_bindings_.end();) {
    if (std::find(names.begin(), names.end(), it->first) == names.end()) {
      // The order list is trimmed first because it->first is gone once the map entry is erased.
      binding_order_.erase(std::remove(binding_order_.begin(), binding_order_.end(), it->first),
                           binding_order_.end());
      it = object_bindings_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace halvo::orlen_vale
