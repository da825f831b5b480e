/*
 * Checks how the per-user folder functions of platform::fs pick a path, create what is missing and
 * refuse what they will not use. The fixture gives each case an empty home in a temporary folder,
 * with the XDG variables it lists unset. A case then changes the environment or the disk, calls a
 * function and compares the returned path, the mode bits or the last error. The environment
 * belongs to the whole process, so the fixture puts it back after each case.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/fs.h"
#include "platform/system.h"
#include "support/TempDir.h"

namespace {

namespace fs = platform::fs;

// Points HOME and the XDG variables into a temporary folder for one test and
// puts the old values back afterwards.
class FoldersTest : public testing::Test {
 protected:
  static constexpr const char* kVars[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                          "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};

  void SetUp() override {
    for (size_t i = 0; i < std::size(kVars); ++i) {
      const char* v = std::getenv(kVars[i]);
      // Copied, because getenv's pointer may not outlive a change to the variable; nullopt keeps
      // "unset" apart from "set but empty".
      saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
      ::unsetenv(kVars[i]);
    }
    home_ = dir_.file("home");
    std::filesystem::create_directory(home_);
    ::setenv("HOME", home_.c_str(), 1);
    // A non-zero error seen later then comes from the case's own calls.
    platform::set_last_error(0);
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kVars); ++i) {
      if (saved_[i])
        ::setenv(kVars[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kVars[i]);
    }
  }

  // Permission bits with setuid, setgid and sticky, of the entry itself: lstat does not follow a
  // link. A missing path gives 0, which fails a comparison with 0700.
  static mode_t mode_of(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }

  test_support::TempDir dir_;
  std::string home_;
  // Same index as kVars.
  std::optional<std::string> saved_[std::size(kVars)];
};

TEST_F(FoldersTest, FallBackToTheHomeFolderAndAreCreatedPrivate) {
  EXPECT_EQ(fs::user_data_folder(), home_ + "/.local/share/");
  EXPECT_TRUE(std::filesystem::is_directory(home_ + "/.local/share"));
  // The parent made on the way must be private too, not only the last folder.
  EXPECT_EQ(mode_of(home_ + "/.local"), 0700u);
  EXPECT_EQ(mode_of(home_ + "/.local/share"), 0700u);

  EXPECT_EQ(fs::user_config_folder(), home_ + "/.config/");
  EXPECT_EQ(mode_of(home_ + "/.config"), 0700u);

  // Without a runtime folder, the data folder stands in.
  EXPECT_EQ(fs::runtime_folder(), home_ + "/.local/share/");
}

TEST_F(FoldersTest, FollowTheXdgVariables) {
  ::setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir_.file("conf") + "/").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", dir_.file("run").c_str(), 1);
  // One value was set without a final slash and one with it; both come back with exactly one.
  EXPECT_EQ(fs::user_data_folder(), dir_.file("data") + "/");
  EXPECT_EQ(fs::user_config_folder(), dir_.file("conf") + "/");
  EXPECT_EQ(fs::runtime_folder(), dir_.file("run") + "/");
  EXPECT_EQ(mode_of(dir_.file("data")), 0700u);
  EXPECT_EQ(mode_of(dir_.file("run")), 0700u);

  // An existing folder is used as it is.
  std::filesystem::create_directory(dir_.file("open"));
  ::chmod(dir_.file("open").c_str(), 0755);
  ::setenv("XDG_DATA_HOME", dir_.file("open").c_str(), 1);
  EXPECT_EQ(fs::user_data_folder(), dir_.file("open") + "/");
  EXPECT_EQ(mode_of(dir_.file("open")), 0755u);
}

TEST_F(FoldersTest, RelativeXdgValuesAreIgnored) {
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
  EXPECT_EQ(fs::user_data_folder(), home_ + "/.local/share/");
  EXPECT_EQ(fs::private_temp_folder(), home_ + "/.cache/orlen_vale/tmp/");
}

TEST_F(FoldersTest, FolderThatCannotBeMadeGivesEmpty) {
  dir_.write("file", "not a folder");
  ::setenv("XDG_CONFIG_HOME", (dir_.file("file") + "/conf").c_str(), 1);
  EXPECT_EQ(fs::user_config_folder(), "");
  // The parent in the path is a plain file, hence ENOTDIR rather than ENOENT.
  EXPECT_EQ(platform::last_error(), ENOTDIR);
}

TEST_F(FoldersTest, PrivateTempFolderIsMadeAndTightened) {
  const std::string expected = home_ + "/.cache/orlen_vale/tmp";
  EXPECT_EQ(fs::private_temp_folder(), expected + "/");
  EXPECT_EQ(mode_of(expected), 0700u);
  struct stat st;
  ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::getuid());

  // Opened up by someone: closed again.
  ::chmod(expected.c_str(), 0777);
  // Unlike the data folder, which keeps an existing 0755, this one is set back to 0700 on the next
  // call.
  EXPECT_EQ(fs::private_temp_folder(), expected + "/");
  EXPECT_EQ(mode_of(expected), 0700u);

  ::setenv("XDG_CACHE_HOME", dir_.file("cache").c_str(), 1);
  EXPECT_EQ(fs::private_temp_folder(), dir_.file("cache") + "/orlen_vale/tmp/");
}

TEST_F(FoldersTest, PrivateTempFolderRefusesLinkedLocations) {
  ::setenv("XDG_CACHE_HOME", dir_.file("cache").c_str(), 1);
  std::filesystem::create_directories(dir_.file("cache/orlen_vale"));
  std::filesystem::create_directories(dir_.file("elsewhere"));
  ASSERT_EQ(::symlink(dir_.file("elsewhere").c_str(), dir_.file("cache/orlen_vale/tmp").c_str()),
            0);
  // The link leads to a real folder, so only a look at the link itself can refuse it.
  EXPECT_EQ(fs::private_temp_folder(), "");
  EXPECT_NE(platform::last_error(), 0);

  // The application folder as a link is refused too.
  std::filesystem::remove_all(dir_.file("cache/orlen_vale"));
  // With tmp present behind the link, the full path resolves to a real folder; the refusal has to
  // come from the component above it.
  std::filesystem::create_directories(dir_.file("elsewhere/tmp"));
  ASSERT_EQ(::symlink(dir_.file("elsewhere").c_str(), dir_.file("cache/orlen_vale").c_str()), 0);
  // The refusal above left an error behind, which would satisfy the check below by itself.
  platform::set_last_error(0);
  EXPECT_EQ(fs::private_temp_folder(), "");
  EXPECT_NE(platform::last_error(), 0);

  // A plain file where the folder should be.
  std::filesystem::remove(dir_.file("cache/orlen_vale"));
  // The remove took away only the link, not its target, so a real folder can take its place.
  std::filesystem::create_directories(dir_.file("cache/orlen_vale"));
  dir_.write("cache/orlen_vale/tmp", "");
  EXPECT_EQ(fs::private_temp_folder(), "");
}

}  // namespace
