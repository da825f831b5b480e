#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<SceneResourcesObject> factory{
    SceneResourcesObject::factory_name};
}  // namespace

void SceneResourcesObject::write(io::OStream& stream) const { stream << int32_t{0}; }

void SceneResourcesObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

bool SceneResourcesObject::load_next() {
  const uint32_t loaded = loaded_.load(std::memory_order_relaxed);
  if (loaded >= resource_count()) return false;
  loaded_.store(loaded + 1, std::memory_order_release);
  return true;
}

}  // namespace halvo::orlen_vale
