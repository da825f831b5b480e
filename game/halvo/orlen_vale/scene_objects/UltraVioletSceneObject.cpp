#include "halvo/orlen_vale/scene_objects/UltraVioletSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<UltraVioletSceneObject> factory{
    UltraVioletSceneObject::factory_name};
}  // namespace

void UltraVioletSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  RenderableSceneObject::write(stream);
}

void UltraVioletSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  RenderableSceneObject::read(stream);
}

}  // namespace halvo::orlen_vale
