#pragma once
// Turns an image renderable by an angle over a time at constant speed, then
// runs its end action. The rotation is absolute: a later controller on the
// same picture starts from the angle this one left.
#include <functional>
#include <memory>

#include "halvo/mobrin_game/controllers/BaseController.h"

namespace halvo::mobrin_game {
class ImageRenderable;
}

namespace halvo::orlen_vale {

class RotateImageController : public mobrin_game::BaseController {
 public:
  // The target must be alive: its rotation now is the start angle. delta in
  // radians, positive clockwise on screen; duration in seconds.
  RotateImageController(const std::shared_ptr<mobrin_game::ImageRenderable>& target, float delta,
                        float duration);
  ~RotateImageController() override;

  // Runs once, at the update that finishes the turn (also when the target
  // has gone); not when the manager finishes every controller at once.
  void set_on_finished(std::function<void()> callback) { on_finished_ = std::move(callback); }

  void update(float seconds) override;

  float remaining() const { return remaining_; }

 private:
  void complete();

  std::weak_ptr<mobrin_game::ImageRenderable> target_;
  float delta_;
  float duration_;
  std::function<void()> on_finished_;
  float start_;
  float remaining_;
};

}  // namespace halvo::orlen_vale
