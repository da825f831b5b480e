// The entries of the inventory: where their action lists come from in the
// level, how they follow the designers' edits and a state change, the
// design-mode move of the old click-actions layout, the keys of global and
// by-type entries, and their records in a saved game.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/stream_test_support.h"
#include "halvo/Exception.h"
#include "halvo/RefsIo.h"
#include "inventory_test_support.h"

namespace inventory_test {
namespace {

using halvo_test::i32;

// A string as the stream spells it: a 32-bit length, then the characters with no terminator.
// "open" becomes i32(4) followed by its four bytes.
std::string str(const std::string& text) {
  return i32(static_cast<int32_t>(text.size())) + text;
}

// Tests that read a level write the scene first, then call Start, then add entries, since an entry
// takes its lists from the loaded level as it joins the game. The tests of records mostly build
// entries by hand and need no game.
class EntriesTest : public InventoryFixture {};

TEST_F(EntriesTest, ObjectsGiveOneBindingEachThenDefaultAndAnyClick) {
  struct Case {
    const char* objects;
    std::vector<std::string> order;
  };
  // The two standing names are appended only when the level does not list them itself. In the
  // third case "any_click" stays first and "default" last, with no second copy of either.
  const Case cases[] = {
      {"door; box", {"door", "box", "default", "any_click"}},
      {"", {"default", "any_click"}},
      {"any_click; door; default", {"any_click", "door", "default"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objects);
    // The door and box elements are in the scene in every case; only the names in "objects" decide
    // what gets bound. With an empty list neither of them does.
    WriteScene(std::string("<objects><key><inventory_actions objects='") + c.objects +
               "'><door actions='set_mark'><set_mark name='opened'/></door>"
               "<box actions=''/></inventory_actions></key></objects>");
    Start();
    auto entry = AddEntry(AddItem("key"));
    EXPECT_EQ(entry->binding_order(), c.order);
    EXPECT_EQ(entry->object_bindings().size(), c.order.size());
    for (const std::string& name : c.order) {
      // Fatal, because the lookups with at() below would throw on a missing name.
      ASSERT_EQ(entry->object_actions().count(name), 1u) << name;
      // Compares addresses: a binding has to point at the very list held in the map, since a
      // binding to a copy would refresh something nobody reads.
      EXPECT_EQ(entry->object_bindings().at(name).actions, &entry->object_actions().at(name));
    }
    if (entry->object_bindings().count("door") != 0) {
      EXPECT_EQ(Names(entry->object_actions().at("door")), std::vector<std::string>{"set_mark"});
    }
    // "default" is bound although the level has no element for it, and its list is simply empty.
    EXPECT_TRUE(entry->object_actions().at("default").empty());
    // The entry leaves the game before the world is torn down, and the next case writes and starts
    // a fresh one.
    world->game->remove_object(entry.get());
    world.reset();
  }
}

TEST_F(EntriesTest, ARemovedObjectKeepsItsListAndEditsReplaceListsAtOnce) {
  WriteScene(
      "<objects><key><inventory_actions objects='door; box'>"
      "<door actions='set_mark'><set_mark name='opened'/></door><box actions=''/>"
      "</inventory_actions></key></objects>");
  Start();
  auto entry = AddEntry(AddItem("key"));
  const std::string actions = ObjectKey("key") + "/inventory_actions";

  // There is no update between the edit and the check: a bound list is replaced during the edit
  // itself.
  SetLevelValue(actions + "/box", "actions", "reset_mark");
  EXPECT_EQ(Names(entry->object_actions().at("box")), std::vector<std::string>{"reset_mark"});

  // Dropping a name from "objects" removes its binding but not its list, so the door's old actions
  // stay readable.
  SetLevelValue(actions, "objects", "box");
  EXPECT_EQ(entry->binding_order(), (std::vector<std::string>{"box", "default", "any_click"}));
  ASSERT_EQ(entry->object_actions().count("door"), 1u);
  EXPECT_EQ(Names(entry->object_actions().at("door")), std::vector<std::string>{"set_mark"});
  // The dropped binding no longer follows the level.
  SetLevelValue(actions + "/door", "actions", "reset_mark; set_mark");
  EXPECT_EQ(Names(entry->object_actions().at("door")), std::vector<std::string>{"set_mark"});

  // Bound again, it reads the level's current list.
  SetLevelValue(actions, "objects", "box; door");
  EXPECT_EQ(entry->binding_order(),
            (std::vector<std::string>{"box", "default", "any_click", "door"}));
  // The list that was kept is replaced by the edit made while the door was unbound. The door also
  // went to the end of the order above, after the standing names, although the level lists it
  // right after the box: bindings that already exist keep their places and a new one is appended.
  EXPECT_EQ(Names(entry->object_actions().at("door")),
            (std::vector<std::string>{"reset_mark", "set_mark"}));
}

TEST_F(EntriesTest, TakeActionsAndDeactivationKeepsTheLists) {
  WriteScene(
      "<objects><key><inventory_take_actions actions='set_mark'><set_mark name='got'/>"
      "</inventory_take_actions><inventory_actions objects='door'>"
      "<door actions='reset_mark'/></inventory_actions></key></objects>");
  Start();
  auto entry = AddEntry(AddItem("key"));
  EXPECT_EQ(Names(entry->take_actions()), std::vector<std::string>{"set_mark"});
  ASSERT_EQ(entry->take_actions().size(), 1u);
  std::string mark;
  // The parameters of an action come from the child element named after it, here the "name" of
  // set_mark.
  EXPECT_TRUE(entry->take_actions()[0].get_string("name", mark));
  EXPECT_EQ(mark, "got");

  // Leaving the game clears the bindings, while the lists themselves stay as they were last read.
  world->game->remove_object(entry.get());
  EXPECT_TRUE(entry->object_bindings().empty());
  EXPECT_EQ(Names(entry->take_actions()), std::vector<std::string>{"set_mark"});
  EXPECT_EQ(Names(entry->object_actions().at("door")), std::vector<std::string>{"reset_mark"});
  // Unbound lists no longer follow the level.
  SetLevelValue(ObjectKey("key") + "/inventory_take_actions", "actions", "");
  // The edit above emptied the level's list, so a binding still in force would show as an empty
  // list here.
  EXPECT_EQ(Names(entry->take_actions()), std::vector<std::string>{"set_mark"});
}

TEST_F(EntriesTest, ANewStateGivesItsClickActionsAtTheNextUpdate) {
  WriteScene(
      "<objects><key><states><normal click_actions='set_mark'/>"
      "<open click_actions='reset_mark; set_mark'/></states></key></objects>");
  Start();
  auto entry = AddEntry(AddItem("key"));
  EXPECT_EQ(entry->state(), "normal");
  EXPECT_EQ(Names(entry->click_actions()), std::vector<std::string>{"set_mark"});

  // The state changes at once, but the lists wait: until the next update the entry reports the new
  // state together with the click actions of the old one, and reload_pending marks that gap.
  entry->set_state("open");
  EXPECT_EQ(entry->state(), "open");
  EXPECT_TRUE(entry->reload_pending());
  EXPECT_EQ(Names(entry->click_actions()), std::vector<std::string>{"set_mark"});
  entry->run_update(kDt);
  EXPECT_FALSE(entry->reload_pending());
  EXPECT_EQ(Names(entry->click_actions()), (std::vector<std::string>{"reset_mark", "set_mark"}));

  // A state the level does not know has no click actions; the edit of the
  // old state no longer reaches the entry, that of the new one does.
  entry->set_state("broken");
  entry->run_update(kDt);
  EXPECT_TRUE(entry->click_actions().empty());
  // "open" was the state in force before "broken", so this catches a binding that the reload
  // failed to drop.
  SetLevelValue(ObjectKey("key") + "/states/open", "click_actions", "set_mark");
  EXPECT_TRUE(entry->click_actions().empty());
  // The path was missing from the level when the entry bound to it, yet actions added there later
  // arrive without another update.
  SetLevelValue(ObjectKey("key") + "/states/broken", "click_actions", "reset_mark");
  EXPECT_EQ(Names(entry->click_actions()), std::vector<std::string>{"reset_mark"});
}

// The old layout: the click actions in "inventory_click_actions".
constexpr const char* kOldLayout =
    "<objects><key><inventory_click_actions actions='set_mark; reset_mark'>"
    "<set_mark name='opened' extra='7'><conditions conditions='c1; c2'>"
    "<c1 mark='m1'/></conditions></set_mark>"
    "<reset_mark name='closed'/>"
    "</inventory_click_actions></key></objects>";

TEST_F(EntriesTest, DesignModeMovesTheOldClickActionsIntoTheNormalState) {
  // The first flag switches design mode on and is set before the game starts;
  // NothingMovesOutsideDesignMode passes false for it and the level stays as written.
  LoadDebug(true, false);
  WriteScene(kOldLayout);
  Start();
  auto entry = AddEntry(AddItem("key"));
  const std::string old_path = ObjectKey("key") + "/inventory_click_actions";
  const std::string normal = ObjectKey("key") + "/states/normal";

  // The list moves from the attribute "actions" of the old element to "click_actions" of the
  // normal state, and the elements of the single actions move along beneath it.
  EXPECT_EQ(LevelValue(normal, "click_actions"), "set_mark; reset_mark");
  EXPECT_EQ(LevelValue(normal + "/set_mark", "name"), "opened");
  // Every attribute is carried over, not just those an action is known to use.
  EXPECT_EQ(LevelValue(normal + "/set_mark", "extra"), "7");
  EXPECT_EQ(LevelValue(normal + "/reset_mark", "name"), "closed");
  EXPECT_EQ(LevelValue(normal + "/set_mark/conditions", "conditions"), "c1; c2");
  // Nested elements go with their parents, here two levels below the action list. "c2" has no
  // element of its own, so only "c1" can be checked.
  EXPECT_EQ(LevelValue(normal + "/set_mark/conditions/c1", "mark"), "m1");
  for (const std::string& gone :
       {old_path, old_path + "/set_mark", old_path + "/reset_mark",
        old_path + "/set_mark/conditions", old_path + "/set_mark/conditions/c1"})
    EXPECT_EQ(Level()->find_properties(gone), nullptr) << gone;
  // The move changes the level in memory, and the level has to count as modified for it.
  EXPECT_TRUE(Level()->is_modified());

  // The entry works from the moved list straight away, with no update or restart. Fatal because
  // element 0 is read next.
  ASSERT_EQ(Names(entry->click_actions()), (std::vector<std::string>{"set_mark", "reset_mark"}));
  std::string name;
  EXPECT_TRUE(entry->click_actions()[0].get_string("name", name));
  EXPECT_EQ(name, "opened");
}

TEST_F(EntriesTest, TheMoveKeepsWhatTheNewLayoutAlreadyHolds) {
  LoadDebug(true, false);
  std::string level = kOldLayout;
  // The new element goes in just before the first closing key tag, so the level holds both layouts
  // for the same object.
  level.insert(level.find("</key>"),
               "<states><normal click_actions='reset_mark'><reset_mark name='kept'/>"
               "</normal></states>");
  WriteScene(level);
  Start();
  auto entry = AddEntry(AddItem("key"));
  const std::string normal = ObjectKey("key") + "/states/normal";
  // The new layout wins where the two collide: the list stays "reset_mark" instead of becoming
  // "set_mark; reset_mark", and the action keeps the name "kept" rather than "closed".
  EXPECT_EQ(LevelValue(normal, "click_actions"), "reset_mark");
  EXPECT_EQ(LevelValue(normal + "/reset_mark", "name"), "kept");
  // The old element goes even though its list was not used.
  EXPECT_EQ(Level()->find_properties(ObjectKey("key") + "/inventory_click_actions"), nullptr);
  EXPECT_EQ(Names(entry->click_actions()), std::vector<std::string>{"reset_mark"});
}

TEST_F(EntriesTest, NothingMovesOutsideDesignMode) {
  LoadDebug(false, false);
  WriteScene(kOldLayout);
  Start();
  auto entry = AddEntry(AddItem("key"));
  const std::string old_path = ObjectKey("key") + "/inventory_click_actions";
  EXPECT_EQ(LevelValue(old_path, "actions"), "set_mark; reset_mark");
  EXPECT_EQ(LevelValue(old_path + "/set_mark/conditions/c1", "mark"), "m1");
  EXPECT_EQ(LevelValue(ObjectKey("key") + "/states/normal/set_mark", "name"), "<none>");
  // Outside design mode the old layout is not read as a fallback: without the move the entry has
  // no click actions.
  EXPECT_TRUE(entry->click_actions().empty());
}

TEST_F(EntriesTest, AnItemTakesItsNamesFromItsSceneObject) {
  WriteScene("<objects><key/><note slot_name='notes'/></objects>");
  Start();
  auto key = AddEntry(AddItem("key"));
  auto note = AddEntry(AddItem("note"));
  EXPECT_EQ(key->scene_name(), "room");
  EXPECT_EQ(key->name(), "key");
  EXPECT_EQ(key->slot_key(), "key");
  // "slot_name" replaces only the key of the slot; the entry's own name stays that of the object,
  // as the next check shows. Without it the slot key is the name.
  EXPECT_EQ(note->slot_key(), "notes");
  EXPECT_EQ(note->name(), "note");
  EXPECT_EQ(key->object_key(), ObjectKey("key"));

  // Built without adding it to the game: the sub-scene and the key are worked out from the scene
  // object and the scene name alone.
  auto cellar_item = std::make_shared<ov::InventoryItemSceneObject>("lamp", 1);
  cellar_item->set_sub_scene("cellar");
  const ov::InventoryItemGameObject lamp(cellar_item, "room");
  EXPECT_EQ(lamp.sub_scene(), "cellar");
  // A sub-scene has its own place for objects, so the key differs from that of a "lamp" in the
  // room itself.
  EXPECT_EQ(lamp.object_key(), ov::scene_objects_key("room", "cellar") + "/lamp");
}

TEST_F(EntriesTest, AGlobalItemReadsItsActionsFromTheCommonLevel) {
  WriteScene(
      "<objects><note><inventory_take_actions actions='reset_mark'/>"
      "<states><normal click_actions='reset_mark'/></states></note></objects>");
  // The room gives reset_mark and the common level set_mark for the same object, so a list read
  // from the wrong level shows up at once.
  WriteCommon(
      "<note><inventory_take_actions actions='set_mark'/>"
      "<states><normal click_actions='set_mark'/></states>"
      "<inventory_actions objects='door'><door actions='set_mark'/></inventory_actions></note>");
  Start();
  auto entry = AddGlobalEntry(AddItem<ov::GlobalInventoryItemSceneObject>("note"));
  // Two scene names are kept apart: the common one, used to find the actions, and the stored one,
  // which remembers the scene the entry was made with.
  EXPECT_EQ(entry->scene_name(), "common_scene");
  EXPECT_EQ(entry->stored_scene_name(), "room");
  EXPECT_EQ(entry->object_key(), "root/scenes/common_scene/objects/note");
  EXPECT_EQ(Names(entry->take_actions()), std::vector<std::string>{"set_mark"});
  EXPECT_EQ(Names(entry->click_actions()), std::vector<std::string>{"set_mark"});
  EXPECT_EQ(Names(entry->object_actions().at("door")), std::vector<std::string>{"set_mark"});
}

TEST_F(EntriesTest, AByTypeEntryIsNamedAndStackedByItsType) {
  WriteScene(
      "<objects><mushroom><states><normal click_actions='set_mark'/></states></mushroom>"
      "</objects>");
  Start();
  // The type name serves as name, slot key and object key alike; the last argument is the number
  // needed.
  auto entry = AddByTypeEntry("mushroom", 5, 3);
  EXPECT_EQ(entry->name(), "mushroom");
  EXPECT_EQ(entry->slot_key(), "mushroom");
  EXPECT_EQ(entry->sub_scene(), "");
  EXPECT_EQ(entry->scene_name(), "room");
  EXPECT_EQ(entry->object_key(), ObjectKey("mushroom"));
  EXPECT_EQ(entry->record()->needed(), 3u);
  EXPECT_EQ(Names(entry->click_actions()), std::vector<std::string>{"set_mark"});

  // An entry made with no arguments has no type to name it and answers with empty strings instead
  // of failing.
  const ov::InventoryItemsByTypeGameObject empty;
  EXPECT_EQ(empty.name(), "");
  EXPECT_EQ(empty.slot_key(), "");
}

// ---- Records ---------------------------------------------------------------------

// What a shared reference of that object looks like in a stream by itself
// (after the header): the record carries it in the same form.
template <class T>
std::string ReferenceBytes(const std::shared_ptr<T>& object) {
  // A fresh stream for each call, so the object is the first one in it and is written out in full.
  // The header is measured before writing and cut off afterwards.
  halvo_test::Written alone;
  const std::string header = alone.bytes();
  alone.out << object;
  return alone.bytes().substr(header.size());
}

template <class T>
std::string BodyBytes(const T& entry) {
  halvo_test::Written written;
  const std::string header = written.bytes();
  // Calls write directly instead of streaming a pointer, so the result is the entry's own fields
  // without the class name that a shared reference puts before them.
  entry.write(written.out);
  return written.bytes().substr(header.size());
}

TEST_F(EntriesTest, RecordsSpellTheirFieldsInOrder) {
  auto item = std::make_shared<ov::InventoryItemSceneObject>("key", 1);
  auto record = std::make_shared<ov::ItemsByType>("mushroom", 5, 3);
  ov::InventoryItemGameObject entry(item, "room");
  entry.set_state("open");
  ov::GlobalInventoryItemGameObject global(item, "hall");
  ov::InventoryItemsByTypeGameObject by_type(record, "room");

  // The part shared by all entries: a zero, then the state. An entry whose state was never set
  // writes "normal".
  const std::string slot_open = i32(0) + str("open");
  const std::string slot_normal = i32(0) + str("normal");
  struct Case {
    const char* what;
    std::string written;
    std::string expected;
  };
  const Case cases[] = {
      {"item", BodyBytes(entry), i32(0) + slot_open + str("room") + ReferenceBytes(item)},
      {"global", BodyBytes(global),
       i32(0) + i32(0) + slot_normal + str("hall") + ReferenceBytes(item)},
      {"by type", BodyBytes(by_type),
       i32(0) + slot_normal + str("room") + ReferenceBytes(record)},
      {"stand-in", BodyBytes(ov::InventoryItemGameObject("key")),
       i32(0) + slot_normal + str("") + ReferenceBytes(std::shared_ptr<ov::ItemsByType>())},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.expected) << c.what;
}

// The entries written through their base pointers, as the inventory's slots
// hold them, then read back in one stream.
std::string WrittenEntries(const std::vector<std::shared_ptr<ov::InventorySlotGameObject>>& list) {
  halvo_test::Written written;
  for (const auto& entry : list) written.out << entry;
  // State 0 means that no write failed.
  EXPECT_EQ(written.out.state(), 0);
  return written.bytes();
}

// Null entries for a stream that failed (the failure may throw).
std::vector<std::shared_ptr<ov::InventorySlotGameObject>> ReadEntries(const std::string& bytes,
                                                                      size_t count) {
  // The list has its full size from the start and is returned only if every read succeeded. A
  // failure gives an empty list, so callers tell the two apart by size and never see half of a
  // stream.
  std::vector<std::shared_ptr<ov::InventorySlotGameObject>> list(count);
  try {
    // Made inside the try block, because a stream cut within its header can already fail here.
    halvo_test::Reading reading(bytes);
    for (auto& entry : list) reading.in >> entry;
    // A failure may also only set the state without throwing, so it is checked once all reads are
    // done.
    if (reading.in.state() != 0) return {};
  } catch (const halvo::Exception&) {
    return {};
  }
  return list;
}

TEST_F(EntriesTest, ARoundTripKeepsClassStateAndOneObjectPerIdentity) {
  auto item = std::make_shared<ov::InventoryItemSceneObject>("key", 1);
  auto record = std::make_shared<ov::ItemsByType>("mushroom", 5, 3);
  auto first = std::make_shared<ov::InventoryItemGameObject>(item, "room");
  first->set_state("open");
  auto second = std::make_shared<ov::InventoryItemGameObject>(item, "room");
  auto global = std::make_shared<ov::GlobalInventoryItemGameObject>(
      std::make_shared<ov::GlobalInventoryItemSceneObject>("note", 1), "hall");
  auto by_type = std::make_shared<ov::InventoryItemsByTypeGameObject>(record, "room");
  auto by_type_again = std::make_shared<ov::InventoryItemsByTypeGameObject>(record, "room");

  // The first entry is listed twice, two items share one scene object and two by-type entries
  // share one record, so the stream has repeated references at both levels.
  const auto read = ReadEntries(
      WrittenEntries({first, second, global, by_type, by_type_again, first}), 6);
  ASSERT_EQ(read.size(), 6u);
  auto read_first = std::dynamic_pointer_cast<ov::InventoryItemGameObject>(read[0]);
  auto read_second = std::dynamic_pointer_cast<ov::InventoryItemGameObject>(read[1]);
  auto read_global = std::dynamic_pointer_cast<ov::GlobalInventoryItemGameObject>(read[2]);
  auto read_type = std::dynamic_pointer_cast<ov::InventoryItemsByTypeGameObject>(read[3]);
  auto read_type_again = std::dynamic_pointer_cast<ov::InventoryItemsByTypeGameObject>(read[4]);
  ASSERT_TRUE(read_first && read_second && read_global && read_type && read_type_again);
  // The repeated pointer comes back as the same object, while the second entry, built from the
  // same item and scene, remains an object of its own.
  EXPECT_EQ(read[5], read[0]);
  EXPECT_NE(read[1], read[0]);
  EXPECT_EQ(read_first->state(), "open");
  EXPECT_EQ(read_second->state(), "normal");
  // The first entry got its state just before writing and was never updated, but the read one does
  // not wait for a reload.
  EXPECT_FALSE(read_first->reload_pending());
  EXPECT_EQ(read_first->scene_object(), read_second->scene_object());
  // Without this the comparison above would also pass for two null pointers.
  ASSERT_TRUE(read_first->scene_object());
  EXPECT_EQ(read_first->name(), "key");
  EXPECT_EQ(read_first->scene_name(), "room");
  EXPECT_EQ(read_global->scene_name(), "common_scene");
  EXPECT_EQ(read_global->stored_scene_name(), "hall");
  EXPECT_EQ(read_global->name(), "note");
  EXPECT_EQ(read_type->record(), read_type_again->record());
  ASSERT_TRUE(read_type->record());
  EXPECT_EQ(read_type->name(), "mushroom");
  // The record's count survives along with its type.
  EXPECT_EQ(read_type->record()->remaining(), 3u);
}

TEST_F(EntriesTest, AReadEntryKeepsItsStateAndRebuildsItsActionsWhenActive) {
  WriteScene(
      "<objects><key><states><normal click_actions='set_mark'/>"
      "<open click_actions='reset_mark'/></states>"
      "<inventory_take_actions actions='set_mark'/></key></objects>");
  Start();
  auto item = AddItem("key");
  // This entry never joins the game, so what is written is only its state, scene and scene object.
  auto entry = std::make_shared<ov::InventoryItemGameObject>(item);
  entry->set_state("open");
  const auto read = ReadEntries(WrittenEntries({entry}), 1);
  ASSERT_EQ(read.size(), 1u);
  ASSERT_TRUE(read[0]);
  // The action lists are not part of the record; they are read from the level when the entry joins
  // the game below.
  EXPECT_TRUE(read[0]->click_actions().empty());
  AddToGame(read[0]);
  EXPECT_EQ(read[0]->state(), "open");
  // The list belongs to "open", the saved state. An entry that fell back to "normal" on joining
  // would show set_mark instead.
  EXPECT_EQ(Names(read[0]->click_actions()), std::vector<std::string>{"reset_mark"});
  EXPECT_EQ(Names(read[0]->take_actions()), std::vector<std::string>{"set_mark"});
  EXPECT_EQ(read[0]->binding_order(), (std::vector<std::string>{"default", "any_click"}));
}

TEST_F(EntriesTest, DamagedRecordsFailCleanly) {
  auto item = std::make_shared<ov::InventoryItemSceneObject>("key", 1);
  auto record = std::make_shared<ov::ItemsByType>("mushroom", 5, 3);
  const std::string good =
      WrittenEntries({std::make_shared<ov::InventoryItemGameObject>(item, "room"),
                      std::make_shared<ov::InventoryItemsByTypeGameObject>(record, "room")});
  // The intact stream has to read first, or the empty results expected below would prove nothing.
  ASSERT_EQ(ReadEntries(good, 2).size(), 2u);

  // Every cut of the stream fails.
  for (size_t size = 0; size < good.size(); ++size)
    EXPECT_TRUE(ReadEntries(good.substr(0, size), 2).empty()) << size;

  // A by-type entry's record lies where an item's scene object lies: named
  // as an item, the entry must not take the record for a scene object.
  std::string swapped = good;
  // The factory name is what the stream carries to choose the class to create.
  const std::string by_type_name = ov::InventoryItemsByTypeGameObject::factory_name;
  const std::string item_name = ov::InventoryItemGameObject::factory_name;
  const size_t at = swapped.find(by_type_name);
  ASSERT_NE(at, std::string::npos);
  // Same length is not needed: the name travels with its length before it.
  swapped.replace(at - 4, 4 + by_type_name.size(), str(item_name));
  // The first entry in this stream is still intact, but one bad entry makes the whole list fail.
  EXPECT_TRUE(ReadEntries(swapped, 2).empty());

  // Random changes of the good bytes never crash.
  std::mt19937 random(51);
  // The seed is fixed, so every run tries the same 400 damaged streams and a failure can be
  // repeated.
  for (int round = 0; round < 400; ++round) {
    std::string damaged = good;
    // One to four bytes are overwritten. A change may hit the same place twice or write the value
    // already there, and some damage is harmless, so the result of the read is not checked.
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i)
      damaged[random() % damaged.size()] = static_cast<char>(random() & 0xFF);
    // The list may be empty or hold null entries. Calling the getters on the rest makes sure that
    // whatever was accepted can also be used.
    const auto entries = ReadEntries(damaged, 2);
    for (const auto& entry : entries)
      if (entry) {
        (void)entry->name();
        (void)entry->slot_key();
        (void)entry->state();
      }
  }
}

}  // namespace
}  // namespace inventory_test
