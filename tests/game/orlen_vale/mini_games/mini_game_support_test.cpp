// What every mini-game shares: one block of the scene's clicks given back
// exactly once, the hint handler in the battery, and the faded picture of a
// control.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/hints/hints_test_support.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/mini_games/MiniGameSupport.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;

// A control that fills itself with one colour.
class FilledControl : public halvo::mobrin::Control {
 public:
  void on_draw(Kovra::Graphics& graphics) override {
    graphics.SetColor(Kovra::Color(0x11, 0x22, 0x33, 0xFF));
    graphics.FillRect(0, 0, 6, 4);
  }
};

class MiniGameSupportTest : public hints_test::HintsFixture {
 protected:
  void SetUp() override {
    StartBattery();
    input = ov::find_scene_input_handler(*world->scene);
    if (!input) input = Add(std::make_shared<ov::OrlenValeSceneInputHandler>());
    object = Add(std::make_shared<ov::BaseMiniGameSceneObject>("game"));
  }
  std::shared_ptr<ov::OrlenValeSceneInputHandler> input;
  std::shared_ptr<ov::BaseMiniGameSceneObject> object;
};

TEST_F(MiniGameSupportTest, TheClicksAreTakenOnceAndGivenBackOnce) {
  ov::SceneClickBlock block;
  block.give_back();  // nothing taken: nothing given
  EXPECT_EQ(input->block_count(), 0);
  block.take(*object);
  block.take(*object);
  EXPECT_EQ(input->block_count(), 1);
  EXPECT_TRUE(block.held());
  // Another holder's block stays while this one goes.
  input->change_block_count(false);
  block.give_back();
  block.give_back();
  EXPECT_EQ(input->block_count(), 1);
  EXPECT_FALSE(block.held());

  // An object in no scene takes nothing.
  ov::SceneClickBlock outside;
  outside.take(ov::BaseMiniGameSceneObject("outside"));
  EXPECT_FALSE(outside.held());
}

TEST_F(MiniGameSupportTest, TheHintHandlerIsInstalledWithThePriceAndCleared) {
  int calls = 0;
  const float price = ov::install_hint_handler(*object, [&](const auto&) {
    ++calls;
    return 0.25f;
  });
  EXPECT_EQ(price, battery->direct_hint_price());
  battery->set_level(1.0f);
  battery->want_hint(AddTakeable("key", 1));
  EXPECT_EQ(calls, 1);
  EXPECT_FLOAT_EQ(battery->level(), 0.75f);
  ov::clear_hint_handler(*object);
  EXPECT_FALSE(battery->has_hint_handler());
  // Outside a game there is no battery and no price.
  EXPECT_EQ(ov::install_hint_handler(ov::BaseMiniGameSceneObject("outside"), [](const auto&) { return 1.0f; }),
            0.0f);
}

TEST_F(MiniGameSupportTest, TheControlsPictureFadesInLayerOneOfSetZero) {
  std::vector<logic::AddRenderableParameter> added;
  world->actions().subscribe(halvo::mobrin_game::action_names::add_renderable,
                             [&](const logic::BaseAction& action) {
                               added.push_back(action.parameter<logic::AddRenderableParameter>());
                             });
  FilledControl control;
  control.set_dimensions({6, 4});
  int ends = 0;
  const auto fade =
      ov::fade_control_picture(control, *object, 1.0f, 0.0f, 2.0f, [&] { ++ends; });
  ASSERT_TRUE(fade);
  EXPECT_FALSE(control.is_visible());
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].renderable, fade);
  EXPECT_EQ(added[0].render_set, 0);
  EXPECT_EQ(added[0].layer, 1);
  EXPECT_EQ(fade->start_alpha(), 1.0f);
  EXPECT_EQ(fade->end_alpha(), 0.0f);
  ASSERT_TRUE(fade->image());
  EXPECT_EQ(fade->image()->GetWidth(), 6);
  EXPECT_EQ(fade->image()->GetBits()[0], 0xFF112233u);
  fade->update(1.0f);
  EXPECT_EQ(ends, 0);
  fade->update(1.0f);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(fade->is_removed());
}

// The picture stands where the control stands on the screen: a control off
// the origin, or inside a parent that is, fades at its own place, not at the
// screen's corner.
TEST_F(MiniGameSupportTest, TheControlsPictureStandsWhereTheControlStands) {
  struct Row {
    const char* what;
    halvo::math::Point2<int> parent;  // (-1, -1): no parent
    halvo::math::Point2<int> control;
    halvo::math::Point2<int> fade;
  };
  const std::vector<Row> rows = {
      {"at the origin", {-1, -1}, {0, 0}, {0, 0}},
      {"off the origin", {-1, -1}, {344, 200}, {344, 200}},
      {"inside a parent", {0, 120}, {5, 7}, {5, 127}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    halvo::mobrin::Control parent;
    parent.set_dimensions({1024, 768});
    FilledControl control;
    control.set_dimensions({6, 4});
    if (row.parent.x >= 0) {
      parent.set_position(row.parent);
      parent.add_child(control);
    }
    control.set_position(row.control);
    for (const float start : {0.0f, 1.0f}) {
      control.set_visible(true);  // the fade before hid it
      const auto fade = ov::fade_control_picture(control, *object, start, 1.0f - start, 2.0f, {});
      ASSERT_TRUE(fade);
      EXPECT_EQ(fade->position(), row.fade);
      ASSERT_TRUE(fade->image());
      EXPECT_EQ(fade->image()->GetBits()[0], 0xFF112233u);
      fade->remove();
    }
  }
}

}  // namespace
