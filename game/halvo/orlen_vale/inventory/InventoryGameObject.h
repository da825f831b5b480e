#pragma once
// The player's inventory: a list of slots, each a stack of entries sharing a
// slot key; the top (last) entry of a stack is the one shown and acted on.
// Every slotted entry is also an object of the inventory's game. Clicked
// items fly to their slot on the panel and are added when they land.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "halvo/mobrin_game/logic/BaseGameObject.h"

namespace halvo::mobrin_game {
class ActionDispatcher;
class NamedProperties;
}  // namespace halvo::mobrin_game
namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class InventoryControl;
class InventoryItemSceneObject;
class InventoryShowController;
class InventorySlotGameObject;
class OrlenValeScene;
class PacketRenderables;

class InventoryGameObject : public halvo::mobrin_game::logic::BaseGameObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::InventoryGameObject";
  // Seconds a landed flight keeps the panel out.
  static constexpr float arrival_hold_seconds = 1.0f;

  using Slot = std::vector<std::shared_ptr<InventorySlotGameObject>>;
  // Entries in flight in the order they were taken; true: add at the next
  // update.
  using FlyingItems = std::vector<std::pair<std::shared_ptr<InventorySlotGameObject>, bool>>;

  InventoryGameObject();
  ~InventoryGameObject() override;

  // int32 1; slots (count, per slot the count and the entries); flights
  // (count, per flight the entry and a flag byte); the entries and the scene
  // objects waiting for removal; the not-takeable counters; the interface
  // flag byte. Version 0 lacks the flag.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_added() override;
  void on_removed() override;
  void on_activate() override;
  void on_deactivate() override;

  // The panel for this inventory.
  virtual std::shared_ptr<InventoryControl> create_control();
  // The animator sliding the given panel.
  virtual std::shared_ptr<InventoryShowController> create_show_controller(
      const std::shared_ptr<InventoryControl>& control);
  // Dispatches "attach_control" with the control, place 1 and order -1.
  virtual void attach_control(halvo::mobrin_game::ActionDispatcher* dispatcher,
                              const std::shared_ptr<InventoryControl>& control);

  // A global entry for a global item, else a plain one; either remembers the
  // item and the scene it is in now.
  static std::shared_ptr<InventorySlotGameObject> make_item(
      const std::shared_ptr<InventoryItemSceneObject>& item);

  // Pushes the entry on the first slot whose first entry has the same slot
  // key, or appends a new slot; then adds it to the inventory's game, when
  // there is one. A null entry is ignored.
  void add_item(const std::shared_ptr<InventorySlotGameObject>& entry);
  // add_item, then the entry's take actions for the current scene.
  void take_item(const std::shared_ptr<InventorySlotGameObject>& entry);
  // Takes the first entry of that name (slots in order, bottom to top) out
  // of its slot and queues it for removal from the game; an emptied slot
  // goes.
  void remove_item(const std::string& name);
  // Moves slot `from` before index `to` of the list without it. Indices out
  // of range move nothing.
  void move_slot(int from, int to);
  // The first slot whose top entry has that name, or -1.
  int find_slot(const std::string& name) const;

  // The number of occupied slots.
  size_t slot_count() const { return slots_.size(); }
  // Entries in that slot; 0 for an index out of range.
  size_t slot_size(size_t index) const;
  // The top entry of that slot; null for an index out of range.
  std::shared_ptr<InventorySlotGameObject> slot_top_item(size_t index) const;
  // The entry at `position` (0 = bottom) of that slot; null out of range.
  std::shared_ptr<InventorySlotGameObject> slot_item(size_t index, size_t position) const;
  const std::vector<Slot>& slots() const { return slots_; }

  const std::shared_ptr<InventoryControl>& control() const { return control_; }
  const std::shared_ptr<InventoryShowController>& show_controller() const {
    return show_controller_;
  }

  // True unless requests made the name not takeable.
  bool is_takeable(const std::string& name) const;
  const std::map<std::string, int32_t>& not_takeable() const { return not_takeable_; }

  // Drops every slot holding a non-global entry taken in another scene; the
  // dropped slot's non-global entries leave the game.
  void drop_foreign_items(const std::string& scene_name);
  // Removes queued scene objects from their scenes, then queued entries from
  // the game.
  void flush_removals();

  const FlyingItems& flying_items() const { return flying_items_; }
  const std::list<std::shared_ptr<InventorySlotGameObject>>& game_objects_to_remove() const {
    return game_objects_to_remove_;
  }
  const std::list<std::shared_ptr<InventoryItemSceneObject>>& scene_objects_to_remove() const {
    return scene_objects_to_remove_;
  }
  bool interface_hidden() const { return interface_hidden_; }
  const std::list<float>& release_timers() const { return release_timers_; }
  // Holds this inventory placed on its show controller and not released yet.
  int holds() const { return holds_; }

  // The handlers of the subscribed actions and script records.
  void on_action(const halvo::mobrin_game::logic::BaseAction& action);
  void on_custom_action(const halvo::mobrin_game::NamedProperties& record);
  // Algorithm of a clicked inventory item: the flight to its slot.
  void click_item(const std::shared_ptr<InventoryItemSceneObject>& item);
  // A flight landed.
  void on_item_arrived(const std::shared_ptr<InventorySlotGameObject>& entry);

 private:
  OrlenValeScene* current_scene_() const;
  int place_count_() const;
  int clamp_places_(int slots) const;
  // One hold on the show controller, revealing `slots` places (held within
  // the panel's places); false without a controller.
  bool hold_(int slots);
  void release_();
  bool queued_(const InventoryItemSceneObject& item) const;
  static bool is_global_(const InventorySlotGameObject& entry);
  static std::string entry_scene_name_(const InventorySlotGameObject& entry);
  void run_take_actions_(InventorySlotGameObject& entry);
  static void set_entry_state_(InventorySlotGameObject& entry, const std::string& state);
  void take_object_(const halvo::mobrin_game::NamedProperties& record);
  void switch_interface_mode_(const std::string& modes);

  std::vector<Slot> slots_;
  std::list<std::shared_ptr<InventorySlotGameObject>> game_objects_to_remove_;
  std::list<std::shared_ptr<InventoryItemSceneObject>> scene_objects_to_remove_;
  std::map<std::string, int32_t> not_takeable_;
  FlyingItems flying_items_;
  std::shared_ptr<InventoryControl> control_;
  std::shared_ptr<InventoryShowController> show_controller_;
  bool interface_hidden_ = false;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> registrator_;
  std::shared_ptr<PacketRenderables> renderables_;
  std::list<float> release_timers_;
  // Holds placed and not yet released (pending timers and flights under way
  // each own one), so deactivation can give them all back.
  int holds_ = 0;
  // Flights that placed a hold; it passes to a release timer when they land.
  std::set<const InventorySlotGameObject*> held_flights_;
};

}  // namespace halvo::orlen_vale
