// The fade every dialog page spot shares.
#include <gtest/gtest.h>

#include "game_base/mobrin_game/dialogs/dialog_test_support.h"
#include "halvo/mobrin_game/dialogs/DialogPageSpot.h"

namespace {

using halvo::mobrin_game::gui::DialogPageSpot;

class BareSpot : public DialogPageSpot {
 protected:
  void draw(Kovra::Graphics&) override {}
};

TEST(DialogPageSpotFade, RunsLinearlyAndEndsExactlyAtTheTarget) {
  BareSpot spot;
  EXPECT_EQ(spot.alpha(), 1.0f);
  spot.start_fade(0.0f, 1.0f, 0.5f);
  EXPECT_EQ(spot.alpha(), 0.0f);
  spot.update(0.125f);
  spot.update(0.125f);
  EXPECT_NEAR(spot.alpha(), 0.5f, 1e-5f);
  spot.update(0.2f);
  EXPECT_NEAR(spot.alpha(), 0.9f, 1e-5f);
  spot.update(0.05f);  // remaining reaches 0 (or a hair below): exactly the target
  EXPECT_EQ(spot.alpha(), 1.0f);
  EXPECT_FALSE(spot.is_fading());
  spot.set_alpha(0.3f);
  spot.update(1.0f);  // no fade: nothing moves
  EXPECT_EQ(spot.alpha(), 0.3f);
}

TEST(DialogPageSpotFade, ANewFadeReplacesARunningOneAndAnInstantOneLeavesItInPlace) {
  BareSpot spot;
  spot.start_fade(0.0f, 1.0f, 1.0f);
  spot.update(0.5f);
  spot.start_fade(1.0f, 0.0f, 2.0f);  // replaces
  EXPECT_EQ(spot.alpha(), 1.0f);
  spot.update(1.0f);
  EXPECT_NEAR(spot.alpha(), 0.5f, 1e-5f);

  spot.start_fade(0.0f, 0.8f, 0.0f);  // at once, the running fade stays
  EXPECT_EQ(spot.alpha(), 0.8f);
  EXPECT_TRUE(spot.is_fading());
  spot.update(0.5f);
  EXPECT_NEAR(spot.alpha(), 0.25f, 1e-5f);  // the old fade, 1.5 of 2 s done
  spot.start_fade(0.0f, 0.4f, -1.0f);
  EXPECT_EQ(spot.alpha(), 0.4f);
  spot.update(5.0f);
  EXPECT_EQ(spot.alpha(), 0.0f);
  EXPECT_FALSE(spot.is_fading());
}

}  // namespace
