// Application paths: the program's folder, the product folder below the
// user's data folder ($XDG_DATA_HOME), the four log lines, and the mapping of
// resource paths into the language data folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "halvo/Log.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "platform/fs.h"
#include "support/TempDir.h"

namespace {

namespace m = halvo::mobrin;

// The program lives in <tmp>/data/bin/ (a folder named data above the
// program, which the mapping must not take for the data root), the user's
// data folder is <tmp>/xdg. The log file "prog.log" and its configuration
// lie beside the program.
class PathsTest : public ::testing::Test {
 protected:
  // Prepares a program folder, an environment and a path state of the test's own. The paths are
  // reset last, when the program's location and XDG_DATA_HOME are in place, because the folders
  // are fixed at the first initialisation and later changes are ignored.
  void SetUp() override {
    program_folder = dir.file("data/bin/");
    ASSERT_TRUE(halvo::create_directories(program_folder.c_str()));
    platform::fs::set_module_path_for_tests(program_folder + "prog");
    halvo::detail::reset_logging_for_tests();
    halvo::set_log_limit(7, -2147483647);
    // The text is copied before setenv(), which may make the pointer from getenv() invalid.
    // had_xdg tells a variable that was unset from one that was set but empty, so that TearDown()
    // can restore either.
    const char* old = getenv("XDG_DATA_HOME");
    had_xdg = old != nullptr;
    if (had_xdg) old_xdg = old;
    setenv("XDG_DATA_HOME", dir.file("xdg").c_str(), 1);
    m::detail::reset_paths_for_tests();
  }

  // Gives the process back its environment and clears the path and log state for the next test.
  // The temporary folder is a member and still exists here, so the log stream can be flushed into
  // it before logging is reset.
  void TearDown() override {
    m::detail::reset_paths_for_tests();
    if (had_xdg)
      setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    halvo::default_log_stream()->flush();
    halvo::detail::reset_logging_for_tests();
    halvo::set_log_limit(7, -2147483647);
    platform::fs::set_module_path_for_tests("");
  }

  void write_log_config(const std::string& text) { dir.write("data/bin/prog.log.ini", text); }
  std::string log_text() {
    // Lines may still wait in the stream's buffer; without the flush the file could be read too
    // early.
    halvo::default_log_stream()->flush();
    return dir.read("data/bin/prog.log");
  }

  test_support::TempDir dir;
  std::string program_folder;
  bool had_xdg = false;
  std::string old_xdg;
};

TEST_F(PathsTest, WithoutPostfixUserFilesLieBesideTheProgram) {
  // This call comes first because it initialises the paths; until then process_path() is empty.
  EXPECT_EQ(m::user_file_path("cached"), program_folder + "cached");
  EXPECT_EQ(m::process_path(), program_folder);
  EXPECT_EQ(m::user_path(), dir.file("xdg/"));
  EXPECT_EQ(m::product_path(), "");
}

TEST_F(PathsTest, PostfixMakesTheProductFolderOnDisk) {
  ASSERT_TRUE(m::set_path_postfix("Company/Product/Publisher"));
  const std::string product = dir.file("xdg/Company/Product/Publisher/");
  // No init_paths() was called: setting the postfix and asking for the folder is enough.
  EXPECT_EQ(m::product_path(), product);
  const auto folder = platform::fs::attributes(product);
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(folder->is_directory);
  EXPECT_EQ(m::user_file_path("config/config_user.cfg.xml"),
            product + "config/config_user.cfg.xml");
}

TEST_F(PathsTest, PostfixWithTrailingSeparatorGetsNoSecondOne) {
  ASSERT_TRUE(m::set_path_postfix("Company/Product/"));
  EXPECT_EQ(m::product_path(), dir.file("xdg/Company/Product/"));
}

TEST_F(PathsTest, OnlyTheFirstInitialisationFixesTheFolders) {
  EXPECT_EQ(m::user_file_path("x"), program_folder + "x");
  // The postfix is accepted, as its form is good, but it comes too late: the product folder stays
  // empty, user files stay beside the program and nothing is made on disk.
  ASSERT_TRUE(m::set_path_postfix("Late/Product"));
  EXPECT_EQ(m::product_path(), "");
  EXPECT_EQ(m::user_file_path("x"), program_folder + "x");
  EXPECT_FALSE(platform::fs::attributes(dir.file("xdg/Late")).has_value());
}

TEST_F(PathsTest, FoldersAreLoggedOnceInFourLines) {
  // Has to be written before the first log line, which the postfix below may already cause.
  write_log_config("[!] * [*] *\n");
  ASSERT_TRUE(m::set_path_postfix("Company/Product/Publisher"));
  // This call and the next ask for paths already initialised, so they must add no lines; the
  // comparison with the whole log text would show a repeat.
  m::user_file_path("cached");
  m::init_paths();
  const std::string channel = "[MobrinWrapper.PathManager] ";
  EXPECT_EQ(log_text(), channel + "Postfix: Company/Product/Publisher\n" + channel +
                            "Process path: " + program_folder + "\n" + channel +
                            "System's user path: " + dir.file("xdg/") + "\n" + channel +
                            "System's product path: " + dir.file("xdg/Company/Product/Publisher/") +
                            "\n");
}

struct Refusal {
  const char* what;
  // The three setters have one signature, so a single table can drive them all.
  bool (*setter)(std::string_view);
  const char* value;
};

TEST_F(PathsTest, PostfixLanguageAndOverrideFolderArePlainNames) {
  // The rules differ in two ways. A language is one segment, so "en/us" is refused, while a
  // postfix such as "Company/Product" may have several. An empty postfix is refused, while an
  // empty language or override folder is accepted and means none.
  const Refusal refusals[] = {
      {"postfix", m::set_path_postfix, "../Escape"},
      {"postfix", m::set_path_postfix, "Company/../../Escape"},
      {"postfix", m::set_path_postfix, "/etc/Company"},
      {"postfix", m::set_path_postfix, "C:/Company"},
      {"postfix", m::set_path_postfix, "Company//Product"},
      {"postfix", m::set_path_postfix, "Company/./Product"},
      {"postfix", m::set_path_postfix, ""},
      {"language", m::set_skin_language, "en/../../x"},
      {"language", m::set_skin_language, "en/us"},
      {"language", m::set_skin_language, "en\\us"},
      {"language", m::set_skin_language, ".."},
      {"language", m::set_skin_language, "c:"},
      {"language", m::set_skin_language, "e\nn"},
      {"override folder", m::set_data_override_folder, "/abs/mods"},
      {"override folder", m::set_data_override_folder, "\\abs\\mods"},
      {"override folder", m::set_data_override_folder, "../mods"},
      {"override folder", m::set_data_override_folder, "mods/../../up"},
      {"override folder", m::set_data_override_folder, "D:mods"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(std::string(refusal.what) + " \"" + refusal.value + "\"");
    EXPECT_FALSE(refusal.setter(refusal.value));
  }
  // Nothing refused was stored; the paths were never initialised by them.
  EXPECT_EQ(m::path_postfix(), "");
  EXPECT_EQ(m::skin_language(), "");
  EXPECT_EQ(m::data_override_folder(), "");
  // Still empty, which shows that no refused postfix started the initialisation.
  EXPECT_EQ(m::process_path(), "");

  // A refused value leaves the earlier one in place.
  ASSERT_TRUE(m::set_skin_language("ru"));
  EXPECT_FALSE(m::set_skin_language("../ru"));
  EXPECT_EQ(m::skin_language(), "ru");
  // One trailing separator is allowed here and is dropped from the stored value.
  ASSERT_TRUE(m::set_data_override_folder("mods/ru\\"));
  EXPECT_EQ(m::data_override_folder(), "mods/ru");
  EXPECT_FALSE(m::set_data_override_folder("/mods"));
  EXPECT_EQ(m::data_override_folder(), "mods/ru");
  ASSERT_TRUE(m::set_data_override_folder(""));
  EXPECT_EQ(m::data_override_folder(), "");
}

struct Mapping {
  const char* path;  // "<program>" stands for the program's folder
  const char* language;
  const char* override_folder;
  const char* expected;  // null: unchanged
};

// The first whole segment named data, in any case, is the root. Everything up to its end is
// replaced by "data/" and the language, or by the override folder, and the rest is put in lower
// case with its separators kept: "DATA\Sounds\Click" becomes "data/en\sounds\click". Without a
// language the root is plain "data". A path without such a segment comes back as it was, capitals
// included.
TEST_F(PathsTest, LocalizedDataPath) {
  const Mapping mappings[] = {
      {"data/Images/Logo.png", "en", "", "data/en/images/logo.png"},
      {"DATA\\Sounds\\Click", "en", "", "data/en\\sounds\\click"},
      {"Data/Images/Logo.png", "ru", "", "data/ru/images/logo.png"},
      {"./Data/X.PNG", "en", "", "data/en/x.png"},
      {"/opt/Game/Data/Fonts/A.txt", "en", "", "data/en/fonts/a.txt"},
      {"mydata/data/A", "en", "", "data/en/a"},
      {"Data", "en", "", "data/en"},
      {"data/Images/Logo.png", "", "", "data/images/logo.png"},
      {"data/Images/Logo.png", "en", "mods/test", "mods/test/images/logo.png"},
      {"data\\Images\\Logo.png", "en", "mods/test/", "mods/test\\images\\logo.png"},
      // Only a whole segment is the data root.
      {"metadata/Images/Logo.png", "en", "", nullptr},
      {"images/Database.png", "en", "", nullptr},
      {"datas/a.png", "en", "", nullptr},
      {"Images/Logo.png", "en", "", nullptr},
      {"", "en", "", nullptr},
      // Below the program's folder, its own "data" folder does not count.
      {"<program>Data/Images/Logo.png", "en", "", "data/en/images/logo.png"},
      {"<program>Images/Logo.png", "en", "", nullptr},
  };
  // The program's folder must be known before the mapping. Otherwise the data folder above bin
  // would be taken for the root, and "<program>Images/Logo.png" would become
  // "data/en/bin/images/logo.png".
  m::init_paths();
  for (const Mapping& mapping : mappings) {
    std::string path = mapping.path;
    // 9 is the length of "<program>".
    if (path.rfind("<program>", 0) == 0) path = program_folder + path.substr(9);
    SCOPED_TRACE(path + " language \"" + mapping.language + "\" override \"" +
                 mapping.override_folder + "\"");
    // Both settings outlast a call, so each row sets them anew, empty values included.
    ASSERT_TRUE(m::set_skin_language(mapping.language));
    ASSERT_TRUE(m::set_data_override_folder(mapping.override_folder));
    EXPECT_EQ(m::localized_data_path(path), mapping.expected ? mapping.expected : path);
  }
}

TEST_F(PathsTest, ProgramFolderMatchesWhateverTheCaseAndSeparators) {
  m::init_paths();
  ASSERT_TRUE(m::set_skin_language("en"));
  // Mixed on purpose: the loops below turn all separators into backslashes and only the folder
  // part into upper case, so the match has to ignore both differences at once.
  std::string path = program_folder + "DATA\\Images\\Logo.png";
  for (char& c : path)
    if (c == '/') c = '\\';
  // Upper-case the program folder part: still the same folder.
  for (size_t i = 0; i < program_folder.size(); ++i)
    if (path[i] >= 'a' && path[i] <= 'z') path[i] = static_cast<char>(path[i] - 'a' + 'A');
  EXPECT_EQ(m::localized_data_path(path), "data/en\\images\\logo.png");
  // The program's own data folder is not taken for the data root.
  std::string other = program_folder + "Images/Logo.png";
  for (size_t i = 0; i < program_folder.size(); ++i)
    if (other[i] >= 'a' && other[i] <= 'z') other[i] = static_cast<char>(other[i] - 'a' + 'A');
  // Compared with the upper-case path itself: when nothing is mapped, the case is not touched
  // either.
  EXPECT_EQ(m::localized_data_path(other), other);
}

TEST(PlainRelativePath, Cases) {
  // A path is plain when each segment is a real name: not empty, not "." or "..", with no colon
  // and no control character. "..." is an ordinary name, and letters outside ASCII are accepted.
  const struct {
    const char* path;
    // Allows one separator at the end, not two: "a/b/" passes with it, "a/b//" still has an empty
    // segment. A lone "/" fails because there is no name before it.
    bool trailing;
    bool plain;
  } cases[] = {
      {"a", false, true},   {"a/b\\c", false, true}, {"a/b/", false, false},
      {"a/b/", true, true}, {"a/b//", true, false},  {"/", true, false},
      {"", false, false},   {".", false, false},     {"a/./b", false, false},
      {"..", false, false}, {"a/..", false, false},  {"...", false, true},
      {"C:", false, false}, {"a\tb", false, false},  {"Компания", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.trailing ? " (trailing allowed)" : ""));
    EXPECT_EQ(m::is_plain_relative_path(c.path, c.trailing), c.plain);
  }
}

}  // namespace
