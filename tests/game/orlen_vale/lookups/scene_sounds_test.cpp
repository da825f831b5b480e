// Sound paths and players: a scene's loaded sound "sounds/<name>" is
// preferred over the file of that name, the file is played otherwise, and a
// scene's sound player exists only for the current scene and does nothing
// once the scene is gone. A real sound manager on the silent mixer records
// the files it is asked to load.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/sound/SoundManager.h"
#include "framework/sound/recording_sounds.h"
#include "game/orlen_vale/lookups/lookups_test_support.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "platform/fake_window.h"
#include "platform/sound_device.h"
#include "support/SoundFiles.h"

namespace {

using namespace lookups_test;

using sound_test::RecordingSounds;

std::string Wav() {
  test_support::WavLayout layout;
  layout.channels = 1;
  const std::vector<uint8_t> wav =
      test_support::MakeWav(test_support::Pcm16Bytes(std::vector<int16_t>(64, 8000)), layout);
  return std::string(wav.begin(), wav.end());
}

class SceneSoundsTest : public GameFixture {
 protected:
  SceneSoundsTest() {
    platform::set_manual_output(true);
    sounds = new RecordingSounds(&window, false);
    sounds->SetCacheFolder(env.root() + "/cached");
    app->soundManager = sounds;
  }
  ~SceneSoundsTest() override {
    ov::set_scene_sound_ids(nullptr);
    halvo::mobrin::detail::release_all_sounds_for_tests();
  }

  platform::FakeWindow window{platform::WindowConfig{}};
  RecordingSounds* sounds = nullptr;  // owned by the application
};

TEST_F(SceneSoundsTest, PathsOfSounds) {
  const ov::OrlenValeScene scene("room");
  EXPECT_EQ(ov::scene_sound_resource_name("door"), "sounds/door");
  EXPECT_EQ(ov::scene_sound_path("door", scene), ov::scene_sounds_folder("room") + "/door");
  EXPECT_EQ(ov::scene_sound_path("door", scene), "data/objects/room/sounds/door");
  EXPECT_EQ(ov::game_sound_path("click"), "data/sounds/click");
  EXPECT_EQ(ov::intro_sound_path("theme"), "data/intro_sound/theme");
  EXPECT_EQ(ov::default_button_sound_pattern(), "data/sounds/default_button_%state%");
  EXPECT_EQ(&ov::default_button_sound_pattern(), &ov::default_button_sound_pattern());
}

TEST_F(SceneSoundsTest, TheScenesLoadedSoundIsPreferredOverTheFile) {
  Write("loaded/door.wav", Wav());
  Write("data/objects/room/sounds/door.wav", Wav());
  const int loaded = halvo::mobrin::load_sound(env.root() + "/loaded/door", false);
  ASSERT_NE(loaded, halvo::mobrin::invalid_sound_id);
  std::vector<std::string> looked_up;
  ov::set_scene_sound_ids([&](const ov::SceneResourcesObject&, const std::string& name) {
    looked_up.push_back(name);
    return name == "sounds/door" ? loaded : halvo::mobrin::invalid_sound_id;
  });

  ov::OrlenValeScene scene("room");
  // Without a resource table the file is played.
  sounds->asked.clear();
  EXPECT_NE(ov::play_scene_sound("door", scene), 0);
  EXPECT_TRUE(looked_up.empty());
  EXPECT_EQ(sounds->asked.size(), 1u);

  scene.add_object(std::make_shared<ov::SceneResourcesObject>());
  sounds->asked.clear();
  EXPECT_NE(ov::play_scene_sound("door", scene), 0);
  EXPECT_EQ(looked_up, std::vector<std::string>{"sounds/door"});
  EXPECT_TRUE(sounds->asked.empty()) << "the file was loaded: " << sounds->asked.front();

  // A name the table does not know falls back to the file, which is missing.
  EXPECT_EQ(ov::play_scene_sound("bell", scene), 0);
  EXPECT_EQ(sounds->asked.size(), 1u);
}

TEST_F(SceneSoundsTest, APlayerOnlyForTheCurrentSceneAndOnlyWhileItLives) {
  Write("data/objects/room/sounds/door.wav", Wav());
  auto other = std::make_shared<ov::OrlenValeScene>("hall");
  EXPECT_FALSE(ov::scene_sound_player(other)) << "a scene outside a game";
  EXPECT_FALSE(ov::scene_sound_player(nullptr));

  auto scene = std::make_shared<ov::OrlenValeScene>("room");
  MakeCurrent(scene);
  game->add_object(other);
  EXPECT_FALSE(ov::scene_sound_player(other)) << "a scene of the game that is not current";

  const auto player = ov::scene_sound_player(scene);
  ASSERT_TRUE(player);
  sounds->asked.clear();
  player("door");
  EXPECT_EQ(sounds->asked.size(), 1u);

  game->set_current_scene(nullptr);
  game->remove_object(scene.get());
  scene.reset();
  sounds->asked.clear();
  player("door");
  EXPECT_TRUE(sounds->asked.empty());
}

}  // namespace
