#include "halvo/orlen_vale/controllers/RenderableSceneObjectFadeController.h"

#include <algorithm>
#include <cmath>

#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"

namespace halvo::orlen_vale {

namespace {
// Steps of dt / duration summed in single precision fall short of the end by
// a rounding sliver (1 - 200 x 0.005 leaves ~3e-8): a fade whose time has
// run out ends on that update, not one later. Far below one 8-bit alpha step.
constexpr float end_tolerance = 1e-5f;

// NaN counts as 0, so that the clamped value is always a real alpha.
float clamp_alpha(float alpha) { return std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f); }
}  // namespace

RenderableSceneObjectFadeController::RenderableSceneObjectFadeController(float start_alpha,
                                                                         float end_alpha,
                                                                         float duration)
    : start_alpha_(start_alpha), end_alpha_(end_alpha), duration_(duration) {}

RenderableSceneObjectFadeController::~RenderableSceneObjectFadeController() = default;

SceneObjectRenderableInterface* RenderableSceneObjectFadeController::renderable() const {
  return target() != nullptr ? target()->renderable().get() : nullptr;
}

void RenderableSceneObjectFadeController::complete() {
  finish();
  // Moved out first: the callback may drop the last reference to it.
  if (auto callback = std::move(on_finished_)) callback();
}

void RenderableSceneObjectFadeController::start() {
  start_alpha_ = clamp_alpha(start_alpha_);
  end_alpha_ = clamp_alpha(end_alpha_);
  SceneObjectRenderableInterface* target_renderable = renderable();
  if (target_renderable != nullptr) target_renderable->set_alpha(start_alpha_);
  // Without a renderable there is nothing to fade: the fade ends at once, so
  // that whoever waits for it goes on.
  if (target_renderable == nullptr || start_alpha_ == end_alpha_ || !(duration_ > 0.0f)) complete();
}

void RenderableSceneObjectFadeController::update(float seconds) {
  SceneObjectRenderableInterface* target_renderable = renderable();
  if (target_renderable == nullptr) {
    complete();
    return;
  }
  float alpha = target_renderable->alpha();
  const float step = seconds / duration_;
  if (end_alpha_ > start_alpha_) {
    alpha += step;
    if (!(alpha < end_alpha_ - end_tolerance)) alpha = end_alpha_;
  } else {
    alpha -= step;
    if (!(alpha > end_alpha_ + end_tolerance)) alpha = end_alpha_;
  }
  target_renderable->set_alpha(alpha);
  if (alpha == end_alpha_) complete();
}

}  // namespace halvo::orlen_vale
