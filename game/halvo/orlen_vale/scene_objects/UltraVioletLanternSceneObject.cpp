#include "halvo/orlen_vale/scene_objects/UltraVioletLanternSceneObject.h"

#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<UltraVioletLanternSceneObject> factory{
    UltraVioletLanternSceneObject::factory_name};
}  // namespace

UltraVioletLanternSceneObject::UltraVioletLanternSceneObject()
    : LightSwitchSceneObject("ultra_violet_on", "ultra_violet_off") {}
UltraVioletLanternSceneObject::~UltraVioletLanternSceneObject() = default;

std::shared_ptr<UltraVioletLanternSceneObject> find_ultra_violet_lantern(
    const OrlenValeScene& scene) {
  return halvo::mobrin_game::first_object_of_type<UltraVioletLanternSceneObject>(scene);
}

}  // namespace halvo::orlen_vale
