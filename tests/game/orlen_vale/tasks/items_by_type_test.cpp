// The progress record of a find-by-type group: how many the player must
// find, counting down, and its form in a saved game.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/stream_test_support.h"
#include "halvo/orlen_vale/tasks/ItemsByType.h"

namespace {

using halvo::orlen_vale::ItemsByType;
using halvo_test::i32;

TEST(ItemsByType, NeededIsTheLimitOnlyWhenTheSceneHoldsThatMany) {
  struct Case {
    uint32_t total, limit, needed;
  };
  // A limit of 0 means no limit, so 4/0 needs all 4; a limit above the total is cut down to it, so
  // 2/5 needs 2.
  const Case cases[] = {{7, 3, 3}, {2, 5, 2}, {4, 0, 4}, {5, 5, 5}, {0, 0, 0}};
  for (const Case& c : cases) {
    const ItemsByType record("key", c.total, c.limit);
    EXPECT_EQ(record.total(), c.total) << c.total << "/" << c.limit;
    EXPECT_EQ(record.needed(), c.needed) << c.total << "/" << c.limit;
    EXPECT_EQ(record.remaining(), c.needed) << c.total << "/" << c.limit;
  }
}

// Four decrements on a need of 3 go 3, 2, 1, 0, 0. The counts are unsigned, so a step below zero
// would wrap to a huge number. The chained calls must act on the record itself: on copies, it
// would stop at 1.
TEST(ItemsByType, DecrementStopsAtZero) {
  ItemsByType record("key", 7, 3);
  EXPECT_EQ(record.decrement().remaining(), 2u);
  record.decrement().decrement().decrement();
  EXPECT_EQ(record.remaining(), 0u);
  EXPECT_EQ(record.needed(), 3u);
  EXPECT_EQ(ItemsByType().decrement().remaining(), 0u);
}

TEST(ItemsByType, StreamRoundTripUnderItsFactoryName) {
  ItemsByType record("mushroom", 9, 4);
  record.decrement();

  halvo_test::Written written;
  const ItemsByType* pointer = &record;
  written.out << pointer;
  ASSERT_EQ(written.out.state(), 0);
  const std::string bytes = written.bytes();

  // The body as a saved game holds it, after the factory reference and size.
  const std::string body = i32(0) + i32(8) + "mushroom" + i32(9) + i32(4) + i32(3);
  const std::string name = "class halvo::orlen_vale::ItemsByType";
  EXPECT_NE(bytes.find(name), std::string::npos);
  ASSERT_GE(bytes.size(), body.size() + 4);
  // The tail is the body's size, then the body: 28 bytes here, made of five 4-byte numbers and the
  // 8 letters of the name.
  EXPECT_EQ(bytes.substr(bytes.size() - body.size() - 4),
            i32(static_cast<int32_t>(body.size())) + body);

  halvo_test::Reading reading(bytes);
  ItemsByType* read = nullptr;
  reading.in >> read;
  // The stream hands back a raw pointer; it gets its owner before the assertions, which may return
  // early.
  std::unique_ptr<ItemsByType> owned(read);
  ASSERT_EQ(reading.in.state(), 0);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(reading.at_end());
  EXPECT_EQ(read->type_name(), "mushroom");
  EXPECT_EQ(read->total(), 9u);
  EXPECT_EQ(read->needed(), 4u);
  EXPECT_EQ(read->remaining(), 3u);
}

}  // namespace
