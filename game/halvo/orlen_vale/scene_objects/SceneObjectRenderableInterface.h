#pragma once
// The renderable of a scene object's current picture: where it stands, how
// large its image is, its scale and alpha. The deep level and visibility are
// those of every renderable.
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace halvo::orlen_vale {

class SceneObjectRenderableInterface : public halvo::mobrin_game::BaseRenderable {
 public:
  virtual halvo::math::Point2<int> position() const = 0;
  virtual void set_position(const halvo::math::Point2<int>& position) = 0;
  virtual halvo::math::Dimensions2<int> dimensions() const = 0;
  virtual void set_scale(float scale) = 0;
  // 0 to 1.
  virtual float alpha() const = 0;
  virtual void set_alpha(float alpha) = 0;
};

}  // namespace halvo::orlen_vale
