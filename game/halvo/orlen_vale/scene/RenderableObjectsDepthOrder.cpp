/*
 * Compares two objects by their scenes' render layers and looks at the deep level when the layers
 * tie.
 */
#include "halvo/orlen_vale/scene/RenderableObjectsDepthOrder.h"

#include <cstdint>

#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"

namespace halvo::orlen_vale {

namespace {
int32_t layer_of(const RenderableSceneObject& object) {
  const OrlenValeScene* scene = object.game_scene();
  return scene != nullptr ? scene->render_layer() : 0;
}
}  // namespace

bool RenderableObjectsDepthOrder::operator()(
    const std::shared_ptr<RenderableSceneObject>& a,
    const std::shared_ptr<RenderableSceneObject>& b) const {
  const int32_t la = layer_of(*a);
  const int32_t lb = layer_of(*b);
  if (la < lb) return ascending_;
  if (lb < la) return !ascending_;
  // Descending swaps the operands rather than negating the result: two levels of 3 give false
  // either way, as a strict order requires.
  return ascending_ ? a->deep_level() < b->deep_level() : b->deep_level() < a->deep_level();
}

}  // namespace halvo::orlen_vale
