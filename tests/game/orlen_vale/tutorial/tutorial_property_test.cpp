// Random play around the tutorial: scene changes, camera takes, container
// hints, dialogs, panel slides, batteries and changes of player. Whatever
// the order, no scene is left blocked by a tutorial that no longer holds its
// block, no panel hold is given back twice, and once the names settle (or
// the player leaves) nothing is blocked at all.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/orlen_vale/tutorial/tutorial_test_support.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"

namespace {

using namespace tutorial_test;

class TutorialProperty : public TutorialFixture, public testing::WithParamInterface<unsigned> {
 protected:
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }

  void RandomAction() {
    static const char* const scenes[] = {"room", "room", "cave", "attic", "elsewhere"};
    static const char* const dialogs[] = {"tutorial_task_panel", "tutorial_inventory",
                                          "tutorial_battery", "tutorial_container_hint"};
    switch (Pick(11)) {
      case 0:
        Enter(scenes[Pick(5)],
              Pick(4) == 0 ? std::vector<std::string>{} : std::vector<std::string>{"key", "cup"});
        handlers.push_back(input);
        break;
      case 1:
        TakeCamera();
        break;
      case 2: {
        auto container = std::make_shared<ov::ContainerSceneObject>("chest", 1);
        scene->add_object(container);
        container->set_position({Pick(1100) - 50, Pick(800) - 50});
        container->set_dimensions({Pick(300), Pick(300)});
        ContainerHint(container.get());
        break;
      }
      case 3:
        ov::show_tutorial_dialog(*scene, dialogs[Pick(4)]);
        break;
      case 4:
        scene->dialog_manager().clear();
        break;
      case 5: {
        static const wchar_t* const players[] = {L"Ann", L"Bob", L"Cid"};
        const std::wstring name = players[Pick(3)];
        auto& player = name == L"Ann" ? user : others[name];
        if (!player) player = session->user_manager().create_user(name);
        session->set_user(Pick(6) == 0 ? nullptr : player);
        break;
      }
      case 6:
        Step(1 + Pick(40));
        break;
      case 7:
        if (list && list->task_panel()) LayOutPanel();
        break;
      case 8:
        Panel().state_value = Pick(4);
        break;
      case 9: {
        auto item = std::make_shared<ov::InventoryItemSceneObject>(Pick(2) ? "battery" : "coin", 1);
        scene->add_object(item);
        ov::find_inventory_game_object(*game)->add_item(ov::InventoryGameObject::make_item(item));
        break;
      }
      case 10:
        // A stored profile that has not seen the inventory step.
        if (Tutorial()) Tutorial()->set_inventory_shown(false);
        break;
    }
  }

  // Every scene left is unblocked; the current one holds exactly the blocks
  // the current player's tutorial counts.
  void CheckBlocks(int action) {
    for (const auto& handler : handlers) {
      if (handler == input) continue;
      ASSERT_EQ(handler->block_count(), 0) << "a scene left stays blocked, action " << action;
    }
    const auto tutorial = Tutorial();
    ASSERT_EQ(Blocks(), tutorial ? tutorial->input_blocks() : 0) << "action " << action;
    ASSERT_GE(Panel().locks, 0) << "action " << action;
    ASSERT_FALSE(Panel().released_unheld) << "action " << action;
    if (tutorial) {
      ASSERT_GE(tutorial->inventory_holds(), 0);
    }
  }

  std::mt19937 random{GetParam()};
  std::vector<std::shared_ptr<ov::OrlenValeSceneInputHandler>> handlers;
  std::map<std::wstring, std::shared_ptr<logic::User>> others;
};

TEST_P(TutorialProperty, RandomPlayEndsWithNoSceneBlocked) {
  Enter("room");
  handlers.push_back(input);
  for (int action = 0; action < 300; ++action) {
    RandomAction();
    ASSERT_NO_FATAL_FAILURE(CheckBlocks(action));
  }
  // The end of the first scene's wait: dialogs closed, the names laid out
  // and settled.
  scene->dialog_manager().clear();
  if (list && list->task_panel()) LayOutPanel();
  Step(300);
  scene->dialog_manager().clear();
  Step(2);
  for (const auto& handler : handlers) EXPECT_EQ(handler->block_count(), 0);
  // The player leaves: every hold of the tutorial goes back.
  session->set_user(nullptr);
  EXPECT_EQ(Panel().locks, ov::find_inventory_game_object(*game)->holds());
  EXPECT_FALSE(Panel().released_unheld);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TutorialProperty, testing::Range(1u, 13u));

}  // namespace
