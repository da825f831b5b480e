// The seed corpus of fuzz/fuzz_circles_records.cpp: circles records as a
// saved game holds them (a stream header and a shared reference), bare, with
// placed items and pending removals, with the -2 marker before the removal
// count, and with counts too large for their bytes. Also what the reader
// makes of each. Rewrite the corpus with
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_minigames_1_tests
//   --gtest_filter='CirclesRecordsFuzzSeeds*'
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "core/stream_test_support.h"
#include "game/orlen_vale/scene/scene_test_support.h"
#include "halvo/orlen_vale/scene_objects/CirclesSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "game/orlen_vale/scene_objects/record_round_trip.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "support/FuzzCorpus.h"
#include "support/RecordBytes.h"

namespace {

namespace ov = halvo::orlen_vale;
using Bytes = test_support::RecordBytes;
using scene_object_records::Written;

// The first byte of an input: a seekable buffer, exceptions 13.
constexpr char kOptions = 0;
constexpr int32_t kHuge = std::numeric_limits<int32_t>::max();

std::string Saved(const std::shared_ptr<ov::CirclesSceneObject>& circles,
                  bool size_prefixes = false) {
  if (size_prefixes) {
    halvo_test::Written written;
    written.out << circles;
    EXPECT_TRUE(written.out.good());
    return written.bytes();
  }
  // An output that cannot tell positions: the stream then writes no size
  // before each object, so a count can be changed in place.
  halvo_test::SequentialBuf buffer;
  halvo::io::OStream out(&buffer);
  out.write_header();
  out << circles;
  EXPECT_TRUE(out.good());
  return buffer.written();
}

// A circles object with the coin (a takeable) and the lamp placed, both
// still queued; with `queued` false the queue is empty.
std::shared_ptr<ov::CirclesSceneObject> WithItems(bool queued) {
  auto circles = std::make_shared<ov::CirclesSceneObject>("dial", 3);
  circles->place_item(std::make_shared<ov::TakeableSceneObject>("coin", 5), true);
  circles->place_item(scene_test::material("lamp", 2), true);
  if (!queued) {
    // The removals done, as after an update out of a scene.
    circles->update(0.01f);
  }
  return circles;
}

// Where the counts of a bare "dial" stand in its saved stream: right after
// the material record (the stream writes more after the object).
size_t PlacedCountAt(const std::string& saved) {
  const std::string body = Bytes().i32(0).add(Bytes{Written(ov::MaterialSceneObject("dial", 3))}).bytes;
  const size_t at = saved.find(body);
  EXPECT_NE(at, std::string::npos);
  return at == std::string::npos ? 0 : at + body.size();
}

// The bytes with `length` bytes at `at` replaced.
std::string Replaced(const std::string& bytes, size_t at, size_t length, const Bytes& by) {
  return bytes.substr(0, at) + by.bytes + bytes.substr(at + length);
}

// `queued` first differs from `placed` at its removal count (2 against 0):
// `queued` with the -2 marker put before that count.
std::string MarkedRemovals(const std::string& placed, const std::string& queued) {
  size_t count = 0;
  while (count < placed.size() && placed[count] == queued[count]) ++count;
  return Replaced(queued, count, 0, Bytes().i32(-2));
}

test_support::Seeds seeds() {
  const std::string bare = Saved(std::make_shared<ov::CirclesSceneObject>("dial", 3));
  const std::string placed = Saved(WithItems(false));
  const std::string queued = Saved(WithItems(true));
  const size_t counts = PlacedCountAt(bare);
  const auto seed = [](const std::string& bytes) { return std::string(1, kOptions) + bytes; };
  return {
      {"bare", seed(bare)},
      {"placed_and_queued", seed(queued)},
      {"placed_nothing_queued", seed(placed)},
      {"prefixed_placed_and_queued", seed(Saved(WithItems(true), true))},
      {"marked_removals", seed(MarkedRemovals(placed, queued))},
      {"marked_empty_removals", seed(Replaced(bare, counts + 4, 0, Bytes().i32(-2)))},
      {"sequential_placed_and_queued", std::string(1, 1) + queued},
      {"huge_placed_count", seed(Replaced(bare, counts, 4, Bytes().i32(kHuge)))},
      {"huge_removal_count", seed(Replaced(bare, counts + 4, 4, Bytes().i32(kHuge)))},
      {"huge_marked_removal_count",
       seed(Replaced(bare, counts + 4, 4, Bytes().i32(-2).i32(kHuge)))},
      // Where the bytes left cannot be told beforehand.
      {"huge_sequential_removal_count",
       std::string(1, 1) + Replaced(bare, counts + 4, 4, Bytes().i32(kHuge))},
  };
}

TEST(CirclesRecordsFuzzSeeds, CorpusIsWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_CIRCLES_RECORDS_CORPUS, seeds(),
                                                     4096);
}

TEST(CirclesRecordsFuzzSeeds, TheMarkerIsTakenAndHugeCountsFailTheRead) {
  for (const auto& [name, bytes] : seeds()) {
    // The first byte only tells the fuzz target how to read.
    SCOPED_TRACE(name);
    halvo_test::Reading reading(bytes.substr(1), true, 0);
    std::shared_ptr<ov::CirclesSceneObject> circles;
    reading.in >> circles;
    if (name.rfind("huge", 0) == 0) {
      EXPECT_FALSE(reading.in.good());
      continue;
    }
    ASSERT_TRUE(reading.in.good());
    EXPECT_TRUE(reading.at_end());
    ASSERT_TRUE(circles);
    const bool has_items = name.find("placed") != std::string::npos || name == "marked_removals";
    EXPECT_EQ(circles->placed_items().size(), has_items ? 2u : 0u);
    const bool has_queue =
        name.find("and_queued") != std::string::npos || name == "marked_removals";
    ASSERT_EQ(circles->pending_removals().size(), has_queue ? 2u : 0u);
    if (has_queue) {
      // The queue holds the placed objects themselves, coin first.
      EXPECT_EQ(circles->pending_removals().front(), circles->placed_items().at("coin"));
      EXPECT_NE(std::dynamic_pointer_cast<ov::TakeableSceneObject>(
                    circles->pending_removals().front()),
                nullptr);
    }
  }
}

}  // namespace
