// Closing the game's window: the application saves the attached game for
// the logged-in player first and always lets the close proceed; the screen
// system's game screen is the game's own; the debug save mail switch reads
// as the other read-only switches do.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "halvo/mobrin/Config.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/game_screen/OrlenValeGameScreen.h"
#include "platform/fs.h"
// After the screens it uses.
#include "../player_screens/player_screens_test_support.h"

namespace {

namespace m = halvo::mobrin;
namespace ov = halvo::orlen_vale;
using player_screens_test::PlayerScreensFixture;

// The application's own screen system, the one a close request consults.
class ScreensCloseTest : public PlayerScreensFixture {
 protected:
  ScreensCloseTest() {
    app->init_screen_system();
    session = dynamic_cast<ov::OrlenValeGameSession*>(app->screen_system()->session().get());
    user = session->user_manager().create_user(L"Ann");
    session->user_manager().save_user(user);
    session->set_user(user);
    saved = ov::OrlenValeGameSession::saved_game_path(user);
  }
  ~ScreensCloseTest() override {
    if (session->game() != nullptr) session->remove_game();
  }
  static bool Exists(const std::string& path) { return platform::fs::attributes(path).has_value(); }
  static bool IsFolder(const std::string& path) {
    const auto found = platform::fs::attributes(path);
    return found.has_value() && found->is_directory;
  }

  ov::OrlenValeGameSession* session = nullptr;
  std::shared_ptr<halvo::mobrin_game::logic::User> user;
  std::string saved;
};

TEST_F(ScreensCloseTest, FromTheMenuNothingIsWritten) {
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(app->on_close_request());
  EXPECT_FALSE(Exists(saved));
  // No player either: still nothing, still closing.
  session->set_user(nullptr);
  session->set_game(std::make_shared<ov::OrlenValeGame>());
  EXPECT_TRUE(app->on_close_request());
  EXPECT_FALSE(Exists(saved));
}

TEST_F(ScreensCloseTest, InPlayTheGameIsSavedForThePlayerBeforeTheClose) {
  auto game = std::make_shared<ov::OrlenValeGame>();
  session->set_game(game);
  // The attach made the game's own screen.
  EXPECT_NE(dynamic_cast<ov::OrlenValeGameScreen*>(app->screen_system()->game_screen().get()),
            nullptr);
  EXPECT_TRUE(app->on_close_request());
  ASSERT_TRUE(Exists(saved));
  const ov::OrlenValeGameSession::LoadResult loaded = session->load_game(user);
  EXPECT_NE(loaded.game, nullptr) << loaded.error;
  EXPECT_TRUE(loaded.error.empty());
  EXPECT_FALSE(Exists(saved + ".tmp"));
}

TEST_F(ScreensCloseTest, AFailedSaveStillCloses) {
  // A folder where the file would go: the save cannot put its file there.
  ASSERT_TRUE(platform::fs::create_directory(saved));
  session->set_game(std::make_shared<ov::OrlenValeGame>());
  EXPECT_TRUE(app->on_close_request());
  EXPECT_TRUE(IsFolder(saved));
}

// The application configuration, emptied around each case.
class SavedGameMailerValueTest : public ::testing::Test {
 protected:
  SavedGameMailerValueTest() { m::app_config()->clear(); }
  ~SavedGameMailerValueTest() override {
    m::app_config()->clear();
    m::app_config()->load_values();
    m::app_config()->clear();
  }
  static std::string Stored() {
    const m::ConfigAttribute* attribute = m::app_config()->find("debug/@saved_game_mailer");
    return attribute != nullptr ? attribute->text() : "<absent>";
  }
};

TEST_F(SavedGameMailerValueTest, MissingIsAddedAsFalseAndOnlyTrueTextsEnable) {
  EXPECT_TRUE(ov::saved_game_mailer_value.load());
  EXPECT_FALSE(ov::saved_game_mailer_value.value());
  EXPECT_EQ(Stored(), "false");

  struct Case {
    const char* text;
    bool value;
    const char* stored;
  };
  // "yes" does not convert: the default is written over it (an existing
  // attribute takes a digit), and logged.
  for (const Case& c : {Case{"1", true, "1"}, Case{"true", true, "true"}, Case{"0", false, "0"},
                        Case{"false", false, "false"}, Case{"yes", false, "0"}}) {
    SCOPED_TRACE(c.text);
    m::app_config()->clear();
    m::app_config()->set("debug/@saved_game_mailer", c.text);
    ov::saved_game_mailer_value.load();
    EXPECT_EQ(ov::saved_game_mailer_value.value(), c.value);
    EXPECT_EQ(Stored(), c.stored);
  }
}

}  // namespace
