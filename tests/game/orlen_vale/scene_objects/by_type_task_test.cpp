// The task by type: opening tasks, the entry with its counter, flights into
// the entry's slot and the holds they place, completion into the collected
// item, the cheat, and the saved record.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/orlen_vale/inventory/inventory_test_support.h"
#include "game/orlen_vale/scene_objects/completion_reentry_cases.h"
#include "game_base/mobrin_game/logic/game_test_classes.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/orlen_vale/dialogs/OVDialogManager.h"
#include "halvo/orlen_vale/inventory/FlyToInventorySlotRenderable.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemsByTypeGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryShowController.h"
#include "halvo/orlen_vale/renderables/TakeItemParticlesRenderable.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"
#include "halvo/orlen_vale/tasks/ItemsByType.h"

namespace {

using namespace inventory_test;
using game_test::Bytes;
using Notes = std::vector<std::string>;
using scene_object_records::Read;
using scene_object_records::Written;

constexpr const char* kTasks = "class halvo::orlen_vale::ItemsByType";

class ByTypeTaskTest : public InventoryFixture {
 protected:
  // "room" with `apples` apples and `pears` pears (items by type), a quota
  // for apples when `quota` is not empty, and the apples' stored actions
  // (by default setting the mark "apples_done"); then the inventory, the key
  // holder and the task, with one update run.
  void Build(int apples, int pears, const std::string& quota,
             const std::string& apple_actions =
                 "<apple actions='set_mark'><set_mark name='apples_done'/></apple>") {
    std::string objects;
    for (int i = 1; i <= apples; ++i) objects += Object("apple", i);
    for (int i = 1; i <= pears; ++i) objects += Object("pear", i);
    std::string level = "<objects>" + objects + "</objects>";
    if (!quota.empty())
      level += "<collect_in_groups><by_type><apple need_objects='" + quota +
               "'/></by_type></collect_in_groups>";
    level += "<stored_actions><necessary_objects_by_type_taked><types>" + apple_actions +
             "</types></necessary_objects_by_type_taked></stored_actions>";
    WriteScene(level);
    MakeWorld();
    for (int i = 1; i <= apples; ++i) items.push_back(AddObject("apple", i));
    for (int i = 1; i <= pears; ++i) items.push_back(AddObject("pear", i));
    keys = Add(std::make_shared<ov::KeyHolderSceneObject>());
    task = Add(std::make_shared<ov::NecessaryObjectsByTypeSceneObject>());
    inventory = AddToGame(std::make_shared<ov::InventoryGameObject>());
    LoadResources();
    taken = std::make_unique<scene_objects_test::ActionRecorder>(
        world->actions(), std::initializer_list<const char*>{"take_object", "take_object_by_type",
                                                             "necessary_objects_by_type_taked"});
    world->actions().subscribe(
        halvo::mobrin_game::ActionName("add_renderable"), [this](const logic::BaseAction& action) {
          const auto& added = action.parameter<logic::AddRenderableParameter>();
          if (auto flight =
                  std::dynamic_pointer_cast<ov::FlyToInventorySlotRenderable>(added.renderable))
            flights.push_back(flight);
          if (std::dynamic_pointer_cast<ov::TakeItemParticlesRenderable>(added.renderable))
            ++particles;
        });
  }
  std::string Object(const std::string& type, int i) {
    const std::string name = type + "_" + std::to_string(i);
    WritePicture(name, Picture(6, 4));
    return "<" + name + " type_name='" + type + "'/>";
  }
  std::shared_ptr<ov::ItemByTypeSceneObject> AddObject(const std::string& type, int i) {
    return Add(std::make_shared<ov::ItemByTypeSceneObject>(type + "_" + std::to_string(i), 1));
  }
  void Open(const std::string& type) { Script("items_by_type_task", {{"name", type}}); }
  void Click(const std::shared_ptr<ov::ItemByTypeSceneObject>& item) {
    Announce("click_takeable_object", item);
  }
  // Runs the flight to its end.
  static void Land(const std::shared_ptr<ov::FlyToInventorySlotRenderable>& flight) {
    flight->update(ov::FlyToInventorySlotRenderable::flight_seconds + 0.01f);
  }
  // The names of the inventory's top entries, slot by slot.
  Notes Slots() const {
    Notes names;
    for (size_t i = 0; i < inventory->slot_count(); ++i)
      names.push_back(inventory->slot_top_item(i)->name());
    return names;
  }
  bool Held() const {
    return inventory->show_controller() && inventory->show_controller()->is_held();
  }
  bool InScene(const std::shared_ptr<ov::ItemByTypeSceneObject>& item) const {
    return world->scene->find_object(item.get()) != nullptr;
  }

  std::vector<std::shared_ptr<ov::ItemByTypeSceneObject>> items;
  std::shared_ptr<ov::KeyHolderSceneObject> keys;
  std::shared_ptr<ov::NecessaryObjectsByTypeSceneObject> task;
  std::shared_ptr<ov::InventoryGameObject> inventory;
  std::unique_ptr<scene_objects_test::ActionRecorder> taken;
  std::vector<std::shared_ptr<ov::FlyToInventorySlotRenderable>> flights;
  int particles = 0;
};

TEST_F(ByTypeTaskTest, AQuotaOfThreeOfFiveCompletesWithTwoLeftIntoTheCollectedItem) {
  Build(5, 0, "3");
  Open("apple");
  const auto record = task->find_task("apple");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->total(), 5u);
  EXPECT_EQ(record->needed(), 3u);
  EXPECT_EQ(record->remaining(), 3u);
  EXPECT_TRUE(inventory->slot_count() == 0) << "the entry comes with the next update";
  Step();
  ASSERT_EQ(Slots(), Notes{"apple"});
  const auto* entry =
      dynamic_cast<const ov::InventoryItemsByTypeGameObject*>(inventory->slot_top_item(0).get());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->record(), record) << "the entry counts down the task's own record";
  ASSERT_NE(task->type_actions("apple"), nullptr);

  for (int i = 0; i < 3; ++i) {
    Click(items[i]);
    Click(items[i]);  // a second click while it flies changes nothing
    ASSERT_EQ(flights.size(), static_cast<size_t>(i + 1));
    EXPECT_EQ(particles, i + 1) << "each flight trails its particles";
    EXPECT_EQ(flights[i]->slot_index(), 0) << "the flight aims at the entry's slot";
    EXPECT_FALSE(items[i]->is_visible());
    EXPECT_EQ(record->remaining(), static_cast<uint32_t>(3 - i)) << "counted when it lands";
    Land(flights[i]);
    EXPECT_EQ(record->remaining(), static_cast<uint32_t>(2 - i));
  }
  EXPECT_EQ(taken->notes,
            (Notes{"take_object apple_1", "take_object_by_type apple_1", "take_object apple_2",
                   "take_object_by_type apple_2", "take_object apple_3",
                   "take_object_by_type apple_3", "necessary_objects_by_type_taked"}));
  EXPECT_EQ(Slots(), Notes{"apple_collected"});
  EXPECT_TRUE(keys->has_mark("apples_done")) << "the type's stored actions ran";
  EXPECT_EQ(task->find_task("apple"), nullptr);
  for (size_t i = 0; i < world->scene->object_count(); ++i)
    EXPECT_FALSE(dynamic_cast<ov::InventoryItemSceneObject*>(world->scene->object_at(i).get()))
        << "the collected item's scene object left the scene again";

  Step();
  EXPECT_FALSE(InScene(items[0]) || InScene(items[1]) || InScene(items[2]));
  EXPECT_TRUE(InScene(items[3]) && InScene(items[4])) << "two apples stay in the scene";
  Click(items[3]);
  EXPECT_EQ(flights.size(), 3u) << "no task is open for apples any more";
  EXPECT_TRUE(items[3]->is_visible());
}

// A type's stored actions that take another apple at once come back into
// the take; the type is complete before they run, so every action runs once
// and the report goes out once.
const std::string kTakeThird = "<take_object name='apple_3' instantly='true'/>";

class ByTypeReentryTest : public ByTypeTaskTest,
                          public ::testing::WithParamInterface<completion_reentry::Case> {};

TEST_P(ByTypeReentryTest, StoredActionsThatTakeAnotherItemOfTheTypeRunOnce) {
  const completion_reentry::Case& c = GetParam();
  Build(3, 0, "2",
        std::string("<apple actions='") + c.actions + "'><set_mark name='apples_done'/>" +
            "<show_dialog name='praise'/>" + kTakeThird + "</apple>");
  Notes custom;
  world->actions().subscribe(
      halvo::mobrin_game::ActionName("custom_action"), [&custom](const logic::BaseAction& action) {
        if (const auto* record = action.find_parameter<halvo::mobrin_game::NamedProperties>())
          custom.push_back(record->name());
      });
  Open("apple");
  Step();
  Script("take_object", {{"name", "apple_1; apple_2"}, {"instantly", "true"}});
  EXPECT_EQ(std::count(custom.begin(), custom.end(), c.counted), 1);
  EXPECT_EQ(std::count(taken->notes.begin(), taken->notes.end(), "necessary_objects_by_type_taked"),
            1);
  EXPECT_EQ(Slots(), Notes{"apple_collected"}) << "one collected item";
  EXPECT_EQ(world->scene->dialog_manager().queue().size(),
            std::string(c.counted) == "show_dialog" ? 1u : 0u);
  EXPECT_TRUE(InScene(items[2])) << "no task counts the third apple";
}

INSTANTIATE_TEST_SUITE_P(Actions, ByTypeReentryTest,
                         ::testing::ValuesIn(completion_reentry::kCases),
                         [](const auto& info) { return std::string(info.param.what); });

// The apples' stored actions that open or complete the pears' task: the
// report goes out once, from the completion that left no task open, and
// never while one is.
struct OtherTypeCase {
  const char* what;
  const char* apple_actions;  // the list; the entries are always the same
  bool pears_open;            // before the apple is taken
  int reports_after_apple;
  int reports_after_pear;  // after "take_object" of the pear as well
};

class ByTypeOtherTypeTest : public ByTypeTaskTest,
                            public ::testing::WithParamInterface<OtherTypeCase> {};

TEST_P(ByTypeOtherTypeTest, StoredActionsThatCompleteAnotherTypeReportOnce) {
  const OtherTypeCase& c = GetParam();
  Build(1, 1, "",
        std::string("<apple actions='") + c.apple_actions + "'>" +
            "<items_by_type_task name='pear'/><take_object name='pear_1' instantly='true'/>" +
            "</apple>");
  Open("apple");
  if (c.pears_open) Open("pear");
  Step();
  const auto reports = [this] {
    return std::count(taken->notes.begin(), taken->notes.end(), "necessary_objects_by_type_taked");
  };
  Script("take_object", {{"name", "apple_1"}, {"instantly", "true"}});
  EXPECT_EQ(reports(), c.reports_after_apple);
  Script("take_object", {{"name", "pear_1"}, {"instantly", "true"}});
  EXPECT_EQ(reports(), c.reports_after_pear);
  EXPECT_TRUE(task->active_tasks().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ByTypeOtherTypeTest,
    ::testing::Values(
        OtherTypeCase{"open_the_pears_and_take_them", "items_by_type_task; take_object", false, 1,
                      1},
        OtherTypeCase{"take_the_last_pear_of_an_open_task", "take_object", true, 1, 1},
        OtherTypeCase{"open_the_pears_and_leave_them", "items_by_type_task", false, 0, 1}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ByTypeTaskTest, OpeningTwiceKeepsOneTaskAndATypeWithoutItemsBlocksNothing) {
  Build(2, 1, "");
  Open("apple");
  Open("apple");
  Open("plum");  // no plum in the scene
  ASSERT_EQ(task->active_tasks().size(), 1u);
  EXPECT_EQ(task->new_tasks().size(), 1u);
  EXPECT_EQ(task->find_task("apple")->needed(), 2u) << "without a quota the whole type";
  EXPECT_EQ(task->type_actions("plum"), nullptr);
  Step();
  EXPECT_EQ(Slots(), Notes{"apple"});

  // A pear has no task: its click does nothing; "take_object" of a pear is
  // ignored too.
  Click(items[2]);
  Script("take_object", {{"name", "pear_1"}, {"instantly", "true"}});
  EXPECT_TRUE(flights.empty());
  EXPECT_TRUE(taken->notes.empty());
  EXPECT_TRUE(items[2]->is_visible());

  // Instant takes: no flight, counted at once; the task that never opened
  // for plums does not hold the report back.
  Script("take_object", {{"name", "apple_1; apple_2; nothing"}, {"instantly", "true"}});
  EXPECT_TRUE(flights.empty());
  EXPECT_EQ(taken->notes,
            (Notes{"take_object apple_1", "take_object_by_type apple_1", "take_object apple_2",
                   "take_object_by_type apple_2", "necessary_objects_by_type_taked"}));
}

TEST_F(ByTypeTaskTest, HoldsAreReleasedTwoSecondsAfterEachFlight) {
  Build(3, 0, "");
  Open("apple");
  Step();
  ASSERT_NE(inventory->show_controller(), nullptr);
  ASSERT_FALSE(Held());
  // A take that is not instant goes through the click.
  Script("take_object", {{"name", "apple_1"}, {"instantly", "false"}});
  Click(items[1]);
  ASSERT_EQ(flights.size(), 2u);
  EXPECT_TRUE(Held());
  Land(flights[0]);
  Step(100);  // 1.0 s
  Land(flights[1]);
  EXPECT_EQ(task->release_timers().size(), 2u);
  Step(105);  // 2.05 s after the first landed: the second still holds
  EXPECT_EQ(task->release_timers().size(), 1u);
  EXPECT_TRUE(Held());
  Step(100);
  EXPECT_TRUE(task->release_timers().empty());
  EXPECT_FALSE(Held());

  // Deactivation gives back the hold of a flight under way: the panel is not
  // kept out for good, and a flight landing later releases nothing more.
  Click(items[2]);
  ASSERT_EQ(flights.size(), 3u);
  EXPECT_TRUE(Held());
  world->scene->remove_object(task.get());
  EXPECT_FALSE(Held());
  Land(flights[2]);
  EXPECT_TRUE(task->release_timers().empty());
  EXPECT_FALSE(Held());
}

TEST_F(ByTypeTaskTest, TheCollectedItemTakesTheSlotOfTheTypesEntry) {
  Build(1, 0, "");
  const auto key = AddItem("key");
  const auto coin = AddItem("coin");
  inventory->add_item(std::make_shared<ov::InventoryItemGameObject>(key));
  Open("apple");
  Step();
  inventory->add_item(std::make_shared<ov::InventoryItemGameObject>(coin));
  ASSERT_EQ(Slots(), (Notes{"key", "apple", "coin"}));
  Click(items[0]);
  ASSERT_EQ(flights.size(), 1u);
  EXPECT_EQ(flights[0]->slot_index(), 1);
  Land(flights[0]);
  EXPECT_EQ(Slots(), (Notes{"key", "apple_collected", "coin"}));
}

// A collected item that is there already is not added twice; design mode
// says so in a box.
TEST_F(ByTypeTaskTest, ASecondCollectedItemIsRefusedWithAWarningInDesignMode) {
  for (const bool design : {false, true}) {
    SCOPED_TRACE(design);
    platform::clear_headless_message_boxes();
    LoadDebug(design, false);
    items.clear();
    flights.clear();
    Build(1, 0, "");
    const auto earlier = AddItem("apple_collected");
    inventory->add_item(std::make_shared<ov::InventoryItemGameObject>(earlier));
    Open("apple");
    Step();
    Script("take_object", {{"name", "apple_1"}, {"instantly", "true"}});
    EXPECT_EQ(Slots(), Notes{"apple_collected"});
    EXPECT_EQ(inventory->slot_size(0), 1u);
    const auto boxes = platform::headless_message_boxes();
    if (!design) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "Попытка добавить в инвентарь еще один apple_collected");
    EXPECT_EQ(boxes[0].type, platform::win::MB_OK | platform::win::MB_ICONINFORMATION);
  }
}

TEST_F(ByTypeTaskTest, TheCheatRemovesEachTasksEntryAndReports) {
  Build(2, 2, "");
  const auto key = AddItem("key");
  inventory->add_item(std::make_shared<ov::InventoryItemGameObject>(key));
  Open("apple");
  Open("pear");
  Step();
  ASSERT_EQ(Slots(), (Notes{"key", "apple", "pear"}));
  world->actions().dispatch(
      logic::BaseAction(halvo::mobrin_game::ActionName("cheat_start_next_scene")));
  EXPECT_EQ(Slots(), Notes{"key"});
  EXPECT_EQ(taken->notes, Notes{"necessary_objects_by_type_taked"});
}

// ---- Record ------------------------------------------------------------------------------

// An apple task (5 items, 3 needed, 2 to go), listed as open and as still
// without an entry (the second time by its identities alone).
Bytes TasksOnly(uint32_t remaining) {
  Bytes task;
  task.i32(0).str("apple").i32(5).i32(3).i32(static_cast<int32_t>(remaining));
  Bytes out;
  out.i32(0).i32(1);
  out.raw(
      game_test::first_object(2, game_test::new_name(kTasks), task, 3, game_test::new_name("long"))
          .data);
  out.i32(1).i32(2).i32(3);
  return out;
}

// Opened and not yet given its entry: listed twice, the second time by its
// identities alone; no flight, nothing taken.
TEST_F(ByTypeTaskTest, RecordsByteForByte) {
  Build(5, 0, "3");
  Open("apple");
  EXPECT_EQ(Written(*task), Bytes(TasksOnly(3)).i32(0).i32(0).data);

  // With a counted item waiting for removal: what is read writes back alike.
  Script("take_object", {{"name", "apple_1"}, {"instantly", "true"}});
  const std::string whole = Written(*task);
  ov::NecessaryObjectsByTypeSceneObject loaded;
  ASSERT_TRUE(Read(whole, loaded));
  ASSERT_EQ(loaded.active_tasks().size(), 1u);
  ASSERT_EQ(loaded.new_tasks().size(), 1u);
  EXPECT_EQ(loaded.active_tasks()[0], loaded.new_tasks()[0]) << "one object per identity";
  EXPECT_EQ(loaded.active_tasks()[0]->remaining(), 2u);
  ASSERT_EQ(loaded.taken_items().size(), 1u);
  EXPECT_EQ(loaded.taken_items().front()->name(), "apple_1");
  EXPECT_EQ(Written(loaded), whole);
}

TEST(ByTypeTaskRecord, TasksOnlyRecordReadsAndWritesBack) {
  const std::string bytes = Bytes(TasksOnly(2)).i32(0).i32(0).data;
  ov::NecessaryObjectsByTypeSceneObject loaded;
  ASSERT_TRUE(scene_object_records::Read(bytes, loaded));
  EXPECT_EQ(scene_object_records::Written(loaded), bytes);
  EXPECT_TRUE(loaded.takes_in_flight().empty());
}

// Damaged records: a task with more to go than it needs (or a negative
// count), and flights naming an object of another class, are refused.
TEST(ByTypeTaskRecord, DamagedRecordsAreRefused) {
  Bytes foreign_flight = Bytes(TasksOnly(2)).i32(1);
  foreign_flight.raw(game_test::first_object(4, game_test::known(1),
                                             Bytes{}.i32(0).str("x").i32(1).i32(1).i32(1), 5,
                                             game_test::known(2))
                         .data);
  foreign_flight.raw(std::string(1, '\0')).i32(0);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"remaining above needed", Bytes(TasksOnly(4)).i32(0).i32(0).data},
      {"negative remaining", Bytes(TasksOnly(static_cast<uint32_t>(-1))).i32(0).i32(0).data},
      {"a task where an item by type belongs", foreign_flight.data},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    ov::NecessaryObjectsByTypeSceneObject loaded;
    EXPECT_FALSE(scene_object_records::Read(bytes, loaded));
    EXPECT_TRUE(loaded.active_tasks().empty());
    EXPECT_TRUE(loaded.takes_in_flight().empty());
  }
}

// A flight saved under way is counted at the first update after the load,
// and the item leaves the scene at the next.
TEST_F(ByTypeTaskTest, AFlightReadBackIsCountedAtTheFirstUpdate) {
  Build(2, 0, "");
  Open("apple");
  Step();
  Click(items[0]);
  ASSERT_EQ(task->takes_in_flight().size(), 1u);
  const std::string scene_bytes =
      game_test::written([&](halvo::io::OStream& out) { world->scene->write(out); }, true);
  world->scene->remove_object(task.get());

  ov::OrlenValeScene copy;
  std::stringbuf buffer(scene_bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  in.read_header();
  copy.read(in);
  ASSERT_TRUE(in.good());
  std::shared_ptr<ov::NecessaryObjectsByTypeSceneObject> loaded;
  for (size_t i = 0; i < copy.object_count(); ++i)
    if (auto found =
            std::dynamic_pointer_cast<ov::NecessaryObjectsByTypeSceneObject>(copy.object_at(i)))
      loaded = found;
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->takes_in_flight().size(), 1u);
  EXPECT_TRUE(loaded->takes_in_flight()[0].second) << "marked over";
  EXPECT_EQ(loaded->find_task("apple")->remaining(), 2u);
  // The type comes from the level when the scene activates.
  loaded->takes_in_flight()[0].first->set_type_name("apple");
  loaded->update(0.01f);
  EXPECT_EQ(loaded->find_task("apple")->remaining(), 1u);
  EXPECT_TRUE(loaded->takes_in_flight().empty());
  EXPECT_EQ(loaded->taken_items().size(), 1u);
}

}  // namespace
