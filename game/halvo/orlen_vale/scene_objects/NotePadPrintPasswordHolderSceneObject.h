#pragma once
// An inventory item of the scene whose arrival puts the computer's code
// into its scene: each time it is added to a scene it appends a
// PasswordHolderSceneObject with the code "58274".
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

  // Appends a new holder of the code to the owning scene (every call adds
  // one more; the pad takes the first).
  void on_added() override;

  // The puzzle's answer, printed on the note.
  static constexpr const char* printed_code = "58274";
};

}  // namespace halvo::orlen_vale
