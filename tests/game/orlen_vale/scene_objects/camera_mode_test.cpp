// The find-the-camera mode: misses and the hint they lead to, the countdown
// and its pause under a dialog, what is taken out of play and handed back,
// the interface counter, a game saved during the mode, and the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/orlen_vale/inventory/inventory_test_support.h"
#include "game_base/mobrin_game/dialogs/dialog_control_support.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/orlen_vale/input/CameraInputHandler.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/renderables/FindCameraTaskRenderable.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"

namespace {

using namespace inventory_test;
using scene_objects_test::FakeRenderable;
using Bytes = test_support::RecordBytes;
using scene_object_records::Read;
using scene_object_records::Written;

// The level of the camera "cam": one miss action, one take action.
std::string CameraLevel(const std::string& attributes = "") {
  return "<objects><vase position='100; 100'/><cam position='300; 300' " + attributes +
         "><miss_click_actions actions='play_sound'><play_sound name='miss'/>"
         "</miss_click_actions><take_actions actions='set_mark'><set_mark name='taken'/>"
         "</take_actions></cam></objects>";
}

class CameraTest : public InventoryFixture {
 protected:
  // The scene with its input handler, both task lists, a vase at (100, 100)
  // and the camera at (300, 300) (10 x 10 each), the inventory in the game;
  // one update sets the mode up.
  void StartMode(const std::string& attributes = "", bool step = true) {
    WriteScene(CameraLevel(attributes));
    // One dialog for the tests that open one.
    Write("xml/dialogs.xml", "<root><a deny_skip=\"0\" pages_count=\"2\"/></root>");
    registry->add_manager(dialog_test::kDialogs, env.root() + "/xml/dialogs.xml");
    halvo::mobrin::create_skin(manager.get());
    Start({"hide_interface", "show_interface"});
    world->actions().subscribe(halvo::mobrin_game::ActionName("take_camera"),
                               [this](const logic::BaseAction& action) {
                                 taken.push_back(action.parameter<ov::CameraSceneObject*>());
                                 notes.push_back("take_camera");
                               });
    world->actions().subscribe(halvo::mobrin_game::ActionName("custom_action"),
                               [this](const logic::BaseAction& action) {
                                 const auto& record = action.parameter<NamedProperties>();
                                 if (record.name() != "hint_object") return;
                                 std::string name, infinite;
                                 record.get_string("name", name);
                                 record.get_string("infinite", infinite);
                                 hints.push_back(name + " " + infinite);
                               });
    inventory = AddToGame(std::make_shared<ov::InventoryGameObject>());
    // The scene's own handler.
    input = ov::find_scene_input_handler(*world->scene);
    ASSERT_NE(input, nullptr);
    by_name = Add(std::make_shared<ov::NecessaryObjectsByNameSceneObject>());
    by_type = Add(std::make_shared<ov::NecessaryObjectsByTypeSceneObject>());
    vase = Material("vase", 2);
    camera = std::make_shared<ov::CameraSceneObject>("cam", 1);
    camera->set_renderable(std::make_shared<FakeRenderable>());
    Add(camera);
    if (step) Step();
  }
  std::shared_ptr<ov::MaterialSceneObject> Material(const std::string& name, int32_t depth) {
    auto object = std::make_shared<ov::MaterialSceneObject>(name, depth);
    object->set_renderable(std::make_shared<FakeRenderable>());
    return Add(object);
  }
  // A press through the mode's own handler.
  void Press(halvo::math::Point2<int> at) {
    const auto handler = camera->camera_input_handler();
    ASSERT_NE(handler, nullptr);
    handler->set_cursor_position(at);
    handler->select_press();
  }
  bool InScene(const logic::BaseSceneObject* object) const {
    return world->scene->find_object(object) != nullptr;
  }
  bool InGame(const logic::BaseGameObject* object) const {
    for (size_t i = 0; i < world->game->object_count(); ++i)
      if (world->game->object_at(i).get() == object) return true;
    return false;
  }

  std::shared_ptr<ov::InventoryGameObject> inventory;
  std::shared_ptr<ov::OrlenValeSceneInputHandler> input;
  std::shared_ptr<ov::NecessaryObjectsByNameSceneObject> by_name;
  std::shared_ptr<ov::NecessaryObjectsByTypeSceneObject> by_type;
  std::shared_ptr<ov::MaterialSceneObject> vase;
  std::shared_ptr<ov::CameraSceneObject> camera;
  std::vector<ov::CameraSceneObject*> taken;
  std::vector<std::string> hints;
};

TEST_F(CameraTest, MissesRunActionsUntilTheLimitThenOneHintThenActionsAgain) {
  struct Case {
    const char* attributes;
    // Per miss: "a" the miss actions ran, "h" the hint was given.
    const char* expected;
  };
  for (const Case& c : {Case{"", "aaahaa"}, Case{"miss_clicks_to_hint='0'", "haa"},
                        Case{"miss_clicks_to_hint='1'", "ahaa"}}) {
    SCOPED_TRACE(c.attributes);
    notes.clear();
    hints.clear();
    StartMode(c.attributes);
    std::string seen;
    for (size_t i = 0; i < std::string(c.expected).size(); ++i) {
      const size_t actions = Count("custom_action play_sound");
      const size_t given = hints.size();
      Press({105, 105});
      seen += Count("custom_action play_sound") == actions + 1 ? "a"
              : hints.size() == given + 1                      ? "h"
                                                               : "?";
    }
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(hints, std::vector<std::string>{"cam true"});
    // After the hint the camera is still found by a click.
    Press({305, 305});
    EXPECT_TRUE(camera->found());
    world.reset();
  }
}

TEST_F(CameraTest, TenSecondsWithoutAFindHintOnceAndADialogPausesTheCount) {
  StartMode();
  Step(980);  // 9.81 s
  EXPECT_TRUE(hints.empty());
  // A dialog holds the countdown for as long as it shows.
  world->scene->dialog_manager().push_dialog(
      std::make_shared<dialog_test::TestDialogResources>(),
      std::make_shared<dialog_test::RecordingDispatcher>("d"), "root/a", dialog_test::kDialogs);
  Step(500);
  ASSERT_NE(world->scene->dialog_manager().current_dialog(), nullptr);
  EXPECT_TRUE(hints.empty());
  world->scene->dialog_manager().clear();
  Step(10);
  EXPECT_TRUE(hints.empty());
  Step(15);
  EXPECT_EQ(hints, std::vector<std::string>{"cam true"});
  // No hint by misses after the countdown's one.
  for (int i = 0; i < 5; ++i) Press({105, 105});
  EXPECT_EQ(hints.size(), 1u);
  EXPECT_EQ(Count("custom_action play_sound"), 5u);
}

TEST_F(CameraTest, TheModeTakesOutAndTheFindHandsBack) {
  StartMode();
  EXPECT_EQ(Count("hide_interface"), 1u);
  EXPECT_FALSE(InGame(inventory.get()));
  EXPECT_FALSE(InScene(input.get()));
  EXPECT_FALSE(InScene(by_name.get()));
  EXPECT_FALSE(InScene(by_type.get()));
  ASSERT_NE(camera->camera_input_handler(), nullptr);
  EXPECT_TRUE(InScene(camera->camera_input_handler().get()));
  const auto mode_handler = camera->camera_input_handler();

  // Empty background: nothing at all.
  Press({600, 600});
  EXPECT_EQ(camera->miss_count(), 0);
  EXPECT_FALSE(camera->found());

  Press({305, 305});
  EXPECT_TRUE(camera->found());
  EXPECT_TRUE(InScene(camera.get()));  // finished at the next update
  notes.clear();
  Step();
  EXPECT_TRUE(InGame(inventory.get()));
  EXPECT_TRUE(InScene(input.get()));
  EXPECT_TRUE(InScene(by_name.get()));
  EXPECT_TRUE(InScene(by_type.get()));
  EXPECT_FALSE(InScene(mode_handler.get()));
  EXPECT_FALSE(InScene(camera.get()));
  EXPECT_EQ(taken, std::vector<ov::CameraSceneObject*>{camera.get()});
  // take_camera, then the take actions; the interface comes back through the
  // game screen's effect, not from the camera.
  EXPECT_EQ(notes, (std::vector<std::string>{"take_camera", "custom_action set_mark"}));
  EXPECT_EQ(Count("show_interface"), 0u);
  EXPECT_EQ(camera->inventory(), nullptr);
  EXPECT_EQ(camera->camera_input_handler(), nullptr);
}

TEST_F(CameraTest, OneHideAndOneShowPerActivationWhileNotFound) {
  StartMode();
  for (int i = 0; i < 3; ++i) {
    world->game->remove_object(world->scene.get());
    world->game->add_object(world->scene);
  }
  EXPECT_EQ(Count("hide_interface"), 4u);
  EXPECT_EQ(Count("show_interface"), 3u);
  // Re-activation does not set the mode up twice.
  Step();
  EXPECT_FALSE(InScene(input.get()));
  EXPECT_EQ(camera->scene_input_handler(), input);
  // Found: a deactivation shows nothing, an activation hides nothing.
  Press({305, 305});
  world->game->remove_object(world->scene.get());
  world->game->add_object(world->scene);
  EXPECT_EQ(Count("hide_interface"), 4u);
  EXPECT_EQ(Count("show_interface"), 3u);
}

TEST_F(CameraTest, TheStripIsAnnouncedAndFedFromTheLevel) {
  WriteScene(
      "<objects><cam task_text_id='root/tasks/@find_camera' task_text_font='no_font' "
      "task_text_color='10; 20; 30' task_text_rect_height='70'/></objects>");
  halvo::mobrin::create_skin(manager.get());
  halvo::mobrin::skin().set_text("root/tasks/@find_camera", L"Find the camera");
  Start();
  std::vector<logic::AddRenderableParameter> announced;
  world->actions().subscribe(
      halvo::mobrin_game::ActionName("add_renderable"), [&](const logic::BaseAction& action) {
        announced.push_back(action.parameter<logic::AddRenderableParameter>());
      });
  auto cam = Add(std::make_shared<ov::CameraSceneObject>("cam", 1));
  const auto strip = cam->task_renderable();
  ASSERT_NE(strip, nullptr);
  const auto is_strip = [&](const logic::AddRenderableParameter& p) {
    return p.renderable == strip && p.render_set == 0 && p.layer == 1;
  };
  EXPECT_EQ(std::count_if(announced.begin(), announced.end(), is_strip), 1);
  EXPECT_EQ(strip->color(), Kovra::Color(10, 20, 30));
  EXPECT_EQ(strip->rect_height(), 70);
  EXPECT_EQ(strip->text(), L"Find the camera");
  EXPECT_EQ(strip->font(), nullptr);  // the game resources lack it
  // Live: an edit reaches the strip.
  SetLevelValue(ObjectKey("cam"), "task_text_color", "1; 2; 3");
  EXPECT_EQ(strip->color(), Kovra::Color(1, 2, 3));
  SetLevelValue(ObjectKey("cam"), "miss_clicks_to_hint", "7");
  EXPECT_EQ(cam->miss_clicks_to_hint(), 7);
  SetLevelValue(ObjectKey("cam"), "time_to_hint", "2.5");
  EXPECT_FLOAT_EQ(cam->time_to_hint(), 2.5f);
  // Deactivated, the strip fades out.
  world->game->remove_object(world->scene.get());
  EXPECT_TRUE(strip->hiding());
  EXPECT_EQ(cam->task_renderable(), nullptr);
}

TEST_F(CameraTest, SavedInTheModeItLoadsWithoutASecondSetUpAndFinishesWhenFound) {
  for (const bool found : {false, true}) {
    SCOPED_TRACE(found ? "found" : "not found");
    StartMode();
    if (found) Press({305, 305});
    // The record through one stream, as a saved game holds it.
    std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
    {
      halvo::io::OStream out(&buffer);
      std::shared_ptr<ov::CameraSceneObject> saved = camera;
      out << saved;
      ASSERT_TRUE(out.good());
    }
    world.reset();
    notes.clear();
    taken.clear();

    std::stringbuf in_buffer(buffer.str(), std::ios_base::in | std::ios_base::binary);
    halvo::io::IStream in(&in_buffer);
    std::shared_ptr<ov::CameraSceneObject> loaded;
    in >> loaded;
    ASSERT_TRUE(in.good());
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->entered());
    EXPECT_EQ(loaded->found(), found);
    ASSERT_NE(loaded->inventory(), nullptr);
    ASSERT_NE(loaded->scene_input_handler(), nullptr);
    ASSERT_NE(loaded->tasks_by_name(), nullptr);
    ASSERT_NE(loaded->tasks_by_type(), nullptr);
    ASSERT_NE(loaded->camera_input_handler(), nullptr);

    // A new world: the loaded scene holds the camera and the mode's handler.
    MakeWorld();
    world->actions().subscribe(halvo::mobrin_game::ActionName("take_camera"),
                               [this](const logic::BaseAction& action) {
                                 taken.push_back(action.parameter<ov::CameraSceneObject*>());
                               });
    world->scene->add_object(loaded->camera_input_handler());
    const auto mode_handler = loaded->camera_input_handler();
    const auto old_input = loaded->scene_input_handler();
    world->scene->add_object(loaded);
    Step();
    // No second set-up: the scene's own handler was not looked up again.
    EXPECT_EQ(
        halvo::mobrin_game::first_object_of_type<ov::CameraInputHandler>(*world->scene) != nullptr,
        !found);
    if (found) {
      EXPECT_EQ(taken, std::vector<ov::CameraSceneObject*>{loaded.get()});
      EXPECT_TRUE(world->scene->find_object(old_input.get()) != nullptr);
      EXPECT_EQ(world->scene->find_object(mode_handler.get()), nullptr);
      EXPECT_EQ(world->scene->find_object(loaded.get()), nullptr);
    } else {
      EXPECT_TRUE(taken.empty());
      EXPECT_EQ(loaded->scene_input_handler(), old_input);
      EXPECT_EQ(world->scene->find_object(old_input.get()), nullptr);
    }
    world.reset();
  }
}

TEST(CameraRecord, GoldenBytesWithEmptyReferences) {
  ov::CameraSceneObject camera("cam", 4);
  ov::MaterialSceneObject material("cam", 4);
  const std::string bytes = Written(camera);
  // int32 0, the material part, entered, found, five empty references (each
  // an empty object reference and an empty count block).
  Bytes tail;
  tail.u8(0).u8(0);
  for (int i = 0; i < 5; ++i) tail.i32(0).i32(0);
  EXPECT_EQ(bytes, Bytes{}.i32(0).bytes + Written(material) + tail.bytes);
  ov::CameraSceneObject back;
  ASSERT_TRUE(Read(bytes, back));
  EXPECT_EQ(back.name(), "cam");
  EXPECT_FALSE(back.entered());
  EXPECT_EQ(back.inventory(), nullptr);
  // Flags set: the two bytes follow the material part.
  std::string flagged = bytes;
  flagged[Bytes{}.i32(0).bytes.size() + Written(material).size()] = 1;
  flagged[Bytes{}.i32(0).bytes.size() + Written(material).size() + 1] = 1;
  ASSERT_TRUE(Read(flagged, back));
  EXPECT_TRUE(back.entered());
  EXPECT_TRUE(back.found());
  EXPECT_FALSE(Read(bytes.substr(0, bytes.size() - 1), back));
}

}  // namespace
