/*
 * Lets a find-by-type record take a place in the inventory under the record's type name. The scene
 * name and the record are saved and loaded after the base entry's state, in the same order both
 * ways.
 */
#include "halvo/orlen_vale/inventory/InventoryItemsByTypeGameObject.h"

#include <cstdint>

#include "halvo/RefsIo.h"
#include "halvo/orlen_vale/inventory/EmptyText.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/tasks/ItemsByType.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

InventoryItemsByTypeGameObject::InventoryItemsByTypeGameObject() = default;
InventoryItemsByTypeGameObject::InventoryItemsByTypeGameObject(std::shared_ptr<ItemsByType> record,
                                                               std::string scene_name)
    : scene_name_(std::move(scene_name)), record_(std::move(record)) {}
InventoryItemsByTypeGameObject::~InventoryItemsByTypeGameObject() = default;

void InventoryItemsByTypeGameObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  InventorySlotGameObject::write(stream);
  stream << scene_name_ << record_;
}

void InventoryItemsByTypeGameObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  InventorySlotGameObject::read(stream);
  stream >> scene_name_ >> record_;
}

const std::string& InventoryItemsByTypeGameObject::sub_scene() const { return empty_text(); }

// slot_key returns this too, so entries with the same type name stack in one slot; without a
// record both are empty.
const std::string& InventoryItemsByTypeGameObject::name() const {
  return record_ ? record_->type_name() : empty_text();
}

}  // namespace halvo::orlen_vale
