/*
 * Holds the collected items as an ordered list of slots, each a stack whose last entry is the top,
 * and carries items from the scene through a flight into a slot. Clicks and script records arrive
 * in on_action; click_item starts a flight, and on_item_arrived or update turns it into a slot
 * entry. Removals wait in two queues for flush_removals. No slot may stay empty, since many
 * methods call front() or back() unchecked. Panel, show controller, flight pictures and
 * subscriptions are built in on_activate and dropped in on_deactivate, while slots, flights and
 * queues outlast them and are saved.
 */
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "halvo/RefsIo.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/inventory/FlyToInventorySlotRenderable.h"
#include "halvo/orlen_vale/inventory/InventoryControl.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/inventory/OVInventoryShowController.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/GlobalInventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/stream.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::NamedProperties;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseScene;
using halvo::mobrin_game::logic::BaseSceneObject;
namespace game_names = game_action_names;
namespace base_names = halvo::mobrin_game::action_names;

// Written at the head of the record; read() expects the interface flag at the end only for
// versions above 0.
constexpr int32_t inventory_record_version = 1;
}  // namespace

InventoryGameObject::InventoryGameObject() = default;

InventoryGameObject::~InventoryGameObject() {
  // The packet and the subscriptions refer to the dispatcher and to this
  // object; they go before the members they call into.
  renderables_.reset();
  registrator_.reset();
}

// ---- Record ------------------------------------------------------------------------

void InventoryGameObject::write(io::OStream& stream) const {
  // The order of the fields is the format: read() takes them back in exactly this sequence, each
  // container as a count followed by its elements. A new field belongs at the end, with a higher
  // version and a check for it in read().
  stream << inventory_record_version;
  stream << static_cast<int32_t>(slots_.size());
  for (const Slot& slot : slots_) {
    stream << static_cast<int32_t>(slot.size());
    for (const auto& entry : slot) stream << entry;
  }
  stream << static_cast<int32_t>(flying_items_.size());
  // The flag is stored but does not come back: read() marks each flight as due to land.
  for (const auto& [entry, flag] : flying_items_) stream << entry << static_cast<uint8_t>(flag);
  stream << static_cast<int32_t>(game_objects_to_remove_.size());
  for (const auto& entry : game_objects_to_remove_) stream << entry;
  stream << static_cast<int32_t>(scene_objects_to_remove_.size());
  for (const auto& object : scene_objects_to_remove_) stream << object;
  stream << static_cast<int32_t>(not_takeable_.size());
  for (const auto& [name, count] : not_takeable_) stream << name << count;
  stream << static_cast<uint8_t>(interface_hidden_);
}

namespace {
// A container count as the object stream writes it (a -2 marker may come
// first); a negative count or one the remaining bytes cannot hold fails the
// stream: 0 then.
int32_t read_count(io::IStream& stream) {
  // The clamp turns a negative result into 0, so the loops in read() simply do not run.
  return std::max(io::detail::read_sequence_count(stream, 1), int32_t{0});
}
}  // namespace

void InventoryGameObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;

  // Everything is read into locals first. The members are replaced only at the end, so a record
  // that breaks off halfway leaves the inventory as it was.
  std::vector<Slot> slots;
  const int32_t slot_total = read_count(stream);
  for (int32_t i = 0; i < slot_total && stream.good(); ++i) {
    Slot slot;
    const int32_t size = read_count(stream);
    for (int32_t j = 0; j < size && stream.good(); ++j) {
      std::shared_ptr<InventorySlotGameObject> entry;
      stream >> entry;
      if (entry) slot.push_back(std::move(entry));
    }
    // An empty slot would break the stacking rule; it is dropped.
    if (!slot.empty()) slots.push_back(std::move(slot));
  }

  FlyingItems flying;
  const int32_t flying_total = read_count(stream);
  for (int32_t i = 0; i < flying_total && stream.good(); ++i) {
    std::shared_ptr<InventorySlotGameObject> entry;
    uint8_t flag = 0;
    stream >> entry >> flag;
    if (!entry) continue;
    // An entry listed twice among the flights would land twice and be stacked twice, so only the
    // first is kept.
    const bool known = std::any_of(flying.begin(), flying.end(),
                                   [&](const auto& flight) { return flight.first == entry; });
    // Every flight lands at the first update: the renderables are not saved.
    if (!known) flying.emplace_back(std::move(entry), true);
  }

  std::list<std::shared_ptr<InventorySlotGameObject>> to_remove;
  const int32_t remove_total = read_count(stream);
  for (int32_t i = 0; i < remove_total && stream.good(); ++i) {
    std::shared_ptr<InventorySlotGameObject> entry;
    stream >> entry;
    if (entry) to_remove.push_back(std::move(entry));
  }

  std::list<std::shared_ptr<InventoryItemSceneObject>> scene_to_remove;
  const int32_t scene_remove_total = read_count(stream);
  for (int32_t i = 0; i < scene_remove_total && stream.good(); ++i) {
    std::shared_ptr<InventoryItemSceneObject> object;
    stream >> object;
    if (object) scene_to_remove.push_back(std::move(object));
  }

  std::map<std::string, int32_t> not_takeable;
  const int32_t not_takeable_total = read_count(stream);
  for (int32_t i = 0; i < not_takeable_total && stream.good(); ++i) {
    std::string name;
    int32_t count = 0;
    stream >> name >> count;
    // A counter below 1 would leave the name takeable anyway.
    if (stream.good() && count > 0) not_takeable[name] = count;
  }

  uint8_t hidden = 0;
  // A version 0 record ends before this flag; hidden then stays 0 and the interface counts as
  // shown.
  if (version > 0) stream >> hidden;
  if (!stream.good()) return;

  // A damaged record may name one entry in several places; each entry keeps
  // its first: one slot, else one flight, else one removal.
  std::set<const InventorySlotGameObject*> seen;
  // One set serves all three containers, so the order of the passes decides who keeps an entry:
  // one named in a slot and in the removal queue stays in the slot and is not removed.
  for (Slot& slot : slots)
    std::erase_if(slot, [&](const auto& entry) { return !seen.insert(entry.get()).second; });
  // Taking out repeated entries can empty a slot that was filled when read, so empty slots are
  // dropped a second time.
  std::erase_if(slots, [](const Slot& slot) { return slot.empty(); });
  std::erase_if(flying,
                [&](const auto& flight) { return !seen.insert(flight.first.get()).second; });
  std::erase_if(to_remove, [&](const auto& entry) { return !seen.insert(entry.get()).second; });

  slots_ = std::move(slots);
  flying_items_ = std::move(flying);
  game_objects_to_remove_ = std::move(to_remove);
  scene_objects_to_remove_ = std::move(scene_to_remove);
  not_takeable_ = std::move(not_takeable);
  interface_hidden_ = hidden != 0;
}

// ---- Lifecycle ---------------------------------------------------------------------

void InventoryGameObject::on_added() {
  BaseGameObject::on_added();
  // Over a copy: adding an entry may run its hooks.
  const std::vector<Slot> slots = slots_;
  // Entries already in this game are passed over, so none is added twice.
  for (const Slot& slot : slots)
    for (const auto& entry : slot)
      if (game() && entry && entry->game() != game()) game()->add_object(entry);
}

void InventoryGameObject::on_removed() {
  // A copy again, because removing an entry may run hooks that change slots_ during the loop.
  const std::vector<Slot> slots = slots_;
  for (const Slot& slot : slots)
    for (const auto& entry : slot)
      if (game() && entry && entry->game() == game()) game()->remove_object(entry.get());
  BaseGameObject::on_removed();
}

void InventoryGameObject::on_activate() {
  BaseGameObject::on_activate();
  // Handles the scene that is already current; scenes attached later come through the attach_scene
  // action.
  if (OrlenValeScene* scene = current_scene_()) drop_foreign_items(scene->name());
  mobrin_game::ActionDispatcher* dispatcher = actions();
  // Made even without a dispatcher, in which case nothing is subscribed and the inventory gets no
  // actions.
  registrator_ = std::make_shared<mobrin_game::logic::PacketActionRegistrator>(dispatcher);
  if (dispatcher) {
    const auto handler = [this](const BaseAction& action) { on_action(action); };
    registrator_->subscribe(game_names::click_inventory_item, handler);
    registrator_->subscribe(game_names::activate_inventory, handler);
    registrator_->subscribe(game_names::deactivate_inventory, handler);
    registrator_->subscribe(game_names::attach_scene, handler);
    registrator_->subscribe(game_names::detach_scene, handler);
    registrator_->subscribe(base_names::custom_action, handler);
  }
  // The controller is built on a reference to the control, so the control is made first and, in
  // on_deactivate, dropped last. With the interface hidden the panel is still created but not
  // attached; switch_interface_mode_ attaches it later.
  control_ = create_control();
  show_controller_ = control_ ? create_show_controller(control_) : nullptr;
  if (!interface_hidden_ && control_) attach_control(dispatcher, control_);
  renderables_ = std::make_shared<PacketRenderables>(dispatcher);
}

void InventoryGameObject::on_deactivate() {
  // Pending releases and flights under way each own a hold; the controller
  // goes with them, so nothing is left to release later.
  release_timers_.clear();
  // The loop that follows gives back every counted hold. It comes to an end because release_()
  // lowers the count as long as there is a controller, and the controller is reset only
  // afterwards.
  held_flights_.clear();
  while (holds_ > 0) release_();
  // Flights under way lose their renderables: they land at the next update
  // instead, as after a load.
  for (auto& flight : flying_items_) flight.second = true;
  renderables_.reset();
  show_controller_.reset();
  if (control_) control_->detach_from_parent();
  control_.reset();
  registrator_.reset();
  BaseGameObject::on_deactivate();
}

std::shared_ptr<InventoryControl> InventoryGameObject::create_control() {
  return std::make_shared<InventoryControl>(this);
}

std::shared_ptr<InventoryShowController> InventoryGameObject::create_show_controller(
    const std::shared_ptr<InventoryControl>& control) {
  if (!control) return nullptr;
  return std::make_shared<OVInventoryShowController>(*control);
}

void InventoryGameObject::attach_control(mobrin_game::ActionDispatcher* dispatcher,
                                         const std::shared_ptr<InventoryControl>& control) {
  if (!dispatcher || !control) return;
  dispatcher->dispatch(BaseAction::make_attach_control(control.get(), 1, -1));
}

// ---- Slots ---------------------------------------------------------------------------

std::shared_ptr<InventorySlotGameObject> InventoryGameObject::make_item(
    const std::shared_ptr<InventoryItemSceneObject>& item) {
  if (!item) return nullptr;
  // The derived type is tested first, since a global item would also pass as a plain one. The
  // class chosen here is what is_global_() later goes by.
  if (std::dynamic_pointer_cast<GlobalInventoryItemSceneObject>(item))
    return std::make_shared<GlobalInventoryItemGameObject>(item);
  return std::make_shared<InventoryItemGameObject>(item);
}

// Puts the entry on top of the first slot with the same key, or in a new last slot. With slots
// keyed A and B, adding another A leaves two slots, the first now two entries deep. Take actions
// are not run; that is left to take_item.
void InventoryGameObject::add_item(const std::shared_ptr<InventorySlotGameObject>& entry) {
  if (!entry) return;
  bool stacked = false;
  for (auto& slot : slots_) {
    if (slot.front()->slot_key() == entry->slot_key()) {
      slot.push_back(entry);
      stacked = true;
      break;
    }
  }
  if (!stacked) slots_.push_back({entry});
  // The entry is in its slot before it joins the game, so whatever runs on joining already finds
  // it in the inventory.
  if (game() && entry->game() != game()) game()->add_object(entry);
}

void InventoryGameObject::take_item(const std::shared_ptr<InventorySlotGameObject>& entry) {
  if (!entry) return;
  // The entry is stacked before its take actions run, so those actions can find, change or remove
  // it.
  add_item(entry);
  run_take_actions_(*entry);
}

// Takes out one entry, the first with this name in slot order and from the bottom of each stack
// up. Further entries of the same name stay, and an unknown name changes nothing.
void InventoryGameObject::remove_item(const std::string& name) {
  for (auto slot = slots_.begin(); slot != slots_.end(); ++slot) {
    for (auto entry = slot->begin(); entry != slot->end(); ++entry) {
      if ((*entry)->name() != name) continue;
      // The entry is only queued here and leaves the game at the next flush; the queue keeps it
      // alive until then.
      game_objects_to_remove_.push_back(*entry);
      slot->erase(entry);
      // An emptied slot goes at once to keep every slot filled. The erasures make both loop
      // iterators invalid, which is why the method returns right after.
      if (slot->empty()) slots_.erase(slot);
      return;
    }
  }
}

void InventoryGameObject::move_slot(int from, int to) {
  const int count = static_cast<int>(slots_.size());
  if (from < 0 || from >= count) return;
  Slot moved = std::move(slots_[static_cast<size_t>(from)]);
  slots_.erase(slots_.begin() + from);
  // Past the end of the shortened list: the slot goes last.
  const int at = std::clamp(to, 0, count - 1);
  // The target index counts in the list without the moved slot: moving 1 to 3 in A B C D first
  // leaves A C D and ends as A C D B. A target of 9 ends in the same place, and a negative one
  // puts the slot first.
  slots_.insert(slots_.begin() + at, std::move(moved));
}

// Compares only the top entry of each stack; a name lying further down gives -1.
int InventoryGameObject::find_slot(const std::string& name) const {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].back()->name() == name) return static_cast<int>(i);
  return -1;
}

size_t InventoryGameObject::slot_size(size_t index) const {
  return index < slots_.size() ? slots_[index].size() : 0;
}

std::shared_ptr<InventorySlotGameObject> InventoryGameObject::slot_top_item(size_t index) const {
  // back() needs no check of its own, because a slot in the list has at least one entry.
  return index < slots_.size() ? slots_[index].back() : nullptr;
}

std::shared_ptr<InventorySlotGameObject> InventoryGameObject::slot_item(size_t index,
                                                                        size_t position) const {
  if (index >= slots_.size() || position >= slots_[index].size()) return nullptr;
  return slots_[index][position];
}

bool InventoryGameObject::is_takeable(const std::string& name) const {
  // Being in the map is what blocks a name, whatever its counter says, so a counter that falls
  // below 1 has to be erased and not left at 0.
  return not_takeable_.find(name) == not_takeable_.end();
}

void InventoryGameObject::drop_foreign_items(const std::string& scene_name) {
  for (size_t index = 0; index < slots_.size();) {
    Slot& slot = slots_[index];
    // Foreign means neither global nor from the given scene. One such entry is enough to have the
    // whole slot sorted out below.
    const auto foreign = std::find_if(slot.begin(), slot.end(), [&](const auto& entry) {
      return !is_global_(*entry) && entry_scene_name_(*entry) != scene_name;
    });
    if (foreign == slot.end()) {
      ++index;
      continue;
    }
    // The warning comes before the entries are moved out of the slot, as foreign still points into
    // it.
    if (is_design_mode()) {
      platform::message_box(
          nullptr,
          "Have non global item (" + (*foreign)->name() + ") in inventory from other scene.",
          "Warning", platform::win::MB_OK | platform::win::MB_ICONINFORMATION);
    }
    // The slot's non-global entries leave the game with it: kept there
    // without a slot they would be updated and saved for ever, unseen. Its
    // global entries keep the slot.
    Slot dropped;
    Slot kept;
    // For a slot holding a global G and a foreign F, kept becomes {G} and dropped {F}; the slot
    // stays with G alone and the index moves on.
    for (auto& entry : slot) (is_global_(*entry) ? kept : dropped).push_back(std::move(entry));
    if (kept.empty()) {
      // The index is not advanced here, because the next slot slides into the freed position.
      slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
      slot = std::move(kept);
      ++index;
    }
    // The slot list is settled before anything leaves the game, and dropped keeps the entries
    // alive until the loop is done.
    for (const auto& entry : dropped)
      if (auto* owner = entry->game()) owner->remove_object(entry.get());
  }
}

void InventoryGameObject::flush_removals() {
  // Both queues are emptied into locals before anything is removed, so a removal that queues more
  // work adds to a fresh list and not to the one being walked. Such additions wait for the next
  // flush. The clear() is needed because a moved-from list is not guaranteed to be empty.
  auto scene_objects = std::move(scene_objects_to_remove_);
  scene_objects_to_remove_.clear();
  for (const auto& object : scene_objects)
    if (BaseScene* scene = object->scene()) scene->remove_object(object.get());
  auto entries = std::move(game_objects_to_remove_);
  game_objects_to_remove_.clear();
  for (const auto& entry : entries)
    if (auto* owner = entry->game()) owner->remove_object(entry.get());
}

// ---- Actions ---------------------------------------------------------------------------

void InventoryGameObject::on_action(const BaseAction& action) {
  if (action.name == game_names::click_inventory_item) {
    // The parameter is looked up as a pointer to the base scene object, the type take_object_ also
    // wraps its item in. If the object is no inventory item the cast gives null, which click_item
    // ignores.
    if (const auto* object = action.find_parameter<std::shared_ptr<BaseSceneObject>>())
      click_item(std::dynamic_pointer_cast<InventoryItemSceneObject>(*object));
  } else if (action.name == game_names::activate_inventory) {
    if (show_controller_) show_controller_->show_all();
  } else if (action.name == game_names::deactivate_inventory) {
    if (show_controller_) show_controller_->hide();
  } else if (action.name == game_names::attach_scene) {
    if (const auto* scene = action.find_parameter<std::shared_ptr<BaseScene>>())
      if (*scene) drop_foreign_items((*scene)->name());
  } else if (action.name == game_names::detach_scene) {
    // The queues are worked off at once when a scene is detached, without waiting for the next
    // update.
    flush_removals();
  } else if (action.name == base_names::custom_action) {
    if (const auto* record = action.find_parameter<NamedProperties>()) on_custom_action(*record);
  }
}

void InventoryGameObject::on_custom_action(const NamedProperties& record) {
  // The record's name selects the command; a record that lacks a property its command needs is
  // ignored.
  const std::string& type = record.name();
  std::string name;
  if (type == "take_object") {
    take_object_(record);
  } else if (type == "remove_from_inventory") {
    if (record.get_string("name", name)) remove_item(name);
  } else if (type == "take_from_inventory") {
    if (!record.get_string("name", name)) return;
    for (const Slot& slot : slots_) {
      // Only top entries can be taken out, and the first match ends the search. The return also
      // matters because handlers of the dispatched action may change slots_ while this loop is
      // still walking it.
      auto item = std::dynamic_pointer_cast<InventoryItemGameObject>(slot.back());
      if (!item || item->name() != name) continue;
      if (auto* dispatcher = actions())
        dispatcher->dispatch(BaseAction::make(game_names::take_item_from_inventory, item));
      return;
    }
  } else if (type == "inventory_item_takeable") {
    if (!record.get_string("name", name)) return;
    // A record without the "takeable" property counts as a block.
    bool takeable = false;
    record.get_bool("takeable", takeable);
    for (const std::string& each : split_list(name)) {
      // Blocks are counted per name: two blocking records give 2, and it takes two releasing ones
      // to bring it to 0 and make the name takeable again. Releasing a name that was not blocked
      // creates the counter at 0, lowers it to -1 and erases it, so nothing is saved up.
      int32_t& count = not_takeable_[each];
      if (!takeable) {
        ++count;
      } else if (--count < 1) {
        not_takeable_.erase(each);
      }
    }
  } else if (type == "inventory_item_set_state") {
    std::string state;
    if (!record.get_string("name", name) || !record.get_string("state", state)) return;
    const int slot = find_slot(name);
    if (slot >= 0) set_entry_state_(*slots_[static_cast<size_t>(slot)].back(), state);
  } else if (type == "show_inventory") {
    float seconds = 0.0f;
    if (!record.get_float("time", seconds)) return;
    // Asks for room for the slots plus the flights still to land. The timer is added only if the
    // hold was placed, so each timer has exactly one hold to give back.
    if (hold_(static_cast<int>(slots_.size() + flying_items_.size())))
      release_timers_.push_back(seconds);
  } else if (type == "switch_interface_mode") {
    std::string modes;
    if (control_ && record.get_string("mode", modes)) switch_interface_mode_(modes);
  }
}

// Starts taking an item: an entry is made, a flight to its slot place is launched, and the scene
// object is queued for removal. The entry joins slots_ only when the flight lands.
void InventoryGameObject::click_item(const std::shared_ptr<InventoryItemSceneObject>& item) {
  if (!item || !is_takeable(item->name())) return;
  // Without a scene the item has nowhere to come from; an item already taken
  // (it leaves its scene at the next flush) is taken once.
  if (!current_scene_() || queued_(*item)) return;
  auto entry = make_item(item);
  if (!entry) return;

  std::shared_ptr<Kovra::MemoryImage> picture;
  // A plain renderable lends its own image, others are rendered into one, and an item without a
  // renderable leaves the picture null.
  if (const auto& renderable = item->renderable()) {
    if (auto* plain = dynamic_cast<SceneObjectRenderable*>(renderable.get()))
      picture = plain->image();
    else
      picture = render_object_to_image(*renderable);
  }

  // A new key flies to the place behind all slots and all flights under way: with 3 slots and 2
  // flights that is index 5. If a slot with the item's key exists, the flight goes to that slot
  // instead.
  int target = static_cast<int>(slots_.size() + flying_items_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].back()->slot_key() == item->slot_name()) {
      target = static_cast<int>(i);
      break;
    }
  }
  // target is an index and hold_ wants a number of slots, hence the + 1. Remembering the entry
  // ties the hold to this flight, and on_item_arrived looks it up there.
  if (hold_(target + 1)) held_flights_.insert(entry.get());

  auto flight = std::make_shared<FlyToInventorySlotRenderable>(picture, item->position(),
                                                               control_.get(), target);
  // A weak pointer keeps the flight from owning the entry; flying_items_ does that. If the entry
  // is gone by the time the flight ends, nothing lands.
  std::weak_ptr<InventorySlotGameObject> landed = entry;
  flight->set_on_finished([this, landed] {
    if (auto arrived = landed.lock()) on_item_arrived(arrived);
  });
  // False leaves the landing to the flight's callback; a true flag makes update() land the entry
  // at its next run.
  flying_items_.emplace_back(entry, false);
  // From here on queued_() reports this item, so a second click or record before the flush does
  // not take it again.
  scene_objects_to_remove_.push_back(item);
  if (renderables_) renderables_->add(flight, 1, 0);
  play_game_sound("take_inventory_item");
}

void InventoryGameObject::on_item_arrived(const std::shared_ptr<InventorySlotGameObject>& entry) {
  const auto found = std::find_if(flying_items_.begin(), flying_items_.end(),
                                  [&](const auto& flight) { return flight.first == entry; });
  // An entry no longer listed as flying is not taken again. The flight is erased before take_item,
  // so take actions that count slots plus flights do not count this entry twice.
  if (found != flying_items_.end()) {
    flying_items_.erase(found);
    take_item(entry);
  }
  // The flight's hold passes to the release timer; a flight that placed none
  // leaves nothing to release.
  if (held_flights_.erase(entry.get()) != 0) release_timers_.push_back(arrival_hold_seconds);
}

void InventoryGameObject::update(float seconds) {
  // Removals queued since the last update go first; those queued by the take actions below wait
  // for the next flush.
  flush_removals();

  // Landed in taking order; take actions may take further items.
  FlyingItems landing;
  // The due flights are moved out before any is taken, because take actions may add to
  // flying_items_ while it would still be walked.
  for (auto flight = flying_items_.begin(); flight != flying_items_.end();) {
    if (flight->second) {
      landing.push_back(std::move(*flight));
      flight = flying_items_.erase(flight);
    } else {
      ++flight;
    }
  }
  for (const auto& flight : landing) take_item(flight.first);

  // Each expired timer stands for one hold. With timers of 0.2 and 1.0 and a step of 0.25, the
  // first is erased and due becomes 1, while the second goes on with 0.75.
  int due = 0;
  for (auto timer = release_timers_.begin(); timer != release_timers_.end();) {
    *timer -= seconds;
    if (*timer <= 0.0f) {
      timer = release_timers_.erase(timer);
      ++due;
    } else {
      ++timer;
    }
  }
  for (; due > 0; --due) release_();

  // The controller is updated after the releases, so it already knows in this step which holds
  // have ended.
  if (show_controller_) show_controller_->update(seconds);
  if (renderables_) renderables_->remove_finished();
}

// ---- Helpers -------------------------------------------------------------------------

OrlenValeScene* InventoryGameObject::current_scene_() const {
  // The result is a borrowed pointer that does not keep the scene alive. It is null when the game
  // is of another type or has no current scene.
  auto* owner = dynamic_cast<OrlenValeGame*>(game());
  return owner ? owner->current_scene().get() : nullptr;
}

int InventoryGameObject::place_count_() const {
  // At least 1, even without a panel or with an empty layout, because std::clamp in clamp_places_
  // needs an upper bound that is not below its lower one.
  return control_ ? std::max(control_->slot_place_count(), 1) : 1;
}

int InventoryGameObject::clamp_places_(int slots) const {
  // With 8 places, a request for 12 becomes 8 and a request for 0 becomes 1.
  return std::clamp(slots, 1, place_count_());
}

// Places one hold that keeps the panel showing the given number of slots, and returns false if
// there is no controller. After true the caller must record who gives the hold back, either a
// flight in held_flights_ or a timer in release_timers_; otherwise the hold lasts until
// on_deactivate.
bool InventoryGameObject::hold_(int slots) {
  if (!show_controller_) return false;
  show_controller_->show_slots_held(clamp_places_(slots));
  ++holds_;
  return true;
}

void InventoryGameObject::release_() {
  // The count and the controller's holds go down together; with nothing held or no controller the
  // call does nothing.
  if (holds_ <= 0 || !show_controller_) return;
  --holds_;
  show_controller_->release();
}

void InventoryGameObject::take_object_(const NamedProperties& record) {
  std::string names;
  if (!record.get_string("name", names)) return;
  bool instantly = false;
  record.get_bool("instantly", instantly);
  OrlenValeScene* scene = current_scene_();
  if (!scene) return;
  for (const std::string& name : split_list(names)) {
    if (!is_takeable(name)) continue;
    std::shared_ptr<InventoryItemSceneObject> item;
    // The search stops at the first scene item with the name, in the scene's object order.
    for (size_t i = 0; i < scene->object_count() && !item; ++i) {
      auto candidate = std::dynamic_pointer_cast<InventoryItemSceneObject>(scene->object_at(i));
      if (candidate && candidate->name() == name) item = std::move(candidate);
    }
    // Taken already (by a click whose flight runs, or an earlier record):
    // it is taken once.
    if (!item || queued_(*item)) continue;
    if (!item->is_visible()) item->set_visible(true);
    // An instant take skips the flight: the entry goes straight into its slot and its take actions
    // run here. Otherwise the item is sent out as a click action, which comes back through
    // on_action to click_item.
    if (instantly) {
      take_item(make_item(item));
      scene_objects_to_remove_.push_back(item);
    } else if (auto* dispatcher = actions()) {
      dispatcher->dispatch(BaseAction::make(game_names::click_inventory_item,
                                            std::shared_ptr<BaseSceneObject>(item)));
    }
  }
}

void InventoryGameObject::switch_interface_mode_(const std::string& modes) {
  const auto list = split_list(modes);
  // The panel is shown if "inventory" is among the listed modes and hidden otherwise. Only a real
  // change acts, so repeating a mode neither attaches nor detaches the panel twice.
  const bool wanted = std::find(list.begin(), list.end(), "inventory") != list.end();
  if (!wanted && !interface_hidden_) {
    // control_ is used unchecked, as on_custom_action calls this method only while there is a
    // panel.
    control_->detach_from_parent();
    interface_hidden_ = true;
  } else if (wanted && interface_hidden_) {
    attach_control(actions(), control_);
    interface_hidden_ = false;
  }
}

bool InventoryGameObject::queued_(const InventoryItemSceneObject& item) const {
  // Compares the objects themselves and not their names, so a second item of the same name can
  // still be taken.
  return std::any_of(scene_objects_to_remove_.begin(), scene_objects_to_remove_.end(),
                     [&](const auto& queued) { return queued.get() == &item; });
}

bool InventoryGameObject::is_global_(const InventorySlotGameObject& entry) {
  return dynamic_cast<const GlobalInventoryItemGameObject*>(&entry) != nullptr;
}

std::string InventoryGameObject::entry_scene_name_(const InventorySlotGameObject& entry) {
  return entry.scene_name();
}

void InventoryGameObject::run_take_actions_(InventorySlotGameObject& entry) {
  // Copied: the actions may remove the entry.
  const auto actions = entry.take_actions();
  // The actions run against the current scene, which may be null here.
  run_actions(actions, current_scene_());
}

void InventoryGameObject::set_entry_state_(InventorySlotGameObject& entry,
                                           const std::string& state) {
  entry.set_state(state);
}

}  // namespace halvo::orlen_vale
