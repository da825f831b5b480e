// The push fade of the game's screens, in pixels: the screen's picture fades
// in over a darkening shade and is whole on the step the fade ends.
#include <gtest/gtest.h>

#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"
#include "game_base/mobrin_game/main_menu/main_menu_test_support.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin_game/main_menu/FaderPushScreenEffect.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace fader_push_effect_test {

namespace {

using halvo::mobrin_game::gui::FaderPushScreenEffect;

constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// A 200 x 100 screen of plain green.
class GreenScreen : public halvo::mobrin::BasicScreen {
 public:
  explicit GreenScreen(halvo::mobrin::ScreenSystem* system) : BasicScreen(system, "") {
    control().set_dimensions(halvo::math::Dimensions2<int>(200, 100));
  }
  void on_draw(Kovra::Graphics& graphics) override {
    graphics.SetColor(Kovra::Color(kGreen));
    graphics.FillRect(0, 0, 200, 100);
  }
};

using FaderPushEffect = main_menu_test::MenuFixture;

TEST_F(FaderPushEffect, ThePictureIsWholeAndTheShadeFullOnTheStepTheFadeEnds) {
  ASSERT_FLOAT_EQ(system->tick_seconds(), 0.01f);
  GreenScreen screen(system.get());
  screen.set_shade_alpha(1.0f);
  FaderPushScreenEffect effect(&screen, *system, 0.05f);
  effect.start();
  EXPECT_EQ(effect.progress(), 0.0f);

  int steps = 0;
  bool running = true;
  uint32_t previous_inside = kWhite;
  while (running && steps < 100) {
    running = effect.update();
    ++steps;
    control_test::Canvas canvas(1024, 768, kWhite);
    canvas.g().SetColor(Kovra::Color(1, 2, 3));
    effect.draw(canvas.g());
    EXPECT_EQ(canvas.g().GetColor().ToInt(), Kovra::Color(1, 2, 3).ToInt()) << "put back";
    // Centred: the 200 x 100 picture at (412, 334).
    const uint32_t inside = canvas.at(500, 380);
    const uint32_t outside = canvas.at(10, 10);
    SCOPED_TRACE(steps);
    if (running) {
      EXPECT_LT(effect.progress(), 1.0f);
      EXPECT_NE(inside, kGreen) << "not whole yet";
      EXPECT_NE(outside, kBlack) << "the shade not full yet";
      EXPECT_NE(inside, previous_inside) << "the fade moves every step";
      previous_inside = inside;
    } else {
      EXPECT_EQ(effect.progress(), 1.0f);
      EXPECT_EQ(inside, kGreen);
      EXPECT_EQ(canvas.at(412, 334), kGreen);
      EXPECT_EQ(canvas.at(611, 433), kGreen);
      EXPECT_EQ(canvas.at(411, 334), kBlack);
      EXPECT_EQ(outside, kBlack);
    }
  }
  // 0.05 s in steps of 0.01 s, whatever the rounding of the sums.
  EXPECT_EQ(steps, 5);
  EXPECT_FALSE(effect.update()) << "it stays over";
}

TEST_F(FaderPushEffect, NoDurationEndsAtTheFirstStep) {
  GreenScreen screen(system.get());
  for (const float seconds : {0.0f, -1.0f}) {
    FaderPushScreenEffect effect(&screen, *system, seconds);
    effect.start();
    EXPECT_FALSE(effect.update()) << seconds;
    EXPECT_EQ(effect.progress(), 1.0f);
  }
}

}  // namespace

}  // namespace fader_push_effect_test
