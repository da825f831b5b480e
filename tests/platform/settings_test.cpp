// The settings store: values round-trip with their types, keys and names
// ignore letter case, damaged files read as empty and are moved aside, and
// every change replaces the file whole.
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace {

using platform::SettingsStore;

// A file that can't be opened gives an empty string, the same as an empty file, so tests that must
// tell the two apart check for existence as well.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bare file names without the folder, sorted because directory iteration has no set order and the
// callers compare with a fixed list.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Members are built in the order declared: path needs dir, and store needs path, so they can't be
// reordered. The store file itself does not exist until a test writes it.
class SettingsStoreTest : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  std::string path = dir.file("store.dat");
  SettingsStore store{path};
};

TEST_F(SettingsStoreTest, DwordIsFourBytesLittleEndian) {
  ASSERT_TRUE(store.write_dword("SOFTWARE\\Co\\Game", "MusicVolume", 0x11223344u));
  uint32_t type = 0;
  // The 0xEE filler makes a stray write visible. length goes in as the capacity, 8, and comes back
  // as the size of the value, 4.
  uint8_t bytes[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  uint32_t length = sizeof bytes;
  ASSERT_TRUE(store.read("SOFTWARE\\Co\\Game", "MusicVolume", &type, bytes, &length));
  EXPECT_EQ(type, platform::REG_DWORD);
  EXPECT_EQ(length, 4u);
  // Lowest byte first: 0x11223344 is returned as 44 33 22 11.
  EXPECT_EQ(bytes[0], 0x44);
  EXPECT_EQ(bytes[3], 0x11);
  EXPECT_EQ(bytes[4], 0xEE);  // nothing written past the value

  uint32_t value = 0;
  ASSERT_TRUE(store.read_dword("SOFTWARE\\Co\\Game", "MusicVolume", &value));
  EXPECT_EQ(value, 0x11223344u);
}

TEST_F(SettingsStoreTest, StringCountsItsTerminatingZero) {
  ASSERT_TRUE(store.write_string("SOFTWARE\\Co\\Game", "DemoJumpTime", "12:30"));
  uint32_t type = 0;
  char bytes[16] = {};
  uint32_t length = sizeof bytes;
  ASSERT_TRUE(store.read("SOFTWARE\\Co\\Game", "DemoJumpTime", &type, bytes, &length));
  EXPECT_EQ(type, platform::REG_SZ);
  // Five characters and the terminating zero.
  EXPECT_EQ(length, 6u);
  // The explicit length keeps the zero in the expected string; built from a bare literal it would
  // stop after "12:30" and the comparison would fail.
  EXPECT_EQ(std::string(bytes, 6), std::string("12:30\0", 6));

  std::string text;
  ASSERT_TRUE(store.read_string("software\\co\\game", "demojumptime", &text));
  // read_string drops the terminating zero that read counts, so the text compares equal at five
  // characters.
  EXPECT_EQ(text, "12:30");
  // A string is not a DWORD, and a DWORD is not a string.
  uint32_t value = 7;
  EXPECT_FALSE(store.read_dword("SOFTWARE\\Co\\Game", "DemoJumpTime", &value));
  EXPECT_EQ(value, 7u);
}

TEST_F(SettingsStoreTest, KeysAndNamesIgnoreLetterCaseAndStraySeparators) {
  ASSERT_TRUE(store.write_dword("SOFTWARE\\Company\\Product", "PreferredX", 10));
  struct Case {
    const char* key;
    const char* name;
  };
  // Besides letter case, the spellings cover a leading, a trailing and a doubled separator, which
  // must all lead to the same key.
  const Case cases[] = {
      {"software\\company\\product", "preferredx"},
      {"SOFTWARE\\COMPANY\\PRODUCT", "PREFERREDX"},
      {"\\Software\\Company\\Product\\", "PreferredX"},
      {"Software\\\\Company\\Product", "preferredX"},
  };
  for (const Case& c : cases) {
    uint32_t value = 0;
    EXPECT_TRUE(store.read_dword(c.key, c.name, &value)) << c.key << " / " << c.name;
    EXPECT_EQ(value, 10u) << c.key;
  }
  // Writing under another spelling replaces the one value.
  ASSERT_TRUE(store.write_dword("software\\COMPANY\\product", "PREFERREDX", 20));
  uint32_t value = 0;
  ASSERT_TRUE(store.read_dword("SOFTWARE\\Company\\Product", "PreferredX", &value));
  EXPECT_EQ(value, 20u);
  // Different keys and names stay apart.
  EXPECT_FALSE(store.read_dword("SOFTWARE\\Company", "PreferredX", &value));
  EXPECT_FALSE(store.read_dword("SOFTWARE\\Company\\Product", "PreferredY", &value));
}

TEST_F(SettingsStoreTest, ValuesSurviveANewStoreObjectAndOtherValuesStay) {
  ASSERT_TRUE(store.write_dword("K", "A", 1));
  ASSERT_TRUE(store.write_string("K", "B", "two"));
  ASSERT_TRUE(store.write_dword("K\\Sub", "A", 3));
  const uint8_t blob[3] = {0, 1, 2};
  ASSERT_TRUE(store.write("K", "C", platform::REG_BINARY, blob, 3));
  // Null data is accepted when the length is 0; with a length of 4 the same call is refused in
  // RefusesBadArguments.
  ASSERT_TRUE(store.write("K", "Empty", platform::REG_BINARY, nullptr, 0));

  // The second object shares nothing with the first but the path, so whatever it returns has come
  // through the file.
  SettingsStore again(path);
  uint32_t a = 0, sub = 0;
  std::string b;
  EXPECT_TRUE(again.read_dword("K", "A", &a));
  EXPECT_TRUE(again.read_string("K", "B", &b));
  EXPECT_TRUE(again.read_dword("k\\sub", "a", &sub));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, "two");
  EXPECT_EQ(sub, 3u);
  // The capacity is exactly the size of the blob: a value that just fits must be read, not
  // reported as too large.
  uint32_t type = 0, length = 3;
  uint8_t out[3] = {};
  EXPECT_TRUE(again.read("K", "C", &type, out, &length));
  EXPECT_EQ(type, platform::REG_BINARY);
  EXPECT_EQ(0, std::memcmp(out, blob, 3));
  // A capacity of 0 is enough for an empty value, so this read succeeds, where a longer value
  // would fail for lack of room.
  length = 0;
  EXPECT_TRUE(again.read("K", "Empty", &type, out, &length));
  EXPECT_EQ(length, 0u);
}

TEST_F(SettingsStoreTest, SmallBufferLeavesDataUntouchedAndReportsTheSize) {
  ASSERT_TRUE(store.write_string("K", "S", "longer text"));
  char buffer[4] = {'x', 'x', 'x', 'x'};
  uint32_t type = 0;
  uint32_t length = sizeof buffer;
  EXPECT_FALSE(store.read("K", "S", &type, buffer, &length));
  // On failure length still carries the size needed, 11 characters plus the zero, so a caller can
  // allocate 12 bytes and ask again.
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(std::string(buffer, 4), "xxxx");
  // A null buffer only asks for the size.
  length = 0;
  EXPECT_TRUE(store.read("K", "S", &type, nullptr, &length));
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(type, platform::REG_SZ);
}

TEST_F(SettingsStoreTest, MissingFileKeyOrValueReadsAsAbsent) {
  uint32_t value = 5;
  EXPECT_FALSE(store.read_dword("K", "A", &value));
  EXPECT_EQ(value, 5u);
  EXPECT_FALSE(std::filesystem::exists(path));  // reading creates nothing
  ASSERT_TRUE(store.write_dword("K", "A", 1));
  EXPECT_FALSE(store.read_dword("Other", "A", &value));
  EXPECT_FALSE(store.read_dword("K", "B", &value));
}

TEST_F(SettingsStoreTest, EraseRemovesOnlyThatValue) {
  ASSERT_TRUE(store.write_dword("K", "A", 1));
  ASSERT_TRUE(store.write_dword("K", "B", 2));
  EXPECT_TRUE(store.erase("k", "a"));
  // The first erase, spelt in lower case, already took the value; erasing what is absent reports
  // false.
  EXPECT_FALSE(store.erase("K", "A"));
  uint32_t value = 0;
  EXPECT_FALSE(store.read_dword("K", "A", &value));
  EXPECT_TRUE(store.read_dword("K", "B", &value));
}

TEST_F(SettingsStoreTest, RefusesBadArguments) {
  EXPECT_FALSE(store.write_dword("", "A", 1));
  // The literal is two backslashes. With stray separators ignored no key name is left, so it is
  // refused like the empty key.
  EXPECT_FALSE(store.write_dword("\\\\", "A", 1));
  // One byte over the limit, the smallest size that must be refused.
  std::vector<uint8_t> big(SettingsStore::max_value_size + 1);
  EXPECT_FALSE(
      store.write("K", "Big", platform::REG_BINARY, big.data(), static_cast<uint32_t>(big.size())));
  EXPECT_FALSE(store.write("K", "Null", platform::REG_BINARY, nullptr, 4));
  SettingsStore nowhere{""};
  EXPECT_FALSE(nowhere.write_dword("K", "A", 1));
  uint32_t value = 0;
  EXPECT_FALSE(nowhere.read_dword("K", "A", &value));
}

// ---- damaged files --------------------------------------------------------------

std::string ValidStoreBytes(const std::string& folder) {
  // The sample is written under a name of its own, so making it does not touch the store.dat under
  // test. The write results are not checked here.
  SettingsStore s(folder + "/model.dat");
  s.write_dword("SOFTWARE\\Co\\Game", "MusicVolume", 57);
  s.write_string("SOFTWARE\\Co\\Game", "Name", "abc");
  return Slurp(folder + "/model.dat");
}

TEST_F(SettingsStoreTest, DamagedFilesReadAsEmptyAndAreMovedAside) {
  const std::string valid = ValidStoreBytes(dir.path());
  // Guards the edits below, which index up to byte 20 and cut 7 bytes off the end; it also catches
  // a sample that failed to be written.
  ASSERT_GT(valid.size(), 40u);
  std::string flipped = valid;
  // XOR with 1 changes the byte whatever it held, so the damage does not depend on the file's
  // contents.
  flipped[20] ^= 0x01;
  std::string huge_count = valid;
  // Read as a little-endian 32-bit number, bytes 8 to 11 become 0x7FFFFFFF, over two thousand
  // million values, far more than the sample could hold.
  huge_count[8] = '\xFF';
  huge_count[9] = '\xFF';
  huge_count[10] = '\xFF';
  huge_count[11] = '\x7F';
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"text", "MusicVolume=57\n"},
      {"cut short", valid.substr(0, valid.size() - 7)},
      {"one bit flipped", flipped},
      {"huge value count", huge_count},
      {"trailing bytes", valid + "junk"},
      {"wrong magic", "XXXX" + valid.substr(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a clean start. A .bad file left from the case before would send the next
    // damaged file to another name, and the check below would compare the wrong bytes.
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".bad");
    dir.write("store.dat", c.bytes);
    uint32_t value = 99;
    // The same store object has served earlier cases, so it must look at the file afresh on each
    // read. This read is also what moves the damaged file aside.
    EXPECT_FALSE(store.read_dword("SOFTWARE\\Co\\Game", "MusicVolume", &value));
    EXPECT_EQ(value, 99u);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(std::filesystem::exists(path + ".bad"));
    EXPECT_EQ(Slurp(path + ".bad"), c.bytes);  // kept as it was, never deleted
    // The store works again from empty.
    EXPECT_TRUE(store.write_dword("SOFTWARE\\Co\\Game", "SfxVolume", 3));
    EXPECT_TRUE(store.read_dword("SOFTWARE\\Co\\Game", "SfxVolume", &value));
    EXPECT_EQ(value, 3u);
  }
  // The valid bytes themselves read fine (the cases above fail for their damage).
  dir.write("store.dat", valid);
  uint32_t value = 0;
  EXPECT_TRUE(store.read_dword("SOFTWARE\\Co\\Game", "MusicVolume", &value));
  EXPECT_EQ(value, 57u);
}

TEST_F(SettingsStoreTest, EveryCutShortFileReadsAsEmpty) {
  const std::string valid = ValidStoreBytes(dir.path());
  // Covers each proper prefix, from no bytes to all but the last; n stops short of the full size
  // because that file is valid.
  for (size_t n = 0; n < valid.size(); ++n) {
    SCOPED_TRACE(n);
    dir.write("store.dat", valid.substr(0, n));
    uint32_t value = 0;
    EXPECT_FALSE(store.read_dword("SOFTWARE\\Co\\Game", "MusicVolume", &value));
    // The read has already moved store.dat away; removing the copy stops numbered ones from piling
    // up.
    std::filesystem::remove(path + ".bad");
  }
}

TEST_F(SettingsStoreTest, AnEarlierAsideFileIsNeverReplaced) {
  dir.write("store.dat", "first damage");
  uint32_t value = 0;
  EXPECT_FALSE(store.read_dword("K", "A", &value));
  dir.write("store.dat", "second damage");
  EXPECT_FALSE(store.read_dword("K", "A", &value));
  EXPECT_EQ(Slurp(path + ".bad"), "first damage");
  EXPECT_EQ(Slurp(path + ".bad.1"), "second damage");
}

TEST_F(SettingsStoreTest, AWriteOverADamagedFileKeepsTheDamagedCopy) {
  dir.write("store.dat", "garbage");
  // A write has to examine the old file before replacing it, or the damaged bytes would be lost
  // without a read ever having seen them.
  ASSERT_TRUE(store.write_dword("K", "A", 1));
  EXPECT_EQ(Slurp(path + ".bad"), "garbage");
}

// ---- atomic replacement -------------------------------------------------------------

TEST_F(SettingsStoreTest, AChangeReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(store.write_dword("K", "A", 1));
  const std::string before = Slurp(path);
  struct stat old_stat {};
  ASSERT_EQ(::stat(path.c_str(), &old_stat), 0);
  // A reader that opened the old file keeps reading the old, complete file.
  std::ifstream old_reader(path, std::ios::binary);
  ASSERT_TRUE(store.write_dword("K", "B", 2));
  // Nothing was taken from the stream before the second write, so these bytes are read after the
  // replacement and not from an earlier buffer.
  const std::string seen(std::istreambuf_iterator<char>(old_reader), {});
  EXPECT_EQ(seen, before);
  struct stat new_stat {};
  ASSERT_EQ(::stat(path.c_str(), &new_stat), 0);
  // old_reader still holds the old file open, so its inode number can't have been reused for the
  // new one.
  EXPECT_NE(old_stat.st_ino, new_stat.st_ino);  // a new file was renamed over it
  // Only the store and its lock file remain.
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"store.dat", "store.dat.lock"}));
  // Readable and writable by the owner only.
  EXPECT_EQ(new_stat.st_mode & 0777, 0600u);
}

TEST_F(SettingsStoreTest, AFailedWriteLeavesTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  ASSERT_TRUE(store.write_dword("K", "A", 1));
  const std::string before = Slurp(path);
  // Without write permission on the folder no file can be created or renamed in it, yet store.dat
  // itself stays writable. A store that wrote in place would therefore succeed here and fail the
  // test.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  // EXPECT, not ASSERT: the test must go on after a failure so that the folder's permissions are
  // restored.
  EXPECT_FALSE(store.write_dword("K", "A", 2));
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(Slurp(path), before);
}

TEST_F(SettingsStoreTest, AWriteThatCannotBeRenamedInPlaceLeavesNothingBehind) {
  // A folder where the store should be: the rename fails after the
  // temporary file was written; the folder stays and the temporary goes.
  std::filesystem::create_directory(path);
  dir.write("store.dat/inside", "kept");
  EXPECT_FALSE(store.write_dword("K", "A", 1));
  EXPECT_EQ(dir.read("store.dat/inside"), "kept");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"store.dat", "store.dat.lock"}));
  uint32_t value = 0;
  EXPECT_FALSE(store.read_dword("K", "A", &value));
  EXPECT_TRUE(std::filesystem::is_directory(path));  // not taken for a damaged store
}

// Each change rewrites the whole file, so two writers starting from the same contents would drop
// one of the new values unless they take turns.
TEST_F(SettingsStoreTest, ConcurrentWritersLoseNoValue) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      // One store per thread, so the writers can coordinate only through what belongs to the path,
      // not through a shared object. Thread 2 at i = 7 writes V27 = 27; together the names run
      // from V0 to V39 without overlap.
      SettingsStore mine(path);
      for (int i = 0; i < 10; ++i)
        mine.write_dword("K", "V" + std::to_string(t * 10 + i), t * 10 + i);
    });
  for (auto& th : threads) th.join();
  for (uint32_t i = 0; i < 40; ++i) {
    // Starts outside 0 to 39, so a read that failed can't pass for the right value; a start of 0
    // would hide a lost V0.
    uint32_t value = 1000;
    EXPECT_TRUE(store.read_dword("K", "V" + std::to_string(i), &value)) << i;
    EXPECT_EQ(value, i);
  }
}

TEST(SettingsFilePath, LivesInTheUsersConfigFolder) {
  test_support::TempDir dir;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the pointer from getenv. Afterwards old serves only
  // to tell a variable that was unset from one that was set but empty.
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  const std::string path = platform::settings_file_path();
  EXPECT_EQ(path, dir.path() + "/kovra-registry.dat");
  // A store built without a path uses this same file.
  EXPECT_EQ(SettingsStore().file_path(), path);
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
