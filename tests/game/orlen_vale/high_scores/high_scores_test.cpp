// The best-times table: seeding from the language's default list, the order
// and limit kept on insert, its file byte for byte, and what happens to a
// damaged or unwritable table file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/stream_test_support.h"
#include "halvo/orlen_vale/high_scores/HighScores.h"
#include "support/TempDir.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace high_scores_test {

namespace {

using halvo::orlen_vale::HighScores;
using halvo_test::header;
using halvo_test::i32;

// Copies the bytes in the machine's own order. As nothing is converted to text, NaN and infinity
// can be put into a record as well.
std::string f32(float value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

// A name as the table writes it: its count of UTF-16 units, then the units.
std::string wide(const std::u16string& name) {
  std::string bytes = i32(static_cast<int32_t>(name.size()));
  for (const char16_t unit : name) {
    // The low byte goes first: U+0416 becomes 16 04. The count before it is in units, so "Ann" has
    // a count of 3 and takes 6 bytes.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// One record is a 32-bit 0, the name and the time. For "Ann" that makes 4 + 4 + 6 + 4 = 18 bytes;
// the damaged files below are built by cutting or replacing these parts.
std::string record(const std::u16string& name, float time) {
  return i32(0) + wide(name) + f32(time);
}

struct Entry {
  std::wstring name;
  float time;
};

std::vector<Entry> entries_of(const HighScores& table) {
  std::vector<Entry> entries;
  for (size_t i = 0; i < table.size(); ++i) entries.push_back({table.at(i).name, table.at(i).time});
  return entries;
}

std::vector<float> times_of(const HighScores& table) {
  std::vector<float> times;
  for (size_t i = 0; i < table.size(); ++i) times.push_back(table.at(i).time);
  return times;
}

// Neither the table file nor the default list exists until a test writes it, so a test picks the
// case that load meets by what it writes beforehand.
class HighScoresTest : public testing::Test {
 protected:
  std::string table() const { return dir.file("profiles/orlen_vale.hs"); }
  std::string defaults() const { return dir.file("xml_en/default_scores_en.xml"); }
  void write_defaults(const std::string& entries) const {
    dir.write("xml_en/default_scores_en.xml",
              "<root>\n<scores>\n<orlen_vale>\n" + entries + "</orlen_vale>\n</scores>\n</root>\n");
  }
  std::string table_bytes() const { return dir.read("profiles/orlen_vale.hs"); }
  void write_table(const std::string& bytes) const { dir.write("profiles/orlen_vale.hs", bytes); }

  // A table file of ten entries, 30 to 300 seconds.
  void write_ten() const {
    // The names run from p0 to p9 because the digit is i - 1: the third record is p2 with 90
    // seconds. The table is full, so one more insert has to push a record out or be refused.
    std::string bytes = header() + i32(10);
    for (int i = 1; i <= 10; ++i)
      bytes += record(u"p" + std::u16string(1, u'0' + i - 1), 30.0f * i);
    write_table(bytes);
  }

  // Googletest builds a new fixture object for each test, so no test sees files left by another.
  test_support::TempDir dir;
};

// Of the 16 entries two lack an attribute and two have an infinite time. The remaining 12 are
// sorted, and the cut to ten drops the slowest, Kate with 400 and Lea with 500. The cut comes
// after the sort: Kate stands first in the list and still goes.
TEST_F(HighScoresTest, FirstRunSeedsTheDefaultsSortedAndCutToTen) {
  // Element names are free; entries without both attributes are skipped;
  // text that is no number counts as 0, a time that is no finite number is
  // dropped.
  write_defaults(
      "<a name=\"Kate\" time=\"400\"/>\n<b name=\"Ann\" time=\" 120.5\"/>\n"
      "<c name=\"Bob\" time=\"90\"/>\n<d name=\"NoTime\"/>\n<e time=\"5\"/>\n"
      "<f name=\"Dan\" time=\"300\"/>\n<g name=\"Eve\" time=\"abc\"/>\n"
      "<h name=\"Fox\" time=\"250\"/>\n<i name=\"Gil\" time=\"200\"/>\n"
      "<j name=\"Hal\" time=\"150\"/>\n<k name=\"Ivy\" time=\"+100\"/>\n"
      "<l name=\"Jon\" time=\"350\"/>\n<m name=\"Lea\" time=\"500\"/>\n"
      "<n name=\"Inf\" time=\"inf\"/>\n<o name=\"Big\" time=\"1e999\"/>\n"
      "<p name=\"\xd0\xc0\xc9\" time=\"90\"/>\n");
  // The defaults are used only when there is no readable table, so a file left here would make the
  // rest of the test meaningless.
  ASSERT_FALSE(std::filesystem::exists(table()));

  HighScores scores;
  scores.load(table(), defaults());
  EXPECT_EQ(times_of(scores),
            (std::vector<float>{0, 90, 90, 100, 120.5f, 150, 200, 250, 300, 350}));
  // Eve's time "abc" became 0, which puts her ahead of everyone.
  EXPECT_EQ(scores.at(0).name, L"Eve");
  EXPECT_EQ(scores.at(1).name, L"Bob");
  // Windows-1251 text of the list, in document order among equal times.
  EXPECT_EQ(scores.at(2).name, L"\u0420\u0410\u0419");
  EXPECT_EQ(scores.path(), table());
  ASSERT_TRUE(std::filesystem::exists(table()));

  // The file written holds the same table.
  HighScores again;
  // There is no none.xml, so these ten rows can only come from the table file that the first load
  // wrote.
  again.load(table(), dir.file("none.xml"));
  ASSERT_EQ(again.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(again.at(i).name, scores.at(i).name);
    EXPECT_EQ(again.at(i).time, scores.at(i).time);
  }
}

TEST_F(HighScoresTest, NoTableAndNoDefaultsLeaveAnEmptyTableAndNoFile) {
  HighScores scores;
  scores.load(table(), defaults());
  EXPECT_EQ(scores.size(), 0u);
  // The object is still alive here, so this covers load alone, before any destructor runs.
  EXPECT_FALSE(std::filesystem::exists(table()));
}

// An insert goes behind every record with an equal or smaller time, and then the table is cut to
// ten. So 125.5 lands after 30, 60, 90 and 120 in row 4, while a second 300 would be the eleventh
// record and is refused with -1.
TEST_F(HighScoresTest, InsertKeepsTheOrderAndTheLimit) {
  struct Case {
    const char* what;
    float time;
    int32_t row;
    std::vector<float> times;
  };
  const Case cases[] = {
      {"between, the slowest drops off",
       125.5f,
       4,
       {30, 60, 90, 120, 125.5f, 150, 180, 210, 240, 270}},
      {"slower than all", 301, -1, {30, 60, 90, 120, 150, 180, 210, 240, 270, 300}},
      {"equal to the slowest", 300, -1, {30, 60, 90, 120, 150, 180, 210, 240, 270, 300}},
      {"equal to the third goes after it", 90, 3, {30, 60, 90, 90, 120, 150, 180, 210, 240, 270}},
      {"fastest", 1, 0, {1, 30, 60, 90, 120, 150, 180, 210, 240, 270}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The pass before may have changed the file, so each case starts from the ten records again.
    write_ten();
    const std::string before = table_bytes();
    HighScores scores;
    scores.load(table(), defaults());
    ASSERT_EQ(scores.size(), 10u);

    const int32_t row = scores.insert({L"new", c.time});
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(times_of(scores), c.times);
    if (row >= 0) {
      EXPECT_EQ(scores.at(static_cast<size_t>(row)).name, L"new");
      EXPECT_NE(table_bytes(), before);
    } else {
      // A refused record leaves the file byte for byte as it was.
      EXPECT_EQ(table_bytes(), before);
    }
    // The file follows the table at once.
    HighScores reread;
    // The first table has not been destroyed yet, so what is read here was written by insert
    // itself.
    reread.load(table(), defaults());
    EXPECT_EQ(times_of(reread), c.times);
  }
}

TEST_F(HighScoresTest, InsertIntoAnEmptyTableGivesRowZero) {
  HighScores scores;
  scores.load(table(), defaults());
  EXPECT_EQ(scores.insert({L"first", 42}), 0);
  // No save is called: the insert alone creates the file.
  EXPECT_EQ(table_bytes(), header() + i32(1) + record(u"first", 42));
}

// The records go in as 75.25, 12.5 and 99 seconds and are expected in the file by time, not by
// order of arrival. An empty name is a valid one, stored as a count of 0 with no units after it.
TEST_F(HighScoresTest, TheFileIsHeaderCountAndPlainRecords) {
  HighScores scores;
  scores.load(table(), defaults());
  scores.insert({L"\u0416\u0443\u043a", 75.25f});
  scores.insert({L"Ann", 12.5f});
  scores.insert({L"", 99});
  // The header is spelled out here instead of taken from header(), so this comparison does not
  // depend on that helper.
  const std::string expected = std::string("halvo::io::Stream") + i32(2) + i32(3) +
                               record(u"Ann", 12.5f) + record(u"\u0416\u0443\u043a", 75.25f) +
                               record(u"", 99);
  EXPECT_EQ(halvo_test::hex(table_bytes()), halvo_test::hex(expected));
}

// A readable file with no records counts as a table, so Kate is not brought in, the file is not
// rewritten and no .bad copy appears.
TEST_F(HighScoresTest, ACountOfZeroIsAnEmptyTableNotTheDefaults) {
  write_defaults("<a name=\"Kate\" time=\"400\"/>\n");
  write_table(header() + i32(0));
  HighScores scores;
  scores.load(table(), defaults());
  EXPECT_EQ(scores.size(), 0u);
  EXPECT_EQ(table_bytes(), header() + i32(0));
  EXPECT_FALSE(std::filesystem::exists(table() + ".bad"));
}

TEST_F(HighScoresTest, RecordsReadAreSortedCutToTenAndFinite) {
  // A count marker of -2 is followed by the count itself.
  std::string bytes = header() + i32(-2) + i32(14);
  // The count of 14 includes the NaN and the infinity, which are read like the others and then
  // dropped. Of the 12 left the slowest two, 300 and 500, fall to the cut.
  const float times[] = {500,
                         20,
                         std::numeric_limits<float>::quiet_NaN(),
                         10,
                         300,
                         40,
                         std::numeric_limits<float>::infinity(),
                         250,
                         60,
                         70,
                         80,
                         90,
                         100,
                         110};
  for (const float time : times) bytes += record(u"x", time);
  write_table(bytes);
  HighScores scores;
  scores.load(table(), defaults());
  EXPECT_EQ(times_of(scores), (std::vector<float>{10, 20, 40, 60, 70, 80, 90, 100, 110, 250}));
  // The file was readable: it stays as it was.
  EXPECT_EQ(table_bytes(), bytes);
}

// Each case breaks one part of the layout: the header, the count, a name's length or the end of
// the data. Even when a whole record could be read, as in "short file", it is not kept: the table
// holds the defaults alone.
TEST_F(HighScoresTest, ADamagedTableIsKeptAsBadBeforeTheDefaultsReplaceIt) {
  const std::string good = record(u"Ann", 10);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"no header", i32(1) + good},
      {"bad header", std::string("halvo::io::Strean") + i32(2) + i32(1) + good},
      {"short file", header() + i32(2) + good},
      {"cut inside a record", header() + i32(1) + good.substr(0, good.size() - 2)},
      {"count beyond the bytes", header() + i32(0x7FFFFFFF) + good},
      {"negative count", header() + i32(-5) + good},
      {"name beyond the bytes", header() + i32(1) + i32(0) + i32(0x40000000) + "ab"},
      {"negative name length", header() + i32(1) + i32(0) + i32(-7) + f32(1)},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_defaults("<a name=\"Kate\" time=\"400\"/>\n<b name=\"Bob\" time=\"90\"/>\n");
    // Takes away the copy from the pass before, so the one compared below must come from this
    // pass. Removing a file that does not exist is no error, which covers the first pass.
    std::filesystem::remove(table() + ".bad");
    write_table(c.bytes);
    HighScores scores;
    scores.load(table(), defaults());
    // The size is asserted because the two at() calls below need both rows.
    ASSERT_EQ(entries_of(scores).size(), 2u);
    EXPECT_EQ(scores.at(0).name, L"Bob");
    EXPECT_EQ(scores.at(1).name, L"Kate");
    EXPECT_EQ(dir.read("profiles/orlen_vale.hs.bad"), c.bytes);
    // The load has already saved the defaults, sorted by time, under the table's own name.
    EXPECT_EQ(table_bytes(), header() + i32(2) + record(u"Bob", 90) + record(u"Kate", 400));
  }
}

TEST_F(HighScoresTest, ASaveReplacesTheFileAndNeverWritesIntoIt) {
  write_ten();
  const std::string before = table_bytes();
  // A second name of the old file sees whether the bytes were rewritten in
  // place or the file was replaced.
  std::filesystem::create_hard_link(table(), dir.file("old_link"));
  HighScores scores;
  scores.load(table(), defaults());
  ASSERT_EQ(scores.insert({L"new", 1}), 0);
  EXPECT_EQ(dir.read("old_link"), before);
  EXPECT_NE(table_bytes(), before);
  // The temporary name must not outlive a save that worked.
  EXPECT_FALSE(std::filesystem::exists(table() + ".tmp"));
}

TEST_F(HighScoresTest, AFailedSaveLeavesTheOldFileAndTheTableInMemory) {
  write_ten();
  const std::string before = table_bytes();
  // The temporary file cannot be made: a folder with content holds its name.
  dir.write("profiles/orlen_vale.hs.tmp/blocker", "x");
  {
    HighScores scores;
    scores.load(table(), defaults());
    // The row is returned although the save failed, so the return value tells a caller where the
    // record stands in memory and nothing about the file.
    EXPECT_EQ(scores.insert({L"new", 1}), 0);
    EXPECT_EQ(scores.at(0).name, L"new");
    EXPECT_EQ(table_bytes(), before);
  }
  // Nor does the save on destruction touch it.
  EXPECT_EQ(table_bytes(), before);
}

// A table that was never loaded has an empty path. Inserting still works in memory with the usual
// limit of ten, but neither the insert nor the destructor has a file to write to.
TEST_F(HighScoresTest, WithoutLoadNothingIsWritten) {
  {
    HighScores scores;
    EXPECT_EQ(scores.insert({L"a", 1}), 0);
    EXPECT_EQ(scores.limit(), 10);
    EXPECT_TRUE(scores.path().empty());
  }
  // Checked after the inner block so that the destructor is covered too.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace

}  // namespace high_scores_test
