#include "halvo/orlen_vale/scene_objects/FindDifferenciesSceneObject.h"

#include <cstdint>

#include "halvo/orlen_vale/registry/GameFactories.h"

namespace halvo::orlen_vale {

namespace {
// Naming the table links every game class's factory with this class.
[[gnu::used]] const FactoryEntry* (*const link_factory_table)() = &game_factories;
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

}  // namespace halvo::orlen_vale
