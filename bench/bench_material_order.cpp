// The scene's clickable objects kept in drawing-depth order: 2,000 material
// objects with random depths, one of them given a new depth, which files it
// again (OrlenValeScene::reorder_material_object, reached through
// set_deep_level), against std::stable_sort of a vector of the same 2,000
// objects by depth after the same change. A third case is a change that keeps
// the order, which leaves the list alone. Goal: the re-filing within the time
// of the stable sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace {

using halvo::orlen_vale::MaterialSceneObject;
using halvo::orlen_vale::OrlenValeScene;

constexpr int kObjects = 2000;
constexpr int kDepths = 100;

// The objects, filed in the order they were made, with random depths.
std::vector<std::shared_ptr<MaterialSceneObject>> MakeObjects() {
  std::mt19937 rng(11);
  std::vector<std::shared_ptr<MaterialSceneObject>> objects;
  for (int i = 0; i < kObjects; ++i) {
    objects.push_back(std::make_shared<MaterialSceneObject>("object_" + std::to_string(i),
                                                            static_cast<int32_t>(rng() % kDepths)));
  }
  return objects;
}

// A different object each time, moved 37 levels on.
MaterialSceneObject& Changed(const std::vector<std::shared_ptr<MaterialSceneObject>>& objects,
                             int64_t step) {
  return *objects[static_cast<size_t>(step * 7919 % kObjects)];
}

void BM_SceneReorderAfterOneChange(benchmark::State& state) {
  OrlenValeScene scene("bench");
  const auto objects = MakeObjects();
  for (const auto& object : objects) scene.add_object(object);
  int64_t step = 0;
  for (auto _ : state) {
    MaterialSceneObject& object = Changed(objects, step++);
    object.set_deep_level((object.deep_level() + 37) % kDepths);
  }
  if (scene.material_object_count() != kObjects) state.SkipWithError("objects lost");
  state.SetItemsProcessed(state.iterations());
}

void BM_StableSortAfterOneChange(benchmark::State& state) {
  // Outside a scene: set_deep_level files nothing.
  const auto objects = MakeObjects();
  std::vector<std::weak_ptr<MaterialSceneObject>> list(objects.begin(), objects.end());
  auto by_depth = [](const std::weak_ptr<MaterialSceneObject>& a,
                     const std::weak_ptr<MaterialSceneObject>& b) {
    return a.lock()->deep_level() < b.lock()->deep_level();
  };
  std::stable_sort(list.begin(), list.end(), by_depth);
  int64_t step = 0;
  for (auto _ : state) {
    MaterialSceneObject& object = Changed(objects, step++);
    object.set_deep_level((object.deep_level() + 37) % kDepths);
    std::stable_sort(list.begin(), list.end(), by_depth);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SceneReorderOrderKept(benchmark::State& state) {
  OrlenValeScene scene("bench");
  const auto objects = MakeObjects();
  for (const auto& object : objects) scene.add_object(object);
  int64_t step = 0;
  for (auto _ : state) {
    // The same depth again: in order with both neighbours.
    MaterialSceneObject& object = Changed(objects, step++);
    object.set_deep_level(object.deep_level());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SceneReorderAfterOneChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StableSortAfterOneChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneReorderOrderKept)->Unit(benchmark::kMicrosecond);

const bench_common::AddComparison kReorder{
    {"BM_SceneReorderAfterOneChange", "BM_StableSortAfterOneChange",
     "Re-filing one of 2,000 material objects after a depth change against std::stable_sort", 1.0}};

}  // namespace

int main(int argc, char** argv) {
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
