#pragma once
// The dark cover of part of a scene (level type "darkness"), cut through by
// the lantern's ray.
#include <cstdint>
#include <memory>
#include <string>

#include "halvo/orlen_vale/scene_objects/LightPictureSceneObject.h"

namespace halvo::orlen_vale {

class DarknessSceneObjectRenderable;

class DarknessSceneObject : public LightPictureSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::DarknessSceneObject";

  DarknessSceneObject();
  DarknessSceneObject(std::string name, int32_t deep_level);
  ~DarknessSceneObject() override;

  std::shared_ptr<DarknessSceneObjectRenderable> light_renderable() const;

 protected:
  std::shared_ptr<LightRenderable> make_light(std::shared_ptr<Kovra::MemoryImage> image,
                                              int32_t deep_level) const override;
  bool switch_is_on(const OrlenValeScene& scene) const override;
};

}  // namespace halvo::orlen_vale
