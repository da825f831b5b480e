#pragma once
// The saved-game tests' world: a temporary working folder (the game's
// files) and a temporary user data folder holding the product's profiles
// folder, a session over them with one player, a property-manager registry,
// and a log file beside a stand-in program to read what was logged.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "halvo/Log.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "platform/fs.h"
#include "support/TempDir.h"

namespace saves_test {

namespace ov = halvo::orlen_vale;

// Points the per-user data folder (XDG_DATA_HOME) at a test's folder, so
// the players' profiles and saved games go there; restores it when gone.
class UserDataFolder {
 public:
  explicit UserDataFolder(const std::string& folder) {
    const char* old = getenv("XDG_DATA_HOME");
    had_xdg_ = old != nullptr;
    if (had_xdg_) old_xdg_ = old;
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  ~UserDataFolder() {
    if (had_xdg_)
      setenv("XDG_DATA_HOME", old_xdg_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  UserDataFolder(const UserDataFolder&) = delete;
  UserDataFolder& operator=(const UserDataFolder&) = delete;

 private:
  bool had_xdg_ = false;
  std::string old_xdg_;
};

class SavesTest : public testing::Test {
 protected:
  void SetUp() override {
    old_cwd = std::filesystem::current_path();
    user_data = std::make_unique<UserDataFolder>(dir.file("xdg"));
    dir.write("work/language_id.xml", "<root>\n<language lang=\"en\"/>\n</root>\n");
    std::filesystem::current_path(dir.file("work"));
    halvo::mobrin::detail::reset_paths_for_tests();
    ASSERT_TRUE(halvo::mobrin::set_path_postfix("Halvo77/SavesTest/pellbrook"));
    ov::reset_path_caches_for_tests();
    halvo::mobrin::set_property_manager_registry(&registry);
    platform::fs::set_module_path_for_tests(dir.file("prog"));
    dir.write("prog.log.ini", "[!] * [*] *\n");
    halvo::detail::reset_logging_for_tests();
    session = std::make_unique<ov::OrlenValeGameSession>();
    user = session->user_manager().create_user(L"Ann");
  }

  void TearDown() override {
    session.reset();
    halvo::mobrin::set_property_manager_registry(nullptr);
    platform::fs::set_module_path_for_tests("");
    halvo::detail::reset_logging_for_tests();
    halvo::set_log_limit(7, -2147483647);
    std::filesystem::current_path(old_cwd);
    halvo::mobrin::detail::reset_paths_for_tests();
    ov::reset_path_caches_for_tests();
    user_data.reset();
  }

  // What was logged so far.
  std::string log() const {
    halvo::default_log_stream()->flush();
    return dir.read("prog.log");
  }

  std::string save_path() const { return ov::OrlenValeGameSession::saved_game_path(user); }
  bool exists(const std::string& path) const { return std::filesystem::exists(path); }

  // A game with a few marks, a visited scene that is also the current one,
  // and the given play time.
  static std::shared_ptr<ov::OrlenValeGame> MakeGame(float play_time, const char* scene = "hall") {
    auto game = std::make_shared<ov::OrlenValeGame>();
    game->set_play_time(play_time);
    game->global_marks().insert("door_open");
    auto current = std::make_shared<ov::OrlenValeScene>(scene);
    game->visited()[scene] = current;
    game->set_current_scene(current);
    return game;
  }

  test_support::TempDir dir;
  std::filesystem::path old_cwd;
  std::unique_ptr<UserDataFolder> user_data;
  halvo::mobrin::PropertyManagerRegistry registry;
  std::unique_ptr<ov::OrlenValeGameSession> session;
  std::shared_ptr<halvo::mobrin_game::logic::User> user;
};

}  // namespace saves_test
