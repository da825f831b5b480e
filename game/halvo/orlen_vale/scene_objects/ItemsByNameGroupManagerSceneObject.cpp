/*
 * Counts the items taken from each named group and runs the group's stored actions when enough are
 * gone. Activation subscribes to two actions; the first update after it calls initialise, which
 * scans the scene for needed counts and loads the action lists. Each item taken then raises
 * collected_, which is compared with needed_. Enabled groups, taken counts and completed groups
 * are saved, while needed_ and group_actions_ are derived and rebuilt from the scene and its
 * properties.
 */
#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"

#include <cstdint>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseSceneObject;

// A missing entry reads as 0 here, although group_collected and has_needed_count treat it
// differently from a stored 0.
int32_t count_of(const std::map<std::string, int32_t>& counts, const std::string& group) {
  const auto found = counts.find(group);
  return found == counts.end() ? 0 : found->second;
}

void warn(const std::string& text) {
  platform::message_box(nullptr, text, "Warning",
                        platform::win::MB_OK | platform::win::MB_ICONINFORMATION);
}
}  // namespace

ItemsByNameGroupManagerSceneObject::ItemsByNameGroupManagerSceneObject() = default;
ItemsByNameGroupManagerSceneObject::~ItemsByNameGroupManagerSceneObject() = default;

void ItemsByNameGroupManagerSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0} << enabled_groups_ << collected_ << completed_groups_;
}

void ItemsByNameGroupManagerSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> enabled_groups_ >> collected_ >> completed_groups_;
  initialised_ = false;
}

OrlenValeScene* ItemsByNameGroupManagerSceneObject::game_scene() const {
  return dynamic_cast<OrlenValeScene*>(scene());
}

void ItemsByNameGroupManagerSceneObject::update(float seconds) {
  BaseSceneObject::update(seconds);
  // on_activate and read clear the flag, so the scan runs at the first update after either, not on
  // every one.
  if (initialised_) return;
  initialised_ = true;
  initialise();
}

void ItemsByNameGroupManagerSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  initialised_ = false;
  if (halvo::mobrin_game::ActionDispatcher* dispatcher = actions()) {
    registrator_ = std::make_shared<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
    registrator_->subscribe(halvo::mobrin_game::action_names::custom_action,
                            [this](const BaseAction& action) { on_action(action); });
    registrator_->subscribe(game_action_names::take_object_by_name,
                            [this](const BaseAction& action) { on_take_object_by_name(action); });
  }
}

void ItemsByNameGroupManagerSceneObject::on_deactivate() {
  // Just the derived data goes; enabled, taken and completed groups survive deactivation, so a
  // later activation resumes with them.
  needed_.clear();
  group_actions_.clear();
  initialised_ = false;
  registrator_.reset();
  BaseSceneObject::on_deactivate();
}

bool ItemsByNameGroupManagerSceneObject::is_group_enabled(const std::string& group) const {
  return enabled_groups_.count(group) != 0;
}

// With 3 needed, 2 taken gives false and 3 or 4 gives true. A group nothing was taken from is not
// collected, even if it has no needed count.
bool ItemsByNameGroupManagerSceneObject::group_collected(const std::string& group) const {
  const auto taken = collected_.find(group);
  if (taken == collected_.end()) return false;
  const auto needed = needed_.find(group);
  return needed == needed_.end() || taken->second >= needed->second;
}

bool ItemsByNameGroupManagerSceneObject::has_needed_count(const std::string& group) const {
  return needed_.count(group) != 0;
}

int32_t ItemsByNameGroupManagerSceneObject::needed_count(const std::string& group) const {
  return count_of(needed_, group);
}

int32_t ItemsByNameGroupManagerSceneObject::collected_count(const std::string& group) const {
  return count_of(collected_, group);
}

std::shared_ptr<ItemsByNameGroupManagerSceneObject::ActionsProp>
ItemsByNameGroupManagerSceneObject::group_actions(const std::string& group) const {
  const auto found = group_actions_.find(group);
  return found == group_actions_.end() ? nullptr : found->second;
}

// Starts from empty maps, so it can run again after items change group. Groups come from the items
// now in the scene: one whose items have all gone gets no entry, and group_collected then goes by
// the taken count alone.
void ItemsByNameGroupManagerSceneObject::initialise() {
  needed_.clear();
  group_actions_.clear();
  OrlenValeScene* scene = game_scene();
  if (scene == nullptr) return;
  const std::string scene_name = scene->name();
  std::vector<std::shared_ptr<MultiItemByNameSceneObject>> multi_items;
  for (size_t i = 0; i < scene->object_count(); ++i) {
    const auto item = std::dynamic_pointer_cast<ItemByNameSceneObject>(scene->object_at(i));
    if (!item) continue;
    ++needed_[item->group()];
    if (auto multi = std::dynamic_pointer_cast<MultiItemByNameSceneObject>(item))
      multi_items.push_back(std::move(multi));
  }
  const std::string quotas_key = scene_collect_by_name_key(scene_name);
  const auto quota_of = [&](const std::string& group) {
    mobrin::MobrinPropertyHolder holder(quotas_key + "/" + group, scene_name);
    return holder.get_int("need_objects", 0);
  };
  const bool whole = is_collect_whole_group();
  for (auto& [group, needed] : needed_) {
    // With 3 items left, 2 taken and no quota, the group needs 5; with a quota of 4 it needs 4.
    // Collecting whole groups ignores quotas.
    const int32_t quota = whole ? 0 : quota_of(group);
    // Taken items have left the scene; they still belong to the whole.
    needed = quota < 1 ? needed + count_of(collected_, group) : quota;
  }
  const std::string actions_key = scene_stored_actions_key(scene_name) + "/on_group_complete/";
  for (const auto& entry : needed_) {
    auto prop = std::make_shared<ActionsProp>();
    prop->holder =
        std::make_shared<mobrin::MobrinPropertyHolder>(actions_key + entry.first, scene_name);
    const std::string path = prop->holder->path();
    // The updater captures a plain pointer: with a shared_ptr, prop would own its holder and a
    // holder keeping the updater would own prop, so neither would be freed. Moving prop into the
    // map below does not change the object's address.
    ActionsProp* raw = prop.get();
    // The returned text is dropped; the list reaches actions only through the updater.
    prop->holder->get_string("actions", "",
                             halvo::properties::make_property_value_updater<const std::string&>(
                                 [raw, path, scene_name](const std::string& list) {
                                   load_actions(list, path, scene_name, raw->actions);
                                 }));
    group_actions_[entry.first] = std::move(prop);
  }
  if (!is_design_mode()) return;
  for (const auto& multi : multi_items) {
    // The quota is read afresh here, so a group with one is reported even when whole groups are
    // being collected.
    if (quota_of(multi->group()) != 0)
      warn("Multi item group must be whole collected.\nMulti item name - " + multi->name() +
           "\nGroup name - " + multi->group());
    for (size_t i = 0; i < multi->item_count(); ++i) {
      const auto copy = multi->item_at(i);
      if (copy && is_group_enabled(copy->group()))
        warn("Nested multi item object group can't be enabled.\nNested Object name - " +
             copy->name() + "\nNested Object group - " + copy->group() +
             "\nOwner multi item name - " + multi->name());
    }
  }
}

void ItemsByNameGroupManagerSceneObject::on_take_object_by_name(const BaseAction& action) {
  std::shared_ptr<ItemByNameSceneObject> item;
  // The item may arrive under its base type or its own. If a base-typed parameter is present but
  // holds no ItemByNameSceneObject, the second form is not tried.
  if (const auto* base = action.find_parameter<std::shared_ptr<BaseSceneObject>>())
    item = std::dynamic_pointer_cast<ItemByNameSceneObject>(*base);
  else if (const auto* by_name = action.find_parameter<std::shared_ptr<ItemByNameSceneObject>>())
    item = *by_name;
  if (!item) return;
  // Copied, so the name stays the same if an action run below moves the item to another group.
  const std::string group = item->group();
  ++collected_[group];
  // The new take is already counted: with 3 needed, the third take passes and a fourth stops at
  // completed_groups_.
  if (!group_collected(group) || completed_groups_.count(group) != 0) return;
  // Complete before the actions run: an action that takes another item of
  // the group comes back here and must find the group done.
  completed_groups_.insert(group);
  // prop shares ownership, so the list stays alive if an action run here leads back to initialise,
  // which clears group_actions_. A group without an entry is completed without actions.
  if (const auto prop = group_actions(group)) run_actions(prop->actions, game_scene());
}

void ItemsByNameGroupManagerSceneObject::on_action(const BaseAction& action) {
  const auto* record = action.find_parameter<halvo::mobrin_game::NamedProperties>();
  if (record == nullptr) return;
  if (record->name() == "enable_group") {
    std::string name;
    if (record->get_string("name", name)) enabled_groups_.insert(name);
    return;
  }
  if (record->name() != "item_by_name_change_group") return;
  std::string items;
  std::string group;
  if (!record->get_string("items", items) || !record->get_string("group_name", group)) return;
  OrlenValeScene* scene = game_scene();
  if (scene == nullptr) return;
  bool changed = false;
  // Each listed name moves the first item in the scene that bears it; a name not found is skipped.
  for (const std::string& name : split_list(items)) {
    for (size_t i = 0; i < scene->object_count(); ++i) {
      auto item = std::dynamic_pointer_cast<ItemByNameSceneObject>(scene->object_at(i));
      if (!item || item->name() != name) continue;
      item->set_group(group);
      changed = true;
      break;
    }
  }
  // One rebuild after all the moves recounts both the old and the new groups. collected_ stays as
  // it is, and completion is tested only at the next take.
  if (changed) initialise();
}

}  // namespace halvo::orlen_vale
