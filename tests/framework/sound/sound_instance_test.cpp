// Playing instances: pitch, play and restart, the ways an instance becomes
// released, and the silent instance left when the device cannot duplicate
// the sound.
#include <gtest/gtest.h>

#include "sound_effects_support.h"

namespace {

using sound_test::SoundEffectsTest;

// Renders tones through instances taken from a sound manager and checks the buffer state and the
// mixed output. Instance() writes a constant tone to a file, loads it as sound 0 and hands back an
// instance of it, making the manager on the first call. A test then sets pitch, volume or pan,
// calls Play, and advances playback by rendering frames, so positions and endings depend on frames
// rendered rather than on time waited. The pitch and release tests run this sequence over tables
// of cases.
class SoundInstanceTest : public SoundEffectsTest {
 protected:
  Kovra::DSoundInstance* Instance(uint32_t rate, int frames = 4410) {
    Write("tone.wav", sound_test::ConstantWav(frames, 16384, rate));
    if (!manager_) manager_ = MakeManager();
    // EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns a pointer.
    EXPECT_TRUE(manager_->LoadSound(0, "tone"));
    // The cast is unchecked and relies on this manager handing out DSoundInstance objects; tests
    // need that type to reach GetPlayingBuffer().
    return static_cast<Kovra::DSoundInstance*>(manager_->GetSoundInstance(0));
  }
  std::unique_ptr<sound_test::Manager> manager_;
};

struct PitchCase {
  const char* name;
  uint32_t rate;
  double steps;
  // Expected buffer frequency: rate * 2^(steps / 12), truncated and held within 100 to 100000. For
  // example, 44100 raised by 60 steps would be 1411200, so 100000 is expected.
  uint32_t frequency;
};

// gtest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of raw bytes.
void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.name; }

class PitchTest : public SoundInstanceTest, public testing::WithParamInterface<PitchCase> {};

TEST_P(PitchTest, StepsAreSemitonesFromTheSoundsOwnRateAndAreClamped) {
  const PitchCase& c = GetParam();
  Kovra::DSoundInstance* instance = Instance(c.rate);
  ASSERT_NE(instance, nullptr);
  // Steps are not added up: an earlier call does not count.
  instance->AdjustPitch(5);
  // Were the steps added up, OctaveUp would be 17 steps and give about 58866 instead of 44100.
  instance->AdjustPitch(c.steps);
  EXPECT_EQ(instance->GetPlayingBuffer()->frequency(), c.frequency);
}

INSTANTIATE_TEST_SUITE_P(Cases, PitchTest,
                         testing::Values(PitchCase{"OctaveUp", 22050, 12, 44100},
                                         // The product lies just below 11025 and is truncated.
                                         PitchCase{"OctaveDown", 22050, -12, 11024},
                                         PitchCase{"ClampedHigh", 44100, 60, 100000},
                                         PitchCase{"ClampedLow", 44100, -120, 100},
                                         PitchCase{"OneSemitone", 44100, 1, 46722},
                                         PitchCase{"ZeroRestores", 44100, 0, 44100},
                                         PitchCase{"FarDown", 8000, -1e9, 100},
                                         PitchCase{"FarUp", 8000, 1e9, 100000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundInstanceTest, AnOctaveUpPlaysTheSoundInHalfTheTime) {
  Kovra::DSoundInstance* instance = Instance(44100, 4410);
  instance->AdjustPitch(12);
  ASSERT_TRUE(instance->Play(false, false));
  // At double rate the 4410 frames last 2205, so this render runs past the end and the instance
  // must also have stopped.
  const sound_test::Mix mix = sound_test::Render(4410);
  EXPECT_NEAR(mix.LastSoundingFrame(), 2205, 4);
  EXPECT_FALSE(instance->IsPlaying());
}

TEST_F(SoundInstanceTest, PlayingAgainRestartsFromTheBeginning) {
  Kovra::DSoundInstance* instance = Instance(44100, 4410);
  ASSERT_TRUE(instance->Play(false, false));
  // Stops short of the end with 1410 frames left; without a rewind the final render would fall
  // silent after about that many.
  sound_test::Render(3000);
  EXPECT_GT(instance->GetPlayingBuffer()->current_position(), 0u);
  ASSERT_TRUE(instance->Play(false, false));
  EXPECT_EQ(instance->GetPlayingBuffer()->current_position(), 0u);
  // The whole sound is heard again after the restart.
  EXPECT_NEAR(sound_test::Render(4410).LastSoundingFrame(), 4409, 2);
}

// When an instance counts as released without the holder saying so.
struct ReleaseCase {
  const char* name;
  bool looping;
  bool autoRelease;
  // True only for a one-shot played with autoRelease: a loop never ends, and a held instance waits
  // for Release().
  bool releasedAfterTheEnd;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class ReleaseTest : public SoundInstanceTest, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseTest, OnlyAFinishedAutoReleaseInstanceReleasesItself) {
  const ReleaseCase& c = GetParam();
  Kovra::DSoundInstance* instance = Instance(44100, 441);
  EXPECT_FALSE(instance->IsReleased());  // never played
  ASSERT_TRUE(instance->Play(c.looping, c.autoRelease));
  // 200 of the 441 frames, so even the auto-release one-shot is still in use.
  sound_test::Render(200);
  EXPECT_FALSE(instance->IsReleased());
  // 1200 frames in total: past the end for a one-shot, while a loop is in its third pass.
  sound_test::Render(1000);
  EXPECT_EQ(instance->IsPlaying(), c.looping);
  EXPECT_EQ(instance->IsReleased(), c.releasedAfterTheEnd);
  // An explicit release must work in all four cases, including stopping a loop that is still
  // sounding.
  instance->Release();
  EXPECT_TRUE(instance->IsReleased());
  EXPECT_FALSE(instance->IsPlaying());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReleaseTest,
                         testing::Values(ReleaseCase{"OnceAutoRelease", false, true, true},
                                         ReleaseCase{"LoopingAutoRelease", true, true, false},
                                         ReleaseCase{"OnceHeld", false, false, false},
                                         ReleaseCase{"LoopingHeld", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundInstanceTest, SettersApplyToTheBufferWhetherPlayingOrNot) {
  Kovra::DSoundInstance* instance = Instance(44100);
  instance->SetBaseVolume(0.5);
  instance->SetVolume(0.5);
  // Base and own volume multiply: 0.5 * 0.5 = 0.25, which the attenuation curve maps to -1138.
  EXPECT_EQ(instance->GetPlayingBuffer()->volume(), -1138);
  instance->SetBasePan(1000);
  instance->SetPan(-2000);
  EXPECT_EQ(instance->GetPlayingBuffer()->pan(), -1000);
  // Looping keeps the buffer playing while the setters below are tried again.
  ASSERT_TRUE(instance->Play(true, false));
  instance->SetVolume(0.3);
  EXPECT_DOUBLE_EQ(instance->GetVolume(), 0.3);
  EXPECT_EQ(instance->GetPlayingBuffer()->volume(),
            Kovra::DSoundManager::VolumeToAttenuation(0.5 * 0.3));
  // Zero clears only the instance's own pan, so the base pan of 1000 remains.
  instance->SetPan(0);
  EXPECT_EQ(instance->GetPlayingBuffer()->pan(), 1000);
}

TEST_F(SoundInstanceTest, AFailedDuplicationLeavesASilentInstance) {
  // Called for its side effects: the manager and sound 0 must exist before duplications are made
  // to fail.
  Instance(44100);
  const int results[] = {platform::sound::kErrOutOfMemory, platform::sound::kErrInvalidCall,
                         platform::sound::kErrGeneric};
  for (int result : results) {
    SCOPED_TRACE(result);
    // Covers one duplication only, so it is armed anew each round and the request after the loop
    // succeeds.
    platform::fail_next_duplications(1, result);
    auto* instance = static_cast<Kovra::DSoundInstance*>(manager_->GetSoundInstance(0));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetPlayingBuffer(), nullptr);
    // With no buffer behind the instance, the setters must still be callable and Play must report
    // false.
    instance->SetVolume(0.5);
    instance->AdjustPitch(2);
    EXPECT_FALSE(instance->Play(false, false));
    EXPECT_FALSE(instance->IsPlaying());
    instance->Release();
  }
  // The next instance duplicates again.
  auto* instance = static_cast<Kovra::DSoundInstance*>(manager_->GetSoundInstance(0));
  ASSERT_NE(instance->GetPlayingBuffer(), nullptr);
  EXPECT_TRUE(instance->Play(false, false));
}

}  // namespace
