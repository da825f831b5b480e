// Seeds of fuzz_shoot_bats: a length byte pair and a saved record of the
// game, then op records (see the target's header) using every op. The
// records: none (a fresh game), one saved during a flight, and records whose
// references are of the wrong class or whose count is past the cap; the
// test checks that the sound one reads and the others fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "game/orlen_vale/scene_objects/record_round_trip.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/logic/BaseObject.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/mini_games/shoot_bats/ShootBatsMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/stream.h"
#include "support/FuzzCorpus.h"

namespace {

namespace ov = halvo::orlen_vale;
using Object = std::shared_ptr<halvo::mobrin_game::logic::BaseObject>;
using Bats = ov::ShootBatsMiniGameSceneObject;

// The record as the game writes it: version, name, the handler, the bat
// names, one flight.
std::string Record(const Object& handler, int32_t bat_count, const Object& flight) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  {
    halvo::io::OStream out(&buffer);
    out << int32_t{0} << std::string("hunt") << handler << bat_count;
    for (int32_t i = 0; i < std::min(bat_count, 2); ++i)
      out << std::string(i == 0 ? "bat1" : "ghost");
    out << int32_t{1} << flight << uint8_t{0};
  }
  return buffer.str();
}

bool Reads(const std::string& record) {
  Bats bats;
  return scene_object_records::Read(record, bats) && bats.flights().size() == 1 &&
         bats.bats().size() == 2;
}

std::string Seed(const std::string& record, const std::string& ops) {
  const auto size = static_cast<uint16_t>(record.size());
  std::string out;
  out.push_back(static_cast<char>(size & 0xFF));
  out.push_back(static_cast<char>(size >> 8));
  return out + record + ops;
}

TEST(ShootBatsFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  const Object handler = std::make_shared<ov::OrlenValeSceneInputHandler>();
  const Object flying = std::make_shared<ov::ItemByNameSceneObject>("bat2", 2);
  const std::string mid_flight = Record(handler, 2, flying);
  ASSERT_TRUE(Reads(mid_flight));
  const std::string wrong_handler = Record(flying, 2, flying);
  const std::string wrong_flight = Record(handler, 2, handler);
  const std::string past_cap = Record(handler, Bats::max_saved_entries + 1, flying);
  for (const std::string* refused : {&wrong_handler, &wrong_flight, &past_cap})
    EXPECT_FALSE(Reads(*refused));

  // Both bats, then bat1 alone, a miss, hints on a bat and on no bat,
  // leaving and coming back, a bat removed and back, flights run out.
  const std::string play = std::string("\x01\x5a\x50", 3) + std::string("\x02\x00\x02\x02", 4) +
                           std::string("\x00\x08", 2) + std::string("\x03", 1) +
                           std::string("\x01\x41\x55", 3) + std::string("\x01\x05\x05", 3) +
                           std::string("\x04", 1) + std::string("\x05\x00\x05\x00", 4) +
                           std::string("\x00\x40\x00\x40\x00\x40\x00\x40", 8);
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(
      HALVO_FUZZ_SHOOT_BATS_CORPUS,
      {{"fresh_game_played", Seed("", play)},
       {"saved_mid_flight", Seed(mid_flight, std::string("\x00\x01", 2) + play)},
       {"handler_of_another_class", Seed(wrong_handler, play)},
       {"flight_of_another_class", Seed(wrong_flight, play)},
       {"bat_count_past_the_cap", Seed(past_cap, std::string("\x01\x5a\x50\x00\x40", 5))}},
      4096);
}

}  // namespace
