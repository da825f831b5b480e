/*
 * Places and draws the mask from the object's state read on each call, holding the object weakly
 * so that the mask does not keep it alive. update() handles depth and removal, while draw() leaves
 * out a frame when there is nothing to show.
 */
#include "halvo/orlen_vale/renderables/MaterialObjectInputMaskRenderable.h"

#include <limits>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::orlen_vale {

MaterialObjectInputMaskRenderable::MaterialObjectInputMaskRenderable(
    const std::shared_ptr<MaterialSceneObject>& object)
    : object_(object) {}

MaterialObjectInputMaskRenderable::~MaterialObjectInputMaskRenderable() = default;

void MaterialObjectInputMaskRenderable::update(float) {
  const auto object = object_.lock();
  if (!object) {
    remove();
    return;
  }
  if (const auto& renderable = object->renderable()) {
    const int32_t level = renderable->deep_level();
    // Above the object's picture; at the top level it can only share it.
    set_deep_level(level < std::numeric_limits<int32_t>::max() ? level + 1 : level);
  }
}

void MaterialObjectInputMaskRenderable::draw(Kovra::Graphics& g) {
  const auto object = object_.lock();
  // The object can end between update() and draw(), so it is locked again here.
  if (!object || !object->is_visible() || !object->input_mask()) return;
  const auto& position = object->position();
  const auto& offset = object->input_offset();
  // Both terms become floats before the sum, which avoids int overflow: position (100, 40) and
  // offset (-5, 10) give (95, 50).
  mobrin::draw_image_alpha(object->input_mask().get(), &g,
                           static_cast<float>(position.x) + static_cast<float>(offset.x),
                           static_cast<float>(position.y) + static_cast<float>(offset.y), 0.5f, 0);
}

}  // namespace halvo::orlen_vale
