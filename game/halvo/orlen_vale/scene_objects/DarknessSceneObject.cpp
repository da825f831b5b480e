/*
 * Supplies the darkness-specific parts of a light picture: the pair of names given to the base
 * class, the renderable it draws with, and the switch that decides whether it is on. The base
 * drives the rest through the two overrides, and the switch state is looked up in the scene rather
 * than stored here.
 */
#include "halvo/orlen_vale/scene_objects/DarknessSceneObject.h"

#include <utility>

#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/LightRenderables.h"
#include "halvo/orlen_vale/scene_objects/LanternSceneObject.h"

namespace halvo::orlen_vale {

DarknessSceneObject::DarknessSceneObject() : LightPictureSceneObject("lantern_on", "lantern_off") {}
DarknessSceneObject::DarknessSceneObject(std::string name, int32_t deep_level)
    : LightPictureSceneObject(std::move(name), deep_level, "lantern_on", "lantern_off") {}
DarknessSceneObject::~DarknessSceneObject() = default;

// The unchecked downcast holds only while light() returns what make_light built, so the two must
// name the same class. A null light stays null.
std::shared_ptr<DarknessSceneObjectRenderable> DarknessSceneObject::light_renderable() const {
  return std::static_pointer_cast<DarknessSceneObjectRenderable>(light());
}

std::shared_ptr<LightRenderable> DarknessSceneObject::make_light(std::shared_ptr<Kovra::MemoryImage> image,
                                                   int32_t deep_level) const {
  return std::make_shared<DarknessSceneObjectRenderable>(std::move(image), deep_level);
}

// A scene without a lantern counts as switched off.
bool DarknessSceneObject::switch_is_on(const OrlenValeScene& scene) const {
  const auto light_switch = find_lantern(scene);
  return light_switch && light_switch->is_on();
}

}  // namespace halvo::orlen_vale
