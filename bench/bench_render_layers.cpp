// The re-sort of the render layers after one deep level change: 5,000
// renderables in 8 layers, one of them re-levelled, then
// RenderableLayers::update (which sorts every layer and walks it, updating
// each renderable), against std::stable_sort of the same 8 lists by deep
// level. A third case is the update with nothing to sort, the walk alone.
// Goal: the update, walk included, within the time of the stable sorts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench_common.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"
#include "halvo/mobrin_game/render/RenderableLayers.h"

namespace {

using halvo::mobrin_game::BaseRenderable;
using halvo::mobrin_game::RenderableLayers;

constexpr int kRenderables = 5000;
constexpr int kLayers = 8;

class Quiet : public BaseRenderable {
 protected:
  void draw(Kovra::Graphics&) override {}
};

// The renderables, in the order they were added, with random levels 0..99
// and layers 0..7.
struct Scene {
  Scene() {
    std::mt19937 rng(7);
    for (int i = 0; i < kRenderables; ++i) {
      auto r = std::make_shared<Quiet>();
      r->set_deep_level(static_cast<int32_t>(rng() % 100));
      const auto layer = static_cast<int32_t>(rng() % kLayers);
      layers.add(r, layer);
      lists[static_cast<size_t>(layer)].push_back(r);
      all.push_back(std::move(r));
    }
    layers.update(0.0f);
    for (auto& list : lists) sort(list);
  }
  static void sort(RenderableLayers::Layer& list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return a->deep_level() < b->deep_level();
    });
  }
  // Moves one renderable to another level: a different one each time.
  void change_one(int64_t step) {
    BaseRenderable& r = *all[static_cast<size_t>(step * 7919 % kRenderables)];
    r.set_deep_level((r.deep_level() + 37) % 100);
  }
  RenderableLayers layers;
  RenderableLayers::Layer lists[kLayers];
  std::vector<std::shared_ptr<Quiet>> all;
};

void BM_LayersUpdateAfterOneChange(benchmark::State& state) {
  Scene scene;
  int64_t step = 0;
  for (auto _ : state) {
    scene.change_one(step++);
    scene.layers.update(0.01f);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_StableSortAfterOneChange(benchmark::State& state) {
  Scene scene;
  int64_t step = 0;
  for (auto _ : state) {
    scene.change_one(step++);
    for (auto& list : scene.lists) Scene::sort(list);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LayersUpdateNothingToSort(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.layers.update(0.01f);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_LayersUpdateAfterOneChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StableSortAfterOneChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayersUpdateNothingToSort)->Unit(benchmark::kMicrosecond);

const bench_common::AddComparison kResort{
    {"BM_LayersUpdateAfterOneChange", "BM_StableSortAfterOneChange",
     "Layer update after one level change (walk included) against std::stable_sort of the lists",
     1.0}};

}  // namespace

int main(int argc, char** argv) {
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
