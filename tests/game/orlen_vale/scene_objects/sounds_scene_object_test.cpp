// The scene's sound groups over the silent mixer: sounds of the level's
// groups start after their random delays, scripts switch groups and fade
// them, deactivation stops everything, and the save record is written and
// read byte for byte.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/MersenneTwister.h"
#include "framework/sound/SoundManager.h"
#include "game/orlen_vale/scene_objects/record_round_trip.h"
#include "game/orlen_vale/scene_objects/scene_object_records_seeds.h"
#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/Exception.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/orlen_vale/ambient/AmbientSoundsManager.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/scene_objects/SoundsSceneObject.h"
#include "halvo/stream.h"
#include "platform/fake_window.h"
#include "platform/sound_device.h"
#include "support/RecordBytes.h"
#include "support/SoundFiles.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace sound = halvo::mobrin;
using Range = halvo::math::Point2<int>;
using scene_objects_test::kDt;

// A mono 22.05 kHz WAV of constant samples lasting `seconds`.
std::string Wav(double seconds) {
  test_support::WavLayout layout;
  layout.channels = 1;
  layout.rate = 22050;
  const std::vector<int16_t> samples(static_cast<size_t>(22050 * seconds), 8000);
  const std::vector<uint8_t> wav = test_support::MakeWav(test_support::Pcm16Bytes(samples), layout);
  return std::string(wav.begin(), wav.end());
}

// Draws for the shared generator, in turn and over again.
class Draws {
 public:
  // The lambda holds a pointer to this object and indexes with a modulo, so `values` must not be
  // empty. {32767, 99} is drawn as 32767, 99, 32767 and so on.
  explicit Draws(std::vector<int> values)
      : values_(std::move(values)), scope_([this] { return values_[next_++ % values_.size()]; }) {}

 private:
  std::vector<int> values_;
  size_t next_ = 0;
  // Stands after the members its lambda reads: it is constructed once they exist and destroyed
  // before them, so no draw can reach a dead vector.
  Kovra::ScopedSharedRandSource scope_;
};

constexpr int kFirstHandle = 5000;

// Mixes `ms` milliseconds.
void Hear(int ms) {
  // A stereo frame takes two samples: 200 ms at 44100 Hz are 8820 frames and 17640 values. The
  // product is computed in int, so `ms` must stay below about 48000.
  std::vector<int16_t> out(static_cast<size_t>(44100 * ms / 1000) * 2);
  platform::render_frames(out.data(), static_cast<int>(out.size() / 2));
}
int Percent(int handle) { return sound::sound_instance_volume_percent(handle); }

// The using declarations make the two base members public because the edge cases below are plain
// lambdas outside the class. Each test gets its own sound manager and the same first handle, then
// calls Start with its groups.
class SoundGroupsTest : public scene_objects_test::SceneObjectsFixture {
 public:
  using SceneObjectsFixture::SetLevelValue;
  using SceneObjectsFixture::Step;

  SoundGroupsTest() {
    platform::set_manual_output(true);
    auto* sounds = new Kovra::DSoundManager(&window, false);
    sounds->SetCacheFolder(env.root() + "/cached");
    app->soundManager = sounds;
    // "long" outlasts every test's mix, "short" ends within 0.1 s.
    Write(ov::scene_objects_folder(kScene) + "/sounds/long.wav", Wav(30.0));
    Write(ov::scene_objects_folder(kScene) + "/sounds/short.wav", Wav(0.05));
    sound::detail::set_next_sound_handle_for_tests(kFirstHandle);
  }
  // Runs before the members and the base fixture are destroyed. Voices are counted outside the
  // fixture, so one left over would make the next test's playing_voices() start above 0.
  ~SoundGroupsTest() override { sound::detail::release_all_sounds_for_tests(); }

  // The level of "room" with the sound groups (the content of its "sounds"
  // element), the world with its loaded table, and the sounds object.
  void Start(const std::string& groups_xml) {
    // `groups_xml` begins inside the open tag of "sounds", so it gives the attributes first and
    // must also close the element itself.
    Write("xml/levels/room.xml",
          "<root><scenes><room><objects/><sounds " + groups_xml + "</room></scenes></root>");
    registry->add_manager(kScene, env.root() + "/xml/levels/room.xml");
    MakeWorld();
    LoadResources();
    // Added last, when the level is registered and its resources are loaded. Adding already sets
    // the countdowns: the case with a start delay of 10 to 12 reads one before any Step.
    sounds = Add(std::make_shared<ov::SoundsSceneObject>());
  }
  // Updates until the mixer plays a voice; the updates taken, or -1.
  int StepsUntilPlaying(int limit) {
    // Counts from 1, so 1 means the very first update started a voice. It has to begin in silence,
    // since a voice already playing also gives 1. At 0.01 s an update, a limit of 100 covers one
    // second.
    for (int steps = 1; steps <= limit; ++steps) {
      Step();
      if (platform::playing_voices() > 0) return steps;
    }
    return -1;
  }
  const ov::SoundsSceneObject::SoundGroupElement& Element(const std::string& group,
                                                          const std::string& name) const {
    return *sounds->groups().at(group)->elements.at(name);
  }

  platform::FakeWindow window{platform::WindowConfig{}};
  std::shared_ptr<ov::SoundsSceneObject> sounds;
};

struct EdgeCase {
  const char* name;
  const char* level;
  std::function<void(SoundGroupsTest&)> run;
};

const EdgeCase kEdgeCases[] = {
    {"an empty groups value plays nothing", R"(groups=""/>)",
     [](SoundGroupsTest& t) {
       EXPECT_TRUE(t.sounds->groups().empty());
       EXPECT_EQ(t.StepsUntilPlaying(100), -1);
     }},
    {"a delay of 0; 0 starts again in the frame after the end",
     R"(groups="a"><a sounds="short"><short start_delay="0; 0" delay="0; 0"/></a></sounds>)",
     [](SoundGroupsTest& t) {
       EXPECT_EQ(t.StepsUntilPlaying(1), 1);
       Hear(200);
       ASSERT_EQ(platform::playing_voices(), 0);
       t.Step();  // notices the end
       // The update that notices the end only clears the id. The new start comes one update later,
       // even with a delay of 0.
       EXPECT_EQ(t.Element("a", "short").ambient_id, -1);
       EXPECT_EQ(t.StepsUntilPlaying(1), 1);
       EXPECT_EQ(t.Element("a", "short").ambient_id, 1) << "ids are not given twice";
     }},
    {"a start delay of 10; 12 starts within 9.5 .. 11.49 s",
     R"(groups="a"><a sounds="long"><long start_delay="10; 12"/></a></sounds>)",
     [](SoundGroupsTest& t) {
       // The range is in whole seconds and is drawn as lower bound + whole part - 0.5 +
       // hundredths: from 10 + 0 - 0.5 + 0.00 = 9.5 up to 10 + 1 - 0.5 + 0.99 = 11.49.
       const float countdown = t.Element("a", "long").countdown;
       EXPECT_GE(countdown, 9.5f);
       EXPECT_LE(countdown, 11.49f + 1e-4f);
       const int steps = t.StepsUntilPlaying(1200);
       EXPECT_NEAR(steps * kDt, countdown, 0.02);
     }},
    {"setting the volume a group has does nothing, even with a time",
     R"(groups="a"><a sounds="long"/></sounds>)",
     [](SoundGroupsTest& t) {
       t.Step();
       t.sounds->set_sound_group_volume("a", 1.0f, 2.0f);
       EXPECT_TRUE(t.sounds->fades().empty());
       t.sounds->set_sound_group_volume("none", 0.5f, 2.0f);
       EXPECT_TRUE(t.sounds->fades().empty());
     }},
    {"a time of 0 sets at once, a time fades linearly from the stored volume",
     R"(groups="a"><a sounds="long"/></sounds>)",
     [](SoundGroupsTest& t) {
       t.Step();
       t.sounds->set_sound_group_volume("a", 0.6f, 0.0f);
       EXPECT_EQ(Percent(kFirstHandle), 60);
       // From 0.6 to 0.2 in 1 s: after 50 updates 0.6 - 0.4 * 0.5 = 0.4, which reads as 40. The 51
       // updates that follow pass the end by one, so rounding in the summed time cannot leave the
       // fade open.
       t.sounds->set_sound_group_volume("a", 0.2f, 1.0f);
       t.Step(50);
       EXPECT_NEAR(Percent(kFirstHandle), 40, 1);
       t.Step(51);
       EXPECT_EQ(Percent(kFirstHandle), 20);
       EXPECT_TRUE(t.sounds->fades().empty());
     }},
    {"two changes within the fade time: the later fade is applied last",
     R"(groups="a"><a sounds="long"/></sounds>)",
     [](SoundGroupsTest& t) {
       t.Step();
       t.sounds->set_sound_group_volume("a", 0.0f, 1.0f);
       t.Step(10);
       t.sounds->set_sound_group_volume("a", 0.5f, 2.0f);
       EXPECT_EQ(t.sounds->fades().size(), 2u);
       // The stored volume takes the target at once. The second fade therefore starts from 0.0,
       // the target of the first, and not from the 0.9 reached after 10 updates.
       EXPECT_EQ(t.sounds->fades()[1].from, 0.0f);
       // The first fade alone would give 1 - 0.11 = 0.89 in this update. The second stands later
       // in the list and has the last word with 0.5 * 0.01 / 2 = 0.0025, which reads as 0.
       t.Step();
       // The second fade, from 0 to 0.5, 0.01 s into 2 s.
       EXPECT_EQ(Percent(kFirstHandle), 0);
     }},
    {"disabling stops at once, enabling waits for the new countdown",
     R"(groups="a"><a sounds="long"><long delay="5; 5"/></a></sounds>)",
     [](SoundGroupsTest& t) {
       EXPECT_EQ(t.StepsUntilPlaying(1), 1);
       t.sounds->enable_sound_group("a", false);
       EXPECT_EQ(platform::playing_voices(), 0);
       EXPECT_EQ(t.Element("a", "long").countdown, 5.0f);
       // This second is not counted while the group is off. If it were, the sound would start 400
       // updates after enabling, within the 490 that must stay silent.
       t.Step(100);
       t.sounds->enable_sound_group("a", true);
       EXPECT_EQ(t.StepsUntilPlaying(490), -1);
       EXPECT_NE(t.StepsUntilPlaying(20), -1);
     }},
    {"editing the sounds lets the playing one finish and counts anew",
     R"(groups="a"><a sounds="long"><long delay="3; 3"/></a></sounds>)",
     [](SoundGroupsTest& t) {
       EXPECT_EQ(t.StepsUntilPlaying(1), 1);
       // After the edit "long" has no link to its voice any more, which plays on by itself, but it
       // keeps the 3 s drawn at its start. "short" has no delay of its own and gets 0.
       t.SetLevelValue("root/scenes/room/sounds/a", "sounds", "long;short");
       EXPECT_EQ(platform::playing_voices(), 1) << "the playing sound goes on";
       EXPECT_EQ(t.Element("a", "long").ambient_id, -1);
       EXPECT_EQ(t.Element("a", "long").countdown, 3.0f) << "drawn when it started";
       EXPECT_EQ(t.Element("a", "short").countdown, 0.0f);
     }},
};

class SoundGroupsEdgeTest : public SoundGroupsTest,
                            public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(SoundGroupsEdgeTest, Case) {
  Start(GetParam().level);
  GetParam().run(*this);
}

// The cases are named by index because their descriptions hold spaces and punctuation, which
// GoogleTest does not allow in a parameter's name.
INSTANTIATE_TEST_SUITE_P(SoundGroups, SoundGroupsEdgeTest, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

using Bytes = test_support::RecordBytes;

std::string GoldenRecord() { return scene_object_records::sound_groups_record().bytes; }

using scene_object_records::Read;
using scene_object_records::Written;

TEST(SoundGroupsRecord, IsWrittenAsReadInNameOrder) {
  ov::SoundsSceneObject object;
  ASSERT_TRUE(Read(GoldenRecord(), object));
  ASSERT_EQ(object.groups().size(), 2u);
  const auto& amb = *object.groups().at("amb");
  EXPECT_TRUE(amb.enabled);
  EXPECT_EQ(amb.volume, 0.5f);
  ASSERT_EQ(amb.elements.size(), 2u);
  EXPECT_EQ(amb.elements.at("bird")->countdown, 2.5f);
  EXPECT_EQ(amb.elements.at("wind")->ambient_id, -1);
  EXPECT_FALSE(object.groups().at("zz")->enabled);
  EXPECT_EQ(Written(object), GoldenRecord());
  EXPECT_EQ(Written(ov::SoundsSceneObject()), Bytes{}.i32(0).i32(0).bytes);
}

TEST(SoundGroupsRecord, DamagedRecordsGiveNoGroupsAndOddValuesAreTamed) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string whole = GoldenRecord();
  // Each of these ends right after a count or length that is negative or far larger than what
  // follows. The read has to refuse it instead of reserving room for it.
  std::vector<Case> failing = {
      {"huge group count", Bytes{}.i32(0).i32(0x7FFFFFFF).bytes},
      {"negative group count", Bytes{}.i32(0).i32(-2).bytes},
      {"huge sound count", Bytes{}.i32(0).i32(1).str("a").u8(1).f32(1).i32(0x7FFFFFFF).bytes},
      {"negative sound count", Bytes{}.i32(0).i32(1).str("a").u8(1).f32(1).i32(-1).bytes},
      {"huge name", Bytes{}.i32(0).i32(1).i32(0x7FFFFFFF).bytes},
  };
  // Adds every proper prefix of a good record, from the empty one to one byte short. The trace
  // below prints the length, which tells these cases apart.
  for (size_t cut = 0; cut < whole.size(); ++cut) failing.push_back({"cut", whole.substr(0, cut)});
  for (const Case& c : failing) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bytes.size()));
    ov::SoundsSceneObject object;
    // The object is filled first, so the empty groups after the failed read show that the old
    // content was dropped and not just never there.
    ASSERT_TRUE(Read(GoldenRecord(), object));
    EXPECT_FALSE(Read(c.bytes, object));
    EXPECT_TRUE(object.groups().empty());
  }
  // NaN reads as 0; volumes are clamped to 0..1.
  ov::SoundsSceneObject object;
  // After the leading 0 and the group count, a group is its name, the enabled flag, its volume and
  // its sound count, and a sound is its name and countdown. Group "a" holds the NaNs, "b" a volume
  // of 7 and "c" one of -1.
  ASSERT_TRUE(Read(Bytes{}
                       .i32(0)
                       .i32(3)
                       .str("a")
                       .u8(1)
                       .f32(nan)
                       .i32(1)
                       .str("s")
                       .f32(nan)
                       .str("b")
                       .u8(1)
                       .f32(7.0f)
                       .i32(0)
                       .str("c")
                       .u8(1)
                       .f32(-1.0f)
                       .i32(0)
                       .bytes,
                   object));
  EXPECT_EQ(object.groups().at("a")->volume, 0.0f);
  EXPECT_EQ(object.groups().at("a")->elements.at("s")->countdown, 0.0f);
  EXPECT_EQ(object.groups().at("b")->volume, 1.0f);
  EXPECT_EQ(object.groups().at("c")->volume, 0.0f);
}

TEST(SoundGroupsRandomDelay, EmptyRangesGiveTheLowerBoundAndOthersStepsOfAHundredth) {
  EXPECT_EQ(ov::SoundsSceneObject::random_delay(Range{5, 5}), 5.0f);
  // A reversed range counts as empty. The 0.5 s is subtracted only when there is a width to draw
  // from, so {5, 5} gives exactly 5.0 and {0, 0} does not turn negative.
  EXPECT_EQ(ov::SoundsSceneObject::random_delay(Range{7, 3}), 7.0f);
  EXPECT_EQ(ov::SoundsSceneObject::random_delay(Range{0, 0}), 0.0f);
  // Every pair of draws for 10; 12: a mod 2 and b mod 100 cover the range.
  std::vector<bool> seen(200, false);
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 200; ++b) {
      // The added term turns 1 and 3 into 32765 and 32767, so large draws are covered and the
      // parity stays. For a = 1 and b = 37 the delay is 10 + 1 - 0.5 + 0.37 = 10.87, slot 137 of
      // `seen`.
      Draws draws({a + 32764 * (a % 2), b});
      const float delay = ov::SoundsSceneObject::random_delay(Range{10, 12});
      ASSERT_GE(delay, 9.5f);
      ASSERT_LE(delay, 11.49f + 1e-5f);
      const double hundredths = (delay - 9.5) * 100.0;
      ASSERT_NEAR(hundredths, std::round(hundredths), 1e-3) << delay;
      seen[static_cast<size_t>(std::lround(hundredths))] = true;
    }
  }
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "never drawn: " << i;
  // The width of a full int range does not fit 32 bits.
  Draws draws({32767, 99});
  // The draw 32767 is smaller than the width and stays as it is, and 99 gives 0.99. The expected
  // sum is made in double and narrowed to float once.
  EXPECT_EQ(ov::SoundsSceneObject::random_delay(Range{INT_MIN, INT_MAX}),
            static_cast<float>(static_cast<double>(INT_MIN) + 32767 - 0.5 + 0.99));
}

TEST_F(SoundGroupsTest, DeactivationStopsEverythingAndForgetsTheFades) {
  Start(R"(groups="a"><a sounds="long"/></sounds>)");
  EXPECT_EQ(StepsUntilPlaying(1), 1);
  sounds->set_sound_group_volume("a", 0.2f, 10.0f);
  ASSERT_EQ(sounds->fades().size(), 1u);
  world->scene->remove_object(sounds.get());
  EXPECT_EQ(platform::playing_voices(), 0);
  EXPECT_TRUE(sounds->fades().empty());
  EXPECT_FALSE(sounds->ambient_manager());
  EXPECT_EQ(Element("a", "long").ambient_id, -1);
  EXPECT_EQ(sounds->groups().at("a")->volume, 0.2f);

  // The new player gives id 0 again: no fade of the old one reaches it.
  world->scene->add_object(sounds);
  EXPECT_EQ(StepsUntilPlaying(1), 1);
  EXPECT_EQ(Element("a", "long").ambient_id, 0);
  Step(10);
  // The restarted sound has the second handle, 5001, and begins at the stored 0.2. Had the old
  // fade from 1.0 to 0.2 in 10 s survived, ten updates would read 99.
  EXPECT_EQ(Percent(kFirstHandle + 1), 20);
}

TEST_F(SoundGroupsTest, TheTakenPlayerPlaysOnAndFadesOutAfterTheSceneIsLeft) {
  Start(R"(groups="a;b"><a sounds="long"/><b sounds="long"/></sounds>)");
  EXPECT_EQ(StepsUntilPlaying(1), 1);
  EXPECT_EQ(platform::playing_voices(), 2);
  const std::shared_ptr<ov::AmbientSoundsManager> taken = sounds->take_ambient_manager();
  ASSERT_TRUE(taken);
  EXPECT_FALSE(sounds->take_ambient_manager());
  Step(5);  // does nothing without a player
  world->scene->remove_object(sounds.get());
  EXPECT_EQ(platform::playing_voices(), 2) << "deactivation stops nothing it gave away";
  taken->fade_out_all(0.01);
  // The cap ends the loop for a player that never empties: `updates` then reaches 201 and the
  // check below fails instead of the test hanging.
  int updates = 0;
  while (!taken->empty() && updates++ < 200) taken->update(kDt);
  EXPECT_LE(updates, 102);
  EXPECT_EQ(platform::playing_voices(), 0);
}

TEST_F(SoundGroupsTest, ASavedGameKeepsTheListedGroupsAndDropsTheOthersAtActivation) {
  ov::SoundsSceneObject saved;
  {
    std::stringbuf buffer(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
    // "a" disabled at 0.3 with "long" 4 s away; "gone" no longer listed.
    scene_object_records::Record record;
    record.i32(0).i32(2).str("a").u8(0);
    float volume = 0.3f, countdown = 4.0f;
    record.bytes.append(reinterpret_cast<const char*>(&volume), 4);
    record.i32(1).str("long");
    record.bytes.append(reinterpret_cast<const char*>(&countdown), 4);
    record.str("gone").u8(1);
    record.bytes.append(reinterpret_cast<const char*>(&volume), 4);
    record.i32(0);
    buffer.str(record.bytes);
    halvo::io::IStream in(&buffer);
    sounds = std::make_shared<ov::SoundsSceneObject>();
    sounds->read(in);
    ASSERT_TRUE(in.good());
  }
  ASSERT_EQ(sounds->groups().size(), 2u);
  auto kept = sounds;
  Write(
      "xml/levels/room.xml",
      R"(<root><scenes><room><objects/><sounds groups="a"><a sounds="long"><long delay="1; 1"/></a></sounds></room></scenes></root>)");
  registry->add_manager(kScene, env.root() + "/xml/levels/room.xml");
  MakeWorld();
  LoadResources();
  // Start is not used here because it makes a new object. The restored one has to enter the scene,
  // where it meets the level's list of groups.
  Add(kept);
  ASSERT_EQ(kept->groups().size(), 1u);
  const auto& group = *kept->groups().at("a");
  EXPECT_FALSE(group.enabled);
  EXPECT_EQ(group.volume, 0.3f);
  EXPECT_EQ(group.elements.at("long")->countdown, 4.0f);
  // The remaining time comes from the save, the range for later draws from the level. Counting the
  // level's 1 s instead would start the sound within the 390 updates that must stay silent.
  EXPECT_EQ(group.elements.at("long")->delay, (Range{1, 1}));
  kept->enable_sound_group("a", true);
  EXPECT_EQ(StepsUntilPlaying(390), -1);
  EXPECT_NE(StepsUntilPlaying(20), -1);
  EXPECT_EQ(Percent(kFirstHandle), 30);
}

}  // namespace
