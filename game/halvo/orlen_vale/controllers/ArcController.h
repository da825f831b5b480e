#pragma once
// Moves a point from a start to an end along a cubic curve per coordinate in
// a given time, reporting each step's point (a dropped object's flight). The
// point at the end is never reported: the receiver places the object there.
#include <functional>

#include "halvo/g/CubicInterpolator.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin_game/controllers/BaseController.h"

namespace halvo::orlen_vale {

class ArcController : public mobrin_game::BaseController {
 public:
  using PositionCallback = std::function<void(const math::Vector2<float>&)>;

  // Each curve runs from the start value at time 0 to the end value at the
  // duration. A duration that is not finite counts as 0: the arc ends at its
  // first update.
  ArcController(const math::Vector2<float>& start, const math::Vector2<float>& end, float duration);
  ~ArcController() override;

  void set_on_position(PositionCallback callback) { on_position_ = std::move(callback); }
  void set_position_callback(PositionCallback callback) { set_on_position(std::move(callback)); }
  // Tangents in units per whole flight; one not set is the chord end - start.
  void set_x_start_tangent(float tangent) { x_curve_.set_start_tangent(tangent); }
  void set_x_end_tangent(float tangent) { x_curve_.set_end_tangent(tangent); }
  void set_y_start_tangent(float tangent) { y_curve_.set_start_tangent(tangent); }
  void set_y_end_tangent(float tangent) { y_curve_.set_end_tangent(tangent); }

  // Counts dt off the remaining time; once none remains the arc finishes
  // without a report, else reports the curves' point at the elapsed time.
  void update(float seconds) override;

  float duration() const { return duration_; }
  float remaining() const { return remaining_; }

 private:
  math::Vector2<float> start_;
  math::Vector2<float> end_;
  float duration_;
  float remaining_;
  PositionCallback on_position_;
  g::CubicInterpolator<float> x_curve_;
  g::CubicInterpolator<float> y_curve_;
};

}  // namespace halvo::orlen_vale
