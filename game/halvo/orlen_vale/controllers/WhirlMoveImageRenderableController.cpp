#include "halvo/orlen_vale/controllers/WhirlMoveImageRenderableController.h"

#include <cmath>
#include <cstdint>

#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace halvo::orlen_vale {

namespace {
using PointF = WhirlMoveImageRenderableController::PointF;

constexpr float pi = 3.1415927f;

// The crossing of the lines a0 -> a1 and b0 -> b1 (not only of the segments);
// none when the directions are (nearly) parallel.
bool intersect_lines(const PointF& a0, const PointF& a1, const PointF& b0, const PointF& b1,
                     PointF& crossing) {
  const float ax = a1.x - a0.x, ay = a1.y - a0.y;
  const float bx = b1.x - b0.x, by = b1.y - b0.y;
  const float cross = ax * by - ay * bx;
  // Written so that a cross product that is no number finds none as well.
  if (!(std::fabs(cross) >= 1e-6f)) return false;
  const float t = ((b0.x - a0.x) * by - (b0.y - a0.y) * bx) / cross;
  crossing = PointF(a0.x + ax * t, a0.y + ay * t);
  return std::isfinite(crossing.x) && std::isfinite(crossing.y);
}
}  // namespace

WhirlMoveImageRenderableController::WhirlMoveImageRenderableController(
    std::weak_ptr<mobrin_game::ImageRenderable> target, const math::Point2<int>& target_position,
    const math::Dimensions2<int>& target_size, unsigned int turns, float duration)
    : target_(std::move(target)),
      target_position_(target_position),
      target_size_(target_size),
      turns_(turns),
      duration_(duration),
      remaining_(duration) {}

WhirlMoveImageRenderableController::~WhirlMoveImageRenderableController() = default;

void WhirlMoveImageRenderableController::complete() {
  // Moved out first, so that it runs once whatever it does to this whirl.
  if (auto callback = std::move(on_finished_)) callback();
  finish();
}

bool WhirlMoveImageRenderableController::begin(mobrin_game::ImageRenderable& target) {
  target.compute_quad();
  mobrin_game::ImageRenderable::Quad quad;
  if (!target.get_quad(quad)) return false;  // no quad and no image to make one from
  for (size_t i = 0; i < corners_.size(); ++i) corners_[i] = quad[i];
  if (!intersect_lines(corners_[0], corners_[2], corners_[1], corners_[3], start_centre_))
    return false;
  // Halved in integers, as the cell's own layout does; wide enough for any
  // int position and size.
  end_centre_ = PointF(static_cast<float>(int64_t{target_position_.x} + target_size_.width / 2),
                       static_cast<float>(int64_t{target_position_.y} + target_size_.height / 2));
  const float top_length = std::hypot(corners_[1].x - corners_[0].x, corners_[1].y - corners_[0].y);
  if (!(top_length > 0.0f)) return false;
  final_scale_ = static_cast<float>(target_size_.width) / top_length;
  return std::isfinite(final_scale_);
}

void WhirlMoveImageRenderableController::end_in_place(mobrin_game::ImageRenderable& target) {
  const auto left = static_cast<float>(target_position_.x);
  const auto top = static_cast<float>(target_position_.y);
  const float right = left + static_cast<float>(target_size_.width);
  const float bottom = top + static_cast<float>(target_size_.height);
  target.set_quad(
      {PointF(left, top), PointF(right, top), PointF(right, bottom), PointF(left, bottom)});
  remaining_ = 0.0f;
  complete();
}

void WhirlMoveImageRenderableController::update(float seconds) {
  const std::shared_ptr<mobrin_game::ImageRenderable> target = target_.lock();
  if (!target || target->is_removed()) {
    complete();
    return;
  }
  if (!started_) {
    started_ = true;
    // A quad without a centre or a top edge cannot be turned or scaled: the
    // whirl ends where it would have ended.
    if (!begin(*target)) {
      end_in_place(*target);
      return;
    }
  }
  float progress = 1.0f;
  // A time of 0 or less, or one that never runs out, takes the whirl to its
  // end at once.
  if (duration_ > 0.0f && std::isfinite(duration_)) {
    remaining_ -= seconds;
    if (!(remaining_ > 0.0f)) remaining_ = 0.0f;
    progress = 1.0f - remaining_ / duration_;
  } else {
    remaining_ = 0.0f;
  }
  const float angle = static_cast<float>(turns_) * pi * 2.0f * progress;
  const float cos_angle = std::cos(angle);
  const float sin_angle = std::sin(angle);
  const PointF centre(start_centre_.x + (end_centre_.x - start_centre_.x) * progress,
                      start_centre_.y + (end_centre_.y - start_centre_.y) * progress);
  const float scale = final_scale_ + (1.0f - final_scale_) * (1.0f - progress);
  mobrin_game::ImageRenderable::Quad quad;
  for (size_t i = 0; i < corners_.size(); ++i) {
    const float x = corners_[i].x - start_centre_.x;
    const float y = corners_[i].y - start_centre_.y;
    quad[i] = PointF((x * cos_angle - y * sin_angle) * scale + centre.x,
                     (x * sin_angle + y * cos_angle) * scale + centre.y);
  }
  target->set_quad(quad);
  if (remaining_ == 0.0f) complete();
}

}  // namespace halvo::orlen_vale
