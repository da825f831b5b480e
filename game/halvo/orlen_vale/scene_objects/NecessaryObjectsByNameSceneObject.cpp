/*
 * Keeps a scene's list of by-name items filled and carries each take from click to removal. A
 * click reaches on_action, then start_take, which hides the item and starts a flying picture; the
 * picture's callback calls finish_take, which queues the item in taken_items_ and announces it.
 * The next update removes the queued items, reports when none is left, tops up the list and
 * refreshes the panel. takes_in_flight_ holds false while a picture flies and true once the take
 * only waits for update, while flights_ points at the pictures themselves. on_activate builds the
 * panel, subscriptions and renderables that on_deactivate drops, so the code between tests them
 * for null.
 */
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/TakeObjectRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TaskListCommon.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByNameControl.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::NamedProperties;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseSceneObject;
using ItemPtr = NecessaryObjectsByNameSceneObject::ItemPtr;

// read() expects the context, the saved contexts and the detached byte for any version above 0, so
// a change of layout needs a new number and its own branch there.
constexpr int32_t current_version = 1;
// An object reference and its flag byte.
constexpr int64_t min_flight_bytes = 5;
// A name's length, the record's version and two empty counts.
constexpr int64_t min_context_bytes = 16;

using task_lists::holds;

// A list read from a save may hold references that resolved to nothing.
template <class C>
void drop_null(C& items) {
  // The lists must be free of nulls before use: eligible(), for one, calls e->group() on entries
  // without a test.
  std::erase_if(items, [](const ItemPtr& entry) { return entry == nullptr; });
}

using NameSet = NecessaryObjectsByNameSceneObject::NameSet;

// Collects the names for a single is_eligible() call; the random fill uses the set cached in walk_
// instead. Objects that share a name leave one entry, so the name counts as present while at least
// one of them is in the scene.
NameSet takeable_names_of(const halvo::mobrin_game::logic::BaseScene& scene) {
  NameSet names;
  names.reserve(scene.object_count());
  for (size_t i = 0; i < scene.object_count(); ++i)
    if (const auto* takeable = dynamic_cast<const TakeableSceneObject*>(scene.object_at(i).get()))
      names.insert(takeable->name());
  return names;
}

// The tests behind is_eligible() and the random fill. A null groups or key_holder skips its tests
// rather than failing them. Whether the item is already listed is not tested here; fill_at_random
// checks that itself.
bool eligible(const ItemByNameSceneObject& item, const std::string& context,
              const std::vector<ItemPtr>& task_list, const KeyHolderSceneObject* key_holder,
              const ItemsByNameGroupManagerSceneObject* groups, const NameSet& takeable_names) {
  if (!item.is_takeable() || item.task_context() != context) return false;
  if (groups != nullptr) {
    const std::string& group = item.group();
    if (!groups->is_group_enabled(group) || groups->group_collected(group)) return false;
    if (groups->has_needed_count(group)) {
      const auto listed = std::count_if(task_list.begin(), task_list.end(),
                                        [&](const ItemPtr& e) { return e->group() == group; });
      // A group may have no more entries listed than it still needs. With 5 needed and 2
      // collected, open is 3: a candidate passes while two are listed and is refused at three. The
      // 64-bit signed difference goes below zero when more were collected than needed, and then
      // even an empty list refuses.
      const int64_t open =
          int64_t{groups->needed_count(group)} - int64_t{groups->collected_count(group)};
      if (listed >= open) return false;
    }
  }
  // The item needs all of its have_marks held and none of its not_have_marks.
  if (key_holder != nullptr) {
    for (const std::string& mark : item.have_marks())
      if (!key_holder->has_mark(mark)) return false;
    for (const std::string& mark : item.not_have_marks())
      if (key_holder->has_mark(mark)) return false;
  }
  // A dependency is met once no takeable object of that name is left in the scene, so an item
  // waits until those it depends on are gone.
  for (const std::string& name : item.dependencies())
    if (takeable_names.count(name) != 0) return false;
  return true;
}
}  // namespace

// self_ is a shared box around the raw this pointer. Flights get only weak references to it, so
// they expire when the list is destroyed.
NecessaryObjectsByNameSceneObject::NecessaryObjectsByNameSceneObject()
    : self_(std::make_shared<NecessaryObjectsByNameSceneObject*>(this)) {}

NecessaryObjectsByNameSceneObject::~NecessaryObjectsByNameSceneObject() = default;

// Null both without a scene and for a scene of another class; callers must handle the second case
// even when scene() is set.
OrlenValeScene* NecessaryObjectsByNameSceneObject::game_scene() const {
  return dynamic_cast<OrlenValeScene*>(scene());
}

// ---- Saving --------------------------------------------------------------------------

void NecessaryObjectsByNameSceneObject::write(io::OStream& stream) const {
  // The order here is the one read() expects. flights_ is not written, since a picture cannot be
  // resumed.
  stream << current_version << task_list_ << pending_items_ << taken_items_;
  // The map is ordered by pointer, which differs from run to run; scene order makes the same state
  // give the same bytes.
  stream << task_lists::flights_in_scene_order(scene(), takes_in_flight_) << task_list_size_
         << size_follows_default_ << task_context_ << saved_contexts_ << panel_detached_;
}

void NecessaryObjectsByNameSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> task_list_ >> pending_items_ >> taken_items_;
  // Takes known before the load belong to the replaced state, and so do their pictures.
  takes_in_flight_.clear();
  flights_.clear();
  int32_t count = 0;
  stream >> count;
  if (!stream.good() || !io::detail::check_count(stream, count, min_flight_bytes, "flight count"))
    return;
  for (int32_t i = 0; i < count; ++i) {
    // The flag byte is read only to keep the stream in step; its value is not used.
    ItemPtr item;
    uint8_t over = 0;
    stream >> item >> over;
    if (!stream.good()) return;
    // The flying pictures are not saved: every take read finishes.
    if (item) takes_in_flight_[item] = true;
  }
  uint8_t follows = 1;
  stream >> task_list_size_ >> follows;
  size_follows_default_ = follows != 0;
  // A version 0 record ends before this block, and the members read in it keep the values they
  // had.
  if (version > 0) {
    stream >> task_context_;
    saved_contexts_.clear();
    stream >> count;
    if (!stream.good() ||
        !io::detail::check_count(stream, count, min_context_bytes, "task context count"))
      return;
    for (int32_t i = 0; i < count; ++i) {
      std::string name;
      ContextRecord record;
      stream >> name >> record;
      if (!stream.good()) return;
      drop_null(record.task_list);
      drop_null(record.pending_items);
      // If a name occurs twice, the later record replaces the earlier one.
      saved_contexts_[name] = std::move(record);
    }
    // The current context's lists are the live ones.
    saved_contexts_.erase(task_context_);
    uint8_t detached = 0;
    stream >> detached;
    panel_detached_ = detached != 0;
  }
  drop_null(task_list_);
  drop_null(pending_items_);
  drop_null(taken_items_);
  // Reached only when the whole record was read; update() hands the flag to finish_flights.
  restored_ = true;
}

// ---- Activation ----------------------------------------------------------------------

void NecessaryObjectsByNameSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  const std::string scene_name = scene() ? scene()->name() : std::string();
  params_holder_ = std::make_shared<mobrin::MobrinPropertyHolder>(
      "root/scenes/" + scene_name + "/params", scene_name);
  // The current default_size_, 4 at first, is the fallback when the property is absent. The
  // updater writes default_size_ alone: task_list_size_ takes the new value at the next activation
  // or at a task_list_size action with a negative size.
  default_size_ = static_cast<uint32_t>(
      params_holder_->get_int("task_list_size", static_cast<int>(default_size_),
                              properties::make_property_value_updater<int>([this](int size) {
                                default_size_ = static_cast<uint32_t>(size);
                              })));
  // A size set by a custom action has cleared the flag, so it outlives activation and, being
  // saved, a reload.
  if (size_follows_default_) task_list_size_ = default_size_;

  mobrin_game::ActionDispatcher* dispatcher = actions();
  // Without a dispatcher the registrator, renderables and panel are still created; only the
  // subscriptions and the attaching are left out.
  registrator_ = std::make_shared<mobrin_game::logic::PacketActionRegistrator>(dispatcher);
  if (dispatcher != nullptr) {
    const auto handler = [this](const BaseAction& action) { on_action(action); };
    registrator_->subscribe(game_action_names::click_takeable_object, handler);
    registrator_->subscribe(game_action_names::cheat_start_next_scene, handler);
    registrator_->subscribe(mobrin_game::action_names::custom_action, handler);
    registrator_->subscribe(game_action_names::item_by_name_change_title, handler);
  }
  renderables_ = std::make_shared<PacketRenderables>(dispatcher);

  // The panel exists even when detached, because takes ask it for cells and positions; only its
  // attaching depends on the flag.
  panel_ = std::make_shared<NecessaryObjectsByNameControl>(this);
  if (!panel_detached_ && dispatcher != nullptr)
    dispatcher->dispatch(BaseAction::make_attach_control(panel_.get(), 1, 1));
}

void NecessaryObjectsByNameSceneObject::on_deactivate() {
  // The pictures go with the screen; their takes finish at the next update
  // of an active list.
  task_lists::mark_flights_over(takes_in_flight_);
  // takes_in_flight_ is kept, as it is what tells a later update which takes to finish.
  flights_.clear();
  params_holder_.reset();
  if (renderables_) renderables_->remove_all();
  renderables_.reset();
  panel_.reset();
  registrator_.reset();
  // Forgetting the walk releases its weak references and makes the next fill look at the scene's
  // objects afresh.
  walk_ = {};
  BaseSceneObject::on_deactivate();
}

// ---- Lookups -------------------------------------------------------------------------

ItemPtr NecessaryObjectsByNameSceneObject::find_task_item(const BaseSceneObject* object) const {
  if (object == nullptr) return nullptr;
  // The direct match runs over the whole list first, so an entry that is the object itself wins
  // over an earlier multi item that contains it.
  for (const ItemPtr& entry : task_list_)
    if (entry.get() == object) return entry;
  for (const ItemPtr& entry : task_list_) {
    const auto* multi = dynamic_cast<const MultiItemByNameSceneObject*>(entry.get());
    if (multi == nullptr) continue;
    for (size_t i = 0; i < multi->item_count(); ++i) {
      const auto copy = multi->item_at(i);
      if (copy && copy.get() == object) return entry;
    }
  }
  return nullptr;
}

// Refusing null here keeps the rule that list entries can be dereferenced untested.
void NecessaryObjectsByNameSceneObject::add_task_item(ItemPtr item) {
  if (item) task_list_.push_back(std::move(item));
}

bool NecessaryObjectsByNameSceneObject::is_eligible(
    const ItemByNameSceneObject& item, const KeyHolderSceneObject* key_holder,
    const ItemsByNameGroupManagerSceneObject* groups) const {
  // This walks the whole scene on each call. Without a scene the set is empty and no dependency
  // blocks the item.
  const NameSet names = scene() ? takeable_names_of(*scene()) : NameSet();
  return eligible(item, task_context_, task_list_, key_holder, groups, names);
}

// Items count whatever their task context and whether or not they are takeable, so the scene is
// not reported done while another context still has some. Leftovers of a collected group do not
// count.
bool NecessaryObjectsByNameSceneObject::any_item_left(const OrlenValeScene& scene) {
  const ItemsByNameGroupManagerSceneObject* groups = scene.items_by_name_group_manager().get();
  for (size_t i = 0; i < scene.object_count(); ++i) {
    const auto* item = dynamic_cast<const ItemByNameSceneObject*>(scene.object_at(i).get());
    if (item == nullptr) continue;
    if (groups == nullptr || !groups->group_collected(item->group())) return true;
  }
  return false;
}

// ---- Actions -------------------------------------------------------------------------

void NecessaryObjectsByNameSceneObject::dispatch_plain(const mobrin_game::ActionName& name) {
  if (mobrin_game::ActionDispatcher* dispatcher = actions()) dispatcher->dispatch(BaseAction(name));
}

void NecessaryObjectsByNameSceneObject::on_action(const BaseAction& action) {
  if (action.name == game_action_names::click_takeable_object) {
    const auto* object = action.find_parameter<std::shared_ptr<BaseSceneObject>>();
    auto item = object ? std::dynamic_pointer_cast<ItemByNameSceneObject>(*object) : nullptr;
    if (!item) return;
    // Clicks on by-name items that are not on the list are ignored.
    const ItemPtr entry = find_task_item(item.get());
    if (!entry) return;
    // A copy of a listed multi item.
    if (entry != item) item->set_takeable(true);
    // The cell is looked up by the entry, since the panel shows entries, while the take below is
    // of the clicked object: for a multi item that is the single copy. Without a panel, -1 means
    // no cell.
    const int cell = panel_ ? panel_->cell_index_of(entry.get()) : -1;
    start_take(item, cell);
  } else if (action.name == game_action_names::cheat_start_next_scene) {
    // Reports completion outright and leaves the lists and the scene's items as they are.
    dispatch_plain(game_action_names::necessary_objects_by_name_taked);
  } else if (action.name == game_action_names::item_by_name_change_title) {
    const auto* name = action.find_parameter<std::string>();
    if (name == nullptr || !panel_) return;
    panel_->refresh_title(*name);
    panel_->invalidate();
  } else if (action.name == mobrin_game::action_names::custom_action) {
    if (const auto* record = action.find_parameter<NamedProperties>()) on_custom_action(*record);
  }
}

void NecessaryObjectsByNameSceneObject::on_custom_action(const NamedProperties& record) {
  const std::string& name = record.name();
  std::string text;
  if (name == "take_object") {
    task_lists::take_named<ItemByNameSceneObject>(
        record, scene(), task_list_, actions(), [this](const ItemPtr& item) { finish_take(item); });
  } else if (name == "task_list_size") {
    int size = 0;
    if (!record.get_int("size", size)) return;
    // A negative size returns to the default: -1 gives default_size_ and sets the flag, 6 gives a
    // fixed 6, and 0 stops the random fill from adding entries.
    size_follows_default_ = size < 0;
    task_list_size_ = size_follows_default_ ? default_size_ : static_cast<uint32_t>(size);
  } else if (name == "push_item_in_task") {
    if (record.get_string("name", text))
      task_lists::push_named(scene(), text, task_list_, pending_items_);
  } else if (name == "clear_task_list") {
    // Pending items and running takes are untouched, and the next update fills the list again,
    // possibly with the same items.
    task_list_.clear();
  } else if (name == "switch_interface_mode") {
    if (panel_ && record.get_string("mode", text))
      task_lists::switch_interface_mode(*panel_, panel_detached_, actions(), text, "item_by_name");
  } else if (name == "set_task_context") {
    if (record.get_string("name", text) &&
        task_lists::switch_task_context(task_context_, task_list_, pending_items_, saved_contexts_,
                                        text))
      invalidate_panel();
  }
}

void NecessaryObjectsByNameSceneObject::invalidate_panel() {
  if (panel_) panel_->invalidate();
}

// ---- Takes ---------------------------------------------------------------------------

math::Dimensions2<int> NecessaryObjectsByNameSceneObject::fitted_size(
    math::Dimensions2<int> picture, math::Dimensions2<int> cell) {
  if (picture.width <= 0 || picture.height <= 0 || cell.width <= 0 || cell.height <= 0)
    return {0, 0};
  // The smaller ratio makes both sides fit: a 200x100 picture in a 50x50 cell has ratios 0.25 and
  // 0.5, so it becomes 50x25. Small pictures grow the same way: 10x10 in 40x20 becomes 20x20. The
  // check above keeps zero out of the divisions.
  const double scale = std::min(static_cast<double>(cell.width) / picture.width,
                                static_cast<double>(cell.height) / picture.height);
  return {static_cast<int>(std::lround(picture.width * scale)),
          static_cast<int>(std::lround(picture.height * scale))};
}

void NecessaryObjectsByNameSceneObject::start_take(const ItemPtr& item, int cell) {
  // Both lookups are needed: an item is in takes_in_flight_ until its picture lands, then in
  // taken_items_ until the next update removes it.
  if (!item || !scene() || takes_in_flight_.count(item) != 0 || holds(taken_items_, item.get()))
    return;
  // An item without a renderable flies with a null picture, so its take still ends through the
  // same callback.
  std::shared_ptr<Kovra::MemoryImage> picture;
  if (const auto& renderable = item->renderable()) picture = task_lists::take_picture(*renderable);
  math::Point2<int> target{0, 0};
  math::Dimensions2<int> size = item->dimensions();
  if (panel_) {
    const auto origin = panel_->absolute_position();
    target = {origin.x, origin.y};
    // No cell shows the entry: the picture flies to the panel itself, at its
    // own size.
    if (cell >= 0 && cell < panel_->cell_count()) {
      const math::Point2<int> offset = panel_->cell_target(cell);
      const math::Dimensions2<int> cell_size = panel_->cell_size(cell);
      // The fitted picture is centred in its cell: 100x100 in a 60x40 cell becomes 40x40 and is
      // moved 10 to the right and 0 down.
      size = fitted_size(item->dimensions(), cell_size);
      target.x += offset.x + (cell_size.width - size.width) / 2;
      target.y += offset.y + (cell_size.height - size.height) / 2;
    }
  }
  auto flight = std::make_shared<TakeObjectRenderable>(picture, item->position(), target, size, 0);
  std::weak_ptr<NecessaryObjectsByNameSceneObject*> weak_self = self_;
  flight->set_on_finished([weak_self, item] {
    const auto self = weak_self.lock();
    if (!self) return;
    NecessaryObjectsByNameSceneObject& list = **self;
    // Gone from its scene: the take belongs to no scene any more.
    if (!list.scene()) return;
    // The flight is forgotten first, so finish_take does not find it and call remove() on the
    // picture whose callback is running. The last erase covers the case where finish_take returns
    // early because the item was already taken.
    list.flights_.erase(item.get());
    list.finish_take(item);
    list.takes_in_flight_.erase(item);
  });
  // renderables_ keeps the picture alive, so a weak reference is enough here. The raw key stays
  // valid because the callback holds the item.
  flights_[item.get()] = flight;
  takes_in_flight_[item] = false;
  if (renderables_) renderables_->add(flight, 1, 0);
  // The item is only hidden: it stays in the scene, and its name still blocks items that depend on
  // it, until update removes it.
  item->hide();
  play_game_sound("take_item_by_name");
}

void NecessaryObjectsByNameSceneObject::finish_take(const ItemPtr& item) {
  if (!item || holds(taken_items_, item.get())) return;
  // An instant take while the picture still flies ends the flight: its
  // callback would take the item a second time.
  if (auto flight = flights_.find(item.get()); flight != flights_.end()) {
    // The local reference keeps the picture alive through remove(), and its map entry is gone
    // before that call.
    const auto renderable = flight->second.lock();
    flights_.erase(flight);
    if (renderable) renderable->remove();
  }
  takes_in_flight_.erase(item);
  // Queued before the announcement, so a handler that tries to take the same item again is stopped
  // by the check at the top.
  taken_items_.push_back(item);
  task_lists::announce_take(actions(), item, game_action_names::take_object_by_name);
}

// ---- Update --------------------------------------------------------------------------

void NecessaryObjectsByNameSceneObject::refresh_walk() {
  // The caller must have checked that there is a scene.
  const halvo::mobrin_game::logic::BaseScene& home = *scene();
  const size_t count = home.object_count();
  // Compared by owner: a weak reference keeps its control block, so no new
  // object can share it, and a removed object need not be kept alive.
  const auto same_owner = [](const auto& a, const auto& b) {
    return !a.owner_before(b) && !b.owner_before(a);
  };
  bool same = walk_.objects.size() == count;
  // Position matters as well as identity, because candidates holds indices: the same objects in
  // another order need a new walk.
  for (size_t i = 0; same && i < count; ++i) same = same_owner(walk_.objects[i], home.object_at(i));
  if (same) return;
  walk_.objects.clear();
  walk_.objects.reserve(count);
  for (size_t i = 0; i < count; ++i) walk_.objects.push_back(home.object_at(i));
  walk_.candidates.clear();
  walk_.takeable_names.clear();
  walk_.takeable_names.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const auto* takeable = dynamic_cast<const TakeableSceneObject*>(home.object_at(i).get());
    if (takeable == nullptr) continue;
    // Names of takeable objects of other kinds are kept too, since a dependency may name one; only
    // by-name items become candidates.
    walk_.takeable_names.insert(takeable->name());
    if (dynamic_cast<const ItemByNameSceneObject*>(takeable) != nullptr)
      walk_.candidates.push_back(i);
  }
}

void NecessaryObjectsByNameSceneObject::fill_at_random() {
  const OrlenValeScene* owner = game_scene();
  // Tests the scene, not owner: in a scene of another class the fill still runs, without key
  // holder or groups, and their tests are skipped.
  if (scene() == nullptr) return;
  // The candidates in scene order and the names of every takeable object,
  // walked again only when the scene's objects changed: each dependency
  // test is one lookup.
  refresh_walk();
  // A copy goes to the draw, so the cached indices keep their scene order whatever the draw does
  // with its vector.
  std::vector<size_t> candidates = walk_.candidates;
  const std::shared_ptr<KeyHolderSceneObject> key_holder = owner ? owner->key_holder() : nullptr;
  const ItemsByNameGroupManagerSceneObject* groups =
      owner ? owner->items_by_name_group_manager().get() : nullptr;
  task_lists::draw_at_random(
      candidates, [this] { return task_list_.size() < task_list_size_; },
      [&](size_t place) {
        // Alive: the walk matched the scene's objects just now.
        const auto object = walk_.objects[place].lock();
        // The static cast relies on refresh_walk, which admits an index only after a dynamic_cast
        // to this type.
        const auto* candidate = static_cast<const ItemByNameSceneObject*>(object.get());
        // The live task_list_ is passed, so entries added earlier in this draw count towards their
        // group: with 3 needed and 1 collected, two can be listed and a third is refused.
        if (candidate && !holds(task_list_, candidate) &&
            eligible(*candidate, task_context_, task_list_, key_holder.get(), groups,
                     walk_.takeable_names))
          task_list_.push_back(std::static_pointer_cast<ItemByNameSceneObject>(object));
      });
}

void NecessaryObjectsByNameSceneObject::update(float seconds) {
  bool changed = false;
  if (!taken_items_.empty()) {
    // Removal comes before the fill, so freed places are refilled in the same update and
    // dependencies on the removed items no longer block.
    changed =
        task_lists::remove_taken(taken_items_, task_list_, scene(), [this](const ItemPtr& item) {
          // A taken item waiting anywhere would come back as an entry of nothing.
          pending_items_.remove(item);
          for (auto& [name, record] : saved_contexts_) {
            std::erase(record.task_list, item);
            record.pending_items.remove(item);
          }
        });
    const OrlenValeScene* owner = game_scene();
    // Tested only in an update that had taken items to remove, so a finished scene does not report
    // again on each later update, and one that never had items reports nothing here.
    if (owner && !any_item_left(*owner))
      dispatch_plain(game_action_names::necessary_objects_by_name_taked);
  }
  // |= evaluates its right side even when changed is already true; with || a removal would skip
  // the fill.
  changed |= task_lists::fill_to_size(task_list_, pending_items_, task_list_size_,
                                      [this] { fill_at_random(); });
  task_lists::update_panel(panel_, changed, seconds);
  // Takes finished here are queued after the removal step above, so their items leave the list and
  // the scene at the next update.
  task_lists::finish_flights(takes_in_flight_, restored_,
                             [this](const ItemPtr& item) { finish_take(item); });
  if (renderables_) renderables_->remove_finished();
}

}  // namespace halvo::orlen_vale
