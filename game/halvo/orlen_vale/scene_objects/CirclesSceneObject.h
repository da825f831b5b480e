#pragma once
// A picture whose clicks open the circles puzzle.
#include <cstdint>
#include <string>
#include <utility>

#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::orlen_vale {

class CirclesSceneObject : public MaterialSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::CirclesSceneObject";

  CirclesSceneObject() = default;
  CirclesSceneObject(std::string name, int32_t deep_level)
      : MaterialSceneObject(std::move(name), deep_level) {}

  // int32 0, the MaterialSceneObject part.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;
};

}  // namespace halvo::orlen_vale
