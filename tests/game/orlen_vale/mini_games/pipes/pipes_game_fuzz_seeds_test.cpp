// The seeds of fuzz_pipes_game: fresh and saved games (written through the
// class factory, as a saved scene holds them) driven by edits of every text
// the game reads, turns, submits, hints and trips out of the scene, plus a
// record of another class and one cut short. Run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_minigames_1_tests
//   --gtest_filter='PipesGameFuzzSeeds*'
// to rewrite the folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/stream_test_support.h"
#include "game/orlen_vale/mini_games/mini_games_test_support.h"
#include "halvo/RefsIo.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"
#include "support/FuzzCorpus.h"

namespace {

namespace ov = halvo::orlen_vale;
using mini_games_test::Pool;
using mini_games_test::Raw;
using mini_games_test::SavedHead;

// The first byte of each edit record, which picks what the record does. The values are part of the
// seeds' byte format, so renumbering them changes what the stored seeds mean.
enum Op : char { edit = 0, update = 1, turn = 2, submit = 3, hint = 4, leave = 5, reload = 6 };
enum Which : char { dimensions = 0, count = 1, connectors = 2, start = 3, end = 4, type = 5 };

// Lays an edit out as the op byte, the byte of the text's kind, the extra bytes and then the text.
// The connector edits below pass two extra bytes, the start, end and type edits one, and the
// dimensions and count edits none.
std::string Edit(Which which, const std::string& text, const std::string& extra = "") {
  return std::string{edit, which} + extra + text;
}
// Adds the offsets that reading takes away again: Turn(-1, 1, 0) writes the bytes 3, 3 and 2 after
// the op, which read back as -1, 1 and 0.
std::string Turn(char quarter_turns, char x, char y) {
  // Stored as byte mod 9 - 4 and byte mod 24 - 2.
  return std::string{turn, static_cast<char>(quarter_turns + 4), static_cast<char>(x + 2),
                     static_cast<char>(y + 2)};
}
// Time travels in whole 1/32 seconds, cut downwards: 0.5 gives 16, 2.5 gives 80, and 0.1 gives 3,
// which is 0.09375 s. Times from 4 s on would pass 127 and no longer fit a signed char.
std::string Update(float seconds) {
  return std::string{update, static_cast<char>(static_cast<int>(seconds * 32.0f))};
}

// A 3 x 1 board whose end tiles open towards the middle one, which stands upright and so breaks
// the chain from (0, 0) to (2, 0).
std::shared_ptr<ov::PipesMiniGameSceneObject> SavedGame(bool complete) {
  auto game = std::make_shared<ov::PipesMiniGameSceneObject>("p");
  game->board().resize(3, 1);
  game->board().node(0, 0) = halvo::mobrin_game::pipes::Node(0, 1, 0, 0);
  game->board().node(1, 0) = halvo::mobrin_game::pipes::Node(1, 0, 1, 0);
  game->board().node(2, 0) = halvo::mobrin_game::pipes::Node(0, 0, 0, 1);
  game->board().add_chain({1, {0, 0}, {2, 0}});
  // complete is set through a solved submit.
  if (complete) {
    // One quarter turn makes the middle tile 0, 1, 0, 1 and joins the chain; without it the submit
    // would count as a wrong one and leave the game incomplete.
    rotate_node(game->board().node(1, 0), 1);
    game->submit();
  }
  return game;
}

test_support::Seeds seeds() {
  // In this file std::string{0} is a string of one zero byte: the braces choose the constructor
  // from a list of characters, not the one from a pointer.
  const std::string edits =
      Edit(dimensions, Pool(11)) + Edit(dimensions, Pool(12)) + Edit(dimensions, Pool(10)) +
      Edit(count, Pool(5)) + Edit(count, Pool(3)) + Edit(count, Pool(2)) +
      Edit(connectors, Pool(18), std::string{1, 0}) +
      Edit(connectors, Raw("0; 1; 0; 1"), std::string{0, 0}) +
      Edit(connectors, Pool(22), std::string{21, 21}) + Edit(start, Pool(15), std::string{0}) +
      Edit(end, Raw("2; 0"), std::string{0}) + Edit(type, Pool(17), std::string{5}) +
      Edit(count, Pool(2));
  // The first two turns cancel out and the third aims off the 3 x 1 board, at (-2, 21), so a saved
  // board is still unsolved at the first submit. The later turn joins it for the second, and the
  // last three updates, about 3.1 s, outlast the closing fade of 2 s.
  const std::string play = Update(0.5f) + Turn(1, 1, 0) + Turn(-1, 1, 0) + Turn(3, -2, 21) +
                           std::string{submit} + std::string{hint} + Turn(1, 1, 0) +
                           std::string{submit} + Update(1.0f) + Update(2.0f) + Update(0.1f);
  const std::string trips = std::string{leave} + Update(0.1f) + std::string{reload} +
                            Update(0.1f) + Turn(1, 1, 0) + std::string{submit} + Update(2.5f) +
                            Update(0.1f);
  const std::string saved = mini_games_test::SharedRecord(SavedGame(false));
  test_support::Seeds seeds;
  seeds.emplace_back("fresh_edits_and_play", SavedHead("") + edits + play);
  seeds.emplace_back("fresh_trips", SavedHead("") + Update(0.1f) + trips);
  seeds.emplace_back("saved_game_play", SavedHead(saved, 0) + play + trips);
  seeds.emplace_back("saved_complete",
                     SavedHead(mini_games_test::SharedRecord(SavedGame(true)), 1) + Update(0.1f) +
                         Update(2.5f) + Update(0.1f));
  seeds.emplace_back("saved_edits", SavedHead(saved) + edits + std::string{reload} + play);
  // The record is well formed but holds the base class, so it tries the refusal of the type and
  // not that of damaged bytes.
  seeds.emplace_back(
      "foreign_class",
      SavedHead(mini_games_test::SharedRecord(std::make_shared<ov::BaseMiniGameSceneObject>("p"))));
  seeds.emplace_back("cut_short", SavedHead(saved.substr(0, saved.size() - 3), 1));
  return seeds;
}

TEST(PipesGameFuzzSeeds, CorpusIsWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_PIPES_GAME_CORPUS, seeds(), 4096);
}

// Checks that the saved seeds hold what their names promise. A record that failed to read would
// leave those seeds trying only the refusal.
TEST(PipesGameFuzzSeeds, SavedGamesReadThroughTheFactory) {
  for (const bool complete : {false, true}) {
    halvo_test::Reading reading(mini_games_test::SharedRecord(SavedGame(complete)), true, 0);
    std::shared_ptr<ov::PipesMiniGameSceneObject> game;
    reading.in >> game;
    ASSERT_TRUE(reading.in.good());
    ASSERT_TRUE(game);
    // Bytes left over would mean that writer and reader disagree about the length of the record.
    EXPECT_TRUE(reading.at_end());
    EXPECT_EQ(game->complete(), complete);
    EXPECT_EQ(game->board().width(), 3);
  }
  halvo_test::Reading foreign(
      mini_games_test::SharedRecord(std::make_shared<ov::BaseMiniGameSceneObject>("p")), true, 0);
  std::shared_ptr<ov::PipesMiniGameSceneObject> game;
  foreign.in >> game;
  // A wrong class has to show twice: the stream goes bad and the pointer stays null.
  EXPECT_FALSE(foreign.in.good());
  EXPECT_FALSE(game);
}

}  // namespace
