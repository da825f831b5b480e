// Presenting a 1024 x 768 frame: the draw surface blitted to the primary,
// which presents it to the window (what differs from the shown frame,
// found while copying, converted to 32-bit pixels and kept; on SDL also
// written into the window), against memcpy of the same bytes. The frame is
// the same at every present, as an idle screen's mostly is. Headless (no
// SDL) and under SDL's dummy video driver, from 32-bit and 16-bit draw
// surfaces. At the end a table gives each case's speed as a ratio to memcpy
// (above 1: faster than memcpy).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/present.h"
#include "platform/surface.h"
#include "platform/window.h"

#include "bench_common.h"

namespace {

using namespace platform;
using namespace platform::dd;

constexpr int kW = 1024, kH = 768;

struct Screen {
  std::unique_ptr<Window> window;
  std::unique_ptr<Display> display;
  std::shared_ptr<Surface> primary;
  std::shared_ptr<Surface> draw;
  bool ok = false;

  Screen(Backend backend, int depth) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    set_backend(backend);
    set_display_depth(depth);
    WindowConfig config;
    config.title = "present bench";
    config.width = kW;
    config.height = kH;
    window = create_window(config);
    if (!window || Display::create(display) != DD_OK) return;
    if (display->set_cooperative_level(window.get(), DDSCL_NORMAL) != DD_OK) return;
    SurfaceDesc desc;
    desc.caps = DDSCAPS_PRIMARYSURFACE;
    if (display->create_surface(desc, primary) != DD_OK) return;
    SurfaceDesc plain;
    plain.width = kW;
    plain.height = kH;
    if (display->create_surface(plain, draw) != DD_OK) return;
    LockedSurface l;
    if (draw->lock(l) != DD_OK) return;
    std::mt19937 rng(1);
    for (int y = 0; y < kH; ++y) {
      auto* row = static_cast<uint8_t*>(l.bits) + static_cast<size_t>(y) * l.pitch;
      for (int i = 0; i < l.width * l.format.bytes_per_pixel(); ++i) row[i] = uint8_t(rng());
    }
    draw->unlock();
    ok = true;
  }
  ~Screen() {
    draw.reset();
    primary.reset();
    display.reset();
    window.reset();
    set_display_depth(0);
  }
};

void Present(benchmark::State& state, Backend backend, int depth) {
  Screen screen(backend, depth);
  if (!screen.ok) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    if (screen.primary->blt(nullptr, screen.draw.get(), nullptr, DDBLT_WAIT) != DD_OK) {
      state.SkipWithError("blt failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void BM_Present_Headless32(benchmark::State& s) { Present(s, Backend::Headless, 32); }
void BM_Present_Headless16(benchmark::State& s) { Present(s, Backend::Headless, 16); }
void BM_Present_SdlDummy32(benchmark::State& s) { Present(s, Backend::Sdl, 32); }
void BM_Present_SdlDummy16(benchmark::State& s) { Present(s, Backend::Sdl, 16); }

void Memcpy(benchmark::State& state, int bytes_per_pixel) {
  const size_t bytes = size_t{kW} * kH * bytes_per_pixel;
  std::vector<uint8_t> from(bytes, 7), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void BM_Memcpy32(benchmark::State& s) { Memcpy(s, 4); }
void BM_Memcpy16(benchmark::State& s) { Memcpy(s, 2); }

BENCHMARK(BM_Present_Headless32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present_Headless16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present_SdlDummy32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present_SdlDummy16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy16)->Unit(benchmark::kMicrosecond);

class RatioReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    std::printf("\n%-22s %14s %14s %10s\n", "case", "frames/s", "memcpy f/s", "/memcpy");
    const std::pair<const char*, const char*> cases[] = {
        {"BM_Present_Headless32", "BM_Memcpy32"},
        {"BM_Present_Headless16", "BM_Memcpy16"},
        {"BM_Present_SdlDummy32", "BM_Memcpy32"},
        {"BM_Present_SdlDummy16", "BM_Memcpy16"},
    };
    const double pixels = double(kW) * kH;
    for (const auto& [ours_name, mem_name] : cases) {
      const double ours = bench_common::Rate(ours_name), mem = bench_common::Rate(mem_name);
      if (ours <= 0) continue;
      std::printf("%-22s %14.1f %14.1f %10.3f\n", ours_name, ours / pixels, mem / pixels,
                  bench_common::Ratio(ours, mem));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
