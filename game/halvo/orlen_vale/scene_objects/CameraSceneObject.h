#pragma once
// The find-the-camera mode: while the player has not clicked the camera, the
// interface is hidden, the inventory, the scene's input handler and its task
// lists are out of play, a strip states the task and a CameraInputHandler
// reports every click on a material object. Misses run the level's actions;
// after some misses or some time the camera gets a lasting hint marker. The
// click on the camera puts everything back, announces take_camera, runs the
// take actions and removes the camera from its scene.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::mobrin_game::logic {
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class CameraInputHandler;
class FindCameraTaskRenderable;
class InventoryGameObject;
class NecessaryObjectsByNameSceneObject;
class NecessaryObjectsByTypeSceneObject;
class OrlenValeSceneInputHandler;

class CameraSceneObject : public MaterialSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::CameraSceneObject";
  static constexpr int32_t default_miss_clicks_to_hint = 3;
  static constexpr float default_time_to_hint = 10.0f;
  static constexpr int32_t default_task_rect_height = 50;

  CameraSceneObject();
  CameraSceneObject(std::string name, int32_t deep_level);
  ~CameraSceneObject() override;

  // int32 0, the MaterialSceneObject part, entered and found (a byte each),
  // then shared references to the inventory, the scene input handler, the
  // camera input handler, the task list by name and the task list by type.
  // A reference of another class reads as empty: that object is then simply
  // not put back.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // On the first update of the mode takes the objects out of play; counts
  // the hint down while no dialog shows; once found puts everything back.
  void update(float seconds) override;
  // Subscribes to the camera mode's clicks, reads the level's keys (live),
  // hides the interface while not found and announces the task strip.
  void on_activate() override;
  // Shows the interface again while not found, lets the strip fade out.
  void on_deactivate() override;

  // What find_camera_mode_click_material_object does: the camera itself is
  // found; another object is a miss (or, at the limit, gives the hint).
  void find_camera_mode_click_material_object(const std::shared_ptr<MaterialSceneObject>& object);

  void set_miss_clicks_to_hint(int32_t count) { miss_clicks_to_hint_ = count; }
  void set_time_to_hint(float seconds) { time_to_hint_ = seconds; }

  int32_t miss_count() const { return miss_count_; }
  int32_t miss_clicks_to_hint() const { return miss_clicks_to_hint_; }
  bool hint_given() const { return hint_given_; }
  float time_to_hint() const { return time_to_hint_; }
  bool entered() const { return entered_; }
  bool found() const { return found_; }
  const ActionList& miss_click_actions() const { return actions_->miss_click; }
  const ActionList& take_actions() const { return actions_->take; }

  const std::shared_ptr<InventoryGameObject>& inventory() const { return inventory_; }
  const std::shared_ptr<OrlenValeSceneInputHandler>& scene_input_handler() const {
    return scene_input_handler_;
  }
  const std::shared_ptr<NecessaryObjectsByNameSceneObject>& tasks_by_name() const {
    return tasks_by_name_;
  }
  const std::shared_ptr<NecessaryObjectsByTypeSceneObject>& tasks_by_type() const {
    return tasks_by_type_;
  }
  const std::shared_ptr<CameraInputHandler>& camera_input_handler() const {
    return camera_input_handler_;
  }
  const std::shared_ptr<FindCameraTaskRenderable>& task_renderable() const {
    return task_renderable_;
  }

 private:
  // Shared with the property updaters, which may outlive a deactivation.
  struct Actions {
    ActionList miss_click;
    ActionList take;
  };

  void give_hint();
  void enter_mode();
  void finish_mode();

  int32_t miss_count_ = 0;
  int32_t miss_clicks_to_hint_ = default_miss_clicks_to_hint;
  bool hint_given_ = false;
  float time_to_hint_ = default_time_to_hint;
  bool entered_ = false;
  bool found_ = false;
  std::shared_ptr<Actions> actions_ = std::make_shared<Actions>();
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> miss_click_holder_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> take_holder_;
  std::shared_ptr<InventoryGameObject> inventory_;
  std::shared_ptr<OrlenValeSceneInputHandler> scene_input_handler_;
  std::shared_ptr<NecessaryObjectsByNameSceneObject> tasks_by_name_;
  std::shared_ptr<NecessaryObjectsByTypeSceneObject> tasks_by_type_;
  std::shared_ptr<CameraInputHandler> camera_input_handler_;
  std::shared_ptr<FindCameraTaskRenderable> task_renderable_;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> registrations_;
};

}  // namespace halvo::orlen_vale
