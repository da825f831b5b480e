#pragma once
// A move of an image renderable's four corners from start corners to end
// corners over a duration; the renderable is drawn into the corners (its
// quad) and ends on the end corners exactly. A renderable that is gone or
// removed ends the move quietly; on_done runs in either case.
#include <memory>

#include "halvo/mobrin_game/controllers/ImageRenderableTween.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace halvo::mobrin_game {

class CoordinatesImageRenderableController : public ImageRenderableTween {
 public:
  using Quad = ImageRenderable::Quad;

  // Corners in the quad's order: top left, top right, bottom right, bottom
  // left. A duration of 0 (or less) sets the end corners at the first update.
  CoordinatesImageRenderableController(std::weak_ptr<ImageRenderable> target, const Quad& start,
                                       const Quad& end, float duration);
  ~CoordinatesImageRenderableController() override;

 private:
  void apply(ImageRenderable& target, float t) override;
  void apply_end(ImageRenderable& target) override;

  Quad start_;
  Quad end_;
};

}  // namespace halvo::mobrin_game
