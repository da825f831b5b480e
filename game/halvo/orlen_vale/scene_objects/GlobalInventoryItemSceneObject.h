#pragma once
// An inventory item whose entry stays across scenes; it differs from an
// ordinary item only by its class.
#include <string>

#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"

namespace halvo::orlen_vale {

class GlobalInventoryItemSceneObject : public InventoryItemSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::GlobalInventoryItemSceneObject";

  GlobalInventoryItemSceneObject() = default;
  GlobalInventoryItemSceneObject(std::string name, int32_t deep_level)
      : InventoryItemSceneObject(std::move(name), deep_level) {}

  // int32 0, the InventoryItemSceneObject record.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;
};

}  // namespace halvo::orlen_vale
