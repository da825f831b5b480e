// The main menu in a headless game application: the login on the first
// showing, the buttons' layout, start and continue, the board after a
// finished scenario, the menu music file and the intro title sound.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/MemoryImage.h"
#include "framework/sound/SoundManager.h"
#include "framework/sound/recording_sounds.h"
#include "game/orlen_vale/main_menu/main_menu_test_support.h"
#include "game/orlen_vale/player_screens/player_screens_test_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/high_scores/HighScoresScreen.h"
#include "halvo/orlen_vale/main_menu/ImageFaderScreen.h"
#include "halvo/orlen_vale/main_menu/MainMenuScreen.h"
#include "halvo/orlen_vale/player_screens/NewOrContinueGameScreen.h"
#include "halvo/orlen_vale/player_screens/NewPlayerScreen.h"
#include "halvo/orlen_vale/player_screens/SelectPlayerScreen.h"
#include "platform/fake_window.h"
#include "platform/fs.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace mobrin = halvo::mobrin;
using main_menu_test::FakeMusic;

// Runs the main menu inside a headless application, frame by frame, and checks the results on the
// screen stack, in the session and in the recorded sound and music requests. A test first prepares
// players, settings and files, then builds the menu, because login, button sizes and music are
// settled while it is made and first shown. From there it presses buttons or calls the menu's
// handlers, and steps the system so that queued screens appear. The system holds the menu by plain
// pointer while the fixture owns it, so the menu has to leave the stack before it is destroyed.
class MainMenuTest : public player_screens_test::PlayerScreensFixture {
 protected:
  MainMenuTest() {
    // The fakes go in before any menu is made, because the menu's constructor already asks for its
    // music and title sound. The fixture keeps plain pointers only to read the recordings.
    music = new FakeMusic;
    app->musicInterface = music;
    sounds = new sound_test::RecordingSounds(&window, false);
    app->soundManager = sounds;
    // The menu puts the player's name in place of %name%, so Ann sees "Bye Ann".
    mobrin::skin().set_text("root/main_menu/@logoff", L"Bye %name%");
    // The order of the children gives the scene indices used below: hall is 0 and cave is 1.
    Write("xml/scenario.xml",
          "<root><orlen_vale><scenario><scenes><hall type=\"hidden_objects\"/>"
          "<cave type=\"hidden_objects\"/></scenes></scenario></orlen_vale></root>");
    for (const char* scene : {"hall", "cave"})
      Write(std::string("xml/levels/") + scene + ".xml",
            std::string("<root><scenes><") + scene + "/></scenes></root>");
  }
  ~MainMenuTest() override {
    // The screens are taken off while the menu still exists. The limit of ten keeps a screen that
    // refuses to go from hanging the teardown.
    if (menu != nullptr && system->contains(menu.get())) {
      for (int i = 0; i < 10 && system->top_screen() != nullptr; ++i) {
        system->pop_screen();
        Step();
      }
    }
    if (system->session() != nullptr) system->session()->remove_game();
    menu.reset();
    mobrin::detail::release_all_sounds_for_tests();
    // The switches are shared by the whole process, so a value left here would change the tests
    // that follow.
    SetConfig("debug/@fast_start", "");
    SetConfig("debug/@start_level", "");
    SetConfig("debug/@design_mode", "");
  }

  // Sets (or with an empty text removes) the application setting and reads
  // the game's cached switches again. The configuration keeps the first of
  // equal keys, so it is written afresh each time.
  void SetConfig(const std::string& key, const std::string& text) {
    // An empty text stays in the map but is skipped below, which is what removes the key. Settings
    // made earlier in the test survive the clear because they are written again from this map.
    settings_[key] = text;
    mobrin::app_config()->clear();
    for (const auto& [name, value] : settings_)
      if (!value.empty()) mobrin::app_config()->set(name, value);
    ov::fast_start_value.load();
    ov::start_level_value.load();
    ov::design_mode_value.load();
  }

  // Reads the catalogue again after pictures were written.
  void Rescan() {
    // A new catalogue is filled completely before the session gets it. Call this before ShowMenu,
    // since buttons take their size from the images when the menu is built.
    resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                    "gui", "sounds");
    resources->scan();
    resources->load_all();
    system->session()->set_game_resources(resources);
  }

  // The menu pushed as the first screen and stepped until it is built.
  ov::MainMenuScreen& ShowMenu() {
    // Assigning destroys an earlier menu, so that one must already be off the stack.
    menu = std::make_unique<ov::MainMenuScreen>(*system);
    system->push_screen(menu.get());
    Step(3);
    // A fatal assertion cannot be used in a function that returns a value, so a failure here is
    // reported and the test goes on.
    EXPECT_NE(menu->start_button(), nullptr) << "the menu was not built";
    return *menu;
  }

  // A player with a file, remembered as the last one to log in.
  void LastPlayer(const std::wstring& name) {
    // Has to run before ShowMenu, as the remembered player is logged in on the menu's first
    // showing.
    AddPlayer(name);
    Users().set_last_logged_user(name);
    Restart();
  }

  // Null while nobody is logged in.
  std::shared_ptr<halvo::mobrin_game::logic::User> User() const { return Session().user(); }
  ov::OrlenValeGame* Game() const {
    // Null both when the session has no game and when its game is of another type.
    return dynamic_cast<ov::OrlenValeGame*>(Session().game().get());
  }
  // A saved game at the player's path.
  void SaveGame() {
    auto game = std::make_shared<ov::OrlenValeGame>();
    game->set_scenario("root/orlen_vale/scenario");
    // A new game starts at scene 0, so a saved index of 1 tells a continued game from a new one.
    game->set_scene_index(1);
    // Needs a logged in player, so call it after ShowMenu. A failure leaves only this helper, not
    // the calling test.
    ASSERT_TRUE(Session().save_game(game, User()));
  }
  // The screen pushed over the menu becomes its own top again.
  void PopTo(const ov::MainMenuScreen& screen) {
    // Gives up quietly on an empty stack or after ten screens, so the caller has to check the top
    // screen where it matters.
    for (int i = 0; i < 10 && system->top_screen() != nullptr && system->top_screen() != &screen;
         ++i) {
      system->pop_screen();
      Step();
    }
  }
  void FinishScenario(float seconds, bool with_frame) {
    ov::ScenarioCompleteParameter parameter;
    parameter.play_time = seconds;
    if (with_frame) {
      parameter.image = std::make_shared<Kovra::MemoryImage>();
      parameter.image->Create(64, 48);
    }
    // The result enters the high scores during the dispatch itself; the board is shown only when
    // the menu next becomes the top screen.
    Session().actions().dispatch(halvo::mobrin_game::logic::BaseAction::make(
        ov::game_action_names::scenario_complete, parameter));
  }
  // The menu comes back on top after a finished scenario: the board, and
  // above it the fading last frame when there is one (which is taken off
  // here). Null when the screens are not as described.
  ov::HighScoresScreen* ShowBoard(bool with_fader) {
    // Called directly because these tests put no game screen above the menu whose removal would
    // trigger it.
    menu->on_become_top();
    Step();
    if (with_fader) {
      if (dynamic_cast<ov::ImageFaderScreen*>(system->top_screen()) == nullptr) return nullptr;
      system->pop_screen();
      Step();
    }
    return dynamic_cast<ov::HighScoresScreen*>(system->top_screen());
  }
  static bool Exists(const std::string& path) { return platform::fs::attributes(path).has_value(); }
  static uint64_t Size(const std::string& path) {
    const auto attributes = platform::fs::attributes(path);
    // A missing file and an empty one both give 0, so callers compare with an exact size.
    return attributes ? attributes->size : 0;
  }
  int Asked(const std::string& part) const {
    int count = 0;
    // Each name containing the part adds one. The list is not cleared, so counts grow over a test
    // and are compared with earlier ones.
    for (const std::string& name : sounds->asked()) count += name.find(part) != std::string::npos;
    return count;
  }

  platform::FakeWindow window{platform::WindowConfig{}};
  FakeMusic* music = nullptr;
  sound_test::RecordingSounds* sounds = nullptr;
  std::unique_ptr<ov::MainMenuScreen> menu;

 private:
  std::map<std::string, std::string> settings_;
};

TEST_F(MainMenuTest, WithoutPlayersTheNewPlayerScreenIsPushed) {
  ShowMenu();
  EXPECT_NE(dynamic_cast<ov::NewPlayerScreen*>(system->top_screen()), nullptr);
  EXPECT_EQ(User(), nullptr);
  EXPECT_FALSE(menu->logoff_button()->button().is_visible());
}

TEST_F(MainMenuTest, WithPlayersButNoLastPlayerTheSelectScreenIsPushed) {
  AddPlayer(L"Ann");
  Restart();
  // An existing player together with an empty last name is what leads to the select screen instead
  // of the new player screen.
  ASSERT_TRUE(Users().last_logged_user().empty());
  ShowMenu();
  EXPECT_NE(dynamic_cast<ov::SelectPlayerScreen*>(system->top_screen()), nullptr);
}

TEST_F(MainMenuTest, TheLastPlayerIsLoggedInAndLoggingOffAsksForAnother) {
  LastPlayer(L"Ann");
  ShowMenu();
  EXPECT_EQ(system->top_screen(), menu.get());
  ASSERT_NE(User(), nullptr);
  EXPECT_EQ(User()->name(), L"Ann");
  halvo::mobrin::StringPushButton& logoff = menu->logoff_button()->button();
  EXPECT_TRUE(logoff.is_visible());
  EXPECT_EQ(logoff.label(), L"Bye Ann");

  // Stands in for a click; the menu has handled it by the end of the next step.
  logoff.set_selected(true);
  Step();
  EXPECT_EQ(User(), nullptr);
  EXPECT_FALSE(logoff.is_visible());
  // Ann's file still exists, so the menu offers a selection and not the new player screen.
  EXPECT_NE(dynamic_cast<ov::SelectPlayerScreen*>(system->top_screen()), nullptr);
}

TEST_F(MainMenuTest, FastStartGoesStraightIntoAGame) {
  // Set before the menu is shown, since the game then begins without any call to on_start.
  SetConfig("debug/@fast_start", "true");
  LastPlayer(L"Ann");
  ShowMenu();
  ASSERT_NE(Game(), nullptr);
  EXPECT_EQ(Game()->scene_index(), 0);
}

TEST_F(MainMenuTest, TheStartLevelIsTheNamedSceneOrElseTheFirst) {
  const struct {
    const char* level;
    int index;
  } cases[] = {{"cave", 1}, {"nowhere", 0}, {"", 0}};
  // "cave" is the second scene and gives 1; an unknown name and an empty setting both fall back to
  // 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    SetConfig("debug/@start_level", c.level);
    ov::OrlenValeGame game;
    game.set_scenario("root/orlen_vale/scenario");
    EXPECT_EQ(ov::MainMenuScreen::start_level(game), c.index);
  }
  // The same fallback again, this time through a real start from the menu.
  SetConfig("debug/@start_level", "nowhere");
  LastPlayer(L"Ann");
  ShowMenu().on_start();
  ASSERT_NE(Game(), nullptr);
  EXPECT_EQ(Game()->scene_index(), 0);
}

TEST_F(MainMenuTest, ImageButtonsTakeTheirNormalImagesSize) {
  WritePng("data/gui/buttons/high_scores_normal.png", 120, 40);
  WritePng("data/gui/buttons/options_normal.png", 90, 30);
  Rescan();
  LastPlayer(L"Ann");
  ShowMenu();
  EXPECT_EQ(menu->high_scores_button()->dimensions(), halvo::math::Dimensions2<int>(120, 40));
  EXPECT_EQ(menu->options_button()->dimensions(), halvo::math::Dimensions2<int>(90, 30));
  EXPECT_EQ(menu->high_scores_button()->current_image()->GetWidth(), 120);
}

TEST_F(MainMenuTest, StartWithoutASavedGameBeginsAtOnce) {
  Write("data/intro_sound/main_menu_music.wav", "wav");
  LastPlayer(L"Ann");
  ShowMenu();
  const std::vector<std::string> before = music->Take();
  menu->on_start();
  // No step is needed: the game is in the session as soon as on_start returns.
  ASSERT_NE(Game(), nullptr);
  EXPECT_EQ(Game()->scene_index(), 0);
  EXPECT_EQ(menu->menu_music().state(), ov::MenuMusic::faded_out);
}

TEST_F(MainMenuTest, StartWithASavedGameAsksNewOrContinue) {
  // The answers are 1 for new, 2 for continue and 3 for cancel. Continue reaches the saved scene
  // 1, new begins at 0.
  const struct {
    const char* name;
    int answer;
    int scene;  // -2: no game
  } cases[] = {{"continue", 2, 1}, {"new", 1, 0}, {"cancel", 3, -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LastPlayer(L"Ann");
    ShowMenu();
    SaveGame();
    menu->on_start();
    Step();
    auto* ask = dynamic_cast<ov::NewOrContinueGameScreen*>(system->top_screen());
    ASSERT_NE(ask, nullptr);
    // Nothing starts while the question is still open.
    EXPECT_EQ(Game(), nullptr);
    halvo::mobrin_game::gui::StringPushButtonProp& button =
        c.answer == 1 ? ask->new_button()
                      : (c.answer == 2 ? ask->continue_button() : ask->cancel_button());
    button.button().set_selected(true);
    Step(3);
    if (c.scene == -2) {
      EXPECT_EQ(Game(), nullptr);
      EXPECT_EQ(system->top_screen(), menu.get());
    } else {
      ASSERT_NE(Game(), nullptr);
      EXPECT_EQ(Game()->scene_index(), c.scene);
    }
    // Each case clears up for the next in this order: screens above the menu, the game, the menu's
    // place on the stack, and only then the menu itself.
    PopTo(*menu);
    Session().remove_game();
    system->pop_screen();
    Step();
    menu.reset();
  }
}

TEST_F(MainMenuTest, ContinueWithAnUnreadableSaveStartsANewGame) {
  LastPlayer(L"Ann");
  ShowMenu();
  // Write takes names relative to the test folder, so the root and the slash after it are cut off:
  // with a root of "/tmp/a", 6 characters, the name starts at position 7.
  Write(ov::OrlenValeGameSession::saved_game_path(User()).substr(env.root().size() + 1),
        "not a saved game");
  // Only the presence of the file counts here, so the question is asked even though the content
  // cannot be loaded.
  ASSERT_TRUE(Session().has_saved_game(User()));
  menu->on_start();
  Step();
  auto* ask = dynamic_cast<ov::NewOrContinueGameScreen*>(system->top_screen());
  ASSERT_NE(ask, nullptr);
  ask->continue_button().button().set_selected(true);
  Step(3);
  ASSERT_NE(Game(), nullptr);
  EXPECT_EQ(Game()->scene_index(), 0);
}

TEST_F(MainMenuTest, StartWithoutAPlayerOpensThePlayerScreen) {
  AddPlayer(L"Ann");
  Restart();
  ShowMenu();
  // Dismisses the select screen without choosing, which leaves the menu on top with nobody logged
  // in.
  PopTo(*menu);
  ASSERT_EQ(User(), nullptr);
  menu->on_start();
  Step();
  EXPECT_EQ(Game(), nullptr);
  EXPECT_NE(dynamic_cast<ov::SelectPlayerScreen*>(system->top_screen()), nullptr);
}

TEST_F(MainMenuTest, AFinishedScenarioShowsTheBoardUnderTheFadingLastFrame) {
  LastPlayer(L"Ann");
  ShowMenu();
  // The table is filled up with times of 100 so that a slow result finds no free row: 50 goes to
  // row 0, while 500 stays outside.
  ov::HighScores& table = Session().high_scores();
  while (table.size() < static_cast<size_t>(table.limit())) table.insert({L"Old", 100.0f});

  // A fast time enters the table.
  FinishScenario(50.0f, true);
  ov::HighScoresScreen* board = ShowBoard(true);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->result_row(), 0);
  EXPECT_EQ(board->out_of_board_result(), nullptr);
  EXPECT_EQ(table.at(0).name, L"Ann");
  PopTo(*menu);

  // A slow one does not: it shows below the table.
  FinishScenario(500.0f, true);
  board = ShowBoard(true);
  ASSERT_NE(board, nullptr);
  // A row of -1 means the result is not in the table; the board then carries it separately.
  EXPECT_EQ(board->result_row(), -1);
  ASSERT_NE(board->out_of_board_result(), nullptr);
  EXPECT_EQ(board->out_of_board_result()->time, 500.0f);
  EXPECT_EQ(board->out_of_board_result()->name, L"Ann");
  PopTo(*menu);

  // Without a picture there is no fader; the board shows once only.
  FinishScenario(60.0f, false);
  ASSERT_NE(ShowBoard(false), nullptr);
  PopTo(*menu);
  // Becoming top again without a newly finished scenario must not bring the board back.
  menu->on_become_top();
  Step();
  EXPECT_EQ(system->top_screen(), menu.get());
}

TEST_F(MainMenuTest, TheFaderLeavesAfterTwoSeconds) {
  LastPlayer(L"Ann");
  ShowMenu();
  FinishScenario(50.0f, true);
  menu->on_become_top();
  Step();
  ov::ImageFaderScreen* fader = dynamic_cast<ov::ImageFaderScreen*>(system->top_screen());
  ASSERT_NE(fader, nullptr);
  const float tick = system->tick_seconds();
  ASSERT_GT(tick, 0.0f);
  // At about 1.8 of the two seconds the fader is still up. The next 0.4 seconds pass the end, and
  // the two extra steps make up for the fractions lost in rounding down.
  Step(static_cast<int>(1.8f / tick));
  EXPECT_TRUE(system->contains(fader));
  Step(static_cast<int>(0.4f / tick) + 2);
  EXPECT_FALSE(system->contains(fader));
  EXPECT_NE(dynamic_cast<ov::HighScoresScreen*>(system->top_screen()), nullptr);
}

TEST_F(MainMenuTest, AScenarioEndedWithoutAPlayerRecordsAnEmptyName) {
  ShowMenu();
  PopTo(*menu);
  ASSERT_EQ(User(), nullptr);
  FinishScenario(42.0f, false);
  ov::HighScores& table = Session().high_scores();
  // Time and empty name are matched together, so another nameless or equally fast record does not
  // count.
  bool found = false;
  for (const ov::HighScores::Record& record : table.records())
    found = found || (record.time == 42.0f && record.name.empty());
  EXPECT_TRUE(found);
}

TEST_F(MainMenuTest, TheIntroTitleSoundPlaysOnceWhenItsTimeIsUp) {
  SetProperty(false, "root/gui/main_menu", "intro_show_title_time", "1");
  LastPlayer(L"Ann");
  ShowMenu();
  EXPECT_EQ(menu->intro_title_time(), 1.0f);
  // This one request is the menu loading the sound while it is built; playing it later adds a
  // second.
  const int loaded = Asked("intro_show_title");
  EXPECT_EQ(loaded, 1);
  // The countdown runs only while the intro does.
  Step(100);
  EXPECT_EQ(Asked("intro_show_title"), loaded);
  menu->on_intro_started();
  // Half a second into a countdown of one, the sound must still be waiting; the next second takes
  // it to about 1.5 and past its moment.
  Step(static_cast<int>(0.5f / system->tick_seconds()));
  EXPECT_EQ(Asked("intro_show_title"), loaded);
  Step(static_cast<int>(1.0f / system->tick_seconds()));
  EXPECT_EQ(Asked("intro_show_title"), loaded + 1);
  Step(static_cast<int>(3.0f / system->tick_seconds()));
  EXPECT_EQ(Asked("intro_show_title"), loaded + 1);
  // The time stays below zero once the sound has played, and three more seconds bring no repeat.
  EXPECT_LT(menu->intro_title_time(), 0.0f);
}

TEST_F(MainMenuTest, AMissingMenuMusicGetsAPlaceholderOnlyInDesignMode) {
  const std::string music_file = env.root() + "/data/intro_sound/main_menu_music.wav";
  const std::string title_file = env.root() + "/data/intro_sound/intro_show_title.wav";
  SetProperty(false, "root/gui/main_menu", "intro_show_title_time", "0");
  {
    // Constructed but never pushed: looking for the files is the constructor's work alone.
    ov::MainMenuScreen plain(*system);
    EXPECT_EQ(plain.menu_music_id(), mobrin::invalid_music_id);
    EXPECT_TRUE(music->loaded.empty());
    EXPECT_FALSE(Exists(music_file));
    EXPECT_FALSE(Exists(title_file));
  }
  // Changed between the two menus because each one reads the switch while it is constructed.
  SetConfig("debug/@design_mode", "true");
  {
    ov::MainMenuScreen designing(*system);
    EXPECT_NE(designing.menu_music_id(), mobrin::invalid_music_id);
    EXPECT_EQ(Size(music_file), 50u);
    EXPECT_EQ(Size(title_file), 50u);
    // Only the music reaches the music interface; the title goes through the sound manager.
    ASSERT_EQ(music->loaded.size(), 1u);
    EXPECT_NE(music->loaded.begin()->second.find("main_menu_music.wav"), std::string::npos);
  }
}

TEST_F(MainMenuTest, AnOggMenuMusicIsPreferredAndStartsWithTheMenu) {
  Write("data/intro_sound/main_menu_music.ogg", "ogg");
  Write("data/intro_sound/main_menu_music.wav", "wav");
  LastPlayer(L"Ann");
  ShowMenu();
  // Both files exist, yet just one is loaded, so the wav is not even tried.
  ASSERT_EQ(music->loaded.size(), 1u);
  EXPECT_NE(music->loaded.begin()->second.find("main_menu_music.ogg"), std::string::npos);
  EXPECT_EQ(menu->menu_music().state(), ov::MenuMusic::playing);
  EXPECT_TRUE(music->IsPlaying(menu->menu_music_id()));
  // The menu's own ticks bring the ended track back a minute later.
  music->playing.clear();
  // 61 seconds is just over the minute that the menu waits before playing the track again.
  Step(static_cast<int>(61.0f / system->tick_seconds()));
  EXPECT_TRUE(music->IsPlaying(menu->menu_music_id()));
}

TEST_F(MainMenuTest, ExitEndsTheStack) {
  LastPlayer(L"Ann");
  ShowMenu();
  menu->exit_button()->set_selected(true);
  Step();
  // The menu is already off the stack here, so the fixture's destructor skips its popping loop.
  EXPECT_FALSE(system->contains(menu.get()));
}

}  // namespace
