// The scene button: its looks through a press that leaves and comes back,
// the one run of its actions on a release over it, the looks of a button of
// a sub-scene, a button drawn by a 3D animation, and its record.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/scene_objects/ButtonSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "tasks_items_test_support.h"

namespace {

using namespace tasks_items_test;

// The fixture writes three solid-coloured pictures, so that each look is a different resource,
// puts the button in the scene and tells which picture its renderable holds. The tests call the
// mouse handlers directly, then check the look through Look and the runs of the actions through
// Count. Pictures and level are written before Start, and the button is added after it.
class ButtonTest : public TasksFixture {
 protected:
  // "lamp" (32 x 32) with its two extra looks, each a colour of its own.
  void WriteLooks(const std::string& prefix) {
    // The prefix goes behind "buttons/", not before it: "sub_scenes/box/" gives
    // "sub_scenes/box/lamp" and "buttons/sub_scenes/box/lamp_active".
    WritePicture(prefix + "lamp", scene_objects_test::Picture(32, 32, 0xFF101010u));
    WritePicture("buttons/" + prefix + "lamp_active",
                 scene_objects_test::Picture(32, 32, 0xFF202020u));
    WritePicture("buttons/" + prefix + "lamp_selected",
                 scene_objects_test::Picture(32, 32, 0xFF303030u));
  }
  // The look the button shows, by resource name; "?" for another image.
  std::string Look(const ov::ButtonSceneObject& button, const std::string& id) const {
    // The cast gives null for any other kind of renderable, reported as "no picture" to keep it
    // apart from an unknown image.
    const auto* picture = dynamic_cast<ov::SceneObjectRenderable*>(button.renderable().get());
    if (picture == nullptr) return "no picture";
    // Images are compared by pointer with the loaded resources. The check for a null image comes
    // first, since a missing image would otherwise equal a missing resource.
    for (const std::string& name : {id, "buttons/" + id + "_active", "buttons/" + id + "_selected"})
      if (picture->image() && picture->image() == resources->resource(name)) return name;
    return "?";
  }
  std::shared_ptr<ov::ButtonSceneObject> Button(const std::string& sub_scene = "") {
    auto button = std::make_shared<ov::ButtonSceneObject>("lamp", 3);
    button->set_sub_scene(sub_scene);
    Add(button);
    Step();
    halvo::mobrin_game::NamedProperties light("light");
    // By now the button has been added and updated once, and so has taken any actions the level
    // holds for it; the record set here is the one a press and release will run.
    button->set_button_actions({light});
    return button;
  }
};

TEST_F(ButtonTest, PressLeaveEnterReleaseShowsEachLookAndRunsOnce) {
  WriteLooks("");
  WriteLevel("");
  Start();
  const auto button = Button();
  ASSERT_EQ(Look(*button, "lamp"), "lamp");
  const halvo::math::Point2<int> inside{5, 5};
  const halvo::math::Point2<int> outside{500, 500};

  button->on_mouse_enter();
  EXPECT_EQ(Look(*button, "lamp"), "buttons/lamp_active");
  button->on_press(inside);
  EXPECT_EQ(Look(*button, "lamp"), "buttons/lamp_selected");
  // Leaving while held brings back the normal look but keeps the press, so entering again shows
  // "selected" and not "active".
  button->on_mouse_leave();
  EXPECT_EQ(Look(*button, "lamp"), "lamp");
  EXPECT_TRUE(button->pressed());
  button->on_mouse_enter();
  EXPECT_EQ(Look(*button, "lamp"), "buttons/lamp_selected");
  // The cursor is still over the button after this release, so the look goes to "active" and not
  // to the normal one.
  button->on_release(inside);
  EXPECT_EQ(Look(*button, "lamp"), "buttons/lamp_active");
  EXPECT_EQ(Count("custom_action light"), 1u);
  // A button sends no click of a material object.
  EXPECT_TRUE(recorder->notes.empty() ||
              std::find(recorder->notes.begin(), recorder->notes.end(),
                        "click_material_object lamp") == recorder->notes.end());

  // Released outside after a press: nothing runs, the look is normal.
  button->on_press(inside);
  button->on_mouse_leave();
  button->on_release(outside);
  EXPECT_EQ(Look(*button, "lamp"), "lamp");
  EXPECT_FALSE(button->pressed());
  // A release over the button without a press on it runs nothing.
  button->on_release(inside);
  // The count runs on from the first press, so a 1 here covers both the release outside and the
  // release without a press.
  EXPECT_EQ(Count("custom_action light"), 1u);
}

TEST_F(ButtonTest, LooksComeFromTheResourceIdAndFallBackToThePicture) {
  WriteLooks("");
  WriteLooks("sub_scenes/box/");
  WritePicture("bare", scene_objects_test::Picture(32, 32, 0xFF101010u));
  WriteLevel("");
  Start();
  struct Case {
    const char* name;
    const char* sub_scene;
    const char* hover;
    const char* pressed;
  };
  for (const Case& c : {Case{"lamp", "", "buttons/lamp_active", "buttons/lamp_selected"},
                        Case{"lamp", "box", "buttons/sub_scenes/box/lamp_active",
                             "buttons/sub_scenes/box/lamp_selected"},
                        // Without extra looks the ordinary picture stays.
                        Case{"bare", "", "bare", "bare"}}) {
    SCOPED_TRACE(std::string(c.sub_scene) + "/" + c.name);
    auto button = std::make_shared<ov::ButtonSceneObject>(c.name, 3);
    button->set_sub_scene(c.sub_scene);
    Add(button);
    Step();
    const auto* picture = dynamic_cast<ov::SceneObjectRenderable*>(button->renderable().get());
    ASSERT_NE(picture, nullptr);
    // Without this check a missing picture would make both sides of the comparisons below null,
    // and they would pass.
    ASSERT_NE(resources->resource(c.hover), nullptr);
    button->on_mouse_enter();
    EXPECT_EQ(picture->image(), resources->resource(c.hover));
    button->on_press({5, 5});
    EXPECT_EQ(picture->image(), resources->resource(c.pressed));
    button->on_mouse_leave();
    EXPECT_EQ(picture->image(), resources->resource(button->resource_id()));
  }
}

TEST_F(ButtonTest, ActionsComeFromTheLevelsButtonSet) {
  WriteLooks("");
  WriteScene(
      "<objects><lamp><button><actions actions='set_mark'><set_mark name='lit'/></actions>"
      "</button></lamp></objects>");
  Start();
  // The key holder keeps the marks, so it must be in the scene before the button's set_mark runs.
  const auto marks = Add(std::make_shared<ov::KeyHolderSceneObject>());
  auto button = std::make_shared<ov::ButtonSceneObject>("lamp", 3);
  Add(button);
  Step();
  // No set_button_actions is called here: the one action can only come from the level entry.
  ASSERT_EQ(button->button_actions().size(), 1u);
  button->on_press({5, 5});
  button->on_release({5, 5});
  EXPECT_TRUE(marks->has_mark("lit"));
}

TEST_F(ButtonTest, AButtonDrawnByAnAnimationKeepsItsLookAndStillRuns) {
  WriteLooks("");
  WriteLevel("");
  Start();
  const auto button = Button();
  // This replaces the renderable after the button's first update; the last check proves that no
  // mouse event put a picture renderable back.
  button->set_renderable(std::make_shared<scene_objects_test::FakeRenderable>());
  button->on_mouse_enter();
  button->on_press({5, 5});
  button->on_release({5, 5});
  EXPECT_EQ(Count("custom_action light"), 1u);
  EXPECT_EQ(dynamic_cast<ov::SceneObjectRenderable*>(button->renderable().get()), nullptr);
}

TEST(ButtonRecord, WritesVersionZeroThenTheMaterialRecord) {
  ov::ButtonSceneObject button("lamp", 3);
  ov::MaterialSceneObject material("lamp", 3);
  const std::string bytes = Written(button);
  // The record is a version and the material's record with nothing after it, so a press in
  // progress is not saved.
  EXPECT_EQ(bytes, Bytes{}.i32(0).bytes + Written(material));
  ov::ButtonSceneObject back;
  ASSERT_TRUE(Read(bytes, back));
  EXPECT_EQ(back.name(), "lamp");
  EXPECT_FALSE(back.pressed());
  // One missing byte at the end must fail the whole read.
  EXPECT_FALSE(Read(bytes.substr(0, bytes.size() - 1), back));
}

}  // namespace
