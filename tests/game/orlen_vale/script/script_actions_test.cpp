// The script actions: splitting lists, records loaded from a level with
// their defaults (and the defaults written back into the level), delays,
// the runner's conditions and the bounded nesting of stored lists.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/orlen_vale/scene/scene_test_support.h"
#include "halvo/Log.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/utils/NumberSuffix.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "platform/fs.h"
#include "script_actions_test_support.h"
#include "support/TempDir.h"

namespace {

namespace ov = halvo::orlen_vale;
using halvo::mobrin_game::NamedProperties;
using script_actions_test::LevelFixture;
using Records = std::vector<NamedProperties>;
using Texts = std::vector<std::string>;

// A separator closes the element before it, so what follows the last separator counts only if it
// holds more than blanks: "a;" and "a; " give one element, and "; ;" gives two empty ones. Text
// without a separator is one element even when it is all blanks, while the empty text gives none.
TEST(SplitList, KeepsEmptyElementsBetweenSeparatorsAndTrims) {
  const struct {
    const char* text;
    Texts elements;
  } cases[] = {
      {"a; b", {"a", "b"}},
      {"a;;b", {"a", "", "b"}},
      {"a;", {"a"}},
      {"a", {"a"}},
      {"", {}},
      {"  a  ;\t b \n", {"a", "b"}},
      {";", {""}},
      {"; ;", {"", ""}},
      {"a; ", {"a"}},
      {"   ", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ov::split_list(c.text), c.elements);
  }
}

// A suffix is an underscore followed by at least one digit at the very end of the name.
// "show_object2" lacks the underscore and "show_object_" lacks the digit, so both stay whole,
// while "_5" is all suffix and leaves an empty name.
TEST(SplitList, EntryNamesLoseOnlyAnUnderscoreAndDigits) {
  const std::map<std::string, std::string> cases = {{"show_object_2", "show_object"},
                                                    {"show_object_12", "show_object"},
                                                    {"show_object2", "show_object2"},
                                                    {"show_object_", "show_object_"},
                                                    {"_5", ""},
                                                    {"show_object", "show_object"}};
  for (const auto& [entry, type] : cases) {
    // strip_number_suffix edits its argument in place and the map's keys are const, so it works on
    // a copy.
    std::string name = entry;
    halvo::mobrin_game::strip_number_suffix(name);
    EXPECT_EQ(name, type) << entry;
  }
}

class ScriptActionsTest : public LevelFixture {
 protected:
  // The path is the set under which the entries' own sets are looked up: with the default path,
  // entry "show_object_2" reads "root/door/show_object_2". kScene selects the level's property
  // manager and comes back in the records as "property_manager_id".
  Records Load(const std::string& list, const std::string& path = "root/door") {
    Records records;
    ov::load_actions(list, path, kScene, records);
    return records;
  }
};

// Both entries become records named "show_object", but each reads the set named by its whole
// entry, suffix included. The two sets give different attributes, so a value taken from the wrong
// one, or a default missing where an attribute is absent, would show.
TEST_F(ScriptActionsTest, EntriesOfOneTypeReadTheirOwnSetsAndConditions) {
  WriteLevel(
      "<root><door>"
      "<show_object name=\"a\" show_time=\"0.5\"><conditions conditions=\"have_marks\"/>"
      "</show_object>"
      "<show_object_2 name=\"b\" action_delay=\"2\"><conditions conditions=\"random; x\"/>"
      "</show_object_2>"
      "</door></root>");
  const Records records = Load("show_object; show_object_2");
  ASSERT_EQ(records.size(), 2u);
  // Numbers are kept as text with two decimals, so "0.5" becomes "0.50". The whole map is
  // compared, which makes an extra key fail the test as well as a missing one.
  const NamedProperties::Map first = {{"name", "a"},
                                      {"show_time", "0.50"},
                                      {"action_delay", "0.00"},
                                      {"conditions", "have_marks"},
                                      {"conditions_prop_base", "root/door/show_object/conditions"},
                                      {"property_manager_id", "room"}};
  // The condition list is stored as it stands, even with an entry "x" that is no condition type.
  // The base path keeps the "_2", because the parameters of the conditions are read from the level
  // only when the record is tested, and they must come from this entry's set.
  const NamedProperties::Map second = {
      {"name", "b"},
      {"show_time", "0.00"},
      {"action_delay", "2.00"},
      {"conditions", "random; x"},
      {"conditions_prop_base", "root/door/show_object_2/conditions"},
      {"property_manager_id", "room"}};
  EXPECT_EQ(records[0].name(), "show_object");
  EXPECT_EQ(records[0].properties(), first);
  EXPECT_EQ(records[1].name(), "show_object");
  EXPECT_EQ(records[1].properties(), second);
}

TEST_F(ScriptActionsTest, AnEmptySetGivesTheDefaultsAndIsFilledWithThem) {
  WriteLevel("<root><door actions=\"show_object\"/></root>");
  // The count is taken before loading, because loading itself adds sets to the level.
  const size_t sets_before = SetCount();
  const Records records = Load("show_object");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name(), "show_object");
  const NamedProperties::Map expected = {
      {"name", ""},
      {"show_time", "0.00"},
      {"action_delay", "0.00"},
      {"conditions", ""},
      {"conditions_prop_base", "root/door/show_object/conditions"},
      {"property_manager_id", "room"}};
  EXPECT_EQ(records[0].properties(), expected);
  // The entry's set and its conditions set now exist with every attribute,
  // so a level saved from the property window shows them.
  EXPECT_EQ(SetCount(), sets_before + 2);
  EXPECT_EQ(Value("root/door/show_object", "name"), "");
  EXPECT_NE(Value("root/door/show_object", "show_time"), "<none>");
  EXPECT_NE(Value("root/door/show_object", "action_delay"), "<none>");
  EXPECT_EQ(Value("root/door/show_object/conditions", "conditions"), "");
  // Loading again finds them and adds nothing.
  EXPECT_EQ(Load("show_object")[0], records[0]);
  // The count stays where the first load left it, so a second load must find the two sets rather
  // than create them again.
  EXPECT_EQ(SetCount(), sets_before + 2);
}

// The level is empty, so whatever a record holds beyond the shared keys comes from the schema. A
// type the schema does not know still gives a record, one with the shared keys alone.
TEST_F(ScriptActionsTest, UnsetParametersTakeTheSchemaDefaults) {
  WriteLevel("<root/>");
  const struct {
    const char* type;
    NamedProperties::Map parameters;
  } cases[] = {
      {"drop_object",
       {{"name", ""},
        {"position", "512; 384"},
        {"time", "1.00"},
        {"x_ra", "0.00"},
        {"x_rb", "0.00"},
        {"y_ra", "0.00"},
        {"y_rb", "0.00"}}},
      {"hide_object", {{"name", ""}, {"hide_time", "0.00"}, {"remove_on_hide", "false"}}},
      {"charge_hint", {{"percent", "1.00"}}},
      {"task_list_size", {{"size", "4"}}},
      {"show_inventory", {{"time", "3.00"}}},
      {"set_object_cursor", {{"name", ""}, {"cursor", "normal"}}},
      {"item_by_name_change_group", {{"items", ""}, {"group_name", "new_group"}}},
      {"enable_sound_group", {{"name", ""}, {"enable", "true"}}},
      {"set_sound_group_volume", {{"name", ""}, {"volume", "1.00"}, {"time", "0.00"}}},
      {"add_particles",
       {{"obj_name", ""},
        {"particles_name", ""},
        {"image_id", ""},
        {"psi", ""},
        {"offset", "0; 0"}}},
      {"change_scene", {{"name", ""}, {"start_new", "false"}}},
      {"zoom_object", {{"object", ""}}},
      {"scenario_complete", {}},
      // Not a type of the schema: no parameters at all.
      {"hide_object_x", {}},
      {"show_interface", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Each type loads below a path of its own, so the sets written back for one case are not found
    // by another.
    const Records records = Load(c.type, std::string("root/") + c.type);
    ASSERT_EQ(records.size(), 1u);
    NamedProperties::Map parameters = records[0].properties();
    // erase returns 1 only for a key that was present. The loop therefore checks the four shared
    // keys and at the same time leaves just the type's own parameters for the comparison below.
    for (const char* key :
         {"action_delay", "conditions", "conditions_prop_base", "property_manager_id"})
      EXPECT_EQ(parameters.erase(key), 1u) << key;
    EXPECT_EQ(parameters, c.parameters);
  }
  // The table above lists only some of the types. This count fails as soon as a type is added to
  // the schema or taken out of it.
  EXPECT_EQ(ov::action_schema().size(), 49u);
}

// Values are parsed by the kind of the parameter and written again in one form, so the record can
// differ from the level's text. Points accept a semicolon or a comma and lose their blanks: " 7
// ;-3" becomes "7; -3" and "5,6" becomes "5; 6".
TEST_F(ScriptActionsTest, ValuesAreReadInTheirKindsTextForms) {
  WriteLevel(
      "<root><door>"
      "<take_object name=\"key\" instantly=\"True\"/>"
      "<take_object_2 instantly=\"1\"/>"
      "<take_object_3 instantly=\"true\"/>"
      "<drop_object position=\" 7 ;-3\" time=\"abc\" x_ra=\"1.006\"/>"
      "<add_particles offset=\"5,6\"/>"
      "<task_list_size size=\"12\"/>"
      "</door></root>");
  const Records records =
      Load("take_object; take_object_2; take_object_3; drop_object; add_particles; task_list_size");
  ASSERT_EQ(records.size(), 6u);
  std::string value;
  // The value is reset before each read. Otherwise a key missing from the record would leave the
  // previous answer in place and a check could pass on it.
  const auto get = [&](size_t index, const char* key) {
    value = "<missing>";
    records[index].get_string(key, value);
    return value;
  };
  EXPECT_EQ(get(0, "name"), "key");
  // Only the exact text "true" is true; "True" and "1" both read as false.
  EXPECT_EQ(get(0, "instantly"), "false");
  EXPECT_EQ(get(1, "instantly"), "false");
  EXPECT_EQ(get(2, "instantly"), "true");
  EXPECT_EQ(get(3, "position"), "7; -3");
  // Text that is no number reads as zero. It does not fall back to the schema default, which is
  // "1.00" for this parameter.
  EXPECT_EQ(get(3, "time"), "0.00");
  // The third decimal is rounded, not cut: 1.006 becomes "1.01".
  EXPECT_EQ(get(3, "x_ra"), "1.01");
  EXPECT_EQ(get(4, "offset"), "5; 6");
  EXPECT_EQ(get(5, "size"), "12");
}

// An empty element still takes its place in the list, so "set_mark;;set_mark_1" gives three
// records and the middle one has no name. Its base path shows the empty name as two slashes in a
// row.
TEST_F(ScriptActionsTest, EmptyEntriesGiveNamelessRecordsAndAReloadReplacesTheList) {
  WriteLevel("<root/>");
  Records records = Load("set_mark;;set_mark_1");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].name(), "");
  std::string base;
  EXPECT_TRUE(records[1].get_string("conditions_prop_base", base));
  EXPECT_EQ(base, "root/door//conditions");
  EXPECT_EQ(records[2].name(), "set_mark");

  // The vector still holds three records here. A load that appended would leave four.
  ov::load_actions("play_sound", "root/door", kScene, records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name(), "play_sound");

  // load_actions also fills a std::list. The record "old" must be gone afterwards, and the result
  // must equal what the vector receives for the same text.
  std::list<NamedProperties> linked = {NamedProperties("old")};
  ov::load_actions("set_mark;;set_mark_1", "root/door", kScene, linked);
  EXPECT_EQ(Records(linked.begin(), linked.end()), Load("set_mark;;set_mark_1"));
}

// The defaults do not depend on a level being there: the position comes from the schema text "512;
// 384", which get_point turns back into numbers.
TEST_F(ScriptActionsTest, WithoutALevelEveryValueIsItsDefault) {
  // No manager is registered under "room": the holders are unbound.
  const Records records = Load("drop_object");
  ASSERT_EQ(records.size(), 1u);
  halvo::math::Point2<int> position;
  ASSERT_TRUE(records[0].get_point("position", position));
  EXPECT_EQ(position, (halvo::math::Point2<int>{512, 384}));
}

// A scene in a game whose dispatcher notes every custom action; the scene
// itself runs "execute" records and its key holder carries out "set_mark".
class ScriptRunnerTest : public ScriptActionsTest {
 protected:
  ScriptRunnerTest() { world.ListenToCustomActions(); }

  // As a member of the derived fixture, the world is built after the level environment and
  // destroyed before it.
  scene_test::World world;
};

// The runner goes by the rounded text of the delay: 0.004 is stored as "0.00" and runs now, while
// 0.006 is stored as "0.01" and waits. A negative delay is not zero, so it is queued too instead
// of running at once.
TEST_F(ScriptRunnerTest, DelaysOfZeroRunNowAndAnyOtherIsQueued) {
  WriteLevel(
      "<root><door>"
      "<play_sound name=\"now\" action_delay=\"0.004\"/>"
      "<play_sound_2 name=\"later\" action_delay=\"0.006\"/>"
      "<play_sound_3 name=\"before\" action_delay=\"-1\"/>"
      "</door></root>");
  const Records records = Load("play_sound; play_sound_2; play_sound_3");
  std::string delay;
  ASSERT_TRUE(records[0].get_string("action_delay", delay));
  EXPECT_EQ(delay, "0.00");
  ASSERT_TRUE(records[1].get_string("action_delay", delay));
  EXPECT_EQ(delay, "0.01");

  EXPECT_TRUE(ov::run_actions(records, world.scene.get()));
  // The dispatcher notes the type without the suffix, so the three records would look alike here.
  // The single entry shows that only one has run; the queue below tells which two are waiting.
  EXPECT_EQ(world.fired, Texts{"play_sound"});
  const auto& queued = world.scene->delayed_actions();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued.front().action, records[1]);
  // The queued delay is the rounded 0.01, not the 0.006 written in the level.
  EXPECT_FLOAT_EQ(queued.front().delay, 0.01f);
  EXPECT_EQ(queued.back().action, records[2]);
  // The negative delay fires at the next update, the other one later.
  world.scene->update(0.001f);
  EXPECT_EQ(world.fired, (Texts{"play_sound", "play_sound"}));
  EXPECT_EQ(queued.size(), 1u);

  // A record made in code without "action_delay" runs at once.
  EXPECT_TRUE(ov::run_actions(Records{NamedProperties("hide_all_zoomed")}, world.scene.get()));
  EXPECT_EQ(world.fired.back(), "hide_all_zoomed");
}

// run_actions returns true if at least one record passed its conditions, and a record that fails
// does not stop those after it.
TEST_F(ScriptRunnerTest, OnlyRecordsWhoseConditionsHoldRun) {
  // The scene has no key holder: "have_marks" fails.
  WriteLevel(
      "<root><door>"
      "<set_mark><conditions conditions=\"have_marks\"/></set_mark>"
      "<show_object_2 action_delay=\"1\"><conditions conditions=\"have_marks\"/></show_object_2>"
      "</door></root>");
  const Records failing = Load("set_mark; show_object_2");
  EXPECT_FALSE(ov::run_actions(failing, world.scene.get()));
  EXPECT_TRUE(world.fired.empty());
  // Conditions are tested before a record is queued, so a failing record with a delay leaves
  // nothing behind to fire later.
  EXPECT_TRUE(world.scene->delayed_actions().empty());

  const Records mixed = Load("set_mark; play_sound");
  // The failing record comes first, so the sound is heard only if the runner goes on past it.
  Records first_fails = {failing[0], mixed[1]};
  EXPECT_TRUE(ov::run_actions(first_fails, world.scene.get()));
  EXPECT_EQ(world.fired, Texts{"play_sound"});

  const std::list<NamedProperties> linked(first_fails.begin(), first_fails.end());
  EXPECT_TRUE(ov::run_actions(linked, world.scene.get()));
  // Without a scene nothing runs and the answer is false. The list of fired actions below
  // accordingly holds one sound from each of the two earlier runs and no third.
  EXPECT_FALSE(ov::run_actions(first_fails, nullptr));
  EXPECT_EQ(world.fired, (Texts{"play_sound", "play_sound"}));
}

TEST_F(ScriptRunnerTest, ARecordSeesTheMarkAnEarlierRecordOfTheListSet) {
  // The key holder carries out "set_mark" and answers "have_marks"; without one, the mark would
  // not be set and both conditions would fail whatever the order.
  world.scene->add_object(std::make_shared<ov::KeyHolderSceneObject>());
  ASSERT_NE(world.scene->key_holder(), nullptr);
  WriteLevel(
      "<root><door>"
      "<set_mark name=\"open\"/>"
      "<play_sound><conditions conditions=\"have_marks\"><have_marks keys=\"open\"/>"
      "</conditions></play_sound>"
      "<play_sound_2 action_delay=\"0.5\"><conditions conditions=\"have_not_marks\">"
      "<have_not_marks keys=\"open\"/></conditions></play_sound_2>"
      "</door></root>");
  // "play_sound" stands twice and both records read the same set. Their conditions are identical,
  // so only the mark set between them can make one fail and the other run.
  const Records records = Load("play_sound; set_mark; play_sound; play_sound_2");
  EXPECT_TRUE(ov::run_actions(records, world.scene.get()));
  // The first play_sound ran before the mark was set; the delayed one's
  // conditions were tested when it was reached, after the mark.
  EXPECT_EQ(world.fired, (Texts{"set_mark", "play_sound"}));
  EXPECT_TRUE(world.scene->delayed_actions().empty());
}

// The stored list "loop" plays a sound and then executes "loop" again, so only the bound on
// nesting ends it.
TEST_F(ScriptRunnerTest, AStoredListThatRunsItselfEndsAtTheNestingBound) {
  WriteLevel(
      "<root><scenes><room><stored_actions><loop actions=\"play_sound; execute\">"
      "<execute name=\"loop\"/></loop></stored_actions></room></scenes></root>");
  // The refusal is logged (to the log file beside the program).
  test_support::TempDir log_dir;
  // The log file and its settings take their names from the module path, here "prog.log" and
  // "prog.log.ini". Path and settings must both be in place before the logging is reset, so that
  // the next message is written with them.
  platform::fs::set_module_path_for_tests(log_dir.file("prog"));
  log_dir.write("prog.log.ini", "[!] * [*] *\n");
  halvo::detail::reset_logging_for_tests();
  // The answer is that of the outermost list, whose own records ran. The refusal deep inside does
  // not turn it into false.
  EXPECT_TRUE(ov::execute_stored_actions(*world.scene, "loop"));
  // The text must be flushed to the file before the file is read back.
  halvo::default_log_stream()->flush();
  const std::string log = log_dir.read("prog.log");
  // The module path is put back and the logging reset again, so that later tests do not write into
  // this temporary folder.
  platform::fs::set_module_path_for_tests("");
  halvo::detail::reset_logging_for_tests();
  halvo::set_log_limit(7, -2147483647);
  EXPECT_NE(
      log.find("stored list \"loop\" not run, 32 stored lists already run inside one another"),
      std::string::npos)
      << log;
  // Each of the nested runs played its sound and asked for one more run; the
  // run beyond the bound was refused.
  size_t sounds = 0;
  size_t executes = 0;
  // The conditional picks which counter to raise. Whatever is not "execute" counts as a sound,
  // which holds because the stored list has only these two entries.
  for (const std::string& name : world.fired) (name == "execute" ? executes : sounds) += 1;
  EXPECT_EQ(sounds, static_cast<size_t>(ov::max_execute_depth));
  // The execute of the deepest run is dispatched as well, and only the list it asks for is
  // refused. With a bound of 32 that makes 32 sounds and 32 executes.
  EXPECT_EQ(executes, static_cast<size_t>(ov::max_execute_depth));
  // The bound is on the depth, not on the count: the next run goes as deep.
  world.fired.clear();
  // The depth has to return to zero when the first call unwinds. If some of it were left over,
  // this call would stop earlier and fire fewer actions.
  EXPECT_TRUE(ov::execute_stored_actions(*world.scene, "loop"));
  EXPECT_EQ(world.fired.size(), 2u * ov::max_execute_depth);
  // An unknown stored list runs nothing.
  EXPECT_FALSE(ov::execute_stored_actions(*world.scene, "none"));
}

TEST_F(ScriptRunnerTest, AStoredListThatRunsItselfTwiceEndsAtTheCountBound) {
  // Each run asks for two more: bounded by depth alone, this would be 2^32
  // runs.
  WriteLevel(
      "<root><scenes><room><stored_actions><loop actions=\"execute; execute_2\">"
      "<execute name=\"loop\"/><execute_2 name=\"loop\"/></loop></stored_actions>"
      "</room></scenes></root>");
  // With a bound of N runs, counting the outermost, 2N executes are dispatched. N - 1 of them
  // start a run and the other N + 1 are refused. Refused executes still count as fired, which
  // gives the total below.
  EXPECT_TRUE(ov::execute_stored_actions(*world.scene, "loop"));
  // Every stored list run dispatched its two records; the runs beyond the
  // bound were refused.
  EXPECT_EQ(world.fired.size(), 2u * ov::max_executes_per_call);
  // The count starts again with the next outermost call.
  world.fired.clear();
  // A count carried over from the first call would refuse these runs and leave far fewer actions
  // than before.
  EXPECT_TRUE(ov::execute_stored_actions(*world.scene, "loop"));
  EXPECT_EQ(world.fired.size(), 2u * ov::max_executes_per_call);
}

}  // namespace
