/*
 * Declares a light picture that differs from its base through two overrides, one choosing the
 * renderable and one deciding whether the light is on.
 */
#pragma once
// A hidden picture (level type "ultra_violet"), seen only where the
// ultraviolet lantern's ray falls.
#include <cstdint>
#include <memory>
#include <string>

#include "halvo/orlen_vale/scene_objects/LightPictureSceneObject.h"

namespace halvo::orlen_vale {

class UltraVioletSceneObjectRenderable;

class UltraVioletSceneObject : public LightPictureSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::UltraVioletSceneObject";

  UltraVioletSceneObject();
  UltraVioletSceneObject(std::string name, int32_t deep_level);
  ~UltraVioletSceneObject() override;

  // The base's light under its concrete class; empty if there is no light.
  std::shared_ptr<UltraVioletSceneObjectRenderable> light_renderable() const;

 protected:
  std::shared_ptr<LightRenderable> make_light(std::shared_ptr<Kovra::MemoryImage> image,
                                              int32_t deep_level) const override;
  // True only if the scene has an ultraviolet lantern and it is on.
  bool switch_is_on(const OrlenValeScene& scene) const override;
};

}  // namespace halvo::orlen_vale
