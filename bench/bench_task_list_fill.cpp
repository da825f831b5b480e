// The by-name task list's update when nothing can fill it: 500 items among
// 1,000 takeable objects, each item depending on 5 objects still in the
// scene, so every candidate is tested and refused. Against the same filter
// (takeable, context, dependencies) over a std::unordered_set of the scene's
// names made beforehand. Goal: the update within 5 times the bare filter (it
// also checks the scene's objects for a change, draws each candidate at
// random and tests the item's list, flag and context).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_common.h"
#include "framework/base/MersenneTwister.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"

namespace {

namespace ov = halvo::orlen_vale;

constexpr int kItems = 500;
constexpr int kObjects = 1000;
constexpr int kDependencies = 5;

struct World {
  World() {
    Kovra::SeedSharedRand(7);
    // The objects the items wait for, then the items.
    for (int i = 0; i < kObjects - kItems; ++i)
      scene.add_object(std::make_shared<ov::TakeableSceneObject>("object_" + std::to_string(i), i));
    for (int i = 0; i < kItems; ++i) {
      auto item = std::make_shared<ov::ItemByNameSceneObject>("item_" + std::to_string(i), i);
      std::vector<std::string> dependencies;
      for (int d = 0; d < kDependencies; ++d)
        dependencies.push_back("object_" + std::to_string((i * 7 + d * 97) % (kObjects - kItems)));
      item->set_dependencies(std::move(dependencies));
      items.push_back(item);
      scene.add_object(item);
    }
    scene.add_object(list);
    for (size_t i = 0; i < scene.object_count(); ++i)
      if (const auto* takeable =
              dynamic_cast<const ov::TakeableSceneObject*>(scene.object_at(i).get()))
        names.insert(takeable->name());
  }

  ov::OrlenValeScene scene{"bench"};
  std::shared_ptr<ov::NecessaryObjectsByNameSceneObject> list =
      std::make_shared<ov::NecessaryObjectsByNameSceneObject>();
  std::vector<std::shared_ptr<ov::ItemByNameSceneObject>> items;
  std::unordered_set<std::string> names;
};

World& Shared() {
  static World world;
  return world;
}

// The items the filter lets through.
size_t Filter(const World& world) {
  size_t eligible = 0;
  for (const auto& item : world.items) {
    if (!item->is_takeable() || !item->task_context().empty()) continue;
    bool blocked = false;
    for (const std::string& name : item->dependencies())
      if (world.names.count(name) != 0) {
        blocked = true;
        break;
      }
    if (!blocked) ++eligible;
  }
  return eligible;
}

void BM_TaskListUpdateThatCannotFill(benchmark::State& state) {
  World& world = Shared();
  for (auto _ : state) {
    world.list->update(0.01f);
    benchmark::DoNotOptimize(world.list->task_item_count());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_FilterOverUnorderedSet(benchmark::State& state) {
  World& world = Shared();
  for (auto _ : state) {
    size_t eligible = Filter(world);
    benchmark::DoNotOptimize(eligible);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_TaskListUpdateThatCannotFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterOverUnorderedSet)->Unit(benchmark::kMicrosecond);

const bench_common::AddComparison kFill{
    {"BM_TaskListUpdateThatCannotFill", "BM_FilterOverUnorderedSet",
     "task list update over 500 blocked items against the same filter over an unordered_set", 5.0}};

}  // namespace

int main(int argc, char** argv) {
  // Both must refuse every item, or the figures say nothing.
  World& world = Shared();
  world.list->update(0.01f);
  if (world.list->task_item_count() != 0 || Filter(world) != 0) {
    std::fprintf(stderr, "the task list and the plain filter disagree\n");
    return 1;
  }
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
