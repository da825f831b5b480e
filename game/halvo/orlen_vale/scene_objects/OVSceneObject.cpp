#include "halvo/orlen_vale/scene_objects/OVSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<OVSceneObject> factory{OVSceneObject::factory_name};
}  // namespace

void OVSceneObject::write(io::OStream& stream) const { stream << int32_t{0}; }

void OVSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

OrlenValeScene* OVSceneObject::game_scene() const { return dynamic_cast<OrlenValeScene*>(scene()); }

void OVSceneObject::try_finish_load() {
  if (!waiting_for_resources_) return;
  const OrlenValeScene* owner = game_scene();
  if (!owner || !owner->resources_loaded()) return;
  waiting_for_resources_ = false;
  on_resources_loaded();
}

void OVSceneObject::on_resources_loaded() {}

}  // namespace halvo::orlen_vale
