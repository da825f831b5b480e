/*
 * Saves and restores the item as its own version number in front of the complete inventory item
 * record, so reading must take that number off first.
 */
#include "halvo/orlen_vale/scene_objects/GlobalInventoryItemSceneObject.h"

#include <cstdint>

#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

void GlobalInventoryItemSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  InventoryItemSceneObject::write(stream);
}

void GlobalInventoryItemSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  InventoryItemSceneObject::read(stream);
}

}  // namespace halvo::orlen_vale
