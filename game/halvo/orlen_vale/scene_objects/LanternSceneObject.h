#pragma once
// The scene's lantern switch: on while the last of the script records
// "lantern_on" and "lantern_off" heard while active was "lantern_on".
#include <memory>

#include "halvo/orlen_vale/scene_objects/LightSwitchSceneObject.h"

namespace halvo::orlen_vale {

class OrlenValeScene;

class LanternSceneObject : public LightSwitchSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::LanternSceneObject";

  LanternSceneObject();
  ~LanternSceneObject() override;
};

// The scene's first LanternSceneObject, or empty.
std::shared_ptr<LanternSceneObject> find_lantern(const OrlenValeScene& scene);

}  // namespace halvo::orlen_vale
