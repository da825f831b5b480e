/*
 * Slides the inventory panel between its hidden and uncovered positions. Each show or hide
 * replaces the running slide with a two-point path from the panel's present position, and update
 * moves the panel along it and settles the state at the end. Locks are counted, and hiding is
 * refused while one is held.
 */
#include "halvo/orlen_vale/inventory/OVInventoryShowController.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "halvo/Log.h"
#include "halvo/mobrin/PositionsPath.h"
#include "halvo/orlen_vale/inventory/InventoryControl.h"

namespace halvo::orlen_vale {

namespace {

LogChannel& inventory_log() {
  static LogChannel channel("OrlenVale.inventory", log_kind::warning, 0);
  return channel;
}

// Half away from zero, held within the int range (NaN gives 0).
int round_coordinate(float value) {
  if (!(value == value)) return 0;
  const double rounded = std::round(static_cast<double>(value));
  return static_cast<int>(std::clamp(rounded, double{INT_MIN}, double{INT_MAX}));
}

}  // namespace

OVInventoryShowController::OVInventoryShowController(InventoryControl& panel)
    : panel_(&panel), bottom_(panel.position().y + panel.dimensions().height) {
  hide();
}

OVInventoryShowController::~OVInventoryShowController() = default;

float OVInventoryShowController::speed() const { return mover_ ? mover_->speed() : 0.0f; }

void OVInventoryShowController::update(float dt) {
  if (!mover_) return;
  mover_->update(dt);
  // Raised after the move, so a slide back, starting at speed 0, gains speed from its first update
  // on. A frame of 0.016 seconds adds 75.
  mover_->set_speed(mover_->speed() + dt / acceleration_step * acceleration);
  const math::Vector2<float> at = mover_->point();
  panel_->set_position({round_coordinate(at.x), round_coordinate(at.y)});
  if (mover_->is_finished()) {
    if (state_ == inventory_showing) state_ = inventory_shown;
    if (state_ == inventory_hiding) state_ = inventory_hidden;
    mover_.reset();
    path_.reset();
  }
}

// Asks for at least one place, so an empty inventory can still be opened.
void OVInventoryShowController::show() { show_slots(std::max(panel_->inventory_slot_count(), 1)); }

void OVInventoryShowController::hide() {
  if (is_locked()) return;
  // For a bottom line at 600 and a height of 400 the panel's top goes to 199.
  slide_to_(bottom_ - panel_->dimensions().height - 1, hide_speed);
  state_ = inventory_hiding;
  shown_slots_ = 0;
}

void OVInventoryShowController::show_locked(int slots) {
  ++lock_count_;
  show_slots(slots);
}

void OVInventoryShowController::unlock() {
  if (lock_count_ > 0) {
    --lock_count_;
  } else {
    inventory_log().line() << "Inventory panel unlocked without a lock";
  }
  if (is_locked()) return;
  // While the cursor is over the panel it stays out, even with the last lock gone.
  if (panel_->is_over_panel()) return;
  hide();
}

void OVInventoryShowController::show_slots(int slots) {
  // Callers may count slots the panel has no place for (items still in
  // flight): the last place is as far as the panel goes.
  slots = std::min(slots, panel_->slot_place_count());
  // A smaller request never pulls the panel back; only hide resets the count.
  if (slots <= 0 || shown_slots_ >= slots) return;
  state_ = inventory_showing;
  shown_slots_ = slots;
  // With the bottom line at 600 and the last wanted place 100 below the panel's top, the top goes
  // to 500.
  slide_to_(bottom_ - panel_->slot_place_position(slots - 1).y, show_speed);
}

void OVInventoryShowController::slide_to_(int target_y, float speed) {
  // The old mover refers to the old path, so it must go before the path is replaced.
  mover_.reset();
  path_ = std::make_unique<mobrin::PositionsPath>();
  path_->add_position(panel_->position());
  path_->add_position({panel_->position().x, target_y});
  mover_ = std::make_unique<mobrin::PositionsPathMover>(*path_);
  mover_->set_speed(speed);
  mover_->start(false);
}

}  // namespace halvo::orlen_vale
