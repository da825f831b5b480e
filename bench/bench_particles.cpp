// A full particle pool: 100 emitters of 500 live particles each (50,000
// particles), as many sparkles as the game can have at once.
//   - Step: one 0.01 s step of the pool, the particles moving under every
//     force and dying and being replaced all the time (particles/s, and the
//     time of one step: the goal is under 1 ms).
//   - Draw: the same pool drawn into a 1024 x 768 memory image without the
//     3D device (each particle a 16 x 16 sprite, tinted and turned, sampled
//     bilinearly), with alpha blending and additively, against pixman
//     compositing the same quads: the sprite turned by the same angle about
//     the same centre (bilinear filter), through a solid component-alpha
//     mask of the particle's colour, OVER or ADD (particles/s).
// At the end a table gives the time per step and ours / pixman for the
// draws (above 1: ours is faster).
//
// pixman takes premultiplied pixels, converted once outside the timing; the
// masks are made once too.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/particles/ParticleEmitterPool.h"

#include "bench_common.h"

namespace {

using halvo::mobrin::ParticleDescription;
using halvo::mobrin::ParticleEmitter;
using halvo::mobrin::ParticleEmitterPool;

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kSprite = 16;
constexpr int kEmitters = ParticleEmitterPool::kMaxEmitters;
constexpr int kParticles = kEmitters * ParticleEmitter::kMaxParticles;

// A lasting sparkle that keeps 500 particles alive: they fly out in every
// direction under gravity, radial and tangential pull, shrinking, turning
// and fading, and die after 1 to 2 s to be replaced at once.
ParticleDescription Sparkle(bool additive) {
  ParticleDescription d;
  d.blend = additive ? 0 : ParticleDescription::kNormalBlendBit;
  d.emission_rate = 2000;
  d.lifetime = -1.0f;
  d.particle_life_min = 1.0f;
  d.particle_life_max = 2.0f;
  d.spread = 6.2831855f;
  d.speed_min = 0.1f;
  d.speed_max = 0.6f;
  d.gravity_min = 0.01f;
  d.gravity_max = 0.03f;
  d.radial_accel_min = -0.02f;
  d.radial_accel_max = 0.02f;
  d.tangential_accel_min = -0.05f;
  d.tangential_accel_max = 0.05f;
  d.size_start = 1.0f;
  d.size_end = 0.5f;
  d.size_variation = 0.5f;
  d.spin_start = 1.0f;
  d.spin_end = 3.0f;
  d.spin_variation = 0.5f;
  d.color_start.set(1.0f, 0.9f, 0.6f, 1.0f);
  d.color_end.set(1.0f, 0.4f, 0.2f, 0.2f);
  d.color_variation = 0.3f;
  d.alpha_variation = 0.2f;
  return d;
}

// The sprite, a soft blob (straight ARGB), and its image.
const std::vector<uint32_t>& SpritePixels() {
  static const std::vector<uint32_t> px =
      bench_common::SoftBlobs(kSprite, kSprite, kSprite, kSprite / 2.0, 0.5, 7);
  return px;
}

struct Scene {
  Kovra::MemoryImage sprite{nullptr};
  Kovra::SharedImageHandle handle;
  std::unique_ptr<ParticleEmitterPool> pool;

  explicit Scene(bool additive) {
    sprite.Create(kSprite, kSprite);
    sprite.SetBits(SpritePixels().data(), kSprite, kSprite);
    handle = &sprite;
    halvo::mobrin::random_seed(1);
    pool = std::make_unique<ParticleEmitterPool>(0.0f);
    // A 10 x 10 grid of emitters over the screen.
    for (int i = 0; i < kEmitters; ++i) {
      const float x = 51.2f + 102.4f * static_cast<float>(i % 10);
      const float y = 38.4f + 76.8f * static_cast<float>(i / 10);
      pool->add_emitter(handle, Sparkle(additive), x, y);
    }
    // Until every emitter is full and particles have begun to die.
    pool->update(1.0f);
    pool->update(0.5f);
  }

  int Live() const {
    int live = 0;
    for (int i = 0; i < pool->emitter_count(); ++i) live += pool->emitter(i)->particle_count();
    return live;
  }
};

void BM_Step(benchmark::State& state) {
  Scene scene(false);
  for (auto _ : state) {
    scene.pool->update(ParticleEmitterPool::kStep);
    benchmark::ClobberMemory();
  }
  if (scene.Live() != kParticles) state.SkipWithError("the pool is not full");
  state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_Draw(benchmark::State& state, bool additive) {
  Scene scene(additive);
  Kovra::MemoryImage screen(nullptr);
  screen.Create(kScreenW, kScreenH);
  std::vector<uint32_t> background(size_t{kScreenW} * kScreenH, 0xFF202030u);
  for (auto _ : state) {
    state.PauseTiming();
    screen.SetBits(background.data(), kScreenW, kScreenH);
    state.ResumeTiming();
    Kovra::Graphics g(&screen);
    scene.pool->draw(g);
    benchmark::DoNotOptimize(screen.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * scene.Live());
}

// One particle as both draws see it.
struct Quad {
  float x, y;     // centre of the drawn image
  double angle;   // radians
  uint32_t argb;  // tint
};

std::vector<Quad> Quads(const Scene& scene) {
  std::vector<Quad> quads;
  const float half = kSprite * 0.5f;
  for (int i = 0; i < scene.pool->emitter_count(); ++i) {
    const ParticleEmitter& e = *scene.pool->emitter(i);
    for (int k = 0; k < e.particle_count(); ++k) {
      const ParticleEmitter::Particle& p = e.particle(k);
      // Ours draws the image's top-left at whole pixels, about its centre.
      const float left = static_cast<float>(static_cast<int>(p.x - half));
      const float top = static_cast<float>(static_cast<int>(p.y - half));
      quads.push_back({left + half, top + half, double{p.spin} * p.age, p.color.to_argb()});
    }
  }
  return quads;
}

void BM_DrawPixman(benchmark::State& state, bool additive) {
  Scene scene(additive);
  const std::vector<Quad> quads = Quads(scene);
  std::vector<uint32_t> spritePx = bench_common::Premultiplied(SpritePixels());
  pixman_image_t* sprite =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, spritePx.data(), kSprite * 4);
  pixman_image_set_filter(sprite, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(sprite, PIXMAN_REPEAT_NONE);
  std::vector<uint32_t> screenPx(size_t{kScreenW} * kScreenH);
  const std::vector<uint32_t> background(screenPx.size(), 0xFF202030u);
  pixman_image_t* screen =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kScreenW, kScreenH, screenPx.data(), kScreenW * 4);

  // The tints as premultiplied component-alpha masks, and the turns.
  std::vector<pixman_image_t*> masks;
  std::vector<pixman_transform_t> turns;
  std::vector<pixman_box32_t> boxes;
  const double half = kSprite * 0.5;
  for (const Quad& q : quads) {
    const double a = ((q.argb >> 24) & 0xFF) / 255.0;
    auto channel = [&](int shift) {
      return static_cast<uint16_t>(((q.argb >> shift) & 0xFF) / 255.0 * a * 65535.0);
    };
    const pixman_color_t color = {channel(16), channel(8), channel(0),
                                  static_cast<uint16_t>(a * 65535.0)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&color);
    pixman_image_set_component_alpha(mask, true);
    masks.push_back(mask);
    // Screen to sprite: turn back about the centre.
    const double c = std::cos(q.angle), s = std::sin(q.angle);
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(c);
    t.matrix[0][1] = pixman_double_to_fixed(s);
    t.matrix[0][2] = pixman_double_to_fixed(half - (c * q.x + s * q.y));
    t.matrix[1][0] = pixman_double_to_fixed(-s);
    t.matrix[1][1] = pixman_double_to_fixed(c);
    t.matrix[1][2] = pixman_double_to_fixed(half - (-s * q.x + c * q.y));
    turns.push_back(t);
    // The square the turned sprite can reach.
    const double reach = half * (std::fabs(c) + std::fabs(s)) + 1.0;
    boxes.push_back({static_cast<int32_t>(std::floor(q.x - reach)),
                     static_cast<int32_t>(std::floor(q.y - reach)),
                     static_cast<int32_t>(std::ceil(q.x + reach)),
                     static_cast<int32_t>(std::ceil(q.y + reach))});
  }
  const pixman_op_t op = additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
  for (auto _ : state) {
    state.PauseTiming();
    screenPx = background;
    state.ResumeTiming();
    for (size_t i = 0; i < quads.size(); ++i) {
      const pixman_box32_t& b = boxes[i];
      pixman_image_set_transform(sprite, &turns[i]);
      pixman_image_composite32(op, sprite, masks[i], screen, b.x1, b.y1, 0, 0, b.x1, b.y1,
                               b.x2 - b.x1, b.y2 - b.y1);
    }
    benchmark::DoNotOptimize(screenPx.data());
  }
  for (pixman_image_t* mask : masks) pixman_image_unref(mask);
  pixman_image_unref(screen);
  pixman_image_unref(sprite);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(quads.size()));
}

class ParticleReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    const double step = bench_common::Rate("BM_Step");
    if (step > 0)
      std::printf("\nstep of the full pool (%d particles): %.3f ms (goal: under 1 ms)\n",
                  kParticles, 1000.0 * kParticles / step);
    std::printf("\n%-10s %14s %14s %10s\n", "draw", "ours p/s", "pixman p/s", "/pixman");
    for (const char* mode : {"Alpha", "Additive"}) {
      const double ours = bench_common::Rate(std::string("BM_Draw/") + mode);
      const double pix = bench_common::Rate(std::string("BM_DrawPixman/") + mode);
      if (ours <= 0) continue;
      std::printf("%-10s %14.4g %14.4g %10.3f\n", mode, ours, pix, bench_common::Ratio(ours, pix));
    }
  }
};

}  // namespace

BENCHMARK(BM_Step);
BENCHMARK_CAPTURE(BM_DrawPixman, Alpha, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawPixman, Additive, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Draw, Alpha, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Draw, Additive, true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  ParticleReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
