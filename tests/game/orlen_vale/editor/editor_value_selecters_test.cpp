// The editor's value selecters: the fixed lists with their answers, the
// pickers design mode registers for the script language's parameters, the
// lists refilled from the current scene (empty without one), and the object
// picker: toggling, Enter, Escape, the cursor setting, the highlight by
// drawing depth and the pictures' pixels, the outlines and the name drawn,
// and objects that leave the scene while it is open.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/lookups/lookups_test_support.h"
#include "game/orlen_vale/script/script_actions_test_support.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/editor/EditorValueSelecters.h"
#include "halvo/orlen_vale/editor/ObjectPicker.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"

namespace {

using namespace lookups_test;
namespace props = halvo::properties;
namespace m = halvo::mobrin;

// Drives the editor's selecters as an editing session would: begin_edit opens a choice, events or
// option calls change it, and value or the list items are read back. Fixed lists are compared word
// for word, and the script language's pickers are looked up in the registry after load_actions has
// run. The lists and the object picker that read the current scene depend on MakeCurrent having
// been called first. The picker tests share a small layout of overlapping objects, where a move
// sets the highlight and a later click or key acts on it.
std::vector<std::string> Items(props::StringListPropertyValueSelecter& selecter) {
  std::vector<std::string> items;
  const int count = selecter.count();
  for (int i = 0; i < count; ++i) items.emplace_back(selecter.item(i));
  return items;
}

// Runs the four fixed lists through one loop. The makers return the base selecter type, so the
// list interface is reached by a cast, and the item order counts because whole vectors are
// compared.
TEST(FixedListsTest, NamesAndAnswersInTheirOrder) {
  struct Case {
    const char* label;
    std::shared_ptr<props::PropertyValueSelecter> selecter;
    // The expected results of first_option, second_option and third_option, in that order. The
    // fourth has no column because the loop expects true from it for all the cases.
    bool answers[3];
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"actions",
       ov::make_actions_selecter(),
       {false, true, true},
       {"set_mark",
        "reset_mark",
        "set_global_mark",
        "reset_global_mark",
        "show_object",
        "hide_object",
        "remove_object",
        "set_hint",
        "set_takeable",
        "reset_takeable",
        "remove_from_inventory",
        "take_from_inventory",
        "zoom_object",
        "show_dialog",
        "take_object",
        "hint_object",
        "charge_hint",
        "items_by_type_task",
        "task_list_size",
        "push_item_in_task",
        "inventory_item_takeable",
        "inventory_item_set_state",
        "show_interface",
        "hide_interface",
        "add_particles",
        "remove_particles",
        "hide_all_zoomed",
        "fast_remove_hints",
        "ultra_violet_on",
        "ultra_violet_off",
        "lantern_on",
        "lantern_off",
        "drop_object",
        "show_inventory",
        "close_container",
        "clear_task_list",
        "enable_group",
        "item_by_name_change_group",
        "enable_items_by_contour",
        "execute",
        "start_trigger",
        "set_object_state",
        "play_sound",
        "set_sound_group_volume",
        "enable_sound_group",
        "start_mini_game",
        "set_object_cursor",
        "show_sub_scene",
        "change_scene",
        "remove_from_visited",
        "scenario_complete",
        "switch_interface_mode",
        "set_task_context"}},
      {"conditions",
       ov::make_conditions_selecter(),
       {true, false, false},
       {"have_marks", "have_not_marks", "have_global_marks", "have_not_global_marks",
        "item_in_task", "item_in_inventory", "group_collected", "object_visible", "object_state",
        "items_by_name_collected", "random", "hint_battery_full"}},
      {"mini-games",
       ov::make_mini_game_selecter(),
       {false, false, true},
       {"find_differencies", "pipes", "monolith_plate", "star_sky", "shoot_bats", "shyup"}},
      {"object types",
       ov::make_object_type_selecter(),
       {false, false, false},
       {"image", "material", "circles", "container", "item_by_name", "item_by_type",
        "item_by_contour", "inventory_item", "global_inventory_item", "ultra_violet", "darkness",
        "button", "object_in_hand"}},
  };
  // Paired with cases by index, so a new case needs its size at the same place. It guards the
  // expected lists themselves: an action dropped from both the code and the list above would still
  // miss the count of 53.
  const size_t sizes[] = {53, 12, 6, 13};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    // The assertion stops the test when the cast fails, since the lines below go through the
    // pointer.
    auto* list = dynamic_cast<props::StringListPropertyValueSelecter*>(c.selecter.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->first_option(), c.answers[0]);
    EXPECT_EQ(list->second_option(), c.answers[1]);
    EXPECT_EQ(list->third_option(), c.answers[2]);
    EXPECT_TRUE(list->fourth_option());
    EXPECT_EQ(Items(*list), c.items);
    EXPECT_EQ(c.items.size(), sizes[i]);
    // Both ends of the range are tried: with 6 items the valid indexes are 0 to 5, and -1 and 6
    // have to give null instead of reading outside the list.
    EXPECT_EQ(list->item(-1), nullptr);
    EXPECT_EQ(list->item(list->count()), nullptr);
  }
  // One shared instance each; the refilled lists are made anew.
  EXPECT_EQ(ov::make_actions_selecter(), ov::make_actions_selecter());
  EXPECT_EQ(ov::make_object_type_selecter(), ov::make_object_type_selecter());
  // Comparing shared pointers compares addresses. Both results live until the end of the
  // comparison, so different addresses do mean two objects and not one piece of memory used twice.
  EXPECT_NE(ov::make_cursors_selecter(), ov::make_cursors_selecter());
  EXPECT_NE(ov::make_task_contexts_selecter(), ov::make_task_contexts_selecter());
}

// ---- The script language's pickers -----------------------------------------------

class ScriptPickersTest : public script_actions_test::LevelFixture {
 protected:
  // The maker is set through a free function and belongs to no fixture, so it is put back to null
  // here. Otherwise the pickers would still be made in tests that run later in the same process.
  ~ScriptPickersTest() override { ov::set_script_picker_maker(nullptr); }
};

// Follows the pickers from the action text to the registry. The paths are built from the base path
// given to load_actions and the action's name, as in root/door/show_object, with the conditions
// one step deeper.
TEST_F(ScriptPickersTest, DesignModeRegistersThePickersOfEachParameter) {
  WriteLevel("<root/>");
  // The registry and the picker maker come before load_actions, because loading is the step that
  // registers the pickers. Actions loaded earlier would leave nothing to find.
  m::create_value_selecter_registry();
  ov::install_script_pickers();
  std::vector<halvo::mobrin_game::NamedProperties> records;
  ov::load_actions("show_object; start_mini_game; switch_interface_mode; set_task_context",
                   "root/door", kScene, records);
  const auto registry = m::value_selecter_registry();
  ASSERT_NE(registry, nullptr);
  // Hands out a raw pointer from a temporary shared pointer, so the uses below rely on the
  // registry holding the selecter. An unknown path or name gives null.
  const auto found = [&](const std::string& path, const std::string& name) {
    return registry->find(path, name).get();
  };
  // The shared fixed lists can be checked by identity, as their makers return the same instance
  // again. The pickers made per parameter can be recognised only by their class.
  EXPECT_EQ(found("root/door", "actions"), ov::make_actions_selecter().get());
  EXPECT_EQ(found("root/door/show_object/conditions", "conditions"),
            ov::make_conditions_selecter().get());
  EXPECT_NE(dynamic_cast<ov::SelectMaterialObjectPropertyValueSelecter*>(
                found("root/door/show_object", "name")),
            nullptr);
  EXPECT_EQ(found("root/door/start_mini_game", "type"), ov::make_mini_game_selecter().get());
  EXPECT_NE(dynamic_cast<ov::TaskContextsPropertyValueSelecter*>(
                found("root/door/set_task_context", "name")),
            nullptr);
  // The modes are checked by content: three names in order, and the answers of the first two
  // options.
  auto* modes = dynamic_cast<props::StringListPropertyValueSelecter*>(
      found("root/door/switch_interface_mode", "mode"));
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(Items(*modes),
            (std::vector<std::string>{"inventory", "item_by_name", "item_by_contour"}));
  EXPECT_TRUE(modes->first_option());
  EXPECT_FALSE(modes->second_option());
  // Parameters without a picker get none.
  EXPECT_EQ(found("root/door/show_object", "show_time"), nullptr);
  // Each registration of the object picker is a selecter of its own.
  ov::load_actions("show_object", "root/window", kScene, records);
  // The same action under a second base path gets its own entry. A picker holds the state of an
  // open edit, so sharing one would let two parameters disturb each other.
  EXPECT_NE(found("root/window/show_object", "name"), found("root/door/show_object", "name"));
}

// ---- Lists from the current scene and the picker --------------------------------------

class CurrentSceneTest : public GameFixture {
 protected:
  // Made anew for each test but not current yet. Tests add their objects and then call
  // MakeCurrent, and the first test leaves that call out on purpose.
  std::shared_ptr<ov::OrlenValeScene> scene = std::make_shared<ov::OrlenValeScene>("room");
};

// Covers the state with a game but no current scene. The cup is added to the scene so that the
// empty lists cannot be put down to a scene without objects.
TEST_F(CurrentSceneTest, WithoutACurrentSceneTheListsAreEmptyAndThePickerStaysClosed) {
  scene->add_object(make_object<ov::TakeableSceneObject>("cup", 1));
  Session().set_game(game);
  game->add_object(scene);  // in the game, but not current
  ov::CursorsPropertyValueSelecter cursors;
  EXPECT_FALSE(cursors.first_option());
  EXPECT_EQ(cursors.count(), 0);
  ov::TaskContextsPropertyValueSelecter contexts;
  EXPECT_EQ(contexts.count(), 0);

  // Switched on beforehand, so that a begin_edit which turned the cursors off without opening a
  // picker would show in the check below.
  app->SetCustomCursorsEnabled(true);
  ov::SelectMaterialObjectPropertyValueSelecter picker(true);
  // With no scene to pick from, the name passed in is not kept: value is empty, the edit does not
  // count as done, and the focus goes back as after a cancel.
  picker.begin_edit("cup");
  EXPECT_EQ(picker.picker(), nullptr);
  EXPECT_TRUE(app->customCursorsEnabled);
  EXPECT_FALSE(picker.is_done());
  EXPECT_EQ(picker.value(), "");
  EXPECT_TRUE(picker.return_focus());
}

// Shows that the names are file names without folder or extension, taken from folders called
// cursors. The panel picture lies outside such a folder and is left out, while the sound in
// sounds/cursors is included.
TEST_F(CurrentSceneTest, CursorNamesComeFromTheCursorsEntries) {
  // The files hold a single letter and are no real pictures or sounds, which is enough here
  // because the list is made from their paths.
  for (const char* file : {"data/gui/cursors/pointer.png", "data/gui/cursors/hand.png",
                           "data/gui/panel.png", "data/sounds/cursors/click.wav"})
    Write(file, "x");
  auto resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                       "gui", "sounds");
  resources->scan();
  Session().set_game_resources(resources);
  MakeCurrent(scene);

  ov::CursorsPropertyValueSelecter cursors;
  EXPECT_EQ(cursors.count(), 0) << "filled only by the first answer";
  // The call has two effects: it refills the list and it answers false. Reading the items before
  // it would give the empty list seen above.
  EXPECT_FALSE(cursors.first_option());
  // The order is not alphabetical over the whole list: click comes last, after the two names from
  // the gui folder, which are sorted between themselves.
  EXPECT_EQ(Items(cursors), (std::vector<std::string>{"hand", "pointer", "click"}));
  EXPECT_FALSE(cursors.first_option());
  // With three entries, a refill that added to the old list would give 6 here.
  EXPECT_EQ(cursors.count(), 3) << "a refill replaces the list";
}

// Four takeable objects give three values: kitchen is used twice and counted once, and the empty
// context of d is kept as a value and sorts first.
TEST_F(CurrentSceneTest, TaskContextsAreDistinctAndSorted) {
  for (const auto& [name, context] : std::vector<std::pair<const char*, const char*>>{
           {"a", "kitchen"}, {"b", "attic"}, {"c", "kitchen"}, {"d", ""}}) {
    auto object = make_object<ov::TakeableSceneObject>(name, 1);
    object->set_task_context(context);
    scene->add_object(object);
  }
  scene->add_object(make_object<ov::MaterialSceneObject>("wall", 1));
  MakeCurrent(scene);
  // Unlike the cursors list, this one can be read before first_option is called, so the scene has
  // to be current and filled by now.
  ov::TaskContextsPropertyValueSelecter contexts;
  EXPECT_EQ(Items(contexts), (std::vector<std::string>{"", "attic", "kitchen"}));
  EXPECT_FALSE(contexts.first_option());
  EXPECT_TRUE(contexts.fourth_option());
}

// Adds three opaque objects whose places the tests use by number. The table spans x 100 to 160 and
// y 100 to 140, and the box starts at 300 on both axes, far from the other two.
class PickerTest : public CurrentSceneTest {
 protected:
  using Picker = ov::SelectMaterialObjectPropertyValueSelecter::ObjectSelecterControl;

  PickerTest() {
    // cup in front of the table where they overlap; the box apart.
    table = Add("table", 1, {100, 100}, {60, 40});
    // The cup spans x 120 to 140 and y 90 to 110. So (125, 105) lies on both the cup and the
    // table, and (105, 130) on the table alone.
    cup = Add("cup", 5, {120, 90}, {20, 20});
    box = Add("box", 3, {300, 300}, {30, 30});
    MakeCurrent(scene);
    // Custom cursors on and kind 2 differ from what an open picker sets, so the tests can see both
    // the change on opening and the cursors' return on closing.
    app->SetCustomCursorsEnabled(true);
    app->SetCursorKind(2);
  }

  // An object whose picture is opaque but for its first `clear_columns`
  // columns.
  std::shared_ptr<ov::MaterialSceneObject> Add(const std::string& name, int32_t level,
                                               halvo::math::Point2<int> at,
                                               halvo::math::Dimensions2<int> size,
                                               int clear_columns = 0) {
    // Opaque pixels have 0xFF in their top byte, and clear ones are 0 as a whole. The picture is
    // as large as the object, so one picture pixel covers one scene pixel.
    std::vector<uint32_t> pixels(static_cast<size_t>(size.width * size.height), 0xFF3366CCu);
    // Pixels are stored row by row, so column x of row y is at y * width + x. clear_columns must
    // not exceed the width, or the loop would run into the next row and, in the last row, past the
    // end.
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < clear_columns; ++x) pixels[static_cast<size_t>(y * size.width + x)] = 0;
    auto picture = std::make_shared<Kovra::MemoryImage>();
    picture->SetBits(pixels.data(), size.width, size.height);
    auto object = std::make_shared<ov::MaterialSceneObject>(name, level);
    object->set_renderable(std::make_shared<ov::SceneObjectRenderable>(
        picture, nullptr, std::weak_ptr<halvo::mobrin::RectanglePropertyHolder>()));
    object->set_dimensions(size);
    object->set_position(at);
    scene->add_object(object);
    return object;
  }

  // The position goes into the input before the event is built from it. The event has to count as
  // handled even over empty ground and after a cancel, as tests use this helper in both states.
  void Move(Picker& picker, int x, int y) {
    input.set_position({x, y});
    m::PositionEvent event(input, {0, 0});
    EXPECT_TRUE(picker.handle_event(event).get());
  }
  // A click brings no position of its own and works with where the last Move left the pointer, so
  // call Move first.
  void Click(Picker& picker) {
    m::SelectPressEvent event(input);
    EXPECT_TRUE(picker.handle_event(event).get());
  }
  void Key(Picker& picker, int key) {
    m::KeyPressEvent event(input, key, false);
    EXPECT_TRUE(picker.handle_event(event).get());
  }
  // Gives what is drawn, as opposed to the object itself. The highlight changes the renderable's
  // scale, position and depth, and the object's own position stays as the value to compare with.
  // The object must have a renderable.
  static const ov::SceneObjectRenderableInterface& Box(
      const std::shared_ptr<ov::MaterialSceneObject>& object) {
    return *object->renderable();
  }

  m::Input input;
  std::shared_ptr<ov::MaterialSceneObject> table, cup, box;
};

// Takes a multiple choice through a whole edit: names read in, one added, one taken out, then
// Enter and end_edit.
TEST_F(PickerTest, OpensOverTheSceneTogglesAndEndsWithEnter) {
  ov::SelectMaterialObjectPropertyValueSelecter selecter(true);
  // Names are split at the semicolon and the spaces around them do not count. No object is called
  // ghost, so that name is dropped and the value starts as table alone.
  selecter.begin_edit("table;  ghost");
  // The selecter owns the picker and drops it in end_edit, so this raw pointer must not be used
  // after that call.
  Picker* picker = selecter.picker().get();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->widget().manager, app->widgetManager);
  EXPECT_EQ(picker->dimensions(), (halvo::math::Dimensions2<int>{1024, 768}));
  EXPECT_FALSE(app->customCursorsEnabled);
  EXPECT_EQ(static_cast<int>(app->GetCursorKind()), 0);
  EXPECT_EQ(selecter.value(), "table");

  // Where they overlap the cup (deeper level) is highlighted, enlarged and in front.
  Move(*picker, 125, 105);
  ASSERT_EQ(picker->highlighted(), cup);
  // The enlargement adds 3 pixels on each side: the width of 20 becomes 26, and the corner moves
  // from (120, 90) to (117, 87), which keeps the cup centred.
  EXPECT_FLOAT_EQ(Box(cup).scale(), 26.0f / 20.0f);
  EXPECT_EQ(Box(cup).position(), (halvo::math::Point2<int>{117, 87}));
  // The largest depth there is puts the highlighted picture in front of the others, whatever
  // levels the scene uses. The old level of 5 has to come back when the highlight moves on.
  EXPECT_EQ(cup->renderable()->deep_level(), std::numeric_limits<int32_t>::max());
  Click(*picker);
  EXPECT_EQ(selecter.value(), "table; cup");
  // Over the table alone: the cup gets its renderable back.
  Move(*picker, 105, 130);
  EXPECT_EQ(picker->highlighted(), table);
  EXPECT_FLOAT_EQ(Box(cup).scale(), 1.0f);
  EXPECT_EQ(Box(cup).position(), cup->position());
  EXPECT_EQ(cup->renderable()->deep_level(), 5);
  Click(*picker);  // chosen already: taken out
  EXPECT_EQ(selecter.value(), "cup");
  Move(*picker, 5, 5);
  EXPECT_EQ(picker->highlighted(), nullptr);
  EXPECT_EQ(Box(table).position(), table->position());
  // In a multiple choice clicks add and remove names without ending the edit.
  EXPECT_FALSE(selecter.is_done());

  Key(*picker, 13);
  EXPECT_TRUE(selecter.is_done());
  EXPECT_EQ(selecter.value(), "cup");
  EXPECT_FALSE(selecter.return_focus()) << "ended, not cancelled";
  // Closing empties the value, so a caller has to read it between is_done and end_edit.
  selecter.end_edit();
  EXPECT_EQ(selecter.picker(), nullptr);
  EXPECT_TRUE(app->customCursorsEnabled);
  EXPECT_EQ(selecter.value(), "");
}

// Cancels while the box is highlighted, which leaves an enlarged object behind for end_edit to put
// right.
TEST_F(PickerTest, EscapeCancelsAndClosingRestoresTheHighlightedObject) {
  ov::SelectMaterialObjectPropertyValueSelecter selecter(true);
  selecter.begin_edit("");
  Picker* picker = selecter.picker().get();
  ASSERT_NE(picker, nullptr);
  Move(*picker, 310, 310);
  ASSERT_EQ(picker->highlighted(), box);
  Key(*picker, 27);
  EXPECT_TRUE(picker->is_cancelled());
  EXPECT_TRUE(selecter.return_focus());
  // No more highlighting once cancelled.
  Move(*picker, 125, 105);
  // The pointer is over the cup now, yet the box stays highlighted: a cancelled picker still takes
  // the event but does not look for objects.
  EXPECT_EQ(picker->highlighted(), box);
  selecter.end_edit();
  EXPECT_FLOAT_EQ(Box(box).scale(), 1.0f);
  EXPECT_EQ(Box(box).position(), box->position());
  EXPECT_EQ(box->renderable()->deep_level(), 3);
  EXPECT_TRUE(app->customCursorsEnabled);
}

// With a single choice the click both chooses and ends. It also clears the highlight at once,
// whereas after Escape that waits for end_edit.
TEST_F(PickerTest, ASingleChoiceEndsWithTheClick) {
  ov::SelectMaterialObjectPropertyValueSelecter selecter(false);
  selecter.begin_edit("");
  Picker* picker = selecter.picker().get();
  ASSERT_NE(picker, nullptr);
  Key(*picker, 13);
  EXPECT_FALSE(selecter.is_done()) << "Enter ends only a multiple choice";
  Move(*picker, 310, 310);
  Click(*picker);
  EXPECT_TRUE(selecter.is_done());
  EXPECT_EQ(picker->highlighted(), nullptr);
  EXPECT_EQ(Box(box).position(), box->position());
  EXPECT_EQ(selecter.value(), "box");
}

TEST_F(PickerTest, ObjectsThatLeftTheSceneAreIgnored) {
  ov::SelectMaterialObjectPropertyValueSelecter selecter(true);
  selecter.begin_edit("box");
  Picker* picker = selecter.picker().get();
  ASSERT_NE(picker, nullptr);
  // The fixture's own pointer keeps the cup alive, so it is passed over for having left the scene
  // and not for having been destroyed. The table under it takes the highlight.
  scene->remove_object(cup.get());
  Move(*picker, 125, 105);
  EXPECT_EQ(picker->highlighted(), table);
  EXPECT_EQ(picker->candidates().size(), 2u);
  // A chosen object that left is neither outlined nor a highlight.
  scene->remove_object(box.get());
  // The box is still among the names given to begin_edit, but pointing at its old place finds
  // nothing.
  Move(*picker, 310, 310);
  EXPECT_EQ(picker->highlighted(), nullptr);
  // The highlighted table leaves too: it is no longer outlined.
  Move(*picker, 105, 130);
  ASSERT_EQ(picker->highlighted(), table);
  scene->remove_object(table.get());
  const auto image = ov::render_control_to_image(*picker);
  // These are the top left corners of the box and the table, where an outline would run. The mask
  // drops the alpha byte, so an untouched pixel reads as 0.
  EXPECT_EQ(image->GetBits()[300 * image->GetWidth() + 300] & 0xFFFFFFu, 0u);
  EXPECT_EQ(image->GetBits()[100 * image->GetWidth() + 100] & 0xFFFFFFu, 0u);
}

// The cursor finds an object as a click does: by its picture's pixels, not
// its rectangle, and only while its picture shows.
TEST_F(PickerTest, TheHighlightFollowsThePicturesPixelsAndSkipsHiddenObjects) {
  // A lamp in front of the table whose picture is clear in its left half.
  const auto lamp = Add("lamp", 9, {100, 100}, {20, 20}, 10);
  ov::SelectMaterialObjectPropertyValueSelecter selecter(true);
  selecter.begin_edit("");
  Picker* picker = selecter.picker().get();
  ASSERT_NE(picker, nullptr);
  // The cases run in order on one open picker, and each depends on the visibility set just before
  // its move.
  struct Case {
    const char* what;
    int x, y;
    bool lamp_shown;
    std::shared_ptr<ov::MaterialSceneObject> highlighted;
  };
  // The lamp starts at x 100 with 10 clear columns, so 105 falls through to the table and 115 hits
  // the lamp. Three cases use the same point: a move to an unchanged place must still search
  // again.
  const Case cases[] = {
      {"the lamp's clear half shows the table", 105, 110, true, table},
      {"the lamp's opaque half", 115, 110, true, lamp},
      {"a hidden lamp is passed over", 115, 110, false, table},
      {"the lamp shown again", 115, 110, true, lamp},
      {"beside everything", 5, 5, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lamp->set_visible(c.lamp_shown);
    Move(*picker, c.x, c.y);
    EXPECT_EQ(picker->highlighted(), c.highlighted);
  }
  selecter.end_edit();
}

// Names the cup as chosen and also points at it, so it qualifies for both colours and the green of
// the highlight has to win.
TEST_F(PickerTest, OutlinesAndTheNameAreDrawn) {
  ov::SelectMaterialObjectPropertyValueSelecter selecter(true);
  selecter.begin_edit("box; cup");
  Picker* picker = selecter.picker().get();
  ASSERT_NE(picker, nullptr);
  Move(*picker, 125, 105);
  ASSERT_EQ(picker->highlighted(), cup);
  const auto image = ov::render_control_to_image(*picker);
  const auto pixel = [&](int x, int y) {
    return image->GetBits()[y * image->GetWidth() + x] & 0xFFFFFFu;
  };
  // The chosen box in white, the highlighted cup in green.
  EXPECT_EQ(pixel(300, 300), 0xFFFFFFu);
  // The outline runs through position plus size: 300 + 30 is 330 for the box. The point (315, 315)
  // is inside it and shows that the outline is not filled.
  EXPECT_EQ(pixel(330, 330), 0xFFFFFFu);
  EXPECT_EQ(pixel(315, 315), 0u);
  // The cup's outline follows its own rectangle, with the corner at 120 + 20 and 90 + 20, and not
  // the enlarged picture, which reaches 143 and 113.
  EXPECT_EQ(pixel(140, 110), 0x00FF00u);
  EXPECT_EQ(pixel(120, 95), 0x00FF00u);
  // Above the cup: a white box holding the name in black.
  int white = 0;
  int black = 0;
  // The area is 25 by 15 pixels, directly above the cup's top edge at 90 and starting at its left
  // edge.
  for (int y = 75; y < 90; ++y) {
    for (int x = 120; x < 145; ++x) {
      const uint32_t argb = image->GetBits()[y * image->GetWidth() + x];
      if ((argb & 0xFFFFFFu) == 0xFFFFFFu) ++white;
      // Pixels nobody drew on also have the colour 0, so black text is told apart from them by its
      // alpha.
      if ((argb & 0xFFFFFFu) == 0u && (argb >> 24) != 0) ++black;
    }
  }
  // The limits are low for an area of 375 pixels, so the check does not hang on the exact shape of
  // the letters.
  EXPECT_GT(white, 50);
  EXPECT_GT(black, 5);
}

}  // namespace
