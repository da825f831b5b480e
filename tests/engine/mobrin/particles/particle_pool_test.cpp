// The particle pool: fixed 0.01 s steps out of any frame time, the 100
// emitter cap, spent emitters deleted in the step their last particle dies
// (the last one moving into the freed slot), pointers that outlive their
// emitters, clear, offsets, and the same frames from the same seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/particles/ParticleEmitterPool.h"
#include "particles_test_support.h"

namespace {

using halvo::mobrin::ParticleDescription;
using halvo::mobrin::ParticleEmitter;
using halvo::mobrin::ParticleEmitterPool;
using halvo::mobrin::random_seed;
using particles_test::changed_box;
using particles_test::solid_image;
using particles_test::steady;

// Drives a ParticleEmitterPool through add, update, remove, clear and draw, and reads the results
// back from particle counts, slot order and drawn pixels. The random generator is shared state of
// the program, so it is seeded before a test runs, and frames() seeds it again for its own scene.
// Tests hold raw emitter pointers while the pool owns the emitters: a pointer may be read only
// until an update or removal may have deleted its emitter, and after that it is good only for
// contains() and remove_emitter(). Images are declared before the pools that draw them, so they
// are destroyed after them.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { random_seed(1); }
  Kovra::SharedImageHandle no_image_;
};

TEST_F(PoolTest, FrameTimesBecomeFixedSteps) {
  struct Case {
    const char* name;
    std::vector<float> updates;
    std::vector<int> steps_after_each;  // cumulative
  };
  // Time left below one step is carried on: 0.035 leaves 0.005, and the next 0.005 completes a
  // fourth step. In the 2.5 case the 1.5 s beyond the first 100 steps must be dropped, or the
  // second update would run many steps instead of none. The bad times must not spoil the carried
  // time either: after NaN, -1 and infinity, 0.035 still gives exactly 3.
  const Case cases[] = {
      {"0.035 runs 3 and keeps 0.005", {0.035f, 0.005f}, {3, 4}},
      {"2.5 runs 100 and loses the rest", {2.5f, 0.005f, 0.005f}, {100, 100, 101}},
      {"exactly one second", {1.0f}, {100}},
      {"three times 0.004", {0.004f, 0.004f, 0.004f}, {0, 0, 1}},
      {"bad times change nothing",
       {std::numeric_limits<float>::quiet_NaN(), -1.0f, std::numeric_limits<float>::infinity(),
        0.035f},
       {0, 0, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh pool for each case, since time carried over from the case before would shift the
    // counts.
    ParticleEmitterPool pool(0.0f);
    // One particle a step counts the steps.
    ParticleEmitter* e = pool.add_emitter(no_image_, steady(100), 0.0f, 0.0f);
    ASSERT_NE(e, nullptr);
    std::vector<int> steps;
    for (float seconds : c.updates) {
      pool.update(seconds);
      // Particles of steady() live 100 s, so none dies here and the count stays equal to all steps
      // so far.
      steps.push_back(e->particle_count());
    }
    EXPECT_EQ(steps, c.steps_after_each);
  }
}

TEST_F(PoolTest, NewEmittersAreStartedWithTheBlendAndOffset) {
  ParticleEmitterPool pool(0.0f);
  // Set before the emitters are added, to show that it does not enter particle coordinates: with
  // it the first particle would lie near (13, 24), outside the tolerance of 2 around (10, 20).
  pool.set_offset(3.0f, 4.0f);
  ParticleDescription additive = steady();
  additive.blend = 0;
  ParticleDescription normal = steady();
  // The extra low bits must not change the choice of blending, yet must survive in the stored
  // description.
  normal.blend = ParticleDescription::kNormalBlendBit | 0x5;
  ParticleEmitter* a = pool.add_emitter(no_image_, additive, 10.0f, 20.0f);
  ParticleEmitter* n = pool.add_emitter(no_image_, normal, 10.0f, 20.0f);
  EXPECT_TRUE(a->additive());
  EXPECT_FALSE(n->additive());
  // The blend word stays in the description; the image is held apart.
  EXPECT_EQ(n->description().blend, normal.blend);
  EXPECT_EQ(a->age(), ParticleEmitter::kEndless);
  pool.update(0.01f);
  ASSERT_EQ(a->particle_count(), 1);
  EXPECT_NEAR(a->particle(0).x, 10.0f, 2.0f);
  EXPECT_NEAR(a->particle(0).y, 20.0f, 2.0f);
}

TEST_F(PoolTest, TheHundredAndFirstEmitterIsRefused) {
  ParticleEmitterPool pool(0.0f);
  std::vector<ParticleEmitter*> added;
  for (int i = 0; i < ParticleEmitterPool::kMaxEmitters; ++i) {
    added.push_back(pool.add_emitter(no_image_, steady(), 0.0f, 0.0f));
    ASSERT_NE(added.back(), nullptr);
  }
  EXPECT_EQ(pool.add_emitter(no_image_, steady(), 0.0f, 0.0f), nullptr);
  EXPECT_EQ(pool.emitter_count(), ParticleEmitterPool::kMaxEmitters);
  // The refused emitter displaced nothing: the slots still hold the emitters in the order they
  // were added.
  for (int i = 0; i < pool.emitter_count(); ++i) EXPECT_EQ(pool.emitter(i), added[i]);
}

TEST_F(PoolTest, SpentEmitterGivesItsSlotToTheLastOneWhichIsSteppedAtOnce) {
  ParticleEmitterPool pool(0.0f);
  ParticleDescription brief = steady(0);
  brief.lifetime = 0.01f;  // stops in the first step, never emits: spent
  ParticleEmitter* first = pool.add_emitter(no_image_, brief, 0.0f, 0.0f);
  ParticleEmitter* second = pool.add_emitter(no_image_, steady(), 0.0f, 0.0f);
  ParticleEmitter* third = pool.add_emitter(no_image_, steady(), 0.0f, 0.0f);
  pool.update(0.01f);
  ASSERT_EQ(pool.emitter_count(), 2);
  EXPECT_FALSE(pool.contains(first));
  // The third emitter moves from slot 2 into slot 0 in the middle of the pass. The pool has to
  // step slot 0 again before going on, or the third would end the update with 0 particles; the
  // second must still be stepped only once.
  EXPECT_EQ(pool.emitter(0), third);
  EXPECT_EQ(pool.emitter(1), second);
  EXPECT_EQ(third->particle_count(), 1);
  EXPECT_EQ(second->particle_count(), 1);
}

TEST_F(PoolTest, FiniteEmitterGoesWithItsLastParticle) {
  ParticleEmitterPool pool(0.0f);
  ParticleDescription d = steady();
  d.lifetime = 0.015f;  // one particle, in the first step
  // Equal limits leave no random choice of life, so the step in which the particle dies is fixed.
  d.particle_life_min = d.particle_life_max = 0.025f;
  ParticleEmitter* e = pool.add_emitter(no_image_, d, 0.0f, 0.0f);
  std::vector<bool> busy;
  for (int i = 0; i < 5; ++i) {
    pool.update(0.01f);
    busy.push_back(pool.is_busy());
  }
  // The particle reaches 0.03 >= 0.025 in the fourth step.
  EXPECT_EQ(busy, (std::vector<bool>{true, true, true, false, false}));
  EXPECT_FALSE(pool.contains(e));

  // An endless emitter is never spent.
  ParticleDescription endless = steady(0);
  // With rate 0 it holds no particles through 100 steps and still stays: having no particles is
  // not enough to be spent while the lifetime is endless.
  pool.add_emitter(no_image_, endless, 0.0f, 0.0f);
  pool.update(1.0f);
  EXPECT_TRUE(pool.is_busy());
}

TEST_F(PoolTest, RemovalTakesOnlyEmittersOfThePool) {
  ParticleEmitterPool pool(0.0f);
  ParticleEmitter* a = pool.add_emitter(no_image_, steady(), 0.0f, 0.0f);
  ParticleEmitter* b = pool.add_emitter(no_image_, steady(), 0.0f, 0.0f);
  ParticleEmitter* c = pool.add_emitter(no_image_, steady(), 0.0f, 0.0f);
  // It lives on the stack, so the pool must recognise it as foreign: deleting it would be
  // undefined behaviour.
  ParticleEmitter stranger(steady(), no_image_, 0.0f);
  pool.remove_emitter(&stranger);
  pool.remove_emitter(nullptr);
  EXPECT_EQ(pool.emitter_count(), 3);
  pool.remove_emitter(a);
  EXPECT_EQ(pool.emitter_count(), 2);
  EXPECT_FALSE(pool.contains(a));
  EXPECT_EQ(pool.emitter(0), c);
  EXPECT_EQ(pool.emitter(1), b);
  // The pointer dangles by now, so the pool may only compare it with its own emitters, not read
  // through it.
  pool.remove_emitter(a);  // gone already: nothing
  EXPECT_EQ(pool.emitter_count(), 2);
  pool.remove_all();
  EXPECT_FALSE(pool.is_busy());
  EXPECT_FALSE(pool.contains(b));
}

TEST_F(PoolTest, ClearEmptiesThePool) {
  ParticleEmitterPool pool(0.0f);
  std::vector<ParticleEmitter*> held;
  for (int i = 0; i < 3; ++i) held.push_back(pool.add_emitter(no_image_, steady(), 0.0f, 0.0f));
  pool.clear();
  EXPECT_FALSE(pool.is_busy());
  EXPECT_EQ(pool.emitter_count(), 0);
  for (ParticleEmitter* e : held) EXPECT_FALSE(pool.contains(e));
  // Steps and draws after a clear touch no deleted emitter.
  pool.update(0.05f);
  auto screen = solid_image(8, 8, 0xFF000000u);
  Kovra::Graphics g(screen.get());
  pool.draw(g);
  EXPECT_NE(pool.add_emitter(no_image_, steady(), 0.0f, 0.0f), nullptr);
  EXPECT_EQ(pool.emitter_count(), 1);
}

TEST_F(PoolTest, OffsetReachesEveryEmitterWhenDrawn) {
  auto image = solid_image(4, 4, 0xFFFFFFFFu);
  Kovra::SharedImageHandle handle;
  handle = image.get();
  ParticleDescription d = steady();
  // Short enough for a single particle. The pool is not updated between the two draws, so the
  // offset alone can move the pixels.
  d.lifetime = 0.015f;
  ParticleEmitterPool pool(0.0f);
  ParticleEmitter* e = pool.add_emitter(handle, d, 20.0f, 20.0f);
  pool.update(0.01f);
  ASSERT_EQ(e->particle_count(), 1);
  auto plain = solid_image(60, 60, 0xFF000000u);
  Kovra::Graphics g1(plain.get());
  pool.draw(g1);
  pool.set_offset(-7.0f, 12.0f);
  auto moved = solid_image(60, 60, 0xFF000000u);
  Kovra::Graphics g2(moved.get());
  pool.draw(g2);
  const Kovra::Rect a = changed_box(*plain, 0xFF000000u);
  const Kovra::Rect b = changed_box(*moved, 0xFF000000u);
  // An empty box has its corner at (0, 0), which would say nothing about where the particle was
  // drawn.
  ASSERT_GT(a.width, 0);
  EXPECT_EQ(b.x, a.x - 7);
  EXPECT_EQ(b.y, a.y + 12);
}

// A scene of the three seed effects, one moving, drawn every frame: the
// frames' checksums.
std::vector<uint64_t> frames(uint32_t seed) {
  random_seed(seed);
  std::vector<uint32_t> sprite(6 * 4);
  // Alpha rises from 0x40 in the left column to 0xE0 in the right one, so a sprite drawn turned or
  // shifted gives other pixels.
  for (size_t i = 0; i < sprite.size(); ++i)
    sprite[i] = (static_cast<uint32_t>(0x40 + 0x20 * (i % 6)) << 24) | 0xFFFFFF;
  Kovra::MemoryImage image(nullptr);
  image.Create(6, 4);
  image.SetBits(sprite.data(), 6, 4);
  Kovra::SharedImageHandle handle;
  handle = &image;

  ParticleEmitterPool pool(0.0f);
  // In the order of the seeds: index 1 is the endless effect with the relative flag, placed at
  // (60, 60), where its movement below begins.
  std::vector<ParticleEmitter*> emitters;
  float x = 30.0f;
  for (const auto& [name, bytes] : particles_test::psi_seeds()) {
    const ParticleDescription d =
        halvo::mobrin::read_particle_description(bytes.data(), bytes.size());
    emitters.push_back(pool.add_emitter(handle, d, x, 60.0f));
    x += 30.0f;
  }
  auto screen = solid_image(128, 128, 0xFF101010u);
  std::vector<uint64_t> sums;
  for (int frame = 0; frame < 30; ++frame) {
    // 0.016 s is no whole number of steps: the first frame runs one and keeps 0.006, the second
    // runs two. The carried time is thus part of what the checksums compare.
    pool.update(0.016f);
    // Holders check their pointer before each use: spent emitters are gone.
    if (pool.contains(emitters[1])) emitters[1]->set_position(60.0f + frame, 60.0f - frame, false);
    Kovra::Graphics g(screen.get());
    // Repaints the whole screen in its starting colour, so that a checksum covers one frame and
    // not the traces of earlier ones.
    g.SetColor(Kovra::Color(0x10, 0x10, 0x10));
    g.FillRect(0, 0, 128, 128);
    pool.draw(g);
    sums.push_back(particles_test::checksum(*screen));
  }
  return sums;
}

TEST_F(PoolTest, OneSeedGivesTheSameFrames) {
  const std::vector<uint64_t> first = frames(2024);
  // Run again in the same process, so anything left over from the first scene would show as a
  // difference.
  EXPECT_EQ(frames(2024), first);
  EXPECT_NE(frames(2025), first);
  // Something was drawn.
  auto blank = solid_image(128, 128, 0xFF101010u);
  EXPECT_NE(first.back(), particles_test::checksum(*blank));
}

}  // namespace
