// The task list by name in a live scene with chosen draws: the random fill,
// sizes, pushes, eligibility, takes with and without a flight, the report
// when nothing is left, contexts, interface modes, its save record (golden
// bytes v1 and v0) and a save made during a flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/MersenneTwister.h"
#include "game/orlen_vale/scene_objects/completion_reentry_cases.h"
#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "game/orlen_vale/scene_objects/task_lists_test_support.h"
#include "halvo/Exception.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/dialogs/OVDialogManager.h"
#include "halvo/orlen_vale/renderables/TakeObjectRenderable.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByNameControl.h"
#include "support/RecordBytes.h"

namespace {

using namespace scene_objects_test;
using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::mobrin_game::NamedProperties;
using logic::BaseAction;
using List = ov::NecessaryObjectsByNameSceneObject;
using Bytes = test_support::RecordBytes;

// A test writes its own level if it needs one, calls Start, adds items and enables groups, then
// calls Load, which brings in the list and runs the first update. After that Step is an update and
// Run a script action, whose direct effects can be checked as soon as it returns.
class TasksByNameListTest : public SceneObjectsFixture {
 protected:
  TasksByNameListTest() : draws([this] { return next_draw(); }) { WriteRoom(""); }

  // The level of "room" with the given elements beside its objects.
  void WriteRoom(const std::string& extra) {
    Write("xml/levels/room.xml",
          "<root><scenes><room>" + extra + "<objects/></room></scenes></root>");
    registry->add_manager(kScene, env.root() + "/xml/levels/room.xml");
  }

  // The session, the scene's group manager and key holder and the list;
  // the first update runs once the items are in (Load).
  void Start() {
    MakeWorld();
    // Subscribed before the list exists, because the list asks for its panel to be attached while
    // Load brings it in.
    notes = std::make_unique<ActionRecorder>(
        world->actions(),
        std::initializer_list<const char*>{"take_object", "take_object_by_name",
                                           "necessary_objects_by_name_taked", "attach_control"});
    auto& actions = world->actions();
    actions.subscribe(
        halvo::mobrin_game::action_names::add_renderable, [this](const BaseAction& action) {
          const auto& added = action.parameter<logic::AddRenderableParameter>();
          if (auto flight = std::dynamic_pointer_cast<ov::TakeObjectRenderable>(added.renderable))
            flights.push_back(flight);
        });
    // The game screen's part: the panel goes into a container.
    actions.subscribe(
        halvo::mobrin_game::action_names::attach_control, [this](const BaseAction& action) {
          const auto& attach = action.parameter<logic::AttachControlParameter>();
          attached.push_back(std::to_string(attach.place) + "," + std::to_string(attach.order));
          // Gives the panel a parent, by which the tests tell whether it is on the screen.
          screen.add_child(*attach.control);
        });
    groups = Add(std::make_shared<ov::ItemsByNameGroupManagerSceneObject>());
    keys = Add(std::make_shared<ov::KeyHolderSceneObject>());
  }
  // The list, at the given size when not negative, and the first update.
  void Load(int size = -1) {
    list = Add(std::make_shared<List>());
    // Sent after Add, when the list can hear it, and before the first update, so that the first
    // fill already has this size. With -1 nothing is sent and the list follows its default.
    if (size >= 0) Run("task_list_size", {{"size", std::to_string(size)}});
    LoadResources();
  }

  std::shared_ptr<ov::ItemByNameSceneObject> Item(const std::string& name,
                                                  const std::string& group = "g") {
    auto item = std::make_shared<ov::ItemByNameSceneObject>(name, ++depth);
    item->set_renderable(std::make_shared<FakeRenderable>(Dimensions2<int>{40, 20}));
    item->set_position({100, 50});
    item->set_dimensions({40, 20});
    Add(item);
    item->set_group(group);
    return item;
  }
  void Items(const std::string& names, const std::string& group = "g") {
    std::istringstream in(names);
    std::string name;
    while (in >> name) Item(name, group);
  }

  void Run(const std::string& action,
           std::initializer_list<std::pair<const char*, std::string>> fields = {}) {
    NamedProperties record(action);
    for (const auto& [key, value] : fields) record.set(key, value);
    world->actions().dispatch(
        BaseAction::make(halvo::mobrin_game::action_names::custom_action, record));
  }
  void EnableGroup(const std::string& group) { Run("enable_group", {{"name", group}}); }
  void Click(const std::shared_ptr<ov::ItemByNameSceneObject>& item) {
    world->actions().dispatch(BaseAction::make(ov::game_action_names::click_takeable_object,
                                               std::shared_ptr<logic::BaseSceneObject>(item)));
  }

  // The entries' names in panel order.
  std::string Listed() const {
    std::string out;
    for (size_t i = 0; i < list->task_item_count(); ++i)
      out += (i ? " " : "") + list->task_item_at(i)->name();
    return out;
  }
  // Looks through the scene and not the list, so null means the item has left the scene, whatever
  // the list still shows.
  std::shared_ptr<ov::ItemByNameSceneObject> Named(const std::string& name) const {
    for (size_t i = 0; i < world->scene->object_count(); ++i) {
      auto item = std::dynamic_pointer_cast<ov::ItemByNameSceneObject>(world->scene->object_at(i));
      if (item && item->name() == name) return item;
    }
    return nullptr;
  }
  // Runs a flight's updates until it ends (at most 10 seconds).
  static void Fly(const std::shared_ptr<ov::TakeObjectRenderable>& flight) {
    // The flight is updated directly, without a scene update between its steps. One already
    // removed gets no update at all.
    for (int i = 0; i < 1000 && !flight->is_removed(); ++i) flight->update(kDt);
  }
  std::string Notes() const {
    std::string out;
    for (const auto& note : notes->notes)
      if (note.rfind("attach_control", 0) != 0) out += (out.empty() ? "" : "; ") + note;
    return out;
  }

  int next_draw() {
    if (draw_index < chosen_draws.size()) return chosen_draws[draw_index++];
    return 0;
  }

  // Chosen draws first, 0 after them: a fill with only zeros takes the
  // first candidate, then the last ones in turn (each pick moves the last
  // candidate into its place).
  std::vector<int> chosen_draws;
  size_t draw_index = 0;
  // Declared after the two members its lambda reads, so it is built after them and destroyed
  // before them.
  Kovra::ScopedSharedRandSource draws;
  int32_t depth = 0;
  halvo::mobrin::Control screen;
  std::unique_ptr<ActionRecorder> notes;
  std::vector<std::shared_ptr<ov::TakeObjectRenderable>> flights;
  std::vector<std::string> attached;
  std::shared_ptr<ov::ItemsByNameGroupManagerSceneObject> groups;
  std::shared_ptr<ov::KeyHolderSceneObject> keys;
  std::shared_ptr<List> list;
};

TEST_F(TasksByNameListTest, FillsFourAtRandomRefillsAfterATakeAndFollowsTheSize) {
  Start();
  Items("a b c d e f g h i j");
  EnableGroup("g");
  chosen_draws = {13, 4};  // 13 % 10 = candidate 3 (d), then 4 % 9 = candidate 4 (e)
  Load();
  // d; the last (j) took d's place; e; then zeros: a, then h.
  EXPECT_EQ(Listed(), "d e a h");

  Run("take_object", {{"name", "a"}, {"instantly", "true"}});
  EXPECT_EQ(Notes(), "take_object a; take_object_by_name a");
  EXPECT_EQ(Listed(), "d e a h") << "the entry stays until the next update";
  // The fill draws among the nine items left, b to j, so a zero gives b. It goes to the end,
  // behind the entries that stay.
  Step();
  EXPECT_EQ(Named("a"), nullptr);
  EXPECT_EQ(Listed(), "d e h b") << "the removing update refills the place";

  Run("task_list_size", {{"size", "2"}});
  EXPECT_EQ(Listed(), "d e h b") << "sizes apply at the next update";
  Step();
  EXPECT_EQ(Listed(), "d e");
  EXPECT_FALSE(list->size_follows_default());
  // -1 is no size but the return to the default of 4. Among b to j the zeros pick b, then j, which
  // had moved into b's place.
  Run("task_list_size", {{"size", "-1"}});
  Step();
  EXPECT_EQ(list->task_list_size(), 4u);
  EXPECT_TRUE(list->size_follows_default());
  EXPECT_EQ(Listed(), "d e b j");
  EXPECT_EQ(Notes(), "take_object a; take_object_by_name a");
}

TEST_F(TasksByNameListTest, TheLevelsSizeIsTheDefaultAndAnEditWaitsForMinusOne) {
  WriteRoom("<params task_list_size=\"3\"/>");
  Start();
  Items("a b c d e f");
  EnableGroup("g");
  Load();
  EXPECT_EQ(list->default_size(), 3u);
  EXPECT_EQ(Listed(), "a f e");
  // The edit changes the default at the next update, but the size in use stays 3 until -1 asks for
  // the default.
  SetLevelValue("root/scenes/room/params", "task_list_size", "5");
  Step();
  EXPECT_EQ(list->default_size(), 5u);
  EXPECT_EQ(Listed(), "a f e");
  // Listed items are drawn too and passed over. Six candidates and only zeros give a, f, e, d, c
  // in turn, of which the first three are in the list already, so d and c are added.
  Run("task_list_size", {{"size", "-1"}});
  Step();
  EXPECT_EQ(Listed(), "a f e d c");
}

TEST_F(TasksByNameListTest, PushedItemsComeFirstInOrderOnceEachAndWaitWhileFull) {
  Start();
  // A group never enabled: the random fill lists none of them.
  Items("a b c d e", "closed");
  Item("x")->set_takeable(false);
  Load(2);
  EXPECT_EQ(Listed(), "");

  // A push does not ask for an enabled group, so c and a are listed at size 2 and b waits. Names
  // that no item has and items that cannot be taken are dropped.
  Run("push_item_in_task", {{"name", "c; a; b; b; nothing; x"}});
  Run("push_item_in_task", {{"name", "c"}});
  Step();
  EXPECT_EQ(Listed(), "c a");
  ASSERT_EQ(list->pending_items().size(), 1u) << "b pushed twice waits once; x is not takeable";
  EXPECT_EQ(list->pending_items().front()->name(), "b");

  Run("push_item_in_task", {{"name", "a"}});  // listed: nothing to add
  // Clearing empties the list but not the queue, and the push above did not queue a because it was
  // listed then. The next update therefore finds only b and leaves the second place empty.
  Run("clear_task_list");
  Step();
  EXPECT_EQ(Listed(), "b") << "the clear keeps what waits and lists no ghost of a";
  EXPECT_TRUE(list->pending_items().empty());

  // A pushed item taken by a script before its turn does not come back.
  Run("task_list_size", {{"size", "1"}});
  Run("push_item_in_task", {{"name", "d"}});
  // d is queued but not listed, so it is taken at once although "instantly" is false, and the next
  // update has to drop it from the queue as well as from the scene.
  Run("take_object", {{"name", "d"}, {"instantly", "false"}});
  Step();
  EXPECT_EQ(Named("d"), nullptr);
  EXPECT_TRUE(list->pending_items().empty());
  EXPECT_EQ(Listed(), "b");
}

// Each case changes the surroundings of item x, asks is_eligible directly and starts from a
// session of its own. The group needs two of x, y and z.
TEST_F(TasksByNameListTest, EligibilityTakesEachTestInTurn) {
  struct Case {
    const char* what;
    std::function<void(ov::ItemByNameSceneObject&)> setup;
    bool eligible;
  };
  const Case cases[] = {
      {"an enabled group", [](auto&) {}, true},
      {"not takeable", [](auto& x) { x.set_takeable(false); }, false},
      {"another context", [](auto& x) { x.set_task_context("cellar"); }, false},
      {"the current context",
       [this](auto& x) {
         x.set_task_context("cellar");
         Run("set_task_context", {{"name", "cellar"}});
       },
       true},
      {"a group never enabled", [](auto& x) { x.set_group("closed"); }, false},
      {"a collected group",
       [this](auto&) {
         // Two taken items meet the group's need of 2, so nothing more of it is wanted and x is
         // refused.
         Run("take_object", {{"name", "y"}, {"instantly", "true"}});
         Run("take_object", {{"name", "z"}, {"instantly", "true"}});
       },
       false},
      {"the group's open places all listed",
       [this](auto&) {
         // One of the two needed is taken and the listed z holds the other open place, so x has
         // none.
         Run("take_object", {{"name", "y"}, {"instantly", "true"}});
         list->add_task_item(Named("z"));
       },
       false},
      {"one open place left",
       [this](auto&) {
         Run("take_object", {{"name", "y"}, {"instantly", "true"}});
       },
       true},
      {"a mark missing",
       [](auto& x) {
         x.set_have_marks({"lit", "open"});
       },
       false},
      {"every mark set",
       [this](auto& x) {
         x.set_have_marks({"lit", "open"});
         keys->set_mark("lit");
         keys->set_mark("open");
       },
       true},
      {"a forbidden mark set",
       [this](auto& x) {
         x.set_not_have_marks({"lit"});
         keys->set_mark("lit");
       },
       false},
      {"a dependency in the scene", [](auto& x) { x.set_dependencies({"y"}); }, false},
      {"a dependency taken away",
       [this](auto& x) {
         x.set_dependencies({"y"});
         Run("take_object", {{"name", "y"}, {"instantly", "true"}});
         // After the take y is still in the scene. It leaves in this update, and only then is x
         // free of its dependency.
         Step();
       },
       true},
      {"a dependency on an object that cannot be taken",
       [this](auto& x) {
         x.set_dependencies({"wall"});
         // The material named "wall" stands in the scene as y did above, but it cannot be taken,
         // so waiting for it would have no end.
         Add(scene_test::material("wall", 50));
       },
       true},
  };
  // Two of the group's three items make it collected.
  WriteRoom("<collect_in_groups><by_name><g need_objects=\"2\"/></by_name></collect_in_groups>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    auto x = Item("x");
    Item("y");
    Item("z");
    EnableGroup("g");
    // With a size of 0 the fill lists nothing, so only the cases themselves use up open places.
    // The first update also gives the group its needed count.
    Load(0);
    ASSERT_EQ(groups->needed_count("g"), 2);
    c.setup(*x);
    EXPECT_EQ(list->is_eligible(*x, keys.get(), groups.get()), c.eligible);
    world.reset();
  }
}

TEST_F(TasksByNameListTest, WithoutGroupManagerOrKeyHolderThoseTestsAreSkipped) {
  Start();
  Load(0);
  auto x = Item("x", "closed");
  x->set_have_marks({"lit"});
  EXPECT_FALSE(list->is_eligible(*x, keys.get(), groups.get()));
  // The group is not enabled and the mark "lit" is missing, so either test alone would refuse x.
  // With null for both objects neither is made.
  EXPECT_TRUE(list->is_eligible(*x, nullptr, nullptr));
}

TEST_F(TasksByNameListTest, AGroupWithoutNeededCountYetSetsNoLimit) {
  Start();
  EnableGroup("g");
  Items("x y");
  // Load is not used, because its first update would give the group its count, and the listed y
  // would then take up an open place.
  list = Add(std::make_shared<List>());
  list->add_task_item(Named("y"));
  // Before the group manager's first update.
  ASSERT_FALSE(groups->has_needed_count("g"));
  EXPECT_TRUE(list->is_eligible(*Named("x"), keys.get(), groups.get()));
}

TEST_F(TasksByNameListTest, ADependencyKeepsAnItemOutUntilItsObjectLeaves) {
  Start();
  Items("key box");
  EnableGroup("g");
  Named("box")->set_dependencies({"key"});
  Load();
  EXPECT_EQ(Listed(), "key");
  Run("take_object", {{"name", "key"}, {"instantly", "true"}});
  // One update removes the key, finds the box free of its dependency and lists it, so removal has
  // to come before the fill.
  Step();
  EXPECT_EQ(Listed(), "box");
}

TEST_F(TasksByNameListTest, AClickFliesToTheCellAnInstantTakeEndsTheFlightOnce) {
  Start();
  Items("a b c d e f");
  EnableGroup("g");
  Load(2);
  ASSERT_EQ(Listed(), "a f");
  // Hides the fixture's `notes` within this test; Notes() still reads the fixture's own.
  task_lists_test::SoundNotes notes(*app, env.root() + "/cached");

  // Unlisted: taken at once, no flight.
  Run("take_object", {{"name", "c"}, {"instantly", "false"}});
  EXPECT_EQ(Notes(), "take_object c; take_object_by_name c");
  EXPECT_TRUE(flights.empty());

  // Listed, not instant: as a click.
  Run("take_object", {{"name", "a"}, {"instantly", "false"}});
  ASSERT_EQ(flights.size(), 1u);
  // The item is hidden while its picture flies, but it stays in the scene and in the list until it
  // is taken and removed.
  EXPECT_FALSE(Named("a")->is_visible());
  EXPECT_EQ(list->takes_in_flight().count(Named("a")), 1u);
  Click(Named("a"));
  EXPECT_EQ(flights.size(), 1u) << "a flying item is not taken twice";
  EXPECT_EQ(notes.sounds->asked(), std::vector<std::string>{"data\\sounds\\take_item_by_name"})
      << "one flight, one sound; a take without a flight plays none";

  // The instant take during the flight ends it: one take, no callback left.
  Run("take_object", {{"name", "a"}, {"instantly", "true"}});
  EXPECT_TRUE(flights[0]->is_removed());
  EXPECT_TRUE(list->takes_in_flight().empty());
  // The flight is already removed, so Fly leaves it alone. The updates after it show that the item
  // is not taken a second time.
  Fly(flights[0]);
  Step(3);
  EXPECT_EQ(Notes(), "take_object c; take_object_by_name c; take_object a; take_object_by_name a");
  EXPECT_EQ(Named("a"), nullptr);
  EXPECT_EQ(Named("c"), nullptr);
  EXPECT_EQ(Listed(), "f b");

  // A click on an unlisted item is not this list's.
  Click(Named("d"));
  EXPECT_EQ(flights.size(), 1u);

  // A whole flight: the callback takes the item, the next update removes it.
  Click(Named("f"));
  ASSERT_EQ(flights.size(), 2u);
  // The end of the flight runs the list's callback, which sends both take actions; the item itself
  // leaves the scene only in the update after it.
  Fly(flights[1]);
  EXPECT_EQ(Notes(),
            "take_object c; take_object_by_name c; take_object a; take_object_by_name a; "
            "take_object f; take_object_by_name f");
  EXPECT_TRUE(list->takes_in_flight().empty());
  Step();
  EXPECT_EQ(Named("f"), nullptr);
}

TEST_F(TasksByNameListTest, WithoutACellThePictureFliesToThePanelAtItsOwnSize) {
  Start();
  Items("a");
  EnableGroup("g");
  Load();
  list->task_panel()->set_position({300, 400});
  // The panel lays its cells out only when drawn: no cell shows "a" yet.
  ASSERT_EQ(list->task_panel()->cell_index_of(Named("a").get()), -1);
  // With no cell to aim at, the target is the panel's own position and the picture keeps its 40 x
  // 20 instead of being fitted.
  Click(Named("a"));
  ASSERT_EQ(flights.size(), 1u);
  EXPECT_EQ(flights[0]->start(), (Point2<int>{100, 50}));
  EXPECT_EQ(flights[0]->target(), (Point2<int>{300, 400}));
  EXPECT_EQ(flights[0]->target_size(), (Dimensions2<int>{40, 20}));
}

TEST(TasksByNameListFit, APictureFitsItsCellKeepingItsAspect) {
  struct Case {
    Dimensions2<int> picture, cell, fitted;
  };
  // The smaller of the two scales counts, also when it enlarges: 40 x 20 in 50 x 50 grows by
  // min(1.25, 2.5) to 50 x 25. Fractions are cut, so 3 x 2 scaled by 5 / 3 is 5 x 3, and a side of
  // 0 gives 0 x 0.
  const Case cases[] = {
      {{40, 20}, {50, 50}, {50, 25}},   {{20, 40}, {30, 30}, {15, 30}}, {{3, 2}, {5, 5}, {5, 3}},
      {{100, 100}, {10, 20}, {10, 10}}, {{0, 10}, {50, 50}, {0, 0}},    {{10, 10}, {0, 50}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height));
    EXPECT_EQ(List::fitted_size(c.picture, c.cell), c.fitted);
  }
}

TEST_F(TasksByNameListTest, ACopyOfAListedMultiItemFliesAndTheEntryStays) {
  Start();
  auto multi = Add(std::make_shared<ov::MultiItemByNameSceneObject>("coins"));
  auto a = Item("coin_a");
  auto b = Item("coin_b");
  auto stranger = Item("stranger");
  multi->add_item(a);
  multi->add_item(b);
  Load(1);
  list->add_task_item(multi);  // as pushed into a full list's first place
  Run("task_list_size", {{"size", "2"}});
  // A copy leads to the multi item that holds it and the multi item to itself. The stranger and
  // null lead to nothing.
  EXPECT_EQ(list->find_task_item(b.get()), multi);
  EXPECT_EQ(list->find_task_item(multi.get()), multi);
  EXPECT_EQ(list->find_task_item(stranger.get()), nullptr);
  EXPECT_EQ(list->find_task_item(nullptr), nullptr);

  // The click goes by the multi item's entry, so the copy is made takeable again and needs no
  // place of its own in the list.
  b->set_takeable(false);
  Click(b);
  ASSERT_EQ(flights.size(), 1u);
  EXPECT_TRUE(b->is_takeable()) << "a copy of a listed multi item is taken";
  Fly(flights[0]);
  Step();
  EXPECT_EQ(Named("coin_b"), nullptr);
  EXPECT_EQ(list->find_task_item(multi.get()), multi) << "the entry stays until its last copy";
}

TEST_F(TasksByNameListTest, ReportsNothingLeftOnlyInARemovingUpdate) {
  Start();
  Items("a b");
  Items("c", "done");
  EnableGroup("g");
  Load();
  const std::string taked = "necessary_objects_by_name_taked";
  auto count = [&] { return std::count(notes->notes.begin(), notes->notes.end(), taked); };
  Run("take_object", {{"name", "a"}, {"instantly", "true"}});
  Step();
  EXPECT_EQ(count(), 0) << "b is left";
  // "done" collected: its item still in the scene does not count.
  Run("take_object", {{"name", "c"}, {"instantly", "true"}});
  Run("take_object", {{"name", "b"}, {"instantly", "true"}});
  Step();
  EXPECT_EQ(count(), 1);
  Step(3);
  EXPECT_EQ(count(), 1) << "only an update that removed items reports";
  // An unknown name removes nothing and adds no report, so the second one counted below comes from
  // the cheat alone.
  Run("take_object", {{"name", "nothing"}, {"instantly", "true"}});
  world->actions().dispatch(BaseAction(ov::game_action_names::cheat_start_next_scene));
  EXPECT_EQ(count(), 2) << "the cheat reports at once";
}

// A group's on-complete actions that take another item of the group at once
// come back into the group's count; the group is complete before they run,
// so every action runs once.
class GroupReentryTest : public TasksByNameListTest,
                         public ::testing::WithParamInterface<completion_reentry::Case> {};

// The second of a and b meets the need of 2. The group's actions then take c, which raises the
// count to 3 while those actions are still running.
TEST_P(GroupReentryTest, OnCompleteActionsThatTakeAnotherItemOfTheGroupRunOnce) {
  const completion_reentry::Case& c = GetParam();
  WriteRoom(std::string("<collect_in_groups><by_name><g need_objects=\"2\"/></by_name>"
                        "</collect_in_groups><stored_actions><on_group_complete><g actions=\"") +
            c.actions +
            "\"><set_mark name=\"g_done\"/><show_dialog name=\"praise\"/>"
            "<take_object name=\"c\" instantly=\"true\"/></g></on_group_complete>"
            "</stored_actions>");
  Start();
  Items("a b c");
  EnableGroup("g");
  Load();
  Step();
  ASSERT_EQ(groups->needed_count("g"), 2);
  std::vector<std::string> custom;
  // Subscribed after the set-up, so enabling the group is not among the recorded actions. The take
  // sent below is recorded too, along with the actions the group sends.
  world->actions().subscribe(halvo::mobrin_game::action_names::custom_action,
                             [&custom](const BaseAction& action) {
                               if (const auto* record = action.find_parameter<NamedProperties>())
                                 custom.push_back(record->name());
                             });
  Run("take_object", {{"name", "a; b"}, {"instantly", "true"}});
  EXPECT_EQ(std::count(custom.begin(), custom.end(), c.counted), 1);
  EXPECT_EQ(world->scene->dialog_manager().queue().size(),
            std::string(c.counted) == "show_dialog" ? 1u : 0u);
  EXPECT_EQ(groups->collected_count("g"), 3) << "the third item is taken and counted once";
  // Reads as an implication: in the set_mark case the mark must be there, and the other cases ask
  // nothing about it.
  EXPECT_TRUE(keys->has_mark("g_done") || std::string(c.counted) != "set_mark");
}

INSTANTIATE_TEST_SUITE_P(Actions, GroupReentryTest, ::testing::ValuesIn(completion_reentry::kCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(TasksByNameListTest, ContextsSwitchAndComeBack) {
  Start();
  Items("a b");
  Items("c d");
  Named("c")->set_task_context("cellar");
  Named("d")->set_task_context("cellar");
  EnableGroup("g");
  Load(3);
  EXPECT_EQ(Listed(), "a b");
  // The switch puts the old list aside and starts with an empty one; filling waits for the next
  // update. Zeros then draw a, d and c in turn, and a is passed over as it belongs to the other
  // context.
  Run("set_task_context", {{"name", "cellar"}});
  EXPECT_EQ(Listed(), "");
  EXPECT_EQ(list->saved_contexts().count(""), 1u);
  Step();
  EXPECT_EQ(Listed(), "d c");
  Run("set_task_context", {{"name", "cellar"}});  // the same: nothing changes
  EXPECT_EQ(Listed(), "d c");
  // A kept list comes back at once and in its old order, without an update or a draw.
  Run("set_task_context", {{"name", ""}});
  EXPECT_EQ(Listed(), "a b");
  EXPECT_EQ(list->saved_contexts().count(""), 0u) << "the current context is never kept aside";
  ASSERT_EQ(list->saved_contexts().count("cellar"), 1u);
  EXPECT_EQ(list->saved_contexts().at("cellar").task_list.size(), 2u);
  // An item of the other context taken meanwhile leaves its kept list.
  Run("take_object", {{"name", "c"}, {"instantly", "true"}});
  Step();
  Run("set_task_context", {{"name", "cellar"}});
  EXPECT_EQ(Listed(), "d");
}

TEST_F(TasksByNameListTest, InterfaceModesDetachAndReattachThePanel) {
  Start();
  Load();
  EXPECT_EQ(attached, (std::vector<std::string>{"1,1"}));
  ASSERT_EQ(list->task_panel()->parent(), &screen);
  // The mode lists the parts to show. Without item_by_name in it the panel leaves its parent, and
  // the list remembers that.
  Run("switch_interface_mode", {{"mode", "inventory; item_by_contour"}});
  EXPECT_EQ(list->task_panel()->parent(), nullptr);
  EXPECT_TRUE(list->panel_detached());
  Run("switch_interface_mode", {{"mode", "inventory"}});
  // A missing mode differs from an empty one: this changes nothing, while the empty mode further
  // down detaches the panel.
  Run("switch_interface_mode", {});  // no mode: ignored
  EXPECT_EQ(attached.size(), 1u);
  Run("switch_interface_mode", {{"mode", "inventory;item_by_name"}});
  EXPECT_EQ(attached, (std::vector<std::string>{"1,1", "1,1"}));
  EXPECT_EQ(list->task_panel()->parent(), &screen);
  EXPECT_FALSE(list->panel_detached());
  Run("switch_interface_mode", {{"mode", "item_by_name"}});
  EXPECT_EQ(attached.size(), 2u) << "on screen already";

  // A detached panel stays off the screen when the scene comes back.
  Run("switch_interface_mode", {{"mode", ""}});
  world->game->remove_object(world->scene.get());
  world->game->add_object(world->scene);
  EXPECT_EQ(attached.size(), 2u);
  EXPECT_TRUE(list->panel_detached());
}

TEST_F(TasksByNameListTest, DeactivationDuringAFlightEndsItAndTheTakeFinishesLater) {
  Start();
  Items("a b");
  EnableGroup("g");
  Load();
  Click(Named("a"));
  ASSERT_EQ(flights.size(), 1u);
  // The flight is ended without a take being sent, but the take is not lost: its entry stays, with
  // the flag set, for the next update in a scene.
  world->game->remove_object(world->scene.get());
  EXPECT_TRUE(flights[0]->is_removed());
  ASSERT_EQ(list->takes_in_flight().size(), 1u);
  EXPECT_TRUE(list->takes_in_flight().begin()->second) << "marked over";
  Fly(flights[0]);  // a late flight into a list without a scene does nothing
  EXPECT_EQ(Notes(), "");
  world->game->add_object(world->scene);
  Step();
  EXPECT_EQ(Notes(), "take_object a; take_object_by_name a");
  Step();
  EXPECT_EQ(Named("a"), nullptr);

  // A list taken out of its scene mid-flight.
  Click(Named("b"));
  ASSERT_EQ(flights.size(), 2u);
  world->scene->remove_object(list.get());
  Fly(flights[1]);
  EXPECT_EQ(Notes(), "take_object a; take_object_by_name a");
}

// ---- Saving ---------------------------------------------------------------------------

std::string written_list(const List& list) {
  // Written without the header that WrittenFlightNames asks for, so the bytes begin with the
  // version and read_list skips nothing.
  return game_test::written([&](halvo::io::OStream& out) { list.write(out); });
}

bool read_list(const std::string& bytes, List& list) {
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  try {
    list.read(in);
  } catch (const halvo::Exception&) {
    return false;
  }
  // Damage can show as an exception or as a failed stream, and both count as refused. A good
  // record must not be read past its last byte either, or good() would be false.
  return in.good();
}

// An empty list record: no entries, the size and its flag, then from
// version 1 the context, one kept context and the panel flag.
Bytes list_record(int32_t version) {
  Bytes bytes;
  // The four zeros are the counts of entries, waiting items, taken items and flights. Then comes
  // the size 2 with the flag for following the default unset, 25 bytes in all.
  bytes.i32(version).i32(0).i32(0).i32(0).i32(0).i32(2).u8(0);
  // The kept context has an empty name and three empty lists. A length or count takes four bytes,
  // so this part adds 31 and the record is 56 bytes long.
  if (version > 0) bytes.str("cellar").i32(1).str("").i32(0).i32(0).i32(0).u8(1);
  return bytes;
}

TEST(TasksByNameListRecord, VersionOneByteForByteAndVersionZeroRead) {
  List list;
  ASSERT_TRUE(read_list(list_record(1).bytes, list));
  EXPECT_EQ(list.task_list_size(), 2u);
  EXPECT_FALSE(list.size_follows_default());
  EXPECT_EQ(list.task_context(), "cellar");
  EXPECT_EQ(list.saved_contexts().count(""), 1u);
  EXPECT_TRUE(list.panel_detached());
  EXPECT_TRUE(list.restored());
  EXPECT_EQ(written_list(list), list_record(1).bytes);

  List old;
  ASSERT_TRUE(read_list(list_record(0).bytes, old));
  EXPECT_EQ(old.task_list_size(), 2u);
  EXPECT_FALSE(old.size_follows_default());
  EXPECT_EQ(old.task_context(), "");
  EXPECT_TRUE(old.saved_contexts().empty());
  EXPECT_FALSE(old.panel_detached());
  // Written again, it is a version 1 record with the defaults.
  Bytes expected;
  expected.i32(1).i32(0).i32(0).i32(0).i32(0).i32(2).u8(0).str("").i32(0).u8(0);
  EXPECT_EQ(written_list(old), expected.bytes);

  // Cut short or with a count larger than what follows: refused, no
  // giant allocation.
  const std::string whole = list_record(1).bytes;
  // 3 cuts into the version, 18 into the fourth count, 27 into the length of the context's name,
  // and the last one takes off only the panel flag.
  for (size_t cut : {size_t{3}, size_t{18}, size_t{27}, whole.size() - 1}) {
    List damaged;
    EXPECT_FALSE(read_list(whole.substr(0, cut), damaged)) << cut;
  }
  Bytes huge;
  huge.i32(1).i32(0).i32(0).i32(0).i32(0x7FFFFFF0);
  List damaged;
  EXPECT_FALSE(read_list(huge.bytes, damaged));
}

// Two flights under way: the record lists them in the order their items
// stand in the scene, whatever their addresses, so one game saves the same
// bytes every run. Moving the first item to the end of the scene swaps them.
TEST_F(TasksByNameListTest, TakesInFlightAreWrittenInSceneOrder) {
  Start();
  Items("a b");
  EnableGroup("g");
  Load(2);
  // Clicked in the opposite order, so the order of the clicks cannot pass for that of the scene.
  Click(Named("b"));
  Click(Named("a"));
  ASSERT_EQ(list->takes_in_flight().size(), 2u);

  const auto written_flights = [&] {
    // These take up the fields ahead of the flights, in the order of the record, and are read only
    // to reach what follows.
    std::vector<std::shared_ptr<ov::ItemByNameSceneObject>> task_list;
    std::list<std::shared_ptr<ov::ItemByNameSceneObject>> pending_items;
    std::list<std::shared_ptr<ov::ItemByNameSceneObject>> taken_items;
    return task_lists_test::WrittenFlightNames<ov::ItemByNameSceneObject>(
        *list, task_list, pending_items, taken_items);
  };
  EXPECT_EQ(written_flights(), "a b ");
  const auto first = Named("a");
  world->scene->remove_object(first.get());
  world->scene->add_object(first);
  EXPECT_EQ(written_flights(), "b a ");
}

TEST_F(TasksByNameListTest, ASaveDuringAFlightTakesOnTheSecondUpdateAndRemovesOnTheThird) {
  Start();
  Items("a b c");
  EnableGroup("g");
  Load(2);
  ASSERT_EQ(Listed(), "a c");
  Click(Named("a"));
  // The record holds a both as an entry and as a take in flight, which the restored list has to
  // finish without its flight.
  const std::string saved = scene_test::written_scene(*world->scene);
  // The restored scene gets a session of its own. `groups` and `keys` still point to objects of
  // the old one, so from here on only `list`, found again below, may be used.
  world.reset();

  auto scene = std::make_shared<ov::OrlenValeScene>();
  {
    std::stringbuf buffer(saved, std::ios_base::in | std::ios_base::binary);
    halvo::io::IStream in(&buffer);
    scene->read(in);
    ASSERT_TRUE(in.good());
  }
  world = std::make_unique<World>(scene);
  notes = std::make_unique<ActionRecorder>(
      world->actions(), std::initializer_list<const char*>{"take_object", "take_object_by_name"});
  for (size_t i = 0; i < scene->object_count(); ++i)
    if (auto found = std::dynamic_pointer_cast<List>(scene->object_at(i))) list = found;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Listed(), "a c");
  EXPECT_EQ(list->task_list_size(), 2u);

  Step();
  EXPECT_EQ(Notes(), "");
  Step();
  EXPECT_EQ(Notes(), "take_object a; take_object_by_name a");
  EXPECT_NE(Named("a"), nullptr);
  Step();
  EXPECT_EQ(Named("a"), nullptr);
  EXPECT_EQ(Listed(), "c b");
  EXPECT_EQ(Notes(), "take_object a; take_object_by_name a");
}

}  // namespace
