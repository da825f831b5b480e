// The package interface over packages written by the shared format code:
// entry reads, name lookup, overriding, refused packages and searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "framework/pak/PakFormat.h"
#include "framework/pak/PakInterface.h"
#include "pak_test_support.h"
#include "platform/fs.h"
#include "support/TempDir.h"

using pak_test::Entry;

namespace {

// Gives each test its own folder and its own PakInterface. pak_ is declared after dir_ and so is
// destroyed first: the interface is gone before the folder that holds its packages.
class PakInterfaceTest : public ::testing::Test {
 protected:
  // Writes a package into the temporary folder and adds it.
  bool Add(const std::string& file, const std::vector<Entry>& entries) {
    // PackageBytes returns an empty string when the directory cannot be encoded. An entry that
    // breaks the format therefore shows up as an empty file, which AddPakFile refuses, and Add
    // returns false.
    pak_test::WritePackage(dir_.file(file), entries);
    return pak_.AddPakFile(dir_.file(file));
  }
  // Reads through FOpen and FRead until a read gives nothing. "<missing>" means that the name did
  // not open, while an empty entry gives "". FOpen also reaches disk files, so a result alone does
  // not prove that the bytes came from a package.
  std::string ReadAll(const std::string& name) {
    PakFileHandle* h = pak_.FOpen(name, "rb");
    if (!h) return "<missing>";
    std::string out;
    // Deliberately small and odd, so that longer contents need many reads and the position must
    // carry over between them. The 200000 bytes of "big" take 28571 full chunks, one of 3 bytes,
    // and a last read that returns 0.
    char chunk[7];
    while (size_t n = pak_.FRead(chunk, 1, sizeof chunk, h)) out.append(chunk, n);
    pak_.FClose(h);
    return out;
  }

  test_support::TempDir dir_;
  PakInterface pak_;
};

// ---- reads ------------------------------------------------------------------------------

TEST_F(PakInterfaceTest, CarriageReturnsDropInCharacterAndLineReadsButNotInRawReads) {
  ASSERT_TRUE(Add("t.pak", {{"T.TXT", std::string("a\r\nb")}}));

  PakFileHandle* h = pak_.FOpen("t.txt", "r");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(pak_.FGetC(h), 'a');
  // The second byte is '\r'. FGetC steps over it and hands out the '\n' behind it in the same
  // call.
  EXPECT_EQ(pak_.FGetC(h), '\n');
  EXPECT_EQ(pak_.FGetC(h), 'b');
  EXPECT_EQ(pak_.FGetC(h), -1);
  EXPECT_NE(pak_.FEof(h), 0);

  // The handle has run into its end. Seeking to the start makes the same handle readable again,
  // which the line reads and the raw read below depend on.
  ASSERT_EQ(pak_.FSeek(h, 0, 0), 0);
  char line[16];
  ASSERT_EQ(pak_.FGetS(line, sizeof line, h), line);
  EXPECT_STREQ(line, "a\n");
  // A last line without '\n' still counts as a line. Only the call after it returns null.
  ASSERT_EQ(pak_.FGetS(line, sizeof line, h), line);
  EXPECT_STREQ(line, "b");
  EXPECT_EQ(pak_.FGetS(line, sizeof line, h), nullptr);

  ASSERT_EQ(pak_.FSeek(h, 0, 0), 0);
  char raw[8] = {};
  // Eight bytes are asked for and four exist. The '\r' is among them, because FRead copies the
  // entry's bytes unfiltered.
  EXPECT_EQ(pak_.FRead(raw, 1, sizeof raw, h), 4u);
  EXPECT_EQ(std::string(raw, 4), std::string("a\r\nb"));
  pak_.FClose(h);
}

TEST_F(PakInterfaceTest, LineReadsStopAtTheBufferAndNeverWriteBeforeIt) {
  ASSERT_TRUE(Add("t.pak", {{"L", "abcdef\nxy"}}));
  PakFileHandle* h = pak_.FOpen("L", "rb");
  ASSERT_NE(h, nullptr);
  // No terminator is in the array at first, so the string comparisons pass only on one that FGetS
  // wrote.
  char line[4] = {'#', '#', '#', '#'};
  // A length of 4 leaves room for three characters and the terminator, so "abc" is returned and
  // the position stops at 3.
  ASSERT_EQ(pak_.FGetS(line, 4, h), line);
  EXPECT_STREQ(line, "abc");
  // With room for the terminator alone, the call succeeds with an empty string and consumes
  // nothing. A length of 0 has no room even for that and gives null.
  ASSERT_EQ(pak_.FGetS(line, 1, h), line);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(pak_.FGetS(line, 0, h), nullptr);
  EXPECT_EQ(pak_.FTell(h), 3);
  pak_.FClose(h);
}

TEST_F(PakInterfaceTest, LineReadsDropCarriageReturnsOfEntriesAndKeepThoseOfDiskFiles) {
  // One reader serves both: an entry is read as text, a disk file as fgets
  // reads a binary file.
  const std::string text = "one\r\n\r\ntwo\rthree\nlast\r";
  // The same text goes into an entry and into a disk file. The bare name "lines.txt" leads to the
  // entry, the full path in the temporary folder to the disk file.
  ASSERT_TRUE(Add("t.pak", {{"LINES.TXT", text}}));
  pak_test::WriteBytes(dir_.file("lines.txt"), text);
  struct Case {
    const char* what;
    std::string name;
    // The buffer length passed to FGetS. At 4, a call returns at most three characters.
    int length;
    std::vector<std::string> lines;
  };
  // Dropped carriage returns take no room in the buffer. From the entry, "twothree\n" has 9
  // characters and comes as "two", "thr", "ee\n". On disk "two\rthree\n" has 10 and comes as
  // "two", "\rth", "ree", "\n".
  const Case cases[] = {
      {"entry", "lines.txt", 64, {"one\n", "\n", "twothree\n", "last"}},
      {"disk file", dir_.file("lines.txt"), 64, {"one\r\n", "\r\n", "two\rthree\n", "last\r"}},
      {"entry, short buffer",
       "lines.txt",
       4,
       {"one", "\n", "\n", "two", "thr", "ee\n", "las", "t"}},
      {"disk file, short buffer",
       dir_.file("lines.txt"),
       4,
       {"one", "\r\n", "\r\n", "two", "\rth", "ree", "\n", "las", "t\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PakFileHandle* h = pak_.FOpen(c.name, "r");
    ASSERT_NE(h, nullptr);
    std::vector<std::string> lines;
    char line[64];
    while (pak_.FGetS(line, c.length, h) == line) lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_NE(pak_.FEof(h), 0);
    pak_.FClose(h);
  }
}

TEST_F(PakInterfaceTest, ReadsWholeElementsAndConsumesThePartialOne) {
  ASSERT_TRUE(Add("t.pak", {{"TEN", "0123456789ab"}}));
  PakFileHandle* h = pak_.FOpen("ten", "rb");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(pak_.FSeek(h, 2, 0), 0);  // 10 bytes left
  char buffer[12] = {};
  // Twelve bytes are asked for and ten are left. The result counts whole elements, 10 / 4 = 2, but
  // the two bytes of the broken third element are copied as well and the position moves to 12.
  EXPECT_EQ(pak_.FRead(buffer, 4, 3, h), 2u);
  EXPECT_EQ(std::string(buffer, 10), "23456789ab");
  EXPECT_EQ(pak_.FTell(h), 12);
  EXPECT_EQ(pak_.FRead(buffer, 4, 3, h), 0u);
  // A zero element size or a zero count returns 0, so the element size never has to serve as a
  // divisor here.
  EXPECT_EQ(pak_.FRead(buffer, 0, 3, h), 0u);
  EXPECT_EQ(pak_.FRead(buffer, 4, 0, h), 0u);
  // A product that overflows size_t reads what is there.
  ASSERT_EQ(pak_.FSeek(h, 0, 0), 0);
  // The entry's 12 bytes make 6 elements of 2 and exactly fill the buffer. The entry must not grow
  // without the buffer, since this count sets no limit of its own.
  EXPECT_EQ(pak_.FRead(buffer, 2, SIZE_MAX, h), 6u);
  pak_.FClose(h);
}

TEST_F(PakInterfaceTest, SeeksAreClampedIntoTheEntry) {
  ASSERT_TRUE(Add("t.pak", {{"S", "0123456789"}}));
  struct Case {
    long start, offset;
    int origin;
    long expected;
  };
  const Case cases[] = {
      {4, 0, 2, 10},   // the end
      {4, -3, 2, 7},   // before the end, as fseek counts from it
      {4, 5, 2, 10},   // beyond the end: the size
      {4, -2, 1, 2},   // back from the current position
      {4, -9, 1, 0},   // negative: 0
      {4, 20, 1, 10},  // beyond: the size
      {4, 6, 0, 6},   {4, -1, 0, 0},
      {4, 11, 0, 10}, {4, 1, 7, 4},  // an unknown origin leaves the position
  };
  PakFileHandle* h = pak_.FOpen("S", "rb");
  ASSERT_NE(h, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "origin " << c.origin << " offset " << c.offset);
    // Puts the position at the case's start, so that no case depends on where the one before it
    // ended. The next call must return 0 even where the target is clamped or the origin unknown.
    ASSERT_EQ(pak_.FSeek(h, c.start, 0), 0);
    EXPECT_EQ(pak_.FSeek(h, c.offset, c.origin), 0);
    EXPECT_EQ(pak_.FTell(h), c.expected);
  }
  pak_.FClose(h);
}

TEST_F(PakInterfaceTest, UnGetCStepsBackOverTheEntrysOwnByte) {
  // The '\xBF' escape ends before 'x', which is no hexadecimal digit, so the entry holds four
  // bytes.
  ASSERT_TRUE(Add("t.pak", {{"U", "\xEF\xBB\xBFx"}}));
  PakFileHandle* h = pak_.FOpen("U", "rb");
  ASSERT_NE(h, nullptr);
  // At position 0 there is nothing to step back over. The character is still returned as if
  // accepted, and the position stays 0.
  EXPECT_EQ(pak_.UnGetC('z', h), 'z');
  EXPECT_EQ(pak_.FTell(h), 0);
  // Three bytes pushed back, as a reader probing for a byte-order mark does.
  EXPECT_EQ(pak_.FGetC(h), 0xEF);
  // Bytes come back as values from 0 to 255. Through a signed char, 0xBB would arrive as -69 and
  // could be mistaken for an error.
  EXPECT_EQ(pak_.FGetC(h), 0xBB);
  EXPECT_EQ(pak_.FGetC(h), 0xBF);
  pak_.UnGetC(0xBF, h);
  pak_.UnGetC(0xBB, h);
  pak_.UnGetC('q', h);  // not stored: the entry's byte comes back
  EXPECT_EQ(pak_.FTell(h), 0);
  EXPECT_EQ(pak_.FGetC(h), 0xEF);
  pak_.FClose(h);
}

TEST_F(PakInterfaceTest, WideReadsSkipCarriageReturnsAndEndOnALoneByte) {
  // The length is given because the text contains zero bytes, at which a plain string literal
  // would be cut. Units are two bytes with the low byte first: 41 00, 0D 00, 34 12, then the
  // single 'Z'.
  const std::string units("A\0\r\0\x34\x12Z", 7);  // 'A', CR, 0x1234, one odd byte
  ASSERT_TRUE(Add("t.pak", {{"W", units}}));
  PakFileHandle* h = pak_.FOpen("W", "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(pak_.FGetWC(h), L'A');
  // The unit 0x000D is skipped within this call, so the second result is already the third unit.
  EXPECT_EQ(pak_.FGetWC(h), static_cast<wchar_t>(0x1234));
  EXPECT_EQ(pak_.FEof(h), 0);
  // The lone 'Z' cannot form a unit. It is consumed, which brings the position to 7, and the end
  // is reported as 0xFFFF. Where wchar_t has four bytes this differs from -1, so callers must
  // compare with 0xFFFF.
  EXPECT_EQ(pak_.FGetWC(h), static_cast<wchar_t>(0xFFFF));
  EXPECT_NE(pak_.FEof(h), 0);
  EXPECT_EQ(pak_.FTell(h), 7);
  pak_.FClose(h);
}

TEST_F(PakInterfaceTest, OnlyReadModesOpenEntries) {
  ASSERT_TRUE(Add("t.pak", {{"M.TXT", "entry"}}));
  struct Case {
    const char* mode;
    bool entry;
  };
  const Case cases[] = {{"r", true},  {"rb", true},  {"rt", true}, {"RB", true},  {"Rt", true},
                        {"w", false}, {"r+", false}, {"a", false}, {"rb+", false}};
  // The disk side of the name lies in the temporary folder.
  pak_test::CurrentFolder here(dir_.path());
  // The order of the cases matters. The reading modes run while no disk file "m.txt" exists, so
  // what they open can only be the entry; "w" creates the file afterwards.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    PakFileHandle* h = pak_.FOpen("m.txt", c.mode);
    if (c.entry) {
      ASSERT_NE(h, nullptr);
      // A handle carries either a package record or a disk file, and this is how the two are told
      // apart. For the other modes a null handle is accepted too, but never one with a record.
      EXPECT_NE(h->record, nullptr);
      EXPECT_FALSE(h->file);
      pak_.FClose(h);
    } else if (h) {
      EXPECT_EQ(h->record, nullptr);
      pak_.FClose(h);
    }
  }
  // "w" made a disk file of that name; "r+" then opened it.
  EXPECT_TRUE(platform::fs::attributes(dir_.file("m.txt")).has_value());
}

TEST_F(PakInterfaceTest, HandlesReadOneEntryFromSeveralThreads) {
  std::string data(200000, '\0');
  // i * 7 alone would repeat every 256 bytes and hide a read from a wrong block. The i / 251 term
  // shifts the pattern: byte 0 is 0, byte 256 is 1.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  ASSERT_TRUE(Add("t.pak", {{"BIG", data}}));
  // Sized before the threads start, because each thread keeps a reference to its own element and
  // growing the vector would move them.
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([this, &r] { r = ReadAll("big"); });
  for (auto& t : threads) t.join();
  // Compared inside EXPECT_TRUE, so that a failure does not print 200000 bytes twice.
  for (const auto& r : results) EXPECT_TRUE(r == data);
}

// ---- names --------------------------------------------------------------------------------

TEST(PakNormalizeTest, FollowsTheLookupTable) {
  const std::string cwd = platform::fs::current_directory();
  // A drive letter in front of the current folder must be recognised as well, with backslashes and
  // in either letter case.
  std::string drive_cwd = "C:" + cwd;
  std::replace(drive_cwd.begin(), drive_cwd.end(), '/', '\\');
  std::string upper_drive_cwd = drive_cwd;
  for (char& c : upper_drive_cwd)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');

  struct Case {
    std::string name, key;
  };
  // The current folder is cut from the front, separators become single backslashes, and ".."
  // removes the part before it. In "a\\b\\..\\..\\c" the first ".." removes b and the second
  // removes a, which leaves "C".
  const Case cases[] = {
      {"Packages/../Packages//xml\\A.xml", "PACKAGES\\XML\\A.XML"},
      {"packages\\xml\\a.xml", "PACKAGES\\XML\\A.XML"},
      {cwd + "/packages/xml/a.xml", "PACKAGES\\XML\\A.XML"},
      {drive_cwd + "\\packages\\xml\\a.xml", "PACKAGES\\XML\\A.XML"},
      {upper_drive_cwd + "/packages/xml/a.xml", "PACKAGES\\XML\\A.XML"},
      {"dir\\..\\b.png", "B.PNG"},
      {"a\\b\\..\\..\\c", "C"},
      {"a\\..\\..\\b", "B"},  // nothing above the start to remove
      {"\\..\\a", "A"},
      {"..\\a", "..\\A"},  // a leading ".." stays
      {".\\a", ".\\A"},    // a single "." stays
      {"a\\.\\b", "A\\.\\B"},
      {"a//\\b/", "A\\B\\"},
      {"\xE0"
       "Bc.Txt",
       "\xE0"
       "BC.TXT"},  // only ASCII letters change case
      {std::string(255, 'x'), std::string(255, 'X')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string key;
    EXPECT_TRUE(PakInterface::NormalizePath(c.name, key));
    EXPECT_EQ(key, c.key);
  }
  // Longer than 255 characters: no lookup form at all.
  std::string key = "unchanged";
  // A refused name also clears the key, so a caller that ignores the result does not look up an
  // old one.
  EXPECT_FALSE(PakInterface::NormalizePath(std::string(300, 'x'), key));
  EXPECT_EQ(key, "");
  // Resolving ".." would shorten this name to "A", yet it is refused: the limit of 255 applies to
  // the name as given, not to its result.
  EXPECT_FALSE(PakInterface::NormalizePath(std::string(256, 'x') + "\\..\\a", key));
}

TEST_F(PakInterfaceTest, EveryFormOfANameFindsTheEntry) {
  ASSERT_TRUE(Add("t.pak", {{"packages\\xml\\a.xml", "A"}, {"b.png", "B"}}));
  const std::string cwd = platform::fs::current_directory();
  for (const std::string& name :
       {std::string("Packages/../Packages//xml\\A.xml"), std::string("packages\\xml\\a.xml"),
        cwd + "/packages/xml/a.xml", std::string("PACKAGES/XML/A.XML")}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(pak_.ExistsInPak(name));
    EXPECT_EQ(ReadAll(name), "A");
  }
  EXPECT_EQ(ReadAll("dir\\..\\b.png"), "B");
  // A folder has no record of its own. The part of a stored name before its last backslash is
  // therefore not found.
  EXPECT_FALSE(pak_.ExistsInPak("packages\\xml"));
  EXPECT_FALSE(pak_.ExistsInPak(std::string(300, 'a')));
}

TEST_F(PakInterfaceTest, StoredNamesAreOnlyUpperCasedNeverNormalised) {
  ASSERT_TRUE(Add(
      "t.pak", {{"x/y.txt", "slash"}, {"x\\\\z.txt", "double"}, {std::string(255, 'n'), "long"}}));
  // The lookup asks for "X\\Y.TXT" while the package stored "X/Y.TXT", so the two never meet.
  // Likewise the lookup reduces the doubled backslash of the next name to one. Such entries cannot
  // be reached by name.
  EXPECT_FALSE(pak_.ExistsInPak("x/y.txt"));
  EXPECT_FALSE(pak_.ExistsInPak("x\\\\z.txt"));
  EXPECT_EQ(ReadAll(std::string(255, 'N')), "long");
}

// ---- overriding --------------------------------------------------------------------------------

class PakOverrideTest : public PakInterfaceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PakOverrideTest, ThePackageAddedLastWins) {
  const bool second_first = GetParam();
  // The shared names differ in letter case but give one key. Their contents differ in length, so a
  // size taken from one package and data from the other would show.
  pak_test::WritePackage(dir_.file("one.pak"), {{"Shared.txt", "one", 1}, {"ONLY1", "1"}});
  pak_test::WritePackage(dir_.file("two.pak"), {{"shared.TXT", "two!", 2}, {"only2", "2"}});
  const std::string first = dir_.file(second_first ? "two.pak" : "one.pak");
  const std::string second = dir_.file(second_first ? "one.pak" : "two.pak");
  ASSERT_TRUE(pak_.AddPakFile(first));
  ASSERT_TRUE(pak_.AddPakFile(second));
  EXPECT_EQ(ReadAll("shared.txt"), second_first ? "one" : "two!");
  EXPECT_EQ(ReadAll("only1"), "1");
  EXPECT_EQ(ReadAll("only2"), "2");
}

// Bool() runs the test with false and with true, which covers both orders of adding.
INSTANTIATE_TEST_SUITE_P(Orders, PakOverrideTest, ::testing::Bool());

TEST_F(PakInterfaceTest, ALaterRecordOfTheSamePackageWinsAndOffsetsStayRight) {
  // Data offsets are the running sum of the sizes: "first" at 0, "middle" at 5, "second" at 11,
  // "last" at 17. "d" replaces "D" by name, but the replaced record must still be counted, or all
  // later entries would read from the wrong place.
  ASSERT_TRUE(Add("t.pak", {{"D", "first"}, {"E", "middle"}, {"d", "second"}, {"F", "last"}}));
  EXPECT_EQ(ReadAll("D"), "second");
  EXPECT_EQ(ReadAll("E"), "middle");
  EXPECT_EQ(ReadAll("F"), "last");
}

TEST_F(PakInterfaceTest, ThePackageItselfReadsDescrambledUnderItsFileName) {
  const std::string bytes = pak_test::PackageBytes({{"X", "data"}});
  ASSERT_TRUE(Add("Base.pak", {{"X", "data"}}));
  std::string image = bytes;
  // Scrambling is its own inverse, so this second pass over the written bytes gives the plain
  // image.
  Kovra::pak::Scramble(image.data(), image.size());
  // The package was added by its full path but is found by file name alone, in any letter case.
  EXPECT_TRUE(ReadAll("base.PAK") == image);
}

// ---- refused packages --------------------------------------------------------------------

TEST_F(PakInterfaceTest, BrokenPackagesAreRefusedWithoutAddingEntries) {
  using namespace pak_test;
  // A sound directory and data without a header. Put behind a wrong header, it leaves the header
  // as the sole reason for the refusal.
  const std::string good = Record("GOOD", 4) + End() + "data";
  struct Case {
    const char* what;
    std::string plain;  // descrambled content
  };
  // A record is a flag byte, a length byte, the name, 4 bytes of size and 8 of time, so "GOOD"
  // takes 18 bytes. Cutting at 8 leaves two size bytes, and cutting at 14 leaves four time bytes.
  // Where only "MORE" is out of range, "GOOD" must not be added either.
  const Case cases[] = {
      {"bad magic", Header(0xBAC04AC1) + good},
      {"bad version", Header(Kovra::pak::kMagic, 1) + good},
      {"shorter than the header", std::string("\xC0\x4A\xC0", 3)},
      {"header only: directory not closed", Header()},
      {"directory not closed", Header() + Record("GOOD", 0) + Record("OTHER", 0)},
      {"record cut inside the name", Header() + std::string("\0\x0A"
                                                            "GO",
                                                            4)},
      {"record cut inside the size", Header() + Record("GOOD", 4).substr(0, 8)},
      {"record cut inside the time", Header() + Record("GOOD", 4).substr(0, 14)},
      {"data past the end", Header() + Record("GOOD", 5) + End() + "data"},
      {"sizes past the end together",
       Header() + Record("GOOD", 4) + Record("MORE", 0xFFFFFFF0u) + End() + "data"},
      {"huge size", Header() + Record("GOOD", 0xFFFFFFFFu) + End() + "data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh interface for each case. It is destroyed at the end of the round, before the next
    // case writes the same two files again.
    PakInterface pak;
    const std::string path = dir_.file("bad.pak");
    WriteBytes(path, Scrambled(c.plain));
    EXPECT_FALSE(pak.AddPakFile(path));
    EXPECT_FALSE(pak.ExistsInPak("GOOD"));
    EXPECT_FALSE(pak.ExistsInPak("MORE"));
    // A package added afterwards is read as usual.
    WritePackage(dir_.file("fine.pak"), {{"FINE", "ok"}});
    EXPECT_TRUE(pak.AddPakFile(dir_.file("fine.pak")));
    EXPECT_TRUE(pak.ExistsInPak("fine"));
  }
}

TEST_F(PakInterfaceTest, FilesThatCannotBeMappedAreRefused) {
  pak_test::WriteBytes(dir_.file("empty.pak"), "");
  platform::fs::create_directory(dir_.file("folder.pak"));
  EXPECT_FALSE(pak_.AddPakFile(dir_.file("empty.pak")));
  EXPECT_FALSE(pak_.AddPakFile(dir_.file("folder.pak")));
  EXPECT_FALSE(pak_.AddPakFile(dir_.file("missing.pak")));
  // The refused file must not leave behind the entry that a package gets under its own file name.
  EXPECT_FALSE(pak_.ExistsInPak("empty.pak"));
}

TEST_F(PakInterfaceTest, AnEmptyDirectoryIsASoundPackage) {
  pak_test::WriteBytes(dir_.file("none.pak"),
                       pak_test::Scrambled(pak_test::Header() + pak_test::End()));
  EXPECT_TRUE(pak_.AddPakFile(dir_.file("none.pak")));
  // Only the package's own entry, which reads as the descrambled file.
  EXPECT_EQ(ReadAll("none.pak"), pak_test::Header() + pak_test::End());
}

TEST_F(PakInterfaceTest, BytesNoEntryUsesAreLeftToTheToolsAndThePackageIsRead) {
  // The Windows service never looks past the last entry's data, so the game
  // reads such a package; the directory reader says where the data ends, for
  // the tools that report the rest as damage.
  using namespace pak_test;
  const std::string sound = PackageBytes({{"A.TXT", "abc"}, {"B.TXT", "de"}});
  struct Case {
    const char* what;
    std::string bytes;
    // How many bytes the directory and its data take up. The sound package has 8 for the header,
    // 19 for each record, 1 for the end mark and 5 of data, 52 in all. Four appended bytes leave
    // this at 52.
    size_t used;
    std::vector<std::string> found;  // what reads from the entries
  };
  // In the last case the end mark directly follows the header, so 8 + 1 = 9 bytes are used. The
  // record behind it counts as left-over bytes and its name is not found.
  const Case cases[] = {
      {"sound", sound, sound.size(), {"abc", "de"}},
      {"bytes appended", sound + Scrambled("junk"), sound.size(), {"abc", "de"}},
      {"directory ended by a flipped flag",
       Scrambled(Header() + End() + Record("A.TXT", 3) + End() + "abc"),
       9,
       {"<missing>", "<missing>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Kovra::pak::DirectoryEntry> entries;
    size_t used = 0;
    // Left-over bytes are no error for the reader. They show only as a difference between the used
    // count and the file size, which a caller has to compare.
    EXPECT_EQ(Kovra::pak::ReadDirectory(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                        c.bytes.size(), entries, &used),
              Kovra::pak::DirectoryError::none);
    EXPECT_EQ(used, c.used);
    PakInterface pak;
    WriteBytes(dir_.file("extra.pak"), c.bytes);
    EXPECT_TRUE(pak.AddPakFile(dir_.file("extra.pak")));
    std::vector<std::string> found;
    for (const char* name : {"A.TXT", "B.TXT"}) {
      PakFileHandle* h = pak.FOpen(name, "rb");
      std::string data = h == nullptr ? "<missing>" : "";
      char chunk[8];
      // The handle does not change inside the loop. The test on it skips a name that did not open,
      // and the break on an empty read ends the others.
      while (h != nullptr) {
        const size_t n = pak.FRead(chunk, 1, sizeof chunk, h);
        if (n == 0) break;
        data.append(chunk, n);
      }
      if (h != nullptr) pak.FClose(h);
      found.push_back(data);
    }
    EXPECT_EQ(found, c.found);
  }
}

TEST(PakFormatTest, NamesLongerThan255BytesCannotBeWritten) {
  Kovra::pak::DirectoryEntry entry;
  // The format stores a name's length in one byte, so 255 is the longest that fits. The check
  // after the resize takes exactly that length.
  entry.name = std::string(300, 'n');
  std::string out, error;
  EXPECT_FALSE(Kovra::pak::EncodeDirectory({entry}, out, error));
  EXPECT_NE(error.find("255"), std::string::npos);
  entry.name.resize(255);
  EXPECT_TRUE(Kovra::pak::EncodeDirectory({entry}, out, error));
}

TEST(PakFormatTest, FileTimesConvertBothWays) {
  // 2001-02-03 04:05:06.7 UTC
  const uint64_t t = Kovra::pak::UnixToFileTime(981173106, 700000000);
  // File times count steps of 100 ns from 1601: (981173106 + 11644473600) * 10000000, plus 7000000
  // for the 0.7 seconds.
  EXPECT_EQ(t, 126256467067000000ull);
  int64_t seconds;
  uint32_t ns;
  Kovra::pak::FileTimeToUnix(t, seconds, ns);
  EXPECT_EQ(seconds, 981173106);
  EXPECT_EQ(ns, 700000000u);
  // One second before 1601 cannot be expressed in an unsigned count and becomes 0 instead of
  // wrapping to a huge value.
  EXPECT_EQ(Kovra::pak::UnixToFileTime(-11644473601), 0u);
}

// ---- searches -------------------------------------------------------------------------------

class PakSearchTest : public PakInterfaceTest {
 protected:
  // Lays out one folder across two packages and the disk. The ".xmlx" names are there to catch an
  // extension match that stops too early, and "XMLOTHER" to catch a folder match on a mere prefix.
  void SetUp() override {
    ASSERT_TRUE(Add("a.pak", {{"XML\\A.XML", "a", 5},
                              {"xml\\a.xmlx", "x"},
                              {"XML\\B.TXT", "b"},
                              {"XML\\LEVELS\\L1.XML", "1"}}));
    // The folder continues in a second package.
    ASSERT_TRUE(Add("b.pak", {{"XML\\LEVELS\\L2.XML", "2"}, {"XMLOTHER\\Z.XML", "z"}}));
    // The folders have to exist before the files are written, since opening an output stream does
    // not create them.
    platform::fs::create_directory(dir_.file("xml"));
    platform::fs::create_directory(dir_.file("xml/Levels"));
    pak_test::WriteBytes(dir_.file("xml/c.xml"), "c");
    pak_test::WriteBytes(dir_.file("xml/d.xmlx"), "d");
  }

  // The names found, in order, folders marked with a final "/".
  std::string Search(const std::string& pattern) {
    // The disk side of a relative pattern is searched in the current folder. It is switched for
    // the length of one search and restored on every return.
    pak_test::CurrentFolder here(dir_.path());
    std::string found;
    FindFileData data;
    PakFindData* search = pak_.FindFirstFile(pattern, &data);
    if (!search) return found;
    do {
      if (!found.empty()) found += ' ';
      found += data.name + ((data.attributes & kFileAttributeDirectory) ? "/" : "");
    } while (pak_.FindNextFile(search, &data));
    // A finished search stays finished when asked again, and it must still be closed.
    EXPECT_FALSE(pak_.FindNextFile(search, &data));
    EXPECT_TRUE(pak_.FindClose(search));
    return found;
  }
};

TEST_F(PakSearchTest, AnExtensionPatternMatchesOnlyNamesEndingThere) {
  EXPECT_EQ(Search("xml/*.xml"), "A.XML c.xml");
}

TEST_F(PakSearchTest, EveryNameOfAFolderWithEachSubFolderOnce) {
  // Packages first in key order, then the disk; the disk's "Levels" is the
  // folder already reported.
  EXPECT_EQ(Search("xml\\*.*"), "A.XML A.XMLX B.TXT LEVELS/ c.xml d.xmlx");
  EXPECT_EQ(Search("XML/*"), "A.XML A.XMLX B.TXT LEVELS/ c.xml d.xmlx");
}

TEST_F(PakSearchTest, SubFoldersPrefixesAndTheTop) {
  EXPECT_EQ(Search("xml/levels/*.xml"), "L1.XML L2.XML");
  EXPECT_EQ(Search("xml/Levels/*.*"), "L1.XML L2.XML");
  // The reported name is the whole name inside the folder.
  EXPECT_EQ(Search("xml\\a*"), "A.XML A.XMLX");
  // Files on both sides are reported twice, folders once; the packages'
  // own entries are files of the top.
  EXPECT_EQ(Search("*"), "A.PAK B.PAK XMLOTHER/ XML/ a.pak b.pak");
}

TEST_F(PakSearchTest, FindDataOfAnEntry) {
  pak_test::CurrentFolder here(dir_.path());
  FindFileData data;
  data.size_high = 77;  // left over from an earlier use
  PakFindData* search = pak_.FindFirstFile("xml/*.xml", &data);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(data.name, "A.XML");
  // Attributes tell the two sources apart: 0 for a package entry, the normal flag for the disk
  // file that follows.
  EXPECT_EQ(data.attributes, 0u);
  EXPECT_EQ(data.last_write_time, 5u);
  EXPECT_EQ(data.creation_time, 5u);
  EXPECT_EQ(data.size_low, 1u);
  // The size fields are written in full, so the 77 left in the high part does not survive.
  EXPECT_EQ(data.size_high, 0u);
  ASSERT_TRUE(pak_.FindNextFile(search, &data));
  EXPECT_EQ(data.name, "c.xml");
  EXPECT_EQ(data.attributes, kFileAttributeNormal);
  EXPECT_EQ(data.size_low, 1u);
  pak_.FindClose(search);
}

TEST_F(PakSearchTest, APatternWithoutAStarFindsOnlyDiskFiles) {
  // The name exists in a package, but without a star the packages are not searched and the disk
  // has no such file.
  EXPECT_EQ(Search("xml/a.xml"), "");
  EXPECT_EQ(Search("XML\\C.XML"), "c.xml");
  EXPECT_EQ(Search("xml/*.none"), "");
  EXPECT_EQ(Search("nowhere/*.*"), "");
}

}  // namespace
