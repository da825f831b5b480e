#pragma once
// The game's own action names, beyond those of the game base layer, with the
// payload after the name (shared = std::shared_ptr, raw = plain pointer):
//   restart_current_scene, cheat_start_next_scene          none
//   attach_scene, detach_scene                             shared scene
//   click_material_object, click_takeable_object           shared object
//   click_inventory_item                                   shared item
//   click_with_inventory_item                              shared clicked object, shared item
//   find_camera_mode_click_material_object, take_object,
//   take_object_by_name, take_object_by_type,
//   take_object_by_contour                                 shared object
//   necessary_objects_by_{name,type,contour}_taked         none
//   scene_complete                                         raw scene
//   scenario_complete                                      float play time, shared screen image
//   take_item_from_inventory                               shared item
//   start_resources_loading, resources_loaded,
//   draw_input_masks, make_psd_from_scene,
//   make_scene_objects_name_html, reread_layer_positions,
//   show_interface, hide_interface                         none
//   hide_mini_game                                         string, the mini-game's name
//   activate_inventory, deactivate_inventory               none
//   want_hint                                              shared object
//   want_game_menu                                         none
//   take_camera                                            raw camera object
//   container_hint                                         raw pointer
//   item_by_name_change_title                              string, the object's name
// Names are interned, so every copy of a name, whichever file made it first,
// compares equal.
#include <array>
#include <cstddef>
#include <memory>

#include "halvo/mobrin_game/actions/ActionName.h"

// The one table of the game's names, in their fixed order.
#define HALVO_ORLEN_VALE_GAME_ACTION_NAMES(X) \
  X(restart_current_scene)                    \
  X(cheat_start_next_scene)                   \
  X(attach_scene)                             \
  X(detach_scene)                             \
  X(click_material_object)                    \
  X(click_takeable_object)                    \
  X(click_inventory_item)                     \
  X(click_with_inventory_item)                \
  X(find_camera_mode_click_material_object)   \
  X(take_object)                              \
  X(take_object_by_name)                      \
  X(take_object_by_type)                      \
  X(take_object_by_contour)                   \
  X(necessary_objects_by_name_taked)          \
  X(necessary_objects_by_type_taked)          \
  X(necessary_objects_by_contour_taked)       \
  X(scene_complete)                           \
  X(scenario_complete)                        \
  X(take_item_from_inventory)                 \
  X(start_resources_loading)                  \
  X(resources_loaded)                         \
  X(draw_input_masks)                         \
  X(make_psd_from_scene)                      \
  X(make_scene_objects_name_html)             \
  X(reread_layer_positions)                   \
  X(show_interface)                           \
  X(hide_interface)                           \
  X(hide_mini_game)                           \
  X(activate_inventory)                       \
  X(deactivate_inventory)                     \
  X(want_hint)                                \
  X(want_game_menu)                           \
  X(take_camera)                              \
  X(container_hint)                           \
  X(item_by_name_change_title)

namespace Kovra {
class MemoryImage;
}  // namespace Kovra

namespace halvo::orlen_vale {

// The payload of scenario_complete: the seconds played and the screen as it
// was when the game ended (empty when nothing could be captured).
struct ScenarioCompleteParameter {
  float play_time = 0.0f;
  std::shared_ptr<Kovra::MemoryImage> image;
};

}  // namespace halvo::orlen_vale

namespace halvo::orlen_vale::game_action_names {

using halvo::mobrin_game::ActionName;

#define HALVO_ORLEN_VALE_DECLARE_NAME(name) inline const ActionName name{#name};
HALVO_ORLEN_VALE_GAME_ACTION_NAMES(HALVO_ORLEN_VALE_DECLARE_NAME)
#undef HALVO_ORLEN_VALE_DECLARE_NAME

#define HALVO_ORLEN_VALE_COUNT_NAME(name) +1
inline constexpr size_t count = 0 HALVO_ORLEN_VALE_GAME_ACTION_NAMES(HALVO_ORLEN_VALE_COUNT_NAME);
#undef HALVO_ORLEN_VALE_COUNT_NAME

// Every name, in the table's order.
const std::array<const ActionName*, count>& all();

}  // namespace halvo::orlen_vale::game_action_names
