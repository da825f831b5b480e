// The shyup puzzle in its scene: the drop rules, the meter, leaving and
// resuming, solving, hints, the scene's clicks and the saved record.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/orlen_vale/hints/hints_test_support.h"
#include "game/orlen_vale/mini_games/mini_games_test_support.h"
#include "game/orlen_vale/scene_objects/record_round_trip.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameSceneObject.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/renderables/DelayLoadSimpleImageRenderable.h"
#include "halvo/orlen_vale/script/SceneActions.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace m = halvo::mobrin;
namespace logic = halvo::mobrin_game::logic;
using Point = halvo::math::Point2<int>;
using Shyup = ov::ShyupMiniGameSceneObject;
using scene_object_records::Read;
using scene_object_records::Written;

// The field lies at (100, 100), 400 x 300, in a control at the screen's
// origin; items are 20 x 20 and start at (110 + 30 i, 110); item i's slot is
// at (300, 100 + 100 i) in control coordinates; the meter at (100, 300).
class ShyupTest : public hints_test::HintsFixture {
 protected:
  // Saved records hold this name, so its length goes into the byte offsets that the record tests
  // compute.
  static constexpr const char* kName = "shy";

  // Writes three item sets whatever the count says, so a test can ask for fewer or more than
  // exist. Slots are given relative to the field: item 2's slot (200, 100) lies at (300, 200) in
  // control coordinates. The count is text so that it can be malformed.
  void WriteGame(const std::string& count = "3") {
    std::string items;
    for (int i = 1; i <= 3; ++i)
      items += "<item_" + std::to_string(i) + " position='" + std::to_string(80 + 30 * i) +
               "; 110' dimensions='20; 20' value='" + std::to_string(6 + i) +
               "'><target position='200; " + std::to_string(100 * (i - 1)) +
               "' dimensions='20; 20'/></item_" + std::to_string(i) + ">";
    WriteScene("<objects/><mini_games><shy position='0; 0' dimensions='800; 600'>"
               "<game items_count='" + count + "' position='100; 100' dimensions='400; 300'>" +
               items +
               "</game><target position='0; 200' dimensions='20; 20'/>"
               "<on_complete actions='hide_interface'/></shy></mini_games>");
  }

  // Has to run before the game starts, or the fades and records of the start itself would be
  // missed.
  void Listen() {
    mini_games_test::RecordFades(world->actions(), fades);
    mini_games_test::RecordCustomActions(world->actions(), records);
    mini_games_test::RecordTexts(world->actions(), ov::game_action_names::hide_mini_game, hides);
  }

  void Begin(const std::string& count = "3") {
    WriteGame(count);
    StartBattery();
    Listen();
    input = ov::find_scene_input_handler(*world->scene);
    // Tests read the handler's block count, so one is added if the scene has none yet.
    if (!input) input = Add(std::make_shared<ov::OrlenValeSceneInputHandler>());
  }

  // start_mini_game as the scene's script runs it.
  void StartByScript() {
    halvo::mobrin_game::NamedProperties start("start_mini_game");
    start.set("type", "shyup");
    start.set("name", kName);
    ov::run_scene_record(*world->scene, start);
    // Cleared first so that a start that makes no game leaves null for the caller's ASSERT_TRUE,
    // not the game of an earlier start.
    shyup.reset();
    for (size_t i = 0; i < world->scene->object_count(); ++i)
      if (auto found = std::dynamic_pointer_cast<Shyup>(world->scene->object_at(i))) shyup = found;
  }
  ov::ShyupMiniGameControl& Control() { return *shyup->control(); }

  // Sends one event straight to the control, which must accept it yet report it unhandled. This
  // holds even for events the game ignores after a press outside the field.
  template <class E>
  void Send(const Point& at) {
    m::Input in;
    in.set_position(at);
    E event(in);
    EXPECT_TRUE(Control().accepts_event(event));
    EXPECT_FALSE(Control().handle_event(event));
  }
  void Press(const Point& at) { Send<m::SelectPressEvent>(at); }
  void Release(const Point& at) { Send<m::SelectReleaseEvent>(at); }
  void Move(const Point& at) {
    m::Input in;
    in.set_position(at);
    m::PositionEvent event(in, {0, 0});
    Control().handle_event(event);
  }
  // Picks the point up and drops it moved by the offset.
  void Drag(const Point& from, const Point& to) {
    // Both points are absolute control coordinates. The release repeats the move's point, so the
    // item rests where its picture was last dragged.
    Press(from);
    Move(to);
    Release(to);
  }
  // Drags item i (from 0) by its corner so that its top-left lands at `to`.
  void Put(size_t i, const Point& to) {
    // The press lands one pixel inside the corner and the target gets the same pixel, so the two
    // cancel out. Item 0 going from (110, 110) to (300, 100) is pressed at (111, 111) and released
    // at (301, 101). A later item covering that corner would be picked up instead.
    const Point at = shyup->item(i).position();
    Drag({at.x + 1, at.y + 1}, {to.x + 1, to.y + 1});
  }
  // The fades run as the game screen runs them, then the scene.
  void RunFades(float seconds) {
    // Steps of 0.01 s, with the half added so that float division cannot lose a step: 1.1 s gives
    // 110 steps, not 109.
    for (int i = 0; i < static_cast<int>(seconds / 0.01f + 0.5f); ++i) {
      // Iterates over a copy because an update may announce a new fade, and the recorder would
      // then grow the vector during the loop.
      for (const auto& fade : std::vector(fades))
        if (!fade->is_removed()) fade->update(0.01f);
      Update();
    }
  }
  // Also works after the game has left the scene, since the fixture's pointer keeps the object
  // alive.
  bool InScene() const { return world->scene->find_object(shyup.get()) != nullptr; }
  size_t Records(const std::string& name) const {
    return static_cast<size_t>(std::count(records.begin(), records.end(), name));
  }
  std::wstring Meter() { return Control().game_field().meter_text().text_spot()->text(); }
  // Drops each item exactly on its own slot. Completion is only noticed by the next Update, so
  // callers can look at the solved state first.
  void Solve() {
    for (size_t i = 0; i < 3; ++i) Put(i, {300, 100 + 100 * static_cast<int>(i)});
  }

  std::shared_ptr<ov::OrlenValeSceneInputHandler> input;
  std::shared_ptr<Shyup> shyup;
  std::vector<std::shared_ptr<ov::AlphaFaderImageRenderable>> fades;
  std::vector<std::string> records;
  std::vector<std::string> hides;
};

TEST_F(ShyupTest, ThreeItemsAreReadFromTheirNumberedSets) {
  Begin();
  StartByScript();
  ASSERT_TRUE(shyup);
  ASSERT_EQ(shyup->item_count(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(shyup->item(i).path(),
              "root/scenes/room/mini_games/shy/game/item_" + std::to_string(i + 1));
    EXPECT_EQ(shyup->item(i).value(), 7u + i);
    EXPECT_EQ(shyup->item(i).position(), Point(110 + 30 * static_cast<int>(i), 110));
  }
}

// The count is changed under a running game, and the object and its control must both follow
// without a restart. Leading space and trailing letters are tolerated (" 3z" gives 3), text
// without a number gives 0, and 64 is accepted although only three item sets are written.
TEST_F(ShyupTest, ItemsCountIsHeldToZeroThroughSixtyFour) {
  Begin();
  StartByScript();
  ASSERT_TRUE(shyup);
  const struct {
    const char* text;
    size_t items;
  } cases[] = {{"-1", 0}, {"0", 0}, {"2", 2}, {"64", 64}, {"65", 64}, {"99999999999", 64},
               {"x", 0}, {" 3z", 3}};
  for (const auto& c : cases) {
    SetLevelValue("root/scenes/room/mini_games/shy/game", "items_count", c.text);
    EXPECT_EQ(shyup->item_count(), c.items) << c.text;
    EXPECT_EQ(Control().items().size(), c.items) << c.text;
  }
}

TEST_F(ShyupTest, DropTable) {
  Begin();
  // Each row plays its earlier drops, then the tested one, on a new game. A drop snaps to a free
  // slot up to and including 30 px but to the meter only below 30 px, and placed becomes true only
  // on the item's own slot. The field spans 100 to 500 by 100 to 400, so a 20 px item dropped at x
  // 480 touches the right edge and goes back, while 479 stays.
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, Point>> before;  // earlier drops: item, top-left
    size_t item;
    Point to;  // where the dropped top-left lands
    Point expected;
    bool placed;
  };
  const Case cases[] = {
      // Slot 1's centre is (210, 10) in the field: 30 px to the right snaps.
      {"30 px from a free slot snaps", {}, 0, {330, 100}, {300, 100}, true},
      {"31 px from a free slot stays", {}, 0, {331, 100}, {331, 100}, false},
      // The meter's centre (10, 210): 30 px off stays, 29 snaps.
      {"30 px from the meter stays", {}, 0, {130, 300}, {130, 300}, false},
      {"29 px from the meter snaps", {}, 0, {129, 300}, {100, 300}, false},
      {"an occupied slot does not snap", {{1, {300, 100}}}, 0, {302, 102}, {302, 102}, false},
      {"the own slot picked up and dropped back", {{0, {300, 100}}}, 0, {300, 100}, {300, 100},
       false},
      {"another item's slot snaps unplaced", {}, 0, {305, 205}, {300, 200}, false},
      {"bottom-right on the right edge returns", {}, 0, {480, 150}, {110, 110}, false},
      {"bottom-right on the bottom edge returns", {}, 0, {150, 380}, {110, 110}, false},
      {"bottom-right just inside stays", {}, 0, {479, 379}, {479, 379}, false},
      {"outside the field returns", {}, 0, {600, 150}, {110, 110}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartByScript();
    ASSERT_TRUE(shyup);
    for (const auto& [item, to] : c.before) Put(item, to);
    Put(c.item, c.to);
    EXPECT_EQ(shyup->item(c.item).position(), c.expected);
    EXPECT_EQ(shyup->item(c.item).placed(), c.placed);
    EXPECT_FALSE(Control().dragged());
    // Taken out so that the next row starts from the original places. A game that was merely left
    // would be resumed with its items where they were dropped.
    world->scene->remove_object(shyup.get());
  }
}

TEST_F(ShyupTest, AnOverlapPicksTheLaterItemAndRaisesItsPicture) {
  Begin();
  StartByScript();
  Put(1, {115, 110});  // item 2 now overlaps item 1 at x 115..129
  // The highest level has to be read before the press, because the press raises the picked picture
  // above it.
  int top = 0;
  for (const auto& data : Control().items()) top = std::max(top, data->picture->deep_level());
  Press({120, 115});
  ASSERT_TRUE(Control().dragged());
  EXPECT_EQ(Control().dragged()->item, &shyup->item(1));
  EXPECT_EQ(Control().dragged()->picture->deep_level(), top + 1);
}

TEST_F(ShyupTest, TheMeterShowsARestingItemAndBlanksWhileItIsDragged) {
  Begin();
  StartByScript();
  Update();
  EXPECT_EQ(Meter(), L"");
  // The top-left of the meter's target: item 2 snaps there and its value, 8, is shown after the
  // next Update.
  Put(1, {100, 300});
  Update();
  EXPECT_EQ(Meter(), L"8");
  Press({101, 301});
  Move({150, 150});
  Update();
  // The text goes blank as soon as the item is lifted, although its stored position is still on
  // the meter until the drop.
  EXPECT_EQ(Meter(), L"");
  // The picture follows the cursor, the stored place does not.
  EXPECT_EQ(Control().items()[1]->picture->position(), Point(149, 149));
  EXPECT_EQ(shyup->item(1).position(), Point(100, 300));
}

TEST_F(ShyupTest, APressOutsideIgnoresEveryLaterEventAndLeavingHidesOnceThenResumes) {
  Begin();
  StartByScript();
  // Lets the 1 s fade-in finish, so that the leave fade is the one running later.
  RunFades(1.1f);
  Put(0, {200, 200});
  // Outside the field but inside the 800 x 600 control. The press only records the request; the
  // leave fade is made by the next Update.
  Press({50, 50});
  EXPECT_TRUE(Control().left_requested());
  // Later presses and releases on items do nothing.
  Press({141, 111});
  Release({251, 251});
  EXPECT_FALSE(Control().dragged());
  EXPECT_EQ(shyup->item(1).position(), Point(140, 110));
  Update();
  ASSERT_TRUE(shyup->leave_fade());
  EXPECT_EQ(shyup->leave_fade()->duration(), 0.5f);
  EXPECT_TRUE(shyup->left());
  RunFades(0.6f);
  EXPECT_EQ(hides, std::vector<std::string>{kName});
  EXPECT_FALSE(InScene());
  EXPECT_EQ(input->block_count(), 0);
  EXPECT_FALSE(battery->has_hint_handler());
  // More time after the hide must not announce it a second time.
  RunFades(0.5f);
  EXPECT_EQ(hides.size(), 1u);

  fades.clear();
  const auto left_object = shyup;
  StartByScript();
  // Resuming brings back the same object, which is why the moved item is still at (200, 200).
  ASSERT_EQ(shyup, left_object);
  EXPECT_EQ(shyup->item(0).position(), Point(200, 200));
  EXPECT_EQ(Control().items()[0]->picture->position(), Point(200, 200));
  ASSERT_TRUE(shyup->fade_in());
  EXPECT_EQ(shyup->fade_in()->duration(), 1.0f);
  // The control stays hidden until the fade-in ends, so the picture being faded is not doubled by
  // the real one.
  EXPECT_FALSE(Control().is_visible());
  EXPECT_FALSE(shyup->left());
  RunFades(1.05f);
  EXPECT_TRUE(Control().is_visible());
  EXPECT_EQ(input->block_count(), 1);
}

// The scene left within the leave fade and entered again: the game hides at
// the first update without fading in first, and resumes later as any left
// game does.
TEST_F(ShyupTest, LeftAndTheSceneLeftWithinTheFadeComesBackHidden) {
  Begin();
  StartByScript();
  RunFades(1.1f);
  Press({50, 50});
  Update();
  ASSERT_TRUE(shyup->leave_fade());
  // Less than the 0.5 s leave fade, so the scene is left before the hide has been announced.
  RunFades(0.2f);
  ASSERT_TRUE(hides.empty());
  world->scene->on_deactivate();
  EXPECT_EQ(input->block_count(), 0);
  // Counted before the scene is entered again, so that any fade made by the activation or the
  // update after it would show.
  const size_t fades_before = fades.size();
  world->scene->on_activate();
  EXPECT_FALSE(shyup->fade_in());
  EXPECT_EQ(shyup->control(), nullptr) << "nothing of the game shows";
  EXPECT_EQ(input->block_count(), 0) << "the scene takes its clicks";
  // The pending leave is completed here: the hide is announced once and the object goes out of the
  // scene, still marked as left so that a later start can resume it.
  Update();
  EXPECT_EQ(hides, std::vector<std::string>{kName});
  EXPECT_FALSE(InScene());
  EXPECT_EQ(fades.size(), fades_before) << "no picture faded in";
  EXPECT_TRUE(shyup->left());

  const auto left_object = shyup;
  StartByScript();
  ASSERT_EQ(shyup, left_object);
  ASSERT_TRUE(shyup->fade_in());
  RunFades(1.05f);
  EXPECT_TRUE(Control().is_visible());
  EXPECT_EQ(input->block_count(), 1);
  EXPECT_EQ(hides.size(), 1u);
}

TEST_F(ShyupTest, SolvingRunsTheActionsOnceFadesTwoSecondsAndLeaves) {
  Begin();
  StartByScript();
  // The fade-in has not been run, yet the drops count: the control takes events from the start.
  Solve();
  EXPECT_TRUE(shyup->all_placed());
  Update();
  EXPECT_EQ(Records("hide_interface"), 1u);
  ASSERT_TRUE(shyup->completion_fade());
  EXPECT_EQ(shyup->completion_fade()->duration(), 2.0f);
  // 1.9 s is just short of the 2 s fade and the next 0.2 s passes its end, which brackets the
  // moment of removal.
  RunFades(1.9f);
  EXPECT_TRUE(InScene());
  RunFades(0.2f);
  EXPECT_FALSE(InScene());
  EXPECT_EQ(Records("hide_interface"), 1u);
  // A solved game goes away without the hide announcement, which belongs to leaving it unsolved.
  EXPECT_TRUE(hides.empty());
  EXPECT_EQ(input->block_count(), 0);
}

TEST_F(ShyupTest, NoItemsNeverCompletesButCanBeLeft) {
  Begin("0");
  StartByScript();
  // With no items, none is unplaced, so a plain "all placed" test would pass. Three seconds of
  // updates show that an empty game is not taken as solved.
  RunFades(3.0f);
  EXPECT_FALSE(shyup->completion_fade());
  EXPECT_EQ(Records("hide_interface"), 0u);
  Press({10, 10});
  RunFades(0.6f);
  EXPECT_EQ(hides.size(), 1u);
}

TEST_F(ShyupTest, AHintCostsNothingAndTheClicksAreGivenBackOnce) {
  Begin();
  StartByScript();
  EXPECT_EQ(input->block_count(), 1);
  battery->set_level(1.0f);
  battery->want_hint(AddTakeable("key", 1));
  // Asking for a hint on another object while the puzzle runs must leave the full battery as it
  // was.
  EXPECT_EQ(battery->level(), 1.0f);
  world->scene->remove_object(shyup.get());
  EXPECT_EQ(input->block_count(), 0);
  // Removal has already given the clicks back. A second deactivation must not bring the count to
  // -1, which would upset other blocks on the handler.
  shyup->on_deactivate();
  EXPECT_EQ(input->block_count(), 0);
}

TEST_F(ShyupTest, SavedRunningShowsAtOnceSavedHiddenFadesIn) {
  Begin();
  StartByScript();
  RunFades(1.1f);
  Put(2, {200, 150});
  const std::string running = Written(*shyup);
  world->scene->remove_object(shyup.get());

  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden" : "running");
    auto loaded = std::make_shared<Shyup>();
    std::string bytes = running;
    if (hidden) {
      // The left byte follows the version, the base part and the activated byte.
      const size_t at = 4 + 4 + 4 + std::string(kName).size() + 1;
      bytes[at] = 1;
    }
    ASSERT_TRUE(Read(bytes, *loaded));
    EXPECT_TRUE(loaded->loaded());
    EXPECT_EQ(loaded->left(), hidden);
    fades.clear();
    shyup = loaded;
    Add(shyup);
    EXPECT_EQ(shyup->item(2).position(), Point(200, 150));
    EXPECT_EQ(Control().items()[2]->picture->position(), Point(200, 150));
    // Only a game saved as left fades in. One saved while running shows its control at once, with
    // the moved item's picture already at its stored place.
    EXPECT_EQ(static_cast<bool>(shyup->fade_in()), hidden);
    EXPECT_EQ(Control().is_visible(), !hidden);
    world->scene->remove_object(shyup.get());
  }
}

TEST_F(ShyupTest, LoadedSolvedOrCompletingLeavesAtOnceWithoutActions) {
  Begin();
  StartByScript();
  Solve();
  Update();
  ASSERT_TRUE(shyup->completion_fade());
  const std::string saved = Written(*shyup);
  // The record ends with the finished byte, which is already set while the completion fade is
  // still running.
  EXPECT_EQ(saved.back(), '\x01');
  world->scene->remove_object(shyup.get());
  // Emptied so that the checks below see only what the loaded game does. Its completion actions
  // ran before the save and must not run again.
  records.clear();
  fades.clear();

  shyup = std::make_shared<Shyup>();
  ASSERT_TRUE(Read(saved, *shyup));
  EXPECT_TRUE(shyup->finished());
  Add(shyup);
  EXPECT_TRUE(fades.empty());
  Update();
  EXPECT_FALSE(InScene());
  EXPECT_EQ(Records("hide_interface"), 0u);
  EXPECT_EQ(input->block_count(), 0);
}

TEST_F(ShyupTest, RecordRoundTripsAndRefusesBadCounts) {
  Begin();
  StartByScript();
  Put(0, {300, 100});
  const std::string saved = Written(*shyup);
  Shyup copy;
  ASSERT_TRUE(Read(saved, copy));
  EXPECT_EQ(copy.config_name(), kName);
  EXPECT_TRUE(copy.activated());
  ASSERT_EQ(copy.item_count(), 3u);
  EXPECT_TRUE(copy.item(0).placed());
  EXPECT_EQ(copy.item(0).position(), Point(300, 100));
  EXPECT_EQ(copy.item(2).path(), shyup->item(2).path());
  // Writing the copy again must give identical bytes, which also covers the fields not compared
  // one by one.
  EXPECT_EQ(Written(copy), saved);

  // The item count follows version, base part and two bytes.
  const size_t count_at = 4 + 4 + 4 + std::string(kName).size() + 2;
  for (int32_t count : {65, -1, 0x7FFFFFFF}) {
    std::string bad = saved;
    // Stores the count low byte first, so 65, one above the limit, becomes 41 00 00 00 in hex. A
    // refused record must leave no items behind.
    for (int b = 0; b < 4; ++b) bad[count_at + b] = static_cast<char>((count >> (8 * b)) & 0xFF);
    Shyup refused;
    EXPECT_FALSE(Read(bad, refused)) << count;
    EXPECT_EQ(refused.item_count(), 0u);
  }
  std::string other_version = saved;
  // The version's low byte comes first, so this turns version 0 into 1.
  other_version[0] = 1;
  Shyup refused;
  EXPECT_FALSE(Read(other_version, refused));
}

// The class's registered type name must equal its factory name, and the creation function must map
// "shyup" to this class. An empty object name yields null.
TEST_F(ShyupTest, TheFactoryAndTheSeamMakeIt) {
  EXPECT_STREQ(halvo::type_name_of(typeid(Shyup)), Shyup::factory_name);
  EXPECT_NE(std::dynamic_pointer_cast<Shyup>(ov::create_mini_game_object("shyup", "s")), nullptr);
  EXPECT_EQ(ov::create_mini_game_object("shyup", ""), nullptr);
}

}  // namespace
