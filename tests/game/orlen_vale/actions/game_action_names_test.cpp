// The game's action names: one table of 35 names in a fixed order, and every
// copy of a name has the same id, whichever translation unit made it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"

// The ids as a second translation unit sees them.
std::vector<int32_t> game_action_ids_from_other_unit();

namespace {

namespace names = halvo::orlen_vale::game_action_names;
using halvo::mobrin_game::ActionName;

// The expected list is written out by hand and compared by position, so adding, dropping or moving
// a name in the game's table needs the same edit here and in the count of 35.
TEST(GameActionNames, TheTableHoldsTheThirtyFiveNamesInOrder) {
  const std::vector<std::string> expected = {"restart_current_scene",
                                             "cheat_start_next_scene",
                                             "attach_scene",
                                             "detach_scene",
                                             "click_material_object",
                                             "click_takeable_object",
                                             "click_inventory_item",
                                             "click_with_inventory_item",
                                             "find_camera_mode_click_material_object",
                                             "take_object",
                                             "take_object_by_name",
                                             "take_object_by_type",
                                             "take_object_by_contour",
                                             "necessary_objects_by_name_taked",
                                             "necessary_objects_by_type_taked",
                                             "necessary_objects_by_contour_taked",
                                             "scene_complete",
                                             "scenario_complete",
                                             "take_item_from_inventory",
                                             "start_resources_loading",
                                             "resources_loaded",
                                             "draw_input_masks",
                                             "make_psd_from_scene",
                                             "make_scene_objects_name_html",
                                             "reread_layer_positions",
                                             "show_interface",
                                             "hide_interface",
                                             "hide_mini_game",
                                             "activate_inventory",
                                             "deactivate_inventory",
                                             "want_hint",
                                             "want_game_menu",
                                             "take_camera",
                                             "container_hint",
                                             "item_by_name_change_title"};
  // Both size checks are fatal because the loop indexes the table up to expected.size(). With a
  // shorter table it would read past the end instead of reporting a failure.
  ASSERT_EQ(names::count, 35u);
  ASSERT_EQ(names::all().size(), expected.size());
  std::vector<int32_t> ids;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(names::all()[i]->name(), expected[i]);
    ids.push_back(names::all()[i]->id);
  }
  // Sorting puts equal ids side by side, so one pass over neighbours finds a duplicate wherever it
  // stood: 7, 3, 7 becomes 3, 7, 7 and the search stops at the first 7. The table's order was
  // checked above and is not touched, since ids is a copy.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two names share an id";
}

// The other unit builds its list by expanding the name macro, and this test walks names::all().
// The ids are paired by position, so the macro and the table must keep the same order. On a
// mismatch the name is printed, as two bare ids would not tell which entry differs.
TEST(GameActionNames, IdsAreEqualAcrossTranslationUnitsAndFreshCopies) {
  const std::vector<int32_t> other = game_action_ids_from_other_unit();
  // Fatal, because other[i] is read below for each index up to names::count.
  ASSERT_EQ(other.size(), names::count);
  for (size_t i = 0; i < names::count; ++i) {
    EXPECT_EQ(names::all()[i]->id, other[i]) << names::all()[i]->name();
    // A name built here from the text alone must equal the table's entry, so equality cannot rest
    // on both sides being the same object.
    EXPECT_EQ(*names::all()[i], ActionName(names::all()[i]->name()));
  }
  // Names the base layer declares too are the same names.
  EXPECT_EQ(names::attach_scene, halvo::mobrin_game::action_names::attach_scene);
  EXPECT_EQ(names::click_material_object, halvo::mobrin_game::action_names::click_material_object);
}

}  // namespace
