// One game-like frame at 1024 x 768 - a background fill, 200 translucent
// sprites and 20 turned pictures, then the present - drawn by the
// application through the 3D path (the device over SDL's renderer; SDL's
// software renderer under its dummy video driver) and through the 2D path
// (the display's surfaces and the software blitters), in one run. Each
// reports its frames per second as the counter "fps"; a table at the end
// gives both and their ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "platform/surface.h"
#include "platform/window.h"

#include "bench_app.h"
#include "bench_common.h"

namespace {

constexpr int kW = 1024, kH = 768;
constexpr int kSprites = 200;
constexpr int kTurned = 20;

struct Placement {
  int x, y;
  double angle;
};

// The application in one mode with the scene's images, placed once.
struct Scene {
  std::unique_ptr<Kovra::KovraAppBase> app;
  std::unique_ptr<Kovra::DDImage> sprite;
  std::unique_ptr<Kovra::DDImage> picture;
  std::vector<Placement> sprites;
  std::vector<Placement> turned;
  bool ok = false;

  explicit Scene(bool threeD) {
    app = bench_app::MakeScreenApp(kW, kH, threeD);
    if (app->Is3DActive() != threeD || app->ddInterface->GetScreenImage() == nullptr) return;

    sprite = std::make_unique<Kovra::DDImage>(app->ddInterface);
    const std::vector<uint32_t> blobs = bench_common::SoftBlobs(64, 64, 64, 31.5, 0.7, 1);
    sprite->SetBits(blobs.data(), 64, 64, true);
    picture = std::make_unique<Kovra::DDImage>(app->ddInterface);
    const std::vector<uint32_t> opaque = bench_common::OpaquePixels(160, 120, 2);
    picture->SetBits(opaque.data(), 160, 120, true);

    std::mt19937 rng(3);
    for (int i = 0; i < kSprites; ++i)
      sprites.push_back({int(rng() % (kW - 64)), int(rng() % (kH - 64)), 0.0});
    for (int i = 0; i < kTurned; ++i)
      turned.push_back({int(rng() % (kW - 160)), int(rng() % (kH - 120)), (rng() % 628) / 100.0});
    ok = true;
  }

  ~Scene() {
    sprite.reset();
    picture.reset();
    app.reset();
    platform::set_display_depth(0);
  }

  void DrawFrame() {
    Kovra::Graphics g(app->ddInterface->GetScreenImage());
    g.SetColor(Kovra::Color(20, 40, 60));
    g.FillRect(0, 0, kW, kH);
    for (const Placement& p : sprites) g.DrawImage(sprite.get(), p.x, p.y);
    for (const Placement& p : turned) g.DrawImageRotated(picture.get(), p.x, p.y, p.angle, 80, 60);
    app->ddInterface->Redraw();
  }
};

void BM_Frame(benchmark::State& state) {
  const bool threeD = state.range(0) != 0;
  Scene scene(threeD);
  if (!scene.ok) {
    state.SkipWithError(threeD ? "no 3D device" : "no 2D display");
    return;
  }
  scene.DrawFrame();  // textures and surfaces are made outside the timing
  for (auto _ : state) scene.DrawFrame();
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Frame)->ArgName("threeD")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

class FrameReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    const double threeD = bench_common::Rate("BM_Frame/threeD:1");
    const double twoD = bench_common::Rate("BM_Frame/threeD:0");
    std::printf("\n%-40s %10s\n", "1024 x 768, 200 sprites, 20 turned", "fps");
    std::printf("%-40s %10.1f\n", "3D path (SDL renderer)", threeD);
    std::printf("%-40s %10.1f\n", "2D path (surfaces, software blitters)", twoD);
    std::printf("%-40s %10.3f\n", "3D / 2D", bench_common::Ratio(threeD, twoD));
  }
};

}  // namespace

int main(int argc, char** argv) {
  FrameReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
