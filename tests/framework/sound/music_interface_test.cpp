// The two music back-ends over the real music layer, rendered by hand: fades,
// playing and stopping, offsets, pausing, the song map, and what each
// back-end does differently.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/Utils.h"
#include "framework/sound/BassMusicInterface.h"
#include "framework/sound/FModMusicInterface.h"
#include "platform/fs.h"
#include "platform/music_library.h"
#include "platform/sound_device.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempDir.h"

namespace {

using Kovra::BassMusicInterface;
using Kovra::FModMusicInterface;
using Kovra::MusicInterface;
using test_support::Rms;

// Frames per second of the test audio. The output is taken to run at the same rate: after
// Render(22050) a 44.1 kHz ramp is expected at frame 22050, so Render(kRate) stands for one
// second.
constexpr int kRate = 44100;

// The output is interleaved stereo, so the buffer holds two values per frame: Render(4096) returns
// 8192 values, which is the count callers hand to Rms. Several tests ignore the result and call it
// just to move the songs forward.
std::vector<int16_t> Render(int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  platform::render_frames(out.data(), frames);
  return out;
}

// The level of the second half of a render (the first half lets volume
// changes settle).
double SettledRms(int frames) {
  // For 8192 frames this measures the last 4096 of them, or 8192 of the 16384 values. The song
  // still advances by the full 8192 frames.
  std::vector<int16_t> out = Render(frames);
  const size_t half = out.size() / 2;
  return Rms(out.data() + half, out.size() - half);
}

// Sign changes of the left channel.
int ZeroCrossings(const std::vector<int16_t>& out) {
  // A zero sample has no sign and is skipped, so 5, 0, -3 counts one crossing and 5, 0, 4 counts
  // none. Leading silence adds nothing. Over renders of equal length the count grows with the
  // pitch, which is how tests tell module orders apart.
  int count = 0;
  int previous = 0;
  for (size_t i = 0; i < out.size(); i += 2) {
    const int sign = out[i] > 0 ? 1 : (out[i] < 0 ? -1 : 0);
    if (sign != 0 && previous != 0 && sign != previous) ++count;
    if (sign != 0) previous = sign;
  }
  return count;
}

// A stereo 16-bit 44.1 kHz WAV whose frame i holds the value i / 8 in both
// channels, so a rendered value tells the position it came from.
constexpr int kRampFrames = 4 * kRate;
// Frames a paused song may still advance while it fades out (a rewind or a
// pause that does not hold is thousands of frames off).
constexpr double kPauseSlack = 256.0;
// Dividing by 8 keeps the last value at 176399 / 8 = 22049, inside the int16_t range. The price is
// that a single sample places the position to within eight frames, so positions are compared with
// a tolerance.
std::vector<uint8_t> RampWav() {
  std::vector<int16_t> samples;
  for (int i = 0; i < kRampFrames; ++i) {
    samples.push_back(static_cast<int16_t>(i / 8));
    samples.push_back(static_cast<int16_t>(i / 8));
  }
  return test_support::MakeWav(test_support::Pcm16Bytes(samples), {});
}

// The ramp's frame at which a render of it began, from the slope between
// the middle and the end of the render (any constant gain cancels out).
double RampStartFrame(const std::vector<int16_t>& out) {
  // With gain g and start s, frame k holds about g * (s + k) / 8, so the last value divided by the
  // slope is s + last. Example at gain 1, 4096 frames from 22050: the values are 3012 at frame
  // 2048 and 3268 at frame 4095, the slope is 256 / 2047, and 3268 / slope - 4095 gives about
  // 22036. The 14 frames of error come from truncated samples.
  const size_t frames = out.size() / 2;
  // Measuring from the middle leaves out the first half, where a volume change may still be
  // settling and would bend the slope. The render needs at least three frames, or middle and last
  // are the same frame.
  const size_t middle = frames / 2;
  const size_t last = frames - 1;
  const double slope = (out[last * 2] - out[middle * 2]) / static_cast<double>(last - middle);
  // A flat or falling render, such as silence, has no position to recover; dividing by its slope
  // would give infinity or a meaningless number.
  if (slope <= 0.0) return -1.0;
  return out[last * 2] / slope - static_cast<double>(last);
}

// The header must repeat the channel count and rate the samples were made with, because a reader
// of the WAV takes both from there. A mismatch would change the tone's pitch and length.
std::vector<uint8_t> ToneWav(int channels, int rate, double seconds) {
  test_support::WavLayout layout;
  layout.channels = static_cast<uint16_t>(channels);
  layout.rate = static_cast<uint32_t>(rate);
  return test_support::MakeWav(
      test_support::Pcm16Bytes(test_support::ToneSamples(channels, rate, seconds)), layout);
}

enum class Backend { Bass, FMod };

// gtest appends this to the test name, so the results must differ within a suite and hold just
// letters, digits or underscores.
std::string BackendName(const testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Bass ? "Bass" : "FMod";
}

// What a test reads of a song record, whichever back-end holds it.
struct SongState {
  // Stays false when the back-end has no record for the id. The other fields then keep their
  // zeros, so a volume of 0.0 alone does not show that a song exists.
  bool loaded = false;
  double volume = 0.0;
  // What an Update adds to the volume: positive while fading in, negative while fading out, and
  // 0.0 when no fade runs.
  double step = 0.0;
  double maxVolume = 0.0;
  bool stopWhenFaded = false;
};

// Gives a test its own temporary folder with song.mod and ramp.wav, and one back-end built by
// Make, MakeBass or MakeFMod. A test calls one of these before it uses music or library; tests
// that write other files or change the shared instance may do so first.
class MusicTest : public ::testing::Test {
 protected:
  MusicTest() {
    platform::set_manual_output(true);
    // The application data folder is a process-wide setting, so the old value is kept for the
    // destructor. Pointing it into the temporary folder gives each test its own sample cache, free
    // of files from earlier tests.
    savedAppData = Kovra::GetAppDataFolder();
    Kovra::SetAppDataFolder(dir.file("appdata"));
    // Four orders, numbered 0 to 3, so that tests can start the module at order 3 and hear a
    // different pitch than at order 0.
    test_support::WriteBytes(dir.file("song.mod"), test_support::MakeModule(4));
    test_support::WriteBytes(dir.file("ramp.wav"), RampWav());
  }
  ~MusicTest() override {
    // The back-end goes first because its destruction still frees songs in the library, which must
    // not have been released yet.
    music.reset();
    // Set by MakeFMod alone, so tests on the first back-end skip this part.
    if (fmod != nullptr) {
      // As the sound effects manager does at its end.
      fmod->library->free();
      // Balances the GetFModInstance call in MakeFMod. Without it the count would stay above zero
      // and the next test would get the same library, with its state.
      Kovra::ReleaseFModInstance();
    }
    Kovra::SetAppDataFolder(savedAppData);
  }

  // The fixture owns the back-end through music, and the returned pointer is for calling members
  // of the concrete class. Both it and library are good until music is reset.
  BassMusicInterface* MakeBass() {
    auto* bass = new BassMusicInterface(nullptr);
    music.reset(bass);
    library = bass->GetLibrary();
    return bass;
  }
  FModMusicInterface* MakeFMod() {
    // The sound effects manager joins the output first; the back-end only
    // holds the library.
    fmod = Kovra::GetFModInstance();
    // This hold is separate from the one the back-end takes, so the library outlives
    // music.reset(). The destruction test relies on that when it goes on loading through
    // fmod->library.
    fmod->library->init();
    auto* back = new FModMusicInterface(nullptr);
    music.reset(back);
    library = back->GetLibrary();
    return back;
  }
  MusicInterface* Make(Backend backend) {
    if (backend == Backend::Bass) return MakeBass();
    return MakeFMod();
  }

  // Finds the concrete back-end by trying both casts and copies the fields the two record types
  // share. With no back-end or no such song it returns the defaults, with loaded false. The result
  // is a snapshot, so it must be read again after an Update.
  SongState State(int songId) const {
    SongState state;
    if (auto* bass = dynamic_cast<BassMusicInterface*>(music.get())) {
      if (const auto* song = bass->GetSongInfo(songId)) {
        state = {true, song->volume, song->volumeStep, song->maxVolume, song->stopWhenFaded};
      }
    } else if (auto* back = dynamic_cast<FModMusicInterface*>(music.get())) {
      if (const auto* song = back->GetSongInfo(songId)) {
        state = {true, song->volume, song->volumeStep, song->maxVolume, song->stopWhenFaded};
      }
    }
    return state;
  }

  std::string Fixture(const char* name) const { return test_support::SoundFixture(name); }

  test_support::TempDir dir;
  std::string savedAppData;
  std::unique_ptr<MusicInterface> music;
  // Null unless MakeFMod ran; the destructor uses this to decide whether a hold must be given
  // back.
  Kovra::FMOD_INSTANCE* fmod = nullptr;
  // Borrowed from the current back-end and null until one is made. Nothing here frees it.
  platform::MusicLibrary* library = nullptr;
};

// ---- Behaviour both back-ends share ------------------------------------------

class BothBackends : public MusicTest, public ::testing::WithParamInterface<Backend> {};

// Runs the shared tests once per back-end, under names such as
// Music/BothBackends.AModulePlaysAndIsSilentAfterStop/Bass.
INSTANTIATE_TEST_SUITE_P(Music, BothBackends, ::testing::Values(Backend::Bass, Backend::FMod),
                         BackendName);

TEST_P(BothBackends, AModulePlaysAndIsSilentAfterStop) {
  MusicInterface* m = Make(GetParam());
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  // The whole render is measured, not just its settled half, because no sound at all is expected.
  // The temporary vector lives until the end of the full expression, so its data() is still valid
  // inside Rms.
  EXPECT_LT(Rms(Render(4096).data(), 8192), 1.0) << "loaded songs do not play by themselves";
  m->PlayMusic(1, 0, false);
  EXPECT_TRUE(m->IsPlaying(1));
  EXPECT_GT(SettledRms(8192), 100.0);
  m->StopMusic(1);
  EXPECT_FALSE(m->IsPlaying(1));
  // StopMusic also clears the stored volume. A later FadeIn depends on this to start from silence.
  EXPECT_EQ(State(1).volume, 0.0);
  EXPECT_LT(SettledRms(8192), 1.0);
}

TEST_P(BothBackends, UnknownSongsAndUnreadableFilesDoNothing) {
  MusicInterface* m = Make(GetParam());
  // A file that exists and has a size but holds no module, so the refusal comes from its content
  // rather than from a missing path.
  test_support::WriteBytes(dir.file("garbage.mod"), std::vector<uint8_t>(600, 0x11));
  EXPECT_FALSE(m->LoadMusic(1, dir.file("missing.mod")));
  EXPECT_FALSE(m->LoadMusic(2, dir.file("garbage.mod")));
  EXPECT_FALSE(State(1).loaded);
  EXPECT_FALSE(State(2).loaded);
  EXPECT_EQ(library->song_count(), 0);
  // Ids 1 and 2 failed to load and 3 was never tried, so these calls find no record. They must
  // return without creating one or making sound.
  m->PlayMusic(1, 0, false);
  m->FadeIn(2, 0, 0.5, false);
  m->SetSongVolume(3, 1.0);
  m->Update();
  EXPECT_FALSE(m->IsPlaying(1));
  EXPECT_LT(SettledRms(4096), 1.0);
}

// A step of 0.01 brings the volume to about 0.99 after 99 updates. The hundredth reaches the
// maximum, where the volume must be exactly 1.0 despite the rounding of the sum, and the step must
// be cleared.
TEST_P(BothBackends, FadeInFromSilenceReachesTheMaximumAtTheHundredthUpdate) {
  MusicInterface* m = Make(GetParam());
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  m->FadeIn(1, 0, 0.01, false);
  EXPECT_TRUE(m->IsPlaying(1));
  EXPECT_EQ(State(1).volume, 0.0);
  for (int i = 0; i < 99; ++i) m->Update();
  EXPECT_LT(State(1).volume, 1.0);
  EXPECT_GT(State(1).step, 0.0);
  m->Update();
  EXPECT_EQ(State(1).volume, 1.0);
  EXPECT_EQ(State(1).step, 0.0);
  // One update past the end shows that the finished fade no longer moves the volume.
  m->Update();
  EXPECT_EQ(State(1).volume, 1.0);
}

// From full volume: the update at which the song stops, and the volume it
// holds one update earlier (0.5 lands exactly on 0.0, which is not below).
struct FadeOutCase {
  // Speed 0.5 goes 0.5, 0.0, -0.5 and stops at the third update; 0.25 reaches 0.0 at the fourth
  // and stops at the fifth. 0.02 has no exact binary form, so its fifty subtractions do not land
  // on 0.0; the case counts on the rounding error ending just below zero. A new speed needs its
  // stopping update worked out with this in mind.
  double speed;
  int stoppingUpdate;
};
// gtest finds this by its argument type and uses it to describe the parameter in its output.
// Without it the raw bytes of the struct would be shown.
void PrintTo(const FadeOutCase& c, std::ostream* os) {
  *os << "speed " << c.speed << ", stops at update " << c.stoppingUpdate;
}

class FadeOutStops : public MusicTest,
                     public ::testing::WithParamInterface<std::tuple<Backend, FadeOutCase>> {};

// Combine pairs both back-ends with the three speeds, giving six tests. With no name function they
// are numbered, and the printed parameter tells them apart.
INSTANTIATE_TEST_SUITE_P(Music, FadeOutStops,
                         ::testing::Combine(::testing::Values(Backend::Bass, Backend::FMod),
                                            ::testing::Values(FadeOutCase{0.02, 50},
                                                              FadeOutCase{0.5, 3},
                                                              FadeOutCase{0.25, 5})));

TEST_P(FadeOutStops, AtTheUpdateThatGoesBelowZero) {
  const auto [backend, fade] = GetParam();
  MusicInterface* m = Make(backend);
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  m->PlayMusic(1, 0, false);
  m->FadeOut(1, true, fade.speed);
  // Runs one update fewer than the stopping one and checks after each, so a song that stops too
  // early fails at the update where it happened.
  for (int i = 1; i < fade.stoppingUpdate; ++i) {
    m->Update();
    ASSERT_TRUE(m->IsPlaying(1)) << "update " << i;
  }
  // For speed 0.02 this expects 1.0 - 0.02 * 49 = 0.02, and for 0.5 it expects 1.0 - 0.5 * 2 =
  // 0.0. The tolerance covers the rounding that repeated subtraction collects.
  EXPECT_NEAR(State(1).volume, std::max(0.0, 1.0 - fade.speed * (fade.stoppingUpdate - 1)), 1e-9);
  m->Update();
  EXPECT_FALSE(m->IsPlaying(1));
  EXPECT_EQ(State(1).volume, 0.0);
  EXPECT_EQ(State(1).step, 0.0);
}

TEST_P(BothBackends, FadeOutWithoutStopKeepsTheSongRunningSilently) {
  MusicInterface* m = Make(GetParam());
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  m->PlayMusic(1, 0, false);
  m->FadeOut(1, false, 0.5);
  // At speed 0.5 the third update goes below zero, where a song with the stop flag would end. The
  // fourth shows that this one stays at 0.0 and keeps running.
  for (int i = 0; i < 4; ++i) m->Update();
  EXPECT_TRUE(m->IsPlaying(1));
  EXPECT_EQ(State(1).volume, 0.0);
  EXPECT_LT(SettledRms(8192), 1.0);
}

TEST_P(BothBackends, FadesChangeTheRenderedLevel) {
  MusicInterface* m = Make(GetParam());
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  m->FadeIn(1, 0, 0.1, false);
  m->Update();
  const double low = SettledRms(8192);
  // Ten more steps of 0.1 add up to just below 1.0; the eleventh clamps.
  for (int i = 0; i < 10; ++i) m->Update();
  EXPECT_EQ(State(1).volume, 1.0);
  const double full = SettledRms(8192);
  EXPECT_GT(low, 1.0);
  // The levels were taken at volumes 0.1 and 1.0, hence a ratio of ten. They come from different
  // stretches of the module, so the tolerance is wide.
  EXPECT_NEAR(full / low, 10.0, 1.5);
  // From 1.0 a speed of 0.3 gives 0.7, 0.4, 0.1 and then goes below zero, so the song stops at the
  // fourth update; the fifth is spare.
  m->FadeOutAll(true, 0.3);
  for (int i = 0; i < 5; ++i) m->Update();
  EXPECT_FALSE(m->IsPlaying(1));
  EXPECT_LT(SettledRms(8192), 1.0);
}

TEST_P(BothBackends, StopThenFadeInStartsFromSilence) {
  MusicInterface* m = Make(GetParam());
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  m->PlayMusic(1, 0, false);
  EXPECT_EQ(State(1).volume, 1.0);
  // A song that just played stands at volume 1.0. Stopping must reset it, or the fade would begin
  // at the maximum and the song would start loud.
  m->StopMusic(1);
  m->FadeIn(1, 0, 0.25, false);
  EXPECT_TRUE(m->IsPlaying(1));
  EXPECT_EQ(State(1).volume, 0.0);
  EXPECT_LT(SettledRms(4096), 1.0);
  m->Update();
  // 0.25 is exact in binary, so the comparison needs no tolerance.
  EXPECT_EQ(State(1).volume, 0.25);
  EXPECT_GT(SettledRms(8192), 1.0);
}

TEST_P(BothBackends, PlayingSetsTheMaximumAtOnceAndEndsAFade) {
  MusicInterface* m = Make(GetParam());
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  m->FadeIn(1, 0, 0.01, false);
  m->Update();
  // The fade is at 0.01 with a step still set. PlayMusic must replace both: a step left behind
  // would keep changing the volume on the next Update.
  m->PlayMusic(1, 0, false);
  EXPECT_EQ(State(1).volume, 1.0);
  EXPECT_EQ(State(1).step, 0.0);
  m->SetSongVolume(1, 0.4);
  EXPECT_EQ(State(1).volume, 0.4);
}

TEST_P(BothBackends, ARepeatedIdKeepsTheFirstSongAndFreesTheNewOne) {
  MusicInterface* m = Make(GetParam());
  // This module has a single order, so starting at order 3 tells it from song.mod.
  test_support::WriteBytes(dir.file("other.mod"), test_support::MakeModule(1));
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  const int songs = library->song_count();
  // A repeated id still reports success although the new song is thrown away. The unchanged song
  // count is what shows that the second module was freed.
  EXPECT_TRUE(m->LoadMusic(1, dir.file("other.mod")));
  EXPECT_EQ(library->song_count(), songs);
  // The first module (four orders) is still the one played: order 3 exists.
  m->PlayMusic(1, 0, false);
  const int low = ZeroCrossings(Render(kRate));
  m->PlayMusic(1, 3, false);
  const int high = ZeroCrossings(Render(kRate));
  // The pitches differ by a factor of about 1.34, so a quarter more crossings is a clear sign of
  // order 3 without needing an exact count.
  EXPECT_GT(high, low * 5 / 4);
}

TEST_P(BothBackends, AModuleStartsAtTheOrderOfItsOffset) {
  MusicInterface* m = Make(GetParam());
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  m->PlayMusic(1, 0, false);
  const int first = ZeroCrossings(Render(kRate));
  m->PlayMusic(1, 3, false);
  const int fourth = ZeroCrossings(Render(kRate));
  // Periods 856 and 640: the fourth order sounds about a third higher.
  EXPECT_NEAR(fourth / static_cast<double>(first), 856.0 / 640.0, 0.1);
  // FadeIn takes an offset too. Stopping puts the volume at 0.0, and with a speed of 1.0 a single
  // Update reaches full volume; without that Update the render would be silent and have no
  // crossings to count.
  m->StopMusic(1);
  m->FadeIn(1, 3, 1.0, false);
  m->Update();
  EXPECT_NEAR(ZeroCrossings(Render(kRate)) / static_cast<double>(first), 856.0 / 640.0, 0.1);
}

// The loader adds records to the song map while this thread walks it in FadeOutAll and Update, so
// both sides must lock the map. Song 0 plays from the start to give the fades something to work
// on.
TEST_P(BothBackends, SongsLoadOnAnotherThreadWhileFadesRun) {
  MusicInterface* m = Make(GetParam());
  ASSERT_TRUE(m->LoadMusic(0, dir.file("song.mod")));
  m->PlayMusic(0, 0, false);
  constexpr int kSongs = 24;
  std::atomic<bool> done{false};
  std::thread loader([&] {
    // Results are not checked on this thread. The state of each id is read after the join, when
    // nothing changes the map any more.
    for (int id = 1; id <= kSongs; ++id) m->LoadMusic(id, dir.file("song.mod"));
    done = true;
  });
  while (!done) {
    m->FadeOutAll(false, 0.001);
    m->Update();
    m->SetVolume(0.9);
    m->IsPlaying(0);
  }
  // The thread captures m and done by reference, so it must end before they go out of scope.
  loader.join();
  for (int id = 1; id <= kSongs; ++id) EXPECT_TRUE(State(id).loaded) << id;
}

// ---- Where the back-ends differ ------------------------------------------------

// At volume 0.0 the first back-end starts no fade (the flag is still set),
// the second sets a step, so its next update stops the song.
struct SilentFadeOutCase {
  Backend backend;
  // The step right after FadeOut and before any Update. Bass keeps 0.0 and so has no fade to
  // finish; FMod gets -0.1.
  double step;
  bool playingAfterUpdate;
};
void PrintTo(const SilentFadeOutCase& c, std::ostream* os) {
  *os << (c.backend == Backend::Bass ? "Bass" : "FMod");
}

class SilentFadeOut : public MusicTest, public ::testing::WithParamInterface<SilentFadeOutCase> {};

INSTANTIATE_TEST_SUITE_P(Music, SilentFadeOut,
                         ::testing::Values(SilentFadeOutCase{Backend::Bass, 0.0, true},
                                           SilentFadeOutCase{Backend::FMod, -0.1, false}));

TEST_P(SilentFadeOut, OfASongAtVolumeZero) {
  MusicInterface* m = Make(GetParam().backend);
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  m->PlayMusic(1, 0, false);
  m->SetSongVolume(1, 0.0);
  m->FadeOut(1, true, 0.1);
  EXPECT_EQ(State(1).step, GetParam().step);
  EXPECT_TRUE(State(1).stopWhenFaded);
  // With a step of -0.1 the volume goes from 0.0 below zero, and the stop flag ends the song. With
  // a step of 0.0 the flag is set but nothing acts on it, so the song keeps playing silently.
  m->Update();
  EXPECT_EQ(m->IsPlaying(1), GetParam().playingAfterUpdate);
}

// The maximum: lowered by the first back-end (and the volume with it), left
// alone by the second.
struct MaxVolumeCase {
  Backend backend;
  double volumeAfter;
  double levelRatio;
};
void PrintTo(const MaxVolumeCase& c, std::ostream* os) {
  *os << (c.backend == Backend::Bass ? "Bass" : "FMod");
}

class SongMaxVolume : public MusicTest, public ::testing::WithParamInterface<MaxVolumeCase> {};

INSTANTIATE_TEST_SUITE_P(Music, SongMaxVolume,
                         ::testing::Values(MaxVolumeCase{Backend::Bass, 0.5, 0.5},
                                           MaxVolumeCase{Backend::FMod, 1.0, 1.0}));

TEST_P(SongMaxVolume, OfAPlayingSong) {
  MusicInterface* m = Make(GetParam().backend);
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  m->PlayMusic(1, 0, false);
  const double full = SettledRms(8192);
  m->SetSongMaxVolume(1, 0.5);
  EXPECT_EQ(State(1).volume, GetParam().volumeAfter);
  EXPECT_NEAR(SettledRms(8192) / full, GetParam().levelRatio, 0.08);
  // PlayMusic raises the volume to the stored maximum. Playing again therefore shows whether the
  // maximum itself was lowered (0.5) or left at 1.0, not just the current volume.
  m->PlayMusic(1, 0, false);
  EXPECT_EQ(State(1).volume, GetParam().volumeAfter);
}

// The global music volume: the first back-end sets the library's global
// volumes (a scale of 40 with the older library), the second scales each
// song's own volume.
struct GlobalVolumeCase {
  Backend backend;
  // False selects the older scale: 0.5 * 40 = 20 percent, a ratio of 0.2, and 1.0 * 40 = 40
  // percent, a ratio of 0.4. So with the older library even volume 1.0 is quieter than the level
  // before SetVolume was called.
  bool version2;
  double volume;
  double levelRatio;
};
void PrintTo(const GlobalVolumeCase& c, std::ostream* os) {
  *os << (c.backend == Backend::Bass ? "Bass" : "FMod") << (c.version2 ? "" : " (older library)")
      << ", volume " << c.volume;
}

class GlobalVolume : public MusicTest, public ::testing::WithParamInterface<GlobalVolumeCase> {};

INSTANTIATE_TEST_SUITE_P(Music, GlobalVolume,
                         ::testing::Values(GlobalVolumeCase{Backend::Bass, true, 0.5, 0.5},
                                           GlobalVolumeCase{Backend::Bass, false, 0.5, 0.2},
                                           GlobalVolumeCase{Backend::Bass, false, 1.0, 0.4},
                                           GlobalVolumeCase{Backend::FMod, true, 0.5, 0.5},
                                           GlobalVolumeCase{Backend::FMod, true, 0.25, 0.25}));

TEST_P(GlobalVolume, ScalesAModule) {
  const GlobalVolumeCase c = GetParam();
  Kovra::BASS_INSTANCE* held = nullptr;
  if (!c.version2) {
    // The flag lives in the shared instance, so it is set before the back-end is made. Holding the
    // instance keeps it alive until the back-end takes its own hold on the same one.
    held = Kovra::GetBassInstance();
    held->version2 = false;
  }
  MusicInterface* m = Make(c.backend);
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  m->PlayMusic(1, 0, false);
  const double full = SettledRms(16384);
  // Stopping and playing again from order 0 makes both measurements cover the same part of the
  // module, so the ratio reflects the volume and not the music.
  m->StopMusic(1);
  m->SetVolume(c.volume);
  m->PlayMusic(1, 0, false);
  EXPECT_NEAR(SettledRms(16384) / full, c.levelRatio, 0.05);
  if (held != nullptr) {
    // The back-end gives up its hold first, then the test does. With the last hold gone the
    // instance ends, and its changed flag does not reach later tests.
    music.reset();
    Kovra::ReleaseBassInstance();
  }
}

// The shared library: one per process while anyone holds it; a release
// without an instance does not push the count below zero.
struct InstanceCase {
  const char* name;
  // Takes a hold as well as returning the library, so each call has to be matched by one call of
  // release.
  std::function<platform::MusicLibrary*()> get;
  std::function<void()> release;
};
void PrintTo(const InstanceCase& c, std::ostream* os) { *os << c.name; }

class SharedInstance : public MusicTest, public ::testing::WithParamInterface<InstanceCase> {};

INSTANTIATE_TEST_SUITE_P(
    Music, SharedInstance,
    ::testing::Values(InstanceCase{"Bass", [] { return Kovra::GetBassInstance()->library; },
                                   [] { Kovra::ReleaseBassInstance(); }},
                      InstanceCase{"FMod", [] { return Kovra::GetFModInstance()->library; },
                                   [] { Kovra::ReleaseFModInstance(); }}),
    [](const testing::TestParamInfo<InstanceCase>& info) { return std::string(info.param.name); });

// The holds go 0, 1, 2, then back to 1, where the loaded song must still be there, and to 0, which
// ends the library. The next get must then start with an empty one.
TEST_P(SharedInstance, LivesWhileHeld) {
  const InstanceCase& c = GetParam();
  c.release();  // nothing held: no effect
  platform::MusicLibrary* first = c.get();
  ASSERT_NE(first->load_module_file(dir.file("song.mod")), 0u);
  EXPECT_EQ(c.get(), first);
  c.release();
  EXPECT_EQ(first->song_count(), 1) << "still held once";
  c.release();
  platform::MusicLibrary* fresh = c.get();
  // The song count is compared rather than the pointers, because a new library may be placed at
  // the address of the old one.
  EXPECT_EQ(fresh->song_count(), 0);
  c.release();
}

// ---- The first back-end --------------------------------------------------------

// The kind of song follows the file name's extension (in any letter case),
// whatever the bytes hold.
struct ExtensionCase {
  const char* fileName;
  const char* content;  // "mod", "wav", or a fixture name
  enum Kind { Stream, Module, Refused } kind;
};
void PrintTo(const ExtensionCase& c, std::ostream* os) {
  *os << c.fileName << " holding " << c.content;
}

class BassExtension : public MusicTest, public ::testing::WithParamInterface<ExtensionCase> {};

// Only the file name's own extension counts: in "v1.ogg/theme" the dot belongs to the folder, so
// the song is loaded as a module. The last two cases pair an extension with content of the other
// kind, and the load fails instead of trying the other loader.
INSTANTIATE_TEST_SUITE_P(
    Music, BassExtension,
    ::testing::Values(ExtensionCase{"theme.OGG", test_support::kOggStereo, ExtensionCase::Stream},
                      ExtensionCase{"theme.ogg", test_support::kOggMono, ExtensionCase::Stream},
                      ExtensionCase{"theme.Mp3", test_support::kMp3Stereo, ExtensionCase::Stream},
                      ExtensionCase{"theme.wav", "wav", ExtensionCase::Stream},
                      ExtensionCase{"theme.it", "mod", ExtensionCase::Module},
                      ExtensionCase{"theme", "mod", ExtensionCase::Module},
                      ExtensionCase{"v1.ogg/theme", "mod", ExtensionCase::Module},
                      ExtensionCase{"theme.ogg", "mod", ExtensionCase::Refused},
                      ExtensionCase{"theme.mod", test_support::kMp3Stereo,
                                    ExtensionCase::Refused}));

TEST_P(BassExtension, DecidesStreamOrModule) {
  const ExtensionCase& c = GetParam();
  std::vector<uint8_t> bytes;
  // Copied into a string so that the comparisons below look at the characters and not at the
  // pointers.
  const std::string content = c.content;
  if (content == "mod") {
    bytes = test_support::MakeModule(2);
  } else if (content == "wav") {
    bytes = ToneWav(2, kRate, 0.5);
  } else {
    bytes = test_support::ReadBytes(Fixture(c.content));
  }
  const std::string path = dir.file(c.fileName);
  // Needed for "v1.ogg/theme", whose folder does not exist yet.
  Kovra::CreateDirectoryPath(Kovra::GetFileDir(path));
  test_support::WriteBytes(path, bytes);

  BassMusicInterface* m = MakeBass();
  ASSERT_EQ(m->LoadMusic(1, path), c.kind != ExtensionCase::Refused);
  if (c.kind == ExtensionCase::Refused) {
    EXPECT_EQ(m->GetSongInfo(1), nullptr);
    EXPECT_EQ(library->song_count(), 0);
    return;
  }
  const auto* song = m->GetSongInfo(1);
  ASSERT_NE(song, nullptr);
  // A record holds either a stream or a module handle, and the other stays 0. Streams also keep
  // the file's bytes in fileData, while modules leave it null.
  EXPECT_EQ(song->streamHandle != 0, c.kind == ExtensionCase::Stream);
  EXPECT_EQ(song->moduleHandle != 0, c.kind == ExtensionCase::Module);
  EXPECT_EQ(song->fileData != nullptr, c.kind == ExtensionCase::Stream);
  // A loaded song waits at volume 0.0 with a maximum of 1.0; PlayMusic is what raises it.
  EXPECT_EQ(song->volume, 0.0);
  EXPECT_EQ(song->maxVolume, 1.0);

  m->PlayMusic(1, 0, true);
  EXPECT_TRUE(m->IsPlaying(1));
  EXPECT_GT(SettledRms(8192), 100.0);
  m->StopMusic(1);
  EXPECT_LT(SettledRms(8192), 1.0);
}

TEST_F(MusicTest, BassRefusesFilesWithoutAUsableSize) {
  BassMusicInterface* m = MakeBass();
  test_support::WriteBytes(dir.file("empty.ogg"), {});
  Kovra::CreateDirectoryPath(dir.file("folder.ogg"));
  Kovra::CreateDirectoryPath(dir.file("folder.mod"));
  // Covers an empty file, folders with a stream and a module extension, and a missing path. A
  // refused load leaves no record, so id 1 can be used for all four.
  for (const char* name : {"empty.ogg", "folder.ogg", "folder.mod", "missing.wav"}) {
    EXPECT_FALSE(m->LoadMusic(1, dir.file(name))) << name;
  }
  EXPECT_EQ(m->GetSongInfo(1), nullptr);
}

TEST_F(MusicTest, BassRepeatedIdFreesTheNewStream) {
  BassMusicInterface* m = MakeBass();
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  EXPECT_TRUE(m->LoadMusic(1, dir.file("ramp.wav")));
  // A count of one shows that the ramp's stream was freed. The module handle and the null fileData
  // show that the first record was not overwritten.
  EXPECT_EQ(library->song_count(), 1);
  ASSERT_NE(m->GetSongInfo(1), nullptr);
  EXPECT_NE(m->GetSongInfo(1)->moduleHandle, 0u);
  EXPECT_EQ(m->GetSongInfo(1)->fileData, nullptr);
}

// Stream offsets are bytes of the decoded 16-bit PCM (four per stereo frame).
struct StreamOffsetCase {
  // Example: 88200 / 4 = frame 22050 and 4000 / 4 = frame 1000.
  int offset;
  double startFrame;
};
void PrintTo(const StreamOffsetCase& c, std::ostream* os) { *os << "offset " << c.offset; }

class BassStreamOffset : public MusicTest,
                         public ::testing::WithParamInterface<StreamOffsetCase> {};

INSTANTIATE_TEST_SUITE_P(Music, BassStreamOffset,
                         ::testing::Values(StreamOffsetCase{0, 0.0},
                                           StreamOffsetCase{88200, 22050.0},
                                           StreamOffsetCase{4000, 1000.0}));

TEST_P(BassStreamOffset, StartsTheStreamAtThatByte) {
  BassMusicInterface* m = MakeBass();
  ASSERT_TRUE(m->LoadMusic(1, dir.file("ramp.wav")));
  // Byte 3000 is frame 750, and 1000 rendered frames later the stream stands near 1750. That is
  // far from each expected start, so a PlayMusic that merely carried on would be noticed.
  m->PlayMusic(1, 3000, true);  // somewhere else first: playing again restarts
  Render(1000);
  m->PlayMusic(1, GetParam().offset, true);
  EXPECT_NEAR(RampStartFrame(Render(4096)), GetParam().startFrame, 64.0);
}

TEST_F(MusicTest, BassPauseAndResumeKeepVolumeAndPosition) {
  BassMusicInterface* m = MakeBass();
  ASSERT_TRUE(m->LoadMusic(1, dir.file("ramp.wav")));
  m->PlayMusic(1, 0, true);
  m->SetSongVolume(1, 0.8);
  Render(22050);
  m->PauseMusic(1);
  EXPECT_FALSE(m->IsPlaying(1));
  // These 4410 frames pass while the song is paused. If its position kept moving, the resumed ramp
  // would start near 26460 instead of 22050, well outside the allowed slack.
  EXPECT_LT(Rms(Render(4410).data(), 8820), 1.0);
  m->ResumeMusic(1);
  EXPECT_TRUE(m->IsPlaying(1));
  EXPECT_EQ(m->GetSongInfo(1)->volume, 0.8);
  // Pausing lets the song fade out over a few milliseconds.
  EXPECT_NEAR(RampStartFrame(Render(4096)), 22050.0, kPauseSlack);
}

TEST_F(MusicTest, BassPauseAllAndResumeAllTouchOnlyPlayingAndPausedSongs) {
  BassMusicInterface* m = MakeBass();
  for (int id = 1; id <= 3; ++id) ASSERT_TRUE(m->LoadMusic(id, dir.file("song.mod")));
  m->PlayMusic(1, 0, false);
  m->PlayMusic(2, 0, false);
  m->PauseMusic(2);  // paused before: resumed by ResumeAllMusic too
  // Song 3 never played: neither call starts it.
  m->PauseAllMusic();
  // Asks the library directly, because IsPlaying is false for both paused and stopped songs and
  // could not tell songs 2 and 3 apart.
  const auto state = [&](int id) {
    return library->channel_state(m->GetSongInfo(id)->moduleHandle);
  };
  EXPECT_EQ(state(1), platform::music::kPaused);
  EXPECT_EQ(state(2), platform::music::kPaused);
  EXPECT_EQ(state(3), platform::music::kStopped);
  EXPECT_LT(SettledRms(4096), 1.0);
  m->ResumeAllMusic();
  EXPECT_TRUE(m->IsPlaying(1));
  EXPECT_TRUE(m->IsPlaying(2));
  EXPECT_FALSE(m->IsPlaying(3));
}

TEST_F(MusicTest, BassUnloadFreesSongsAndTheirData) {
  BassMusicInterface* m = MakeBass();
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  ASSERT_TRUE(m->LoadMusic(2, dir.file("ramp.wav")));
  ASSERT_TRUE(m->LoadMusic(3, dir.file("song.mod")));
  // The stream is playing when it is unloaded, so unloading must also silence it and not just drop
  // the record.
  m->PlayMusic(2, 0, false);
  m->UnloadMusic(2);
  EXPECT_EQ(m->GetSongInfo(2), nullptr);
  EXPECT_EQ(library->song_count(), 2);
  EXPECT_LT(SettledRms(4096), 1.0);
  m->PlayMusic(2, 0, false);  // gone: nothing happens
  EXPECT_FALSE(m->IsPlaying(2));
  m->PlayMusic(1, 0, false);
  m->UnloadAllMusic();
  EXPECT_EQ(library->song_count(), 0);
  EXPECT_EQ(m->GetSongInfo(1), nullptr);
  EXPECT_LT(SettledRms(4096), 1.0);
  // The id is free again.
  EXPECT_TRUE(m->LoadMusic(2, dir.file("ramp.wav")));
  EXPECT_NE(m->GetSongInfo(2)->streamHandle, 0u);
}

TEST_F(MusicTest, BassAmplifyScalesAModule) {
  BassMusicInterface* m = MakeBass();
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  m->PlayMusic(1, 0, false);
  m->SetMusicAmplify(1, 0.5);
  const double normal = SettledRms(16384);
  // Restarting at order 0 makes both renders cover the same music. The factor is set after
  // PlayMusic both times, so the two runs differ in nothing but its value.
  m->PlayMusic(1, 0, false);
  m->SetMusicAmplify(1, 0.25);
  const double quieter = SettledRms(16384);
  EXPECT_GT(normal, 100.0);
  // Asks for a tenth less, not for half, so the test does not depend on how the factor maps to
  // loudness.
  EXPECT_LT(quieter, normal * 0.9);
}

TEST_F(MusicTest, BassStreamsLoopUnlessToldNotTo) {
  BassMusicInterface* m = MakeBass();
  test_support::WriteBytes(dir.file("short.wav"), ToneWav(2, kRate, 0.25));
  ASSERT_TRUE(m->LoadMusic(1, dir.file("short.wav")));
  m->PlayMusic(1, 0, false);
  // The tone lasts 0.25 s, or 11025 frames, and 22050 are rendered. A looping stream is still
  // sounding by then, and one played with the last argument true has ended.
  Render(kRate / 2);
  EXPECT_TRUE(m->IsPlaying(1));
  EXPECT_GT(SettledRms(4096), 100.0);
  m->PlayMusic(1, 0, true);
  Render(kRate / 2);
  EXPECT_FALSE(m->IsPlaying(1));
}

// ---- The second back-end's module songs -----------------------------------------

TEST_F(MusicTest, FModUnloadDoesNothing) {
  FModMusicInterface* m = MakeFMod();
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  m->PlayMusic(1, 0, false);
  m->UnloadMusic(1);
  m->UnloadAllMusic();
  // A factor of 0.0 would silence the song if this back-end applied it; the level check at the end
  // shows that it does not.
  m->SetMusicAmplify(1, 0.0);
  EXPECT_NE(m->GetSongInfo(1), nullptr);
  EXPECT_TRUE(m->IsPlaying(1));
  EXPECT_EQ(library->song_count(), 1);
  EXPECT_GT(SettledRms(8192), 100.0);
}

TEST_F(MusicTest, FModPauseAndResumeAModule) {
  FModMusicInterface* m = MakeFMod();
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  m->PlayMusic(1, 0, false);
  Render(4096);
  m->PauseMusic(1);
  EXPECT_FALSE(m->IsPlaying(1));
  EXPECT_LT(SettledRms(4096), 1.0);
  m->ResumeMusic(1);
  EXPECT_TRUE(m->IsPlaying(1));
  EXPECT_EQ(m->GetSongInfo(1)->volume, 1.0);
  EXPECT_GT(SettledRms(4096), 100.0);
}

TEST_F(MusicTest, FModDestructionFreesItsSongsButNotTheLibrary) {
  FModMusicInterface* m = MakeFMod();
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  m->PlayMusic(1, 0, false);
  // The pointer m dangles from here on. The checks go through fmod->library, which the fixture's
  // own hold keeps alive.
  music.reset();
  // The sound effects manager still holds the library.
  EXPECT_EQ(fmod->library->song_count(), 0);
  EXPECT_LT(SettledRms(4096), 1.0);
  EXPECT_NE(fmod->library->load_module_file(dir.file("song.mod")), 0u);
}

// ---- The second back-end's sample songs and their cache ---------------------------

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // The WAV header is little-endian. The top byte is widened to unsigned first, since a uint8_t
  // promotes to int and shifting 0x80 or more by 24 would not fit one. The caller must make sure
  // four bytes exist at this position.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
std::string Tag(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
}

// Sample songs are read from WAV files in the cache folder, or decoded into it from an Ogg file.
// Tests that need just a sound put a WAV there with WriteCached and load it by a name such as
// "x\\short": no folder x exists, as the part after the last separator is what finds the cached
// file.
class FModSamples : public MusicTest {
 protected:
  std::string CacheDir() const { return dir.file("appdata/cached"); }
  std::vector<std::string> CachedFiles() const {
    std::vector<std::string> names;
    // The tests compare the list with at most one name, so the order in which the folder is listed
    // does not matter.
    for (const auto& entry : platform::fs::list(CacheDir() + "/*")) names.push_back(entry.name);
    return names;
  }
  void WriteCached(const std::string& name, const std::vector<uint8_t>& bytes) const {
    Kovra::CreateDirectoryPath(CacheDir());
    test_support::WriteBytes(CacheDir() + "/" + name, bytes);
  }
  void CopyFixture(const char* fixture, const std::string& to) const {
    Kovra::CreateDirectoryPath(Kovra::GetFileDir(dir.file(to)));
    test_support::WriteBytes(dir.file(to), test_support::ReadBytes(Fixture(fixture)));
  }
  // Every byte of a sample's PCM.
  std::vector<uint8_t> SampleBytes(platform::MusicSample* sample) const {
    // The sample's length is in frames while locking works in bytes, so the frame size is derived
    // from the mode: 2 * 2 = 4 bytes for 16-bit stereo, 2 for 16-bit mono.
    const uint32_t mode = library->sample_mode(sample);
    const uint32_t frameBytes = ((mode & platform::music::kModeMono) ? 1 : 2) *
                                ((mode & platform::music::kMode8Bits) ? 1 : 2);
    const uint32_t size = library->sample_length(sample) * frameBytes;
    void* region = nullptr;
    uint32_t length = 0;
    if (!library->sample_lock(sample, 0, size, &region, &length)) return {};
    const auto* bytes = static_cast<const uint8_t*>(region);
    // The copy is made before unlocking, because the region belongs to the sample and is to be
    // used just between the two calls.
    std::vector<uint8_t> copy(bytes, bytes + length);
    library->sample_unlock(sample, region, length);
    return copy;
  }
  // Null for an unknown id and also for a module song, whose record has no sample.
  platform::MusicSample* SampleOf(FModMusicInterface* m, int songId) const {
    const auto* song = m->GetSongInfo(songId);
    return song == nullptr ? nullptr : song->sample;
  }
};

TEST_F(FModSamples, AnOggIsDecodedOnceIntoAPlainWavInTheCache) {
  FModMusicInterface* m = MakeFMod();
  CopyFixture(test_support::kOggStereo, "music/level1.ogg");
  // The song name has no extension and uses a backslash. The back-end finds level1.ogg behind it
  // and names the cached copy after the last part, level1.wav.
  ASSERT_TRUE(m->LoadSampleMusic(5, dir.file("music") + "\\level1", true));
  ASSERT_EQ(CachedFiles(), std::vector<std::string>{"level1.wav"});

  const std::vector<uint8_t> wav = test_support::ReadBytes(CacheDir() + "/level1.wav");
  // The fields read below reach up to byte 43, so a shorter file has to end the test here.
  ASSERT_GE(wav.size(), 44u);
  const uint32_t dataSize = static_cast<uint32_t>(wav.size() - 44);
  EXPECT_EQ(Tag(wav, 0), "RIFF");
  // The RIFF size leaves out its own 8-byte start, so it is the data plus 44 - 8 = 36 bytes.
  EXPECT_EQ(Le32(wav, 4), dataSize + 36);
  EXPECT_EQ(Tag(wav, 8), "WAVE");
  EXPECT_EQ(Tag(wav, 12), "fmt ");
  EXPECT_EQ(Le32(wav, 16), 16u);
  EXPECT_EQ(Le16(wav, 20), 1u);
  EXPECT_EQ(Le16(wav, 22), 2u);
  EXPECT_EQ(Le32(wav, 24), 44100u);
  // Bytes per second: 44100 frames of four bytes, two channels of 16 bits.
  EXPECT_EQ(Le32(wav, 28), 44100u * 4);
  EXPECT_EQ(Le16(wav, 32), 4u);
  EXPECT_EQ(Le16(wav, 34), 16u);
  EXPECT_EQ(Tag(wav, 36), "data");
  EXPECT_EQ(Le32(wav, 40), dataSize);

  // The PCM is the Ogg file's, decoded on its own.
  platform::MusicSample* direct = library->sample_load(dir.file("music/level1.ogg"));
  ASSERT_NE(direct, nullptr);
  const std::vector<uint8_t> pcm = SampleBytes(direct);
  library->sample_free(direct);
  // At least 0.9 s of 16-bit stereo. This keeps the comparison below from passing on two empty
  // buffers.
  EXPECT_GT(pcm.size(), 44100u * 4 * 9 / 10);
  // Given both ends, std::equal also fails when the lengths differ, so missing or extra PCM in the
  // cached file is noticed.
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44, wav.end()));

  // Played on the channel of its id, looping.
  m->PlayMusic(5, 0, false);
  EXPECT_TRUE(library->is_channel_playing(5));
  EXPECT_GT(SettledRms(8192), 100.0);
  Render(kRate * 3 / 2);
  EXPECT_TRUE(library->is_channel_playing(5));
  m->StopMusic(5);
  EXPECT_FALSE(library->is_channel_playing(5));
  EXPECT_LT(SettledRms(4096), 1.0);
}

TEST_F(FModSamples, LaterLoadsReadTheCacheNotTheOgg) {
  FModMusicInterface* m = MakeFMod();
  CopyFixture(test_support::kOggStereo, "music/level1.ogg");
  ASSERT_TRUE(m->LoadSampleMusic(1, dir.file("music/level1"), false));
  // The cache is never compared with its source: a different file there wins.
  WriteCached("level1.wav", ToneWav(2, kRate, 0.25));
  ASSERT_TRUE(m->LoadSampleMusic(2, dir.file("music/level1"), false));
  // The replacement lasts 0.25 s, or 11025 frames. The length therefore tells whether the second
  // load read the cache or decoded the Ogg file again.
  EXPECT_EQ(library->sample_length(SampleOf(m, 2)), static_cast<uint32_t>(kRate / 4));
  // Without the Ogg file at all.
  platform::fs::delete_file(dir.file("music/level1.ogg"));
  EXPECT_TRUE(m->LoadSampleMusic(3, dir.file("music/level1"), false));
  // With neither a cached file nor an Ogg file the load fails and leaves no record.
  EXPECT_FALSE(m->LoadSampleMusic(4, dir.file("music/missing"), false));
  EXPECT_EQ(m->GetSongInfo(4), nullptr);
}

TEST_F(FModSamples, OggFilesOfTheSameNameShareOneCachedFile) {
  FModMusicInterface* m = MakeFMod();
  CopyFixture(test_support::kOggStereo, "a/theme.ogg");
  CopyFixture(test_support::kOggMono, "b/theme.ogg");
  ASSERT_TRUE(m->LoadSampleMusic(1, dir.file("a") + "\\theme", false));
  ASSERT_TRUE(m->LoadSampleMusic(2, dir.file("b") + "\\theme", false));
  EXPECT_EQ(CachedFiles(), std::vector<std::string>{"theme.wav"});
  // The first one cached wins: stereo at 44.1 kHz for both.
  for (int id : {1, 2}) {
    // The second Ogg file is 22050 Hz mono, so it would show here if it had been decoded for id 2.
    EXPECT_EQ(library->sample_frequency(SampleOf(m, id)), 44100u) << id;
    EXPECT_EQ(library->sample_mode(SampleOf(m, id)) & platform::music::kModeMono, 0u) << id;
  }
}

// Names whose file name is empty or a folder reference get no cached
// copy; the sample still loads from the Ogg file.
class FModRefusedCacheNames
    : public FModSamples,
      public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

// Each pair is the song name and the file it leads to once ".ogg" is added: "sub/.." becomes
// "sub/...ogg". The last pair has a backslash in the name and a slash on disk, so both must work
// as separators.
INSTANTIATE_TEST_SUITE_P(Music, FModRefusedCacheNames,
                         ::testing::Values(std::make_pair("sub/", "sub/.ogg"),
                                           std::make_pair("sub/..", "sub/...ogg"),
                                           std::make_pair("sub\\.", "sub/..ogg")));

TEST_P(FModRefusedCacheNames, LoadWithoutACache) {
  FModMusicInterface* m = MakeFMod();
  CopyFixture(test_support::kOggMono, GetParam().second);
  ASSERT_TRUE(m->LoadSampleMusic(1, dir.file(GetParam().first), false));
  // 22050 Hz is the rate of the mono fixture, which shows that the sample came from the Ogg file.
  EXPECT_EQ(library->sample_frequency(SampleOf(m, 1)), 22050u);
  EXPECT_TRUE(CachedFiles().empty());
}

TEST_F(FModSamples, TheLoopFlagDecidesWhetherASampleSongEnds) {
  FModMusicInterface* m = MakeFMod();
  WriteCached("short.wav", ToneWav(2, kRate, 0.25));
  ASSERT_TRUE(m->LoadSampleMusic(1, "x\\short", true));
  ASSERT_TRUE(m->LoadSampleMusic(2, "x\\short", false));
  m->PlayMusic(1, 0, true);  // "no loop" does not apply to samples
  m->PlayMusic(2, 0, false);
  // Twice the length of the 0.25 s tone, so the sample loaded without the loop flag has run out
  // and the other has started again.
  Render(kRate / 2);
  EXPECT_TRUE(library->is_channel_playing(1));
  EXPECT_FALSE(library->is_channel_playing(2));
  // Sample songs are not modules: the back-end never reports them playing.
  EXPECT_FALSE(m->IsPlaying(1));
}

TEST_F(FModSamples, PauseAndResumeKeepVolumeAndPosition) {
  FModMusicInterface* m = MakeFMod();
  WriteCached("ramp.wav", RampWav());
  ASSERT_TRUE(m->LoadSampleMusic(3, "x\\ramp", false));
  m->PlayMusic(3, 0, false);
  // A volume below the maximum makes the check meaningful: a resume that reset it to 1.0 would be
  // seen. The position test is not affected, as a constant gain cancels out.
  m->SetSongVolume(3, 0.8);
  Render(22050);
  m->PauseMusic(3);
  EXPECT_LT(Rms(Render(4410).data(), 8820), 1.0);
  m->ResumeMusic(3);
  EXPECT_EQ(m->GetSongInfo(3)->volume, 0.8);
  EXPECT_NEAR(RampStartFrame(Render(4096)), 22050.0, kPauseSlack);
}

TEST_F(FModSamples, FadingASampleSongChangesItsChannelsLevel) {
  FModMusicInterface* m = MakeFMod();
  WriteCached("tone.wav", ToneWav(2, kRate, 2.0));
  ASSERT_TRUE(m->LoadSampleMusic(4, "x\\tone", true));
  m->FadeIn(4, 0, 0.25, false);
  EXPECT_TRUE(library->is_channel_playing(4));
  // One update gives 0.25 and the three below bring the volume to 1.0, so the levels should differ
  // by a factor of four.
  m->Update();
  const double quarter = SettledRms(8192);
  m->Update();
  m->Update();
  m->Update();
  const double full = SettledRms(8192);
  EXPECT_NEAR(full / quarter, 4.0, 0.4);
  m->SetVolume(0.5);
  // SetVolume reaches a channel that is already playing; the song is not started again before this
  // measurement.
  EXPECT_NEAR(SettledRms(8192) / full, 0.5, 0.05);
  // From 1.0 a speed of 0.6 leaves 0.4 and then goes below zero, so the second update stops the
  // channel.
  m->FadeOut(4, true, 0.6);
  m->Update();
  m->Update();
  EXPECT_FALSE(library->is_channel_playing(4));
}

// An introduction and a loop section become one sample looping over the second
// section; both must have the same frequency and mode, and neither is kept.
struct IntroCase {
  int introRate, introChannels, loopRate, loopChannels;
  bool introPresent;
  // The expected result of the load. It is false when the rates or channel counts differ or when
  // the introduction is missing.
  bool loads;
};
void PrintTo(const IntroCase& c, std::ostream* os) {
  *os << "intro " << c.introRate << " Hz x" << c.introChannels
      << (c.introPresent ? "" : " (missing)") << ", loop " << c.loopRate << " Hz x"
      << c.loopChannels;
}

class FModIntroAndLoop : public FModSamples, public ::testing::WithParamInterface<IntroCase> {};

INSTANTIATE_TEST_SUITE_P(Music, FModIntroAndLoop,
                         ::testing::Values(IntroCase{44100, 2, 44100, 2, true, true},
                                           IntroCase{22050, 1, 22050, 1, true, true},
                                           IntroCase{22050, 2, 44100, 2, true, false},
                                           IntroCase{44100, 1, 44100, 2, true, false},
                                           IntroCase{44100, 2, 44100, 2, false, false}));

TEST_P(FModIntroAndLoop, JoinsBothParts) {
  const IntroCase c = GetParam();
  FModMusicInterface* m = MakeFMod();
  // The parts use different pitches, 440 and 660, so joining them in the wrong order would show in
  // the byte comparison.
  const auto introPcm =
      test_support::Pcm16Bytes(test_support::ToneSamples(c.introChannels, c.introRate, 0.2, 440.0));
  const auto loopPcm =
      test_support::Pcm16Bytes(test_support::ToneSamples(c.loopChannels, c.loopRate, 0.3, 660.0));
  test_support::WavLayout introLayout, loopLayout;
  introLayout.channels = static_cast<uint16_t>(c.introChannels);
  introLayout.rate = static_cast<uint32_t>(c.introRate);
  loopLayout.channels = static_cast<uint16_t>(c.loopChannels);
  loopLayout.rate = static_cast<uint32_t>(c.loopRate);
  if (c.introPresent) WriteCached("intro.wav", test_support::MakeWav(introPcm, introLayout));
  WriteCached("loop.wav", test_support::MakeWav(loopPcm, loopLayout));

  // Counted before the load. On success the count grows by one, the joined sample, which means
  // both parts were freed; on failure it must not change.
  const int samples = library->sample_count();
  ASSERT_EQ(m->LoadSampleMusicWithIntro(1, "x\\intro", "x\\loop", true), c.loads);
  if (!c.loads) {
    EXPECT_EQ(m->GetSongInfo(1), nullptr);
    EXPECT_EQ(library->sample_count(), samples) << "both loaded samples are freed";
    return;
  }
  EXPECT_EQ(library->sample_count(), samples + 1);
  platform::MusicSample* joined = SampleOf(m, 1);
  const uint32_t frameBytes = static_cast<uint32_t>(c.introChannels * 2);
  // For 44.1 kHz stereo, 0.2 s and 0.3 s make about 88200 bytes, or 22050 frames of four bytes.
  EXPECT_EQ(library->sample_length(joined), (introPcm.size() + loopPcm.size()) / frameBytes);
  EXPECT_EQ(library->sample_frequency(joined), static_cast<uint32_t>(c.introRate));
  std::vector<uint8_t> expected = introPcm;
  expected.insert(expected.end(), loopPcm.begin(), loopPcm.end());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print the contents of both buffers on a
  // failure.
  EXPECT_TRUE(SampleBytes(joined) == expected);

  // It keeps playing past the introduction and the loop.
  m->PlayMusic(1, 0, false);
  // One second is about twice the 0.5 s of the joined sample at 44.1 kHz, so without looping the
  // channel would have ended.
  Render(kRate);
  EXPECT_TRUE(library->is_channel_playing(1));
  EXPECT_GT(SettledRms(4096), 100.0);
}

TEST_F(FModSamples, ARepeatedIdFreesTheNewSample) {
  FModMusicInterface* m = MakeFMod();
  WriteCached("tone.wav", ToneWav(2, kRate, 0.2));
  ASSERT_TRUE(m->LoadMusic(1, dir.file("song.mod")));
  const int samples = library->sample_count();
  EXPECT_TRUE(m->LoadSampleMusic(1, "x\\tone", true));
  // Both parts load from the same file. The joined sample and its two sources must be gone
  // afterwards, although the call reports success.
  EXPECT_TRUE(m->LoadSampleMusicWithIntro(1, "x\\tone", "x\\tone", true));
  EXPECT_EQ(library->sample_count(), samples);
  EXPECT_NE(m->GetSongInfo(1)->module, 0u);
  EXPECT_EQ(m->GetSongInfo(1)->sample, nullptr);
  // And the other way round.
  ASSERT_TRUE(m->LoadSampleMusic(2, "x\\tone", true));
  // Counted once id 2 holds a sample, so an unchanged count shows that the module loaded next was
  // freed. Songs and samples share one set of ids, and the first holder of an id keeps it whatever
  // its kind.
  const int songs = library->song_count();
  EXPECT_TRUE(m->LoadMusic(2, dir.file("song.mod")));
  EXPECT_EQ(library->song_count(), songs);
  EXPECT_NE(m->GetSongInfo(2)->sample, nullptr);
}

}  // namespace
