// The three controllers on random durations (0, negative, no number, huge),
// sizes, points and steps: each either finishes or runs on, every
// coordinate and alpha it hands out stays finite, and a completion callback
// runs at most once (exactly once when it finished). Run under UBSan in the
// sanitizer build.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>

#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/scene/members_test_support.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/orlen_vale/controllers/ArcController.h"
#include "halvo/orlen_vale/controllers/RenderableSceneObjectFadeController.h"
#include "halvo/orlen_vale/controllers/WhirlMoveImageRenderableController.h"

namespace {

// Counts over all rounds, so that a draw that never reaches a path shows.
struct Outcomes {
  // A round counts as finished when its controller ended within kUpdates updates, and as running
  // when the cap stopped it first. The tests require both counts to be above zero.
  int finished = 0;
  int running = 0;
};

using halvo::math::Vector2;
using halvo::mobrin_game::ImageRenderable;
using halvo::orlen_vale::ArcController;
using halvo::orlen_vale::RenderableSceneObjectFadeController;
using halvo::orlen_vale::WhirlMoveImageRenderableController;

constexpr int kRounds = 400;
// The cap is what ends a round that cannot finish by itself, such as a duration of 1e30 under
// steps below 0.1, or a fixed step of 0.
constexpr int kUpdates = 300;

// One seeded engine feeds every draw, so a failing round comes back on the next run with the same
// build. An added, removed or reordered draw shifts all values after it. The standard leaves the
// distributions' algorithms to the library, so another standard library may draw other values from
// the same seed.
class Draw {
 public:
  explicit Draw(uint32_t seed) : engine_(seed) {}

  // Both ends are included, so integer(0, 3) == 0 holds one time in four. The real draw below
  // leaves out its high end.
  int integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  float real(float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(engine_);
  }
  template <class T, size_t N>
  T pick(const T (&values)[N]) {
    // N - 1 because integer() can return its high bound: eleven values give the indices 0 to 10.
    return values[static_cast<size_t>(integer(0, static_cast<int>(N) - 1))];
  }

  float duration() {
    const float special[] = {0.0f,
                             -0.0f,
                             -1.0f,
                             -1e30f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             1e30f,
                             std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::denorm_min(),
                             1e-30f};
    // One draw in three is an ordinary time below 3; the other two take an edge value from the
    // table.
    return integer(0, 2) == 0 ? real(0.0f, 3.0f) : pick(special);
  }
  // Steps a frame clock can give: none, tiny, usual, a long stall; and one
  // that is no number.
  float step() {
    const float special[] = {0.0f,
                             1e-7f,
                             0.01f,
                             0.5f,
                             1e6f,
                             1e30f,
                             std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::quiet_NaN()};
    return integer(0, 1) == 0 ? real(0.0f, 0.1f) : pick(special);
  }
  // Screen-scale points, far off-screen ones included.
  // A fixed step for the whole run or a new one each update, half and half.
  std::function<float()> clock() {
    // This function draws from the engine at each call and keeps a pointer to the Draw, which must
    // outlive it. The number of updates in one round therefore also decides what later rounds
    // draw.
    if (integer(0, 1) == 0) return [this] { return step(); };
    // The step is drawn once, here, and then repeated. A drawn 0 stays 0 for the whole round,
    // whereas fresh steps would almost surely bring in every special value over 300 updates.
    return [fixed = step()] { return fixed; };
  }
  float coordinate() { return integer(0, 3) == 0 ? real(-1e6f, 1e6f) : real(-2000.0f, 2000.0f); }
  // One size in five comes from -100 to 0, so empty and negative sizes turn up regularly.
  int size() { return integer(0, 4) == 0 ? integer(-100, 0) : integer(0, 5000); }

 private:
  std::mt19937 engine_;
};

bool finite(float value) { return std::isfinite(value); }

TEST(ControllerProperties, FadesStayWithinTheAlphaRangeAndCallBackOnce) {
  Draw draw(4601);
  Outcomes outcomes;
  for (int round = 0; round < kRounds; ++round) {
    auto object = members_test::make_object("o");
    // One time in four the alpha comes from duration(), which brings in infinities, huge values
    // and no number. The rest reach half a unit past both ends of 0 to 1, so clamping has work on
    // either side.
    const float from = draw.integer(0, 3) == 0 ? draw.duration() : draw.real(-0.5f, 1.5f);
    const float to = draw.integer(0, 3) == 0 ? draw.duration() : draw.real(-0.5f, 1.5f);
    auto fade = std::make_shared<RenderableSceneObjectFadeController>(from, to, draw.duration());
    const auto next_step = draw.clock();
    int calls = 0;
    // Set before add_controller, because a fade with nothing to do ends while it is being added.
    // The update loop then runs zero times, and the checks after it still see the one call.
    fade->set_on_finished([&] { ++calls; });
    object->add_controller(fade);
    for (int i = 0; i < kUpdates && !fade->is_finished(); ++i) {
      object->update(next_step());
      const float alpha = object->renderable()->alpha();
      ASSERT_TRUE(finite(alpha) && alpha >= 0.0f && alpha <= 1.0f)
          << "round " << round << " alpha " << alpha;
      ASSERT_LE(calls, 1) << "round " << round;
    }
    EXPECT_EQ(calls, fade->is_finished() ? 1 : 0) << "round " << round;
    // The conditional yields the counter itself, not a copy, so the increment lands in outcomes.
    ++(fade->is_finished() ? outcomes.finished : outcomes.running);
    // Finished at its end alpha, or at its start alpha when there was no time.
    const float alpha = object->renderable()->alpha();
    if (fade->is_finished()) {
      EXPECT_TRUE(alpha == fade->end_alpha() || alpha == fade->start_alpha()) << "round " << round;
    }
  }
  EXPECT_GT(outcomes.finished, 0);
  EXPECT_GT(outcomes.running, 0);
}

TEST(ControllerProperties, ArcsReportOnlyFinitePoints) {
  Draw draw(4602);
  Outcomes outcomes;
  for (int round = 0; round < kRounds; ++round) {
    // Within a pair of braces the draws go left to right, but the order of the three constructor
    // arguments is the compiler's choice, so the same seed may build different arcs elsewhere.
    ArcController arc({draw.coordinate(), draw.coordinate()},
                      {draw.coordinate(), draw.coordinate()}, draw.duration());
    // A tangent left unset keeps following the chord. Since x can get just a start tangent and y
    // just an end one, a bent axis here mixes a drawn tangent with a default one.
    if (draw.integer(0, 1) == 0) arc.set_x_start_tangent(draw.coordinate());
    if (draw.integer(0, 1) == 0) arc.set_y_end_tangent(draw.coordinate());
    const auto next_step = draw.clock();
    // Once false it stays false, so one bad point fails the round. An arc that ends without a
    // report leaves it true and passes.
    bool all_finite = true;
    arc.set_position_callback([&](const Vector2<float>& point) {
      all_finite = all_finite && finite(point.x) && finite(point.y);
    });
    for (int i = 0; i < kUpdates && !arc.is_finished(); ++i) arc.update(next_step());
    EXPECT_TRUE(all_finite) << "round " << round;
    ++(arc.is_finished() ? outcomes.finished : outcomes.running);
  }
  EXPECT_GT(outcomes.finished, 0);
  EXPECT_GT(outcomes.running, 0);
}

TEST(ControllerProperties, WhirlsSetOnlyFiniteQuadsAndCallBackOnce) {
  Draw draw(4603);
  Outcomes outcomes;
  const float scales[] = {0.0f, 1e-6f, 1e-3f, 0.5f, 1.0f, 3.0f};
  for (int round = 0; round < kRounds; ++round) {
    auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
    image->Create(draw.integer(0, 400), draw.integer(0, 400));
    auto renderable = std::make_shared<ImageRenderable>(image);
    renderable->set_position({draw.integer(-1000000, 1000000), draw.integer(-1000000, 1000000)});
    renderable->set_scale(draw.pick(scales));
    WhirlMoveImageRenderableController whirl(
        renderable, {draw.integer(-1000000, 1000000), draw.integer(-1000000, 1000000)},
        {draw.size(), draw.size()}, static_cast<unsigned>(draw.integer(0, 1000)), draw.duration());
    const auto next_step = draw.clock();
    int calls = 0;
    whirl.set_on_finished([&] { ++calls; });
    for (int i = 0; i < kUpdates && !whirl.is_finished(); ++i) {
      whirl.update(next_step());
      ImageRenderable::Quad quad;
      // Asserted before the corners are read, since they mean something only when the quad was
      // delivered. The check also covers the update that ends the whirl.
      ASSERT_TRUE(renderable->get_quad(quad));
      for (const auto& corner : quad)
        ASSERT_TRUE(finite(corner.x) && finite(corner.y)) << "round " << round;
      ASSERT_LE(calls, 1) << "round " << round;
    }
    EXPECT_EQ(calls, whirl.is_finished() ? 1 : 0) << "round " << round;
    ++(whirl.is_finished() ? outcomes.finished : outcomes.running);
  }
  EXPECT_GT(outcomes.finished, 0);
  EXPECT_GT(outcomes.running, 0);
}

}  // namespace
