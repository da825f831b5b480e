#pragma once
// How a scene reacts to the game's named actions while it is active: the
// system actions the game's own code posts (clicks on objects, items used on
// objects, taken objects, closed mini-games, the designers' tools) and the
// script records of the level files that concern the scene's objects and
// members, arriving as "custom_action". Every other record passes the scene
// by: other subscribers carry it out.
//
// Nothing here reports an error: a missing required parameter, an empty name
// where one is refused or a name that finds no object of the class needed
// makes the action do nothing. The one message is the design-mode warning of
// a trigger started twice.
#include <memory>
#include <utility>

#include "halvo/mobrin_game/actions/ActionName.h"
// start_mini_game makes its objects through the kinds table.
#include "halvo/orlen_vale/mini_games/kinds/MiniGameKinds.h"

namespace halvo::mobrin_game {
class NamedProperties;
}  // namespace halvo::mobrin_game

namespace halvo::mobrin_game::logic {
class BaseAction;
class BaseSceneObject;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class BaseMiniGameSceneObject;
class InventoryItemGameObject;
class MaterialSceneObject;
class OrlenValeScene;

// The payload of "click_with_inventory_item": the clicked object, then the
// item in hand.
using ClickWithInventoryItemParameter =
    std::pair<std::shared_ptr<MaterialSceneObject>, std::shared_ptr<InventoryItemGameObject>>;

// The scene's handler of its nine subscribed names (OrlenValeScene::on_action).
void handle_scene_action(OrlenValeScene& scene, const mobrin_game::logic::BaseAction& action);
// One script record ("custom_action" payload); records of other types are
// ignored.
void run_scene_record(OrlenValeScene& scene, const mobrin_game::NamedProperties& record);

}  // namespace halvo::orlen_vale
