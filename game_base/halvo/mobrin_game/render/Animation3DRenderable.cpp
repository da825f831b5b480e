/*
 * Plays an animation on a clock that starts at 0 and grows with each update; drawing and hit
 * testing both read that clock, so a hit is judged on the frame being shown. The clock is not
 * wrapped at the duration here.
 */
#include "halvo/mobrin_game/render/Animation3DRenderable.h"

#include "framework/base/Color.h"
#include "halvo/mobrin/a3d/Animation.h"

namespace halvo::mobrin_game {

Animation3DRenderable::Animation3DRenderable() = default;

Animation3DRenderable::~Animation3DRenderable() = default;

void Animation3DRenderable::update(float seconds) {
  if (animation_) time_ += seconds;
}

void Animation3DRenderable::set_animation(std::shared_ptr<mobrin::a3d::Animation> animation) {
  animation_ = std::move(animation);
  time_ = 0.0f;
}

float Animation3DRenderable::duration() const { return animation_ ? animation_->duration() : 0.0f; }

// With the position at (100, 50), the point (130, 70) is looked up at (30, 20) in the animation; a
// pixel value of 0 is a miss.
bool Animation3DRenderable::hit_test(const math::Point2<int>& point) const {
  if (!animation_) return false;
  const math::Point2<float> local(static_cast<float>(point.x) - static_cast<float>(position_.x),
                                  static_cast<float>(point.y) - static_cast<float>(position_.y));
  return animation_->get_pixel(local, time_) != 0;
}

void Animation3DRenderable::draw(Kovra::Graphics& g) {
  if (!animation_) return;
  animation_->render_at(g, static_cast<float>(position_.x), static_cast<float>(position_.y), time_,
                        1.0f, Kovra::Color(255, 255, 255, 255), -1);
}

}  // namespace halvo::mobrin_game
