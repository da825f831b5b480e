#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<KeyHolderSceneObject> factory{
    KeyHolderSceneObject::factory_name};
}  // namespace

void KeyHolderSceneObject::write(io::OStream& stream) const { stream << int32_t{0} << marks_; }

void KeyHolderSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> marks_;
}

}  // namespace halvo::orlen_vale
