/*
 * Builds the code pad for the current scene's computer and ties its success to the scene's script.
 * The builder finds the scene, and make_print_password_pad takes the code from the password holder
 * and loads the success actions in advance. An empty result goes back through the content factory,
 * and then no close-up opens.
 */
#include "halvo/orlen_vale/zoom/PrintPasswordContent.h"

#include <string>
#include <utility>
#include <vector>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/PasswordHolderSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/orlen_vale/zoom/EnterQuestPasswordControl.h"
#include "halvo/orlen_vale/zoom/ZoomedContentFactory.h"

namespace halvo::orlen_vale {

std::shared_ptr<EnterQuestPasswordControl> make_print_password_pad(
    const std::shared_ptr<OrlenValeScene>& scene) {
  if (!scene) return nullptr;
  const std::shared_ptr<PasswordHolderSceneObject> holder = find_password_holder(*scene);
  if (!holder) return nullptr;
  const std::string path = scene_objects_key(scene->name()) + "/zoom/computer/enter_password";
  // The code is passed by value, so a pad already built does not see a later change of the
  // holder's code.
  auto pad =
      std::make_shared<EnterQuestPasswordControl>(path, holder->code(), scene_resources_of(*scene));

  const std::string success_path = path + "/success";
  halvo::mobrin::MobrinPropertyHolder success(success_path, scene->name());
  std::vector<halvo::mobrin_game::NamedProperties> actions;
  // The actions are loaded while the scene is at hand. The lambda below then owns the list, since
  // the local vector ends with this call.
  load_actions(success.get_string("actions", ""), success_path, scene->name(), actions);
  // The pad must not keep its scene alive.
  pad->set_on_success([actions = std::move(actions), weak = std::weak_ptr<OrlenValeScene>(scene)] {
    // The locked pointer also keeps the scene alive until the last action has run, even if an
    // action drops other references to it.
    if (const std::shared_ptr<OrlenValeScene> alive = weak.lock())
      run_actions(actions, alive.get());
  });
  return pad;
}

std::shared_ptr<halvo::mobrin::Control> build_print_password_content(
    halvo::mobrin::MobrinPropertyHolder&, ZoomedContentFactory& factory) {
  const halvo::mobrin_game::logic::BaseGame* game = factory.game();
  return make_print_password_pad(game ? current_scene_of(*game) : nullptr);
}

}  // namespace halvo::orlen_vale
