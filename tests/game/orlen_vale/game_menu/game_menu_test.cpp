// The game menu over a game screen with a game attached: each way out of
// the menu and what the game screen then does (continue, options, save and
// exit), the pause it holds, and when a lost focus opens it.
#include "halvo/orlen_vale/game_menu/GameMenuScreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game/orlen_vale/game_screen/game_screen_test_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/options/OptionsScreen.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

namespace m = halvo::mobrin;
namespace ov = halvo::orlen_vale;
using ov::GameMenuScreen;

class GameMenuTest : public game_screen_test::GameScreenFixture {
 protected:
  GameMenuTest() {
    SetPauseOnLostFocus("true");
    const std::string path = "root/gui/game_menu";
    PlaceButton(path + "/continue", 100, 100);
    PlaceButton(path + "/options", 100, 160);
    PlaceButton(path + "/save_and_exit", 100, 220);
    user = Users().create_user(L"Ann");
    Users().save_user(user);
    Session().set_user(user);
    platform::clear_headless_message_boxes();
  }
  ~GameMenuTest() override {
    // Read-only values keep what they loaded: load the defaults again.
    m::app_config()->clear();
    m::app_config()->load_values();
    m::app_config()->clear();
  }

  static void SetPauseOnLostFocus(const char* text) {
    m::app_config()->clear();
    m::app_config()->set("debug/@pause_on_lost_focus", text);
    m::app_config()->load_values();
  }

  GameMenuScreen* Menu() const { return Screen()->game_menu().get(); }
  // Asks for the menu and steps past its fade.
  GameMenuScreen& OpenMenu() {
    Dispatch("want_game_menu");
    Settle();
    EXPECT_NE(Menu(), nullptr);
    EXPECT_EQ(system->top_screen(), Menu());
    return *Menu();
  }
  std::string SavePath() const { return ov::OrlenValeGameSession::saved_game_path(user); }

  std::shared_ptr<halvo::mobrin_game::logic::User> user;
};

TEST_F(GameMenuTest, EveryWayBackToTheGamePairsThePause) {
  struct Case {
    const char* name;
    std::function<void(GameMenuScreen&)> leave;
    int result;
  };
  const Case cases[] = {
      {"Escape", [this](GameMenuScreen&) { Key(static_cast<int>(platform::win::VK_ESCAPE)); }, 0},
      {"Enter", [this](GameMenuScreen&) { Key(static_cast<int>(platform::win::VK_RETURN)); }, 0},
      {"continue", [this](GameMenuScreen& menu) { Press(menu.continue_button()); }, 1},
  };
  ASSERT_NE(Screen(), nullptr);
  const int paused_before = system->pause_count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record({"pause", "resume", "detach_game"});
    OpenMenu();
    // Kept here so that its result can be read once the game screen has
    // acted on it and let it go.
    const std::shared_ptr<GameMenuScreen> menu = Screen()->game_menu();
    EXPECT_EQ(system->pause_count(), paused_before + 1);
    EXPECT_TRUE(system->is_paused());
    c.leave(*menu);
    EXPECT_EQ(menu->result(), c.result);
    Step();
    EXPECT_EQ(system->top_screen(), Screen());
    EXPECT_EQ(Menu(), nullptr);
    EXPECT_EQ(Screen()->options_screen(), nullptr);
    EXPECT_EQ(system->pause_count(), paused_before);
    EXPECT_EQ(recorder->count("pause"), 1);
    EXPECT_EQ(recorder->count("resume"), 1);
    EXPECT_EQ(recorder->count("detach_game"), 0);
    EXPECT_EQ(Session().game(), game);
  }
}

TEST_F(GameMenuTest, LostFocusOpensOneMenuOnlyWhenAsked) {
  SetPauseOnLostFocus("false");
  Dispatch("app_lost_focus");
  Settle();
  EXPECT_EQ(Menu(), nullptr);
  EXPECT_EQ(system->top_screen(), Screen());
  EXPECT_FALSE(system->is_paused());

  SetPauseOnLostFocus("true");
  Dispatch("app_lost_focus");
  Settle();
  GameMenuScreen* first = Menu();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(system->top_screen(), first);
  // A second lost focus while it is open opens nothing more.
  Dispatch("app_lost_focus");
  Settle();
  EXPECT_EQ(Menu(), first);
  EXPECT_EQ(system->top_screen(), first);
  EXPECT_EQ(system->pause_count(), 1);
  Key(static_cast<int>(platform::win::VK_ESCAPE));
  Step();
  EXPECT_EQ(system->top_screen(), Screen());
  EXPECT_EQ(system->pause_count(), 0);
}

TEST_F(GameMenuTest, AskingForTheMenuAlwaysOpensANewOneAndLeavesNoPauseBehind) {
  OpenMenu();
  const std::weak_ptr<GameMenuScreen> first = Screen()->game_menu();
  Dispatch("want_game_menu");
  Settle();
  ASSERT_NE(Menu(), nullptr);
  // The first is let go (and off the stack), the new one is on top.
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(system->top_screen(), Menu());
  Key(static_cast<int>(platform::win::VK_ESCAPE));
  Step(2);
  EXPECT_EQ(system->top_screen(), Screen());
  EXPECT_EQ(system->pause_count(), 0);
}

TEST_F(GameMenuTest, OptionsReturnToTheGame) {
  GameMenuScreen& menu = OpenMenu();
  Press(menu.options_button());
  Step();
  ov::OptionsScreen* options = Screen()->options_screen().get();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(Menu(), nullptr);
  EXPECT_EQ(system->top_screen(), options);
  Settle();
  Key(static_cast<int>(platform::win::VK_ESCAPE));
  Step(2);
  // The game, not the menu, is on top again.
  EXPECT_EQ(system->top_screen(), Screen());
  EXPECT_EQ(Menu(), nullptr);
  EXPECT_EQ(Screen()->options_screen(), nullptr);
  EXPECT_EQ(system->pause_count(), 0);
  EXPECT_EQ(Session().game(), game);
}

TEST_F(GameMenuTest, SaveAndExitWritesTheSaveBeforeTheDetach) {
  ASSERT_FALSE(std::filesystem::exists(SavePath()));
  bool saved_at_detach = false;
  halvo::mobrin_game::logic::PacketActionRegistrator watch(&Actions());
  watch.subscribe(halvo::mobrin_game::action_names::detach_game,
                  [&](const halvo::mobrin_game::logic::BaseAction&) {
                    saved_at_detach = std::filesystem::exists(SavePath());
                  });
  GameMenuScreen& menu = OpenMenu();
  Press(menu.save_and_exit_button());
  Step(3);
  EXPECT_TRUE(saved_at_detach);
  EXPECT_EQ(Session().game(), nullptr);
  EXPECT_EQ(Screen(), nullptr);
  EXPECT_EQ(system->pause_count(), 0);
  EXPECT_TRUE(platform::headless_message_boxes().empty());
  // The save is the game's: it loads again.
  const ov::OrlenValeGameSession::LoadResult loaded = Session().load_game(user);
  EXPECT_NE(loaded.game, nullptr);
}

TEST_F(GameMenuTest, AFailedSaveKeepsTheGameAndTellsThePlayer) {
  // A folder where the save would go: the save cannot be written.
  ASSERT_TRUE(std::filesystem::create_directories(SavePath()));
  Record({"detach_game"});
  GameMenuScreen& menu = OpenMenu();
  Press(menu.save_and_exit_button());
  Step(3);
  EXPECT_EQ(recorder->count("detach_game"), 0);
  EXPECT_EQ(Session().game(), game);
  EXPECT_EQ(system->top_screen(), Screen());
  EXPECT_EQ(Menu(), nullptr);
  EXPECT_EQ(system->pause_count(), 0);
  const auto boxes = platform::headless_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("could not be saved"), std::string::npos);
}

}  // namespace
