/*
 * Blends linearly between two clamped alphas; the base class works out t on each update and calls
 * apply, or apply_end once at the finish.
 */
#include "halvo/mobrin_game/controllers/AlphaImageRenderableController.h"

#include <algorithm>
#include <utility>

#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace halvo::mobrin_game {

namespace {

// The comparison is false for a NaN, so that becomes 0 as well; 1.5 becomes 1.
float unit(float alpha) { return alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f; }

}  // namespace

AlphaImageRenderableController::AlphaImageRenderableController(
    std::weak_ptr<ImageRenderable> target, float from_alpha, float to_alpha, float duration)
    : ImageRenderableTween(std::move(target), duration),
      from_alpha_(unit(from_alpha)),
      to_alpha_(unit(to_alpha)) {}

AlphaImageRenderableController::~AlphaImageRenderableController() = default;

void AlphaImageRenderableController::apply(ImageRenderable& target, float t) {
  // From 0.2 to 1 at t = 0.25 this sets 0.4.
  target.set_alpha(from_alpha_ + (to_alpha_ - from_alpha_) * t);
}

void AlphaImageRenderableController::apply_end(ImageRenderable& target) {
  target.set_alpha(to_alpha_);
}

}  // namespace halvo::mobrin_game
