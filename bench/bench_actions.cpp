// Action names and dispatch against the standard library doing the same
// work.
//
// Dispatch of one action to the 10 handlers of its name (a map lookup by the
// name's id, then a walk that skips removed entries), against a loop calling
// the same 10 std::functions. Goal: within 2 x of the loop.
//
// Interning a text the table knows (the lock, a hash of the text, a lookup),
// against an std::unordered_map<std::string, int> lookup of the same text.
// Goal: within 2 x of the map.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench_common.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionName.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"

namespace {

using bench_common::AddComparison;
using halvo::mobrin_game::ActionDispatcher;
using halvo::mobrin_game::ActionName;
using halvo::mobrin_game::ActionNameTable;
using halvo::mobrin_game::logic::BaseAction;

constexpr int kHandlers = 10;

// ---- Dispatch to 10 handlers ---------------------------------------------------------

void BM_DispatchTenHandlers(benchmark::State& state) {
  ActionDispatcher dispatcher;
  // Other names in the table, as a session holds them.
  for (int i = 0; i < 30; ++i)
    dispatcher.subscribe(ActionName("bench_other_" + std::to_string(i)), [](const BaseAction&) {});
  const ActionName name("bench_dispatched");
  int sum = 0;
  for (int i = 0; i < kHandlers; ++i)
    dispatcher.subscribe(name, [&sum, i](const BaseAction&) { sum += i; });
  const BaseAction action(name);
  for (auto _ : state) {
    dispatcher.dispatch(action);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_LoopOverTenFunctions(benchmark::State& state) {
  int sum = 0;
  std::vector<std::function<void(const BaseAction&)>> handlers;
  for (int i = 0; i < kHandlers; ++i)
    handlers.emplace_back([&sum, i](const BaseAction&) { sum += i; });
  const BaseAction action(ActionName("bench_dispatched"));
  for (auto _ : state) {
    for (const auto& handler : handlers) handler(action);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_DispatchTenHandlers);
BENCHMARK(BM_LoopOverTenFunctions);
const AddComparison kDispatch{{"BM_DispatchTenHandlers", "BM_LoopOverTenFunctions",
                               "dispatch to 10 handlers against a loop over 10 std::functions",
                               2.0}};

// ---- Interning a known text ----------------------------------------------------------

// The base layer's names and a few hundred more, as a running game holds.
std::vector<std::string> KnownTexts() {
  std::vector<std::string> texts = {"attach_game",    "detach_game", "add_renderable",
                                    "attach_control", "set_cursor",  "custom_action"};
  for (int i = 0; i < 300; ++i) texts.push_back("scene_object_" + std::to_string(i));
  return texts;
}

void BM_InternKnownText(benchmark::State& state) {
  ActionNameTable& table = ActionNameTable::instance();
  for (const std::string& text : KnownTexts()) table.intern(text);
  const std::string text = "custom_action";
  for (auto _ : state) benchmark::DoNotOptimize(ActionName(text));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_UnorderedMapLookup(benchmark::State& state) {
  std::unordered_map<std::string, int> map;
  int next = 0;
  for (const std::string& text : KnownTexts()) map.emplace(text, next++);
  const std::string text = "custom_action";
  for (auto _ : state) benchmark::DoNotOptimize(map.find(text)->second);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_InternKnownText);
BENCHMARK(BM_UnorderedMapLookup);
const AddComparison kIntern{{"BM_InternKnownText", "BM_UnorderedMapLookup",
                             "interning a known text against an unordered_map lookup", 2.0}};

}  // namespace

int main(int argc, char** argv) {
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
