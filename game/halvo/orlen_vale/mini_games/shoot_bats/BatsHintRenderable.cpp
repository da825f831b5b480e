/*
 * Keeps a hint marker on an animated object: each update runs the base marker's step first, then
 * moves the marker to the centre of the animation's box.
 */
#include "halvo/orlen_vale/mini_games/shoot_bats/BatsHintRenderable.h"

#include "halvo/math/Conversions.h"
#include "halvo/orlen_vale/renderables/Animation3dSceneObjectRenderable.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"

namespace halvo::orlen_vale {

BatsHintRenderable::BatsHintRenderable(const std::shared_ptr<RenderableSceneObject>& object)
    : RenderableSceneObjectHintRenderable(object),
      animation_(object ? std::dynamic_pointer_cast<Animation3dSceneObjectRenderable>(
                              object->renderable())
                        : nullptr) {
  if (!animation_) remove();
}

BatsHintRenderable::~BatsHintRenderable() = default;

void BatsHintRenderable::update(float seconds) {
  RenderableSceneObjectHintRenderable::update(seconds);
  follow();
}

void BatsHintRenderable::follow() {
  const auto object = target();
  // Without a target, or once the fast removal has begun, the marker stays where it last was.
  if (!object || !animation_ || is_fast_removing()) return;
  // The bat flies about inside its box: the marker keeps to the box's centre.
  const math::Box2 box = animation_->bounds();
  const math::Point2<int>& at = object->position();
  // The box is taken relative to the object: at x 100, a left of -20 and a width of 60 give 100 -
  // 20 + 30 = 110.
  set_position(math::point_from_vector2f(
      {static_cast<float>(at.x) + box.left() + box.width() / 2.0f,
       static_cast<float>(at.y) + box.top() + box.height() / 2.0f}));
}

}  // namespace halvo::orlen_vale
