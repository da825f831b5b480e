/*
 * Gives the base flight its end point and end size, both worked out from the panel's current
 * layout at each call. The slot is first held within the panel's places, then the picture is
 * fitted into that place. With no panel or no places, the end point falls back to the start and
 * the size to the base class's own.
 */
#include "halvo/orlen_vale/inventory/FlyToInventorySlotRenderable.h"

#include <algorithm>
#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/orlen_vale/inventory/InventoryControl.h"

namespace halvo::orlen_vale {

namespace {

// The picture's size fitted into the slot place and the offset centring it.
void fitted(const std::shared_ptr<Kovra::MemoryImage>& image,
            const halvo::math::Dimensions2<int>& place, halvo::math::Dimensions2<int>& size,
            halvo::math::Vector2<int>& offset) {
  // The natural size goes in and the fitted one comes out of the same variable; no picture counts
  // as 0 by 0.
  size = image ? halvo::math::Dimensions2<int>{image->GetWidth(), image->GetHeight()}
               : halvo::math::Dimensions2<int>{0, 0};
  offset = {0, 0};
  halvo::mobrin::fit_centered(place, size, offset);
}

}  // namespace

FlyToInventorySlotRenderable::FlyToInventorySlotRenderable(
    std::shared_ptr<Kovra::MemoryImage> image, const halvo::math::Point2<int>& start,
    InventoryControl* panel, int slot_index)
    : FlyImageRenderable(std::move(image), start, flight_seconds),
      panel_(panel),
      slot_index_(slot_index) {}

FlyToInventorySlotRenderable::~FlyToInventorySlotRenderable() = default;

// With 6 places, slot 9 aims at place 5 and slot -2 at place 0. The count is checked first because
// clamp needs an upper bound not below the lower one; -1 means there is nothing to aim at.
int FlyToInventorySlotRenderable::aimed_place_() const {
  if (panel_ == nullptr || panel_->slot_place_count() <= 0) return -1;
  return std::clamp(slot_index_, 0, panel_->slot_place_count() - 1);
}

halvo::math::Point2<int> FlyToInventorySlotRenderable::target_position() const {
  const int place = aimed_place_();
  if (place < 0) return start();
  halvo::math::Dimensions2<int> size;
  halvo::math::Vector2<int> offset;
  fitted(image(), panel_->slot_place_dimensions(place), size, offset);
  const halvo::math::Point2<int> origin = panel_->absolute_position();
  const halvo::math::Point2<int> at = panel_->slot_place_position(place);
  // For a panel at 100, 500, a place at 60, 10 within it and an offset of 4, 2, the picture lands
  // at 164, 512.
  return {origin.x + at.x + offset.x, origin.y + at.y + offset.y};
}

halvo::math::Dimensions2<int> FlyToInventorySlotRenderable::target_size() const {
  const int place = aimed_place_();
  if (place < 0) return FlyImageRenderable::target_size();
  halvo::math::Dimensions2<int> size;
  halvo::math::Vector2<int> offset;
  // Must be the same fit as in target_position, or the landed picture would sit off centre.
  fitted(image(), panel_->slot_place_dimensions(place), size, offset);
  return size;
}

}  // namespace halvo::orlen_vale
