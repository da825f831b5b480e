// Clickable scene objects: hit tests by mask or pixels, the actions a press
// announces, state actions loaded on first use, masks arriving late.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/scene_objects/ClickNotifyMaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/GlobalInventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"

namespace {

using namespace scene_objects_test;
using Notes = std::vector<std::string>;

using MaterialObjectTest = SceneObjectsFixture;

// The door stands at 10, 20 and its mask 2 to the right, so the mask covers x 12 to 15 and y 20 to
// 22 in scene coordinates. The wall has the same image but no mask and is tested by its own
// pixels, which lets one list of points show both ways.
TEST_F(MaterialObjectTest, HitTestsByTheMaskRectangleAndPixelsElseByTheImage) {
  // The image: 8 x 8, opaque but for (1, 1). The mask of "door": 4 x 3,
  // opaque but for (2, 1), placed 2 to the right of the object.
  WritePicture("door", {8, 8, 0xFF102030u, {{1, 1, 0x00000000u}}});
  // The mask is found by name: the object's name with _input after it, in the folder inputs. No
  // such picture is written for the wall, hence its null mask below.
  WritePicture("inputs/door_input", {4, 3, 0xFF000000u, {{2, 1, 0x00FFFFFFu}}});
  WritePicture("wall", {8, 8, 0xFF102030u, {{1, 1, 0x00000000u}}});
  WriteLevel(R"(<door position="10; 20" input_offset="2; 0"/><wall position="10; 20"/>)");
  MakeWorld();
  auto door = Add(std::make_shared<ov::MaterialSceneObject>("door", 0));
  auto wall = Add(std::make_shared<ov::MaterialSceneObject>("wall", 0));
  LoadResources();
  ASSERT_NE(door->input_mask(), nullptr);
  EXPECT_EQ(door->input_offset(), (halvo::math::Vector2<int>{2, 0}));
  EXPECT_EQ(wall->input_mask(), nullptr);
  const struct {
    const char* label;
    int x, y;
    bool door, wall;
  } cases[] = {
      {"mask's top-left", 12, 20, true, true},
      {"left of the mask over opaque image", 10, 20, false, true},
      {"opaque mask over the transparent image pixel", 11 + 2, 21, true, true},
      {"transparent mask pixel", 14, 21, false, true},
      {"last column", 15, 22, true, true},
      {"right edge", 16, 20, false, true},
      {"bottom edge", 12, 23, false, true},
      {"transparent image pixel", 11, 21, false, false},
      {"outside the image", 18, 20, false, false},
      {"above", 12, 19, false, false},
  };
  // Points are taken relative to the mask or the image. For 14, 21 the door looks at mask pixel 14
  // - 10 - 2 = 2 and 21 - 20 = 1, the transparent one, and misses although its image is opaque
  // there; the wall looks at image pixel 4, 1 and is hit.
  for (const auto& c : cases) {
    EXPECT_EQ(door->hit_test({c.x, c.y}), c.door) << c.label;
    EXPECT_EQ(wall->hit_test({c.x, c.y}), c.wall) << c.label;
  }
  // This object is not added to the scene, so nothing has given it a picture or a mask.
  ov::MaterialSceneObject bare("bare", 0);
  EXPECT_FALSE(bare.hit_test({0, 0})) << "no mask and no renderable: nothing hits";
}

// The recorder keeps the announcements as text in the order they arrive, so each exact list below
// also checks the order: the shared material click first, the subclass's own click second.
TEST_F(MaterialObjectTest, APressAnnouncesTheMaterialClickThenTheKindsOwn) {
  WriteLevel(R"(<cup takeable="true"/><key/><note slot_name="notes"/><fader/>)");
  MakeWorld();
  auto cup = Add(std::make_shared<ov::TakeableSceneObject>("cup", 1));
  auto key = Add(std::make_shared<ov::InventoryItemSceneObject>("key", 1));
  auto note = Add(std::make_shared<ov::GlobalInventoryItemSceneObject>("note", 1));
  auto fader = Add(std::make_shared<ov::ClickNotifyMaterialSceneObject>("fader", 1));
  auto wall = Add(std::make_shared<ov::MaterialSceneObject>("wall", 1));
  LoadResources();
  // Adding and loading can leave notes of their own; the exact comparisons below need an empty
  // list.
  recorder->notes.clear();

  // The flag does not change what a press announces: a cup that cannot be taken still reports
  // click_takeable_object, so the announcement alone does not tell whether it can be taken.
  for (bool takeable : {true, false}) {
    cup->set_takeable(takeable);
    cup->on_press({0, 0});
    EXPECT_EQ(recorder->notes, (Notes{"click_material_object cup", "click_takeable_object cup"}));
    recorder->notes.clear();
  }
  cup->set_takeable(false);
  key->on_press({0, 0});
  note->on_press({0, 0});
  EXPECT_EQ(recorder->notes, (Notes{"click_material_object key", "click_inventory_item key",
                                    "click_material_object note", "click_inventory_item note"}));
  // Without a slot_name in the level the object's own name serves as the slot.
  EXPECT_EQ(key->slot_name(), "key");
  EXPECT_EQ(note->slot_name(), "notes");
  recorder->notes.clear();

  fader->on_press({0, 0});  // no callback yet
  int clicks = 0;
  // The callback writes to the same list as the announcements, so its place in the list proves
  // that it runs after the press was announced.
  fader->set_on_click([&] {
    ++clicks;
    recorder->notes.push_back("callback");
  });
  fader->on_press({0, 0});
  wall->on_press({0, 0});
  EXPECT_EQ(recorder->notes, (Notes{"click_material_object fader", "click_material_object fader",
                                    "callback", "click_material_object wall"}));
  EXPECT_EQ(clicks, 1);
}

// The click action is dispatched directly instead of through on_press, so the test watches how the
// object answers it. In the normal state the list of the object's own entry runs; in the state
// open the list under that state takes its place, so the second click adds hide_interface alone.
TEST_F(MaterialObjectTest, AStatesActionsLoadOnItsFirstClickAndEditsReloadThem) {
  WriteLevel(R"(<door><actions actions="show_interface"><show_interface/></actions>)"
             R"(<states><open><actions actions="hide_interface"><hide_interface/></actions></open>)"
             R"(</states></door>)");
  MakeWorld();
  auto door = Add(std::make_shared<ov::MaterialSceneObject>("door", 1));
  LoadResources();
  world->ListenToCustomActions();
  world->actions().dispatch(logic::BaseAction::make_click_material_object(door));
  EXPECT_EQ(world->fired, (Notes{"show_interface"}));
  door->set_state("open");
  world->actions().dispatch(logic::BaseAction::make_click_material_object(door));
  EXPECT_EQ(world->fired, (Notes{"show_interface", "hide_interface"}));
  ASSERT_NE(door->state_actions()->holder, nullptr);
  EXPECT_EQ(door->state_actions()->holder->path(), ObjectKey("door") + "/states/open/actions");
  // An edit of the list reloads it at once.
  SetLevelValue(ObjectKey("door") + "/states/open/actions", "actions", "show_interface");
  // The state has not changed since the edit, so the new list must come from the reload and not
  // from entering the state again.
  world->actions().dispatch(logic::BaseAction::make_click_material_object(door));
  EXPECT_EQ(world->fired.back(), "show_interface");
  // A state with no entry: an empty list, the press still announces.
  door->set_state("broken");
  EXPECT_TRUE(door->state_actions()->actions.empty());
}

TEST_F(MaterialObjectTest, AMaskAppearsWhenTheResourcesLoadedActionArrives) {
  WritePicture("inputs/door_input", {4, 3});
  WriteLevel(R"(<door cursor="hand"/>)");
  MakeWorld();
  auto door = Add(std::make_shared<ov::MaterialSceneObject>("door", 1));
  EXPECT_EQ(door->input_mask(), nullptr);
  EXPECT_EQ(door->cursor(), "hand") << "read on activation";
  // Loading the pictures is not enough: the object takes its mask when it receives
  // resources_loaded, so the mask is checked before the load, after it and after the action.
  resources->load_all();
  EXPECT_EQ(door->input_mask(), nullptr);
  world->actions().dispatch(logic::BaseAction(ov::game_action_names::resources_loaded));
  ASSERT_NE(door->input_mask(), nullptr);
  EXPECT_EQ(door->input_mask()->GetWidth(), 4);

  // A cursor set by script wins over the level on the next activation.
  door->set_cursor("pointer");
  // Removing and adding the object activates it a second time, the moment at which the level's
  // hand could replace the cursor.
  world->scene->remove_object(door.get());
  Add(door);
  EXPECT_EQ(door->cursor(), "pointer");
}

TEST_F(MaterialObjectTest, TakeableAndTaskContextFollowTheLevelUntilAScriptChangesThem) {
  WriteLevel(
      R"(<cup takeable="true" task_context="kitchen">)"
      R"(<on_take_actions actions="hide_interface"><hide_interface/></on_take_actions></cup>)");
  MakeWorld();
  auto cup = Add(std::make_shared<ov::TakeableSceneObject>("cup", 1));
  LoadResources();
  EXPECT_TRUE(cup->is_takeable());
  EXPECT_TRUE(cup->takeable_initialised());
  EXPECT_EQ(cup->task_context(), "kitchen");
  ASSERT_EQ(cup->on_take_actions().size(), 1u);
  EXPECT_EQ(cup->on_take_actions()[0].name(), "hide_interface");
  // The edit reaches the object while it stays in the scene, with no second activation.
  SetLevelValue(ObjectKey("cup"), "task_context", "attic");
  EXPECT_EQ(cup->task_context(), "attic");

  // The level still says that the cup is takeable, so a false after the second activation can come
  // only from the object itself.
  cup->set_takeable(false);
  world->scene->remove_object(cup.get());
  Add(cup);
  EXPECT_FALSE(cup->is_takeable()) << "the stored flag wins once initialised";
}

}  // namespace
