// The object carried in the hand: its level rules (may it be taken, what a
// refused click does, what putting it down on which object runs, whether
// it goes back), the scene's input handler carrying it, its record across
// saving and loading, and the designers' depth warning.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ObjectInHandSceneObject.h"
#include "scene_object_records_seeds.h"
#include "tasks_items_test_support.h"

namespace {

using namespace tasks_items_test;
using scene_objects_test::FakeRenderable;
using Marks = std::set<std::string>;

// Every state of the carried stone is a 40 x 20 box.
class Stone : public ov::ObjectInHandSceneObject {
 public:
  using ObjectInHandSceneObject::ObjectInHandSceneObject;

 protected:
  // The box comes from the fake whatever the resources hold, so the stone needs no picture files.
  // Its size fixes the numbers in the tests: half of 40 x 20 is (20, 10), the offset between the
  // cursor and the corner of a carried picture.
  std::shared_ptr<ov::SceneObjectRenderableInterface> make_renderable(
      const std::shared_ptr<ov::SceneResourcesObject>&) override {
    return std::make_shared<FakeRenderable>(halvo::math::Dimensions2<int>{40, 20});
  }
};

// The level of the stone at (10, 10): taken while the mark "free" is set
// (when `conditional`), a refused click resets the mark "refused" (only
// while "never" is set, when `refusal_conditional`), put down on "lock" it
// sets "on_lock", anywhere it sets "any". "well" is listed without actions,
// "gate" is not listed.
std::string StoneLevel(bool place_back, bool conditional, bool refusal_conditional) {
  // An empty `conditions` attribute leaves the have_marks child in the text but out of use, so a
  // test can switch the check on later by editing that one attribute. "any_click" has an element
  // of its own but is not in the `objects` list: it runs beside the listed target, not as one of
  // them.
  return std::string(
             "<objects><stone object_type='object_in_hand' position='10; 10' "
             "dimensions='40; 20' place_back='") +
         (place_back ? "true" : "false") + "'><can_take conditions='" +
         (conditional ? "have_marks" : "") +
         "'><have_marks keys='free'/></can_take>"
         "<use_on_objects objects='lock; well'>"
         "<lock actions='set_mark'><set_mark name='on_lock'/></lock>"
         "<any_click actions='set_mark'><set_mark name='any'/></any_click></use_on_objects>"
         "<cant_take_actions actions='reset_mark'><reset_mark name='refused'>" +
         (refusal_conditional
              ? "<conditions conditions='have_marks'><have_marks keys='never'/></conditions>"
              : "") +
         "</reset_mark></cant_take_actions></stone></objects>";
}

// Runs the stone through the scene's real input handler. Populate builds a world, Run plays a
// script of cursor steps on it, and the tests then read the marks in `keys`, the calls in `notes`
// and the stone itself. A test that populates more than once drops the old world first.
class InHandTest : public TasksFixture {
 protected:
  // The scene with the key holder, the stone from the level and the 10 x 10
  // boxes "lock" (100, 100), "well" (200, 100) and "gate" (300, 100).
  // A given stone stands for one read from a saved game.
  void Populate(const std::string& level, std::shared_ptr<Stone> given = nullptr) {
    // The level is written before Start, so it is in place when the world comes up. The objects
    // are added after that.
    WriteScene(level);
    Start();
    keys = Add(std::make_shared<ov::KeyHolderSceneObject>());
    // With 10 x 10 boxes the scripts aim at the middles: (105, 105) is on the lock, (205, 105) on
    // the well and (305, 105) on the gate. Their depth of 3 lies above the default stone's 2,
    // which lets another test draw the stone above them with 5.
    for (const auto& [name, x] : {std::pair{"lock", 100}, {"well", 200}, {"gate", 300}}) {
      auto box = std::make_shared<ov::MaterialSceneObject>(name, 3);
      box->set_renderable(std::make_shared<FakeRenderable>());
      box->set_position({x, 100});
      box->set_dimensions({10, 10});
      Add(box);
    }
    stone = Add(given ? given : std::make_shared<Stone>("stone", 2));
    // The stone is given the state it already has, so one read from a record keeps the state that
    // reading left it in.
    stone->set_state(stone->state());
    handler = ov::find_scene_input_handler(*world->scene);
    // A fatal assertion returns from the function it stands in, so Populate has to stay void.
    ASSERT_NE(handler, nullptr);
    // Sounds land in the same `notes` list that Count searches, with the prefix "sound ", so a
    // miss is counted as "sound miss_click" beside the custom actions.
    handler->set_sound_player(
        [this](const std::string& name) { notes.push_back("sound " + name); });
  }

  // "m x y" cursor move, "p" press, "r" release, "u" one scene update.
  void Run(const std::string& script) {
    // Steps are split at white space, and "m" takes the next two words as numbers. "m 20 15 p r"
    // moves to (20, 15), inside the stone's box from (10, 10) to (50, 30), then presses and
    // releases there. A word that is none of the four steps is passed over.
    std::istringstream steps(script);
    std::string step;
    while (steps >> step) {
      if (step == "m") {
        int x = 0, y = 0;
        steps >> x >> y;
        handler->set_cursor_position({x, y});
      } else if (step == "p") {
        handler->select_press();
      } else if (step == "r") {
        handler->select_release();
      } else if (step == "u") {
        Step();
      }
    }
  }

  // Looks only for the three marks the cases compare. A mark outside this list, such as "on_gate",
  // has to be asked for through `keys` directly.
  Marks SetMarks() const {
    Marks set;
    for (const char* mark : {"on_lock", "any", "free"})
      if (keys->has_mark(mark)) set.insert(mark);
    return set;
  }

  std::shared_ptr<ov::KeyHolderSceneObject> keys;
  std::shared_ptr<Stone> stone;
  std::shared_ptr<ov::OrlenValeSceneInputHandler> handler;
};

// Each case plays one script on a fresh world and compares the end state only. A press and release
// on the same spot leaves the stone in the hand until the next press, while a release after a drag
// puts it down at once.
TEST_F(InHandTest, TheHandlerCarriesByTheLevelRules) {
  struct Case {
    const char* label;
    bool place_back, conditional, refusal_conditional, free;
    const char* script;
    bool carried;
    Marks marks;
    // Refusals are runs of reset_mark, misses are miss_click sounds. In the cases a click on a
    // stone that can't be taken gives one or the other, not both: two clicks make 2 and 0 when the
    // refusal runs, 0 and 2 when its own condition fails.
    size_t refusals, misses;
    // The corner of the picture, not the cursor. With the cursor at (150, 150) it is (150 - 20,
    // 150 - 10) = (130, 140), and a stone left at (600, 600) has it at (580, 590).
    halvo::math::Point2<int> picture;
    bool moved;
  };
  const Case cases[] = {
      {"no conditions: a click picks up, the next press puts down on the lock",
       true,
       false,
       false,
       false,
       "m 20 15 p r m 105 105 u p r",
       false,
       {"on_lock", "any"},
       0,
       0,
       {10, 10},
       false},
      {"picked up, it stays carried and centred on the cursor",
       true,
       false,
       false,
       false,
       "m 20 15 p r m 150 150 u",
       true,
       {},
       0,
       0,
       {130, 140},
       false},
      {"drag and release over the lock puts down there at once",
       true,
       false,
       false,
       false,
       "m 20 15 p m 105 105 r",
       false,
       {"on_lock", "any"},
       0,
       0,
       {10, 10},
       false},
      {"listed without actions: only any_click",
       true,
       false,
       false,
       false,
       "m 20 15 p r m 205 105 p",
       false,
       {"any"},
       0,
       0,
       {10, 10},
       false},
      {"not listed: only any_click",
       true,
       false,
       false,
       false,
       "m 20 15 p r m 305 105 p",
       false,
       {"any"},
       0,
       0,
       {10, 10},
       false},
      {"put down on nothing: only any_click",
       true,
       false,
       false,
       false,
       "m 20 15 p r m 600 600 p",
       false,
       {"any"},
       0,
       0,
       {10, 10},
       false},
      {"not put back: it stays where it was put down",
       false,
       false,
       false,
       false,
       "m 20 15 p r m 600 600 p",
       false,
       {"any"},
       0,
       0,
       {580, 590},
       true},
      {"conditions hold",
       true,
       true,
       false,
       true,
       "m 20 15 p r m 105 105 p",
       false,
       {"on_lock", "any", "free"},
       0,
       0,
       {10, 10},
       false},
      {"conditions fail: the refusal runs on each click and is no miss",
       true,
       true,
       false,
       false,
       "m 20 15 p r m 22 16 p r",
       false,
       {},
       2,
       0,
       {10, 10},
       false},
      {"conditions fail and no refusal holds: each click is a miss",
       true,
       true,
       true,
       false,
       "m 20 15 p r p r",
       false,
       {},
       0,
       2,
       {10, 10},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Populate(StoneLevel(c.place_back, c.conditional, c.refusal_conditional));
    // The mark needs the key holder, so it is set after Populate, and before Run because the
    // presses in the script ask for it.
    if (c.free) Script("set_mark", {{"name", "free"}});
    Run(c.script);
    EXPECT_EQ(handler->carried_object() != nullptr, c.carried);
    EXPECT_EQ(stone->state(), c.carried ? "in_hand" : "normal");
    EXPECT_EQ(SetMarks(), c.marks);
    EXPECT_EQ(Count("custom_action reset_mark"), c.refusals);
    EXPECT_EQ(Count("sound miss_click"), c.misses);
    EXPECT_EQ(stone->renderable()->position(), c.picture);
    // While carried the picture takes the largest possible depth and so is drawn above the rest.
    // Putting it down must bring back the 2 it was constructed with.
    EXPECT_EQ(stone->renderable()->deep_level(),
              c.carried ? std::numeric_limits<int32_t>::max() : 2);
    EXPECT_EQ(stone->is_moved(), c.moved);
    // Carrying moves the picture alone: at (130, 140) in the hand, the object's own position is
    // still (10, 10). The position follows the picture only when the stone is put down without
    // going back.
    EXPECT_EQ(stone->position(), c.moved ? c.picture : halvo::math::Point2<int>(10, 10));
    // The world goes before the next Populate makes another, and the notes are emptied so that the
    // counts belong to one case.
    world.reset();
    notes.clear();
  }
}

// Drawn above the lock, the carried stone's picture lies under the cursor
// too: it is put down on the lock, not on itself.
TEST_F(InHandTest, AStoneDrawnAboveItsTargetIsPutDownOnTheTarget) {
  // Both ways of putting down are tried, the second press and the release after a drag, as each
  // has to look past the carried stone. At (105, 105) its picture starts at (85, 95) and covers
  // the whole lock.
  for (const char* script : {"m 20 15 p r m 105 105 p", "m 20 15 p m 105 105 r"}) {
    SCOPED_TRACE(script);
    Populate(StoneLevel(true, false, false), std::make_shared<Stone>("stone", 5));
    Run(script);
    EXPECT_EQ(handler->carried_object(), nullptr);
    EXPECT_EQ(SetMarks(), (Marks{"on_lock", "any"}));
    EXPECT_EQ(stone->renderable()->deep_level(), 5);
    world.reset();
    notes.clear();
  }
}

// Changes level values under a stone that is already in the scene and checks that its answers
// follow at once, with no step between. The edits build on each other, so their order matters.
TEST_F(InHandTest, LevelKeysAreLiveAndLeaveWithDeactivation) {
  Populate(StoneLevel(true, false, false));
  const std::string key = ObjectKey("stone");
  ASSERT_TRUE(stone->place_back());
  ASSERT_TRUE(stone->can_take());

  SetLevelValue(key, "place_back", "0");
  // The have_marks element with the key "free" has been in the level from the start. Naming it in
  // `conditions` puts it to work, and the answer then turns with the mark.
  SetLevelValue(key + "/can_take", "conditions", "have_marks");
  EXPECT_FALSE(stone->place_back());
  EXPECT_FALSE(stone->can_take());
  Script("set_mark", {{"name", "free"}});
  EXPECT_TRUE(stone->can_take());

  // A new target gets its own list; an edited list runs the new actions.
  SetLevelValue(key + "/use_on_objects", "objects", "gate");
  // The mark's name is written before `actions` lists set_mark, so the action has its name by the
  // time it is switched on.
  SetLevelValue(key + "/use_on_objects/gate/set_mark", "name", "on_gate");
  SetLevelValue(key + "/use_on_objects/gate", "actions", "set_mark");
  SetLevelValue(key + "/use_on_objects/any_click", "actions", "");
  stone->use_on("gate");
  stone->use_on("any_click");
  stone->use_on("lock");
  EXPECT_TRUE(keys->has_mark("on_gate"));
  EXPECT_FALSE(keys->has_mark("any"));
  EXPECT_FALSE(keys->has_mark("on_lock")) << "the lock left the list";
  // The two entries are "gate" and "any_click"; "lock" and "well" went when the list was replaced.
  // The entry for any_click stays even though its actions are now empty.
  EXPECT_EQ(stone->use_on_objects().size(), 2u);

  // The result tells whether a refusal ran. With the actions emptied there is nothing to run and
  // it turns false, the answer that goes with a miss in the handler.
  EXPECT_TRUE(stone->cant_take());
  SetLevelValue(key + "/cant_take_actions", "actions", "");
  EXPECT_FALSE(stone->cant_take());

  // The test's own pointer keeps the stone alive after the scene lets it go. The value "1" written
  // next would turn place_back true if the stone still listened to the level; it keeps the false
  // from the earlier "0".
  world->scene->remove_object(stone.get());
  EXPECT_TRUE(stone->use_on_objects().empty());
  SetLevelValue(key, "place_back", "1");
  EXPECT_FALSE(stone->place_back()) << "no updater outlives the activation";
}

// Covers two things a record must get right: the place where the stone was left wins over the
// level's (10, 10), and a stone saved in the hand is not in the hand after loading, since no
// handler is carrying it.
TEST_F(InHandTest, APlaceThatIsNotGivenBackSurvivesSavingAndACarriedRecordComesBackNormal) {
  Populate(StoneLevel(false, false, false));
  Run("m 20 15 p r m 600 600 p");
  ASSERT_EQ(stone->position(), (halvo::math::Point2<int>{580, 590}));

  // Saved while carried: the record holds "in_hand".
  Run("m 590 595 p r");
  ASSERT_EQ(stone->state(), "in_hand");
  const std::string record = Written(*stone);
  EXPECT_NE(record.find("in_hand"), std::string::npos);

  auto loaded = std::make_shared<Stone>();
  ASSERT_TRUE(Read(record, *loaded));
  EXPECT_EQ(loaded->state(), "normal");
  // The first world is dropped before the loaded stone enters a second one. The level is the same,
  // so its position of (10, 10) competes with the saved (580, 590).
  world.reset();
  Populate(StoneLevel(false, false, false), loaded);
  EXPECT_EQ(loaded->position(), (halvo::math::Point2<int>{580, 590}));
  EXPECT_EQ(loaded->renderable()->position(), (halvo::math::Point2<int>{580, 590}));
  EXPECT_FALSE(loaded->place_back());
  EXPECT_EQ(loaded->state(), "normal");
  // Picked up at its new place, not at the level's.
  Run("m 15 15 p r");
  EXPECT_EQ(handler->carried_object(), nullptr);
  Run("m 590 595 p r");
  EXPECT_EQ(handler->carried_object(), loaded);
}

TEST_F(InHandTest, RecordIsVersionZeroOverTheMaterialAndDamagedOnesFailCleanly) {
  namespace records = scene_object_records;
  // The object's own part is a single zero in front of the material record. Writing the object
  // back must give the same bytes, so a change to the layout shows up here.
  const std::string golden = Bytes{}.i32(0).add(records::material_v1(true)).bytes;
  ov::ObjectInHandSceneObject object;
  ASSERT_TRUE(Read(golden, object));
  EXPECT_EQ(object.name(), "door");
  EXPECT_EQ(object.state(), "open");
  EXPECT_EQ(object.cursor(), "hand");
  EXPECT_EQ(Written(object), golden);

  struct Bad {
    const char* label;
    std::string bytes;
  };
  // Each of these still opens with the right leading zero, so the refusal has to come from the
  // material part behind it. The counts and the length promise data that does not follow, and
  // reading must report failure.
  const Bad bad[] = {
      {"truncated", golden.substr(0, golden.size() / 2)},
      {"no material record", Bytes{}.i32(0).bytes},
      {"huge particle count",
       Bytes{}.i32(0).i32(1).i32(3).i32(0).str("door").u8(1).i32(0x7FFFFFFF).bytes},
      {"negative particle count",
       Bytes{}.i32(0).i32(1).i32(3).i32(0).str("door").u8(1).i32(-5).bytes},
      {"huge name length", Bytes{}.i32(0).i32(1).i32(3).i32(0).i32(0x7FFFFFF0).bytes},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.label);
    ov::ObjectInHandSceneObject damaged;
    EXPECT_FALSE(Read(b.bytes, damaged));
  }
}

TEST_F(InHandTest, DesignModeWarnsOnceOfAHigherObjectThatIsNotCarriedAlong) {
  // The text says that roof is higher than the moved object stone, and that one object could by
  // accident be moved under another for good. It is compared whole, spaces and line break
  // included, so the object expected to be named must be called "roof".
  const std::string warning =
      "Объект: roof выше чем перемещаемый объект( stone ).\nесть возможность случайно "
      "безвозвратно переместить один объект под другой.";
  struct Other {
    const char* name;
    int32_t depth;
    bool carriable, place_back;
  };
  struct Case {
    const char* label;
    bool design, place_back;
    std::vector<Other> others;
    std::string expected;  // empty: no box
  };
  // The stone's depth is 2, so an object counts from depth 2 upwards: "floor" at 1 does not,
  // "roof" at 2 does. A carriable object left where it is put down is exempt, and a stone that
  // goes back needs no warning at all.
  const Case cases[] = {
      {"a higher picture",
       true,
       false,
       {{"floor", 1, false, false}, {"roof", 5, false, false}},
       warning},
      {"an equal depth counts", true, false, {{"roof", 2, false, false}}, warning},
      {"only the first is named",
       true,
       false,
       {{"roof", 3, false, false}, {"sky", 9, false, false}},
       warning},
      {"a higher carriable put back counts", true, false, {{"roof", 4, true, true}}, warning},
      {"a higher carriable left in place does not", true, false, {{"roof", 4, true, false}}, ""},
      {"only lower objects", true, false, {{"floor", 1, false, false}}, ""},
      {"the stone goes back", true, true, {{"roof", 5, false, false}}, ""},
      {"not in design mode", false, false, {{"roof", 5, false, false}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Design mode is set before the world starts, and the box list is cleared so that it holds
    // this case's boxes alone.
    LoadDebug(c.design, false);
    platform::clear_headless_message_boxes();
    std::string level = StoneLevel(c.place_back, false, false);
    std::string entries;
    for (const Other& other : c.others)
      if (other.carriable)
        entries += std::string("<") + other.name + " object_type='object_in_hand' place_back='" +
                   (other.place_back ? "true" : "false") + "'/>";
    // The search finds the end of the list, because "</use_on_objects>" does not contain the text
    // "</objects>". Only carriable objects need an entry, as their place_back is read from the
    // level.
    level.insert(level.find("</objects>"), entries);
    WriteScene(level);
    Start();
    for (const Other& other : c.others) {
      std::shared_ptr<ov::MaterialSceneObject> object;
      if (other.carriable)
        object = std::make_shared<ov::ObjectInHandSceneObject>(other.name, other.depth);
      else
        object = std::make_shared<ov::MaterialSceneObject>(other.name, other.depth);
      Add(object);
    }
    Add(std::make_shared<Stone>("stone", 2));
    // The boxes are compared as a whole list after the stepping, so a warning shown a second time
    // would fail the case.
    Step(3);
    std::vector<std::string> shown;
    for (const auto& box : platform::headless_message_boxes()) {
      // Other message boxes may appear as well; the Russian word for "being moved" picks out this
      // warning.
      if (box.text.find("перемещаемый") == std::string::npos) continue;
      shown.push_back(box.text);
      EXPECT_EQ(box.caption, "Warning");
      // The mask keeps the icon bits of the type, so the choice of buttons does not matter here.
      EXPECT_EQ(box.type & 0xF0u, platform::win::MB_ICONWARNING);
    }
    EXPECT_EQ(shown, c.expected.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{c.expected});
    world.reset();
  }
}

}  // namespace
