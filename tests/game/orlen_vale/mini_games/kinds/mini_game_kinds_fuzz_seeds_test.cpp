// The seed corpus of fuzz/fuzz_mini_game_kinds.cpp: every kind started, a
// shyup hidden and resumed under another kind, hidden games saved and loaded,
// and the kinds and names that make nothing. Rewrite it with
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_minigames_3_tests
//   --gtest_filter='MiniGameKindsFuzzSeeds*'
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/FuzzCorpus.h"

namespace {

// Ops and indexes as the target reads them.
enum Kind : uint8_t { fd, pipes, monolith, sky, bats, shyup, capital_pipes, empty_kind, unknown };
enum Name : uint8_t { a, b, c, empty_name };

std::string start(Kind kind, Name name) { return {char(0), char(kind), char(name)}; }
std::string hide(Name name) { return {char(1), char(name)}; }
std::string save_load() { return {char(2)}; }

TEST(MiniGameKindsFuzzSeeds, CorpusIsWhatTheGeneratorWrites) {
  std::string every_kind;
  for (Kind kind : {fd, pipes, monolith, sky, bats, shyup}) every_kind += start(kind, a);
  const test_support::Seeds scenarios = {
      {"every_kind_saved", every_kind + save_load()},
      {"shyup_hidden_resumed_as_pipes", start(shyup, a) + hide(a) + start(pipes, a)},
      {"hidden_saved_then_resumed", start(shyup, a) + start(shyup, b) + hide(a) + hide(b) +
                                        save_load() + start(sky, b) + save_load()},
      {"hide_names_no_named_game",
       start(pipes, a) + start(bats, b) + hide(a) + hide(b) + hide(c) + hide(empty_name)},
      {"makes_nothing", start(capital_pipes, a) + start(empty_kind, a) + start(unknown, b) +
                            start(shyup, empty_name)},
      {"same_name_twice", start(shyup, c) + start(shyup, c) + hide(c) + hide(c) + save_load()},
      {"truncated", std::string{char(0), char(shyup)}},
  };
  // Each in a scene outside any game, then in a running game.
  test_support::Seeds seeds;
  for (const auto& [name, records] : scenarios) {
    seeds.emplace_back(name, std::string(1, char(0)) + records);
    seeds.emplace_back(name + "_running", std::string(1, char(1)) + records);
  }
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_MINI_GAME_KINDS_CORPUS, seeds,
                                                     4096);
}

}  // namespace
