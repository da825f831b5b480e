#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/inventory/FlyToInventorySlotRenderable.h"
#include "halvo/orlen_vale/inventory/InventoryControl.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemsByTypeGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryShowController.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"
#include "halvo/orlen_vale/renderables/TakeItemParticlesRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TaskListCommon.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/orlen_vale/tasks/ItemsByType.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace halvo::orlen_vale {

namespace {

namespace names = game_action_names;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseSceneObject;
using task_lists::holds;

constexpr int32_t by_type_record_version = 0;

// The first slot whose top entry is the by-type entry of that type; -1 when
// none.
int by_type_slot(const InventoryGameObject& inventory, const std::string& type_name) {
  for (size_t i = 0; i < inventory.slot_count(); ++i) {
    const auto* entry =
        dynamic_cast<const InventoryItemsByTypeGameObject*>(inventory.slot_top_item(i).get());
    if (entry && entry->record() && entry->record()->type_name() == type_name)
      return static_cast<int>(i);
  }
  return -1;
}

using Flights = NecessaryObjectsByTypeSceneObject::Flights;

Flights::iterator find_flight(Flights& flights, const ItemByTypeSceneObject* item) {
  return std::find_if(flights.begin(), flights.end(),
                      [item](const auto& entry) { return entry.first.get() == item; });
}

// The flights as a map is written: count, then reference and byte each. Read
// in the written order; a repeated item keeps its first place and its last
// flag, as the map would keep the last.
Flights read_flights(io::IStream& stream) {
  Flights flights;
  io::IStream::ReadScope scope(stream);
  int32_t count = 0;
  stream >> count;
  if (!stream.good() ||
      !io::detail::check_count(
          stream, count,
          io::detail::min_wire_size<NecessaryObjectsByTypeSceneObject::ItemPtr>() +
              io::detail::min_wire_size<bool>()))
    return flights;
  for (; count > 0; --count) {
    NecessaryObjectsByTypeSceneObject::ItemPtr item;
    bool over = false;
    stream >> item;
    if (!stream.good()) break;
    stream >> over;
    if (!stream.good()) break;
    if (!item) continue;
    if (const auto found = find_flight(flights, item.get()); found != flights.end())
      found->second = over;
    else
      flights.emplace_back(std::move(item), over);
  }
  return flights;
}

// A task that counts more items to go than it needs (or a negative count)
// did not come from this game: its counter would show a negative progress.
bool tasks_sound(const std::vector<std::shared_ptr<ItemsByType>>& tasks) {
  return std::all_of(tasks.begin(), tasks.end(),
                     [](const auto& task) { return !task || task->remaining() <= task->needed(); });
}

}  // namespace

NecessaryObjectsByTypeSceneObject::NecessaryObjectsByTypeSceneObject()
    : self_(std::make_shared<NecessaryObjectsByTypeSceneObject*>(this)) {}
NecessaryObjectsByTypeSceneObject::~NecessaryObjectsByTypeSceneObject() = default;

// ---- Record ----------------------------------------------------------------------------

void NecessaryObjectsByTypeSceneObject::write(io::OStream& stream) const {
  // Written as the map would be: count, then reference and byte per entry.
  stream << by_type_record_version << active_tasks_ << new_tasks_ << takes_in_flight_ << taken_items_;
}

void NecessaryObjectsByTypeSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  std::vector<TaskPtr> active;
  std::vector<TaskPtr> fresh;
  std::list<ItemPtr> taken;
  stream >> version >> active >> fresh;
  Flights flights = read_flights(stream);
  stream >> taken;
  if (!stream.good()) return;
  if (!tasks_sound(active) || !tasks_sound(fresh)) {
    stream.format_error("By-type task with more items remaining than needed refused.");
    return;
  }
  // Null references name nothing to count.
  std::erase(active, nullptr);
  std::erase(fresh, nullptr);
  std::erase(taken, nullptr);
  active_tasks_ = std::move(active);
  new_tasks_ = std::move(fresh);
  takes_in_flight_ = std::move(flights);
  taken_items_ = std::move(taken);
  // The flights were not saved: their items are counted at the first update.
  for (auto& entry : takes_in_flight_) entry.second = true;
}

// ---- Life ------------------------------------------------------------------------------

void NecessaryObjectsByTypeSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  type_actions_.clear();
  for (const auto& task : active_tasks_) load_type_actions(task->type_name());
  halvo::mobrin_game::ActionDispatcher* dispatcher = actions();
  if (!dispatcher) return;
  registrator_ = std::make_shared<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
  for (const auto* name : {&names::click_takeable_object, &names::cheat_start_next_scene,
                           &halvo::mobrin_game::action_names::custom_action})
    registrator_->subscribe(*name, [this](const BaseAction& action) { on_action(action); });
  renderables_ = std::make_shared<PacketRenderables>(dispatcher);
}

void NecessaryObjectsByTypeSceneObject::on_deactivate() {
  // Every hold still pending goes now: the panel must not stay out for good.
  // Flights under way end with their renderables; they count as over, so the
  // next update after a return counts their items.
  release_timers_.clear();
  while (holds_ > 0) release_hold();
  for (auto& entry : takes_in_flight_) entry.second = true;
  renderables_.reset();
  type_actions_.clear();
  registrator_.reset();
  BaseSceneObject::on_deactivate();
}

std::shared_ptr<InventoryGameObject> NecessaryObjectsByTypeSceneObject::inventory() const {
  const auto* owner = scene();
  const auto* game = owner ? owner->game() : nullptr;
  return game ? find_inventory_game_object(*game) : nullptr;
}

bool NecessaryObjectsByTypeSceneObject::take_hold(int slots) {
  const auto found = inventory();
  const auto& controller = found ? found->show_controller() : nullptr;
  if (!controller) return false;
  controller->show_slots_held(slots);
  ++holds_;
  return true;
}

void NecessaryObjectsByTypeSceneObject::release_hold() {
  // Never more releases than holds taken: a stray one would end another
  // object's hold.
  if (holds_ <= 0) return;
  --holds_;
  const auto found = inventory();
  if (const auto& controller = found ? found->show_controller() : nullptr) controller->release();
}

// ---- Tasks -----------------------------------------------------------------------------

NecessaryObjectsByTypeSceneObject::TaskPtr NecessaryObjectsByTypeSceneObject::find_task(
    const std::string& type_name) const {
  for (const auto& task : active_tasks_)
    if (task->type_name() == type_name) return task;
  return nullptr;
}

std::shared_ptr<NecessaryObjectsByTypeSceneObject::ActionsProp>
NecessaryObjectsByTypeSceneObject::type_actions(const std::string& type_name) const {
  const auto found = type_actions_.find(type_name);
  return found == type_actions_.end() ? nullptr : found->second;
}

void NecessaryObjectsByTypeSceneObject::load_type_actions(const std::string& type_name) {
  const auto* owner = scene();
  if (owner == nullptr) return;
  const std::string scene_name = owner->name();
  auto prop = std::make_shared<ActionsProp>();
  prop->holder = std::make_shared<mobrin::MobrinPropertyHolder>(
      scene_stored_actions_key(scene_name) + "/necessary_objects_by_type_taked/types/" + type_name,
      scene_name);
  const std::string path = prop->holder->path();
  ActionsProp* raw = prop.get();
  prop->holder->get_string("actions", "",
                           halvo::properties::make_property_value_updater<const std::string&>(
                               [raw, path, scene_name](const std::string& list) {
                                 load_actions(list, path, scene_name, raw->actions);
                               }));
  type_actions_[type_name] = std::move(prop);
}

void NecessaryObjectsByTypeSceneObject::open_task(const std::string& type_name) {
  const auto* owner = scene();
  if (owner == nullptr || find_task(type_name)) return;
  uint32_t total = 0;
  for (size_t i = 0; i < owner->object_count(); ++i)
    if (const auto* item = dynamic_cast<const ItemByTypeSceneObject*>(owner->object_at(i).get()))
      if (item->type_name() == type_name) ++total;
  if (total == 0) return;
  load_type_actions(type_name);
  int32_t quota = 0;
  if (!is_collect_whole_group()) {
    mobrin::MobrinPropertyHolder holder(scene_collect_by_type_key(owner->name()) + "/" + type_name,
                                        owner->name());
    quota = holder.get_int("need_objects", 0);
  }
  // A negative quota asks for no particular number: the whole type.
  auto task =
      std::make_shared<ItemsByType>(type_name, total, static_cast<uint32_t>(std::max(quota, 0)));
  active_tasks_.push_back(task);
  new_tasks_.push_back(std::move(task));
}

// ---- Actions ---------------------------------------------------------------------------

void NecessaryObjectsByTypeSceneObject::on_action(const BaseAction& action) {
  if (action.name == names::click_takeable_object) {
    const auto* object = action.find_parameter<std::shared_ptr<BaseSceneObject>>();
    if (!object) return;
    if (auto item = std::dynamic_pointer_cast<ItemByTypeSceneObject>(*object)) start_take(item);
    return;
  }
  if (action.name == names::cheat_start_next_scene) {
    if (const auto found = inventory())
      for (const auto& task : active_tasks_) found->remove_item(task->type_name());
    if (auto* dispatcher = actions())
      dispatcher->dispatch(BaseAction(names::necessary_objects_by_type_taked));
    return;
  }
  if (const auto* record = action.find_parameter<halvo::mobrin_game::NamedProperties>())
    on_custom_action(*record);
}

void NecessaryObjectsByTypeSceneObject::on_custom_action(
    const halvo::mobrin_game::NamedProperties& record) {
  std::string value;
  if (record.name() == "items_by_type_task") {
    if (record.get_string("name", value)) open_task(value);
    return;
  }
  if (record.name() != "take_object") return;
  std::string instantly;
  if (!record.get_string("name", value) || !record.get_string("instantly", instantly)) return;
  for (const std::string& name : split_list(value)) {
    auto item = task_lists::find_first_named<ItemByTypeSceneObject>(scene(), name);
    if (!item) continue;
    if (instantly == "true") {
      finish_take(item);
    } else if (auto* dispatcher = actions()) {
      dispatcher->dispatch(BaseAction::make(names::click_takeable_object,
                                            std::static_pointer_cast<BaseSceneObject>(item)));
    }
  }
}

// ---- Takes -----------------------------------------------------------------------------

void NecessaryObjectsByTypeSceneObject::start_take(const ItemPtr& item) {
  if (!item || !scene() || !find_task(item->type_name())) return;
  // A second click while the item flies, or after it was counted.
  if (find_flight(takes_in_flight_, item.get()) != takes_in_flight_.end() ||
      holds(taken_items_, item.get()))
    return;
  const auto found = inventory();
  const int slot = found ? by_type_slot(*found, item->type_name()) : -1;
  take_hold(slot + 1);
  InventoryControl* panel = found ? found->control().get() : nullptr;
  std::shared_ptr<Kovra::MemoryImage> picture;
  if (const auto& renderable = item->renderable()) picture = task_lists::take_picture(*renderable);
  auto flight =
      std::make_shared<FlyToInventorySlotRenderable>(picture, item->position(), panel, slot);
  std::weak_ptr<NecessaryObjectsByTypeSceneObject*> weak_self = self_;
  flight->set_on_finished([weak_self, item] {
    const auto self = weak_self.lock();
    if (!self) return;
    (*self)->on_flight_finished(item);
  });
  if (renderables_) {
    renderables_->add(flight, 1, 0);
    renderables_->add(
        std::make_shared<TakeItemParticlesRenderable>(game_resources_of(*scene()), flight,
                                                      TakeItemParticlesRenderable::below_target),
        1, 0);
  }
  takes_in_flight_.emplace_back(item, false);
  item->hide();
  play_game_sound("take_item_by_type");
}

void NecessaryObjectsByTypeSceneObject::on_flight_finished(const ItemPtr& item) {
  // Gone from its scene, or counted already (an instant take during the
  // flight): nothing is left to count or to release.
  if (!scene()) return;
  const auto found = find_flight(takes_in_flight_, item.get());
  if (found == takes_in_flight_.end() || found->second) return;
  takes_in_flight_.erase(found);
  finish_take(item);
  release_timers_.push_back(release_seconds);
}

void NecessaryObjectsByTypeSceneObject::finish_take(const ItemPtr& item) {
  if (!item || holds(taken_items_, item.get())) return;
  const TaskPtr task = find_task(item->type_name());
  if (!task) return;
  // An instant take while the item flies: its flight lands on nothing, and
  // the flight's hold passes to a release timer now.
  if (const auto flight = find_flight(takes_in_flight_, item.get());
      flight != takes_in_flight_.end()) {
    const bool over = flight->second;
    takes_in_flight_.erase(flight);
    if (!over) release_timers_.push_back(release_seconds);
  }
  task->decrement();
  // Counted before the announcement, so that nothing it runs counts the item
  // a second time.
  taken_items_.push_back(item);
  task_lists::announce_take(actions(), item, names::take_object_by_type);
  if (task->remaining() == 0) complete_type(*task);
}

void NecessaryObjectsByTypeSceneObject::complete_type(const ItemsByType& task) {
  // Held by value: the task leaves the list below.
  const std::string type_name = task.type_name();
  const auto found = inventory();
  int slot = -1;
  if (found) {
    slot = found->find_slot(type_name);
    found->remove_item(type_name);
  }
  auto* owner = dynamic_cast<OrlenValeScene*>(scene());
  const std::string collected = type_name + "_collected";
  if (found && owner) {
    if (found->find_slot(collected) < 0) {
      auto object = std::make_shared<InventoryItemSceneObject>(collected, 0);
      owner->add_object(object);
      found->add_item(std::make_shared<InventoryItemGameObject>(object));
      // The entry stands where the type's entry stood; with no such slot it
      // stays where the inventory put it.
      if (slot >= 0 && found->slot_count() > 0)
        found->move_slot(static_cast<int>(found->slot_count()) - 1, slot);
      owner->remove_object(object.get());
    } else if (is_design_mode()) {
      platform::message_box(nullptr, "Попытка добавить в инвентарь еще один " + collected, "Error",
                            platform::win::MB_OK | platform::win::MB_ICONINFORMATION);
    }
  }
  // The task goes before the actions run: an action that takes another item
  // of the type comes back through finish_take and must find no task left.
  std::erase_if(active_tasks_,
                [&type_name](const TaskPtr& entry) { return entry->type_name() == type_name; });
  const bool last = active_tasks_.empty();
  const unsigned emptied = last ? ++emptied_ : emptied_;
  if (const auto prop = type_actions(type_name)) run_actions(prop->actions, owner);
  // Reported by the completion that emptied the list, unless its actions
  // opened a new task; when they opened one and completed it, that
  // completion emptied the list again and has reported.
  if (last && active_tasks_.empty() && emptied_ == emptied)
    if (auto* dispatcher = actions())
      dispatcher->dispatch(BaseAction(names::necessary_objects_by_type_taked));
}

void NecessaryObjectsByTypeSceneObject::update(float seconds) {
  if (auto* owner = scene()) {
    const std::list<ItemPtr> taken = std::move(taken_items_);
    taken_items_.clear();
    for (const auto& item : taken) owner->remove_object(item.get());
  }
  if (const auto found = inventory(); found && scene()) {
    const std::string scene_name = scene()->name();
    for (const auto& task : new_tasks_)
      found->add_item(std::make_shared<InventoryItemsByTypeGameObject>(task, scene_name));
    new_tasks_.clear();
  }
  std::vector<ItemPtr> over;
  for (const auto& [item, done] : takes_in_flight_)
    if (done) over.push_back(item);
  std::erase_if(takes_in_flight_, [](const auto& entry) { return entry.second; });
  for (const auto& item : over) finish_take(item);
  size_t released = 0;
  for (auto timer = release_timers_.begin(); timer != release_timers_.end();) {
    *timer -= seconds;
    if (*timer <= 0.0f) {
      timer = release_timers_.erase(timer);
      ++released;
    } else {
      ++timer;
    }
  }
  for (size_t i = 0; i < released; ++i) release_hold();
  if (renderables_) renderables_->remove_finished();
}

}  // namespace halvo::orlen_vale
