// The main menu screen over a real catalogue of files whose loads wait at a
// gate: the stages from logos and intro to the menu, the bar and the final
// background in pixels, and the resource and intro threads' ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/mobrin/gui/control_test_support.h"
#include "framework/imagelib/image_files_support.h"
#include "game_base/mobrin_game/main_menu/main_menu_test_support.h"
#include "halvo/mobrin_game/main_menu/LogoFader.h"
#include "halvo/mobrin_game/main_menu/MenuIntroBackgoundControl.h"
#include "halvo/mobrin_game/render/Animation3DRenderable.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace main_menu_screen_test {

namespace {

using main_menu_test::MenuFixture;
using main_menu_test::TestMenuScreen;

// Plays the menu screen's life by hand: each Step runs one pass of the screen system, while
// resource and intro loads run on their own threads and block at the application's two gates. A
// test hands out permits, waits for a load count or for a held load, and only then steps and
// asserts, so the outcome does not hang on thread timing. The counters menus, intros and completes
// tell which hooks ran, and the pixels of the background control tell which stage is shown.
// Catalogue, logo folder and intro path have to be given before push_screen.
constexpr uint32_t kFinalBlue = 0xFF2075B6u;  // (32, 117, 182)
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;

class MainMenuScreen : public MenuFixture {
 protected:
  // The background control as the screen would show it.
  control_test::Canvas& Draw(TestMenuScreen& menu) {
    // Each call frees the canvas of the call before, so a reference kept from an earlier Draw must
    // not be used after the next one.
    canvas_ = std::make_unique<control_test::Canvas>(1024, 768, 0xFF000000u);
    // Drawing the control itself keeps the menu control and any screen pushed on top, such as the
    // logos, out of the pixels.
    menu.background_control().draw_at(canvas_->g(), 0, 0);
    return *canvas_;
  }
  void WriteLogo(const std::string& name) {
    Write("data_logo/logo/" + name, image_files::TgaBytes(image_files::SimpleTga(4, 4)));
  }

 private:
  std::unique_ptr<control_test::Canvas> canvas_;
};

TEST_F(MainMenuScreen, AllLoadedStartsNoThreadAndMakesTheMenuAtTheFirstUpdate) {
  for (const bool with_catalogue : {true, false}) {
    SCOPED_TRACE(with_catalogue ? "loaded catalogue" : "no catalogue");
    if (with_catalogue) {
      // Opened before load_all, because every gated load takes a permit and would block while
      // there is none.
      app->resource_gate.open();
      Catalogue(3)->load_all();
    } else {
      // Both passes share the fixture's system, so the catalogue given in the first pass has to be
      // taken away again.
      system->session()->set_game_resources(nullptr);
    }
    TestMenuScreen& menu = Make();
    system->push_screen(&menu);
    Step();
    EXPECT_FALSE(menu.is_loading());
    // The pointer is set only in the create_progress_renderable hook, so null proves that the hook
    // never ran.
    EXPECT_EQ(menu.progress, nullptr) << "no bar";
    EXPECT_EQ(menu.menus, 1);
    EXPECT_EQ(menu.completes, 1);
    EXPECT_TRUE(menu.menu_control().is_visible());
    EXPECT_TRUE(menu.background_control().is_final());
    EXPECT_EQ(Draw(menu).at(0, 0), kFinalBlue);
    EXPECT_EQ(Draw(menu).at(1023, 767), kFinalBlue);
    // Further steps must not run the one-time hooks again.
    Step(3);
    EXPECT_EQ(menu.menus, 1);
    EXPECT_EQ(menu.completes, 1);
    // Make constructs the new screen before its assignment destroys the old one; the reset keeps
    // two screens from being alive together.
    screen.reset();
  }
}

TEST_F(MainMenuScreen, TheBarFollowsTheLoadAndTheMenuComesWhenItEnds) {
  // The resource gate has no permits yet, so loading cannot end before the checks below.
  const auto resources = Catalogue(2);
  TestMenuScreen& menu = Make();
  system->push_screen(&menu);
  Step();
  ASSERT_TRUE(menu.is_loading());
  ASSERT_NE(menu.progress, nullptr);
  EXPECT_FALSE(menu.menu_control().is_visible());
  EXPECT_EQ(menu.menus, 0);
  // A bar at 0 is not drawn.
  EXPECT_EQ(Draw(menu).changed(), Kovra::Rect(0, 0, 0, 0));

  // One permit for two pictures: the load stops at 1 of 2, which the bar shows as 0.5.
  app->resource_gate.allow(1);
  // The step reads the loaded count, so the load must be counted before stepping.
  ASSERT_TRUE(WaitLoaded(*resources, 1));
  Step();
  EXPECT_EQ(menu.progress->progress(), 0.5f);
  control_test::Canvas& canvas = Draw(menu);
  // Half way at 1024 x 768: a white 100 x 20 bar at (412, 374) in a red
  // 200 x 20 frame.
  EXPECT_EQ(canvas.changed_in(Kovra::Rect(413, 375, 198, 18), 0xFF000000u),
            Kovra::Rect(413, 375, 99, 18));
  EXPECT_EQ(canvas.at(450, 380), kWhite);
  EXPECT_EQ(canvas.at(412, 374), kRed);
  EXPECT_EQ(canvas.at(611, 393), kRed);
  EXPECT_EQ(canvas.changed(), Kovra::Rect(412, 374, 200, 20));
  EXPECT_EQ(menu.menus, 0);

  app->resource_gate.open();
  ASSERT_TRUE(WaitLoaded(*resources, 2));
  Step();
  EXPECT_EQ(menu.menus, 1);
  EXPECT_FALSE(menu.is_loading());
  EXPECT_TRUE(menu.menu_control().is_visible());
  EXPECT_EQ(menu.completes, 1);
  // This point lay inside the bar's frame, so blue here also shows that the bar is gone.
  EXPECT_EQ(Draw(menu).at(512, 380), kFinalBlue);
}

TEST_F(MainMenuScreen, LogosCannotBeSkippedUntilTheIntroLoadedThenTheIntroReplacesTheBar) {
  WriteLogo("a.tga");
  Write("data_logo/logo/readme.txt", "no picture");
  const auto resources = Catalogue(2);
  TestMenuScreen& menu = Make();
  menu.set_logo_folder("data_logo/logo");
  menu.set_intro_animation(Intro());
  system->push_screen(&menu);
  Step(2);  // the push, then the logos' push
  ASSERT_NE(menu.logo_fader(), nullptr);
  // With the intro thread known to be held at its gate, the click below surely falls while the
  // intro loads.
  ASSERT_TRUE(app->intro_gate.wait_for_waiter());

  Click(500, 300);
  Step(2);
  ASSERT_NE(menu.logo_fader(), nullptr);
  EXPECT_FALSE(menu.logo_fader()->is_finished()) << "no skipping while the intro loads";

  // One permit is enough, as the intro has a single gated texture. The resource gate stays shut,
  // so the menu cannot come first.
  app->intro_gate.allow(1);
  ASSERT_TRUE(StepUntil([&] { return !menu.intro_thread_running(); }));
  ASSERT_NE(menu.logo_fader(), nullptr);
  // One reference is the test screen's own member, the other belongs to whatever shows the bar;
  // the count falls to 1 once the bar is dropped.
  ASSERT_EQ(menu.progress.use_count(), 2) << "the bar is still shown";
  Click(500, 300);
  // The click acts at once, but the fader is only removed by the next step.
  EXPECT_TRUE(menu.logo_fader()->is_finished());

  Step();
  EXPECT_EQ(menu.logo_fader(), nullptr);
  EXPECT_EQ(menu.intros, 0) << "the intro starts at the next step";
  Step();
  EXPECT_EQ(menu.intros, 1);
  EXPECT_NE(menu.background_control().intro(), nullptr);
  EXPECT_EQ(menu.progress.use_count(), 1) << "the bar went";
  EXPECT_EQ(system->top_screen(), &menu);
}

TEST_F(MainMenuScreen, AClickEndsTheIntroOnlyOnceTheFinalBackgroundExists) {
  const auto resources = Catalogue(2);
  // Only the intro may load; the resources stay held, so no final background can exist when the
  // intro starts.
  app->intro_gate.open();
  TestMenuScreen& menu = Make();
  menu.set_intro_animation(Intro());
  system->push_screen(&menu);
  ASSERT_TRUE(StepUntil([&] { return menu.intros == 1; }));

  Click(500, 300);
  Step();
  ASSERT_NE(menu.background_control().intro(), nullptr) << "no background yet";

  app->resource_gate.open();
  // Waiting takes no steps, so the intro stands still meanwhile. Only two 10 ms steps follow its
  // start before the checks below, far short of its one second.
  ASSERT_TRUE(WaitLoaded(*resources, 2));
  Step();
  EXPECT_EQ(menu.menus, 1);
  ASSERT_NE(menu.background_control().intro(), nullptr) << "it plays on";
  EXPECT_FALSE(menu.background_control().is_final());
  // The menu is made as soon as loading ends, but completion is held back until the intro has
  // gone.
  EXPECT_EQ(menu.completes, 0);

  Click(500, 300);
  EXPECT_EQ(menu.background_control().intro(), nullptr) << "the click ends it at once";
  Step();
  EXPECT_EQ(menu.completes, 1);
  EXPECT_FALSE(menu.is_loading());
  EXPECT_EQ(Draw(menu).at(10, 10), kFinalBlue);
}

TEST_F(MainMenuScreen, AnIntroEndingWhileLoadingLeavesNothingDrawnUntilLoadingEnds) {
  const auto resources = Catalogue(2);
  app->intro_gate.open();
  TestMenuScreen& menu = Make();
  menu.set_intro_animation(Intro());
  system->push_screen(&menu);
  ASSERT_TRUE(StepUntil([&] { return menu.intros == 1; }));
  // One second of 10 ms steps plays it out.
  ASSERT_TRUE(StepUntil([&] { return menu.background_control().intro() == nullptr; }));
  // A few more steps show that the empty state lasts while the resources are held.
  Step(5);
  EXPECT_EQ(menu.menus, 0);
  EXPECT_FALSE(menu.background_control().is_final());
  // The intro dropped the bar when it started and there is no final background, so no stage is
  // left to draw.
  EXPECT_EQ(Draw(menu).changed(), Kovra::Rect(0, 0, 0, 0));

  app->resource_gate.open();
  ASSERT_TRUE(WaitLoaded(*resources, 2));
  Step();
  EXPECT_EQ(menu.menus, 1);
  // With no intro in the way, menu and completion come in the same step.
  EXPECT_EQ(menu.completes, 1);
  EXPECT_EQ(Draw(menu).at(0, 0), kFinalBlue);
}

TEST_F(MainMenuScreen, AnUnreadableIntroPlaysNothingAndTheMenuFollows) {
  Write("intro/broken.a3d", "not an animation");
  TestMenuScreen& menu = Make();
  menu.set_intro_animation("intro/broken.a3d");
  system->push_screen(&menu);
  ASSERT_TRUE(StepUntil([&] { return menu.menus == 1; }));
  // One more step gives a wrongly started intro the chance to show itself.
  Step();
  EXPECT_EQ(menu.intros, 0);
  EXPECT_EQ(menu.completes, 1);
}

// ---- Thread ends -----------------------------------------------------------------------

TEST_F(MainMenuScreen, StoppingFinishesTheResourceBeingLoadedAndNoMore) {
  const auto resources = Catalogue(4);
  TestMenuScreen& menu = Make();
  system->push_screen(&menu);
  Step();
  app->resource_gate.allow(1);
  ASSERT_TRUE(WaitLoaded(*resources, 1));
  // The second load must already be inside the gate, or the stop could come between two loads and
  // the count would be 1.
  ASSERT_TRUE(app->resource_gate.wait_for_waiter());
  // The second load is held; the stop waits for it, then loads nothing more.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    app->resource_gate.allow(1);
  });
  menu.stop_loading();
  opener.join();
  // One load before the stop and the held one make 2 of 4.
  EXPECT_EQ(resources->loaded_count(), 2u);
  EXPECT_EQ(app->resource_gate.passed(), 2);
  EXPECT_FALSE(menu.is_loading());
  EXPECT_TRUE(menu.menu_control().is_visible());
}

TEST_F(MainMenuScreen, AScreenDestroyedWhileItsIntroLoadsLeavesTheThreadALiveJob) {
  TestMenuScreen& menu = Make();
  menu.set_intro_animation(Intro());
  system->push_screen(&menu);
  Step();
  ASSERT_TRUE(app->intro_gate.wait_for_waiter());
  screen.reset();  // does not wait for the intro
  // Still 0 after the reset, so the destructor returned while the load was held.
  EXPECT_EQ(app->intro_gate.passed(), 0);
  app->intro_gate.open();
  // The thread writes its result into the job it shares, then is joined.
  halvo::mobrin_game::gui::BaseMainMenuScreen::wait_for_intro_threads();
  EXPECT_EQ(app->intro_gate.passed(), 1);
}

TEST_F(MainMenuScreen, AtShutdownTheIntroThreadIsJoinedNotKilled) {
  TestMenuScreen& menu = Make();
  menu.set_intro_animation(Intro());
  system->push_screen(&menu);
  Step();
  ASSERT_TRUE(app->intro_gate.wait_for_waiter());
  // Set before the screen is destroyed: it turns the destruction from leaving the thread behind,
  // as in the test above, into waiting for it.
  app->shutdownRequested = true;
  // The reset below blocks until the intro is loaded, so the gate must be opened from a second
  // thread.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    app->intro_gate.open();
  });
  screen.reset();
  // Its one file load ended before the destruction returned.
  EXPECT_EQ(app->intro_gate.passed(), 1);
  opener.join();
  app->shutdownRequested = false;
}

}  // namespace

}  // namespace main_menu_screen_test
