/*
 * Saves and loads a mini-game object as a version number and its configuration name; the version
 * read back selects no layout.
 */
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"

#include <cstdint>

#include "halvo/orlen_vale/registry/GameFactories.h"

namespace halvo::orlen_vale {

void BaseMiniGameSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0} << config_name_;
}

void BaseMiniGameSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> config_name_;
}

}  // namespace halvo::orlen_vale
