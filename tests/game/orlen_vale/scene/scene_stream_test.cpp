// The scene in object streams: golden bytes laid out by hand for versions 0,
// 1 and 2, the -2 escape before a count, round trips that keep shared
// objects shared, and the damaged forms a reader must refuse.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "halvo/Exception.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "scene_stream_seeds.h"
#include "support/TempDir.h"

namespace {

using namespace scene_test;

// Reads the body into a fresh scene: false when the stream failed (it
// raises by default).
bool read_body(const std::string& bytes, ov::OrlenValeScene& scene) {
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  try {
    scene.read(in);
  } catch (const halvo::Exception&) {
    return false;
  }
  return in.good();
}

TEST(SceneStreams, AnIdleSceneWritesVersionTwoByteForByte) {
  ov::OrlenValeScene scene("hall");
  auto open = record("open");
  open.set("door", "red");
  scene.queue_action(open, 0.75f);
  EXPECT_EQ(written_scene(scene), idle_scene_body(2, 0.75f));
}

TEST(SceneStreams, OlderVersionsReadWhatTheyHold) {
  for (int32_t version = 0; version <= 2; ++version) {
    for (bool escape : {false, true}) {
      SCOPED_TRACE("version " + std::to_string(version) + (escape ? ", -2 escape" : ""));
      ov::OrlenValeScene scene;
      ASSERT_TRUE(read_body(idle_scene_body(version, 0.75f, escape), scene));
      EXPECT_EQ(scene.name(), "hall");
      ASSERT_EQ(scene.delayed_actions().size(), 1u);
      EXPECT_EQ(scene.delayed_actions().front().delay, 0.75f);
      std::string door;
      EXPECT_TRUE(scene.delayed_actions().front().action.get_string("door", door));
      EXPECT_EQ(door, "red");
      // Read back, the scene writes the current version.
      EXPECT_EQ(written_scene(scene), idle_scene_body(2, 0.75f));
    }
  }
}

TEST(SceneStreams, ARoundTripKeepsSharedObjectsShared) {
  // The scene's resources table is built from folders beside the program.
  const test_support::ScopedCurrentFolder beside;
  const std::string bytes = busy_scene_body();
  ov::OrlenValeScene scene;
  ASSERT_TRUE(read_body(bytes, scene));
  auto named = [&](const std::string& name) -> std::shared_ptr<ov::RenderableSceneObject> {
    for (size_t i = 0; i < scene.object_count(); ++i) {
      auto object = std::dynamic_pointer_cast<ov::RenderableSceneObject>(scene.object_at(i));
      if (object && object->name() == name) return object;
    }
    return nullptr;
  };
  const auto a = named("a");
  const auto b = named("b");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(scene.material_object_count(), 2u);
  EXPECT_EQ(scene.material_object(0).lock(), b);
  EXPECT_EQ(scene.material_object(1).lock(), a);
  auto held = [&](const void* pointer) {
    return scene.find_object(static_cast<const logic::BaseSceneObject*>(pointer)) != nullptr;
  };
  EXPECT_TRUE(held(scene.key_holder().get()));
  EXPECT_TRUE(held(scene.items_by_name_group_manager().get()));
  EXPECT_TRUE(held(scene.scene_resources().get()));
  ASSERT_NE(dynamic_cast<ov::OrlenValeSceneInputHandler*>(scene.input_handler().get()), nullptr);
  EXPECT_TRUE(held(scene.input_handler().get()));
  // Saved mid-fade: hidden and queued for removal; saved mid-flight: on
  // its target.
  EXPECT_FALSE(b->is_visible());
  EXPECT_EQ(scene.show_hide_manager().removal_queue_size(), 1u);
  EXPECT_EQ(a->position(), (halvo::math::Point2<int>{40, -7}));
  EXPECT_EQ(scene.current_sub_scene(), "");
  ASSERT_EQ(scene.delayed_actions().size(), 2u);
  EXPECT_FLOAT_EQ(scene.delayed_actions().front().delay, 0.25f);
  EXPECT_EQ(scene.delayed_actions().back().action.name(), "second");
  // Writing what was read and reading that again is stable.
  const std::string again = written_scene(scene);
  ov::OrlenValeScene copy;
  ASSERT_TRUE(read_body(again, copy));
  EXPECT_EQ(written_scene(copy), again);
}

TEST(SceneStreams, HiddenMiniGamesTravelFromVersionTwo) {
  // Laid out from an idle version 2 body: its last int32 is the map's count.
  std::string bytes = idle_scene_body(2, 0.75f);
  bytes.resize(bytes.size() - 4);
  const std::string kName = "class halvo::orlen_vale::BaseMiniGameSceneObject";
  game_test::Bytes map;
  map.i32(1).str("pipes");
  map.raw(game_test::first_object(2, game_test::new_name(kName.c_str()),
                                  game_test::Bytes{}.i32(0).str("pipes"), 3,
                                  game_test::new_name("long"))
              .data);
  ov::OrlenValeScene scene;
  ASSERT_TRUE(read_body(bytes + map.data, scene));
  ASSERT_EQ(scene.hidden_mini_games().size(), 1u);
  EXPECT_EQ(scene.hidden_mini_games().at("pipes")->config_name(), "pipes");
  EXPECT_EQ(written_scene(scene), bytes + map.data);
}

TEST(SceneStreams, DamagedScenesAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string unknown_version = idle_scene_body(2, 0.75f);
  unknown_version[0] = 3;
  std::string negative_version = idle_scene_body(2, 0.75f);
  negative_version.replace(0, 4, std::string(4, '\xff'));
  // The delayed count sits after the version, the scene part (4 + 4 + 4 + 4
  // + 4 bytes), three int32 and the dialogs' nine bytes.
  const size_t delayed_at = 4 + 16 + 12 + 9;
  std::string huge_count = idle_scene_body(2, 0.75f);
  huge_count.replace(delayed_at, 4, std::string("\xff\xff\xff\x7f", 4));
  std::string truncated = idle_scene_body(2, 0.75f);
  truncated.resize(truncated.size() - 6);
  const Case cases[] = {{"version 3", unknown_version},
                        {"version -1", negative_version},
                        {"a delayed count beyond the bytes", huge_count},
                        {"truncated", truncated}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    ov::OrlenValeScene scene;
    EXPECT_FALSE(read_body(test.bytes, scene));
  }
}

TEST(SceneStreams, ANonFiniteDelayReadsAsZero) {
  ov::OrlenValeScene scene;
  ASSERT_TRUE(read_body(idle_scene_body(2, std::numeric_limits<float>::quiet_NaN()), scene));
  ASSERT_EQ(scene.delayed_actions().size(), 1u);
  EXPECT_EQ(scene.delayed_actions().front().delay, 0.0f);
}

TEST(SceneStreams, FuzzCorpusIsWhatTheWriterWrites) {
  // The scene's resources table is built from folders beside the program.
  const test_support::ScopedCurrentFolder beside;
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_SCENE_READ_CORPUS,
                                                     scene_read_seeds(), 8192);
}

}  // namespace
