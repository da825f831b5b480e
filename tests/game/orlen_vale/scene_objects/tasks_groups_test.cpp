// Scene marks, item groups and the completion condition: what scripts set
// and ask, when a group counts as collected and runs its stored actions,
// when the scene completes, and their records byte by byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "halvo/orlen_vale/scene_objects/CompleteConditionSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"
#include "halvo/orlen_vale/script/ScriptConditions.h"
#include "tasks_items_test_support.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace tasks_groups_test {

namespace {

using namespace tasks_items_test;
using Names = std::vector<std::string>;

// ---- Marks ---------------------------------------------------------------------------

class MarksTest : public TasksFixture {
 protected:
  // Joins the two paths by hand: for have_marks the record's base "root/c" plus the condition's
  // name gives root/c/have_marks, and its "keys" value is the list to check. The value is written
  // before check_conditions runs, and both places must spell the path alike or the condition would
  // find no list.
  bool Holds(const char* condition, const char* keys) {
    NamedProperties record("show_object");
    record.set("conditions", condition);
    record.set("conditions_prop_base", "root/c");
    record.set("property_manager_id", kScene);
    SetLevelValue("root/c/" + std::string(condition), "keys", keys);
    return ov::check_conditions(record, world->scene.get());
  }
};

// A script sets one mark per action and takes its name as it stands, while a condition cuts its
// key list at ';'. So the single mark "a; b" exists, yet have_marks with the keys "a; b" looks for
// a and b and finds neither.
TEST_F(MarksTest, AMarkIsTheWholeTextAndAnEmptyListHolds) {
  WriteScene("<objects/>");
  Start();
  auto holder = Add(std::make_shared<ov::KeyHolderSceneObject>());
  Script("set_mark", {{"name", "a; b"}});
  // A set_mark without a name must leave no mark behind; an empty one would raise the count in the
  // record below from 1 to 2.
  Script("set_mark", {});
  Script("reset_mark", {{"name", "never"}});
  EXPECT_TRUE(holder->has_mark("a; b"));
  EXPECT_FALSE(holder->has_mark("a"));
  // Reading the holder's own bytes back into it must not double the mark, so the next check still
  // finds a count of 1.
  EXPECT_EQ(Read(Written(*holder), *holder), true);
  EXPECT_EQ(Written(*holder), Bytes{}.i32(0).i32(1).str("a; b").bytes);

  EXPECT_FALSE(Holds("have_marks", "a; b")) << "two marks a and b, neither set";
  EXPECT_TRUE(Holds("have_marks", ""));
  EXPECT_TRUE(Holds("have_not_marks", ""));
  EXPECT_TRUE(Holds("have_not_marks", "a; b"));
  // One set mark out of the listed two is enough to fail have_not_marks, and resetting it makes
  // the same list hold again.
  Script("set_mark", {{"name", "a"}});
  EXPECT_FALSE(Holds("have_not_marks", "a; b"));
  Script("reset_mark", {{"name", "a"}});
  EXPECT_TRUE(Holds("have_not_marks", "a; b"));
}

TEST(MarksRecord, SurvivesSaveAndLoadAndReadsDuplicatesAsOne) {
  ov::KeyHolderSceneObject holder;
  holder.set_mark("lamp_lit");
  holder.set_mark("drawer");
  // Marks are written in sorted order, not in the order they were set: "lamp_lit" was set first,
  // but "drawer" leads the record. The golden bytes depend on that order.
  const std::string golden = Bytes{}.i32(0).i32(2).str("drawer").str("lamp_lit").bytes;
  EXPECT_EQ(Written(holder), golden);
  ov::KeyHolderSceneObject loaded;
  ASSERT_TRUE(Read(golden, loaded));
  EXPECT_TRUE(loaded.has_mark("lamp_lit"));
  EXPECT_TRUE(loaded.has_mark("drawer"));

  ov::KeyHolderSceneObject twice;
  ASSERT_TRUE(Read(Bytes{}.i32(0).i32(2).str("x").str("x").bytes, twice));
  EXPECT_EQ(Written(twice), Bytes{}.i32(0).i32(1).str("x").bytes);
  // The count promises 2147483647 marks and one text follows. The read has to fail, and even the
  // well-formed "x" must not remain in the holder.
  ov::KeyHolderSceneObject huge;
  EXPECT_FALSE(Read(Bytes{}.i32(0).i32(0x7FFFFFFF).str("x").bytes, huge));
  EXPECT_FALSE(huge.has_mark("x"));
}

// ---- Groups --------------------------------------------------------------------------

// Items "fruit_1..N" of the group "fruit"; its stored on-complete actions
// set the mark "fruit_done" (noted as "custom_action set_mark").
class GroupsTest : public TasksFixture {
 protected:
  // Writes the level, so it has to run before Populate starts the world. The quota is raw
  // attribute text for the <fruit> entry; empty text leaves the group without a quota. With zero
  // items the scene holds just the extra objects.
  void Level(int items, const std::string& quota, const std::string& extra_objects = "") {
    std::string objects;
    for (int i = 1; i <= items; ++i)
      objects += "<fruit_" + std::to_string(i) + " object_type='item_by_name' group='fruit'/>";
    WriteScene("<objects>" + objects + extra_objects +
               "</objects><collect_in_groups><by_name><fruit " + quota +
               "/></by_name></collect_in_groups>"
               "<stored_actions><on_group_complete><fruit actions='set_mark'>"
               "<set_mark name='fruit_done'/></fruit></on_group_complete></stored_actions>");
  }
  // Adds the manager after the items and gives it one update, after which it must be initialised.
  // The ASSERT leaves only this helper on failure, so the calling test still goes on.
  void Populate(int items) {
    Start();
    keys = Add(std::make_shared<ov::KeyHolderSceneObject>());
    for (int i = 1; i <= items; ++i)
      fruit.push_back(
          Add(std::make_shared<ov::ItemByNameSceneObject>("fruit_" + std::to_string(i), 1)));
    groups = Add(std::make_shared<ov::ItemsByNameGroupManagerSceneObject>());
    Step();
    ASSERT_TRUE(groups->initialised());
  }
  // The take as the task list reports it; the item then leaves the scene.
  void Take(size_t index) {
    // The take is announced while the item is still in the scene, then the item is removed. The
    // fruit vector keeps its own pointer, so the object outlives the removal.
    Announce("take_object_by_name", fruit[index]);
    world->scene->remove_object(fruit[index].get());
  }

  std::shared_ptr<ov::KeyHolderSceneObject> keys;
  // Index i holds "fruit_" followed by i + 1, so Take(0) takes fruit_1.
  std::vector<std::shared_ptr<ov::ItemByNameSceneObject>> fruit;
  std::shared_ptr<ov::ItemsByNameGroupManagerSceneObject> groups;
};

// With a quota of 3 out of 5, two takes leave the group open and the third closes it and sets the
// mark. The last two takes still raise the collected count to 5, but the count of set_mark actions
// stays at 1.
TEST_F(GroupsTest, AQuotaIsCollectedAtItsTakeAndRunsTheStoredActionsOnce) {
  Level(5, "need_objects='3'");
  Populate(5);
  EXPECT_EQ(groups->needed_count("fruit"), 3);
  EXPECT_TRUE(groups->has_needed_count("fruit"));
  EXPECT_FALSE(groups->has_needed_count("nuts"));
  ASSERT_NE(groups->group_actions("fruit"), nullptr);
  Take(0);
  Take(1);
  EXPECT_FALSE(groups->group_collected("fruit"));
  EXPECT_EQ(Count("custom_action set_mark"), 0u);
  Take(2);
  EXPECT_TRUE(groups->group_collected("fruit"));
  EXPECT_TRUE(keys->has_mark("fruit_done"));
  Take(3);
  Take(4);
  EXPECT_EQ(groups->collected_count("fruit"), 5);
  EXPECT_EQ(Count("custom_action set_mark"), 1u);
  EXPECT_FALSE(groups->is_group_enabled("fruit")) << "never enabled, still counted";
}

// An empty quota means the whole group, here 3. The count must come out the same after a save,
// although the taken item is no longer in the scene to be counted.
TEST_F(GroupsTest, WithoutAQuotaOnlyTheWholeGroupAlsoAcrossASave) {
  Level(3, "");
  Populate(3);
  EXPECT_EQ(groups->needed_count("fruit"), 3);
  Script("enable_group", {{"name", "fruit"}});
  EXPECT_TRUE(groups->is_group_enabled("fruit"));
  Take(0);
  const std::string record = Written(*groups);
  // After the leading 0 come the enabled groups (one, "fruit"), then the collected counts as pairs
  // of name and number (one pair, "fruit" and 1), then a final 0.
  EXPECT_EQ(record, Bytes{}.i32(0).i32(1).str("fruit").i32(1).str("fruit").i32(1).i32(0).bytes);

  // The old manager leaves first, so that a single manager hears the later takes. The new one
  // reads its record before it joins the scene, because its first update needs the saved count to
  // reach 2 + 1 = 3.
  world->scene->remove_object(groups.get());
  groups = std::make_shared<ov::ItemsByNameGroupManagerSceneObject>();
  ASSERT_TRUE(Read(record, *groups));
  Add(groups);
  Step();
  EXPECT_EQ(groups->needed_count("fruit"), 3) << "two left in the scene + one taken";
  EXPECT_TRUE(groups->is_group_enabled("fruit"));
  Take(1);
  EXPECT_FALSE(groups->group_collected("fruit"));
  Take(2);
  EXPECT_TRUE(groups->group_collected("fruit"));
  // The notes span both managers, so this also shows that loading the half-collected group did not
  // run its actions early.
  EXPECT_EQ(Count("custom_action set_mark"), 1u);
}

TEST_F(GroupsTest, CollectWholeGroupOverridesTheQuota) {
  // The switch is loaded before the groups are built. With it on, the quota of 2 is passed over
  // and all 4 items are needed.
  LoadDebug(false, true);
  Level(4, "need_objects='2'");
  Populate(4);
  EXPECT_EQ(groups->needed_count("fruit"), 4);
}

TEST_F(GroupsTest, AMoveRebuildsOnlyWhenAnItemWasFound) {
  Level(2, "need_objects='2'");
  Populate(2);
  // Without a live updater the quota edit waits for a rebuild.
  SetLevelValue("root/scenes/room/collect_in_groups/by_name/fruit", "need_objects", "0");
  // The first list names no item of the scene and the second gives no group_name, so neither moves
  // anything and fruit_1 keeps the level's group.
  Script("item_by_name_change_group", {{"items", "ghost; shadow"}, {"group_name", "nuts"}});
  Script("item_by_name_change_group", {{"items", "fruit_1"}});
  EXPECT_EQ(groups->needed_count("fruit"), 2) << "nothing changed, nothing rebuilt";
  EXPECT_FALSE(fruit[0]->group_changed());

  // The unknown "ghost" is skipped and does not stop fruit_2 from moving. The rebuild then reads
  // the edited quota 0 as no quota, so "fruit" needs its one remaining item and "nuts" its one new
  // one. With the old quota "fruit" would still need 2.
  Script("item_by_name_change_group", {{"items", "ghost; fruit_2"}, {"group_name", "nuts"}});
  EXPECT_EQ(fruit[1]->group(), "nuts");
  EXPECT_EQ(groups->needed_count("fruit"), 1) << "rebuilt: the whole of what is left";
  EXPECT_EQ(groups->needed_count("nuts"), 1);
}

// Two setups each raise a box: the multi item "apple" sits in "fruit", which has a quota, and its
// copy a1 belongs to the enabled group "hidden". The copy a2 names no group and raises none.
TEST_F(GroupsTest, DesignModeWarnsAboutMultiItemGroups) {
  LoadDebug(true, false);
  Level(0, "need_objects='2'",
        "<a1 object_type='item_by_name' group='hidden'/><a2 object_type='item_by_name'/>"
        "<apple object_type='item_by_name' group='fruit'/>");
  Start();
  auto a1 = Add(std::make_shared<ov::ItemByNameSceneObject>("a1", 1));
  auto a2 = Add(std::make_shared<ov::ItemByNameSceneObject>("a2", 1));
  auto multi = std::make_shared<ov::MultiItemByNameSceneObject>("apple");
  multi->add_item(a1);
  multi->add_item(a2);
  Add(multi);
  groups = Add(std::make_shared<ov::ItemsByNameGroupManagerSceneObject>());
  // The group is enabled before the update, so that the one Step below can report both the quota
  // and the nested copy.
  Script("enable_group", {{"name", "hidden"}});
  Step();
  const auto boxes = platform::headless_message_boxes();
  // An ASSERT, because the checks below index the first two boxes. Their order is fixed too: the
  // quota warning comes before the nested one.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_EQ(
      boxes[0].text,
      "Multi item group must be whole collected.\nMulti item name - apple\nGroup name - fruit");
  EXPECT_EQ(boxes[1].caption, "Warning");
  EXPECT_EQ(boxes[1].text,
            "Nested multi item object group can't be enabled.\nNested Object name - a1"
            "\nNested Object group - hidden\nOwner multi item name - apple");
  EXPECT_EQ(boxes[0].type, platform::win::MB_OK | platform::win::MB_ICONINFORMATION);
}

// The record lists "g;h" twice and counts "g" as 1 and then as 4. Reading leaves one enabled name
// and the later number, and writing gives the shorter record without the repeats.
TEST(GroupsRecord, BadCountsFailAndDuplicatesReadAsTheLast) {
  ov::ItemsByNameGroupManagerSceneObject groups;
  ASSERT_TRUE(Read(Bytes{}
                       .i32(0)
                       .i32(2)
                       .str("g;h")
                       .str("g;h")
                       .i32(2)
                       .str("g")
                       .i32(1)
                       .str("g")
                       .i32(4)
                       .i32(0)
                       .bytes,
                   groups));
  EXPECT_TRUE(groups.is_group_enabled("g;h")) << "one name holding ';'";
  EXPECT_FALSE(groups.is_group_enabled("g"));
  EXPECT_EQ(groups.collected_count("g"), 4);
  EXPECT_EQ(Written(groups), Bytes{}.i32(0).i32(1).str("g;h").i32(1).str("g").i32(4).i32(0).bytes);
  // Puts the bad number where the count of collected pairs belongs. A -2 fails here as well, since
  // a text and not a real count follows it.
  for (const int32_t count : {0x7FFFFFFF, -2, -7}) {
    SCOPED_TRACE(count);
    ov::ItemsByNameGroupManagerSceneObject bad;
    EXPECT_FALSE(Read(Bytes{}.i32(0).i32(0).i32(count).str("g").i32(1).i32(0).bytes, bad));
  }
}

// ---- Completion ----------------------------------------------------------------------

// Awaits "list_a" and "list_b"; the stored actions of "list_b" set a mark.
class CompletionTest : public TasksFixture {
 protected:
  // The level is written before the world starts, and scene_complete is noted from the start so
  // that Count can tell how often it was sent.
  void SetUp() override {
    WriteScene(
        "<objects/><stored_actions><list_b actions='set_mark'><set_mark name='b_done'/>"
        "</list_b></stored_actions>");
    Start({"scene_complete"});
  }
  // The awaited names are added before the condition joins the scene. An empty list is allowed and
  // means that nothing holds the scene back.
  std::shared_ptr<ov::CompleteConditionSceneObject> Condition(Names awaited) {
    auto condition = std::make_shared<ov::CompleteConditionSceneObject>();
    for (auto& name : awaited) condition->add_awaited_action(name);
    return Add(condition);
  }
  // The report carries no parameter; the action's name alone says which list is done.
  void Arrive(const char* name) {
    world->actions().dispatch(logic::BaseAction(halvo::mobrin_game::ActionName(name)));
  }
};

TEST_F(CompletionTest, NothingAwaitedCompletesOnTheFirstUpdateOnce) {
  auto condition = Condition({});
  Step();
  EXPECT_TRUE(condition->completed());
  Step(3);
  EXPECT_EQ(Count("scene_complete"), 1u);
}

// An arrival is handled in one update and completion waits for a later one. Here list_b arrives
// twice and its actions run once; list_a arrives after that, the next update only handles it, and
// the one after sends scene_complete.
TEST_F(CompletionTest, TheLastStoredActionsRunOneUpdateBeforeSceneComplete) {
  auto condition = Condition({"list_a", "list_b"});
  Step();
  Arrive("list_b");
  Arrive("list_b");
  Step();
  EXPECT_EQ(notes, (Names{"custom_action set_mark"})) << "a second report runs nothing";
  Step();
  EXPECT_EQ(Count("scene_complete"), 0u) << "list_a still awaited";
  Arrive("list_a");
  // Only list_a is waiting; list_b was dropped from the arrivals when its update handled it.
  EXPECT_EQ(condition->arrived().size(), 1u);
  Step();
  EXPECT_EQ(Count("scene_complete"), 0u) << "the arrival's update does nothing else";
  Step();
  EXPECT_EQ(Count("scene_complete"), 1u);
  Step(2);
  EXPECT_EQ(Count("scene_complete"), 1u);
  EXPECT_EQ(Count("custom_action set_mark"), 1u);
}

TEST_F(CompletionTest, ALoadedCompletedSceneDoesNotCompleteAgainButAVersion0OneDoes) {
  auto condition = Condition({"list_a"});
  Arrive("list_a");
  // Two updates are needed: the first handles the arrival, the second completes the scene.
  Step(2);
  ASSERT_EQ(Count("scene_complete"), 1u);
  const std::string record = Written(*condition);
  // Version 1, no awaited names, no arrivals, and a last byte of 1 for the completed scene. That
  // byte is what keeps the loaded condition silent below.
  EXPECT_EQ(record, Bytes{}.i32(1).i32(0).i32(0).u8(1).bytes);
  world->scene->remove_object(condition.get());

  auto loaded = std::make_shared<ov::CompleteConditionSceneObject>();
  ASSERT_TRUE(Read(record, *loaded));
  Add(loaded);
  Step(2);
  EXPECT_EQ(Count("scene_complete"), 1u);
  world->scene->remove_object(loaded.get());

  auto old = std::make_shared<ov::CompleteConditionSceneObject>();
  // A version 0 record ends after the two counts and has no completed byte. Both lists are empty,
  // so the condition counts as not completed and sends scene_complete again on its first update.
  ASSERT_TRUE(Read(Bytes{}.i32(0).i32(0).i32(0).bytes, *old));
  EXPECT_FALSE(old->completed());
  Add(old);
  Step();
  EXPECT_EQ(Count("scene_complete"), 2u) << "version 0 is read as before";
}

TEST(CompletionRecord, GoldenBytesAndBadCounts) {
  // Awaited "b" (an action name: int32 0, then its text), arrived "a".
  const std::string v1 = Bytes{}.i32(1).i32(1).i32(0).str("b").i32(1).i32(0).str("a").u8(0).bytes;
  ov::CompleteConditionSceneObject condition;
  ASSERT_TRUE(Read(v1, condition));
  EXPECT_EQ(condition.awaited_actions(), (Names{"b"}));
  ASSERT_EQ(condition.arrived().size(), 1u);
  EXPECT_EQ(condition.arrived()[0].name(), "a");
  EXPECT_EQ(Written(condition), v1);
  ov::CompleteConditionSceneObject marked;
  // The version 0 record puts -2 before the awaited count of 1 and carries no completed byte at
  // its end.
  EXPECT_TRUE(Read(Bytes{}.i32(0).i32(-2).i32(1).i32(0).str("b").i32(0).bytes, marked));
  EXPECT_EQ(marked.awaited_actions(), (Names{"b"})) << "-2 is followed by the real count";
  ov::CompleteConditionSceneObject huge;
  EXPECT_FALSE(Read(Bytes{}.i32(1).i32(0x7FFFFFFF).i32(0).str("b").bytes, huge));
}

}  // namespace

}  // namespace tasks_groups_test
