// The take and fly renderables: the taken object's pulse and whirl into its
// panel cell with its callback, the straight flight with its rounding and
// scale, the star trail behind a flying picture, and random input that must
// leave every corner and position a finite number and call back at most once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/mobrin/particles/particles_test_support.h"
#include "engine/mobrin/skin/skin_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/renderables/FlyImageRenderable.h"
#include "halvo/orlen_vale/renderables/SimpleFlyImageRenderable.h"
#include "halvo/orlen_vale/renderables/TakeItemParticlesRenderable.h"
#include "halvo/orlen_vale/renderables/TakeObjectRenderable.h"

namespace {

namespace ov = halvo::orlen_vale;
using halvo::math::Dimensions2;
using halvo::math::Point2;
using Quad = halvo::mobrin_game::ImageRenderable::Quad;
using PointF = halvo::mobrin_game::ImageRenderable::PointF;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A width or height of zero gives an empty word list, yet an image object still comes back. Tests
// can so tell a picture without area from no image at all, which they pass as a null pointer.
std::shared_ptr<Kovra::MemoryImage> picture(int width, int height) {
  auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
  std::vector<uint32_t> words(static_cast<size_t>(width) * static_cast<size_t>(height),
                              0xFFFFFFFFu);
  image->SetBits(words.data(), width, height, true);
  return image;
}

Quad quad_of(const halvo::mobrin_game::ImageRenderable& renderable) {
  // Zeroed first, because a failed get_quad is only recorded and the quad is still returned and
  // compared.
  Quad quad{};
  EXPECT_TRUE(renderable.get_quad(quad));
  return quad;
}

void expect_quad_near(const Quad& actual, const Quad& expected, const std::string& where) {
  // Corners are compared by index, so a picture covering the right outline but turned by half a
  // turn does not pass.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3f) << where << " corner " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3f) << where << " corner " << i;
  }
}

// Corners 0 and 2 are opposite, so their midpoint is the centre however the picture is turned:
// (100, 100) and (140, 140) give (120, 120).
PointF centre_of(const Quad& q) { return {(q[0].x + q[2].x) / 2.0f, (q[0].y + q[2].y) / 2.0f}; }
// Measured along the edge from corner 0 to corner 1, so it still gives the width while the picture
// is turned.
float top_length(const Quad& q) { return std::hypot(q[1].x - q[0].x, q[1].y - q[0].y); }

bool finite_quad(const Quad& q) {
  for (const PointF& p : q)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

// ---- Take-object flight --------------------------------------------------------------

TEST(TakeObjectFlight, PulsesThreeTimesThenWhirlsIntoTheBoxAndCallsBackAtTheNextUpdate) {
  struct Case {
    Dimensions2<int> box;
    const char* what;
  };
  // A smaller box, and one of the picture's own size (it only turns and
  // moves, its size unchanged at the end).
  for (const Case& c : {Case{{20, 20}, "smaller box"}, Case{{40, 40}, "own size"}}) {
    SCOPED_TRACE(c.what);
    auto flight = std::make_shared<ov::TakeObjectRenderable>(picture(40, 40), Point2<int>(100, 100),
                                                             Point2<int>(500, 20), c.box, 0);
    int calls = 0;
    flight->set_on_finished([&] { ++calls; });

    const Quad rest = {PointF(100, 100), PointF(140, 100), PointF(140, 140), PointF(100, 140)};
    // Moving 10 pixels along a 45 degree diagonal shifts x and y by 10 / 1.414 = 7.07 each, so the
    // corner at 100 goes to 92.93. The shift is equal on both axes because the picture is square.
    const float d = 10.0f / std::sqrt(2.0f);  // 10 pixels along each diagonal
    const Quad pulse = {PointF(100 - d, 100 - d), PointF(140 + d, 100 - d),
                        PointF(140 + d, 140 + d), PointF(100 - d, 140 + d)};
    EXPECT_NEAR(pulse[0].x, 92.93f, 0.01f);

    // Each 0.15 s step ends in its own update; the next begins at the
    // following one.
    for (int step = 1; step <= 6; ++step) {
      // Odd steps end enlarged and even ones back at rest, so six steps make three pulses. Passing
      // exactly one step's length lets each update be checked at the step's end position.
      flight->update(ov::TakeObjectRenderable::pulse_step_seconds);
      expect_quad_near(quad_of(*flight), step % 2 == 1 ? pulse : rest,
                       "after step " + std::to_string(step));
    }
    EXPECT_TRUE(flight->started());
    EXPECT_FALSE(flight->finished());

    // Half the whirl: half a turn, half way, half the change in width.
    flight->update(ov::TakeObjectRenderable::whirl_seconds / 2);
    Quad half = quad_of(*flight);
    // The halves are whole-number divisions, exact for both boxes: (510, 30) for the smaller and
    // (520, 40) for the own size. Half way from (120, 120) to the smaller box is then (315, 75),
    // with a width of (40 + 20) / 2 = 30.
    const PointF box_centre(500 + c.box.width / 2, 20 + c.box.height / 2);
    EXPECT_NEAR(centre_of(half).x, (120 + box_centre.x) / 2, 1e-2f);
    EXPECT_NEAR(centre_of(half).y, (120 + box_centre.y) / 2, 1e-2f);
    EXPECT_NEAR(top_length(half), (40.0f + static_cast<float>(c.box.width)) / 2, 1e-2f);
    EXPECT_GT(half[0].x, half[1].x);  // upside down

    flight->update(ov::TakeObjectRenderable::whirl_seconds / 2);
    EXPECT_TRUE(flight->finished());
    EXPECT_EQ(calls, 0) << "the callback waits for the next update";
    // Finished and removed are separate states: the whirl's last update sets the first, and the
    // picture stays in its end position until the following update sets the second and runs the
    // callback.
    EXPECT_FALSE(flight->is_removed());
    const Quad end = quad_of(*flight);
    EXPECT_NEAR(centre_of(end).x, box_centre.x, 1e-2f);
    EXPECT_NEAR(centre_of(end).y, box_centre.y, 1e-2f);
    EXPECT_NEAR(top_length(end), static_cast<float>(c.box.width), 1e-2f);

    flight->update(0.01f);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(flight->is_removed());
    // One more update after removal shows that the callback is not run again.
    flight->update(0.01f);
    EXPECT_EQ(calls, 1);
  }
}

TEST(TakeObjectFlight, RemovalBeforeTheEndRunsNoCallbackAndFreezesThePicture) {
  // Removed while pulsing, while whirling, and after the whirl ended but
  // before the update that would call back.
  for (int updates : {3, 8, 9}) {
    SCOPED_TRACE(updates);
    auto flight = std::make_shared<ov::TakeObjectRenderable>(
        picture(40, 40), Point2<int>(100, 100), Point2<int>(500, 20), Dimensions2<int>(20, 20), 0);
    int calls = 0;
    flight->set_on_finished([&] { ++calls; });
    // Six updates of 0.15 s use up the pulses, so 3 stops amid them, 8 amid the whirl, and 9 at
    // its end with the callback still due.
    for (int i = 0; i < updates; ++i) flight->update(0.15f);
    flight->remove();
    const Quad frozen = quad_of(*flight);
    // Two seconds in small steps, more than the whole flight takes, so a flight that went on after
    // removal would show up as a call or a moved corner.
    for (int i = 0; i < 200; ++i) flight->update(0.01f);
    EXPECT_EQ(calls, 0);
    expect_quad_near(quad_of(*flight), frozen, "after removal");
  }
}

TEST(TakeObjectFlight, TheCallbackMayDropTheLastReference) {
  auto flight = std::make_shared<ov::TakeObjectRenderable>(
      picture(8, 8), Point2<int>(0, 0), Point2<int>(50, 50), Dimensions2<int>(4, 4), 0);
  // The weak pointer watches the object without keeping it alive. The plain pointer below is
  // needed because the shared one is emptied during the call.
  std::weak_ptr<ov::TakeObjectRenderable> watch = flight;
  int calls = 0;
  ov::TakeObjectRenderable* raw = flight.get();
  // The flight is captured by reference. A captured copy of the shared pointer would sit inside
  // the object it owns and keep it alive for as long as the callback is stored.
  flight->set_on_finished([&] {
    ++calls;
    flight.reset();  // the owner lets go of it, as a task list does
  });
  // The object can be destroyed inside its own update, so the watch is asked before each use of
  // the plain pointer. The limit of twenty ends the loop if the callback does not come.
  for (int i = 0; i < 20 && !watch.expired(); ++i) raw->update(0.5f);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(watch.expired());
}

TEST(TakeObjectFlight, APictureWithoutWidthOrHeightDoesNotPulseAndStillEnds) {
  struct Case {
    std::shared_ptr<Kovra::MemoryImage> image;
    const char* what;
  };
  for (const Case& c : {Case{picture(0, 40), "no width"}, Case{picture(40, 0), "no height"},
                        Case{nullptr, "no image"}}) {
    SCOPED_TRACE(c.what);
    const int w = c.image ? c.image->GetWidth() : 0;
    const int h = c.image ? c.image->GetHeight() : 0;
    const Quad rest = ov::TakeObjectRenderable::rest_quad({10, 10}, w, h);
    // One missing side is enough to stop the pulse: a picture of 0 by 40 still has a diagonal 40
    // long, but its corners must stay where they are.
    expect_quad_near(ov::TakeObjectRenderable::pulse_quad(rest), rest, "pulse");

    auto flight = std::make_shared<ov::TakeObjectRenderable>(
        c.image, Point2<int>(10, 10), Point2<int>(60, 70), Dimensions2<int>(20, 30), 0);
    int calls = 0;
    flight->set_on_finished([&] { ++calls; });
    // The first step would end enlarged for an ordinary picture; here it must end at rest.
    flight->update(0.15f);
    expect_quad_near(quad_of(*flight), rest, "first step");
    for (int i = 0; i < 20; ++i) flight->update(0.15f);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(flight->is_removed());
    // The whirl goes from a side of zero to a box of 20 by 30, so a scale found by dividing by the
    // picture's side would give infinity or no number.
    EXPECT_TRUE(finite_quad(quad_of(*flight)));
  }
}

TEST(TakeObjectFlight, RandomStartsBoxesAndStepsStayFiniteAndCallBackAtMostOnce) {
  // A fixed seed repeats a failure on the same build. Another compiler or library may draw other
  // values, since the distributions' results and the order in which call arguments are evaluated
  // are not fixed by the language.
  std::mt19937 random(49);
  const std::vector<float> odd_steps = {0.0f, -1.0f, kNaN, kInf, 1e30f, 1e-30f};
  for (int round = 0; round < 300; ++round) {
    std::uniform_int_distribution<int> coordinate(-100000, 100000);
    std::uniform_int_distribution<int> extent(0, 2000);
    auto flight = std::make_shared<ov::TakeObjectRenderable>(
        picture(extent(random) % 64, extent(random) % 64),
        Point2<int>(coordinate(random), coordinate(random)),
        Point2<int>(coordinate(random), coordinate(random)),
        Dimensions2<int>(extent(random), extent(random)), 0);
    int calls = 0;
    flight->set_on_finished([&] { ++calls; });
    std::uniform_real_distribution<float> step(0.0f, 0.3f);
    for (int i = 0; i < 200 && !flight->is_removed(); ++i) {
      // About one update in five takes an odd step, so these fall amid ordinary ones and hit the
      // flight in different phases.
      const float dt = random() % 5 == 0 ? odd_steps[random() % odd_steps.size()] : step(random);
      flight->update(dt);
      ASSERT_TRUE(finite_quad(quad_of(*flight))) << "round " << round << " update " << i;
    }
    // At most one, not exactly one, since the loop may use up its 200 updates before the flight
    // ends.
    EXPECT_LE(calls, 1);
  }
}

// ---- Straight flight -----------------------------------------------------------------

// Flies to wherever `to` says at each update, and counts the questions.
class MovingTargetFlight : public ov::FlyImageRenderable {
 public:
  MovingTargetFlight(std::shared_ptr<Kovra::MemoryImage> image, Point2<int> start, float duration)
      : FlyImageRenderable(std::move(image), start, duration) {}
  Point2<int> target_position() const override {
    ++asked;
    return to;
  }
  Dimensions2<int> target_size() const override {
    // A negative width is the mark for no size set, and the height is not looked at. In the random
    // test about half of the sizes drawn therefore fall back to the image's own.
    return size.width < 0 ? FlyImageRenderable::target_size() : size;
  }
  Point2<int> to;
  Dimensions2<int> size{-1, -1};
  // Mutable because target_position is const but has to count its calls.
  mutable int asked = 0;
};

TEST(StraightFlight, ADurationOfZeroOrLessOrNoNumberArrivesInTheFirstUpdate) {
  for (float duration : {0.0f, -2.0f, kNaN, kInf}) {
    SCOPED_TRACE(duration);
    ov::SimpleFlyImageRenderable flight(picture(10, 6), {5, 5}, {300, -40}, duration);
    int calls = 0;
    flight.set_on_finished([&] { ++calls; });
    flight.update(0.01f);
    // The straight flight calls back and is removed in the very update that arrives, unlike the
    // take flight, which waits for the next one.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(flight.is_removed());
    EXPECT_EQ(flight.position(), Point2<int>(300, -40));
    EXPECT_EQ(flight.scale(), 1.0f);
    EXPECT_EQ(flight.progress(), 1.0f);
    flight.update(0.01f);
    EXPECT_EQ(calls, 1);
  }
}

TEST(StraightFlight, PositionsRoundHalvesAwayFromZeroAndTheWidthGoesToTheTargetWidth) {
  MovingTargetFlight flight(picture(40, 20), {0, 0}, 1.0f);
  flight.to = {3, -3};
  flight.size = {80, 10};
  int calls = 0;
  flight.set_on_finished([&] { ++calls; });
  flight.update(0.5f);
  EXPECT_EQ(flight.position(), Point2<int>(2, -2));  // 1.5 and -1.5
  // Half way from 40 to 80 is 60, and 60 / 40 = 1.5. The target height of 10 would shrink the
  // picture of 20, so this also shows that the scale follows the width alone.
  EXPECT_FLOAT_EQ(flight.scale(), 1.5f);             // width 60 of 40
  EXPECT_EQ(calls, 0);
  flight.update(0.5f);
  EXPECT_EQ(flight.position(), Point2<int>(3, -3));
  EXPECT_FLOAT_EQ(flight.scale(), 2.0f);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(flight.is_removed());
}

TEST(StraightFlight, TheTargetIsAskedAnewAtEachUpdate) {
  MovingTargetFlight flight(picture(10, 10), {0, 0}, 1.0f);
  flight.to = {100, 0};
  flight.update(0.25f);
  EXPECT_EQ(flight.position(), Point2<int>(25, 0));
  flight.to = {100, 400};  // the target moved
  flight.update(0.25f);
  // Progress is now 0.5, measured from the first start (0, 0) to the new target, which gives (50,
  // 200). Going on from the last position (25, 0) would give another point.
  EXPECT_EQ(flight.position(), Point2<int>(50, 200));
  EXPECT_EQ(flight.asked, 2);
  EXPECT_EQ(flight.scale(), 1.0f);  // the image's own size by default
}

TEST(StraightFlight, APictureWithoutWidthKeepsScaleOne) {
  for (auto image : {picture(0, 10), std::shared_ptr<Kovra::MemoryImage>()}) {
    MovingTargetFlight flight(image, {0, 0}, 1.0f);
    flight.to = {10, 10};
    flight.size = {50, 50};
    flight.update(0.5f);
    // The scale is a width divided by the image's width, which is zero here or has no image behind
    // it, so it must stay at one while the position still moves.
    EXPECT_EQ(flight.scale(), 1.0f);
    EXPECT_EQ(flight.position(), Point2<int>(5, 5));
  }
  ov::SimpleFlyImageRenderable none(nullptr, {0, 0}, {1, 1}, 1.0f);
  EXPECT_EQ(none.target_size(), Dimensions2<int>(0, 0));
}

TEST(StraightFlight, RandomDurationsSizesPointsAndStepsStayFiniteAndCallBackAtMostOnce) {
  std::mt19937 random(4910);
  const std::vector<float> odd = {0.0f, -1.0f, kNaN, kInf, -kInf, 1e30f, 1e-30f};
  // Points over the whole int range can lie further apart than an int can hold: from the smallest
  // to the largest is 4294967295.
  std::uniform_int_distribution<int> any_int(std::numeric_limits<int>::min(),
                                             std::numeric_limits<int>::max());
  std::uniform_real_distribution<float> usual(0.0f, 2.0f);
  auto pick = [&] { return random() % 3 == 0 ? odd[random() % odd.size()] : usual(random); };
  for (int round = 0; round < 500; ++round) {
    MovingTargetFlight flight(picture(static_cast<int>(random() % 50), 3),
                              {any_int(random), any_int(random)}, pick());
    flight.size = {any_int(random), any_int(random)};
    int calls = 0;
    flight.set_on_finished([&] { ++calls; });
    for (int i = 0; i < 50 && !flight.is_removed(); ++i) {
      flight.to = {any_int(random), any_int(random)};
      flight.update(pick());
      ASSERT_TRUE(std::isfinite(flight.scale()));
      ASSERT_GE(flight.scale(), 0.0f);
      // These bounds also catch a progress that is no number, because every ordered comparison
      // with NaN is false.
      ASSERT_GE(flight.progress(), 0.0f);
      ASSERT_LE(flight.progress(), 1.0f);
    }
    EXPECT_LE(calls, 1);
    // Callback and removal must come together: a removed flight has called once, and one still
    // flying has not called.
    EXPECT_EQ(calls == 1, flight.is_removed());
  }
}

// ---- Particle trail ------------------------------------------------------------------

// Counts its updates and their times.
class CountingImage : public halvo::mobrin_game::ImageRenderable {
 public:
  using ImageRenderable::ImageRenderable;
  void update(float seconds) override {
    // The base update is not called, so the test sees only what the trail asks of its target.
    ++updates;
    last = seconds;
  }
  int updates = 0;
  // Starts below zero so that an update with a time of 0 can be told from no update at all.
  float last = -1.0f;
};

class TrailTest : public ::testing::Test, public skin_test::SkinEnvironment<Kovra::KovraAppBase> {
 protected:
  // Writes the description and, when asked, the star picture, then loads
  // the game's resources.
  void Prepare(const particles_test::ParticleDescription& description, bool with_image = true) {
    Write("data/psi/take_item.psi", particles_test::psi_bytes(description));
    if (with_image) {
      Write("data/gui/particles/sick_star_2.png", "");
      std::vector<uint32_t> pixels(16, 0xFFFFFF00u);
      // The pixels are declared before the image that borrows them, so they are destroyed after
      // it.
      const std::unique_ptr<ImageLib::Image> image = ImageLib::Image::Borrow(pixels.data(), 4, 4);
      ASSERT_TRUE(
          ImageLib::WritePNGImage(env.root() + "/data/gui/particles/sick_star_2.png", *image));
    }
    resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                    "gui", "sounds");
    // Both files are written before the scan and the load, so a test that leaves out the star
    // picture has resources without it.
    resources->scan();
    resources->load_all();
  }
  // Emitters that live `life` seconds with particles of the same life.
  static particles_test::ParticleDescription Short(float life) {
    auto d = particles_test::steady();
    d.lifetime = life;
    // Equal limits leave no random spread in the particles' life, so the time to drain can be
    // bounded.
    d.particle_life_min = d.particle_life_max = life;
    return d;
  }

  std::shared_ptr<halvo::mobrin_game::GameResources> resources;
};

TEST_F(TrailTest, ReadsItsFilesUpdatesTheTargetOnceAndTakesItsDepthFromTheLayerMode) {
  Prepare(Short(0.05f));
  struct Case {
    int32_t mode;
    int32_t depth;
  };
  // Mode 0 gives 4 and mode 1 gives 6, one below and one above the 5 the target is made with. The
  // other modes tried, a negative one among them, give 0.
  for (const Case& c : {Case{0, 4}, Case{1, 6}, Case{2, 0}, Case{-7, 0}}) {
    SCOPED_TRACE(c.mode);
    auto target = std::make_shared<CountingImage>(picture(20, 10), 5);
    target->set_position({100, 200});
    ov::TakeItemParticlesRenderable trail(resources, target, c.mode);
    EXPECT_FALSE(trail.is_removed());
    // Checked before the trail's first update, so this one update of the target, with a time of 0,
    // comes from the constructor.
    EXPECT_EQ(target->updates, 1);
    EXPECT_EQ(target->last, 0.0f);
    EXPECT_EQ(trail.description().emission_rate, 100);
    ASSERT_NE(trail.image(), nullptr);
    EXPECT_EQ(trail.image()->GetWidth(), 4);
    trail.update(0.01f);
    EXPECT_EQ(trail.deep_level(), c.depth);
    // One emitter, at the picture's centre (its position plus half its
    // unscaled size); the engine scatters a new particle by a pixel or two.
    ASSERT_EQ(trail.pool().emitter_count(), 1);
    const auto& emitter = *trail.pool().emitter(0);
    ASSERT_GT(emitter.particle_count(), 0);
    EXPECT_NEAR(emitter.particle(0).x, 110.0f, 3.0f);
    EXPECT_NEAR(emitter.particle(0).y, 205.0f, 3.0f);
  }
}

TEST_F(TrailTest, WithoutItsImageTheTrailIsRemovedAtOnce) {
  Prepare(Short(0.05f), false);
  auto target = std::make_shared<CountingImage>(picture(20, 10), 5);
  ov::TakeItemParticlesRenderable trail(resources, target, 0);
  EXPECT_TRUE(trail.is_removed());
  ov::TakeItemParticlesRenderable no_resources(nullptr, target, 0);
  EXPECT_TRUE(no_resources.is_removed());
  // Updating a removed trail must add no emitter.
  trail.update(0.01f);
  EXPECT_EQ(trail.pool().emitter_count(), 0);
}

TEST_F(TrailTest, StopsEmittingWhenItsTargetGoesAndDrains) {
  Prepare(Short(0.05f));
  // The target removed, or dropped altogether.
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop);
    auto target = std::make_shared<CountingImage>(picture(20, 10), 5);
    ov::TakeItemParticlesRenderable trail(resources, target, 0);
    for (int i = 0; i < 3; ++i) trail.update(0.01f);
    EXPECT_TRUE(trail.emitting());
    const int before = trail.pool().emitter_count();
    EXPECT_GT(before, 0);
    // Dropping the target works only if the trail holds no owning reference to it; otherwise it
    // would live on and the trail would keep emitting.
    if (drop)
      target.reset();
    else
      target->remove();
    trail.update(0.01f);
    EXPECT_FALSE(trail.emitting());
    EXPECT_LE(trail.pool().emitter_count(), before);
    EXPECT_FALSE(trail.is_removed()) << "the last particles are still out";
    int updates = 0;
    int previous = trail.pool().emitter_count();
    // The limit makes a trail that does not drain fail instead of looping forever.
    while (!trail.is_removed() && updates < 1000) {
      trail.update(0.01f);
      EXPECT_LE(trail.pool().emitter_count(), previous);
      previous = trail.pool().emitter_count();
      ++updates;
    }
    EXPECT_TRUE(trail.is_removed());
    EXPECT_EQ(trail.pool().emitter_count(), 0);
    // Emitters and particles live 0.05 s each, about ten updates of 0.01 s together, so a hundred
    // leaves ample room.
    EXPECT_LT(updates, 100);
  }
}

TEST_F(TrailTest, NeverHoldsMoreThanAHundredEmitters) {
  Prepare(Short(-1.0f));  // emitters that never end
  auto target = std::make_shared<CountingImage>(picture(20, 10), 5);
  ov::TakeItemParticlesRenderable trail(resources, target, 1);
  // Each update adds an emitter and none ends, so the count reaches 100 and the later updates must
  // add no more.
  for (int i = 0; i < 150; ++i) {
    trail.update(0.01f);
    ASSERT_LE(trail.pool().emitter_count(), 100);
  }
  EXPECT_EQ(trail.pool().emitter_count(), 100);
}

}  // namespace
