#pragma once
// The renderable of a scene object's current picture state. The object pushes
// its position, depth, visibility, alpha and draw mode into it and asks it for
// its size and for pixel hit tests; the deep level and visibility are those of
// every renderable.
#include <cstdint>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace halvo::orlen_vale {

class SceneObjectRenderableInterface : public halvo::mobrin_game::BaseRenderable {
 public:
  // Top-left corner in scene pixels.
  virtual void set_position(const halvo::math::Point2<int>& position) = 0;
  // Opacity 0..1.
  virtual void set_alpha(float alpha) = 0;
  // Uniform scale, 1 = natural size.
  virtual void set_scale(float scale) = 0;
  // 0 normal, 1 additive, 2 multiplicative.
  virtual void set_draw_mode(int32_t mode) = 0;
  virtual halvo::math::Point2<int> position() const = 0;
  // The drawn size in pixels.
  virtual halvo::math::Dimensions2<int> dimensions() const = 0;
  virtual float alpha() const = 0;
  virtual float scale() const = 0;
  // The renderable has what it draws.
  virtual bool is_ready() const = 0;
  // An opaque pixel lies under the scene point.
  virtual bool hit_test(const halvo::math::Point2<int>& point) const = 0;
};

}  // namespace halvo::orlen_vale
