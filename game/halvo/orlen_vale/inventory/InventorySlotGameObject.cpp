#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<InventoryItemGameObject> factory{
    InventoryItemGameObject::factory_name};
}  // namespace

void InventoryItemGameObject::write(io::OStream& stream) const { stream << int32_t{0} << name_; }

void InventoryItemGameObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> name_;
}

}  // namespace halvo::orlen_vale
