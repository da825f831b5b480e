// The game's progress through a generated scenario: what each scene entry
// queues, the departure (transition picture, ambience, level unloading), the
// script actions the game carries out, the next-scene preparers, restarts,
// the end of the game and the save on every switch. Scenes are built by the
// hidden-objects builder from real levels and picture folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/orlen_vale/scenario/scenario_test_support.h"
#include "game/orlen_vale/session/saves_test_support.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/ambient/AmbientSoundsManager.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/renderables/ShowSceneRenderable.h"
#include "halvo/orlen_vale/scenario/NextScenePreparer.h"
#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"
#include "halvo/orlen_vale/scene_objects/DynamicSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/orlen_vale/zoom/ZoomedContentFactory.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using halvo::mobrin_game::ActionName;
using halvo::mobrin_game::NamedProperties;
using Names = std::vector<std::string>;

// The time one Step passes to the session, so a test's play time is its number of updates times
// this value.
constexpr float kDt = 0.01f;
constexpr const char* kKey = "root/orlen_vale/scenario";

// The threads of this process now.
size_t thread_count() {
  // Linux's procfs lists one entry per live thread, the calling one included. A test takes the
  // count before a worker can start and compares it later, so a count back at the old value means
  // that the workers have ended.
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

// The stored lists queued on the scene, in queue order.
Names queued(const ov::OrlenValeScene& scene) {
  Names names;
  // Delayed actions other than "execute", and an "execute" that carries no name, are passed over,
  // so a test compares only the names of stored lists.
  for (const auto& delayed : scene.delayed_actions()) {
    std::string name;
    if (delayed.action.name() == "execute" && delayed.action.get_string("name", name))
      names.push_back(name);
  }
  return names;
}

// The kind becomes the action's name and the pairs its attributes, all as text like in a level
// file: a flag is "true" or "false", not a bool.
NamedProperties record(const std::string& kind,
                       std::initializer_list<std::pair<const char*, const char*>> values = {}) {
  NamedProperties properties(kind);
  for (const auto& [key, value] : values) properties.set(key, value);
  return properties;
}

// Fixture with a scenario of four scenes and a session that has a user but no game yet. Its
// handlers note what the game dispatches while it switches scenes, so a test can compare the order
// of detaching, attaching and the transition picture.
class GameTest : public scenario_test::ScenarioFixture {
 protected:
  GameTest() {
    // user_data is a member with an initializer, so it is already in place when this body runs.
    // Paths cached by an earlier test in the same process would still point elsewhere, hence the
    // reset before any session exists.
    EXPECT_TRUE(halvo::mobrin::set_path_postfix("Halvo77/GameTest/pellbrook"));
    ov::reset_path_caches_for_tests();
    // hall and cave are remembered; attic is entered anew each time (the
    // default); broken has no builder.
    WriteScenario(
        "<hall type=\"hidden_objects\"/><cave type=\"hidden_objects\"/>"
        "<attic type=\"hidden_objects\"/><broken type=\"no_such_builder\"/>");
    WriteLevelBody("hall", "<params visit_once=\"false\"/>");
    WriteLevelBody("cave", "<params visit_once=\"false\"/>");
    WriteLevelBody("attic", "");
    session = std::make_unique<ov::OrlenValeGameSession>();
    user = session->user_manager().create_user(L"Ann");
    session->set_user(user);
    // The handlers write into one list, so notes holds the three actions in the order of their
    // dispatch. An action that carries a scene gives for example "attach_scene cave".
    for (const char* name : {"attach_scene", "detach_scene", "add_renderable"}) {
      session->actions().subscribe(ActionName(name), [this, name](const logic::BaseAction& action) {
        std::string note = name;
        if (const auto* scene = action.find_parameter<std::shared_ptr<logic::BaseScene>>())
          note += " " + (*scene)->name();
        // Of the renderables added only the transition picture is noted.
        if (const auto* added = action.find_parameter<logic::AddRenderableParameter>()) {
          // Leaves before the push, so another renderable leaves no note at all, not even a bare
          // "add_renderable" that would upset the exact comparisons of notes.
          if (!dynamic_cast<ov::ShowSceneRenderable*>(added->renderable.get())) return;
          note += " transition";
        }
        notes.push_back(note);
      });
    }
    // Keeps the parameter itself, since the tests look at the play time after the update that sent
    // it. An empty optional means that the end was never reported.
    session->actions().subscribe(ov::game_action_names::scenario_complete,
                                 [this](const logic::BaseAction& action) {
                                   completed = action.parameter<ov::ScenarioCompleteParameter>();
                                 });
  }
  ~GameTest() override {
    // The session's handlers write to notes and completed, which are declared after session and so
    // would be destroyed before it. Resetting the session here ends the handlers while those
    // members still exist. The game goes first, from the session and then from the fixture.
    session->remove_game();
    game.reset();
    session.reset();
  }

  // A new game on the scenario, attached, entering scene `index`.
  void Start(int index) {
    // The scenario has to be set before start_scene, which fails on a game without one. The
    // closing Step makes the switch, so the scene is current on return but has not yet run what it
    // queued. A failed ASSERT leaves only this helper, not the calling test.
    game = std::make_shared<ov::OrlenValeGame>();
    game->set_scenario(kKey);
    session->set_game(game);
    ASSERT_TRUE(game->start_scene(index));
    Step();
  }
  void Step(int times = 1) {
    for (int i = 0; i < times; ++i) session->update(kDt);
  }
  void Dispatch(const NamedProperties& action) {
    // Level scripts reach the game as one custom action with the record as its parameter. It is
    // handled during the dispatch, which is why tests can look at the pending scene before the
    // next Step.
    session->actions().dispatch(
        logic::BaseAction::make(halvo::mobrin_game::action_names::custom_action, action));
  }
  // change_scene as a level's script sends it, then the switching update.
  void Change(const std::string& name, bool start_new) {
    // The request only sets the pending scene; the Step after it makes the switch. Afterwards the
    // new scene still holds its queued lists, which the following update runs.
    Dispatch(record("change_scene",
                    {{"name", name.c_str()}, {"start_new", start_new ? "true" : "false"}}));
    Step();
  }
  bool LevelLoaded(const std::string& scene) const {
    // A level counts as loaded while the registry has a manager under the scene's name.
    return registry->find_manager(scene) != nullptr;
  }

  // Declared before session, so the folder for saves exists before the session is made and
  // outlives it.
  saves_test::UserDataFolder user_data{env.root() + "/xdg"};
  std::unique_ptr<ov::OrlenValeGameSession> session;
  std::shared_ptr<logic::User> user;
  // A second reference beside the session's. It keeps the game readable after the session has let
  // go of it; a test about the game's lifetime must reset it first.
  std::shared_ptr<ov::OrlenValeGame> game;
  Names notes;
  std::optional<ov::ScenarioCompleteParameter> completed;
};

// ---- Entries -----------------------------------------------------------------------

// Scene indexes of the fixture's scenario.
int game_index_of(const std::string& name) {
  // Must follow the order of the nodes written in the constructor. Any other name gives 3, the
  // scene without a builder.
  return name == "hall" ? 0 : name == "cave" ? 1 : name == "attic" ? 2 : 3;
}

// One path through the scenario: enter first, perhaps go through via, then enter again with
// start_new, and compare what that last entry did.
struct EntryCase {
  const char* label;
  const char* first;  // the scene entered first
  const char* via;    // a scene entered in between, or empty
  const char* again;  // the scene entered last
  bool start_new;
  Names queued;     // what the last entry queued
  bool same_scene;  // the last entry resumed the scene object of the first
  bool transition;  // the last entry posted a transition picture
};

// Each case runs in a fixture of its own, so visited scenes and saves do not carry over from one
// case to the next.
class GameEntries : public GameTest, public testing::WithParamInterface<EntryCase> {};

TEST_P(GameEntries, QueueTheStoredListsAndLeaveAsTheyShould) {
  const EntryCase& c = GetParam();
  Start(game_index_of(c.first));
  ASSERT_TRUE(game->current_scene());
  EXPECT_EQ(queued(*game->current_scene()), (Names{"on_start", "on_visit"}));
  // Weak, because a shared pointer held here would keep the old scene alive and the check that it
  // is dropped could never pass.
  const std::weak_ptr<ov::OrlenValeScene> first = game->current_scene();
  if (*c.via) Change(c.via, false);
  // Empties the queue first. In the case without via, the hall would otherwise still hold the
  // on_start and on_visit of its first entry, and the resumed entry could not be told from a new
  // one.
  Step();  // the scene runs what it queued
  notes.clear();

  Change(c.again, c.start_new);
  ASSERT_TRUE(game->current_scene());
  EXPECT_EQ(game->current_scene()->name(), c.again);
  EXPECT_EQ(queued(*game->current_scene()), c.queued);
  // If the first scene is gone, lock() gives null, which differs from the current scene, so this
  // also holds for the cases that build anew.
  EXPECT_EQ(game->current_scene() == first.lock(), c.same_scene);
  if (!c.same_scene) {
    EXPECT_TRUE(first.expired()) << "the old scene is dropped";
  }
  const bool transition =
      std::find(notes.begin(), notes.end(), "add_renderable transition") != notes.end();
  EXPECT_EQ(transition, c.transition);
  // Every departure hands the ambience over to fade out.
  EXPECT_TRUE(game->leaving_ambient());
  EXPECT_TRUE(game->leaving_resources());
  // The last note, so the picture and the detaching of the old scene both come before the new
  // scene is attached.
  EXPECT_EQ(notes.back(), std::string("attach_scene ") + c.again);
}

// A remembered scene resumes its object and queues only on_visit; attic, or start_new on the
// remembered hall, builds a new object and queues both lists. Entering the current scene by its
// own name shows no picture. The labels become test names, so they must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, GameEntries,
    testing::Values(
        EntryCase{"second_entry_resumes", "hall", "cave", "hall", false, {"on_visit"}, true, true},
        EntryCase{"visit_once_scene_every_entry",
                  "attic",
                  "cave",
                  "attic",
                  false,
                  {"on_start", "on_visit"},
                  false,
                  true},
        EntryCase{"own_name_visited", "hall", "", "hall", false, {"on_visit"}, true, false},
        EntryCase{"start_new_to_visited",
                  "hall",
                  "cave",
                  "hall",
                  true,
                  {"on_start", "on_visit"},
                  false,
                  true}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.label); });

TEST_F(GameTest, EnteringItsOwnNameKeepsTheLevelAndDoesNotDetachTwice) {
  Start(0);
  Step();
  notes.clear();
  Change("hall", false);
  // The whole list is compared, so a second detach or a transition picture would fail here too.
  EXPECT_EQ(notes, (Names{"detach_scene hall", "attach_scene hall"}));
  EXPECT_TRUE(LevelLoaded("hall"));
  EXPECT_EQ(game->visited().count("hall"), 1u);
}

TEST_F(GameTest, EnteringAStillLoadingSceneShowsNoTransition) {
  // With three pictures to load, attic's resources are not complete at the moment of the switch,
  // and that is what holds the transition back.
  WritePictures("attic", 3, 8);
  Start(0);
  notes.clear();
  Change("attic", false);
  EXPECT_EQ(notes, (Names{"detach_scene hall", "attach_scene attic"}));
  ASSERT_TRUE(game->current_scene()->scene_resources());
  EXPECT_LT(game->current_scene()->scene_resources()->loaded_count(),
            game->current_scene()->scene_resources()->resource_count());
  // A loaded one does.
  notes.clear();
  Change("cave", false);
  // The picture is posted before the old scene is detached. No pictures were written for cave, so
  // it has none of them to wait for.
  EXPECT_EQ(notes, (Names{"add_renderable transition", "detach_scene attic", "attach_scene cave"}));
}

struct UnloadCase {
  const char* label;
  bool design_mode;
  bool left_level_kept;
};

class GameDepartures : public GameTest, public testing::WithParamInterface<UnloadCase> {};

TEST_P(GameDepartures, UnloadTheLeftLevelOutsideDesignMode) {
  // Set before Start, so that it holds for the first departure as well.
  SetDesignMode(GetParam().design_mode);
  Start(0);
  Change("cave", false);
  EXPECT_EQ(LevelLoaded("hall"), GetParam().left_level_kept);
  EXPECT_TRUE(LevelLoaded("cave"));
  // Re-entry of the same scene keeps its level.
  Change("cave", false);
  // Here the scene left and the scene entered share one level, and unloading it on departure would
  // take it from the scene just entered.
  EXPECT_TRUE(LevelLoaded("cave"));
  // Coming back registers the level again.
  Change("hall", false);
  EXPECT_TRUE(LevelLoaded("hall"));
  EXPECT_EQ(LevelLoaded("cave"), GetParam().left_level_kept);
}

INSTANTIATE_TEST_SUITE_P(Table, GameDepartures,
                         testing::Values(UnloadCase{"play", false, false},
                                         UnloadCase{"design_mode", true, true}),
                         [](const testing::TestParamInfo<UnloadCase>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(GameTest, AFirstVisitInDesignModeWarnsOfAMissingDependency) {
  // The item reads its dependencies from the level on activation.
  WriteLevelBody("hall",
                 "<params visit_once=\"false\"/>"
                 "<objects><door><task dependencies=\"key\"/></door></objects>");
  for (const bool design_mode : {false, true}) {
    SCOPED_TRACE(design_mode ? "design mode" : "play");
    SetDesignMode(design_mode);
    // The recorded boxes outlast a pass of the loop, so they are cleared for each pass to count
    // its own.
    platform::clear_headless_message_boxes();
    game = std::make_shared<ov::OrlenValeGame>();
    game->set_scenario(kKey);
    session->set_game(game);
    auto scene = std::make_shared<ov::OrlenValeScene>("hall");
    // The object's name matches the door node of the level, whose task depends on a "key" that the
    // level does not have. The scene is made by hand and set as pending, so no builder takes part.
    scene->add_object(std::make_shared<ov::ItemByNameSceneObject>("door", 1));
    game->set_pending_scene(scene);
    Step();
    game->set_pending_scene(scene);  // a second visit checks nothing
    Step();
    const auto boxes = platform::headless_message_boxes();
    if (!design_mode) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    // Exactly one box after two entries: the first visit warns and the second, with the same scene
    // object, does not.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Dependencies not found: door -> key");
    EXPECT_EQ(boxes[0].caption, "Warning");
    EXPECT_EQ(boxes[0].type, platform::win::MB_OK | platform::win::MB_ICONINFORMATION);
  }
}

// ---- Script actions ----------------------------------------------------------------

TEST_F(GameTest, ChangeSceneRequestsThatCannotBeCarriedOutDoNothing) {
  Start(0);
  Change("cave", false);
  // Held as an object, not as a name, so that a rebuilt cave would not pass for the old one.
  const auto cave = game->current_scene();
  const struct {
    const char* label;
    NamedProperties action;
  } cases[] = {
      {"no start_new", record("change_scene", {{"name", "hall"}})},
      {"no name", record("change_scene", {{"start_new", "true"}})},
      {"not a scenario scene",
       record("change_scene", {{"name", "cellar"}, {"start_new", "false"}})},
      {"a path", record("change_scene", {{"name", "../hall"}, {"start_new", "false"}})},
      {"empty name", record("change_scene", {{"name", ""}, {"start_new", "false"}})},
  };
  for (const auto& c : cases) {
    Dispatch(c.action);
    // Checked before the update and again after it: a refused request must leave neither a pending
    // scene nor a changed index, and the next update must not switch. A missing start_new is
    // refused, not taken as false.
    EXPECT_FALSE(game->pending_scene()) << c.label;
    EXPECT_EQ(game->scene_index(), 1) << c.label;
    Step();
    EXPECT_EQ(game->current_scene(), cave) << c.label;
  }
}

TEST_F(GameTest, AFailedBuildDropsThePendingSceneAndKeepsTheIndex) {
  Start(0);
  Dispatch(record("change_scene", {{"name", "cave"}, {"start_new", "false"}}));
  ASSERT_TRUE(game->pending_scene());
  // The index moves as soon as the scene is built, ahead of the switch: hall is still current
  // while the index already names cave.
  EXPECT_EQ(game->scene_index(), 1);
  Dispatch(record("change_scene", {{"name", "broken"}, {"start_new", "false"}}));
  EXPECT_FALSE(game->pending_scene());
  // The failed request for broken, scene 3, drops the pending cave but leaves the index at 1. No
  // switch follows, so hall plays on.
  EXPECT_EQ(game->scene_index(), 1);
  Step();
  EXPECT_EQ(game->current_scene()->name(), "hall");
}

TEST_F(GameTest, GlobalMarksSetOneMarkAndResetAList) {
  Start(0);
  game->global_marks() = {"a", "b", "c", "d"};
  Dispatch(record("set_global_mark", {{"name", "a; b;c"}}));
  // Setting takes the name as it stands, separators included, so "a; b;c" is one more mark beside
  // the four.
  EXPECT_EQ(game->global_marks(), (std::set<std::string>{"a", "a; b;c", "b", "c", "d"}));
  Dispatch(record("reset_global_mark", {{"name", "a; b;c"}}));
  // Resetting splits the name at the semicolons and ignores the space before b, so a, b and c go.
  // The mark spelled "a; b;c" stays, because it is none of the three parts.
  EXPECT_EQ(game->global_marks(), (std::set<std::string>{"a; b;c", "d"}));
  Dispatch(record("set_global_mark"));
  Dispatch(record("reset_global_mark"));
  EXPECT_EQ(game->global_marks(), (std::set<std::string>{"a; b;c", "d"}));
  EXPECT_TRUE(game->has_global_mark("a; b;c"));
}

// A global mark that one scene's script sets opens a gate in another
// scene's level: the cave's start marks "opened" only once the hall has set
// the mark, "shut" only before.
TEST_F(GameTest, AGlobalMarkSetInOneSceneOpensAGateInAnother) {
  WriteLevelBody("hall",
                 "<params visit_once=\"false\"/><stored_actions>"
                 "<on_start actions=\"set_global_mark\"><set_global_mark name=\"m\"/></on_start>"
                 "</stored_actions>");
  // Sibling nodes need different names to be listed in actions, hence set_mark_2; the suffixed
  // node still sets a mark. The two conditions are opposites, so one run of on_start sets exactly
  // one of the marks.
  WriteLevelBody("cave",
                 "<params visit_once=\"false\"/><stored_actions>"
                 "<on_start actions=\"set_mark; set_mark_2\">"
                 "<set_mark name=\"opened\"><conditions conditions=\"have_global_marks\">"
                 "<have_global_marks keys=\"m\"/></conditions></set_mark>"
                 "<set_mark_2 name=\"shut\"><conditions conditions=\"have_not_global_marks\">"
                 "<have_not_global_marks keys=\"m\"/></conditions></set_mark_2>"
                 "</on_start></stored_actions>");
  // Marks belong to the scene's key holder, unlike global marks, which belong to the game. A scene
  // without a holder gives an empty list.
  const auto cave_marks = [this] {
    Names marks;
    const auto holder = game->current_scene()->key_holder();
    for (const char* mark : {"opened", "shut"})
      if (holder && holder->has_mark(mark)) marks.push_back(mark);
    return marks;
  };
  // Start only queues the cave's on_start; the Step after it runs the list and so evaluates the
  // conditions.
  Start(game_index_of("cave"));
  Step();
  EXPECT_EQ(cave_marks(), Names{"shut"});

  Change("hall", false);
  Step();
  ASSERT_TRUE(game->has_global_mark("m"));
  // start_new must be true. A resumed cave would queue only on_visit, so its on_start would not
  // run again and the old scene's "shut" would remain.
  Change("cave", true);
  Step();
  ASSERT_EQ(game->current_scene()->name(), "cave");
  EXPECT_EQ(cave_marks(), Names{"opened"});
}

// Conditions over several global marks, as the cave's start reads them:
// "have_global_marks" holds when the game has every key of the list,
// "have_not_global_marks" when it has none of them.
TEST_F(GameTest, GlobalMarkConditionsOverSeveralKeys) {
  WriteLevelBody("cave",
                 "<params visit_once=\"false\"/><stored_actions>"
                 "<on_start actions=\"set_mark; set_mark_2\">"
                 "<set_mark name=\"every\"><conditions conditions=\"have_global_marks\">"
                 "<have_global_marks keys=\"a; b\"/></conditions></set_mark>"
                 "<set_mark_2 name=\"none\"><conditions conditions=\"have_not_global_marks\">"
                 "<have_not_global_marks keys=\"a; b\"/></conditions></set_mark_2>"
                 "</on_start></stored_actions>");
  // With only a or only b, neither mark is set: not every key is there, but one is. The single
  // global mark "a; b" counts as neither a nor b, so it gives "none".
  const struct {
    std::set<std::string> global_marks;
    Names cave_marks;
  } cases[] = {
      {{}, {"none"}},         {{"c"}, {"none"}},     {{"a"}, {}},
      {{"b"}, {}},            {{"a", "b"}, {"every"}}, {{"a", "b", "c"}, {"every"}},
      {{"a; b"}, {"none"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.global_marks));
    // A new game for each case, so no global mark or remembered cave is left from the one before.
    game = std::make_shared<ov::OrlenValeGame>();
    game->set_scenario(kKey);
    session->set_game(game);
    // Set before the updates below: the first enters the cave and queues on_start, the second runs
    // it and reads these marks.
    game->global_marks() = c.global_marks;
    ASSERT_TRUE(game->start_scene(game_index_of("cave")));
    Step(2);
    Names marks;
    const auto holder = game->current_scene()->key_holder();
    for (const char* mark : {"every", "none"})
      if (holder && holder->has_mark(mark)) marks.push_back(mark);
    EXPECT_EQ(marks, c.cave_marks);
  }
}

TEST_F(GameTest, RemoveFromVisitedMakesTheNextEntryBuildAnew) {
  Start(0);
  Step();
  const std::weak_ptr<ov::OrlenValeScene> hall = game->current_scene();
  // The record has no name; the action applies to the current scene. The hall stays current and
  // only its entry in visited goes, so the difference shows at the next entry.
  Dispatch(record("remove_from_visited"));
  EXPECT_EQ(game->visited().count("hall"), 0u);
  Change("cave", false);
  Change("hall", false);
  // Holds whether the old hall is gone, when lock() is null, or still alive as another object.
  EXPECT_NE(game->current_scene(), hall.lock());
  EXPECT_EQ(queued(*game->current_scene()), (Names{"on_start", "on_visit"}));
}

TEST_F(GameTest, SceneCompleteQueuesOnComplete) {
  Start(0);
  // Runs the lists of the entry, so that only on_complete is left to find in the queue.
  Step();
  session->actions().dispatch(logic::BaseAction(ov::game_action_names::scene_complete));
  EXPECT_EQ(queued(*game->current_scene()), (Names{"on_complete"}));
}

// ---- Restart -----------------------------------------------------------------------

TEST_F(GameTest, RestartKeepsTheLoadedResourcesAndRunsOnStartAgain) {
  WritePictures("hall", 2, 8);
  Start(0);
  const auto old_scene = game->current_scene();
  const auto resources = old_scene->scene_resources();
  // Loads everything up front, so that the counts compared after the restart show whether the
  // loaded state was carried over.
  resources->load_all();
  // With no resources at all, the later comparison of loaded_count with resource_count would pass
  // as 0 against 0.
  ASSERT_GT(resources->resource_count(), 0u);
  // Shared pointers, so the old objects stay alive and a new one cannot appear at the same address
  // and look unchanged.
  const auto inventory = ov::find_inventory_game_object(*game);
  const auto hints = ov::find_hint_game_object(*game);
  Step();
  notes.clear();

  session->actions().dispatch(logic::BaseAction(ov::game_action_names::restart_current_scene));
  // The restart builds the new scene and replaces the inventory and hint objects during the
  // dispatch; the switch itself waits for the next update.
  ASSERT_TRUE(game->pending_scene());
  EXPECT_NE(game->pending_scene(), old_scene);
  EXPECT_EQ(game->pending_scene()->scene_resources(), resources);
  EXPECT_NE(ov::find_inventory_game_object(*game), inventory);
  EXPECT_NE(ov::find_hint_game_object(*game), hints);
  EXPECT_TRUE(ov::find_zoomed_content_factory(*game));
  Step();
  EXPECT_EQ(game->current_scene()->scene_resources(), resources);
  EXPECT_EQ(resources->loaded_count(), resources->resource_count());
  EXPECT_EQ(queued(*game->current_scene()), (Names{"on_start", "on_visit"}));
  EXPECT_EQ(notes, (Names{"detach_scene hall", "attach_scene hall"}));
  EXPECT_TRUE(LevelLoaded("hall"));
}

TEST_F(GameTest, RestartWithoutASceneOrWithAFailedBuildDoesNothing) {
  game = std::make_shared<ov::OrlenValeGame>();
  game->set_scenario(kKey);
  session->set_game(game);
  const auto inventory = ov::find_inventory_game_object(*game);
  session->actions().dispatch(logic::BaseAction(ov::game_action_names::restart_current_scene));
  EXPECT_FALSE(game->pending_scene());
  EXPECT_EQ(ov::find_inventory_game_object(*game), inventory);

  // A current scene whose scenario entry cannot be built.
  auto broken = std::make_shared<ov::OrlenValeScene>("broken");
  auto resources = std::make_shared<ov::SceneResourcesObject>();
  broken->add_object(resources);
  game->set_current_scene(broken);
  game->set_scene_index(3);
  session->actions().dispatch(logic::BaseAction(ov::game_action_names::restart_current_scene));
  EXPECT_FALSE(game->pending_scene());
  // A restart passes the resources on to the new scene. When the build fails they must still be
  // with the scene that goes on being current.
  EXPECT_EQ(broken->scene_resources(), resources);
  EXPECT_EQ(ov::find_inventory_game_object(*game), inventory);
  // No update ever entered this scene, so it is taken off the game before the fixture's teardown.
  game->set_current_scene(nullptr);
}

// ---- Preparers ---------------------------------------------------------------------

TEST_F(GameTest, NextScenesArePreparedOnceEachAndNeverTheCurrentOne) {
  // Lists that are never run, in path order a, b, c, d.
  WriteLevelBody(
      "hall",
      "<params visit_once=\"false\"/><stored_actions>"
      "<a actions=\"change_scene\"><change_scene name=\"cave\" start_new=\"false\"/></a>"
      "<b actions=\"change_scene\"><change_scene name=\"hall\" start_new=\"false\"/></b>"
      "<c actions=\"change_scene\"><change_scene name=\"attic\" start_new=\"false\"/></c>"
      "<d actions=\"change_scene\"><change_scene name=\"cave\" start_new=\"true\"/></d>"
      "<e actions=\"change_scene_1\"><change_scene_1 name=\"broken\"/></e>"
      "</stored_actions>");
  Start(0);
  EXPECT_EQ(game->next_scene_names(), (Names{"cave", "attic", "hall", "cave"}));
  // One preparer for each scene name: cave, named by two lists, has one, and hall has none because
  // it is the current scene.
  Names prepared;
  for (const auto& [name, preparer] : game->preparers()) prepared.push_back(name);
  EXPECT_EQ(prepared, (Names{"attic", "cave"}));

  // Back in hall from cave: hall is visited and current, so it is not handed
  // to a worker while this thread plays it.
  Change("cave", false);
  Change("hall", false);
  EXPECT_EQ(game->preparers().count("hall"), 0u);
  EXPECT_EQ(game->preparers().count("cave"), 1u);
}

TEST_F(GameTest, APreparedSceneHandsOverItsResources) {
  WritePictures("cave", 3, 8);
  WriteLevelBody("hall",
                 "<params visit_once=\"false\"/><stored_actions><a actions=\"change_scene\">"
                 "<change_scene name=\"cave\" start_new=\"false\"/></a></stored_actions>");
  // Taken before Start, which begins preparing cave and so may already have a worker running when
  // it returns.
  const size_t threads = thread_count();
  Start(0);
  ASSERT_EQ(game->preparers().count("cave"), 1u);
  // The worker ends once it has loaded the table.
  ASSERT_TRUE(WaitFor([&] { return thread_count() == threads; }));
  notes.clear();
  Dispatch(record("change_scene", {{"name", "cave"}, {"start_new", "false"}}));
  // The request takes the preparer out as it builds the pending scene, before any switch.
  EXPECT_EQ(game->preparers().count("cave"), 0u);
  const auto resources = game->pending_scene()->scene_resources();
  ASSERT_TRUE(resources);
  EXPECT_EQ(resources->resource_count(), 3u);
  // Nothing in the test calls load_all, so the three loaded pictures come from the worker.
  EXPECT_EQ(resources->loaded_count(), 3u);
  Step();
  // The scene arrives fully loaded, so it gets the transition that a scene still loading goes
  // without.
  EXPECT_EQ(notes.front(), "add_renderable transition");
}

TEST_F(GameTest, DestroyingTheGameJoinsItsWorkers) {
  WritePictures("cave", 40, 32);
  WritePictures("attic", 40, 32);
  WriteLevelBody("hall",
                 "<stored_actions><a actions=\"change_scene,change_scene_1\">"
                 "<change_scene name=\"cave\" start_new=\"false\"/>"
                 "<change_scene_1 name=\"attic\" start_new=\"false\"/></a></stored_actions>");
  const size_t threads = thread_count();
  Start(0);
  ASSERT_EQ(game->preparers().size(), 1u);  // change_scene_1 does not end with change_scene
  // Drops the session's reference; the reset below drops the fixture's, which is the last, so the
  // game is destroyed there.
  session->remove_game();
  game.reset();
  // Compared at once, without WaitFor: the destructor must have joined the worker before it
  // returned, even if pictures were still to be loaded.
  EXPECT_EQ(thread_count(), threads);
}

// ---- Saves, loading and the end ----------------------------------------------------

TEST_F(GameTest, EverySwitchSavesAndALoadedGameComesBackWithItsScenario) {
  WriteLevelBody("cave",
                 "<params visit_once=\"false\"/><stored_actions><a actions=\"change_scene\">"
                 "<change_scene name=\"attic\" start_new=\"false\"/></a></stored_actions>");
  Start(0);
  EXPECT_TRUE(session->has_saved_game(user));
  Change("cave", false);
  // Inserted after the switch to cave has saved, so the mark reaches the file only with the save
  // of the next switch, the re-entry of cave.
  game->global_marks().insert("saved");
  Change("cave", false);

  // Gives a separate game that is not set on the session; the one being played stays untouched.
  // What is checked below is therefore there after loading alone, without an update.
  const auto loaded = session->load_game(user);
  ASSERT_TRUE(loaded.game) << loaded.error;
  auto* back = dynamic_cast<ov::OrlenValeGame*>(loaded.game.get());
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->scenario());
  EXPECT_EQ(back->scenario()->scene_count(), 4);
  EXPECT_EQ(back->scene_index(), 1);
  EXPECT_TRUE(back->has_global_mark("saved"));
  ASSERT_TRUE(back->current_scene());
  EXPECT_EQ(back->current_scene()->name(), "cave");
  // The cave's level names attic as a next scene, so loading has started its preparation again.
  EXPECT_EQ(back->preparers().count("attic"), 1u);
  EXPECT_TRUE(ov::find_inventory_game_object(*back));
  EXPECT_TRUE(ov::find_hint_game_object(*back));
  EXPECT_TRUE(ov::find_zoomed_content_factory(*back));
}

// A dynamic object's stage that the artists exported hidden and translucent:
// the dynamic object shows and hides its stages, so the stage it shows is
// opaque, in the built scene and in the scene read back by a process that
// has not built it (the level registered anew).
TEST_F(GameTest, AStageExportedHiddenAndTranslucentShowsOpaqueBuiltAndReadBack) {
  WritePictures("hall", 1, 8);
  Write(ov::scene_objects_folder("hall") + "/layer_positions.xml",
        "<root><picture_0 object_type=\"dynamic\" visible=\"false\" alpha=\"0.3\"/></root>");
  // Returns the first stage of the first dynamic object that has stages, or null if there is none.
  // The pointer does not own the stage, so it is valid only as long as the game keeps the scene.
  // The resources are loaded first.
  const auto shown_stage = [](ov::OrlenValeGame& from) -> ov::RenderableSceneObject* {
    const auto scene = from.current_scene();
    if (!scene || !scene->scene_resources()) return nullptr;
    scene->scene_resources()->load_all();
    for (size_t i = 0; i < scene->object_count(); ++i)
      if (const auto* dynamic = dynamic_cast<ov::DynamicSceneObject*>(scene->object_at(i).get()))
        if (!dynamic->stages().empty())
          return dynamic_cast<ov::RenderableSceneObject*>(dynamic->stages()[0].get());
    return nullptr;
  };
  Start(0);
  ov::RenderableSceneObject* stage = shown_stage(*game);
  ASSERT_NE(stage, nullptr);
  // The stage is looked for in the scene only after this update, since it is the dynamic object
  // that puts the stage it shows there.
  Step();
  ASSERT_NE(game->current_scene()->find_object(stage), nullptr) << "the stage shown is in the scene";
  EXPECT_TRUE(stage->is_visible());
  EXPECT_FLOAT_EQ(stage->alpha(), 1.0f);
  // The save made on entering the scene came before the update above; this one holds the stage as
  // already shown.
  ASSERT_TRUE(session->save_game(game, user));

  session->remove_game();
  game.reset();
  // Without this the level registered for the first game would still be there, and loading would
  // not have to register it itself.
  registry->remove_manager("hall");
  const auto loaded = session->load_game(user);
  ASSERT_TRUE(loaded.game) << loaded.error;
  game = std::dynamic_pointer_cast<ov::OrlenValeGame>(loaded.game);
  ASSERT_TRUE(game);
  session->set_game(game);
  // The earlier pointer died with the first game, so the stage is looked up again in the loaded
  // scene.
  stage = shown_stage(*game);
  ASSERT_NE(stage, nullptr);
  Step();
  ASSERT_NE(game->current_scene()->find_object(stage), nullptr);
  EXPECT_TRUE(stage->is_visible());
  EXPECT_FLOAT_EQ(stage->alpha(), 1.0f);
}

TEST_F(GameTest, CompletingTheScenarioEndsTheGame) {
  Start(0);
  Step(4);
  ASSERT_TRUE(session->has_saved_game(user));
  notes.clear();
  Dispatch(record("scenario_complete"));
  // The index and the complete flag change during the dispatch; detaching the scene, deleting the
  // save and leaving the session wait for the next update.
  EXPECT_EQ(game->scene_index(), -1);
  EXPECT_TRUE(game->complete());
  Step();
  EXPECT_EQ(notes, (Names{"detach_scene hall"}));
  EXPECT_FALSE(session->has_saved_game(user));
  EXPECT_FALSE(session->game());
  // Readable only because the fixture still holds the game after the session has dropped it.
  EXPECT_FALSE(game->current_scene());
  ASSERT_TRUE(completed);
  // Six updates in all: one in Start, four in Step(4) and the one that ends the game, so 6 * 0.01
  // = 0.06. The last update counts too.
  EXPECT_NEAR(completed->play_time, 6 * kDt, 1e-5);
  EXPECT_FLOAT_EQ(completed->play_time, game->play_time());
}

TEST_F(GameTest, TheGameDetachedInsideItsOwnUpdateOutlivesTheUpdate) {
  Start(0);
  const std::weak_ptr<ov::OrlenValeGame> held = game;
  game.reset();  // the session holds the only reference
  Dispatch(record("scenario_complete"));
  // During this update the session gives up the last reference to the game that is being updated,
  // so something must hold the game until the update returns.
  Step();
  EXPECT_FALSE(session->game());
  // Whatever held the game during the update has let go of it by now, so ending the scenario leaks
  // no game.
  EXPECT_TRUE(held.expired());
  ASSERT_TRUE(completed);
}

TEST_F(GameTest, WithoutAScenesNodeThereAreNoStandardObjectsAndNoStart) {
  game = std::make_shared<ov::OrlenValeGame>();
  game->set_scenario("root/orlen_vale/no_such_scenario");
  // A key without a scenes node is not kept: the game stays without key, scenario and standard
  // objects, and start_scene fails instead of building anything.
  EXPECT_TRUE(game->scenario_key().empty());
  EXPECT_FALSE(game->scenario());
  EXPECT_EQ(game->object_count(), 0u);
  EXPECT_FALSE(game->start_scene(0));

  auto with = std::make_shared<ov::OrlenValeGame>();
  with->set_scenario(kKey);
  // The order is fixed as inventory, hints, zoomed content, and the casts below check it by
  // position.
  ASSERT_EQ(with->object_count(), 3u);
  EXPECT_TRUE(std::dynamic_pointer_cast<ov::InventoryGameObject>(with->object_at(0)));
  EXPECT_TRUE(std::dynamic_pointer_cast<ov::HintGameObject>(with->object_at(1)));
  EXPECT_TRUE(std::dynamic_pointer_cast<ov::ZoomedContentFactory>(with->object_at(2)));
  with->remove_standard_objects();
  EXPECT_EQ(with->object_count(), 0u);
  EXPECT_FALSE(with->start_scene(3)) << "no builder";
  // The scenario has scenes 0 to 3, so 4 is the first index past the end.
  EXPECT_FALSE(with->start_scene(4)) << "no such scene";
}

}  // namespace
