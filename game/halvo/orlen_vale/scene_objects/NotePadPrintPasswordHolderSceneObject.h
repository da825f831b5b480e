#pragma once
// An inventory item that prints a password into the note pad.
#include <cstdint>
#include <string>
#include <utility>

#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"

namespace halvo::orlen_vale {

class NotePadPrintPasswordHolderSceneObject : public InventoryItemSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::NotePadPrintPasswordHolderSceneObject";

  NotePadPrintPasswordHolderSceneObject() = default;
  NotePadPrintPasswordHolderSceneObject(std::string name, int32_t deep_level)
      : InventoryItemSceneObject(std::move(name), deep_level) {}

  // int32 0, the InventoryItemSceneObject part.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;
};

}  // namespace halvo::orlen_vale
