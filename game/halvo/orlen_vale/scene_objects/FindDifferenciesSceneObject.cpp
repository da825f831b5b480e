#include "halvo/orlen_vale/scene_objects/FindDifferenciesSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<FindDifferenciesSceneObject> factory{
    FindDifferenciesSceneObject::factory_name};
}  // namespace

void FindDifferenciesSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  ItemByNameSceneObject::write(stream);
}

void FindDifferenciesSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  ItemByNameSceneObject::read(stream);
}

std::wstring FindDifferenciesSceneObject::task_title() const {
  return ItemByNameSceneObject::task_title();
}

}  // namespace halvo::orlen_vale
