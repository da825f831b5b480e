#pragma once
// A 3D animation played from time 0 at a position: each update advances its
// time, each draw renders it at that time.
#include <memory>

#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace halvo::mobrin::a3d {
class Animation;
}

namespace halvo::mobrin_game {

class Animation3DRenderable : public BaseRenderable {
 public:
  Animation3DRenderable();
  ~Animation3DRenderable() override;

  // Adds the seconds to the time while an animation is set.
  void update(float seconds) override;

  // The time goes back to 0.
  void set_animation(std::shared_ptr<mobrin::a3d::Animation> animation);
  void set_position(const math::Point2<int>& position) { position_ = position; }
  float time() const { return time_; }
  // The animation's end time; 0 without an animation.
  float duration() const;
  // Whether the animation covers the point (in the coordinates the position
  // is in) at the current time; false without an animation.
  bool hit_test(const math::Point2<int>& point) const;

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  std::shared_ptr<mobrin::a3d::Animation> animation_;
  math::Point2<int> position_;
  float time_ = 0.0f;
};

}  // namespace halvo::mobrin_game
