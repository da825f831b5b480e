#pragma once
// What the inventory's tests share: the scene "room" with its level (and the
// shared level "common_scene" when a test writes one), inventory items with
// generated pictures in the scene, and the entries made from them, added to
// the world's game so that they are active.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/orlen_vale/scene_objects/tasks_items_test_support.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/inventory/InventoryControl.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/scene_objects/GlobalInventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/tasks/ItemsByType.h"

namespace inventory_test {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using halvo::mobrin_game::NamedProperties;
using scene_objects_test::kDt;
using scene_objects_test::Picture;

// A session of its own whose OrlenValeGame has the scene "room" current with
// one inventory item per name, its resources loaded, and the inventory with
// its real panel (added last, so that the panel is made over the layout the
// test wrote). The fixtures that drive the real panel mix it in; its members
// go in this order, so the game goes before its session.
struct InventoryScene {
  halvo::mobrin_game::logic::BaseGameSession session;
  std::shared_ptr<ov::OrlenValeGame> game;
  std::shared_ptr<ov::OrlenValeScene> scene;
  std::shared_ptr<ov::SceneResourcesObject> scene_resources;
  std::vector<std::shared_ptr<ov::InventoryItemSceneObject>> scene_items;
  std::shared_ptr<ov::InventoryGameObject> inventory;
  ov::InventoryControl* panel = nullptr;

  // The session's game resources are set before.
  void StartInventoryScene(const std::string& scene_name, const std::vector<std::string>& items) {
    game = std::make_shared<ov::OrlenValeGame>();
    scene = std::make_shared<ov::OrlenValeScene>(scene_name);
    scene_resources = std::make_shared<ov::SceneResourcesObject>();
    scene->add_object(scene_resources);
    session.set_game(game);
    game->add_object(scene);
    game->set_current_scene(scene);
    for (const std::string& name : items) {
      auto item = std::make_shared<ov::InventoryItemSceneObject>(name, 1);
      scene->add_object(item);
      scene_items.push_back(item);
    }
    scene_resources->load_all();
    session.actions().dispatch(
        logic::BaseAction(halvo::mobrin_game::ActionName("resources_loaded")));
    scene->update(kDt);
    inventory = std::make_shared<ov::InventoryGameObject>();
    game->add_object(inventory);
    ASSERT_NE(inventory->control(), nullptr);
    panel = inventory->control().get();
  }

  // The entry of scene item n, put in the inventory (a slot of its own).
  std::shared_ptr<ov::InventoryItemGameObject> Take(size_t n) {
    auto entry = std::make_shared<ov::InventoryItemGameObject>(scene_items.at(n));
    inventory->add_item(entry);
    return entry;
  }
};

class InventoryFixture : public tasks_items_test::TasksFixture {
 protected:
  static constexpr const char* kCommon = "common_scene";

  // The shared level: `objects_xml` goes inside
  // root/scenes/common_scene/objects. Double quotes only, as WriteScene.
  void WriteCommon(std::string objects_xml) {
    for (char& c : objects_xml)
      if (c == '\'') c = '"';
    Write("xml/levels/common_scene.xml", "<root><scenes><common_scene><objects>" + objects_xml +
                                             "</objects></common_scene></scenes></root>");
    registry->add_manager(kCommon, env.root() + "/xml/levels/common_scene.xml");
  }
  static halvo::properties::PropertyManager* Common() {
    return halvo::mobrin::find_property_manager(kCommon);
  }
  static std::string CommonKey(const std::string& name) {
    return ov::scene_object_key(kCommon, "", name);
  }

  // An inventory item of the scene with a generated picture (w x h of one
  // colour) in the scene's objects folder; added to the started scene.
  template <class T = ov::InventoryItemSceneObject>
  std::shared_ptr<T> AddItem(const std::string& name, const Picture& picture = {6, 4, 0xFF3366CCu},
                             int32_t depth = 1) {
    WritePicture(name, picture);
    return Add(std::make_shared<T>(name, depth));
  }

  // The entry of a scene item, in the world's game (active from now on).
  std::shared_ptr<ov::InventoryItemGameObject> AddEntry(
      const std::shared_ptr<ov::InventoryItemSceneObject>& item) {
    return AddToGame(std::make_shared<ov::InventoryItemGameObject>(item));
  }
  std::shared_ptr<ov::GlobalInventoryItemGameObject> AddGlobalEntry(
      const std::shared_ptr<ov::InventoryItemSceneObject>& item) {
    return AddToGame(std::make_shared<ov::GlobalInventoryItemGameObject>(item));
  }
  std::shared_ptr<ov::InventoryItemsByTypeGameObject> AddByTypeEntry(const std::string& type,
                                                                     uint32_t total,
                                                                     uint32_t limit = 0) {
    return AddToGame(std::make_shared<ov::InventoryItemsByTypeGameObject>(
        std::make_shared<ov::ItemsByType>(type, total, limit), kScene));
  }
  template <class T>
  std::shared_ptr<T> AddToGame(std::shared_ptr<T> entry) {
    world->game->add_object(entry);
    return entry;
  }

  // The names of the records of a list, in order.
  static std::vector<std::string> Names(const ov::InventorySlotGameObject::ActionList& list) {
    std::vector<std::string> names;
    for (const NamedProperties& record : list) names.push_back(record.name());
    return names;
  }
};

}  // namespace inventory_test
