#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<NecessaryObjectsByNameSceneObject> factory{
    NecessaryObjectsByNameSceneObject::factory_name};
}  // namespace

void NecessaryObjectsByNameSceneObject::write(io::OStream& stream) const { stream << int32_t{0}; }

void NecessaryObjectsByNameSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

void NecessaryObjectsByNameSceneObject::add_task_item(std::shared_ptr<ItemByNameSceneObject> item) {
  if (item) task_items_.push_back(std::move(item));
}

}  // namespace halvo::orlen_vale
