#include "halvo/orlen_vale/controllers/RotateImageController.h"

#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace halvo::orlen_vale {

RotateImageController::RotateImageController(
    const std::shared_ptr<mobrin_game::ImageRenderable>& target, float delta, float duration)
    : target_(target),
      delta_(delta),
      duration_(duration),
      start_(target ? target->rotation() : 0.0f),
      remaining_(duration) {}

RotateImageController::~RotateImageController() = default;

void RotateImageController::complete() {
  // Moved out first, so that it runs once whatever it does to this controller.
  if (auto callback = std::move(on_finished_)) callback();
  finish();
}

void RotateImageController::update(float seconds) {
  remaining_ -= seconds;
  const std::shared_ptr<mobrin_game::ImageRenderable> target = target_.lock();
  if (!target) {
    complete();
    return;
  }
  // Written so that a time that is no number ends the turn as well.
  if (!(remaining_ > 0.0f) || !(duration_ > 0.0f)) {
    target->set_rotation(start_ + delta_);
    complete();
    return;
  }
  target->set_rotation(start_ + (1.0f - remaining_ / duration_) * delta_);
}

}  // namespace halvo::orlen_vale
