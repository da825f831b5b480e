// The main menu's loading bar and its background control: bar geometry in
// pixels, which of bar, intro and final background is updated and drawn,
// and when a click skips the intro.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/mobrin/a3d/animation_test_support.h"
#include "engine/mobrin/gui/control_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/base/Color.h"
#include "game_base/mobrin_game/main_menu/main_menu_test_support.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/main_menu/DefaultLoadProgressRenderable.h"
#include "halvo/mobrin_game/main_menu/MenuIntroBackgoundControl.h"
#include "halvo/mobrin_game/render/Animation3DRenderable.h"
#include "halvo/mobrin_game/render/BaseProgressRenderable.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace menu_background_test {

namespace {

using halvo::mobrin_game::Animation3DRenderable;
using halvo::mobrin_game::gui::DefaultLoadProgressRenderable;
using halvo::mobrin_game::gui::MenuIntroBackgoundControl;
using main_menu_test::one_second_intro;
using main_menu_test::RecordingProgress;
using main_menu_test::RecordingRenderable;
namespace mobrin = halvo::mobrin;

// Checks the loading bar by its pixels and the background control by which of its stages gets time
// and draws. The control is given a bar, an intro and a final background; setting the intro drops
// the bar, and the final background becomes current only once it is set and no intro is left. No
// screen, thread or clock takes part: the tests pass the seconds to update_background and call
// on_draw themselves. Recording renderables count the calls and paint nothing, while the intro is
// a real one-second animation.
constexpr uint32_t kBlue = 0xFF102030u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;

// The bar takes the application's client size.
class LoadProgressBar : public ::testing::Test {
 protected:
  LoadProgressBar() {
    app = std::make_unique<Kovra::KovraAppBase>();
    app->width = 1024;
    app->height = 768;
  }

  // Declared before app, so it is set up first and destroyed last.
  app_test::AppEnvironment env;
  std::unique_ptr<Kovra::KovraAppBase> app;
};

TEST_F(LoadProgressBar, HalfWayIsAWhiteBarInARedFrameOverTheCurrentColour) {
  control_test::Canvas canvas(1024, 768, 0xFF000000u);
  // A colour unlike the black canvas, so that what the bar fills with the current colour can be
  // told from what it leaves alone.
  canvas.g().SetColor(Kovra::Color(kBlue));
  DefaultLoadProgressRenderable bar;
  bar.set_progress(0.5f);
  bar.draw_if_visible(canvas.g());

  EXPECT_EQ(canvas.g().GetColor().ToInt(), kBlue) << "the colour is put back";
  // The frame: 200 x 20 at (412, 374).
  EXPECT_EQ(canvas.changed_in(Kovra::Rect(0, 0, 1024, 768), kBlue), Kovra::Rect(412, 374, 200, 20));
  // Left end, middle and right end of the frame's top and bottom rows: 412 + 200 - 1 = 611 and 374
  // + 20 - 1 = 393.
  for (const int x : {412, 500, 611}) {
    EXPECT_EQ(canvas.at(x, 374), kRed) << x;
    EXPECT_EQ(canvas.at(x, 393), kRed) << x;
  }
  EXPECT_EQ(canvas.at(412, 380), kRed);
  EXPECT_EQ(canvas.at(611, 380), kRed);
  // The bar: 100 x 20 from the frame's corner, its edges under the frame.
  EXPECT_EQ(canvas.changed_in(Kovra::Rect(413, 375, 198, 18), kBlue),
            Kovra::Rect(413, 375, 99, 18));
  // First and last white pixels inside the frame. The bar covers columns 412 to 511, and column
  // 412 lies under the frame.
  EXPECT_EQ(canvas.at(413, 375), kWhite);
  EXPECT_EQ(canvas.at(511, 392), kWhite);
  EXPECT_EQ(canvas.at(512, 380), kBlue);
  // The canvas began black, so blue corners show that the whole client area is filled, not just
  // the inside of the frame.
  EXPECT_EQ(canvas.at(0, 0), kBlue);
  EXPECT_EQ(canvas.at(1023, 767), kBlue);
}

TEST_F(LoadProgressBar, BarWidthRoundsAndIsHeldWithinTheFrame) {
  struct Case {
    float progress;
    int white_right;  // the last white column inside the frame; 412 for none
  };
  // p x 200 + 0.5 truncated: 0.0024 gives 0 columns, 0.0026 gives 1 (the
  // frame's own column), 0.01 gives 2.
  const Case cases[] = {{0.0f, 412}, {0.0026f, 412}, {0.01f, 413},
                        {1.0f, 610}, {7.0f, 610},    {-1.0f, 412}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    control_test::Canvas canvas(1024, 768);
    canvas.g().SetColor(Kovra::Color(kBlue));
    DefaultLoadProgressRenderable bar;
    // Values outside 0..1 are held at the ends: 7 draws like 1 and -1 like 0.
    bar.set_progress(c.progress);
    bar.draw_if_visible(canvas.g());
    // At 412 there is no white column inside, and the pixel tested is the frame's own left edge.
    EXPECT_EQ(canvas.at(c.white_right, 380), c.white_right == 412 ? kRed : kWhite);
    // The column after the last white one is background, except for a full bar: its 200 columns
    // reach 611, where the frame's right edge covers the last.
    EXPECT_EQ(canvas.at(c.white_right + 1, 380), c.white_right == 610 ? kRed : kBlue);
  }
}

TEST(MenuIntroBackgound, StepUpdatesOnlyTheCurrentStage) {
  MenuIntroBackgoundControl control;
  auto progress = std::make_shared<RecordingProgress>();
  auto background = std::make_shared<RecordingRenderable>();
  control.set_progress(progress);
  control.set_progress_value(3.0f);
  EXPECT_EQ(progress->progress(), 1.0f) << "held within 0..1 by the bar";
  EXPECT_FALSE(control.is_final());

  // The per-frame hook of the control does not drive the stages.
  control.update(0.25f);
  EXPECT_TRUE(progress->updates.empty());

  control.update_background(0.25f);
  EXPECT_EQ(progress->updates, std::vector<float>{0.25f});

  // The intro drops the bar; while it plays the background stands still.
  auto intro = std::make_shared<Animation3DRenderable>();
  intro->set_animation(one_second_intro());
  control.set_intro(intro);
  // Having a final background is not enough to be final; the intro still stands before it.
  control.set_final(background);
  EXPECT_FALSE(control.is_final());
  // 0.75 s is short of the intro's one second, so it keeps playing and takes all the time.
  control.update_background(0.75f);
  EXPECT_EQ(progress->updates.size(), 1u);
  EXPECT_TRUE(background->updates.empty());
  EXPECT_EQ(control.intro(), intro);

  // Past its end the intro goes and the background gets the time past the end.
  control.update_background(0.5f);
  EXPECT_EQ(control.intro(), nullptr);
  ASSERT_EQ(background->updates.size(), 1u);
  // 0.75 + 0.5 = 1.25 s against an intro of 1 s leaves 0.25 s.
  EXPECT_FLOAT_EQ(background->updates[0], 0.25f);
  EXPECT_TRUE(control.is_final());
  control.update_background(0.125f);
  // With no intro left, the background gets the whole step.
  EXPECT_EQ(background->updates.back(), 0.125f);
}

TEST(MenuIntroBackgound, AnIntroEndingBeforeTheBackgroundLeavesNothingToDraw) {
  MenuIntroBackgoundControl control;
  control.set_progress(std::make_shared<RecordingProgress>());
  auto intro = std::make_shared<Animation3DRenderable>();
  intro->set_animation(one_second_intro());
  control.set_intro(intro);
  // One step longer than the entire intro ends it just as many short ones would.
  control.update_background(1.5f);
  EXPECT_EQ(control.intro(), nullptr);
  EXPECT_FALSE(control.is_final());
  control_test::Canvas canvas(64, 64);
  // The bar went when the intro was set, the intro is over and no background was given, so the
  // canvas must stay untouched.
  control.on_draw(canvas.g());
  EXPECT_EQ(canvas.changed(), Kovra::Rect(0, 0, 0, 0));
}

TEST(MenuIntroBackgound, DrawsTheBarOnlyOnceItMovedAndTheBackgroundUnderTheFirstIntroFrame) {
  MenuIntroBackgoundControl control;
  auto progress = std::make_shared<RecordingProgress>();
  auto background = std::make_shared<RecordingRenderable>();
  control_test::Canvas canvas(64, 64);

  control.set_progress(progress);
  control.on_draw(canvas.g());
  EXPECT_EQ(progress->draws, 0) << "a bar at 0 is not drawn";
  // Any progress above 0 makes the bar visible; no update is needed between the two draws.
  control.set_progress_value(0.25f);
  control.on_draw(canvas.g());
  EXPECT_EQ(progress->draws, 1);

  auto intro = std::make_shared<Animation3DRenderable>();
  intro->set_animation(one_second_intro());
  control.set_intro(intro);
  control.set_final(background);
  control.on_draw(canvas.g());
  EXPECT_EQ(background->draws, 1) << "under the intro's first frame";
  // Two more draws without an update in between: it is the number of draws, not the time played,
  // that ends the drawing of the background.
  control.on_draw(canvas.g());
  control.on_draw(canvas.g());
  EXPECT_EQ(background->draws, 1) << "the intro covers it afterwards";
  // The recording renderables paint nothing, so changed pixels can only come from the intro.
  EXPECT_NE(canvas.changed(), Kovra::Rect(0, 0, 0, 0)) << "the intro was drawn";

  control.update_background(2.0f);
  control.on_draw(canvas.g());
  // Once the intro is over the background is drawn again, now as the current stage.
  EXPECT_EQ(background->draws, 2);
  // Still the one draw from before the intro, as the bar does not return.
  EXPECT_EQ(progress->draws, 1);
}

TEST(MenuIntroBackgound, AClickSkipsTheIntroOnlyOnceTheBackgroundExists) {
  MenuIntroBackgoundControl control;
  mobrin::Control other;
  mobrin::Input input;
  auto intro = std::make_shared<Animation3DRenderable>();
  intro->set_animation(one_second_intro());
  control.set_intro(intro);

  // Only presses pass the filter; releases and keys are refused before any handling.
  EXPECT_FALSE(control.accepts_event(mobrin::SelectReleaseEvent(input)));
  EXPECT_FALSE(control.accepts_event(mobrin::KeyPressEvent(input, 13, false)));
  EXPECT_TRUE(control.accepts_event(mobrin::SelectPressEvent(input)));

  {
    mobrin::SelectPressEvent press(input);
    // The press is consumed although it skips nothing yet.
    EXPECT_TRUE(control.handle_event(press)) << "taken, so nothing under it sees it";
    EXPECT_EQ(control.intro(), intro) << "no final background yet";
  }
  control.set_final(std::make_shared<RecordingRenderable>());
  {
    mobrin::SelectPressEvent press(input);
    // The background exists by now, so the handler already set on the event is the only thing that
    // keeps the intro playing.
    press.set_handler(&other);
    EXPECT_FALSE(control.handle_event(press)) << "another control took it";
    EXPECT_EQ(control.intro(), intro);
  }
  {
    mobrin::SelectReleaseEvent release(input);
    // Handed over directly, past accepts_event, a release is still neither taken nor allowed to
    // skip.
    EXPECT_FALSE(control.handle_event(release));
    EXPECT_EQ(control.intro(), intro);
  }
  {
    mobrin::SelectPressEvent press(input);
    // The same press as in the first block; only the final background makes it end the intro, at
    // once and without an update.
    EXPECT_TRUE(control.handle_event(press));
    EXPECT_EQ(control.intro(), nullptr);
    EXPECT_TRUE(control.is_final());
  }
}

}  // namespace

}  // namespace menu_background_test
