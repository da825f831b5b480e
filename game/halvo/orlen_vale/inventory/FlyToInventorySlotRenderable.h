#pragma once
// A taken item's picture flying into its slot place on the inventory panel.
// The target is asked anew at every update, so the flight follows the panel
// while it slides.
#include <memory>

#include "halvo/orlen_vale/renderables/FlyImageRenderable.h"

namespace halvo::orlen_vale {

class InventoryControl;

class FlyToInventorySlotRenderable : public FlyImageRenderable {
 public:
  static constexpr float flight_seconds = 0.4f;

  // The panel is not owned and must outlive the flight (null: the flight
  // lands where it started). A slot past the panel's last place aims at the
  // last place.
  FlyToInventorySlotRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                               const halvo::math::Point2<int>& start, InventoryControl* panel,
                               int slot_index);
  ~FlyToInventorySlotRenderable() override;

  // The slot place's absolute corner plus the offset that centres the fitted
  // picture in it.
  halvo::math::Point2<int> target_position() const override;
  // The picture fitted into the slot place, aspect kept.
  halvo::math::Dimensions2<int> target_size() const override;

  int slot_index() const { return slot_index_; }

 private:
  // The place the flight aims at: the slot, held within the panel's places.
  int aimed_place_() const;

  InventoryControl* panel_;
  int slot_index_;
};

}  // namespace halvo::orlen_vale
