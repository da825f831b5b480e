#include "halvo/orlen_vale/scene_objects/CatSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<CatSceneObject> factory{CatSceneObject::factory_name};
}  // namespace

void CatSceneObject::write(io::OStream& stream) const { stream << int32_t{0}; }

void CatSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

}  // namespace halvo::orlen_vale
