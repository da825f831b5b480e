// The game screen's background loading of an attached scene's resources:
// the worker thread, the progress bar, the interface hidden meanwhile and
// the actions that frame the load, over real generated pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game_screen_test_support.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/renderables/LoadSceneResourcesProgressRenderable.h"

namespace {

namespace ov = halvo::orlen_vale;
using game_screen_test::GameScreenFixture;

class GameScreenLoadingTest : public GameScreenFixture {
 protected:
  static std::shared_ptr<ov::SceneResourcesObject> ResourcesOf(const ov::OrlenValeScene& scene) {
    return ov::scene_resources_of(scene);
  }
};

TEST_F(GameScreenLoadingTest, TwoHundredPicturesLoadBehindAProgressThatNeverFalls) {
  WriteScenePictures("hall", 200, 32);
  const auto scene = SceneWithResources("hall");
  const auto resources = ResourcesOf(*scene);
  ASSERT_NE(resources, nullptr);
  ASSERT_EQ(resources->resource_count(), 200u);
  ASSERT_EQ(resources->loaded_count(), 0u);
  ov::OrlenValeGameScreen* screen = Screen();
  ASSERT_NE(screen, nullptr);
  Record();

  AttachScene(scene);
  ASSERT_TRUE(screen->is_loading());
  EXPECT_EQ(screen->loading_resources(), resources);
  const std::shared_ptr<ov::LoadSceneResourcesProgressRenderable> bar =
      screen->progress_renderable();
  ASSERT_NE(bar, nullptr);
  EXPECT_GE(bar->progress(), 0.0f);
  EXPECT_EQ(recorder->notes, (std::vector<std::string>{"add_renderable", "hide_interface",
                                                       "start_resources_loading"}));
  EXPECT_FALSE(screen->controls().is_visible());

  std::vector<float> seen{bar->progress()};
  int steps = 0;
  while (screen->is_loading() && steps < 20000) {
    Step();
    seen.push_back(bar->progress());
    ++steps;
    if (screen->is_loading()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_FALSE(screen->is_loading());
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << i;
  EXPECT_FLOAT_EQ(seen.back(), 1.0f);
  EXPECT_EQ(resources->loaded_count(), 200u);
  // Each once, in order; the bar is gone and the interface is back.
  EXPECT_EQ(recorder->notes,
            (std::vector<std::string>{"add_renderable", "hide_interface", "start_resources_loading",
                                      "show_interface", "resources_loaded"}));
  EXPECT_EQ(screen->progress_renderable(), nullptr);
  EXPECT_TRUE(bar->is_removed());
  EXPECT_EQ(screen->interface_counter(), 1);
  EXPECT_TRUE(screen->controls().is_visible());
  // The loaded pictures are there to use.
  EXPECT_NE(resources->resource("picture_0"), nullptr);
  EXPECT_NE(resources->resource("picture_199"), nullptr);

  // Once loaded, attaching the scene again sends nothing and shows no bar.
  recorder->notes.clear();
  AttachScene(scene);
  EXPECT_FALSE(screen->is_loading());
  EXPECT_EQ(screen->progress_renderable(), nullptr);
  Step();
  DetachScene(scene);
  EXPECT_TRUE(recorder->notes.empty());
  EXPECT_TRUE(screen->controls().is_visible());
}

TEST_F(GameScreenLoadingTest, ASceneWithoutPendingResourcesSendsNothing) {
  ov::OrlenValeGameScreen* screen = Screen();
  ASSERT_NE(screen, nullptr);
  Record();
  // No table at all, and a table of nothing (an empty objects folder).
  const auto bare = std::make_shared<ov::OrlenValeScene>("bare");
  const auto empty = SceneWithResources("empty");
  ASSERT_EQ(ResourcesOf(*empty)->resource_count(), 0u);
  for (const auto& scene : {bare, empty}) {
    AttachScene(scene);
    EXPECT_FALSE(screen->is_loading());
    Step(3);
    DetachScene(scene);
  }
  EXPECT_TRUE(recorder->notes.empty());
  EXPECT_EQ(screen->interface_counter(), 1);
  EXPECT_TRUE(screen->controls().is_visible());
}

TEST_F(GameScreenLoadingTest, DetachingMidLoadStopsTheThreadAndSendsNoResourcesLoaded) {
  // Large enough that the worker cannot be done right after the attach.
  WriteScenePictures("vault", 200, 256);
  for (const char* detach : {"detach_scene", "detach_game"}) {
    SCOPED_TRACE(detach);
    AttachGame();
    const auto scene = SceneWithResources("vault");
    const auto resources = ResourcesOf(*scene);
    ov::OrlenValeGameScreen* screen = Screen();
    ASSERT_NE(screen, nullptr);
    Record();
    AttachScene(scene);
    ASSERT_TRUE(screen->is_loading());
    const auto bar = screen->progress_renderable();

    if (std::string(detach) == "detach_scene") {
      DetachScene(scene);
    } else {
      Session().remove_game();
    }
    EXPECT_FALSE(screen->is_loading());
    EXPECT_EQ(screen->progress_renderable(), nullptr);
    EXPECT_TRUE(bar->is_removed());
    const uint32_t stopped_at = resources->loaded_count();
    EXPECT_LT(stopped_at, 200u);
    // The worker has ended: nothing more is loaded.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(resources->loaded_count(), stopped_at);
    EXPECT_EQ(recorder->notes,
              (std::vector<std::string>{"add_renderable", "hide_interface",
                                        "start_resources_loading", "show_interface"}));
    if (std::string(detach) == "detach_scene") {
      EXPECT_EQ(screen->interface_counter(), 1);
      EXPECT_TRUE(screen->controls().is_visible());
      Step(3);
      EXPECT_EQ(recorder->count("show_interface"), 1);
    }
    Step();
  }
}

TEST_F(GameScreenLoadingTest, ASceneAttachedOverALoadingOneEndsThatLoadFirst) {
  WriteScenePictures("first", 100, 256);
  WriteScenePictures("second", 20, 16);
  const auto first = SceneWithResources("first");
  const auto second = SceneWithResources("second");
  ov::OrlenValeGameScreen* screen = Screen();
  ASSERT_NE(screen, nullptr);
  AttachScene(first);
  Record();
  AttachScene(second);
  ASSERT_TRUE(screen->is_loading());
  EXPECT_EQ(screen->loading_resources(), ResourcesOf(*second));
  EXPECT_LT(ResourcesOf(*first)->loaded_count(), 100u);
  // The first load's bar went and the interface came back before the second
  // hid it again: hidden once in all.
  EXPECT_EQ(recorder->notes,
            (std::vector<std::string>{"show_interface", "add_renderable", "hide_interface",
                                      "start_resources_loading"}));
  EXPECT_EQ(screen->interface_counter(), 0);
  int steps = 0;
  while (screen->is_loading() && steps++ < 20000)
    std::this_thread::sleep_for(std::chrono::microseconds(200)), Step();
  EXPECT_EQ(screen->interface_counter(), 1);
  EXPECT_EQ(recorder->count("resources_loaded"), 1);
}

}  // namespace

namespace {

TEST_F(GameScreenLoadingTest, AScreenReleasedWhileLoadingWaitsForItsWorker) {
  WriteScenePictures("attic", 200, 256);
  const auto scene = SceneWithResources("attic");
  const auto resources = ResourcesOf(*scene);
  ASSERT_NE(Screen(), nullptr);
  AttachScene(scene);
  ASSERT_TRUE(Screen()->is_loading());
  // The whole system goes, the game still attached: the screen is released
  // without a "detach_game", and its worker must end with it.
  system.reset();
  const uint32_t stopped_at = resources->loaded_count();
  EXPECT_LT(stopped_at, 200u);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(resources->loaded_count(), stopped_at);
  Restart();
}

}  // namespace
