#pragma once
// A fade of an image renderable's alpha from one value to another over a
// duration; ends on the final value exactly. A renderable that is gone or
// removed ends the fade quietly; on_done runs in either case, so chains of
// effects go on.
#include <functional>
#include <memory>

#include "halvo/mobrin_game/controllers/BaseController.h"

namespace halvo::mobrin_game {

class ImageRenderable;

class AlphaImageRenderableController : public BaseController {
 public:
  // Both alphas are held within 0..1. A duration of 0 (or less) sets the
  // final alpha at the first update.
  AlphaImageRenderableController(std::weak_ptr<ImageRenderable> target, float from_alpha,
                                 float to_alpha, float duration);
  ~AlphaImageRenderableController() override;

  void update(float seconds) override;
  void set_on_done(std::function<void()> on_done) { on_done_ = std::move(on_done); }

 private:
  void done();

  std::weak_ptr<ImageRenderable> target_;
  float from_alpha_;
  float to_alpha_;
  float duration_;
  float remaining_;
  std::function<void()> on_done_;
};

}  // namespace halvo::mobrin_game
