#pragma once
// A by-name item of the find-the-differences pictures.
#include <cstdint>
#include <string>
#include <utility>

#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"

namespace halvo::orlen_vale {

class FindDifferenciesSceneObject : public ItemByNameSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::FindDifferenciesSceneObject";

  FindDifferenciesSceneObject() = default;
  FindDifferenciesSceneObject(std::string name, int32_t deep_level)
      : ItemByNameSceneObject(std::move(name), deep_level) {}

  // int32 0, the ItemByNameSceneObject part.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;
};

}  // namespace halvo::orlen_vale
