// The scene's ambient player on the silent mixer: what it starts is heard,
// what it stops or fades out falls silent, its ids are never given twice
// and every sound it stops is stopped once.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/sound/MusicInterface.h"
#include "framework/sound/SoundManager.h"
#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/orlen_vale/ambient/AmbientSoundsManager.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "platform/fake_window.h"
#include "platform/sound_device.h"
#include "support/SoundFiles.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace sound = halvo::mobrin;

// A mono 22.05 kHz WAV of constant samples lasting `seconds`.
std::string Wav(double seconds) {
  // Constant samples give each stretch of the sound the same loudness, so results of Hear can be
  // compared whatever part is being mixed. The sample count is cut to a whole number: 0.05 s gives
  // 1102 samples, 4 s gives 88200.
  test_support::WavLayout layout;
  layout.channels = 1;
  layout.rate = 22050;
  const std::vector<int16_t> samples(static_cast<size_t>(22050 * seconds), 8000);
  const std::vector<uint8_t> wav = test_support::MakeWav(test_support::Pcm16Bytes(samples), layout);
  return std::string(wav.begin(), wav.end());
}

// Records the music calls; every music loads and plays while `playing`.
class RecordingMusic : public Kovra::MusicInterface {
 public:
  bool LoadMusic(int, const std::string&) override { return true; }
  void UnloadMusic(int) override {}
  // The flag is logged as 0 or 1, so "play 3 0 1" is music 3 from offset 0 with noLoop set.
  void PlayMusic(int id, int offset, bool noLoop) override {
    Log("play " + std::to_string(id) + " " + std::to_string(offset) + " " + std::to_string(noLoop));
  }
  void StopMusic(int id) override { Log("stop " + std::to_string(id)); }
  void PauseAllMusic() override {}
  void ResumeAllMusic() override {}
  bool IsPlaying(int) override { return playing; }
  void FadeIn(int, int, double, bool) override {}
  // std::to_string writes a double with six decimals, so a speed of 0 is logged as 0.000000. The
  // expected texts must be spelled that way.
  void FadeOut(int id, bool stopWhenFaded, double speed) override {
    Log("fade out " + std::to_string(id) + " " + std::to_string(stopWhenFaded) + " " +
        std::to_string(speed));
  }
  void SetSongVolume(int id, double volume) override {
    Log("volume " + std::to_string(id) + " " + std::to_string(volume));
  }
  void SetSongMaxVolume(int, double) override {}

  // One answer for all music ids. A test sets it to false to make the music look ended.
  bool playing = true;
  std::vector<std::string> calls;

 private:
  void Log(const std::string& call) { calls.push_back(call); }
};

class AmbientSoundsTest : public scene_objects_test::SceneObjectsFixture {
 protected:
  // The manager does not hand out the handles of its sounds, so tests work them out: the first
  // sound started has handle 5000, the next 5001.
  static constexpr unsigned kFirstHandle = 5000;

  AmbientSoundsTest() {
    // The tests draw the mix themselves through Hear, so how far a sound has played depends on the
    // milliseconds they ask for and not on the clock.
    platform::set_manual_output(true);
    auto* sounds = new Kovra::DSoundManager(&window, false);
    sounds->SetCacheFolder(env.root() + "/cached");
    app->soundManager = sounds;
    music = new RecordingMusic;
    app->musicInterface = music;  // owned by the application
    // The sound files and the picture are written before LoadResources, because the tests look
    // them up by name in the table it fills.
    Write(ov::scene_objects_folder(kScene) + "/sounds/music_theme.wav", Wav(0.05));
    // "long" outlasts every test's mix, "short" ends within 0.1 s.
    Write(ov::scene_objects_folder(kScene) + "/sounds/long.wav", Wav(4.0));
    Write(ov::scene_objects_folder(kScene) + "/sounds/short.wav", Wav(0.05));
    WritePicture("door", scene_objects_test::Picture(4, 4));
    MakeWorld();
    LoadResources();
    // Done last, so that the count starts at 5000 with the first sound of the test body.
    sound::detail::set_next_sound_handle_for_tests(kFirstHandle);
  }
  // The players are locals of the test bodies and are gone by now. This drops sounds still left
  // while the window and the application of the base fixture exist.
  ~AmbientSoundsTest() override { sound::detail::release_all_sounds_for_tests(); }

  // Mixes `ms` milliseconds; the loudness heard (RMS of the samples).
  static double Hear(int ms) {
    // Each frame is two samples, left and right: 20 ms is 882 frames or 1764 samples. The renderer
    // is given frames, hence the division by two below.
    std::vector<int16_t> out(static_cast<size_t>(44100 * ms / 1000) * 2);
    platform::render_frames(out.data(), static_cast<int>(out.size() / 2));
    return test_support::Rms(out.data(), out.size());
  }

  platform::FakeWindow window{platform::WindowConfig{}};
  RecordingMusic* music = nullptr;
};

TEST_F(AmbientSoundsTest, VolumesAreClampedAndRoundedToWholePercent) {
  struct Case {
    float volume;
    int percent;
  };
  // Scaled to percent, 0.004 is 0.4 and rounds down to 0, while 0.006 is 0.6 and rounds up to 1.
  // The values 1.7 and -0.3 lie outside the range and end at its limits.
  const Case cases[] = {{0.004f, 0}, {0.006f, 1}, {0.5f, 50}, {1.7f, 100}, {-0.3f, 0}};
  ov::AmbientSoundsManager ambients;
  // Earlier ambients are kept, so each case starts a new sound and takes the next handle: the
  // first case reads 5000, the last 5004.
  unsigned handle = kFirstHandle;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    const int id = ambients.add("sounds/long", *resources);
    ASSERT_NE(id, -1);
    ambients.set_volume(id, c.volume);
    EXPECT_EQ(sound::sound_instance_volume_percent(static_cast<int>(handle++)), c.percent);
  }
  // NaN compares false with both limits, so a plain clamp may let it through, and converting it to
  // an integer is undefined. It has to come out as silence.
  EXPECT_EQ(ov::ambient_volume_percent(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST_F(AmbientSoundsTest, AddStartsSoundsOnlyAndNeverGivesAnIdTwice) {
  ov::AmbientSoundsManager ambients;
  ambients.update(0.01);
  EXPECT_TRUE(ambients.empty()) << "an update of an empty player";
  // Missing names and other kinds start nothing and use up no id.
  EXPECT_EQ(ambients.add("sounds/none", *resources), -1);
  EXPECT_EQ(ambients.add("door", *resources), -1);
  EXPECT_EQ(ambients.add("sounds/long", ov::SceneResourcesObject()), -1) << "no table";
  EXPECT_TRUE(ambients.empty());
  EXPECT_EQ(platform::playing_voices(), 0);

  // Still id 0 after three failed adds. Further down the player is empty again and the next id is
  // 2, so ids come from a running count and not from the size.
  EXPECT_EQ(ambients.add("sounds/short", *resources), 0);
  EXPECT_EQ(ambients.add("sounds/long", *resources), 1);
  Hear(200);  // "short" ends
  EXPECT_FALSE(ambients.is_playing(0));
  EXPECT_EQ(ambients.size(), 2u) << "an ended ambient stays until the next update";
  ambients.update(0.01);
  EXPECT_EQ(ambients.size(), 1u);
  EXPECT_TRUE(ambients.is_playing(1));
  ambients.remove(1);
  EXPECT_TRUE(ambients.empty());
  EXPECT_EQ(ambients.add("sounds/long", *resources), 2);

  // Unknown ids are ignored.
  ambients.remove(0);
  ambients.remove(7);
  ambients.set_volume(7, 0.5f);
  EXPECT_FALSE(ambients.is_playing(7));
  EXPECT_EQ(ambients.size(), 1u);
}

TEST_F(AmbientSoundsTest, TwoAddsOfOneSoundAreTwoVoicesInTheMix) {
  ov::AmbientSoundsManager ambients;
  const int first = ambients.add("sounds/long", *resources);
  const double one = Hear(20);
  const int second = ambients.add("sounds/long", *resources);
  EXPECT_NE(first, second);
  EXPECT_EQ(platform::playing_voices(), 2);
  // Two equal constant signals add up to about twice the loudness of one. The factor 1.5 leaves
  // room for the mixer's own arithmetic, yet one voice alone cannot reach it.
  EXPECT_GT(Hear(20), one * 1.5) << "both voices are mixed";
  ambients.remove(first);
  EXPECT_EQ(platform::playing_voices(), 1);
  EXPECT_TRUE(ambients.is_playing(second));
  EXPECT_NEAR(Hear(20), one, one * 0.1);
}

TEST_F(AmbientSoundsTest, FadeOutAllSilencesEverythingInAboutOneSecondOfUpdates) {
  ov::AmbientSoundsManager ambients;
  ambients.add("sounds/long", *resources);
  ambients.add("sounds/long", *resources);
  ASSERT_GT(Hear(10), 0.0);
  // A step of 0.01 takes a full volume of 1.0 to silence in about 100 updates. The range checked
  // below allows for rounding and for the extra update that drops the ended ambients; the limit of
  // 200 ends the loop if they are never dropped.
  ambients.fade_out_all(0.01);
  int updates = 0;
  double halfway = 0.0;
  while (!ambients.empty() && updates < 200) {
    ambients.update(0.01);
    const double heard = Hear(10);
    // Half the steps are done here, so hearing something shows that the sound fades gradually and
    // is not cut off at the start.
    if (++updates == 50) halfway = heard;
  }
  EXPECT_GE(updates, 95) << "a fade of about a second, whatever the update's time";
  EXPECT_LE(updates, 102);
  EXPECT_GT(halfway, 0.0);
  EXPECT_TRUE(ambients.empty());
  EXPECT_EQ(platform::playing_voices(), 0);
  EXPECT_EQ(Hear(50), 0.0);
}

TEST_F(AmbientSoundsTest, AFadeTakesItsStepEachUpdateAndAStepOfZeroKeepsTheVolume) {
  ov::AmbientSoundsManager ambients;
  const int id = ambients.add("sounds/long", *resources);
  const int handle = static_cast<int>(kFirstHandle);
  // 0.25 is exact in binary, so the check after the zero step can ask for equality. The steps of
  // 0.1 are not exact and need a tolerance.
  ambients.set_volume(id, 0.25f);
  ambients.fade_out_all(0.0);
  ambients.update(0.01);
  EXPECT_DOUBLE_EQ(sound::sound_instance_volume(handle), 0.25);
  // The new step replaces the zero one. The volume goes 0.25, 0.15, 0.05, and the third update
  // would take it below zero, so the sound stops there.
  ambients.fade_out_all(0.1);
  ambients.update(5.0);  // the time is not used
  EXPECT_NEAR(sound::sound_instance_volume(handle), 0.15, 1e-6);
  ambients.update(0.01);
  EXPECT_NEAR(sound::sound_instance_volume(handle), 0.05, 1e-6);
  ambients.update(0.01);
  EXPECT_FALSE(sound::is_sound_playing(handle)) << "stopped at the third update";
  // The update that stops the sound leaves the ambient in the list; the next one erases it.
  EXPECT_EQ(ambients.size(), 1u);
  ambients.update(0.01);
  EXPECT_TRUE(ambients.empty());
}

// A handle stopped twice may by then stand for another sound: the counter
// wraps, and a wrapped handle is given again once it is free.
TEST_F(AmbientSoundsTest, EachSoundIsStoppedExactlyOnce) {
  const int sound_id = resources->sound_id("sounds/long");
  const int handle = static_cast<int>(kFirstHandle);
  struct Case {
    // Takes the owning pointer by reference, so that the destruction case can reset it.
    const char* name;
    // Ends the ambient's life after its sound was stopped by a fade.
    void (*end)(std::unique_ptr<ov::AmbientSoundsManager>& ambients, int id);
  };
  const Case cases[] = {
      {"erased by an update", [](auto& ambients, int) { ambients->update(0.01); }},
      {"remove", [](auto& ambients, int id) { ambients->remove(id); }},
      {"clear", [](auto& ambients, int) { ambients->clear(); }},
      {"destruction", [](auto& ambients, int) { ambients.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sound::detail::set_next_sound_handle_for_tests(kFirstHandle);
    auto ambients = std::make_unique<ov::AmbientSoundsManager>();
    const int id = ambients->add("sounds/long", *resources);
    // With a volume of 0.01 and a step of 0.5, a single update reaches silence. The sound is then
    // stopped while its ambient is still listed, which is the state each ending must cope with.
    ambients->set_volume(id, 0.01f);
    ambients->fade_out_all(0.5);
    ambients->update(0.01);
    ASSERT_FALSE(sound::is_sound_playing(handle));
    // Another sound gets the freed handle.
    sound::detail::set_next_sound_handle_for_tests(kFirstHandle);
    // Started without the player, so the ambient knows nothing of this sound although it carries
    // the same handle. A second stop by the ambient would silence it.
    ASSERT_EQ(sound::play_sound(sound_id, false), handle);
    c.end(ambients, id);
    EXPECT_TRUE(sound::is_sound_playing(handle)) << "the other sound was stopped";
    // Frees handle 5000, which the next case claims again after setting the counter back.
    sound::stop_sound(handle);
  }
}

TEST_F(AmbientSoundsTest, RemoveClearAndDestructionStopWhatPlays) {
  auto ambients = std::make_unique<ov::AmbientSoundsManager>();
  const int a = ambients->add("sounds/long", *resources);
  ambients->add("sounds/long", *resources);
  ambients->remove(a);
  EXPECT_EQ(platform::playing_voices(), 1);
  ambients->clear();
  EXPECT_EQ(platform::playing_voices(), 0);
  EXPECT_TRUE(ambients->empty());
  // Adding after clear shows that a cleared player can be used again, and gives the destructor a
  // playing sound to stop.
  ambients->add("sounds/long", *resources);
  ambients.reset();
  EXPECT_EQ(platform::playing_voices(), 0);
  EXPECT_EQ(Hear(20), 0.0);
}

TEST_F(AmbientSoundsTest, MusicAmbientsDriveTheScenesOneMusicId) {
  const int music_id = resources->music_id("sounds/music_theme");
  ASSERT_NE(music_id, sound::invalid_music_id);
  const std::string id = std::to_string(music_id);
  // Drops whatever was logged during loading, so that the comparison below sees the player's calls
  // alone.
  music->calls.clear();
  auto ambients = std::make_unique<ov::AmbientSoundsManager>();
  const int first = ambients->add("sounds/music_theme", *resources);
  const int second = ambients->add("sounds/music_theme", *resources);
  EXPECT_NE(first, second);
  ambients->set_volume(first, 0.006f);
  ambients->set_volume(second, 1.7f);
  ambients->fade_out_all(0.0);
  EXPECT_TRUE(ambients->is_playing(first));
  // Both ambients share one music id, so each call appears once per ambient, in the order they
  // were added. The volumes arrive already rounded and clamped: 0.006 as 0.01 and 1.7 as 1.0.
  EXPECT_EQ(music->calls, (std::vector<std::string>{
                              "play " + id + " 0 1", "play " + id + " 0 1",
                              "volume " + id + " 0.010000", "volume " + id + " 1.000000",
                              "fade out " + id + " 1 0.000000", "fade out " + id + " 1 0.000000"}));
  // Stopping either stops the one music.
  music->calls.clear();
  // Only the first ambient goes. The second stays listed with the same music id, which is why the
  // update below still has one to forget.
  ambients->remove(first);
  EXPECT_EQ(music->calls, std::vector<std::string>{"stop " + id});
  // Ended music is forgotten (and stopped) at the next update.
  music->playing = false;
  music->calls.clear();
  ambients->update(0.01);
  EXPECT_TRUE(ambients->empty());
  EXPECT_EQ(music->calls, std::vector<std::string>{"stop " + id});
  music->calls.clear();
  ambients.reset();
  EXPECT_TRUE(music->calls.empty()) << "stopped once";
}

}  // namespace
