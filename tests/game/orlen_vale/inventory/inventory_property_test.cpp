// Random script actions, clicks, landings, updates, scene changes and
// re-activations in any order: no slot is ever empty, every slotted entry is
// an object of the game, and the holds on the panel never go below zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "inventory_object_support.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using inventory_object_test::InventoryObjectFixture;

// Plays 400 random steps against one inventory and checks its state after each. The items, the
// flights and the inventory live through the whole run, so a step meets whatever the earlier ones
// left behind: items already taken, flights already landed, scenes already changed.
// CheckInvariants ties the slots, the flights and the game's objects together and compares the
// inventory's own count of holds with the locks its controllers noted.
class InventoryPropertyTest : public InventoryObjectFixture {
 protected:
  void CheckInvariants(int step) {
    for (const auto& slot : inventory->slots()) {
      ASSERT_FALSE(slot.empty()) << "step " << step;
      for (const auto& entry : slot) {
        ASSERT_TRUE(entry) << "step " << step;
        // Out of its game, the inventory takes its entries out with it.
        ASSERT_EQ(InGame(entry.get()), inventory->game() != nullptr)
            << "step " << step << ": " << entry->name();
        // An entry is either flying or in a slot; in both at once, its landing would add it again.
        for (const auto& flight : inventory->flying_items())
          ASSERT_NE(flight.first, entry) << "step " << step;
      }
    }
    ASSERT_GE(inventory->holds(), 0) << "step " << step;
    // Earlier controllers are checked as well, since a late release could still reach one that has
    // been replaced.
    for (const auto& controller : inventory->controllers)
      ASSERT_GE(controller->locks, 0) << "step " << step;
    // shown() needs at least one controller, and the counts are compared only while the inventory
    // is in a game.
    if (!inventory->controllers.empty() && inventory->game()) {
      ASSERT_EQ(inventory->shown().locks, inventory->holds()) << "step " << step;
    }
  }
};

TEST_F(InventoryPropertyTest, RandomPlayKeepsTheSlotsSound) {
  const char* const names[] = {"a", "b", "c", "key", "key2", "note"};
  WriteScene(
      "<objects><a/><b/><c/><key slot_name='keys'/><key2 slot_name='keys'/><note/></objects>");
  // Three places for up to five slots (a, b, c, keys and note), so the slots can outgrow the
  // panel.
  StartGame(3);
  // The fixed seed makes a failing run repeat.
  std::mt19937 random(51);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<std::shared_ptr<ov::InventoryItemSceneObject>> items;
  // Adds a new set without dropping the old one, so later clicks can also hit items that have
  // already been taken.
  auto add_items = [&] {
    for (const char* name : names) {
      if (std::string(name) == "note")
        items.push_back(AddItem<ov::GlobalInventoryItemSceneObject>(name));
      else
        items.push_back(AddItem(name));
    }
  };
  add_items();

  std::string history;
  size_t most_slots = 0;
  for (int step = 0; step < 400; ++step) {
    const std::string name = names[pick(6)];
    const int op = pick(14);
    // A failure prints the steps so far, such as 3key for removing key. The other picks of a step
    // are not noted; the seed brings them back.
    history += std::to_string(op) + name + " ";
    SCOPED_TRACE(history);
    switch (op) {
      case 0:
      case 1:
        Click(items[static_cast<size_t>(pick(static_cast<int>(items.size())))]);
        break;
      case 2:
        Script("take_object",
               {{"name", name + ";" + names[pick(6)]}, {"instantly", pick(2) ? "true" : "false"}});
        break;
      case 3:
        Script("remove_from_inventory", {{"name", name}});
        break;
      case 4:
        Script("inventory_item_takeable",
               {{"name", name}, {"takeable", pick(2) ? "true" : "false"}});
        break;
      case 5:
        // Gives 0, 0.5 or 1 second, so a hold of no length is tried too.
        Script("show_inventory", {{"time", std::to_string(pick(3) * 0.5f)}});
        break;
      case 6:
        world->actions().dispatch(logic::BaseAction(halvo::mobrin_game::ActionName(
            pick(2) ? "activate_inventory" : "deactivate_inventory")));
        break;
      case 7:
        Script("switch_interface_mode", {{"mode", pick(2) ? "inventory" : "item_by_name"}});
        break;
      case 8:
        // Flights stay in the list after landing, so this may land one a second time.
        if (!flights.empty()) Land(static_cast<size_t>(pick(static_cast<int>(flights.size()))));
        break;
      case 9:
        // The scene is newly made and has only its name in common with the world's own room.
        world->actions().dispatch(logic::BaseAction::make(
            halvo::mobrin_game::ActionName(pick(2) ? "attach_scene" : "detach_scene"),
            std::shared_ptr<logic::BaseScene>(
                std::make_shared<ov::OrlenValeScene>(pick(2) ? "hall" : "room"))));
        break;
      case 10:
        game->remove_object(inventory.get());
        // Checked between the two calls, as this is the only point where the inventory is out of
        // its game and its entries must be out as well.
        CheckInvariants(step);
        game->add_object(inventory);
        break;
      case 11:
        // Both places run from -1 to 3, so moves from and to places that do not exist are tried.
        inventory->move_slot(pick(5) - 1, pick(5) - 1);
        break;
      case 12:
        Script("inventory_item_set_state", {{"name", name}, {"state", "open"}});
        break;
      default:
        // Two of the long updates pass the one second after which a landed item's hold is
        // released; the short one mostly just flushes the queues.
        Update(pick(2) ? 0.01f : 0.6f);
        break;
    }
    CheckInvariants(step);
    // An ASSERT inside CheckInvariants leaves only that method, so the loop has to stop itself.
    if (HasFatalFailure()) return;
    most_slots = std::max(most_slots, inventory->slot_count());
    // New items to take once the scene has run short of them.
    if (world->scene->object_count() < 4) add_items();
  }
  // Without these two checks, a run in which hardly anything was taken would pass as well.
  EXPECT_GE(most_slots, 3u) << "the play filled the panel";
  EXPECT_GE(flights.size(), 10u);
}

}  // namespace
