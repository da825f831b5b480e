#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByContourSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<NecessaryObjectsByContourSceneObject> factory{
    NecessaryObjectsByContourSceneObject::factory_name};
}  // namespace

void NecessaryObjectsByContourSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
}

void NecessaryObjectsByContourSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

void NecessaryObjectsByContourSceneObject::add_task_item(
    std::shared_ptr<ItemByContourSceneObject> item) {
  if (item) task_items_.push_back(std::move(item));
}

}  // namespace halvo::orlen_vale
