#include "halvo/mobrin_game/controllers/AlphaImageRenderableController.h"

#include <algorithm>
#include <utility>

#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace halvo::mobrin_game {

namespace {

float unit(float alpha) { return alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f; }

}  // namespace

AlphaImageRenderableController::AlphaImageRenderableController(
    std::weak_ptr<ImageRenderable> target, float from_alpha, float to_alpha, float duration)
    : target_(std::move(target)),
      from_alpha_(unit(from_alpha)),
      to_alpha_(unit(to_alpha)),
      duration_(duration),
      remaining_(duration) {}

AlphaImageRenderableController::~AlphaImageRenderableController() = default;

void AlphaImageRenderableController::done() {
  // Taken out first: the callback may replace it, and runs only once.
  const std::function<void()> on_done = std::move(on_done_);
  on_done_ = nullptr;
  if (on_done) on_done();
  finish();
}

void AlphaImageRenderableController::update(float seconds) {
  const std::shared_ptr<ImageRenderable> target = target_.lock();
  if (!target || target->is_removed()) {
    done();
    return;
  }
  remaining_ -= seconds;
  // Not above 0 ends the fade, so a zero duration is never divided by.
  if (!(remaining_ > 0.0f)) {
    target->set_alpha(to_alpha_);
    done();
    return;
  }
  const float t = 1.0f - remaining_ / duration_;
  target->set_alpha(from_alpha_ + (to_alpha_ - from_alpha_) * t);
}

}  // namespace halvo::mobrin_game
