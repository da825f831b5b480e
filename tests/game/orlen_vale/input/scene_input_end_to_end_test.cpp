// The scene's input handler in a whole run under SDL's dummy drivers: a
// generated scene with an item and a box whose click opens a close-up;
// scripted clicks (real SDL events through the window, the input queue and
// the game screen) take the item off the scene and open the close-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/mobrin/app/engine_run_support.h"
#include "framework/imagelib/ImageLib.h"
#include "game/orlen_vale/scene/scene_test_support.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/app/App.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/game_screen/BaseGameScreen.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace gui = halvo::mobrin_game::gui;
using halvo::mobrin_game::logic::BaseAction;

// The run is cut off after this many updates, so a click that never takes effect ends in a failed
// expectation instead of a test that hangs.
constexpr int kMaxUpdates = 1500;

// The level of "room": the key hides itself when clicked (it is taken off
// the scene), the box opens its close-up, a picture of the scene.
constexpr const char* kLevel =
    "<root><scenes><room><objects>"
    "<key><actions actions=\"hide_object\"><hide_object name=\"key\"/></actions></key>"
    "<box content_type=\"static_image\" image=\"closeups/box_close\">"
    "<actions actions=\"zoom_object\"><zoom_object object=\"box\"/></actions></box>"
    "</objects></room></scenes></root>";

// Lives in the test body and is held by the app as a reference, so what the run noted can still be
// checked after the app is gone.
struct Record {
  std::vector<std::string> steps;
  std::vector<std::string> clicks;
  int updates = 0;
  bool timed_out = false;
};

// Builds the scene in init_screen_system, then plays the script from UpdateApp. Each stage waits
// for the visible effect of the click before it, not for a fixed number of updates. The shared
// pointers below keep the scene and its objects readable after the game is removed from the
// session.
class SceneRunApp : public gui::App {
 public:
  SceneRunApp(Record& record, std::string level) : record_(record), level_(std::move(level)) {}

  // The base call comes first because the session used below is reached through the screen system.
  // The level is registered under "room", the name the scene was constructed with.
  halvo::mobrin::ScreenSystem* init_screen_system() override {
    halvo::mobrin::ScreenSystem* system = gui::App::init_screen_system();
    halvo::mobrin::property_manager_registry()->add_manager("room", level_);
    auto& session = *screen_system()->session();
    // Both names share one handler. The lambda copies the pointer, not the loop variable's
    // address, so each subscription keeps its own name after the loop ends.
    for (const auto* name : {&ov::game_action_names::click_inventory_item,
                             &ov::game_action_names::click_material_object}) {
      session.actions().subscribe(*name, [this, name](const BaseAction& action) {
        // A missing parameter or an object of another type is noted as "?", so it shows up as a
        // mismatch in the click list instead of a null dereference.
        const auto* object =
            action.find_parameter<std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>>();
        const auto* material =
            object ? dynamic_cast<ov::RenderableSceneObject*>(object->get()) : nullptr;
        record_.clicks.push_back(name->name() + " " + (material ? material->name() : "?"));
      });
    }
    game_->create_standard_objects();
    scene_->add_object(resources_);
    key_->set_renderable(std::make_shared<scene_test::FakeRenderable>());
    key_->set_position({100, 100});
    box_->set_renderable(std::make_shared<scene_test::FakeRenderable>());
    box_->set_position({300, 300});
    scene_->add_object(key_);
    scene_->add_object(box_);
    game_->set_current_scene(scene_);
    game_->add_object(scene_);
    session.set_game(game_);
    // Called once everything is in place; stage 0 still compares the loaded count with the total
    // before it clicks.
    resources_->load_all();
    return system;
  }

  // The app's own update runs first, so the checks below see its results. The else-if chain lets
  // at most one stage pass per update.
  bool UpdateApp() override {
    const bool result = gui::App::UpdateApp();
    ++record_.updates;
    platform::Window* window = mainWindow.load();
    gui::GameScreenSystem* system = screen_system();
    if (window == nullptr || system == nullptr) return result;
    const bool game_on_top =
        system->game_screen() != nullptr && system->top_screen() == system->game_screen().get();
    const auto handler = ov::find_scene_input_handler(*scene_);
    // A click sent before the game screen is on top, the handler exists and the resources are
    // loaded could miss the key. The point (105, 105) is 5 pixels inside the key's corner at (100,
    // 100).
    if (stage_ == 0 && game_on_top && handler &&
        resources_->loaded_count() >= resources_->resource_count()) {
      record_.steps.push_back("scene ready");
      engine_run::click(*window, 105, 105);
      stage_ = 1;
    } else if (stage_ == 1 && !key_->is_visible()) {
      record_.steps.push_back("key taken");
      engine_run::click(*window, 305, 305);
      stage_ = 2;
    } else if (stage_ == 2 && !scene_->zoom_objects_manager().zoomed_objects().empty()) {
      record_.steps.push_back("close-up " +
                              scene_->zoom_objects_manager().zoomed_objects().begin()->first);
      // The last act of the script: stage 3 matches no branch, so nothing more is clicked.
      system->session()->remove_game();
      stage_ = 3;
    }
    // Equality, not "at least", so the timeout is noted and the close message posted a single
    // time.
    if (record_.updates == kMaxUpdates) {
      record_.timed_out = true;
      window->post_message(platform::win::WM_CLOSE, 1, 0);
    }
    return result;
  }

 private:
  Record& record_;
  std::string level_;
  std::shared_ptr<ov::OrlenValeGame> game_ = std::make_shared<ov::OrlenValeGame>();
  std::shared_ptr<ov::OrlenValeScene> scene_ = std::make_shared<ov::OrlenValeScene>("room");
  std::shared_ptr<ov::SceneResourcesObject> resources_ =
      std::make_shared<ov::SceneResourcesObject>();
  std::shared_ptr<ov::InventoryItemSceneObject> key_ =
      std::make_shared<ov::InventoryItemSceneObject>("key", 1);
  std::shared_ptr<ov::MaterialSceneObject> box_ =
      std::make_shared<ov::MaterialSceneObject>("box", 1);
  int stage_ = 0;
};

using SceneInputEndToEndTest = engine_run::EngineRunTest;

TEST_F(SceneInputEndToEndTest, ClicksTakeTheItemAndOpenTheCloseUp) {
  Write("values.xml", "<root/>");
  Write("xml/levels/room.xml", kLevel);
  // The close-up's picture, generated: 30 x 20, opaque.
  const std::string picture =
      env_.root() + "/" + ov::scene_objects_folder("room") + "/closeups/box_close.png";
  // An empty file is put at the path first; WritePNGImage then writes the real picture to the same
  // place.
  Write(ov::scene_objects_folder("room") + "/closeups/box_close.png", "");
  std::vector<uint32_t> pixels(30 * 20, 0xFF336699u);
  const auto image = ImageLib::Image::Borrow(pixels.data(), 30, 20);
  ASSERT_TRUE(ImageLib::WritePNGImage(picture, *image));

  Record record;
  const bool clean =
      RunProgram<SceneRunApp>("SceneInput", record, env_.root() + "/xml/levels/room.xml");
  EXPECT_FALSE(record.timed_out) << record.updates << " updates";
  EXPECT_TRUE(clean);
  const std::string box_key = ov::scene_object_key("room", "", "box");
  EXPECT_EQ(record.steps,
            (std::vector<std::string>{"scene ready", "key taken", "close-up " + box_key}));
  // The order matters: one click on the key reports it first as a material object and then as an
  // inventory item, while the box, which is no inventory item, is reported once.
  EXPECT_EQ(record.clicks,
            (std::vector<std::string>{"click_material_object key", "click_inventory_item key",
                                      "click_material_object box"}));
}

}  // namespace
