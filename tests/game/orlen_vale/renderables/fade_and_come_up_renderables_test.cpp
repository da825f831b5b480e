// The alpha fader, the scene-change fade and the come-up: their values over
// time, their ends, their pictures, and random input that must neither leave
// them with coordinates that are no numbers nor call back twice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/mobrin/spots/spots_test_support.h"
#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/scene/pending_resources.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/renderables/ComeUpFromPointImageRenderable.h"
#include "halvo/orlen_vale/renderables/ShowSceneRenderable.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace fade_and_come_up_renderables_test {

namespace {

namespace ov = halvo::orlen_vale;
using halvo::math::Point2;
using Canvas = spots_test::Canvas;

// Steps three timed renderables with fixed or random time steps and checks their values, their
// removed flag and how often the finish callback ran. A test builds a renderable, hooks a counter
// onto its finish, calls update in a loop and reads the state afterwards; drawing goes to a canvas
// that reports which rectangle changed. The fixed cases pin midpoints and ends, while the last
// test feeds random and extreme numbers to the alpha fader and the come-up. Several tests call
// update again after the end, since a finished renderable must not report twice.
constexpr float kDt = 0.01f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Opaque white throughout, so a draw leaves no transparent gap in the changed rectangle. A size
// with a 0 in it gives an empty vector and so an image without pixels.
std::shared_ptr<Kovra::MemoryImage> picture(int width, int height) {
  auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
  std::vector<uint32_t> words(static_cast<size_t>(width) * static_cast<size_t>(height), kWhite);
  image->SetBits(words.data(), width, height, true);
  return image;
}

TEST(AlphaFader, ZeroToOneOverTwoSecondsIsHalfWayAtOneSecondAndEndsAtOne) {
  ov::AlphaFaderImageRenderable fader(picture(2, 2), 3, 0.0f, 1.0f, 2.0f);
  int finished = 0;
  fader.set_on_finished([&] { ++finished; });
  EXPECT_EQ(fader.deep_level(), 3);
  EXPECT_EQ(fader.alpha(), 0.0f);
  // 100 steps of 0.01 s are 1 s of the 2 s fade, so alpha is 1 / 2 = 0.5. The tolerance takes up
  // the rounding of the summed steps.
  for (int i = 0; i < 100; ++i) fader.update(kDt);
  EXPECT_NEAR(fader.alpha(), 0.5f, 1e-4f);
  int steps = 100;
  // The limit of 1000 steps lets a fader that never ends fail the checks below instead of hanging
  // the test.
  while (!fader.is_removed() && steps < 1000) {
    EXPECT_EQ(finished, 0);
    fader.update(kDt);
    ++steps;
  }
  // The float sum of the steps reaches 2 on the 200th or 201st.
  EXPECT_GE(steps, 200);
  EXPECT_LE(steps, 201);
  // Compared exactly: the last step has to land on the end alpha itself, although the summed time
  // may overshoot the duration.
  EXPECT_EQ(fader.alpha(), 1.0f);
  EXPECT_EQ(finished, 1);
  fader.update(kDt);
  EXPECT_EQ(finished, 1) << "a removed fader still stepped calls back no more";
}

TEST(AlphaFader, AlphasAreClampedAndDegenerateDurationsEndAtOnce) {
  struct Case {
    float start, end, duration;
    float stored_start, stored_end;
    float after_one_step;  // the alpha after one step of 0.5 s
    bool ended;
  };
  // Alphas outside 0 to 1 are clamped before the fade starts: 1.5 to -1 becomes 1 to 0, and half
  // of its 1 s gives 0.5. A duration of zero, below zero or NaN ends in the first step at the end
  // alpha. A NaN start is stored as 0, and against an endless duration 0.5 s is no progress, so
  // alpha stays 0.
  const Case cases[] = {
      {1.5f, -1.0f, 1.0f, 1.0f, 0.0f, 0.5f, false},  // a fade from 1 to 0
      {0.2f, 0.8f, 0.0f, 0.2f, 0.8f, 0.8f, true},   {0.2f, 0.8f, -3.0f, 0.2f, 0.8f, 0.8f, true},
      {0.2f, 0.8f, kNaN, 0.2f, 0.8f, 0.8f, true},   {kNaN, 0.8f, kInf, 0.0f, 0.8f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    ov::AlphaFaderImageRenderable fader(picture(1, 1), 0, c.start, c.end, c.duration);
    EXPECT_EQ(fader.start_alpha(), c.stored_start);
    EXPECT_EQ(fader.end_alpha(), c.stored_end);
    EXPECT_EQ(fader.alpha(), c.stored_start);
    int finished = 0;
    fader.set_on_finished([&] { ++finished; });
    fader.update(0.5f);
    EXPECT_NEAR(fader.alpha(), c.after_one_step, 1e-6f);
    EXPECT_EQ(fader.is_removed(), c.ended);
    EXPECT_EQ(finished, c.ended ? 1 : 0);
  }
}

TEST(ShowScene, StaysOpaqueWhileTheSceneLoadsThenFadesOutOverOneSecond) {
  auto resources = scene_test::pending_resources(2);
  ov::ShowSceneRenderable fade(picture(4, 4), resources);
  EXPECT_EQ(fade.deep_level(), 0);
  int finished = 0;
  fade.set_on_finished([&] { ++finished; });
  // 3 s pass here, three times the length of the fade. If its clock ran during loading, the
  // picture would already be gone.
  for (int i = 0; i < 300; ++i) fade.update(kDt);
  EXPECT_EQ(fade.alpha(), 1.0f);
  resources->load_next();
  fade.update(kDt);
  EXPECT_EQ(fade.alpha(), 1.0f) << "one resource is still loading";
  resources->load_next();
  // The second of fading starts with the last resource: 50 steps of 0.01 s take alpha from 1 to
  // 0.5.
  for (int i = 0; i < 50; ++i) fade.update(kDt);
  EXPECT_NEAR(fade.alpha(), 0.5f, 1e-4f);
  // 50 more steps should do; the limit of 60 leaves room for the rounding of the time sum.
  for (int i = 0; i < 60 && !fade.is_removed(); ++i) fade.update(kDt);
  EXPECT_TRUE(fade.is_removed());
  EXPECT_EQ(fade.alpha(), 0.0f);
  EXPECT_EQ(finished, 1);
}

TEST(ShowScene, GoesWithoutCallingBackWhenItsResourcesObjectGoes) {
  auto resources = scene_test::pending_resources(1);
  ov::ShowSceneRenderable fade(picture(4, 4), resources);
  int finished = 0;
  fade.set_on_finished([&] { ++finished; });
  // A step with the resources alive and still loading, so that the removal below can come only
  // from the reset.
  fade.update(kDt);
  EXPECT_FALSE(fade.is_removed());
  // The fade must not own a share of the resources object. If it did, the object would outlive
  // this reset and the fade would go on waiting.
  resources.reset();
  fade.update(kDt);
  EXPECT_TRUE(fade.is_removed());
  EXPECT_EQ(fade.alpha(), 1.0f);
  EXPECT_EQ(finished, 0);
}

TEST(ComeUp, SpeedsUpAlongTheWayAndArrivesAtFullSize) {
  ov::ComeUpFromPointImageRenderable come_up(picture(60, 30), Point2<int>(100, 50),
                                             Point2<int>(400, 50), 500.0f);
  // 5000 pixels per second squared add 5000 * 0.01 = 50 to the speed in a step.
  come_up.set_acceleration(5000.0f);
  int finished = 0;
  come_up.set_on_finished([&] { ++finished; });
  EXPECT_EQ(come_up.scale(), 0.0f);
  EXPECT_EQ(come_up.current(), Point2<int>(100, 50));

  // The way is 300 pixels along x. The first step covers 500 * 0.01 = 5 of them, so x is 105 and
  // the scale 5 / 300 = 1 / 60. The speed grows after the move has used it; growing it first would
  // give 5.5 pixels.
  come_up.update(kDt);
  EXPECT_EQ(come_up.current(), Point2<int>(105, 50));
  EXPECT_FLOAT_EQ(come_up.scale(), 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(come_up.speed(), 550.0f);
  // One sixtieth of 60 x 30: a 1 x 1 picture at the current point.
  Canvas small(512, 128);
  // The width is 60 / 60 = 1, the height 30 / 60 = 0.5, which still has to show as one row of
  // pixels.
  come_up.draw_if_visible(small.g());
  EXPECT_EQ(small.changed_in(Kovra::Rect(0, 0, 512, 128)), Kovra::Rect(105, 50, 1, 1));

  int steps = 1;
  while (!come_up.is_removed() && steps < 1000) {
    EXPECT_LT(come_up.scale(), 1.0f);
    come_up.update(kDt);
    ++steps;
  }
  EXPECT_TRUE(come_up.is_removed());
  EXPECT_EQ(come_up.scale(), 1.0f);
  EXPECT_EQ(come_up.current(), Point2<int>(400, 50));
  EXPECT_EQ(finished, 1);
  Canvas full(512, 128);
  // A removed come-up still draws when asked, at full size and with its top left corner on the end
  // point.
  come_up.draw_if_visible(full.g());
  EXPECT_EQ(full.changed_in(Kovra::Rect(0, 0, 512, 128)), Kovra::Rect(400, 50, 60, 30));
  come_up.update(kDt);
  EXPECT_EQ(finished, 1);
}

TEST(ComeUp, NothingToTravelOrNothingToShowEndsAtOnceInTheEndState) {
  struct Case {
    const char* what;
    std::shared_ptr<Kovra::MemoryImage> image;
    Point2<int> from;
  };
  // The first case has a distance of 0, by which no share of the way can be divided. The other two
  // have a way to go but no pixels to show on it.
  const Case cases[] = {
      {"from its own end point", picture(8, 8), Point2<int>(20, 30)},
      {"a picture without pixels", picture(0, 0), Point2<int>(0, 0)},
      {"no picture", nullptr, Point2<int>(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ov::ComeUpFromPointImageRenderable come_up(c.image, c.from, Point2<int>(20, 30), 500.0f);
    int finished = 0;
    come_up.set_on_finished([&] { ++finished; });
    come_up.update(kDt);
    EXPECT_TRUE(come_up.is_removed());
    EXPECT_EQ(come_up.scale(), 1.0f);
    EXPECT_EQ(come_up.current(), Point2<int>(20, 30));
    come_up.update(kDt);
    EXPECT_EQ(finished, 1);
  }
}

// Random durations, alphas, sizes, points, speeds and steps (among them 0,
// negative, no number, endless and huge): each renderable either ends,
// having called back once, or runs on with numbers for its coordinates and
// scale and no call back.
TEST(FadeAndComeUpProperties, EveryRunEndsOnceOrRunsOnWithFiniteValues) {
  // The fixed seed repeats the same raw numbers in each run of the test; the distributions may
  // still turn them into different values on another standard library.
  std::mt19937 random(46);
  const float specials[] = {0.0f, -0.0f, -1.0f, kNaN, kInf, -kInf, 1e30f, -1e30f, 1e-30f, 0.5f};
  // About one value in three is a special one, so ordinary and extreme numbers meet in the same
  // run.
  const auto any_float = [&](float low, float high) {
    if (random() % 3 == 0) return specials[random() % std::size(specials)];
    return std::uniform_real_distribution<float>(low, high)(random);
  };
  // INT_MAX and INT_MIN can come up as the two ends of one way, whose difference does not fit in
  // an int.
  const auto any_int = [&]() {
    const int specials_int[] = {0, 1, -1, std::numeric_limits<int>::max(),
                                std::numeric_limits<int>::min()};
    if (random() % 4 == 0) return specials_int[random() % std::size(specials_int)];
    return std::uniform_int_distribution<int>(-2000, 2000)(random);
  };
  for (int run = 0; run < 400; ++run) {
    SCOPED_TRACE(run);
    // Sizes run from 0 to 4, so pictures without pixels take part.
    const int width = static_cast<int>(random() % 5);
    const int height = static_cast<int>(random() % 5);
    int finished = 0;
    ov::AlphaFaderImageRenderable fader(picture(width, height), any_int(), any_float(-2, 2),
                                        any_float(-2, 2), any_float(-1, 5));
    fader.set_on_finished([&] { ++finished; });
    ov::ComeUpFromPointImageRenderable come_up(
        picture(width, height), Point2<int>(any_int(), any_int()),
        Point2<int>(any_int(), any_int()), any_float(-100, 5000));
    come_up.set_acceleration(any_float(-1000, 10000));
    int arrived = 0;
    come_up.set_on_finished([&] { ++arrived; });
    Canvas canvas(32, 32);
    // The loop does not stop at a removal, so later steps and draws of an ended renderable are
    // covered too.
    for (int step = 0; step < 50; ++step) {
      const float dt = any_float(-0.1f, 0.5f);
      fader.update(dt);
      come_up.update(dt);
      // Both comparisons are false for NaN, so this catches a NaN alpha as well as one out of
      // range.
      ASSERT_TRUE(fader.alpha() >= 0.0f && fader.alpha() <= 1.0f) << fader.alpha();
      ASSERT_TRUE(std::isfinite(come_up.scale()) && come_up.scale() >= 0.0f &&
                  come_up.scale() <= 1.0f)
          << come_up.scale();
      fader.draw_if_visible(canvas.g());
      come_up.draw_if_visible(canvas.g());
    }
    EXPECT_EQ(finished, fader.is_removed() ? 1 : 0);
    EXPECT_EQ(arrived, come_up.is_removed() ? 1 : 0);
  }
}

}  // namespace

}  // namespace fade_and_come_up_renderables_test
