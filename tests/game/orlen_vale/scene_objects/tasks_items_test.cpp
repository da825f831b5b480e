// The items to find: the level keys they read on activation, the group a
// script moves them to, the multi item's count-down and titles, and their
// save records byte by byte with the bad counts a damaged file may hold.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "halvo/mobrin/skin/Skin.h"
#include "halvo/orlen_vale/renderables/EmptySceneObjectRenderable.h"
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"
#include "scene_object_records_seeds.h"
#include "tasks_items_test_support.h"

namespace {

using namespace tasks_items_test;
using Names = std::vector<std::string>;
using Marks = std::set<std::string>;

class ItemsTest : public TasksFixture {};

// Covers the defaults for missing keys, the cutting of the task lists, and which keys are read
// live. An item without a group falls back to "default", and a contour item to "default_contour".
TEST_F(ItemsTest, ActivationReadsGroupAndTaskListsAsTheListSplitterCuts) {
  WriteScene(
      "<objects>"
      "<plain object_type='item_by_name'/>"
      "<cup object_type='item_by_name' group='kitchen'>"
      "<task dependencies='lid; box;;spoon;' have_marks='a; b; a' not_have_marks=' c '/></cup>"
      "<jar object_type='item_by_type' type_name='glass'/>"
      "<shape object_type='item_by_contour' contour_image_id='shape_outline'/>"
      "</objects>");
  Start();
  auto plain = Add(std::make_shared<ov::ItemByNameSceneObject>("plain", 1));
  auto cup = Add(std::make_shared<ov::ItemByNameSceneObject>("cup", 1));
  auto jar = Add(std::make_shared<ov::ItemByTypeSceneObject>("jar", 1));
  auto shape = Add(std::make_shared<ov::ItemByContourSceneObject>("shape", 1));

  EXPECT_EQ(plain->group(), "default");
  EXPECT_TRUE(plain->dependencies().empty());
  EXPECT_TRUE(plain->have_marks().empty());
  EXPECT_EQ(cup->group(), "kitchen");
  EXPECT_FALSE(cup->group_changed());
  // The blank after ';' is trimmed and the empty entry between "box" and "spoon" is kept, but the
  // closing ';' adds no fifth entry. The marks are sets, so "a; b; a" leaves two.
  EXPECT_EQ(cup->dependencies(), (Names{"lid", "box", "", "spoon"}));
  EXPECT_EQ(cup->have_marks(), (Marks{"a", "b"}));
  EXPECT_EQ(cup->not_have_marks(), (Marks{"c"}));
  EXPECT_EQ(jar->type_name(), "glass");
  EXPECT_EQ(shape->contour_group(), "default_contour");
  EXPECT_EQ(shape->contour_image_id(), "shape_outline");

  // "group" and the contour keys are live; the "/task" lists and the type
  // are read once per activation.
  SetLevelValue(ObjectKey("cup"), "group", "pantry");
  SetLevelValue(ObjectKey("shape"), "contour_group", "blue");
  SetLevelValue(ObjectKey("cup") + "/task", "have_marks", "z");
  SetLevelValue(ObjectKey("jar"), "type_name", "tin");
  EXPECT_EQ(cup->group(), "pantry");
  EXPECT_EQ(shape->contour_group(), "blue");
  EXPECT_EQ(cup->have_marks(), (Marks{"a", "b"}));
  EXPECT_EQ(jar->type_name(), "glass");
  // Removing and adding the same object activates it again, which is when the type and the task
  // lists are read anew. The local pointers keep both objects alive in between.
  world->scene->remove_object(jar.get());
  world->scene->add_object(jar);
  world->scene->remove_object(cup.get());
  world->scene->add_object(cup);
  EXPECT_EQ(jar->type_name(), "tin");
  EXPECT_EQ(cup->have_marks(), (Marks{"z"}));
}

// Once a script has moved an item, its own group outranks the level. The key goes from "kitchen"
// to "pantry" while the item stays in "hall", and this must hold after a save, a load and a new
// activation.
TEST_F(ItemsTest, AMovedGroupIsSavedAndWinsOverTheLevelAfterReactivation) {
  WriteScene("<objects><cup object_type='item_by_name' group='kitchen'/></objects>");
  Start();
  auto cup = Add(std::make_shared<ov::ItemByNameSceneObject>("cup", 1));
  Add(std::make_shared<ov::ItemsByNameGroupManagerSceneObject>());
  Script("item_by_name_change_group", {{"items", "cup"}, {"group_name", "hall"}});
  ASSERT_EQ(cup->group(), "hall");
  ASSERT_TRUE(cup->group_changed());

  // A designer's edit no longer reaches the moved item.
  SetLevelValue(ObjectKey("cup"), "group", "pantry");
  EXPECT_EQ(cup->group(), "hall");

  const std::string record = Written(*cup);
  // Built without a name or a level entry, so the group checked before it joins the scene can only
  // come from the record.
  auto loaded = std::make_shared<ov::ItemByNameSceneObject>();
  ASSERT_TRUE(Read(record, *loaded));
  EXPECT_TRUE(loaded->group_changed());
  EXPECT_EQ(loaded->group(), "hall");
  world->scene->remove_object(cup.get());
  Add(loaded);
  EXPECT_EQ(loaded->group(), "hall") << "reactivation does not read \"group\"";
}

// Three copies "cup1..3" standing for the multi item "cup".
class MultiItemTest : public TasksFixture {
 protected:
  // The skin supplies the object's name and the title pattern, so three copies give "Cup (3)". The
  // copies are handed to the multi item before it joins the scene, and "stone" is left out of it
  // to serve as a foreign object.
  void SetUp() override {
    WriteScene(
        "<objects><cup1 object_type='item_by_name'/><cup2 object_type='item_by_name'/>"
        "<cup3 object_type='item_by_name'/><stone object_type='item_by_name'/></objects>");
    halvo::mobrin::create_skin(manager.get());
    halvo::mobrin::skin().set_text("root/object_names/room/@cup", L"Cup");
    halvo::mobrin::skin().set_text("root/tasks/multi_item_by_name/@title", L"%name% (%count%)");
    Start({"item_by_name_change_title"});
    multi = std::make_shared<ov::MultiItemByNameSceneObject>("cup");
    for (const char* name : {"cup1", "cup2", "cup3"}) {
      copies.push_back(Add(std::make_shared<ov::ItemByNameSceneObject>(name, 1)));
      multi->add_item(copies.back());
    }
    stone = Add(std::make_shared<ov::ItemByNameSceneObject>("stone", 1));
    Add(multi);
  }

  // Goes through item_count and item_at, so the names show which copies the multi item still
  // counts and in which order.
  Names Copies() const {
    Names names;
    for (size_t i = 0; i < multi->item_count(); ++i) names.push_back(multi->item_at(i)->name());
    return names;
  }

  std::shared_ptr<ov::MultiItemByNameSceneObject> multi;
  // Index i is "cup" followed by i + 1. These pointers keep a copy alive after it leaves the
  // scene, so a test can still announce it.
  std::vector<std::shared_ptr<ov::ItemByNameSceneObject>> copies;
  std::shared_ptr<ov::ItemByNameSceneObject> stone;
};

// The count runs 3, 2, 1, 0 as cup2, cup1 and cup3 are taken. A repeated report of cup2 and a
// report of the stone change nothing. The title drops its number at one copy, and at none the
// multi item asks for its own take.
TEST_F(MultiItemTest, CountsDownItsCopiesAndTakesItselfAfterTheLast) {
  EXPECT_EQ(multi->task_title(), L"Cup (3)");
  EXPECT_NE(std::dynamic_pointer_cast<ov::EmptySceneObjectRenderable>(multi->renderable()), nullptr)
      << "never drawn";
  EXPECT_FALSE(multi->hit_test({0, 0}));
  Announce("take_object", stone);
  EXPECT_EQ(multi->item_count(), 3u) << "a foreign object changes nothing";
  EXPECT_TRUE(notes.empty());

  Announce("take_object", copies[1]);
  EXPECT_EQ(Copies(), (Names{"cup1", "cup3"}));
  EXPECT_EQ(multi->task_title(), L"Cup (2)");
  EXPECT_EQ(notes, (Names{"item_by_name_change_title cup"}));
  Announce("take_object", copies[1]);
  EXPECT_EQ(multi->item_count(), 2u) << "a copy counts once";

  Announce("take_object", copies[0]);
  EXPECT_EQ(multi->task_title(), L"Cup") << "one copy left: the plain title";
  // Cleared so that the comparison after the last take sees its notes alone: a take action, and no
  // further title change.
  notes.clear();

  // The last copy: the script's instant take of the multi item itself.
  halvo::mobrin_game::NamedProperties taken;
  // The notes keep only the record's name, so this second subscriber copies the whole record to
  // let its "name" and "instantly" values be checked.
  world->actions().subscribe(halvo::mobrin_game::ActionName("custom_action"),
                             [&](const logic::BaseAction& action) {
                               taken = action.parameter<halvo::mobrin_game::NamedProperties>();
                             });
  Announce("take_object", copies[2]);
  EXPECT_EQ(multi->item_count(), 0u);
  EXPECT_EQ(notes, (Names{"custom_action take_object"}));
  std::string value;
  EXPECT_TRUE(taken.get_string("name", value));
  EXPECT_EQ(value, "cup");
  EXPECT_TRUE(taken.get_string("instantly", value));
  EXPECT_EQ(value, "true");
}

// A removed copy disappears from the count and the title at once, but the title change is
// announced by the next update. A take reported for it afterwards is ignored, so the count stays
// at 2.
TEST_F(MultiItemTest, ACopyRemovedWithoutATakeCountsAsGone) {
  world->scene->remove_object(copies[0].get());
  // Skipped at once, even while the object lives on elsewhere.
  EXPECT_EQ(Copies(), (Names{"cup2", "cup3"}));
  EXPECT_EQ(multi->task_title(), L"Cup (2)");
  Step();
  EXPECT_EQ(notes, (Names{"item_by_name_change_title cup"})) << "dropped as if taken";
  Announce("take_object", copies[0]);
  EXPECT_EQ(multi->item_count(), 2u) << "a removed copy is no longer one of them";

  // The last live copies going without a take take the multi item once.
  notes.clear();
  world->scene->remove_object(copies[1].get());
  world->scene->remove_object(copies[2].get());
  // Both copies are gone before the first of these updates. Running three shows that the take is
  // sent once and not again on each update.
  Step(3);
  EXPECT_EQ(multi->item_count(), 0u);
  EXPECT_EQ(Count("custom_action take_object"), 1u);
}

// The records by hand: by-name v1 with and without a group, v0, type,
// contour; each is read, and what is written again is the current version.
struct RecordCase {
  // Names the case in a failure message through SCOPED_TRACE.
  const char* name;
  std::string bytes;
  std::string written;  // empty: the same bytes
  // Whether the read item must report a group moved by a script. It is false for version 0, which
  // has no such field.
  bool group_changed;
  const char* group;
};

using scene_object_records::takeable;

// Version 1 adds one byte after the takeable part, and the group's text follows only when that
// byte is 1. A version 0 record is written back as version 1 with the byte 0, so its output
// differs from its input.
TEST(ItemRecords, GoldenBytesOfTheByNameRecordInBothVersions) {
  const Bytes v1_moved = Bytes{}.i32(1).add(takeable()).u8(1).str("hall");
  const Bytes v1_level = Bytes{}.i32(1).add(takeable()).u8(0);
  const Bytes v0 = Bytes{}.i32(0).add(takeable());
  const std::vector<RecordCase> cases = {
      {"v1 with a moved group", v1_moved.bytes, "", true, "hall"},
      {"v1 with the level's group", v1_level.bytes, "", false, ""},
      {"v0 has no group fields", v0.bytes, v1_level.bytes, false, ""},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    ov::ItemByNameSceneObject item;
    ASSERT_TRUE(Read(c.bytes, item));
    EXPECT_EQ(item.group_changed(), c.group_changed);
    // These items never join a scene, so without a saved group the text is empty and not
    // "default", which is filled in on activation.
    EXPECT_EQ(item.group(), c.group);
    EXPECT_EQ(item.name(), "door");
    EXPECT_EQ(Written(item), c.written.empty() ? c.bytes : c.written);
  }
}

TEST(ItemRecords, GoldenBytesOfTypeContourAndMultiRecords) {
  const Bytes plain = Bytes{}.i32(0).add(takeable());
  {
    ov::ItemByTypeSceneObject item;
    ASSERT_TRUE(Read(plain.bytes, item));
    EXPECT_EQ(Written(item), plain.bytes) << "the type is not saved";
  }
  {
    ov::ItemByContourSceneObject item;
    ASSERT_TRUE(Read(plain.bytes, item));
    EXPECT_EQ(Written(item), plain.bytes);
  }
  // The multi record wraps a complete version 1 by-name record: its own 0, then 1, the takeable
  // part and the byte 0 for an unmoved group, then the number of copies.
  const Bytes multi = Bytes{}.i32(0).i32(1).add(takeable()).u8(0).i32(0);
  ov::MultiItemByNameSceneObject item;
  ASSERT_TRUE(Read(multi.bytes, item));
  EXPECT_EQ(item.item_count(), 0u);
  EXPECT_EQ(Written(item), multi.bytes);
}

TEST(ItemRecords, BadCountsAndTextsGiveAClearFailureOrTheirPlainReading) {
  // Stops just before the copy count, so each case below adds only the count it wants to try.
  const Bytes head = Bytes{}.i32(0).i32(1).add(takeable()).u8(0);
  struct Bad {
    const char* name;
    Bytes bytes;
    bool reads;
  };
  // The marker -2 is followed by the real count, here 0, and reads as an empty list. The last case
  // promises three copies and ends there.
  const std::vector<Bad> cases = {
      {"a huge copy count", Bytes{}.add(head).i32(0x7FFFFFFF), false},
      {"a negative copy count", Bytes{}.add(head).i32(-5), false},
      {"a -2 marker before an empty count", Bytes{}.add(head).i32(-2).i32(0), true},
      {"a truncated copy list", Bytes{}.add(head).i32(3), false},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    ov::MultiItemByNameSceneObject item;
    EXPECT_EQ(Read(c.bytes.bytes, item), c.reads);
    // Holds for the failed reads too: a bad count must not leave copies behind in the item.
    EXPECT_EQ(item.item_count(), 0u);
  }
  // A group holding ';' is one name, kept as it was saved.
  ov::ItemByNameSceneObject item;
  ASSERT_TRUE(Read(Bytes{}.i32(1).add(takeable()).u8(1).str("a; b").bytes, item));
  EXPECT_EQ(item.group(), "a; b");
  // A huge group length fails without allocating it.
  ov::ItemByNameSceneObject huge;
  EXPECT_FALSE(Read(Bytes{}.i32(1).add(takeable()).u8(1).i32(0x7FFFFFF0).bytes, huge));
}

}  // namespace
