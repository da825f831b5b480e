// The tutorial's steps in a game on a generated scenario: the input block
// between taking the camera and the task-panel dialog, the inventory and
// battery dialogs with their panel holds, the container seen through a hole
// cut into the dark overlay, and the tutorial leaving the profile when done.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/orlen_vale/tutorial/tutorial_test_support.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPage.h"
#include "halvo/mobrin_game/dialogs/DialogPageBaloonSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageImageSpot.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"

namespace {

using namespace tutorial_test;
using halvo::math::Point2;

// Adds a way to fill the inventory to the shared tutorial fixture. Each item joins the scene
// before the inventory entry is made from it, and the order of the names decides the slots, which
// the battery table relies on.
class TutorialStepsTest : public TutorialFixture {
 protected:
  // Entries named so in the inventory, one slot each, in order.
  void FillInventory(const std::vector<std::string>& names) {
    auto inventory = ov::find_inventory_game_object(*game);
    for (const std::string& name : names) {
      auto item = std::make_shared<ov::InventoryItemSceneObject>(name, 1);
      scene->add_object(item);
      inventory->add_item(ov::InventoryGameObject::make_item(item));
    }
  }
};

TEST_F(TutorialStepsTest, TheCameraTakenInTheFirstSceneBlocksClicksUntilTheNamesSettle) {
  Enter("room");
  Step();
  TakeCamera();
  // The scene's input handler and the tutorial each keep a count. They have to agree, because the
  // tutorial gives back as many blocks as it counts.
  EXPECT_EQ(Blocks(), 1);
  EXPECT_EQ(Tutorial()->input_blocks(), 1);
  Step(50);
  // The names have not been laid out: no dialog, the block stays.
  EXPECT_FALSE(ov::task_panel_settled(*scene));
  EXPECT_EQ(Blocks(), 1);
  EXPECT_EQ(Showing(), "");

  LayOutPanel();
  ASSERT_TRUE(StepUntil([&] { return ov::task_panel_settled(*scene); }));
  // The step that saw the names settled took the block away and asked for
  // the dialog; it starts at the scene's next update.
  Step(2);
  EXPECT_EQ(Showing(), "tutorial_task_panel");
  EXPECT_EQ(Blocks(), 0);
  EXPECT_TRUE(Tutorial()->task_panel_shown());
  EXPECT_EQ(Tutorial()->input_blocks(), 0);
  // A later camera blocks nothing.
  TakeCamera();
  EXPECT_EQ(Blocks(), 0);
}

// One row for each condition of the block: the first scene, a scene of the scenario, a task list
// to wait for, and a panel dialog not yet seen. Each row breaks one of them, and that alone must
// prevent the block.
struct CameraElsewhereCase {
  const char* label;
  const char* scene;
  bool task_list;
  bool task_panel_shown;
};

class CameraElsewhere : public TutorialStepsTest,
                        public testing::WithParamInterface<CameraElsewhereCase> {};

TEST_P(CameraElsewhere, TakesNoBlockThatNothingWouldGiveBack) {
  const CameraElsewhereCase& c = GetParam();
  Enter(c.scene, c.task_list ? std::vector<std::string>{"key"} : std::vector<std::string>{});
  // Set before the camera is taken, because that is the moment the tutorial decides whether to
  // block.
  Tutorial()->set_task_panel_shown(c.task_panel_shown);
  Step();
  TakeCamera();
  Step(5);
  EXPECT_EQ(Blocks(), 0);
  EXPECT_EQ(Tutorial()->input_blocks(), 0);
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CameraElsewhere,
    testing::Values(CameraElsewhereCase{"second_scene", "cave", true, false},
                    CameraElsewhereCase{"outside_the_scenario", "elsewhere", true, false},
                    CameraElsewhereCase{"first_scene_without_names", "room", false, false},
                    CameraElsewhereCase{"panel_dialog_already_seen", "room", true, true}),
    [](const testing::TestParamInfo<CameraElsewhereCase>& info) { return info.param.label; });

TEST_F(TutorialStepsTest, TheBlockGoesBackWhenTheSceneLeavesOrThePlayerChanges) {
  Enter("room");
  Step();
  TakeCamera();
  // Entering another scene replaces the fixture's input, so the first scene's handler is kept here
  // to see its block go back after the scene has left.
  const auto first_input = input;
  ASSERT_EQ(first_input->block_count(), 1);
  Enter("cave");
  EXPECT_EQ(first_input->block_count(), 0);
  EXPECT_EQ(Tutorial()->input_blocks(), 0);

  // Back in the first scene, the block taken there goes with the player.
  Enter("room");
  Step();
  TakeCamera();
  ASSERT_EQ(Blocks(), 1);
  const auto ann_tutorial = Tutorial();
  session->set_user(session->user_manager().create_user(L"Bob"));
  EXPECT_EQ(Blocks(), 0);
  ASSERT_TRUE(Tutorial());
  EXPECT_NE(Tutorial(), ann_tutorial) << "the new player gets a fresh tutorial";
  // Ann comes back: her tutorial does not block the scene again by itself.
  session->set_user(user);
  Step(5);
  EXPECT_EQ(Blocks(), 0);
}

TEST_F(TutorialStepsTest, ANewPlayerNeverSeesTheInventoryDialog) {
  Enter("room");
  EXPECT_TRUE(Tutorial()->inventory_shown());
  // The panel sliding in is what opens the dialog when the flag is false, as the next test shows;
  // here the flag is true from the start, so nothing follows.
  Panel().state_value = ov::inventory_showing;
  Step(100);
  EXPECT_EQ(Showing(), "");
  EXPECT_TRUE(Panel().revealed.empty());
}

// Follows the panel through hidden, showing and shown. The dialog opens on showing, the panel
// stays locked while the dialog is up, and the lock goes back one step after the dialog closes.
TEST_F(TutorialStepsTest, AStoredFalseOpensTheInventoryDialogAsThePanelSlidesInAndHoldsIt) {
  Enter("room");
  Tutorial()->set_inventory_shown(false);
  Panel().state_value = ov::inventory_hidden;
  Step(20);
  EXPECT_EQ(Showing(), "");
  EXPECT_TRUE(Panel().revealed.empty());

  Panel().state_value = ov::inventory_showing;
  Step(2);
  EXPECT_EQ(Showing(), "tutorial_inventory");
  // The inventory dialog asks for 0, while the battery dialog asks for a slot counted from 1.
  EXPECT_EQ(Panel().revealed, std::vector<int>{0});
  Panel().state_value = ov::inventory_shown;
  Step(100);
  EXPECT_EQ(Panel().locks, 1) << "held while the dialog shows";
  EXPECT_EQ(Tutorial()->inventory_holds(), 1);

  scene->dialog_manager().clear();
  Step();
  EXPECT_EQ(Panel().locks, 0);
  EXPECT_EQ(Tutorial()->inventory_holds(), 0);
  // More steps after the release would expose a hold given back twice, which released_unheld
  // records.
  Step(20);
  EXPECT_EQ(Panel().locks, 0);
  EXPECT_FALSE(Panel().released_unheld);
}

// The revealed slot is counted from 1: with coin, lamp and battery in that order, the battery lies
// at index 2 and slot 3 is revealed.
struct BatteryCase {
  std::vector<std::string> entries;
  int revealed;
};

class BatteryInInventory : public TutorialStepsTest,
                           public testing::WithParamInterface<BatteryCase> {};

TEST_P(BatteryInInventory, HoldsThePanelWithTheBatterysSlotRevealed) {
  Enter("room");
  FillInventory(GetParam().entries);
  Step(2);
  EXPECT_EQ(Showing(), "tutorial_battery");
  EXPECT_EQ(Panel().revealed, std::vector<int>{GetParam().revealed});
  EXPECT_TRUE(Tutorial()->battery_shown());
  scene->dialog_manager().clear();
  Step(2);
  EXPECT_EQ(Panel().locks, 0);
  EXPECT_FALSE(Panel().released_unheld);
  // Shown once only.
  FillInventory({"battery"});
  Step(5);
  // The second battery adds no further reveal, so the list still holds the one from the first.
  EXPECT_EQ(Panel().revealed.size(), 1u);
}

// In the last row a later entry merely begins with the battery's name; the slot revealed stays
// that of the battery itself, 2.
INSTANTIATE_TEST_SUITE_P(Table, BatteryInInventory,
                         testing::Values(BatteryCase{{"coin", "lamp", "battery"}, 3},
                                         BatteryCase{{"battery"}, 1},
                                         BatteryCase{{"coin", "battery", "battery_box"}, 2}));

TEST_F(TutorialStepsTest, TheFirstContainerHintShowsTheContainerThroughAHole) {
  Enter("room");
  Step();
  auto container = std::make_shared<ov::ContainerSceneObject>("chest", 1);
  scene->add_object(container);
  container->set_position({350, 260});
  container->set_dimensions({100, 80});  // hint point (400, 300)
  // The hint only stores the point and marks the step as shown. The dialog comes with the
  // following steps, and the stored point is cleared once it has been used.
  ContainerHint(container.get());
  EXPECT_TRUE(Tutorial()->container_shown());
  ASSERT_TRUE(Tutorial()->container_point());
  EXPECT_EQ(Tutorial()->container_point()->point, (Point2<int>{400, 300}));
  Step(2);
  ASSERT_EQ(Showing(), "tutorial_container_hint");
  EXPECT_FALSE(Tutorial()->container_point());

  const auto& dialog = scene->dialog_manager().current_dialog();
  EXPECT_TRUE(dialog->click_through());
  ASSERT_EQ(dialog->pages().size(), 1u);
  const auto& spots = dialog->pages()[0]->spots();
  auto* image =
      dynamic_cast<halvo::mobrin_game::gui::DialogPageImageSpot*>(spots.at("image").get());
  ASSERT_TRUE(image && image->image());
  Kovra::MemoryImage& picture = *image->image();
  ASSERT_EQ(picture.GetWidth(), 1024);
  ASSERT_EQ(picture.GetHeight(), 768);
  const auto alpha = [&](int x, int y) {
    return picture.GetBits()[static_cast<size_t>(y) * 1024 + x] >> 24;
  };
  // The 200 x 200 dodger's corner lies at (300, 200).
  EXPECT_EQ(alpha(299, 250), 0xC0u);
  // Centred on the hint point, the hole starts at 400 - 100 and 300 - 100, so it covers x 300 to
  // 499 and y 200 to 399. The probes sit on both sides of each edge, where an offset of one pixel
  // would show.
  EXPECT_EQ(alpha(300, 200), 0u);
  EXPECT_EQ(alpha(300, 199), 0xC0u);
  EXPECT_EQ(alpha(499, 399), 0u);
  EXPECT_EQ(alpha(500, 399), 0xC0u);
  EXPECT_EQ(alpha(499, 400), 0xC0u);
  auto* balloon =
      dynamic_cast<halvo::mobrin_game::gui::DialogPageBaloonSpot*>(spots.at("baloon").get());
  ASSERT_TRUE(balloon);
  const auto& rectangle = balloon->rectangle();
  // The balloon is centred on the hint point's x, 400, and its middle lies 30 pixels above the
  // point, at 300 - 30.
  EXPECT_EQ(rectangle.position().x + rectangle.dimensions().width / 2, 400);
  EXPECT_EQ(rectangle.position().y + rectangle.dimensions().height / 2, 270);

  // The step is done: a second hint shows nothing.
  scene->dialog_manager().clear();
  ContainerHint(container.get());
  Step(3);
  EXPECT_EQ(Showing(), "");
}

// Outside the first scene the hint still uses up the step: the flag is set, but no point is
// stored, so no dialog can follow from it later.
TEST_F(TutorialStepsTest, AContainerHintInTheSecondSceneEndsTheStepWithoutADialog) {
  Enter("cave");
  Step();
  auto container = std::make_shared<ov::ContainerSceneObject>("chest", 1);
  scene->add_object(container);
  ContainerHint(container.get());
  Step(3);
  EXPECT_TRUE(Tutorial()->container_shown());
  EXPECT_FALSE(Tutorial()->container_point());
  EXPECT_EQ(Showing(), "");
}

TEST_F(TutorialStepsTest, AClickOnAnyContainerEndsTheContainerStep) {
  Enter("room");
  auto container = std::make_shared<ov::ContainerSceneObject>("chest", 1);
  scene->add_object(container);
  // A click on the task list is the counterexample: it is the same action with another object, and
  // only the container may end the step.
  session->actions().dispatch(logic::BaseAction::make_click_material_object(list));
  EXPECT_FALSE(Tutorial()->container_shown());
  session->actions().dispatch(logic::BaseAction::make_click_material_object(container));
  EXPECT_TRUE(Tutorial()->container_shown());
}

TEST_F(TutorialStepsTest, CompletionRemovesTheTutorialFromTheProfileAtTheNextUpdate) {
  Enter("cave");
  // Held across the removal, so that the object can still be asked for its session after the
  // profile has let go of it.
  const auto tutorial = Tutorial();
  ASSERT_TRUE(tutorial);
  // The inventory flag needs no setting, as it is true in a new tutorial. The other steps and the
  // count of shows are finished by hand.
  tutorial->set_dialog_seen(true);
  tutorial->set_task_panel_shown(true);
  tutorial->set_container_shown(true);
  tutorial->set_battery_shown(true);
  tutorial->set_item_hint_count(0);
  EXPECT_FALSE(tutorial->is_complete()) << "its tooltip is still there";
  // Attached anew: no shows left, so no tooltip.
  tutorial->set_session(session.get());
  EXPECT_FALSE(tutorial->item_hint());
  EXPECT_TRUE(tutorial->is_complete());
  // Being complete does not remove it by itself; the profile keeps the object until the next
  // update.
  EXPECT_EQ(Tutorial(), tutorial);
  Step();
  EXPECT_FALSE(Tutorial());
  EXPECT_EQ(tutorial->session(), nullptr) << "detached with its subscriptions";
  // The next change of player gives a fresh one.
  session->set_user(user);
  ASSERT_TRUE(Tutorial());
  EXPECT_NE(Tutorial(), tutorial);
}

// ---- cut_hole ----------------------------------------------------------------------

struct AlphaCase {
  // Alpha before the cut, the mask's alpha at that pixel, and the alpha expected afterwards, each
  // from 0 to 255.
  uint32_t alpha;
  uint32_t mask;
  uint32_t kept;
};

TEST(CutHole, KeepsTheColourAndScalesAlphaByTheMasksComplementRounded) {
  // The expected value is alpha * (255 - mask) / 255, rounded to the nearest: 200 with mask 100
  // gives 31000 / 255 = 121.6, so 122. The rows with alpha 1 sit on either side of one half: 128 /
  // 255 rounds up to 1, 127 / 255 down to 0.
  for (const AlphaCase& c : {AlphaCase{255, 0, 255}, AlphaCase{255, 255, 0},
                             AlphaCase{200, 100, 122}, AlphaCase{1, 127, 1}, AlphaCase{1, 128, 0},
                             AlphaCase{10, 51, 8}, AlphaCase{0, 0, 0}, AlphaCase{128, 1, 127}}) {
    Kovra::MemoryImage picture;
    const uint32_t colour = (c.alpha << 24) | 0x00123456u;
    picture.SetBits(&colour, 1, 1);
    Kovra::MemoryImage mask;
    // The mask's colour is white, unlike the picture's, so any colour taken over from the mask
    // would show in the result.
    const uint32_t hole = (c.mask << 24) | 0x00FFFFFFu;
    mask.SetBits(&hole, 1, 1);
    ov::cut_hole(picture, {0, 0}, mask);
    EXPECT_EQ(picture.GetBits()[0], (c.kept << 24) | 0x00123456u)
        << "alpha " << c.alpha << " mask " << c.mask;
  }
}

TEST(CutHole, SkipsMaskPixelsOutsideThePictureAtEveryEdge) {
  struct Case {
    Point2<int> corner;
    const char* alphas;  // the 3 x 3 picture's rows after the cut: '#' kept, '.' cleared
  };
  // The mask is 2 x 2 and opaque. At corner (-1, -1) only its last pixel falls inside, on (0, 0);
  // at (1, -1) its lower row clears x 1 and 2 of the top row. Corners such as (-2, 0) and (3, 0)
  // lie just far enough out to touch nothing.
  for (const Case& c :
       {Case{{-1, -1}, ".##/###/###"}, Case{{2, 2}, "###/###/##."}, Case{{1, -1}, "#../###/###"},
        Case{{-1, 1}, "###/.##/.##"}, Case{{-2, 0}, "###/###/###"}, Case{{3, 0}, "###/###/###"},
        Case{{0, 3}, "###/###/###"}, Case{{0, -2}, "###/###/###"}, Case{{1, 1}, "###/#../#.."}}) {
    std::vector<uint32_t> pixels(9, 0xFF00FF00u);
    Kovra::MemoryImage picture;
    picture.SetBits(pixels.data(), 3, 3);
    std::vector<uint32_t> holes(4, 0xFF000000u);
    Kovra::MemoryImage mask;
    mask.SetBits(holes.data(), 2, 2);
    ov::cut_hole(picture, c.corner, mask);
    std::string alphas;
    for (int y = 0; y < 3; ++y) {
      if (y > 0) alphas += '/';
      for (int x = 0; x < 3; ++x) {
        const uint32_t pixel = picture.GetBits()[y * 3 + x];
        // A partly cleared pixel becomes '?', which no expected pattern contains, so it fails the
        // comparison instead of passing for kept or cleared.
        alphas += (pixel >> 24) == 0xFF ? '#' : (pixel >> 24) == 0 ? '.' : '?';
        EXPECT_EQ(pixel & 0x00FFFFFFu, 0x0000FF00u);
      }
    }
    EXPECT_EQ(alphas, c.alphas) << "corner " << c.corner.x << ", " << c.corner.y;
  }
}

}  // namespace
