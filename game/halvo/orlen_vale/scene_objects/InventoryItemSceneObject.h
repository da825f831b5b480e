#pragma once
// A clickable picture that goes into the inventory when clicked: it knows
// its slot name (equal slot names stack in one slot) and announces the
// click; the inventory does the rest.
#include <string>

#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::orlen_vale {

class InventoryItemSceneObject : public MaterialSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::InventoryItemSceneObject";

  InventoryItemSceneObject() = default;
  // The slot name starts as the object's name.
  InventoryItemSceneObject(std::string name, int32_t deep_level);

  // int32 0, the MaterialSceneObject record, the slot name.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Also reads "slot_name" (default the current one).
  void on_activate() override;
  void on_deactivate() override;
  // click_material_object, then click_inventory_item.
  void on_press(const halvo::math::Point2<int>& point) override;

  const std::string& slot_name() const { return slot_name_; }

 private:
  std::string slot_name_;
};

}  // namespace halvo::orlen_vale
