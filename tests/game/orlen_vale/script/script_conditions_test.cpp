// The script conditions: a table of condition lists over a generated level
// and scenes with the members each type asks, injected random draws, the
// members that may be missing and live edits of the parameters.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/MersenneTwister.h"
#include "game/orlen_vale/scene/scene_test_support.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/script/ScriptConditions.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "script_actions_test_support.h"
#include "support/RecordBytes.h"

namespace {

namespace ov = halvo::orlen_vale;
using halvo::mobrin_game::NamedProperties;
using scene_test::World;
using script_actions_test::LevelFixture;

// What a case puts into its scene and game.
using Setup = std::function<void(World&)>;

// Each string becomes one mark exactly as given and is not split. That lets a case set the single
// mark "a; b" and check that it does not pass for the marks a and b.
void Marks(World& world, std::vector<std::string> marks) {
  auto holder = std::make_shared<ov::KeyHolderSceneObject>();
  for (const auto& mark : marks) holder->set_mark(mark);
  world.scene->add_object(holder);
}

// A group manager knowing "fruit" (needs 3, taken `taken`) and "nuts"
// (taken 1, never enabled): restored from its record, with the fruit still
// to take in the scene, so that its first update counts 3 needed.
void Groups(World& world, int taken) {
  auto groups = std::make_shared<ov::ItemsByNameGroupManagerSceneObject>();
  test_support::RecordBytes record;
  // The last number tells how many taken counts follow: two when some fruit was taken, otherwise
  // only that of the nuts. It must agree with the conditional entry on the next line, or the
  // reader would take the wrong fields.
  record.i32(0).i32(1).str("fruit").i32(taken > 0 ? 2 : 1);
  if (taken > 0) record.str("fruit").i32(taken);
  record.str("nuts").i32(1).i32(0);
  std::stringbuf buffer(record.bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  groups->read(in);
  // A failed assertion leaves only this helper, not the test that called it, so the case would go
  // on without its groups. ASSERT macros also require the helper to return void.
  ASSERT_TRUE(in.good());
  // The fruit not yet taken is put into the scene: for taken = 2 only "fruit_2" is added, and 2
  // taken plus 1 present make the 3 needed.
  for (int i = taken; i < 3; ++i) {
    auto fruit = std::make_shared<ov::ItemByNameSceneObject>("fruit_" + std::to_string(i), 1);
    // The update counts items by their group, so the name alone would not make this a fruit.
    fruit->set_group("fruit");
    world.scene->add_object(fruit);
  }
  world.scene->add_object(groups);
  // The update must come after the items and the manager are in the scene, because it does the
  // counting. No time needs to pass for it.
  groups->run_update(0.0f);
  // With all three taken, no fruit is left in the scene to be counted, so the needed count is
  // checked only for the other cases.
  if (taken < 3) {
    ASSERT_EQ(groups->needed_count("fruit"), 3);
  }
}

// One helper serves both "object_visible" and "object_state". The state is independent of
// visibility: a case below compares the state of a hidden object.
void Object(World& world, const std::string& name, bool visible, const std::string& state = "") {
  auto object = scene_test::material(name, 1);
  object->set_visible(visible);
  object->set_state(state);
  world.scene->add_object(object);
}

// The inventory belongs to the game and not to the scene, so a condition has to reach it through
// the scene's game. A scene without a game cannot answer for it.
void Inventory(World& world, std::vector<std::string> names) {
  auto inventory = std::make_shared<ov::InventoryGameObject>();
  world.game->add_object(inventory);
  for (const auto& name : names)
    inventory->add_item(std::make_shared<ov::InventoryItemGameObject>(name));
}

// The battery also hangs on the game. A level of 1 is full, while 0.99 still counts as charging.
void Battery(World& world, float level) {
  auto battery = std::make_shared<ov::HintGameObject>();
  battery->set_level(level);
  world.game->add_object(battery);
}

// "key" is only in the list by name and "vase" only in the list by contour. The two positive cases
// therefore fail unless both lists are searched.
void Tasks(World& world) {
  auto by_name = std::make_shared<ov::NecessaryObjectsByNameSceneObject>();
  by_name->add_task_item(std::make_shared<ov::ItemByNameSceneObject>("key", 1));
  auto by_contour = std::make_shared<ov::NecessaryObjectsByContourSceneObject>();
  by_contour->add_task_item(std::make_shared<ov::ItemByContourSceneObject>("vase", 1));
  world.scene->add_object(by_name);
  world.scene->add_object(by_contour);
}

// One row of the table: the condition list, its parameters in the level, the world it is tested
// in, and the result. Parameters left out of the sets take their defaults, which several rows rely
// on.
struct Case {
  const char* what;
  const char* list;  // the "conditions" text
  const char* sets;  // the entries' sets in the level, as XML
  Setup setup;
  std::vector<int> draws;  // injected draws, each used once
  bool holds;
  // Set to 0 where an earlier entry fails and a "random" after it must not draw. With -1 the test
  // expects all the injected draws to be used up.
  int drawn = -1;  // how many draws the list takes; -1: all injected ones
};

const Setup kNothing = [](World&) {};

// For "random", the draw modulo 100 must be below the percentage as a whole number, rounded half
// up. The default 0.25 gives 25, so draw 24 holds, while 32725 leaves 25 and fails. Likewise 100
// leaves 0, which is below the 1 of 0.01, and 0.495 gives 50, so 49 holds. A value of 1.7 holds
// even on 99, and -0.5 fails even on 0.
std::vector<Case> Cases() {
  return {
      {"an empty list", "", "", kNothing, {}, true},
      {"marks without a key holder, then random",
       "have_marks; random",
       "",
       kNothing,
       {0},
       false,
       0},
      {"marks a and b both set",
       "have_marks",
       "<have_marks keys='a; b'/>",
       [](World& w) {
         Marks(w, {"a", "b"});
       },
       {},
       true},
      {"marks a and b, only a set",
       "have_marks",
       "<have_marks keys='a; b'/>",
       [](World& w) { Marks(w, {"a"}); },
       {},
       false},
      {"one mark 'a; b' is not the marks a and b",
       "have_marks",
       "<have_marks keys='a; b'/>",
       [](World& w) { Marks(w, {"a; b"}); },
       {},
       false},
      {"not marks a and b, b set",
       "have_not_marks",
       "<have_not_marks keys='a; b'/>",
       [](World& w) { Marks(w, {"b"}); },
       {},
       false},
      {"not marks a and b, none set",
       "have_not_marks",
       "<have_not_marks keys='a; b'/>",
       [](World& w) { Marks(w, {"c"}); },
       {},
       true},
      {"empty keys hold with a key holder",
       "have_marks; have_not_marks",
       "",
       [](World& w) { Marks(w, {"a"}); },
       {},
       true},
      {"numbered entries read their own sets",
       "have_marks; have_marks_2",
       "<have_marks keys='a'/><have_marks_2 keys='b'/>",
       [](World& w) { Marks(w, {"a"}); },
       {},
       false},
      {"numbered entries, both set",
       "have_marks; have_marks_2",
       "<have_marks keys='a'/><have_marks_2 keys='b'/>",
       [](World& w) {
         // Both marks are needed, because each of the two entries asks for a different one; the
         // row before sets only a and fails.
         Marks(w, {"a", "b"});
       },
       {},
       true},
      {"an unknown type and an unknown suffix hold",
       "flying; have_marks_x; ;",
       "",
       kNothing,
       {},
       true},
      {"random 1.7 on the highest draw", "random", "<random percent='1.7'/>", kNothing, {99}, true},
      {"random -0.5 on draw 0", "random", "<random percent='-0.5'/>", kNothing, {0}, false},
      {"random 0.01 on draw 0", "random", "<random percent='0.01'/>", kNothing, {100}, true},
      {"random 0.01 on draw 1", "random", "<random percent='0.01'/>", kNothing, {1}, false},
      {"random default 0.25 on draw 24", "random", "", kNothing, {24}, true},
      {"random default 0.25 on draw 25", "random", "", kNothing, {32725}, false},
      {"random 0.495 rounds half up to 50",
       "random",
       "<random percent='0.495'/>",
       kNothing,
       {49},
       true},
      {"two random entries draw twice",
       "random; random_2",
       "<random_2 percent='1'/>",
       kNothing,
       {0, 99},
       true},
      {"object_visible with no names",
       "object_visible",
       "<object_visible visible='false'/>",
       kNothing,
       {},
       false},
      {"object_visible false for a missing object",
       "object_visible",
       "<object_visible name='ghost' visible='false'/>",
       kNothing,
       {},
       true},
      {"object_visible true for a missing object",
       "object_visible",
       "<object_visible name='ghost'/>",
       kNothing,
       {},
       false},
      {"object_visible over a list",
       "object_visible",
       "<object_visible name='lamp; door'/>",
       [](World& w) {
         Object(w, "lamp", true);
         Object(w, "door", true);
       },
       {},
       true},
      {"object_visible over a list with a hidden one",
       "object_visible",
       "<object_visible name='lamp; door'/>",
       [](World& w) {
         Object(w, "lamp", true);
         // One hidden object is enough to fail the list, although the lamp is visible.
         Object(w, "door", false);
       },
       {},
       false},
      {"object_state equal",
       "object_state",
       "<object_state object_name='box' state_name='open'/>",
       [](World& w) { Object(w, "box", false, "open"); },
       {},
       true},
      {"object_state of a missing object, not equal",
       "object_state",
       "<object_state object_name='box' state_name='open' equal_state='false'/>",
       kNothing,
       {},
       true},
      {"items_by_name_collected, count 0, group not collected",
       "items_by_name_collected",
       "<items_by_name_collected group='fruit'/>",
       [](World& w) { Groups(w, 2); },
       {},
       false},
      {"items_by_name_collected, count 0, group collected",
       "items_by_name_collected",
       "<items_by_name_collected group='fruit'/>",
       [](World& w) { Groups(w, 3); },
       {},
       true},
      {"items_by_name_collected, count 2 reached",
       "items_by_name_collected",
       "<items_by_name_collected group='fruit' items_count='2'/>",
       [](World& w) { Groups(w, 2); },
       {},
       true},
      {"items_by_name_collected, count 3 not reached",
       "items_by_name_collected",
       "<items_by_name_collected group='fruit' items_count='3'/>",
       [](World& w) { Groups(w, 2); },
       {},
       false},
      {"items_by_name_collected, a group never enabled",
       "items_by_name_collected",
       "<items_by_name_collected group='nuts'/>",
       [](World& w) { Groups(w, 0); },
       {},
       false},
      {"group_collected without a quota",
       "group_collected",
       "<group_collected name='nuts'/>",
       [](World& w) { Groups(w, 0); },
       {},
       true},
      {"group_collected false of a group short of its quota",
       "group_collected",
       "<group_collected name='fruit' collected='false'/>",
       [](World& w) { Groups(w, 1); },
       {},
       true},
      {"item_in_task by name", "item_in_task", "<item_in_task name='key'/>", Tasks, {}, true},
      {"item_in_task by contour", "item_in_task", "<item_in_task name='vase'/>", Tasks, {}, true},
      {"item_in_task of neither list",
       "item_in_task",
       "<item_in_task name='lamp'/>",
       Tasks,
       {},
       false},
      {"item_in_inventory on a slot's top",
       "item_in_inventory",
       "<item_in_inventory name='ring'/>",
       [](World& w) {
         // The ring is added after the coin, so a search that looked only at the first item would
         // miss it.
         Inventory(w, {"coin", "ring"});
       },
       {},
       true},
      {"item_in_inventory, exist false for a missing one",
       "item_in_inventory",
       "<item_in_inventory name='key' exist='false'/>",
       [](World& w) { Inventory(w, {"coin"}); },
       {},
       true},
      {"item_in_inventory without an inventory",
       "item_in_inventory",
       "<item_in_inventory name='key' exist='false'/>",
       kNothing,
       {},
       false},
      {"hint_battery_full, full",
       "hint_battery_full",
       "",
       [](World& w) { Battery(w, 1.0f); },
       {},
       true},
      {"hint_battery_full false while charging",
       "hint_battery_full",
       "<hint_battery_full full='false'/>",
       [](World& w) { Battery(w, 0.99f); },
       {},
       true},
      {"hint_battery_full while charging",
       "hint_battery_full",
       "",
       [](World& w) { Battery(w, 0.5f); },
       {},
       false},
      {"bool parameters are true only for 'true'",
       "hint_battery_full",
       "<hint_battery_full full='True'/>",
       [](World& w) { Battery(w, 0.5f); },
       {},
       true},
      {"the first failure ends the list", "object_visible; random", "", kNothing, {0}, false, 0},
  };
}

class ScriptConditionsTest : public LevelFixture {
 protected:
  // The level's reader takes attributes in double quotes only.
  void WriteLevel(std::string xml) {
    // This changes every single quote in the text, inside values as well, so a level written
    // through here cannot contain an apostrophe. The parameter is taken by value because it is
    // edited.
    std::replace(xml.begin(), xml.end(), '\'', '"');
    // The base class must be named, since this method hides the inherited one and an unqualified
    // call would call itself again.
    LevelFixture::WriteLevel(xml);
  }

  // Builds by hand the three keys that check_conditions reads, without going through load_actions.
  // The parameters of an entry are then found in the set named by the base path, a slash and the
  // entry.
  static NamedProperties Record(const std::string& list, const std::string& base) {
    NamedProperties record("show_object");
    record.set("conditions", list);
    record.set("conditions_prop_base", base);
    record.set("property_manager_id", kScene);
    return record;
  }
};

// All the cases share one level, with the sets of case i under "root/c" and its index. Entries of
// the same name thus keep separate parameters, and a row can be added anywhere in the table.
TEST_F(ScriptConditionsTest, EachTypeOverAGeneratedLevel) {
  std::vector<Case> cases = Cases();
  std::string level = "<root>";
  for (size_t i = 0; i < cases.size(); ++i)
    level += "<c" + std::to_string(i) + ">" + cases[i].sets + "</c" + std::to_string(i) + ">";
  WriteLevel(level + "</root>");

  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // A new world for each case keeps marks, objects and batteries from leaking into the next.
    World world;
    c.setup(world);
    size_t used = 0;
    // The source replaces the shared random generator until the end of this pass. It is declared
    // after the setup, so draws made there do not use up the injected ones, and after the counter
    // it captures by reference, so it is gone before the counter is. Once the list is used up it
    // answers 0 and the counter stays.
    Kovra::ScopedSharedRandSource draws(
        [&] { return used < c.draws.size() ? c.draws[used++] : 0; });
    EXPECT_EQ(ov::check_conditions(Record(c.list, "root/c" + std::to_string(i)), world.scene.get()),
              c.holds);
    // Only the entries evaluated drew, each "random" once.
    EXPECT_EQ(used, c.drawn < 0 ? c.draws.size() : static_cast<size_t>(c.drawn));
  }
}

// A record without conditions is free to run, and one that lacks any of the three keys counts as
// such.
TEST_F(ScriptConditionsTest, MissingKeysHoldAndReadNothing) {
  WriteLevel("<root><c/></root>");
  World world;
  const NamedProperties full = Record("object_visible", "root/c");
  // The complete record has to fail first: "object_visible" without a name does not hold. That way
  // the true results below can only come from the erased key.
  EXPECT_FALSE(ov::check_conditions(full, world.scene.get()));
  for (const char* key : {"conditions", "conditions_prop_base", "property_manager_id"}) {
    NamedProperties record = full;
    record.properties().erase(key);
    EXPECT_TRUE(ov::check_conditions(record, world.scene.get())) << key;
  }
  // With no keys at all the scene is not needed, so even a null one gives true.
  EXPECT_TRUE(ov::check_conditions(NamedProperties("show_object"), nullptr));
}

TEST_F(ScriptConditionsTest, ParametersAreReadAtEachEvaluationAndDefaultsWrittenBack) {
  WriteLevel("<root><c><object_visible name='lamp'/></c></root>");
  World world;
  Object(world, "lamp", true);
  // The order matters here: the lamp satisfies the first entry, the second fails because there is
  // no key holder, and the third is therefore never reached.
  const NamedProperties record = Record("object_visible; have_marks; random", "root/c");
  EXPECT_FALSE(ov::check_conditions(record, world.scene.get()));
  // The entries were read up to the first failure, each missing attribute
  // written with its default; the one after it was not read.
  EXPECT_EQ(Value("root/c/object_visible", "visible"), "true");
  // The attribute is written although this entry fails, because its parameters are read before the
  // answer is known.
  EXPECT_EQ(Value("root/c/have_marks", "keys"), "");
  // Not even the set exists, as it would be created by reading the entry.
  EXPECT_EQ(Value("root/c/random", "percent"), "<no set>");

  // An edit in the level changes the next evaluation of the same record.
  Level()->find_properties("root/c/object_visible")->find_own("visible")->set_value("false");
  // A record with the first entry alone is needed, since "have_marks" would go on failing the
  // longer list whatever "visible" says. The attribute edited above was not in the level's text;
  // it is there to be found because the first evaluation wrote its default.
  const NamedProperties visible_only = Record("object_visible", "root/c");
  // The lamp is still visible while the level now asks for a hidden one.
  EXPECT_FALSE(ov::check_conditions(visible_only, world.scene.get()));
  Level()->find_properties("root/c/object_visible")->find_own("name")->set_value("ghost");
  // A missing object counts as not visible, so asking for a hidden "ghost" holds.
  EXPECT_TRUE(ov::check_conditions(visible_only, world.scene.get()));
}

// Several of the sets ask for the negative, such as full='false' or exist='false'. A missing
// member must fail these too: "no battery" is not the same as "battery not full". "object_visible"
// differs, since there a missing object does satisfy visible='false'.
TEST_F(ScriptConditionsTest, MissingGameGroupManagerOrBatteryFailsTheCondition) {
  WriteLevel(
      "<root><c><group_collected name='fruit' collected='false'/>"
      "<items_by_name_collected group='fruit'/><hint_battery_full full='false'/>"
      "<item_in_inventory name='x' exist='false'/><have_not_global_marks keys='m'/>"
      "<have_global_marks keys='m'/></c></root>");
  const char* const types[] = {"group_collected",   "items_by_name_collected",
                               "hint_battery_full", "item_in_inventory",
                               "have_global_marks", "have_not_global_marks"};
  // A scene in a game without members (nor global marks: it is no Orlen
  // Vale game), and a scene in no game at all.
  World world;
  // This scene is not added to a game, so the conditions that ask the game have nothing to turn
  // to.
  auto lone_scene = std::make_shared<ov::OrlenValeScene>("room");
  for (const char* type : types) {
    SCOPED_TRACE(type);
    const NamedProperties record = Record(type, "root/c");
    // The three calls take away more each time: first the members of the game, then the game, then
    // the scene itself. The answer has to be false at each step, without a crash.
    EXPECT_FALSE(ov::check_conditions(record, world.scene.get()));
    EXPECT_FALSE(ov::check_conditions(record, lone_scene.get()));
    EXPECT_FALSE(ov::check_conditions(record, nullptr));
  }
  // Known types fail without a scene; unknown ones still hold.
  EXPECT_TRUE(ov::check_conditions(Record("flying", "root/c"), nullptr));
}

}  // namespace
