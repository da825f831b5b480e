// The saved records of the scene objects against bytes written by hand:
// the current versions are written exactly so, older ones are read with
// their missing fields at the defaults.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "game/orlen_vale/scene_objects/record_round_trip.h"
#include "game/orlen_vale/scene_objects/scene_object_records_seeds.h"
#include "halvo/Exception.h"
#include "halvo/orlen_vale/scene_objects/ClickNotifyMaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/GlobalInventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/stream.h"
#include "support/FuzzCorpus.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace records = scene_object_records;

using records::Read;
using records::Written;

// Equal bytes after a read and a write prove more than the accessors do: fields with no check of
// their own here, such as the visible flag, must also survive in the right order.
TEST(SceneObjectRecords, RenderableVersionThreeIsWrittenAsReadAndOlderVersionsKeepTheDefaults) {
  ov::RenderableSceneObject door;
  ASSERT_TRUE(Read(records::renderable_v3().bytes, door));
  EXPECT_EQ(door.name(), "door");
  EXPECT_TRUE(door.is_moved());
  EXPECT_EQ(door.position(), (halvo::math::Point2<int>{5, 6}));
  EXPECT_TRUE(door.visibility_initialised());
  EXPECT_EQ(door.sub_scene(), "cave");
  EXPECT_EQ(door.state(), "open");
  // Asserted rather than expected, so a wrong count ends the test before at("sparks") looks up an
  // absent key.
  ASSERT_EQ(door.attached_particles().size(), 1u);
  const auto& sparks = door.attached_particles().at("sparks");
  EXPECT_EQ(sparks.image_id, "spark");
  EXPECT_EQ(sparks.psi, "fire");
  EXPECT_EQ(sparks.offset, (halvo::math::Vector2<int>{1, -2}));
  EXPECT_EQ(Written(door), records::renderable_v3().bytes);

  // Version 2 has the base record, version 1 drops it, and version 0 also ends before the
  // sub-scene, hence its empty string. None of the three stores a state, so each must report
  // "normal".
  const struct {
    const char* label;
    records::Record record;
    const char* sub_scene;
  } older[] = {{"v2", records::renderable_v2(), "cave"},
               {"v1", records::renderable_v1(), "cave"},
               {"v0", records::renderable_v0(), ""}};
  // A fresh object for each record, so a value left by the previous version can't pass for a
  // default.
  for (const auto& c : older) {
    ov::RenderableSceneObject object;
    ASSERT_TRUE(Read(c.record.bytes, object)) << c.label;
    EXPECT_EQ(object.name(), "door") << c.label;
    EXPECT_EQ(object.sub_scene(), c.sub_scene) << c.label;
    EXPECT_EQ(object.state(), "normal") << c.label;
  }
  // Version 0 is read once more because it is the only older record here with the moved flag set;
  // the two position numbers follow only then. Versions 2 and 1 store 0 and go straight on to the
  // visibility flag.
  ov::RenderableSceneObject v0;
  ASSERT_TRUE(Read(records::renderable_v0().bytes, v0));
  EXPECT_TRUE(v0.is_moved());
  EXPECT_EQ(v0.position(), (halvo::math::Point2<int>{-7, 8}));
  EXPECT_FALSE(v0.visibility_initialised());
  // Written back as version 3 with the base record and the state.
  EXPECT_EQ(Written(v0), records::Record{}
                             .i32(3)
                             .i32(0)
                             .str("door")
                             .u8(1)
                             .i32(0)
                             .u8(1)
                             .i32(-7)
                             .i32(8)
                             .u8(0)
                             .str("")
                             .str("normal")
                             .bytes);
}

TEST(SceneObjectRecords, MaterialKeepsAScriptCursorAndVersionZeroRestoresNormal) {
  // The cursor name follows its flag only when that is 1. With 0 the record ends at the flag and
  // the cursor reads as "normal".
  for (bool set : {true, false}) {
    ov::MaterialSceneObject object;
    ASSERT_TRUE(Read(records::material_v1(set).bytes, object)) << set;
    EXPECT_EQ(object.cursor_set(), set);
    EXPECT_EQ(object.cursor(), set ? "hand" : "normal");
    EXPECT_EQ(Written(object), records::material_v1(set).bytes);
  }
  // The stored number 3 is consumed but gives no name: the flag stays true while the cursor falls
  // back to "normal", so cursor_set() alone tells this from an unset cursor.
  ov::MaterialSceneObject old;
  ASSERT_TRUE(Read(records::material_v0_with_cursor().bytes, old));
  EXPECT_TRUE(old.cursor_set());
  EXPECT_EQ(old.cursor(), "normal");
  ov::MaterialSceneObject set_by_script("lamp", 0);
  set_by_script.set_cursor("pointer");
  ov::MaterialSceneObject back;
  ASSERT_TRUE(Read(Written(set_by_script), back));
  EXPECT_EQ(back.cursor(), "pointer");
}

TEST(SceneObjectRecords, TakeableClickNotifyAndInventoryItemsAreWrittenAsRead) {
  // The record's last two bytes are 0 and 1. Because they differ, reading the takeable and
  // initialised flags in the wrong order would fail here.
  ov::TakeableSceneObject cup;
  ASSERT_TRUE(Read(records::takeable().bytes, cup));
  EXPECT_FALSE(cup.is_takeable());
  EXPECT_TRUE(cup.takeable_initialised());
  EXPECT_EQ(cup.cursor(), "hand");
  EXPECT_EQ(Written(cup), records::takeable().bytes);

  ov::ClickNotifyMaterialSceneObject fader;
  ASSERT_TRUE(Read(records::click_notify().bytes, fader));
  EXPECT_EQ(Written(fader), records::click_notify().bytes);

  // The slot "keys" differs from the object's name "door", so a slot merely derived from the name
  // would be noticed.
  ov::InventoryItemSceneObject key;
  ASSERT_TRUE(Read(records::inventory_item().bytes, key));
  EXPECT_EQ(key.slot_name(), "keys");
  EXPECT_EQ(Written(key), records::inventory_item().bytes);
  ov::GlobalInventoryItemSceneObject note;
  ASSERT_TRUE(Read(records::global_inventory_item().bytes, note));
  EXPECT_EQ(note.slot_name(), "keys");
  EXPECT_EQ(Written(note), records::global_inventory_item().bytes);

  // A new item's slot is its name; the factory's starts empty.
  EXPECT_EQ(ov::InventoryItemSceneObject("cup", 0).slot_name(), "cup");
  EXPECT_EQ(ov::InventoryItemSceneObject().slot_name(), "");
}

TEST(SceneObjectRecords, TruncatedOrNegativeCountsFailCleanly) {
  const std::string whole = records::renderable_v3().bytes;
  // Stops one short of the full size, as the whole record is valid. The last cut lacks a single
  // byte and must still fail.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    ov::RenderableSceneObject object;
    EXPECT_FALSE(Read(whole.substr(0, cut), object)) << cut;
  }
  ov::RenderableSceneObject object;
  // Both records end right after the particle count: -1 is no valid count, and 0x7FFFFFFF promises
  // 2147483647 entries with no bytes behind them.
  EXPECT_FALSE(Read(records::Record{}.i32(3).i32(0).str("a").u8(1).i32(-1).bytes, object));
  EXPECT_FALSE(Read(records::Record{}.i32(3).i32(0).str("a").u8(1).i32(0x7FFFFFFF).bytes, object));
}

TEST(SceneObjectRecords, FuzzCorpusIsWhatTheGeneratorWrites) {
  // The seeds come from the same record functions as the tests above, so changing one changes the
  // expected corpus too. Each seed has a class byte in front; the quiet one gets 1 + 2 * 10 = 21.
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_SCENE_OBJECT_RECORDS_CORPUS,
                                                     records::seeds(), 4096);
}

}  // namespace
