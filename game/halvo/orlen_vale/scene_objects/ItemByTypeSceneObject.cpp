#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<ItemByTypeSceneObject> factory{
    ItemByTypeSceneObject::factory_name};
}  // namespace

void ItemByTypeSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  TakeableSceneObject::write(stream);
  stream << type_name_;
}

void ItemByTypeSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  TakeableSceneObject::read(stream);
  stream >> type_name_;
}

}  // namespace halvo::orlen_vale
