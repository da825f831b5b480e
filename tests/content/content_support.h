#pragma once
// What the sample-content tests share: generating the game's packages into
// a folder with the project's own generator, the levels' property managers,
// where a control stands on the screen, and the generated game's world as
// the game screen has it for a headless play. The including program
// defines CONTENT_PYTHON, CONTENT_GENERATOR, CONTENT_PAK_TOOL and
// CONTENT_A3D_TOOL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundManager.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/scenario/NextScenePreparer.h"
#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "platform/fake_window.h"
#include "platform/fs.h"
#include "platform/sound_device.h"

namespace content_support {

// The generator's exit status (0 when every package was written).
inline int Generate(const std::string& folder) {
  const std::string command = std::string("'") + CONTENT_PYTHON + "' '" + CONTENT_GENERATOR +
                              "' --out '" + folder + "' --pak '" + CONTENT_PAK_TOOL +
                              "' --a3d-tool '" + CONTENT_A3D_TOOL + "'";
  return std::system(command.c_str());
}

// The middle of a control on the screen.
inline halvo::math::Point2<int> Middle(const halvo::mobrin::Control& control) {
  const auto at = control.absolute_position();
  const auto size = control.dimensions();
  return {at.x + size.width / 2, at.y + size.height / 2};
}

// The profiles' folders under the postfix, with the path caches emptied
// before and after; false when the postfix is refused.
inline bool UsePathPostfix(const std::string& postfix) {
  halvo::mobrin::detail::reset_paths_for_tests();
  const bool set = halvo::mobrin::set_path_postfix(postfix);
  halvo::orlen_vale::reset_path_caches_for_tests();
  return set;
}

// The registry made the current one with the common scene's, the common and
// the language property managers, as the program fills it. The levels stay
// as packed: nothing read through it is written back.
inline void UseLevelProperties(halvo::mobrin::PropertyManagerRegistry& registry) {
  namespace ov = halvo::orlen_vale;
  registry.disable_saving();
  halvo::mobrin::set_property_manager_registry(&registry);
  registry.add_manager(ov::common_scene_name(),
                       ov::OrlenValeGameScenario::level_file(ov::common_scene_name()));
  registry.add_manager(halvo::mobrin::common_property_manager_id, "xml/properties.xml");
  registry.add_manager(halvo::mobrin::lang_property_manager_id, "xml_en/properties_en.xml");
}

// A player made as the program makes players and logged in last time, in
// the profiles' folders under `postfix`. The game's folder becomes the
// current one first and stays so: making a player reads (and, when missing,
// writes) the language file of the current folder. The path the player's
// game saves to, "" when the postfix is refused or no player is made; the
// path caches are emptied after, for the program under test to fill.
inline std::string MakeLastLoggedPlayer(const std::string& game_folder,
                                        const std::string& postfix, const std::wstring& player) {
  platform::fs::set_current_directory(game_folder);
  if (!UsePathPostfix(postfix)) return "";
  std::string save;
  {
    halvo::orlen_vale::OrlenValeGameSession session;
    if (const auto user = session.user_manager().create_user(player)) {
      session.user_manager().set_last_logged_user(player);
      save = halvo::orlen_vale::OrlenValeGameSession::saved_game_path(user);
    }
  }
  halvo::mobrin::detail::reset_paths_for_tests();
  halvo::orlen_vale::reset_path_caches_for_tests();
  return save;
}

// A player's saved game read as the program reads it, over the packages and
// the levels of the game's folder (made the current one): the scene it is
// in and its global marks, or what kept it from being read.
struct SavedGame {
  std::string error;
  std::string scene;
  std::set<std::string> marks;
};
inline SavedGame ReadSavedGame(const std::string& game_folder, const std::string& postfix,
                               const std::string& save) {
  namespace ov = halvo::orlen_vale;
  std::ifstream in(save, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  platform::fs::set_current_directory(game_folder);
  PakInterface paks;
  pak_test::Published published{&paks};
  for (const char* package : {"xml", "xml_en", "data", "data_en", "data_logo"})
    if (!paks.AddPakFile(std::string("packages/") + package + ".pak"))
      return {std::string("no package ") + package, {}, {}};
  if (!UsePathPostfix(postfix)) return {"the postfix refused", {}, {}};
  halvo::mobrin::PropertyManagerRegistry registry;
  UseLevelProperties(registry);
  const auto loaded = ov::OrlenValeGameSession::read_saved_game(bytes.str(), save);
  halvo::mobrin::set_property_manager_registry(nullptr);
  halvo::mobrin::detail::reset_paths_for_tests();
  ov::reset_path_caches_for_tests();
  const auto game = std::dynamic_pointer_cast<ov::OrlenValeGame>(loaded.game);
  if (!loaded.error.empty() || game == nullptr)
    return {loaded.error.empty() ? "no game" : loaded.error, {}, {}};
  return {"", game->current_scene() ? game->current_scene()->name() : "", game->global_marks()};
}

// The generated game in a temp folder made the current one, with its
// packages, the application and its sound manager (of the kind `Sounds`,
// owned by the application), the skins, a session with the game's resources
// and a player; the renderables the session announces are kept and updated
// as the game screen does. The fixture's game is entered by the test.
template <class Sounds>
class SampleWorld : public ::testing::Test {
 protected:
  // The game's fixed update step.
  static constexpr float kDt = 0.01f;
  // More updates than any stage of the play needs.
  static constexpr int kPatience = 5000;

  // `postfix` places the player's profiles, `player` names the player.
  SampleWorld(std::string postfix, std::wstring player)
      : postfix_(std::move(postfix)), player_(std::move(player)) {}

  void SetUp() override {
    namespace m = halvo::mobrin;
    platform::set_manual_output(true);
    const std::string folder = env.root() + "/game";
    ASSERT_EQ(Generate(folder), 0);
    platform::fs::set_current_directory(folder);
    ASSERT_TRUE(UsePathPostfix(postfix_));
    for (const char* package : {"xml", "xml_en", "data", "data_en", "data_logo"})
      ASSERT_TRUE(pak.AddPakFile(std::string("packages/") + package + ".pak")) << package;
    app = std::make_unique<Kovra::KovraAppBase>();
    sounds = new Sounds(&window, false);
    sounds->SetCacheFolder(env.root() + "/cached");
    app->soundManager = sounds;
    UseLevelProperties(registry);
    // The skins the close-ups' texts and frames read, as the program makes them.
    skin_resources = std::make_unique<Kovra::ResourceManager>(app.get());
    m::set_skin_texts_file("xml_en/en.xml");
    m::set_skin_values_file("xml_en/properties_en.xml");
    m::set_common_skin_values_file("xml/properties.xml");
    m::create_skin(skin_resources.get());
    m::create_common_skin(skin_resources.get());
    session = std::make_unique<halvo::orlen_vale::OrlenValeGameSession>();
    // The game's gui pictures, fonts and sounds, as the game screen's
    // loader gives them to the session.
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
    session->set_game_resources(game_resources);
    user = session->user_manager().create_user(player_);
    session->set_user(user);
    // What the game screen does with the renderables it is given.
    session->actions().subscribe(
        halvo::mobrin_game::action_names::add_renderable,
        [this](const halvo::mobrin_game::logic::BaseAction& action) {
          if (const auto* payload =
                  action.find_parameter<halvo::mobrin_game::logic::AddRenderableParameter>())
            renderables.push_back(payload->renderable);
        });
  }

  void TearDown() override {
    LeaveGame();
    ReleaseWorld();
  }
  // The game and the player leave the session, then the session goes.
  void LeaveGame() {
    // A game still attached leaves the session first: its subscriptions
    // end on a live dispatcher.
    if (session && session->game()) session->set_game(nullptr);
    // So does the player: its profile objects' subscriptions end too.
    if (session) session->set_user(nullptr);
    game.reset();
    session.reset();
    renderables.clear();
  }
  // What the session stood on, in the reverse order of its making.
  void ReleaseWorld() {
    namespace m = halvo::mobrin;
    game_resources.reset();
    m::destroy_skin();
    m::destroy_common_skin();
    m::set_skin_texts_file("");
    m::set_skin_values_file("");
    m::set_common_skin_values_file("");
    skin_resources.reset();
    m::set_property_manager_registry(nullptr);
    m::detail::release_all_sounds_for_tests();
    app.reset();
    halvo::orlen_vale::reset_path_caches_for_tests();
    m::detail::reset_paths_for_tests();
  }

  // One update of the session and of the announced renderables (as the
  // game screen's layers run them), what the test draws, then one resource
  // of the current scene loaded, as the game screen's loader does between
  // updates (it leaves a table a preparer is loading to the preparer).
  void Step() {
    session->update(kDt);
    ++steps;
    for (size_t i = 0; i < renderables.size(); ++i)
      if (renderables[i] && !renderables[i]->is_removed()) renderables[i]->update(kDt);
    std::erase_if(renderables,
                  [](const auto& renderable) { return !renderable || renderable->is_removed(); });
    Draw();
    if (!game) return;
    const auto& scene = game->current_scene();
    if (!scene || !scene->scene_resources()) return;
    halvo::orlen_vale::SceneResourcesObject* table = scene->scene_resources().get();
    halvo::orlen_vale::NextScenePreparer::LoadingClaim claim(table);
    if (claim && table->loaded_count() < table->resource_count()) table->load_next();
  }
  void Steps(int count) {
    for (int i = 0; i < count; ++i) Step();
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
  // Called by every step after the renderables' update.
  virtual void Draw() {}

  // The current scene's first object of the type, or null.
  template <class T>
  std::shared_ptr<T> Find() const {
    const auto& scene = *game->current_scene();
    for (size_t i = 0; i < scene.object_count(); ++i)
      if (auto found = std::dynamic_pointer_cast<T>(scene.object_at(i))) return found;
    return nullptr;
  }

  // A press and release of the select button through the handler at the
  // first point (on a 2-pixel grid over the target) where the scene picks
  // the target, then one update; false, with nothing pressed, when no point
  // picks it.
  template <class Handler>
  bool PressWhereScenePicks(Handler& handler, const halvo::orlen_vale::OrlenValeScene& scene,
                            const std::shared_ptr<halvo::orlen_vale::MaterialSceneObject>& target) {
    const halvo::math::Point2<int> origin = target->position();
    const auto size = target->dimensions();
    for (int y = 0; y < size.height; y += 2) {
      for (int x = 0; x < size.width; x += 2) {
        const halvo::math::Point2<int> point{origin.x + x, origin.y + y};
        if (halvo::orlen_vale::pick_material_object(scene, point) != target) continue;
        handler.set_cursor_position(point);
        handler.select_press();
        handler.select_release();
        Step();
        return true;
      }
    }
    return false;
  }

  app_test::AppEnvironment env;
  platform::FakeWindow window{platform::WindowConfig{}};
  PakInterface pak;
  pak_test::Published published{&pak};
  std::unique_ptr<Kovra::KovraAppBase> app;
  Sounds* sounds = nullptr;  // owned by the application
  std::unique_ptr<Kovra::ResourceManager> skin_resources;
  std::shared_ptr<halvo::mobrin_game::GameResources> game_resources;
  halvo::mobrin::PropertyManagerRegistry registry;
  std::unique_ptr<halvo::orlen_vale::OrlenValeGameSession> session;
  std::shared_ptr<halvo::mobrin_game::logic::User> user;
  std::shared_ptr<halvo::orlen_vale::OrlenValeGame> game;
  int steps = 0;
  std::vector<std::shared_ptr<halvo::mobrin_game::BaseRenderable>> renderables;

 private:
  std::string postfix_;
  std::wstring player_;
};

}  // namespace content_support
