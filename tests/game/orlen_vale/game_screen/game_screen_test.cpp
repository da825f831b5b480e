// The game screen: pushed by an attached game and popped by its detach, the
// interface panel it builds, the counter that shows and hides the game's
// controls, the flight of the panel's picture out of a taken camera and the
// designers' window title.
#include "halvo/orlen_vale/game_screen/OrlenValeGameScreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game_screen_test_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/interface/OVInterfaceControl.h"
#include "halvo/orlen_vale/renderables/ComeUpFromPointImageRenderable.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "platform/fake_window.h"

namespace {

namespace m = halvo::mobrin;
namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using game_screen_test::GameScreenFixture;
using halvo::math::Dimensions2;
using halvo::math::Point2;

class GameScreenTest : public GameScreenFixture {};

TEST_F(GameScreenTest, AttachedGamePushesTheScreenWithItsPanelAndDetachPopsIt) {
  ov::OrlenValeGameScreen* screen = Screen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(system->top_screen(), screen);
  EXPECT_TRUE(system->game_attached());
  // The screen got the attach_game that made it: the panel stands in the
  // controls container at the screen's size.
  const auto* panel = dynamic_cast<ov::OVInterfaceControl*>(screen->interface_control().get());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->parent(), &screen->controls());
  EXPECT_EQ(panel->dimensions(), Dimensions2<int>(1024, 768));
  EXPECT_EQ(screen->interface_counter(), 1);
  EXPECT_TRUE(screen->controls().is_visible());

  const std::weak_ptr<m::Control> panel_held = screen->interface_control();
  Session().remove_game();
  // The detach lets the panel go at once; the pop runs at the next step.
  EXPECT_EQ(screen->interface_control(), nullptr);
  EXPECT_TRUE(panel_held.expired());
  Step();
  EXPECT_FALSE(system->contains(screen));
  EXPECT_FALSE(system->game_attached());
  EXPECT_EQ(system->game_screen(), nullptr);

  // A second game gets a new screen with a panel of its own.
  AttachGame();
  ASSERT_NE(Screen(), nullptr);
  EXPECT_EQ(system->top_screen(), Screen());
  EXPECT_NE(Screen()->interface_control(), nullptr);
}

TEST_F(GameScreenTest, TheInterfaceCounterIsNotClamped) {
  struct Case {
    const char* name;
    std::vector<const char*> actions;
    int counter;
    bool visible;
  };
  const Case cases[] = {
      {"one hide", {"hide_interface"}, 0, false},
      {"two hides, one show", {"hide_interface", "hide_interface", "show_interface"}, 0, false},
      {"two hides, two shows",
       {"hide_interface", "hide_interface", "show_interface", "show_interface"},
       1,
       true},
      // A show with nothing hidden still counts: one hide leaves it visible.
      {"show, then hide", {"show_interface", "hide_interface"}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttachGame();
    ov::OrlenValeGameScreen* screen = Screen();
    ASSERT_NE(screen, nullptr);
    for (const char* action : c.actions) Dispatch(action);
    EXPECT_EQ(screen->interface_counter(), c.counter);
    EXPECT_EQ(screen->controls().is_visible(), c.visible);
    Step();
    EXPECT_EQ(screen->controls().is_visible(), c.visible);
  }
}

TEST_F(GameScreenTest, ATakenCameraSendsThePanelsPictureFlyingFromItsCentre) {
  ov::OrlenValeGameScreen* screen = Screen();
  ASSERT_NE(screen, nullptr);
  screen->interface_control()->set_position(Point2<int>(300, 600));
  struct Added {
    std::shared_ptr<halvo::mobrin_game::BaseRenderable> renderable;
    int render_set;
    int layer;
  };
  std::vector<Added> added;
  logic::PacketActionRegistrator listen(&Actions());
  listen.subscribe(halvo::mobrin_game::action_names::add_renderable,
                   [&added](const logic::BaseAction& action) {
                     const auto& p = action.parameter<logic::AddRenderableParameter>();
                     added.push_back({p.renderable, p.render_set, p.layer});
                   });
  Record({"show_interface", "hide_interface"});

  ov::CameraSceneObject camera("camera", 0);
  camera.set_position(Point2<int>(100, 200));
  camera.set_dimensions(Dimensions2<int>(51, 31));
  Actions().dispatch(logic::BaseAction::make(ov::game_action_names::take_camera, &camera));

  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].render_set, 1);
  EXPECT_EQ(added[0].layer, 0);
  const auto flight =
      std::dynamic_pointer_cast<ov::ComeUpFromPointImageRenderable>(added[0].renderable);
  ASSERT_NE(flight, nullptr);
  // Half of each dimension by integer division.
  EXPECT_EQ(flight->current(), Point2<int>(125, 215));
  EXPECT_FLOAT_EQ(flight->speed(), 500.0f);
  EXPECT_FLOAT_EQ(flight->acceleration(), 5000.0f);
  EXPECT_FLOAT_EQ(flight->scale(), 0.0f);
  EXPECT_TRUE(recorder->notes.empty());

  // About 0.5 s of flight over 500 px: it arrives, shows the interface
  // once, and removes itself.
  int steps = 0;
  while (!flight->is_removed() && steps < 300) {
    Step();
    ++steps;
  }
  EXPECT_TRUE(flight->is_removed());
  EXPECT_GT(steps, 10);
  EXPECT_EQ(flight->current(), Point2<int>(300, 600));
  EXPECT_EQ(recorder->notes, std::vector<std::string>{"show_interface"});
  Step(5);
  EXPECT_EQ(recorder->count("show_interface"), 1);
}

// The application configuration's design switch, put back afterwards.
class DesignModeTest : public GameScreenFixture {
 protected:
  DesignModeTest() {
    m::app_config()->clear();
    m::app_config()->write("debug/@design_mode", true);
    ov::design_mode_value.load();
    window = std::make_unique<platform::FakeWindow>(platform::WindowConfig{});
    app->mainWindow.store(window.get());
    app->productName = "Orchard";
  }
  ~DesignModeTest() override {
    app->mainWindow.store(nullptr);
    m::app_config()->clear();
    m::app_config()->load_values();
    m::app_config()->clear();
  }
  std::unique_ptr<platform::FakeWindow> window;
};

TEST_F(DesignModeTest, TheTitleNamesTheSceneUntilItIsDetached) {
  ASSERT_TRUE(ov::is_design_mode());
  auto scene = std::make_shared<ov::OrlenValeScene>("cellar");
  AttachScene(scene);
  EXPECT_EQ(window->title(), "Orchard - cellar");
  DetachScene(scene);
  EXPECT_EQ(window->title(), "Orchard");
}

TEST_F(GameScreenTest, OutsideDesignModeTheTitleStays) {
  ASSERT_FALSE(ov::is_design_mode());
  platform::FakeWindow window{platform::WindowConfig{}};
  window.set_title("Game");
  app->mainWindow.store(&window);
  auto scene = std::make_shared<ov::OrlenValeScene>("cellar");
  AttachScene(scene);
  DetachScene(scene);
  EXPECT_EQ(window.title(), "Game");
  app->mainWindow.store(nullptr);
}

}  // namespace
