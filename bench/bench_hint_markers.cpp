// Fifty hint markers (twenty pictures each: 1,000 scaled, translucent blits
// of a 32 x 32 sprite at a quarter of its size) drawn into a 1024 x 768
// memory image, against pixman compositing the same sprites, scaled by a
// transform and with the same alpha as a solid mask, at the same places.
// Goal: within 2 x of pixman (reported as our time over theirs).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "bench_common.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/orlen_vale/hints/HintRenderable.h"

namespace {

constexpr int kW = 1024, kH = 768, kSprite = 32, kMarkers = 50, kRing = 20, kRadius = 60;
constexpr float kScale = 0.25f;
constexpr int kBlits = kMarkers * kRing;

std::vector<uint32_t> SpritePixels() {
  return bench_common::SoftBlobs(kSprite, kSprite, kSprite, 15.0, 0.6, 7);
}

// Marker m's centre, spread over the screen.
int CentreX(int m) { return 80 + (m % 10) * 96; }
int CentreY(int m) { return 80 + (m / 10) * 150; }
// Marker m's time into its cycle: some fading in, most at full opacity.
float Age(int m) { return 0.5f + static_cast<float>(m % 5) * 0.5f; }

void BM_HintMarkers(benchmark::State& state) {
  auto sprite = std::make_shared<Kovra::DDImage>(nullptr);
  const auto px = SpritePixels();
  sprite->SetBits(px.data(), kSprite, kSprite);
  Kovra::MemoryImage screen;
  screen.Create(kW, kH);
  std::vector<std::unique_ptr<halvo::orlen_vale::HintRenderable>> markers;
  for (int m = 0; m < kMarkers; ++m) {
    auto marker = std::make_unique<halvo::orlen_vale::HintRenderable>();
    marker->set_image(sprite);
    marker->set_radius(kRadius);
    marker->set_position({CentreX(m), CentreY(m)});
    marker->update(Age(m));
    markers.push_back(std::move(marker));
  }
  Kovra::Graphics g(&screen);
  for (auto _ : state) {
    for (auto& marker : markers) marker->draw_if_visible(g);
    benchmark::DoNotOptimize(screen.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * kBlits);
}

void BM_HintMarkersPixman(benchmark::State& state) {
  auto px = bench_common::Premultiplied(SpritePixels());
  std::vector<uint32_t> screen(static_cast<size_t>(kW) * kH, 0);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, screen.data(), kW * 4);
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, px.data(), kSprite * 4);
  pixman_transform_t transform;
  pixman_transform_init_scale(&transform, pixman_double_to_fixed(1.0 / kScale),
                              pixman_double_to_fixed(1.0 / kScale));
  pixman_image_set_transform(src, &transform);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  // The same places and alphas as the markers: each marker's solid mask.
  struct Blit {
    int x, y;
  };
  std::vector<Blit> blits;
  std::vector<pixman_image_t*> masks;
  const int size = static_cast<int>(std::lround(kSprite * kScale));
  for (int m = 0; m < kMarkers; ++m) {
    halvo::orlen_vale::HintRenderable probe;
    probe.update(Age(m));
    const auto a = static_cast<uint16_t>(probe.alpha() * 0xFFFF);
    const pixman_color_t colour = {a, a, a, a};
    masks.push_back(pixman_image_create_solid_fill(&colour));
    const float corner_x = static_cast<float>(CentreX(m)) - kSprite * kScale / 2;
    const float corner_y = static_cast<float>(CentreY(m)) - kSprite * kScale / 2;
    for (int i = 0; i < kRing; ++i) {
      const float angle =
          static_cast<float>(i) * 360.0f / kRing * std::numbers::pi_v<float> / 180.0f +
          probe.spin();
      blits.push_back({static_cast<int>(corner_x + kRadius * std::cos(angle) + 0.5f),
                       static_cast<int>(corner_y + kRadius * std::sin(angle) + 0.5f)});
    }
  }
  for (auto _ : state) {
    for (int b = 0; b < kBlits; ++b)
      pixman_image_composite32(PIXMAN_OP_OVER, src, masks[b / kRing], dst, 0, 0, 0, 0, blits[b].x,
                               blits[b].y, size, size);
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlits);
  for (pixman_image_t* mask : masks) pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

const bench_common::AddComparison kRow{
    {"BM_HintMarkers", "BM_HintMarkersPixman",
     "50 hint markers (1,000 scaled alpha blits) into 1024 x 768, ours over pixman", 2.0}};

}  // namespace

BENCHMARK(BM_HintMarkersPixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HintMarkers)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
