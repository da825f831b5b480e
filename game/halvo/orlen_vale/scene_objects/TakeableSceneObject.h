#pragma once
// A clickable object that a task can take: it carries the actions run when it
// is taken and the task context it belongs to.
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::orlen_vale {

class TakeableSceneObject : public MaterialSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::TakeableSceneObject";

  TakeableSceneObject() = default;
  TakeableSceneObject(std::string name, int32_t deep_level)
      : MaterialSceneObject(std::move(name), deep_level) {}

  // int32 0, the MaterialSceneObject part, the task context, the takeable flag.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  bool is_takeable() const { return takeable_; }
  void set_takeable(bool takeable) { takeable_ = takeable; }

  // The script actions run when the object is taken.
  const std::vector<halvo::mobrin_game::NamedProperties>& on_take_actions() const {
    return on_take_actions_;
  }
  void set_on_take_actions(std::vector<halvo::mobrin_game::NamedProperties> actions) {
    on_take_actions_ = std::move(actions);
  }

  const std::string& task_context() const { return task_context_; }
  void set_task_context(std::string context) { task_context_ = std::move(context); }

 private:
  std::vector<halvo::mobrin_game::NamedProperties> on_take_actions_;
  std::string task_context_;
  bool takeable_ = true;
};

}  // namespace halvo::orlen_vale
