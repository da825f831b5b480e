#include "halvo/orlen_vale/scene_objects/DarknessSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<DarknessSceneObject> factory{
    DarknessSceneObject::factory_name};
}  // namespace

void DarknessSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  RenderableSceneObject::write(stream);
}

void DarknessSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  RenderableSceneObject::read(stream);
}

}  // namespace halvo::orlen_vale
