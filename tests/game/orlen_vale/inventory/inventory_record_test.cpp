// The inventory's record: its layout field by field (version 1, version 0
// read), entries as shared references with identity, flights saved and
// landed after loading, and damaged records.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/stream_test_support.h"
#include "halvo/Exception.h"
#include "halvo/RefsIo.h"
#include "inventory_object_support.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace inventory_record_test {

namespace {

namespace ov = halvo::orlen_vale;
using halvo_test::i32;
using inventory_object_test::InventoryObjectFixture;
using inventory_object_test::Entry;
using inventory_object_test::Item;
using inventory_object_test::Layout;
using inventory_object_test::Spelled;

// Checks the saved form of the inventory by comparing bytes in one direction and rebuilt state in
// the other. Expected bytes come from a Layout that a test fills in and Spelled turns into a
// record, while this helper saves a real inventory through its own write. ReadInto does the
// reverse and reports one yes or no for the whole load. Entries placed after the record share its
// stream, so a test can see whether a later reference leads back to the object the record already
// produced.
std::string Written(const ov::InventoryGameObject& inventory,
                    const std::vector<Entry>& after = {}) {
  halvo_test::Written written;
  inventory.write(written.out);
  for (const auto& entry : after) written.out << entry;
  return written.bytes();
}

// Reads the record (and `after` entries); false when the stream failed,
// threw or bytes are left.
bool ReadInto(const std::string& bytes, ov::InventoryGameObject& inventory,
              std::vector<Entry>* after = nullptr) {
  try {
    halvo_test::Reading reading(bytes);
    inventory.read(reading.in);
    // The vector's size decides how many entries are read, so a caller must size it first. Using
    // the record's own stream lets these references resolve to objects already read.
    if (after)
      for (auto& entry : *after) reading.in >> entry;
    return reading.in.state() == 0 && reading.at_end();
  } catch (const halvo::Exception&) {
    // Other exception types are not caught here, so they reach the test framework as failures
    // instead of counting as a refused record.
    return false;
  }
}

class InventoryRecordTest : public InventoryObjectFixture {};

TEST_F(InventoryRecordTest, TheRecordSpellsItsFieldsInOrder) {
  WriteScene("<objects><a/><b/><c/><coin/></objects>");
  StartGame();
  auto a = AddItem("a");
  auto b = AddItem("b");
  auto coin = AddItem("coin");
  // Two entries over one scene item stack in a single slot, which the layout below spells as one
  // slot of two.
  Entry first_coin = std::make_shared<ov::InventoryItemGameObject>(coin);
  Entry second_coin = std::make_shared<ov::InventoryItemGameObject>(coin);
  Entry c = std::make_shared<ov::InventoryItemGameObject>(AddItem("c"));
  inventory->add_item(first_coin);
  inventory->add_item(second_coin);
  inventory->add_item(c);
  Click(b);
  Click(a);
  // The c entry leaves its slot but is still recorded, now in the list of entries waiting to be
  // removed.
  Script("remove_from_inventory", {{"name", "c"}});
  // Repeated names are counted: x occurs twice and y once, giving the pairs x 2 and y 1.
  Script("inventory_item_takeable", {{"name", "x;y;x"}});
  Script("switch_interface_mode", {{"mode", "item_by_name"}});
  ASSERT_EQ(inventory->flying_items().size(), 2u);
  // The clicks made these entries inside the inventory, so they are fetched back; the layout has
  // to refer to the same objects. Order follows the clicks, b before a.
  const Entry flying_b = inventory->flying_items()[0].first;
  const Entry flying_a = inventory->flying_items()[1].first;

  Layout layout;
  layout.slots = {{first_coin, second_coin}};
  layout.flights = {{flying_b, 0}, {flying_a, 0}};
  layout.entries_to_remove = {c};
  layout.objects_to_remove = {b, a};
  layout.not_takeable = {{"x", 2}, {"y", 1}};
  layout.hidden = 1;
  EXPECT_EQ(halvo_test::hex(Written(*inventory)), halvo_test::hex(Spelled(layout)));

  // An empty inventory still writes its version, five zero counts (slots, flights, entries to
  // remove, objects to remove, not takeable) and a zero byte for the hidden flag.
  const std::string empty = Written(ov::InventoryGameObject());
  EXPECT_EQ(empty, halvo_test::header() + i32(1) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0) +
                       std::string(1, '\0'));
}

TEST_F(InventoryRecordTest, ReadsBothVersionsWithOneObjectPerIdentity) {
  const Entry key = Item("key");
  const Entry coin = Item("coin");
  const Entry coin2 = Item("coin");
  const Entry note = Item("note");
  for (const int32_t version : {0, 1}) {
    SCOPED_TRACE(version);
    Layout layout;
    layout.version = version;
    layout.slots = {{key}, {coin, coin2}};
    layout.flights = {{note, 0}};
    layout.not_takeable = {{"x", 2}};
    // Version 0 has no hidden byte, so it is left out of the spelled record and the loaded flag
    // must come out false.
    layout.hidden = version > 0 ? std::optional<uint8_t>(1) : std::nullopt;
    ov::InventoryGameObject read;
    std::vector<Entry> after(2);
    ASSERT_TRUE(ReadInto(Spelled(layout, {key, note}), read, &after));
    ASSERT_EQ(read.slot_count(), 2u);
    EXPECT_EQ(read.slot_top_item(0), after[0]) << "one object per identity";
    EXPECT_EQ(read.slot_size(1), 2u);
    // The two coins share a name but were saved as separate objects, so loading must not merge
    // them.
    EXPECT_NE(read.slot_item(1, 0), read.slot_item(1, 1));
    EXPECT_EQ(read.slot_top_item(0)->name(), "key");
    ASSERT_EQ(read.flying_items().size(), 1u);
    EXPECT_EQ(read.flying_items()[0].first, after[1]);
    EXPECT_TRUE(read.flying_items()[0].second) << "lands at the first update";
    EXPECT_FALSE(read.is_takeable("x"));
    EXPECT_EQ(read.interface_hidden(), version > 0);
  }
}

TEST_F(InventoryRecordTest, AFlightSavedLandsAtTheFirstUpdateWithoutAFlight) {
  WriteScene("<objects><a/><b/></objects>");
  StartGame(6, false);
  auto a = AddItem("a");
  auto b = AddItem("b");
  Entry first = std::make_shared<ov::InventoryItemGameObject>(b);
  Entry second = std::make_shared<ov::InventoryItemGameObject>(a);
  Layout layout;
  layout.flights = {{first, 0}, {second, 0}};
  ASSERT_TRUE(ReadInto(Spelled(layout), *inventory));
  // Saves repeat: the same flights in the same order, now flagged.
  layout.flights = {{inventory->flying_items()[0].first, 1},
                    {inventory->flying_items()[1].first, 1}};
  // The flights were spelled with flag 0 and are written back with 1, since loading marks them to
  // land at the next update.
  EXPECT_EQ(Written(*inventory), Spelled(layout));

  // The inventory joins the game only after it has been loaded, so the update that follows is the
  // first to see the restored flights.
  game->add_object(inventory);
  Update();
  EXPECT_EQ(Slots(), "b | a") << "landed in taking order";
  EXPECT_TRUE(flights.empty());
  EXPECT_TRUE(inventory->flying_items().empty());
  EXPECT_TRUE(InGame(inventory->slot_top_item(0).get()));
  EXPECT_TRUE(Shown().empty());
}

TEST_F(InventoryRecordTest, TheReaderDropsEmptySlotsAndNullEntries) {
  const Entry key = Item("key");
  Layout layout;
  // Only key survives: the first slot is empty, the second loses its null, and the third holds
  // nothing but a null.
  layout.slots = {{}, {nullptr, key}, {nullptr}};
  layout.flights = {{nullptr, 0}, {key, 0}, {key, 1}};
  layout.entries_to_remove = {nullptr};
  layout.objects_to_remove = {nullptr};
  // Only positive counts are kept, so 0 and -3 vanish and x alone remains.
  layout.not_takeable = {{"gone", 0}, {"neg", -3}, {"x", 1}};
  ov::InventoryGameObject read;
  ASSERT_TRUE(ReadInto(Spelled(layout), read));
  ASSERT_EQ(read.slot_count(), 1u);
  EXPECT_EQ(read.slot_size(0), 1u);
  EXPECT_TRUE(read.flying_items().empty()) << "a slotted entry is not also in flight";
  EXPECT_TRUE(read.game_objects_to_remove().empty());
  EXPECT_TRUE(read.scene_objects_to_remove().empty());
  EXPECT_EQ(read.not_takeable().size(), 1u);

  // One entry named in several places keeps the first.
  const Entry coin = Item("coin");
  Layout everywhere;
  // Slots win over flights and removals. The second coin in slot one is dropped, slot two becomes
  // empty and goes too, and coin's flight and removal are ignored, leaving one slot of one and
  // plum in flight.
  everywhere.slots = {{coin, coin}, {coin}};
  everywhere.flights = {{coin, 0}, {Item("plum"), 0}};
  everywhere.entries_to_remove = {coin};
  ov::InventoryGameObject sorted;
  ASSERT_TRUE(ReadInto(Spelled(everywhere), sorted));
  ASSERT_EQ(sorted.slot_count(), 1u);
  EXPECT_EQ(sorted.slot_size(0), 1u);
  ASSERT_EQ(sorted.flying_items().size(), 1u);
  EXPECT_EQ(sorted.flying_items()[0].first->name(), "plum");
  EXPECT_TRUE(sorted.game_objects_to_remove().empty());
}

TEST_F(InventoryRecordTest, DamagedCountsFailCleanly) {
  const std::string head = halvo_test::header() + i32(1);
  // What follows the slots in an empty record: four zero counts and the hidden byte.
  const std::string tail = i32(0) + i32(0) + i32(0) + i32(0) + std::string(1, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    bool reads;
    size_t slots;
  };
  // Huge counts must be refused against the bytes left, not trusted for an allocation. The -2
  // marker is accepted because the real count, 0, follows it, while -5 is simply a bad count.
  // Three slots of size 0 read well but leave no slots.
  const Case cases[] = {
      {"a -2 marker before the count", head + i32(-2) + i32(0) + tail, true, 0},
      {"negative slot count", head + i32(-5) + tail, false, 0},
      {"a count beyond the bytes", head + i32(0x7FFFFFFF) + tail, false, 0},
      {"a slot size beyond the bytes", head + i32(1) + i32(0x40000000) + tail, false, 0},
      {"a cut record", head + i32(0) + i32(0), false, 0},
      {"empty slots", head + i32(3) + i32(0) + i32(0) + i32(0) + tail, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ov::InventoryGameObject read;
    EXPECT_EQ(ReadInto(c.bytes, read), c.reads);
    EXPECT_EQ(read.slot_count(), c.slots);
    // Index 0 is out of range in each case, so this also checks that asking for a missing slot
    // gives null, even after a failed read.
    EXPECT_EQ(read.slot_top_item(0), nullptr);
  }
}

}  // namespace

}  // namespace inventory_record_test
