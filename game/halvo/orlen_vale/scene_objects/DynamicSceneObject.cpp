#include "halvo/orlen_vale/scene_objects/DynamicSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<DynamicSceneObject> factory{
    DynamicSceneObject::factory_name};
}  // namespace

void DynamicSceneObject::write(io::OStream& stream) const { stream << int32_t{0}; }

void DynamicSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

}  // namespace halvo::orlen_vale
