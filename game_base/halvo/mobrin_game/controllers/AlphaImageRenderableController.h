#pragma once
// A fade of an image renderable's alpha from one value to another over a
// duration; ends on the final value exactly. A renderable that is gone or
// removed ends the fade quietly; on_done runs in either case, so chains of
// effects go on.
#include <memory>

#include "halvo/mobrin_game/controllers/ImageRenderableTween.h"

namespace halvo::mobrin_game {

class AlphaImageRenderableController : public ImageRenderableTween {
 public:
  // Both alphas are held within 0..1. A duration of 0 (or less) sets the
  // final alpha at the first update.
  AlphaImageRenderableController(std::weak_ptr<ImageRenderable> target, float from_alpha,
                                 float to_alpha, float duration);
  ~AlphaImageRenderableController() override;

 private:
  void apply(ImageRenderable& target, float t) override;
  void apply_end(ImageRenderable& target) override;

  float from_alpha_;
  float to_alpha_;
};

}  // namespace halvo::mobrin_game
