#include "halvo/orlen_vale/scene_objects/LanternSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<LanternSceneObject> factory{
    LanternSceneObject::factory_name};
}  // namespace

void LanternSceneObject::write(io::OStream& stream) const { stream << int32_t{0}; }

void LanternSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

}  // namespace halvo::orlen_vale
