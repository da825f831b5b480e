// Sound paths and players: the sound "sounds/<name>" of a scene's resource
// table (a language's own sound in place of the common one) is played
// without loading a file, the file is played otherwise, and a scene's sound
// player exists only for the current scene and does nothing once the scene
// is gone. A real sound manager on the silent mixer records the files it is
// asked to load.
#include <gtest/gtest.h>

#include <algorithm>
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
  ~SceneSoundsTest() override { halvo::mobrin::detail::release_all_sounds_for_tests(); }

  // The files asked for since the last call, with "/" between their parts.
  std::vector<std::string> Asked() {
    std::vector<std::string> out;
    for (std::string name : sounds->asked()) {
      for (char& c : name)
        if (c == '\\') c = '/';
      out.push_back(name);
    }
    sounds->clear();
    return out;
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

TEST_F(SceneSoundsTest, TheScenesTablePlaysItsSoundsALanguagesOwnInPlaceOfTheCommonOne) {
  Write("language_id.xml", "<root><language lang=\"de\"/></root>");
  ov::reset_path_caches_for_tests();
  Write("data/objects/room/sounds/door.wav", Wav());
  Write("data_de/objects/room/sounds/door.wav", Wav());
  Write("data/objects/room/sounds/bell.wav", Wav());

  // Without a resource table the file is played.
  ov::OrlenValeScene scene("room");
  EXPECT_NE(ov::play_scene_sound("door", scene), 0);
  EXPECT_EQ(Asked(), std::vector<std::string>{"data/objects/room/sounds/door"});

  // The table loads the language's door and the common bell, never the
  // common door; playing them loads no file.
  scene.add_object(std::make_shared<ov::SceneResourcesObject>());
  ASSERT_NE(scene.scene_resources(), nullptr);
  scene.scene_resources()->load_all();
  std::vector<std::string> loaded = Asked();
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, (std::vector<std::string>{"data/objects/room/sounds/bell",
                                              "data_de/objects/room/sounds/door"}));
  EXPECT_NE(ov::play_scene_sound("door", scene), 0);
  EXPECT_NE(scene.play_sound("bell"), 0u);
  EXPECT_TRUE(Asked().empty());

  // A name the table does not know falls back to the file, which is missing.
  EXPECT_EQ(ov::play_scene_sound("gong", scene), 0);
  EXPECT_EQ(Asked(), std::vector<std::string>{"data/objects/room/sounds/gong"});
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
  sounds->clear();
  player("door");
  EXPECT_EQ(sounds->asked().size(), 1u);

  game->set_current_scene(nullptr);
  game->remove_object(scene.get());
  scene.reset();
  sounds->clear();
  player("door");
  EXPECT_TRUE(sounds->asked().empty());
}

}  // namespace
