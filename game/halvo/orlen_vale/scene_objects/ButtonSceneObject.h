#pragma once
// A picture that acts as a push button of the scene: it lights up under the
// pointer, looks pressed while the mouse button is held on it and runs its
// script actions when the mouse button is released over it. It sends no
// click of a material object.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::orlen_vale {

class ButtonSceneObject : public MaterialSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::ButtonSceneObject";

  ButtonSceneObject();
  ButtonSceneObject(std::string name, int32_t deep_level);
  ~ButtonSceneObject() override;

  // int32 0, the MaterialSceneObject part. Neither the pressed flag nor the
  // actions are saved.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Opens the level's "<object>/button/actions" set and keeps the actions
  // loaded from it (again after each edit).
  void on_activate() override;
  void on_deactivate() override;

  void on_mouse_enter() override;
  void on_mouse_leave() override;
  void on_press(const halvo::math::Point2<int>& point) override;
  void on_release(const halvo::math::Point2<int>& point) override;

  // Shows the look of a state: "" normal, "active" hover, "selected"
  // pressed. A look missing from the scene's resources falls back to the
  // ordinary picture; a renderable that is not a picture keeps its look.
  void set_button_image(const std::string& state);

  bool pressed() const { return pressed_; }
  const ActionList& button_actions() const { return actions_->list; }
  // Gives the button a list without a level entry (tests, buttons made in
  // code); replaced by the level's list on the next activation.
  void set_button_actions(ActionList actions) { actions_->list = std::move(actions); }

 private:
  struct Actions {
    ActionList list;
  };

  bool pressed_ = false;
  // Shared with the property updater, which may outlive a deactivation.
  std::shared_ptr<Actions> actions_ = std::make_shared<Actions>();
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> button_holder_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> actions_holder_;
};

}  // namespace halvo::orlen_vale
