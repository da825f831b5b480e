#include "halvo/orlen_vale/scene_objects/NotePadPrintPasswordHolderSceneObject.h"

#include <cstdint>

#include <memory>

#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene_objects/PasswordHolderSceneObject.h"

namespace halvo::orlen_vale {

namespace {
// Naming the table links every game class's factory with this class.
[[gnu::used]] const FactoryEntry* (*const link_factory_table)() = &game_factories;
}  // namespace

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
  if (halvo::mobrin_game::logic::BaseScene* owner = scene())
    owner->add_object(std::make_shared<PasswordHolderSceneObject>(printed_code));
}

}  // namespace halvo::orlen_vale
