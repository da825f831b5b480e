#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<MaterialSceneObject> factory{
    MaterialSceneObject::factory_name};
}  // namespace

void MaterialSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  RenderableSceneObject::write(stream);
}

void MaterialSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  RenderableSceneObject::read(stream);
}

const MaterialSceneObject::ActionList& MaterialSceneObject::state_actions() const {
  static const ActionList none;
  const auto found = state_actions_.find(state());
  return found == state_actions_.end() ? none : found->second;
}

}  // namespace halvo::orlen_vale
