// The package-aware file functions: forwarding to the published interface,
// the disk path taken when none is published, and disk files read through
// either.
#include <gtest/gtest.h>

#include <string>

#include "framework/pak/PakFile.h"
#include "framework/pak/PakInterface.h"
#include "pak_test_support.h"
#include "platform/fs.h"
#include "support/TempDir.h"

namespace {

// Elements of one byte make the return value a byte count. The small chunk forces several reads:
// 23 bytes come as four times 5, then 3, and a last read of 0 ends the loop and leaves the handle
// at end of file.
std::string ReadAll(PakFileHandle* h) {
  std::string out;
  char chunk[5];
  while (size_t n = PakFRead(chunk, 1, sizeof chunk, h)) out.append(chunk, n);
  return out;
}

class PakFileTest : public ::testing::TestWithParam<bool> {
 protected:
  // Parameter: whether a package interface is published (with a package
  // holding one entry) or the functions go straight to the disk.
  PakFileTest() : published_(GetParam() ? &pak_ : nullptr) {
    // The package is added to pak_ for both parameters. Without publication the package functions
    // cannot reach it, so only the published pointer differs between the two runs.
    pak_test::WritePackage(dir_.file("p.pak"), {{"IN\\PAK.TXT", "from the package"}});
    EXPECT_TRUE(pak_.AddPakFile(dir_.file("p.pak")));
    platform::fs::create_directory(dir_.file("Data"));
    platform::fs::create_directory(dir_.file("Data/Sub"));
    pak_test::WriteBytes(dir_.file("Data/Sub/File.txt"), "line one\r\nline two\n\xEF\xBB\xBFz");
  }
  bool with_interface() const { return GetParam(); }

  // The order of these members matters. published_ is initialised with the address of pak_, and
  // destruction runs in reverse, so the publication ends before pak_ is destroyed and the folder
  // goes last.
  test_support::TempDir dir_;
  PakInterface pak_;
  pak_test::Published published_;
};

// The folders and the file were created as Data/Sub/File.txt, so both the separators and the case
// of each part have to be resolved.
TEST_P(PakFileTest, DiskFilesAreFoundWithEitherSeparatorAndAnyCase) {
  // The name as the code above writes it: backslashes, other letter case.
  std::string name = dir_.path() + "\\data\\SUB\\file.TXT";
  PakFileHandle* h = PakFOpen(name, "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ReadAll(h), "line one\r\nline two\n\xEF\xBB\xBFz");
  EXPECT_NE(PakFEof(h), 0);
  EXPECT_EQ(PakFClose(h), 0);
  EXPECT_EQ(PakFOpen(dir_.file("data/none.txt"), "rb"), nullptr);
}

TEST_P(PakFileTest, DiskFilesReadLikeTheCLibrary) {
  PakFileHandle* h = PakFOpen(dir_.file("Data/Sub/File.txt"), "r");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(PakFSeek(h, 0, 2), 0);
  // All 23 bytes count, including the carriage return, although the file was opened with "r".
  EXPECT_EQ(PakFTell(h), 23);
  ASSERT_EQ(PakFSeek(h, -4, 2), 0);
  // A reader probing for a byte-order mark pushes three bytes back.
  EXPECT_EQ(PakFGetC(h), 0xEF);
  EXPECT_EQ(PakFGetC(h), 0xBB);
  EXPECT_EQ(PakFGetC(h), 0xBF);
  // The bytes go back in reverse order, since the last one pushed is the first one read. Each push
  // also moves the position back by one, from 22 to 19.
  EXPECT_EQ(PakUnGetC(0xBF, h), 0xBF);
  EXPECT_EQ(PakUnGetC(0xBB, h), 0xBB);
  EXPECT_EQ(PakUnGetC(0xEF, h), 0xEF);
  EXPECT_EQ(PakFTell(h), 19);
  EXPECT_EQ(PakFGetC(h), 0xEF);
  // Two bytes make one character, low byte first: BB then BF gives 0xBFBB.
  EXPECT_EQ(PakFGetWC(h), static_cast<wchar_t>(0xBFBB));
  EXPECT_EQ(PakFGetC(h), 'z');
  EXPECT_EQ(PakFEof(h), 0);  // set only once a read hits the end
  EXPECT_EQ(PakFGetC(h), -1);
  EXPECT_NE(PakFEof(h), 0);
  // At the end of the file a wide read gives 0xFFFF, where a byte read gives -1.
  EXPECT_EQ(PakFGetWC(h), static_cast<wchar_t>(0xFFFF));

  // A successful seek has to clear the end-of-file state left by the reads above.
  ASSERT_EQ(PakFSeek(h, 5, 0), 0);
  EXPECT_EQ(PakFEof(h), 0);
  char four[64];
  // The result counts elements, not bytes: one element of four bytes, taken from offsets 5 to 8.
  EXPECT_EQ(PakFRead(four, 4, 1, h), 1u);
  EXPECT_EQ(std::string(four, 4), "one\r");
  // Mode 1 is relative to the current position, 9 after the read, so this lands on 7.
  ASSERT_EQ(PakFSeek(h, -2, 1), 0);
  EXPECT_EQ(PakFTell(h), 7);
  EXPECT_EQ(PakFRead(four, 4, 10, h), 4u);  // 16 bytes left: 4 whole elements
  // A target before the start of the file is refused.
  EXPECT_EQ(PakFSeek(h, -1, 0), -1);
  PakFClose(h);
}

// The entry is stored as IN\PAK.TXT and asked for with a slash and small letters, so names inside
// a package are matched as loosely as disk names.
TEST_P(PakFileTest, PackageEntriesOnlyWithAnInterface) {
  PakFileHandle* h = PakFOpen("in/pak.txt", "rb");
  if (!with_interface()) {
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(PakFileExists("in/pak.txt"));
    return;
  }
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ReadAll(h), "from the package");
  EXPECT_EQ(PakFClose(h), 0);
  EXPECT_TRUE(PakFileExists("IN\\PAK.TXT"));
}

TEST_P(PakFileTest, ExistenceOfFilesAndFolders) {
  EXPECT_TRUE(PakFileExists(dir_.file("Data/Sub/File.txt")));
  EXPECT_TRUE(PakFileExists(dir_.path() + "\\DATA\\sub"));  // a folder counts
  EXPECT_FALSE(PakFileExists(dir_.file("Data/missing")));
}

TEST_P(PakFileTest, DiskSearches) {
  pak_test::WriteBytes(dir_.file("Data/a.xml"), "a");
  // Must not match *.XML: the pattern has to cover the whole name, not just its beginning.
  pak_test::WriteBytes(dir_.file("Data/b.xmlx"), "b");
  FindFileData data;
  PakFindData* search = PakFindFirstFile(dir_.path() + "\\data\\*.XML", &data);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(data.name, "a.xml");
  EXPECT_EQ(data.size_low, 1u);
  EXPECT_FALSE(PakFindNextFile(search, &data));
  EXPECT_TRUE(PakFindClose(search));

  search = PakFindFirstFile(dir_.file("Data/*"), &data);
  ASSERT_NE(search, nullptr);
  // Folders are marked with a slash. The comparison also fixes the order of the results and shows
  // that no dot entries are returned.
  std::string names = data.name + ((data.attributes & kFileAttributeDirectory) ? "/" : "");
  while (PakFindNextFile(search, &data))
    names += " " + data.name + ((data.attributes & kFileAttributeDirectory) ? "/" : "");
  EXPECT_EQ(names, "Sub/ a.xml b.xmlx");
  PakFindClose(search);

  EXPECT_EQ(PakFindFirstFile(dir_.file("Data/*.none"), &data), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Interface, PakFileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // The names become part of the test names, where only letters, digits
                           // and underscores are allowed.
                           return info.param ? std::string("Published")
                                             : std::string("NonePublished");
                         });

TEST(PakFilePublishTest, AHandleOpenedBeforeTheInterfaceIsClosedThroughIt) {
  test_support::TempDir dir;
  pak_test::WriteBytes(dir.file("early.txt"), "early");
  // Declared outside the block so that the handle outlives the scope in which no interface is
  // published.
  PakFileHandle* h = nullptr;
  {
    pak_test::Published none(nullptr);
    ASSERT_EQ(GetPakInterface(), nullptr);
    h = PakFOpen(dir.file("early.txt"), "rb");
    ASSERT_NE(h, nullptr);
    char two[2];
    EXPECT_EQ(PakFRead(two, 1, 2, h), 2u);
  }
  PakInterface pak;
  pak_test::Published now(&pak);
  ASSERT_EQ(GetPakInterface(), &pak);
  char rest[8];
  // Two of the five bytes were read without an interface. Getting the other three shows that the
  // position survives the switch.
  EXPECT_EQ(PakFRead(rest, 1, sizeof rest, h), 3u);
  EXPECT_EQ(std::string(rest, 3), "rly");
  EXPECT_EQ(PakFClose(h), 0);
}

TEST(PakFilePublishTest, AnInterfacePublishesItselfOnlyWhenNoneIsAndWithdrawsOnDestruction) {
  // The process already has a published interface, so it is taken away first; otherwise first
  // would not publish itself.
  pak_test::Published none(nullptr);
  {
    PakInterface first;
    EXPECT_EQ(GetPakInterface(), &first);
    {
      PakInterface second;
      EXPECT_EQ(GetPakInterface(), &first);
    }
    // The end of second must not withdraw an interface that it did not publish.
    EXPECT_EQ(GetPakInterface(), &first);
  }
  EXPECT_EQ(GetPakInterface(), nullptr);
}

TEST(PakFilePublishTest, TheProcessInterfaceExistsBeforeMain) {
  ASSERT_NE(gPakInterface, nullptr);
  // Run after the tests above in one process, this also depends on Published putting the earlier
  // interface back.
  EXPECT_EQ(GetPakInterface(), gPakInterface);
}

// The refusal value follows the return type: -1 for positions, characters and status codes, 0 for
// a count, false for searches.
TEST(PakFilePublishTest, NullHandlesAreRefused) {
  EXPECT_EQ(PakFClose(nullptr), -1);
  EXPECT_EQ(PakFSeek(nullptr, 0, 0), -1);
  EXPECT_EQ(PakFTell(nullptr), -1);
  char c;
  EXPECT_EQ(PakFRead(&c, 1, 1, nullptr), 0u);
  EXPECT_EQ(PakFGetC(nullptr), -1);
  EXPECT_EQ(PakFindNextFile(nullptr, nullptr), false);
  EXPECT_EQ(PakFindClose(nullptr), false);
}

}  // namespace
