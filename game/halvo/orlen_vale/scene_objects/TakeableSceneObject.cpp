#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<TakeableSceneObject> factory{
    TakeableSceneObject::factory_name};
}  // namespace

void TakeableSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  MaterialSceneObject::write(stream);
  stream << task_context_ << takeable_;
}

void TakeableSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  MaterialSceneObject::read(stream);
  stream >> task_context_ >> takeable_;
}

}  // namespace halvo::orlen_vale
