// The game screen's keyboard control: every key under every combination of
// the debug switches, the window mode and a loading scene, against what the
// key must dispatch; a key an earlier control took; the events it wants.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/orlen_vale/game_screen/game_screen_test_support.h"
#include "game/orlen_vale/player_screens/player_screens_test_support.h"
#include "game/orlen_vale/scene/pending_resources.h"
#include "game/orlen_vale/session/saves_test_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/game_screen/GameScreenInputHandler.h"
#include "halvo/orlen_vale/game_screen/OrlenValeGameScreen.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "support/FuzzCorpus.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace m = halvo::mobrin;
using halvo::mobrin_game::ActionName;
using halvo::mobrin_game::logic::BaseAction;

// The names the keys may dispatch.
const std::vector<const ActionName*>& WatchedNames() {
  namespace g = ov::game_action_names;
  namespace b = halvo::mobrin_game::action_names;
  static const std::vector<const ActionName*> names = {&g::want_game_menu,
                                                       &g::draw_input_masks,
                                                       &b::load_game,
                                                       &g::reread_layer_positions,
                                                       &g::make_scene_objects_name_html,
                                                       &g::make_psd_from_scene,
                                                       &g::restart_current_scene,
                                                       &b::save_game,
                                                       &g::cheat_start_next_scene};
  return names;
}

// The switches a key is tried under.
struct Conditions {
  bool cheat = false;
  bool design = false;
  bool mailer = false;
  bool windowed = true;
  bool loading = false;
};

std::string Describe(int key, const Conditions& c) {
  return "key " + std::to_string(key) + (c.cheat ? " cheat" : "") + (c.design ? " design" : "") +
         (c.mailer ? " mailer" : "") + (c.windowed ? " windowed" : " full-screen") +
         (c.loading ? " loading" : "");
}

class KeysTest : public player_screens_test::PlayerScreensFixture {
 protected:
  KeysTest() : user_data_(env.root() + "/xdg") {
    app->productName = "Game";
    app->productVersion = "1.000";
    screen = std::make_shared<ov::OrlenValeGameScreen>(*system);
    // The screen's own keyboard control.
    handler = screen->key_control();
    for (const ActionName* name : WatchedNames())
      Session().actions().subscribe(
          *name, [this](const BaseAction& action) { dispatched.push_back(action.name.name()); });
  }
  ~KeysTest() override {
    StopLoading();
    handler.reset();
    screen.reset();
    // The switches go back to their defaults for the program's later tests.
    m::app_config()->clear();
    m::app_config()->load_values();
    m::app_config()->clear();
  }

  static void SetSwitch(m::ConfigValueReadOnly<bool>& value, const char* key, bool on) {
    m::app_config()->write(key, on ? "true" : "false");
    value.load();
  }
  void SetSwitches(const Conditions& c) {
    SetSwitch(ov::cheat_enabled_value, "debug/@cheat_enabled", c.cheat);
    SetSwitch(ov::design_mode_value, "debug/@design_mode", c.design);
    SetSwitch(ov::saved_game_mailer_value, "debug/@saved_game_mailer", c.mailer);
    app->isWindowed = c.windowed;
  }

  // A scene whose resources are still to load, attached: the screen loads
  // it until it is detached (no update ends the load here).
  void StartLoading() {
    auto scene = std::make_shared<ov::OrlenValeScene>("hall");
    scene->add_object(scene_test::pending_resources(50));
    Session().actions().dispatch(
        BaseAction::make(halvo::mobrin_game::action_names::attach_scene,
                         std::shared_ptr<halvo::mobrin_game::logic::BaseScene>(scene)));
  }
  void StopLoading() {
    Session().actions().dispatch(BaseAction(halvo::mobrin_game::action_names::detach_scene));
  }

  // Offers the key press as the screen system does; false when the control
  // wanted it not, or reported it handled.
  void Press(int key, m::Control* taken_by = nullptr) {
    m::Input input;
    m::KeyPressEvent event(input, key, false);
    if (taken_by != nullptr) event.set_handler(taken_by);
    ASSERT_TRUE(handler->accepts_event(event));
    EXPECT_FALSE(handler->handle_event(event)) << "the control never takes a key";
  }

  std::string MailScreenFile() const {
    return platform::fs::user_data_folder() + "save_screen.jpg";
  }
  void WriteStaleScreenFile() const {
    std::filesystem::create_directories(platform::fs::user_data_folder());
    std::ofstream(MailScreenFile(), std::ios::binary) << "stale";
  }
  static std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      files.insert(entry.path().string());
    return files;
  }

  saves_test::UserDataFolder user_data_;
  std::shared_ptr<ov::OrlenValeGameScreen> screen;
  std::shared_ptr<ov::OrlenValeGameScreen::InputHandler> handler;
  std::vector<std::string> dispatched;
};

// Each key: what it dispatches, and what that needs besides not loading.
struct KeyRow {
  int key;
  const char* action;  // null: none; "mail": the debug save mail
  bool needs_cheat;
  bool needs_design;
};

const KeyRow kKeys[] = {
    {27, "want_game_menu", false, false},
    {112, "mail", false, false},
    {'I', "draw_input_masks", true, false},
    {'L', "load_game", true, false},
    {'M', "reread_layer_positions", true, true},
    {'N', "make_scene_objects_name_html", true, false},
    {'P', "make_psd_from_scene", true, false},
    {'R', "restart_current_scene", true, false},
    {'S', "save_game", true, false},
    {122, "cheat_start_next_scene", true, false},
    // Keys without an action: another letter, F2, the lower-case code of
    // "s" (a numeric-pad code), Enter.
    {'A', nullptr, false, false},
    {113, nullptr, false, false},
    {'s', nullptr, false, false},
    {13, nullptr, false, false},
};

TEST_F(KeysTest, EveryKeyUnderEverySwitchWindowModeAndLoading) {
  for (int bits = 0; bits < 32; ++bits) {
    const Conditions c{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0,
                       (bits & 16) != 0};
    SetSwitches(c);
    if (c.loading) StartLoading();
    ASSERT_EQ(screen->is_loading(), c.loading);
    for (const KeyRow& row : kKeys) {
      dispatched.clear();
      // A screenshot left from an earlier mail: the mail step removes it.
      WriteStaleScreenFile();
      Press(row.key);

      bool acts = row.action != nullptr && !c.loading;
      if (row.needs_cheat) acts = acts && c.cheat;
      if (row.needs_design) acts = acts && c.design;
      const bool mail = row.action != nullptr && std::string(row.action) == "mail";
      if (mail) acts = acts && c.mailer && c.windowed;

      std::vector<std::string> expected;
      if (acts && !mail) expected.push_back(row.action);
      EXPECT_EQ(dispatched, expected) << Describe(row.key, c);
      EXPECT_EQ(std::filesystem::exists(MailScreenFile()), !(acts && mail)) << Describe(row.key, c);
    }
    if (c.loading) StopLoading();
    ASSERT_FALSE(screen->is_loading());
  }
}

// The files serve the mail only: after the step (with no mail client here)
// neither is left below the user data folder, and the player's own save is
// not touched.
TEST_F(KeysTest, TheMailKeyLeavesNoFileBelowTheUserDataFolder) {
  SetSwitches({.mailer = true});
  auto game = std::make_shared<ov::OrlenValeGame>();
  game->set_play_time(42.0f);
  Session().set_game(game);
  const std::string folder = platform::fs::user_data_folder();
  ASSERT_FALSE(folder.empty());
  std::filesystem::create_directories(folder);
  const std::set<std::string> before = FilesBelow(folder);
  Press(112);
  EXPECT_FALSE(std::filesystem::exists(folder + "dbg_game.sav"));
  EXPECT_FALSE(std::filesystem::exists(MailScreenFile()));
  EXPECT_EQ(FilesBelow(folder), before);
}

TEST_F(KeysTest, AKeyAnEarlierControlTookDoesNothing) {
  SetSwitches({.cheat = true, .design = true, .mailer = true});
  m::Control edit_box;
  WriteStaleScreenFile();
  for (const KeyRow& row : kKeys) {
    dispatched.clear();
    Press(row.key, &edit_box);
    EXPECT_TRUE(dispatched.empty()) << row.key;
  }
  EXPECT_TRUE(std::filesystem::exists(MailScreenFile())) << "no mail step ran";
}

TEST_F(KeysTest, OnlyKeyPressesAreWanted) {
  m::Input input;
  EXPECT_TRUE(handler->accepts_event(m::KeyPressEvent(input, 27, false)));
  EXPECT_TRUE(handler->accepts_event(m::KeyPressEvent(input, 'S', true)));
  EXPECT_FALSE(handler->accepts_event(m::KeyReleaseEvent(input, 27)));
  EXPECT_FALSE(handler->accepts_event(m::CharEvent(input, 's', false)));
  EXPECT_FALSE(handler->accepts_event(m::SelectPressEvent(input)));

  // A release never acts, even when offered.
  SetSwitches({.cheat = true});
  m::KeyReleaseEvent release(input, 'S');
  EXPECT_FALSE(handler->handle_event(release));
  EXPECT_TRUE(dispatched.empty());
}

// Through the screen system: the pushed game screen's own keyboard control
// sees the key in the control tree.
class PushedScreenKeysTest : public game_screen_test::GameScreenFixture {
 protected:
  ~PushedScreenKeysTest() override {
    m::app_config()->clear();
    m::app_config()->load_values();
    m::app_config()->clear();
  }
};

TEST_F(PushedScreenKeysTest, KeysReachTheScreensControlThroughTheScreenSystem) {
  ASSERT_NE(Screen(), nullptr);
  ASSERT_NE(Screen()->key_control(), nullptr);
  m::app_config()->write("debug/@cheat_enabled", "true");
  ov::cheat_enabled_value.load();
  Record({"save_game", "restart_current_scene", "want_game_menu"});
  Key('S');
  Key('R');
  EXPECT_EQ(recorder->notes, (std::vector<std::string>{"save_game", "restart_current_scene"}));
  Key(27);
  EXPECT_EQ(recorder->count("want_game_menu"), 1);
}

// The key-stream fuzz target's records (see fuzz/fuzz_game_screen_keys.cpp).
namespace seed {
enum Op : char {
  press = 0,
  taken = 1,
  attach = 2,
  detach = 3,
  update = 4,
  switches = 5,
  release = 6,
  escape = 7
};
// The acting keys by index, as the target's even key bytes name them.
std::string Press(int index, Op op = press) { return {op, static_cast<char>(2 * index)}; }
std::string AllActingKeys(Op op = press) {
  std::string bytes;
  for (int i = 0; i < 12; ++i) bytes += Press(i, op);
  return bytes;
}
std::string Switches(int bits) { return {switches, static_cast<char>(bits)}; }
}  // namespace seed

test_support::Seeds KeySeeds() {
  using namespace seed;
  std::string every_switch;
  for (int bits = 0; bits < 16; ++bits) every_switch += Switches(bits) + AllActingKeys();
  return {
      {"escape_loaded_and_loading", std::string{escape} + std::string{attach, 40} +
                                        std::string{escape} + std::string{detach} +
                                        std::string{escape}},
      {"every_key_every_switch", every_switch},
      {"cheats_while_loading", Switches(3) + std::string{attach, 63} + AllActingKeys() +
                                   std::string{update} + AllActingKeys() + std::string{detach} +
                                   AllActingKeys()},
      {"taken_keys", Switches(7) + AllActingKeys(taken)},
      {"attach_over_attach",
       std::string{attach, 20, attach, 0, attach, 5, update, update, escape, detach, detach}},
      {"releases_and_raw_codes",
       Switches(1) + std::string{release, 27, release, 'S', press, 'S' | 1, press, 'm', press,
                                 static_cast<char>(255)}},
      {"mail_windowed_and_full_screen", Switches(4) + Press(1) + Switches(12) + Press(1) +
                                            std::string{attach, 9} + Press(1) +
                                            std::string{detach}},
  };
}

TEST(GameScreenKeysFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_GAME_SCREEN_KEYS_CORPUS, KeySeeds(),
                                                     4096);
}

}  // namespace
