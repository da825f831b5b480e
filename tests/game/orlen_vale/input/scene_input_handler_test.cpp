// The scene's input handler: what a click picks, hover and cursor names,
// misses, the item in hand with its target hint, carrying objects and the
// block count.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/Log.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryItemInHandRenderable.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/inventory/ItemInHandTargetHintRenderable.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ObjectInHandSceneObject.h"
#include "halvo/orlen_vale/script/SceneActions.h"

namespace {

using namespace scene_objects_test;
using halvo::mobrin_game::NamedProperties;
using logic::BaseAction;
using Log = std::vector<std::string>;

// The delay is zero so that a run action is logged within the step that caused it; the scripts
// have no step that waits for one.
NamedProperties Record(const std::string& name) {
  NamedProperties record(name);
  record.set("action_delay", 0);
  return record;
}

// Notes the handler's calls on it in the shared log.
class LoggedMaterial : public ov::MaterialSceneObject {
 public:
  // The log belongs to the fixture and is shared with its subscribers, so calls on the object,
  // sounds and actions land in one list in the order they happen. The overrides only log and do
  // not call the base class.
  LoggedMaterial(const std::string& name, int32_t depth, Log& log)
      : MaterialSceneObject(name, depth), log_(log) {}
  void on_mouse_enter() override { log_.push_back("enter " + name()); }
  void on_mouse_leave() override { log_.push_back("leave " + name()); }
  void on_press(const halvo::math::Point2<int>&) override { log_.push_back("press " + name()); }
  void on_release(const halvo::math::Point2<int>&) override { log_.push_back("release " + name()); }

 private:
  Log& log_;
};

// An object to carry whose every state is a 40 x 20 picture of its own.
class CarriedObject : public ov::ObjectInHandSceneObject {
 public:
  using ObjectInHandSceneObject::ObjectInHandSceneObject;

 protected:
  // Supplies the picture directly and ignores the resources, so a carried object needs no image
  // files for its states.
  std::shared_ptr<ov::SceneObjectRenderableInterface> make_renderable(
      const std::shared_ptr<ov::SceneResourcesObject>&) override {
    return std::make_shared<FakeRenderable>(halvo::math::Dimensions2<int>{40, 20});
  }
};

// One object of a case: every one is a 10 x 10 box at (x, y).
struct Thing {
  // Build turns each kind into an object. A listed item joins the by-name task and an unlisted one
  // does not; typed_open is of type "fruit", whose task is opened, and typed_closed of type
  // "nuts", whose task is not. A carried thing is the exception in size: 40 x 20.
  enum Kind {
    plain,
    acting,
    hidden,
    listed,
    unlisted,
    typed_open,
    typed_closed,
    flying,
    container,
    carried
  };
  Kind kind;
  const char* name;
  int32_t depth;
  int x, y;
};

// Filled by position, so the field order is part of the table below. The expected log must hold
// every line in order, including "in hand set 1", which is logged while the case is being built,
// before its script starts.
struct Case {
  const char* label;
  std::vector<Thing> things;
  // The item "key" in hand: a list for "lock" and for "any_click".
  bool item = false;
  // How many times change_block_count(false) is called before the script; false adds a block and
  // true lifts one.
  int blocks = 0;
  // Steps: "m x y" cursor move, "p" press, "r" release, "u" handler
  // update, "e" the hint's whole life passes, "c" note the carried
  // picture, "g" note the in-hand picture's pulse, "b" lift one block.
  const char* script;
  Log expected;
};

// A case goes through SetUp, Build and Run, and all that can be observed ends up in one log.
// Comparing that log checks the order between hover, sounds and actions as well as their presence.
class SceneInputHandlerTest : public SceneObjectsFixture {
 protected:
  // The hint image must be on disk before the game resources are scanned and loaded. The handler
  // is looked up in the finished scene, not created here, so the tests drive the one the scene
  // really uses.
  void SetUp() override {
    WriteLevel("");
    WriteHintImage();
    MakeWorld();
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
    world->session.set_game_resources(game_resources);
    LoadResources();
    handler = ov::find_scene_input_handler(*world->scene);
    ASSERT_NE(handler, nullptr);
    // Replaces playback with a log line, which is how a missed click becomes visible to the tests.
    handler->set_sound_player([this](const std::string& name) { log.push_back("sound " + name); });
    auto& actions = world->actions();
    namespace names = halvo::mobrin_game::action_names;
    actions.subscribe(names::set_cursor, [this](const BaseAction& action) {
      log.push_back("cursor " + action.parameter<std::string>());
    });
    actions.subscribe(names::custom_action, [this](const BaseAction& action) {
      log.push_back("run " + action.parameter<NamedProperties>().name());
    });
    // The two renderables of interest are told apart by their dynamic type; any other one added to
    // the screen leaves no line. The hint's depth is logged too, since it must lie above the
    // scene.
    actions.subscribe(names::add_renderable, [this](const BaseAction& action) {
      const auto& added = action.parameter<logic::AddRenderableParameter>();
      if (dynamic_cast<ov::ItemInHandTargetHintRenderable*>(added.renderable.get()))
        log.push_back("hint set " + std::to_string(added.render_set) + " depth " +
                      std::to_string(added.renderable->deep_level()));
      if (dynamic_cast<ov::InventoryItemInHandRenderable*>(added.renderable.get()))
        log.push_back("in hand set " + std::to_string(added.render_set));
    });
    // The parameter is a pair with the target first and the item second, so the line reads "use
    // key on lock".
    actions.subscribe(ov::game_action_names::click_with_inventory_item,
                      [this](const BaseAction& action) {
                        const auto& used = action.parameter<ov::ClickWithInventoryItemParameter>();
                        log.push_back("use " + used.second->name() + " on " + used.first->name());
                      });
  }

  // Adds the things in table order, which settles ties between equal depths, then hands over the
  // item, then applies the blocks.
  void Build(const Case& c) {
    for (const Thing& thing : c.things) {
      std::shared_ptr<ov::MaterialSceneObject> object;
      switch (thing.kind) {
        case Thing::listed:
        case Thing::unlisted: {
          auto item = std::make_shared<ov::ItemByNameSceneObject>(thing.name, thing.depth);
          // The by-name task is created only for a listed item, so the unlisted case runs without
          // any such task in the scene.
          if (thing.kind == Thing::listed) task()->add_task_item(item);
          object = item;
          break;
        }
        case Thing::typed_open:
        case Thing::typed_closed:
          object = std::make_shared<ov::ItemByTypeSceneObject>(thing.name, thing.depth);
          break;
        case Thing::container:
          object = std::make_shared<ov::ContainerSceneObject>(thing.name, thing.depth);
          break;
        case Thing::carried: {
          object = std::make_shared<CarriedObject>(thing.name, thing.depth);
          break;
        }
        default:
          // Plain, acting, hidden and flying things all end up here. Only these log enter, leave,
          // press and release; items, containers and carried objects show in the log through
          // cursor names, sounds and actions alone.
          object = std::make_shared<LoggedMaterial>(thing.name, thing.depth, log);
      }
      object->set_renderable(std::make_shared<FakeRenderable>());
      object->set_position({thing.x, thing.y});
      object->set_dimensions(
          {thing.kind == Thing::carried ? 40 : 10, thing.kind == Thing::carried ? 20 : 10});
      if (thing.kind == Thing::carried) object->set_state("normal");
      Add(object);
      // Activation reloads the lists from the level, so this comes after.
      if (thing.kind == Thing::acting) object->set_state_actions("normal", {Record("opened")});
      // Both lists are set so that a drop on "lock" shows their order: the target's own list runs
      // first, then "any_click".
      if (auto carried = std::dynamic_pointer_cast<ov::ObjectInHandSceneObject>(object)) {
        carried->set_place_back(false);
        carried->set_use_on_actions("lock", {Record("carried_on_lock")});
        carried->set_use_on_actions("any_click", {Record("carried_any")});
      }
      if (auto typed = std::dynamic_pointer_cast<ov::ItemByTypeSceneObject>(object)) {
        // The "fruit" task is opened for either type, so the "nuts" case proves that an open task
        // of another type does not make an item clickable.
        typed->set_type_name(thing.kind == Thing::typed_open ? "fruit" : "nuts");
        if (!by_type_) by_type_ = Add(std::make_shared<ov::NecessaryObjectsByTypeSceneObject>());
        by_type_->open_task("fruit");
      }
      // Hiding and flight start only after the object has been set up and added to the scene.
      if (thing.kind == Thing::hidden) object->hide();
      if (thing.kind == Thing::flying)
        world->scene->drop_objects_manager().drop_object(object, {500, 500}, 10.0f, {}, {}, {}, {});
    }
    if (c.item) {
      // The item joins the game before the action that puts it in hand is dispatched. Its two
      // lists mirror those of a carried object, under different record names, so the log tells
      // which path ran.
      auto key = std::make_shared<ov::InventoryItemGameObject>("key");
      key->object_actions()["lock"] = {Record("key_on_lock")};
      key->object_actions()["any_click"] = {Record("key_any")};
      world->game->add_object(key);
      // As the inventory hands it over.
      world->actions().dispatch(
          BaseAction::make(ov::game_action_names::take_item_from_inventory, key));
    }
    // Blocks come after the hand-over, so a blocked case can still begin with an item in hand.
    for (int i = 0; i < c.blocks; ++i) handler->change_block_count(false);
  }

  // Created on first use and then shared, so all listed items of a case belong to one task.
  std::shared_ptr<ov::NecessaryObjectsByNameSceneObject> task() {
    if (!task_) {
      task_ = std::make_shared<ov::NecessaryObjectsByNameSceneObject>();
      world->scene->add_object(task_);
    }
    return task_;
  }

  // Steps are separated by blanks, and "m" takes the next two numbers as its coordinates. Nothing
  // advances time on its own: the handler is updated only by "u", and the hint only by "e".
  void Run(const std::string& script) {
    std::istringstream steps(script);
    std::string step;
    while (steps >> step) {
      if (step == "m") {
        int x = 0, y = 0;
        steps >> x >> y;
        handler->set_cursor_position({x, y});
      } else if (step == "p") {
        handler->select_press();
      } else if (step == "r") {
        handler->select_release();
      } else if (step == "u") {
        handler->update(kDt);
      } else if (step == "e") {
        // Without a hint the step does nothing. With one, its whole life passes in a single
        // update; the "u" that follows lets the handler notice this, and the next move over the
        // target may show a new hint.
        if (handler->target_hint_renderable())
          handler->target_hint_renderable()->update(
              ov::OrlenValeSceneInputHandler::target_hint_seconds);
      } else if (step == "b") {
        handler->change_block_count(true);
      } else if (step == "g") {
        // std::to_string prints six decimals, so a pulse of 0.2 s is expected as "pulse 0.200000".
        // No renderable means that the hand is free.
        const auto& picture = handler->item_in_hand_renderable();
        log.push_back(picture ? "pulse " + std::to_string(picture->pulse_left()) : "no picture");
      } else if (step == "c") {
        const auto carried = handler->carried_object();
        if (!carried) {
          log.push_back("carrying nothing");
          continue;
        }
        // Read from the picture, not from the object, because it is the picture that follows the
        // cursor.
        const auto& picture = carried->renderable();
        log.push_back("carrying " + carried->name() + " at " +
                      std::to_string(picture->position().x) + "," +
                      std::to_string(picture->position().y) + " depth " +
                      std::to_string(picture->deep_level()));
      }
    }
  }

  // The target hint's 8 x 8 picture among the game's interface images.
  void WriteHintImage() const {
    // The path has to match the "data" and "gui" folder names given to GameResources in SetUp, or
    // the scan would not find the image.
    const std::string relative = "data/gui/game/item_in_hand_target_hint.png";
    Write(relative, "");
    std::vector<uint32_t> pixels(64, 0xFFFFFFFFu);
    const auto image = ImageLib::Image::Borrow(pixels.data(), 8, 8);
    ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/" + relative, *image));
  }

  std::shared_ptr<halvo::mobrin_game::GameResources> game_resources;
  std::shared_ptr<ov::OrlenValeSceneInputHandler> handler;
  std::shared_ptr<ov::NecessaryObjectsByNameSceneObject> task_;
  std::shared_ptr<ov::NecessaryObjectsByTypeSceneObject> by_type_;
  Log log;
};

TEST_F(SceneInputHandlerTest, ClicksHoverItemsInHandCarryingAndBlocks) {
  // The largest int32_t, so no scene object can have a greater depth than the hint or the carried
  // picture.
  const std::string top = "2147483647";
  // In the first case (7, 7) lies in both boxes, which span 0 to 10 and 5 to 15, so only list
  // order decides. In the carry case the 40 x 20 picture is placed at the cursor less half its
  // size: (20, 20) gives (20 - 20, 20 - 10) = (0, 10), and (60, 60) gives (40, 50). The release at
  // (20, 20) is still inside the stone's own box and keeps it in hand; the release at (101, 101)
  // in the drag case is outside and drops it.
  const Case cases[] = {
      {"equal depths: the later object wins",
       {{Thing::plain, "first", 3, 0, 0}, {Thing::plain, "second", 3, 5, 5}},
       false,
       0,
       "m 7 7 p r",
       {"enter second", "cursor normal", "press second", "sound miss_click", "release second"}},
      {"a deeper object below a later shallower one still wins by depth",
       {{Thing::plain, "high", 5, 0, 0}, {Thing::plain, "low", 1, 0, 0}},
       false,
       0,
       "m 1 1",
       {"enter high", "cursor normal"}},
      {"a hidden object is never picked",
       {{Thing::plain, "under", 1, 0, 0}, {Thing::hidden, "ghost", 9, 0, 0}},
       false,
       0,
       "m 2 2 p",
       {"enter under", "cursor normal", "press under", "sound miss_click"}},
      {"nothing under the cursor: a miss",
       {},
       false,
       0,
       "m 300 300 p r",
       {"cursor normal", "sound miss_click"}},
      {"an object with click actions: no miss",
       {{Thing::acting, "door", 1, 0, 0}},
       false,
       0,
       "m 1 1 p",
       {"enter door", "cursor normal", "press door"}},
      {"a by-name item not in the task list: a miss",
       {{Thing::unlisted, "vase", 1, 0, 0}},
       false,
       0,
       "m 1 1 p",
       {"cursor normal", "sound miss_click"}},
      {"a by-name item in the task list: no miss",
       {{Thing::listed, "vase", 1, 0, 0}},
       false,
       0,
       "m 1 1 p",
       {"cursor normal"}},
      {"a by-type item of a type without an open task: a miss",
       {{Thing::typed_closed, "walnut", 1, 0, 0}},
       false,
       0,
       "m 1 1 p",
       {"cursor normal", "sound miss_click"}},
      {"a by-type item of an open task: no miss",
       {{Thing::typed_open, "apple", 1, 0, 0}},
       false,
       0,
       "m 1 1 p",
       {"cursor normal"}},
      {"an object in flight: a miss, nothing called on it",
       {{Thing::flying, "ball", 1, 0, 0}},
       false,
       0,
       "p",
       {"sound miss_click"}},
      {"hover leaves the old object and enters the new; a container opens",
       {{Thing::plain, "a", 1, 0, 0}, {Thing::container, "chest", 1, 20, 0}},
       false,
       0,
       "m 1 1 m 2 2 m 21 1 m 50 50",
       {"enter a", "cursor normal", "cursor normal", "leave a", "cursor open_container",
        "cursor normal"}},
      {"over a usable target one hint per 0.35 s, restarting the pulse",
       {{Thing::plain, "lock", 1, 0, 0}},
       true,
       0,
       "m 1 1 g m 2 2 u m 3 3 e u m 4 4 g",
       {"in hand set 1", "hint set 0 depth " + top, "sound item_in_hand_target_hint",
        "pulse 0.200000", "hint set 0 depth " + top, "sound item_in_hand_target_hint",
        "pulse 0.200000"}},
      {"with an item in hand: no hover, no cursor change, no hint off target",
       {{Thing::plain, "shelf", 1, 0, 0}},
       true,
       0,
       "m 1 1 m 50 50 g",
       {"in hand set 1", "pulse 0.000000"}},
      {"the item on a target: used once, any_click run, the hand freed at the update",
       {{Thing::plain, "lock", 1, 0, 0}},
       true,
       0,
       "m 200 200 m 1 1 p r u g p",
       {"in hand set 1", "hint set 0 depth " + top, "sound item_in_hand_target_hint",
        "run key_on_lock", "use key on lock", "run key_any", "release lock", "no picture",
        "press lock", "sound miss_click"}},
      {"any_click on empty background, no use posted",
       {},
       true,
       0,
       "m 300 300 p u g",
       {"in hand set 1", "run key_any", "no picture"}},
      {"carry: centred at half the size, kept on release inside, dropped on the next press",
       {{Thing::carried, "stone", 1, 10, 10}, {Thing::plain, "lock", 2, 100, 100}},
       false,
       0,
       "m 20 20 p c r c m 60 60 c m 101 101 p c",
       {"cursor normal", "carrying stone at 0,10 depth " + top,
        "carrying stone at 0,10 depth " + top, "cursor normal",
        "carrying stone at 40,50 depth " + top, "cursor normal", "run carried_on_lock",
        "run carried_any", "carrying nothing"}},
      {"drag and release outside: dropped at once on the target",
       {{Thing::carried, "stone", 1, 10, 10}, {Thing::plain, "lock", 2, 100, 100}},
       false,
       0,
       "m 20 20 p m 101 101 r c",
       {"cursor normal", "cursor normal", "run carried_on_lock", "run carried_any",
        "carrying nothing"}},
      {"block count 1 ignores everything; lifted, clicks count again",
       {{Thing::plain, "a", 1, 0, 0}},
       true,
       1,
       "m 1 1 p r u b m 1 1 p",
       {"in hand set 1", "use key on a", "run key_any"}},
      {"blocked without an item: no hover, press or release",
       {{Thing::plain, "a", 1, 0, 0}},
       false,
       1,
       "m 1 1 p r b m 1 1",
       {"enter a", "cursor normal"}},
  };
  // gtest has already run SetUp once, so each round first tears that world down and builds a new
  // one; the last world is left to gtest's own TearDown. The two task pointers must be reset as
  // well, or the next Build would reuse objects of the previous scene. The log is cleared before
  // SetUp, so nothing from the old world reaches the new case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    world.reset();
    task_.reset();
    by_type_.reset();
    log.clear();
    SetUp();
    Build(c);
    Run(c.script);
    EXPECT_EQ(log, c.expected);
  }
}

// With a count that could go below zero, two stray lifts would give -2 and the next block only -1,
// so that block would hold nothing back. Stopping at zero makes the same block count as 1.
TEST_F(SceneInputHandlerTest, MoreReleasesThanBlocksLeaveTheCountAtZero) {
  Build({"", {{Thing::plain, "a", 1, 0, 0}}, false, 0, "", {}});
  handler->change_block_count(true);
  handler->change_block_count(true);
  EXPECT_EQ(handler->block_count(), 0);
  handler->change_block_count(false);
  EXPECT_EQ(handler->block_count(), 1) << "one block still holds after the stray releases";
  // Both the move and the press are swallowed while the block holds, so not even a hover is
  // logged.
  Run("m 1 1 p");
  EXPECT_EQ(log, Log{});
  handler->change_block_count(true);
  // The cursor returns to the same point as during the block, yet the object is entered now: the
  // ignored move left no hover state behind.
  Run("m 1 1");
  EXPECT_EQ(log, (Log{"enter a", "cursor normal"}));
}

TEST_F(SceneInputHandlerTest, InHandPulseAndTargetHintFollowTheirCurves) {
  // The picture is made without an item, since only its pulse is tested here.
  ov::InventoryItemInHandRenderable picture({}, handler.get());
  EXPECT_EQ(picture.scale(), 1.0f);
  picture.start_grow();
  // Full size at the start, toward half size while it runs, full again at
  // its end.
  const struct {
    // The pulse lasts 0.2 s and the scale is 1 - 0.5 * elapsed / 0.2. After 0.05 s that is 0.875,
    // after 0.15 s it is 0.625. The third step goes 0.05 s past the end: the time left stops at
    // zero and the scale jumps back to 1, where the fourth step leaves it.
    float step, scale, left;
  } pulse[] = {
      {0.05f, 0.875f, 0.15f}, {0.1f, 0.625f, 0.05f}, {0.1f, 1.0f, 0.0f}, {0.1f, 1.0f, 0.0f}};
  for (const auto& p : pulse) {
    picture.update(p.step);
    EXPECT_NEAR(picture.scale(), p.scale, 1e-5f) << p.step;
    EXPECT_NEAR(picture.pulse_left(), p.left, 1e-5f) << p.step;
  }

  // The hint shrinks about its centre (8 x 8 picture) while fading in to
  // half opacity, and removes itself at the end of its life.
  ov::ItemInHandTargetHintRenderable hint(0.4f, {100, 50}, game_resources);
  // A null image would mean that the generated picture was not found, and the positions below
  // depend on its 8 x 8 size.
  ASSERT_NE(hint.image(), nullptr);
  // Over a life of 0.4 s the scale falls from 1 to 0 and the alpha rises from 0 to 0.5. After 0.1
  // s the scale is 0.75, so the picture is 6 x 6 and its corner is at (100 - 3, 50 - 3) = (97,
  // 47). After 0.3 s it is 2 x 2 with its corner at (99, 49). At 0.4 s nothing is left but the
  // centre, and the hint is removed.
  const struct {
    float step, scale, alpha;
    int x, y;
    bool removed;
  } life[] = {{0.1f, 0.75f, 0.125f, 97, 47, false},
              {0.2f, 0.25f, 0.375f, 99, 49, false},
              {0.1f, 0.0f, 0.5f, 100, 50, true}};
  for (const auto& l : life) {
    hint.update(l.step);
    EXPECT_NEAR(hint.scale(), l.scale, 1e-5f);
    EXPECT_NEAR(hint.alpha(), l.alpha, 1e-5f);
    EXPECT_EQ(hint.position(), (halvo::math::Point2<int>{l.x, l.y})) << l.scale;
    EXPECT_EQ(hint.is_removed(), l.removed) << l.scale;
  }
  // A hint that cannot be drawn, or has no time to live, is already removed when constructed,
  // without waiting for an update.
  ov::ItemInHandTargetHintRenderable without_image(0.4f, {0, 0}, nullptr);
  EXPECT_TRUE(without_image.is_removed());
  ov::ItemInHandTargetHintRenderable without_life(0.0f, {0, 0}, game_resources);
  EXPECT_TRUE(without_life.is_removed());
}

}  // namespace
