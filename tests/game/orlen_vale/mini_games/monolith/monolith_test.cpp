// The monolith of lit plates in a real scene: the script actions it runs for
// the scene (noted as the scene queues and dispatches them), the sounds it
// plays through the scene's sound path (noted by a recording sound manager),
// phases read from the level, clicks, the end, and its saved record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/orlen_vale/mini_games/mini_games_test_support.h"
#include "game/orlen_vale/scene_objects/record_round_trip.h"
#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "game/orlen_vale/scene_objects/task_lists_test_support.h"
#include "game_base/mobrin_game/logic/game_test_classes.h"
#include "halvo/AbstractFactory.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/monolith/MonolithMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/script/SceneActions.h"
#include "support/FuzzCorpus.h"

namespace {

using namespace scene_objects_test;
using game_test::Bytes;
using halvo::mobrin_game::NamedProperties;
using Monolith = ov::MonolithMiniGameSceneObject;
using Notes = std::vector<std::string>;

// Reads whatever text property the key names, not just hide_time: the win test below asks it for
// show_time as well.
std::string HideTime(const NamedProperties& record, const char* key) {
  std::string text;
  record.get_string(key, text);
  return text;
}

// Appends the float as the 32-bit integer with the same bits; memcpy copies them without breaking
// aliasing rules. It returns the same Bytes, so a chain of i32 and str calls can go on after it,
// but as a free function it has to begin the statement.
Bytes& f32(Bytes& bytes, float value) {
  int32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bytes.i32(bits);
}

// A test calls Make, then Start, and then clicks or steps time. Queued shows what waits in the
// scene with its delay, ran shows what was really dispatched, and Sounds shows what was asked of
// the sound manager since it was last cleared.
class MonolithTest : public SceneObjectsFixture {
 protected:
  // The last part, "mono", has to match the name Start gives the monolith, since the phases are
  // found by that name.
  static constexpr const char* kConfig = "root/scenes/room/mini_games/mono";

  // The level with the phases' plate lists; the plates are scene objects.
  void Make(const std::vector<std::string>& phases, const std::string& count = "") {
    WriteLevel("");
    // An explicit count may disagree with the phase sets written below; the limit test passes "25"
    // and "-1" with no sets at all.
    SetLevelValue(kConfig, "phases_count",
                  count.empty() ? std::to_string(phases.size()) : count);
    // The key is spelt "pahse_" because that is what the monolith reads. Correcting it here alone
    // would leave the phases without plates.
    for (size_t p = 0; p < phases.size(); ++p)
      SetLevelValue(kConfig + ("/pahse_" + std::to_string(p)), "plates", phases[p]);
    MakeWorld();
    // One sound manager for the fixture's life: the application owns it, so
    // a second one would leak the first.
    if (!notes) notes = std::make_unique<task_lists_test::SoundNotes>(*app, env.root() + "/cached");
    // "stone" stands in no phase of these tests, so a click on it counts as a wrong plate.
    for (const char* name : {"a", "b", "c", "stone"})
      plates[name] = Add(scene_test::material(name, 1));
    LoadResources();
    world->actions().subscribe(halvo::mobrin_game::ActionName("custom_action"),
                               [this](const logic::BaseAction& action) {
                                 const auto& record = action.parameter<NamedProperties>();
                                 std::string name;
                                 record.get_string("name", name);
                                 ran.push_back(record.name() + " " + name);
                               });
  }
  // Needs Make first, which creates the notes and the world. The sounds are cleared before the
  // object is added, so requests from building the scene don't mix with the game's own.
  std::shared_ptr<Monolith> Start() {
    notes->sounds->clear();
    monolith = Add(std::make_shared<Monolith>("mono"));
    return monolith;
  }
  // Dispatches the click action directly, with no cursor position or hit test. A plate that Make
  // did not add makes at() throw.
  void Click(const std::string& plate) {
    world->actions().dispatch(logic::BaseAction::make_click_material_object(plates.at(plate)));
  }
  // The queued records as "type name delay".
  Notes Queued() const {
    // Looks at the queue without emptying it, so records stay until the scene runs them. Two
    // decimals keep float noise out of the comparisons; a delay of -1.00 is what records queued by
    // a click show in these tests.
    Notes out;
    for (const auto& queued : world->scene->delayed_actions()) {
      std::string name;
      queued.action.get_string("name", name);
      char delay[32];
      std::snprintf(delay, sizeof delay, "%0.2f", queued.delay);
      out.push_back(queued.action.name() + " " + name + " " + delay);
    }
    return out;
  }
  // The scene sound files asked for, as plain names.
  Notes Sounds() const {
    Notes out;
    for (std::string asked : notes->sounds->asked()) {
      // Cuts at the last slash of either kind, so "x/y\a" gives "a"; a name without a slash is
      // kept whole.
      const size_t slash = asked.find_last_of("/\\");
      out.push_back(slash == std::string::npos ? asked : asked.substr(slash + 1));
    }
    return out;
  }
  // Adding 0.5 rounds to the nearest whole step; plain truncation could lose a step when the
  // division lands just under a whole number.
  void StepSeconds(float seconds) { Step(static_cast<int>(seconds / kDt + 0.5f)); }

  std::unique_ptr<task_lists_test::SoundNotes> notes;
  std::map<std::string, std::shared_ptr<ov::MaterialSceneObject>> plates;
  std::shared_ptr<Monolith> monolith;
  // Neither Make nor Start clears this, so a test that wants only later actions clears it itself.
  Notes ran;
};

TEST_F(MonolithTest, DefaultTimingsOfThreePlates) {
  // Spaces around the separators are dropped: the queue below names b_shine. With the default
  // times plate i lights at 0.5 + 2i s and goes dark 1 s later, so n plates take 2n - 0.5 s: 5.5 s
  // for three, 3.5 s for two, 1.5 s for one.
  Make({"a; b ;c"});
  Start();
  EXPECT_EQ(monolith->phase_index(), 0);
  EXPECT_FLOAT_EQ(monolith->show_timer(), 5.5f);
  EXPECT_EQ(Queued(), (Notes{"show_object a_shine 0.50", "hide_object a_shine 1.50",
                             "show_object b_shine 2.50", "hide_object b_shine 3.50",
                             "show_object c_shine 4.50", "hide_object c_shine 5.50"}));
  // The last light takes its hide time: out at 6.0 s.
  EXPECT_EQ(HideTime(world->scene->delayed_actions().back().action, "hide_time"), "0.50");
  ASSERT_EQ(monolith->pending_sounds().size(), 3u);
  EXPECT_FLOAT_EQ(monolith->pending_sounds().back().second, 4.5f);
  // The steps stop at 0.45, 0.55 and 4.55 s: just before the first sound at 0.5, just after it,
  // and after the last at 4.5. The hide of c at 5.5 s is still waiting, so ran holds five of the
  // six records.
  StepSeconds(0.45f);
  EXPECT_TRUE(Sounds().empty());
  StepSeconds(0.1f);
  EXPECT_EQ(Sounds(), Notes{"a"});
  StepSeconds(4.0f);
  EXPECT_EQ(Sounds(), (Notes{"a", "b", "c"}));
  EXPECT_EQ(ran, (Notes{"show_object a_shine", "hide_object a_shine", "show_object b_shine",
                        "hide_object b_shine", "show_object c_shine"}));
}

TEST_F(MonolithTest, PhasesAreReadFromTheMisspeltSets) {
  Make({"a", "b;c"});
  Start();
  ASSERT_EQ(monolith->phases().size(), 2u);
  EXPECT_EQ(monolith->phases()[0]->plates, Notes{"a"});
  EXPECT_EQ(monolith->phases()[1]->plates, (Notes{"b", "c"}));
  // Make wrote only the plates of this phase, so the 0.5 is a default filled in when the phase was
  // read.
  EXPECT_EQ(LevelValue(std::string(kConfig) + "/pahse_1", "wait_next_time"), "0.5");
}

TEST_F(MonolithTest, PhaseCountsAreLimitedToTen) {
  // A negative count ends at ten phases too, not at none. No phase sets are written here, so the
  // phases come from the count alone.
  for (const char* count : {"25", "-1"}) {
    Make({}, count);
    Start();
    EXPECT_EQ(monolith->phases().size(), 10u) << count;
    // Both references are let go before the next round's Make builds another world.
    monolith.reset();
    world.reset();
  }
}

TEST_F(MonolithTest, ClicksDuringTheShowWrongClicksAndTheWin) {
  Make({"a;b", "c"});
  Start();
  Click("a");
  EXPECT_EQ(Queued().back(), "execute on_click_during_monolith_show -1.00");
  EXPECT_EQ(monolith->correct_clicks(), 0) << "a click during the show is not wrong";
  // Showing two plates takes 3.5 s, so 3.6 s is just past the end and clicks count from here.
  StepSeconds(3.6f);
  notes->sounds->clear();
  Click("a");
  EXPECT_EQ(monolith->correct_clicks(), 1);
  EXPECT_EQ(Queued().back(), "show_object a_shine -1.00");
  EXPECT_EQ(HideTime(world->scene->delayed_actions().back().action, "show_time"), "0.25");
  EXPECT_EQ(Sounds(), Notes{"a"});

  Click("stone");
  EXPECT_EQ(Sounds(), (Notes{"a", "miss_plate"}));
  EXPECT_EQ(monolith->correct_clicks(), 0);
  EXPECT_GT(monolith->show_timer(), 0.0f) << "the phase is shown again";
  // The wrong click first darkens the lit plate and then queues the show again: a show and a hide
  // for a and for b, four records. The hide of a_shine is therefore fifth from the end.
  Notes queued = Queued();
  EXPECT_EQ(queued[queued.size() - 5], "hide_object a_shine -1.00") << "lit plates go dark";
  EXPECT_TRUE(monolith->lit_plates().empty());

  // The repeated show has to run out as well, or these clicks would again fall into it.
  StepSeconds(3.6f);
  Click("a");
  Click("b");
  // The phase's last right click starts a 0.75 s pause. The count stays at 2 until it ends, and
  // the early click on c changes nothing although c is the next phase's plate.
  EXPECT_FLOAT_EQ(monolith->phase_pause(), 0.75f);
  Click("c");
  EXPECT_EQ(monolith->correct_clicks(), 2) << "clicks during the pause are ignored";
  StepSeconds(0.8f);
  EXPECT_EQ(monolith->phase_index(), 1);
  EXPECT_EQ(monolith->correct_clicks(), 0);
  // The second phase has one plate and its show lasts 1.5 s. Clearing ran afterwards leaves just
  // the click's light and the win to compare.
  StepSeconds(1.6f);
  ran.clear();
  Click("c");
  StepSeconds(0.8f);
  EXPECT_EQ(ran, (Notes{"show_object c_shine", "hide_object c_shine",
                        "execute monolith_mini_game_complete"}));
  EXPECT_EQ(monolith->scene(), nullptr) << "the game left the scene";
}

TEST_F(MonolithTest, NoPhasesIsWonAtTheFirstUpdate) {
  Make({});
  Start();
  // The first step takes the game out of the scene; a second one is run before checking ran,
  // because the completion record goes through the scene's queue.
  Step();
  EXPECT_EQ(monolith->scene(), nullptr);
  Step();
  EXPECT_EQ(ran, Notes{"execute monolith_mini_game_complete"});
}

TEST_F(MonolithTest, PlateNamesReachSoundsOnlyAsPlainNames) {
  EXPECT_TRUE(Monolith::is_plain_name("plate_1"));
  for (const char* name : {"", ".", "..", "../x", "a/b", "a\\b", "c:x"})
    EXPECT_FALSE(Monolith::is_plain_name(name)) << name;
  // Of the five entries the two with slashes, the empty one and the one with a colon are dropped
  // while reading. The plate a then comes first and sounds at 0.5 s, within the 1 s stepped.
  Make({"../../secret;a;x\\y;;d:e"});
  Start();
  EXPECT_EQ(monolith->phases()[0]->plates, Notes{"a"});
  StepSeconds(1.0f);
  EXPECT_EQ(Sounds(), Notes{"a"});
}

TEST_F(MonolithTest, LoadedMidPhaseKeepsItsStateAndReplaysNothing) {
  Make({"a;b;c"});
  Monolith saved("mono");
  Bytes bytes;
  // The record's order is version, name, phase index, show timer, right clicks, lit count with its
  // names, and phase pause. Here one plate of phase 0 is already clicked and no show is running.
  bytes.i32(0).str("mono").i32(0);
  f32(bytes, 0.0f).i32(1).i32(1).str("a_shine");
  f32(bytes, 0.0f);
  ASSERT_TRUE(scene_object_records::Read(bytes.data, saved));
  EXPECT_EQ(scene_object_records::Written(saved), bytes.data);
  auto loaded = std::make_shared<Monolith>();
  ASSERT_TRUE(scene_object_records::Read(bytes.data, *loaded));
  monolith = Add(loaded);
  EXPECT_TRUE(Queued().empty()) << "nothing replays";
  EXPECT_EQ(monolith->correct_clicks(), 1);
  EXPECT_EQ(monolith->lit_plates(), Notes{"a_shine"});
  // The saved count is 1, so b is the plate due next in "a;b;c".
  Click("b");
  EXPECT_EQ(monolith->correct_clicks(), 2);
  // Here c is due, so a is wrong. No time has passed since loading: entry 0 is still the light of
  // the click on b, and the darkening of a_shine follows it.
  Click("a");
  EXPECT_EQ(Queued()[1], "hide_object a_shine -1.00") << "a wrong click replays";
}

TEST_F(MonolithTest, RecordGoldenBytesMarkedFormAndRefusals) {
  Bytes golden;
  golden.i32(0).str("mono").i32(3);
  f32(golden, 1.5f).i32(2).i32(2).str("a_shine").str("b_shine");
  f32(golden, 0.25f);
  Monolith object;
  ASSERT_TRUE(scene_object_records::Read(golden.data, object));
  EXPECT_EQ(object.config_name(), "mono");
  EXPECT_EQ(object.phase_index(), 3);
  EXPECT_FLOAT_EQ(object.show_timer(), 1.5f);
  EXPECT_EQ(object.correct_clicks(), 2);
  EXPECT_FLOAT_EQ(object.phase_pause(), 0.25f);
  EXPECT_EQ(scene_object_records::Written(object), golden.data);

  // The same record with a -2 in front of the lit count. It reads to the same state, and writing
  // gives the plain form back, so the marker does not survive a round trip.
  Bytes marked;
  marked.i32(0).str("mono").i32(3);
  f32(marked, 1.5f).i32(2).i32(-2).i32(2).str("a_shine").str("b_shine");
  f32(marked, 0.25f);
  Monolith from_marked;
  ASSERT_TRUE(scene_object_records::Read(marked.data, from_marked));
  EXPECT_EQ(scene_object_records::Written(from_marked), golden.data);

  struct Case {
    const char* what;
    int32_t version, phase, clicks, lit;
  };
  // Each case spoils one field and keeps the others valid, so the refusal can be traced to it. The
  // phases 11 and -2 lie one step outside the accepted range of -1 to 10.
  for (const Case& c : {Case{"phase 11", 0, 11, 0, 0}, Case{"phase -2", 0, -2, 0, 0},
                        Case{"version 1", 1, 0, 0, 0}, Case{"clicks -1", 0, 0, -1, 0},
                        Case{"lit count", 0, 0, 0, Monolith::max_lit_plates + 1}}) {
    Bytes bad;
    // The name differs from the golden one, so even a partly applied record would show in the
    // bytes compared below.
    bad.i32(c.version).str("other").i32(c.phase);
    f32(bad, 0.0f).i32(c.clicks).i32(c.lit);
    // As many names as the count says are written, so the oversized list is refused for its count
    // and not for missing data.
    for (int32_t i = 0; i < c.lit; ++i) bad.str("x");
    f32(bad, 0.0f);
    Monolith kept;
    ASSERT_TRUE(scene_object_records::Read(golden.data, kept));
    EXPECT_FALSE(scene_object_records::Read(bad.data, kept)) << c.what;
    EXPECT_EQ(scene_object_records::Written(kept), golden.data) << c.what << ": nothing applied";
  }
  // A pause that is negative or not a number would ignore every click for good.
  for (float pause : {-3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    // Unlike the cases above, this record is accepted and its pause becomes 0.
    Bytes stuck;
    stuck.i32(0).str("m").i32(0);
    f32(stuck, 0.0f).i32(0).i32(0);
    f32(stuck, pause);
    Monolith read;
    ASSERT_TRUE(scene_object_records::Read(stuck.data, read));
    EXPECT_EQ(read.phase_pause(), 0.0f) << pause;
  }
  // Edge values -1 and 10 are read.
  for (int32_t phase : {-1, 10}) {
    Bytes edge;
    edge.i32(0).str("m").i32(phase);
    f32(edge, 0.0f).i32(0).i32(0);
    f32(edge, 0.0f);
    Monolith read;
    EXPECT_TRUE(scene_object_records::Read(edge.data, read)) << phase;
  }
}

TEST_F(MonolithTest, TheFactoryAndStartMiniGameMakeIt) {
  EXPECT_STREQ(halvo::type_name_of(typeid(Monolith)), Monolith::factory_name);
  EXPECT_NE(std::dynamic_pointer_cast<Monolith>(ov::create_mini_game_object("monolith_plate", "m")),
            nullptr);
  // An empty name yields no object, even for a known type.
  EXPECT_EQ(ov::create_mini_game_object("monolith_plate", ""), nullptr);

  Make({"a"});
  NamedProperties start("start_mini_game");
  start.set("type", "monolith_plate");
  start.set("name", "mono");
  // The object is made inside the scene and not handed back, so the test looks for it among the
  // scene's objects. Its one phase shows that the level was read on this path too.
  ov::run_scene_record(*world->scene, start);
  std::shared_ptr<Monolith> found;
  for (size_t i = 0; i < world->scene->object_count(); ++i)
    if (auto m = std::dynamic_pointer_cast<Monolith>(world->scene->object_at(i))) found = m;
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->config_name(), "mono");
  EXPECT_EQ(found->phases().size(), 1u);
}

// Seeds of fuzz_monolith: a length byte pair and a record, then op records
// (see the target's header) using every op and the marked list form.
std::string Seed(const Bytes& record, const std::string& ops) {
  return mini_games_test::RecordSeed(record.data, ops);
}
// One byte holds the length, so texts given to it must stay under 256 bytes.
constexpr auto Text = mini_games_test::LengthText;

TEST(MonolithFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  Bytes fresh;
  fresh.i32(0).str("mono").i32(-1);
  f32(fresh, 0.0f).i32(0).i32(0);
  f32(fresh, 0.0f);
  // Phase 0 with one right click, its lit list in the marked form that starts with -2.
  Bytes mid;
  mid.i32(0).str("mono").i32(0);
  f32(mid, 0.0f).i32(1).i32(-2).i32(1).str("a_shine");
  f32(mid, 0.0f);
  Bytes pausing;
  pausing.i32(0).str("mono").i32(1);
  f32(pausing, 0.0f).i32(1).i32(1).str("c_shine");
  f32(pausing, 0.5f);
  // The phase index 11 is one above the highest accepted, so this seed takes the refusal path.
  Bytes refused;
  refused.i32(0).str("mono").i32(11);
  f32(refused, 0.0f).i32(0).i32(0);
  f32(refused, 0.0f);
  const std::string play = std::string("\x00\x20\x01\x00") + std::string("\x00\xff", 2) +
                           std::string("\x01\x00\x01\x01\x00\x40\x01\x02", 8);
  const std::string edits = std::string("\x02") + Text("25") + std::string("\x03\x01") +
                            Text("a; ../x ;c;;b") + std::string("\x04\x00\x10\x02") +
                            Text("-1") + std::string("\x01\x04\x00\xff", 4);
  // The corpus files are held against the seeds built here, so a change to the record layout or to
  // a seed means writing those files again.
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(
      HALVO_FUZZ_MONOLITH_CORPUS,
      {{"fresh_game_played", Seed(fresh, play)},
       {"marked_mid_phase", Seed(mid, std::string("\x01\x01\x01\x00", 4) + play)},
       {"pausing_then_edits", Seed(pausing, edits + play)},
       {"refused_phase_index", Seed(refused, edits)}},
      4096);
}

}  // namespace
