#pragma once
// The scene's tasks of items to find by type ("three apples"). The script
// opens a task for a type with "items_by_type_task"; the task shows in the
// inventory as an entry with a counter; each click on an item of the type
// flies it into that slot and counts it; a complete type turns its entry into
// the "<type>_collected" item and runs its stored actions; once no task is
// open any more it reports necessary_objects_by_type_taked.
//
// Threads: main thread only.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class InventoryGameObject;
class ItemByTypeSceneObject;
class ItemsByType;
class PacketRenderables;

class NecessaryObjectsByTypeSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::NecessaryObjectsByTypeSceneObject";

  using ItemPtr = std::shared_ptr<ItemByTypeSceneObject>;
  using TaskPtr = std::shared_ptr<ItemsByType>;
  // Items in flight in the order they were clicked; true once the flight is
  // over. Saved as a map would be (count, then reference and byte each).
  using Flights = std::vector<std::pair<ItemPtr, bool>>;

  // A type's stored actions with the property holder they were loaded from
  // (kept so that a designer's edit reloads them).
  struct ActionsProp {
    std::vector<halvo::mobrin_game::NamedProperties> actions;
    std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> holder;
  };

  // How long the inventory stays held open after each flight has landed.
  static constexpr float release_seconds = 2.0f;

  NecessaryObjectsByTypeSceneObject();
  ~NecessaryObjectsByTypeSceneObject() override;

  // int32 0, active tasks, new tasks (references), takes in flight (count,
  // then reference and byte), taken items. Reading refuses a task whose
  // remaining count exceeds its needed count and references of another
  // class, drops null ones and repeated flights, and marks every flight as
  // over, so the first update counts those items.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  // The first open task of that type, or null.
  TaskPtr find_task(const std::string& type_name) const;

  void on_action(const halvo::mobrin_game::logic::BaseAction& action);
  // Counts one item of an open type; an item of no open type, or one counted
  // already, changes nothing.
  void finish_take(const ItemPtr& item);

  const std::vector<TaskPtr>& active_tasks() const { return active_tasks_; }
  const std::vector<TaskPtr>& new_tasks() const { return new_tasks_; }
  const Flights& takes_in_flight() const { return takes_in_flight_; }
  const std::list<ItemPtr>& taken_items() const { return taken_items_; }
  const std::list<float>& release_timers() const { return release_timers_; }
  // The stored actions of an open type, or null.
  std::shared_ptr<ActionsProp> type_actions(const std::string& type_name) const;

  // Tests and script conditions: opens a task as "items_by_type_task" does.
  void open_task(const std::string& type_name);

 private:
  void on_custom_action(const halvo::mobrin_game::NamedProperties& record);
  void start_take(const ItemPtr& item);
  void on_flight_finished(const ItemPtr& item);
  void load_type_actions(const std::string& type_name);
  void complete_type(const ItemsByType& task);
  std::shared_ptr<InventoryGameObject> inventory() const;
  // Holds the inventory's panel open with that many slots in view, when the
  // inventory has a show controller; whether it did.
  bool take_hold(int slots);
  // Ends one hold taken by take_hold.
  void release_hold();

  std::vector<TaskPtr> active_tasks_;
  std::vector<TaskPtr> new_tasks_;
  Flights takes_in_flight_;
  std::list<ItemPtr> taken_items_;
  std::map<std::string, std::shared_ptr<ActionsProp>> type_actions_;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> registrator_;
  std::list<float> release_timers_;
  std::shared_ptr<PacketRenderables> renderables_;
  // Holds taken and not yet released.
  int holds_ = 0;
  // Counts the completions that emptied the task list; not saved.
  unsigned emptied_ = 0;
  // Flight callbacks hold it weakly: a list that is gone ignores them.
  std::shared_ptr<NecessaryObjectsByTypeSceneObject*> self_;
};

}  // namespace halvo::orlen_vale
