// Seeds of fuzz_shyup: a length byte pair and a record, then op records (see
// the target's header) using every op, saved running, hidden and finished records, a record
// refused for its item count and item counts out of range.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game_base/mobrin_game/logic/game_test_classes.h"
#include "support/FuzzCorpus.h"

namespace {

using game_test::Bytes;

std::string Seed(const Bytes& record, const std::string& ops) {
  const auto size = static_cast<uint16_t>(record.data.size());
  std::string out;
  out.push_back(static_cast<char>(size & 0xFF));
  out.push_back(static_cast<char>(size >> 8));
  return out + record.data + ops;
}
std::string Text(const std::string& text) {
  return std::string(1, static_cast<char>(text.size())) + text;
}
// One item record: version, path, value, placed, image id, position, size.
Bytes& Item(Bytes& bytes, int n, int x, int y, bool placed) {
  return bytes.i32(0)
      .str("root/scenes/room/mini_games/shy/game/item_" + std::to_string(n))
      .i32(6 + n)
      .raw(std::string(1, placed ? 1 : 0))
      .str("")
      .i32(x)
      .i32(y)
      .i32(20)
      .i32(20);
}

TEST(ShyupFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  Bytes fresh;
  fresh.i32(0).i32(0).str("shy").raw(std::string(1, 0)).raw(std::string(1, 0)).i32(0).raw(std::string(1, 0));
  Bytes left;
  left.i32(0).i32(0).str("shy").raw(std::string(1, 1)).raw(std::string(1, 1)).i32(2);
  Item(left, 1, 300, 100, true);
  Item(left, 2, 200, 150, false).raw(std::string(1, 0));
  Bytes finished;
  finished.i32(0).i32(0).str("shy").raw(std::string(1, 1)).raw(std::string(1, 0)).i32(2);
  Item(finished, 1, 300, 100, true);
  Item(finished, 2, 300, 200, true).raw(std::string(1, 1));
  Bytes refused;
  refused.i32(0).i32(0).str("shy").raw(std::string(1, 1)).raw(std::string(1, 0)).i32(65).raw(std::string(1, 0));

  const auto at = [](int x, int y) {
    return std::string(1, static_cast<char>(x / 4)) + std::string(1, static_cast<char>(y / 4));
  };
  // Item 1 onto its slot, item 2 onto its slot, updates to the end of the fade.
  const std::string solve = std::string("\x00\x00", 2) + "\x01" + at(112, 112) + "\x02" +
                            at(312, 112) + "\x03" + at(312, 112) + "\x01" + at(144, 112) +
                            "\x02" + at(304, 204) + "\x03" + at(304, 204) +
                            std::string("\x00\x10\x00\x40\x00\x40\x00\x40", 8);
  // A press outside, a release on an item, the leave fade, then a resume.
  const std::string leave = std::string("\x01") + at(20, 20) + "\x03" + at(112, 112) +
                            std::string("\x00\x20\x00\x20\x05\x00\x40", 7);
  const std::string counts = std::string("\x04") + Text("-1") + "\x04" + Text("99999999999") +
                             "\x04" + Text(" 3z") + std::string("\x00\x01", 2);
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(
      HALVO_FUZZ_SHYUP_CORPUS,
      {{"fresh_counts_then_solved", Seed(fresh, counts + solve)},
       {"left_then_resumed", Seed(fresh, leave + solve)},
       {"saved_hidden_resumed", Seed(left, std::string("\x05\x00\x10", 3) + solve)},
       {"saved_finished", Seed(finished, std::string("\x00\x01\x05", 3) + leave)},
       {"refused_count", Seed(refused, counts + leave)}},
      4096);
}

}  // namespace
