// The scene's delayed script actions: one update walks the 1,000 waiting
// records, counting each down by the step and erasing those whose delay is
// over, against std::list::remove_if doing the same countdown on a list of
// the same records.
//
// Two loads: a countdown where nothing fires (the walk alone), and a batch
// of 1,000 records queued with delays spread over 10 steps and run out over
// those 10 updates (each record copied in, then fired and erased). The scene
// stands outside a game, so a fired record reaches no dispatcher; the
// update's other members are empty. Goal: within 1.5 x of remove_if.
#include <benchmark/benchmark.h>

#include <list>
#include <string>

#include "bench_common.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"

namespace {

using halvo::mobrin_game::NamedProperties;
using halvo::orlen_vale::OrlenValeScene;
using DelayedAction = OrlenValeScene::DelayedAction;

constexpr int kRecords = 1000;
constexpr int kSteps = 10;
constexpr float kDt = 0.01f;

// A record as the script queues one: a name and a parameter.
NamedProperties Action(int i) {
  NamedProperties action("play_sound");
  action.set("name", "sound_" + std::to_string(i % 17));
  return action;
}

// Delays far beyond the run: none fires.
float WaitingDelay(int i) { return 1.0e6f + static_cast<float>(i); }
// Delays that end within kSteps steps of kDt, spread evenly.
float ShortDelay(int i) { return static_cast<float>(i % kSteps) * kDt + kDt / 2; }

void BM_SceneWalkCountdown(benchmark::State& state) {
  OrlenValeScene scene("bench");
  for (int i = 0; i < kRecords; ++i) scene.queue_action(Action(i), WaitingDelay(i));
  for (auto _ : state) scene.update(kDt);
  if (scene.delayed_actions().size() != kRecords) state.SkipWithError("a record fired");
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_RemoveIfCountdown(benchmark::State& state) {
  std::list<DelayedAction> records;
  for (int i = 0; i < kRecords; ++i) records.push_back({WaitingDelay(i), Action(i)});
  for (auto _ : state) {
    records.remove_if([](DelayedAction& record) {
      record.delay -= kDt;
      return record.delay <= 0.0f;
    });
    benchmark::ClobberMemory();
  }
  if (records.size() != kRecords) state.SkipWithError("a record fired");
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_SceneWalkBatchRunsOut(benchmark::State& state) {
  OrlenValeScene scene("bench");
  const NamedProperties action = Action(0);
  for (auto _ : state) {
    for (int i = 0; i < kRecords; ++i) scene.queue_action(action, ShortDelay(i));
    for (int step = 0; step < kSteps; ++step) scene.update(kDt);
  }
  if (!scene.delayed_actions().empty()) state.SkipWithError("records left");
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_RemoveIfBatchRunsOut(benchmark::State& state) {
  std::list<DelayedAction> records;
  const NamedProperties action = Action(0);
  for (auto _ : state) {
    for (int i = 0; i < kRecords; ++i) records.push_back({ShortDelay(i), action});
    for (int step = 0; step < kSteps; ++step) {
      records.remove_if([](DelayedAction& record) {
        record.delay -= kDt;
        return record.delay <= 0.0f;
      });
    }
    benchmark::ClobberMemory();
  }
  if (!records.empty()) state.SkipWithError("records left");
  state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_SceneWalkCountdown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveIfCountdown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneWalkBatchRunsOut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveIfBatchRunsOut)->Unit(benchmark::kMicrosecond);

const bench_common::AddComparison kCountdown{
    {"BM_SceneWalkCountdown", "BM_RemoveIfCountdown",
     "Scene update counting 1,000 waiting records down against std::list::remove_if", 1.5}};
const bench_common::AddComparison kBatch{
    {"BM_SceneWalkBatchRunsOut", "BM_RemoveIfBatchRunsOut",
     "1,000 records queued and run out over 10 scene updates against std::list::remove_if", 1.5}};

}  // namespace

int main(int argc, char** argv) {
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
