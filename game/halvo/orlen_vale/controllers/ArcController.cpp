#include "halvo/orlen_vale/controllers/ArcController.h"

#include <cmath>

namespace halvo::orlen_vale {

namespace {
// A time that is not finite would never count down to 0 (NaN) or never be
// reached (infinity): the arc would run for ever.
float finite_or_zero(float seconds) { return std::isfinite(seconds) ? seconds : 0.0f; }
}  // namespace

ArcController::ArcController(const math::Vector2<float>& start, const math::Vector2<float>& end,
                             float duration)
    : start_(start), end_(end), duration_(finite_or_zero(duration)), remaining_(duration_) {
  x_curve_.add_key(start.x, 0.0f);
  x_curve_.add_key(end.x, duration_);
  y_curve_.add_key(start.y, 0.0f);
  y_curve_.add_key(end.y, duration_);
}

ArcController::~ArcController() = default;

void ArcController::update(float seconds) {
  if (remaining_ > 0.0f) remaining_ -= seconds;
  // Also ends a time that a step which is no number made no number.
  if (!(remaining_ > 0.0f)) {
    finish();
    return;
  }
  if (!on_position_) return;
  const float t = duration_ - remaining_;
  on_position_(math::Vector2<float>(x_curve_.value_at(t), y_curve_.value_at(t)));
}

}  // namespace halvo::orlen_vale
