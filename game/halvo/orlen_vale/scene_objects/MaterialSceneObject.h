#pragma once
// A clickable scene object: the scene keeps these in drawing-depth order for
// the hit tests.
#include <map>
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"

namespace halvo::orlen_vale {

class MaterialSceneObject : public RenderableSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::MaterialSceneObject";

  MaterialSceneObject() = default;
  MaterialSceneObject(std::string name, int32_t deep_level)
      : RenderableSceneObject(std::move(name), deep_level) {}

  // int32 0, the RenderableSceneObject part.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  using ActionList = std::vector<halvo::mobrin_game::NamedProperties>;
  // The script actions a click runs: those bound to the current state (an
  // empty list for a state without any).
  const ActionList& state_actions() const;
  void set_state_actions(const std::string& state, ActionList actions) {
    state_actions_[state] = std::move(actions);
  }

  // The cursor shown over the object, by name.
  const std::string& cursor() const { return cursor_; }
  void set_cursor(const std::string& cursor) { cursor_ = cursor; }

 private:
  std::map<std::string, ActionList> state_actions_;
  std::string cursor_;
};

}  // namespace halvo::orlen_vale
