// The binary property set file: golden bytes written by hand from the
// format's table, reading it back, damaged files (renamed to ".bad", every
// set dropped and its holders unbound), counts and lengths that no data
// backs, and the saving rules of the manager around the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "halvo/Log.h"
#include "platform/fs.h"
#include "property_test_support.h"
#include "support/FuzzCorpus.h"
#include "support/TempDir.h"

namespace fuzz_property_sets {
std::vector<std::pair<std::string, std::string>> property_set_seeds();
}

namespace {

namespace fs = std::filesystem;
using halvo::properties::Properties;
using halvo::properties::Property;
using halvo::properties::PropertyHolder;
using halvo::properties::PropertyManager;
using property_test::add;
using property_test::Listener;
using testing::ElementsAre;
using testing::IsEmpty;

// The header every set file starts with: the 17 magic bytes and the flags
// word 2 of a seekable stream.
const std::string kHeader("halvo::io::Stream\x02\x00\x00\x00", 21);

// Sets "b" and "a", and a transient set "c"; "a" holds one transient
// property among three.
void fill(PropertyManager& manager) {
  Properties* b = manager.add_properties("b");
  add(b, "x", "1");
  Properties* a = manager.add_properties("a");
  add(a, "p", "q");
  add(a, "t", "z")->set_transient();
  add(a, "r", "");
  Properties* c = manager.add_properties("c");
  add(c, "k", "v");
  c->set_transient();
}

// What fill() saves: a before b, the transient property left out (2 pairs),
// the transient set written without pairs.
constexpr char kGoldenBody[] =
    "\x00\x00\x00\x00"  // reserved
    "\x03\x00\x00\x00"  // 3 sets
    "\x01\x00\x00\x00"
    "a"
    "\x02\x00\x00\x00"  // 2 pairs
    "\x01\x00\x00\x00"
    "p"
    "\x01\x00\x00\x00"
    "q"
    "\x01\x00\x00\x00"
    "r"
    "\x00\x00\x00\x00"  // empty value
    "\x01\x00\x00\x00"
    "b"
    "\x01\x00\x00\x00"  // 1 pair
    "\x01\x00\x00\x00"
    "x"
    "\x01\x00\x00\x00"
    "1"
    "\x01\x00\x00\x00"
    "c"
    "\x00\x00\x00\x00";  // no pairs
const std::string kGolden = kHeader + std::string(kGoldenBody, sizeof kGoldenBody - 1);

using Sets = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

Sets contents(const PropertyManager& manager) {
  Sets sets;
  for (const auto& [name, set] : manager.properties_map()) {
    auto& pairs = sets.emplace_back(name, Sets::value_type::second_type()).second;
    for (const Property* property : set->property_list())
      pairs.emplace_back(property->name(), property->value());
  }
  return sets;
}

class SetFile : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Damaged files are reported on the log; the reports are not wanted here.
    halvo::set_log_limit(7, -2147483647);
  }

  std::string path(const std::string& name = "sets.bin") const { return dir.file(name); }
  bool exists(const std::string& name) const { return fs::exists(path(name)); }

  test_support::TempDir dir;
};

TEST_F(SetFile, TheGoldenBytesAreWritten) {
  ASSERT_EQ(kGolden.size(), 21u + 64u);
  PropertyManager manager;
  fill(manager);
  manager.save(path());
  EXPECT_EQ(dir.read("sets.bin"), kGolden);
  EXPECT_FALSE(exists("sets.bin.tmp"));
}

TEST_F(SetFile, TheGoldenBytesReadBack) {
  dir.write("sets.bin", kGolden);
  PropertyManager manager;
  Listener listener;
  manager.add_listener(&listener);
  manager.set_modified(true);
  manager.load(path());
  EXPECT_TRUE(manager.is_modified()) << "load leaves the flag to its caller";
  EXPECT_THAT(listener.events, IsEmpty());
  EXPECT_EQ(contents(manager),
            (Sets{{"a", {{"p", "q"}, {"r", ""}}}, {"b", {{"x", "1"}}}, {"c", {}}}));
  EXPECT_EQ(manager.find_properties("a")->manager(), &manager);
  EXPECT_EQ(dir.read("sets.bin"), kGolden);
}

TEST_F(SetFile, LoadFileReplacesTheSetsAndClearsTheFlag) {
  dir.write("sets.bin", kGolden);
  PropertyManager manager;
  Properties* old = manager.add_properties("old");
  PropertyHolder holder(&manager, "old");
  manager.load_file(path());
  EXPECT_EQ(manager.file_name(), path());
  EXPECT_FALSE(manager.is_modified());
  EXPECT_EQ(manager.find_properties("old"), nullptr);
  EXPECT_EQ(holder.properties(), nullptr);
  EXPECT_EQ(manager.properties_map().size(), 3u);
  (void)old;
}

TEST_F(SetFile, LoadAddsToTheSetsThereAreAndReplacesOnesOfTheSameName) {
  dir.write("sets.bin", kGolden);
  PropertyManager manager;
  add(manager.add_properties("a"), "old", "1");
  add(manager.add_properties("kept"), "k", "1");
  PropertyHolder on_a(&manager, "a");
  PropertyHolder on_kept(&manager, "kept");
  manager.load(path());
  EXPECT_EQ(manager.properties_map().size(), 4u);
  EXPECT_EQ(manager.find_properties("a")->find("old"), nullptr);
  EXPECT_EQ(on_a.properties(), nullptr);
  EXPECT_EQ(on_kept.properties(), manager.find_properties("kept"));
}

TEST_F(SetFile, TextsOfAnyBytesRoundTrip) {
  PropertyManager manager;
  // "Кнопка" in windows-1251, a zero byte, line ends and a long value.
  add(manager.add_properties(""), "", "empty names");
  add(manager.add_properties("root/gui"), "caption", "\xCA\xED\xEE\xEF\xEA\xE0");
  add(manager.find_properties("root/gui"), "zero", std::string("a\0b", 3));
  add(manager.find_properties("root/gui"), "lines", "1\r\n2\n");
  add(manager.find_properties("root/gui"), "long", std::string(100000, 'x'));
  manager.save(path());
  PropertyManager again;
  again.load_file(path());
  EXPECT_EQ(contents(again), contents(manager));
}

TEST_F(SetFile, SavingCreatesMissingFolders) {
  PropertyManager manager;
  fill(manager);
  manager.save(path("one/two/sets.bin"));
  EXPECT_EQ(dir.read("one/two/sets.bin"), kGolden);
}

TEST_F(SetFile, AFileThatCannotBeOpenedIsLeftAlone) {
  PropertyManager manager;
  fill(manager);
  // Reading a missing file keeps the sets.
  manager.load(path("missing.bin"));
  EXPECT_EQ(manager.properties_map().size(), 3u);
  EXPECT_FALSE(exists("missing.bin.bad"));
  // Nor is a folder of that name taken for a damaged file.
  fs::create_directory(path("folder.bin"));
  manager.load(path("folder.bin"));
  EXPECT_TRUE(fs::is_directory(path("folder.bin")));
  EXPECT_FALSE(exists("folder.bin.bad"));
  EXPECT_EQ(manager.properties_map().size(), 3u);

  // A read-only file is not written over.
  dir.write("locked.bin", "old content");
  ASSERT_TRUE(platform::fs::set_read_only(path("locked.bin"), true));
  manager.save(path("locked.bin"));
  EXPECT_EQ(dir.read("locked.bin"), "old content");
  platform::fs::set_read_only(path("locked.bin"), false);

  // When the file cannot be written, the old one stays as it was.
  dir.write("blocked.bin", "old content");
  fs::create_directory(path("blocked.bin.tmp"));
  manager.save(path("blocked.bin"));
  EXPECT_EQ(dir.read("blocked.bin"), "old content");
}

TEST_F(SetFile, TheDestructorSavesAModifiedManagerUnlessSavingIsDisabled) {
  {
    PropertyManager manager;
    manager.load_file(path());  // no file yet: only the name is taken
    fill(manager);
  }
  EXPECT_EQ(dir.read("sets.bin"), kGolden);

  dir.write("other.bin", kGolden);
  {
    PropertyManager manager;
    manager.load_file(path("other.bin"));
    manager.disable_saving();
    manager.add_properties("new");
    manager.save_if_modified();
  }
  EXPECT_EQ(dir.read("other.bin"), kGolden);

  {
    PropertyManager manager;
    manager.load_file(path("other.bin"));
    manager.add_properties("new");
    manager.save_if_modified();
    EXPECT_FALSE(manager.is_modified());
    EXPECT_NE(dir.read("other.bin"), kGolden);
  }
}

// ---- damaged files ------------------------------------------------------------------------

std::string le32(int32_t value) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8)
    bytes += static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF);
  return bytes;
}

// Loads the bytes into a manager that holds a set with a bound holder and
// tells whether the file was taken for damaged: renamed to ".bad" with its
// bytes, every set dropped and the holder unbound. Anything else in between
// fails the test.
bool LoadsAsDamaged(const test_support::TempDir& dir, const std::string& bytes) {
  const std::string path = dir.file("sets.bin");
  fs::remove(path + ".bad");
  dir.write("sets.bin", bytes);
  PropertyManager manager;
  PropertyHolder holder(&manager, "pre");
  holder.get_int("x", 1);
  manager.load(path);
  if (fs::exists(path)) {
    EXPECT_FALSE(fs::exists(path + ".bad"));
    // Bound to its set, unless the file brought a set of that name.
    EXPECT_TRUE(holder.properties() == nullptr ||
                holder.properties() == manager.find_properties("pre"));
    return false;
  }
  EXPECT_EQ(dir.read("sets.bin.bad"), bytes);
  EXPECT_THAT(manager.properties_map(), IsEmpty());
  EXPECT_EQ(holder.properties(), nullptr);
  EXPECT_EQ(holder.get_int("x", 7), 7);
  return true;
}

TEST_F(SetFile, ATruncationAtEveryByteIsADamagedFile) {
  for (size_t length = 0; length < kGolden.size(); ++length)
    EXPECT_TRUE(LoadsAsDamaged(dir, kGolden.substr(0, length))) << "length " << length;
  EXPECT_FALSE(LoadsAsDamaged(dir, kGolden));
}

TEST_F(SetFile, CountsAndLengthsAreBoundedByTheBytesThatRemain) {
  const std::string start = kHeader + le32(0);
  struct Case {
    const char* what;
    std::string bytes;
    bool damaged;
  };
  const Case cases[] = {
      {"set count 0x7fffffff", start + le32(0x7fffffff), true},
      {"set count 0x7fffffff with a set", start + le32(0x7fffffff) + le32(1) + "a" + le32(0), true},
      {"pair count 0x7fffffff", start + le32(1) + le32(1) + "a" + le32(0x7fffffff), true},
      {"name length 0x7fffffff", start + le32(1) + le32(0x7fffffff) + "a", true},
      {"value length 0x7fffffff",
       start + le32(1) + le32(1) + "a" + le32(1) + le32(1) + "p" + le32(0x7fffffff), true},
      {"name length -2", start + le32(1) + le32(-2) + le32(0), true},
      {"a broken magic", "halvo::io::Strean" + kGolden.substr(17), true},
      {"no header", kGolden.substr(21), true},
      {"empty file", "", true},
      // Sound: a negative count reads nothing, a length of -1 is empty.
      {"set count -1", start + le32(-1), false},
      {"set count INT32_MIN", start + le32(INT32_MIN), false},
      {"pair count -1", start + le32(1) + le32(1) + "a" + le32(-1), false},
      {"name length -1", start + le32(1) + le32(-1) + le32(0), false},
      {"trailing bytes", kGolden + "more", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadsAsDamaged(dir, c.bytes), c.damaged) << c.what;
}

TEST_F(SetFile, NegativeCountsAndLengthMinusOneRead) {
  const std::string start = kHeader + le32(0);
  dir.write("sets.bin", start + le32(2) + le32(1) + "a" + le32(-5) + le32(-1) + le32(1) + le32(-1) +
                            le32(1) + "v");
  PropertyManager manager;
  manager.load(path());
  EXPECT_EQ(contents(manager), (Sets{{"", {{"", "v"}}}, {"a", {}}}));
}

TEST_F(SetFile, ALaterDamagedFileReplacesAnOlderBadOne) {
  dir.write("sets.bin.bad", "older");
  dir.write("sets.bin", "damaged");
  PropertyManager manager;
  manager.load(path());
  EXPECT_EQ(dir.read("sets.bin.bad"), "damaged");
  EXPECT_FALSE(exists("sets.bin"));
}

TEST_F(SetFile, RepeatedNamesInAFileReplaceInPlace) {
  const std::string start = kHeader + le32(0);
  dir.write("sets.bin", start + le32(1) + le32(1) + "s" + le32(3) + le32(1) + "x" + le32(1) + "1" +
                            le32(1) + "y" + le32(1) + "2" + le32(1) + "x" + le32(1) + "3");
  PropertyManager manager;
  manager.load(path());
  EXPECT_EQ(contents(manager), (Sets{{"s", {{"x", "3"}, {"y", "2"}}}}));
}

// ---- the fuzz target's seeds --------------------------------------------------------------

TEST(FuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(
      HALVO_FUZZ_PROPERTY_SETS_CORPUS, fuzz_property_sets::property_set_seeds(), 4096);
}

TEST(FuzzSeeds, EverySeedIsASoundFileAndEveryTruncationOfItIsDamaged) {
  halvo::set_log_limit(7, -2147483647);
  test_support::TempDir dir;
  for (const auto& [name, bytes] : fuzz_property_sets::property_set_seeds()) {
    EXPECT_FALSE(LoadsAsDamaged(dir, bytes)) << name;
    for (size_t length = 0; length < bytes.size(); ++length)
      EXPECT_TRUE(LoadsAsDamaged(dir, bytes.substr(0, length))) << name << " cut at " << length;
  }
}

}  // namespace
