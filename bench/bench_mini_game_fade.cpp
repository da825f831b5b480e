// A mini-game's closing fade: the 1024 x 768 picture of its control, with
// opaque, translucent and transparent pixels, drawn by the game's fading
// renderable into a 1024 x 768 memory image while its alpha falls frame by
// frame, against pixman compositing the same picture OVER the same
// destination with the same alpha as a constant (solid) mask.
// Goal: within 2 x of pixman (reported as our time over theirs).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench_common.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"

namespace {

using halvo::orlen_vale::AlphaFaderImageRenderable;

constexpr int kW = 1024, kH = 768;
// One fade of two seconds drawn at 60 frames a second, then the next.
constexpr float kDuration = 2.0f, kFrame = 1.0f / 60.0f;
constexpr int kFramesPerFade = 119;

// Pipe tiles on a transparent board: blobs of 64 x 64 with soft rims.
std::vector<uint32_t> PicturePixels() { return bench_common::SoftBlobs(kW, kH, 64, 30.0, 0.7, 11); }

std::unique_ptr<AlphaFaderImageRenderable> NewFade(const std::shared_ptr<Kovra::MemoryImage>& picture) {
  return std::make_unique<AlphaFaderImageRenderable>(picture, 0, 1.0f, 0.0f, kDuration);
}

// The alphas the fade draws at, frame after frame, as the renderable
// computes them.
std::vector<float> FadeAlphas() {
  auto probe = NewFade(nullptr);
  std::vector<float> alphas;
  for (int f = 0; f < kFramesPerFade; ++f) {
    alphas.push_back(probe->alpha());
    probe->update(kFrame);
  }
  return alphas;
}

void BM_MiniGameFade(benchmark::State& state) {
  auto picture = std::make_shared<Kovra::MemoryImage>();
  picture->Create(kW, kH);
  const auto px = PicturePixels();
  std::copy(px.begin(), px.end(), picture->GetBits());
  picture->CommitBits();
  Kovra::MemoryImage screen;
  screen.Create(kW, kH);
  const auto background = bench_common::OpaquePixels(kW, kH, 3);
  std::copy(background.begin(), background.end(), screen.GetBits());
  screen.CommitBits();
  Kovra::Graphics g(&screen);
  auto fade = NewFade(picture);
  int frame = 0;
  for (auto _ : state) {
    fade->draw_if_visible(g);
    benchmark::DoNotOptimize(screen.GetBits());
    fade->update(kFrame);
    if (++frame == kFramesPerFade) {
      state.PauseTiming();
      fade = NewFade(picture);
      frame = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_MiniGameFadePixman(benchmark::State& state) {
  auto px = bench_common::Premultiplied(PicturePixels());
  auto screen = bench_common::OpaquePixels(kW, kH, 3);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, screen.data(), kW * 4);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, px.data(), kW * 4);
  std::vector<pixman_image_t*> masks;
  for (const float alpha : FadeAlphas()) {
    const auto a = static_cast<uint16_t>(alpha * 0xFFFF);
    const pixman_color_t colour = {a, a, a, a};
    masks.push_back(pixman_image_create_solid_fill(&colour));
  }
  size_t frame = 0;
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, masks[frame], dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::DoNotOptimize(screen.data());
    if (++frame == masks.size()) frame = 0;
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
  for (pixman_image_t* mask : masks) pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

const bench_common::AddComparison kRow{
    {"BM_MiniGameFade", "BM_MiniGameFadePixman",
     "closing fade (1024 x 768 picture at falling alpha into 1024 x 768), ours over pixman", 2.0}};

}  // namespace

BENCHMARK(BM_MiniGameFadePixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MiniGameFade)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
