/*
 * Ties the shared light switch to the lantern's two script records and finds the switch in a scene
 * by its type.
 */
#include "halvo/orlen_vale/scene_objects/LanternSceneObject.h"

#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"

namespace halvo::orlen_vale {

LanternSceneObject::LanternSceneObject() : LightSwitchSceneObject("lantern_on", "lantern_off") {}
LanternSceneObject::~LanternSceneObject() = default;

std::shared_ptr<LanternSceneObject> find_lantern(const OrlenValeScene& scene) {
  return halvo::mobrin_game::first_object_of_type<LanternSceneObject>(scene);
}

}  // namespace halvo::orlen_vale
