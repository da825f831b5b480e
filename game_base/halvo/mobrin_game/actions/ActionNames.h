#pragma once
// The action names of the game base layer, with the payload each carries
// (the payload's type is fixed by the name; BaseAction::parameter refuses
// any other):
//   attach_game, detach_game              std::shared_ptr<logic::BaseGame>
//   attach_input_handler,
//   detach_input_handler                  logic::BaseInputHandler*
//   add_renderable                        logic::AddRenderableParameter
//   attach_control                        logic::AttachControlParameter
//   set_cursor                            std::string (the cursor's name)
//   attach_scene, detach_scene            std::shared_ptr<logic::BaseScene>
//   custom_action                         NamedProperties (by value)
//   click_material_object                 std::shared_ptr<logic::BaseSceneObject>
//   save_game, load_game, pause, resume,
//   app_got_focus, app_lost_focus         none
#include "halvo/mobrin_game/actions/ActionName.h"

namespace halvo::mobrin_game::action_names {

inline const ActionName attach_game{"attach_game"};
inline const ActionName detach_game{"detach_game"};
inline const ActionName attach_input_handler{"attach_input_handler"};
inline const ActionName detach_input_handler{"detach_input_handler"};
inline const ActionName add_renderable{"add_renderable"};
inline const ActionName attach_control{"attach_control"};
inline const ActionName set_cursor{"set_cursor"};
inline const ActionName save_game{"save_game"};
inline const ActionName load_game{"load_game"};
inline const ActionName pause{"pause"};
inline const ActionName resume{"resume"};
inline const ActionName app_got_focus{"app_got_focus"};
inline const ActionName app_lost_focus{"app_lost_focus"};
inline const ActionName attach_scene{"attach_scene"};
inline const ActionName detach_scene{"detach_scene"};
inline const ActionName custom_action{"custom_action"};
inline const ActionName click_material_object{"click_material_object"};

}  // namespace halvo::mobrin_game::action_names
