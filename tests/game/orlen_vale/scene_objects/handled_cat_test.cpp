// The cat: its stages come and go with clicks and taken items, forward first,
// then at random (draws chosen here), and end on the last stage once the
// curtain is open or the by-name task list has run empty.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/MersenneTwister.h"
#include "game/orlen_vale/scene_objects/tasks_items_test_support.h"
#include "halvo/orlen_vale/scene_objects/CatSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"

namespace {

using namespace tasks_items_test;

class HandledCat : public TasksFixture {
 protected:
  HandledCat()
      : draws_source_([this] {
          if (draws.empty()) return 0;
          const int draw = draws.front();
          draws.pop_front();
          return draw;
        }) {}

  // The room with a key holder, the by-name task list when asked (holding
  // one item when `filled`), and a cat of stages "s0", "s1", ... with those
  // "cat_stage_delay" values (-1: none in the level).
  void Begin(const std::vector<int>& delays, bool with_list = true, bool filled = true) {
    std::string objects;
    for (size_t i = 0; i < delays.size(); ++i)
      objects += "<s" + std::to_string(i) +
                 (delays[i] >= 0 ? " cat_stage_delay='" + std::to_string(delays[i]) + "'" : "") +
                 "/>";
    WriteScene("<objects>" + objects + "</objects>");
    Start();
    keys = Add(std::make_shared<ov::KeyHolderSceneObject>());
    if (with_list) {
      list = Add(std::make_shared<ov::NecessaryObjectsByNameSceneObject>());
      if (filled) Fill();
    }
    cat = std::make_shared<ov::CatSceneObject>();
    for (size_t i = 0; i < delays.size(); ++i)
      cat->add_stage(scene_test::material("s" + std::to_string(i), 10 + static_cast<int>(i)));
    Add(cat);
  }
  void Fill() {
    item = std::make_shared<ov::ItemByNameSceneObject>("cup", 1);
    item->set_renderable(std::make_shared<scene_test::FakeRenderable>());
    Add(item);
    list->add_task_item(item);
  }
  // Takes the listed item; the list lets it go at its next update.
  void EmptyList() { list->finish_take(item); }

  // The names of the stages in the scene.
  std::string Shown() const {
    std::string out;
    for (const auto& stage : cat->stages())
      if (stage.object && stage.object->scene() != nullptr)
        out += (out.empty() ? "" : " ") + stage.object->name();
    return out;
  }
  void Click(size_t stage) { Announce("click_material_object", cat->stages()[stage].object); }
  void Take() { Announce("take_object", item); }

  std::deque<int> draws;
  std::shared_ptr<ov::KeyHolderSceneObject> keys;
  std::shared_ptr<ov::NecessaryObjectsByNameSceneObject> list;
  std::shared_ptr<ov::ItemByNameSceneObject> item;
  std::shared_ptr<ov::CatSceneObject> cat;

 private:
  Kovra::ScopedSharedRandSource draws_source_;
};

// The first stage is shown at activation only with delay 0; otherwise the
// cat waits for that many taken items, counted only with "cat_enabled".
TEST_F(HandledCat, FirstStageComesAtOnceWithDelayZeroElseAfterItsTakes) {
  struct Case {
    int delay;
    bool enabled;
    int takes;
    const char* shown;
  };
  for (const Case& c : {Case{0, false, 0, "s0"}, Case{-1, true, 0, ""}, Case{-1, true, 1, "s0"},
                        Case{2, true, 1, ""}, Case{2, true, 2, "s0"}, Case{1, false, 3, ""}}) {
    SCOPED_TRACE("delay " + std::to_string(c.delay) + " takes " + std::to_string(c.takes) +
                 (c.enabled ? " enabled" : ""));
    Begin({c.delay, 0, 0});
    if (c.enabled) keys->set_mark("cat_enabled");
    for (int i = 0; i < c.takes; ++i) Take();
    Step();
    EXPECT_EQ(Shown(), c.shown);
    if (*c.shown) {
      EXPECT_EQ(cat->current_stage(), 0);
      EXPECT_TRUE(cat->stage_shown());
      EXPECT_GE(Count("custom_action show_object"), 1u) << "the stage fades in";
      EXPECT_FALSE(keys->has_mark("cat_on_curtain"));
    }
    world.reset();
    notes.clear();
  }
}

// A cat in the scene as it activates: the scene hears the stage's fade only
// once its objects are active, so the stage fades in from the first update.
// So does a stage a saved game holds shown but never faded in.
TEST_F(HandledCat, AStageShownAsTheSceneActivatesFadesInAtTheFirstUpdate) {
  Begin({0, 0});
  world->scene->on_deactivate();
  world->scene->remove_object(cat.get());
  world->scene->remove_object(cat->stages()[0].object.get());
  cat = std::make_shared<ov::CatSceneObject>();
  cat->add_stage(scene_test::material("s0", 10));
  cat->add_stage(scene_test::material("s1", 11));
  Add(cat);
  notes.clear();
  world->scene->on_activate();
  const auto stage = cat->stages()[0].object;
  ASSERT_EQ(Shown(), "s0");
  EXPECT_FALSE(stage->is_visible());
  Step();
  EXPECT_EQ(Count("custom_action show_object"), 1u);
  EXPECT_TRUE(stage->is_visible());

  // Saved while still hidden: shown again at the first update after loading.
  world->scene->on_deactivate();
  stage->hide();
  notes.clear();
  world->scene->on_activate();
  Step();
  EXPECT_EQ(Count("custom_action show_object"), 1u);
  EXPECT_TRUE(stage->is_visible());
  // Shown already: nothing asked again.
  world->scene->on_deactivate();
  world->scene->on_activate();
  Step();
  EXPECT_EQ(Count("custom_action show_object"), 1u);
}

// Two stages: chased, the cat comes back as stage 0 until the curtain is
// open, then as stage 1, the last, which sets "cat_on_curtain" and stays.
TEST_F(HandledCat, TwoStagesComeBackAsZeroUntilTheCurtainOpensThenAsTheLast) {
  Begin({0, 0});
  ASSERT_EQ(Shown(), "s0");
  for (int chase = 0; chase < 3; ++chase) {
    Click(0);
    EXPECT_EQ(Shown(), "s0") << "chase " << chase;
    EXPECT_EQ(cat->current_stage(), 0);
  }
  EXPECT_TRUE(cat->cycling());
  keys->set_mark("curtain_opened");
  Click(0);
  EXPECT_EQ(Shown(), "s1");
  EXPECT_EQ(cat->current_stage(), 1);
  EXPECT_TRUE(keys->has_mark("cat_on_curtain"));
  // The last stage ignores clicks; a click on another object or on a stage
  // not shown changes nothing either.
  Click(1);
  Click(0);
  Step(3);
  EXPECT_EQ(Shown(), "s1");
  EXPECT_EQ(cat->current_stage(), 1);
}

// Four stages without the curtain: 0, 1, 2 in order, then cycling picks
// among 0..2 other than the current one by the drawn number.
TEST_F(HandledCat, ForwardRunEndsBeforeTheLastThenRandomAmongTheOthers) {
  Begin({0, 0, 0, 0});
  draws = {1, 0, 5, 2};
  std::vector<std::string> seen = {Shown()};
  for (int chase = 0; chase < 6; ++chase) {
    Click(static_cast<size_t>(cat->current_stage()));
    seen.push_back(Shown());
  }
  // From 2: others {0, 1}, draw 1 -> 1; from 1: {0, 2}, draw 0 -> 0;
  // from 0: {1, 2}, draw 5 -> 2; from 2: {0, 1}, draw 2 -> 0.
  EXPECT_EQ(seen, (std::vector<std::string>{"s0", "s1", "s2", "s1", "s0", "s2", "s0"}));
  EXPECT_TRUE(draws.empty());
  EXPECT_FALSE(keys->has_mark("cat_on_curtain"));
}

// A chased cat whose next stage waits for takes stays away while the list
// holds items; only taken items with "cat_enabled" bring it back. With no
// items left in the list it comes back at once on a chase.
TEST_F(HandledCat, ChasedCatReturnsOnlyAfterTakesWithCatEnabled) {
  Begin({0, 2, 0});
  Click(0);
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(cat->takes_to_wait(), 2);
  Take();
  Take();
  Take();
  EXPECT_EQ(Shown(), "") << "without cat_enabled no take counts";
  keys->set_mark("cat_enabled");
  Take();
  EXPECT_EQ(Shown(), "");
  Take();
  EXPECT_EQ(Shown(), "s1");
  EXPECT_EQ(cat->current_stage(), 1);
}

// The jump to the last stage when the list has run empty: only for a list
// that was filled once and is empty now, not for one before its first fill
// nor one held out of the scene; a scene that never had one jumps.
TEST_F(HandledCat, JumpsToTheLastStageOnlyWhenTheTaskListHasRunEmpty) {
  enum class List { filled_then_taken, never_filled, taken_out_of_scene, none };
  struct Case {
    const char* what;
    List list;
    bool jumps;
  };
  for (const Case& c : {Case{"filled, then taken", List::filled_then_taken, true},
                        Case{"before its first fill", List::never_filled, false},
                        Case{"held out of the scene", List::taken_out_of_scene, false},
                        Case{"no list in the scene", List::none, true}}) {
    SCOPED_TRACE(c.what);
    Begin({0, 0, 0}, c.list != List::none, c.list != List::never_filled);
    Step(2);
    if (c.list != List::none) {
      EXPECT_EQ(Shown(), "s0") << "a filled list or one not yet filled keeps the cat";
    }
    if (c.list == List::filled_then_taken) EmptyList();
    if (c.list == List::taken_out_of_scene) world->scene->remove_object(list.get());
    Step(3);
    EXPECT_EQ(Shown(), c.jumps ? "s2" : "s0");
    EXPECT_EQ(keys->has_mark("cat_on_curtain"), c.jumps);
    if (c.jumps) {
      Click(2);
      EXPECT_EQ(Shown(), "s2");
    }
    world.reset();
    notes.clear();
  }
}

// A cat saved while its scene's list is held elsewhere (the camera holds it
// until the camera is found) and read back into a scene without the list
// still waits for the list: it has seen it, filled.
TEST_F(HandledCat, ReadBackWhileTheListIsHeldElsewhereItStillWaits) {
  Begin({0, 0, 0});
  Step(2);
  world->scene->remove_object(list.get());
  const std::string bytes = Written(*cat);
  world.reset();
  auto loaded = std::make_shared<ov::CatSceneObject>();
  ASSERT_TRUE(Read(bytes, *loaded));
  WriteScene("<objects/>");
  Start();
  keys = Add(std::make_shared<ov::KeyHolderSceneObject>());
  Add(loaded);
  Step(3);
  EXPECT_EQ(loaded->current_stage(), 0);
  EXPECT_FALSE(keys->has_mark("cat_on_curtain"));
}

// A list filled only after the cat's first updates still counts: once it is
// empty again the cat jumps, even without "curtain_opened".
TEST_F(HandledCat, AListFilledLateStillLeadsTheCatToTheCurtain) {
  Begin({0, 0, 0}, true, false);
  Step(2);
  Fill();
  Step(2);
  EXPECT_EQ(Shown(), "s0");
  EmptyList();
  Step(3);
  EXPECT_EQ(Shown(), "s2");
  EXPECT_TRUE(keys->has_mark("cat_on_curtain"));
}

// A cat of one stage shows it: at once with delay 0, else after a take.
TEST_F(HandledCat, SingleStageCatShowsItsStage) {
  for (const int delay : {0, 1}) {
    SCOPED_TRACE(delay);
    Begin({delay});
    keys->set_mark("cat_enabled");
    if (delay) {
      EXPECT_EQ(Shown(), "");
      Take();
    }
    Step();
    EXPECT_EQ(Shown(), "s0");
    EXPECT_EQ(cat->current_stage(), 0);
    Click(0);
    EXPECT_EQ(Shown(), "s0") << "its only stage is its last";
    world.reset();
    notes.clear();
  }
}

// The record: written as the fields lie; a damaged one never leads to an
// index past the stages, and huge or truncated sets fail cleanly.
TEST_F(HandledCat, RecordsRoundTripAndDamagedOnesStayInRange) {
  Begin({0, 3});
  const std::string bytes = Written(*cat);
  // Version, current 0, next 0, nothing to wait for, shown, not cycling,
  // two stages; last, a task list seen, never filled.
  const Bytes head = Bytes{}.i32(1).i32(0).i32(0).i32(0).u8(1).u8(0).i32(2);
  ASSERT_EQ(bytes.substr(0, head.bytes.size()), head.bytes);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), Bytes{}.u8(1).u8(0).bytes);
  {
    ov::CatSceneObject back;
    ASSERT_TRUE(Read(bytes, back));
    ASSERT_EQ(back.stages().size(), 2u);
    ASSERT_TRUE(back.stages()[1].object);
    EXPECT_EQ(back.stages()[1].object->name(), "s1");
    EXPECT_EQ(back.stages()[1].delay, 3);
    EXPECT_EQ(Written(back), bytes);
  }
  world.reset();

  struct Case {
    const char* what;
    int32_t current;
    int32_t next;
  };
  for (const Case& c : {Case{"current past the end", 7, 1}, Case{"current negative", -9, 0},
                        Case{"next past the end", 0, 2}, Case{"both huge", 0x7fffffff, -2}}) {
    SCOPED_TRACE(c.what);
    std::string damaged = bytes;
    damaged.replace(4, 8, Bytes{}.i32(c.current).i32(c.next).bytes);
    auto loaded = std::make_shared<ov::CatSceneObject>();
    ASSERT_TRUE(Read(damaged, *loaded));
    EXPECT_GE(loaded->current_stage(), -1);
    EXPECT_LT(loaded->current_stage(), 2);
    EXPECT_GE(loaded->next_stage(), -1);
    EXPECT_LT(loaded->next_stage(), 2);
    // Played on: activation, updates, takes and clicks stay inside the stages.
    WriteScene("<objects/>");
    Start();
    keys = Add(std::make_shared<ov::KeyHolderSceneObject>());
    keys->set_mark("cat_enabled");
    Add(loaded);
    Step(2);
    for (int i = 0; i < 3; ++i) {
      Announce("take_object", loaded);
      for (const auto& stage : loaded->stages()) Announce("click_material_object", stage.object);
      Step();
    }
    EXPECT_GE(loaded->current_stage(), -1);
    EXPECT_LT(loaded->current_stage(), 2);
    world.reset();
  }
  for (const auto& [what, damaged] : std::vector<std::pair<const char*, std::string>>{
           {"huge stage count",
            Bytes{}.i32(0).i32(0).i32(1).i32(1).u8(0).u8(0).i32(0x7fffffff).bytes},
           {"negative stage count", Bytes{}.i32(0).i32(0).i32(1).i32(1).u8(0).u8(0).i32(-3).bytes},
           {"truncated", bytes.substr(0, bytes.size() - 2)}}) {
    SCOPED_TRACE(what);
    ov::CatSceneObject loaded;
    EXPECT_FALSE(Read(damaged, loaded));
  }
}

}  // namespace
