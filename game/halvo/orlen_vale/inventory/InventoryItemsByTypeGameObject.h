#pragma once
// The entry standing for a find-by-type task in the inventory: it holds the
// task's ItemsByType record; its name and slot key are the record's type name.
#include <memory>
#include <string>

#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"

namespace halvo::orlen_vale {

class ItemsByType;

class InventoryItemsByTypeGameObject : public InventorySlotGameObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::InventoryItemsByTypeGameObject";

  InventoryItemsByTypeGameObject();
  InventoryItemsByTypeGameObject(std::shared_ptr<ItemsByType> record, std::string scene_name);
  ~InventoryItemsByTypeGameObject() override;

  // int32 0, the InventorySlotGameObject record, the scene name, the record
  // (shared, with identity).
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  const std::string& scene_name() const override { return scene_name_; }
  // Always empty.
  const std::string& sub_scene() const override;
  // The record's type name (empty without a record).
  const std::string& name() const override;
  const std::string& slot_key() const override { return name(); }

  const std::shared_ptr<ItemsByType>& record() const { return record_; }

 private:
  std::string scene_name_;
  std::shared_ptr<ItemsByType> record_;
};

}  // namespace halvo::orlen_vale
