#include "halvo/orlen_vale/inventory/InventoryControl.h"

#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/BasicSpot.h"

namespace halvo::orlen_vale {

InventoryControl::InventoryControl(InventoryGameObject* inventory) : inventory_(inventory) {}

InventoryControl::~InventoryControl() = default;

int InventoryControl::slot_place_count() const { return static_cast<int>(slot_places_.size()); }

InventoryControl::Point InventoryControl::slot_place_position(int) const { return {0, 0}; }

InventoryControl::Dimensions InventoryControl::slot_place_dimensions(int) const { return {0, 0}; }

bool InventoryControl::is_over_panel() const { return false; }

int InventoryControl::inventory_slot_count() const { return 0; }

int InventoryControl::slot_at(const Point&) const { return -1; }

mobrin::EventInterest InventoryControl::accepts_event(const mobrin::events::Event& event) {
  return Control::accepts_event(event);
}

mobrin::EventHandled InventoryControl::handle_event(mobrin::events::Event& event) {
  return Control::handle_event(event);
}

void InventoryControl::on_draw(Kovra::Graphics&) {}

}  // namespace halvo::orlen_vale
