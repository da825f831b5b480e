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
#include <utility>
#include <vector>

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

// Records whose circles object would own, through its own map of placed
// items, an object that holds it: itself, or another circles object that
// placed it. The live cycles are broken once written (placing a new item
// under the same name replaces the old one).
test_support::Seeds cyclic_seeds() {
  const auto seed = [](const std::string& bytes) { return std::string(1, kOptions) + bytes; };
  auto dial = std::make_shared<ov::CirclesSceneObject>("dial", 3);
  dial->place_item(dial, true);
  const std::string itself = Saved(dial);
  dial->place_item(scene_test::material("dial", 2), true);

  auto ring = std::make_shared<ov::CirclesSceneObject>("ring", 3);
  dial->place_item(ring, true);
  ring->place_item(dial, true);
  const std::string each_other = Saved(dial);
  ring->place_item(scene_test::material("dial", 2), true);
  // The queues held them too.
  dial->update(0.01f);
  ring->update(0.01f);
  return {{"placed_itself", seed(itself)}, {"placed_one_that_placed_it", seed(each_other)}};
}

// Kept as the fuzzer found it: a circles object whose placed "lamp" is the
// circles object itself.
const std::vector<std::string> kKept = {"leak_on_a_self_reference"};

TEST(CirclesRecordsFuzzSeeds, CorpusIsWhatTheGeneratorWrites) {
  test_support::Seeds all = seeds();
  for (auto& seed : cyclic_seeds()) all.push_back(std::move(seed));
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_CIRCLES_RECORDS_CORPUS, all, 4096,
                                                     kKept);
}

// An object that would own what holds it is refused as damaged, with the
// stream's failure (or its failed state when the stream raises nothing), and
// nothing read stays alive (the sanitizers' leak check sees to the objects
// made on the way). A sound record with its items is freed once dropped.
TEST(CirclesRecordsFuzzSeeds, ARecordThatWouldOwnWhatHoldsItIsRefusedAndNothingLeaks) {
  test_support::Seeds refused = cyclic_seeds();
  for (const std::string& name : kKept)
    refused.emplace_back(name, test_support::ReadFileBytes(std::string(HALVO_FUZZ_CIRCLES_RECORDS_CORPUS) +
                                                           "/" + name));
  for (const auto& [name, bytes] : refused) {
    SCOPED_TRACE(name);
    ASSERT_GT(bytes.size(), 1u);
    for (int32_t exceptions : {13, 0}) {
      SCOPED_TRACE(exceptions);
      std::shared_ptr<ov::CirclesSceneObject> circles;
      std::string failure = "(no failure)";
      bool good = true;
      {
        halvo_test::Reading reading(bytes.substr(1), true, exceptions);
        failure = halvo_test::failure_text([&] { reading.in >> circles; });
        good = reading.in.good();
      }
      EXPECT_FALSE(good);
      EXPECT_FALSE(circles);
      if (exceptions != 0) {
        EXPECT_NE(failure.find("still being read"), std::string::npos) << failure;
      }
    }
  }

  std::weak_ptr<ov::CirclesSceneObject> dial;
  std::vector<std::weak_ptr<ov::RenderableSceneObject>> items;
  {
    halvo_test::Reading reading(Saved(WithItems(true)));
    std::shared_ptr<ov::CirclesSceneObject> circles;
    reading.in >> circles;
    ASSERT_TRUE(reading.in.good());
    ASSERT_TRUE(circles);
    ASSERT_EQ(circles->placed_items().size(), 2u);
    dial = circles;
    for (const auto& [name, item] : circles->placed_items()) items.push_back(item);
  }
  EXPECT_TRUE(dial.expired());
  for (const auto& item : items) EXPECT_TRUE(item.expired());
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
