#pragma once
// What the by-name and the by-contour task lists do alike, as templates over
// the item class: finding items by name for the script actions, the pending
// queue, task contexts, the interface-mode switch, the steps of an update and
// the order flights are saved in. Each list keeps its own fields and calls
// these with them.
//
// Threads: main thread only.
#include <algorithm>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/base/MersenneTwister.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/orlen_vale/SaveRecords.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/script/ScriptActions.h"

namespace Kovra {
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin_game {
class ActionName;
}  // namespace halvo::mobrin_game

namespace halvo::orlen_vale {
class SceneObjectRenderableInterface;
}  // namespace halvo::orlen_vale

namespace halvo::orlen_vale::task_lists {

template <class Item>
using ItemList = std::vector<std::shared_ptr<Item>>;
template <class Item>
using ItemQueue = std::list<std::shared_ptr<Item>>;
template <class Item>
using SavedContexts = std::map<std::string, TaskContextRecord<Item>>;
template <class Item>
using Flights = std::map<std::shared_ptr<Item>, bool>;

// Whether the container holds an entry that is this object.
template <class C, class Item>
bool holds(const C& items, const Item* item) {
  return std::any_of(items.begin(), items.end(),
                     [item](const auto& entry) { return entry.get() == item; });
}

// The first object of the scene that is an Item with that name.
template <class Item>
std::shared_ptr<Item> find_first_named(const mobrin_game::logic::BaseScene* scene,
                                       const std::string& name) {
  if (scene == nullptr) return nullptr;
  for (size_t i = 0; i < scene->object_count(); ++i)
    if (auto item = std::dynamic_pointer_cast<Item>(scene->object_at(i)))
      if (item->name() == name) return item;
  return nullptr;
}

// "push_item_in_task": each takeable item named in the ';' list joins the
// pending queue, unless it is listed or waiting already (it would be listed
// twice).
template <class Item>
void push_named(const mobrin_game::logic::BaseScene* scene, const std::string& names,
                const ItemList<Item>& task_list, ItemQueue<Item>& pending) {
  for (const std::string& name : split_list(names)) {
    auto item = find_first_named<Item>(scene, name);
    if (!item || !item->is_takeable() || holds(task_list, item.get()) || holds(pending, item.get()))
      continue;
    pending.push_back(std::move(item));
  }
}

// "take_object" with its "name" ';' list and "instantly": a listed item is
// clicked (its take runs as the player's would) unless "instantly" is
// "true"; any other named item is taken at once through finish.
template <class Item, class Finish>
void take_named(const mobrin_game::NamedProperties& record,
                const mobrin_game::logic::BaseScene* scene, const ItemList<Item>& task_list,
                mobrin_game::ActionDispatcher* dispatcher, Finish finish) {
  std::string names;
  std::string instantly;
  if (!record.get_string("name", names) || !record.get_string("instantly", instantly)) return;
  for (const std::string& name : split_list(names)) {
    const auto item = find_first_named<Item>(scene, name);
    if (!item) continue;
    if (holds(task_list, item.get()) && instantly != "true") {
      if (dispatcher != nullptr)
        dispatcher->dispatch(mobrin_game::logic::BaseAction::make(
            game_action_names::click_takeable_object,
            std::static_pointer_cast<mobrin_game::logic::BaseSceneObject>(item)));
    } else {
      finish(item);
    }
  }
}

// "switch_interface_mode": the panel leaves the screen unless the ';' list
// of modes holds the list's word, and comes back when it does.
template <class Panel>
void switch_interface_mode(Panel& panel, bool& detached, mobrin_game::ActionDispatcher* dispatcher,
                           const std::string& mode, std::string_view word) {
  const std::vector<std::string> words = split_list(mode);
  const bool shown = std::find(words.begin(), words.end(), word) != words.end();
  if (!shown) {
    if (panel.parent() != nullptr) panel.detach_from_parent();
    detached = true;
  } else if (detached) {
    panel.invalidate();
    if (dispatcher != nullptr)
      dispatcher->dispatch(mobrin_game::logic::BaseAction::make_attach_control(&panel, 1, 1));
    detached = false;
  }
}

// "set_task_context": the current lists are kept under the current context
// and those of the new one (empty when it has none) become current. Whether
// the context changed.
template <class Item>
bool switch_task_context(std::string& context, ItemList<Item>& task_list, ItemQueue<Item>& pending,
                         SavedContexts<Item>& saved, const std::string& name) {
  if (name == context) return false;
  saved[context] = TaskContextRecord<Item>{std::move(task_list), std::move(pending)};
  task_list.clear();
  pending.clear();
  context = name;
  if (auto found = saved.find(name); found != saved.end()) {
    task_list = std::move(found->second.task_list);
    pending = std::move(found->second.pending_items);
    saved.erase(found);
  }
  return true;
}

// The first step of an update: each taken item leaves the list and the
// scene; forget(item) takes it from wherever else the list keeps it. Whether
// the list changed.
template <class Item, class Forget>
bool remove_taken(ItemQueue<Item>& taken, ItemList<Item>& task_list,
                  mobrin_game::logic::BaseScene* scene, Forget forget) {
  const ItemQueue<Item> items = std::move(taken);
  taken.clear();
  const size_t before = task_list.size();
  for (const auto& item : items) {
    std::erase(task_list, item);
    forget(item);
    if (scene != nullptr) scene->remove_object(item.get());
  }
  return task_list.size() != before;
}

// Draws candidates at random while want() holds, each at most once: the
// drawn one is swapped with the last undrawn one. take(candidate) decides
// whether it is listed.
template <class T, class Want, class Take>
void draw_at_random(std::vector<T>& candidates, Want want, Take take) {
  for (size_t n = candidates.size(); n > 0 && want(); --n) {
    const size_t i = static_cast<size_t>(Kovra::SharedRand()) % n;
    take(candidates[i]);
    candidates[i] = candidates[n - 1];
  }
}

// The middle steps of an update: pending items take the free places, the
// rest is filled by fill() (the random fill), and a list over the limit is
// cut. Whether the list changed.
template <class Item, class Fill>
bool fill_to_size(ItemList<Item>& task_list, ItemQueue<Item>& pending, size_t limit, Fill fill) {
  bool changed = false;
  while (task_list.size() < limit && !pending.empty()) {
    task_list.push_back(std::move(pending.front()));
    pending.pop_front();
    changed = true;
  }
  if (task_list.size() < limit) {
    fill();
    changed = true;
  } else if (task_list.size() > limit) {
    task_list.resize(limit);
    changed = true;
  }
  return changed;
}

// The panel's relayout after a change and its per-frame update. Held by
// value: the update may run a hint that changes the scene.
template <class Panel>
void update_panel(const std::shared_ptr<Panel> panel, bool changed, float seconds) {
  if (!panel) return;
  if (changed) panel->invalidate();
  panel->update(seconds);
}

// The last step of an update: takes whose picture is done finish, unless a
// save was read since the last update (the first update after a load only
// shows the list). Clears restored.
template <class Item, class Finish>
void finish_flights(Flights<Item>& flights, bool& restored, Finish finish) {
  if (!restored) {
    std::vector<std::shared_ptr<Item>> over;
    for (const auto& [item, done] : flights)
      if (done) over.push_back(item);
    for (const auto& item : over) {
      flights.erase(item);
      finish(item);
    }
  }
  restored = false;
}

// Every take under way counts as over (its picture is gone with the screen,
// or was never saved).
template <class Item>
void mark_flights_over(Flights<Item>& flights) {
  for (auto& entry : flights) entry.second = true;
}

// The flights as the save record lists them (count, then reference and
// byte): the map is ordered by address, which differs from run to run, so
// they are listed in the order their items stand in the scene (then by
// name), and the same game saves the same bytes.
template <class Item>
std::vector<std::pair<std::shared_ptr<Item>, bool>> flights_in_scene_order(
    const mobrin_game::logic::BaseScene* scene, const Flights<Item>& flights) {
  std::map<const mobrin_game::logic::BaseSceneObject*, size_t> places;
  if (scene != nullptr)
    for (size_t i = 0; i < scene->object_count(); ++i) places[scene->object_at(i).get()] = i;
  const auto place = [&places](const std::shared_ptr<Item>& item) {
    const auto found = places.find(item.get());
    return found == places.end() ? places.size() : found->second;
  };
  std::vector<std::pair<std::shared_ptr<Item>, bool>> ordered(flights.begin(), flights.end());
  std::stable_sort(ordered.begin(), ordered.end(), [&place](const auto& a, const auto& b) {
    const size_t place_a = place(a.first);
    const size_t place_b = place(b.first);
    if (place_a != place_b) return place_a < place_b;
    return (a.first ? a.first->name() : std::string()) <
           (b.first ? b.first->name() : std::string());
  });
  return ordered;
}

// The picture a take shows: the image of a plain scene object renderable,
// else the renderable drawn into a new image.
std::shared_ptr<Kovra::MemoryImage> take_picture(SceneObjectRenderableInterface& renderable);

// A finished take: dispatches take_object and then the list's own action,
// with the item.
void announce_take(mobrin_game::ActionDispatcher* dispatcher,
                   const std::shared_ptr<mobrin_game::logic::BaseSceneObject>& item,
                   const mobrin_game::ActionName& own_action);

}  // namespace halvo::orlen_vale::task_lists
