// The layer positions file: real layer_positions.xml files written into a
// temporary folder and loaded, with the shadow layers folded into offsets.
#include <gtest/gtest.h>

#include <string>

#include "halvo/mobrin_game/positions/LayerPositions.h"
#include "support/TempDir.h"

namespace {

using halvo::mobrin_game::LayerPositions;
using halvo::mobrin_game::NamedProperties;

// Puts the items inside a root element behind a declaration naming windows-1251, so bytes above
// 0x7F in a test's items are text of that code page.
std::string file_of(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n" + items + "</root>\n";
}

// Loads the items from a fresh folder.
struct Loaded {
  // Lives as long as the positions, so a test can load the same folder a second time.
  test_support::TempDir dir;
  LayerPositions positions;
  bool ok = false;

  // With whole_file the text is written as it stands, for cases that need another root or
  // malformed XML. The result of the load is kept in ok, not asserted here, so that tests can
  // expect a failure.
  explicit Loaded(const std::string& items, bool whole_file = false) {
    dir.write("layer_positions.xml", whole_file ? items : file_of(items));
    ok = positions.load(dir.path());
  }
  // The two placeholder texts tell a missing record from a record without the key, and both from a
  // key whose value is empty.
  std::string value(const std::string& item, const std::string& key) const {
    NamedProperties record;
    std::string out = "<no item>";
    if (positions.find(item, record) && !record.get_string(key, out)) out = "<no key>";
    return out;
  }
};

TEST(LayerPositions, ShadowFoldsIntoItsItemAsAnOffset) {
  // The offset is the shadow's position minus the item's: 110 - 100 = 10 and 215 - 200 = 15. The
  // layers differ so that a shadow's layer overwriting the item's would show.
  const Loaded loaded(
      "  <Door position=\"100; 200\" layer=\"3\"/>\n"
      "  <Door_shadow position=\"110; 215\" layer=\"2\"/>\n");
  ASSERT_TRUE(loaded.ok);
  ASSERT_EQ(loaded.positions.items().size(), 1u);
  NamedProperties door;
  ASSERT_TRUE(loaded.positions.find("door", door));
  EXPECT_EQ(door.name(), "door");
  // The whole map is compared, so a stray property copied from the shadow fails the test too.
  NamedProperties::Map expected{
      {"position", "100; 200"}, {"layer", "3"}, {"shadow_offset", "10; 15"}};
  EXPECT_EQ(door.properties(), expected) << "only the shadow's position is used";
  EXPECT_FALSE(loaded.positions.find("door_shadow", door));
  // Names are stored lower-cased; callers pass lower-case names.
  EXPECT_FALSE(loaded.positions.find("Door", door));
}

TEST(LayerPositions, ShadowCases) {
  struct Case {
    const char* what;
    const char* items;
    const char* item;
    // Holds the placeholder of Loaded::value where no offset may appear.
    const char* offset;  // the item's "shadow_offset"
    size_t records;
  };
  // Lamp gives 45 - 50 = -5 and 52 - 60 = -8: a comma is accepted on input, while the result is
  // written with a semicolon and a space. In the last case 2147483647 - (-2147483648) = 4294967295
  // does not fit in 32 bits, so the subtraction has to be done in a wider type.
  const Case cases[] = {
      {"negative offset, separators of the point form",
       "<lamp position=\"50; 60\"/><LAMP_SHADOW position=\"45,52\"/>", "lamp", "-5; -8", 1},
      {"an orphan shadow vanishes", "<vase position=\"1; 2\"/><cup_shadow position=\"3; 4\"/>",
       "vase", "<no key>", 1},
      {"the item's position has one integer",
       "<box position=\"7\"/><box_shadow position=\"9; 9\"/>", "box", "<no key>", 1},
      {"the shadow's position has one integer",
       "<box position=\"7; 7\"/><box_shadow position=\"9\"/>", "box", "<no key>", 1},
      {"the shadow has no position", "<box position=\"7; 7\"/><box_shadow x=\"1\"/>", "box",
       "<no key>", 1},
      {"the shadow of a shadow goes too",
       "<key position=\"0; 0\"/><key_shadow position=\"1; 1\"/>"
       "<key_shadow_shadow position=\"5; 5\"/>",
       "key", "1; 1", 1},
      {"a file value is replaced, never read",
       "<rug position=\"10; 10\" shadow_offset=\"99; 99\"/><rug_shadow position=\"12; 13\"/>",
       "rug", "2; 3", 1},
      {"a file value stays without a shadow", "<rug position=\"10; 10\" shadow_offset=\"9; 9\"/>",
       "rug", "9; 9", 1},
      {"positions at the ends of int",
       "<far position=\"-2147483648; 2147483647\"/>"
       "<far_shadow position=\"2147483647; -2147483648\"/>",
       "far", "4294967295; -4294967295", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded loaded(c.items);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.value(c.item, "shadow_offset"), c.offset);
    EXPECT_EQ(loaded.positions.items().size(), c.records);
    // The count alone would not show which record was left, so the names are checked for leftover
    // shadows as well.
    for (const auto& [name, record] : loaded.positions.items())
      EXPECT_EQ(name.find("_shadow"), std::string::npos) << name;
  }
}

// The container's list is kept character for character, uneven spacing included, under a key of
// the parent item. Five top-level elements make three records, because both drawers share one
// lower-cased name.
TEST(LayerPositions, ContainerItemsAndRepeatedNames) {
  const Loaded loaded(
      "  <Chest position=\"5; 6\">\n"
      "    <container items=\"coin; ring;key\"/>\n"
      "  </Chest>\n"
      "  <Shelf position=\"1; 1\"><container/></Shelf>\n"
      "  <drawer position=\"1; 1\"/>\n"
      "  <Drawer position=\"2; 2\" open=\"true\"/>\n");
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.value("chest", "container_items"), "coin; ring;key");
  EXPECT_EQ(loaded.value("chest", "position"), "5; 6");
  EXPECT_EQ(loaded.value("shelf", "container_items"), "<no key>") << "a container without items";
  // The later element of a name replaces the earlier one, whatever its case.
  EXPECT_EQ(loaded.value("drawer", "position"), "2; 2");
  EXPECT_EQ(loaded.value("drawer", "open"), "true");
  EXPECT_EQ(loaded.positions.items().size(), 3u);
}

// The five bytes come back unchanged, one per letter and not as UTF-8, while the ampersand entity
// is resolved to a single character.
TEST(LayerPositions, ValuesBecomeEightBitText) {
  // Windows-1251 "Дверь" as a name of a picture layer.
  const Loaded loaded("<door picture=\"\xC4\xE2\xE5\xF0\xFC\" title=\"a &amp; b\"/>");
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.value("door", "picture"), "\xC4\xE2\xE5\xF0\xFC");
  EXPECT_EQ(loaded.value("door", "title"), "a & b");
}

TEST(LayerPositions, FilesThatGiveNothing) {
  struct Case {
    const char* what;
    const char* file;
    bool ok;
  };
  // An empty map alone does not mean failure: a root without children loads successfully, whereas
  // a different top element or an unclosed door is refused.
  const Case cases[] = {
      {"no root element", "<?xml version=\"1.0\"?>\n<layers><door position=\"1; 1\"/></layers>\n",
       false},
      {"malformed", "<root><door position=\"1; 1\"></root>", false},
      {"an empty root", "<root/>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded loaded(c.file, true);
    EXPECT_EQ(loaded.ok, c.ok);
    EXPECT_TRUE(loaded.positions.items().empty());
  }
}

// A failed load still clears what the object held, so a caller that ignores the result finds no
// stale items.
TEST(LayerPositions, AMissingFileEmptiesTheMapAndAnswersFalse) {
  Loaded loaded("<door position=\"1; 1\"/>");
  ASSERT_TRUE(loaded.ok);
  ASSERT_EQ(loaded.positions.items().size(), 1u);
  test_support::TempDir empty;
  EXPECT_FALSE(loaded.positions.load(empty.path()));
  EXPECT_TRUE(loaded.positions.items().empty()) << "nothing of the earlier load is kept";
  NamedProperties record;
  EXPECT_FALSE(loaded.positions.find("door", record));
  // A folder given with its final separator finds the file as well.
  EXPECT_TRUE(loaded.positions.load(loaded.dir.path() + "/"));
  // The earlier failure does not stick: the same object fills again from a good folder.
  EXPECT_TRUE(loaded.positions.find("door", record));
}

}  // namespace
