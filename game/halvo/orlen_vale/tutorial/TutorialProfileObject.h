#pragma once
// The player's tutorial, kept among the player's profile objects under the
// key "tutorial". While its player is current it watches the scenario's
// first scene and opens the scene's short tutorial dialogs: when the task
// panel's names have settled, when the inventory panel first slides in, when
// a battery lies in the inventory and when the hint battery first points at
// a container (seen through a hole cut into the dialog's dark overlay). It
// keeps the first scene's clicks blocked from taking the camera until the
// task-panel dialog, drives the timed task-item tooltip of the first two
// scenes, and removes itself from the profile once every step is done.
#include <cstdint>
#include <memory>
#include <string>

#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/users/BaseProfileObject.h"

namespace Kovra {
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class InventoryGameObject;
class OrlenValeScene;
class TutorialItemInTaskHint;

// The scene dialog opened for the first container the battery points at.
inline constexpr const char* tutorial_container_hint_dialog = "tutorial_container_hint";

class TutorialProfileObject : public halvo::mobrin_game::logic::BaseProfileObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::TutorialProfileObject";
  // The profile key the session files it under.
  static constexpr const char* profile_key = "tutorial";
  // The tooltip's property set.
  static constexpr const char* item_hint_path = "root/common/tutorial/item_in_task";

  // Awaiting the container dialog: the container's hint point.
  struct WaitForContainerHintDialog {
    halvo::math::Point2<int> point;
  };

  TutorialProfileObject();
  ~TutorialProfileObject() override;

  // int32 0; bytes dialog_seen, task_panel_shown, inventory_shown,
  // container_shown, battery_shown (0/1); int32 item_hint_count.
  void write(halvo::io::OStream& stream) const override;
  // The same fields; the version is not used.
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  // Subscribes the actions; makes the tooltip while shows are left.
  void on_attached() override;
  // Gives back the input blocks and panel holds it took, drops the tooltip
  // and the subscriptions.
  void on_detached() override;

  // Every step done, nothing held or awaited, no tooltip shows left.
  bool is_complete() const;
  void on_action(const halvo::mobrin_game::logic::BaseAction& action);

  bool dialog_seen() const { return dialog_seen_; }
  bool task_panel_shown() const { return task_panel_shown_; }
  bool inventory_shown() const { return inventory_shown_; }
  bool container_shown() const { return container_shown_; }
  bool battery_shown() const { return battery_shown_; }
  int32_t item_hint_count() const { return item_hint_count_; }
  int32_t inventory_holds() const { return inventory_holds_; }
  // The input blocks this tutorial holds on a scene input handler.
  int32_t input_blocks() const { return input_blocks_; }
  const std::shared_ptr<TutorialItemInTaskHint>& item_hint() const { return item_hint_; }
  const std::shared_ptr<WaitForContainerHintDialog>& container_point() const {
    return container_point_;
  }

  void set_dialog_seen(bool value) { dialog_seen_ = value; }
  void set_task_panel_shown(bool value) { task_panel_shown_ = value; }
  void set_inventory_shown(bool value) { inventory_shown_ = value; }
  void set_container_shown(bool value) { container_shown_ = value; }
  void set_battery_shown(bool value) { battery_shown_ = value; }
  void set_item_hint_count(int32_t value) { item_hint_count_ = value; }

 private:
  void release_input_blocks();
  void release_inventory_holds();
  void hold_inventory(const std::shared_ptr<InventoryGameObject>& inventory, int slots);
  void show_container_hint(OrlenValeScene& scene);

  bool dialog_seen_ = false;
  bool task_panel_shown_ = false;
  bool inventory_shown_ = true;
  bool container_shown_ = false;
  bool battery_shown_ = false;
  int32_t item_hint_count_ = 3;
  int32_t inventory_holds_ = 0;
  std::shared_ptr<TutorialItemInTaskHint> item_hint_;
  std::shared_ptr<WaitForContainerHintDialog> container_point_;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> registrations_;
  // The blocks taken on take_camera, and the scene they were taken on, so
  // they go back to the same handler whatever scene is current then.
  int32_t input_blocks_ = 0;
  std::weak_ptr<OrlenValeScene> blocked_scene_;
  // The inventory the panel holds were put on.
  std::weak_ptr<InventoryGameObject> held_inventory_;
};

// Whether the scene's task list by name has items, its panel, one cell per
// item and every cell at its target: the names have slid into place.
bool task_panel_settled(OrlenValeScene& scene);
// One block more (true) or fewer (false) on the scene's input handler;
// nothing without one. False when the scene has no handler.
bool set_scene_input_blocked(OrlenValeScene& scene, bool block);
// Runs "show_dialog" name with no delay on the scene.
void show_tutorial_dialog(OrlenValeScene& scene, const std::string& name);
// Makes the picture see-through under the mask placed with its top-left
// corner at corner: alpha = trunc(alpha (255 - mask alpha) / 255 + 0.5);
// mask pixels outside the picture are skipped.
void cut_hole(Kovra::MemoryImage& picture, halvo::math::Point2<int> corner,
              const Kovra::MemoryImage& mask);

}  // namespace halvo::orlen_vale
