#include "halvo/orlen_vale/scene_objects/ObjectInHandSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<ObjectInHandSceneObject> factory{
    ObjectInHandSceneObject::factory_name};
}  // namespace

void ObjectInHandSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  MaterialSceneObject::write(stream);
}

void ObjectInHandSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  MaterialSceneObject::read(stream);
}

}  // namespace halvo::orlen_vale
