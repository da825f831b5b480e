#pragma once
// The scene's ultraviolet lantern switch: on while the last of the script
// records "ultra_violet_on" and "ultra_violet_off" heard while active was
// "ultra_violet_on".
#include <memory>

#include "halvo/orlen_vale/scene_objects/LightSwitchSceneObject.h"

namespace halvo::orlen_vale {

class OrlenValeScene;

class UltraVioletLanternSceneObject : public LightSwitchSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::UltraVioletLanternSceneObject";

  UltraVioletLanternSceneObject();
  ~UltraVioletLanternSceneObject() override;
};

// The scene's first UltraVioletLanternSceneObject, or empty.
std::shared_ptr<UltraVioletLanternSceneObject> find_ultra_violet_lantern(
    const OrlenValeScene& scene);

}  // namespace halvo::orlen_vale
