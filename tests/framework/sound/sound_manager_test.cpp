// The sound effects manager: sound ids by name and by free id, the table's
// limits, the deviceless manager, the instance pool, the volumes heard, the
// master volume and loads on a worker thread; and the recording manager the
// other tests load through from their resource threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/sound/recording_sounds.h"
#include "sound_effects_support.h"

namespace {

using sound_test::Manager;
using sound_test::SoundEffectsTest;

class SoundManagerTest : public SoundEffectsTest {
 protected:
  SoundManagerTest() {
    // A tenth of a second of a constant level, and a long one.
    Write("short.wav", sound_test::ConstantWav(4410));
    Write("long.wav", sound_test::ConstantWav(44100));
  }
};

TEST_F(SoundManagerTest, WithoutAWindowEveryLoadSucceedsAndInstancesAreSilent) {
  Manager manager(nullptr, false);
  EXPECT_FALSE(manager.Initialized());
  EXPECT_TRUE(manager.LoadSound(5, "no such sound"));
  EXPECT_TRUE(manager.LoadSound(5, "short"));
  EXPECT_EQ(manager.GetNumSounds(), 0);
  EXPECT_EQ(manager.GetFreeSoundId(), 0);

  Kovra::SoundInstance* instance = manager.GetSoundInstance(5);
  ASSERT_NE(instance, nullptr);
  instance->SetVolume(0.5);
  instance->SetPan(300);
  instance->AdjustPitch(3);
  EXPECT_FALSE(instance->Play(false, false));
  EXPECT_FALSE(instance->IsPlaying());
  EXPECT_DOUBLE_EQ(instance->GetVolume(), 0.5);
  EXPECT_EQ(sound_test::Render(64).LastSoundingFrame(), -1);
}

TEST_F(SoundManagerTest, NamesFillFromTheTopAndFreeIdsFromTheBottom) {
  auto manager = MakeManager();
  ASSERT_TRUE(manager->Initialized());
  EXPECT_EQ(manager->GetFreeSoundId(), 0);
  EXPECT_EQ(manager->LoadSound("short"), 255);
  EXPECT_EQ(manager->LoadSound("long"), 254);

  // The same name again is the same id, not loaded again: the file is gone
  // and the sound still holds its samples.
  platform::fs::delete_file(dir_.file("short.wav"));
  EXPECT_EQ(manager->LoadSound("short"), 255);
  EXPECT_EQ(manager->BufferSize(255), 4410u * 2);

  const int id = manager->GetFreeSoundId();
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(manager->LoadSound(id, "long"));
  EXPECT_EQ(manager->GetFreeSoundId(), 1);
  EXPECT_EQ(manager->GetNumSounds(), 3);
}

TEST_F(SoundManagerTest, AFailedLoadLeavesTheIdFreeAndItsNameForgotten) {
  auto manager = MakeManager();
  ASSERT_TRUE(manager->LoadSound(3, "short"));
  EXPECT_FALSE(manager->LoadSound(3, "missing"));
  EXPECT_EQ(manager->Buffer(3), nullptr);
  EXPECT_EQ(manager->FileName(3), "");
  EXPECT_EQ(manager->GetNumSounds(), 0);

  // A later load by the same name must not answer with the empty id.
  EXPECT_EQ(manager->LoadSound("missing"), -1);
  EXPECT_EQ(manager->FileName(255), "");
}

TEST_F(SoundManagerTest, IdsOutsideTheTableAreRefused) {
  auto manager = MakeManager();
  for (int id : {-1, 256, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(manager->LoadSound(id, "short"));
    EXPECT_FALSE(manager->SetBaseVolume(id, 0.5));
    EXPECT_FALSE(manager->SetBasePan(id, 100));
    EXPECT_EQ(manager->GetSoundInstance(id), nullptr);
    manager->ReleaseSound(id);
  }
  // Base values are kept for ids that hold nothing yet.
  EXPECT_TRUE(manager->SetBaseVolume(0, 0.5));
  EXPECT_TRUE(manager->SetBasePan(255, -100));
}

TEST_F(SoundManagerTest, AFullTableGivesNoFreeId) {
  auto manager = MakeManager();
  for (int id = 0; id < 256; ++id) ASSERT_TRUE(manager->LoadSound(id, "short")) << id;
  EXPECT_EQ(manager->GetNumSounds(), 256);
  EXPECT_EQ(manager->GetFreeSoundId(), -1);
  EXPECT_EQ(manager->LoadSound("long"), -1);

  manager->ReleaseSound(17);
  EXPECT_EQ(manager->GetFreeSoundId(), 17);
  EXPECT_EQ(manager->LoadSound("long"), 17);
  manager->ReleaseSounds();
  EXPECT_EQ(manager->GetNumSounds(), 0);
}

TEST_F(SoundManagerTest, AReleasedSoundKeepsPlayingInItsInstances) {
  auto manager = MakeManager();
  const int id = manager->LoadSound("long");
  Kovra::SoundInstance* instance = manager->GetSoundInstance(id);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->Play(false, false));
  manager->ReleaseSound(id);
  EXPECT_EQ(manager->GetNumSounds(), 0);
  EXPECT_EQ(manager->GetSoundInstance(id), nullptr);
  EXPECT_NEAR(sound_test::Render(1000).Rms(0, 0, 1000), 16384, 16);
  EXPECT_TRUE(instance->IsPlaying());
}

TEST_F(SoundManagerTest, ThePoolHoldsThirtyTwoInstancesAndReusesReleasedSlots) {
  auto manager = MakeManager();
  const int id = manager->LoadSound("short");
  std::vector<Kovra::SoundInstance*> held;
  for (int i = 0; i < 32; ++i) {
    Kovra::SoundInstance* instance = manager->GetSoundInstance(id);
    ASSERT_NE(instance, nullptr) << i;
    ASSERT_TRUE(instance->Play(true, false));
    held.push_back(instance);
  }
  EXPECT_EQ(manager->GetSoundInstance(id), nullptr);
  clock_.advance_ms(5000);  // the once-a-second sweep finds nothing to take
  EXPECT_EQ(manager->GetSoundInstance(id), nullptr);

  held[7]->Release();
  EXPECT_TRUE(held[7]->IsReleased());
  EXPECT_FALSE(held[7]->IsPlaying());
  Kovra::SoundInstance* reused = manager->GetSoundInstance(id);
  ASSERT_NE(reused, nullptr);
  EXPECT_EQ(manager->GetSoundInstance(id), nullptr);

  // Finished fire-and-forget instances free their slots by themselves.
  manager->ReleaseChannels();
  for (int i = 0; i < 32; ++i) {
    Kovra::SoundInstance* instance = manager->GetSoundInstance(id);
    ASSERT_NE(instance, nullptr) << i;
    ASSERT_TRUE(instance->Play(false, true));
  }
  EXPECT_EQ(manager->GetSoundInstance(id), nullptr);
  sound_test::Render(4410 + 64);
  for (int i = 0; i < 32; ++i) EXPECT_NE(manager->GetSoundInstance(id), nullptr) << i;
}

TEST_F(SoundManagerTest, StopAllSoundsKeepsEachInstancesAutoRelease) {
  auto manager = MakeManager();
  const int id = manager->LoadSound("long");
  Kovra::SoundInstance* fireAndForget = manager->GetSoundInstance(id);
  Kovra::SoundInstance* held = manager->GetSoundInstance(id);
  ASSERT_TRUE(fireAndForget->Play(false, true));
  ASSERT_TRUE(held->Play(true, false));
  manager->StopAllSounds();
  EXPECT_FALSE(fireAndForget->IsPlaying());
  EXPECT_FALSE(held->IsPlaying());
  EXPECT_EQ(sound_test::Render(256).LastSoundingFrame(), -1);
  EXPECT_TRUE(fireAndForget->IsReleased());
  EXPECT_FALSE(held->IsReleased());

  // Stopped by its holder, an instance waits for an explicit release.
  Kovra::SoundInstance* stopped = manager->GetSoundInstance(id);
  ASSERT_TRUE(stopped->Play(false, true));
  stopped->Stop();
  EXPECT_FALSE(stopped->IsReleased());
}

// What an instance is heard at: its sound's base volume and pan, its own
// volume and pan, and the manager's effects volume.
struct LevelCase {
  const char* name;
  double baseVolume;
  int basePan;
  double volume;
  int pan;
  double effectsVolume;
  int attenuation;  // the volume the buffer is given
  int panApplied;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class LevelTest : public SoundManagerTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(LevelTest, TheMixFollowsTheProductOfTheVolumesAndTheSumOfThePans) {
  const LevelCase& c = GetParam();
  auto manager = MakeManager();
  const int id = manager->LoadSound("long");
  manager->SetBaseVolume(id, c.baseVolume);
  manager->SetBasePan(id, c.basePan);
  manager->SetVolume(c.effectsVolume);
  auto* instance = static_cast<Kovra::DSoundInstance*>(manager->GetSoundInstance(id));
  ASSERT_NE(instance, nullptr);
  instance->SetVolume(c.volume);
  instance->SetPan(c.pan);
  EXPECT_EQ(instance->GetPlayingBuffer()->volume(), c.attenuation);
  EXPECT_EQ(instance->GetPlayingBuffer()->pan(), c.panApplied);
  EXPECT_DOUBLE_EQ(instance->GetVolume(), c.volume);

  ASSERT_TRUE(instance->Play(false, false));
  const sound_test::Mix mix = sound_test::Render(2000);
  const double level = 16384 * sound_test::Gain(c.attenuation);
  EXPECT_NEAR(mix.Rms(0, 100, 2000), level * sound_test::LeftGain(c.panApplied), 4 + level * 0.01);
  EXPECT_NEAR(mix.Rms(1, 100, 2000), level * sound_test::RightGain(c.panApplied), 4 + level * 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelTest,
    testing::Values(LevelCase{"Full", 1.0, 0, 1.0, 0, 1.0, 0, 0},
                    LevelCase{"HalfOfHalf", 0.5, 0, 0.5, 0, 1.0, -1138, 0},
                    LevelCase{"HalfVolume", 1.0, 0, 0.5, 0, 1.0, -605, 0},
                    LevelCase{"TenthEffects", 1.0, 0, 1.0, 0, 0.1, -1682, 0},
                    LevelCase{"HalfBaseHalfEffects", 0.5, 0, 1.0, 0, 0.5, -1138, 0},
                    LevelCase{"SilentBelowTheStep", 1.0, 0, 1.0, 0, 0.04, -10000, 0},
                    LevelCase{"PansAdd", 1.0, 1000, 1.0, -2000, 1.0, 0, -1000},
                    LevelCase{"PansAddRight", 1.0, 1500, 1.0, 1000, 1.0, 0, 2500},
                    LevelCase{"PanPastTheLeftEnd", 0.5, -9000, 1.0, -9000, 1.0, -605, -10000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundManagerTest, TheEffectsVolumeReachesPlayingInstancesAtOnceButBaseVolumesDoNot) {
  auto manager = MakeManager();
  const int id = manager->LoadSound("long");
  Kovra::SoundInstance* instance = manager->GetSoundInstance(id);
  ASSERT_TRUE(instance->Play(false, false));
  EXPECT_NEAR(sound_test::Render(500).Rms(0, 0, 500), 16384, 16);

  manager->SetVolume(0.5);
  EXPECT_DOUBLE_EQ(manager->GetVolume(), 0.5);
  EXPECT_NEAR(sound_test::Render(500).Rms(0, 0, 500), 16384 * sound_test::Gain(-605), 16);

  manager->SetVolume(1.0);
  manager->SetBaseVolume(id, 0.1);
  EXPECT_NEAR(sound_test::Render(500).Rms(0, 0, 500), 16384, 16);
  auto* later = static_cast<Kovra::DSoundInstance*>(manager->GetSoundInstance(id));
  EXPECT_EQ(later->GetPlayingBuffer()->volume(), -1682);
}

TEST(VolumeToAttenuation, FollowsTheCurveAndFallsSilentBelowMinus2000) {
  const struct {
    double volume;
    int attenuation;
  } cases[] = {{1.0, 0},       {0.5, -605},           {0.25, -1138},  {0.1, -1682},
               {0.05, -1956},  {0.0433, -1999},       {0.04, -10000}, {0.0, -10000},
               {-1.0, -10000}, {std::nan(""), -10000}};
  for (const auto& c : cases)
    EXPECT_EQ(Kovra::DSoundManager::VolumeToAttenuation(c.volume), c.attenuation) << c.volume;
}

TEST_F(SoundManagerTest, TheMasterVolumeIsTheMixersGainAndLeavesTheEffectsVolume) {
  auto manager = MakeManager();
  const struct {
    double set;
    uint32_t stored;
  } cases[] = {{0.5, 32767}, {1.0, 65535}, {0.0, 0}, {2.0, 65535}, {-1.0, 0}};
  for (const auto& c : cases) {
    manager->SetMasterVolume(c.set);
    EXPECT_EQ(platform::master_volume(), c.stored) << c.set;
    EXPECT_DOUBLE_EQ(manager->GetMasterVolume(), c.stored / 65535.0);
  }
  EXPECT_DOUBLE_EQ(manager->GetVolume(), 1.0);
  platform::set_master_volume(65535);
}

TEST_F(SoundManagerTest, AWorkerLoadsWhileTheMainThreadPlays) {
  auto manager = MakeManager();
  const int playing = manager->LoadSound("short");
  constexpr int kSounds = 40;
  for (int i = 0; i < kSounds; ++i)
    Write("w" + std::to_string(i) + ".wav", sound_test::ConstantWav(64));

  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::thread worker([&] {
    for (int i = 0; i < kSounds; ++i)
      if (manager->LoadSound("w" + std::to_string(i)) != 254 - i) ++failures;
    done = true;
  });
  // The main thread takes instances of the sound it knows and of the ids the
  // worker is filling; those give an instance only once their sound is whole.
  int rounds = 0;
  while (!done || rounds < 10) {
    ++rounds;
    for (int id : {playing, 254 - rounds % kSounds}) {
      Kovra::SoundInstance* instance = manager->GetSoundInstance(id);
      if (instance == nullptr) continue;
      instance->Play(false, false);
      instance->Release();
    }
    manager->GetFreeSoundId();
    manager->GetNumSounds();
    manager->SetVolume(rounds % 2 ? 0.5 : 1.0);
    clock_.advance_ms(300);
  }
  worker.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(manager->GetNumSounds(), kSounds + 1);
  for (int i = 0; i < kSounds; ++i) EXPECT_EQ(manager->BufferSize(254 - i), 128u);
}

// A scene preparer loads sounds through the recorder while the main thread
// loads and plays its own: no note may be lost or doubled, and the test may
// read the notes meanwhile. Deviceless, so that the loads are quick and the
// notes of the two threads meet as often as they can.
TEST_F(SoundManagerTest, TheRecorderNotesEveryLoadOnceWhenTwoThreadsLoadAtOnce) {
  sound_test::RecordingSounds sounds(nullptr, false);
  constexpr int kLoads = 5000;
  std::atomic<int> ready{0};
  const auto load = [&](const std::string& prefix) {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
    for (int i = 0; i < kLoads; ++i) {
      sounds.LoadSound(prefix + std::to_string(i));
      if (i % 500 == 0) sounds.asked();
    }
  };
  std::thread worker(load, "worker/");
  load("main/");
  worker.join();

  // As many notes as loads, and every name among them: each noted once.
  std::vector<std::string> asked = sounds.asked();
  EXPECT_EQ(asked.size(), 2u * kLoads);
  std::sort(asked.begin(), asked.end());
  for (const char* prefix : {"worker/", "main/"})
    for (int i = 0; i < kLoads; ++i)
      ASSERT_TRUE(std::binary_search(asked.begin(), asked.end(), prefix + std::to_string(i)))
          << prefix << i << " was not noted";
}

}  // namespace
