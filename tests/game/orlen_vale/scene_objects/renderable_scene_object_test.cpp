// The renderable scene object: deferred set-up from the level, setters,
// states and the next-state switch, the designers' depth nudge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/widgets/WidgetManager.h"
#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/gui/VisualHolders.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/renderables/Animation3dSceneObjectRenderable.h"
#include "halvo/orlen_vale/renderables/EmptySceneObjectRenderable.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/scene_objects/DeepLevelListener.h"
#include "support/TempDir.h"

namespace {

using namespace scene_objects_test;
using Point = halvo::math::Point2<int>;
using Size = halvo::math::Dimensions2<int>;

// Counts the notes that equal the text exactly; a note with more words after the name is not
// counted. The cast turns the signed result of std::count into the unsigned type the tests compare
// with.
size_t Count(const std::vector<std::string>& notes, const std::string& note) {
  return static_cast<size_t>(std::count(notes.begin(), notes.end(), note));
}

using RenderableObjectTest = SceneObjectsFixture;

// One object goes through updates before the resources are loaded, its set-up, run-time changes,
// removal and a second activation. In this test each add_renderable note stands for one set-up, so
// the count shows a set-up that ran too often or while the object was out of the scene.
TEST_F(RenderableObjectTest, SetUpWaitsForTheTableRunsOnceAndKeepsRunTimeValuesOnReactivation) {
  WritePicture("door", {4, 3});
  WritePicture("wall", {2, 2});
  WriteLevel(R"(<door position="5; 6" deep_level="3" alpha="0.5" visible="true"/>)");
  MakeWorld();
  ASSERT_EQ(resources->resource_count(), 2u);
  auto door = Add(std::make_shared<ov::RenderableSceneObject>("door", 0));
  Step(2);
  // Before the counts meet: no renderable and no level key read (a read
  // would have added "dimensions" with its default).
  EXPECT_EQ(door->renderable(), nullptr);
  // A value the entry lacks comes back as a marker text. The level written above has no
  // hint_offset, so its presence after the load shows that the set-up has read the entry and
  // stored a default.
  EXPECT_EQ(LevelValue(ObjectKey("door"), "hint_offset"), "<none>");
  EXPECT_EQ(door->position(), (Point{0, 0}));

  LoadResources();
  ASSERT_NE(door->renderable(), nullptr);
  EXPECT_NE(LevelValue(ObjectKey("door"), "hint_offset"), "<none>");
  EXPECT_EQ(door->position(), (Point{5, 6}));
  EXPECT_EQ(door->renderable()->position(), (Point{5, 6}));
  EXPECT_EQ(door->deep_level(), 3);
  EXPECT_EQ(door->renderable()->deep_level(), 3);
  EXPECT_FLOAT_EQ(door->renderable()->alpha(), 0.5f);
  EXPECT_EQ(door->renderable()->dimensions(), (Size{4, 3}));
  EXPECT_TRUE(door->is_visible());
  Step(3);
  EXPECT_EQ(Count(recorder->notes, "add_renderable"), 1u) << "the set-up ran once";

  // Run-time changes win over the level on the next activation.
  door->set_position({40, 50});
  // The object is marked as moved as well as given a position; in this state it comes back at 40,
  // 50 and not at the level's 5, 6.
  door->set_moved(true);
  door->hide();
  world->scene->remove_object(door.get());
  EXPECT_EQ(door->renderable(), nullptr);
  Step();
  EXPECT_EQ(Count(recorder->notes, "add_renderable"), 1u) << "an inactive object sets up nothing";
  Add(door);
  Step();
  EXPECT_EQ(Count(recorder->notes, "add_renderable"), 2u);
  ASSERT_NE(door->renderable(), nullptr);
  EXPECT_EQ(door->position(), (Point{40, 50}));
  EXPECT_EQ(door->renderable()->position(), (Point{40, 50}));
  EXPECT_FALSE(door->is_visible());
  // Hiding the object did not touch the level, which still says visible, so the hidden state after
  // the second activation was kept by the object.
  EXPECT_EQ(LevelValue(ObjectKey("door"), "visible"), "true");
}

// No scene or level is needed here: a fake renderable is handed to the object, and each setter
// must pass its value on to it at once.
TEST(RenderableSceneObject, AlphaClampsAndOnlyTheThreeExactDrawModesApply) {
  ov::RenderableSceneObject object("a", 0);
  auto fake = std::make_shared<FakeRenderable>();
  object.set_renderable(fake);
  const struct {
    float given, stored;
  } alphas[] = {
      {-0.5f, 0.0f}, {2.0f, 1.0f}, {0.25f, 0.25f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  // The object and the renderable must hold the same clamped value: 2 becomes 1 and -0.5 becomes
  // 0. NaN fails every ordered comparison, so it needs care in a clamp; here it must end as 0.
  for (const auto& c : alphas) {
    object.set_alpha(c.given);
    EXPECT_EQ(object.alpha(), c.stored) << c.given;
    EXPECT_EQ(fake->alpha(), c.stored) << c.given;
  }
  const struct {
    const char* mode;
    int32_t drawn;
  } modes[] = {{"additive", 1}, {"Additive", 1}, {"multiplicative", 2}, {"normal", 0},
               {"additive", 1}, {"", 1},         {"Normal", 1}};
  // The order of the cases matters, as each starts from the mode the one before left. The unknown
  // names Additive, the empty one and Normal come after additive, so a 1 that stays shows that
  // they are ignored and do not reset the mode to 0.
  for (const auto& c : modes) {
    object.set_draw_mode(c.mode);
    EXPECT_EQ(fake->draw_mode(), c.drawn) << c.mode;
  }
  ov::RenderableSceneObject bare("b", 0);
  bare.set_draw_mode("additive");  // no renderable: nothing to change, no crash
  // The alpha is clamped and stored without a renderable too: 3 becomes 1.
  bare.set_alpha(3.0f);
  EXPECT_EQ(bare.alpha(), 1.0f);
}

// A state change replaces the renderable. The new one takes its picture from the state's
// resource_id, while position, depth, alpha and visibility are carried over from the object.
TEST_F(RenderableObjectTest, SetStateMakesTheStatesPictureAndReappliesTheObjectsValues) {
  WritePicture("door", {4, 3});
  WritePicture("door_open", {6, 2});
  WriteLevel(R"(<door position="5; 6" deep_level="2"><states><open resource_id="door_open"/>)"
             R"(<broken resource_id="gone"/></states></door>)");
  MakeWorld();
  auto door = Add(std::make_shared<ov::RenderableSceneObject>("door", 0));
  LoadResources();
  ASSERT_NE(door->renderable(), nullptr);
  door->set_alpha(0.5f);
  door->hide();
  // Holding the old renderable keeps it alive, so the new one cannot have the same address and the
  // old one can still be asked whether it was removed.
  const auto old = door->renderable();

  door->set_state("open");
  EXPECT_EQ(door->state(), "open");
  ASSERT_NE(door->renderable(), old);
  EXPECT_TRUE(old->is_removed());
  EXPECT_EQ(door->renderable()->dimensions(), (Size{6, 2}));
  EXPECT_EQ(door->renderable()->position(), (Point{5, 6}));
  EXPECT_EQ(door->renderable()->deep_level(), 2);
  EXPECT_FALSE(door->renderable()->is_visible());
  EXPECT_FLOAT_EQ(door->renderable()->alpha(), 0.5f);
  // One note comes from the set-up and one from the change to open.
  EXPECT_EQ(Count(recorder->notes, "add_renderable"), 2u);

  // The empty name is the normal state (a put-down carried object).
  door->set_state("");
  EXPECT_EQ(door->state(), "normal");
  EXPECT_EQ(door->renderable()->dimensions(), (Size{4, 3}));

  // A state without a picture shows nothing and hits nothing.
  door->set_state("broken");
  EXPECT_NE(std::dynamic_pointer_cast<ov::EmptySceneObjectRenderable>(door->renderable()), nullptr);
  // The point 6, 7 lies one pixel inside the top-left corner of a picture placed at 5, 6, so a
  // picture left over from the normal state would cover it.
  EXPECT_FALSE(door->renderable()->hit_test({6, 7}));
}

// A triangle whose position moves from 0 to `length` seconds, clamped: it
// plays once.
std::shared_ptr<a3d_test::a3d::Animation> OnceAnimation(float length) {
  namespace g = a3d_test::g;
  auto animation = std::make_shared<a3d_test::a3d::Animation>();
  // The reference stays valid because no second mesh object is added, which could move the first.
  auto& object = animation->mesh_objects.emplace_back();
  object.mesh.vertices = {
      {0, 0, 0, 0, 0, 0xFFFFFFFF}, {10, 0, 0, 1, 0, 0xFFFFFFFF}, {0, 10, 0, 0, 1, 0xFFFFFFFF}};
  object.mesh.indices = {0, 1, 2};
  // Two linear keys move the triangle by 1 along x, from time 0 to the given length, so the last
  // key sets how long the animation lasts.
  object.transform.set_position_keys(
      a3d_test::keys_of<g::LinearInterpolator<g::LinearKey<g::Vector3f>>>(
          {{g::Vector3f(0, 0, 0), 0.0f}, {g::Vector3f(1, 0, 0), length}}));
  object.transform.set_mode(g::Controller::clamp);
  // The range is computed after the keys and the mode are set; for a length of 0.5 the test below
  // expects a duration of exactly 0.5.
  object.transform.compute_range();
  return animation;
}

TEST_F(RenderableObjectTest, AOncePlayingStateSwitchesOnTheFrameItsTimeReachesTheLengthALoopNever) {
  // The checks on both animations come first: the rest of the test means nothing unless one plays
  // once for exactly 0.5 seconds and the other loops.
  const auto once = OnceAnimation(0.5f);
  ASSERT_FALSE(once->is_looped());
  ASSERT_EQ(once->duration(), 0.5f);
  const auto looped = a3d_test::sample_animation();
  ASSERT_TRUE(looped->is_looped());
  // A folder holding .a3d files holds only animations: they get their own.
  WriteAnimation("anims/opening", a3d_test::write_animation(*once));
  WriteAnimation("anims/glow", a3d_test::write_animation(*looped));
  WritePicture("door", {4, 3});
  WritePicture("lamp", {4, 3});
  WritePicture("opened", {6, 2});
  WriteLevel(R"(<door><states><opening resource_id="anims/opening" next_state="open"/>)"
             R"(<open resource_id="opened"/></states></door>)"
             R"(<lamp><states><glow resource_id="anims/glow" next_state="open"/></states></lamp>)");
  MakeWorld();
  auto door = Add(std::make_shared<ov::RenderableSceneObject>("door", 0));
  auto lamp = Add(std::make_shared<ov::RenderableSceneObject>("lamp", 0));
  LoadResources();
  door->set_state("opening");
  lamp->set_state("glow");
  auto playing =
      std::dynamic_pointer_cast<ov::Animation3dSceneObjectRenderable>(door->renderable());
  ASSERT_NE(playing, nullptr);
  EXPECT_EQ(door->state(), "open") << "the state to come is stored at once";
  const auto lamp_renderable = lamp->renderable();
  ASSERT_NE(std::dynamic_pointer_cast<ov::Animation3dSceneObjectRenderable>(lamp_renderable),
            nullptr);
  // The renderables run with the render layer; quarters of the length keep
  // the sums exact.
  for (int frame = 1; frame <= 4; ++frame) {
    // The renderables are advanced before the step, so the object sees the new time in the same
    // frame. Frame 3 ends at 0.375 and must keep the animation; frame 4 ends at 0.5, the full
    // length, and must switch.
    playing->update(0.125f);
    lamp_renderable->update(0.125f);
    Step();
    if (frame < 4) {
      EXPECT_EQ(door->renderable(), playing) << frame;
    }
  }
  // The state was already called open while the animation played, so the switch shows in the
  // renderable and its size, not in the name.
  EXPECT_NE(door->renderable(), playing);
  EXPECT_EQ(door->state(), "open");
  EXPECT_EQ(door->renderable()->dimensions(), (Size{6, 2}));
  // Forty frames of 0.125 are 5 more seconds for the looped animation. Its next_state must not be
  // followed, and unlike the door the lamp keeps the name of the state it is in.
  for (int frame = 0; frame < 40; ++frame) {
    lamp_renderable->update(0.125f);
    Step();
  }
  EXPECT_EQ(lamp->renderable(), lamp_renderable);
  EXPECT_EQ(lamp->state(), "glow");
}

// The attachment is remembered although nothing can be shown for it: the list of attached
// particles has one entry and the list of their renderables none. The second activation meets the
// same entry again and must skip it as quietly as the first.
TEST_F(RenderableObjectTest, ParticlesWithAMissingDescriptionOrImageAreSkipped) {
  WritePicture("door", {4, 3});
  WriteLevel("<door/>");
  MakeWorld();
  auto door = Add(std::make_shared<ov::RenderableSceneObject>("door", 0));
  LoadResources();
  EXPECT_NO_THROW(door->add_particles("sparks", ov::AttachedParticles{"spark", "missing", {1, 2}}));
  EXPECT_EQ(door->attached_particles().size(), 1u);
  EXPECT_TRUE(door->particle_renderables().empty());
  world->scene->remove_object(door.get());
  EXPECT_NO_THROW(Add(door));
  Step();
  EXPECT_TRUE(door->particle_renderables().empty());
}

// The designers' overlay with one rectangle holder over a level entry.
TEST_F(RenderableObjectTest, ArrowKeysNudgeTheSelectedHoldersDepthAndSaturate) {
  WriteLevel(R"(<door deep_level="3"/>)");
  // The holder stands for the door's level entry, and the listener edits the deep_level value
  // stored there, so no scene or object is needed.
  halvo::mobrin::RectanglePropertyHolder holder(ObjectKey("door"), kScene);
  ov::DeepLevelListener listener;
  const struct {
    const char* stored;
    int key;
    const char* written;
  } cases[] = {{"3", 0x26, "4"},
               {"3", 0x28, "2"},
               {"3", 0x25, "3"},
               {"2147483647", 0x26, "2147483647"},
               {"-2147483648", 0x28, "-2147483648"},
               {"99999999999999999999", 0x26, "2147483647"}};
  for (const auto& c : cases) {
    SetLevelValue(ObjectKey("door"), "deep_level", c.stored);
    // The listener is called directly, without the overlay. Key 0x26 adds one, 0x28 takes one off
    // and 0x25 changes nothing. At either end of the 32-bit range the value stays put instead of
    // wrapping, and a stored text too large for the range ends as 2147483647.
    listener.on_key_down(&holder, c.key);
    EXPECT_EQ(LevelValue(ObjectKey("door"), "deep_level"), c.written) << c.stored << " " << c.key;
  }
  // Keys reach the listener only through the overlay's selection: with
  // nothing selected the up arrow writes nothing.
  SetLevelValue(ObjectKey("door"), "deep_level", "3");
  {
    halvo::mobrin::MobrinVisualHoldersManager overlay;
    // The global pointer refers to a local object, so it is set back to null before the overlay
    // goes out of scope. The inner block makes the shown holder go away earlier still, while the
    // manager is in place.
    halvo::mobrin::set_visual_holders_manager(&overlay);
    {
      halvo::mobrin::RectanglePropertyHolder shown(ObjectKey("door"), kScene);
      // The listener is registered and the overlay is shown, so the missing selection is what
      // keeps the key from changing the depth.
      overlay.add_listener(&shown, std::make_shared<ov::DeepLevelListener>());
      overlay.show();
      app->widgetManager->KeyDown(0x26);
      app->widgetManager->KeyUp(0x26);
      overlay.hide();
    }
    halvo::mobrin::set_visual_holders_manager(nullptr);
  }
  EXPECT_EQ(LevelValue(ObjectKey("door"), "deep_level"), "3");
  // A holder without the property: nothing is added.
  halvo::mobrin::RectanglePropertyHolder other(ObjectKey("wall"), kScene);
  // The wall has no entry in the level; a nudge must not create a depth for it.
  listener.on_key_down(&other, 0x26);
  EXPECT_EQ(LevelValue(ObjectKey("wall"), "deep_level"), "<none>");
}

}  // namespace

namespace {

using namespace scene_objects_test;

// Adds a switch for design mode to the scene fixture. The configuration is global to the process,
// so the destructor puts it back for the tests that run later.
class StateRenderableTest : public SceneObjectsFixture {
 protected:
  // Read-only values keep what they loaded: an empty configuration is
  // loaded on the way out.
  ~StateRenderableTest() override {
    halvo::mobrin::app_config()->clear();
    halvo::mobrin::user_config()->clear();
    halvo::mobrin::app_config()->load_values();
    halvo::mobrin::app_config()->clear();
  }
  // The design-mode switch is read from the configuration files.
  void LoadDesignMode(bool on) {
    halvo::mobrin::app_config()->clear();
    halvo::mobrin::user_config()->clear();
    config_dir.write("config/app.cfg.xml", std::string("<config><debug design_mode=\"") +
                                               (on ? "1" : "0") + "\"/></config>\n");
    // The user paths point into the temporary folder, where the fixture writes no such files, so
    // the application file alone decides the switch.
    halvo::mobrin::ConfigFilePaths paths;
    paths.application = config_dir.file("config/app.cfg.xml");
    paths.user = config_dir.file("product/config/app_user.cfg.xml");
    paths.fallback_user = config_dir.file("config/app_user.cfg.xml");
    // A failed ASSERT leaves this helper but not the test that called it; the test goes on with
    // whatever mode is set.
    ASSERT_TRUE(halvo::mobrin::load_config_files(paths));
    ASSERT_EQ(ov::is_design_mode(), on);
  }
  test_support::TempDir config_dir;
};

// The first renderable must have a shadow, or the edit would have no updater to worry about. Three
// state changes then replace the renderable three times before the offset is edited.
TEST_F(StateRenderableTest, AShadowOffsetEditAfterAStateChangeReachesOnlyTheLiveRenderable) {
  WritePicture("door", {4, 3});
  WritePicture("shadows/door_shadow", {4, 3, 0x80000000u});
  WritePicture("ajar", {5, 3});
  WriteLevel(R"(<door><states><open resource_id="ajar"/></states></door>)");
  MakeWorld();
  auto door = Add(std::make_shared<ov::RenderableSceneObject>("door", 0));
  LoadResources();
  auto first = std::dynamic_pointer_cast<ov::SceneObjectRenderable>(door->renderable());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->shadow_image(), nullptr);
  // The test gives up its own reference; otherwise it would keep the first renderable alive past
  // the state change.
  first.reset();
  door->set_state("open");
  door->set_state("normal");
  door->set_state("open");
  // The old renderables are gone; their updaters must not run.
  SetLevelValue(ObjectKey("door"), "shadow_offset", "3; 4");
  auto live = std::dynamic_pointer_cast<ov::SceneObjectRenderable>(door->renderable());
  ASSERT_NE(live, nullptr);
  // The offset was written to the door's own entry, yet the object is in the state open, so that
  // entry serves the state's renderable too.
  EXPECT_EQ(live->shadow_offset(), (halvo::math::Vector2<int>{3, 4}));
  EXPECT_EQ(live->position(), (halvo::math::Point2<int>{0, 0})) << "only the shadow moves";
}

// With a length of 1e30 seconds, a small fixed time step added to a float stops changing it long
// before the end is reached. Sizing has to limit the number of its steps for this test to finish
// at all.
TEST_F(StateRenderableTest, DesignModeSizesAnAnimationOfHugeLengthInBoundedSteps) {
  LoadDesignMode(true);
  // A sub-scene folder of its own holds the animation.
  Write(ov::scene_objects_folder(kScene, "s") + "/door.a3d",
        a3d_test::write_animation(*OnceAnimation(1e30f)));
  // The level is written by hand because the door belongs under the sub-scene s, and it is then
  // registered for the room.
  Write("xml/levels/room.xml",
        "<root><scenes><room><sub_scenes><s><objects><door/></objects></s></sub_scenes>"
        "</room></scenes></root>");
  registry->add_manager(kScene, env.root() + "/xml/levels/room.xml");
  MakeWorld();
  auto door = std::make_shared<ov::RenderableSceneObject>("door", 0);
  // The sub-scene is set before the object is added, so the activation already looks up the entry
  // and the animation under s.
  door->set_sub_scene("s");
  Add(door);
  LoadResources();
  // Design mode is on while the resources load and the object is set up, and goes off before the
  // checks.
  LoadDesignMode(false);
  ASSERT_NE(std::dynamic_pointer_cast<ov::Animation3dSceneObjectRenderable>(door->renderable()),
            nullptr);
  // The size is both written to the level and kept by the object: 10 by 10, the extent of the
  // triangle with corners at 0, 0 and 10, 0 and 0, 10.
  EXPECT_EQ(LevelValue(ov::scene_object_key(kScene, "s", "door"), "dimensions"), "10; 10");
  EXPECT_EQ(door->dimensions(), (halvo::math::Dimensions2<int>{10, 10}));
}

}  // namespace
