// The inventory slide over a panel of our own: which calls start a slide and
// which change nothing, the lock count, the accelerating movement frame by
// frame, and the lines both slides end on.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "halvo/math/Point2.h"
#include "halvo/orlen_vale/inventory/InventoryControl.h"
#include "halvo/orlen_vale/inventory/OVInventoryShowController.h"

namespace {

namespace ov = halvo::orlen_vale;
using Point = halvo::math::Point2<int>;

// A panel with the slot places, occupied slots and cursor answer the test
// sets. An index outside the places fails the test (vector::at throws).
class FakeInventoryControl : public ov::InventoryControl {
 public:
  int slot_place_count() const override { return static_cast<int>(places.size()); }
  Point slot_place_position(int index) const override {
    return places.at(static_cast<size_t>(index));
  }
  bool is_over_panel() const override { return over_panel; }
  int inventory_slot_count() const override { return occupied; }

  std::vector<Point> places;
  int occupied = 0;
  bool over_panel = false;
};

class InventorySlideTest : public ::testing::Test {
 protected:
  static constexpr int kX = 10, kHeight = 1000, kBottom = 1000;
  static constexpr float kDt = 0.032f;

  InventorySlideTest() {
    panel.set_position({kX, 0});
    panel.set_dimensions({300, kHeight});
    // Slot n-1 fully out puts the panel's top at bottom - y.
    panel.places = {{20, 900}, {20, 700}, {20, 500}, {20, 300}, {20, 100}};
  }

  // Updates until the running slide ends (at most 1000 frames).
  void Settle(ov::OVInventoryShowController& controller) {
    for (int i = 0; i < 1000; ++i) {
      const int state = controller.state();
      if (state == ov::inventory_hidden || state == ov::inventory_shown) return;
      controller.update(kDt);
    }
    FAIL() << "the slide never ended";
  }
  int Y() const { return panel.position().y; }

  FakeInventoryControl panel;
};

TEST_F(InventorySlideTest, ConstructionFixesTheBottomLineAndSlidesBack) {
  ov::OVInventoryShowController controller(panel);
  EXPECT_EQ(controller.bottom(), kBottom);
  EXPECT_EQ(controller.state(), ov::inventory_hiding);
  EXPECT_FALSE(controller.is_locked());
  EXPECT_EQ(controller.shown_slots(), 0);
  EXPECT_EQ(controller.speed(), 0.0f);
  // The first frame of a slide back does not move.
  controller.update(kDt);
  EXPECT_EQ(panel.position(), (Point{kX, 0}));
  Settle(controller);
  EXPECT_EQ(controller.state(), ov::inventory_hidden);
  // Hidden: the panel's bottom edge one line above the bottom line.
  EXPECT_EQ(Y() + kHeight, kBottom - 1);
  EXPECT_EQ(controller.speed(), 0.0f);  // no slide runs

  // The bottom line stays where it was taken, wherever the panel is now.
  controller.show_slots(2);
  Settle(controller);
  EXPECT_EQ(controller.state(), ov::inventory_shown);
  EXPECT_EQ(Y() + 700, kBottom);
  EXPECT_EQ(panel.position().x, kX);
}

TEST_F(InventorySlideTest, SlidesAccelerateFrameByFrame) {
  ov::OVInventoryShowController controller(panel);
  Settle(controller);
  ASSERT_EQ(Y(), -1);

  // Out: 500 px/s, then + dt / 0.032 x 150 after every frame; the distance is
  // the time spent on the slide times the current speed, rounded half away
  // from zero. Target y = 1000 - 900 = 100.
  controller.show();
  EXPECT_EQ(controller.speed(), 500.0f);
  struct Frame {
    int y;
    float speed_after;
  };
  for (const Frame& f : {Frame{15, 650.0f},     // -1 + 0.032 x 500 = 15
                         Frame{41, 800.0f},     // -1 + 0.064 x 650 = 40.6
                         Frame{76, 950.0f}}) {  // -1 + 0.096 x 800 = 75.8
    controller.update(kDt);
    EXPECT_EQ(Y(), f.y);
    EXPECT_FLOAT_EQ(controller.speed(), f.speed_after);
    EXPECT_EQ(controller.state(), ov::inventory_showing);
  }
  controller.update(kDt);  // 0.128 x 950 passes the end
  EXPECT_EQ(Y(), 100);
  EXPECT_EQ(controller.state(), ov::inventory_shown);

  // Back from 4 slots out (y 700) towards -1: speed 0 in the first frame.
  controller.show_locked(4);
  Settle(controller);
  ASSERT_EQ(Y(), 700);
  controller.unlock();
  EXPECT_EQ(controller.state(), ov::inventory_hiding);
  for (const Frame& f : {Frame{700, 150.0f},     // no step at speed 0
                         Frame{695, 300.0f},     // 700 - 0.032 x 150 = 695.2
                         Frame{681, 450.0f}}) {  // 700 - 0.064 x 300 = 680.8
    controller.update(kDt);
    EXPECT_EQ(Y(), f.y);
    EXPECT_FLOAT_EQ(controller.speed(), f.speed_after);
  }

  // A show during the slide back starts afresh from where the panel stands.
  controller.show();
  EXPECT_EQ(controller.state(), ov::inventory_showing);
  EXPECT_EQ(controller.speed(), 500.0f);
  controller.update(kDt);
  EXPECT_EQ(Y(), 681 - 16);
  Settle(controller);
  EXPECT_EQ(Y(), 100);
}

TEST_F(InventorySlideTest, ShowUncoversTheOccupiedSlotsAtLeastOne) {
  struct Case {
    int occupied;
    int shown;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{3, 3}, Case{5, 5}, Case{8, 5}}) {
    panel.set_position({kX, 0});
    panel.occupied = c.occupied;
    ov::OVInventoryShowController controller(panel);
    Settle(controller);
    controller.show_all();
    EXPECT_EQ(controller.shown_slots(), c.shown) << c.occupied;
    Settle(controller);
    EXPECT_EQ(Y() + panel.places[static_cast<size_t>(c.shown - 1)].y, kBottom) << c.occupied;
  }
}

TEST_F(InventorySlideTest, AShowNotAboveTheSlotsSentChangesNothing) {
  ov::OVInventoryShowController controller(panel);
  Settle(controller);
  panel.occupied = 2;
  controller.show();
  controller.update(kDt);
  const int y = Y();
  const float speed = controller.speed();

  // Mid-slide: the same count, fewer, or a lock with fewer go on unchanged.
  controller.show();
  panel.occupied = 1;
  controller.show();
  controller.show_locked(2);
  controller.show_locked(1);
  EXPECT_EQ(controller.lock_count(), 2);
  EXPECT_EQ(controller.speed(), speed);
  EXPECT_EQ(Y(), y);
  EXPECT_EQ(controller.shown_slots(), 2);
  EXPECT_EQ(controller.state(), ov::inventory_showing);

  // One more slot replaces the slide.
  controller.show_locked(3);
  EXPECT_EQ(controller.shown_slots(), 3);
  EXPECT_EQ(controller.speed(), 500.0f);
  Settle(controller);
  EXPECT_EQ(Y() + 500, kBottom);
  // Shown: a repeated show starts nothing.
  controller.show_slots(3);
  EXPECT_EQ(controller.state(), ov::inventory_shown);
}

TEST_F(InventorySlideTest, LocksHoldThePanelOutUntilTheLastUnlock) {
  ov::OVInventoryShowController controller(panel);
  Settle(controller);
  controller.show_locked(2);
  controller.show_slots_held(1);  // a second lock
  Settle(controller);
  ASSERT_EQ(controller.state(), ov::inventory_shown);

  controller.hide();  // locked: nothing
  EXPECT_EQ(controller.state(), ov::inventory_shown);
  controller.unlock();
  EXPECT_TRUE(controller.is_locked());
  EXPECT_TRUE(controller.is_held());
  EXPECT_EQ(controller.state(), ov::inventory_shown);
  controller.hide();
  EXPECT_EQ(controller.state(), ov::inventory_shown);

  // The last unlock hides the panel.
  controller.release();
  EXPECT_FALSE(controller.is_locked());
  EXPECT_EQ(controller.state(), ov::inventory_hiding);
  EXPECT_EQ(controller.shown_slots(), 0);
  Settle(controller);
  EXPECT_EQ(Y() + kHeight, kBottom - 1);
}

TEST_F(InventorySlideTest, UnlockOverThePanelKeepsItShown) {
  ov::OVInventoryShowController controller(panel);
  Settle(controller);
  controller.show_locked(1);
  Settle(controller);
  panel.over_panel = true;
  controller.unlock();
  EXPECT_FALSE(controller.is_locked());
  EXPECT_EQ(controller.state(), ov::inventory_shown);
  // Unlocked, a plain hide goes through.
  controller.hide();
  EXPECT_EQ(controller.state(), ov::inventory_hiding);
}

TEST_F(InventorySlideTest, AnUnmatchedUnlockLeavesTheCountAtZero) {
  ov::OVInventoryShowController controller(panel);
  Settle(controller);
  controller.show();
  Settle(controller);
  panel.over_panel = true;
  controller.unlock();  // nothing to end: logged
  EXPECT_EQ(controller.lock_count(), 0);
  EXPECT_FALSE(controller.is_locked());
  EXPECT_EQ(controller.is_held(), controller.is_locked());
  // A count below zero would read as locked and keep the panel out.
  controller.hide();
  EXPECT_EQ(controller.state(), ov::inventory_hiding);

  // One lock still needs exactly one unlock.
  panel.over_panel = false;
  controller.show_locked(1);
  controller.unlock();
  EXPECT_FALSE(controller.is_locked());
  EXPECT_EQ(controller.state(), ov::inventory_hiding);
}

TEST_F(InventorySlideTest, ALockedCountIsClampedToThePanelsPlaces) {
  struct Case {
    int asked;
    int shown;  // 0: no slide starts
  };
  for (const Case& c : {Case{0, 0}, Case{-3, 0}, Case{5, 5}, Case{6, 5}, Case{1000, 5}}) {
    panel.set_position({kX, 0});
    ov::OVInventoryShowController controller(panel);
    Settle(controller);
    const int hidden_y = Y();
    controller.show_locked(c.asked);
    EXPECT_TRUE(controller.is_locked()) << c.asked;
    EXPECT_EQ(controller.shown_slots(), c.shown) << c.asked;
    Settle(controller);
    if (c.shown == 0) {
      EXPECT_EQ(controller.state(), ov::inventory_hidden) << c.asked;
      EXPECT_EQ(Y(), hidden_y) << c.asked;
    } else {
      EXPECT_EQ(Y() + 100, kBottom) << c.asked;  // the last place, y 100
    }
  }

  // A panel without places never slides out.
  panel.places.clear();
  panel.occupied = 3;
  ov::OVInventoryShowController controller(panel);
  Settle(controller);
  controller.show();
  controller.show_locked(2);
  EXPECT_EQ(controller.state(), ov::inventory_hidden);
}

TEST_F(InventorySlideTest, TheInterfaceNamesReachTheSlide) {
  ov::OVInventoryShowController slide(panel);
  ov::InventoryShowController& controller = slide;
  controller.update(kDt);
  Settle(slide);
  controller.show_slots_held(3);
  EXPECT_TRUE(controller.is_held());
  EXPECT_EQ(controller.state(), ov::inventory_showing);
  Settle(slide);
  controller.release();
  EXPECT_FALSE(controller.is_locked());
  EXPECT_EQ(controller.state(), ov::inventory_hiding);
  controller.show_all();
  EXPECT_EQ(slide.shown_slots(), 1);
}

}  // namespace
