// The sound and music functions over a headless application with a real
// sound manager on the silent mixer: the names sounds are asked for, the
// placeholder file and when it is written, handles and finished instances,
// random variants (on disk and in a package), volumes in percent, and music
// with and without a music interface.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/base/MersenneTwister.h"
#include "framework/pak/pak_test_support.h"
#include "framework/sound/MusicInterface.h"
#include "framework/sound/SoundManager.h"
#include "framework/sound/recording_sounds.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/Sound.h"
#include "platform/fake_window.h"
#include "platform/fs.h"
#include "platform/sound_device.h"
#include "support/SoundFiles.h"

namespace {

namespace mobrin = halvo::mobrin;

using sound_test::RecordingSounds;

// Records every call with its arguments; files named "bad..." do not load.
class RecordingMusic : public Kovra::MusicInterface {
 public:
  // The call is noted before the path is judged, so a refused load still shows up in `calls`; the
  // music test relies on seeing the request for "bad.ogg".
  bool LoadMusic(int id, const std::string& path) override {
    Log("load " + std::to_string(id) + " " + path);
    return path.compare(0, 3, "bad") != 0;
  }
  void UnloadMusic(int id) override { Log("unload " + std::to_string(id)); }
  void PlayMusic(int id, int offset, bool noLoop) override {
    // std::to_string turns the bool into 1 or 0, so play_music(3, 7, true) is noted as "play 3 7
    // 1".
    Log("play " + std::to_string(id) + " " + std::to_string(offset) + " " + std::to_string(noLoop));
  }
  void StopMusic(int id) override { Log("stop " + std::to_string(id)); }
  void PauseAllMusic() override { Log("pause all"); }
  void ResumeAllMusic() override { Log("resume all"); }
  bool IsPlaying(int id) override {
    Log("is playing " + std::to_string(id));
    // Just one id plays, so a test can tell an answer passed through from a constant one: 3 gives
    // true and 4 gives false.
    return id == 3;
  }
  void FadeIn(int id, int offset, double speed, bool noLoop) override {
    // std::to_string writes a double with six decimals, so a speed of 0.25 is noted as "0.250000";
    // the expected texts in the music test are spelled that way.
    Log("fade in " + std::to_string(id) + " " + std::to_string(offset) + " " +
        std::to_string(speed) + " " + std::to_string(noLoop));
  }
  void FadeOut(int id, bool stopWhenFaded, double speed) override {
    Log("fade out " + std::to_string(id) + " " + std::to_string(stopWhenFaded) + " " +
        std::to_string(speed));
  }
  void SetSongVolume(int id, double volume) override {
    Log("song volume " + std::to_string(id) + " " + std::to_string(volume));
  }
  void SetSongMaxVolume(int id, double volume) override {
    Log("song max volume " + std::to_string(id) + " " + std::to_string(volume));
  }

  // In calling order and never emptied here; a test that expects one exact entry has to clear it
  // first.
  std::vector<std::string> calls;

 private:
  void Log(const std::string& call) { calls.push_back(call); }
};

// Low byte first on every machine: 22050 is 0x5622 and becomes 0x22, 0x56. The braces build the
// string from two chars, so a zero byte is kept; U16(18) is 0x12, 0x00 and still two bytes long.
std::string U16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string U32(uint32_t v) {
  // Low half first, to match U16: 44100 is 0xAC44 and becomes 0x44, 0xAC, 0x00, 0x00. The cast
  // happens after each half is cut to 16 bits, so it cannot overflow an int.
  return U16(static_cast<int>(v & 0xFFFF)) + U16(static_cast<int>(v >> 16));
}

// The placeholder as its fields describe it.
std::string PlaceholderBytes() {
  // The sizes must agree with each other. 42 counts what follows it: 4 for "WAVE", 8 + 18 for the
  // format chunk and 8 + 4 for the data chunk, which makes 50 bytes in the whole file. 44100 bytes
  // per second is 22050 frames of one 16-bit channel, and the 4 data bytes are two silent frames.
  // Changing one field means working out the others again.
  return "RIFF" + U32(42) + "WAVE" + "fmt " + U32(18) + U16(1) + U16(1) + U32(22050) + U32(44100) +
         U16(2) + U16(16) + U16(18) + "data" + U32(4) + U32(0);
}

// The game runs in a folder of its own below the test's root (so that a path
// leaving it still lands in the root); the program lives in root/bin.
class SoundTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the root folder and the window can already be
  // used here. The game folder has to exist before it can become the current one, and the paths
  // are reset after that change and before the application is made.
  SoundTest() {
    platform::set_manual_output(true);
    // The slash at the end matters: create_directories makes the folders in front of the last
    // slash, which is also why Write can hand it a path that ends in a file name.
    halvo::create_directories((GameFolder() + "/").c_str());
    platform::fs::set_current_directory(GameFolder());
    mobrin::detail::reset_paths_for_tests();
    app = std::make_unique<Kovra::KovraAppBase>();
    sounds = new RecordingSounds(&window, false);
    // Next to the game folder and not inside it, so that nothing put there can be mistaken for one
    // of the game's own files.
    sounds->SetCacheFolder(env.root() + "/cached");
    app->soundManager = sounds;
  }
  ~SoundTest() override {
    // The sound instances go first, while the manager they came from still exists; resetting the
    // application then ends the manager. The configuration and the paths outlive a test, so they
    // are put back, or a design mode set here would carry over into the next test.
    mobrin::detail::release_all_sounds_for_tests();
    app.reset();
    mobrin::app_config()->clear();
    mobrin::detail::reset_paths_for_tests();
  }

  std::string GameFolder() const { return env.root() + "/game"; }
  // Writes below the game folder (or at an absolute path), making folders.
  void Write(const std::string& name, const std::string& bytes) const {
    // An absolute path is taken as it stands, anything else is placed below the game folder:
    // "data/loop.wav" becomes root/game/data/loop.wav.
    const std::string path = name[0] == '/' ? name : GameFolder() + "/" + name;
    halvo::create_directories(path.c_str());
    const platform::fs::Handle file =
        platform::fs::open(path, platform::fs::access_write, platform::fs::share_none,
                           platform::fs::Disposition::create_or_replace);
    // A fatal assertion leaves this function only, so the calling test is marked as failed but
    // runs on. It also requires a void function, so Write cannot return a result.
    ASSERT_NE(file, platform::fs::invalid_handle) << name;
    platform::fs::write(file, bytes.data(), bytes.size());
    platform::fs::close(file);
  }
  std::string Read(const std::string& name) const {
    const std::string path = name[0] == '/' ? name : GameFolder() + "/" + name;
    // Through the platform, which finds the name in any letter case.
    const platform::fs::Handle file =
        platform::fs::open(path, platform::fs::access_read, platform::fs::share_read,
                           platform::fs::Disposition::open_existing);
    // A text no test writes, so that a missing file is told apart from an empty one and shows
    // clearly in a failed comparison.
    if (file == platform::fs::invalid_handle) return "(missing)";
    // One read of at most 4096 bytes; a longer file would come back cut short. The 50 bytes of the
    // placeholder fit easily.
    std::string bytes(4096, '\0');
    const int64_t count = platform::fs::read(file, bytes.data(), bytes.size());
    platform::fs::close(file);
    // Shortened to what was really read; a failed read gives an empty string, as an empty file
    // does.
    bytes.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return bytes;
  }
  bool Exists(const std::string& name) const {
    return platform::fs::attributes(name[0] == '/' ? name : GameFolder() + "/" + name).has_value();
  }
  // A mono sound of the given number of frames.
  static std::string Wav(int frames) {
    test_support::WavLayout layout;
    layout.channels = 1;
    // With a single channel the number of samples equals the number of frames. The constant 8000
    // makes the sound something other than silence.
    const std::vector<uint8_t> wav = test_support::MakeWav(
        test_support::Pcm16Bytes(std::vector<int16_t>(static_cast<size_t>(frames), 8000)), layout);
    return std::string(wav.begin(), wav.end());
  }
  static void Render(int frames) {
    // Two samples per frame, left and right, so 1000 frames need 2000. The mix itself is thrown
    // away: with manual output, rendering is what moves the playing sounds forward, and a test
    // calls this to let a short sound end.
    std::vector<int16_t> mix(static_cast<size_t>(frames) * 2);
    platform::render_frames(mix.data(), frames);
  }
  static void SetDesignMode(const std::string& text) {
    // Clearing first means that "" leaves the setting absent and not merely empty. The whole
    // configuration goes, not just this one setting.
    mobrin::app_config()->clear();
    if (!text.empty()) mobrin::app_config()->set("debug/@design_mode", text);
  }

  // Declared first and therefore destroyed last, so the root folder is there for as long as the
  // other members.
  app_test::AppEnvironment env;
  // The sound manager is given this window's address, so it must stay declared ahead of the
  // application, which owns the manager.
  platform::FakeWindow window{platform::WindowConfig{}};
  std::unique_ptr<Kovra::KovraAppBase> app;
  RecordingSounds* sounds = nullptr;  // owned by the application
};

// ---- Loading -------------------------------------------------------------------------

TEST_F(SoundTest, SoundsAreAskedForWithBackslashesAndNoExtension) {
  struct Case {
    const char* path;
    const char* asked;
  };
  // Only a dot in the last part of the path starts an extension: "data/sounds.v2/click" keeps its
  // ".v2", while "data/sounds.v2/click.mp3" loses just ".mp3".
  const Case cases[] = {
      {"data/sounds/click.ogg", "data\\sounds\\click"},
      {"data\\sounds\\click.wav", "data\\sounds\\click"},
      {"data/sounds/click", "data\\sounds\\click"},
      {"click.wav", "click"},
      {"click", "click"},
      {"data/sounds.v2/click", "data\\sounds.v2\\click"},
      {"data/sounds.v2/click.mp3", "data\\sounds.v2\\click"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Names pile up from load to load, and the check below expects a list of exactly one.
    sounds->clear();
    // No sound files exist in this test, so each load fails; the name is noted all the same,
    // because it is asked for before anything is found.
    EXPECT_EQ(mobrin::load_sound(c.path, false), mobrin::invalid_sound_id);
    EXPECT_EQ(sounds->asked(), std::vector<std::string>{c.asked});
  }
}

TEST_F(SoundTest, AMissingSoundGetsAPlaceholderThatTheNextAttemptLoads) {
  SetDesignMode("true");
  // Writing the placeholder does not rescue the load that caused it: this call still fails, and
  // the second one finds the file. The requested ".ogg" becomes ".wav" in the name written.
  EXPECT_EQ(mobrin::load_sound("data/sounds/new.ogg", true), mobrin::invalid_sound_id);
  EXPECT_EQ(Read("data/sounds/new.wav"), PlaceholderBytes());
  const int id = mobrin::load_sound("data/sounds/new.ogg", true);
  EXPECT_GE(id, 0);
  EXPECT_LE(id, 255);
  // Loaded, it plays (silently).
  EXPECT_NE(mobrin::play_sound(id, false), mobrin::invalid_sound_handle);
}

TEST_F(SoundTest, PlaceholdersOnlyInDesignModeAndBelowTheDataFolder) {
  mobrin::init_paths();
  const std::string program = env.programFolder();
  struct Case {
    const char* name;
    std::string design;  // the configuration's text, "" for none
    std::string path;
    bool create;
    std::string placeholder;  // where it would land
    bool written;
  };
  // The first four rows are written. Each later row breaks one condition: the request, the design
  // mode or the place. "database/j.ogg" would pass a plain comparison with "data", so the name has
  // to end at a separator. An absolute path counts below the program's folder but not below the
  // game's, even though a relative name lands there.
  const std::vector<Case> cases = {
      {"design mode", "true", "data/sounds/a.ogg", true, "data/sounds/a.wav", true},
      {"design mode as 1", "1", "data/b", true, "data/b.wav", true},
      {"any letter case", "true", "DATA\\Sounds\\c", true, "DATA/Sounds/c.wav", true},
      {"below the program's folder", "true", program + "/data/sounds/d.ogg", true,
       program + "/data/sounds/d.wav", true},
      {"not asked for", "true", "data/sounds/e.ogg", false, "data/sounds/e.wav", false},
      {"not in design mode", "false", "data/sounds/f.ogg", true, "data/sounds/f.wav", false},
      {"no design mode set", "", "data/sounds/g.ogg", true, "data/sounds/g.wav", false},
      {"design mode no bool", "maybe", "data/sounds/h.ogg", true, "data/sounds/h.wav", false},
      {"outside the data folder", "true", "sounds/i.ogg", true, "sounds/i.wav", false},
      {"the data folder itself", "true", "data.ogg", true, "data.wav", false},
      {"a folder only starting with data", "true", "database/j.ogg", true, "database/j.wav", false},
      {"leaving it", "true", "data/../k.ogg", true, "k.wav", false},
      {"above the game", "true", "../data/l.ogg", true, env.root() + "/data/l.wav", false},
      {"absolute elsewhere", "true", env.root() + "/game/data/m.ogg", true, "data/m.wav", false},
      {"not a plain name", "true", "data/so:unds/n.ogg", true, "data/so:unds/n.wav", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDesignMode(c.design);
    // Invalid in the written rows too, since a new placeholder is not loaded by the same call.
    EXPECT_EQ(mobrin::load_sound(c.path, c.create), mobrin::invalid_sound_id);
    EXPECT_EQ(Exists(c.placeholder), c.written);
    if (c.written) {
      EXPECT_EQ(Read(c.placeholder), PlaceholderBytes());
    }
  }
}

TEST_F(SoundTest, ThePlaceholderWriterMakesFoldersAndKeepsExistingFiles) {
  // The writer itself asks for neither design mode nor the data folder; those conditions belong to
  // load_sound. Here "deep/er" lies outside "data" and no design mode is set.
  EXPECT_TRUE(mobrin::create_empty_wav("deep/er/new.wav"));
  EXPECT_EQ(Read("deep/er/new.wav"), PlaceholderBytes());
  Write("data/kept.wav", "not to be replaced");
  // False means that nothing was written, which the unchanged contents confirm.
  EXPECT_FALSE(mobrin::create_empty_wav("data/kept.wav"));
  EXPECT_EQ(Read("data/kept.wav"), "not to be replaced");
}

// ---- Playing -------------------------------------------------------------------------

TEST_F(SoundTest, FinishedInstancesAreReleasedByTheNextPlay) {
  Write("data/short.wav", Wav(100));
  Write("data/loop.wav", Wav(100));
  const int shortHandle = mobrin::play_sound("data/short", false, false);
  const int loopHandle = mobrin::play_sound("data/loop", true, false);
  ASSERT_NE(shortHandle, mobrin::invalid_sound_handle);
  ASSERT_NE(loopHandle, mobrin::invalid_sound_handle);
  EXPECT_NE(shortHandle, loopHandle);
  EXPECT_TRUE(mobrin::is_sound_playing(shortHandle));
  // Half volume serves as a marker: a kept instance reads back 0.5, a released one 0.
  mobrin::set_sound_instance_volume(shortHandle, 50);
  mobrin::set_sound_instance_volume(loopHandle, 50);

  // Far longer than the 100 frames of the short sound, which ends, while the looping one starts
  // over and goes on.
  Render(1000);
  EXPECT_FALSE(mobrin::is_sound_playing(shortHandle));
  EXPECT_TRUE(mobrin::is_sound_playing(loopHandle));
  // Finished but kept until the next play, even one of nothing.
  EXPECT_DOUBLE_EQ(mobrin::sound_instance_volume(shortHandle), 0.5);
  sounds->clear();
  // No sound can start from the invalid id, yet the call still sweeps out the finished instances
  // before it returns.
  EXPECT_EQ(mobrin::play_sound(mobrin::invalid_sound_id, false), mobrin::invalid_sound_handle);
  EXPECT_DOUBLE_EQ(mobrin::sound_instance_volume(shortHandle), 0.0);
  EXPECT_EQ(mobrin::sound_instance_volume_percent(shortHandle), 0);
  // The sweep takes finished instances only; the looping one keeps its volume.
  EXPECT_DOUBLE_EQ(mobrin::sound_instance_volume(loopHandle), 0.5);
  EXPECT_TRUE(sounds->asked().empty());
  // A path that does not load plays nothing.
  EXPECT_EQ(mobrin::play_sound("data/none", false, false), mobrin::invalid_sound_handle);
}

TEST_F(SoundTest, ALaterManagerAtTheSameAddressDoesNotOwnTheOldInstances) {
  Write("data/loop.wav", Wav(100));
  // Two managers in one piece of storage, one after the other, as a new
  // application's manager can land where the last one was freed.
  alignas(RecordingSounds) unsigned char storage[sizeof(RecordingSounds)];
  // Built in place, so its destructor must be called by hand and the application must not be left
  // to delete it.
  auto* first = new (storage) RecordingSounds(&window, false);
  app->soundManager = first;
  const int old_handle = mobrin::play_sound("data/loop", true, false);
  ASSERT_NE(old_handle, mobrin::invalid_sound_handle);
  EXPECT_TRUE(mobrin::is_sound_playing(old_handle));
  first->~RecordingSounds();
  auto* second = new (storage) RecordingSounds(&window, false);
  app->soundManager = second;
  // The old handle's instance went with the first manager: it is neither
  // asked nor released through the second.
  EXPECT_FALSE(mobrin::is_sound_playing(old_handle));
  const int new_handle = mobrin::play_sound("data/loop", true, false);
  EXPECT_NE(new_handle, mobrin::invalid_sound_handle);
  EXPECT_TRUE(mobrin::is_sound_playing(new_handle));
  // The new instance belongs to the second manager and has to be released before that manager
  // ends.
  mobrin::detail::release_all_sounds_for_tests();
  second->~RecordingSounds();
  // The fixture's manager goes back in, because the application deletes the one it holds when it
  // is reset.
  app->soundManager = sounds;
}

TEST_F(SoundTest, StoppingEndsTheInstanceAndIgnoresUnknownHandles) {
  Write("data/loop.wav", Wav(100));
  const int handle = mobrin::play_sound("data/loop", true, false);
  ASSERT_NE(handle, mobrin::invalid_sound_handle);
  // Counting the mixer's voices shows that a stop reaches the sound itself and not just the record
  // kept for the handle.
  EXPECT_EQ(platform::playing_voices(), 1);
  // The empty handle, a negative one and one not given out so far: setters ignore them and queries
  // answer false or 0, without touching the sound that plays.
  for (const int unknown : {0, -1, handle + 1000}) {
    SCOPED_TRACE(unknown);
    mobrin::stop_sound(unknown);
    mobrin::set_sound_instance_volume(unknown, 10);
    EXPECT_FALSE(mobrin::is_sound_playing(unknown));
    EXPECT_DOUBLE_EQ(mobrin::sound_instance_volume(unknown), 0.0);
  }
  EXPECT_TRUE(mobrin::is_sound_playing(handle));
  mobrin::stop_sound(handle);
  EXPECT_FALSE(mobrin::is_sound_playing(handle));
  EXPECT_EQ(platform::playing_voices(), 0);
  // Stopping a handle that has already ended must do nothing.
  mobrin::stop_sound(handle);
}

TEST_F(SoundTest, HandleZeroIsNeverGivenNorAHandleStillPlaying) {
  Write("data/loop.wav", Wav(100));
  const int id = mobrin::load_sound("data/loop", false);
  ASSERT_NE(id, mobrin::invalid_sound_id);
  mobrin::detail::set_next_sound_handle_for_tests(1);
  // Looping, so that handle 1 is still in use when the counter comes round again.
  EXPECT_EQ(mobrin::play_sound(id, true), 1);
  mobrin::detail::set_next_sound_handle_for_tests(UINT_MAX);
  // As an int this handle is -1, so a negative value alone does not mark a handle as bad.
  EXPECT_EQ(mobrin::play_sound(id, true), static_cast<int>(UINT_MAX));
  // The counter wraps past 0 and past 1, which still plays.
  EXPECT_EQ(mobrin::play_sound(id, true), 2);
  // From 0 the counter passes 0 itself, then 1 and 2, which both still play, and gives 3.
  mobrin::detail::set_next_sound_handle_for_tests(0);
  EXPECT_EQ(mobrin::play_sound(id, true), 3);
  EXPECT_EQ(mobrin::empty_sound_handle(), 0);
}

TEST_F(SoundTest, RandomVariantsStopAtTheFirstMissingNumber) {
  // Number 2 is left out on purpose: the search ends there, so click_3 is never a candidate
  // although it exists.
  for (const char* name : {"data/sounds/click_0.wav", "data/sounds/click_1.wav",
                           "data/sounds/click_3.wav", "data/sounds/one_0.ogg"})
    Write(name, Wav(100));
  struct Case {
    const char* path;
    std::set<std::string> asked;
  };
  // Without an extension variants of either kind are found, as one_0.ogg shows. Where no variant
  // matches, the plain name is asked for, as for "click.ogg", whose variants are ".wav" files.
  const std::vector<Case> cases = {
      {"data/sounds/click", {"data\\sounds\\click_0", "data\\sounds\\click_1"}},
      {"data\\sounds\\click", {"data\\sounds\\click_0", "data\\sounds\\click_1"}},
      {"data/sounds/click.wav", {"data\\sounds\\click_0", "data\\sounds\\click_1"}},
      // The extension given must be the variants' own.
      {"data/sounds/click.ogg", {"data\\sounds\\click"}},
      {"data/sounds/one", {"data\\sounds\\one_0"}},
      {"data/sounds/none", {"data\\sounds\\none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::set<std::string> asked;
    // Forty seeds give the choice ample room to reach each variant, and fixed seeds make each run
    // choose the same way.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      Kovra::SeedSharedRand(seed);
      sounds->clear();
      mobrin::play_random_sound(c.path, false);
      // Exactly one name per call: looking for the variants does not itself ask the manager for
      // sounds.
      ASSERT_EQ(sounds->asked().size(), 1u);
      asked.insert(sounds->asked()[0]);
    }
    // Equal sets prove both directions: each variant was chosen at some time, and nothing else
    // was.
    EXPECT_EQ(asked, c.asked);
  }
}

TEST_F(SoundTest, RandomVariantsAreFoundInPackages) {
  // Declared before `published`, which holds its address, and so destroyed after it.
  PakInterface pak;
  pak_test::Published published(&pak);
  const std::string wav = Wav(100);
  // The package stores names with backslashes while the test asks with forward slashes. boom_0 is
  // there twice, and the ".ogg" entry holds no sound; the variant must still count and play.
  pak_test::WritePackage(env.root() + "/sounds.pak", {{"data\\sounds\\boom_0.ogg", "x"},
                                                      {"data\\sounds\\boom_0.wav", wav},
                                                      {"data\\sounds\\boom_1.wav", wav}});
  ASSERT_TRUE(pak.AddPakFile(env.root() + "/sounds.pak"));
  std::set<std::string> asked;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Kovra::SeedSharedRand(seed);
    sounds->clear();
    EXPECT_NE(mobrin::play_random_sound("data/sounds/boom", false), mobrin::invalid_sound_handle);
    Render(1000);  // the sound ends, and its instance goes back to the pool
    ASSERT_EQ(sounds->asked().size(), 1u);
    asked.insert(sounds->asked()[0]);
  }
  EXPECT_EQ(asked, (std::set<std::string>{"data\\sounds\\boom_0", "data\\sounds\\boom_1"}));
}

// ---- Volumes -------------------------------------------------------------------------

TEST_F(SoundTest, EveryPercentReadsBackUnchanged) {
  Write("data/loop.wav", Wav(100));
  const int handle = mobrin::play_sound("data/loop", true, false);
  ASSERT_NE(handle, mobrin::invalid_sound_handle);
  // Volumes are kept as fractions, so reading a percentage has to round: 0.29 * 100 is slightly
  // below 29 in a double, and cutting off the decimals would give 28.
  for (int percent = 0; percent <= 100; ++percent) {
    SCOPED_TRACE(percent);
    mobrin::set_sound_volume(percent);
    EXPECT_EQ(mobrin::get_sound_volume(), percent);
    mobrin::set_music_volume(percent);
    EXPECT_EQ(mobrin::get_music_volume(), percent);
    mobrin::set_sound_instance_volume(handle, percent);
    EXPECT_EQ(mobrin::sound_instance_volume_percent(handle), percent);
  }
  // The type of the argument selects the meaning: an int is a percentage, a double a fraction.
  // 0.29 here equals 29 above, while 1 and 1.0 are far apart.
  mobrin::set_sound_instance_volume(handle, 0.29);
  EXPECT_EQ(mobrin::sound_instance_volume_percent(handle), 29);
  // The loop ended at 100 percent, which the manager and the application hold as 1.0.
  EXPECT_DOUBLE_EQ(sounds->GetVolume(), 1.0);
  EXPECT_DOUBLE_EQ(app->GetMusicVolume(), 1.0);
}

TEST_F(SoundTest, VolumesOutsideTheRangeAreClamped) {
  Write("data/loop.wav", Wav(100));
  const int handle = mobrin::play_sound("data/loop", true, false);
  struct Case {
    int percent;
    int stored;
  };
  // The two ends of int are included, so the limits must hold for any value and not just for those
  // near the range.
  for (const Case& c : {Case{-5, 0}, Case{150, 100}, Case{INT_MIN, 0}, Case{INT_MAX, 100}}) {
    SCOPED_TRACE(c.percent);
    mobrin::set_sound_volume(c.percent);
    EXPECT_EQ(mobrin::get_sound_volume(), c.stored);
    mobrin::set_music_volume(c.percent);
    EXPECT_EQ(mobrin::get_music_volume(), c.stored);
    mobrin::set_sound_instance_volume(handle, c.percent);
    EXPECT_EQ(mobrin::sound_instance_volume_percent(handle), c.stored);
  }
  // The fraction form is limited to 0.0 to 1.0 in the same way: 2.5 reads back as 100 percent and
  // -0.5 as 0.
  mobrin::set_sound_instance_volume(handle, 2.5);
  EXPECT_EQ(mobrin::sound_instance_volume_percent(handle), 100);
  mobrin::set_sound_instance_volume(handle, -0.5);
  EXPECT_EQ(mobrin::sound_instance_volume_percent(handle), 0);
}

// ---- Music ---------------------------------------------------------------------------

TEST_F(SoundTest, MusicCallsReachTheInterfaceWithTheirArguments) {
  auto* music = new RecordingMusic;
  app->musicInterface = music;  // owned by the application
  // The first id is not assumed to be 0; the later ones are checked relative to it.
  const int first = mobrin::load_music("song.ogg");
  EXPECT_GE(first, 0);
  EXPECT_EQ(mobrin::load_music("bad.ogg"), mobrin::invalid_music_id);
  // A failed load takes no id.
  EXPECT_EQ(mobrin::load_music("next.ogg"), first + 1);
  // "bad.ogg" and "next.ogg" are requested under the same id, since the refused load left it free.
  EXPECT_EQ(music->calls,
            (std::vector<std::string>{"load " + std::to_string(first) + " song.ogg",
                                      "load " + std::to_string(first + 1) + " bad.ogg",
                                      "load " + std::to_string(first + 1) + " next.ogg"}));

  struct Case {
    std::function<void()> call;
    const char* recorded;
  };
  // Id 3 need not have been loaded; the functions pass it on as it is. Song volumes change from
  // percent to fractions, 40 to 0.4, while fade speeds go through unchanged.
  const std::vector<Case> cases = {
      {[] { mobrin::unload_music(3); }, "unload 3"},
      {[] { mobrin::play_music(3, 7, true); }, "play 3 7 1"},
      {[] { mobrin::stop_music(3); }, "stop 3"},
      {[] { mobrin::pause_all_music(); }, "pause all"},
      {[] { mobrin::resume_all_music(); }, "resume all"},
      {[] { EXPECT_TRUE(mobrin::is_music_playing(3)); }, "is playing 3"},
      {[] { EXPECT_FALSE(mobrin::is_music_playing(4)); }, "is playing 4"},
      {[] { mobrin::fade_in_music(3, 2, 0.25, false); }, "fade in 3 2 0.250000 0"},
      {[] { mobrin::fade_out_music(3, true, 0.5); }, "fade out 3 1 0.500000"},
      {[] { mobrin::set_song_volume(3, 40); }, "song volume 3 0.400000"},
      {[] { mobrin::set_song_max_volume(3, 29); }, "song max volume 3 0.290000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    music->calls.clear();
    c.call();
    // The whole list is compared, so a second, unwanted call to the interface would fail the case
    // as well.
    EXPECT_EQ(music->calls, std::vector<std::string>{c.recorded});
  }
}

// Every call once; none may reach anything.
void CallEveryMusicFunction() {
  // Two tests share this: one has an application without a music interface, the other no
  // application at all. Only loading and the playing query have results to check; the other calls
  // pass by returning.
  EXPECT_EQ(mobrin::load_music("song.ogg"), mobrin::invalid_music_id);
  mobrin::unload_music(0);
  mobrin::play_music(0, 0, false);
  mobrin::stop_music(0);
  mobrin::pause_all_music();
  mobrin::resume_all_music();
  EXPECT_FALSE(mobrin::is_music_playing(0));
  mobrin::fade_in_music(0, 0, 0.1, false);
  mobrin::fade_out_music(0, true, 0.1);
  mobrin::set_song_volume(0, 50);
  mobrin::set_song_max_volume(0, 50);
}

TEST_F(SoundTest, WithoutAMusicInterfaceMusicCallsDoNothing) {
  // The test means something only if a new application starts without a music interface.
  ASSERT_EQ(app->musicInterface, nullptr);
  CallEveryMusicFunction();
}

// A plain TEST, because the SoundTest fixture would create the application that must be absent
// here.
TEST(SoundWithoutApplication, EveryFunctionDoesNothing) {
  // An application still alive from an earlier test would make the checks below meaningless, so
  // the test stops at once.
  ASSERT_EQ(Kovra::gKovraApp, nullptr);
  EXPECT_EQ(mobrin::sound_manager(), nullptr);
  EXPECT_EQ(mobrin::load_sound("data/sounds/click", true), mobrin::invalid_sound_id);
  EXPECT_EQ(mobrin::play_sound("data/sounds/click", false, true), mobrin::invalid_sound_handle);
  EXPECT_EQ(mobrin::play_sound(5, false), mobrin::invalid_sound_handle);
  EXPECT_EQ(mobrin::play_random_sound("data/sounds/click", false), mobrin::invalid_sound_handle);
  mobrin::release_sound(5);
  mobrin::set_sound_volume(50);
  mobrin::set_music_volume(50);
  // The 50 set above is dropped and not remembered: without an application both volumes read 0.
  EXPECT_EQ(mobrin::get_sound_volume(), 0);
  EXPECT_EQ(mobrin::get_music_volume(), 0);
  CallEveryMusicFunction();
}

}  // namespace
