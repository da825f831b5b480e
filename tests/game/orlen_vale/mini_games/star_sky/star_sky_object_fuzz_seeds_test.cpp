// The seeds of fuzz_star_sky: fresh and saved games (written through the
// class factory, as a saved scene holds them) driven by edits of every text
// the game reads, huge star boxes, clicks, links, hints, draws and trips out
// of the scene, plus a game saved while closing, a record of another class
// and one cut short. Run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_minigames_2_tests
//   --gtest_filter='StarSkyObjectFuzzSeeds*'
// to rewrite the folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/stream_test_support.h"
#include "halvo/RefsIo.h"
#include "halvo/orlen_vale/SaveRecords.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"
#include "support/FuzzCorpus.h"

namespace {

namespace ov = halvo::orlen_vale;
using Sky = ov::StarSkyMiniGameSceneObject;

enum Op : char {
  edit = 0,
  update = 1,
  press = 2,
  link = 3,
  hint = 4,
  leave = 5,
  reload = 6,
  draw = 7
};
enum Which : char { folder = 0, position = 1, dimensions = 2, stars = 3, actions = 4, control = 5 };

// The header bytes: the exceptions byte, then the record's length and bytes.
std::string Head(const std::string& record, char exceptions = 2) {
  std::string bytes(1, exceptions);
  bytes += static_cast<char>(record.size() & 0xFF);
  bytes += static_cast<char>(record.size() >> 8);
  return bytes + record;
}
// A pool text by index, or raw bytes.
std::string Pool(int index) { return std::string(1, static_cast<char>(index)); }
std::string Raw(const std::string& text) {
  return std::string(1, static_cast<char>(200)) + static_cast<char>(text.size()) + text;
}
std::string Edit(Which which, const std::string& text, const std::string& extra = "") {
  return std::string{edit, which} + extra + text;
}
std::string Update(float seconds) {
  return std::string{update, static_cast<char>(static_cast<int>(seconds * 32.0f))};
}
// Coordinates are stored as little-endian words minus 0x8000.
std::string Press(int x, int y) {
  std::string bytes(1, press);
  for (const int value : {x, y}) {
    const int word = value + 0x8000;
    bytes += static_cast<char>(word & 0xFF);
    bytes += static_cast<char>((word >> 8) & 0xFF);
  }
  return bytes;
}
std::string Link(char figure, char a, char b) { return std::string{link, figure, a, b}; }

template <class T>
std::string Record(const std::shared_ptr<T>& object) {
  halvo_test::Written written;
  written.out << object;
  return written.bytes();
}

// A saved game with figure "a" of s1, s2 linked and "b" of s3, s4 open;
// closing: both linked, saved during the closing fade.
std::shared_ptr<Sky> SavedGame(bool closing) {
  std::vector<ov::ConstellationRecord> figures(2);
  figures[0].name = "a";
  figures[0].stars = {"s1", "s2"};
  figures[0].links = {{"s1", {"s2"}}, {"s2", {"s1"}}};
  figures[1].name = "b";
  figures[1].stars = {"s3", "s4", "s3"};
  if (closing) figures[1].links = {{"s3", {"s4"}}, {"s4", {"s3"}}};
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  out << int32_t{0} << std::string("g") << figures << closing;
  auto game = std::make_shared<Sky>();
  std::stringbuf in_buffer(buffer.str(), std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&in_buffer);
  game->read(in);
  return game;
}

test_support::Seeds seeds() {
  const std::string edits =
      Edit(position, Pool(12), std::string{0}) + Edit(position, Pool(10), std::string{1}) +
      Edit(dimensions, Pool(10), std::string{0}) + Edit(dimensions, Pool(9), std::string{2}) +
      Edit(position, Raw("-2147483648; 5"), std::string{3}) + std::string{draw} +
      Edit(stars, Pool(16), std::string{0}) + Edit(stars, Pool(18), std::string{1}) +
      Edit(actions, Pool(21)) + Edit(control, Pool(25)) + Edit(folder, Pool(2)) +
      Edit(folder, Pool(4)) + std::string{leave} + Edit(folder, Pool(1)) + std::string{leave};
  const std::string play = Edit(control, Pool(25)) + Update(0.5f) + Press(14, 14) +
                           Press(103, 43) + Update(0.3f) + Press(500, 500) + std::string{hint} +
                           Link(0, 1, 2) + Link(1, 3, 4) + Link(1, 3, 5) + Update(2.5f) +
                           std::string{draw} + Update(1.5f) + Update(2.5f) + Update(0.1f);
  const std::string trips = std::string{leave} + Update(0.1f) + std::string{reload} +
                            Update(0.1f) + Press(14, 14) + std::string{draw} + Update(2.5f);
  const std::string saved = Record(SavedGame(false));
  test_support::Seeds seeds;
  seeds.emplace_back("fresh_edits_and_play", Head("") + edits + play);
  seeds.emplace_back("fresh_trips", Head("") + Update(0.1f) + trips);
  seeds.emplace_back("huge_boxes_drawn",
                     Head("") + Edit(control, Pool(25)) + Edit(position, Pool(11), std::string{0}) +
                         Edit(position, Pool(10), std::string{1}) + Link(0, 1, 2) +
                         std::string{draw} + Update(0.3f) + std::string{draw} + Press(0, 0));
  seeds.emplace_back("saved_game_play", Head(saved, 0) + play + trips);
  seeds.emplace_back("saved_closing", Head(Record(SavedGame(true)), 1) + Update(0.1f) +
                                          Update(2.5f) + Update(0.1f));
  seeds.emplace_back("saved_edits", Head(saved) + edits + std::string{reload} + play);
  seeds.emplace_back("foreign_class",
                     Head(Record(std::make_shared<ov::BaseMiniGameSceneObject>("g"))));
  seeds.emplace_back("cut_short", Head(saved.substr(0, saved.size() - 3), 1));
  return seeds;
}

TEST(StarSkyObjectFuzzSeeds, CorpusIsWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_STAR_SKY_CORPUS, seeds(), 4096);
}

TEST(StarSkyObjectFuzzSeeds, SavedGamesReadThroughTheFactory) {
  for (const bool closing : {false, true}) {
    halvo_test::Reading reading(Record(SavedGame(closing)), true, 0);
    std::shared_ptr<Sky> game;
    reading.in >> game;
    ASSERT_TRUE(reading.in.good());
    ASSERT_TRUE(game);
    EXPECT_TRUE(reading.at_end());
    EXPECT_EQ(game->complete(), closing);
    ASSERT_EQ(game->constellation_count(), 2u);
    EXPECT_TRUE(game->constellation_at(0).is_complete());
    EXPECT_EQ(game->constellation_at(1).is_complete(), closing);
  }
}

}  // namespace
