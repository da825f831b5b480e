// The game lookups: the accessors along the owner chains (empty, never a
// null access, when a link is missing), items by type drawn with injected
// random values, missing dependencies, and the snapshots of controls and
// renderables.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/base/MersenneTwister.h"
#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/lookups/lookups_test_support.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TriggerSceneObject.h"

namespace {

using namespace lookups_test;
using halvo::mobrin_game::GameResources;

// The paths go only to the constructor. Neither scan() nor load_all() runs here, so the object
// serves for comparing pointers and holds no loaded picture or font.
std::shared_ptr<GameResources> Resources() {
  return std::make_shared<GameResources>("data", "data_en", "fonts", "gui", "sounds");
}

// ---- Accessors ---------------------------------------------------------------------

class AccessorsTest : public GameFixture {};

// Links are added one stage at a time: first nothing is attached, then the scene joins the game,
// then the object joins the scene. An empty result at each stage is therefore due to the link
// still absent there.
TEST_F(AccessorsTest, MissingLinksGiveEmptyResults) {
  auto scene = std::make_shared<ov::OrlenValeScene>("room");
  auto object = make_object<ov::MaterialSceneObject>("cup", 1);
  // Nothing attached: no session, no game, no scene.
  logic::BaseGame lone_game;
  EXPECT_EQ(ov::session_game_resources(lone_game), nullptr);
  EXPECT_EQ(ov::game_resources_of(*scene), nullptr);
  EXPECT_EQ(ov::scene_object_game_resources(object), nullptr);
  // This lookup takes a shared pointer where its neighbours take references, so a null object is a
  // legal argument and gives an empty result.
  EXPECT_EQ(ov::scene_object_game_resources(nullptr), nullptr);
  EXPECT_EQ(ov::object_scene_resources(*object), nullptr);
  EXPECT_EQ(ov::current_scene_of(lone_game), nullptr);
  EXPECT_EQ(ov::current_scene_resources(lone_game), nullptr);
  // The fixture's game has no scene yet and has not been given to the session here.
  EXPECT_EQ(ov::current_scene_of(*game), nullptr);
  // An application without a screen system.
  EXPECT_EQ(ov::current_scene(), nullptr);
  // The scene is in the game but not current.
  Session().set_game(game);
  // add_object alone does not make a scene current, so current_scene() must stay empty although
  // game and session are now joined.
  game->add_object(scene);
  EXPECT_EQ(ov::current_scene(), nullptr);
  scene->add_object(object);
  // The chain holds, but the session has no resources and the scene no table.
  EXPECT_EQ(ov::scene_object_game_resources(object), nullptr);
  // The object now has an owning scene, but no SceneResourcesObject was added to that scene.
  EXPECT_EQ(ov::object_scene_resources(*object), nullptr);
}

// The full chain is built here: resources in the session, table and object in the scene, and the
// scene made current. Comparing shared pointers shows that each accessor hands out the very object
// put in, not an equal one.
TEST_F(AccessorsTest, TheChainsReachTheSessionAndTheCurrentScene) {
  auto resources = Resources();
  Session().set_game_resources(resources);
  auto scene = std::make_shared<ov::OrlenValeScene>("room");
  auto table = std::make_shared<ov::SceneResourcesObject>();
  scene->add_object(table);
  auto object = make_object<ov::MaterialSceneObject>("cup", 1);
  scene->add_object(object);
  MakeCurrent(scene);

  EXPECT_EQ(ov::session_game_resources(*game), resources);
  EXPECT_EQ(ov::game_resources_of(*scene), resources);
  EXPECT_EQ(ov::scene_object_game_resources(object), resources);
  EXPECT_EQ(ov::current_scene_of(*game), scene);
  EXPECT_EQ(ov::current_scene(), scene);
  // The table was added as an ordinary scene object, and the scene must report it as its
  // resources. The three table lookups below rest on this, so a failure here ends the test.
  ASSERT_EQ(scene->scene_resources(), table);
  EXPECT_EQ(ov::current_scene_resources(*game), table);
  EXPECT_EQ(ov::object_scene_resources(*object), table);
  EXPECT_EQ(ov::scene_resources_of_object(*object), table);
  EXPECT_EQ(ov::find_renderable_object(*scene, "cup"), object);
  // Names are matched with case: "Cup" does not find "cup".
  EXPECT_EQ(ov::find_renderable_object(*scene, "Cup"), nullptr);
}

// ---- Items by type -------------------------------------------------------------------

struct ItemSpec {
  const char* name;
  const char* type;
  // Compared with the fader's level. With a visible fader at 5, items at 1 and 5 are out of reach,
  // while one at 9 can be taken.
  int32_t deep_level;
  bool visible;
  bool takeable;
};

// The cases fill this struct by position, so a new or moved field means changing each initializer.
struct FindCase {
  const char* label;
  std::vector<ItemSpec> items;
  // -1: no fader; otherwise its deep level.
  int fader_level;
  bool fader_visible;
  std::vector<std::string> in_containers;
  // Must hold at least one value, because the index is taken modulo the size.
  std::vector<int> draws;  // repeated from the start when used up
  const char* expected;    // "" for none
};

// Each case builds a scene and asks for a "key". Visible takeable items come first, then a hidden
// takeable one named by a container, then any hidden takeable one. A visible fader rules out both
// hidden steps.
TEST(FindItemByTypeTest, PrefersVisibleThenContainedThenAnyTakeable) {
  // Draws count candidates from zero: with a and b visible, a draw of 1 gives b, and a draw of 7
  // with one candidate still gives a. In the case with draws 2, 1, 1, 0 the first would point at c
  // among the three hidden items, yet a wins because the container names it. Being named by a
  // container does not help an item that cannot be taken.
  const FindCase cases[] = {
      {"no item of the type", {{"a", "coin", 1, true, true}}, -1, false, {}, {0}, ""},
      {"one visible takeable item", {{"a", "key", 1, true, true}}, -1, false, {}, {7}, "a"},
      {"other types are never candidates",
       {{"o", "coin", 1, true, true}, {"a", "key", 1, true, true}},
       -1,
       false,
       {},
       {0},
       "a"},
      {"the draw picks among visible items",
       {{"a", "key", 1, true, true}, {"b", "key", 1, true, true}},
       -1,
       false,
       {},
       {1},
       "b"},
      {"a hidden fader closes nothing", {{"a", "key", 1, true, true}}, 5, false, {}, {0}, "a"},
      {"an open container hides the item behind it",
       {{"a", "key", 1, true, true}},
       5,
       true,
       {},
       {0},
       ""},
      {"an open container hides the item at its level",
       {{"a", "key", 5, true, true}},
       5,
       true,
       {},
       {0},
       ""},
      {"an item in front of the fader is taken",
       {{"a", "key", 9, true, true}},
       5,
       true,
       {},
       {0},
       "a"},
      {"an open container: no fallback to hidden items",
       {{"a", "key", 1, false, true}},
       5,
       true,
       {"a"},
       {0},
       ""},
      {"hidden items: the one in a container first",
       {{"a", "key", 1, false, true}, {"b", "key", 1, false, true}},
       5,
       false,
       {"b"},
       {0},
       "b"},
      {"hidden items: the one in a container whatever the draws",
       {{"a", "key", 1, false, true}, {"b", "key", 1, false, true}, {"c", "key", 1, false, true}},
       -1,
       false,
       {"a"},
       {2, 1, 1, 0},
       "a"},
      {"hidden items outside containers: any takeable one",
       {{"a", "key", 1, false, false}, {"b", "key", 1, false, true}},
       -1,
       false,
       {"a"},
       {0},
       "b"},
      {"a visible item that cannot be taken is never given",
       {{"a", "key", 1, true, false}},
       -1,
       false,
       {"a"},
       {0},
       ""},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new scene for each case keeps items, fader and container of one case out of the next.
    ov::OrlenValeScene scene("room");
    for (const ItemSpec& spec : c.items) {
      auto item = make_object<ov::ItemByTypeSceneObject>(spec.name, spec.deep_level);
      item->set_type_name(spec.type);
      item->set_visible(spec.visible);
      item->set_takeable(spec.takeable);
      scene.add_object(item);
    }
    // Level 0 would still create a fader; only a negative level leaves it out.
    if (c.fader_level >= 0) {
      auto fader = make_object<ov::ContainerFaderSceneObject>("container/fader", c.fader_level);
      fader->set_visible(c.fader_visible);
      scene.add_object(fader);
    }
    // The container is present in each case, with an empty list when the case names nothing, so a
    // container alone must not change the result.
    auto container = make_object<ov::ContainerSceneObject>("box", 3);
    container->set_items(c.in_containers);
    scene.add_object(container);

    // Declared before the random source, whose lambda refers to it, and so outlives it. It
    // restarts at 0 for each case: with four draws the fifth call has index 4 % 4 = 0 and repeats
    // the first value.
    size_t next = 0;
    const Kovra::ScopedSharedRandSource draws([&] { return c.draws[next++ % c.draws.size()]; });
    const auto found = ov::find_item_by_type(scene, "key");
    // No item is turned into an empty name, so one comparison covers both outcomes.
    EXPECT_EQ(found ? found->name() : std::string(), c.expected);
  }
}

TEST(ContainerLookupsTest, FaderAndContainersAreFoundByTypeAndName) {
  ov::OrlenValeScene scene("room");
  // A fader under another name is not the container fader.
  scene.add_object(make_object<ov::ContainerFaderSceneObject>("other/fader", 1));
  EXPECT_EQ(ov::find_container_fader(scene), nullptr);
  auto fader = make_object<ov::ContainerFaderSceneObject>("container/fader", 1);
  scene.add_object(fader);
  // The fader added earlier under "other/fader" is passed over, so type alone is not enough.
  EXPECT_EQ(ov::find_container_fader(scene), fader);

  auto first = make_object<ov::ContainerSceneObject>("drawer", 2);
  first->set_items({"key", "coin"});
  auto second = make_object<ov::ContainerSceneObject>("chest", 2);
  // "coin" is in both containers on purpose, to show that the one added to the scene first is
  // returned.
  second->set_items({"coin"});
  scene.add_object(first);
  scene.add_object(second);
  // Starts with an old entry to show that the lookup replaces the contents. Appending would give
  // second, first, second.
  std::vector<std::shared_ptr<ov::ContainerSceneObject>> containers = {second};
  ov::collect_containers(containers, scene);
  EXPECT_EQ(containers, (std::vector<std::shared_ptr<ov::ContainerSceneObject>>{first, second}));
  EXPECT_EQ(ov::find_container_holding("coin", scene), first);
  // The other overload, with the arguments swapped, must search the same way.
  EXPECT_EQ(ov::find_container_holding(scene, "key"), first);
  EXPECT_EQ(ov::find_container_holding("Coin", scene), nullptr);
}

// Three objects of different types share the name "lever". Each lookup must skip those of another
// type, even when they were added earlier.
TEST(NamedLookupsTest, EachFindsOnlyItsOwnType) {
  ov::OrlenValeScene scene("room");
  scene.add_object(make_object<ov::MaterialSceneObject>("lever", 1));
  EXPECT_EQ(ov::find_takeable_named(scene, "lever"), nullptr);
  EXPECT_EQ(ov::find_necessary_objects_by_contour(scene), nullptr);
  auto takeable = make_object<ov::TakeableSceneObject>("lever", 1);
  scene.add_object(takeable);
  EXPECT_EQ(ov::find_takeable_named(scene, "lever"), takeable);
  EXPECT_EQ(ov::find_takeable_named(scene, "door"), nullptr);
  EXPECT_EQ(ov::find_trigger(scene, "lever"), nullptr);
  auto trigger = std::make_shared<ov::TriggerSceneObject>("lever");
  scene.add_object(trigger);
  EXPECT_EQ(ov::find_trigger(scene, "lever"), trigger);
  EXPECT_EQ(ov::find_trigger(scene, "door"), nullptr);
}

// ---- Missing dependencies ------------------------------------------------------------

TEST(MissingDependencyTest, ReportsTheFirstPairByNames) {
  struct Case {
    const char* label;
    // A list of pairs rather than a map, so that a case can repeat a name and give names out of
    // order.
    std::vector<std::pair<const char*, std::vector<std::string>>> items;
    std::vector<const char*> takeables;
    std::vector<const char*> materials;  // present but not takeable
    bool missing;
    // This and the dependency are compared only when missing is true.
    const char* object;
    const char* dependency;
  };
  // For two items named "door" needing q and c, the needs are joined. As q is takeable, c is
  // reported. With zeta added before alpha, alpha is still reported first, so the order of adding
  // does not decide.
  const Case cases[] = {
      {"a missing, b there", {{"door", {"a", "b"}}}, {"b"}, {}, true, "door", "a"},
      {"both there", {{"door", {"a", "b"}}}, {"a", "b"}, {}, false, "", ""},
      {"a plain object does not count", {{"door", {"a"}}}, {}, {"a"}, true, "door", "a"},
      {"objects in name order", {{"zeta", {"x"}}, {"alpha", {"y"}}}, {}, {}, true, "alpha", "y"},
      {"dependencies in name order", {{"door", {"q", "c"}}}, {}, {}, true, "door", "c"},
      {"equal names share one set",
       {{"door", {"q"}}, {"door", {"c"}}},
       {"q"},
       {},
       true,
       "door",
       "c"},
      {"no dependencies", {{"door", {}}}, {}, {}, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ov::OrlenValeScene scene("room");
    for (const auto& [name, dependencies] : c.items) {
      auto item = make_object<ov::ItemByNameSceneObject>(name, 1);
      item->set_dependencies(dependencies);
      scene.add_object(item);
    }
    for (const char* name : c.takeables)
      scene.add_object(make_object<ov::TakeableSceneObject>(name, 1));
    for (const char* name : c.materials)
      scene.add_object(make_object<ov::MaterialSceneObject>(name, 1));
    // Marker values show that both outputs are left alone when nothing is missing, so a caller
    // must go by the returned bool.
    std::string object = "untouched";
    std::string dependency = "untouched";
    EXPECT_EQ(ov::find_missing_dependency(scene, object, dependency), c.missing);
    EXPECT_EQ(object, c.missing ? c.object : "untouched");
    EXPECT_EQ(dependency, c.missing ? c.dependency : "untouched");
  }
  EXPECT_EQ(ov::missing_dependency_message("door", "a"), "Dependencies not found: door -> a");
}

// ---- Snapshots -------------------------------------------------------------------------

// A control that fills its area and notes whether it had a widget manager
// while drawing.
class FilledControl : public halvo::mobrin::Control {
 public:
  void on_draw(Kovra::Graphics& g) override {
    // Noted during the draw because a borrowed manager is gone again once the snapshot returns.
    had_manager = widget().manager != nullptr;
    g.SetColor(Kovra::Color(255, 0, 0));
    g.FillRect(0, 0, dimensions().width, dimensions().height);
  }
  // Never reset, so it tells whether any draw so far had a manager.
  bool had_manager = false;
};

// Pixels lie row by row: in an image 8 wide, (7, 5) is index 5 * 8 + 7 = 47. The mask drops alpha,
// so opaque black and an untouched pixel both read as 0. Nothing checks the range; x and y must
// lie inside the image.
uint32_t Pixel(const Kovra::MemoryImage& image, int x, int y) {
  return const_cast<Kovra::MemoryImage&>(image).GetBits()[y * image.GetWidth() + x] & 0xFFFFFFu;
}

class SnapshotTest : public GameFixture {};

// The parent and its child both start without a manager. Both must have one while drawing and
// neither afterwards.
TEST_F(SnapshotTest, AControlOffScreenBorrowsTheManagerAndGivesItBack) {
  FilledControl control;
  FilledControl child;
  control.add_child(child);
  control.set_dimensions({8, 6});
  child.set_dimensions({2, 2});
  ASSERT_EQ(control.widget().manager, nullptr);
  const auto image = ov::render_control_to_image(control);
  ASSERT_EQ(image->GetWidth(), 8);
  ASSERT_EQ(image->GetHeight(), 6);
  // The last pixel lies outside the 2 x 2 child, so the red comes from the parent's own fill and
  // reaches the far corner.
  EXPECT_EQ(Pixel(*image, 7, 5), 0xFF0000u);
  EXPECT_TRUE(control.had_manager);
  EXPECT_TRUE(child.had_manager);
  EXPECT_EQ(control.widget().manager, nullptr);
  EXPECT_EQ(child.widget().manager, nullptr);

  // A control with a manager of its own keeps it.
  ov::set_widget_manager_recursive(control.widget(), app->widgetManager);
  EXPECT_EQ(child.widget().manager, app->widgetManager);
  // The image is dropped; what counts is that the snapshot does not clear a manager it did not
  // lend.
  ov::render_control_to_image(control);
  EXPECT_EQ(control.widget().manager, app->widgetManager);
  ov::set_widget_manager_recursive(control.widget(), nullptr);

  // A hidden control draws nothing.
  control.hide();
  const auto blank = ov::render_control_to_image(control);
  // This pixel was inside the parent's red area in the first snapshot, so 0 means that the fill
  // did not run.
  EXPECT_EQ(Pixel(*blank, 3, 3), 0u);
}

TEST_F(SnapshotTest, AControlWithoutAreaGivesAnEmptyImage) {
  FilledControl control;
  // The first element names the type, which lets the others be plain braces.
  for (const auto size : {halvo::math::Dimensions2<int>{0, 0}, {0, 5}, {5, 0}}) {
    control.set_dimensions(size);
    const auto image = ov::render_control_to_image(control);
    ASSERT_NE(image, nullptr);
    // One zero side empties both: 0 x 5 gives a 0 x 0 image. The image object itself still exists,
    // so callers can ask for its size.
    EXPECT_EQ(image->GetWidth(), 0);
    EXPECT_EQ(image->GetHeight(), 0);
    // The control is reused for all three sizes, so the flag must stay false throughout.
    EXPECT_FALSE(control.had_manager);
  }
  // Negative sizes are clamped by the control; the renderable path must
  // refuse them itself.
  BoxRenderable negative({-4, 3});
  const auto image = ov::render_object_to_image(negative);
  EXPECT_EQ(image->GetWidth(), 0);
}

TEST(RenderObjectTest, DrawsAtTheOriginAndKeepsThePosition) {
  BoxRenderable box({4, 3});
  // Far outside a 4 x 3 image: drawn at its own position, the box would leave each pixel at 0.
  box.set_position({40, 50});
  const auto image = ov::render_object_to_image(box);
  ASSERT_EQ(image->GetWidth(), 4);
  ASSERT_EQ(image->GetHeight(), 3);
  EXPECT_EQ(Pixel(*image, 0, 0), 0x0000FFu);
  // Together with the first pixel this checks opposite corners, so a box shifted by even one pixel
  // would fail.
  EXPECT_EQ(Pixel(*image, 3, 2), 0x0000FFu);
  EXPECT_EQ(box.position(), (halvo::math::Point2<int>{40, 50}));
  box.set_visible(false);
  // The temporary image lives until the end of the full expression, long enough for the pixel to
  // be read.
  EXPECT_EQ(Pixel(*ov::render_object_to_image(box), 0, 0), 0u);
  // The position must also survive the call made while the box is hidden.
  EXPECT_EQ(box.position(), (halvo::math::Point2<int>{40, 50}));
}

}  // namespace
