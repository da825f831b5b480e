#include "halvo/orlen_vale/scene_objects/PasswordHolderSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<PasswordHolderSceneObject> factory{
    PasswordHolderSceneObject::factory_name};
}  // namespace

PasswordHolderSceneObject::~PasswordHolderSceneObject() = default;

void PasswordHolderSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0} << code_;
}

void PasswordHolderSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> code_;
}

}  // namespace halvo::orlen_vale
