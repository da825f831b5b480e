// The running trigger: started by "start_trigger", it checks the conditions
// of its level description at each update, runs its actions once when they
// hold, then leaves the scene; a waiting trigger is saved by name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/orlen_vale/scene_objects/tasks_items_test_support.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TriggerSceneObject.h"

namespace {

using namespace tasks_items_test;

// Trigger "open" of the room: when the mark "lever" is set it sets "opened"
// at once and "late" half a second later. "bare" has no description at all.
constexpr const char* kTriggers =
    "<triggers><open>"
    "<actions actions='set_mark; set_mark_2'>"
    "<set_mark name='opened'/><set_mark_2 name='late' action_delay='0.5'/></actions>"
    "<conditions conditions='have_marks'><have_marks keys='lever'/></conditions>"
    "</open></triggers>";

class HandledTrigger : public TasksFixture {
 protected:
  void Begin(bool design = false) {
    LoadDebug(design, false);
    WriteScene(std::string("<objects/>") + kTriggers);
    Start();
    keys = Add(std::make_shared<ov::KeyHolderSceneObject>());
  }
  std::vector<std::shared_ptr<ov::TriggerSceneObject>> Triggers() const {
    std::vector<std::shared_ptr<ov::TriggerSceneObject>> out;
    for (size_t i = 0; i < world->scene->object_count(); ++i)
      if (auto trigger =
              std::dynamic_pointer_cast<ov::TriggerSceneObject>(world->scene->object_at(i)))
        out.push_back(trigger);
    return out;
  }
  void StartTrigger(const std::string& name) { Script("start_trigger", {{"name", name}}); }

  std::shared_ptr<ov::KeyHolderSceneObject> keys;
};

// When the trigger fires, counted from its start: the mark "lever" set
// before the start or after some updates; a trigger without a description
// fires at its first update and runs nothing.
TEST_F(HandledTrigger, FiresAtTheFirstUpdateWhoseConditionsHoldNeverDuringTheStart) {
  struct Case {
    const char* name;
    int lever_after;  // updates after the start before "lever" is set; -1: set before
    int fires_at;     // the update after the start that runs the actions
    bool runs;
  };
  for (const Case& c :
       {Case{"open", -1, 1, true}, Case{"open", 3, 4, true}, Case{"bare", 5, 1, false}}) {
    SCOPED_TRACE(std::string(c.name) + " lever after " + std::to_string(c.lever_after));
    Begin();
    if (c.lever_after < 0) keys->set_mark("lever");
    StartTrigger(c.name);
    ASSERT_EQ(Triggers().size(), 1u);
    EXPECT_EQ(Triggers()[0]->trigger_name(), c.name);
    EXPECT_FALSE(keys->has_mark("opened")) << "fired during start_trigger";
    for (int update = 1; update <= 6; ++update) {
      if (update - 1 == c.lever_after) keys->set_mark("lever");
      Step();
      const bool gone = Triggers().empty();
      EXPECT_EQ(gone, update >= c.fires_at) << "update " << update;
      EXPECT_EQ(keys->has_mark("opened"), c.runs && update >= c.fires_at) << "update " << update;
    }
    EXPECT_EQ(Count("custom_action set_mark"), c.runs ? 1u : 0u) << "runs once, not each frame";
    world.reset();
    notes.clear();
  }
}

// Started twice: two triggers of one name wait side by side and both run
// their actions. In design mode the second start shows the box first.
TEST_F(HandledTrigger, StartedTwiceRunsTwiceAndDesignModeWarnsFirst) {
  for (const bool design : {false, true}) {
    SCOPED_TRACE(design ? "design mode" : "play");
    platform::clear_headless_message_boxes();
    Begin(design);
    StartTrigger("open");
    EXPECT_TRUE(platform::headless_message_boxes().empty());
    StartTrigger("open");
    const auto boxes = platform::headless_message_boxes();
    if (design) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Error");
      EXPECT_EQ(boxes[0].text, "Триггер: open уже запущен!");
      EXPECT_EQ(boxes[0].type, platform::win::MB_ICONINFORMATION);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(Triggers().size(), 2u) << "the box does not stop the second start";
    Step(2);
    EXPECT_EQ(Count("custom_action set_mark"), 0u);
    keys->set_mark("lever");
    Step();
    EXPECT_EQ(Count("custom_action set_mark"), 2u);
    EXPECT_TRUE(Triggers().empty());
    world.reset();
    notes.clear();
  }
}

// A waiting trigger is saved by name; read back into another scene it reads
// its description again, keeps waiting and fires when its conditions hold.
TEST_F(HandledTrigger, WaitsAcrossSaveAndLoad) {
  Begin();
  StartTrigger("open");
  Step(3);
  ASSERT_EQ(Triggers().size(), 1u);
  const std::string bytes = Written(*Triggers()[0]);
  // Version 0, then the name's length and bytes: nothing of any base.
  EXPECT_EQ(bytes, std::string("\x00\x00\x00\x00"
                               "\x04\x00\x00\x00"
                               "open",
                               12));
  world.reset();

  Start();
  keys = Add(std::make_shared<ov::KeyHolderSceneObject>());
  auto loaded = std::make_shared<ov::TriggerSceneObject>();
  ASSERT_TRUE(Read(bytes, *loaded));
  EXPECT_EQ(loaded->trigger_name(), "open");
  Add(loaded);
  Step(3);
  EXPECT_EQ(Triggers().size(), 1u);
  EXPECT_FALSE(keys->has_mark("opened"));
  keys->set_mark("lever");
  Step();
  EXPECT_TRUE(keys->has_mark("opened"));
  EXPECT_TRUE(Triggers().empty());
}

// Delayed actions come from the scene's queue after the trigger is gone.
TEST_F(HandledTrigger, DelayedActionsRunAfterTheTriggerIsGone) {
  Begin();
  keys->set_mark("lever");
  StartTrigger("open");
  Step();
  ASSERT_TRUE(Triggers().empty());
  EXPECT_TRUE(keys->has_mark("opened"));
  EXPECT_FALSE(keys->has_mark("late"));
  Step(40);
  EXPECT_FALSE(keys->has_mark("late")) << "0.4 s after firing";
  Step(20);
  EXPECT_TRUE(keys->has_mark("late"));
}

// A designer's edit of a waiting trigger's conditions applies at once.
TEST_F(HandledTrigger, FollowsAnEditOfItsConditionsWhileWaiting) {
  Begin();
  StartTrigger("open");
  Step(2);
  ASSERT_EQ(Triggers().size(), 1u);
  SetLevelValue(ov::scene_triggers_key(kScene) + "/open/conditions", "conditions", "");
  Step();
  EXPECT_TRUE(Triggers().empty());
  EXPECT_TRUE(keys->has_mark("opened"));
}

// Damaged records fail cleanly or read a name; none starts anything by
// itself.
TEST_F(HandledTrigger, DamagedRecordsFailCleanly) {
  struct Case {
    const char* what;
    std::string bytes;
    bool reads;
  };
  const std::vector<Case> cases = {
      {"empty", "", false},
      {"no name", Bytes{}.i32(0).bytes, false},
      {"empty name", Bytes{}.i32(0).i32(0).bytes, true},
      {"huge name length", Bytes{}.i32(0).i32(0x7fffffff).bytes, false},
      {"negative name length", Bytes{}.i32(0).i32(-5).bytes, false},
      {"other version", Bytes{}.i32(7).str("x").bytes, true},
      {"a base part before the name", Bytes{}.i32(0).i32(0).str("open").bytes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ov::TriggerSceneObject trigger;
    EXPECT_EQ(Read(c.bytes, trigger), c.reads);
  }
}

}  // namespace
