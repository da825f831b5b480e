#include "halvo/orlen_vale/scene_objects/TriggerSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<TriggerSceneObject> factory{
    TriggerSceneObject::factory_name};
}  // namespace

void TriggerSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  OVSceneObject::write(stream);
  stream << name_;
}

void TriggerSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  OVSceneObject::read(stream);
  stream >> name_;
}

}  // namespace halvo::orlen_vale
