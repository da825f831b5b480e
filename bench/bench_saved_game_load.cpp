// Loading a saved game of 1,000 and of 10,000 objects drawn in turn from
// every class of the game's class table that a scene or a game holds (the
// game, its scene, scene objects and game objects), read from memory as the
// session reads game.sav (every object made through its factory, found by
// its class name), against memcpy of the same bytes in the same run.
//
// Goal: the load's ratio at 10,000 within 1.5 x of its ratio at 1,000: no
// step of the read (the factory lookup by name, the reference map) grows
// faster than the objects. The loaded game's destruction is not timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/logic/BaseGameObject.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/stream.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;

// A game whose one scene and whose own list hold `count` objects, the
// classes taken in table order, round and round.
std::string saved_game_bytes(int count) {
  auto game = std::make_shared<ov::OrlenValeGame>();
  auto scene = std::make_shared<ov::OrlenValeScene>("hall");
  const ov::FactoryEntry* entries = ov::game_factories();
  int made = 0;
  while (made < count) {
    for (size_t i = 0; i < ov::game_factory_count && made < count; ++i) {
      std::shared_ptr<halvo::io::Object> object(
          static_cast<halvo::io::Object*>(entries[i].factory->create_obj()));
      if (std::dynamic_pointer_cast<logic::BaseScene>(object)) continue;
      if (auto member = std::dynamic_pointer_cast<logic::BaseSceneObject>(object)) {
        scene->add_object(member);
        ++made;
      } else if (auto held = std::dynamic_pointer_cast<logic::BaseGameObject>(object)) {
        game->add_object(held);
        ++made;
      }
    }
  }
  game->add_object(scene);
  game->set_current_scene(scene);
  game->visited()["hall"] = scene;
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  out.write_header();
  out << std::shared_ptr<logic::BaseGame>(game);
  return buffer.str();
}

const std::string& bytes_for(int count) {
  static std::string small = saved_game_bytes(1000);
  static std::string large = saved_game_bytes(10000);
  return count == 1000 ? small : large;
}

void BM_Load(benchmark::State& state) {
  const std::string& bytes = bytes_for(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto loaded = ov::OrlenValeGameSession::read_saved_game(bytes, "game.sav");
    if (!loaded.game) {
      state.SkipWithError(("load failed: " + loaded.error).c_str());
      break;
    }
    benchmark::DoNotOptimize(loaded.game.get());
    // Loading is timed, not the game's destruction.
    state.PauseTiming();
    loaded.game.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& bytes = bytes_for(static_cast<int>(state.range(0)));
  std::vector<char> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Both ratios, then how the load's ratio grows from 1,000 to 10,000 objects.
class GrowthReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    using bench_common::Rate;
    using bench_common::Ratio;
    const double small = Ratio(Rate("BM_Memcpy/1000"), Rate("BM_Load/1000"));
    const double large = Ratio(Rate("BM_Memcpy/10000"), Rate("BM_Load/10000"));
    if (small > 0)
      std::printf("\nLoading 1,000 objects: %.0f x the time of memcpy of its bytes\n", small);
    if (large > 0)
      std::printf("Loading 10,000 objects: %.0f x the time of memcpy of its bytes\n", large);
    if (small > 0 && large > 0)
      std::printf("The ratio at 10,000 over the ratio at 1,000: %.2f (goal: at most 1.5)\n",
                  large / small);
  }
};

}  // namespace

int main(int argc, char** argv) {
  GrowthReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
