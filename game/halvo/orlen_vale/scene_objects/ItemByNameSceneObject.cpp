#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<ItemByNameSceneObject> factory{
    ItemByNameSceneObject::factory_name};
}  // namespace

void ItemByNameSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  TakeableSceneObject::write(stream);
  stream << group_;
}

void ItemByNameSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  TakeableSceneObject::read(stream);
  stream >> group_;
}

}  // namespace halvo::orlen_vale
