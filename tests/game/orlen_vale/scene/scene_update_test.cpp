// The scene's update: nothing advances while its resources load, and the
// designers' delayed actions count down on scene time, firing in arrival
// order, a bounded number per update.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "halvo/orlen_vale/scene/DropObjectsManager.h"
#include "halvo/orlen_vale/scene/ShowHideObjectManager.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "pending_resources.h"
#include "scene_test_support.h"

namespace {

using namespace scene_test;

// Four updates of 1.0 pass while at least one of the two resources is still to load. That time
// must be dropped, not saved up: once loading ends, the first update advances the scene by its own
// 0.3 alone.
TEST(SceneUpdate, NothingAdvancesWhileResourcesLoadAndTheFirstFullUpdateUsesOnlyItsStep) {
  World world;
  world.ListenToCustomActions();
  auto resources = pending_resources(2);
  world.scene->add_object(resources);
  world.scene->add_object(std::make_shared<game_test::Item>("x"));
  world.scene->queue_action(record("late"), 0.5f);
  world.scene->queue_action(record("now"), 0.0f);

  // Recording begins only after x is in the scene, so nothing noted while adding it lands in
  // lines, and an empty list means no update reached x.
  std::vector<std::string> lines;
  game_test::Recording recording(lines);
  for (int step = 0; step < 3; ++step) world.scene->update(1.0f);
  ASSERT_TRUE(resources->load_next());
  world.scene->update(1.0f);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(world.fired.empty());
  EXPECT_EQ(world.scene->delayed_actions().front().delay, 0.5f);

  ASSERT_FALSE(resources->load_next());  // the last one
  EXPECT_FALSE(resources->load_next());
  // This step takes late from 0.5 to 0.2, so only now fires; the next 0.3 uses up the rest. Had
  // the waiting time counted, both would fire here.
  world.scene->update(0.3f);
  EXPECT_EQ(lines, std::vector<std::string>{"x.update"});
  EXPECT_EQ(world.fired, std::vector<std::string>{"now"});
  world.scene->update(0.3f);
  EXPECT_EQ(world.fired, (std::vector<std::string>{"now", "late"}));
}

TEST(SceneUpdate, ASceneWithoutAResourcesObjectCountsAsLoaded) {
  World world;
  world.ListenToCustomActions();
  world.scene->queue_action(record("a"), 0.0f);
  std::vector<std::string> lines;
  game_test::Recording recording(lines);
  world.scene->add_object(std::make_shared<game_test::Item>("x"));
  world.scene->update(0.1f);
  // Recording was already on when x was added, so only the last line has to be the update.
  EXPECT_EQ(lines.back(), "x.update");
  EXPECT_EQ(world.fired, std::vector<std::string>{"a"});
}

// A delay shrinks by each step and fires in the step that brings it to zero or below. With steps
// of 0.4, 1.0 goes to 0.6, 0.2, -0.2 and fires third; 0.4 fires first; 0.41 keeps 0.01 and needs a
// second step. NaN and both infinities fire at once, though plain subtraction would never bring
// NaN or +infinity to zero.
TEST(SceneDelayedActions, FireInTheStepTheirDelayRunsOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float delay;
    float step;
    int fires_in;  // 1-based step
  };
  const Case cases[] = {
      {1.0f, 0.4f, 3},  {0.0f, 0.4f, 1}, {-2.0f, 0.4f, 1}, {0.4f, 0.4f, 1},
      {0.41f, 0.4f, 2}, {nan, 0.4f, 1},  {inf, 0.4f, 1},   {-inf, 0.4f, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE("delay " + std::to_string(test.delay));
    World world;
    world.ListenToCustomActions();
    world.scene->queue_action(record("a"), test.delay);
    int step = 0;
    // The limit of ten steps ends the loop for a record that never fires; 10 matches no fires_in,
    // so the case fails instead of hanging.
    while (world.fired.empty() && step < 10) {
      ++step;
      world.scene->update(test.step);
    }
    EXPECT_EQ(step, test.fires_in);
    EXPECT_TRUE(world.scene->delayed_actions().empty());
  }
}

// New records join the end of the list while update walks it, so the walk meets a, x, b, c, d.
// Both x and d are counted down once, from 5.0 to 4.6 and from 1.0 to 0.6: even a record queued
// during the walk is charged the current step.
TEST(SceneDelayedActions, RecordsQueuedDuringTheWalkAreReachedInTheSameUpdate) {
  World world;
  world.ListenToCustomActions();
  // "a" queues "b" (delay 0) and "c" (0.3, less than the step); "b" queues
  // "d" (1.0): a, b and c fire in one update, in that order, d waits.
  world.actions().subscribe(halvo::mobrin_game::ActionName("custom_action"),
                            [&](const logic::BaseAction& action) {
                              const std::string name = action.parameter<NamedProperties>().name();
                              if (name == "a") {
                                world.scene->queue_action(record("b"), 0.0f);
                                world.scene->queue_action(record("c"), 0.3f);
                              } else if (name == "b") {
                                world.scene->queue_action(record("d"), 1.0f);
                              }
                            });
  world.scene->queue_action(record("a"), 0.0f);
  world.scene->queue_action(record("x"), 5.0f);
  world.scene->update(0.4f);
  EXPECT_EQ(world.fired, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(world.scene->delayed_actions().size(), 2u);
  EXPECT_FLOAT_EQ(world.scene->delayed_actions().front().delay, 4.6f);
  EXPECT_FLOAT_EQ(world.scene->delayed_actions().back().delay, 0.6f);
}

// Each firing queues a record that is already due, so the walk alone would never reach the end of
// the list. max_fired_per_update stops it and leaves the newest record for the next update, which
// fires a full quota again.
TEST(SceneDelayedActions, ARecordRequeuingItselfCannotHangAStep) {
  World world;
  int fired = 0;
  world.actions().subscribe(halvo::mobrin_game::ActionName("custom_action"),
                            [&](const logic::BaseAction&) {
                              ++fired;
                              world.scene->queue_action(record("again"), -1.0f);
                            });
  world.scene->queue_action(record("again"), 0.0f);
  world.scene->update(0.1f);
  EXPECT_EQ(fired, static_cast<int>(ov::OrlenValeScene::max_fired_per_update));
  EXPECT_EQ(world.scene->delayed_actions().size(), 1u);
  world.scene->update(0.1f);
  EXPECT_EQ(fired, static_cast<int>(2 * ov::OrlenValeScene::max_fired_per_update));
}

// The bound limits firing, not counting down. The first update leaves three due records plus
// timed, which still drops from 0.25 to 0.15. The second fires those three in arrival order, while
// timed has 0.05 to go.
TEST(SceneDelayedActions, BeyondTheBoundTheRestWaitForTheNextUpdateStillCountingDown) {
  World world;
  world.ListenToCustomActions();
  const size_t extra = 3;
  for (size_t i = 0; i < ov::OrlenValeScene::max_fired_per_update + extra; ++i)
    world.scene->queue_action(record("r" + std::to_string(i)), 0.0f);
  world.scene->queue_action(record("timed"), 0.25f);
  world.scene->update(0.1f);
  EXPECT_EQ(world.fired.size(), ov::OrlenValeScene::max_fired_per_update);
  ASSERT_EQ(world.scene->delayed_actions().size(), extra + 1);
  EXPECT_FLOAT_EQ(world.scene->delayed_actions().back().delay, 0.15f);
  world.scene->update(0.1f);
  EXPECT_EQ(world.fired.size(), ov::OrlenValeScene::max_fired_per_update + extra);
  EXPECT_EQ(world.fired.back(), "r" + std::to_string(ov::OrlenValeScene::max_fired_per_update + 2));
}

TEST(SceneUpdate, FadesAndDropsWaitWhileResourcesLoad) {
  World world;
  auto resources = pending_resources(1);
  world.scene->add_object(resources);
  auto fading = material("fading", 1);
  auto falling = material("falling", 2);
  world.scene->add_object(fading);
  world.scene->add_object(falling);
  world.scene->show_hide_manager().hide_object(fading, 1.0f, false);
  world.scene->drop_objects_manager().drop_object(falling, {100, 0}, 1.0f, std::nullopt,
                                                  std::nullopt, std::nullopt, std::nullopt);
  // Two seconds of updates would outlast the one-second fade, so an alpha still at 1 means the
  // fade has not begun.
  for (int step = 0; step < 4; ++step) world.scene->update(0.5f);
  EXPECT_EQ(fading->renderable()->alpha(), 1.0f);
  EXPECT_EQ(falling->position(), (halvo::math::Point2<int>{0, 0}));

  resources->load_next();
  world.scene->update(0.5f);
  // Together the two steps make 0.75 of the one-second fade, hence alpha 0.25. The flight's x is
  // only checked to lie between start and target, so its exact course is left open.
  world.scene->update(0.25f);
  // Each fade and flight has run only the steps since loading ended.
  EXPECT_FLOAT_EQ(fading->renderable()->alpha(), 0.25f);
  EXPECT_TRUE(world.scene->drop_objects_manager().is_dropping(falling.get()));
  EXPECT_GT(falling->position().x, 0);
  EXPECT_LT(falling->position().x, 100);
}

}  // namespace

namespace {

using namespace scene_test;

// Counts its resources-loaded hook.
class Waiting : public ov::OVSceneObject {
 public:
  // A count rather than a flag, so that a repeated call of the hook would show.
  int loaded = 0;

 protected:
  void on_resources_loaded() override { ++loaded; }
};

// The hook runs at most once per object: checks made while resources are pending do nothing, and
// so do checks after it has run. An object waits even in a scene with no resources object,
// although update treats such a scene as loaded, and it can finish against one added later.
TEST(SceneUpdate, AnActivatedObjectFinishesLoadingOnceTheScenesResourcesAreLoaded) {
  World world;
  auto early = std::make_shared<Waiting>();
  world.scene->add_object(early);  // no resource table yet: it waits
  EXPECT_EQ(early->loaded, 0);
  EXPECT_TRUE(early->pending_resources());

  auto resources = pending_resources(1);
  world.scene->add_object(resources);
  auto waiting = std::make_shared<Waiting>();
  world.scene->add_object(waiting);
  EXPECT_EQ(waiting->loaded, 0);
  waiting->check_resources_loaded();
  EXPECT_EQ(waiting->loaded, 0);
  resources->load_next();
  waiting->check_resources_loaded();
  waiting->check_resources_loaded();
  EXPECT_EQ(waiting->loaded, 1);
  early->check_resources_loaded();
  EXPECT_EQ(early->loaded, 1);
  EXPECT_FALSE(early->pending_resources());

  // Never activated: nothing to finish.
  Waiting outside;
  outside.check_resources_loaded();
  EXPECT_EQ(outside.loaded, 0);
}

}  // namespace
