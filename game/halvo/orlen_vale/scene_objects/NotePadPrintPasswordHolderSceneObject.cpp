#include "halvo/orlen_vale/scene_objects/NotePadPrintPasswordHolderSceneObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<NotePadPrintPasswordHolderSceneObject> factory{
    NotePadPrintPasswordHolderSceneObject::factory_name};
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

}  // namespace halvo::orlen_vale
