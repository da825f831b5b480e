#pragma once
// A clickable scene object: the scene keeps these in drawing-depth order for
// the hit tests.
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"

namespace halvo::orlen_vale {

class MaterialSceneObject : public RenderableSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::MaterialSceneObject";

  MaterialSceneObject() = default;
  MaterialSceneObject(std::string name, int32_t deep_level)
      : RenderableSceneObject(std::move(name), deep_level) {}

  // int32 0, the RenderableSceneObject part.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;
};

}  // namespace halvo::orlen_vale
