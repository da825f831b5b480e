// The seeds of fuzz_find_differencies: fresh and saved games (with their
// spots, as a saved scene holds them) driven by moves and clicks on both
// boards, updates, hints, finds by name, spots removed from the scene, trips
// out of the scene and saves; plus a saved game whose spot reference names
// another class and one cut short. Run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_minigames_3_tests
//   --gtest_filter='FdObjectFuzzSeeds*'
// to rewrite the folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/stream_test_support.h"
#include "halvo/RefsIo.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"
#include "halvo/orlen_vale/scene_objects/FindDifferenciesSceneObject.h"
#include "support/FuzzCorpus.h"
#include "support/RecordBytes.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using ObjectList = std::vector<std::shared_ptr<logic::BaseSceneObject>>;

enum Op : char { move = 0, click = 1, update = 2, remove = 3, hint = 4, find = 5, leave = 6, reload = 7 };

// The header bytes: the exceptions choice, then the record's length and bytes.
std::string Head(const std::string& record, char exceptions = 2) {
  std::string bytes(1, exceptions);
  bytes += static_cast<char>(record.size() & 0xFF);
  bytes += static_cast<char>(record.size() >> 8);
  return bytes + record;
}
// A cursor event at the point of the screen (stored as 2 * byte - 20, byte - 20).
std::string At(Op op, int x, int y) {
  return std::string{op, static_cast<char>((x + 20) / 2), static_cast<char>(y + 20)};
}
std::string Update(float seconds) {
  return std::string{update, static_cast<char>(static_cast<int>(seconds * 32.0f))};
}
std::string Remove(int index) { return std::string{remove, static_cast<char>(index)}; }
// A pool text by index (see the target), or raw bytes.
std::string Find(int pool) { return std::string{find, static_cast<char>(pool)}; }
std::string FindRaw(const std::string& text) {
  return std::string{find, static_cast<char>(200), static_cast<char>(text.size())} + text;
}

std::string Saved(const ObjectList& objects) {
  halvo_test::Written written;
  written.out << objects;
  return written.bytes();
}

// A game as a saved scene holds it: its spots (the differences "a" and "c"
// and the plain "p"), then the game with its counts.
ObjectList SavedGame(bool complete, int32_t found) {
  ObjectList spots;
  for (const auto& [name, difference] :
       std::vector<std::pair<const char*, bool>>{{"p", false}, {"a", true}, {"c", true}}) {
    auto spot = std::make_shared<ov::FindDifferenciesSpotSceneObject>(name, "f");
    spot->set_difference(difference);
    spots.push_back(spot);
  }
  // The game's record, read through its own read so that its spot list
  // refers to these spots.
  halvo_test::Written record;
  record.out << int32_t{0} << std::string("f");
  std::vector<std::shared_ptr<ov::FindDifferenciesSpotSceneObject>> typed;
  for (const auto& spot : spots)
    typed.push_back(std::static_pointer_cast<ov::FindDifferenciesSpotSceneObject>(spot));
  record.out << typed << complete << int32_t{2} << found;
  halvo_test::Reading reading(record.bytes(), true, 0);
  auto game = std::make_shared<ov::FindDifferenciesMiniGameSceneObject>();
  game->read(reading.in);
  EXPECT_TRUE(reading.in.good());
  ObjectList objects;
  for (size_t i = 0; i < game->spot_count(); ++i) objects.push_back(game->spot_at(i));
  objects.push_back(game);
  return objects;
}

// The saved game with the game first and its spots' class replaced by the
// task item's: the game's spot references then name another class.
std::string ForeignSpots() {
  ObjectList objects = SavedGame(false, 0);
  std::rotate(objects.begin(), objects.end() - 1, objects.end());
  std::string bytes = Saved(objects);
  const auto named = [](const char* name) {
    return test_support::RecordBytes{}.str(name).bytes;
  };
  const std::string spot = named(ov::FindDifferenciesSpotSceneObject::factory_name);
  const std::string item = named(ov::FindDifferenciesSceneObject::factory_name);
  for (size_t at = bytes.find(spot); at != std::string::npos; at = bytes.find(spot, at))
    bytes.replace(at, spot.size(), item);
  return bytes;
}

test_support::Seeds seeds() {
  const std::string play =
      Update(0.1f) + At(move, 10, 10) + At(move, 210, 10) + At(move, 500, 300) +
      At(click, 10, 10) + At(click, 12, 20) + At(click, 44, 8) + At(click, 244, 8) +
      At(click, 212, 20) + std::string{hint} + std::string{hint} + Update(2.5f) +
      At(click, 6, 6) + Find(1) + Find(0) + Find(6) + FindRaw("c") + Update(0.1f) + Update(2.5f) +
      Update(0.1f);
  const std::string trips = std::string{leave} + Update(0.1f) + std::string{reload} +
                            Update(0.1f) + At(click, 44, 8) + Update(2.5f) + Update(0.1f);
  std::string removals = Update(0.1f);
  for (int index = 0; index < 10; ++index)
    removals += Remove(index) + At(click, 10 + index * 4, 10) + std::string{hint};
  removals += std::string{reload} + Update(2.5f);
  const std::string saved = Saved(SavedGame(false, 0));
  test_support::Seeds seeds;
  seeds.emplace_back("fresh_play", Head("") + play);
  seeds.emplace_back("fresh_trips", Head("") + Update(0.1f) + trips);
  seeds.emplace_back("fresh_removals", Head("") + removals);
  seeds.emplace_back("saved_playing", Head(saved, 0) + play + trips);
  seeds.emplace_back("saved_complete", Head(Saved(SavedGame(true, 2)), 1) + Update(0.1f) + Update(0.1f));
  seeds.emplace_back("saved_over_counted", Head(Saved(SavedGame(false, 7))) + Update(0.1f) + play);
  seeds.emplace_back("saved_removals", Head(saved) + removals);
  seeds.emplace_back("foreign_spots", Head(ForeignSpots()));
  seeds.emplace_back("cut_short", Head(saved.substr(0, saved.size() - 3), 1));
  return seeds;
}

TEST(FdObjectFuzzSeeds, CorpusIsWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_FIND_DIFFERENCIES_CORPUS, seeds(),
                                                     4096);
}

TEST(FdObjectFuzzSeeds, SavedGamesReadWithTheirSpotsAndForeignSpotsFail) {
  halvo_test::Reading reading(Saved(SavedGame(true, 2)), true, 0);
  ObjectList objects;
  reading.in >> objects;
  ASSERT_TRUE(reading.in.good());
  EXPECT_TRUE(reading.at_end());
  ASSERT_EQ(objects.size(), 4u);
  const auto game = std::dynamic_pointer_cast<ov::FindDifferenciesMiniGameSceneObject>(objects[3]);
  ASSERT_TRUE(game);
  EXPECT_TRUE(game->complete());
  ASSERT_EQ(game->spot_count(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(game->spot_at(i), objects[i]) << "one object each";

  halvo_test::Reading foreign(ForeignSpots(), true, 0);
  ObjectList read;
  foreign.in >> read;
  EXPECT_FALSE(foreign.in.good());
}

}  // namespace
