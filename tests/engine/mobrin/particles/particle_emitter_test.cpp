// The particle emitter: its random generator and where its seed comes from,
// emission (rate, residue, the 500 cap, lifetimes), the simulation step,
// movement, times that are ignored, and drawing into memory images (centred
// and rotated images of any shape, tint, additive and alpha blending, the
// 3D path's scaling).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/MersenneTwister.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/particles/ParticleEmitter.h"
#include "particles_test_support.h"

namespace {

using halvo::mobrin::ParticleBounds;
using halvo::mobrin::ParticleDescription;
using halvo::mobrin::ParticleEmitter;
using halvo::mobrin::ParticleVector;
using halvo::mobrin::random_float;
using halvo::mobrin::random_int;
using halvo::mobrin::random_seed;
using particles_test::changed_box;
using particles_test::pixel;
using particles_test::solid_image;
using particles_test::steady;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265f;

// The generator's formula, worked independently: the next seed, and the
// float its top 16 bits give for [a, b].
struct Lcg {
  uint32_t seed;
  uint32_t next() { return seed = static_cast<uint32_t>(uint64_t{seed} * 214013u + 2531011u); }
  float next_float(float a, float b) {
    return static_cast<float>(a + (next() >> 16) / 65535.0 * (double{b} - a));
  }
};

// ---- The random generator ----------------------------------------------------

TEST(ParticleRandom, SeedOneGivesTheKnownFirstDraw) {
  random_seed(1);
  EXPECT_EQ(random_float(0.0f, 1.0f), 0.000625619898f);
}

TEST(ParticleRandom, DrawsFollowTheLinearCongruentialSequence) {
  random_seed(12345);
  Lcg lcg{12345};
  const float ranges[][2] = {{0, 1}, {-2, 2}, {5, 5}, {3, -3}, {0.25f, 100.0f}, {-1e6f, 1e6f}};
  for (int round = 0; round < 50; ++round) {
    for (const auto& r : ranges) {
      const float got = random_float(r[0], r[1]);
      EXPECT_FLOAT_EQ(got, lcg.next_float(r[0], r[1]));
      EXPECT_GE(got, std::min(r[0], r[1]));
      EXPECT_LE(got, std::max(r[0], r[1]));
    }
  }
  // The top draw, (seed >> 16) = 65535, gives b itself and never more:
  // start from the seed that leads to 0xFFFF0000.
  uint32_t inverse = 214013u;  // 214013^-1 mod 2^32 by Newton's iteration
  for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
  const uint32_t before_top = (0xFFFF0000u - 2531011u) * inverse;
  for (const auto& r : ranges) {
    random_seed(before_top);
    EXPECT_EQ(random_float(r[0], r[1]), r[1]);
  }
}

TEST(ParticleRandom, IntegersFollowTheSameSequence) {
  random_seed(99);
  Lcg lcg{99};
  struct Case {
    int a, b;
  };
  for (const Case c : {Case{0, 9}, Case{-5, 5}, Case{7, 7}, Case{100, 1000}}) {
    const uint32_t s = lcg.next();
    const uint32_t span = static_cast<uint32_t>(c.b - c.a + 1);
    EXPECT_EQ(random_int(c.a, c.b), static_cast<int>(c.a + ((s >> 15) ^ s) % span));
  }
  // The whole int range has no modulus to take (it would divide by 0).
  const uint32_t s = lcg.next();
  EXPECT_EQ(
      random_int(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
      static_cast<int>(static_cast<uint32_t>(std::numeric_limits<int>::min()) + ((s >> 15) ^ s)));
}

TEST(ParticleRandom, SeedZeroAndTheFirstEmitterTakeTheFrameworksGenerator) {
  Kovra::GlobalMersenneTwister().Seed(77);
  random_seed(0);
  Lcg from_framework{Kovra::MersenneTwister(77).Next()};
  EXPECT_FLOAT_EQ(random_float(0.0f, 1.0f), from_framework.next_float(0.0f, 1.0f));

  // Nothing seeded yet: the first emitter seeds from the framework (so a
  // played-back demo, which seeds the framework, repeats the effects)...
  halvo::mobrin::detail::forget_random_seed_for_tests();
  Kovra::GlobalMersenneTwister().Seed(4242);
  ParticleEmitter first(steady(), Kovra::SharedImageHandle(), 0.0f);
  Lcg expected{Kovra::MersenneTwister(4242).Next()};
  EXPECT_FLOAT_EQ(random_float(0.0f, 1.0f), expected.next_float(0.0f, 1.0f));
  // ...and later ones do not reseed.
  ParticleEmitter second(steady(), Kovra::SharedImageHandle(), 0.0f);
  EXPECT_FLOAT_EQ(random_float(0.0f, 1.0f), expected.next_float(0.0f, 1.0f));

  // A seed set before the first emitter is kept.
  halvo::mobrin::detail::forget_random_seed_for_tests();
  random_seed(5);
  ParticleEmitter third(steady(), Kovra::SharedImageHandle(), 0.0f);
  EXPECT_FLOAT_EQ(random_float(0.0f, 1.0f), Lcg{5}.next_float(0.0f, 1.0f));
}

// ---- Vectors and boxes ---------------------------------------------------------

TEST(ParticleVector, FastNormalisationIsCloseAndKeepsZero) {
  const ParticleVector cases[] = {{3, 4}, {-1, 0}, {0.001f, 0.002f}, {1e4f, -2e4f}};
  for (const ParticleVector v : cases) {
    const ParticleVector n = v.normalized();
    EXPECT_NEAR(std::sqrt(n.dot(n)), 1.0f, 2e-3f);
    EXPECT_NEAR(n.angle(), v.angle(), 1e-5f);
  }
  const ParticleVector zero = ParticleVector{0, 0}.normalized();
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_NEAR((ParticleVector{1, 0}.angle(ParticleVector{0, 5})), kPi / 2, 1e-3f);
  const ParticleVector turned = ParticleVector{1, 0}.rotated(kPi / 2);
  EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
  EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
}

TEST(ParticleBounds, ExtendContainAndIntersect) {
  ParticleBounds box;
  EXPECT_TRUE(box.empty);
  box.extend(5, 5);
  EXPECT_FALSE(box.empty);
  EXPECT_EQ(box.min_x, 5.0f);
  EXPECT_EQ(box.max_y, 5.0f);
  box.extend(1, 9);
  EXPECT_EQ(box.min_x, 1.0f);
  EXPECT_EQ(box.max_x, 5.0f);
  EXPECT_EQ(box.min_y, 5.0f);
  EXPECT_EQ(box.max_y, 9.0f);
  EXPECT_TRUE(box.contains(1, 5));   // minimum inside
  EXPECT_FALSE(box.contains(5, 6));  // maximum outside
  ParticleBounds other;
  other.extend(4, 8);
  other.extend(10, 12);
  EXPECT_TRUE(box.intersects(other));
  ParticleBounds far;
  far.extend(6, 5);
  far.extend(8, 9);
  EXPECT_FALSE(box.intersects(far));  // touching edges only
  box.clear();
  EXPECT_TRUE(box.empty);
}

// ---- Emission and the step ---------------------------------------------------

class EmitterTest : public ::testing::Test {
 protected:
  void SetUp() override { random_seed(1); }

  static std::unique_ptr<ParticleEmitter> started(const ParticleDescription& d, float fps = 0.0f,
                                                  float x = 50.0f, float y = 50.0f) {
    auto e = std::make_unique<ParticleEmitter>(d, Kovra::SharedImageHandle(), fps);
    e->start_at(x, y);
    return e;
  }
};

TEST_F(EmitterTest, RateFiftyGivesAParticleEverySecondStep) {
  for (float fps : {0.0f, 100.0f}) {
    SCOPED_TRACE(fps);
    auto e = started(steady(50), fps);
    std::vector<int> counts;
    for (int i = 0; i < 8; ++i) {
      e->update(0.01f);
      counts.push_back(e->particle_count());
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 4}));
  }
}

TEST_F(EmitterTest, AtMostFiveHundredParticlesLive) {
  const struct {
    int rate;
    float dt;
  } cases[] = {{100000, 0.01f},
               {60000, 0.01f},
               // rate x dt far past the int range: the count is clamped
               {std::numeric_limits<int32_t>::max(), 10.0f},
               {std::numeric_limits<int32_t>::max(), 3e38f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    auto e = started(steady(c.rate));
    e->update(c.dt);
    EXPECT_EQ(e->particle_count(), ParticleEmitter::kMaxParticles);
    e->update(0.01f);
    EXPECT_EQ(e->particle_count(), ParticleEmitter::kMaxParticles);
  }
}

TEST_F(EmitterTest, NegativeRatesEmitNothing) {
  auto e = started(steady(-1000));
  for (int i = 0; i < 20; ++i) e->update(0.01f);
  EXPECT_EQ(e->particle_count(), 0);
}

TEST_F(EmitterTest, EndlessAndFiniteEmitters) {
  ParticleDescription endless = steady();
  auto forever = started(endless);
  for (int i = 0; i < 1000; ++i) forever->update(0.01f);
  EXPECT_EQ(forever->age(), ParticleEmitter::kEndless);
  EXPECT_EQ(forever->particle_count(), ParticleEmitter::kMaxParticles);

  ParticleDescription finite = steady();
  finite.lifetime = 0.045f;
  auto e = started(finite);
  std::vector<int> counts;
  for (int i = 0; i < 7; ++i) {
    e->update(0.01f);
    counts.push_back(e->particle_count());
  }
  // The fifth step takes the age to 0.05 >= 0.045: no emission from then
  // on, and the particles already out live on.
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 4, 4, 4}));
  EXPECT_EQ(e->age(), ParticleEmitter::kStopped);
  EXPECT_FALSE(e->is_spent());
  e->halt(true);
  EXPECT_TRUE(e->is_spent());
}

TEST_F(EmitterTest, ParticlesDieOnTheirStepAndTheMovedOneIsSteppedToo) {
  ParticleDescription d = steady(300);  // three a step
  d.particle_life_min = d.particle_life_max = 0.015f;
  auto e = started(d);
  e->update(0.01f);
  EXPECT_EQ(e->particle_count(), 3);
  e->update(0.01f);
  EXPECT_EQ(e->particle_count(), 6);
  // The first three reach 0.02 and die; the ones moved into their slots
  // from the end are aged in the same step.
  e->update(0.01f);
  EXPECT_EQ(e->particle_count(), 6);
  e->update(0.01f);
  EXPECT_EQ(e->particle_count(), 6);
  for (int i = 0; i < e->particle_count(); ++i) EXPECT_LE(e->particle(i).age, 0.0100001f);
}

TEST_F(EmitterTest, DirectionZeroIsUpAndGrowsClockwise) {
  const struct {
    float direction;
    float vx, vy;
  } cases[] = {{0.0f, 0, -2}, {kPi / 2, 2, 0}, {kPi, 0, 2}, {-kPi / 2, -2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    ParticleDescription d = steady();
    d.direction = c.direction;
    d.speed_min = d.speed_max = 2.0f;
    auto e = started(d);
    e->update(0.01f);
    ASSERT_EQ(e->particle_count(), 1);
    EXPECT_NEAR(e->particle(0).vx, c.vx, 1e-5f);
    EXPECT_NEAR(e->particle(0).vy, c.vy, 1e-5f);
  }
}

TEST_F(EmitterTest, RelativeDirectionFollowsTheMovement) {
  ParticleDescription d = steady();
  d.relative = 1;
  d.speed_min = d.speed_max = 1.0f;
  auto e = started(d, 0.0f, 0.0f, 0.0f);
  e->set_position(10.0f, 0.0f, false);  // moving right
  e->update(0.01f);
  ASSERT_EQ(e->particle_count(), 1);
  // Direction 0 relative to the movement trails behind it.
  EXPECT_NEAR(e->particle(0).vx, -1.0f, 1e-5f);
  EXPECT_NEAR(e->particle(0).vy, 0.0f, 1e-5f);
}

TEST_F(EmitterTest, StartAtAndMovesSpreadParticlesAlongTheWay) {
  auto e = started(steady(10000), 0.0f, 0.0f, 0.0f);
  e->update(0.01f);
  // Restarted elsewhere: no particles along the way from the old place.
  e->halt(true);
  e->start_at(100.0f, 100.0f);
  e->update(0.01f);
  ASSERT_EQ(e->particle_count(), 100);
  for (int i = 0; i < e->particle_count(); ++i) {
    EXPECT_NEAR(e->particle(i).x, 100.0f, 2.0f);
    EXPECT_NEAR(e->particle(i).y, 100.0f, 2.0f);
  }
  // Moved without carrying: the next step's particles spread along the
  // segment just travelled.
  e->set_position(200.0f, 100.0f, false);
  e->update(0.01f);
  float low = 1e9f, high = -1e9f;
  for (int i = 100; i < e->particle_count(); ++i) {
    low = std::min(low, e->particle(i).x);
    high = std::max(high, e->particle(i).x);
    EXPECT_GE(e->particle(i).x, 98.0f);
    EXPECT_LE(e->particle(i).x, 202.0f);
  }
  EXPECT_LT(low, 120.0f);
  EXPECT_GT(high, 180.0f);
  // Carried: every particle moves along.
  const float before = e->particle(0).x;
  e->set_position(250.0f, 100.0f, true);
  EXPECT_FLOAT_EQ(e->particle(0).x, before + 50.0f);
  // and the next step does not spread (previous moved too).
  const int count = e->particle_count();
  e->update(0.01f);
  for (int i = count; i < e->particle_count(); ++i) EXPECT_NEAR(e->particle(i).x, 250.0f, 2.0f);
}

TEST_F(EmitterTest, TrackedBoundsHoldEveryParticle) {
  ParticleDescription d = steady(1000);
  d.spread = 2 * kPi;
  d.speed_min = 0.5f;
  d.speed_max = 3.0f;
  auto e = started(d);
  e->set_track_bounds(true);
  for (int i = 0; i < 10; ++i) e->update(0.01f);
  const ParticleBounds& box = e->bounds();
  ASSERT_FALSE(box.empty);
  float min_x = 1e9f, max_x = -1e9f;
  for (int i = 0; i < e->particle_count(); ++i) {
    min_x = std::min(min_x, e->particle(i).x);
    max_x = std::max(max_x, e->particle(i).x);
  }
  EXPECT_EQ(box.min_x, min_x);
  EXPECT_EQ(box.max_x, max_x);
  e->halt(true);
  EXPECT_TRUE(e->bounds().empty);
}

TEST_F(EmitterTest, NegativeAndNonFiniteTimesAreIgnored) {
  for (float fps : {0.0f, 100.0f}) {
    SCOPED_TRACE(fps);
    ParticleDescription d = steady();
    d.lifetime = 10.0f;
    auto e = started(d, fps);
    e->update(0.01f);
    ASSERT_EQ(e->particle_count(), 1);
    const float age = e->age();
    for (float bad : {kNaN, -kInf, kInf, -0.01f}) {
      e->update(bad);
      e->step(bad);
    }
    EXPECT_EQ(e->age(), age);
    EXPECT_EQ(e->particle_count(), 1);
    EXPECT_FALSE(std::isnan(e->particle(0).x));
    // Time still runs afterwards.
    e->update(0.01f);
    EXPECT_EQ(e->particle_count(), 2);
  }
}

TEST_F(EmitterTest, FixedStepsRunOneAtATimeAndDropTheSurplus) {
  auto e = started(steady(), 100.0f);
  e->update(0.035f);  // one step; the surplus whole steps are dropped
  EXPECT_EQ(e->particle_count(), 1);
  e->update(0.004f);  // 0.009 kept: no step
  EXPECT_EQ(e->particle_count(), 1);
  e->update(0.002f);
  EXPECT_EQ(e->particle_count(), 2);
  // A very long pause is one step too, and does not stall what follows.
  e->update(1e30f);
  EXPECT_EQ(e->particle_count(), 3);
  e->update(0.01f);
  EXPECT_EQ(e->particle_count(), 4);
}

TEST_F(EmitterTest, FpsThatIsNotPositiveIsUnstepped) {
  for (float fps : {-100.0f, kNaN, -kInf}) {
    auto e = started(steady(), fps);
    e->update(0.02f);  // one step of 0.02 s: two particles
    EXPECT_EQ(e->particle_count(), 2);
  }
}

TEST_F(EmitterTest, CopiesCarryTheWholeState) {
  ParticleDescription d = steady(1000);
  d.spread = 2 * kPi;
  d.speed_min = d.speed_max = 1.0f;
  auto e = started(d);
  for (int i = 0; i < 5; ++i) e->update(0.01f);
  ParticleEmitter copy(*e);
  ASSERT_EQ(copy.particle_count(), e->particle_count());
  random_seed(3);
  e->update(0.01f);
  random_seed(3);
  copy.update(0.01f);
  ASSERT_EQ(copy.particle_count(), e->particle_count());
  for (int i = 0; i < e->particle_count(); ++i) {
    EXPECT_EQ(copy.particle(i).x, e->particle(i).x);
    EXPECT_EQ(copy.particle(i).y, e->particle(i).y);
  }
}

// ---- Drawing ---------------------------------------------------------------------

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kGrey = 0xFF404040u;

// The rotated blit samples 2 x 2 neighbourhoods, so a drawn box may lose
// a pixel at its edges; its centre stays where the image was placed.
void expect_centred(const Kovra::Rect& box, const ParticleEmitter::Particle& p, int w, int h) {
  ASSERT_GT(box.width, 0);
  const float placed_x = static_cast<int>(p.x - w * 0.5f) + w * 0.5f;
  const float placed_y = static_cast<int>(p.y - h * 0.5f) + h * 0.5f;
  EXPECT_NEAR(box.x + box.width / 2.0f, placed_x, 1.0f);
  EXPECT_NEAR(box.y + box.height / 2.0f, placed_y, 1.0f);
}

class EmitterDrawTest : public EmitterTest {
 protected:
  // An emitter with one still particle near (cx, cy), drawing `image`.
  std::unique_ptr<ParticleEmitter> one_particle(Kovra::MemoryImage* image,
                                                const ParticleDescription& d, float cx = 20.0f,
                                                float cy = 20.0f) {
    handle_ = image;
    auto e = std::make_unique<ParticleEmitter>(d, handle_, 0.0f);
    e->set_additive(!d.normal_blending());
    e->start_at(cx, cy);
    e->update(0.01f);
    e->halt(false);
    return e;
  }
  // One particle's description: still, opaque red, normal blending.
  static ParticleDescription red() {
    ParticleDescription d = steady();
    d.lifetime = 0.015f;
    return d;
  }

  Kovra::SharedImageHandle handle_;
};

TEST_F(EmitterDrawTest, ImagesOfAnyShapeAreCentredOnTheParticle) {
  const struct { int w, h; } shapes[] = {{16, 4}, {4, 16}, {10, 10}, {11, 5}};
  for (const auto& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    auto image = solid_image(s.w, s.h, 0xFFFFFFFFu);
    auto e = one_particle(image.get(), red());
    auto screen = solid_image(40, 40, kBlack);
    Kovra::Graphics g(screen.get());
    e->draw(g);
    const Kovra::Rect box = changed_box(*screen, kBlack);
    EXPECT_NEAR(box.width, s.w - 1, 1);
    EXPECT_NEAR(box.height, s.h - 1, 1);
    expect_centred(box, e->particle(0), s.w, s.h);
  }
}

TEST_F(EmitterDrawTest, RotationTurnsAboutTheImageCentre) {
  auto image = solid_image(16, 4, 0xFFFFFFFFu);
  ParticleDescription d = red();
  // After two steps the particle's age is 0.01 s: a quarter turn.
  d.spin_start = d.spin_end = (kPi / 2) / 0.01f;
  auto e = one_particle(image.get(), d);
  e->update(0.01f);
  auto screen = solid_image(40, 40, kBlack);
  Kovra::Graphics g(screen.get());
  e->draw(g);
  const Kovra::Rect box = changed_box(*screen, kBlack);
  EXPECT_NEAR(box.width, 3, 1);
  EXPECT_NEAR(box.height, 15, 1);
  expect_centred(box, e->particle(0), 16, 4);
}

TEST_F(EmitterDrawTest, BlendBitChoosesAdditiveOrAlphaAndTheContextIsRestored) {
  auto image = solid_image(4, 4, 0xFFFFFFFFu);
  const struct {
    int32_t blend;
    int context_mode;
    int green_and_blue;  // red over grey: 0 when blended, the grey's 0x40 when added
  } cases[] = {
      {ParticleDescription::kNormalBlendBit, 0, 0},
      {ParticleDescription::kNormalBlendBit, 1, 0},  // normal even in an additive context
      {0, 0, 0x40},
      {0x7FFDFFFF, 0, 0x40},  // every bit but 17: additive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blend);
    ParticleDescription d = red();
    d.blend = c.blend;
    auto e = one_particle(image.get(), d);
    auto screen = solid_image(40, 40, kGrey);
    Kovra::Graphics g(screen.get());
    g.SetDrawMode(c.context_mode);
    g.SetColor(Kovra::Color(1, 2, 3, 4));
    e->draw(g);
    const ParticleEmitter::Particle& p = e->particle(0);
    const Kovra::Color drawn(pixel(*screen, static_cast<int>(p.x), static_cast<int>(p.y)));
    EXPECT_GE(drawn.red, 250);
    EXPECT_NEAR(drawn.green, c.green_and_blue, 1);
    EXPECT_NEAR(drawn.blue, c.green_and_blue, 1);
    EXPECT_EQ(g.GetDrawMode(), c.context_mode);
    EXPECT_EQ(g.GetColor(), Kovra::Color(1, 2, 3, 4));
    EXPECT_FALSE(g.GetColorizeImages());
  }
}

TEST_F(EmitterDrawTest, ColoursOutOfRangeAreClampedBeforeTinting) {
  auto image = solid_image(4, 4, 0xFFFFFFFFu);
  ParticleDescription d = red();
  d.color_start.set(2.0f, -1.0f, 0.5f, 1.5f);
  d.color_end = d.color_start;
  auto e = one_particle(image.get(), d);
  auto screen = solid_image(40, 40, kBlack);
  Kovra::Graphics g(screen.get());
  e->draw(g);
  const ParticleEmitter::Particle& p = e->particle(0);
  const Kovra::Color drawn(pixel(*screen, static_cast<int>(p.x), static_cast<int>(p.y)));
  // Unclamped, red 510 would have spilled into the alpha byte and green -255
  // into red.
  EXPECT_GE(drawn.red, 250);
  EXPECT_EQ(drawn.green, 0);
  EXPECT_NEAR(drawn.blue, 127, 2);
}

TEST_F(EmitterDrawTest, OffsetMovesTheDrawing) {
  auto image = solid_image(4, 4, 0xFFFFFFFFu);
  auto e = one_particle(image.get(), red());
  auto plain = solid_image(60, 60, kBlack);
  Kovra::Graphics g1(plain.get());
  e->draw(g1);
  e->set_offset(10.0f, 5.0f);
  auto moved = solid_image(60, 60, kBlack);
  Kovra::Graphics g2(moved.get());
  e->draw(g2);
  const Kovra::Rect a = changed_box(*plain, kBlack), b = changed_box(*moved, kBlack);
  EXPECT_EQ(b.x, a.x + 10);
  EXPECT_EQ(b.y, a.y + 5);
}

TEST_F(EmitterDrawTest, SizeScalesOnlyThroughThe3DDevice) {
  auto image = solid_image(6, 6, 0xFFFFFFFFu);
  ParticleDescription d = red();
  d.size_start = d.size_end = 2.0f;
  auto e = one_particle(image.get(), d);
  for (bool three_d : {false, true}) {
    SCOPED_TRACE(three_d);
    auto screen = solid_image(40, 40, kBlack);
    {
      particles_test::ScopedImageHost host(three_d);
      Kovra::Graphics g(screen.get());
      e->draw(g);
    }
    const Kovra::Rect box = changed_box(*screen, kBlack);
    const int side = three_d ? 12 : 6;
    EXPECT_NEAR(box.width, side - 1, 1);
    EXPECT_NEAR(box.height, side - 1, 1);
    const ParticleEmitter::Particle& p = e->particle(0);
    if (three_d) {
      // The device places the image's centre on the particle itself.
      EXPECT_NEAR(box.x + box.width / 2.0f, p.x, 1.0f);
      EXPECT_NEAR(box.y + box.height / 2.0f, p.y, 1.0f);
    } else {
      expect_centred(box, p, 6, 6);
    }
  }
}

TEST_F(EmitterDrawTest, WithoutAnImageNothingIsDrawn) {
  auto e = std::make_unique<ParticleEmitter>(red(), Kovra::SharedImageHandle(), 0.0f);
  e->start_at(20, 20);
  e->update(0.01f);
  auto screen = solid_image(40, 40, kBlack);
  Kovra::Graphics g(screen.get());
  e->draw(g);
  EXPECT_EQ(changed_box(*screen, kBlack).width, 0);
}

TEST_F(EmitterDrawTest, ParticlesFarAwayOrNotANumberAreSkipped) {
  auto image = solid_image(4, 4, 0xFFFFFFFFu);
  const struct { float speed, spin; } cases[] = {{3e38f, 0.0f}, {0.0f, kInf}, {0.0f, kNaN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " " << c.spin);
    ParticleDescription d = red();
    d.speed_min = d.speed_max = c.speed;
    d.spin_start = d.spin_end = c.spin;
    auto e = one_particle(image.get(), d);
    e->update(0.01f);
    for (bool three_d : {false, true}) {
      auto screen = solid_image(40, 40, kBlack);
      particles_test::ScopedImageHost host(three_d);
      Kovra::Graphics g(screen.get());
      e->draw(g);
      EXPECT_EQ(changed_box(*screen, kBlack).width, 0);
    }
  }
}

}  // namespace
