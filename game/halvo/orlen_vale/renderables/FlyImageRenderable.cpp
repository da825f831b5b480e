/*
 * Moves and scales a picture from a start point to a target over a fixed time. Each update derives
 * position and scale from the start and progress_, not from the previous frame, so the rounding of
 * positions does not add up. Arrival runs the callback and then removes the renderable.
 */
#include "halvo/orlen_vale/renderables/FlyImageRenderable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "framework/graphics/MemoryImage.h"

namespace halvo::orlen_vale {

namespace {
// std::round halves away from zero; the result is held within int.
int rounded(double value) {
  const double held =
      std::clamp(std::round(value), static_cast<double>(std::numeric_limits<int>::min()),
                 static_cast<double>(std::numeric_limits<int>::max()));
  return static_cast<int>(held);
}
}  // namespace

FlyImageRenderable::FlyImageRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                                       const halvo::math::Point2<int>& start, float duration)
    : ImageRenderable(std::move(image), 0), start_(start), duration_(duration) {
  set_position(start_);
}

FlyImageRenderable::~FlyImageRenderable() = default;

halvo::math::Dimensions2<int> FlyImageRenderable::target_size() const {
  if (!image()) return {0, 0};
  return {image()->GetWidth(), image()->GetHeight()};
}

void FlyImageRenderable::update(float seconds) {
  if (is_removed()) return;
  const halvo::math::Point2<int> to = target_position();
  const halvo::math::Dimensions2<int> size = target_size();
  const int start_width = image() ? image()->GetWidth() : 0;

  // Written as a negation so that a NaN duration, for which > is false, takes this branch as well.
  if (!(duration_ > 0.0f) || !std::isfinite(duration_)) {
    progress_ = 1.0f;
  } else if (seconds > 0.0f) {
    // An infinite step arrives as well.
    progress_ = std::min(1.0f, progress_ + seconds / duration_);
  }

  // A picture without width cannot be scaled by its width: it keeps its
  // size.
  float scale = 1.0f;
  if (start_width > 0) {
    // With a start width of 100, a target of 50 and progress 0.5 the width is 75 and the scale
    // 0.75; the target's height plays no part.
    const double width = start_width + (static_cast<double>(size.width) - start_width) * progress_;
    scale = static_cast<float>(width / start_width);
  }
  set_scale(scale);
  set_position({rounded(start_.x + (static_cast<double>(to.x) - start_.x) * progress_),
                rounded(start_.y + (static_cast<double>(to.y) - start_.y) * progress_)});

  if (progress_ >= 1.0f) {
    // Moved out before the call, so a callback that sets a new one does not destroy the function
    // being run. The renderable must outlive the call, as remove() follows.
    if (auto callback = std::move(on_finished_)) {
      on_finished_ = nullptr;
      callback();
    }
    remove();
  }
}

}  // namespace halvo::orlen_vale
