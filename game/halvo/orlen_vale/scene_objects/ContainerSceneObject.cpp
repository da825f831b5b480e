#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"

#include <algorithm>

namespace halvo::orlen_vale {

bool ContainerSceneObject::holds(const std::string& item_name) const {
  return std::find(items_.begin(), items_.end(), item_name) != items_.end();
}

}  // namespace halvo::orlen_vale
