#pragma once
// A scene object's state drawn as a 3D animation. Its time runs while it is
// shown and restarts at 0 every time it is shown again.
#include <cstdint>
#include <memory>

#include "halvo/math/Box2.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin::a3d {
class Animation;
}

namespace halvo::orlen_vale {

class Animation3dSceneObjectRenderable : public SceneObjectRenderableInterface {
 public:
  Animation3dSceneObjectRenderable(std::shared_ptr<halvo::mobrin::a3d::Animation> animation,
                                   int32_t deep_level);
  ~Animation3dSceneObjectRenderable() override;

  const std::shared_ptr<halvo::mobrin::a3d::Animation>& animation() const { return animation_; }
  // Seconds since the renderable was last shown.
  float time() const { return time_; }
  // The animation's box at the current time; all 0 without an animation.
  halvo::math::Box2 bounds() const;
  // The current frame in a new image of ceil(width) x ceil(height) of the
  // box, the box's first corner at (0, 0); an empty image without an
  // animation or with an empty box.
  std::shared_ptr<Kovra::MemoryImage> snapshot() const;
  // Stored only: every material draws in its own mode.
  int32_t draw_mode() const { return draw_mode_; }

  // Adds the time while shown; holds it at 0 while hidden.
  void update(float seconds) override;

  void set_position(const halvo::math::Point2<int>& position) override { position_ = position; }
  // Stored as given, unclamped; only a value that is no number becomes 0.
  void set_alpha(float alpha) override { alpha_ = alpha == alpha ? alpha : 0.0f; }
  // A negative scale (or one that is no number) becomes 0.
  void set_scale(float scale) override;
  void set_draw_mode(int32_t mode) override { draw_mode_ = mode; }
  halvo::math::Point2<int> position() const override { return position_; }
  // The box's size at the current time, rounded half away from zero; (0, 0)
  // for an empty box or without an animation.
  halvo::math::Dimensions2<int> dimensions() const override;
  float alpha() const override { return alpha_; }
  float scale() const override { return scale_; }
  bool is_ready() const override { return animation_ != nullptr; }
  // The animation's pixel under the point, at the current time, is not
  // fully transparent.
  bool hit_test(const halvo::math::Point2<int>& point) const override;

 protected:
  void on_visibility_changed() override;
  void draw(Kovra::Graphics& g) override;

 private:
  std::shared_ptr<halvo::mobrin::a3d::Animation> animation_;
  float time_ = 0.0f;
  halvo::math::Point2<int> position_;
  mutable halvo::math::Dimensions2<int> dimensions_;
  float alpha_ = 1.0f;
  float scale_ = 1.0f;
  int32_t draw_mode_ = 0;
};

}  // namespace halvo::orlen_vale
