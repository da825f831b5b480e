#pragma once
// An item the task list by contour asks for by its outline.
#include <string>
#include <vector>

#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"

namespace halvo::orlen_vale {

class ItemByContourSceneObject : public TakeableSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::ItemByContourSceneObject";

  ItemByContourSceneObject() = default;
  ItemByContourSceneObject(std::string name, int32_t deep_level)
      : TakeableSceneObject(std::move(name), deep_level) {}

  // int32 0, the TakeableSceneObject part.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;
};

}  // namespace halvo::orlen_vale
