#pragma once
// A picture flying in a straight line from its start to a target that a
// subclass names (asked anew at every update, so the target may move), its
// width going linearly to the target's width. At the update that arrives it
// runs its callback once and removes itself.
#include <functional>
#include <memory>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace halvo::orlen_vale {

class FlyImageRenderable : public halvo::mobrin_game::ImageRenderable {
 public:
  // `start` is the top-left corner at the beginning. A duration that is not
  // above 0, or not a finite number, arrives at the first update.
  FlyImageRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                     const halvo::math::Point2<int>& start, float duration);
  ~FlyImageRenderable() override;

  void set_on_finished(std::function<void()> callback) { on_finished_ = std::move(callback); }

  // A step that is negative or no number moves nothing.
  void update(float seconds) override;

  // The top-left corner at the end of the flight.
  virtual halvo::math::Point2<int> target_position() const = 0;
  // The size at the end; the image's size by default, (0, 0) without one.
  virtual halvo::math::Dimensions2<int> target_size() const;

  float progress() const { return progress_; }
  const halvo::math::Point2<int>& start() const { return start_; }
  float duration() const { return duration_; }

 private:
  float progress_ = 0.0f;
  halvo::math::Point2<int> start_;
  float duration_;
  std::function<void()> on_finished_;
};

}  // namespace halvo::orlen_vale
