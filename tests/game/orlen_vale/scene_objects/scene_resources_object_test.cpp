// The scene's resource table: what the walk of the objects folder makes a
// resource, that it is built once, the loading steps, the lookups and the
// counts read while another thread loads.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/stream.h"
#include "scene_objects_test_support.h"

namespace {

using namespace scene_objects_test;

constexpr uint32_t kCommon = 0xFFFF0000u;
constexpr uint32_t kLanguage = 0xFF0000FFu;

class SceneResourcesTest : public SceneObjectsFixture {
 protected:
  // The objects folder of "room" under the language data root.
  static std::string LanguageFolder() {
    const std::string common = ov::scene_objects_folder(kScene);
    return ov::lang_data_folder() + common.substr(ov::data_folder().size());
  }
  // Copies a file of the private folder to another place in it.
  void Copy(const std::string& from, const std::string& to) const {
    std::ifstream in(env.root() + "/" + from, std::ios::binary);
    Write(to, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  static uint32_t FirstPixel(const std::shared_ptr<Kovra::MemoryImage>& image) {
    return image ? image->GetBits()[0] : 0u;
  }
};

TEST_F(SceneResourcesTest, TheWalkLeavesOutLayerPositionsAndTheLanguageFileReplacesTheCommonOne) {
  WritePicture("door", Picture(2, 2, kLanguage));
  Copy(ov::scene_objects_folder(kScene) + "/door.png", LanguageFolder() + "/door.png");
  WritePicture("door", Picture(2, 2, kCommon));
  WritePicture("shadows/door_shadow", Picture(2, 2, kCommon));
  Write(ov::scene_objects_folder(kScene) + "/layer_positions.xml", "<root/>");
  Write(ov::scene_objects_folder(kScene) + "/shadows/layer_positions.xml", "<root/>");
  MakeWorld();

  EXPECT_EQ(resources->scene_name(), kScene);
  EXPECT_EQ(resources->resource_count(), 2u);
  EXPECT_EQ(resources->loaded_count(), 0u);
  EXPECT_FALSE(world->scene->resources_loaded());
  std::string path = "untouched";
  EXPECT_FALSE(resources->resource_path("layer_positions", path));
  EXPECT_FALSE(resources->resource_path("shadows/layer_positions", path));
  EXPECT_EQ(path, "untouched");
  ASSERT_TRUE(resources->resource_path("door", path));
  // Pictures load by their path without the extension.
  EXPECT_EQ(path, LanguageFolder() + "/door");
  // Nothing is there before it is loaded.
  EXPECT_EQ(resources->resource("door"), nullptr);

  EXPECT_TRUE(resources->load_next());
  EXPECT_EQ(resources->loaded_count(), 1u);
  EXPECT_FALSE(resources->load_next());
  EXPECT_EQ(resources->loaded_count(), 2u);
  EXPECT_TRUE(world->scene->resources_loaded());
  // A complete table loads nothing more and keeps its counts.
  EXPECT_FALSE(resources->load_next());
  EXPECT_EQ(resources->loaded_count(), 2u);
  EXPECT_EQ(resources->resource_count(), 2u);

  EXPECT_EQ(FirstPixel(resources->resource("door")), kLanguage);
  EXPECT_EQ(FirstPixel(resources->resource("Shadows/Door_Shadow")), kCommon);
  halvo::mobrin_game::ResourceInfo info;
  ASSERT_TRUE(resources->loader()->find("door", info));
  EXPECT_EQ(info.kind, halvo::mobrin_game::ResourceKind::image);
}

TEST_F(SceneResourcesTest, AbsentNamesGiveTheEmptyAnswers) {
  WritePicture("door", Picture(1, 1, kCommon));
  MakeWorld();
  resources->load_all();
  EXPECT_EQ(resources->resource("window"), nullptr);
  EXPECT_EQ(resources->animation("door"), nullptr);
  EXPECT_EQ(resources->animation("window"), nullptr);
  EXPECT_EQ(resources->sound_id("door"), halvo::mobrin::invalid_sound_id);
  EXPECT_EQ(resources->music_id("window"), halvo::mobrin::invalid_music_id);

  // Before any table, the same.
  ov::SceneResourcesObject unbuilt;
  std::string path = "untouched";
  EXPECT_FALSE(unbuilt.resource_path("door", path));
  EXPECT_EQ(unbuilt.resource("door"), nullptr);
  EXPECT_EQ(unbuilt.sound_id("door"), halvo::mobrin::invalid_sound_id);
  EXPECT_EQ(unbuilt.loader(), nullptr);
  EXPECT_TRUE(unbuilt.scene_name().empty());
  EXPECT_FALSE(unbuilt.load_next());
}

TEST_F(SceneResourcesTest, TheTableIsBuiltOnceWhenAddedAndActivated) {
  WritePicture("door", Picture(1, 1, kCommon));
  MakeWorld();  // added to an active scene: added, then activated
  const auto first = resources->loader();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(resources->resource_count(), 1u);

  WritePicture("window", Picture(1, 1, kCommon));
  resources->on_deactivate();
  resources->on_activate();
  resources->build();
  EXPECT_EQ(resources->loader(), first);
  EXPECT_EQ(resources->resource_count(), 1u);

  // Added to a scene that is not active: built on adding alone.
  ov::OrlenValeScene idle(kScene);
  auto other = std::make_shared<ov::SceneResourcesObject>();
  idle.add_object(other);
  EXPECT_EQ(other->resource_count(), 2u);
}

TEST_F(SceneResourcesTest, AnEmptyFolderIsCompleteAtOnce) {
  MakeWorld();
  EXPECT_NE(resources->loader(), nullptr);
  EXPECT_EQ(resources->resource_count(), 0u);
  EXPECT_EQ(resources->loaded_count(), 0u);
  EXPECT_TRUE(world->scene->resources_loaded());
  EXPECT_FALSE(resources->load_next());
}

TEST_F(SceneResourcesTest, AnotherThreadLoadsWhileTheMainThreadReadsTheCounts) {
  for (int i = 0; i < 24; ++i) WritePicture("p" + std::to_string(i), Picture(8, 8, kCommon));
  ov::OrlenValeScene next(kScene);
  auto table = std::make_shared<ov::SceneResourcesObject>();
  std::atomic<bool> built{false};
  // The worker builds the table and loads it, as the next-scene worker does.
  std::thread worker([&] {
    table->build(kScene);
    built = true;
    table->load_all();
  });
  uint32_t last_loaded = 0;
  bool ordered = true;
  for (;;) {
    const uint32_t loaded = table->loaded_count();
    const uint32_t total = table->resource_count();
    ordered = ordered && loaded >= last_loaded && loaded <= 24u && total <= 24u;
    last_loaded = loaded;
    if (built && loaded == total && total == 24u) break;
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(table->loaded_count(), 24u);
  EXPECT_EQ(FirstPixel(table->resource("p23")), kCommon);
  // A table already built is kept when its scene takes it.
  next.add_object(table);
  EXPECT_EQ(table->resource_count(), 24u);
}

TEST(SceneResourcesRecords, TheTableAndTheMiniGameWriteAndReadTheirRecords) {
  const auto bytes_of = [](const logic::BaseSceneObject& object) {
    std::stringbuf buffer;
    halvo::io::OStream stream(&buffer);
    object.write(stream);
    return buffer.str();
  };
  // The table saves only its version: it is built again after a read.
  EXPECT_EQ(bytes_of(ov::SceneResourcesObject()), game_test::Bytes{}.i32(0).data);
  const std::string record = game_test::Bytes{}.i32(0).str("pipes").data;
  EXPECT_EQ(bytes_of(ov::BaseMiniGameSceneObject("pipes")), record);

  // The version is read and ignored.
  std::stringbuf buffer(game_test::Bytes{}.i32(7).str("pipes").data);
  halvo::io::IStream stream(&buffer);
  ov::BaseMiniGameSceneObject read;
  read.read(stream);
  EXPECT_EQ(read.config_name(), "pipes");
  EXPECT_EQ(bytes_of(read), record);
}

}  // namespace
