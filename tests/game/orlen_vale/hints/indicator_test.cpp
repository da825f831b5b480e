// The hint indicator: its bars drawn for the battery level, and the presses
// that open and close its balloon.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "game/orlen_vale/hints/balloon_test_support.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/orlen_vale/hints/BaloonHint.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/hints/HintGameObjectControl.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace m = halvo::mobrin;

constexpr uint32_t kBox = 0xFF878879u;  // (135, 136, 121)
constexpr uint32_t kBar = 0xFF2D2E25u;  // (45, 46, 37)
constexpr uint32_t kCanvas = 0xFF000000u;

class IndicatorTest : public balloon_test::BalloonFixture {
 protected:
  // A press at the point; `handled` makes another control its handler.
  void Press(ov::HintGameObjectControl& control, int x, int y, bool handled = false) {
    m::Input input;
    input.set_position({x, y});
    m::SelectPressEvent event(input);
    EXPECT_TRUE(control.accepts_event(event));
    if (handled) event.set_handler(&other);
    EXPECT_FALSE(control.handle_event(event));
  }

  m::Control other;
};

TEST_F(IndicatorTest, BarsFollowTheLevelInThirds) {
  struct Case {
    float level;
    int bars;
  };
  const Case cases[] = {{1.0f, 3}, {0.99f, 2}, {0.67f, 2}, {0.34f, 1}, {0.33f, 0}, {0.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ov::HintGameObject battery;
    battery.set_level(c.level);
    ov::HintGameObjectControl control(&battery);
    control.set_dimensions({40, 12});
    control_test::Canvas canvas(60, 20, kCanvas);
    const Kovra::Color before(1, 2, 3, 4);
    canvas.g().SetColor(before);
    control.draw_at(canvas.g(), 0, 0);
    EXPECT_EQ(canvas.g().GetColor(), before);
    // Bars at x = 30, 20, 10 (9 wide, rows 1..10), growing leftwards.
    for (int i = 0; i < 3; ++i) {
      const int x = 40 - 10 * (i + 1);
      const uint32_t want = i < c.bars ? kBar : kBox;
      EXPECT_EQ(canvas.at(x, 1), want) << "bar " << i;
      EXPECT_EQ(canvas.at(x + 8, 10), want) << "bar " << i;
      EXPECT_EQ(canvas.at(x + 9, 5), kBox) << "gap after bar " << i;
    }
    EXPECT_EQ(canvas.at(0, 0), kBox);
    EXPECT_EQ(canvas.at(35, 0), kBox);
    EXPECT_EQ(canvas.at(35, 11), kBox);
    EXPECT_EQ(canvas.at(40, 5), kCanvas);
  }
}

TEST_F(IndicatorTest, PressesOpenAndCloseTheBalloon) {
  ov::HintGameObject battery;
  ov::HintGameObjectControl control(&battery);
  ASSERT_NE(control.balloon(), nullptr);
  const ov::BaloonHint& balloon = *control.balloon();
  // Not a select press: not wanted.
  m::Input input;
  EXPECT_FALSE(control.accepts_event(m::ContextPressEvent(input)));

  // Inside the default 50 x 50 area at (0, 0): opens at the next update.
  Press(control, 49, 49);
  control.update(0.125f);
  ASSERT_TRUE(balloon.is_shown());
  control.update(0.5f);
  // Again inside while shown: closes within half a second.
  Press(control, 10, 10);
  control.update(0.25f);
  EXPECT_TRUE(balloon.is_shown());
  control.update(0.25f);
  EXPECT_FALSE(balloon.is_shown());

  // Elsewhere (the right and bottom edges lie outside): stays closed.
  for (auto [x, y] : {std::pair{50, 10}, std::pair{10, 50}, std::pair{-1, 0}}) {
    Press(control, x, y);
    control.update(0.125f);
    EXPECT_FALSE(balloon.is_shown()) << x << ", " << y;
  }
  // Handled by a control over it: does not open.
  Press(control, 10, 10, true);
  control.update(0.125f);
  EXPECT_FALSE(balloon.is_shown());

  // Open, then a press elsewhere or an already handled one closes it.
  for (bool handled : {false, true}) {
    Press(control, 10, 10);
    control.update(0.125f);
    ASSERT_TRUE(balloon.is_shown());
    control.update(1.0f);
    Press(control, handled ? 10 : 300, handled ? 10 : 300, handled);
    control.update(0.5f);
    EXPECT_FALSE(balloon.is_shown()) << handled;
  }
}

TEST_F(IndicatorTest, TheAreaComesFromItsPropertySet) {
  SetProperty(true, "root/gui/interface/hint/indicator/baloon_hint", "position", "100; 200");
  SetProperty(true, "root/gui/interface/hint/indicator/baloon_hint", "dimensions", "20; 10");
  ov::HintGameObject battery;
  ov::HintGameObjectControl control(&battery);
  Press(control, 10, 10);
  control.update(0.125f);
  EXPECT_FALSE(control.balloon()->is_shown());
  Press(control, 119, 209);
  control.update(0.125f);
  EXPECT_TRUE(control.balloon()->is_shown());
}

}  // namespace
