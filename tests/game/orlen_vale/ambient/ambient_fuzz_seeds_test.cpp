// The seeds of fuzz_ambient_sounds: operation sequences over its sound table
// (first byte even) and sound-group records (first byte odd), among them
// huge and negative counts and NaN values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/orlen_vale/scene_objects/scene_object_records_seeds.h"
#include "support/FuzzCorpus.h"
#include "support/RecordBytes.h"

namespace {

using Bytes = test_support::RecordBytes;

// Operations of the target, two bytes each.
enum Op : uint8_t { add = 0, remove = 1, volume = 2, fade = 3, update = 4, clear = 5 };

// Builds an input for the sound table: one zero byte, which is even, then an operation byte and an
// argument byte for each pair. {{add, 2}, {remove, 1}} gives the five bytes 00 00 02 01 01.
std::string Ops(std::initializer_list<std::pair<Op, uint8_t>> ops) {
  // The zero byte is made by count and character, since a "\0" literal would convert to an empty
  // string and the first operation would then be taken for the selector.
  std::string bytes(1, '\0');
  for (const auto& [op, argument] : ops) {
    bytes.push_back(static_cast<char>(op));
    bytes.push_back(static_cast<char>(argument));
  }
  return bytes;
}

// Gives each seed a name and its exact bytes. The test at the end compares this list with the
// stored corpus, so a seed that is renamed, added or altered here must change there too.
test_support::Seeds Seeds() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Puts the odd selector byte in front of a record body, so that the target reads the rest as
  // sound groups.
  auto record = [](const Bytes& body) { return "\x01" + body.bytes; };
  test_support::Seeds seeds;
  seeds.emplace_back("ops_add_each_and_missing",
                     Ops({{add, 0}, {add, 1}, {add, 2}, {add, 3}, {update, 10}, {clear, 0}}));
  // Both adds use the same argument, so one sound is held twice when the removes begin. The
  // removes are split by an update and do not follow the order of the adds.
  seeds.emplace_back("ops_twice_one_sound_and_remove",
                     Ops({{add, 2}, {add, 2}, {remove, 1}, {update, 5}, {remove, 2}, {remove, 0}}));
  seeds.emplace_back("ops_volumes", Ops({{add, 2},
                                         {volume, 0},
                                         {volume, 64},
                                         {volume, 114},
                                         {volume, 255},
                                         {volume, 254},
                                         {volume, 200},
                                         {update, 1}}));
  // Fades are started again while earlier ones may still be running, with step arguments 2, 0 and
  // 200, and the last add comes after the fades.
  seeds.emplace_back("ops_fade_out", Ops({{add, 1},
                                          {add, 2},
                                          {fade, 2},
                                          {update, 10},
                                          {update, 10},
                                          {fade, 0},
                                          {update, 10},
                                          {fade, 200},
                                          {update, 10},
                                          {update, 10},
                                          {add, 2}}));
  seeds.emplace_back(
      "ops_ended_sound",
      Ops({{add, 0}, {update, 49}, {update, 49}, {add, 0}, {remove, 2}, {clear, 0}, {add, 1}}));
  seeds.emplace_back("record_two_groups", record(scene_object_records::sound_groups_record()));
  // The count is the largest int32 and the record ends right behind it, so a reader that reserves
  // room or loops by the count alone has nothing to back it.
  seeds.emplace_back("record_huge_group_count", record(Bytes{}.i32(0).i32(0x7FFFFFFF)));
  seeds.emplace_back("record_negative_group_count", record(Bytes{}.i32(0).i32(-2)));
  // One group with valid leading fields, so that reading gets as far as the inner count before the
  // data runs out.
  seeds.emplace_back("record_huge_sound_count",
                     record(Bytes{}.i32(0).i32(1).str("a").u8(1).f32(1).i32(0x7FFFFFFF)));
  // The last number stands where the group's name begins, and no characters follow it.
  seeds.emplace_back("record_huge_name", record(Bytes{}.i32(0).i32(1).i32(0x7FFFFFFF)));
  // The counts agree with what follows, one sound in the first group and none in the second, so
  // the odd values are reached instead of the record being cut short before them.
  seeds.emplace_back("record_nan_and_out_of_range", record(Bytes{}
                                                               .i32(0)
                                                               .i32(2)
                                                               .str("a")
                                                               .u8(1)
                                                               .f32(nan)
                                                               .i32(1)
                                                               .str("s")
                                                               .f32(nan)
                                                               .str("b")
                                                               .u8(2)
                                                               .f32(7.0f)
                                                               .i32(0)));
  return seeds;
}

TEST(AmbientFuzzSeeds, CorpusIsWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_AMBIENT_SOUNDS_CORPUS, Seeds(),
                                                     4096);
}

}  // namespace
