// Next-scene preparers over real levels and generated pictures: the level is
// prepared on the owner's thread before the worker starts, take_scene stops a
// worker that is still loading, failed or throwing builds end empty, a
// visited scene's table is loaded by one thread at a time, and many
// start/take cycles run while the main thread uses the registry and loads a
// table of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/orlen_vale/scenario/scenario_test_support.h"
#include "halvo/orlen_vale/scenario/NextScenePreparer.h"

namespace {

using scenario_test::ScenarioFixture;
namespace ov = halvo::orlen_vale;
namespace xml = halvo::mobrin::xml;
using namespace std::chrono_literals;

class PreparerTest : public ScenarioFixture {
 protected:
  // A scene built on this thread with its resources table filled.
  std::shared_ptr<ov::OrlenValeScene> BuildHere(const std::shared_ptr<ov::OrlenValeGameScenario>& s,
                                                int index) {
    auto scene = s->create_scene(index);
    EXPECT_TRUE(scene && scene->scene_resources());
    return scene;
  }
};

TEST_F(PreparerTest, TakeWhileLoadingReturnsTheSceneOnceTheWorkerSawStop) {
  const auto scenario = MakeScenario("<hall type=\"list\"/><cave type=\"list\"/>");
  WriteLevel("cave", "<rock x=\"1\"/>");
  WritePictures("cave", 100, 64);

  ov::NextScenePreparer preparer;
  preparer.start(scenario, 1, "hall");
  ASSERT_TRUE(preparer.running());
  // The level was registered here, before the worker got to it.
  EXPECT_TRUE(registry->find_manager("cave"));

  // Wait for the worker to be loading, then take.
  ASSERT_TRUE(WaitFor([&] {
    const ov::SceneResourcesObject* table = lister->table.load();
    return table != nullptr && table->loaded_count() >= 1;
  }));
  const auto scene = preparer.take_scene();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->name(), "cave");
  EXPECT_FALSE(preparer.running());
  EXPECT_EQ(preparer.scene_index(), -1);
  const auto resources = scene->scene_resources();
  ASSERT_TRUE(resources);
  EXPECT_EQ(lister->listed, std::vector<std::string>{"rock"});
  // Loading stopped part way and stays where it stopped.
  const uint32_t loaded = resources->loaded_count();
  EXPECT_LT(loaded, resources->resource_count());
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(resources->loaded_count(), loaded);
  // The scene's own loading finishes the table.
  resources->load_all();
  EXPECT_EQ(resources->loaded_count(), resources->resource_count());
  EXPECT_EQ(resources->resource_count(), 100u);
}

TEST_F(PreparerTest, FailedOrThrowingBuildsAndRefusedStartsEndEmpty) {
  const auto scenario =
      MakeScenario("<hall type=\"list\"/><vault type=\"refuse\"/><crypt type=\"throw\"/><attic/>");
  struct Case {
    const char* what;
    int index;
    const char* current;
    bool started;
    bool registered;
  };
  const std::vector<Case> cases = {
      {"the builder refuses", 1, "hall", true, true},
      {"the builder throws", 2, "hall", true, true},
      {"no type", 3, "hall", false, false},
      {"out of range", 4, "hall", false, false},
      {"the scene being played", 0, "hall", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ov::NextScenePreparer preparer;
    preparer.start(scenario, c.index, c.current);
    EXPECT_EQ(preparer.running(), c.started);
    if (c.index >= 0 && c.index < scenario->scene_count()) {
      EXPECT_EQ(registry->find_manager(scenario->scene_name(c.index)) != nullptr, c.registered);
    }
    EXPECT_FALSE(preparer.take_scene());
    EXPECT_FALSE(preparer.running());
  }
  EXPECT_EQ(lister->calls, 0);  // the scene being played was never built again
}

TEST_F(PreparerTest, DesignModeRewriteAndRegistrationHappenBeforeTheWorker) {
  SetDesignMode(true);
  const auto scenario = MakeScenario("<hall type=\"list\"/><cave type=\"list\"/>");
  Write(ov::OrlenValeGameScenario::level_file("cave"),
        "<root><scenes><cave><objects><Door actions=\"next_scene\"><next_scene/></Door>"
        "</objects></cave></scenes></root>");
  ov::NextScenePreparer preparer;
  preparer.start(scenario, 1, "hall");
  // start has returned: the file is rewritten and registered already.
  xml::Document level;
  ASSERT_TRUE(level.load(ov::OrlenValeGameScenario::level_file("cave")));
  EXPECT_TRUE(level.find_node("root/scenes/cave/objects/door/scenario_complete"));
  EXPECT_TRUE(registry->find_manager("cave"));
  const auto scene = preparer.take_scene();
  ASSERT_TRUE(scene);
  EXPECT_EQ(lister->listed, std::vector<std::string>{"door"});
  // A design-mode build edits the shared language layout: never on the worker.
  EXPECT_EQ(lister->built_on, std::this_thread::get_id());
}

TEST_F(PreparerTest, OutsideDesignModeTheWorkerBuilds) {
  const auto scenario = MakeScenario("<hall type=\"list\"/><cave type=\"list\"/>");
  ov::NextScenePreparer preparer;
  preparer.start(scenario, 1, "hall");
  ASSERT_TRUE(preparer.take_scene());
  EXPECT_NE(lister->built_on, std::this_thread::get_id());
}

TEST_F(PreparerTest, AVisitedFullyLoadedSceneFinishesAtOnce) {
  const auto scenario = MakeScenario("<hall type=\"list\"/>");
  WritePictures("hall", 5, 16);
  const auto visited = BuildHere(scenario, 0);
  visited->scene_resources()->load_all();
  ASSERT_EQ(visited->scene_resources()->loaded_count(), 5u);

  ov::NextScenePreparer preparer;
  preparer.start_with_scene(visited);
  const auto taken = preparer.take_scene();
  EXPECT_EQ(taken, visited);
  EXPECT_EQ(visited->scene_resources()->loaded_count(), 5u);
  EXPECT_EQ(lister->calls, 1);  // handed in: not built again
}

TEST_F(PreparerTest, AVisitedTableClaimedElsewhereIsNotLoadedByTheWorker) {
  const auto scenario = MakeScenario("<hall type=\"list\"/>");
  WritePictures("hall", 20, 16);
  const auto visited = BuildHere(scenario, 0);
  const auto resources = visited->scene_resources();
  ASSERT_TRUE(resources->load_next());
  const uint32_t loaded = resources->loaded_count();
  {
    // The main thread is loading this table.
    const ov::NextScenePreparer::LoadingClaim mine(resources.get());
    ASSERT_TRUE(mine);
    ov::NextScenePreparer preparer;
    preparer.start_with_scene(visited);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(resources->loaded_count(), loaded);
    EXPECT_EQ(preparer.take_scene(), visited);
    EXPECT_EQ(resources->loaded_count(), loaded);
    // A second claim on the same table is refused.
    const ov::NextScenePreparer::LoadingClaim other(resources.get());
    EXPECT_FALSE(other);
  }
  // Released: the next preparer loads it.
  ov::NextScenePreparer preparer;
  preparer.start_with_scene(visited);
  ASSERT_TRUE(WaitFor([&] { return resources->loaded_count() == resources->resource_count(); }));
  EXPECT_EQ(preparer.take_scene(), visited);
  EXPECT_EQ(resources->resource_count(), 20u);
}

// Run under -DSANITIZE=address,undefined and -DSANITIZE=thread.
TEST_F(PreparerTest, HundredStartTakeCyclesBesideTheMainThreadsWork) {
  const auto scenario = MakeScenario("<hall type=\"list\"/><cave type=\"list\"/>");
  WriteLevel("cave", "<rock x=\"1\"/><moss x=\"2\"/>");
  WritePictures("cave", 12, 16);
  WritePictures("hall", 40, 16);
  const auto current = BuildHere(scenario, 0);
  const auto hall_table = current->scene_resources();

  ov::NextScenePreparer preparer;
  int taken = 0;
  for (int cycle = 0; cycle < 100; ++cycle) {
    preparer.start(scenario, 1, "hall");
    // The main thread's own work meanwhile.
    for (int i = 0; i < 5; ++i) {
      EXPECT_TRUE(registry->find_manager("hall"));
      EXPECT_GE(registry->managers().size(), 3u);
      const ov::NextScenePreparer::LoadingClaim claim(hall_table.get());
      if (!hall_table->load_next()) hall_table->load_all();
    }
    const auto scene = preparer.take_scene();
    if (scene) {
      ++taken;
      EXPECT_EQ(scene->name(), "cave");
    }
    // The next cycle registers the level again.
    registry->remove_manager("cave");
  }
  EXPECT_EQ(taken, 100);
  EXPECT_EQ(lister->calls, 101);
}

}  // namespace
