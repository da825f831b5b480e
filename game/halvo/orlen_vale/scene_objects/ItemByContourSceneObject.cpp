#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<ItemByContourSceneObject> factory{
    ItemByContourSceneObject::factory_name};
}  // namespace

void ItemByContourSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  TakeableSceneObject::write(stream);
}

void ItemByContourSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  TakeableSceneObject::read(stream);
}

}  // namespace halvo::orlen_vale
