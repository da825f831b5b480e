#pragma once
// An item the task list by name asks for; it belongs to a named group and
// may depend on other objects.
#include <string>
#include <vector>

#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"

namespace halvo::orlen_vale {

class ItemByNameSceneObject : public TakeableSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::ItemByNameSceneObject";

  ItemByNameSceneObject() = default;
  ItemByNameSceneObject(std::string name, int32_t deep_level)
      : TakeableSceneObject(std::move(name), deep_level) {}

  // int32 0, the TakeableSceneObject part, the group.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  const std::string& group() const { return group_; }
  void set_group(std::string group) { group_ = std::move(group); }

  // The names of the objects it depends on.
  const std::vector<std::string>& dependencies() const { return dependencies_; }
  void set_dependencies(std::vector<std::string> names) { dependencies_ = std::move(names); }

 private:
  std::string group_;
  std::vector<std::string> dependencies_;
};

}  // namespace halvo::orlen_vale
