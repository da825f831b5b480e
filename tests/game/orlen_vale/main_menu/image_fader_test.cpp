// The image fader over the game's screen system: the picture sizes the
// screen, starts opaque, fades linearly by the system's step and the screen
// pops itself when the fade time is over, leaving the screen below on top.
#include "halvo/orlen_vale/main_menu/ImageFaderScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/player_screens/player_screens_test_support.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"

namespace {

using halvo::orlen_vale::ImageFaderScreen;
using player_screens_test::PlayerScreensFixture;

class ImageFaderScreenTest : public PlayerScreensFixture {
 protected:
  static std::shared_ptr<Kovra::MemoryImage> Picture(int width, int height) {
    auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
    image->Create(width, height);
    return image;
  }
  // The steps that make up the seconds at the system's step.
  int StepsOf(float seconds) const {
    return static_cast<int>(std::lround(seconds / system->tick_seconds()));
  }
};

TEST_F(ImageFaderScreenTest, TwoSecondsFadeOpaqueHalfThenPopped) {
  halvo::mobrin::BasicScreen below(system.get(), std::string());
  Open(below);
  ASSERT_EQ(system->top_screen(), &below);

  ImageFaderScreen fader(*system, Picture(320, 240), 2.0f);
  EXPECT_EQ(fader.control().dimensions(), (halvo::math::Dimensions2<int>(320, 240)));
  // The screens below stay visible: no shade.
  EXPECT_EQ(fader.dim_alpha(), 0.0f);
  ASSERT_NE(fader.fader(), nullptr);
  EXPECT_EQ(fader.fader()->alpha(), 1.0f);

  system->push_modal_screen(&fader);
  Step();
  ASSERT_EQ(system->top_screen(), &fader);
  // The first frame is all but opaque: one step of the two seconds.
  EXPECT_NEAR(fader.fader()->alpha(), 1.0f, system->tick_seconds() / 2.0f + 1e-4f);

  const int half = StepsOf(1.0f);
  int done = 1;
  while (done < half) {
    Step();
    ++done;
  }
  const float step_share = system->tick_seconds() / 2.0f;
  EXPECT_NEAR(fader.fader()->alpha(), 0.5f, step_share + 1e-3f);
  EXPECT_EQ(system->top_screen(), &fader);

  // Just short of the end it is still up; at two seconds it has popped.
  while (done < StepsOf(2.0f) - 2) {
    Step();
    ++done;
  }
  EXPECT_EQ(system->top_screen(), &fader);
  EXPECT_GT(fader.fader()->alpha(), 0.0f);
  Step(4);
  EXPECT_EQ(fader.fader()->alpha(), 0.0f);
  EXPECT_EQ(system->top_screen(), &below);
}

TEST_F(ImageFaderScreenTest, NoPictureStillPopsAtTheEnd) {
  halvo::mobrin::BasicScreen below(system.get(), std::string());
  Open(below);
  ImageFaderScreen fader(*system, nullptr, 0.5f);
  system->push_modal_screen(&fader);
  Step(StepsOf(0.5f) + 3);
  EXPECT_EQ(system->top_screen(), &below);
}

}  // namespace
