#pragma once
// One location of the game: its pictures, items, containers and task
// objects. The scene keeps its clickable objects sorted by drawing depth,
// runs the designers' delayed actions on scene time and does nothing at all
// in an update while its resources are still loading.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/ActionName.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/dialogs/DialogManager.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/dialogs/OVDialogManager.h"
#include "halvo/orlen_vale/scene/DropObjectsManager.h"
#include "halvo/orlen_vale/scene/ShowHideObjectManager.h"
#include "halvo/orlen_vale/scene/SubSceneGroups.h"
#include "halvo/orlen_vale/zoom/ZoomObjectsManager.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::logic {
class BaseAction;
class BaseInputHandler;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class BaseMiniGameSceneObject;
class ItemsByNameGroupManagerSceneObject;
class KeyHolderSceneObject;
class MaterialSceneObject;
class PacketRenderables;
class RenderableSceneObject;
class SceneResourcesObject;

class OrlenValeScene : public halvo::mobrin_game::logic::BaseScene {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::OrlenValeScene";

  // A script action waiting for its delay to run down.
  struct DelayedAction {
    float delay = 0.0f;
    halvo::mobrin_game::NamedProperties action;
  };

  // How many delayed actions one update fires at most; the rest wait for the
  // next update, so an action that queues itself again with no delay cannot
  // hold a step forever.
  static constexpr size_t max_fired_per_update = 10000;

  // (sound name, scene): the handle of the playing sound.
  using SoundPlayer = std::function<uint32_t(const std::string& name, OrlenValeScene& scene)>;

  OrlenValeScene();
  explicit OrlenValeScene(std::string name);
  ~OrlenValeScene() override;

  // int32 2, the BaseScene part, then the members (see the .cpp).
  void write(halvo::io::OStream& stream) const override;
  // Versions 0 to 2; any other is refused.
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_added() override;
  void on_removed() override;
  void on_activate() override;
  void on_deactivate() override;
  void on_object_added(
      const std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>& object) override;
  void on_object_removed(
      const std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>& object) override;
  void on_object_activated(
      const std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>& object) override;

  // Appends the action; it runs once the delay has run down in updates that
  // are not held back by loading (0 or less: at the next such update). A
  // delay that is not a finite number counts as 0.
  void queue_action(const halvo::mobrin_game::NamedProperties& action, float delay);
  const std::list<DelayedAction>& delayed_actions() const { return delayed_actions_; }

  // The names the scene subscribes to on activation, in that order.
  static const std::array<const halvo::mobrin_game::ActionName*, 9>& subscribed_names();

  // The handler of the scene's subscriptions.
  void on_action(const halvo::mobrin_game::logic::BaseAction& action);

  // The object, already in this scene, changed its depth: files it again
  // when the new depth breaks the order with a neighbour.
  void reorder_material_object(halvo::mobrin_game::logic::BaseSceneObject* object);

  // True when the resources object reports every resource loaded, or when
  // the scene has none.
  bool resources_loaded() const;

  // The hooks given to the dialog manager.
  void on_dialog_started();
  uint32_t play_sound(const std::string& name);

  // The scene's sound player; unset, it is play_scene_sound. Tests put a
  // recording one in its place.
  void set_sound_player(SoundPlayer player);

  int32_t render_layer() const { return render_layer_; }
  size_t material_object_count() const { return material_objects_.size(); }
  // index < material_object_count().
  const std::weak_ptr<MaterialSceneObject>& material_object(size_t index) const {
    return material_objects_[index];
  }
  OVDialogManager& dialog_manager() { return *dialogs_; }
  ZoomObjectsManager& zoom_objects_manager() { return zoom_objects_; }
  ShowHideObjectManager& show_hide_manager() { return show_hide_; }
  DropObjectsManager& drop_objects_manager() { return drops_; }
  SubSceneGroups& sub_scene_groups() { return sub_scenes_; }
  // Empty for the scene itself.
  const std::string& current_sub_scene() const { return sub_scenes_.current(); }
  // The drawings of the objects' input masks while they are shown; the
  // designers' tool that draws them hands them here.
  const std::shared_ptr<PacketRenderables>& input_masks() const { return input_masks_; }
  void set_input_masks(std::shared_ptr<PacketRenderables> masks) {
    input_masks_ = std::move(masks);
  }
  std::shared_ptr<KeyHolderSceneObject> key_holder() const { return key_holder_.lock(); }
  const std::shared_ptr<ItemsByNameGroupManagerSceneObject>& items_by_name_group_manager() const {
    return items_by_name_group_manager_;
  }
  const std::shared_ptr<SceneResourcesObject>& scene_resources() const { return scene_resources_; }
  const std::shared_ptr<halvo::mobrin_game::logic::BaseInputHandler>& input_handler() const {
    return input_handler_;
  }
  const std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator>& subscriptions() const {
    return subscriptions_;
  }
  bool visit_once() const { return visit_once_; }
  const std::map<std::string, std::shared_ptr<BaseMiniGameSceneObject>>& hidden_mini_games() const {
    return hidden_mini_games_;
  }
  // The scene actions hide and bring back mini-games here.
  std::map<std::string, std::shared_ptr<BaseMiniGameSceneObject>>& hidden_mini_games() {
    return hidden_mini_games_;
  }
  const std::list<std::shared_ptr<RenderableSceneObject>>& pending_removals() const {
    return pending_removals_;
  }
  // The scene actions append the objects to take out at the next update.
  std::list<std::shared_ptr<RenderableSceneObject>>& pending_removals() {
    return pending_removals_;
  }

 private:
  void insert_material_object(const std::shared_ptr<MaterialSceneObject>& object);
  void run_delayed_actions(float seconds);

  int32_t render_layer_ = 0;
  std::vector<std::weak_ptr<MaterialSceneObject>> material_objects_;
  std::list<std::shared_ptr<RenderableSceneObject>> pending_removals_;
  ZoomObjectsManager zoom_objects_;
  std::unique_ptr<OVDialogManager> dialogs_;
  ShowHideObjectManager show_hide_;
  DropObjectsManager drops_;
  SubSceneGroups sub_scenes_;
  std::map<std::string, std::shared_ptr<BaseMiniGameSceneObject>> hidden_mini_games_;
  std::list<DelayedAction> delayed_actions_;
  // Changes whenever the list is replaced by a read.
  uint32_t delayed_generation_ = 0;
  std::weak_ptr<KeyHolderSceneObject> key_holder_;
  std::shared_ptr<ItemsByNameGroupManagerSceneObject> items_by_name_group_manager_;
  std::shared_ptr<SceneResourcesObject> scene_resources_;
  std::shared_ptr<halvo::mobrin_game::logic::BaseInputHandler> input_handler_;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> subscriptions_;
  std::shared_ptr<PacketRenderables> input_masks_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> params_;
  bool visit_once_ = true;

  SoundPlayer sound_player_;
};

}  // namespace halvo::orlen_vale
