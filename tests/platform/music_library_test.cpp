// The music library heard through render_frames: modules started at an
// order, ending or looping; streams of every format at their own rates,
// paused, moved and looped; volumes; whole samples on numbered channels with
// intro-and-loop points; and refusal of damaged files.
#include "platform/music_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_decoders.h"
#include "platform/sound_device.h"
#include "support/AllocationWatch.h"
#include "support/SoundFiles.h"
#include "support/TempDir.h"

namespace platform {
namespace {

using test_support::MakeModule;
using test_support::MakeWav;
using test_support::Pcm16Bytes;
using test_support::Pcm8Bytes;
using test_support::ReadBytes;
using test_support::SoundFixture;
using test_support::ToneSamples;
using test_support::WavLayout;

constexpr int kRate = 44100;
// RMS of a sine at half of full scale.
const double kToneRms = 0.5 * 32767.0 / std::sqrt(2.0);

std::vector<int16_t> Render(int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  render_frames(out.data(), frames);
  return out;
}

// One side (0 left, 1 right) of interleaved stereo.
std::vector<int16_t> Side(const std::vector<int16_t>& stereo, int side) {
  std::vector<int16_t> out;
  for (size_t i = side; i < stereo.size(); i += 2) out.push_back(stereo[i]);
  return out;
}

double Rms(const std::vector<int16_t>& samples) {
  return test_support::Rms(samples.data(), samples.size());
}

// Upward zero crossings (with a small dead band so noise near zero does not
// count): the frequency of a tone times the seconds heard.
int Crossings(const std::vector<int16_t>& mono) {
  int count = 0;
  bool below = false;
  for (int16_t s : mono) {
    if (s < -200)
      below = true;
    else if (s > 200 && below) {
      ++count;
      below = false;
    }
  }
  return count;
}

// Renders until the song stops (or `limit` frames), counting the frames.
int FramesUntilStopped(const MusicLibrary& library, MusicHandle handle, int limit) {
  int frames = 0;
  while (frames < limit && library.channel_state(handle) == music::kPlaying) {
    Render(441);
    frames += 441;
  }
  return frames;
}

std::vector<uint8_t> Fixture(const char* name) { return ReadBytes(SoundFixture(name)); }

std::vector<uint8_t> WavTone(int channels, int rate, int bits, double seconds, double hz = 440.0) {
  const auto samples = ToneSamples(channels, rate, seconds, hz);
  WavLayout layout;
  layout.channels = static_cast<uint16_t>(channels);
  layout.rate = static_cast<uint32_t>(rate);
  layout.bits = static_cast<uint16_t>(bits);
  return MakeWav(bits == 8 ? Pcm8Bytes(samples) : Pcm16Bytes(samples), layout);
}

class MusicLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set_manual_output(true); }
  void SetUp() override { ASSERT_TRUE(library_.init()); }

  MusicLibrary library_;
};

// ---- Modules ----------------------------------------------------------------------

TEST_F(MusicLibraryTest, ModulePlaysAndIsSilentAfterStop) {
  const auto bytes = MakeModule(2);
  const MusicHandle module = library_.load_module(bytes.data(), bytes.size(), music::kFlagLoop);
  ASSERT_NE(module, 0u);
  EXPECT_EQ(library_.channel_state(module), music::kStopped);
  EXPECT_EQ(Rms(Render(4096)), 0.0) << "a module loaded but not played is heard";

  ASSERT_TRUE(library_.channel_play(module, true));
  EXPECT_EQ(library_.channel_state(module), music::kPlaying);
  EXPECT_GT(Rms(Render(8192)), 300.0);

  ASSERT_TRUE(library_.channel_stop(module));
  EXPECT_EQ(library_.channel_state(module), music::kStopped);
  EXPECT_EQ(Rms(Render(4096)), 0.0);

  library_.free_module(module);
  EXPECT_EQ(library_.song_count(), 0);
  EXPECT_FALSE(library_.channel_play(module, true)) << "a freed handle still answers";
}

TEST_F(MusicLibraryTest, ModuleStartsAtTheOrderAsked) {
  // Order i of the test module plays a note whose pitch rises with i.
  const auto bytes = MakeModule(5);
  const MusicHandle module = library_.load_module(bytes.data(), bytes.size(), music::kFlagLoop);
  ASSERT_NE(module, 0u);
  auto pitch_at = [&](int order) {
    library_.channel_stop(module);
    library_.set_module_order(module, order);
    library_.channel_play(module, false);
    Render(2048);  // past the note's attack
    const auto heard = Render(kRate / 2);
    std::vector<int16_t> mixed;
    for (size_t i = 0; i < heard.size(); i += 2) mixed.push_back(heard[i] / 2 + heard[i + 1] / 2);
    return Crossings(mixed);
  };
  const int order0 = pitch_at(0);
  const int order2 = pitch_at(2);
  const int order4 = pitch_at(4);
  EXPECT_GT(order0, 20);
  EXPECT_GT(order2, order0 + order0 / 10);
  EXPECT_GT(order4, order2 + order2 / 10);
  // An order that does not exist leaves the position alone.
  library_.channel_stop(module);
  library_.set_module_order(module, 4);
  library_.set_module_order(module, 99);
  library_.set_module_order(module, -1);
  library_.channel_play(module, false);
  Render(2048);
  const auto heard = Render(kRate / 2);
  std::vector<int16_t> mixed;
  for (size_t i = 0; i < heard.size(); i += 2) mixed.push_back(heard[i] / 2 + heard[i + 1] / 2);
  EXPECT_NEAR(Crossings(mixed), order4, 2);
}

TEST_F(MusicLibraryTest, ModuleEndsUnlessItLoops) {
  // One order of the test module lasts 64 rows at speed 6, 125 BPM: 7.68 s.
  struct Case {
    const char* name;
    uint32_t load_flags;
    bool set_flags_after;  // channel_set_flags(kFlagLoop) before playing
    bool ends;
  };
  const Case cases[] = {
      {"no loop flag", 0, false, true},
      {"loop flag at load", music::kFlagLoop, false, false},
      {"loop flag set later", 0, true, false},
  };
  const auto bytes = MakeModule(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MusicHandle module = library_.load_module(bytes.data(), bytes.size(), c.load_flags);
    ASSERT_NE(module, 0u);
    if (c.set_flags_after) library_.channel_set_flags(module, music::kFlagLoop);
    library_.channel_play(module, true);
    const int frames = FramesUntilStopped(library_, module, 9 * kRate);
    if (c.ends) {
      EXPECT_EQ(library_.channel_state(module), music::kStopped);
      // libopenmpt lets the last notes fade for about a tenth of a second.
      EXPECT_NEAR(frames, 7.75 * kRate, 0.1 * kRate);
      EXPECT_EQ(Rms(Render(4096)), 0.0);
      // Played again without a restart, a finished module starts over.
      library_.channel_play(module, false);
      EXPECT_GT(Rms(Render(8192)), 300.0);
      EXPECT_EQ(library_.channel_state(module), music::kPlaying);
    } else {
      EXPECT_EQ(library_.channel_state(module), music::kPlaying);
      EXPECT_GT(Rms(Render(8192)), 300.0);
    }
    library_.free_module(module);
  }
}

TEST_F(MusicLibraryTest, ModuleFromAFileOnDisk) {
  test_support::TempDir dir;
  test_support::WriteBytes(dir.file("Song.MOD"), MakeModule(2));
  // Backslashes and another letter case, as the callers write paths.
  const MusicHandle module = library_.load_module_file(dir.path() + "\\song.mod");
  ASSERT_NE(module, 0u);
  library_.channel_play(module, true);
  EXPECT_GT(Rms(Render(8192)), 300.0);
  EXPECT_EQ(library_.load_module_file(dir.path() + "\\missing.mod"), 0u);
}

// ---- Streams ------------------------------------------------------------------------

struct StreamCase {
  const char* name;
  std::vector<uint8_t> bytes;
  double seconds;
  int channels;
  int rate;
  double tolerance;  // of the duration, in seconds (MP3 frames pad the end)
};

std::vector<StreamCase> StreamCases() {
  WavLayout listed;
  listed.channels = 1;
  listed.rate = 22050;
  listed.listChunk = true;
  return {
      {"ogg stereo 44.1k", Fixture(test_support::kOggStereo), 1.0, 2, 44100, 0.02},
      {"ogg mono 22.05k", Fixture(test_support::kOggMono), 0.5, 1, 22050, 0.02},
      {"mp3 stereo 44.1k", Fixture(test_support::kMp3Stereo), 1.0, 2, 44100, 0.06},
      {"mp3 mono 22.05k", Fixture(test_support::kMp3Mono), 0.5, 1, 22050, 0.1},
      {"wav 16-bit stereo 44.1k", WavTone(2, 44100, 16, 0.5), 0.5, 2, 44100, 0.011},
      {"wav 8-bit mono 22.05k", WavTone(1, 22050, 8, 0.5), 0.5, 1, 22050, 0.011},
      {"wav 16-bit mono 11.025k", WavTone(1, 11025, 16, 0.5), 0.5, 1, 11025, 0.011},
      {"wav with an odd LIST chunk", MakeWav(Pcm16Bytes(ToneSamples(1, 22050, 0.5)), listed), 0.5,
       1, 22050, 0.011},
  };
}

TEST_F(MusicLibraryTest, StreamsPlayAtTheirOwnRateAndStop) {
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    const MusicHandle stream = library_.create_stream(c.bytes.data(), c.bytes.size(), 0);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(library_.channel_play(stream, true));
    Render(4096);  // past an MP3 encoder's delay
    const auto heard = Render(kRate / 4);
    // 440 Hz on the left whatever the file's rate; the right channel of a
    // stereo file is at 660 Hz, a mono file feeds both sides alike.
    EXPECT_NEAR(Crossings(Side(heard, 0)), 110, 3);
    EXPECT_NEAR(Crossings(Side(heard, 1)), c.channels == 2 ? 165 : 110, 3);
    EXPECT_NEAR(Rms(Side(heard, 0)), kToneRms, kToneRms * 0.15);

    library_.channel_stop(stream);
    EXPECT_EQ(library_.channel_state(stream), music::kStopped);
    EXPECT_EQ(Rms(Render(2048)), 0.0);

    // Played to the end from the start, it lasts as long as the file.
    library_.channel_play(stream, true);
    const int frames = FramesUntilStopped(library_, stream, 3 * kRate);
    EXPECT_EQ(library_.channel_state(stream), music::kStopped);
    EXPECT_NEAR(frames / static_cast<double>(kRate), c.seconds, c.tolerance);
    library_.free_stream(stream);
  }
  EXPECT_EQ(library_.song_count(), 0);
}

TEST_F(MusicLibraryTest, PausedStreamResumesWhereItWas) {
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    const MusicHandle stream = library_.create_stream(c.bytes.data(), c.bytes.size(), 0);
    ASSERT_NE(stream, 0u);
    library_.channel_play(stream, true);
    const auto reference = Render(6000);

    library_.channel_play(stream, true);
    const auto first = Render(2500);
    ASSERT_TRUE(library_.channel_pause(stream));
    EXPECT_EQ(library_.channel_state(stream), music::kPaused);
    EXPECT_EQ(Rms(Render(3000)), 0.0);
    library_.channel_play(stream, false);
    const auto rest = Render(3500);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), reference.begin()));
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), reference.begin() + first.size()))
        << "resuming did not continue from the paused position";

    // Stopping keeps the position too; a restart goes back to the start.
    library_.channel_stop(stream);
    library_.channel_play(stream, true);
    const auto again = Render(2500);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), reference.begin()));
    library_.free_stream(stream);
  }
}

TEST_F(MusicLibraryTest, StreamPositionIsAByteOfTheDecoded16BitPcm) {
  // Half a second of silence, then a tone: the tone starts at byte
  // frames * channels * 2 of the decoded 16-bit PCM, whatever the file's own
  // sample size.
  struct Case {
    const char* name;
    int channels;
    int bits;
    int rate;
  };
  const Case cases[] = {
      {"16-bit stereo", 2, 16, 44100},
      {"8-bit mono", 1, 8, 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto samples = ToneSamples(c.channels, c.rate, 1.0);
    const size_t silent_frames = static_cast<size_t>(c.rate) / 2;
    std::fill(samples.begin(), samples.begin() + silent_frames * c.channels, 0);
    WavLayout layout;
    layout.channels = static_cast<uint16_t>(c.channels);
    layout.rate = static_cast<uint32_t>(c.rate);
    layout.bits = static_cast<uint16_t>(c.bits);
    const auto bytes = MakeWav(c.bits == 8 ? Pcm8Bytes(samples) : Pcm16Bytes(samples), layout);
    const MusicHandle stream = library_.create_stream(bytes.data(), bytes.size(), 0);
    ASSERT_NE(stream, 0u);

    library_.channel_play(stream, true);
    EXPECT_LT(Rms(Render(kRate / 4)), 300.0) << "the silent half is not silent";
    library_.channel_play(stream, true);
    library_.set_stream_position(stream, silent_frames * c.channels * 2);
    EXPECT_NEAR(Rms(Side(Render(kRate / 4), 0)), kToneRms, kToneRms * 0.15);

    // Past the end: nothing more is heard and the stream ends.
    library_.set_stream_position(stream, 1u << 30);
    library_.channel_play(stream, false);
    EXPECT_EQ(Rms(Render(2048)), 0.0);
    EXPECT_EQ(library_.channel_state(stream), music::kStopped);
    library_.free_stream(stream);
  }
}

TEST_F(MusicLibraryTest, StreamPositionSkipsInEveryFormat) {
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    const MusicHandle stream = library_.create_stream(c.bytes.data(), c.bytes.size(), 0);
    ASSERT_NE(stream, 0u);
    // From the middle (a byte of the decoded 16-bit PCM), the rest lasts
    // half the file.
    const uint64_t middle = static_cast<uint64_t>(c.seconds / 2 * c.rate) * c.channels * 2;
    library_.channel_play(stream, true);
    library_.set_stream_position(stream, middle);
    const int frames = FramesUntilStopped(library_, stream, 3 * kRate);
    EXPECT_NEAR(frames / static_cast<double>(kRate), c.seconds / 2, c.tolerance);
    // Past the end: nothing is heard and the stream has ended.
    library_.set_stream_position(stream, uint64_t{1} << 32);
    library_.channel_play(stream, false);
    EXPECT_EQ(Rms(Render(2048)), 0.0);
    EXPECT_EQ(library_.channel_state(stream), music::kStopped);
    library_.free_stream(stream);
  }
}

TEST_F(MusicLibraryTest, LoopingStreamGoesOnFromItsStart) {
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    const MusicHandle stream =
        library_.create_stream(c.bytes.data(), c.bytes.size(), music::kFlagLoop);
    ASSERT_NE(stream, 0u);
    library_.channel_play(stream, true);
    Render(static_cast<int>(c.seconds * kRate * 2.5));
    EXPECT_EQ(library_.channel_state(stream), music::kPlaying);
    EXPECT_NEAR(Rms(Side(Render(kRate / 8), 0)), kToneRms, kToneRms * 0.2);
    // Without the flag it ends at its next end.
    library_.channel_set_flags(stream, 0);
    FramesUntilStopped(library_, stream, static_cast<int>(c.seconds * kRate * 1.5));
    EXPECT_EQ(library_.channel_state(stream), music::kStopped);
    library_.free_stream(stream);
  }
}

// ---- Volumes ------------------------------------------------------------------------

TEST_F(MusicLibraryTest, SongAndGlobalVolumesScaleTheLevel) {
  struct Case {
    const char* name;
    bool module;
    int song_volume;
    int module_global;
    int stream_global;
    int amplify;  // modules only; 50 plays as recorded
    double factor;
  };
  const Case cases[] = {
      {"stream as recorded", false, 100, 100, 100, 50, 1.0},
      {"stream at half", false, 50, 100, 100, 50, 0.5},
      {"stream, global stream volume", false, 100, 100, 25, 50, 0.25},
      {"stream, global module volume does not apply", false, 100, 10, 100, 50, 1.0},
      {"stream, both", false, 50, 100, 50, 50, 0.25},
      {"stream silent", false, 0, 100, 100, 50, 0.0},
      {"module at half", true, 50, 100, 100, 50, 0.5},
      {"module, global module volume", true, 100, 40, 100, 50, 0.4},
      {"module, global stream volume does not apply", true, 100, 100, 10, 50, 1.0},
      {"module amplified down", true, 100, 100, 100, 25, 0.5},
      {"module amplify 0", true, 100, 100, 100, 0, 0.0},
  };
  const auto wav = WavTone(2, 44100, 16, 1.0);
  const auto mod = MakeModule(1);
  auto level = [&](const Case& c, bool as_set) {
    const MusicHandle song = c.module
                                 ? library_.load_module(mod.data(), mod.size(), music::kFlagLoop)
                                 : library_.create_stream(wav.data(), wav.size(), 0);
    EXPECT_NE(song, 0u);
    if (as_set) {
      library_.channel_set_volume(song, c.song_volume);
      library_.set_global_volumes(c.module_global, 100, c.stream_global);
      if (c.module) library_.set_module_amplify(song, c.amplify);
    } else {
      library_.set_global_volumes(100, 100, 100);
    }
    library_.channel_play(song, true);
    const double rms = Rms(Render(kRate / 4));
    library_.set_global_volumes(100, 100, 100);
    if (c.module)
      library_.free_module(song);
    else
      library_.free_stream(song);
    return rms;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double full = level(c, false);
    ASSERT_GT(full, 300.0);
    EXPECT_NEAR(level(c, true) / full, c.factor, 0.01);
  }
  // The configuration options are the same global volumes.
  library_.set_config(music::kConfigStreamVolume, 30);
  library_.set_config(music::kConfigModuleVolume, 70);
  EXPECT_EQ(library_.config(music::kConfigStreamVolume), 30u);
  EXPECT_EQ(library_.config(music::kConfigModuleVolume), 70u);
  const MusicHandle stream = library_.create_stream(wav.data(), wav.size(), 0);
  library_.channel_play(stream, true);
  EXPECT_NEAR(Rms(Side(Render(kRate / 4), 0)), 0.3 * kToneRms, 0.03 * kToneRms);
}

TEST_F(MusicLibraryTest, StoppedOutputHoldsEverySongAndSample) {
  const auto wav = WavTone(2, 44100, 16, 1.0);
  const MusicHandle stream = library_.create_stream(wav.data(), wav.size(), 0);
  library_.channel_play(stream, true);
  const auto reference = Render(4000);
  library_.channel_play(stream, true);
  const auto before = Render(1500);
  library_.stop();
  EXPECT_EQ(Rms(Render(3000)), 0.0);
  EXPECT_EQ(library_.channel_state(stream), music::kPlaying) << "songs keep their states";
  library_.start();
  const auto after = Render(2500);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), reference.begin()));
  EXPECT_TRUE(std::equal(after.begin(), after.end(), reference.begin() + before.size()));
}

// ---- Samples ------------------------------------------------------------------------

TEST_F(MusicLibraryTest, SampleLoadDecodesEachFormat) {
  test_support::TempDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t mode;
    uint32_t frequency;
    uint32_t frames;
    // The MP3 fixtures carry no encoder tag, so the encoder's delay and
    // padding stay in the decoded sound.
    uint32_t frames_tolerance;
  };
  const Case cases[] = {
      {"ogg stereo", Fixture(test_support::kOggStereo), music::kModeStereo | music::kMode16Bits,
       44100, 44100, 0},
      {"ogg mono", Fixture(test_support::kOggMono), music::kModeMono | music::kMode16Bits, 22050,
       11025, 0},
      {"mp3 stereo", Fixture(test_support::kMp3Stereo), music::kModeStereo | music::kMode16Bits,
       44100, 44100, 2304},
      {"mp3 mono", Fixture(test_support::kMp3Mono), music::kModeMono | music::kMode16Bits, 22050,
       11025, 2304},
      {"wav 8-bit mono", WavTone(1, 11025, 8, 0.25), music::kModeMono | music::kMode8Bits, 11025,
       2756, 0},
      {"wav 16-bit stereo", WavTone(2, 32000, 16, 0.25), music::kModeStereo | music::kMode16Bits,
       32000, 8000, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = std::to_string(n++);
    test_support::WriteBytes(dir.file("Sound" + number + ".DAT"), c.bytes);
    // The callers' form of a path: backslashes, another letter case.
    MusicSample* sample = library_.sample_load(dir.path() + "\\sound" + number + ".dat");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(library_.sample_mode(sample), c.mode);
    EXPECT_EQ(library_.sample_frequency(sample), c.frequency);
    EXPECT_NEAR(library_.sample_length(sample), c.frames, c.frames_tolerance);

    // Played once on a channel it is heard, at 440 Hz, and ends by itself.
    ASSERT_TRUE(library_.play_sample(3, sample));
    EXPECT_TRUE(library_.is_channel_playing(3));
    Render(4096);  // past an MP3 encoder's delay
    const auto heard = Render(kRate / 8);
    EXPECT_NEAR(Crossings(Side(heard, 0)), 55, 2);
    EXPECT_NEAR(Rms(Side(heard, 0)), kToneRms, kToneRms * 0.15);
    Render(kRate);
    EXPECT_FALSE(library_.is_channel_playing(3));
    library_.sample_free(sample);
  }
  EXPECT_EQ(library_.sample_count(), 0);
  EXPECT_EQ(library_.sample_load(dir.path() + "\\missing.ogg"), nullptr);
}

// A 16-bit mono sample made of an intro at one level and a loop at another,
// with the loop points after the intro.
MusicSample* IntroAndLoop(MusicLibrary& library, uint32_t intro, uint32_t loop, int16_t intro_level,
                          int16_t loop_level) {
  MusicSample* sample = library.sample_alloc(
      intro + loop, music::kMode16Bits | music::kModeMono | music::kModeLoopNormal, 44100);
  if (sample == nullptr) return nullptr;
  void* region = nullptr;
  uint32_t length = 0;
  if (!library.sample_lock(sample, 0, (intro + loop) * 2, &region, &length)) return nullptr;
  auto* pcm = static_cast<int16_t*>(region);
  for (uint32_t i = 0; i < intro + loop; ++i) pcm[i] = i < intro ? intro_level : loop_level;
  library.sample_unlock(sample, region, length);
  library.sample_set_loop_points(sample, intro, loop);
  return sample;
}

// Every sample of the rendered stereo equals `level` (both sides).
bool AllAt(const std::vector<int16_t>& heard, int level) {
  return std::all_of(heard.begin(), heard.end(),
                     [&](int16_t s) { return std::abs(s - level) <= 1; });
}

TEST_F(MusicLibraryTest, AllocatedSampleHasItsIntroOnceThenLoops) {
  MusicSample* sample = IntroAndLoop(library_, 1000, 500, 8000, -6000);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(library_.sample_length(sample), 1500u);
  EXPECT_EQ(library_.sample_frequency(sample), 44100u);
  ASSERT_TRUE(library_.play_sample(7, sample));
  EXPECT_TRUE(AllAt(Render(1000), 8000));
  // The looped section again and again, never the intro.
  EXPECT_TRUE(AllAt(Render(5000), -6000));
  EXPECT_TRUE(library_.is_channel_playing(7));

  // Played again, the channel starts from the intro.
  ASSERT_TRUE(library_.play_sample(7, sample));
  EXPECT_TRUE(AllAt(Render(1000), 8000));
}

TEST_F(MusicLibraryTest, ChannelsPauseStopLoopAndScale) {
  MusicSample* sample = IntroAndLoop(library_, 1000, 500, 8000, -6000);
  ASSERT_NE(sample, nullptr);
  ASSERT_TRUE(library_.play_sample(2, sample));
  Render(1200);

  // Volume: a percentage of the level, times the global sample volume.
  library_.set_channel_volume(2, 50);
  EXPECT_TRUE(AllAt(Render(500), -3000));
  library_.set_global_volumes(100, 50, 100);
  EXPECT_TRUE(AllAt(Render(500), -1500));
  library_.set_global_volumes(100, 100, 100);
  library_.set_channel_volume(2, 100);

  // Pause: silence, still counted as playing; resumed, it goes on looping.
  library_.set_channel_paused(2, true);
  EXPECT_TRUE(AllAt(Render(2000), 0));
  EXPECT_TRUE(library_.is_channel_playing(2));
  library_.set_channel_paused(2, false);
  EXPECT_TRUE(AllAt(Render(2000), -6000));

  // Loop off: it plays to its end and ends.
  library_.set_channel_loop_mode(2, music::kLoopOff);
  Render(600);
  EXPECT_FALSE(library_.is_channel_playing(2));
  EXPECT_TRUE(AllAt(Render(500), 0));

  // Loop mode set after play_sample, as callers do, applies to that play.
  ASSERT_TRUE(library_.play_sample(2, sample));
  library_.set_channel_loop_mode(2, music::kLoopOff);
  Render(1600);
  EXPECT_FALSE(library_.is_channel_playing(2));
  ASSERT_TRUE(library_.play_sample(2, sample));
  library_.set_channel_loop_mode(2, music::kLoopNormal);
  Render(4000);
  EXPECT_TRUE(library_.is_channel_playing(2));

  library_.stop_channel(2);
  EXPECT_FALSE(library_.is_channel_playing(2));
  EXPECT_TRUE(AllAt(Render(500), 0));

  // Channels out of range and samples not ours are refused.
  EXPECT_FALSE(library_.play_sample(-1, sample));
  EXPECT_FALSE(library_.play_sample(music::kMaxChannels, sample));
  EXPECT_FALSE(library_.play_sample(1, reinterpret_cast<MusicSample*>(&library_)));
  EXPECT_FALSE(library_.is_channel_playing(music::kMaxChannels));

  // Two channels play one sample each at their own place.
  ASSERT_TRUE(library_.play_sample(4, sample));
  Render(1200);
  ASSERT_TRUE(library_.play_sample(5, sample));
  EXPECT_TRUE(AllAt(Render(500), 8000 - 6000));

  // Freeing a sample silences the channels playing it.
  library_.sample_free(sample);
  EXPECT_FALSE(library_.is_channel_playing(4));
  EXPECT_TRUE(AllAt(Render(500), 0));
}

TEST_F(MusicLibraryTest, SampleAllocationAndLockRefuseWhatDoesNotFit) {
  struct Case {
    const char* name;
    uint32_t frames;
    uint32_t mode;
    uint32_t frequency;
  };
  const Case refused[] = {
      {"no frames", 0, music::kMode16Bits | music::kModeMono, 44100},
      {"mono and stereo", 10, music::kModeMono | music::kModeStereo, 44100},
      {"8 and 16 bits", 10, music::kMode8Bits | music::kMode16Bits, 44100},
      {"unknown mode bit", 10, music::kMode16Bits | 0x100000, 44100},
      {"over the largest buffer", sound::kMaxBufferBytes / 4 + 1,
       music::kMode16Bits | music::kModeStereo, 44100},
      {"frames times size wraps 32 bits", 0x80000000u, music::kMode16Bits | music::kModeStereo,
       44100},
      {"frequency 0", 10, music::kMode16Bits, 0},
  };
  test_support::AllocationWatch watch;
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(library_.sample_alloc(c.frames, c.mode, c.frequency), nullptr);
  }
  EXPECT_LT(watch.peak(), 1u << 20);
  EXPECT_EQ(library_.sample_count(), 0);

  // The layout bits left out are filled in: 16-bit mono.
  MusicSample* sample = library_.sample_alloc(100, 0, 22050);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(library_.sample_mode(sample), music::kMode16Bits | music::kModeMono);
  void* region = nullptr;
  uint32_t length = 0;
  EXPECT_TRUE(library_.sample_lock(sample, 0, 200, &region, &length));
  EXPECT_EQ(length, 200u);
  library_.sample_unlock(sample, region, length);
  EXPECT_FALSE(library_.sample_lock(sample, 100, 101, &region, &length));
  EXPECT_FALSE(library_.sample_lock(sample, 201, 1, &region, &length));
  EXPECT_FALSE(library_.sample_lock(sample, 0xFFFFFFFFu, 2, &region, &length));
}

// ---- Damaged and foreign bytes --------------------------------------------------------

TEST_F(MusicLibraryTest, DamagedFilesAreRefused) {
  std::mt19937 random(1234);
  std::vector<uint8_t> noise(4096);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  const auto ogg = Fixture(test_support::kOggStereo);
  const auto mp3 = Fixture(test_support::kMp3Stereo);
  const auto wav = WavTone(2, 44100, 16, 0.1);
  const auto mod = MakeModule(2);
  auto cut = [](const std::vector<uint8_t>& bytes, size_t size) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(size, bytes.size()));
  };
  auto with = [](std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> put) {
    std::copy(put.begin(), put.end(), bytes.begin() + at);
    return bytes;
  };
  std::vector<uint8_t> ogg_noise = ogg;  // the magic, then garbage
  std::copy(noise.begin(), noise.end(), ogg_noise.begin() + 4);
  WavLayout huge;
  huge.dataSizeField = 0xFFFFFFF0u;
  WavLayout adpcm;
  adpcm.formatTag = 2;
  WavLayout bits24;
  bits24.bits = 24;
  WavLayout six_channels;
  six_channels.channels = 6;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"noise", noise},
      {"zeros", std::vector<uint8_t>(4096, 0)},
      {"ogg cut inside its headers", cut(ogg, 200)},
      {"ogg magic then noise", ogg_noise},
      {"mp3 cut before a whole frame", cut(mp3, 100)},
      {"wav cut inside its data", cut(wav, wav.size() / 2)},
      {"wav cut inside fmt", cut(wav, 30)},
      {"wav data size far past the file", MakeWav(Pcm16Bytes(ToneSamples(2, 44100, 0.1)), huge)},
      {"wav compressed", MakeWav(std::vector<uint8_t>(400, 1), adpcm)},
      {"wav 24-bit", MakeWav(std::vector<uint8_t>(600, 1), bits24)},
      {"wav six channels", MakeWav(std::vector<uint8_t>(1200, 1), six_channels)},
      {"wav with a chunk size past the file", with(wav, 16, {0xF0, 0xFF, 0xFF, 0x7F})},
      {"module cut inside its sample headers", cut(mod, 500)},
  };
  test_support::TempDir dir;
  test_support::AllocationWatch watch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(library_.create_stream(c.bytes.data(), c.bytes.size(), 0), 0u);
    EXPECT_EQ(library_.load_module(c.bytes.data(), c.bytes.size(), 0), 0u);
    audio::DecodedAudio decoded;
    EXPECT_FALSE(audio::decode_file(c.bytes.data(), c.bytes.size(), &decoded));
    test_support::WriteBytes(dir.file("damaged.bin"), c.bytes);
    EXPECT_EQ(library_.sample_load(dir.file("damaged.bin")), nullptr);
  }
  EXPECT_LT(watch.peak(), 16u << 20) << "a damaged file led to a giant allocation";
  EXPECT_EQ(library_.song_count(), 0);
  EXPECT_EQ(library_.sample_count(), 0);
  EXPECT_EQ(library_.create_stream(nullptr, 0, 0), 0u);
  EXPECT_EQ(library_.load_module(nullptr, 0, 0), 0u);
}

TEST(WavChunks, PadByteAfterAnOddChunkIsSkipped) {
  // An odd LIST chunk and its pad byte before the data, and the data before
  // the format: both are found where they are.
  struct Case {
    const char* name;
    WavLayout layout;
  };
  WavLayout listed;
  listed.listChunk = true;
  WavLayout reversed;
  reversed.fmtAfterData = true;
  const Case cases[] = {{"odd LIST chunk", listed}, {"data before fmt", reversed}};
  const auto pcm = Pcm16Bytes(ToneSamples(2, 44100, 0.01));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = MakeWav(pcm, c.layout);
    audio::DecodedAudio decoded;
    ASSERT_TRUE(audio::decode_wav(bytes.data(), bytes.size(), &decoded));
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_EQ(decoded.rate, 44100u);
    EXPECT_EQ(decoded.pcm, pcm);
  }
}

TEST(AudioDecoders, WholeDecodeIsCappedAsItGrows) {
  // A decode that would pass the cap fails instead of growing on.
  const auto ogg = ReadBytes(SoundFixture(test_support::kOggStereo));
  audio::DecodedAudio decoded;
  EXPECT_FALSE(audio::decode_ogg(ogg.data(), ogg.size(), &decoded, 100000));
  ASSERT_TRUE(audio::decode_ogg(ogg.data(), ogg.size(), &decoded, 44100 * 4));
  EXPECT_EQ(decoded.frames(), 44100u);
}

// ---- Threads ------------------------------------------------------------------------

TEST_F(MusicLibraryTest, SongsAndSamplesChangeWhileTheMixRuns) {
  const auto wav = WavTone(1, 22050, 16, 0.2);
  const auto mod = MakeModule(2);
  std::atomic<bool> done{false};
  std::thread mixer([&] {
    while (!done.load()) Render(256);
  });
  for (int i = 0; i < 30; ++i) {
    const MusicHandle stream = library_.create_stream(wav.data(), wav.size(), music::kFlagLoop);
    const MusicHandle module = library_.load_module(mod.data(), mod.size(), 0);
    ASSERT_NE(stream, 0u);
    ASSERT_NE(module, 0u);
    library_.channel_play(stream, true);
    library_.channel_play(module, true);
    MusicSample* sample = IntroAndLoop(library_, 300, 200, 1000, -1000);
    ASSERT_NE(sample, nullptr);
    library_.play_sample(i % 4, sample);
    library_.set_channel_volume(i % 4, 50);
    library_.set_stream_position(stream, 1000);
    library_.set_global_volumes(90, 90, 90);
    library_.channel_pause(module);
    library_.free_stream(stream);
    library_.free_module(module);
    library_.sample_free(sample);
  }
  done = true;
  mixer.join();
  EXPECT_EQ(library_.song_count(), 0);
  EXPECT_EQ(library_.sample_count(), 0);
}

TEST_F(MusicLibraryTest, FreeEndsEverything) {
  const auto wav = WavTone(2, 44100, 16, 1.0);
  const MusicHandle stream = library_.create_stream(wav.data(), wav.size(), 0);
  library_.channel_play(stream, true);
  MusicSample* sample = IntroAndLoop(library_, 100, 100, 5000, 5000);
  ASSERT_NE(sample, nullptr);
  library_.play_sample(0, sample);
  EXPECT_GT(Rms(Render(1000)), 0.0);
  library_.free();
  EXPECT_EQ(library_.song_count(), 0);
  EXPECT_EQ(library_.sample_count(), 0);
  EXPECT_FALSE(library_.is_channel_playing(0));
  EXPECT_EQ(Rms(Render(1000)), 0.0);
  EXPECT_EQ(playing_voices(), 0);
  // And it can be joined again.
  EXPECT_TRUE(library_.init());
}

// ---- The fuzz target's seeds ------------------------------------------------------------

// The seed corpus of fuzz/fuzz_music.cpp: the WAV and module seeds are what
// this generator writes, the Ogg and MP3 seeds copies of the encoded
// fixtures; each must decode (or load) as the format it stands for, and stay
// small. Rewrite them with
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/platform_music_library_test
//   --gtest_filter='MusicFuzzSeeds.*'
TEST(MusicFuzzSeeds, CorpusIsWhatTheGeneratorWrites) {
  namespace stdfs = std::filesystem;
  struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
    bool generated;  // else copied from an encoded fixture
    bool module;
  };
  WavLayout listed;
  listed.listChunk = true;
  WavLayout data_first;
  data_first.channels = 1;
  data_first.rate = 11025;
  data_first.bits = 8;
  data_first.fmtAfterData = true;
  const std::vector<Seed> seeds = {
      {"mono.ogg", Fixture(test_support::kOggMono), false, false},
      {"mono.mp3", Fixture(test_support::kMp3Mono), false, false},
      {"stereo16_list.wav", MakeWav(Pcm16Bytes(ToneSamples(2, 44100, 0.01)), listed), true, false},
      {"mono8_data_first.wav", MakeWav(Pcm8Bytes(ToneSamples(1, 11025, 0.05)), data_first), true,
       false},
      {"two_orders.mod", MakeModule(2), true, true},
  };
  const stdfs::path folder = HALVO_FUZZ_MUSIC_CORPUS;
  const char* rewrite = std::getenv("HALVO_WRITE_FUZZ_SEEDS");
  if (rewrite != nullptr && std::string(rewrite) == "1") {
    stdfs::create_directories(folder);
    for (const Seed& s : seeds) test_support::WriteBytes((folder / s.name).string(), s.bytes);
  }
  set_manual_output(true);
  MusicLibrary library;
  std::set<std::string> expected;
  for (const Seed& s : seeds) {
    SCOPED_TRACE(s.name);
    expected.insert(s.name);
    const auto bytes = ReadBytes((folder / s.name).string());
    if (s.generated) {
      EXPECT_EQ(bytes, s.bytes) << "regenerate the corpus (see above)";
    }
    EXPECT_LT(bytes.size(), 8192u);
    if (s.module) {
      EXPECT_NE(library.load_module(bytes.data(), bytes.size(), 0), 0u);
    } else {
      audio::DecodedAudio decoded;
      EXPECT_TRUE(audio::decode_file(bytes.data(), bytes.size(), &decoded));
    }
  }
  std::set<std::string> present;
  for (const auto& entry : stdfs::directory_iterator(folder))
    present.insert(entry.path().filename().string());
  EXPECT_EQ(present, expected);
}

}  // namespace
}  // namespace platform
