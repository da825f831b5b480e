// halvo::PathBuffer, split_path, the text conversions, directory creation and
// removal, and the folder search of open_file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "halvo/File.h"
#include "halvo/Path.h"
#include "core/log_test_support.h"
#include "platform/fs.h"

namespace {

namespace fs = std::filesystem;
// The open modes (declared here: the C library has a trunc of its own).
constexpr int in = halvo::open_mode::in, out = halvo::open_mode::out,
              trunc = halvo::open_mode::trunc;

// Asks the platform layer directly, so a check on the disk does not lean on halvo::file_exists,
// which is itself under test here.
bool exists(const std::string& path) { return platform::fs::attributes(path).has_value(); }
// A missing path yields no attributes, so the test of a comes first and a missing path counts as
// no directory.
bool is_dir(const std::string& path) {
  const auto a = platform::fs::attributes(path);
  return a && a->is_directory;
}

// ---- PathBuffer --------------------------------------------------------------------------------

TEST(PathBuffer, AssignAppendEraseAndFind) {
  halvo::PathBuffer p;
  EXPECT_TRUE(p.empty());
  EXPECT_STREQ(p.c_str(), "");
  // Takes 14 characters: the separators sit at 2 and 8, and "orlen" fills 9 to 13. With "\\save"
  // and two characters of ".dat" the length becomes 14 + 5 + 2 = 21.
  EXPECT_TRUE(p.assign("C:\\games\\orlen"));
  EXPECT_TRUE(p.append("\\save"));
  EXPECT_TRUE(p.append(".dat", 2));
  EXPECT_STREQ(p.c_str(), "C:\\games\\orlen\\save.d");
  EXPECT_EQ(p.length(), 21u);
  EXPECT_EQ(p.find_last_of("\\/"), 14);
  // The second argument is the last index looked at, itself included: from 13 the search goes back
  // to 8, and from 8 it finds 8 at once.
  EXPECT_EQ(p.find_last_of("\\/", 13), 8);
  EXPECT_EQ(p.find_last_of("\\/", 8), 8);
  EXPECT_EQ(p.find_last_of("#"), -1);
  halvo::PathBuffer copy(p);
  // Without a count, erase cuts everything from the index on, here the separator at 14 and
  // "save.d" after it.
  copy.erase(14);
  EXPECT_STREQ(copy.c_str(), "C:\\games\\orlen");
  copy.erase(0, 3);
  EXPECT_STREQ(copy.c_str(), "games\\orlen");
  copy.erase(5, 100);  // clipped at the end
  EXPECT_STREQ(copy.c_str(), "games");
  copy.erase(9, 1);  // past the end: nothing
  EXPECT_STREQ(copy.c_str(), "games");
  EXPECT_TRUE(copy.append(p));
  EXPECT_STREQ(copy.c_str(), "gamesC:\\games\\orlen\\save.d");
  copy.clear();
  // An empty buffer has no last index to start from, so the search must report -1 and not read the
  // cleared characters.
  EXPECT_EQ(copy.find_last_of("g"), -1);
  // Null counts as an empty string: the call succeeds and drops the old contents.
  EXPECT_TRUE(p.assign(nullptr));
  EXPECT_TRUE(p.empty());
}

TEST(PathBuffer, NeverPassesTheLimit) {
  // max_length counts characters without the terminator, so this string of 259 fits exactly.
  const std::string full(halvo::PathBuffer::max_length, 'x');
  halvo::PathBuffer p;
  EXPECT_TRUE(p.assign(full.c_str()));
  EXPECT_EQ(p.length(), 259u);
  EXPECT_EQ(std::string(p.c_str()), full);
  // One more character is refused and changes nothing.
  EXPECT_FALSE(p.append("y"));
  EXPECT_FALSE(p.append('y'));
  // Appending the buffer to itself goes through the same length check and must leave all 259
  // characters as they were.
  EXPECT_FALSE(p.append(p));
  EXPECT_EQ(std::string(p.c_str()), full);

  EXPECT_TRUE(p.assign("short"));
  const std::string huge(100000, 'z');
  EXPECT_FALSE(p.assign(huge.c_str()));
  // The form with an explicit length has the same limit; 260 is one too many, and "short" has to
  // survive the refusal.
  EXPECT_FALSE(p.assign(huge.data(), 260));
  EXPECT_STREQ(p.c_str(), "short");
  EXPECT_FALSE(p.append(full.c_str()));
  // "short" uses 5 of the 259 characters. 5 + 255 = 260 is refused whole, not cut to fit, while 5
  // + 254 = 259 just fits.
  EXPECT_FALSE(p.append(full.data(), 255));
  EXPECT_TRUE(p.append(full.data(), 254));
  EXPECT_EQ(p.length(), 259u);
}

class ModulePath : public ::testing::Test {
 protected:
  // The module path is set for the whole process, so a value left behind would reach tests that
  // run later.
  void TearDown() override { platform::fs::set_module_path_for_tests(""); }
};

TEST_F(ModulePath, ModulePathAndBaseName) {
  platform::fs::set_module_path_for_tests("/opt/game.v2/bin/OrlenVale.exe");
  halvo::PathBuffer p;
  // The return value is the new length: 12 for "/opt/game.v2", 4 for "/bin" and 14 for
  // "/OrlenVale.exe" make 30.
  EXPECT_EQ(p.set_module_path(), 30u);
  EXPECT_STREQ(p.c_str(), "/opt/game.v2/bin/OrlenVale.exe");
  EXPECT_EQ(p.set_module_base_name(), 9u);
  EXPECT_STREQ(p.c_str(), "OrlenVale");
  // A dot only in a folder name is no extension.
  platform::fs::set_module_path_for_tests("/opt/game.v2/orlen");
  // The buffer still holds "OrlenVale" from before, so getting "orlen" shows that the call reads
  // the module path afresh and does not trim what the buffer has.
  EXPECT_EQ(p.set_module_base_name(), 5u);
  EXPECT_STREQ(p.c_str(), "orlen");
}

TEST_F(ModulePath, TooLongModulePathGivesAnEmptyBuffer) {
  // 1 + 300 + 5 = 306 characters, above the limit of 259.
  platform::fs::set_module_path_for_tests("/" + std::string(300, 'm') + "/prog");
  halvo::PathBuffer p;
  p.assign("old");
  // Unlike a refused assign, which keeps the old text, a failure here empties the buffer. A caller
  // that ignores the 0 cannot go on with a stale path.
  EXPECT_EQ(p.set_module_path(), 0u);
  EXPECT_TRUE(p.empty());
  EXPECT_EQ(p.set_module_base_name(), 0u);
}

TEST(PathBuffer, ShortPathIsTheWidePathInTheAnsiCodePage) {
  halvo::PathBuffer p;
  // Three ASCII characters and four Cyrillic letters, one byte each in code page 1251, give 7. The
  // count would be 11 in UTF-8.
  EXPECT_EQ(p.set_short_path(L"C:\\\x0418\x0433\x0440\x0430"), 7u);
  EXPECT_STREQ(p.c_str(), "C:\\\xc8\xe3\xf0\xe0");
  EXPECT_EQ(p.set_special_folder(0x05), 0u);  // folders the program never asks for
}

// ---- split_path --------------------------------------------------------------------------------

struct SplitCase {
  // An empty optional means that the part is absent, an empty string that it is present without
  // characters. "bare" has no directory, but "/root.txt" has an empty one in front of its slash.
  const char* path;
  std::optional<std::string> directory, name, extension;
};

class SplitPath : public ::testing::TestWithParam<SplitCase> {};

// Tells an absent part (null begin) from an empty one; comparing str() alone could not hold the
// two apart.
std::optional<std::string> part(const halvo::StringRange& r) {
  if (r.begin == nullptr) return std::nullopt;
  return r.str();
}

TEST_P(SplitPath, GivesDirectoryNameAndExtension) {
  const SplitCase& c = GetParam();
  const halvo::SplitPath parts = halvo::split_path(halvo::StringRange(c.path));
  EXPECT_EQ(part(parts.directory), c.directory) << c.path;
  EXPECT_EQ(part(parts.name), c.name) << c.path;
  EXPECT_EQ(part(parts.extension), c.extension) << c.path;
}

// The last separator of either kind ends the directory and belongs to no part. The last dot after
// it starts the extension and stays with it: "a\\b/c.d.e" gives "a\\b", "c.d" and ".e". The dot in
// "images.old/logo" lies before the separator, so it starts no extension.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitPath,
    ::testing::Values(SplitCase{"C:\\games\\orlen.log", "C:\\games", "orlen", ".log"},
                      SplitCase{"images.old/logo", "images.old", "logo", std::nullopt},
                      SplitCase{"a\\b/c.d.e", "a\\b", "c.d", ".e"},
                      SplitCase{"bare", std::nullopt, "bare", std::nullopt},
                      SplitCase{"name.", std::nullopt, "name", "."},
                      SplitCase{".hidden", std::nullopt, "", ".hidden"},
                      SplitCase{"folder/", "folder", "", std::nullopt},
                      SplitCase{"/root.txt", "", "root", ".txt"}));

TEST(SplitPathRange, NullStringGivesEmptyParts) {
  // The cast picks the constructor from a C string, so this runs the null handling of StringRange
  // as well as that of split_path.
  const halvo::SplitPath parts =
      halvo::split_path(halvo::StringRange(static_cast<const char*>(nullptr)));
  EXPECT_EQ(parts.directory.begin, nullptr);
  EXPECT_EQ(parts.name.begin, nullptr);
  EXPECT_EQ(parts.extension.begin, nullptr);
  const char text[] = "dir/file.txt and more";
  // Twelve characters end right after "dir/file.txt". The extension must stop at the end of the
  // range, although the text goes on without a terminator there.
  const halvo::SplitPath sub = halvo::split_path(halvo::StringRange(text, 12));
  EXPECT_EQ(sub.extension.str(), ".txt");
}

// ---- text conversions --------------------------------------------------------------------------

TEST(TextConversion, NarrowAndWideInTheAnsiCodePage) {
  std::string narrow;
  const wchar_t hello[] = L"\x041f\x0440\x0438\x0432\x0435\x0442!";
  // The result counts the characters written without a terminator: six letters and the exclamation
  // mark.
  EXPECT_EQ(halvo::to_narrow(hello, narrow), 7);
  EXPECT_EQ(narrow, "\xcf\xf0\xe8\xe2\xe5\xf2!");
  // The output string still holds seven characters; the conversion has to replace them, not add to
  // them.
  EXPECT_EQ(halvo::to_narrow(hello, 3, narrow, 1251), 3);
  EXPECT_EQ(narrow, "\xcf\xf0\xe8");
  std::wstring wide;
  EXPECT_EQ(halvo::to_wide("\xcf\xf0\xe8", 3, wide), 3);
  EXPECT_EQ(wide, L"\x041f\x0440\x0438");
  EXPECT_EQ(halvo::to_wide(std::string_view("\xcf\xf0\xe8")), L"\x041f\x0440\x0438");
  EXPECT_EQ(halvo::to_narrow(std::wstring_view(L"\x4e2d"
                                               L"x")),
            "?x");  // no such character
}

TEST(TextConversion, CodePages) {
  std::string out;
  // The result counts bytes, not letters: U+0418 becomes the two bytes D0 98 in UTF-8.
  EXPECT_EQ(halvo::to_narrow(L"\x0418", out, halvo::code_page_utf8), 2);
  EXPECT_EQ(out, "\xd0\x98");
  // An unsupported code page and a null source both give -1, which keeps a failure apart from the
  // valid result 0 of an empty text below.
  EXPECT_EQ(halvo::to_narrow(L"x", out, 437), -1);
  EXPECT_EQ(halvo::to_narrow(nullptr, out), -1);
  std::wstring wide;
  EXPECT_EQ(halvo::to_wide(nullptr, 3, wide), -1);
  EXPECT_EQ(halvo::to_wide("", 0, wide), 0);
}

// ---- create_directories, remove_tree, files ----------------------------------------------------

class FileSystem : public ::testing::Test {
 protected:
  // Works on its own copy, so the caller's path stays usable with the native slashes.
  std::string backslashed(std::string path) const {
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  test_support::TempDir dir;
};

TEST_F(FileSystem, CreateDirectoriesUnderADriveWithBackslashes) {
  // The drive letter and the backslashes must map to the real folder, so the checks below look for
  // the result under the native path of the temporary folder.
  const std::string path = "C:" + backslashed(dir.path()) + "\\one\\two\\file.txt";
  EXPECT_TRUE(halvo::create_directories(path.c_str()));
  EXPECT_TRUE(is_dir(dir.file("one/two")));
  EXPECT_FALSE(exists(dir.file("one/two/file.txt")));    // the last component is a file name
  EXPECT_TRUE(halvo::create_directories(path.c_str()));  // existing folders are fine
}

TEST_F(FileSystem, CreateDirectoriesKeepsTheRoot) {
  // Run from another folder: a rooted path must not become a relative one.
  const std::string before = platform::fs::current_directory();
  fs::create_directories(dir.file("cwd"));
  // The assertion stands before anything depends on the new folder. If the change fails, the test
  // ends with the old current folder still in place.
  ASSERT_TRUE(platform::fs::set_current_directory(dir.file("cwd")));
  const bool made = halvo::create_directories((dir.path() + "/x//y/f").c_str());
  // Where the folders would land if the leading slash got lost. dir.path() starts with that slash,
  // so plain joining gives <cwd>/tmp/... for a root such as /tmp/... .
  const std::string relative_copy = dir.file("cwd") + dir.path();
  // Goes back before the checks, so that a failed one cannot leave the process in a folder that is
  // about to be deleted.
  platform::fs::set_current_directory(before);
  EXPECT_TRUE(made);
  EXPECT_TRUE(is_dir(dir.file("x/y")));
  EXPECT_FALSE(exists(relative_copy));
}

TEST_F(FileSystem, CreateDirectoriesSkipsDotComponents) {
  // Components are made from left to right: q is created before ".." leads back to p, and r is
  // then made beside it. The "." adds nothing, and f is taken as the file name.
  EXPECT_TRUE(halvo::create_directories((dir.path() + "/p/./q/../r/f").c_str()));
  EXPECT_TRUE(is_dir(dir.file("p/q")));
  EXPECT_TRUE(is_dir(dir.file("p/r")));
}

TEST_F(FileSystem, CreateDirectoriesWithoutSeparatorDoesNothing) {
  // With no folder to make, the call reports success, so a caller may pass a bare file name, or
  // even null, without a check of its own.
  EXPECT_TRUE(halvo::create_directories("just_a_name.txt"));
  EXPECT_TRUE(halvo::create_directories("C:name.txt"));
  EXPECT_TRUE(halvo::create_directories(""));
  EXPECT_TRUE(halvo::create_directories(nullptr));
  EXPECT_TRUE(halvo::create_directories("\\\\server\\file"));  // a server name alone
}

TEST_F(FileSystem, CreateDirectoriesRefusesTooLongPaths) {
  // The long component comes after "a", so the absence of "a" proves that the length is checked
  // before the first folder is made, not on the way.
  const std::string path = dir.path() + "/a/" + std::string(300, 'b') + "/f";
  EXPECT_FALSE(halvo::create_directories(path.c_str()));
  EXPECT_FALSE(exists(dir.file("a")));
}

TEST_F(FileSystem, CreateDirectoriesFailsUnderAFile) {
  dir.write("plain", "x");
  // "plain" exists but is a file; an existing name on the way counts as done only if it is a
  // folder.
  EXPECT_FALSE(halvo::create_directories((dir.path() + "/plain/sub/f").c_str()));
}

TEST_F(FileSystem, RemoveTreeRemovesReadOnlyFilesAndSubfolders) {
  dir.write("tree/a.txt", "a");
  dir.write("tree/sub/deeper/b.txt", "b");
  dir.write("tree/sub/ro.txt", "r");
  // A read-only file is the case where a plain delete may be refused, so the removal has to deal
  // with the attribute first.
  ASSERT_TRUE(platform::fs::set_read_only(dir.file("tree/sub/ro.txt"), true));
  // Also covers backslashes and a separator at the end, both of which must still name the folder
  // itself.
  EXPECT_TRUE(halvo::remove_tree((backslashed(dir.file("tree")) + "\\").c_str()));
  EXPECT_FALSE(exists(dir.file("tree")));
}

TEST_F(FileSystem, RemoveTreeDoesNotFollowLinksOutOfTheTree) {
  dir.write("outside/keep.txt", "k");
  dir.write("tree/a.txt", "a");
  // One link to a folder and one to a file, since a walk may treat them differently. Both links
  // must go with the tree while their target keeps its contents.
  fs::create_directory_symlink(dir.file("outside"), dir.file("tree/link"));
  fs::create_symlink(dir.file("outside/keep.txt"), dir.file("tree/file_link"));
  EXPECT_TRUE(halvo::remove_tree(dir.file("tree").c_str()));
  EXPECT_FALSE(exists(dir.file("tree")));
  EXPECT_EQ(dir.read("outside/keep.txt"), "k");
}

TEST_F(FileSystem, RemoveTreeOfNothingFails) {
  EXPECT_FALSE(halvo::remove_tree(""));
  EXPECT_FALSE(halvo::remove_tree(nullptr));
  EXPECT_FALSE(halvo::remove_tree(dir.file("missing").c_str()));
  // The path is too long for a PathBuffer. It must be refused as a whole; the check below makes
  // sure that the parent folder was not removed in its place.
  EXPECT_FALSE(halvo::remove_tree((dir.path() + "/" + std::string(300, 'q')).c_str()));
  EXPECT_TRUE(exists(dir.path()));
}

TEST_F(FileSystem, FileExistsForFilesAndFolders) {
  dir.write("f.txt", "x");
  EXPECT_TRUE(halvo::file_exists(dir.file("f.txt").c_str()));
  EXPECT_TRUE(halvo::file_exists(dir.path().c_str()));
  EXPECT_FALSE(halvo::file_exists(dir.file("g.txt").c_str()));
  EXPECT_FALSE(halvo::file_exists(nullptr));
  EXPECT_TRUE(halvo::delete_file(dir.file("f.txt").c_str()));
  // Deleting a file that is already gone is reported as a failure, not as success.
  EXPECT_FALSE(halvo::delete_file(dir.file("f.txt").c_str()));
  EXPECT_FALSE(halvo::file_exists(dir.file("f.txt").c_str()));
}

TEST_F(FileSystem, RenameFileMakesTheFoldersOfTheNewName) {
  dir.write("save.tmp", "game");
  EXPECT_TRUE(
      halvo::rename_file(dir.file("save.tmp").c_str(), dir.file("players/anna/save.dat").c_str()));
  EXPECT_EQ(dir.read("players/anna/save.dat"), "game");
  EXPECT_FALSE(exists(dir.file("save.tmp")));
}

TEST_F(FileSystem, RenameFileOntoAnExistingFileFailsAndKeepsBoth) {
  dir.write("a", "first");
  dir.write("b", "second");
  // POSIX rename would silently replace the target, so the refusal has to come from
  // halvo::rename_file, and neither file may change.
  EXPECT_FALSE(halvo::rename_file(dir.file("a").c_str(), dir.file("b").c_str()));
  EXPECT_EQ(dir.read("a"), "first");
  EXPECT_EQ(dir.read("b"), "second");
}

// ---- the file search ---------------------------------------------------------------------------

// The "executable" lives in <tmp>/bin, the application data in <tmp>/data,
// the temporary folder under <tmp>/cache, the home in <tmp>/home.
class OpenFile : public log_test::ProcessLogTest {
 protected:
  void SetUp() override {
    // The base fixture goes first; the folders, variables and executable path set below build on
    // its temporary directory.
    ProcessLogTest::SetUp();
    fs::create_directories(dir.file("bin"));
    fs::create_directories(dir.file("cwd"));
    set_env("XDG_DATA_HOME", dir.file("data"));
    set_env("XDG_CACHE_HOME", dir.file("cache"));
    set_env("HOME", dir.file("home"));
    use_executable(dir.file("bin/prog"));
    cwd_ = platform::fs::current_directory();
  }
  void TearDown() override {
    // The locks are released and the old current folder restored before the base class tears down,
    // so that neither an open handle nor the process still uses the temporary folder.
    for (auto handle : locks_) platform::fs::close(handle);
    platform::fs::set_current_directory(cwd_);
    ProcessLogTest::TearDown();
    for (const auto& [name, value] : saved_env_) {
      // A variable that did not exist before is removed again; setting it to an empty string would
      // not restore that state.
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    platform::fs::set_module_path_for_tests("");
  }

  void set_env(const std::string& name, const std::string& value) {
    // Keeps the value from before the first change. block_folder_variable sets a variable a second
    // time, and without this check the test's own value would be restored at the end.
    if (!saved_env_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_env_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
  }
  void use_executable(const std::string& path) {
    platform::fs::set_module_path_for_tests(path);
    // The log's name follows the executable (bin/prog gives bin/prog.log), so logging is reset
    // after the path has changed.
    halvo::detail::reset_logging_for_tests();
    halvo::set_log_limit(7, -2147483647);
  }
  // Another writer that holds the file without sharing writing.
  void lock(const std::string& path) {
    // Creates the file if it is missing, so a test can occupy names that do not exist yet. Sharing
    // reading lets the test look at the contents while the lock holds.
    const auto handle =
        platform::fs::open(path, platform::fs::access_write, platform::fs::share_read,
                           platform::fs::Disposition::open_or_create);
    // Inside a helper, a failed assertion leaves only the helper; the test itself runs on.
    ASSERT_NE(handle, platform::fs::invalid_handle) << path;
    locks_.push_back(handle);
  }
  void block_folder_variable(const char* variable) {
    // A folder cannot be made below a regular file, so every attempt to create <tmp>/blocker/x
    // fails and the search must move on.
    dir.write("blocker", "a file where a folder should be");
    set_env(variable, dir.file("blocker/x"));
  }
  std::string temp_folder() const { return dir.file("cache/orlen_vale/tmp"); }

  // Opens, writes the text (unique in each test) and closes; returns the
  // name of the file that holds it.
  std::string write_through_search(const char* name, const std::string& text,
                                   int mode = out | trunc) {
    halvo::File file;
    if (!halvo::open_file(file, name, mode)) return "<failed>";
    file.write(text.data(), static_cast<int>(text.size()));
    // Closing first makes sure that the text is on the disk before the folders are searched for
    // it.
    file.close();
    std::string found;
    for (auto it = fs::recursive_directory_iterator(dir.path());
         it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_regular_file()) continue;
      const std::string path = it->path().string();
      // dir.read takes names relative to the temporary folder, so its path and the slash after it
      // are cut off. If several files hold the text, all are joined with " and ", and the
      // comparison in the test fails instead of accepting the first.
      if (dir.read(path.substr(dir.path().size() + 1)) == text)
        found += (found.empty() ? "" : " and ") + path;
    }
    return found;
  }
  std::string backslashed_tmp() const {
    std::string path = dir.path();
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }

  // An empty optional marks a variable that was not set before the test.
  std::map<std::string, std::optional<std::string>> saved_env_;
  std::vector<platform::fs::Handle> locks_;
  std::string cwd_;
};

TEST_F(OpenFile, BareLogNameEndsInTheExecutableFolderAndKeepsThePrevious) {
  dir.write("bin/game.log", "old");
  halvo::File file;
  ASSERT_TRUE(halvo::open_file(file, "game.log", out | trunc));
  file.write("new", 3);
  file.close();
  EXPECT_EQ(dir.read("bin/game.log"), "new");
  EXPECT_EQ(dir.read("bin/game.prev.log"), "old");
  // The next run replaces the previous ".prev".
  ASSERT_TRUE(halvo::open_file(file, "game.log", out | trunc));
  // Nothing is written this time, yet the open alone has moved "new" to the ".prev" name and left
  // an empty log.
  file.close();
  EXPECT_EQ(dir.read("bin/game.prev.log"), "new");
  EXPECT_EQ(dir.read("bin/game.log"), "");
}

TEST_F(OpenFile, BareConfigurationIsReadOnlyFromTheExecutableFolder) {
  // Decoys in each of the other folders that a search for writing may reach; reading must find
  // none of them.
  dir.write("cwd/game.ini", "cwd");
  dir.write("data/game/game.ini", "data");
  dir.write("cache/orlen_vale/tmp/game.ini", "temp");
  ASSERT_TRUE(platform::fs::set_current_directory(dir.file("cwd")));
  halvo::File file;
  EXPECT_FALSE(halvo::open_file(file, "game.ini", in));
  EXPECT_FALSE(file.is_open());

  dir.write("bin/game.ini", "exe");
  ASSERT_TRUE(halvo::open_file(file, "game.ini", in));
  // Eight zeroed bytes with a read of at most seven leave a terminator for the string comparison.
  char text[8] = {};
  EXPECT_EQ(file.read(text, 7), 3);
  EXPECT_STREQ(text, "exe");
  EXPECT_FALSE(exists(dir.file("bin/game.prev.ini")));  // reading keeps no ".prev"
}

TEST_F(OpenFile, NameWithADirectoryIsReadOnlyFromThatDirectory) {
  // A decoy: if a missing conf/x.ini led the search to the executable folder, the first open would
  // succeed.
  dir.write("bin/x.ini", "exe");
  halvo::File file;
  EXPECT_FALSE(halvo::open_file(file, dir.file("conf/x.ini").c_str(), in));
  dir.write("conf/x.ini", "conf");
  ASSERT_TRUE(halvo::open_file(file, (backslashed_tmp() + "\\conf\\x.ini").c_str(), in));
  char text[8] = {};
  EXPECT_EQ(file.read(text, 7), 4);
  EXPECT_STREQ(text, "conf");
}

TEST_F(OpenFile, UnwritableDirectoryFallsBackToTheExecutableFolder) {
  // The folder is not created for the file; the name alone, out.log, is carried over to the next
  // place.
  EXPECT_EQ(write_through_search(dir.file("missing/out.log").c_str(), "x"),
            dir.file("bin/out.log"));
}

TEST_F(OpenFile, MissingExecutableFolderFallsBackToApplicationData) {
  use_executable(dir.file("gone/prog"));
  EXPECT_EQ(write_through_search("game.log", "x"), dir.file("data/game/game.log"));
  EXPECT_FALSE(exists(dir.file("gone")));
}

TEST_F(OpenFile, ThenTheTemporaryFolderThenTheCurrentFolder) {
  use_executable(dir.file("gone/prog"));
  block_folder_variable("XDG_DATA_HOME");
  // XDG_CACHE_HOME still works, so the temporary folder takes the file.
  EXPECT_EQ(write_through_search("game.log", "x"), temp_folder() + "/game.log");

  block_folder_variable("XDG_CACHE_HOME");
  ASSERT_TRUE(platform::fs::set_current_directory(dir.file("cwd")));
  // The file with "x" is still in the cache folder, so this step needs another text to be found
  // alone.
  EXPECT_EQ(write_through_search("game.log", "y"), dir.file("cwd/game.log"));
}

TEST_F(OpenFile, TemporaryFolderIsPrivate) {
  halvo::PathBuffer temp;
  ASSERT_NE(temp.set_temp_folder(), 0u);
  EXPECT_EQ(std::string(temp.c_str()), temp_folder() + "/");
  // Reading the permissions needs the folder to exist, so set_temp_folder must have created it and
  // not just composed its name.
  const auto perms = fs::status(temp_folder()).permissions();
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  halvo::PathBuffer data;
  EXPECT_EQ(data.set_special_folder(halvo::special_folder::app_data), dir.file("data/").size());
}

TEST_F(OpenFile, FileLockedByAnotherWriterIsReplacedByANumberedName) {
  dir.write("bin/game.log", "theirs");
  lock(dir.file("bin/game.log"));
  EXPECT_EQ(write_through_search("game.log", "ours"), dir.file("bin/game_1.log"));
  EXPECT_EQ(dir.read("bin/game.log"), "theirs");
  // A file in use by someone else must not be moved to the ".prev" name either.
  EXPECT_FALSE(exists(dir.file("bin/game.prev.log")));
  EXPECT_EQ(dir.read("bin/game_1.log"), "ours");
}

TEST_F(OpenFile, EveryRetryIsLogged) {
  // The log of this executable is bin/prog.log, configured by bin/prog.log.ini.
  dir.write("bin/prog.log.ini", "[!] *\n[*] *\n");
  lock(dir.file("bin/game.log"));
  lock(dir.file("bin/game_1.log"));
  EXPECT_EQ(write_through_search("game.log", "ours"), dir.file("bin/game_2.log"));
  // The message may still be buffered, so it is flushed before the log is read back.
  halvo::default_log_stream()->flush();
  const std::string log = dir.read("bin/prog.log");
  EXPECT_NE(log.find("[] can't create unique file, trying again\n"), std::string::npos) << log;
  // Two names are refused, game.log and game_1.log, but a single message is expected.
  EXPECT_EQ(log.find("trying again"), log.rfind("trying again")) << log;  // once
}

TEST_F(OpenFile, NumbersAreWrittenInBase36) {
  lock(dir.file("bin/game.log"));
  for (const char* n : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "a"})
    lock(dir.file(std::string("bin/game_") + n + ".log"));
  // Ten numbers are taken, 1 to 9 and a for 10, so the next is 11, written b.
  EXPECT_EQ(write_through_search("game.log", "x"), dir.file("bin/game_b.log"));
}

TEST_F(OpenFile, AtMost101NumberedNamesPerFolder) {
  const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Puts each lower digit in first and the higher ones before it: 100 = 2 * 36 + 28 gives "2s",
  // and 101 gives "2t". Zero would give an empty string, so the loop below starts at 1.
  auto number = [&](int i) {
    std::string s;
    for (; i > 0; i /= 36) s.insert(s.begin(), digits[i % 36]);
    return s;
  };
  lock(dir.file("bin/game.log"));
  for (int i = 1; i <= 100; ++i) lock(dir.file("bin/game_" + number(i) + ".log"));
  EXPECT_EQ(write_through_search("game.log", "x"), dir.file("bin/game_2t.log"));  // the 101st
  lock(dir.file("bin/game_2t.log"));
  // With game_2t.log taken too, all 101 numbers are used up. The search goes on in the next
  // folder, where it starts again with the plain name.
  EXPECT_EQ(write_through_search("game.log", "y"), dir.file("data/game/game.log"));
  EXPECT_FALSE(exists(dir.file("bin/game_2u.log")));
}

TEST_F(OpenFile, TooLongNamesFailCleanly) {
  const std::string base(300, 'n');
  halvo::File file;
  // 300 + 4 characters exceed the path limit even before a folder is added, so no place in the
  // search can hold the name.
  EXPECT_FALSE(halvo::open_file(file, (base + ".log").c_str(), out | trunc));
  EXPECT_FALSE(halvo::open_file(file, (base + ".log").c_str(), in));
  // Nothing was made anywhere (the data folder exists, empty).
  for (auto it = fs::recursive_directory_iterator(dir.path());
       it != fs::recursive_directory_iterator(); ++it)
    EXPECT_TRUE(it->is_directory()) << it->path();
  EXPECT_TRUE(fs::is_empty(dir.file("bin")));
}

TEST_F(OpenFile, AlreadyOpenFileFails) {
  dir.write("bin/a.ini", "a");
  halvo::File file;
  ASSERT_TRUE(halvo::open_file(file, "a.ini", in));
  // An open File must be closed before it is used again, even for the same name.
  EXPECT_FALSE(halvo::open_file(file, "a.ini", in));
}

}  // namespace
