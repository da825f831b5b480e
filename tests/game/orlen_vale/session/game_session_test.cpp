// The game's session at start: the players of the profiles folder below the
// product folder and the high-score table read (here seeded from the
// language's default list of the working folder).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "halvo/mobrin/Paths.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "support/TempDir.h"

namespace {

namespace m = halvo::mobrin;
using halvo::orlen_vale::OrlenValeGameSession;

// The product folder below a temporary user data folder, and a temporary
// working folder holding the game's files.
class GameSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    old_cwd = std::filesystem::current_path();
    const char* old = getenv("XDG_DATA_HOME");
    had_xdg = old != nullptr;
    if (had_xdg) old_xdg = old;
    setenv("XDG_DATA_HOME", dir.file("xdg").c_str(), 1);
    dir.write("work/language_id.xml", "<root>\n<language lang=\"en\"/>\n</root>\n");
    std::filesystem::current_path(dir.file("work"));
    m::detail::reset_paths_for_tests();
    ASSERT_TRUE(m::set_path_postfix("Halvo77/SessionTest/pellbrook"));
    halvo::orlen_vale::reset_path_caches_for_tests();
  }

  void TearDown() override {
    std::filesystem::current_path(old_cwd);
    m::detail::reset_paths_for_tests();
    halvo::orlen_vale::reset_path_caches_for_tests();
    if (had_xdg)
      setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

  std::string profiles() const { return dir.file("xdg/Halvo77/SessionTest/pellbrook/profiles"); }

  test_support::TempDir dir;
  std::filesystem::path old_cwd;
  bool had_xdg = false;
  std::string old_xdg;
};

TEST_F(GameSessionTest, ANewSessionHasNoPlayersAndTheTableLoaded) {
  dir.write("work/xml_en/default_scores_en.xml",
            "<root><scores><orlen_vale>\n<e name=\"Kate\" time=\"400\"/>\n"
            "<e name=\"Bob\" time=\"90\"/>\n</orlen_vale></scores></root>\n");
  {
    OrlenValeGameSession session;
    EXPECT_TRUE(session.user_manager().user_names().empty());
    ASSERT_EQ(session.high_scores().size(), 2u);
    EXPECT_EQ(session.high_scores().at(0).name, L"Bob");
    EXPECT_EQ(session.high_scores().path(), profiles() + "/orlen_vale.hs");
    EXPECT_TRUE(std::filesystem::exists(profiles() + "/orlen_vale.hs"));
    EXPECT_EQ(session.high_scores().insert({L"Ann", 10}), 0);
    session.user_manager().create_user(L"Ann");
  }
  // A later session finds both where the first left them.
  OrlenValeGameSession session;
  EXPECT_EQ(session.user_manager().user_names().size(), 1u);
  ASSERT_EQ(session.high_scores().size(), 3u);
  EXPECT_EQ(session.high_scores().at(0).name, L"Ann");
}

}  // namespace
