/*
 * Moves each corner along its own straight line, all by the same t, so the shape may change on the
 * way as well as the place.
 */
#include "halvo/mobrin_game/controllers/CoordinatesImageRenderableController.h"

#include <utility>

namespace halvo::mobrin_game {

CoordinatesImageRenderableController::CoordinatesImageRenderableController(
    std::weak_ptr<ImageRenderable> target, const Quad& start, const Quad& end, float duration)
    : ImageRenderableTween(std::move(target), duration), start_(start), end_(end) {}

CoordinatesImageRenderableController::~CoordinatesImageRenderableController() = default;

void CoordinatesImageRenderableController::apply(ImageRenderable& target, float t) {
  // The first update already has its step taken off: with a duration of 2 and a step of 0.5, t is
  // 0.25, and an x going from 10 to 30 stands at 15.
  Quad corners;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    corners[k] = ImageRenderable::PointF(start_[k].x + (end_[k].x - start_[k].x) * t,
                                         start_[k].y + (end_[k].y - start_[k].y) * t);
  }
  target.set_quad(corners);
}

void CoordinatesImageRenderableController::apply_end(ImageRenderable& target) {
  target.set_quad(end_);
}

}  // namespace halvo::mobrin_game
