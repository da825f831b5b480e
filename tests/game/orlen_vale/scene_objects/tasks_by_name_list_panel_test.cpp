// The by-name list with its laid-out panel: a click on a copy of a listed
// multi item flies the copy into the multi item's cell, fitted and centred.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/orlen_vale/task_panels/by_name_panel_test_support.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/renderables/TakeObjectRenderable.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"

namespace {

using namespace by_name_panel_test;
using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::mobrin_game::logic::BaseAction;

// Adds nothing to the shared fixture; it only gives this test a suite name of its own.
class TasksByNameListPanelTest : public ByNamePanelFixture {};

TEST_F(TasksByNameListPanelTest, ACopyFliesIntoItsMultiItemsCellFittedAndCentred) {
  SetTexts(NameTexts({{"key", "key"}, {"coins", "coins"}}));
  MakeList();
  std::vector<std::shared_ptr<ov::TakeObjectRenderable>> flights;
  world->actions().subscribe(
      halvo::mobrin_game::action_names::add_renderable, [&](const BaseAction& action) {
        const auto& added = action.parameter<halvo::mobrin_game::logic::AddRenderableParameter>();
        if (auto flight = std::dynamic_pointer_cast<ov::TakeObjectRenderable>(added.renderable))
          flights.push_back(flight);
      });
  // A single item listed first takes cell 0, so the multi item lands in cell 1 and a target
  // computed for the first cell would not pass.
  ListedItem("key");
  auto multi = std::make_shared<ov::MultiItemByNameSceneObject>("coins");
  Add(multi);
  list->add_task_item(multi);
  auto copy = Item("coin_b");
  copy->set_dimensions({40, 20});
  copy->set_position({500, 300});
  // Only "coins" is in the list. The click on the copy has to be traced back to the multi item
  // that holds it.
  multi->add_item(copy);

  Panel& panel = *list->task_panel();
  // Away from the origin, so that a target left in the panel's own coordinates differs from the
  // expected one.
  panel.set_position({30, 700});
  {
    auto image = std::make_shared<Kovra::MemoryImage>();
    image->Create(panel.dimensions().width, panel.dimensions().height);
    Kovra::Graphics graphics(image.get());
    panel.on_draw(graphics);  // lays the cells out
  }
  // Without the drawing above the panel has no cells yet and this would be -1.
  const int cell = panel.cell_index_of(multi.get());
  ASSERT_EQ(cell, 1);
  const Dimensions2<int> cell_size = panel.cell_size(cell);
  ASSERT_GT(cell_size.width, 0);
  ASSERT_GT(cell_size.height, 0);

  world->actions().dispatch(
      BaseAction::make(ov::game_action_names::click_takeable_object,
                       std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>(copy)));
  ASSERT_EQ(flights.size(), 1u);
  const Dimensions2<int> fitted =
      ov::NecessaryObjectsByNameSceneObject::fitted_size({40, 20}, cell_size);
  EXPECT_EQ(flights[0]->target_size(), fitted);
  const Point2<int> origin = panel.absolute_position();
  const Point2<int> offset = panel.cell_target(cell);
  // Half of what the fitted picture leaves free goes before it, in whole pixels. In a 50 x 50 cell
  // a 40 x 20 picture becomes 50 x 25 and is moved down by (50 - 25) / 2 = 12.
  EXPECT_EQ(flights[0]->target(),
            (Point2<int>{origin.x + offset.x + (cell_size.width - fitted.width) / 2,
                         origin.y + offset.y + (cell_size.height - fitted.height) / 2}));
  EXPECT_EQ(flights[0]->start(), (Point2<int>{500, 300}));
  // The picture lies within the cell.
  EXPECT_GE(flights[0]->target().x, origin.x + offset.x);
  EXPECT_LE(flights[0]->target().x + fitted.width, origin.x + offset.x + cell_size.width);
}

}  // namespace
