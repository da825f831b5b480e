/*
 * Supplies the value lists that design mode offers for script and object properties. The fixed
 * lists are served by reference through one shared selecter each. The cursor and task-context
 * lists depend on the current scene, so their selecters own a list and refill it on request:
 * cursors in first_option, task contexts in count. A caller has to make that call before it reads
 * items. install_script_pickers connects these to the script loader with a function that turns a
 * ScriptPicker into a selecter.
 */
#include "halvo/orlen_vale/editor/EditorValueSelecters.h"

#include <algorithm>
#include <set>

#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/editor/ObjectPicker.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/orlen_vale/script/ScriptConditions.h"

namespace halvo::orlen_vale {

namespace {

// Valid indexes run from 0 to size - 1: of 53 names, 52 gives the last and 53 gives null. The
// pointer is into the vector's own string, so it holds only until that list is changed.
const char* item_of(const std::vector<std::string>& items, int index) {
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return nullptr;
  return items[static_cast<size_t>(index)].c_str();
}

}  // namespace

// Has to return a vector that lives until exit, as the static does: FixedListPropertyValueSelecter
// stores a reference to it, not a copy. A name's place here is the index it is offered under.
const std::vector<std::string>& action_type_names() {
  static const std::vector<std::string> names = {"set_mark",
                                                 "reset_mark",
                                                 "set_global_mark",
                                                 "reset_global_mark",
                                                 "show_object",
                                                 "hide_object",
                                                 "remove_object",
                                                 "set_hint",
                                                 "set_takeable",
                                                 "reset_takeable",
                                                 "remove_from_inventory",
                                                 "take_from_inventory",
                                                 "zoom_object",
                                                 "show_dialog",
                                                 "take_object",
                                                 "hint_object",
                                                 "charge_hint",
                                                 "items_by_type_task",
                                                 "task_list_size",
                                                 "push_item_in_task",
                                                 "inventory_item_takeable",
                                                 "inventory_item_set_state",
                                                 "show_interface",
                                                 "hide_interface",
                                                 "add_particles",
                                                 "remove_particles",
                                                 "hide_all_zoomed",
                                                 "fast_remove_hints",
                                                 "ultra_violet_on",
                                                 "ultra_violet_off",
                                                 "lantern_on",
                                                 "lantern_off",
                                                 "drop_object",
                                                 "show_inventory",
                                                 "close_container",
                                                 "clear_task_list",
                                                 "enable_group",
                                                 "item_by_name_change_group",
                                                 "enable_items_by_contour",
                                                 "execute",
                                                 "start_trigger",
                                                 "set_object_state",
                                                 "play_sound",
                                                 "set_sound_group_volume",
                                                 "enable_sound_group",
                                                 "start_mini_game",
                                                 "set_object_cursor",
                                                 "show_sub_scene",
                                                 "change_scene",
                                                 "remove_from_visited",
                                                 "scenario_complete",
                                                 "switch_interface_mode",
                                                 "set_task_context"};
  return names;
}

// Passes on the script conditions' own list, so the names offered cannot drift from it. The
// selecter keeps this reference too, so the list must outlive it.
const std::vector<std::string>& condition_names() { return condition_types(); }

const std::vector<std::string>& mini_game_kind_names() {
  static const std::vector<std::string> kinds = {
      "find_differencies", "pipes", "monolith_plate", "star_sky", "shoot_bats", "shyup"};
  return kinds;
}

const std::vector<std::string>& object_types() {
  static const std::vector<std::string> types = {
      "image",           "material",       "circles",
      "container",       "item_by_name",   "item_by_type",
      "item_by_contour", "inventory_item", "global_inventory_item",
      "ultra_violet",    "darkness",       "button",
      "object_in_hand"};
  return types;
}

const char* FixedListPropertyValueSelecter::item(int index) { return item_of(items_, index); }

// In this and the next three constructors the flags are the fixed answers of first_option,
// second_option and third_option, in that order.
ActionsPropertyValueSelecter::ActionsPropertyValueSelecter()
    : FixedListPropertyValueSelecter(action_type_names(), false, true, true) {}
ConditionsPropertyValueSelecter::ConditionsPropertyValueSelecter()
    : FixedListPropertyValueSelecter(condition_names(), true, false, false) {}
MiniGamePropertyValueSelecter::MiniGamePropertyValueSelecter()
    : FixedListPropertyValueSelecter(mini_game_kind_names(), false, false, true) {}
ObjectTypePropertyValueSelecter::ObjectTypePropertyValueSelecter()
    : FixedListPropertyValueSelecter(object_types(), false, false, false) {}

// Filling the list is a side effect of this question, so count and item give an empty or earlier
// list until it has been asked.
bool CursorsPropertyValueSelecter::first_option() {
  // Cleared before the scene is looked up, so that with no scene, game or resources the list ends
  // up empty and not left over from another scene.
  names_.clear();
  const auto scene = current_scene();
  const auto* game = scene ? scene->game() : nullptr;
  const auto resources = game ? session_game_resources(*game) : nullptr;
  if (resources) {
    static const std::string prefix = "cursors/";
    std::vector<halvo::mobrin_game::ResourceInfo> entries;
    resources->all_resources(entries);
    for (const auto& entry : entries) {
      // Compares the first 8 characters, so "cursors/hand" is listed as "hand" and "cursors/a/b"
      // as "a/b". A name shorter than the prefix cannot match, which keeps the substr below within
      // range.
      if (entry.name.compare(0, prefix.size(), prefix) == 0) {
        names_.push_back(entry.name.substr(prefix.size()));
      }
    }
  }
  return false;
}

// The pointer is good until the next first_option call, which clears the names.
const char* CursorsPropertyValueSelecter::item(int index) { return item_of(names_, index); }

// Rebuilds the list on each call, which ends the life of pointers item gave out before. Before the
// first call item finds an empty list and returns null.
int TaskContextsPropertyValueSelecter::count() {
  contexts_.clear();
  if (const auto scene = current_scene()) {
    std::vector<std::shared_ptr<TakeableSceneObject>> takeables;
    halvo::mobrin_game::objects_of_type(takeables, *scene);
    // The set both drops duplicates and sorts: contexts "b", "a", "b" become "a", "b" and a count
    // of 2.
    std::set<std::string> distinct;
    for (const auto& object : takeables) distinct.insert(object->task_context());
    contexts_.assign(distinct.begin(), distinct.end());
  }
  return static_cast<int>(contexts_.size());
}

const char* TaskContextsPropertyValueSelecter::item(int index) { return item_of(contexts_, index); }

// One instance can serve many properties because a fixed selecter has no state that changes after
// construction. The same holds for the next three makers.
std::shared_ptr<halvo::properties::PropertyValueSelecter> make_actions_selecter() {
  static const auto shared = std::make_shared<ActionsPropertyValueSelecter>();
  return shared;
}

std::shared_ptr<halvo::properties::PropertyValueSelecter> make_conditions_selecter() {
  static const auto shared = std::make_shared<ConditionsPropertyValueSelecter>();
  return shared;
}

std::shared_ptr<halvo::properties::PropertyValueSelecter> make_mini_game_selecter() {
  static const auto shared = std::make_shared<MiniGamePropertyValueSelecter>();
  return shared;
}

std::shared_ptr<halvo::properties::PropertyValueSelecter> make_object_type_selecter() {
  static const auto shared = std::make_shared<ObjectTypePropertyValueSelecter>();
  return shared;
}

// Not shared, unlike the fixed ones: the names are refilled during use, and a refill for one
// property would invalidate the item pointers read for another. Task contexts are made anew for
// the same reason.
std::shared_ptr<halvo::properties::PropertyValueSelecter> make_cursors_selecter() {
  return std::make_shared<CursorsPropertyValueSelecter>();
}

std::shared_ptr<halvo::properties::PropertyValueSelecter> make_task_contexts_selecter() {
  return std::make_shared<TaskContextsPropertyValueSelecter>();
}

void install_script_pickers() {
  // The function captures nothing, so it can be kept and called at any later time; a selecter is
  // made or fetched only when it runs.
  set_script_picker_maker(
      [](ScriptPicker picker) -> std::shared_ptr<halvo::properties::PropertyValueSelecter> {
        switch (picker) {
          case ScriptPicker::actions:
            return make_actions_selecter();
          case ScriptPicker::conditions:
            return make_conditions_selecter();
          // True lets the designer choose several objects, so the property's text may hold a list
          // of names.
          case ScriptPicker::material_objects:
            return make_select_material_object_selecter(true);
          case ScriptPicker::mini_game_types:
            return make_mini_game_selecter();
          case ScriptPicker::task_contexts:
            return make_task_contexts_selecter();
          case ScriptPicker::interface_modes:
            return halvo::properties::make_strings_selecter(
                std::string("inventory; item_by_name; item_by_contour"), true, false, false);
          // Leads to the null below, which stands for a parameter without a selecter. With no
          // default case, compilers that check enum switches can point out a ScriptPicker value
          // added later and not handled here.
          case ScriptPicker::none:
            break;
        }
        return nullptr;
      });
}

}  // namespace halvo::orlen_vale
