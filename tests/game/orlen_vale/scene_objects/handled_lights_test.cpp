// Lanterns, darkness and ultraviolet objects in a scene: the switch
// records, the state reaching the renderables, saving, and clicks through
// the dark.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/orlen_vale/renderables/lights_test_support.h"
#include "game/orlen_vale/scene_objects/record_round_trip.h"
#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/renderables/LightRenderables.h"
#include "halvo/orlen_vale/scene_objects/DarknessSceneObject.h"
#include "halvo/orlen_vale/scene_objects/LanternSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/UltraVioletLanternSceneObject.h"
#include "halvo/orlen_vale/scene_objects/UltraVioletSceneObject.h"

namespace scene_objects_test {
namespace {

using lights_test::filled;
using lights_test::pixel;
using scene_object_records::Read;
using scene_object_records::Written;

// A switch travels in two stages: dispatching the record changes the lantern's flag at once, and
// the next Step carries the state to the light renderables. DarkLit and SignLit look at the far
// end of that path, so they lag behind is_on until the scene is stepped.
class LightsFixture : public SceneObjectsFixture {
 protected:
  // A scene with both lanterns, the input handler, a 6 x 6 darkness at
  // (0, 0) and a 6 x 6 ultraviolet picture at (10, 0), both opaque white.
  void Build(bool with_lanterns = true) {
    // The colours have alpha first: "dark" is filled with opaque black and "sign" with opaque
    // white. The black value is what a pixel of the darkness shows where no ray has cut it.
    WritePicture("dark", {6, 6, 0xFF000000u});
    WritePicture("sign", {6, 6, 0xFFFFFFFFu});
    WriteLevel(R"(<dark position="0; 0" deep_level="5"/><sign position="10; 0" deep_level="5"/>)");
    MakeWorld();
    // Without lanterns both pointers stay null, so a test that builds this way must not use them.
    if (with_lanterns) {
      lantern = Add(std::make_shared<ov::LanternSceneObject>());
      uv_lantern = Add(std::make_shared<ov::UltraVioletLanternSceneObject>());
    }
    handler = SceneHandler();
    dark = Add(std::make_shared<ov::DarknessSceneObject>("dark", 5));
    sign = Add(std::make_shared<ov::UltraVioletSceneObject>("sign", 5));
    // The rays are handed to the renderables, so they come after the resources are loaded.
    LoadResources();
    GiveRays();
  }
  // The tests' game has no interface images: each light gets a 2 x 2
  // opaque ray.
  void GiveRays() {
    // A picture without a light renderable is skipped. Both `dark` and `sign` must exist, though,
    // since they are dereferenced first.
    if (dark->light_renderable()) dark->light_renderable()->set_ray_image(filled(2, 2, ~0u));
    if (sign->light_renderable()) sign->light_renderable()->set_ray_image(filled(2, 2, ~0u));
  }
  // The record carries nothing but its name and goes out as a custom action to the whole world, so
  // the objects have to tell by the name whether it is meant for them.
  void Switch(const std::string& name) {
    halvo::mobrin_game::NamedProperties record;
    record.set_name(name);
    world->actions().dispatch(logic::BaseAction::make(
        halvo::mobrin_game::ActionName("custom_action"), std::move(record)));
  }
  // The handler the scene makes for itself, whose pointer the rays follow.
  std::shared_ptr<ov::OrlenValeSceneInputHandler> SceneHandler() const {
    return ov::find_scene_input_handler(*world->scene);
  }
  bool DarkLit() const { return dark->light_renderable()->lantern_on(); }
  bool SignLit() const { return sign->light_renderable()->lantern_on(); }

  std::shared_ptr<ov::LanternSceneObject> lantern;
  std::shared_ptr<ov::UltraVioletLanternSceneObject> uv_lantern;
  std::shared_ptr<ov::OrlenValeSceneInputHandler> handler;
  std::shared_ptr<ov::DarknessSceneObject> dark;
  std::shared_ptr<ov::UltraVioletSceneObject> sign;
};

// The two kinds of light are independent: turning ultraviolet off in the third case leaves the
// lantern and the darkness lit. A record with an unknown name changes nothing.
TEST_F(LightsFixture, EachSwitchLightsOnlyItsOwnPictures) {
  Build();
  ASSERT_TRUE(dark->light_renderable());
  ASSERT_TRUE(sign->light_renderable());
  EXPECT_EQ(dark->renderable(), dark->light_renderable());
  struct Case {
    const char* record;
    bool lantern, uv, dark_lit, sign_lit;
  };
  // Applied one after another.
  const Case cases[] = {
      {"ultra_violet_on", false, true, false, true},  {"lantern_on", true, true, true, true},
      {"ultra_violet_off", true, false, true, false}, {"lantern_off", false, false, false, false},
      {"lantern_on", true, false, true, false},       {"something_else", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    Switch(c.record);
    // The flags are checked before the step and the renderables after it, because the flag changes
    // during the dispatch itself.
    EXPECT_EQ(lantern->is_on(), c.lantern);
    EXPECT_EQ(uv_lantern->is_on(), c.uv);
    Step();
    EXPECT_EQ(DarkLit(), c.dark_lit);
    EXPECT_EQ(SignLit(), c.sign_lit);
  }
}

TEST_F(LightsFixture, OffThenOnInOneFrameReadsOnAndCutsAtThePointer) {
  Build();
  handler->set_cursor_position({2, 2});
  // Both records arrive before any step, so the update sees only the final state and the brief
  // "off" leaves no trace.
  Switch("lantern_off");
  Switch("lantern_on");
  EXPECT_FALSE(DarkLit()) << "the state is read at the next update";
  Step();
  EXPECT_TRUE(DarkLit());
  // The renderable's own update cuts the ray into the working image. The 2 x 2 ray is centred on
  // the pointer at (2, 2) and covers pixels 1 and 2 each way: (1, 1) becomes fully transparent,
  // (3, 3) stays black.
  dark->light_renderable()->update(kDt);
  ASSERT_TRUE(dark->light_renderable()->working_image());
  EXPECT_EQ(pixel(*dark->light_renderable()->working_image(), 1, 1), 0x00000000u);
  EXPECT_EQ(pixel(*dark->light_renderable()->working_image(), 3, 3), 0xFF000000u);
}

TEST_F(LightsFixture, LanternOnWithoutPicturesOnlyChangesTheFlagAndNoLanternMeansOff) {
  // No darkness in the scene: only the flag changes.
  MakeWorld();
  // Counted before the lantern is added, so the one extra object is the lantern itself and the
  // switch has brought in nothing more.
  const size_t objects = world->scene->object_count();
  auto alone = Add(std::make_shared<ov::LanternSceneObject>());
  Switch("lantern_on");
  Step();
  EXPECT_TRUE(alone->is_on());
  EXPECT_EQ(world->scene->object_count(), objects + 1);
}

// The pictures take their light from a lantern in the scene, not from the switch records, so
// records with no lantern to receive them leave both unlit.
TEST_F(LightsFixture, ASceneWithoutLanternsKeepsItsPicturesDark) {
  Build(false);
  Switch("lantern_on");
  Switch("ultra_violet_on");
  Step();
  EXPECT_FALSE(DarkLit());
  EXPECT_FALSE(SignLit());
}

TEST_F(LightsFixture, SavedOnLoadsOnAndCutsInTheFirstUpdates) {
  // Declared outside the block so that the state read from the record outlives the first world.
  ov::LanternSceneObject saved;
  ov::LanternSceneObject saved_off;
  {
    Build();
    Switch("lantern_on");
    Switch("ultra_violet_on");
    Step();
    const std::string bytes = Written(*lantern);
    EXPECT_EQ(bytes, Written(*uv_lantern));
    // The length is given because the bytes begin with zeros, which would otherwise end the
    // string. After four zero bytes the last one is the flag: 1 for on, 0 for off. Both kinds of
    // lantern write the same record.
    EXPECT_EQ(bytes, std::string("\0\0\0\0\1", 5));
    ASSERT_TRUE(Read(bytes, saved));
    EXPECT_EQ(Written(saved_off), std::string("\0\0\0\0\0", 5));
    world.reset();
  }
  EXPECT_TRUE(saved.is_on());

  WriteLevel(R"(<dark position="0; 0" deep_level="5"/>)");
  MakeWorld();
  auto loaded = std::make_shared<ov::LanternSceneObject>();
  ASSERT_TRUE(Read(Written(saved), *loaded));
  // No switch is sent in this world, so the light can come only from the flag in the loaded
  // record.
  Add(loaded);
  handler = SceneHandler();
  dark = Add(std::make_shared<ov::DarknessSceneObject>("dark", 5));
  handler->set_cursor_position({3, 3});
  LoadResources();
  // The ray is set directly because GiveRays would also reach for `sign`, which this test does not
  // create.
  dark->light_renderable()->set_ray_image(filled(2, 2, ~0u));
  Step();
  EXPECT_TRUE(dark->light_renderable()->lantern_on());
  dark->light_renderable()->update(kDt);
  ASSERT_TRUE(dark->light_renderable()->working_image());
  EXPECT_EQ(pixel(*dark->light_renderable()->working_image(), 2, 2), 0x00000000u);
}

// Setting a state replaces the light renderable, and the new one starts unlit although the lantern
// is still on. A plain step does not light it; another switch record does, even one that repeats
// the present state.
TEST_F(LightsFixture, ANewStateStartsDarkUntilTheNextSwitch) {
  Build();
  Switch("lantern_on");
  Step();
  ASSERT_TRUE(DarkLit());
  const auto before = dark->light_renderable();
  dark->set_state("normal");
  ASSERT_NE(dark->light_renderable(), before);
  // The ray belonged to the replaced renderable, so the new one needs its own.
  GiveRays();
  Step();
  EXPECT_FALSE(DarkLit());
  Switch("lantern_on");
  Step();
  EXPECT_TRUE(DarkLit());
}

TEST_F(LightsFixture, ClicksPassThroughTheDarkness) {
  WritePicture("dark", {6, 6, 0xFF000000u});
  WritePicture("box", {4, 4, 0xFFFF0000u});
  WriteLevel(R"(<dark position="0; 0" deep_level="9"/><box position="1; 1" deep_level="1"/>)");
  MakeWorld();
  Add(std::make_shared<ov::LanternSceneObject>());
  auto box = Add(std::make_shared<ov::MaterialSceneObject>("box", 1));
  dark = Add(std::make_shared<ov::DarknessSceneObject>("dark", 9));
  LoadResources();
  // (2, 2) lies in both pictures, and the box is found although the darkness is above it. (5, 5)
  // is past the box, which ends at pixel 4, and the darkness there is not picked either.
  EXPECT_EQ(ov::pick_material_object(*world->scene, {2, 2}), box);
  EXPECT_EQ(ov::pick_material_object(*world->scene, {5, 5}), nullptr);
}

TEST_F(LightsFixture, MissingPictureGivesALightThatNeitherDrawsNorCuts) {
  WriteLevel(R"(<ghost position="0; 0"/>)");
  MakeWorld();
  Add(std::make_shared<ov::LanternSceneObject>());
  handler = SceneHandler();
  auto ghost = Add(std::make_shared<ov::DarknessSceneObject>("ghost", 1));
  LoadResources();
  ASSERT_TRUE(ghost->light_renderable());
  // The ray, the lit lantern and the pointer over the object are all supplied, which leaves the
  // missing picture as the reason why no working image appears.
  ghost->light_renderable()->set_ray_image(filled(2, 2, ~0u));
  Switch("lantern_on");
  Step();
  handler->set_cursor_position({1, 1});
  ghost->light_renderable()->update(kDt);
  EXPECT_FALSE(ghost->light_renderable()->working_image());
  EXPECT_FALSE(ghost->light_renderable()->is_ready());
}

}  // namespace
}  // namespace scene_objects_test
