/*
 * Loads the picture of a stored resource id, which set_image_id can exchange at run time.
 */
#include "halvo/orlen_vale/renderables/DelayLoadSimpleImageRenderable.h"

#include <utility>

#include "framework/graphics/MemoryImage.h"

namespace halvo::orlen_vale {

DelayLoadSimpleImageRenderable::DelayLoadSimpleImageRenderable(
    std::string image_id, std::weak_ptr<SceneResourcesObject> resources, int32_t deep_level)
    : DelayLoadImageRenderable(std::move(resources), deep_level), image_id_(std::move(image_id)) {}

DelayLoadSimpleImageRenderable::~DelayLoadSimpleImageRenderable() = default;

void DelayLoadSimpleImageRenderable::set_image_id(const std::string& image_id) {
  image_id_ = image_id;
  // The base class's update looks an image up only while none is set, so clearing it is what
  // starts the reload.
  set_image(nullptr);
}

}  // namespace halvo::orlen_vale
