#pragma once
// The task list of silhouette items: which contour items the contour panel
// shows, a click on a listed one fades it out where it stands, and once no
// contour item is left in the scene it reports
// necessary_objects_by_contour_taked. Entries are filled at random from the
// items of enabled contour groups in the current task context; pushed items
// come first.
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/orlen_vale/SaveRecords.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::mobrin_game {
class NamedProperties;
}  // namespace halvo::mobrin_game

namespace halvo::orlen_vale {

class ItemByContourSceneObject;
class NecessaryObjectsByContourControl;
class PacketRenderables;

class NecessaryObjectsByContourSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::NecessaryObjectsByContourSceneObject";

  using ItemPtr = std::shared_ptr<ItemByContourSceneObject>;
  using ContextRecord = TaskContextRecord<ItemByContourSceneObject>;

  // How long a taken item fades out where it stands.
  static constexpr float fade_seconds = 0.5f;

  NecessaryObjectsByContourSceneObject();
  ~NecessaryObjectsByContourSceneObject() override;

  // int32 1, task list, enabled groups, taken items, takes in flight, size,
  // size follows default, context, saved contexts, panel detached, then
  // (version 1) the pending items. Version 0 has no pending items.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  size_t task_item_count() const { return task_list_.size(); }
  // index < task_item_count().
  const ItemPtr& task_item_at(size_t index) const { return task_list_[index]; }
  // Appends an entry; a null one is ignored (what tests and script
  // conditions use to list an item without an update).
  void add_task_item(ItemPtr item);

  const std::string& task_context() const { return task_context_; }
  const std::shared_ptr<NecessaryObjectsByContourControl>& task_panel() const { return panel_; }
  bool panel_detached() const { return panel_detached_; }
  const std::list<ItemPtr>& pending_items() const { return pending_items_; }
  const std::set<std::string>& enabled_contour_groups() const { return enabled_contour_groups_; }
  const std::map<ItemPtr, bool>& takes_in_flight() const { return takes_in_flight_; }
  const std::map<std::string, ContextRecord>& saved_contexts() const { return saved_contexts_; }
  unsigned task_list_size() const { return task_list_size_; }
  unsigned default_size() const { return default_size_; }

  void on_action(const halvo::mobrin_game::logic::BaseAction& action);
  // Starts the fade of a listed item.
  void start_take(const ItemPtr& item);
  // Once per item until it leaves the scene: later calls change nothing.
  void finish_take(const ItemPtr& item);
  bool is_eligible(const ItemByContourSceneObject& item) const;

 private:
  void on_custom_action(const halvo::mobrin_game::NamedProperties& record);
  void on_fade_finished(const ItemPtr& item);
  void fill_at_random();

  std::vector<ItemPtr> task_list_;
  std::list<ItemPtr> pending_items_;
  std::set<std::string> enabled_contour_groups_;
  std::list<ItemPtr> taken_items_;
  std::string task_context_;
  std::map<std::string, ContextRecord> saved_contexts_;
  std::map<ItemPtr, bool> takes_in_flight_;
  bool restored_ = false;
  unsigned default_size_ = 4;
  unsigned task_list_size_ = 4;
  bool size_follows_default_ = true;
  std::shared_ptr<NecessaryObjectsByContourControl> panel_;
  bool panel_detached_ = false;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> params_holder_;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> registrator_;
  std::shared_ptr<PacketRenderables> renderables_;
};

}  // namespace halvo::orlen_vale
