// The mixer heard through render_frames: levels, pan, pitch, looping,
// duplicates, sources, master volume, refusals and threads.
#include "platform/sound_device.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "support/AllocationWatch.h"

namespace platform {
namespace {

using sound::kErrInvalidCall;
using sound::kErrInvalidParam;
using sound::kOk;

// The largest positive 16-bit sample. Attenuated levels below are written as fractions of it;
// negative full scale is one step further out, at -32768.
constexpr double kFull = 32767.0;

// At the default rate one source frame makes one output frame, because the mix itself runs at
// 44100 Hz. Tests that compare sample by sample rely on this.
PcmFormat Format(int channels, int bits, uint32_t rate = 44100) {
  PcmFormat f;
  f.channels = channels;
  f.bits_per_sample = bits;
  f.samples_per_second = rate;
  return f;
}

// Gives each test its own device with the output in manual mode, so buffers advance only when the
// test calls Render and every position can be counted in frames. Tests build buffers with Make,
// Constant or Ramp, start them, pull frames with Render and read the interleaved result with Left
// and Right. The mix is shared by the whole process, so a buffer still playing is heard in the
// next Render until it is stopped or deleted.
class SoundDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before create, because creating the first device is what opens the output; with
    // manual mode off that starts SDL's audio and a thread that mixes by itself.
    set_manual_output(true);
    int result = -1;
    device_ = SoundDevice::create(nullptr, &result);
    ASSERT_NE(device_, nullptr);
    ASSERT_EQ(result, kOk);
  }
  // Master volume and the failure counts belong to the process, not to the device, so they are put
  // back here even when a test stops halfway. It uses no member, which lets a test drop device_
  // early.
  void TearDown() override {
    set_master_volume(65535);
    fail_next_buffer_creations(0, 0);
    fail_next_duplications(0, 0);
  }

  // A buffer of `frames` frames whose sample at (frame, channel) is
  // value(frame, channel), written through lock/unlock.
  std::unique_ptr<SoundBuffer> Make(const PcmFormat& f, uint32_t frames,
                                    const std::function<int(uint32_t, int)>& value) {
    // Sizes are in bytes: 64 frames of 16-bit stereo take 64 * 4 = 256.
    const uint32_t bytes = frames * static_cast<uint32_t>(f.block_align());
    int result = -1;
    auto buffer = device_->create_buffer(f, bytes, &result);
    EXPECT_EQ(result, kOk);
    // ASSERT macros need a function returning void, so failure is passed on as null and callers
    // assert on the pointer before using it.
    if (buffer == nullptr) return nullptr;
    void* region = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(buffer->lock(0, bytes, &region, &size), kOk);
    EXPECT_EQ(size, bytes);
    // A separate cursor does the writing, since unlock must be given the very region that lock
    // returned.
    auto* p = static_cast<uint8_t*>(region);
    for (uint32_t i = 0; i < frames; ++i)
      for (int c = 0; c < f.channels; ++c) {
        const int v = value(i, c);
        // 8-bit samples are unsigned with 128 as silence. 16-bit samples are signed and stored low
        // byte first: -2000 is 0xF830 and is written as 0x30, 0xF8.
        if (f.bits_per_sample == 8) {
          *p++ = static_cast<uint8_t>(v);
        } else {
          *p++ = static_cast<uint8_t>(v & 0xFF);
          *p++ = static_cast<uint8_t>((v >> 8) & 0xFF);
        }
      }
    EXPECT_EQ(buffer->unlock(region, size), kOk);
    return buffer;
  }
  // Every frame is alike, so the level heard does not depend on position or interpolation. Use it
  // where only gain or duration matters, and Ramp where the position must show.
  std::unique_ptr<SoundBuffer> Constant(const PcmFormat& f, uint32_t frames, int value) {
    return Make(f, frames, [value](uint32_t, int) { return value; });
  }
  // A 16-bit mono ramp: frame i holds (i + 1) * 100, so no frame is silent.
  std::unique_ptr<SoundBuffer> Ramp(uint32_t frames, uint32_t rate = 44100) {
    // Values stay within 16 bits only up to 327 frames, where the last holds 32700; a longer ramp
    // would wrap to negative samples.
    return Make(Format(1, 16, rate), frames, [](uint32_t i, int) { return int(i + 1) * 100; });
  }

  // Returns stereo pairs, left first. The buffer starts out filled with 12345 so that frames the
  // mixer fails to write show up as wrong values, not as silence. Each call moves all playing
  // buffers on, so successive calls hear successive frames.
  static std::vector<int16_t> Render(int frames) {
    std::vector<int16_t> out(size_t(frames) * 2, 12345);
    render_frames(out.data(), frames);
    return out;
  }
  static int Left(const std::vector<int16_t>& out, int frame) { return out[size_t(frame) * 2]; }
  static int Right(const std::vector<int16_t>& out, int frame) {
    return out[size_t(frame) * 2 + 1];
  }
  // Frames up to the last one with sound in either channel.
  static int SoundingFrames(const std::vector<int16_t>& out) {
    // Searches from the back, so a silent frame in the middle of a sound is still counted; only
    // the silent tail is left out.
    for (int i = int(out.size() / 2); i > 0; --i)
      if (Left(out, i - 1) != 0 || Right(out, i - 1) != 0) return i;
    return 0;
  }

  // Destroyed after TearDown. Buffers made from it can outlive it, as DevicesShareOneOutput shows.
  std::unique_ptr<SoundDevice> device_;
};

// Each step of -2000 divides the gain by ten. The bottom of the range is a special case: -9999
// still gives about 0.00001, while -10000 and anything lower gives exactly 0.
TEST(SoundVolume, GainIsTenToTheVolumeOverTwoThousand) {
  const struct {
    int32_t volume;
    double gain;
  } cases[] = {{0, 1.0},
               {-2000, 0.1},
               {-600, std::pow(10.0, -0.3)},
               {-4000, 0.01},
               {-9999, std::pow(10.0, -9999 / 2000.0)},
               {-10000, 0.0},
               {-20000, 0.0}};
  for (const auto& c : cases)
    EXPECT_NEAR(sound::volume_to_gain(c.volume), c.gain, 1e-12) << c.volume;
}

// Each case: a constant buffer at a volume and pan, and the level of the
// first rendered frame on each side.
TEST_F(SoundDeviceTest, LevelsFollowFormatVolumeAndPan) {
  // About 16422, slightly more than half of full scale.
  const double attenuated = kFull * std::pow(10.0, -0.3);
  // Pan attenuates the side it moves away from and leaves the other alone, and volume then applies
  // to both: volume -2000 with pan 2000 gives 0.1 * 0.1 on the left and 0.1 on the right. 8-bit
  // samples are heard as (value - 128) * 256, so 255 becomes 32512 and 192 becomes 16384.
  const struct {
    const char* name;
    int channels, bits;
    int left_value, right_value;  // the samples stored
    int32_t volume, pan;
    double left, right;  // what is heard
  } cases[] = {
      {"16-bit full scale", 2, 16, 32767, 32767, 0, 0, kFull, kFull},
      {"16-bit negative full scale", 2, 16, -32768, -32768, 0, 0, -32768, -32768},
      {"channels keep their sides", 2, 16, 1000, -2000, 0, 0, 1000, -2000},
      {"-600 is 10^-0.3", 2, 16, 32767, 32767, -600, 0, attenuated, attenuated},
      {"-10000 is silence", 2, 16, 32767, 32767, -10000, 0, 0, 0},
      {"pan right silences left", 2, 16, 32767, 32767, 0, 10000, 0, kFull},
      {"pan left silences right", 2, 16, 32767, 32767, 0, -10000, kFull, 0},
      {"pan -2000 attenuates right tenfold", 2, 16, 32767, 32767, 0, -2000, kFull, kFull / 10},
      {"pan 2000 attenuates left tenfold", 2, 16, 32767, 32767, 0, 2000, kFull / 10, kFull},
      {"volume and pan multiply", 2, 16, 32767, 32767, -2000, 2000, kFull / 100, kFull / 10},
      {"8-bit 128 is silence", 2, 8, 128, 128, 0, 0, 0, 0},
      {"8-bit 255 is near full scale", 2, 8, 255, 255, 0, 0, 32512, 32512},
      {"8-bit 0 is negative full scale", 2, 8, 0, 0, 0, 0, -32768, -32768},
      {"16-bit mono reaches both sides", 1, 16, 16384, 0, 0, 0, 16384, 16384},
      {"8-bit mono reaches both sides", 1, 8, 192, 0, 0, 0, 16384, 16384},
      {"mono pans like stereo", 1, 16, 16384, 0, 0, -2000, 16384, 1638.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For mono, Make asks for channel 0 only, so right_value is ignored in those rows. The buffer
    // dies at the end of each turn and so cannot be heard in the next case.
    auto buffer = Make(Format(c.channels, c.bits), 64,
                       [&](uint32_t, int ch) { return ch == 0 ? c.left_value : c.right_value; });
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->set_volume(c.volume), kOk);
    EXPECT_EQ(buffer->set_pan(c.pan), kOk);
    ASSERT_EQ(buffer->play(false), kOk);
    const auto out = Render(4);
    EXPECT_NEAR(Left(out, 0), c.left, 1.0);
    EXPECT_NEAR(Right(out, 0), c.right, 1.0);
    // A later frame is checked too, so a level that is right only at the start does not pass.
    EXPECT_NEAR(Left(out, 3), c.left, 1.0);
  }
}

TEST_F(SoundDeviceTest, VolumeAndPanAreClampedAndTakeEffectWhilePlaying) {
  auto buffer = Constant(Format(2, 16), 1000, 32767);
  ASSERT_NE(buffer, nullptr);
  const struct {
    int32_t set, volume, pan;
  } cases[] = {{-20000, -10000, -10000}, {500, 0, 10000}, {-1234, -1234, -1234}};
  for (const auto& c : cases) {
    buffer->set_volume(c.set);
    // Volume stops at 0 but pan runs up to 10000, so 500 would be a legal pan. The positive row
    // uses 20000 instead to reach the upper clamp.
    buffer->set_pan(c.set > 0 ? 20000 : c.set);
    EXPECT_EQ(buffer->volume(), c.volume) << c.set;
    EXPECT_EQ(buffer->pan(), c.pan) << c.set;
  }
  buffer->set_volume(0);
  buffer->set_pan(0);
  buffer->play(true);
  EXPECT_NEAR(Left(Render(1), 0), kFull, 1.0);
  // No new play call is made: the next render has to pick up the changed gain.
  buffer->set_volume(-2000);
  EXPECT_NEAR(Left(Render(1), 0), kFull / 10, 1.0);
}

TEST_F(SoundDeviceTest, FrequencySetsTheRateThroughTheSource) {
  // A 22050 Hz buffer of 100 frames lasts 200 output frames at its own rate,
  // 100 at 44100 Hz and 50 at 88200 Hz.
  const struct {
    // Frames heard are 100 * 44100 / frequency, so 11025 gives 400.
    uint32_t frequency;  // 0: as created
    int frames_heard;
  } cases[] = {{0, 200}, {22050, 200}, {44100, 100}, {88200, 50}, {11025, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    auto buffer = Constant(Format(1, 16, 22050), 100, 10000);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->frequency(), 22050u);
    if (c.frequency != 0) {
      ASSERT_EQ(buffer->set_frequency(c.frequency), kOk);
      EXPECT_EQ(buffer->frequency(), c.frequency);
    }
    buffer->play(false);
    // Longer than the slowest case, so every buffer runs out within this render and must report
    // itself stopped afterwards.
    const auto out = Render(500);
    EXPECT_EQ(SoundingFrames(out), c.frames_heard);
    EXPECT_EQ(buffer->status(), 0u);
  }
}

TEST_F(SoundDeviceTest, SlowerRatesInterpolateBetweenFrames) {
  // At half the rate every other output frame lies halfway between two
  // source frames.
  auto buffer = Ramp(10, 22050);
  ASSERT_NE(buffer, nullptr);
  buffer->play(false);
  const auto out = Render(16);
  for (int k = 0; k < 16; ++k) {
    // Even outputs fall on a source frame and odd ones halfway to the next: k = 3 lies between 200
    // and 300 and gives 250. Sixteen outputs reach only source position 7.5, so the end of the
    // ramp plays no part.
    const double expected = 100.0 * (k / 2 + 1) + (k % 2 == 1 ? 50.0 : 0.0);
    EXPECT_NEAR(Left(out, k), expected, 1.0) << k;
    EXPECT_EQ(Left(out, k), Right(out, k)) << k;
  }
}

TEST_F(SoundDeviceTest, FrequencyOutsideTheRangeIsRefused) {
  auto buffer = Constant(Format(1, 16), 100, 1000);
  ASSERT_NE(buffer, nullptr);
  // Both limits, 100 and 100000, are accepted. Playback stops at a lower rate than creation does,
  // since create_buffer takes formats up to 200000 Hz.
  const struct {
    uint32_t hz;
    int result;
  } cases[] = {{0, kErrInvalidParam}, {99, kErrInvalidParam},     {100, kOk},
               {100000, kOk},         {100001, kErrInvalidParam}, {0xFFFFFFFF, kErrInvalidParam},
               {48000, kOk}};
  // Holds the last accepted rate, because a refused call must leave the earlier one in force:
  // after 100001 is turned down the buffer still reports 100000.
  uint32_t last = buffer->frequency();
  for (const auto& c : cases) {
    EXPECT_EQ(buffer->set_frequency(c.hz), c.result) << c.hz;
    if (c.result == kOk) last = c.hz;
    EXPECT_EQ(buffer->frequency(), last) << c.hz;
  }
}

TEST_F(SoundDeviceTest, OncePlaysToTheEndLoopingWraps) {
  const struct { bool looping; } cases[] = {{false}, {true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.looping ? "looping" : "once");
    auto buffer = Ramp(100);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->status(), 0u);
    ASSERT_EQ(buffer->play(c.looping), kOk);
    EXPECT_EQ(buffer->status(), sound::kStatusPlaying | (c.looping ? sound::kStatusLooping : 0u));
    // The count covers the whole process. It is 1 here only because the buffer of the previous
    // turn has been deleted.
    EXPECT_EQ(playing_voices(), 1);
    const auto out = Render(250);
    for (int k = 0; k < 250; ++k) {
      // At k = 100 the looping buffer is back at 100, while the one played once has gone silent.
      const int expected = c.looping ? (k % 100 + 1) * 100 : (k < 100 ? (k + 1) * 100 : 0);
      ASSERT_EQ(Left(out, k), expected) << k;
    }
    if (c.looping) {
      EXPECT_EQ(buffer->status(), sound::kStatusPlaying | sound::kStatusLooping);
      // The position is in bytes and wraps with the loop: 250 frames into a 100-frame buffer is
      // frame 50, or byte 100.
      EXPECT_EQ(buffer->current_position(), 50u * 2);
      EXPECT_EQ(playing_voices(), 1);
    } else {
      EXPECT_EQ(buffer->status(), 0u);
      // Reaching the end rewinds the buffer, unlike stop, which keeps the position. That is why
      // the next play starts at the first frame.
      EXPECT_EQ(buffer->current_position(), 0u);
      EXPECT_EQ(playing_voices(), 0);
      // Played again, it starts over.
      buffer->play(false);
      EXPECT_EQ(Left(Render(1), 0), 100);
    }
  }
  EXPECT_EQ(playing_voices(), 0);  // deleting a playing buffer leaves the mix
}

TEST_F(SoundDeviceTest, StopKeepsThePositionAndSetCurrentPositionMoves) {
  auto buffer = Ramp(100);
  ASSERT_NE(buffer, nullptr);
  buffer->play(false);
  Render(10);
  EXPECT_EQ(buffer->stop(), kOk);
  EXPECT_EQ(buffer->status(), 0u);
  // Ten 16-bit mono frames.
  EXPECT_EQ(buffer->current_position(), 20u);
  EXPECT_EQ(Left(Render(5), 0), 0);  // stopped: silence
  buffer->play(false);
  EXPECT_EQ(Left(Render(1), 0), 1100);  // resumes at frame 10

  // The end itself, byte 200, is a valid position although nothing is left to play there; one
  // frame further is refused.
  const struct {
    uint32_t bytes;
    int result;
    int first_heard;  // after the move; 0 when refused (the position stays)
  } cases[] = {{0, kOk, 100},
               {80, kOk, 4100},
               {81, kOk, 4100},  // within a frame: its start
               {200, kOk, 0},    // at the end: nothing more to play
               {202, kErrInvalidParam, 0},
               {0xFFFFFFFF, kErrInvalidParam, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    buffer->stop();
    // Parks the buffer at byte 40 first, so that a refused move can be told from one that went
    // somewhere.
    buffer->set_current_position(40);
    EXPECT_EQ(buffer->set_current_position(c.bytes), c.result);
    // Dividing and multiplying by the two-byte frame rounds down to a frame start: 81 becomes 80.
    EXPECT_EQ(buffer->current_position(), c.result == kOk ? c.bytes / 2 * 2 : 40u);
    if (c.result != kOk) continue;
    buffer->play(false);
    EXPECT_EQ(Left(Render(1), 0), c.first_heard);
  }
}

TEST_F(SoundDeviceTest, DuplicatesShareSamplesButPlayOnTheirOwn) {
  auto source = Ramp(100, 22050);
  ASSERT_NE(source, nullptr);
  // Everything a duplicate might inherit is moved off its default first, so the checks below can
  // tell what was copied from what was reset.
  source->set_volume(-2000);
  source->set_pan(3000);
  ASSERT_EQ(source->set_frequency(44100), kOk);
  source->set_current_position(20);
  int result = -1;
  auto copy = device_->duplicate(*source, &result);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(result, kOk);
  // Stopped at the start at full volume, centred, at the source's frequency.
  EXPECT_EQ(copy->status(), 0u);
  EXPECT_EQ(copy->current_position(), 0u);
  EXPECT_EQ(copy->volume(), 0);
  EXPECT_EQ(copy->pan(), 0);
  EXPECT_EQ(copy->frequency(), 44100u);
  // The format keeps the rate the samples were made for; set_frequency changes only how fast they
  // are played.
  EXPECT_EQ(copy->format().samples_per_second, 22050u);
  EXPECT_EQ(copy->size(), source->size());

  // Written through the source after duplicating: the duplicate hears it.
  void* region = nullptr;
  uint32_t size = 0;
  // Four bytes cover the first two frames, 100 and 200 in the ramp.
  ASSERT_EQ(source->lock(0, 4, &region, &size), kOk);
  static_cast<int16_t*>(region)[0] = 7000;
  static_cast<int16_t*>(region)[1] = 7100;
  ASSERT_EQ(source->unlock(region, size), kOk);
  copy->play(false);
  auto out = Render(2);
  EXPECT_EQ(Left(out, 0), 7000);
  EXPECT_EQ(Left(out, 1), 7100);

  // Both play, each at its own place and volume; stopping one leaves the
  // other.
  copy->stop();
  copy->set_current_position(0);
  // A pan of 3000 would also turn the left side down. Centred, the left hears the source at its
  // volume alone, which is a tenth.
  source->set_pan(0);
  source->play(false);  // from frame 10 at a tenth
  copy->play(false);    // from frame 0 at full
  out = Render(1);
  // Source frame 10 holds 1100 and adds 110 to the duplicate's 7000.
  EXPECT_NEAR(Left(out, 0), 7000 + 1100 / 10.0, 1.0);
  source->stop();
  EXPECT_EQ(copy->status(), sound::kStatusPlaying);
  // The duplicate has moved on to its second frame, unaffected by the source stopping.
  EXPECT_EQ(Left(Render(1), 0), 7100);

  // The samples outlive the buffer they were made for.
  source.reset();
  // Frame 2 was not overwritten, so it still holds the ramp's 300.
  EXPECT_EQ(Left(Render(1), 0), 300);
  // A duplicate can itself be duplicated. The new one starts at frame 0 even though the one it
  // came from is further on, and it keeps the samples alive when that one goes.
  auto second = device_->duplicate(*copy);
  ASSERT_NE(second, nullptr);
  copy.reset();
  second->play(false);
  EXPECT_EQ(Left(Render(1), 0), 7000);
}

TEST_F(SoundDeviceTest, LoopPointsRepeatAPartAfterTheFirstPass) {
  // Loop points are in frames and the end is exclusive. An empty or reversed range is refused, and
  // so is {100, 0}, because an end of 0 means frame 100 and leaves nothing to repeat.
  const struct {
    uint32_t start, end;  // end 0: the buffer's end
    int result;
    int first_pass, loop_start;  // frames, when accepted
  } cases[] = {{50, 80, kOk, 80, 50},
               {20, 0, kOk, 100, 20},
               {0, 100, kOk, 100, 0},
               {99, 100, kOk, 100, 99},
               {80, 50, kErrInvalidParam, 0, 0},
               {50, 50, kErrInvalidParam, 0, 0},
               {0, 101, kErrInvalidParam, 0, 0},
               {100, 0, kErrInvalidParam, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    auto buffer = Ramp(100);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->set_loop_points(c.start, c.end), c.result);
    if (c.result != kOk) continue;
    buffer->play(true);
    const auto out = Render(400);
    const int length = c.first_pass - c.loop_start;
    for (int k = 0; k < 400; ++k) {
      // The first pass runs from frame 0 to the loop's end, and only then does the part repeat.
      // For 50..80, k = 79 is frame 79, k = 80 jumps back to 50, and k = 110 does so again.
      const int frame = k < c.first_pass ? k : c.loop_start + (k - c.first_pass) % length;
      ASSERT_EQ(Left(out, k), (frame + 1) * 100) << k;
    }
    // Played once, the loop points do not cut the sound short.
    buffer->stop();
    // Stop leaves the position inside the loop, so without this rewind fewer than 100 frames would
    // be heard.
    buffer->set_current_position(0);
    buffer->play(false);
    EXPECT_EQ(SoundingFrames(Render(150)), 100);
  }
}

TEST_F(SoundDeviceTest, MasterVolumeScalesTheWholeMix) {
  auto buffer = Constant(Format(2, 16), 1000, 32767);
  ASSERT_NE(buffer, nullptr);
  buffer->play(true);
  EXPECT_EQ(master_volume(), 65535u);
  // The level is scaled by set / 65535, so 32768 gives about 16384. Values above 65535 are
  // clamped, and the last row also shows that sound returns after the mix was muted.
  const struct {
    uint32_t set, read;
    double level;
  } cases[] = {{65535, 65535, kFull},
               {32768, 32768, 32768.0 * 32767 / 65535},
               {6554, 6554, 6554.0 * 32767 / 65535},
               {0, 0, 0},
               {70000, 65535, kFull}};
  for (const auto& c : cases) {
    set_master_volume(c.set);
    EXPECT_EQ(master_volume(), c.read) << c.set;
    const auto out = Render(1);
    EXPECT_NEAR(Left(out, 0), c.level, 1.0) << c.set;
    EXPECT_NEAR(Right(out, 0), c.level, 1.0) << c.set;
  }
}

// Adds a constant to both sides, counting its calls.
class ConstantSource : public MixSource {
 public:
  explicit ConstantSource(float value) : value_(value) {}
  // The mix is interleaved stereo, hence two values per frame. A source has to add to it and not
  // assign, or it would wipe out whatever other voices and sources have put there.
  void mix_into(float* mix, int frames) override {
    calls.fetch_add(1);
    for (int i = 0; i < frames * 2; ++i) mix[i] += value_;
  }
  std::atomic<int> calls{0};  // SDL's thread may be the caller

 private:
  // A share of full scale, where 1.0 stands for 32768; 0.25 is therefore heard as 8192.
  float value_;
};

TEST_F(SoundDeviceTest, SourcesJoinTheMixAndTheSumSaturates) {
  // The fixture's device is already a user of the output, so the counts below are relative to it.
  const int users = output_users();
  // The expected level is sample + source * 32768, limited to the 16-bit range: 32767 + 16384 is
  // held at 32767 and does not wrap. The last row cancels in part and stays in range, at 13616.
  const struct {
    int sample;    // a constant voice, 0 for none
    float source;  // the source's constant
    int heard;
  } cases[] = {{0, 0.25f, 8192},
               {10000, 0.25f, 18192},
               {32767, 0.5f, 32767},
               {-32768, -0.5f, -32768},
               {20000, 0.5f, 32767},
               {-20000, -0.9f, -32768},
               {30000, -0.5f, 30000 - 16384}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sample << " + " << c.source);
    ConstantSource source(c.source);
    ASSERT_TRUE(add_mix_source(&source));
    EXPECT_TRUE(add_mix_source(&source));  // already in: no second call
    EXPECT_EQ(output_users(), users + 1);
    // Declared outside the if because deleting a buffer takes it out of the mix; it has to live
    // until after the render.
    std::unique_ptr<SoundBuffer> buffer;
    if (c.sample != 0) {
      buffer = Constant(Format(2, 16), 100, c.sample);
      buffer->play(true);
    }
    const auto out = Render(3);
    EXPECT_EQ(source.calls.load(), 1);
    EXPECT_NEAR(Left(out, 2), c.heard, 1.0);
    EXPECT_NEAR(Right(out, 2), c.heard, 1.0);
    // The mix was given the address of a local object, so the source must be removed before the
    // end of the turn destroys it.
    remove_mix_source(&source);
    remove_mix_source(&source);  // a second removal does nothing
    EXPECT_EQ(output_users(), users);
    // One more render shows that the source is no longer called.
    Render(3);
    EXPECT_EQ(source.calls.load(), 1);
  }
}

TEST_F(SoundDeviceTest, LongRendersAreMixedInPieces) {
  // More frames than one pass of the mixer holds: every frame is heard, and
  // sources are asked for all of them.
  ConstantSource source(0.0f);
  ASSERT_TRUE(add_mix_source(&source));
  auto buffer = Ramp(300);
  ASSERT_NE(buffer, nullptr);
  buffer->play(true);
  const auto out = Render(5000);
  // The 300-frame loop repeats many times across the render, so a frame lost or played twice where
  // two pieces meet would shift every value after it. The source adds zero, which keeps exact
  // comparison possible.
  for (int k = 0; k < 5000; ++k) ASSERT_EQ(Left(out, k), (k % 300 + 1) * 100) << k;
  EXPECT_GE(source.calls.load(), 1);
  remove_mix_source(&source);
}

TEST_F(SoundDeviceTest, InvalidFormatsAndSizesAreRefusedWithoutAllocating) {
  const struct {
    const char* name;
    int channels, bits;
    uint32_t rate, bytes;
    int result;
  } cases[] = {
      {"no channels", 0, 16, 44100, 1024, kErrInvalidParam},
      {"three channels", 3, 16, 44100, 1024, kErrInvalidParam},
      {"negative channels", -1, 16, 44100, 1024, kErrInvalidParam},
      {"4-bit", 1, 4, 44100, 1024, kErrInvalidParam},
      {"24-bit", 2, 24, 44100, 1024, kErrInvalidParam},
      {"0 bits", 2, 0, 44100, 1024, kErrInvalidParam},
      {"99 Hz", 1, 16, 99, 1024, kErrInvalidParam},
      {"200001 Hz", 1, 16, 200001, 1024, kErrInvalidParam},
      {"no bytes", 1, 16, 44100, 0, kErrInvalidParam},
      {"one byte over the limit", 1, 16, 44100, sound::kMaxBufferBytes + 1, kErrInvalidParam},
      {"4 GB", 2, 16, 44100, 0xFFFFFFFF, kErrInvalidParam},
      {"100 Hz", 1, 8, 100, 16, kOk},
      {"200000 Hz", 2, 16, 200000, 16, kOk},
      {"one byte", 1, 8, 44100, 1, kOk},
      {"a frame and three bytes", 2, 16, 44100, 7, kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int result = -1;
    std::size_t peak = 0;
    std::unique_ptr<SoundBuffer> buffer;
    {
      // The watch gets its own block so that it covers the creation alone; its peak has to be
      // copied out before it goes.
      const test_support::AllocationWatch watch;
      buffer = device_->create_buffer(Format(c.channels, c.bits, c.rate), c.bytes, &result);
      peak = watch.peak();
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(buffer != nullptr, c.result == kOk);
    // A size that is refused must be refused before memory is reserved for it, or the huge rows
    // would show up here. The accepted rows ask for at most 16 bytes, so the same bound fits them.
    EXPECT_LT(peak, size_t{4096});
    if (buffer == nullptr) continue;
    // The size stays as requested even when it is not a whole number of frames: 7 bytes of 16-bit
    // stereo hold one frame and three bytes over.
    EXPECT_EQ(buffer->size(), c.bytes);
    EXPECT_EQ(buffer->format().samples_per_second, c.rate);
    EXPECT_EQ(buffer->frequency(), c.rate);
    // Played, each one ends (one without a whole frame at once).
    buffer->play(false);
    // Enough for the slowest row: 16 frames at 100 Hz last 16 * 441 = 7056 output frames.
    Render(8000);
    EXPECT_EQ(buffer->status(), 0u);
  }
}

TEST_F(SoundDeviceTest, LockReachesOnlyTheBufferAndKeepsWhatIsWritten) {
  auto buffer = Constant(Format(1, 8), 64, 128);
  ASSERT_NE(buffer, nullptr);
  // In the last two rows offset plus size wraps around in 32 bits, to 0x10 and to 0, both of which
  // look as if they fit in 64 bytes. They must be refused all the same.
  const struct {
    uint32_t offset, size;
    int result;
  } cases[] = {{0, 64, kOk},
               {10, 20, kOk},
               {63, 1, kOk},
               {0, 65, kErrInvalidParam},
               {64, 1, kErrInvalidParam},
               {0, 0, kErrInvalidParam},
               {0xFFFFFFF0, 0x20, kErrInvalidParam},
               {1, 0xFFFFFFFF, kErrInvalidParam}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.size);
    void* region = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(buffer->lock(c.offset, c.size, &region, &size), c.result);
    if (c.result != kOk) continue;
    EXPECT_EQ(size, c.size);
    // The fill is 1, 11 or 64 depending on the case, never the 128 the buffer began with, so the
    // read-back proves this write arrived.
    std::memset(region, int(c.offset + 1), size);
    ASSERT_EQ(buffer->unlock(region, size), kOk);
    // Read back through a second lock.
    ASSERT_EQ(buffer->lock(0, 64, &region, &size), kOk);
    const auto* bytes = static_cast<const uint8_t*>(region);
    EXPECT_EQ(bytes[c.offset], uint8_t(c.offset + 1));
    EXPECT_EQ(bytes[c.offset + c.size - 1], uint8_t(c.offset + 1));
    ASSERT_EQ(buffer->unlock(region, size), kOk);
  }
  // Unlocking what was not locked, or another region, is refused.
  void* region = nullptr;
  uint32_t size = 0;
  // The refused locks above must have left nothing locked, or this would not be an invalid call.
  EXPECT_EQ(buffer->unlock(nullptr, 0), kErrInvalidCall);
  ASSERT_EQ(buffer->lock(0, 8, &region, &size), kOk);
  // Only one lock can be held at a time. The refused call must also leave region alone, because
  // the unlocks below still pass it.
  EXPECT_EQ(buffer->lock(0, 8, &region, &size), kErrInvalidCall);
  uint8_t other[8];
  EXPECT_EQ(buffer->unlock(other, 8), kErrInvalidParam);
  // Both the pointer and the size must match the lock. A refused unlock leaves the lock held, so
  // the correct one afterwards still succeeds.
  EXPECT_EQ(buffer->unlock(region, 9), kErrInvalidParam);
  EXPECT_EQ(buffer->unlock(region, 8), kOk);
}

TEST_F(SoundDeviceTest, ThePrimaryBufferTakesTheFormatAndHoldsNoSamples) {
  int result = -1;
  auto primary = device_->create_primary_buffer(&result);
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(primary->size(), 0u);
  EXPECT_EQ(primary->set_format(Format(2, 16, 22050)), kOk);
  EXPECT_EQ(primary->format().samples_per_second, 22050u);
  EXPECT_EQ(primary->set_format(Format(5, 16)), kErrInvalidParam);
  void* region = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(primary->lock(0, 4, &region, &size), kErrInvalidCall);
  // There are no samples to share, so a primary buffer cannot be duplicated.
  EXPECT_EQ(device_->duplicate(*primary, &result), nullptr);
  EXPECT_EQ(result, kErrInvalidCall);

  auto buffer = Constant(Format(1, 16, 22050), 10, 0);
  ASSERT_NE(buffer, nullptr);
  // Only the primary buffer can change format. An ordinary buffer keeps the one it was created
  // with, even after the refused call.
  EXPECT_EQ(buffer->set_format(Format(2, 16)), kErrInvalidCall);
  EXPECT_EQ(buffer->format().channels, 1);

  const struct {
    int level, result;
  } levels[] = {{sound::kLevelNormal, kOk},
                {sound::kLevelPriority, kOk},
                {0, kErrInvalidParam},
                {3, kErrInvalidParam}};
  // A null window is accepted; only the level decides the result.
  for (const auto& l : levels)
    EXPECT_EQ(device_->set_cooperative_level(nullptr, l.level), l.result);
}

TEST_F(SoundDeviceTest, FailureHooksFailTheNextCreationsAndDuplications) {
  // Made before the hooks are armed, otherwise this creation would use up one of the failures.
  auto source = Constant(Format(1, 16), 10, 1000);
  ASSERT_NE(source, nullptr);
  fail_next_buffer_creations(2, sound::kErrOutOfMemory);
  fail_next_duplications(1, sound::kErrAllocated);
  // The two kinds alternate to show that each has its own count: the failed duplication does not
  // shorten the run of failed creations. Once a count is spent, calls succeed again.
  const struct {
    bool duplicate;
    int result;
  } calls[] = {{false, sound::kErrOutOfMemory},
               {true, sound::kErrAllocated},
               {false, sound::kErrOutOfMemory},
               {false, kOk},
               {true, kOk}};
  for (const auto& c : calls) {
    int result = -1;
    auto made = c.duplicate ? device_->duplicate(*source, &result)
                            : device_->create_buffer(Format(1, 16), 100, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(made != nullptr, c.result == kOk);
  }
}

TEST_F(SoundDeviceTest, DevicesShareOneOutput) {
  const int users = output_users();
  EXPECT_GE(users, 1);
  {
    auto second = SoundDevice::create(nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(output_users(), users + 1);
  }
  EXPECT_EQ(output_users(), users);
  // Buffers live on after their device; the mix still plays them.
  auto buffer = Constant(Format(1, 16), 10, 1000);
  ASSERT_NE(buffer, nullptr);
  buffer->play(false);
  // The voice is still playing when its device goes, and the render below must still hear it.
  device_.reset();
  EXPECT_EQ(output_users(), users - 1);
  EXPECT_EQ(Left(Render(1), 0), 1000);
}

// Opens SDL's real audio output under the dummy driver, whose thread then
// mixes on its own, and closes it (and SDL's audio) with the last user;
// under a driver that does not exist no output opens and nothing is left
// behind.
TEST(SoundOutput, OpensAnSdlDeviceOrRunsSilent) {
  // This test does without the fixture, whose device would already hold the output open and spoil
  // the counts from zero.
  set_manual_output(false);
  const char* saved = getenv("SDL_AUDIODRIVER");
  // Copied because setenv may invalidate the string getenv returned; afterwards saved is used only
  // to tell whether the variable was set.
  const std::string driver = saved != nullptr ? saved : "";
  const struct {
    const char* driver;
    bool opens;
  } cases[] = {{"no-such-driver", false}, {"dummy", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    // SDL reads this variable when its audio starts, so it has to be set before the device is
    // created, and each case must close the output fully for the next driver to take effect.
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    ASSERT_EQ(output_users(), 0);
    int result = -1;
    auto device = SoundDevice::create(nullptr, &result);
    EXPECT_EQ(device != nullptr, c.opens);
    EXPECT_EQ(result, c.opens ? kOk : sound::kErrAllocated);
    ConstantSource source(0.0f);
    // A source is a user of the output in its own right, so with no driver it is refused just as
    // the device is.
    EXPECT_EQ(add_mix_source(&source), c.opens);
    EXPECT_EQ(output_users(), c.opens ? 2 : 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, c.opens);
    if (c.opens) {
      // Waits for the first call from SDL's thread, which can come at any time, and gives up after
      // five seconds so that a silent driver fails the test and does not hang it.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (source.calls.load() == 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_GT(source.calls.load(), 0);
    }
    // Runs in both cases, since removing a source that never joined does nothing. Where it did
    // join, SDL's thread may be using it, so it must leave before it is destroyed.
    remove_mix_source(&source);
    EXPECT_EQ(output_users(), c.opens ? 1 : 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, c.opens);
    // The last user leaves here, which closes the output and shuts down SDL's audio.
    device.reset();
    EXPECT_EQ(output_users(), 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
  if (saved != nullptr)
    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
  // Manual mode is process-wide, so it is switched back on for whatever runs next.
  set_manual_output(true);
}

TEST_F(SoundDeviceTest, BuffersAreMadeAndPlayedWhileAnotherThreadMixes) {
  std::atomic<bool> done{false};
  std::atomic<int> played{0};
  std::thread loader([&] {
    for (int i = 0; i < 300; ++i) {
      // Mixes mono and stereo, 8 and 16 bits, and rates from 11025 to 17025 Hz, so the mixer meets
      // changing formats while buffers come and go.
      const PcmFormat f = Format(1 + i % 2, i % 3 == 0 ? 8 : 16, 11025 + 1000 * (i % 7));
      auto buffer = device_->create_buffer(f, 4096);
      if (buffer == nullptr) continue;
      void* region = nullptr;
      uint32_t size = 0;
      if (buffer->lock(0, 4096, &region, &size) == kOk) {
        std::memset(region, 0x40, size);
        buffer->unlock(region, size);
      }
      auto copy = device_->duplicate(*buffer);
      // Spreads the pan from -10000 at i = 0 up to 1063 at i = 299, within the legal range.
      buffer->set_pan(i * 37 % 20001 - 10000);
      // Even turns loop, so they are still playing when the end of the turn deletes them, possibly
      // in the middle of a render. Odd turns may end by themselves first.
      buffer->play(i % 2 == 0);
      if (copy != nullptr) {
        copy->set_frequency(22050 + i);
        copy->play(false);
      }
      std::this_thread::yield();
      if (buffer->status() != 0) ++played;
    }
    done = true;
  });
  std::vector<int16_t> out(512 * 2);
  int renders = 0;
  while (!done) {
    render_frames(out.data(), 512);
    ++renders;
  }
  // Joined before the checks: by then every buffer the loader made has been deleted, so no voice
  // may be left in the mix.
  loader.join();
  EXPECT_GT(played.load(), 0);
  EXPECT_GT(renders, 0);
  EXPECT_EQ(playing_voices(), 0);
}

}  // namespace
}  // namespace platform
