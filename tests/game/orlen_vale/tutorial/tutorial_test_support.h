#pragma once
// What the tutorial's tests share: a game session with a player, a game on
// a generated scenario ("room", "cave", "attic"; room's level holds the four
// tutorial dialogs), the game resources of the task-panel tests plus the
// tutorial's dark overlay and dodger pictures, and scenes entered as the
// game enters them, each with its loaded resources, its input handler and a
// task list by name whose panel lays its names out. The inventory's show
// controller is a stand-in noting every hold and release, so that a release
// without a hold shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/session/saves_test_support.h"
#include "game/orlen_vale/task_panels/by_name_panel_test_support.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/dialogs/DialogControl.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/dialogs/OVDialogManager.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryShowController.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/orlen_vale/tutorial/TutorialProfileObject.h"

namespace tutorial_test {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using scene_objects_test::kDt;

inline constexpr const char* kScenarioKey = "root/orlen_vale/scenario";

// Notes the holds and releases the inventory's users ask for.
class NotingShowController : public ov::InventoryShowController {
 public:
  void update(float) override {}
  void show() override {}
  void hide() override {}
  void show_locked(int slots) override {
    ++locks;
    revealed.push_back(slots);
  }
  void unlock() override {
    --locks;
    if (locks < 0) released_unheld = true;
  }
  int state() const override { return state_value; }
  bool is_locked() const override { return locks > 0; }

  int locks = 0;
  bool released_unheld = false;
  int state_value = ov::inventory_hidden;
  // The places revealed by each hold, in order.
  std::vector<int> revealed;
};

class NotedInventory : public ov::InventoryGameObject {
 public:
  std::shared_ptr<ov::InventoryShowController> create_show_controller(
      const std::shared_ptr<ov::InventoryControl>&) override {
    return controller;
  }
  std::shared_ptr<NotingShowController> controller = std::make_shared<NotingShowController>();
};

class TutorialGame : public ov::OrlenValeGame {
 public:
  std::shared_ptr<ov::InventoryGameObject> create_inventory_object() override {
    return std::make_shared<NotedInventory>();
  }
};

class TutorialFixture : public by_name_panel_test::ByNamePanelFixture {
 protected:
  TutorialFixture() {
    EXPECT_TRUE(halvo::mobrin::set_path_postfix("Halvo77/TutorialTest/pellbrook"));
    ov::reset_path_caches_for_tests();
    SetTexts(NameTexts({{"key", "key"}, {"cup", "cup"}}));
    Write("xml/scenario.xml",
          "<root><orlen_vale><scenario><scenes><room type=\"hidden_objects\"/>"
          "<cave type=\"hidden_objects\"/><attic type=\"hidden_objects\"/>"
          "</scenes></scenario></orlen_vale></root>");
    std::string dialogs;
    for (const char* name : {"tutorial_task_panel", "tutorial_inventory", "tutorial_battery",
                             "tutorial_container_hint"})
      dialogs += std::string("<") + name +
                 " deny_skip=\"0\" pages_count=\"1\"><page_1 spots=\"image;baloon\">"
                 "<baloon dimensions=\"40; 20\"/></page_1></" +
                 name + ">";
    for (const char* scene : {"room", "cave", "attic", "elsewhere"}) {
      const std::string file = std::string("xml/levels/") + scene + ".xml";
      Write(file, std::string("<root><scenes><") + scene + "><dialogs>" + dialogs + "</dialogs></" +
                      scene + "></scenes></root>");
      registry->add_manager(scene, env.root() + "/" + file);
    }
    WriteGuiPicture("tutorial/black", 1024, 768, 0xC0000000u);
    WriteGuiPicture("tutorial/container_hint_dodger", 200, 200, 0xFFFFFFFFu);
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();

    session = std::make_unique<ov::OrlenValeGameSession>();
    session->set_game_resources(game_resources);
    user = session->user_manager().create_user(L"Ann");
    session->set_user(user);
    game = std::make_shared<TutorialGame>();
    game->set_scenario(kScenarioKey);
    session->set_game(game);
  }
  ~TutorialFixture() override {
    // The players' tutorials let go of the session's dispatcher first.
    session->set_user(nullptr);
    user.reset();
    session->remove_game();
    game.reset();
    scene.reset();
    session->set_game_resources(nullptr);
    session.reset();
  }

  // The player's tutorial; null when there is none.
  std::shared_ptr<ov::TutorialProfileObject> Tutorial() const {
    const auto& objects =
        session->user() ? session->user()->profile_objects() : logic::User::ProfileObjects{};
    const auto found = objects.find("tutorial");
    return found == objects.end()
               ? nullptr
               : std::dynamic_pointer_cast<ov::TutorialProfileObject>(found->second);
  }

  // Enters the scene as the game does: the old one announced leaving and
  // dropped, the new one (resources loaded, an input handler, a task list by
  // name listing `items`) made current and announced.
  void Enter(const std::string& name, std::vector<std::string> items = {"key", "cup"}) {
    if (scene) {
      session->actions().dispatch(logic::BaseAction::make(
          ov::game_action_names::detach_scene, std::shared_ptr<logic::BaseScene>(scene)));
      game->remove_object(scene.get());
    }
    scene = std::make_shared<ov::OrlenValeScene>(name);
    game->add_object(scene);
    game->set_current_scene(scene);
    auto resources = std::make_shared<ov::SceneResourcesObject>();
    scene->add_object(resources);
    resources->load_all();
    input = ov::find_scene_input_handler(*scene);
    if (!input) {
      input = std::make_shared<ov::OrlenValeSceneInputHandler>();
      scene->add_object(input);
    }
    list.reset();
    if (!items.empty()) {
      list = std::make_shared<ov::NecessaryObjectsByNameSceneObject>();
      scene->add_object(list);
      for (const std::string& item_name : items) {
        auto item = std::make_shared<ov::ItemByNameSceneObject>(item_name, 0);
        scene->add_object(item);
        item->set_renderable(std::make_shared<scene_test::FakeRenderable>());
        item->set_visible(true);
        list->add_task_item(item);
      }
    }
    session->actions().dispatch(logic::BaseAction::make(ov::game_action_names::attach_scene,
                                                        std::shared_ptr<logic::BaseScene>(scene)));
  }

  // The panel drawn once: it lays its names out, and they start sliding.
  void LayOutPanel() {
    ASSERT_TRUE(list && list->task_panel());
    auto& panel = *list->task_panel();
    auto image = std::make_shared<Kovra::MemoryImage>();
    image->Create(std::max(panel.dimensions().width, 1), std::max(panel.dimensions().height, 1));
    Kovra::Graphics graphics(image.get());
    panel.on_draw(graphics);
  }

  void TakeCamera() {
    session->actions().dispatch(logic::BaseAction::make(
        ov::game_action_names::take_camera, static_cast<ov::CameraSceneObject*>(nullptr)));
  }
  void ContainerHint(ov::ContainerSceneObject* container) {
    session->actions().dispatch(
        logic::BaseAction::make(ov::game_action_names::container_hint, container));
  }

  void Step(int times = 1) {
    for (int i = 0; i < times; ++i) {
      clock.advance_ms(10);
      session->update(kDt);
    }
  }
  // Steps until the condition holds; false after `limit` steps.
  template <class Condition>
  bool StepUntil(Condition condition, int limit = 1000) {
    for (int i = 0; i < limit; ++i) {
      if (condition()) return true;
      Step();
    }
    return condition();
  }

  // The name of the scene dialog showing, or "" when none shows.
  std::string Showing() const {
    const auto& dialog = scene->dialog_manager().current_dialog();
    if (!dialog) return "";
    const std::string prefix = ov::scene_dialogs_key(scene->name()) + "/";
    return dialog->path().substr(
        dialog->path().compare(0, prefix.size(), prefix) == 0 ? prefix.size() : 0);
  }
  int Blocks() const { return input ? input->block_count() : 0; }
  NotingShowController& Panel() const {
    return *std::dynamic_pointer_cast<NotedInventory>(ov::find_inventory_game_object(*game))
                ->controller;
  }

  saves_test::UserDataFolder user_data{env.root() + "/xdg"};
  std::unique_ptr<ov::OrlenValeGameSession> session;
  std::shared_ptr<logic::User> user;
  std::shared_ptr<TutorialGame> game;
  std::shared_ptr<ov::OrlenValeScene> scene;
  std::shared_ptr<ov::OrlenValeSceneInputHandler> input;
};

}  // namespace tutorial_test
