#pragma once
// The game's interface panel: the common frame and menu button, and the
// button that brings up the inventory when the cursor comes over it.
#include <memory>

#include "halvo/orlen_vale/interface/InterfaceControl.h"
#include "halvo/orlen_vale/inventory/InventoryButton.h"

namespace halvo::orlen_vale {

class OVInterfaceControl : public InterfaceControl {
 public:
  // Layout of the inventory button in the common property manager.
  static constexpr const char* inventory_button_layout_path = "root/gui/interface/inventory/button";

  OVInterfaceControl();
  ~OVInterfaceControl() override;

  void rebuild() override;

  InventoryButton& inventory_button() { return inventory_button_; }

 private:
  InventoryButton inventory_button_;
  std::unique_ptr<mobrin::PropertyControlHolder> inventory_button_holder_;
};

}  // namespace halvo::orlen_vale
