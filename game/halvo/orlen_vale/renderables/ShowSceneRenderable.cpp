/*
 * Holds the fade back by not calling the base update until loading is complete, so time spent
 * loading does not count towards the fade.
 */
#include "halvo/orlen_vale/renderables/ShowSceneRenderable.h"

#include <utility>

#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace halvo::orlen_vale {

ShowSceneRenderable::ShowSceneRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                                         const std::shared_ptr<SceneResourcesObject>& resources)
    : AlphaFaderImageRenderable(image, 0, 1.0f, 0.0f, 1.0f),
      picture_(std::move(image)),
      resources_(resources) {}

ShowSceneRenderable::~ShowSceneRenderable() = default;

void ShowSceneRenderable::update(float seconds) {
  if (is_removed()) return;
  const auto resources = resources_.lock();
  if (!resources) {
    remove();
    return;
  }
  // With no resources to load, 0 >= 0 holds and the fade starts at the first update.
  if (resources->loaded_count() >= resources->resource_count())
    AlphaFaderImageRenderable::update(seconds);
}

}  // namespace halvo::orlen_vale
