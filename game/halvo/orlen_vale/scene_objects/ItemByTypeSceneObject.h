#pragma once
// An item the task by type counts under its type name.
#include <string>
#include <vector>

#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"

namespace halvo::orlen_vale {

class ItemByTypeSceneObject : public TakeableSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::ItemByTypeSceneObject";

  ItemByTypeSceneObject() = default;
  ItemByTypeSceneObject(std::string name, int32_t deep_level)
      : TakeableSceneObject(std::move(name), deep_level) {}

  // int32 0, the TakeableSceneObject record; the type comes from the level.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Reads "type_name" on every activation.
  void on_activate() override;
  void on_deactivate() override;

  const std::string& type_name() const { return type_name_; }
  void set_type_name(std::string type_name) { type_name_ = std::move(type_name); }

 private:
  std::string type_name_;
};

}  // namespace halvo::orlen_vale
