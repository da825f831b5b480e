/*
 * Decides whether a script record may run by testing its list of conditions against the present
 * state of a scene, its game and their objects. check_conditions takes the list and its place in
 * the level from the record, opens one property set per entry and passes it to condition_holds,
 * which reads the parameters and picks the query for that type. All entries must hold, and the
 * first failure ends the test. Results are not cached, so each test reads the level and the scene
 * again.
 */
#include "halvo/orlen_vale/script/ScriptConditions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/MersenneTwister.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/mobrin_game/utils/NumberSuffix.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin::MobrinPropertyHolder;
using halvo::mobrin_game::first_object_named;
using halvo::mobrin_game::first_object_of_type;
using halvo::mobrin_game::logic::BaseGame;

// Bool parameters are true exactly for the text "true".
bool read_bool(MobrinPropertyHolder& holder, const std::string& name, bool default_value) {
  // Any other text, such as "True" or "1", reads as false even where the default is true.
  return holder.get_string(name, default_value ? "true" : "false") == "true";
}

// has_mark(key) for the entries of the list: whether every key (want true) or
// no key (want false) of the scene's key holder answers as wanted.
bool marks_hold(OrlenValeScene& scene, const std::string& keys, bool want) {
  // Wanting marks and wanting none are not opposites: with keys "a;b" and only a set, both fail,
  // and so do both without a key holder. An empty key list holds for either.
  const std::shared_ptr<KeyHolderSceneObject> holder = scene.key_holder();
  if (!holder) return false;
  for (const std::string& key : split_list(keys)) {
    if (holder->has_mark(key) != want) return false;
  }
  return true;
}

// The game's own global marks; a scene outside an Orlen Vale game cannot
// answer, so the condition fails.
bool global_marks_hold(BaseGame* game, const std::string& keys, bool want) {
  // Casting a null game gives null too, so a scene without a game also fails here.
  const auto* marks = dynamic_cast<const OrlenValeGame*>(game);
  if (marks == nullptr) return false;
  for (const std::string& key : split_list(keys)) {
    if (marks->has_global_mark(key) != want) return false;
  }
  return true;
}

template <class TaskList>
bool task_list_has(OrlenValeScene& scene, const std::string& name) {
  const auto list = first_object_of_type<TaskList>(scene);
  if (!list) return false;
  for (size_t i = 0; i < list->task_item_count(); ++i) {
    const auto& item = list->task_item_at(i);
    if (item && item->name() == name) return true;
  }
  return false;
}

// Only the top item of each slot is compared, so an item lower down counts as absent. A missing
// game or inventory fails whatever exist says.
bool inventory_holds(BaseGame* game, const std::string& name, bool exist) {
  if (game == nullptr) return false;
  const auto inventory = first_object_of_type<InventoryGameObject>(*game);
  if (!inventory) return false;
  bool found = false;
  // The !found test must stay: found is assigned anew for each slot, so going on after a match
  // would overwrite it.
  for (size_t slot = 0; slot < inventory->slot_count() && !found; ++slot) {
    const auto top = inventory->slot_top_item(slot);
    found = top && top->name() == name;
  }
  return found == exist;
}

bool objects_visible(OrlenValeScene& scene, const std::string& names, bool visible) {
  const std::vector<std::string> list = split_list(names);
  // Unlike an empty key list, an empty name list fails; without this line the loop would not run
  // and the result would be true.
  if (list.empty()) return false;
  for (const std::string& name : list) {
    const auto object = first_object_named<RenderableSceneObject>(scene, name);
    // A name that finds no object counts as not visible, so it satisfies a condition with visible
    // false.
    const bool shown = object && object->is_visible();
    if (shown != visible) return false;
  }
  return true;
}

// A group that is not enabled fails even when collected. An items_count of 0 asks for the whole
// group; with 3, two collected items fail and three hold, unless the group already counts as
// collected.
bool items_by_name_collected(OrlenValeScene& scene, const std::string& group, int items_count) {
  const auto& groups = scene.items_by_name_group_manager();
  if (!groups || !groups->is_group_enabled(group)) return false;
  if (groups->group_collected(group)) return true;
  if (items_count == 0) return false;
  return groups->collected_count(group) >= items_count;
}

bool random_holds(float percent) {
  // Clamped into [0, 1]; a NaN counts as 0.
  if (!(percent > 0.0f)) percent = 0.0f;
  // Bounding the value also keeps the cast below defined, which it is not for a float too large
  // for int.
  if (percent > 1.0f) percent = 1.0f;
  const int threshold = static_cast<int>(percent * 100.0f + 0.5f);
  const int draw = Kovra::SharedRand() % 100;
  return draw < threshold;
}

bool hint_battery_full(BaseGame* game, bool full) {
  if (game == nullptr) return false;
  const auto battery = first_object_of_type<HintGameObject>(*game);
  if (!battery) return false;
  // A level of 0.99 is not full, so it satisfies full false; a missing battery has already failed
  // for either value.
  return (battery->level() >= 1.0f) == full;
}

// Used when there is no scene to give to condition_holds. A type handled there but left out of
// condition_types would hold without a scene instead of failing, so the two must change together.
bool is_condition_type(const std::string& type) {
  const std::vector<std::string>& types = condition_types();
  return std::find(types.begin(), types.end(), type) != types.end();
}

// One entry: its parameters read (missing ones written with their
// defaults) before the query runs. A type not known holds.
bool condition_holds(const std::string& type, MobrinPropertyHolder& params, OrlenValeScene& scene) {
  if (type == "have_marks" || type == "have_not_marks") {
    const std::string keys = params.get_string("keys", "");
    return marks_hold(scene, keys, type == "have_marks");
  }
  if (type == "have_global_marks" || type == "have_not_global_marks") {
    const std::string keys = params.get_string("keys", "");
    return global_marks_hold(scene.game(), keys, type == "have_global_marks");
  }
  if (type == "item_in_task") {
    const std::string name = params.get_string("name", "");
    return task_list_has<NecessaryObjectsByNameSceneObject>(scene, name) ||
           task_list_has<NecessaryObjectsByContourSceneObject>(scene, name);
  }
  if (type == "item_in_inventory") {
    const std::string name = params.get_string("name", "");
    const bool exist = read_bool(params, "exist", true);
    return inventory_holds(scene.game(), name, exist);
  }
  if (type == "group_collected") {
    const std::string name = params.get_string("name", "");
    const bool collected = read_bool(params, "collected", true);
    const auto& groups = scene.items_by_name_group_manager();
    // The comparison binds tighter than &&, so without a group manager this fails whatever
    // collected says.
    return groups && groups->group_collected(name) == collected;
  }
  if (type == "object_visible") {
    const std::string names = params.get_string("name", "");
    const bool visible = read_bool(params, "visible", true);
    return objects_visible(scene, names, visible);
  }
  if (type == "object_state") {
    const std::string object_name = params.get_string("object_name", "");
    const std::string state_name = params.get_string("state_name", "");
    const bool equal_state = read_bool(params, "equal_state", true);
    const auto object = first_object_named<RenderableSceneObject>(scene, object_name);
    // A missing object matches no state, so it fails with equal_state true but holds with
    // equal_state false.
    const bool same = object && object->state() == state_name;
    return same == equal_state;
  }
  if (type == "items_by_name_collected") {
    const std::string group = params.get_string("group", "");
    const int items_count = params.get_int("items_count", 0);
    return items_by_name_collected(scene, group, items_count);
  }
  if (type == "random") return random_holds(params.get_float("percent", 0.25f));
  if (type == "hint_battery_full") {
    const bool full = read_bool(params, "full", true);
    return hint_battery_full(scene.game(), full);
  }
  return true;
}

}  // namespace

bool check_conditions(const halvo::mobrin_game::NamedProperties& record, OrlenValeScene* scene) {
  std::string list;
  std::string base;
  std::string manager_id;
  // load_record stores all three keys together; a record made without them runs unconditionally.
  if (!record.get_string("conditions", list) || !record.get_string("conditions_prop_base", base) ||
      !record.get_string("property_manager_id", manager_id)) {
    return true;
  }
  for (const std::string& entry : split_list(list)) {
    // The full entry names the parameter set and the stripped one the type, so "have_marks" and
    // "have_marks_2" can test different keys in one list.
    MobrinPropertyHolder params(base + "/" + entry, manager_id);
    std::string type = entry;
    halvo::mobrin_game::strip_number_suffix(type);
    // Without a scene no condition can be answered; a type not known still
    // holds.
    if (scene == nullptr) {
      if (is_condition_type(type)) return false;
      continue;
    }
    // Entries after a failure are left alone: their missing parameters are not written to the
    // level, and a later "random" draws no number.
    if (!condition_holds(type, params, *scene)) return false;
  }
  return true;
}

const std::vector<std::string>& condition_types() {
  static const std::vector<std::string> types = {"have_marks",
                                                 "have_not_marks",
                                                 "have_global_marks",
                                                 "have_not_global_marks",
                                                 "item_in_task",
                                                 "item_in_inventory",
                                                 "group_collected",
                                                 "object_visible",
                                                 "object_state",
                                                 "items_by_name_collected",
                                                 "random",
                                                 "hint_battery_full"};
  return types;
}

}  // namespace halvo::orlen_vale
