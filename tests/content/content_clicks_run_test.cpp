// The generated game's clicks in a whole run under SDL's dummy drivers:
// scripted clicks (real SDL events through the window, the input queue and
// the game screen) on the generated packages open the hall's portrait
// close-up and close it by its button, page through the clock keeper's
// dialog, and type the note's code on the cellar's computer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "content/content_program_driver.h"
#include "content/content_support.h"
#include "engine/mobrin/app/engine_run_support.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/controls/Tooltip.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/app/App.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/dialogs/DialogManager.h"
#include "halvo/mobrin_game/game_screen/BaseGameScreen.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/scenario/NextScenePreparer.h"
#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/zoom/EnterQuestPasswordControl.h"
#include "halvo/orlen_vale/zoom/ZoomObjectsManager.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace m = halvo::mobrin;
namespace gui = halvo::mobrin_game::gui;
using halvo::mobrin_game::logic::BaseAction;

const char* const kPackages[] = {"xml", "xml_en", "data", "data_en", "data_logo"};
constexpr int kMaxUpdates = 3000;

using content_support::Generate;
using content_support::Middle;

struct Record {
  std::vector<std::string> steps;
  int updates = 0;
  bool timed_out = false;
};

class ClicksRunApp : public gui::App {
 public:
  explicit ClicksRunApp(Record& record) : record_(record) {
    set_language_properties_path("xml_en/properties_en.xml");
  }

  m::ScreenSystem* init_screen_system() override {
    m::ScreenSystem* system = gui::App::init_screen_system();
    m::PropertyManagerRegistry* registry = m::property_manager_registry();
    // The levels stay as packed.
    registry->disable_saving();
    registry->add_manager(ov::common_scene_name(),
                          ov::OrlenValeGameScenario::level_file(ov::common_scene_name()));
    auto& session = *screen_system()->session();
    auto resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    resources->scan();
    resources->load_all();
    session.set_game_resources(resources);
    game_->set_scenario("root/orlen_vale/scenario");
    EXPECT_TRUE(game_->start_scene(0));
    session.set_game(game_);
    return system;
  }

  bool UpdateApp() override {
    const bool result = gui::App::UpdateApp();
    ++record_.updates;
    LoadScene();
    platform::Window* window = mainWindow.load();
    gui::GameScreenSystem* system = screen_system();
    if (window != nullptr && system != nullptr) Play(*window, *system);
    if (record_.updates == kMaxUpdates) {
      record_.timed_out = true;
      if (window != nullptr) window->post_message(platform::win::WM_CLOSE, 1, 0);
    }
    return result;
  }

 private:
  // One resource of the current scene per update, as the game screen's
  // loader does (a table a preparer loads is the preparer's).
  void LoadScene() {
    const auto& scene = game_->current_scene();
    if (!scene || !scene->scene_resources()) return;
    ov::SceneResourcesObject* table = scene->scene_resources().get();
    ov::NextScenePreparer::LoadingClaim claim(table);
    if (claim && table->loaded_count() < table->resource_count()) table->load_next();
  }

  // The scene loaded and taking the player's clicks: no camera left to find,
  // no dialog showing, its input handler unblocked.
  bool Ready(const std::string& name) const {
    const auto& scene = game_->current_scene();
    if (!scene || scene->name() != name || !scene->resources_loaded()) return false;
    const auto handler = ov::find_scene_input_handler(*scene);
    return handler && handler->block_count() == 0 && !scene->dialog_manager().current_dialog();
  }

  // What a new player meets first in the hall: the find-the-camera mode,
  // left by a click on the camera, and the tutorial's dialogs, a click every
  // 0.4 s of updates while one shows.
  void FindCameraAndCloseTutorial(platform::Window& window) {
    const auto& scene = game_->current_scene();
    if (!scene || !scene->resources_loaded()) return;
    for (size_t i = 0; i < scene->object_count(); ++i)
      if (const auto* camera = dynamic_cast<ov::CameraSceneObject*>(scene->object_at(i).get())) {
        if (camera->entered() && !camera->found() && wait_ > 40 && ClickObject(window, "camera"))
          wait_ = 0;
        return;
      }
    if (scene->dialog_manager().current_dialog() && wait_ > 40) {
      engine_run::click(window, 512, 300);
      wait_ = 0;
    }
  }

  // A scripted click on a point of the named object of the current scene
  // (on a 2-pixel grid over it, the first where the scene picks it).
  // Not yet pickable (its click area comes with the scene's first update
  // after loading): the next update tries again.
  bool ClickObject(platform::Window& window, const std::string& name) {
    return content_support::ClickObject(window, *game_->current_scene(), name);
  }

  std::shared_ptr<ov::ZoomObjectsManager::ZoomedObject> CloseUp(const std::string& object) const {
    const auto& scene = game_->current_scene();
    const auto& open = scene->zoom_objects_manager().zoomed_objects();
    const auto found = open.find(ov::scene_object_key(scene->name(), "", object));
    return found == open.end() ? nullptr : found->second;
  }

  void Step(const std::string& what) {
    record_.steps.push_back(what);
    ++stage_;
    wait_ = 0;
  }

  void Play(platform::Window& window, gui::GameScreenSystem& system) {
    const bool game_on_top =
        system.game_screen() != nullptr && system.top_screen() == system.game_screen().get();
    if (!game_on_top) return;
    ++wait_;
    const auto& scene = game_->current_scene();
    switch (stage_) {
      case 0:
        FindCameraAndCloseTutorial(window);
        if (Ready("hall") && ClickObject(window, "portrait")) Step("hall ready");
        break;
      case 1:
        if (const auto close_up = CloseUp("portrait_close_up")) {
          const auto at = Middle(*close_up->close_button);
          engine_run::click(window, at.x, at.y);
          Step("portrait open");
        }
        break;
      case 2:
        if (!CloseUp("portrait_close_up") && ClickObject(window, "clock")) Step("portrait closed");
        break;
      case 3:
        // A click every 0.4 s of updates while the dialog shows: past its
        // 0.2 s before it may be clicked on, and again should a loaded
        // machine let a page end by its own timer under a click.
        if (scene->dialog_manager().current_dialog()) {
          if (wait_ > 40) {
            engine_run::click(window, 512, 300);
            wait_ = 0;
          }
        } else if (game_->has_global_mark("clock_keeper_greeted") &&
                   game_->has_global_mark("clock_keeper_heard")) {
          Step("dialog over");
          system.session()->actions().dispatch(BaseAction(ov::game_action_names::scene_complete));
        }
        break;
      case 4:
        if (Ready("cellar") && ClickObject(window, "computer")) Step("cellar ready");
        break;
      case 5:
        if (const auto close_up = CloseUp("computer_close_up")) {
          auto* pad =
              dynamic_cast<ov::EnterQuestPasswordControl*>(close_up->frame->content().get());
          if (pad == nullptr) break;
          for (const int digit : {5, 8, 2, 7, 4}) {
            const auto at = Middle(pad->number_button(static_cast<size_t>(digit)));
            engine_run::click(window, at.x, at.y);
          }
          const auto at = Middle(pad->submit_button());
          engine_run::click(window, at.x, at.y);
          Step("pad open");
        }
        break;
      case 6:
        if (game_->has_global_mark("computer_unlocked")) {
          std::string door = "missing";
          for (size_t i = 0; i < scene->object_count(); ++i)
            if (auto object =
                    std::dynamic_pointer_cast<ov::RenderableSceneObject>(scene->object_at(i)))
              if (object->name() == "door" && object->sub_scene().empty()) door = object->state();
          Step("unlocked, door " + door);
          system.session()->remove_game();
        }
        break;
      default:
        break;
    }
  }

  Record& record_;
  std::shared_ptr<ov::OrlenValeGame> game_ = std::make_shared<ov::OrlenValeGame>();
  int stage_ = 0;
  int wait_ = 0;
};

class ContentClicksRun : public engine_run::EngineRunTest {
 protected:
  void SetUp() override {
    engine_run::EngineRunTest::SetUp();
    ASSERT_EQ(Generate(env_.root()), 0);
    for (const char* package : kPackages)
      ASSERT_TRUE(pak.AddPakFile(std::string("packages/") + package + ".pak")) << package;
    ov::reset_path_caches_for_tests();
    m::set_skin_texts_file("xml_en/en.xml");
    m::set_skin_values_file("xml_en/properties_en.xml");
    m::set_common_skin_values_file("xml/properties.xml");
  }
  void TearDown() override {
    m::set_skin_texts_file("");
    ov::reset_path_caches_for_tests();
    engine_run::EngineRunTest::TearDown();
  }

  PakInterface pak;
  pak_test::Published published{&pak};
};

TEST_F(ContentClicksRun, ClicksOpenAndCloseTheCloseUpTurnTheDialogAndTypeTheCode) {
  Record record;
  const bool clean = RunProgram<ClicksRunApp>("ContentClicks", record);
  EXPECT_FALSE(record.timed_out) << record.updates << " updates";
  EXPECT_TRUE(clean);
  EXPECT_EQ(record.steps, (std::vector<std::string>{
                              "hall ready", "portrait open", "portrait closed", "dialog over",
                              "cellar ready", "pad open", "unlocked, door open"}));
}

}  // namespace
