// The inventory in a running game: taking items through flights into their
// slots, the script actions, the holds on the panel, the foreign items of
// another scene, and the faults around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/orlen_vale/scene_objects/task_lists_test_support.h"
#include "inventory_object_support.h"
#include "platform/window.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using inventory_object_test::InventoryObjectFixture;
using Calls = std::vector<std::string>;

// Plays the inventory through the fixture's running game and reads the outcome from its slots, its
// flights and the calls noted by the show controller. A click starts a flight and a hold on the
// panel; Land ends the flight, which puts the entry into a slot; later updates remove the taken
// object from its scene and give the hold back. Script actions and direct add_item calls reach the
// same slots without a click. Time passes only through Update, so a test that needs a timer or a
// queued removal to run must call it.
class InventoryObjectTest : public InventoryObjectFixture {};

// A flight's target is chosen at the click, but its slot is made at the landing. Pear aims at slot
// 1 and still ends up in slot 0, because it lands first.
TEST_F(InventoryObjectTest, TwoQuickTakesFlyToTwoNewSlots) {
  WriteScene("<objects><apple/><pear/></objects>");
  StartGame();
  auto apple = AddItem("apple");
  auto pear = AddItem("pear");
  Click(apple);
  Click(pear);
  ASSERT_EQ(flights.size(), 2u);
  EXPECT_EQ(flights[0]->slot_index(), 0);
  EXPECT_EQ(flights[1]->slot_index(), 1) << "the second target counts the first in flight";
  // A hold asks for the slots up to and including the target, so targets 0 and 1 give 1 and 2.
  EXPECT_EQ(Shown(), (Calls{"held 1", "held 2"}));
  EXPECT_EQ(inventory->slot_count(), 0u);

  Land(1);
  Land(0);
  EXPECT_EQ(Slots(), "pear | apple") << "added as they land";
  Update();
  EXPECT_EQ(apple->scene(), nullptr) << "taken objects leave the scene at the next update";
  EXPECT_EQ(pear->scene(), nullptr);
  // A hold is given back one second after the landing. The updates so far add up to 0.99 seconds,
  // so both are still held; the next 0.02 brings them to 1.01. Land moves only the flight's own
  // clock and does not count here.
  Update(0.98f);
  EXPECT_EQ(Shown().size(), 2u);
  Update(0.02f);
  EXPECT_EQ(Shown(), (Calls{"held 1", "held 2", "release", "release"}));
  EXPECT_EQ(inventory->holds(), 0);
}

// A slot is found by slot_name, or by the item's name when it has none. In the first case key
// opens slot 1 under keys, so key2 goes to slot 1 as well and the panel is held for two slots.
TEST_F(InventoryObjectTest, TakesStackOnTheirSlotAndRevealUpToIt) {
  struct Case {
    const char* what;
    const char* level;
    std::vector<std::string> before;  // taken and landed first
    std::string taken;
    int target;
    std::string slots;
  };
  const Case cases[] = {
      {"equal slot_name stacks",
       "<a/><key slot_name='keys'/><key2 slot_name='keys'/>",
       {"a", "key"},
       "key2",
       1,
       "a | key key2"},
      {"no slot_name stacks by name",
       "<a/><b/><coin/>",
       {"coin", "a", "b"},
       "coin",
       0,
       "coin coin | a | b"},
      {"a new key takes a new slot", "<a/><b/><c/>", {"a", "b"}, "c", 2, "a | b | c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteScene(std::string("<objects>") + c.level + "</objects>");
    StartGame();
    for (const std::string& name : c.before) {
      Click(AddItem(name));
      Land(flights.size() - 1);
      // Lets the taken object leave the scene, so that the second coin is added after the first
      // one has gone. At 0.01 seconds a time, no hold is released yet.
      Update();
    }
    // Drops the holds of the preparing takes, so that the check below sees just the last one.
    Shown().clear();
    Click(AddItem(c.taken));
    ASSERT_FALSE(flights.empty());
    EXPECT_EQ(flights.back()->slot_index(), c.target);
    EXPECT_EQ(Shown(), Calls{"held " + std::to_string(c.target + 1)});
    Land(flights.size() - 1);
    EXPECT_EQ(Slots(), c.slots);
    // The list belongs to the fixture and would otherwise carry this case's flights into the next
    // world.
    flights.clear();
    world.reset();
  }
}

TEST_F(InventoryObjectTest, RemoveFromInventoryTakesOneEntryAndEmptiedSlotsGo) {
  WriteScene("<objects><a/><coin/><b/></objects>");
  StartGame();
  std::vector<std::shared_ptr<ov::InventoryItemGameObject>> coins;
  // This entry is in the game before it is added, while the coins are not. The checks below find
  // the coins in the game too, so add_item enters them itself.
  inventory->add_item(Enter(std::make_shared<ov::InventoryItemGameObject>(AddItem("a"))));
  for (int i = 0; i < 3; ++i) {
    coins.push_back(std::make_shared<ov::InventoryItemGameObject>(AddItem("coin")));
    inventory->add_item(coins.back());
  }
  inventory->add_item(std::make_shared<ov::InventoryItemGameObject>(AddItem("b")));
  ASSERT_EQ(Slots(), "a | coin coin coin | b");

  // The bottom coin goes first: coins[0] leaves while coins[1] stays. The slot loses it at once,
  // but the game keeps it until the next update.
  Script("remove_from_inventory", {{"name", "coin"}});
  EXPECT_EQ(Slots(), "a | coin coin | b");
  EXPECT_TRUE(InGame(coins[0].get())) << "queued, removed from the game at the next update";
  Update();
  EXPECT_FALSE(InGame(coins[0].get()));
  EXPECT_TRUE(InGame(coins[1].get()));

  // This was the slot's only entry, so the slot goes as well and the coins move down to slot 0.
  Script("remove_from_inventory", {{"name", "a"}});
  EXPECT_EQ(Slots(), "coin coin | b");
  // A name that is not in the inventory and a call with no name both leave the slots as they are.
  Script("remove_from_inventory", {{"name", "pear"}});
  Script("remove_from_inventory", {});
  EXPECT_EQ(Slots(), "coin coin | b");
}

// Each false adds a request and each true takes one back; an item is takeable at zero. The steps
// count 1, 2, 1, 0, 0, 1, 0. The fifth step must not go below zero, or the missing parameter after
// it, which counts as false, would bring the count to 0 and leave the items takeable.
TEST_F(InventoryObjectTest, TakeableCountsOutstandingRequests) {
  WriteScene("<objects><apple/></objects>");
  StartGame();
  struct Step {
    const char* takeable;  // null: the parameter is missing
    bool then_takeable;
  };
  const Step steps[] = {{"false", false}, {"false", false}, {"true", false}, {"true", true},
                        {"true", true},   {nullptr, false}, {"true", true}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    // One call names both items, separated by a semicolon, and each keeps its own count.
    std::vector<std::pair<std::string, std::string>> values{{"name", "apple;pear"}};
    if (steps[i].takeable) values.emplace_back("takeable", steps[i].takeable);
    Script("inventory_item_takeable", values);
    EXPECT_EQ(inventory->is_takeable("apple"), steps[i].then_takeable) << "step " << i;
    EXPECT_EQ(inventory->is_takeable("pear"), steps[i].then_takeable) << "step " << i;
  }
  Script("inventory_item_takeable", {{"name", "apple"}});
  Click(AddItem("apple"));
  EXPECT_TRUE(flights.empty()) << "an untakeable item does not fly";
}

// Only the top entry of a slot can be handed out. x lies under y in the slot they share, and
// mushroom is on top of its own slot but is a by-type entry, so neither name hands anything over.
TEST_F(InventoryObjectTest, TakeFromInventorySeesTopEntriesOfItemsOnly) {
  WriteScene("<objects><x slot_name='k'/><y slot_name='k'/></objects>");
  StartGame();
  auto x = std::make_shared<ov::InventoryItemGameObject>(AddItem("x"));
  auto y = std::make_shared<ov::InventoryItemGameObject>(AddItem("y"));
  inventory->add_item(x);
  inventory->add_item(y);
  inventory->add_item(std::make_shared<ov::InventoryItemsByTypeGameObject>(
      std::make_shared<ov::ItemsByType>("mushroom", 5, 3), "room"));
  ASSERT_EQ(Slots(), "x y | mushroom");

  Script("take_from_inventory", {{"name", "x"}});
  Script("take_from_inventory", {{"name", "mushroom"}});
  EXPECT_TRUE(handed.empty());
  Script("take_from_inventory", {{"name", "y"}});
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], y);
}

TEST_F(InventoryObjectTest, AnInstantTakeHasNoFlightSoundOrPanelMove) {
  WriteScene(
      "<objects><apple><inventory_take_actions actions='set_mark'><set_mark name='got'/>"
      "</inventory_take_actions></apple><pear/></objects>");
  StartGame();
  task_lists_test::SoundNotes sounds(*app, env.root() + "/cached");
  auto apple = AddItem("apple");
  // Hidden beforehand to show that the take makes the object visible again, if it has a
  // renderable.
  apple->set_visible(false);
  Script("take_object", {{"name", "apple"}, {"instantly", "true"}});
  EXPECT_TRUE(flights.empty());
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(sounds.sounds->asked().empty());
  EXPECT_EQ(Slots(), "apple");
  // The entry carries the item's take actions with it; by the end of the next update they have run
  // once.
  ASSERT_EQ(inventory->slot_top_item(0)->take_actions().size(), 1u);
  EXPECT_TRUE(apple->is_visible() || apple->renderable() == nullptr);
  Update();
  EXPECT_EQ(Count("custom_action set_mark"), 1u) << "the take actions ran";
  EXPECT_EQ(apple->scene(), nullptr);

  // Not instant: as a click, with its flight and sound.
  auto pear = AddItem("pear");
  // Apple already fills slot 0, so pear flies to slot 1 and the panel is held for two slots. That
  // is the only hold, as the instant take made none.
  Script("take_object", {{"name", "pear"}, {"instantly", "false"}});
  EXPECT_EQ(std::count(recorder->notes.begin(), recorder->notes.end(), "click_inventory_item pear"),
            1);
  EXPECT_EQ(flights.size(), 1u);
  EXPECT_EQ(sounds.sounds->asked().size(), 1u);
  EXPECT_EQ(Shown(), Calls{"held 2"});
}

// The interface is shown when inventory is among the modes in the list, and attaching happens only
// on a change from hidden to shown. The third step therefore raises the count to 2, and the
// fourth, already shown, leaves it there.
TEST_F(InventoryObjectTest, SwitchInterfaceModeDetachesAndReattachesOnce) {
  WriteScene("<objects/>");
  StartGame();
  ASSERT_EQ(attached, 1);
  halvo::mobrin::Control parent;
  // The fixture's handler only counts attach_control, so the control gets a parent by hand;
  // without one the last check would prove nothing.
  parent.add_child(*inventory->control());

  const struct {
    const char* mode;
    bool hidden;
    int attached;
  } steps[] = {{"item_by_name", true, 1},
               {"item_by_contour", true, 1},
               {"inventory;item_by_name", false, 2},
               {"inventory", false, 2},
               {"item_by_name", true, 2}};
  for (const auto& step : steps) {
    Script("switch_interface_mode", {{"mode", step.mode}});
    EXPECT_EQ(inventory->interface_hidden(), step.hidden) << step.mode;
    EXPECT_EQ(attached, step.attached) << step.mode;
  }
  EXPECT_EQ(inventory->control()->parent(), nullptr);
}

TEST_F(InventoryObjectTest, ShowInventoryHoldsThePanelForItsTime) {
  WriteScene("<objects><a/><b/></objects>");
  StartGame();
  inventory->add_item(std::make_shared<ov::InventoryItemGameObject>(AddItem("a")));
  inventory->add_item(std::make_shared<ov::InventoryItemGameObject>(AddItem("b")));
  Script("show_inventory", {{"time", "3"}});
  EXPECT_EQ(Shown(), Calls{"held 2"});
  EXPECT_TRUE(inventory->shown().is_locked());
  // 29 updates of 0.1 make 2.9 seconds, just short of the 3 asked for; the 0.11 after them passes
  // it.
  for (int i = 0; i < 29; ++i) Update(0.1f);
  EXPECT_TRUE(inventory->shown().is_locked());
  Update(0.11f);
  EXPECT_EQ(Shown(), (Calls{"held 2", "release"}));
  EXPECT_FALSE(inventory->shown().is_locked());

  // With no time given, show_inventory adds no hold. These four calls together add one show_all
  // and one hide.
  Script("show_inventory", {});
  Script("activate_inventory", {});
  world->actions().dispatch(
      logic::BaseAction(halvo::mobrin_game::ActionName("activate_inventory")));
  world->actions().dispatch(
      logic::BaseAction(halvo::mobrin_game::ActionName("deactivate_inventory")));
  EXPECT_EQ(Shown(), (Calls{"held 2", "release", "show_all", "hide"}));
}

// An entry remembers the scene it was found in. When hall is attached, stale from cellar condemns
// the whole key slot, so other goes too although it belongs to hall. The note from cellar stays
// because it is global, and coin because it is from hall.
TEST_F(InventoryObjectTest, AttachingAnotherSceneDropsItsItemsGlobalOnesStay) {
  for (const bool design : {false, true}) {
    SCOPED_TRACE(design ? "design mode" : "play");
    LoadDebug(design, false);
    // Boxes left from an earlier pass or test would spoil the counts below.
    platform::clear_headless_message_boxes();
    WriteScene("<objects><key/><note/><coin/></objects>");
    StartGame();
    auto key = AddItem("key");
    auto note = AddItem<ov::GlobalInventoryItemSceneObject>("note");
    auto coin = AddItem("coin");
    auto stale = Enter(std::make_shared<ov::InventoryItemGameObject>(key, "cellar"));
    auto global = Enter(std::make_shared<ov::GlobalInventoryItemGameObject>(note, "cellar"));
    auto own = Enter(std::make_shared<ov::InventoryItemGameObject>(coin, "hall"));
    auto other = Enter(std::make_shared<ov::InventoryItemGameObject>(key, "hall"));
    inventory->add_item(stale);
    inventory->add_item(global);
    inventory->add_item(own);
    inventory->add_item(other);
    ASSERT_EQ(Slots(), "key key | note | coin");

    auto hall = std::make_shared<ov::OrlenValeScene>("hall");
    world->actions().dispatch(
        logic::BaseAction::make(halvo::mobrin_game::ActionName("attach_scene"),
                                std::shared_ptr<halvo::mobrin_game::logic::BaseScene>(hall)));
    EXPECT_EQ(Slots(), "note | coin");
    // No update has run since the attach, so these entries leave the game at once, unlike those
    // taken out by remove_from_inventory.
    EXPECT_FALSE(InGame(stale.get()));
    EXPECT_FALSE(InGame(other.get())) << "the dropped slot's entries leave the game";
    EXPECT_TRUE(InGame(global.get()));
    const auto boxes = platform::headless_message_boxes();
    // Design mode warns once for the dropped slot, not once for each of its two entries.
    if (design) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Have non global item (key) in inventory from other scene.");
      EXPECT_EQ(boxes[0].caption, "Warning");
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    flights.clear();
    world.reset();
  }
}

TEST_F(InventoryObjectTest, DetachSceneFlushesTheRemovals) {
  WriteScene("<objects><a/><b/></objects>");
  StartGame();
  auto a = AddItem("a");
  Click(a);
  inventory->add_item(std::make_shared<ov::InventoryItemGameObject>(AddItem("b")));
  Script("remove_from_inventory", {{"name", "b"}});
  // The click queues the scene object while the item is still flying; the script action queues the
  // entry. Detaching the scene must empty both queues without waiting for an update.
  ASSERT_EQ(inventory->scene_objects_to_remove().size(), 1u);
  ASSERT_EQ(inventory->game_objects_to_remove().size(), 1u);
  world->actions().dispatch(
      logic::BaseAction::make(halvo::mobrin_game::ActionName("detach_scene"),
                              std::shared_ptr<halvo::mobrin_game::logic::BaseScene>(world->scene)));
  EXPECT_EQ(a->scene(), nullptr);
  EXPECT_TRUE(inventory->scene_objects_to_remove().empty());
  EXPECT_TRUE(inventory->game_objects_to_remove().empty());
}

TEST_F(InventoryObjectTest, SetStateReachesTheTopEntryOfTheNamedSlot) {
  WriteScene("<objects><box/></objects>");
  StartGame();
  auto box = std::make_shared<ov::InventoryItemGameObject>(AddItem("box"));
  inventory->add_item(box);
  // A call without a state and a call for a name that has no slot must both leave the box at
  // normal.
  Script("inventory_item_set_state", {{"name", "box"}});
  Script("inventory_item_set_state", {{"name", "lid"}, {"state", "open"}});
  EXPECT_EQ(box->state(), "normal");
  Script("inventory_item_set_state", {{"name", "box"}, {"state", "open"}});
  EXPECT_EQ(box->state(), "open");
}

// ---- Faults ----------------------------------------------------------------------

TEST_F(InventoryObjectTest, DeactivationGivesBackEveryHold) {
  WriteScene("<objects><a/><b/></objects>");
  StartGame();
  auto a = AddItem("a");
  auto b = AddItem("b");
  Click(a);
  Land(0);
  Click(b);  // still flying
  Script("show_inventory", {{"time", "5"}});
  // One hold each for the landed a, whose release time has not passed, for b in flight and for
  // show_inventory.
  ASSERT_EQ(inventory->holds(), 3);
  // shown() gives the newest controller, so the first one is kept by pointer to check it after the
  // inventory has been put back and made another.
  inventory_object_test::NotingShowController* first = &inventory->shown();
  ASSERT_EQ(first->locks, 3);

  game->remove_object(inventory.get());
  EXPECT_EQ(first->locks, 0);
  EXPECT_EQ(inventory->holds(), 0);
  EXPECT_TRUE(inventory->release_timers().empty());

  game->add_object(inventory);
  // Ten seconds outlast both the one-second release and the five of show_inventory, so a timer
  // that survived the removal would take the new lock count below zero.
  for (int i = 0; i < 10; ++i) Update(1.0f);
  EXPECT_EQ(inventory->shown().locks, 0) << "no stale release reaches the new controller";
  EXPECT_EQ(Slots(), "a | b") << "the flight cut short lands at the next update";
  EXPECT_TRUE(inventory->flying_items().empty());
}

TEST_F(InventoryObjectTest, SlotsBeyondThePanelsPlacesStayWithinIt) {
  WriteScene("<objects><a/><b/><c/><d/></objects>");
  StartGame(2);
  for (const char* name : {"a", "b", "c"})
    inventory->add_item(std::make_shared<ov::InventoryItemGameObject>(AddItem(name)));
  Click(AddItem("d"));
  Script("show_inventory", {{"time", "1"}});
  // Holds are limited to the panel's two places: the click would ask for 4 slots and
  // show_inventory for 3. The flight's target is not limited and stays 3.
  EXPECT_EQ(Shown(), (Calls{"held 2", "held 2"}));
  ASSERT_EQ(flights.size(), 1u);
  EXPECT_EQ(flights[0]->slot_index(), 3);

  EXPECT_EQ(inventory->slot_top_item(3), nullptr);
  EXPECT_EQ(inventory->slot_size(99), 0u);
  EXPECT_EQ(inventory->slot_item(0, 1), nullptr);
  // Only slots 0 to 2 exist, as d is still flying, so moves from -1 or 3 are ignored. A target
  // past the end, such as 99, means the last place.
  inventory->move_slot(-1, 0);
  inventory->move_slot(3, 0);
  EXPECT_EQ(Slots(), "a | b | c");
  inventory->move_slot(0, 99);
  EXPECT_EQ(Slots(), "b | c | a");
  inventory->move_slot(2, 0);
  EXPECT_EQ(Slots(), "a | b | c");
}

TEST_F(InventoryObjectTest, WithoutACurrentSceneClicksAndTakesDoNothing) {
  WriteScene("<objects><a/></objects>");
  StartGame();
  auto a = AddItem("a");
  game->set_current_scene(nullptr);
  Click(a);
  Script("take_object", {{"name", "a"}, {"instantly", "true"}});
  Script("take_object", {{"name", "a"}});
  EXPECT_TRUE(flights.empty());
  EXPECT_EQ(inventory->slot_count(), 0u);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(InventoryObjectTest, AnItemIsTakenOnceWhateverTakesItDuringItsFlight) {
  WriteScene("<objects><a/></objects>");
  StartGame();
  auto a = AddItem("a");
  Click(a);
  // While a is in flight, neither a second click nor an instant take starts another flight or
  // fills a slot. Landing the same flight twice adds one entry.
  Click(a);
  Script("take_object", {{"name", "a"}, {"instantly", "true"}});
  EXPECT_EQ(flights.size(), 1u);
  EXPECT_EQ(inventory->slot_count(), 0u);
  Land(0);
  Land(0);
  Update();
  EXPECT_EQ(Slots(), "a");
  EXPECT_EQ(inventory->holds(), 1) << "one flight, one hold";
}

}  // namespace
