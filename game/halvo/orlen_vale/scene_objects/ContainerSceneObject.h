#pragma once
// A clickable object that holds items (a drawer, a box): it opens over the
// scene behind the container fader. So far it knows only the names of the
// items it holds.
#include <string>
#include <vector>

#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::orlen_vale {

class ContainerSceneObject : public MaterialSceneObject {
 public:
  ContainerSceneObject() = default;
  ContainerSceneObject(std::string name, int32_t deep_level)
      : MaterialSceneObject(std::move(name), deep_level) {}

  const std::vector<std::string>& items() const { return items_; }
  void set_items(std::vector<std::string> names) { items_ = std::move(names); }
  // The name is among the item names (exactly).
  bool holds(const std::string& item_name) const;

 private:
  std::vector<std::string> items_;
};

// The veil drawn over the scene while a container is open; the scene has one,
// named "container/fader".
class ContainerFaderSceneObject : public RenderableSceneObject {
 public:
  ContainerFaderSceneObject() = default;
  ContainerFaderSceneObject(std::string name, int32_t deep_level)
      : RenderableSceneObject(std::move(name), deep_level) {}
};

}  // namespace halvo::orlen_vale
