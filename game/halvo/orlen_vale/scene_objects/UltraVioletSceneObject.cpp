/*
 * Specialises the light picture for ultraviolet: it supplies the script record names, the
 * renderable class and the test for the light being on. That test reads the state of the scene's
 * lantern switch.
 */
#include "halvo/orlen_vale/scene_objects/UltraVioletSceneObject.h"

#include <utility>

#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/LightRenderables.h"
#include "halvo/orlen_vale/scene_objects/UltraVioletLanternSceneObject.h"

namespace halvo::orlen_vale {

UltraVioletSceneObject::UltraVioletSceneObject() : LightPictureSceneObject("ultra_violet_on", "ultra_violet_off") {}
UltraVioletSceneObject::UltraVioletSceneObject(std::string name, int32_t deep_level)
    : LightPictureSceneObject(std::move(name), deep_level, "ultra_violet_on", "ultra_violet_off") {}
UltraVioletSceneObject::~UltraVioletSceneObject() = default;

std::shared_ptr<UltraVioletSceneObjectRenderable> UltraVioletSceneObject::light_renderable() const {
  // The static cast checks nothing at run time. It relies on make_light creating this very class,
  // so the two must change together.
  return std::static_pointer_cast<UltraVioletSceneObjectRenderable>(light());
}

std::shared_ptr<LightRenderable> UltraVioletSceneObject::make_light(std::shared_ptr<Kovra::MemoryImage> image,
                                                   int32_t deep_level) const {
  return std::make_shared<UltraVioletSceneObjectRenderable>(std::move(image), deep_level);
}

bool UltraVioletSceneObject::switch_is_on(const OrlenValeScene& scene) const {
  // The lantern is looked up on each call and not stored; a scene without one counts as switched
  // off.
  const auto light_switch = find_ultra_violet_lantern(scene);
  return light_switch && light_switch->is_on();
}

}  // namespace halvo::orlen_vale
