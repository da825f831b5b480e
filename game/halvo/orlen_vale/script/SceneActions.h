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
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "halvo/mobrin_game/actions/ActionName.h"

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


// The mini-game kinds, in their fixed order.
const std::array<const char*, 6>& mini_game_types();
// Makes the scene object of a mini-game of the kind from its configuration
// name; null when it cannot.
using MiniGameCreator = std::function<std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>(
    const std::string& name)>;
// Registers the maker of a kind of mini_game_types() (replacing an earlier
// one; an empty creator removes it). Any other kind is ignored. The kinds
// built so far have their makers from the start.
void set_mini_game_creator(const std::string& type, MiniGameCreator creator);
// A new mini-game object of the kind and configuration name; null for a kind
// outside mini_game_types(), an empty name or a kind without a creator.
std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject> create_mini_game_object(
    const std::string& type, const std::string& name);

// The scene's handler of its nine subscribed names (OrlenValeScene::on_action).
void handle_scene_action(OrlenValeScene& scene, const mobrin_game::logic::BaseAction& action);
// One script record ("custom_action" payload); records of other types are
// ignored.
void run_scene_record(OrlenValeScene& scene, const mobrin_game::NamedProperties& record);

}  // namespace halvo::orlen_vale
