#pragma once
// The placement of one shared animation on screen: its own time, position,
// uniform scale, horizontal mirror, colour and draw-mode choices, and
// optionally a named node of another placement that it follows as that
// placement's animation plays. A placement never advances by itself; its
// owner sets or advances the time.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "framework/base/Color.h"
#include "halvo/math/Box2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/a3d/Matrix.h"

namespace Kovra {
class Graphics;
}

namespace halvo::mobrin::a3d {

class Animation;

class AnimationRender {
 public:
  AnimationRender() = default;

  float time() const { return time_; }
  void set_time(float value) { time_ = value; }
  // time += step.
  void advance(float step) { time_ += step; }

  float x() const { return x_; }
  float y() const { return y_; }
  math::Point2<float> position() const { return {x_, y_}; }
  void set_position(float x, float y) {
    x_ = x;
    y_ = y;
  }
  void set_position(const math::Point2<float>& position) { set_position(position.x, position.y); }

  float scale() const { return scale_; }
  void set_scale(float value) { scale_ = value; }

  const Kovra::Color& colour() const { return colour_; }
  void set_colour(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
    colour_ = Kovra::Color(red, green, blue, alpha);
  }

  bool mirror() const { return mirror_; }
  void set_mirror(bool value) { mirror_ = value; }

  // -1: each material's own draw mode.
  int32_t draw_mode_override() const { return draw_mode_override_; }
  void set_draw_mode_override(int32_t mode) { draw_mode_override_ = mode; }
  // -1: every chunk.
  int32_t draw_mode_filter() const { return draw_mode_filter_; }
  void set_draw_mode_filter(int32_t mode) { draw_mode_filter_ = mode; }

  const std::shared_ptr<Animation>& animation() const { return animation_; }
  void set_animation(std::shared_ptr<Animation> animation) { animation_ = std::move(animation); }
  bool has_animation() const { return animation_ != nullptr; }

  // Follows the parent's node of that name. The parent is held weakly: once
  // it is gone, or while it has no animation, this placement has no parent.
  void set_parent(const std::shared_ptr<AnimationRender>& parent, std::string node_name) {
    parent_ = parent;
    node_name_ = std::move(node_name);
  }
  void clear_parent() {
    parent_.reset();
    node_name_.clear();
  }
  // Null when there is none or it is gone.
  std::shared_ptr<AnimationRender> parent() const { return parent_.lock(); }
  const std::string& node_name() const { return node_name_; }

  // diag(+-scale, scale, scale, 1) x translation(x, y, 0), then with a parent
  // its node's matrix at the parent's time, the parent's scale and the
  // parent's position (not its mirror, nor its own parent).
  Matrix4 transform() const;
  // The animation at the placement; nothing without one.
  void render(Kovra::Graphics& g) const;
  // The animation's colour at a point given relative to the position,
  // unscaled (x mirrored with the placement); 0 without an animation.
  uint32_t get_pixel(const math::Point2<int>& point) const;
  // The screen box of the placed animation, always ordered; (0, 0) to (0, 0)
  // without an animation.
  math::Box2 out_box() const;
  // Whether an animation is set and the time has passed its duration.
  bool is_finished() const;

 private:
  float time_ = 0.0f;
  float x_ = 0.0f;
  float y_ = 0.0f;
  float scale_ = 1.0f;
  Kovra::Color colour_{255, 255, 255, 255};
  bool mirror_ = false;
  std::shared_ptr<Animation> animation_;
  std::weak_ptr<AnimationRender> parent_;
  std::string node_name_;
  int32_t draw_mode_override_ = -1;
  int32_t draw_mode_filter_ = -1;
};

}  // namespace halvo::mobrin::a3d
