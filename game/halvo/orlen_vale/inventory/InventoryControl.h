#pragma once
// The inventory panel: the control that shows the inventory's slots at fixed
// slot places. Here only what its show controller asks of it; the panel's
// drawing and clicks come with the panel itself.
#include "halvo/math/Point2.h"
#include "halvo/mobrin/gui/Control.h"

namespace halvo::orlen_vale {

class InventoryControl : public mobrin::Control {
 public:
  using Control::Control;
  ~InventoryControl() override;

  // Number of slot places the panel's layout names.
  virtual int slot_place_count() const = 0;
  // The top-left corner of a slot place, relative to the panel; index from 0
  // to slot_place_count() - 1.
  virtual math::Point2<int> slot_place_position(int index) const = 0;
  // The last cursor position the panel saw lies inside it and over an opaque
  // part of its background (anywhere inside while no background is loaded).
  virtual bool is_over_panel() const = 0;
  // How many slots of the panel's inventory are occupied.
  virtual int inventory_slot_count() const = 0;
};

}  // namespace halvo::orlen_vale
