#pragma once
// A clickable object that a task can take: a press announces
// click_material_object and then click_takeable_object, and the task lists
// decide. It carries the takeable flag scripts switch, its task context and
// the script actions run when it is taken.
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::orlen_vale {

class TakeableSceneObject : public MaterialSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::TakeableSceneObject";

  TakeableSceneObject();
  TakeableSceneObject(std::string name, int32_t deep_level);
  ~TakeableSceneObject() override;

  // int32 0, the MaterialSceneObject record, takeable, takeable_initialised.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;
  // click_material_object, then click_takeable_object, whatever the flag.
  void on_press(const halvo::math::Point2<int>& point) override;

  bool is_takeable() const { return takeable_; }
  void set_takeable(bool takeable) { takeable_ = takeable; }
  bool takeable_initialised() const { return takeable_initialised_; }

  // The script actions run when the object is taken.
  const std::vector<halvo::mobrin_game::NamedProperties>& on_take_actions() const {
    return on_take_actions_;
  }
  // Also what a test or a task gives directly; the level's live updater
  // stores into it.
  void set_on_take_actions(std::vector<halvo::mobrin_game::NamedProperties> actions) {
    on_take_actions_ = std::move(actions);
  }
  const std::string& task_context() const { return task_context_; }
  void set_task_context(std::string context) { task_context_ = std::move(context); }

 private:
  std::vector<halvo::mobrin_game::NamedProperties> on_take_actions_;
  std::string task_context_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> on_take_holder_;
  bool takeable_ = true;
  bool takeable_initialised_ = false;
};

}  // namespace halvo::orlen_vale
