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
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/inventory/InventoryControl.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/inventory/OVInventoryShowController.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/GlobalInventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/stream.h"
#include "platform/window.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<InventoryGameObject> factory{
    InventoryGameObject::factory_name};

using halvo::mobrin_game::NamedProperties;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseScene;
using halvo::mobrin_game::logic::BaseSceneObject;
namespace game_names = game_action_names;
namespace base_names = halvo::mobrin_game::action_names;

constexpr int32_t record_version = 1;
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
  stream << record_version;
  stream << static_cast<int32_t>(slots_.size());
  for (const Slot& slot : slots_) {
    stream << static_cast<int32_t>(slot.size());
    for (const auto& entry : slot) stream << entry;
  }
  stream << static_cast<int32_t>(flying_items_.size());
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
  return std::max(io::detail::read_sequence_count(stream, 1), int32_t{0});
}
}  // namespace

void InventoryGameObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;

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
  if (version > 0) stream >> hidden;
  if (!stream.good()) return;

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
  for (const Slot& slot : slots)
    for (const auto& entry : slot)
      if (game() && entry && entry->game() != game()) game()->add_object(entry);
}

void InventoryGameObject::on_removed() {
  const std::vector<Slot> slots = slots_;
  for (const Slot& slot : slots)
    for (const auto& entry : slot)
      if (game() && entry && entry->game() == game()) game()->remove_object(entry.get());
  BaseGameObject::on_removed();
}

void InventoryGameObject::on_activate() {
  BaseGameObject::on_activate();
  if (OrlenValeScene* scene = current_scene_()) drop_foreign_items(scene->name());
  mobrin_game::ActionDispatcher* dispatcher = actions();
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
  control_ = create_control();
  show_controller_ = control_ ? create_show_controller(control_) : nullptr;
  if (!interface_hidden_ && control_) attach_control(dispatcher, control_);
  renderables_ = std::make_shared<PacketRenderables>(dispatcher);
}

void InventoryGameObject::on_deactivate() {
  // Pending releases and flights under way each own a hold; the controller
  // goes with them, so nothing is left to release later.
  release_timers_.clear();
  while (holds_ > 0) release_();
  renderables_.reset();
  show_controller_.reset();
  if (control_) control_->detach_from_parent();
  control_.reset();
  registrator_.reset();
  BaseGameObject::on_deactivate();
}

std::shared_ptr<InventoryControl> InventoryGameObject::create_control() { return nullptr; }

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
  return std::make_shared<InventoryItemGameObject>(item->name());
}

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
  if (game() && entry->game() != game()) game()->add_object(entry);
}

void InventoryGameObject::take_item(const std::shared_ptr<InventorySlotGameObject>& entry) {
  if (!entry) return;
  add_item(entry);
  (void)current_scene_();
}

void InventoryGameObject::remove_item(const std::string& name) {
  for (auto slot = slots_.begin(); slot != slots_.end(); ++slot) {
    for (auto entry = slot->begin(); entry != slot->end(); ++entry) {
      if ((*entry)->name() != name) continue;
      game_objects_to_remove_.push_back(*entry);
      slot->erase(entry);
      if (slot->empty()) slots_.erase(slot);
      return;
    }
  }
}

void InventoryGameObject::move_slot(int from, int to) {
  const int count = static_cast<int>(slots_.size());
  if (from < 0 || from >= count) return;
  Slot moved = slots_[static_cast<size_t>(from)];
  slots_.erase(slots_.begin() + from);
  const int at = std::clamp(to, 0, count - 1);
  slots_.insert(slots_.begin() + at, std::move(moved));
}

int InventoryGameObject::find_slot(const std::string& name) const {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].back()->name() == name) return static_cast<int>(i);
  return -1;
}

size_t InventoryGameObject::slot_size(size_t index) const {
  return index < slots_.size() ? slots_[index].size() : 0;
}

std::shared_ptr<InventorySlotGameObject> InventoryGameObject::slot_top_item(size_t index) const {
  return index < slots_.size() ? slots_[index].back() : nullptr;
}

std::shared_ptr<InventorySlotGameObject> InventoryGameObject::slot_item(size_t index,
                                                                        size_t position) const {
  if (index >= slots_.size() || position >= slots_[index].size()) return nullptr;
  return slots_[index][position];
}

bool InventoryGameObject::is_takeable(const std::string& name) const {
  return not_takeable_.find(name) == not_takeable_.end();
}

void InventoryGameObject::drop_foreign_items(const std::string& scene_name) { (void)scene_name; }

void InventoryGameObject::flush_removals() {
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

void InventoryGameObject::on_action(const BaseAction& action) { (void)action; }

void InventoryGameObject::on_custom_action(const NamedProperties& record) { (void)record; }

void InventoryGameObject::click_item(const std::shared_ptr<InventoryItemSceneObject>& item) {
  (void)item;
}

void InventoryGameObject::on_item_arrived(const std::shared_ptr<InventorySlotGameObject>& entry) {
  (void)entry;
}

void InventoryGameObject::update(float seconds) { (void)seconds; }

// ---- Helpers -------------------------------------------------------------------------

OrlenValeScene* InventoryGameObject::current_scene_() const {
  auto* owner = dynamic_cast<OrlenValeGame*>(game());
  return owner ? owner->current_scene().get() : nullptr;
}

int InventoryGameObject::place_count_() const {
  return control_ ? std::max(control_->slot_place_count(), 1) : 1;
}

int InventoryGameObject::clamp_places_(int slots) const {
  return std::clamp(slots, 1, place_count_());
}

void InventoryGameObject::hold_(int slots) {
  if (!show_controller_) return;
  show_controller_->show_slots_held(clamp_places_(slots));
  ++holds_;
}

void InventoryGameObject::release_() {
  if (holds_ <= 0 || !show_controller_) return;
  --holds_;
  show_controller_->release();
}

void InventoryGameObject::take_object_(const NamedProperties& record) { (void)record; }

void InventoryGameObject::switch_interface_mode_(const std::string& modes) { (void)modes; }

bool InventoryGameObject::in_flight_(const std::shared_ptr<InventorySlotGameObject>& entry) const {
  return std::any_of(flying_items_.begin(), flying_items_.end(),
                     [&](const auto& flight) { return flight.first == entry; });
}

}  // namespace halvo::orlen_vale
