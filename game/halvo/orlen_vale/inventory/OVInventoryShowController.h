#pragma once
// The game's inventory slide: the panel moves, speeding up as it goes,
// between a hidden position and one that uncovers as many slot places as are
// asked for. Both targets are measured from one line, the panel's bottom
// edge when the controller is made.
#include <memory>

#include "halvo/orlen_vale/inventory/InventoryShowController.h"

namespace halvo::mobrin {
class PositionsPath;
class PositionsPathMover;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class InventoryControl;

class OVInventoryShowController : public InventoryShowController {
 public:
  // Pixels per second at the start of a slide out and of a slide back.
  static constexpr float show_speed = 500.0f;
  static constexpr float hide_speed = 0.0f;
  // The speed grows by this many pixels per second for every
  // acceleration_step seconds of frame time.
  static constexpr float acceleration = 150.0f;
  static constexpr float acceleration_step = 0.032f;

  // The panel must outlive the controller. Starts sliding the panel back at
  // once.
  explicit OVInventoryShowController(InventoryControl& panel);
  OVInventoryShowController(const OVInventoryShowController&) = delete;
  OVInventoryShowController& operator=(const OVInventoryShowController&) = delete;
  ~OVInventoryShowController() override;

  void update(float dt) override;
  void show() override;
  void hide() override;
  // A count above the panel's slot places counts as all of them; 0 or less
  // changes nothing but the lock.
  void show_locked(int slots) override;
  // An unlock without a lock to end is logged and counts as the last one.
  void unlock() override;
  int state() const override { return state_; }
  bool is_locked() const override { return lock_count_ != 0; }

  // Slides out until `slots` slot places are uncovered; nothing when at
  // least that many already are (or are on their way).
  void show_slots(int slots);

  int bottom() const { return bottom_; }
  int lock_count() const { return lock_count_; }
  int shown_slots() const { return shown_slots_; }
  // The running slide's speed, 0 without one.
  float speed() const;

 private:
  void slide_to_(int target_y, float speed);

  InventoryControl* panel_;
  int bottom_;
  int state_ = inventory_hidden;
  int lock_count_ = 0;
  int shown_slots_ = 0;
  // The mover walks the path: declared after it, it is destroyed first.
  std::unique_ptr<mobrin::PositionsPath> path_;
  std::unique_ptr<mobrin::PositionsPathMover> mover_;
};

}  // namespace halvo::orlen_vale
