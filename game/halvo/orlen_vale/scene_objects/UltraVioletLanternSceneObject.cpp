/*
 * Ties the general light switch to the ultraviolet pair of script record names and lets other
 * scene objects find that switch.
 */
#include "halvo/orlen_vale/scene_objects/UltraVioletLanternSceneObject.h"

#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"

namespace halvo::orlen_vale {

UltraVioletLanternSceneObject::UltraVioletLanternSceneObject()
    : LightSwitchSceneObject("ultra_violet_on", "ultra_violet_off") {}
UltraVioletLanternSceneObject::~UltraVioletLanternSceneObject() = default;

std::shared_ptr<UltraVioletLanternSceneObject> find_ultra_violet_lantern(
    const OrlenValeScene& scene) {
  // The search goes by class, so the lantern needs no agreed object name.
  return halvo::mobrin_game::first_object_of_type<UltraVioletLanternSceneObject>(scene);
}

}  // namespace halvo::orlen_vale
