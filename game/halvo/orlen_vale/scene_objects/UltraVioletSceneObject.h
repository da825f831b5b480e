#pragma once
// A picture seen only under the ultraviolet lantern.
#include <cstdint>
#include <string>
#include <utility>

#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"

namespace halvo::orlen_vale {

class UltraVioletSceneObject : public RenderableSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::UltraVioletSceneObject";

  UltraVioletSceneObject() = default;
  UltraVioletSceneObject(std::string name, int32_t deep_level)
      : RenderableSceneObject(std::move(name), deep_level) {}

  // int32 0, the RenderableSceneObject part.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;
};

}  // namespace halvo::orlen_vale
