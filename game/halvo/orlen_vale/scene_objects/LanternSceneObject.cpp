#include "halvo/orlen_vale/scene_objects/LanternSceneObject.h"

#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"

namespace halvo::orlen_vale {

namespace {
// Naming the table links every game class's factory with this class.
[[gnu::used]] const FactoryEntry* (*const link_factory_table)() = &game_factories;
}  // namespace

LanternSceneObject::LanternSceneObject() : LightSwitchSceneObject("lantern_on", "lantern_off") {}
LanternSceneObject::~LanternSceneObject() = default;

std::shared_ptr<LanternSceneObject> find_lantern(const OrlenValeScene& scene) {
  return halvo::mobrin_game::first_object_of_type<LanternSceneObject>(scene);
}

}  // namespace halvo::orlen_vale
