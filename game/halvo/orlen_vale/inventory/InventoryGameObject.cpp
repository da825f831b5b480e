#include "halvo/orlen_vale/inventory/InventoryGameObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<InventoryGameObject> factory{
    InventoryGameObject::factory_name};
}  // namespace

InventoryGameObject::InventoryGameObject() = default;
InventoryGameObject::~InventoryGameObject() = default;

void InventoryGameObject::write(io::OStream& stream) const { stream << int32_t{0}; }

void InventoryGameObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

void InventoryGameObject::add_item(const std::shared_ptr<InventorySlotGameObject>& entry) {
  if (!entry) return;
  bool stacked = false;
  for (auto& slot : slots_) {
    if (slot.front()->slot_key() == entry->slot_key()) {
      slot.push_back(entry);
      stacked = true;
      break;
    }
  }
  if (!stacked) slots_.push_back({entry});
  if (game()) game()->add_object(entry);
}

std::shared_ptr<InventorySlotGameObject> InventoryGameObject::slot_top_item(size_t index) const {
  return slots_[index].back();
}

bool InventoryGameObject::is_takeable(const std::string& name) const {
  return not_takeable_.find(name) == not_takeable_.end();
}

}  // namespace halvo::orlen_vale
