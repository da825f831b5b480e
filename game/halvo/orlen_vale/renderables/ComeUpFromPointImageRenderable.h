#pragma once
// A picture that grows from nothing at one point to its full size at another
// while it moves there, speeding up; on arrival it runs its callback once and
// removes itself.
#include <functional>
#include <memory>

#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::orlen_vale {

class ComeUpFromPointImageRenderable : public halvo::mobrin_game::BaseRenderable {
 public:
  // speed in pixels per second. Coinciding points, or a picture that is
  // missing or has no pixels, end at the first update in the end state.
  ComeUpFromPointImageRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                                 const halvo::math::Point2<int>& from,
                                 const halvo::math::Point2<int>& to, float speed);
  ~ComeUpFromPointImageRenderable() override;

  void update(float seconds) override;
  void set_on_finished(std::function<void()> callback) { on_finished_ = std::move(callback); }
  // Pixels per second squared.
  void set_acceleration(float acceleration) { acceleration_ = acceleration; }

  const halvo::math::Point2<int>& current() const { return current_; }
  float scale() const { return scale_; }
  float speed() const { return speed_; }
  float acceleration() const { return acceleration_; }

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  void finish();

  std::shared_ptr<Kovra::MemoryImage> picture_;
  halvo::math::Point2<int> from_;
  halvo::math::Point2<int> to_;
  halvo::math::Point2<int> current_;
  float scale_ = 0.0f;
  float speed_;
  float acceleration_ = 0.0f;
  std::function<void()> on_finished_;
};

}  // namespace halvo::orlen_vale
