// The fade of a scene object's renderable: clamped alphas, 1 / duration per
// second from wherever the alpha stands, one completion call.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "game/orlen_vale/scene/members_test_support.h"
#include "halvo/orlen_vale/controllers/RenderableSceneObjectFadeController.h"

namespace {

using halvo::orlen_vale::RenderableSceneObjectFadeController;
using members_test::make_object;

TEST(FadeController, OneToZeroOverTwoSecondsAtAHundredUpdatesASecond) {
  auto object = make_object("a");
  auto fade = std::make_shared<RenderableSceneObjectFadeController>(1.0f, 0.0f, 2.0f);
  int calls = 0;
  fade->set_on_finished([&] { ++calls; });
  object->add_controller(fade);
  int updates = 0;
  while (!fade->is_finished() && updates < 400) {
    object->update(0.01f);
    ++updates;
  }
  // 200 steps of 0.005 in single precision leave a rounding sliver, which
  // must not cost a 201st update.
  EXPECT_EQ(updates, 200);
  EXPECT_EQ(object->renderable()->alpha(), 0.0f);
  EXPECT_EQ(calls, 1);
  object->update(0.01f);
  object->update(0.01f);
  EXPECT_EQ(calls, 1);
  // The object's own alpha is not the fade's business.
  EXPECT_EQ(object->alpha(), 1.0f);
}

TEST(FadeController, AlphasAreClampedAndTheSpeedIsPerWholeRange) {
  struct Case {
    float from, to, duration, dt;
    int updates;  // until finished
    float after_first;
  };
  const Case cases[] = {
      {1.4f, -0.2f, 1.0f, 0.25f, 4, 0.75f},  // runs from 1 to 0
      {0.5f, 1.0f, 1.0f, 0.25f, 2, 0.75f},   // half the range, half the time
      {0.0f, 0.6f, 2.0f, 0.5f, 3, 0.25f},    // clamped at the end value
  };
  for (const Case& c : cases) {
    auto object = make_object("a");
    auto fade = std::make_shared<RenderableSceneObjectFadeController>(c.from, c.to, c.duration);
    object->add_controller(fade);
    EXPECT_FLOAT_EQ(fade->start_alpha(), std::clamp(c.from, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(object->renderable()->alpha(), fade->start_alpha());
    object->update(c.dt);
    EXPECT_FLOAT_EQ(object->renderable()->alpha(), c.after_first) << c.from << "->" << c.to;
    int updates = 1;
    while (!fade->is_finished() && updates < 100) {
      object->update(c.dt);
      ++updates;
    }
    EXPECT_EQ(updates, c.updates) << c.from << "->" << c.to;
    EXPECT_EQ(object->renderable()->alpha(), fade->end_alpha());
  }
}

TEST(FadeController, NothingToDoEndsInsideStartAtTheStartAlpha) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float from, to, duration;
  };
  const Case cases[] = {
      {0.3f, 0.3f, 1.0f}, {0.2f, 1.0f, 0.0f}, {0.2f, 1.0f, -1.0f}, {0.2f, 1.0f, nan}};
  for (const Case& c : cases) {
    auto object = make_object("a");
    auto fade = std::make_shared<RenderableSceneObjectFadeController>(c.from, c.to, c.duration);
    int calls = 0;
    fade->set_on_finished([&] { ++calls; });
    object->add_controller(fade);
    EXPECT_TRUE(fade->is_finished()) << c.duration;
    EXPECT_EQ(calls, 1) << c.duration;
    // The start alpha, not the end one.
    EXPECT_FLOAT_EQ(object->renderable()->alpha(), c.from) << c.duration;
    object->update(0.1f);
    EXPECT_EQ(calls, 1);
  }
}

TEST(FadeController, AnObjectWithoutRenderableEndsTheFadeAtOnce) {
  auto object = std::make_shared<halvo::orlen_vale::RenderableSceneObject>("bare", 0);
  auto fade = std::make_shared<RenderableSceneObjectFadeController>(1.0f, 0.0f, 1.0f);
  int calls = 0;
  fade->set_on_finished([&] { ++calls; });
  object->add_controller(fade);
  EXPECT_TRUE(fade->is_finished());
  EXPECT_EQ(calls, 1);
}

}  // namespace
