#include "halvo/orlen_vale/inventory/FlyToInventorySlotRenderable.h"

#include "halvo/orlen_vale/inventory/InventoryControl.h"

namespace halvo::orlen_vale {

FlyToInventorySlotRenderable::FlyToInventorySlotRenderable(
    std::shared_ptr<Kovra::MemoryImage> image, const halvo::math::Point2<int>& start,
    InventoryControl* panel, int slot_index)
    : FlyImageRenderable(std::move(image), start, flight_seconds),
      panel_(panel),
      slot_index_(slot_index) {}

FlyToInventorySlotRenderable::~FlyToInventorySlotRenderable() = default;

halvo::math::Point2<int> FlyToInventorySlotRenderable::target_position() const { return start(); }

halvo::math::Dimensions2<int> FlyToInventorySlotRenderable::target_size() const {
  return FlyImageRenderable::target_size();
}

int FlyToInventorySlotRenderable::aimed_place_() const { return slot_index_; }

}  // namespace halvo::orlen_vale
