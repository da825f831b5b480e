#include "halvo/mobrin_game/controllers/CoordinatesImageRenderableController.h"

#include <utility>

namespace halvo::mobrin_game {

CoordinatesImageRenderableController::CoordinatesImageRenderableController(
    std::weak_ptr<ImageRenderable> target, const Quad& start, const Quad& end, float duration)
    : target_(std::move(target)),
      start_(start),
      end_(end),
      duration_(duration),
      remaining_(duration) {}

CoordinatesImageRenderableController::~CoordinatesImageRenderableController() = default;

void CoordinatesImageRenderableController::done() {
  // Taken out first: the callback may replace it, and runs only once.
  const std::function<void()> on_done = std::move(on_done_);
  on_done_ = nullptr;
  if (on_done) on_done();
  finish();
}

void CoordinatesImageRenderableController::update(float seconds) {
  const std::shared_ptr<ImageRenderable> target = target_.lock();
  if (!target || target->is_removed()) {
    done();
    return;
  }
  remaining_ -= seconds;
  // Not above 0 ends the move, so a zero duration is never divided by.
  if (!(remaining_ > 0.0f)) {
    target->set_quad(end_);
    done();
    return;
  }
  const float t = 1.0f - remaining_ / duration_;
  Quad corners;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    corners[k] = ImageRenderable::PointF(start_[k].x + (end_[k].x - start_[k].x) * t,
                                         start_[k].y + (end_[k].y - start_[k].y) * t);
  }
  target->set_quad(corners);
}

}  // namespace halvo::mobrin_game
