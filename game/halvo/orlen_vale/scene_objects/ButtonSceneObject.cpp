#include "halvo/orlen_vale/scene_objects/ButtonSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<ButtonSceneObject> factory{
    ButtonSceneObject::factory_name};
}  // namespace

void ButtonSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  MaterialSceneObject::write(stream);
}

void ButtonSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  MaterialSceneObject::read(stream);
}

}  // namespace halvo::orlen_vale
