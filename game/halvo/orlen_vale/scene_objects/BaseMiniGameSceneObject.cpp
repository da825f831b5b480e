#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<BaseMiniGameSceneObject> factory{
    BaseMiniGameSceneObject::factory_name};
}  // namespace

void BaseMiniGameSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0} << config_name_;
}

void BaseMiniGameSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> config_name_;
}

}  // namespace halvo::orlen_vale
