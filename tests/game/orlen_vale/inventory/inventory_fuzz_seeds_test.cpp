// The seed corpus of fuzz/fuzz_inventory_records.cpp: inventory records with
// their entries and operations, damaged ones (extended and huge counts, null
// and foreign references, empty slots, one entry in several places), and the
// entries' records alone. Rewrite it with
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_inventory_test
//   --gtest_filter='InventoryFuzzSeeds*'
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "inventory_object_support.h"
#include "support/FuzzCorpus.h"

namespace {

namespace ov = halvo::orlen_vale;
using halvo_test::i32;
using inventory_object_test::Entry;
using inventory_object_test::Item;
using inventory_object_test::Layout;
using inventory_object_test::Spelled;

// Builds the named byte strings of the fuzz corpus and checks the corpus against them. Each seed
// opens with a mode byte. Inventory records come from a Layout through Spelled or are put together
// number by number, and WithOps adds their operations; Alone writes a single object. The seeds use
// no randomness, so a changed field order or value shows up as a difference from the corpus.
enum Mode : char {
  inventory = 0,
  entry = 1,
  entry_updated = 2,
  by_type_record = 3,
  reactivated = 4
};

// Mode 0: the stream, the operations (slot, target pairs), their count.
std::string WithOps(const std::string& stream, const std::string& ops) {
  // The last byte counts bytes, not pairs: the seven pairs of moves end in a 14. It can hold no
  // more than 255.
  return std::string(1, inventory) + stream + ops + std::string(1, static_cast<char>(ops.size()));
}

std::string Alone(Mode mode, const std::shared_ptr<halvo::io::Object>& object) {
  halvo_test::Written written;
  // The object's own type picks the branch, not the mode, so scene_item_as_entry.bin can put the
  // entry mode before a scene item's record.
  if (auto slot = std::dynamic_pointer_cast<ov::InventorySlotGameObject>(object))
    written.out << slot;
  else if (auto record = std::dynamic_pointer_cast<ov::ItemsByType>(object))
    written.out << record;
  else if (auto item = std::dynamic_pointer_cast<ov::InventoryItemSceneObject>(object))
    written.out << item;
  return std::string(1, mode) + written.bytes();
}

test_support::Seeds seeds() {
  const Entry key = Item("key");
  const Entry coin = Item("coin");
  const Entry coin2 = Item("coin");
  const Entry stale = Item("lamp", "cellar");
  const Entry global = std::make_shared<ov::GlobalInventoryItemGameObject>(
      std::make_shared<ov::GlobalInventoryItemSceneObject>("note", 1), "hall");
  const Entry by_type = std::make_shared<ov::InventoryItemsByTypeGameObject>(
      std::make_shared<ov::ItemsByType>("mushroom", 5, 3), "room");
  const auto scene_item = std::make_shared<ov::InventoryItemSceneObject>("pear", 1);

  Layout full;
  full.slots = {{key}, {coin, coin2}, {stale, global}, {by_type}};
  full.flights = {{Item("apple"), 0}, {Item("plum"), 1}};
  full.entries_to_remove = {Item("old")};
  full.objects_to_remove = {scene_item};
  full.not_takeable = {{"x", 2}};
  full.hidden = 1;

  Layout old_version;
  old_version.version = 0;
  old_version.slots = {{key}};
  // With no value here, Spelled leaves the hidden byte out of the record altogether.
  old_version.hidden.reset();

  Layout nulls;
  nulls.slots = {{}, {nullptr, key}, {nullptr}};
  nulls.flights = {{nullptr, 0}, {key, 1}};
  nulls.entries_to_remove = {nullptr, key};
  nulls.objects_to_remove = {nullptr};

  Layout everywhere;
  // One shared object in five places; its seed also passes it to Spelled as a trailing entry.
  everywhere.slots = {{key, key}, {key}};
  everywhere.flights = {{key, 0}};
  everywhere.entries_to_remove = {key};

  // A scene object where an entry stands.
  halvo_test::Written foreign;
  // Spelled by hand because a Layout slot holds only entries: version 1, one slot, one entry in
  // it, then the scene item.
  foreign.out << int32_t{1} << int32_t{1} << int32_t{1} << scene_item;

  const std::string head = halvo_test::header() + i32(1);
  // All that follows the slots: zero counts for flights, entries to remove, objects to remove and
  // not_takeable, then the hidden byte.
  const std::string tail = i32(0) + i32(0) + i32(0) + i32(0) + std::string(1, '\1');
  // A list of chars keeps its zero bytes, where a string literal would be cut at the first one.
  // Slot -1 and target 64 lie outside the four slots of full.
  const std::string moves = {0, 3, 1, 0, 3, 1, 2, 2, -1, 0, 0, 64, 1, 1};
  // In huge_count.bin the slot count is 2147483647, but only the 17 bytes of tail follow it.
  return {
      {"full_with_entries.bin", WithOps(Spelled(full, {key, coin, global, by_type}), moves)},
      {"version_0.bin", WithOps(Spelled(old_version, {key}), {0, 0})},
      {"null_references.bin", WithOps(Spelled(nulls), {0, 1})},
      {"one_entry_everywhere.bin", WithOps(Spelled(everywhere, {key}), {0, 0, 0, 1})},
      {"extended_counts.bin", WithOps(head + i32(-2) + i32(1) + i32(-2) + i32(0) + tail, "")},
      {"huge_count.bin", WithOps(head + i32(0x7FFFFFFF) + tail, "")},
      {"negative_count.bin", WithOps(head + i32(-7) + tail, "")},
      {"foreign_reference.bin", WithOps(foreign.bytes() + tail, "")},
      {"item.bin", Alone(entry, key)},
      {"global_item_updated.bin", Alone(entry_updated, global)},
      {"by_type_entry_reactivated.bin", Alone(reactivated, by_type)},
      {"items_by_type.bin",
       Alone(by_type_record, std::make_shared<ov::ItemsByType>("apple", 5, 3))},
      {"scene_item_as_entry.bin", Alone(entry, scene_item)},
  };
}

TEST(InventoryFuzzSeeds, CorpusIsWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_INVENTORY_RECORDS_CORPUS, seeds(),
                                                     4096);
}

}  // namespace
