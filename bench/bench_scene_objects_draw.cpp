// A scene's pictures drawn in one frame: 300 scene-object renderables
// (pictures with soft alpha edges, 64 to 192 pixels a side; half of them
// with a shadow picture drawn first, a tenth of them part-way through a
// fade) into a 1024 x 768 memory image, against pixman compositing the same
// pictures, shadows and opacities OVER the same screen in the same run.
// Goal: at most the time pixman takes (reported as our time over theirs).
//
// pixman takes premultiplied pixels, converted once outside the timing; the
// fade masks are made once too. At the end the two frames are compared.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench_common.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"

namespace {

using halvo::orlen_vale::SceneObjectRenderable;

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kObjects = 300;
constexpr int kPictures = 8;
constexpr uint32_t kBackground = 0xFF303840u;

struct Picture {
  int size = 0;
  std::vector<uint32_t> pixels;  // straight ARGB
  std::vector<uint32_t> shadow;  // black, 40 % of the picture's alpha
};

struct Placed {
  int picture;
  int x, y;
  bool shadow;
  float alpha;
};

struct Scene {
  std::vector<Picture> pictures;
  std::vector<Placed> placed;

  Scene() {
    std::mt19937 rng(46);
    for (int i = 0; i < kPictures; ++i) {
      Picture p;
      p.size = 64 + 128 * i / (kPictures - 1);
      p.pixels = bench_common::SoftBlobs(p.size, p.size, p.size, p.size / 2.0, 0.7, 11 + i);
      p.shadow.resize(p.pixels.size());
      for (size_t k = 0; k < p.pixels.size(); ++k)
        p.shadow[k] = (((p.pixels[k] >> 24) * 2 / 5) << 24);
      pictures.push_back(std::move(p));
    }
    for (int i = 0; i < kObjects; ++i) {
      const int picture = static_cast<int>(rng() % kPictures);
      const int size = pictures[static_cast<size_t>(picture)].size;
      const int x = static_cast<int>(rng() % (kScreenW - size / 2)) - size / 4;
      const int y = static_cast<int>(rng() % (kScreenH - size / 2)) - size / 4;
      const float alpha =
          i % 10 == 0 ? 0.2f + 0.6f * static_cast<float>(rng() % 1000) / 1000.0f : 1.0f;
      placed.push_back({picture, x, y, i % 2 == 0, alpha});
    }
  }
};

const Scene& TheScene() {
  static const Scene scene;
  return scene;
}

std::shared_ptr<Kovra::MemoryImage> Image(const std::vector<uint32_t>& px, int size) {
  auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
  image->Create(size, size);
  image->SetBits(px.data(), size, size);
  return image;
}

// The renderables of the scene, as the scene objects make them.
struct Ours {
  std::vector<std::shared_ptr<SceneObjectRenderable>> renderables;
  Kovra::MemoryImage screen{nullptr};
  std::vector<uint32_t> background =
      std::vector<uint32_t>(size_t{kScreenW} * kScreenH, kBackground);

  Ours() {
    const Scene& scene = TheScene();
    std::vector<std::shared_ptr<Kovra::MemoryImage>> images, shadows;
    for (const Picture& p : scene.pictures) {
      images.push_back(Image(p.pixels, p.size));
      shadows.push_back(Image(p.shadow, p.size));
    }
    for (const Placed& o : scene.placed) {
      const auto i = static_cast<size_t>(o.picture);
      auto r = std::make_shared<SceneObjectRenderable>(
          images[i], o.shadow ? shadows[i] : nullptr,
          std::weak_ptr<halvo::mobrin::RectanglePropertyHolder>());
      r->set_position({o.x, o.y});
      r->set_alpha(o.alpha);
      renderables.push_back(std::move(r));
    }
    screen.Create(kScreenW, kScreenH);
  }
  void Clear() { screen.SetBits(background.data(), kScreenW, kScreenH); }
  void Draw() {
    Kovra::Graphics g(&screen);
    for (const auto& r : renderables) r->draw_if_visible(g);
  }
};

// The same pictures for pixman.
struct Theirs {
  std::vector<std::vector<uint32_t>> pixels, shadows;
  std::vector<pixman_image_t*> images, shadow_images;
  std::vector<pixman_image_t*> masks;  // per object, null when opaque
  std::vector<uint32_t> screenPx = std::vector<uint32_t>(size_t{kScreenW} * kScreenH);
  std::vector<uint32_t> background =
      std::vector<uint32_t>(size_t{kScreenW} * kScreenH, kBackground);
  pixman_image_t* screen = nullptr;

  Theirs() {
    const Scene& scene = TheScene();
    for (const Picture& p : scene.pictures) {
      pixels.push_back(bench_common::Premultiplied(p.pixels));
      shadows.push_back(bench_common::Premultiplied(p.shadow));
      images.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, p.size, p.size,
                                                pixels.back().data(), p.size * 4));
      shadow_images.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, p.size, p.size,
                                                       shadows.back().data(), p.size * 4));
    }
    for (const Placed& o : scene.placed) {
      if (o.alpha >= 1.0f) {
        masks.push_back(nullptr);
        continue;
      }
      const auto a = static_cast<uint16_t>(o.alpha * 65535.0f);
      const pixman_color_t color = {a, a, a, a};
      masks.push_back(pixman_image_create_solid_fill(&color));
    }
    screen = pixman_image_create_bits(PIXMAN_a8r8g8b8, kScreenW, kScreenH, screenPx.data(),
                                      kScreenW * 4);
  }
  ~Theirs() {
    for (auto* image : images) pixman_image_unref(image);
    for (auto* image : shadow_images) pixman_image_unref(image);
    for (auto* mask : masks)
      if (mask) pixman_image_unref(mask);
    pixman_image_unref(screen);
  }
  Theirs(const Theirs&) = delete;
  Theirs& operator=(const Theirs&) = delete;

  void Clear() { screenPx = background; }
  void Draw() {
    const Scene& scene = TheScene();
    for (size_t i = 0; i < scene.placed.size(); ++i) {
      const Placed& o = scene.placed[i];
      const auto p = static_cast<size_t>(o.picture);
      const int size = scene.pictures[p].size;
      if (o.shadow)
        pixman_image_composite32(PIXMAN_OP_OVER, shadow_images[p], masks[i], screen, 0, 0, 0, 0,
                                 o.x, o.y, size, size);
      pixman_image_composite32(PIXMAN_OP_OVER, images[p], masks[i], screen, 0, 0, 0, 0, o.x, o.y,
                               size, size);
    }
  }
};

// How far the two frames are apart: the pixels more than 3 apart in some
// channel and the largest channel difference (the screen is opaque, so
// straight and premultiplied agree; the blends round differently and 300
// overlapping pictures add the differences up).
bench_common::FrameDifference Compare() {
  Ours ours;
  Theirs theirs;
  ours.Clear();
  ours.Draw();
  theirs.Clear();
  theirs.Draw();
  return bench_common::CompareFrames(ours.screen.GetBits(), theirs.screenPx.data(),
                                     theirs.screenPx.size());
}

void BM_DrawPixman(benchmark::State& state) {
  Theirs theirs;
  for (auto _ : state) {
    state.PauseTiming();
    theirs.Clear();
    state.ResumeTiming();
    theirs.Draw();
    benchmark::DoNotOptimize(theirs.screenPx.data());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_Draw(benchmark::State& state) {
  Ours ours;
  for (auto _ : state) {
    state.PauseTiming();
    ours.Clear();
    state.ResumeTiming();
    ours.Draw();
    benchmark::DoNotOptimize(ours.screen.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

const bench_common::AddComparison kRow{
    {"BM_Draw", "BM_DrawPixman", "300 scene objects drawn, ours over pixman", 1.0}};

class Reporter : public bench_common::ComparisonReporter {
 public:
  void Finalize() override {
    ComparisonReporter::Finalize();
    const bench_common::FrameDifference d = Compare();
    std::printf("the two frames: %d of %d pixels more than 3 apart, at most %d\n", d.far,
                kScreenW * kScreenH, d.largest);
  }
};

}  // namespace

BENCHMARK(BM_DrawPixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  Reporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
