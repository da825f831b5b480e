// The generated sample game played headless from start to end, as the
// new-game screen and the game screen drive it: a new game on the scenario's
// first scene attached to the session, the scene's resources loaded between
// updates as the game screen's loader loads them, its stored lists run, the
// game saved on entry and loadable, each scene completed into the next, and
// the last one ending the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "framework/sound/SoundManager.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/scenario/NextScenePreparer.h"
#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "platform/fake_window.h"
#include "platform/fs.h"
#include "platform/sound_device.h"

namespace {

namespace ov = halvo::orlen_vale;
using halvo::mobrin_game::logic::BaseAction;

const char* const kPackages[] = {"xml", "xml_en", "data", "data_en", "data_logo"};

// The game's fixed update step.
constexpr float kDt = 0.01f;
// More updates than any stage of the play needs.
constexpr int kPatience = 5000;

int Generate(const std::string& folder) {
  const std::string command = std::string("'") + CONTENT_PYTHON + "' '" + CONTENT_GENERATOR +
                              "' --out '" + folder + "' --pak '" + CONTENT_PAK_TOOL +
                              "' --a3d-tool '" + CONTENT_A3D_TOOL + "'";
  return std::system(command.c_str());
}

class SampleContentPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_manual_output(true);
    const std::string folder = env.root() + "/game";
    ASSERT_EQ(Generate(folder), 0);
    platform::fs::set_current_directory(folder);
    halvo::mobrin::detail::reset_paths_for_tests();
    ASSERT_TRUE(halvo::mobrin::set_path_postfix("Halvo77/ContentPlay/quillfern"));
    ov::reset_path_caches_for_tests();
    for (const char* package : kPackages)
      ASSERT_TRUE(pak.AddPakFile(std::string("packages/") + package + ".pak")) << package;
    app = std::make_unique<Kovra::KovraAppBase>();
    sounds = new Kovra::DSoundManager(&window, false);
    sounds->SetCacheFolder(env.root() + "/cached");
    app->soundManager = sounds;
    // The levels stay as packed: nothing the play changes is written back.
    registry.disable_saving();
    halvo::mobrin::set_property_manager_registry(&registry);
    registry.add_manager(ov::common_scene_name(),
                         ov::OrlenValeGameScenario::level_file(ov::common_scene_name()));
    session = std::make_unique<ov::OrlenValeGameSession>();
    user = session->user_manager().create_user(L"Wren");
    session->set_user(user);
    session->actions().subscribe(
        ov::game_action_names::scenario_complete, [this](const BaseAction& action) {
          const auto* payload = action.find_parameter<ov::ScenarioCompleteParameter>();
          completed_with = payload ? payload->play_time : -1.0f;
        });
  }

  void TearDown() override {
    session.reset();
    halvo::mobrin::set_property_manager_registry(nullptr);
    halvo::mobrin::detail::release_all_sounds_for_tests();
    app.reset();
    ov::reset_path_caches_for_tests();
    halvo::mobrin::detail::reset_paths_for_tests();
  }

  // One update of the session, then one resource of the current scene
  // loaded, as the game screen's loader does between updates (it leaves a
  // table a preparer is loading to the preparer).
  void Step() {
    session->update(kDt);
    ++steps;
    if (!game) return;
    const auto& scene = game->current_scene();
    if (!scene || !scene->scene_resources()) return;
    ov::SceneResourcesObject* table = scene->scene_resources().get();
    ov::NextScenePreparer::LoadingClaim claim(table);
    if (claim && table->loaded_count() < table->resource_count()) table->load_next();
  }

  // Steps until the condition holds; false when it never did.
  template <class Condition>
  bool StepUntil(Condition condition) {
    for (int i = 0; i < kPatience; ++i) {
      if (condition()) return true;
      Step();
    }
    return condition();
  }

  bool OnLoadedScene(const std::string& name) const {
    const auto& scene = game->current_scene();
    return scene && scene->name() == name && scene->resources_loaded();
  }

  std::shared_ptr<ov::RenderableSceneObject> Door(const ov::OrlenValeScene& scene) const {
    for (size_t i = 0; i < scene.object_count(); ++i)
      if (auto object = std::dynamic_pointer_cast<ov::RenderableSceneObject>(scene.object_at(i)))
        if (object->name() == "door" && object->sub_scene().empty()) return object;
    return nullptr;
  }

  std::string SavePath() const { return ov::OrlenValeGameSession::saved_game_path(user); }

  app_test::AppEnvironment env;
  platform::FakeWindow window{platform::WindowConfig{}};
  PakInterface pak;
  pak_test::Published published{&pak};
  std::unique_ptr<Kovra::KovraAppBase> app;
  Kovra::DSoundManager* sounds = nullptr;
  halvo::mobrin::PropertyManagerRegistry registry;
  std::unique_ptr<ov::OrlenValeGameSession> session;
  std::shared_ptr<halvo::mobrin_game::logic::User> user;
  std::shared_ptr<ov::OrlenValeGame> game;
  std::optional<float> completed_with;
  int steps = 0;
};

TEST_F(SampleContentPlay, ANewGamePlaysEveryScenarioSceneToTheEnd) {
  // What the new-game screen does.
  game = std::make_shared<ov::OrlenValeGame>();
  game->set_scenario("root/orlen_vale/scenario");
  ASSERT_NE(game->scenario(), nullptr);
  ASSERT_EQ(game->scenario()->scene_count(), 2);
  ASSERT_TRUE(game->start_scene(0));
  session->set_game(game);

  // The hall: loaded, its first-entry and every-entry lists run, saved.
  ASSERT_TRUE(StepUntil([&] {
    return OnLoadedScene("hall") && game->has_global_mark("hall_started") &&
           game->has_global_mark("hall_visited");
  })) << steps
      << " updates";
  EXPECT_FALSE(game->has_global_mark("cellar_started"));
  ASSERT_TRUE(std::filesystem::exists(SavePath()));
  {
    const ov::OrlenValeGameSession::LoadResult loaded = session->load_game(user);
    ASSERT_EQ(loaded.error, "");
    const auto saved = std::dynamic_pointer_cast<ov::OrlenValeGame>(loaded.game);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->scenario_key(), "root/orlen_vale/scenario");
    EXPECT_EQ(saved->scene_index(), 0);
    ASSERT_NE(saved->current_scene(), nullptr);
    EXPECT_EQ(saved->current_scene()->name(), "hall");
  }
  // A few seconds in the hall: its sound group plays through the mixer.
  for (int i = 0; i < 300; ++i) Step();
  ASSERT_EQ(session->game(), game);
  const std::shared_ptr<ov::OrlenValeScene> hall = game->current_scene();
  const auto hall_door = Door(*hall);
  ASSERT_NE(hall_door, nullptr);
  EXPECT_EQ(hall_door->state(), "normal");

  // The hall's tasks done: its completion list opens the door and moves on.
  session->actions().dispatch(BaseAction(ov::game_action_names::scene_complete));
  ASSERT_TRUE(StepUntil([&] {
    return OnLoadedScene("cellar") && game->has_global_mark("cellar_started") &&
           game->has_global_mark("cellar_visited");
  })) << steps
      << " updates";
  EXPECT_EQ(hall_door->state(), "open");
  EXPECT_EQ(game->scene_index(), 1);
  EXPECT_TRUE(game->has_global_mark("hall_started"));
  // The hall's level is unloaded once it is left.
  EXPECT_EQ(registry.find_manager("hall"), nullptr);
  {
    const ov::OrlenValeGameSession::LoadResult loaded = session->load_game(user);
    ASSERT_EQ(loaded.error, "");
    const auto saved = std::dynamic_pointer_cast<ov::OrlenValeGame>(loaded.game);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->scene_index(), 1);
    ASSERT_NE(saved->current_scene(), nullptr);
    EXPECT_EQ(saved->current_scene()->name(), "cellar");
  }
  const auto cellar_door = Door(*game->current_scene());
  ASSERT_NE(cellar_door, nullptr);

  // The cellar completed: the scenario ends with the time played.
  session->actions().dispatch(BaseAction(ov::game_action_names::scene_complete));
  ASSERT_TRUE(StepUntil([&] { return completed_with.has_value(); })) << steps << " updates";
  EXPECT_EQ(cellar_door->state(), "open");
  EXPECT_EQ(session->game(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(SavePath()));
  EXPECT_FALSE(session->has_saved_game(user));
  EXPECT_EQ(game->scene_index(), -1);
  EXPECT_EQ(game->current_scene(), nullptr);
  EXPECT_FLOAT_EQ(*completed_with, game->play_time());
  // Every update the game was attached for counts, and only those.
  EXPECT_NEAR(*completed_with, static_cast<float>(steps) * kDt, 0.05f);
}

}  // namespace
