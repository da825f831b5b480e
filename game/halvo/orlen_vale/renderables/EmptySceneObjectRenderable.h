#pragma once
// The renderable of a state without any picture: it draws nothing, never
// hits, and counts as ready so that particles attached to the object keep
// showing.
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"

namespace halvo::orlen_vale {

class EmptySceneObjectRenderable : public SceneObjectRenderableInterface {
 public:
  EmptySceneObjectRenderable() = default;

  void set_position(const halvo::math::Point2<int>&) override {}
  void set_alpha(float) override {}
  void set_scale(float) override {}
  void set_draw_mode(int32_t) override {}
  halvo::math::Point2<int> position() const override { return {0, 0}; }
  halvo::math::Dimensions2<int> dimensions() const override { return {1, 1}; }
  float alpha() const override { return 1.0f; }
  float scale() const override { return 1.0f; }
  bool is_ready() const override { return true; }
  bool hit_test(const halvo::math::Point2<int>&) const override { return false; }

 protected:
  void draw(Kovra::Graphics&) override {}
};

}  // namespace halvo::orlen_vale
