// The logo fader screen: with the defaults each phase takes 63 drawn
// updates and a logo 189; the fractions each phase draws with; the finished
// callback; cancelling by click or key (and not when forbidden); a screen
// updated but never drawn never advances; the background and the stretched
// image logo in pixels; a movie logo whose player ends at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control_test_support.h"
#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/gui/LogoFader.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/mobrin/skin/Skin.h"

namespace {

using halvo::mobrin::Control;
using halvo::mobrin::LogoFaderScreen;

// Records the fractions it is drawn with.
class RecordingLogo : public halvo::mobrin::LogoFaderObject {
 public:
  void draw(Kovra::Graphics& /*graphics*/, float fraction) override {
    fractions.push_back(fraction);
  }
  std::vector<float> fractions;
};

class LogoFaderTest : public control_test::SkinFixture {
 protected:
  LogoFaderTest() : system(nullptr, manager.get()), canvas(32, 24, 0xFF808080u) {
    halvo::mobrin::set_screen_dimensions(32, 24);
  }

  // One engine step: the update, then (when drawing) a frame.
  void Cycle(LogoFaderScreen& screen, bool draw = true) {
    screen.update();
    if (draw) screen.control().draw_at(canvas.g(), 0, 0);
  }

  // The screen's cancel control: the child of its root control.
  static Control* CancelControlOf(LogoFaderScreen& screen) {
    Control* found = nullptr;
    for (Kovra::Widget* child : screen.control().widget().children)
      if (Control* c = halvo::mobrin::control_of_widget(child)) found = c;
    return found;
  }

  halvo::mobrin::ScreenSystem system;
  control_test::Canvas canvas;
};

TEST_F(LogoFaderTest, EachPhaseTakes63DrawnUpdatesAndALogo189) {
  LogoFaderScreen screen(&system);
  auto first = std::make_shared<RecordingLogo>();
  auto second = std::make_shared<RecordingLogo>();
  screen.add_logo(first);
  screen.add_logo(second);
  int finished = 0;
  screen.set_finished_callback([&] { ++finished; });
  EXPECT_EQ(screen.phase(), 0);

  // Cycles after which each phase change shows.
  std::vector<int> changes;
  int phase = screen.phase();
  for (int cycle = 1; cycle <= 400 && finished == 0; ++cycle) {
    Cycle(screen);
    if (screen.phase() != phase) {
      changes.push_back(cycle);
      phase = screen.phase();
    }
  }
  // 0->1 at the first update; then 63 cycles a phase.
  EXPECT_EQ(changes, (std::vector<int>{1, 63, 126, 189, 252, 315, 378}));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(screen.phase(), 0);
  EXPECT_EQ(screen.logo_count(), 0u);

  // The first logo: 62 fractions falling no lower than about 0.016 in phase
  // 1 (the 63rd is 1.008, held at 1), 63 of 1 while holding, then falling.
  ASSERT_EQ(first->fractions.size(), 188u);  // the last fade's 0 is not drawn
  EXPECT_NEAR(first->fractions[0], 0.016f, 1e-4f);
  for (size_t i = 1; i < 62; ++i) EXPECT_GT(first->fractions[i], first->fractions[i - 1]);
  for (size_t i = 62; i < 126; ++i) EXPECT_EQ(first->fractions[i], 1.0f) << i;
  for (size_t i = 127; i < 188; ++i) EXPECT_LT(first->fractions[i], first->fractions[i - 1]);
  for (float f : first->fractions) EXPECT_GT(f, 0.0f);
  EXPECT_EQ(second->fractions.size(), 188u);

  // Empty and still active: the callback again at every update.
  Cycle(screen);
  Cycle(screen, false);
  EXPECT_EQ(finished, 3);
}

TEST_F(LogoFaderTest, WithoutLogosTheCallbackRunsAtTheFirstUpdate) {
  LogoFaderScreen screen(&system);
  int finished = 0;
  screen.update();  // no callback yet: nothing to call
  screen.set_finished_callback([&] { ++finished; });
  screen.update();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(screen.phase(), 0);
}

TEST_F(LogoFaderTest, UpdatedButNeverDrawnNeverAdvances) {
  LogoFaderScreen screen(&system);
  auto logo = std::make_shared<RecordingLogo>();
  screen.add_logo(logo);
  for (int i = 0; i < 500; ++i) Cycle(screen, false);
  // The first update follows the frame a new screen counts as drawn.
  EXPECT_EQ(screen.phase(), 1);
  EXPECT_NEAR(screen.timer(), 2.0f - 0.032f, 1e-6f);
  EXPECT_TRUE(logo->fractions.empty());
}

TEST_F(LogoFaderTest, AClickOrAKeyCancelsUnlessForbidden) {
  const struct {
    bool cancellable;
    bool key;  // a key press instead of a click
  } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cancellable ? "cancellable" : "forbidden") +
                 (c.key ? ", key" : ", click"));
    LogoFaderScreen screen(&system);
    screen.add_logo(std::make_shared<RecordingLogo>());
    screen.add_logo(std::make_shared<RecordingLogo>());
    if (!c.cancellable) screen.disable_cancel();
    int finished = 0;
    screen.set_finished_callback([&] { ++finished; });
    for (int i = 0; i < 10; ++i) Cycle(screen);

    Control* cancel = CancelControlOf(screen);
    ASSERT_NE(cancel, nullptr);
    halvo::mobrin::WheelEvent wheel(system.input(), -120);
    halvo::mobrin::KeyReleaseEvent release(system.input(), 'A');
    EXPECT_FALSE(cancel->accepts_event(wheel).get());
    EXPECT_FALSE(cancel->accepts_event(release).get());
    halvo::mobrin::SelectPressEvent click(system.input());
    halvo::mobrin::KeyPressEvent key(system.input(), ' ', false);
    halvo::mobrin::events::Event& event =
        c.key ? static_cast<halvo::mobrin::events::Event&>(key) : click;
    ASSERT_TRUE(cancel->accepts_event(event).get());
    EXPECT_FALSE(cancel->handle_event(event).get());  // the root reports it handled

    if (c.cancellable) {
      EXPECT_EQ(screen.logo_count(), 0u);
      EXPECT_EQ(finished, 1);
      Cycle(screen);
      EXPECT_EQ(finished, 2);
    } else {
      EXPECT_EQ(screen.logo_count(), 2u);
      EXPECT_EQ(finished, 0);
      for (int i = 10; i < 2 * 189; ++i) Cycle(screen);
      EXPECT_EQ(finished, 1);
    }
  }
}

TEST_F(LogoFaderTest, DrawsTheBackgroundAndTheLogoStretchedWithItsAlpha) {
  LogoFaderScreen screen(&system);
  // A 2 x 2 white logo, stretched over the 32 x 24 area.
  const std::vector<uint32_t> white(4, 0xFFFFFFFFu);
  auto image = std::make_shared<Kovra::MemoryImage>();
  image->SetBits(white.data(), 2, 2);
  screen.add_image_logo(image);
  screen.set_fade_time(0.064f);  // two steps a fade
  screen.set_hold_time(0.064f);

  // Before the first update: only the opaque black background.
  screen.control().draw_at(canvas.g(), 0, 0);
  EXPECT_EQ(canvas.at(0, 0), 0xFF000000u);
  EXPECT_EQ(canvas.at(31, 23), 0xFF000000u);

  Cycle(screen);  // half faded in: fraction 0.5, alpha 128
  const uint32_t half = canvas.at(16, 12) & 0xFF;
  EXPECT_NEAR(static_cast<int>(half), 128, 3);
  EXPECT_EQ(canvas.at(31, 23) & 0xFF, half);
  Cycle(screen);  // fully in
  EXPECT_GE(canvas.at(0, 0) & 0xFF, 0xFCu);
  EXPECT_GE(canvas.at(31, 23) & 0xFF, 0xFCu);

  screen.set_background_colour(Kovra::Color(0, 0, 255));
  Cycle(screen);  // holding: the logo still covers the background
  EXPECT_GE(canvas.at(0, 0) & 0xFF0000, 0xFC0000u);
}

TEST_F(LogoFaderTest, AMovieLogoWhosePlayerEndsAtOncePlaysItsPhases) {
  LogoFaderScreen screen(&system);
  screen.add_logo(std::make_shared<halvo::mobrin::FlashLogoFaderObject>("movies/intro.swf"));
  int finished = 0;
  screen.set_finished_callback([&] { ++finished; });
  for (int i = 0; i < 189 && finished == 0; ++i) Cycle(screen);
  EXPECT_EQ(finished, 1);
}

}  // namespace
