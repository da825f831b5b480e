#pragma once
// Fades a scene object's renderable from one alpha to another at
// 1 / duration per second (a fade from halfway takes half the time), then
// calls its completion callback once. The object's stored alpha is left
// alone: each step continues from the renderable's current alpha.
#include <functional>

#include "halvo/orlen_vale/scene_objects/RenderableSceneObjectController.h"

namespace halvo::orlen_vale {

class SceneObjectRenderableInterface;

class RenderableSceneObjectFadeController : public RenderableSceneObjectController {
 public:
  RenderableSceneObjectFadeController(float start_alpha, float end_alpha, float duration);
  ~RenderableSceneObjectFadeController() override;

  // Runs after the fade has marked itself finished, inside start or update.
  void set_on_finished(std::function<void()> callback) { on_finished_ = std::move(callback); }

  // Moves the alpha by dt / duration towards the end alpha, clamping at it;
  // on reaching it the fade finishes.
  void update(float seconds) override;

  float start_alpha() const { return start_alpha_; }
  float end_alpha() const { return end_alpha_; }
  float duration() const { return duration_; }

 protected:
  // Clamps both alphas to 0..1 and sets the start alpha; equal alphas or a
  // duration of 0 or less (or not a number) finish at once.
  void start() override;

 private:
  SceneObjectRenderableInterface* renderable() const;
  void complete();

  float start_alpha_;
  float end_alpha_;
  float duration_;
  std::function<void()> on_finished_;
};

}  // namespace halvo::orlen_vale
