// XML layout files: the written bytes, numbering of sibling sets, what is
// left out, Windows-1251 and markup characters round-tripping, and saves
// that replace the file safely or fail without touching it.
#include <expat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "support/ExpatCp1251.h"
#include "support/TempDir.h"

using halvo::mobrin::MobrinPropertyManager;
using halvo::properties::Properties;
using halvo::properties::Property;
using test_support::TempDir;

namespace {

using SetContents = std::map<std::string, std::map<std::string, std::string>>;

// Adds the set (when missing) and the properties in the given order.
Properties* add_set(MobrinPropertyManager& manager, const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& values) {
  // A set that already exists is extended, so a test can call this again for the same name and
  // still work on one set.
  Properties* set = manager.find_properties(name);
  if (set == nullptr) set = manager.add_properties(name);
  for (const auto& [key, value] : values) set->add_property(std::make_shared<Property>(key, value));
  return set;
}

// Sorted maps make comparisons independent of the order in which sets and properties were added. A
// set without properties still gets an entry, because indexing creates it, so a test would notice
// an unexpected empty set.
SetContents contents(const MobrinPropertyManager& manager) {
  SetContents out;
  for (const auto& [name, set] : manager.properties_map()) {
    auto& values = out[name];
    for (const Property* property : set->property_list())
      values[property->name()] = property->value();
  }
  return out;
}

SetContents load(const std::string& file) {
  MobrinPropertyManager manager;
  manager.load_file(file);
  // A manager with a loaded file saves when it is destroyed. Turning that off keeps this helper
  // from rewriting the file a test is about to inspect.
  manager.disable_saving();
  return contents(manager);
}

// The separator goes between lines and not after the last one, because a saved layout ends without
// a line break.
std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? "" : "\r\n") + lines[i];
  return out;
}

// What expat reads from a layout file: the attributes of every element by
// the path of element names, in Windows-1251 again.
struct ExpatView {
  // Full paths of the elements not yet closed, the innermost last. A child's path is built from
  // the last entry.
  std::vector<std::string> open;
  SetContents sets;
};

// Inside root and gui, an element hint gets the path "root/gui/hint". Expat passes attributes as
// alternating names and values ended by a null, hence the step of two. Siblings with the same name
// share one path, so a later one overwrites equal attributes of an earlier one, and elements
// without attributes leave no entry.
void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* view = static_cast<ExpatView*>(data);
  std::string path = view->open.empty() ? std::string() : view->open.back() + "/";
  path += platform::utf8_to_cp1251(name);
  view->open.push_back(path);
  for (const XML_Char** a = attributes; *a != nullptr; a += 2)
    view->sets[path][platform::utf8_to_cp1251(a[0])] = platform::utf8_to_cp1251(a[1]);
}

// Expat reports ends in strict nesting order, so the last path is the one being closed.
void XMLCALL on_end(void* data, const XML_Char*) { static_cast<ExpatView*>(data)->open.pop_back(); }

// False when expat finds the bytes not well-formed.
bool read_with_expat(const std::string& bytes, SetContents& sets) {
  ExpatView view;
  XML_Parser parser = expat_cp1251::make_parser();
  // The view is handed over as a plain pointer and must stay alive until parsing is done.
  XML_SetUserData(parser, &view);
  XML_SetElementHandler(parser, on_start, on_end);
  // XML_TRUE marks this as the last piece of input, which makes expat report elements left open at
  // the end as an error.
  const bool ok =
      XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  // The sets are handed over even after a failed parse and may then be partial, so callers check
  // the result first.
  sets = std::move(view.sets);
  return ok;
}

class LayoutFile : public ::testing::Test {
 protected:
  // The recorded message boxes are shared by the whole process. Clearing them before and after
  // each test keeps one test's messages out of another's count.
  void SetUp() override { platform::clear_headless_message_boxes(); }
  void TearDown() override { platform::clear_headless_message_boxes(); }

  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string read(const std::string& name) const { return dir_.read(name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

  // The test framework builds a new fixture object for each test, so file names can be reused
  // between tests.
  TempDir dir_;
};

TEST_F(LayoutFile, ExampleIsWrittenByteForByteAndReadsBack) {
  MobrinPropertyManager manager;
  // Sets and properties are added out of order on purpose: item 2 comes before item 1, and y
  // before x. The expected text has both sorted, so the order must come from the save.
  add_set(manager, "root/gui/item.00002", {{"n", "2"}});
  add_set(manager, "root/gui/hint", {{"y", "20"}, {"x", "10"}});
  add_set(manager, "root", {{"title", "Main"}});
  add_set(manager, "root/gui/item.00001", {{"n", "1"}});
  manager.save(file("properties.xml"));

  const std::string expected = crlf({
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
      "",
      "<root",
      "  title=\"Main\"",
      ">",
      "  <gui>",
      "    <hint",
      "      x=\"10\"",
      "      y=\"20\"",
      "    />",
      "    <item.",
      "      n=\"1\"",
      "    />",
      "    <item.",
      "      n=\"2\"",
      "    />",
      "  </gui>",
      "</root>",
  });
  EXPECT_EQ(read("properties.xml"), expected);
  EXPECT_FALSE(exists("properties.xml.tmp"));
  EXPECT_FALSE(exists("properties.xml.bak"));

  // The file holds two plain "item." elements, so the numbers 00001 and 00002 seen here are given
  // again by position while loading.
  const SetContents expected_sets = {
      {"root", {{"title", "Main"}}},
      {"root/gui/hint", {{"x", "10"}, {"y", "20"}}},
      {"root/gui/item.00001", {{"n", "1"}}},
      {"root/gui/item.00002", {{"n", "2"}}},
  };
  EXPECT_EQ(load(file("properties.xml")), expected_sets);
  // An XML processor reads the same elements (expat numbers nothing).
  SetContents seen;
  ASSERT_TRUE(read_with_expat(expected, seen));
  const SetContents expected_elements = {
      {"root", {{"title", "Main"}}},
      {"root/gui/hint", {{"x", "10"}, {"y", "20"}}},
      {"root/gui/item.", {{"n", "2"}}},
  };
  EXPECT_EQ(seen, expected_elements);
}

TEST_F(LayoutFile, LoadMakesSetsOnlyForElementsWithAttributes) {
  // The text has two top-level elements of the same name, which strict XML forbids but the loader
  // accepts. The second root falls on the path of the first: its attributes are dropped, while its
  // child still becomes root/second. The group element has no attributes, so it adds to the path
  // of leaf without becoming a set.
  dir_.write(
      "level.xml",
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n\r\n"
      "<root a=\"1\">\r\n  <group>\r\n    <leaf b=\"2\" c=\"3\"/>\r\n  </group>\r\n</root>\r\n"
      "<root a=\"ignored\" z=\"ignored\">\r\n  <second d=\"4\"/>\r\n</root>");
  MobrinPropertyManager manager;
  manager.load_file(file("level.xml"));
  manager.disable_saving();
  const SetContents expected = {
      {"root", {{"a", "1"}}},
      {"root/group/leaf", {{"b", "2"}, {"c", "3"}}},
      {"root/second", {{"d", "4"}}},
  };
  EXPECT_EQ(contents(manager), expected);
  // Filling the manager from a file must not count as a change, or an unchanged layout would be
  // written again by save_if_modified.
  EXPECT_FALSE(manager.is_modified());
  // Attributes become properties in name order.
  const auto& leaf = manager.find_properties("root/group/leaf")->property_list();
  ASSERT_EQ(leaf.size(), 2u);
  EXPECT_EQ(leaf[0]->name(), "b");
  EXPECT_EQ(leaf[1]->name(), "c");
}

TEST_F(LayoutFile, MissingFileGivesNoSets) {
  MobrinPropertyManager manager;
  manager.load_file(file("missing.xml"));
  manager.disable_saving();
  EXPECT_TRUE(manager.properties_map().empty());
}

TEST_F(LayoutFile, NumberedSetsAreNumberedAgainInOrder) {
  // Numbers only give the order and are not kept: 3 and 7 come back as 1 and 2.
  MobrinPropertyManager manager;
  add_set(manager, "a/item.00007", {{"n", "7"}});
  add_set(manager, "a/item.00003", {{"n", "3"}});
  // Past five digits the numbers keep their order (byte order would put
  // item.100000 before item.99999).
  add_set(manager, "b/item.100000", {{"n", "100000"}});
  add_set(manager, "b/item.99999", {{"n", "99999"}});
  // Numbered groups nest: each path counts on its own.
  add_set(manager, "c/row.00004/cell.00009", {{"v", "x"}});
  add_set(manager, "c/row.00004/cell.00002", {{"v", "y"}});
  add_set(manager, "c/row.00008/cell.00001", {{"v", "z"}});
  // Numbered groups without properties of their own are counted too. Row 4 becomes row 1 with its
  // cells 2 and 9 as 1 and 2, then row 8 becomes row 2, where the cell count starts again at 1.
  manager.save(file("numbered.xml"));

  const SetContents expected = {
      {"a/item.00001", {{"n", "3"}}},           {"a/item.00002", {{"n", "7"}}},
      {"b/item.00001", {{"n", "99999"}}},       {"b/item.00002", {{"n", "100000"}}},
      {"c/row.00001/cell.00001", {{"v", "y"}}}, {"c/row.00001/cell.00002", {{"v", "x"}}},
      {"c/row.00002/cell.00001", {{"v", "z"}}},
  };
  EXPECT_EQ(load(file("numbered.xml")), expected);
}

// Past five digits the counter gives the plain number, and the written file
// keeps the numeric order, so that every set gets its number back.
TEST_F(LayoutFile, HundredThousandNumberedSiblingsKeepTheirNumbers) {
  // Two more than 99999, so the test covers both the step to six digits and a further number after
  // it.
  constexpr int kCount = 100001;
  std::string text = "<root>\r\n";
  for (int i = 1; i <= kCount; ++i) text += "<item. n=\"" + std::to_string(i) + "\"/>";
  // The extra item has no attributes and therefore yields no set, which is why the expected size
  // below is exactly kCount.
  text += "<item./>\r\n</root>";
  dir_.write("many.xml", text);

  MobrinPropertyManager first;
  first.load_file(file("many.xml"));
  first.disable_saving();
  ASSERT_EQ(first.properties_map().size(), static_cast<size_t>(kCount));
  for (const char* n : {"00001", "99999", "100000", "100001"}) {
    SCOPED_TRACE(n);
    const Properties* set = first.find_properties(std::string("root/item.") + n);
    ASSERT_NE(set, nullptr);
    // Going through an integer drops the leading zeros: "00001" becomes "1", the value written
    // into that element.
    EXPECT_EQ(set->find_own("n")->value(), std::to_string(std::stoi(n)));
  }
  std::string written;
  ASSERT_TRUE(first.layout_text(written));
  // In byte order the text would end with item 99999, because "100001" sorts before it. Ending
  // with 100001 shows that siblings are written by numeric value.
  const std::string tail = "  <item.\r\n    n=\"100001\"\r\n  />\r\n</root>";
  ASSERT_GT(written.size(), tail.size());
  EXPECT_EQ(written.compare(written.size() - tail.size(), tail.size(), tail), 0);
  dir_.write("written.xml", written);

  MobrinPropertyManager second;
  second.load_file(file("written.xml"));
  second.disable_saving();
  std::string again;
  // Loading the written text and writing it again must give the same bytes, which would fail if
  // any sibling had moved.
  ASSERT_TRUE(second.layout_text(again));
  EXPECT_EQ(again, written);
}

// A suffix counts as a number only when it is long enough: "list.00042" is written as "list." and
// read back as 00001, while ".12", ".3" and ".ok" stay part of the name.
TEST_F(LayoutFile, OnlyANumberIsCutFromElementNames) {
  MobrinPropertyManager manager;
  add_set(manager, "root/button.ok", {{"a", "1"}});
  add_set(manager, "root/font.12", {{"a", "2"}});
  add_set(manager, "root/v1.2.3", {{"a", "3"}});
  add_set(manager, "root/list.00042", {{"a", "4"}});
  manager.save(file("names.xml"));

  const std::string saved = read("names.xml");
  EXPECT_NE(saved.find("<button.ok\r\n"), std::string::npos);
  EXPECT_NE(saved.find("<font.12\r\n"), std::string::npos);
  EXPECT_NE(saved.find("<v1.2.3\r\n"), std::string::npos);
  EXPECT_NE(saved.find("<list.\r\n"), std::string::npos);
  const SetContents expected = {
      {"root/button.ok", {{"a", "1"}}},
      {"root/font.12", {{"a", "2"}}},
      {"root/list.00001", {{"a", "4"}}},
      {"root/v1.2.3", {{"a", "3"}}},
  };
  EXPECT_EQ(load(file("names.xml")), expected);
}

TEST_F(LayoutFile, TransientAndEmptySetsAndTransientPropertiesAreLeftOut) {
  MobrinPropertyManager manager;
  add_set(manager, "root/kept", {{"a", "1"}, {"temp", "x"}, {"b", "2"}});
  // The transient property sits between two kept ones, so the test also shows that leaving it out
  // does not disturb its neighbours.
  manager.find_properties("root/kept")->find_own("temp")->set_transient();
  add_set(manager, "root/transient", {{"a", "1"}})->set_transient();
  add_set(manager, "root/empty", {});
  add_set(manager, "root/all_transient", {{"a", "1"}});
  manager.find_properties("root/all_transient")->find_own("a")->set_transient();
  // An empty name component: the element and all below it are not written.
  add_set(manager, "root//hidden", {{"a", "1"}});
  add_set(manager, "/top", {{"a", "1"}});
  manager.save(file("left_out.xml"));

  // A set whose properties are all transient still leaves a bare element, unlike the empty set and
  // the transient set, which leave nothing. The root element appears only as the parent of the
  // others, since no set of that name was added.
  const std::string expected = crlf({
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
      "",
      "<root>",
      "  <all_transient/>",
      "  <kept",
      "    a=\"1\"",
      "    b=\"2\"",
      "  />",
      "</root>",
  });
  EXPECT_EQ(read("left_out.xml"), expected);
  // The bare all_transient element carries no attributes, so loading makes no set from it and only
  // root/kept returns.
  const SetContents expected_sets = {{"root/kept", {{"a", "1"}, {"b", "2"}}}};
  EXPECT_EQ(load(file("left_out.xml")), expected_sets);
}

TEST_F(LayoutFile, TopLevelElementsAreSeparatedByAnEmptyLine) {
  MobrinPropertyManager manager;
  // Added in reverse, so the expected text also shows that top-level elements are sorted by name.
  add_set(manager, "b", {{"y", "2"}});
  add_set(manager, "a", {{"x", "1"}});
  manager.save(file("two.xml"));
  const std::string expected = crlf({
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
      "",
      "<a",
      "  x=\"1\"",
      "/>",
      "",
      "<b",
      "  y=\"2\"",
      "/>",
  });
  EXPECT_EQ(read("two.xml"), expected);
  const SetContents expected_sets = {{"a", {{"x", "1"}}}, {"b", {{"y", "2"}}}};
  EXPECT_EQ(load(file("two.xml")), expected_sets);
}

TEST_F(LayoutFile, EveryHighByteRoundTripsUnchanged) {
  std::string all_high;
  // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
  // never end.
  for (int b = 0x80; b <= 0xFF; ++b) all_high += static_cast<char>(b);
  // "Кнопка" and "Заголовок" in Windows-1251.
  const std::string button = "\xCA\xED\xEE\xEF\xEA\xE0";
  const std::string title = "\xC7\xE0\xE3\xEE\xEB\xEE\xE2\xEE\xEA";
  MobrinPropertyManager manager;
  add_set(manager, "root/" + button, {{"text", title}, {"all", all_high}});
  manager.save(file("cyrillic.xml"));

  // Written as stored, byte for byte, not as references or question marks.
  const std::string saved = read("cyrillic.xml");
  EXPECT_NE(saved.find("<" + button + "\r\n"), std::string::npos);
  EXPECT_NE(saved.find("text=\"" + title + "\""), std::string::npos);
  EXPECT_NE(saved.find("all=\"" + all_high + "\""), std::string::npos);
  // The search starts after the XML declaration, which contains question marks itself. Any found
  // later would be a character lost in conversion.
  EXPECT_EQ(saved.find('?', saved.find("?>") + 2), std::string::npos);

  const SetContents expected = {{"root/" + button, {{"all", all_high}, {"text", title}}}};
  EXPECT_EQ(load(file("cyrillic.xml")), expected);
  // The declared code page is the one the bytes are in.
  SetContents seen;
  ASSERT_TRUE(read_with_expat(saved, seen));
  EXPECT_EQ(seen.at("root/" + button), expected.at("root/" + button));
}

TEST_F(LayoutFile, MarkupCharactersAreEscapedAndRoundTrip) {
  // The awkward cases include text that already looks like a reference, which must not be decoded
  // once too often, and an empty value, which must keep its property. XML readers turn raw tabs
  // and line breaks in attributes into spaces, so those values survive expat only if they are
  // written as character references.
  const std::vector<std::string> values = {
      "a & b",
      "<tag>",
      "say \"hi\"",
      "it's",
      "&amp; stays text",
      "&#10;",
      "line\r\nbreak",
      "tab\there",
      "  spaced  ",
      "\"",
      "]]>",
      "?>",
      "",
      "=/",
      "\xC0&\xFF<",
  };
  MobrinPropertyManager manager;
  // Each value gets its own set, v0 to v14, so a failure points to a single value.
  for (size_t i = 0; i < values.size(); ++i)
    add_set(manager, "root/v" + std::to_string(i), {{"value", values[i]}});
  manager.save(file("markup.xml"));

  const std::string saved = read("markup.xml");
  EXPECT_NE(saved.find("value=\"a &amp; b\""), std::string::npos);
  EXPECT_NE(saved.find("value=\"&lt;tag&gt;\""), std::string::npos);
  EXPECT_NE(saved.find("value=\"say &quot;hi&quot;\""), std::string::npos);

  // Both our reader and expat give every value back.
  SetContents seen;
  ASSERT_TRUE(read_with_expat(saved, seen));
  const SetContents loaded = load(file("markup.xml"));
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(values[i]);
    const SetContents::mapped_type expected = {{"value", values[i]}};
    EXPECT_EQ(loaded.at("root/v" + std::to_string(i)), expected);
    EXPECT_EQ(seen.at("root/v" + std::to_string(i)), expected);
  }
}

TEST_F(LayoutFile, SavingOverAReadOnlyFileKeepsTheOldOneAsBackup) {
  dir_.write("props.xml", "old content");
  // The flag is set after writing the content, since a read-only file could refuse that write.
  ASSERT_TRUE(platform::fs::set_read_only(file("props.xml"), true));
  dir_.write("props.xml.bak", "older backup");

  MobrinPropertyManager manager;
  add_set(manager, "root", {{"a", "1"}});
  manager.save(file("props.xml"));

  // The replaced file moves into the backup's place, so "older backup" is gone and one generation
  // is kept.
  EXPECT_EQ(read("props.xml.bak"), "old content");
  EXPECT_EQ(read("props.xml"), crlf({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "",
                                     "<root", "  a=\"1\"", "/>"}));
  const auto attributes = platform::fs::attributes(file("props.xml"));
  ASSERT_TRUE(attributes);
  // The new file does not take over the read-only flag of the one it replaces.
  EXPECT_FALSE(attributes->read_only);
  EXPECT_FALSE(exists("props.xml.tmp"));
  EXPECT_TRUE(platform::headless_message_boxes().empty());
}

TEST_F(LayoutFile, SavingMakesMissingFoldersAndNoBackup) {
  MobrinPropertyManager manager;
  add_set(manager, "root", {{"a", "1"}});
  manager.save(file("xml/levels/scene.xml"));
  EXPECT_TRUE(exists("xml/levels/scene.xml"));
  // A backup is made from an existing file. Here there was none, so none may appear.
  EXPECT_FALSE(exists("xml/levels/scene.xml.bak"));
  EXPECT_TRUE(platform::headless_message_boxes().empty());
}

// Each case prepares the folder so that the save fails; the old file must
// stay as it was, the temporary file must be gone and the user is told.
struct FailedSaveCase {
  const char* what;
  // Relative to the case's own temporary folder.
  const char* file;
  bool old_file;  // an old file stands at the file's place
  // Runs before the old file is written. A plain function pointer is enough because the lambdas
  // capture nothing.
  void (*prepare)(const TempDir& dir);
  const char* set_name;
};

TEST_F(LayoutFile, FailedSavesAreReportedAndLeaveTheOldFile) {
  const FailedSaveCase cases[] = {
      {"the old backup cannot be deleted", "props.xml", true,
       [](const TempDir& dir) {
         // The inner folder makes the one at the backup's place non-empty, so removing it as a
         // single entry fails.
         std::filesystem::create_directories(dir.file("props.xml.bak/inside"));
       },
       "root"},
      {"the temporary file cannot be made", "props.xml", true,
       [](const TempDir& dir) { std::filesystem::create_directories(dir.file("props.xml.tmp")); },
       "root"},
      {"the folder cannot be made", "blocked/props.xml", false,
       [](const TempDir& dir) { dir.write("blocked", "a file, not a folder"); }, "root"},
      {"a set name that cannot be read back", "props.xml", true, [](const TempDir&) {},
       "root/two words"},
      {"the file is a folder", "folder.xml", false,
       [](const TempDir& dir) { std::filesystem::create_directories(dir.file("folder.xml/x")); },
       "root"},
  };
  for (const FailedSaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case keeps the obstacles of one from affecting the next.
    TempDir dir;
    c.prepare(dir);
    const std::string target = dir.file(c.file);
    if (c.old_file) dir.write(c.file, "old content");
    platform::clear_headless_message_boxes();

    MobrinPropertyManager manager;
    add_set(manager, c.set_name, {{"a", "1"}});
    manager.save(target);

    std::error_code ec;
    if (c.old_file) {
      EXPECT_EQ(dir.read(c.file), "old content");
      // Some cases put folders at the ".bak" or ".tmp" place and these may remain, so the checks
      // ask for regular files rather than for existence. The error code form returns false instead
      // of throwing when the path cannot be examined.
      EXPECT_FALSE(std::filesystem::is_regular_file(target + ".bak", ec));
    } else {
      EXPECT_FALSE(std::filesystem::is_regular_file(target, ec));
    }
    EXPECT_FALSE(std::filesystem::is_regular_file(target + ".tmp", ec));
    const auto boxes = platform::headless_message_boxes();
    // Stops the test here when there is no box, since the lines below read the first one. More
    // than one would mean the user is told twice about the same failure.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Properties was not saved: " + target);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].type, platform::win::MB_OK | platform::win::MB_ICONINFORMATION);
  }
}

TEST_F(LayoutFile, DestroyedManagerSavesItsLayoutNotTheBinaryForm) {
  {
    MobrinPropertyManager manager;
    // The file does not exist yet. Loading still gives the manager the path to which its
    // destructor will save.
    manager.load_file(file("props.xml"));
    add_set(manager, "root", {{"a", "1"}});
  }
  const SetContents expected = {{"root", {{"a", "1"}}}};
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // file begins with the XML declaration.
  EXPECT_EQ(read("props.xml").rfind("<?xml", 0), 0u);
  EXPECT_EQ(load(file("props.xml")), expected);
}

TEST_F(LayoutFile, ManagerWithSavingDisabledNeverSaves) {
  dir_.write("props.xml", "<root a=\"1\"/>");
  {
    MobrinPropertyManager manager;
    manager.load_file(file("props.xml"));
    manager.disable_saving();
    // The added set gives the manager something to save, so only the disabled flag holds back both
    // the explicit call and the destructor at the end of the block.
    add_set(manager, "root/new", {{"b", "2"}});
    manager.save_if_modified();
  }
  // Even a save of the same content would show here, because it would add the declaration and
  // spread the attributes over lines.
  EXPECT_EQ(read("props.xml"), "<root a=\"1\"/>");
  EXPECT_FALSE(exists("props.xml.bak"));
}

TEST_F(LayoutFile, UnreadableFileIsKeptAsideByTheNextSave) {
  // The open element is never closed, so the closing root tag does not match. The whole load is
  // then rejected: even root, whose attribute came before the error, gives no set.
  dir_.write("props.xml", "<root a=\"1\">\r\n  <open b=\"2\">\r\n</root>");
  dir_.write("props.xml.bak", "previous backup");
  MobrinPropertyManager manager;
  manager.load_file(file("props.xml"));
  EXPECT_TRUE(manager.properties_map().empty());
  add_set(manager, "root", {{"a", "3"}});
  manager.save_if_modified();

  // The unreadable text goes to ".bad" instead of ".bak", so the previous backup, perhaps the last
  // good copy, is not overwritten by it.
  EXPECT_EQ(read("props.xml.bad"), "<root a=\"1\">\r\n  <open b=\"2\">\r\n</root>");
  EXPECT_EQ(read("props.xml.bak"), "previous backup");
  const SetContents expected = {{"root", {{"a", "3"}}}};
  EXPECT_EQ(load(file("props.xml")), expected);

  // From then on the file is sound again and saves rotate into ".bak".
  manager.find_properties("root")->find_own("a")->set_value("4");
  // The changed value marks the manager as modified, so this call writes again. The file with
  // a="3" becomes the backup, and the ".bad" copy stays untouched.
  manager.save_if_modified();
  EXPECT_EQ(read("props.xml.bad"), "<root a=\"1\">\r\n  <open b=\"2\">\r\n</root>");
  EXPECT_EQ(load(file("props.xml.bak")), expected);
}

TEST_F(LayoutFile, SaveLoadSaveIsStable) {
  MobrinPropertyManager manager;
  add_set(manager, "root", {{"title", "\xCC\xE5\xED\xFE \"&\""}});
  add_set(manager, "root/gui/item.00004", {{"n", "a<b"}, {"m", ""}});
  // This item has no properties of its own but still counts among its siblings, so items 2 and 4
  // return from the file as 1 and 2. The bytes must match although the names in memory differ
  // between the two managers.
  add_set(manager, "root/gui/item.00002/inner.00009", {{"k", "v"}});
  add_set(manager, "root/gui/button.ok", {{"pos", "1; 2"}});
  add_set(manager, "other/x", {{"y", "z"}});
  manager.save(file("first.xml"));

  MobrinPropertyManager reloaded;
  reloaded.load_file(file("first.xml"));
  reloaded.disable_saving();
  // Disabling stops the automatic saves only; an explicit save to a named file still writes.
  reloaded.save(file("second.xml"));
  EXPECT_EQ(read("first.xml"), read("second.xml"));
  std::string text;
  // The text built in memory must equal the saved bytes, so tests may use either form.
  ASSERT_TRUE(reloaded.layout_text(text));
  EXPECT_EQ(text, read("second.xml"));
}

}  // namespace
