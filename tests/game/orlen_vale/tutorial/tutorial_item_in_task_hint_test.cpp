// The tutorial's timed tooltip over the task list: when it shows, how it
// fades, what makes it wait, what ends a show early and where it is dropped
// for good.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/orlen_vale/tutorial/tutorial_test_support.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/tutorial/TutorialItemInTaskHint.h"

namespace {

using namespace tutorial_test;
using halvo::mobrin_game::ImageRenderable;

constexpr const char* kTooltip = "root/common/tutorial/item_in_task";
// Half a second of steps, and one for the float sum of the steps.
constexpr int kHalfSecond = 51;

class TutorialTooltipTest : public TutorialFixture {
 protected:
  TutorialTooltipTest() {
    Kovra::gKovraApp = app.get();
    app->width = 1024;
    // The tooltip frame's skin: a border around the text.
    Write("tutorial_common.xml",
          "<root><gui><tutorial_tooltip><border left=\"4\" top=\"4\" right=\"4\" "
          "bottom=\"4\"/></tutorial_tooltip></gui></root>");
    halvo::mobrin::set_common_skin_values_file("tutorial_common.xml");
    halvo::mobrin::create_common_skin(manager.get());
    SetProperty(true, kTooltip, "tooltip_base", "root/gui/tutorial_tooltip");
    SetProperty(true, kTooltip, "font", "names");
    SetProperty(true, kTooltip, "text_key", "hint_text");
    SetProperty(true, kTooltip, "width", "200");
    SetProperty(true, kTooltip, "position", "30; 40");
    session->actions().subscribe(
        halvo::mobrin_game::action_names::add_renderable, [this](const logic::BaseAction& action) {
          const auto& added = action.parameter<logic::AddRenderableParameter>();
          if (auto image = std::dynamic_pointer_cast<ImageRenderable>(added.renderable)) {
            shown.push_back(image);
            EXPECT_EQ(added.render_set, 1);
            EXPECT_EQ(added.layer, 0);
          }
        });
  }
  ~TutorialTooltipTest() override { halvo::mobrin::destroy_common_skin(); }

  ov::TutorialItemInTaskHint* Hint() const {
    return Tutorial() ? Tutorial()->item_hint().get() : nullptr;
  }
  bool Showing() const { return Hint() != nullptr && Hint()->is_showing(); }
  // Steps until the tooltip shows; the steps taken, or -1.
  int StepsUntilShown(int limit = 3000) {
    for (int i = 1; i <= limit; ++i) {
      Step();
      if (Showing()) return i;
    }
    return -1;
  }

  std::vector<std::shared_ptr<ImageRenderable>> shown;
};

TEST_F(TutorialTooltipTest, ShowsAfterTwentySecondsFadesInAndOutAndComesBackTwiceMore) {
  Enter("room");
  ASSERT_TRUE(Hint());
  EXPECT_EQ(Hint()->shows_left(), 3);
  const int first = StepsUntilShown();
  EXPECT_NEAR(first, 2000, 2);
  ASSERT_EQ(shown.size(), 1u);
  const auto picture = shown[0];
  EXPECT_EQ(picture->position(), (halvo::math::Point2<int>{30, 40}));
  ASSERT_TRUE(picture->image());
  EXPECT_GT(picture->image()->GetWidth(), 0);
  EXPECT_EQ(Tutorial()->item_hint_count(), 2);
  Step(25);
  EXPECT_NEAR(picture->alpha(), 0.5f, 0.03f);
  // The fade ends on 1 (the step that showed it only announced it).
  Step(26);
  EXPECT_FLOAT_EQ(picture->alpha(), 1.0f);
  // Full until 19.5 s into the show, then out over half a second.
  Step(1898);  // 19.49 s into the show
  EXPECT_FLOAT_EQ(picture->alpha(), 1.0f);
  Step(26);
  EXPECT_NEAR(picture->alpha(), 0.5f, 0.05f);
  EXPECT_TRUE(Showing());
  EXPECT_TRUE(StepUntil([&] { return !Showing(); }, 30));
  EXPECT_TRUE(picture->is_removed());

  EXPECT_NEAR(StepsUntilShown(), 2000, 2);
  EXPECT_TRUE(StepUntil([&] { return !Showing(); }, 2100));
  EXPECT_NEAR(StepsUntilShown(), 2000, 2);
  EXPECT_EQ(Tutorial()->item_hint_count(), 0);
  // Used up: dropped once the last show has ended.
  EXPECT_TRUE(StepUntil([&] { return Hint() == nullptr; }, 2100));
  EXPECT_EQ(shown.size(), 3u);
  Step(3000);
  EXPECT_EQ(shown.size(), 3u);
}

TEST_F(TutorialTooltipTest, WaitsForAFullBattery) {
  Enter("room");
  const auto battery = ov::find_hint_game_object(*game);
  ASSERT_TRUE(battery);
  ov::TutorialItemInTaskHint hint(session.get(), kTooltip);
  hint.set_shows_left(1);
  for (int i = 0; i < 2500; ++i) {
    battery->set_level(0.5f);
    hint.update(kDt);
  }
  EXPECT_FALSE(hint.is_showing());
  EXPECT_EQ(hint.shows_left(), 1);
  EXPECT_EQ(hint.idle_left(), 0.0f);
  battery->set_level(1.0f);
  hint.update(kDt);
  EXPECT_TRUE(hint.is_showing());
  EXPECT_EQ(hint.shows_left(), 0);
}

TEST_F(TutorialTooltipTest, ATaskItemClickFadesAShowWithinHalfASecondAndRestartsTheWait) {
  Enter("room");
  ASSERT_GT(StepsUntilShown(), 0);
  Step(100);
  // An item by name that is not on the list changes nothing.
  auto stray = std::make_shared<ov::ItemByNameSceneObject>("stray", 0);
  scene->add_object(stray);
  session->actions().dispatch(logic::BaseAction::make_click_material_object(stray));
  Step(100);
  ASSERT_TRUE(Showing());

  session->actions().dispatch(logic::BaseAction::make_click_material_object(list->task_item_at(0)));
  EXPECT_TRUE(StepUntil([&] { return !Showing(); }, kHalfSecond));
  EXPECT_NEAR(Hint()->idle_left(), 20.0f, 0.6f);
  // The next show comes a full wait later.
  EXPECT_NEAR(StepsUntilShown(), 2000, 60);

  // An item by type ends it as well, and so does a hint request.
  auto by_type = std::make_shared<ov::ItemByTypeSceneObject>("coin_1", 0);
  scene->add_object(by_type);
  session->actions().dispatch(logic::BaseAction::make_click_material_object(by_type));
  EXPECT_TRUE(StepUntil([&] { return !Showing(); }, kHalfSecond));
  EXPECT_GT(StepsUntilShown(), 1900);
  session->actions().dispatch(logic::BaseAction::make(
      ov::game_action_names::want_hint, std::shared_ptr<logic::BaseSceneObject>(stray)));
  EXPECT_TRUE(StepUntil([&] { return !Showing(); }, kHalfSecond));
}

TEST_F(TutorialTooltipTest, ADialogOrALeavingSceneEndsAShowAtOnce) {
  Enter("room");
  ASSERT_GT(StepsUntilShown(), 0);
  ov::show_tutorial_dialog(*scene, "tutorial_battery");
  Step(2);
  EXPECT_FALSE(Showing());
  EXPECT_TRUE(shown.back()->is_removed());
  // The wait does not run while the dialog shows.
  const float idle = Hint()->idle_left();
  Step(500);
  EXPECT_EQ(Hint()->idle_left(), idle);

  scene->dialog_manager().clear();
  ASSERT_GT(StepsUntilShown(), 0);
  Enter("cave");
  EXPECT_FALSE(Showing());
  EXPECT_TRUE(shown.back()->is_removed());
}

class TooltipDroppedFor : public TutorialTooltipTest,
                          public testing::WithParamInterface<const char*> {};

TEST_P(TooltipDroppedFor, GoodInAThirdSceneOrOneOutsideTheScenario) {
  Enter("cave");
  Step(10);
  ASSERT_TRUE(Hint()) << "the second scene keeps it";
  Enter(GetParam());
  Step();
  EXPECT_FALSE(Hint());
  EXPECT_EQ(Tutorial()->item_hint_count(), 0);
  Enter("room");
  Step(2500);
  EXPECT_FALSE(Hint());
  EXPECT_TRUE(shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Scenes, TooltipDroppedFor, testing::Values("attic", "elsewhere"));

TEST_F(TutorialTooltipTest, WithoutATooltipBaseShowsAreCountedAndNothingShows) {
  SetProperty(true, kTooltip, "tooltip_base", "");
  Enter("room");
  Step(2010);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Tutorial()->item_hint_count(), 2);
}

}  // namespace
