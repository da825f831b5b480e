#pragma once
// Spins an image renderable and shrinks it into a target rectangle (a taken
// item whirling into its panel cell): its quad turns about the crossing of
// its diagonals while that centre slides to the rectangle's centre and the
// scale goes from 1 to the rectangle's width over the image's top edge.
#include <array>
#include <functional>
#include <memory>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/controllers/BaseController.h"

namespace halvo::mobrin_game {
class ImageRenderable;
}

namespace halvo::orlen_vale {

class WhirlMoveImageRenderableController : public mobrin_game::BaseController {
 public:
  using PointF = math::Point2<float>;

  WhirlMoveImageRenderableController(std::weak_ptr<mobrin_game::ImageRenderable> target,
                                     const math::Point2<int>& target_position,
                                     const math::Dimensions2<int>& target_size, unsigned int turns,
                                     float duration);
  ~WhirlMoveImageRenderableController() override;

  // Runs once, just before the whirl finishes (also when its target is gone).
  void set_on_finished(std::function<void()> callback) { on_finished_ = std::move(callback); }

  // Takes the target's quad on the first call, then sets the quad turned,
  // scaled and moved by the progress; finishes when the time has run out.
  void update(float seconds) override;

  float remaining() const { return remaining_; }

 private:
  // False when the quad gives no centre or no scale (or there is no quad).
  bool begin(mobrin_game::ImageRenderable& target);
  // The target's quad set to the target rectangle, then the callback and
  // finish: the end state of a whirl that cannot run.
  void end_in_place(mobrin_game::ImageRenderable& target);
  void complete();

  std::weak_ptr<mobrin_game::ImageRenderable> target_;
  math::Point2<int> target_position_;
  math::Dimensions2<int> target_size_;
  unsigned int turns_;
  float duration_;
  bool started_ = false;
  std::function<void()> on_finished_;
  PointF start_centre_;
  PointF end_centre_;
  float final_scale_ = 1.0f;
  std::array<PointF, 4> corners_{};
  float remaining_;
};

}  // namespace halvo::orlen_vale
