#pragma once
// The scene's task list of items to find by name: which by-name items the
// player is asked for now, in panel order. Pushed items come first, free
// places are then filled at random among the eligible items; a click on a
// listed item flies its picture into the panel, and the item leaves the list
// and the scene on the next update. The list creates, attaches and drives the
// by-name task panel.
//
// Threads: main thread only.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/orlen_vale/SaveRecords.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game {
class ActionName;
class BaseRenderable;
class NamedProperties;
}  // namespace halvo::mobrin_game

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class ItemByNameSceneObject;
class ItemsByNameGroupManagerSceneObject;
class KeyHolderSceneObject;
class NecessaryObjectsByNameControl;
class OrlenValeScene;
class PacketRenderables;

class NecessaryObjectsByNameSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::NecessaryObjectsByNameSceneObject";

  using ItemPtr = std::shared_ptr<ItemByNameSceneObject>;

  // The lists of a task context that is not the current one.
  using ContextRecord = TaskContextRecord<ItemByNameSceneObject>;
  // Names of scene objects.
  using NameSet = std::unordered_set<std::string>;

  NecessaryObjectsByNameSceneObject();
  ~NecessaryObjectsByNameSceneObject() override;

  // int32 1, task_list, pending_items, taken_items, takes_in_flight (count,
  // then reference and byte, in scene order), task_list_size, size_follows_default,
  // task_context, saved_contexts (count, then name, int32 0, vector, list),
  // panel_detached. Version 0 lacks the last three.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  // The handler of the subscriptions made on activation.
  void on_action(const halvo::mobrin_game::logic::BaseAction& action);

  size_t task_item_count() const { return task_list_.size(); }
  // index < task_item_count().
  const ItemPtr& task_item_at(size_t index) const { return task_list_[index]; }
  // The entry that is this object, else the multi item entry one of whose
  // remaining copies it is (entries in order); else empty.
  ItemPtr find_task_item(const halvo::mobrin_game::logic::BaseSceneObject* object) const;
  // Appends an entry directly, as a loaded list holds it; a null one is
  // ignored.
  void add_task_item(ItemPtr item);

  const std::shared_ptr<NecessaryObjectsByNameControl>& task_panel() const { return panel_; }
  const std::string& task_context() const { return task_context_; }

  // The take of an item: its picture flies into the panel's cell (or to the
  // panel's position when no cell shows it). An item already flying or taken
  // is not taken again.
  void start_take(const ItemPtr& item, int cell);
  // Once per item: queues it for removal and announces take_object and
  // take_object_by_name. A flight of the item still running ends here.
  void finish_take(const ItemPtr& item);
  // Whether the random fill may list the item (the scene's object names are
  // those still in the scene).
  bool is_eligible(const ItemByNameSceneObject& item, const KeyHolderSceneObject* key_holder,
                   const ItemsByNameGroupManagerSceneObject* groups) const;
  // Whether a by-name item of an uncollected group (or, without a group
  // manager, any by-name item) is still in the scene.
  static bool any_item_left(const OrlenValeScene& scene);

  // The size a picture takes in a cell: scaled to fit, keeping its aspect
  // ratio, each side rounded; 0 x 0 when either has no area.
  static halvo::math::Dimensions2<int> fitted_size(halvo::math::Dimensions2<int> picture,
                                                   halvo::math::Dimensions2<int> cell);

  const std::list<ItemPtr>& pending_items() const { return pending_items_; }
  const std::list<ItemPtr>& taken_items() const { return taken_items_; }
  const std::map<ItemPtr, bool>& takes_in_flight() const { return takes_in_flight_; }
  const std::map<std::string, ContextRecord>& saved_contexts() const { return saved_contexts_; }
  uint32_t default_size() const { return default_size_; }
  uint32_t task_list_size() const { return task_list_size_; }
  bool size_follows_default() const { return size_follows_default_; }
  bool panel_detached() const { return panel_detached_; }
  bool restored() const { return restored_; }
  const std::shared_ptr<PacketRenderables>& renderables() const { return renderables_; }

 private:
  OrlenValeScene* game_scene() const;
  void on_custom_action(const halvo::mobrin_game::NamedProperties& record);
  void fill_at_random();
  // Walks the scene again when its objects are not those of the last walk.
  void refresh_walk();
  void invalidate_panel();
  void dispatch_plain(const halvo::mobrin_game::ActionName& name);

  std::vector<ItemPtr> task_list_;
  std::list<ItemPtr> pending_items_;
  std::list<ItemPtr> taken_items_;
  std::string task_context_;
  std::map<std::string, ContextRecord> saved_contexts_;
  std::map<ItemPtr, bool> takes_in_flight_;
  // The flight of each item in takes_in_flight_, so that an instant take or
  // a deactivation can end it.
  std::map<ItemByNameSceneObject*, std::weak_ptr<halvo::mobrin_game::BaseRenderable>> flights_;
  bool restored_ = false;
  std::shared_ptr<NecessaryObjectsByNameControl> panel_;
  bool panel_detached_ = false;
  uint32_t default_size_ = 4;
  uint32_t task_list_size_ = 4;
  bool size_follows_default_ = true;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> params_holder_;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> registrator_;
  std::shared_ptr<PacketRenderables> renderables_;
  // The scene's objects as the random fill last walked them, held weakly so
  // that a removed object is not kept alive.
  struct Walk {
    std::vector<std::weak_ptr<halvo::mobrin_game::logic::BaseSceneObject>> objects;
    std::vector<size_t> candidates;
    NameSet takeable_names;
  };
  Walk walk_;
  // Flight callbacks hold it weakly: a callback after this list is gone does
  // nothing.
  std::shared_ptr<NecessaryObjectsByNameSceneObject*> self_;
};

}  // namespace halvo::orlen_vale
