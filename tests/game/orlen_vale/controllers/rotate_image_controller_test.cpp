// A picture turned by an angle over a time at constant speed: the rotation
// is absolute (a second turn adds to the first), the end action runs once at
// the update that ends the turn, also when the picture has gone, and not at
// all when the manager finishes everything at once.
#include <gtest/gtest.h>

#include <memory>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/controllers/ControllerManager.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/orlen_vale/controllers/RotateImageController.h"

namespace {

using halvo::mobrin_game::ControllerManager;
using halvo::mobrin_game::ImageRenderable;
using halvo::orlen_vale::RotateImageController;

// A quarter turn in radians, about 1.5708.
constexpr float kQuarter = 3.1415927f / 2.0f;

// The helper keeps no pointer of its own, so the caller decides how long the picture lives.
std::shared_ptr<ImageRenderable> make_picture(float rotation = 0.0f) {
  auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
  image->Create(8, 8);
  auto picture = std::make_shared<ImageRenderable>(image);
  picture->set_rotation(rotation);
  return picture;
}

TEST(RotateImageController, AQuarterTurnInThreeStepsEndsExactlyOnTheAngleWithOneEndCall) {
  // Starts other than 0 show that the turn is added to the rotation it finds instead of replacing
  // it.
  for (const float start : {0.0f, kQuarter, -1.0f}) {
    auto picture = make_picture(start);
    RotateImageController turn(picture, kQuarter, 0.125f);
    int calls = 0;
    turn.set_on_finished([&] { ++calls; });
    turn.update(0.05f);
    // One step of 0.05 out of 0.125 is 0.4 of the turn and two are 0.8. The third would make 1.2
    // and has to stop at the full angle.
    EXPECT_NEAR(picture->rotation(), start + 0.4f * kQuarter, 1e-5f) << start;
    turn.update(0.05f);
    EXPECT_NEAR(picture->rotation(), start + 0.8f * kQuarter, 1e-5f) << start;
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(turn.is_finished());
    turn.update(0.05f);
    EXPECT_EQ(picture->rotation(), start + kQuarter) << "exactly, not about";
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(turn.is_finished());
  }
}

TEST(RotateImageController, TurnsAddUpAndACounterClockwiseTurnGoesBack) {
  auto picture = make_picture();
  ControllerManager manager;
  int ends = 0;
  auto first = std::make_shared<RotateImageController>(picture, kQuarter, 0.125f);
  first->set_on_finished([&] {
    ++ends;
    // The next turn starts from where this one left the picture.
    auto second = std::make_shared<RotateImageController>(picture, kQuarter, 0.125f);
    // This action runs after the outer one has returned. Its references reach the test's own
    // locals, which are still alive; a reference to second would dangle.
    second->set_on_finished([&] {
      ++ends;
      manager.add(std::make_shared<RotateImageController>(picture, -kQuarter, 0.125f));
    });
    manager.add(second);
  });
  manager.add(first);
  // Each turn needs three updates, nine for the chain, so 20 leave room for turns added in the
  // middle of an update. The third turn has no end action, hence two ends, and a quarter forward
  // twice and back once leaves one quarter.
  for (int i = 0; i < 20; ++i) manager.update(0.05f);
  EXPECT_EQ(ends, 2);
  EXPECT_NEAR(picture->rotation(), kQuarter, 1e-6f);
}

TEST(RotateImageController, ADurationOfZeroEndsAtTheFirstUpdate) {
  auto picture = make_picture(0.5f);
  RotateImageController turn(picture, -kQuarter, 0.0f);
  int calls = 0;
  turn.set_on_finished([&] { ++calls; });
  // Step and duration are both 0, so dividing one by the other would give no number; the full
  // angle must still be reached.
  turn.update(0.0f);
  EXPECT_EQ(picture->rotation(), 0.5f - kQuarter);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(turn.is_finished());
}

TEST(RotateImageController, ALostPictureStillEndsTheTurnWithItsEndAction) {
  auto picture = make_picture();
  RotateImageController turn(picture, kQuarter, 0.125f);
  int calls = 0;
  turn.set_on_finished([&] { ++calls; });
  turn.update(0.05f);
  picture.reset();
  // Only 0.06 of the 0.125 has passed, so it is the lost picture that ends the turn, not the time.
  turn.update(0.01f);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(turn.is_finished());
}

TEST(RotateImageController, FinishingEveryControllerKeepsTheAngleAndRunsNoEndAction) {
  auto picture = make_picture();
  ControllerManager manager;
  auto turn = std::make_shared<RotateImageController>(picture, kQuarter, 0.125f);
  int calls = 0;
  turn->set_on_finished([&] { ++calls; });
  manager.add(turn);
  manager.update(0.05f);
  manager.update(0.05f);
  const float reached = picture->rotation();
  EXPECT_NEAR(reached, 0.8f * kQuarter, 1e-5f);
  manager.finish_all();
  EXPECT_TRUE(turn->is_finished());
  // Far more than the 0.025 left: a turn still alive would move on to the full angle and call its
  // end action here.
  manager.update(0.5f);
  EXPECT_EQ(picture->rotation(), reached);
  EXPECT_EQ(calls, 0);
}

}  // namespace
