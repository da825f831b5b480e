// The camera mode's input handler: a press reports the topmost visible
// material object under the cursor (deep level, then the later of equals),
// nothing on empty background; hover and release report nothing; its
// record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/orlen_vale/scene_objects/tasks_items_test_support.h"
#include "halvo/orlen_vale/input/CameraInputHandler.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace {

using namespace tasks_items_test;
using scene_objects_test::FakeRenderable;

class CameraInputTest : public TasksFixture {
 protected:
  void SetUp() override {
    WriteLevel("");
    Start();
    handler = Add(std::make_shared<ov::CameraInputHandler>());
    world->actions().subscribe(
        halvo::mobrin_game::ActionName("find_camera_mode_click_material_object"),
        [this](const logic::BaseAction& action) {
          reported.push_back(action.parameter<std::shared_ptr<ov::MaterialSceneObject>>()->name());
        });
  }
  std::shared_ptr<ov::MaterialSceneObject> Material(const std::string& name, int32_t depth,
                                                    halvo::math::Point2<int> at,
                                                    halvo::math::Dimensions2<int> size = {20, 20}) {
    auto object = std::make_shared<ov::MaterialSceneObject>(name, depth);
    object->set_renderable(std::make_shared<FakeRenderable>(size));
    Add(object);
    object->set_position(at);
    return object;
  }
  std::vector<std::string> PressAt(halvo::math::Point2<int> at) {
    reported.clear();
    handler->set_cursor_position(at);
    handler->select_press();
    handler->select_release();
    return reported;
  }

  std::shared_ptr<ov::CameraInputHandler> handler;
  std::vector<std::string> reported;
};

TEST_F(CameraInputTest, APressReportsTheTopmostVisibleObjectOnce) {
  // Added deepest first and last: scene order must not decide over depth.
  Material("front", 5, {0, 0});
  Material("back", 1, {0, 0}, {40, 40});
  const auto twin_a = Material("twin_a", 3, {100, 0});
  Material("twin_b", 3, {100, 0});
  const auto hidden = Material("hidden", 9, {0, 0});
  hidden->set_visible(false);

  EXPECT_EQ(PressAt({5, 5}), std::vector<std::string>{"front"});
  EXPECT_EQ(PressAt({30, 30}), std::vector<std::string>{"back"});
  // Equal depths: the later in the scene's list.
  EXPECT_EQ(PressAt({105, 5}), std::vector<std::string>{"twin_b"});
  // Empty background reports nothing.
  EXPECT_TRUE(PressAt({500, 500}).empty());
  // Made visible, the deepest one wins.
  hidden->set_visible(true);
  EXPECT_EQ(PressAt({5, 5}), std::vector<std::string>{"hidden"});
  // Hover reports nothing.
  reported.clear();
  handler->set_cursor_position({5, 5});
  EXPECT_TRUE(reported.empty());
  (void)twin_a;
}

TEST(CameraInputRecord, IsVersionZeroOnly) {
  ov::CameraInputHandler handler;
  const std::string bytes = Written(handler);
  EXPECT_EQ(bytes, Bytes{}.i32(0).bytes);
  ov::CameraInputHandler back;
  EXPECT_TRUE(Read(bytes, back));
  EXPECT_FALSE(Read("", back));
}

}  // namespace
