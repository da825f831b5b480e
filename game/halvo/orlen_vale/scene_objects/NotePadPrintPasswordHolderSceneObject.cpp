/*
 * Saves the note as an int32 0 followed by the inherited part, and on arrival passes printed_code
 * to a new PasswordHolderSceneObject in the same scene.
 */
#include "halvo/orlen_vale/scene_objects/NotePadPrintPasswordHolderSceneObject.h"

#include <cstdint>

#include <memory>

#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene_objects/PasswordHolderSceneObject.h"

namespace halvo::orlen_vale {

void NotePadPrintPasswordHolderSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  InventoryItemSceneObject::write(stream);
}

void NotePadPrintPasswordHolderSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  InventoryItemSceneObject::read(stream);
}

void NotePadPrintPasswordHolderSceneObject::on_added() {
  // Without an owning scene nothing is appended, and nothing here tries again later.
  if (halvo::mobrin_game::logic::BaseScene* owner = scene())
    owner->add_object(std::make_shared<PasswordHolderSceneObject>(printed_code));
}

}  // namespace halvo::orlen_vale
