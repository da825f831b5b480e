#pragma once
// What the fade and the corner move share: a weak target, a duration run
// down by each update, and on_done, run once when the tween ends or its
// renderable is gone or removed (so chains of effects go on). A duration of
// 0 (or less) reaches the end at the first update, never divided by.
#include <functional>
#include <memory>

#include "halvo/mobrin_game/controllers/BaseController.h"

namespace halvo::mobrin_game {

class ImageRenderable;

class ImageRenderableTween : public BaseController {
 public:
  ~ImageRenderableTween() override;

  void update(float seconds) final;
  void set_on_done(std::function<void()> on_done) { on_done_ = std::move(on_done); }

 protected:
  ImageRenderableTween(std::weak_ptr<ImageRenderable> target, float duration);

  // The target at t (0..1, below 1) of the way, and at the end.
  virtual void apply(ImageRenderable& target, float t) = 0;
  virtual void apply_end(ImageRenderable& target) = 0;

 private:
  void done();

  std::weak_ptr<ImageRenderable> target_;
  float duration_;
  float remaining_;
  std::function<void()> on_done_;
};

}  // namespace halvo::mobrin_game
