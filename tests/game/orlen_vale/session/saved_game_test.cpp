// The player's saved game: written whole or not at all, read back with its
// scenes, damaged files set aside with a reason, the deferred save and load
// of the session's update, and the player's tutorial object.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>

#include "game/orlen_vale/session/saves_test_support.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/tutorial/TutorialProfileObject.h"
#include "support/FuzzCorpus.h"

namespace {

using saves_test::SavesTest;
namespace ov = halvo::orlen_vale;
namespace fs = platform::fs;
namespace logic = halvo::mobrin_game::logic;

std::shared_ptr<ov::OrlenValeGame> as_game(const std::shared_ptr<logic::BaseGame>& game) {
  return std::dynamic_pointer_cast<ov::OrlenValeGame>(game);
}

TEST_F(SavesTest, TwoSavesLeaveOneFileThatLoadsTheLastGame) {
  EXPECT_FALSE(session->has_saved_game(user));
  EXPECT_EQ(save_path(),
            dir.file("xdg/Halvo77/SavesTest/pellbrook/profiles/" + user->folder() + "/game.sav"));
  ASSERT_TRUE(session->save_game(MakeGame(1.5f), user));
  ASSERT_TRUE(session->save_game(MakeGame(7.25f), user));
  EXPECT_TRUE(session->has_saved_game(user));
  EXPECT_FALSE(exists(save_path() + ".tmp"));
  int files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(save_path()).parent_path()))
    files += entry.path().filename().string().rfind("game.sav", 0) == 0;
  EXPECT_EQ(files, 1);

  auto loaded = session->load_game(user);
  ASSERT_TRUE(loaded.game) << loaded.error;
  EXPECT_TRUE(loaded.error.empty());
  auto game = as_game(loaded.game);
  ASSERT_TRUE(game);
  EXPECT_EQ(game->play_time(), 7.25f);
  EXPECT_TRUE(game->has_global_mark("door_open"));
  // The current scene is the visited one, shared again.
  ASSERT_TRUE(game->current_scene());
  EXPECT_EQ(game->current_scene()->name(), "hall");
  EXPECT_EQ(game->visited().at("hall"), game->current_scene());
  EXPECT_TRUE(session->has_saved_game(user));
}

// Each write, flush and rename of the replacement fails in turn: the save
// reports and logs it, and the file is still the old game, whole.
TEST_F(SavesTest, AFailingStepLeavesTheOldGameAndIsReportedAndLogged) {
  ASSERT_TRUE(session->save_game(MakeGame(1.0f), user));
  for (auto step :
       {fs::ReplacingStep::write, fs::ReplacingStep::flush, fs::ReplacingStep::rename}) {
    SCOPED_TRACE(static_cast<int>(step));
    fs::fail_replacing_step_for_tests(step, 1);
    EXPECT_FALSE(session->save_game(MakeGame(2.0f), user));
    fs::fail_replacing_step_for_tests(step, 0);
    EXPECT_NE(log().find("Cannot save the game to " + save_path()), std::string::npos) << log();
    EXPECT_FALSE(exists(save_path() + ".tmp"));
    auto loaded = session->load_game(user);
    ASSERT_TRUE(loaded.game) << loaded.error;
    EXPECT_EQ(as_game(loaded.game)->play_time(), 1.0f);
  }
  // With the hook off, the new game goes in.
  ASSERT_TRUE(session->save_game(MakeGame(2.0f), user));
  EXPECT_EQ(as_game(session->load_game(user).game)->play_time(), 2.0f);
}

TEST_F(SavesTest, NoGameOrNoUserWritesNothing) {
  EXPECT_FALSE(session->save_game(nullptr, user));
  EXPECT_FALSE(session->save_game(MakeGame(1.0f), nullptr));
  EXPECT_FALSE(session->has_saved_game(user));
  // A good save stays when a later call has no game.
  ASSERT_TRUE(session->save_game(MakeGame(3.0f), user));
  const std::string before = dir.read(save_path().substr(dir.path().size() + 1));
  EXPECT_FALSE(session->save_game(nullptr, user));
  EXPECT_EQ(dir.read(save_path().substr(dir.path().size() + 1)), before);
  // No user, nothing to load or delete.
  EXPECT_FALSE(session->load_game(nullptr).game);
  EXPECT_FALSE(session->has_saved_game(nullptr));
  session->delete_saved_game(nullptr);
  EXPECT_TRUE(session->has_saved_game(user));
}

TEST_F(SavesTest, DeletingTheSaveLeavesNone) {
  ASSERT_TRUE(session->save_game(MakeGame(1.0f), user));
  session->delete_saved_game(user);
  EXPECT_FALSE(session->has_saved_game(user));
  auto loaded = session->load_game(user);
  EXPECT_FALSE(loaded.game);
  EXPECT_TRUE(loaded.error.empty());
}

// Both actions in one frame: the update saves the session's game first, then
// reads that file back and attaches what it read.
TEST_F(SavesTest, ASaveAndALoadInOneFrameSaveFirst) {
  session->set_user(user);
  auto game = MakeGame(4.5f);
  session->set_game(game);
  session->actions().dispatch(logic::BaseAction(halvo::mobrin_game::action_names::load_game));
  session->actions().dispatch(logic::BaseAction(halvo::mobrin_game::action_names::save_game));
  EXPECT_FALSE(session->has_saved_game(user));
  session->update(0.0f);
  EXPECT_TRUE(session->has_saved_game(user));
  auto attached = as_game(session->game());
  ASSERT_TRUE(attached);
  EXPECT_NE(attached, game);
  EXPECT_EQ(attached->play_time(), 4.5f);
  // Served once: the next update does neither.
  session->delete_saved_game(user);
  session->update(0.0f);
  EXPECT_FALSE(session->has_saved_game(user));
  EXPECT_EQ(session->game(), attached);
  session->remove_game();
}

// A game that leaves its session inside its own update is kept alive until
// the update has returned (ASan sees a use after free otherwise).
TEST_F(SavesTest, AGameDetachedInItsOwnUpdateLivesThroughIt) {
  struct LeavingGame : ov::OrlenValeGame {
    void on_update(float seconds) override {
      session()->remove_game();
      set_play_time(play_time() + seconds);
    }
  };
  session->set_game(std::make_shared<LeavingGame>());
  session->update(0.5f);
  EXPECT_FALSE(session->game());
}

TEST_F(SavesTest, AStoredTutorialObjectIsKeptAndANewUserGetsOne) {
  // A new player gets one, attached to the session.
  session->set_user(user);
  auto& objects = user->profile_objects();
  ASSERT_EQ(objects.count("tutorial"), 1u);
  auto first = objects.at("tutorial");
  EXPECT_TRUE(std::dynamic_pointer_cast<ov::TutorialProfileObject>(first));
  EXPECT_EQ(first->session(), session.get());
  session->set_user(nullptr);
  session->user_manager().save_user(user);

  // Read from disk, the player keeps the stored one: the object the session
  // attaches is the one read, not a fresh one.
  auto again = session->user_manager().load_user(L"Ann");
  ASSERT_TRUE(again);
  ASSERT_EQ(again->profile_objects().count("tutorial"), 1u);
  auto stored = again->profile_objects().at("tutorial");
  session->set_user(again);
  EXPECT_EQ(again->profile_objects().at("tutorial"), stored);
  EXPECT_EQ(stored->session(), session.get());
  session->set_user(nullptr);
}

// Loading registers each scene's level under the scene's name (a manager
// already there stays) and gives a resources object its table.
TEST_F(SavesTest, LoadingRegistersTheLevelsAndBuildsTheResourcesTables) {
  dir.write("work/xml/levels/hall.xml", "<root/>");
  dir.write("work/xml/levels/cellar.xml", "<root/>");
  auto game = MakeGame(1.0f);
  auto cellar = std::make_shared<ov::OrlenValeScene>("cellar");
  cellar->add_object(std::make_shared<ov::SceneResourcesObject>());
  game->visited()["cellar"] = cellar;
  ASSERT_TRUE(session->save_game(game, user));

  auto kept = registry.add_manager("hall", "xml/levels/hall.xml");
  auto loaded = as_game(session->load_game(user).game);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(registry.find_manager("hall"), kept);
  auto manager = registry.find_manager("cellar");
  ASSERT_TRUE(manager);
  const auto& resources = loaded->visited().at("cellar")->scene_resources();
  ASSERT_TRUE(resources);
  EXPECT_TRUE(resources->loader());
}

// ---- damaged saves ------------------------------------------------------------------

struct Damage {
  const char* name;
  // From the bytes of a good save to the damaged file.
  std::string (*damage)(const std::string& good);
  // A part of the reason.
  const char* cause;
};

std::string cut_at(const std::string& good, size_t at) { return good.substr(0, at); }

class DamagedSaves : public SavesTest, public testing::WithParamInterface<Damage> {};

// The file is set aside byte for byte, the reason names the file and the
// cause, has_saved_game is false, and the next save does not touch it.
TEST_P(DamagedSaves, GiveNoGameAReasonAndAreSetAside) {
  dir.write("work/xml/scenario.xml",
            "<root><orlen_vale><scenario><scenes><hall/><cellar/></scenes></scenario>"
            "</orlen_vale></root>");
  auto game = MakeGame(2.0f);
  game->set_scenario_key("root/orlen_vale/scenario");
  game->set_scene_index(1);
  ASSERT_TRUE(session->save_game(game, user));
  const std::string good = test_support::ReadFileBytes(save_path());
  ASSERT_TRUE(session->load_game(user).game);
  const std::string damaged = GetParam().damage(good);
  {
    const fs::Handle h =
        fs::open(save_path(), fs::access_write, fs::share_none, fs::Disposition::create_or_replace);
    ASSERT_NE(h, fs::invalid_handle);
    ASSERT_EQ(fs::write(h, damaged.data(), damaged.size()), static_cast<int64_t>(damaged.size()));
    fs::close(h);
  }

  auto loaded = session->load_game(user);
  EXPECT_FALSE(loaded.game);
  EXPECT_NE(loaded.error.find(save_path()), std::string::npos) << loaded.error;
  EXPECT_NE(loaded.error.find(GetParam().cause), std::string::npos) << loaded.error;
  EXPECT_NE(log().find(save_path() + ".bad"), std::string::npos) << log();
  EXPECT_FALSE(session->has_saved_game(user));
  EXPECT_EQ(test_support::ReadFileBytes(save_path() + ".bad"), damaged);

  // A new game saves beside it; a second damaged file takes the next name.
  ASSERT_TRUE(session->save_game(MakeGame(9.0f), user));
  EXPECT_EQ(test_support::ReadFileBytes(save_path() + ".bad"), damaged);
  dir.write(save_path().substr(dir.path().size() + 1), "junk");
  EXPECT_FALSE(session->load_game(user).game);
  EXPECT_EQ(test_support::ReadFileBytes(save_path() + ".bad"), damaged);
  EXPECT_EQ(test_support::ReadFileBytes(save_path() + ".bad2"), "junk");
}

// Where each record of a good save ends, found by the bytes of its parts:
// header 21, the game's reference and name, the scene's reference, its
// block, the game's block.
std::string replace_once(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string int32_bytes(int32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedSaves,
    testing::Values(
        Damage{"empty", [](const std::string&) { return std::string(); }, "no stream header"},
        Damage{"cut in the header", [](const std::string& g) { return cut_at(g, 10); },
               "no stream header"},
        Damage{"bad header",
               [](const std::string& g) {
                 return replace_once(g, "halvo::io::Stream", "halvo::io::Streem");
               },
               "no stream header"},
        Damage{"cut in the game's name", [](const std::string& g) { return cut_at(g, 40); }, ""},
        Damage{"cut in the game's body",
               [](const std::string& g) { return cut_at(g, g.find("door_open") + 3); }, ""},
        Damage{"cut in the visited scene",
               [](const std::string& g) { return cut_at(g, g.find("OrlenValeScene") + 40); }, ""},
        Damage{"cut in the scene's block",
               [](const std::string& g) { return cut_at(g, g.rfind("long") + 2); }, ""},
        Damage{"cut before the game's block",
               [](const std::string& g) { return cut_at(g, g.size() - 6); }, ""},
        Damage{"cut by one byte", [](const std::string& g) { return cut_at(g, g.size() - 1); }, ""},
        Damage{"unknown class",
               [](const std::string& g) {
                 return replace_once(g, "OrlenValeScene", "OrlenValeSceme");
               },
               ""},
        Damage{"scene index out of range",
               [](const std::string& g) {
                 return replace_once(g, int32_bytes(1) + int32_bytes(1) + int32_bytes(4) + "hall",
                                     int32_bytes(2) + int32_bytes(1) + int32_bytes(4) + "hall");
               },
               "Saved scene index out of range"},
        Damage{"scene name leaving the folder",
               [](const std::string& g) {
                 return replace_once(g, int32_bytes(4) + "hall", int32_bytes(4) + "../x");
               },
               "refused"}),
    [](const testing::TestParamInfo<Damage>& info) {
      std::string name;
      for (const char* c = info.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
      return name;
    });

}  // namespace
