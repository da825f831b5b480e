#pragma once
// Saved records of the scene objects written byte by byte, every version a
// reader takes: the golden bytes of the records test and the seeds of
// fuzz_scene_object_records (whose first input byte picks the class, by its
// index in record_classes()).
#include <cstdint>
#include <string>

#include <string_view>
#include <tuple>
#include <utility>
#include <vector>
#include "support/RecordBytes.h"

namespace scene_object_records {

// The classes the fuzz target reads, in the order of its first byte.
inline const std::vector<std::string>& record_classes() {
  static const std::vector<std::string> names = {
      "class halvo::orlen_vale::OVSceneObject",
      "class halvo::orlen_vale::RenderableSceneObject",
      "class halvo::orlen_vale::MaterialSceneObject",
      "class halvo::orlen_vale::TakeableSceneObject",
      "class halvo::orlen_vale::ClickNotifyMaterialSceneObject",
      "class halvo::orlen_vale::InventoryItemSceneObject",
      "class halvo::orlen_vale::GlobalInventoryItemSceneObject",
      "class halvo::orlen_vale::SceneResourcesObject",
      "class halvo::orlen_vale::BaseMiniGameSceneObject",
      "class halvo::orlen_vale::NecessaryObjectsByTypeSceneObject"};
  return names;
}

using Record = test_support::RecordBytes;

// "door", visible, one attached particle system "sparks" (image "spark",
// description "fire", offset (1, -2)), moved to (5, 6), visibility
// initialised, sub-scene "cave", state "open".
inline Record renderable_v3() {
  return Record{}
      .i32(3)
      .i32(0)  // the base scene object's record
      .str("door")
      .u8(1)
      .i32(1)
      .str("sparks")
      .i32(0)
      .str("spark")
      .str("fire")
      .i32(1)
      .i32(-2)
      .u8(1)
      .i32(5)
      .i32(6)
      .u8(1)
      .str("cave")
      .str("open");
}
// Hidden, not moved, no particles; no base record and no state.
inline Record renderable_v2() {
  return Record{}.i32(2).i32(0).str("door").u8(0).i32(0).u8(0).u8(1).str("cave");
}
inline Record renderable_v1() {
  return Record{}.i32(1).str("door").u8(0).i32(0).u8(0).u8(1).str("cave");
}
inline Record renderable_v0() {
  return Record{}.i32(0).str("door").u8(1).i32(0).u8(1).i32(-7).i32(8).u8(0);
}

inline Record material_v1(bool cursor_set) {
  Record r = Record{}.i32(1).add(renderable_v3()).u8(cursor_set ? 1 : 0);
  if (cursor_set) r.str("hand");
  return r;
}
// A set cursor of a version-0 record is a number.
inline Record material_v0_with_cursor() {
  return Record{}.i32(0).add(renderable_v3()).u8(1).i32(3);
}
inline Record takeable() { return Record{}.i32(0).add(material_v1(true)).u8(0).u8(1); }
inline Record click_notify() { return Record{}.i32(0).add(material_v1(false)); }
inline Record inventory_item() { return Record{}.i32(0).add(material_v1(true)).str("keys"); }
inline Record global_inventory_item() { return Record{}.i32(0).add(inventory_item()); }

// The first occurrence of a shared object in a stream: its identity, its
// factory (a new name: int32 0 and the name; a known one: its int32 id), its
// body under its byte count, then its count block (identity, the factory of
// "long", size 4 and 0).
inline Record first_object(int32_t identity, const Record& factory, const Record& body,
                           int32_t block, const Record& block_factory) {
  return Record{}
      .i32(identity)
      .add(factory)
      .i32(static_cast<int32_t>(body.bytes.size()))
      .add(body)
      .i32(block)
      .add(block_factory)
      .i32(4)
      .i32(0);
}
inline Record new_name(const char* name) { return Record{}.i32(0).str(name); }
inline Record known_name(int32_t id) { return Record{}.i32(id); }

// The task by type: an apple task (5 items, 3 needed, `remaining` to go)
// open and still without its entry (the second time by its identities
// alone). Its flights and taken items follow.
inline Record by_type_tasks(int32_t remaining) {
  const Record task = Record{}.i32(0).str("apple").i32(5).i32(3).i32(remaining);
  return Record{}
      .i32(0)
      .i32(1)
      .add(first_object(2, new_name("class halvo::orlen_vale::ItemsByType"), task, 3,
                        new_name("long")))
      .i32(1)
      .i32(2)
      .i32(3);
}
// One flight naming a task where an item by type belongs.
inline Record by_type_foreign_flight() {
  return by_type_tasks(2)
      .i32(1)
      .add(first_object(4, known_name(1), Record{}.i32(0).str("x").i32(1).i32(1).i32(1), 5,
                        known_name(2)))
      .u8(0)
      .i32(0);
}

// File name, first byte (the class index) and the record.
inline std::vector<std::pair<std::string, std::string>> seeds() {
  const std::vector<std::tuple<std::string, int, Record>> records = {
      {"ov_scene_object", 0, Record{}.i32(0)},
      {"renderable_v3", 1, renderable_v3()},
      {"renderable_v2", 1, renderable_v2()},
      {"renderable_v1", 1, renderable_v1()},
      {"renderable_v0", 1, renderable_v0()},
      {"material_v1_cursor", 2, material_v1(true)},
      {"material_v1", 2, material_v1(false)},
      {"material_v0_cursor", 2, material_v0_with_cursor()},
      {"takeable", 3, takeable()},
      {"click_notify", 4, click_notify()},
      {"inventory_item", 5, inventory_item()},
      {"global_inventory_item", 6, global_inventory_item()},
      {"scene_resources", 7, Record{}.i32(0)},
      {"mini_game", 8, Record{}.i32(0).str("shyup")},
      {"by_type_tasks", 9, by_type_tasks(3).i32(0).i32(0)},
      {"by_type_remaining_above_needed", 9, by_type_tasks(4).i32(0).i32(0)},
      {"by_type_negative_remaining", 9, by_type_tasks(-1).i32(0).i32(0)},
      {"by_type_foreign_flight", 9, by_type_foreign_flight()},
  };
  // A negative particle count with the stream's exceptions off (the class
  // index plus twice the number of classes): a failed stream, never a
  // throw.
  const int quiet = 1 + 2 * static_cast<int>(record_classes().size());
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, index, record] : records)
    out.emplace_back(name, std::string(1, static_cast<char>(index)) + record.bytes);
  out.emplace_back("renderable_negative_count_quiet",
                   std::string(1, static_cast<char>(quiet)) +
                       Record{}.i32(3).i32(0).str("a").u8(1).i32(-1).bytes);
  return out;
}

// The sound groups' record: "amb" enabled at 0.5 with "bird" 2.5 s and
// "wind" 1.25 s away; "zz" disabled at full volume with no sounds.
inline Record sound_groups_record() {
  return Record{}
      .i32(0)
      .i32(2)
      .str("amb")
      .u8(1)
      .f32(0.5f)
      .i32(2)
      .str("bird")
      .f32(2.5f)
      .str("wind")
      .f32(1.25f)
      .str("zz")
      .u8(0)
      .f32(1.0f)
      .i32(0);
}

}  // namespace scene_object_records
