#pragma once
// The inventory in a running game: the scene "room" is the current scene of
// an OrlenValeGame attached to the session, and the inventory's panel and
// show controller are test doubles that note what they are asked (slot
// places, holds, releases), so a test sees the panel's movements as calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/stream_test_support.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/inventory/FlyToInventorySlotRenderable.h"
#include "halvo/orlen_vale/inventory/InventoryControl.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryShowController.h"
#include "inventory_test_support.h"

namespace inventory_object_test {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;

// Notes each call; the lock count may go below zero, so a test sees a
// release without its hold.
class NotingShowController : public ov::InventoryShowController {
 public:
  void update(float) override {}
  void show() override { calls.push_back("show_all"); }
  void hide() override { calls.push_back("hide"); }
  void show_locked(int slots) override {
    ++locks;
    calls.push_back("held " + std::to_string(slots));
  }
  void unlock() override {
    --locks;
    calls.push_back("release");
  }
  int state() const override { return 0; }
  bool is_locked() const override { return locks != 0; }

  std::vector<std::string> calls;
  int locks = 0;
};

// A panel with a fixed number of slot places, 50 pixels apart.
class PlacesPanel : public ov::InventoryControl {
 public:
  PlacesPanel(ov::InventoryGameObject* inventory, int places)
      : InventoryControl(inventory), places_(places) {}
  int slot_place_count() const override { return places_; }
  Point slot_place_position(int index) const override {
    EXPECT_TRUE(index >= 0 && index < places_) << "slot place " << index;
    return {10, 50 * index};
  }

 private:
  int places_;
};

class TestInventory : public ov::InventoryGameObject {
 public:
  explicit TestInventory(int places = 6) : places_(places) {}
  std::shared_ptr<ov::InventoryControl> create_control() override {
    return std::make_shared<PlacesPanel>(this, places_);
  }
  std::shared_ptr<ov::InventoryShowController> create_show_controller(
      const std::shared_ptr<ov::InventoryControl>&) override {
    auto made = std::make_shared<NotingShowController>();
    controllers.push_back(made);
    return made;
  }
  NotingShowController& shown() { return *controllers.back(); }

  std::vector<std::shared_ptr<NotingShowController>> controllers;

 private:
  int places_;
};

using Entry = std::shared_ptr<ov::InventorySlotGameObject>;

// An item entry of the object of that name, found in the scene.
inline Entry Item(const std::string& name, const std::string& scene = "room") {
  return std::make_shared<ov::InventoryItemGameObject>(
      std::make_shared<ov::InventoryItemSceneObject>(name, 1), scene);
}

// The record as a table: each field in the order it is written.
struct Layout {
  int32_t version = 1;
  std::vector<std::vector<Entry>> slots;
  std::vector<std::pair<Entry, uint8_t>> flights;
  std::vector<Entry> entries_to_remove;
  std::vector<std::shared_ptr<ov::InventoryItemSceneObject>> objects_to_remove;
  std::vector<std::pair<std::string, int32_t>> not_takeable;
  std::optional<uint8_t> hidden = uint8_t{0};
};

// The layout through the object stream (header first), then `after`.
inline std::string Spelled(const Layout& layout, const std::vector<Entry>& after = {}) {
  halvo_test::Written written;
  auto& out = written.out;
  out << layout.version << static_cast<int32_t>(layout.slots.size());
  for (const auto& slot : layout.slots) {
    out << static_cast<int32_t>(slot.size());
    for (const auto& entry : slot) out << entry;
  }
  out << static_cast<int32_t>(layout.flights.size());
  for (const auto& [entry, flag] : layout.flights) out << entry << flag;
  out << static_cast<int32_t>(layout.entries_to_remove.size());
  for (const auto& entry : layout.entries_to_remove) out << entry;
  out << static_cast<int32_t>(layout.objects_to_remove.size());
  for (const auto& object : layout.objects_to_remove) out << object;
  out << static_cast<int32_t>(layout.not_takeable.size());
  for (const auto& [name, count] : layout.not_takeable) out << name << count;
  if (layout.hidden) out << *layout.hidden;
  for (const auto& entry : after) out << entry;
  EXPECT_EQ(out.state(), 0);
  return written.bytes();
}

class InventoryObjectFixture : public inventory_test::InventoryFixture {
 protected:
  // The world with an OrlenValeGame in place of the plain one, "room" its
  // current scene, and the inventory (with `places` slot places) in it.
  void StartGame(int places = 6, bool add_inventory = true) {
    Start({"take_item_from_inventory"});
    auto scene = world->scene;
    world->session.remove_game();
    world->game->remove_object(scene.get());
    game = std::make_shared<ov::OrlenValeGame>();
    game->add_object(scene);
    game->set_current_scene(scene);
    world->session.set_game(game);
    world->actions().subscribe(
        halvo::mobrin_game::action_names::add_renderable, [this](const logic::BaseAction& action) {
          const auto& added = action.parameter<logic::AddRenderableParameter>();
          if (auto flight =
                  std::dynamic_pointer_cast<ov::FlyToInventorySlotRenderable>(added.renderable))
            flights.push_back(flight);
        });
    world->actions().subscribe(halvo::mobrin_game::action_names::attach_control,
                               [this](const logic::BaseAction&) { ++attached; });
    world->actions().subscribe(
        halvo::mobrin_game::ActionName("take_item_from_inventory"),
        [this](const logic::BaseAction& action) {
          if (const auto* item =
                  action.find_parameter<std::shared_ptr<ov::InventoryItemGameObject>>())
            handed.push_back(*item);
        });
    inventory = std::make_shared<TestInventory>(places);
    if (add_inventory) game->add_object(inventory);
  }

  // A click on the item, as the item dispatches it.
  void Click(const std::shared_ptr<ov::InventoryItemSceneObject>& item) {
    Announce("click_inventory_item", item);
  }
  // Ends the flight at once (its callback runs).
  void Land(size_t index) { flights.at(index)->update(10.0f); }
  void Update(float seconds = 0.01f) { game->update(seconds); }

  template <class T>
  std::shared_ptr<T> Enter(std::shared_ptr<T> entry) {
    game->add_object(entry);
    return entry;
  }
  bool InGame(const ov::InventorySlotGameObject* entry) const {
    for (size_t i = 0; i < game->object_count(); ++i)
      if (game->object_at(i).get() == entry) return true;
    return false;
  }
  // The slots as "name name | name", bottom to top.
  std::string Slots() const {
    std::string text;
    for (const auto& slot : inventory->slots()) {
      if (!text.empty()) text += " | ";
      for (size_t i = 0; i < slot.size(); ++i) text += (i ? " " : "") + slot[i]->name();
    }
    return text;
  }
  std::vector<std::string>& Shown() { return inventory->shown().calls; }

  std::shared_ptr<ov::OrlenValeGame> game;
  std::shared_ptr<TestInventory> inventory;
  std::vector<std::shared_ptr<ov::FlyToInventorySlotRenderable>> flights;
  std::vector<std::shared_ptr<ov::InventoryItemGameObject>> handed;
  int attached = 0;
};

}  // namespace inventory_object_test
