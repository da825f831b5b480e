// The scene's reactions to the game's actions: each system action and each of
// the scene's script records reaches its member or object, a record missing a
// required parameter does nothing, and the edge cases designers meet (lists
// with unknown names, hidden mini-games, triggers started twice, delayed
// stored lists, close-ups inside sub-scenes).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/mobrin/skin/skin_test_support.h"
#include "engine/mobrin/sound_notes.h"
#include "framework/app/KovraAppBase.h"
#include "game/orlen_vale/scene/pending_resources.h"
#include "game/orlen_vale/scene/scene_test_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/monolith/MonolithMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/SoundsSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TriggerSceneObject.h"
#include "halvo/orlen_vale/script/SceneActions.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "support/FuzzCorpus.h"
#include "support/TempDir.h"

namespace {

using namespace scene_test;
namespace m = halvo::mobrin;
using halvo::mobrin_game::ActionName;

// The level of the scene "room": two stored lists, one at once and one
// delayed by 1.5 seconds.
constexpr const char* kRoomLevel =
    "<root><scenes><room><stored_actions>"
    "<now actions=\"show_interface\"/>"
    "<later actions=\"hide_interface\"><hide_interface action_delay=\"1.5\"/></later>"
    "</stored_actions></room></scenes></root>";

// The fixture holds what outlives a single room: the registered level, the notes, the sound
// recorder and the configuration folder. Tests build a Room as a local, optionally call Listen,
// then feed records through Send and look at the room. Because Room objects die before the fixture
// does, callbacks subscribed on a room may keep the fixture's this pointer.
class SceneActionsTest : public ::testing::Test,
                         public skin_test::SkinEnvironment<Kovra::KovraAppBase> {
 public:
  // The level file has to be written and registered under "room" before a test constructs a Room,
  // since the scene built there carries the same name and the "execute" records look up their
  // stored lists in that level. The message boxes are kept by free functions of the platform,
  // outside the fixture, so leftovers of an earlier test are dropped here.
  SceneActionsTest() {
    Write("xml/room.xml", kRoomLevel);
    registry->add_manager("room", env.root() + "/xml/room.xml");
    platform::clear_headless_message_boxes();
  }
  // Undoes the state kept outside the fixture. The configuration is reset only for tests that went
  // through LoadDesignMode, so the next test does not start with design mode still on.
  ~SceneActionsTest() override {
    platform::clear_headless_message_boxes();
    if (design_mode_loaded_) {
      // Read-only values keep what they loaded: load an empty configuration.
      m::app_config()->clear();
      m::user_config()->clear();
      // Must follow both clears: the values are read from whatever the configurations hold at this
      // moment.
      m::app_config()->load_values();
      m::app_config()->clear();
    }
  }

  // A scene "room" in an active game with material objects a and b,
  // takeable objects t1 and t2, a sound-groups object, a resources table and
  // a sub-scene s1 holding the object c.
  struct Room {
    // Members are initialised in declaration order and the initialiser of world calls Filled(),
    // which uses all of these objects. They therefore have to stay declared above world; moved
    // below it, they would be used before they exist.
    std::shared_ptr<ov::MaterialSceneObject> a = material("a", 1);
    std::shared_ptr<ov::MaterialSceneObject> b = material("b", 2);
    std::shared_ptr<ov::MaterialSceneObject> c = material("c", 3);
    std::shared_ptr<ov::TakeableSceneObject> t1 =
        std::make_shared<ov::TakeableSceneObject>("t1", 4);
    std::shared_ptr<ov::TakeableSceneObject> t2 =
        std::make_shared<ov::TakeableSceneObject>("t2", 5);
    std::shared_ptr<ov::SoundsSceneObject> sounds = std::make_shared<ov::SoundsSceneObject>();
    // The objects are in the scene before it joins the game, as in a level.
    World world{Filled()};

    // Runs during the construction of Room, as part of initialising world. The scene and the Room
    // share ownership of the objects, so a test can still look at an object after a record has
    // taken it out of the scene.
    std::shared_ptr<ov::OrlenValeScene> Filled() {
      auto scene = std::make_shared<ov::OrlenValeScene>("room");
      // Assigned before the object is added, so c enters the scene already belonging to s1 and not
      // to the main view.
      c->set_sub_scene("s1");
      // Iterates over the addresses of the two members, so no shared pointer is copied.
      for (auto* object : {&t1, &t2}) (*object)->set_renderable(std::make_shared<FakeRenderable>());
      // The element type is spelled out because the entries are pointers to different classes,
      // from which a plain braced list could not deduce one type.
      for (const std::shared_ptr<logic::BaseSceneObject>& object :
           std::initializer_list<std::shared_ptr<logic::BaseSceneObject>>{
               a, b, c, t1, t2, sounds, scene_test::pending_resources(0)})
        scene->add_object(object);
      return scene;
    }
    ov::OrlenValeScene& scene() { return *world.scene; }
  };

  // Notes the interface actions dispatched on the session.
  void Listen(Room& room) {
    // Both callbacks append to the fixture's notes in the order of dispatch. The captured name
    // points to a string literal, so it stays valid after this loop ends. Without a call to Listen
    // for the room, its interface actions leave no trace in notes.
    for (const char* name : {"show_interface", "hide_interface"}) {
      room.world.actions().subscribe(
          ActionName(name), [this, name](const logic::BaseAction&) { notes.push_back(name); });
    }
  }

  // Wraps the record in a custom_action and dispatches it on the room's own dispatcher, the one
  // Listen subscribes to. Tests check the effect right after this call returns; only delayed
  // entries need scene updates afterwards.
  static void Send(Room& room, const NamedProperties& record) {
    room.world.actions().dispatch(
        logic::BaseAction::make(halvo::mobrin_game::action_names::custom_action, record));
  }

  // Returns void because the ASSERT macros need that. A failing assertion leaves only this helper,
  // and the calling test goes on.
  void LoadDesignMode(bool on) {
    m::app_config()->clear();
    m::user_config()->clear();
    config_dir.write("config/app.cfg.xml", std::string("<config><debug design_mode=\"") +
                                               (on ? "1" : "0") + "\"/></config>\n");
    // Of the three paths only the application file is written by this helper. The load is still
    // expected to succeed, so absent user files have to be accepted.
    m::ConfigFilePaths paths;
    paths.application = config_dir.file("config/app.cfg.xml");
    paths.user = config_dir.file("product/config/app_user.cfg.xml");
    paths.fallback_user = config_dir.file("config/app_user.cfg.xml");
    ASSERT_TRUE(m::load_config_files(paths));
    ASSERT_EQ(ov::is_design_mode(), on);
    // Set last, once the load has been confirmed; the destructor reads it to decide whether the
    // configuration needs resetting.
    design_mode_loaded_ = true;
  }

  // Counts by class and not by name: each successful cast adds true, that is 1, and objects of
  // other classes add 0. This tells a newly made monolith game from a plain mini-game of the same
  // name.
  static size_t Monoliths(ov::OrlenValeScene& scene) {
    size_t count = 0;
    for (size_t i = 0; i < scene.object_count(); ++i)
      count += std::dynamic_pointer_cast<ov::MonolithMiniGameSceneObject>(scene.object_at(i)) !=
               nullptr;
    return count;
  }

  // Only triggers and mini-games are compared, each by its own name accessor. Other kinds are
  // passed over: in a fresh Room the name "a" gives 0 although a material object is called that.
  static size_t CountNamed(ov::OrlenValeScene& scene, const std::string& name) {
    size_t count = 0;
    for (size_t i = 0; i < scene.object_count(); ++i) {
      const auto object = scene.object_at(i);
      if (auto trigger = std::dynamic_pointer_cast<ov::TriggerSceneObject>(object))
        count += trigger->name() == name;
      if (auto game = std::dynamic_pointer_cast<ov::BaseMiniGameSceneObject>(object))
        count += game->config_name() == name;
    }
    return count;
  }

  // Shared by all rooms of one test and never emptied by Send or Listen, so a test clears it
  // before a step whose notes it wants to see alone.
  std::vector<std::string> notes;
  // Built from app and env, which come from the base class and so exist before this member. The
  // "play_sound" row asks it which files were requested from a folder, since playing a sound
  // changes nothing in the room itself.
  sound_test::SoundNotes sounds{*app, env.root() + "/cached"};
  test_support::TempDir config_dir;

 protected:
  bool design_mode_loaded_ = false;
};

// The values arrive in a std::map, so they are set in key order whatever order the caller wrote
// them in. A key given twice keeps its first value.
NamedProperties Record(const std::string& name, const std::map<std::string, std::string>& values) {
  NamedProperties properties(name);
  for (const auto& [key, value] : values) properties.set(key, value);
  return properties;
}

// One script record of the scene: its full form, what prepares the room, and
// whether its effect is there. Without any one of its required keys the
// record must leave the room as prepared.
struct RecordCase {
  // The full record. The loop over required keys works on copies of it, so it stays complete for
  // each pass.
  NamedProperties record;
  // Keys that are erased one at a time. Optional ones, such as "show_time" or "remove_on_hide",
  // appear in the record but must not be listed here, because the record still acts without them.
  std::vector<std::string> required;
  // Brings the room into a state in which the effect is not there yet, for example by hiding
  // objects that the record should show. It also runs before each partial record, ahead of the
  // snapshot.
  std::function<void(SceneActionsTest::Room&)> prepare;
  std::function<bool(SceneActionsTest::Room&, const std::vector<std::string>& notes)> effect;
};

// Everything a scene record can change in the room, as text.
std::string Snapshot(SceneActionsTest::Room& room, const std::vector<std::string>& notes) {
  std::string text;
  // The notes come first, so an interface action dispatched by a partial record shows up as a
  // difference even when no object changed.
  for (const auto& note : notes) text += note + ",";
  for (const auto& object : {room.a, room.b, room.c}) {
    // A visible object a in state "open" with cursor "hand" and one particle effect gives "a shown
    // open/hand/1,". Particles are only counted; their contents are not part of the text.
    text += object->name() + (object->is_visible() ? " shown " : " hidden ") + object->state() +
            "/" + object->cursor() + "/" + std::to_string(object->attached_particles().size()) +
            ",";
  }
  // std::to_string writes a float with six decimals, so an enabled group at half volume reads "amb
  // 0.500000 1,".
  for (const auto& [name, group] : room.sounds->groups())
    text += name + " " + std::to_string(group->volume) + " " + std::to_string(group->enabled) + ",";
  auto& scene = room.scene();
  // The two takeable flags are written side by side as digits: "11," when both can be taken, "10,"
  // when only t1 can. The rest are counts, except for the name of the current sub-scene. A new
  // kind of record whose effect touches something else needs its own entry here, or the partial
  // runs could not notice it.
  text += std::to_string(room.t1->is_takeable()) + std::to_string(room.t2->is_takeable()) + "," +
          std::to_string(room.sounds->groups().size()) + "," +
          std::to_string(scene.dialog_manager().queue().size()) + "," +
          std::to_string(scene.pending_removals().size()) + "," +
          std::to_string(scene.show_hide_manager().removal_queue_size()) + "," +
          std::to_string(scene.drop_objects_manager().flight_count()) + "," +
          std::to_string(scene.delayed_actions().size()) + "," + scene.current_sub_scene() + "," +
          std::to_string(scene.object_count()) + "," +
          std::to_string(scene.hidden_mini_games().size());
  return text;
}

bool Has(const std::vector<std::string>& notes, const std::string& note) {
  return std::find(notes.begin(), notes.end(), note) != notes.end();
}

// Each row runs once in full and once more for each of its required keys, every time in a new Room
// so that no row sees the effects of another. The 21 rows list 36 required keys, which makes 57
// rooms. Rows with no required keys, such as "show_interface", run only in full.
TEST_F(SceneActionsTest, EachRecordGivesItsEffectAndNothingWithoutARequiredParameter) {
  using Room = SceneActionsTest::Room;
  using Notes = std::vector<std::string>;
  // For rows whose effect is absent from a freshly built room.
  auto nothing = [](Room&) {};
  // The level of the room lists no groups: the group "amb" is listed by hand.
  auto sound_group = [](Room& room) { room.sounds->on_groups_changed("amb"); };
  const std::string hint_path = "root/scenes/common_scene/dialogs/text_hint_dialog";
  const std::vector<RecordCase> cases = {
      {Record("show_object", {{"name", "a; b; ghost"}, {"show_time", "0.00"}}),
       {"name"},
       [](Room& room) {
         // Objects start visible, so without hiding them first the check would pass even if the
         // record did nothing. The list also shows that a space after the separator is ignored and
         // that the unknown "ghost" does not stop the others.
         room.a->hide();
         room.b->hide();
       },
       [](Room& room, const Notes&) { return room.a->is_visible() && room.b->is_visible(); }},
      {Record("hide_object", {{"name", "a;b"}, {"hide_time", "0.00"}, {"remove_on_hide", "true"}}),
       {"name"},
       nothing,
       [](Room& room, const Notes&) {
         // With "remove_on_hide" the objects wait in the show-and-hide manager's queue, while
         // "remove_object" puts them in the scene's own pending removals. The two rows count
         // different queues on purpose.
         return !room.a->is_visible() && !room.b->is_visible() &&
                room.scene().show_hide_manager().removal_queue_size() == 2;
       }},
      {Record("remove_object", {{"name", "a; b"}}),
       {"name"},
       nothing,
       [](Room& room, const Notes&) { return room.scene().pending_removals().size() == 2; }},
      {Record("set_hint", {{"name", "hint_key"}}),
       {"name"},
       nothing,
       [hint_path](Room& room, const Notes&) {
         // A hint is queued as a dialog of the common scene, with the record's name carried as the
         // text key. Compare "show_dialog", where the name becomes part of the path and the text
         // key stays empty. The size is checked first because front() on an empty queue is
         // undefined.
         const auto& queue = room.scene().dialog_manager().queue();
         return queue.size() == 1 && queue.front().path == hint_path &&
                queue.front().manager_id == "common_scene" &&
                queue.front().text_key == "hint_key" && queue.front().resources != nullptr;
       }},
      {Record("show_interface", {}),
       {},
       nothing,
       [](Room&, const Notes& notes) { return Has(notes, "show_interface"); }},
      {Record("hide_interface", {}),
       {},
       nothing,
       [](Room&, const Notes& notes) { return Has(notes, "hide_interface"); }},
      {Record("add_particles", {{"obj_name", "a"},
                                {"particles_name", "sparks"},
                                {"image_id", "spark"},
                                {"psi", "sparks.psi"},
                                {"offset", "3; -4"}}),
       {"obj_name", "particles_name", "image_id", "psi", "offset"},
       nothing,
       [](Room& room, const Notes&) {
         // The comparison with end() comes before the fields are read, so a missing effect fails
         // the row and does not dereference an invalid iterator. The offset "3; -4" must split
         // into x 3 and y -4, blank and sign included.
         const auto found = room.a->attached_particles().find("sparks");
         return found != room.a->attached_particles().end() && found->second.image_id == "spark" &&
                found->second.psi == "sparks.psi" && found->second.offset.x == 3 &&
                found->second.offset.y == -4;
       }},
      {Record("remove_particles", {{"obj_name", "a"}, {"particles_name", "sparks"}}),
       {"obj_name", "particles_name"},
       [](Room& room) { room.a->add_particles("sparks", {}); },
       [](Room& room, const Notes&) { return room.a->attached_particles().empty(); }},
      {Record("set_takeable", {{"name", "t1; t2"}}),
       {"name"},
       [](Room& room) {
         // Both start out takeable, so they are switched off first. The "reset_takeable" row
         // relies on the same default: it needs no preparation, and t1, which its record does not
         // name, must stay takeable.
         room.t1->set_takeable(false);
         room.t2->set_takeable(false);
       },
       [](Room& room, const Notes&) { return room.t1->is_takeable() && room.t2->is_takeable(); }},
      {Record("reset_takeable", {{"name", "t2"}}),
       {"name"},
       nothing,
       [](Room& room, const Notes&) { return room.t1->is_takeable() && !room.t2->is_takeable(); }},
      {Record("show_dialog", {{"name", "talk"}}),
       {"name"},
       nothing,
       [](Room& room, const Notes&) {
         // The dialog is looked up under the scene's own dialogs and manager, "room", and carries
         // a dispatcher so that its actions have somewhere to go.
         const auto& queue = room.scene().dialog_manager().queue();
         return queue.size() == 1 &&
                queue.front().path == ov::scene_dialogs_key("room") + "/talk" &&
                queue.front().manager_id == "room" && queue.front().text_key.empty() &&
                queue.front().action_dispatcher != nullptr;
       }},
      {Record("execute", {{"name", "now"}}),
       {"name"},
       nothing,
       [](Room&, const Notes& notes) { return Has(notes, "show_interface"); }},
      {Record("start_trigger", {{"name", "tr"}}),
       {"name"},
       nothing,
       [](Room& room, const Notes&) { return CountNamed(room.scene(), "tr") == 1; }},
      {Record("set_object_state", {{"object_name", "a"}, {"state_name", "open"}}),
       {"object_name", "state_name"},
       nothing,
       [](Room& room, const Notes&) { return room.a->state() == "open"; }},
      {Record("play_sound", {{"name", "door"}}),
       {"name"},
       nothing,
       [this](Room&, const Notes&) {
         // Not in the scene's table: asked for as the file of the scene's folder.
         return Has(sounds.asked_in(ov::scene_objects_folder("room")), "sounds/door");
       }},
      {Record("set_sound_group_volume", {{"name", "amb"}, {"volume", "0.50"}, {"time", "2.00"}}),
       {"name", "volume", "time"},
       sound_group,
       [](Room& room, const Notes&) {
         // count() guards at(), which throws for an unknown group. The volume is expected right
         // after the send even though the record gives a time of 2 seconds. Comparing with == is
         // exact here because 0.5 has an exact binary form.
         const auto& groups = room.sounds->groups();
         return groups.count("amb") == 1 && groups.at("amb")->volume == 0.5f;
       }},
      {Record("enable_sound_group", {{"name", "amb"}, {"enable", "false"}}),
       {"name", "enable"},
       sound_group,
       [](Room& room, const Notes&) {
         // The group has to exist and be off; a missing group counts as failure, not as a disabled
         // one.
         const auto& groups = room.sounds->groups();
         return groups.count("amb") == 1 && !groups.at("amb")->enabled;
       }},
      {Record("start_mini_game", {{"type", "monolith_plate"}, {"name", "mg"}}),
       {"type", "name"},
       nothing,
       [](Room& room, const Notes&) { return Monoliths(room.scene()) == 1; }},
      {Record("drop_object", {{"name", "a"},
                              {"position", "100; 200"},
                              {"time", "1.00"},
                              {"x_ra", "0.00"},
                              {"x_rb", "0.00"},
                              {"y_ra", "0.00"},
                              {"y_rb", "0.00"}}),
       {"name", "position", "time", "x_ra", "x_rb", "y_ra", "y_rb"},
       nothing,
       [](Room& room, const Notes&) {
         // The flight count alone would not tell which object is flying, so the manager is also
         // asked about a by its raw pointer.
         return room.scene().drop_objects_manager().flight_count() == 1 &&
                room.scene().drop_objects_manager().is_dropping(room.a.get());
       }},
      {Record("set_object_cursor", {{"name", "a;ghost; b"}, {"cursor", "hand"}}),
       {"name", "cursor"},
       nothing,
       [](Room& room, const Notes&) {
         // The unknown name stands in the middle of the list, so b gets its cursor only if the
         // search goes on after a miss.
         return room.a->cursor() == "hand" && room.b->cursor() == "hand";
       }},
      {Record("show_sub_scene", {{"name", "s1"}}),
       {"name"},
       nothing,
       [](Room& room, const Notes&) {
         // Entering the sub-scene changes both sides: its own object c becomes visible and the
         // main view's object a is hidden.
         return room.scene().current_sub_scene() == "s1" && room.c->is_visible() &&
                !room.a->is_visible();
       }},
  };
  // "zoom_object" and "hide_all_zoomed" are tried with real close-ups in
  // the close-ups' tests.
  ASSERT_EQ(cases.size(), 21u);

  // The trace adds the record's name to a failure message, as the expectations below are shared by
  // all rows.
  for (const RecordCase& row : cases) {
    SCOPED_TRACE(row.record.name());
    {
      Room room;
      Listen(room);
      row.prepare(room);
      // Empties what earlier rows left in the shared notes, as well as anything prepare caused.
      // Otherwise an old "show_interface" note could make a later row pass.
      notes.clear();
      Send(room, row.record);
      EXPECT_TRUE(row.effect(room, notes));
    }
    for (const std::string& key : row.required) {
      SCOPED_TRACE("without " + key);
      Room room;
      Listen(room);
      row.prepare(room);
      notes.clear();
      // A copy that loses exactly one key, so a failure points to that key alone; for
      // "drop_object" this gives seven runs.
      NamedProperties partial = row.record;
      partial.properties().erase(key);
      // Taken after prepare, so the preparation itself does not count as a change.
      const std::string before = Snapshot(room, notes);
      Send(room, partial);
      EXPECT_EQ(Snapshot(room, notes), before);
    }
  }
}

// Here the key is present with an empty value, unlike the table test, which erases it. All the
// records go to one room, since none of them may change it and nothing has to be separated.
TEST_F(SceneActionsTest, NamesThatMustNotBeEmptyRefuseAnEmptyValue) {
  const NamedProperties records[] = {
      Record("set_hint", {{"name", ""}}),
      Record("zoom_object", {{"object", ""}}),
      Record("show_dialog", {{"name", ""}}),
      Record("execute", {{"name", ""}}),
      Record("start_trigger", {{"name", ""}}),
      Record("play_sound", {{"name", ""}}),
      Record("set_object_state", {{"object_name", ""}, {"state_name", "open"}}),
  };
  Room room;
  for (const auto& record : records) Send(room, record);
  EXPECT_TRUE(room.scene().dialog_manager().queue().empty());
  EXPECT_TRUE(notes.empty());
  // A trigger started in spite of its empty name would be counted here, under that empty name.
  EXPECT_EQ(CountNamed(room.scene(), ""), 0u);
  // An empty object name with a valid state must not fall back to some other object.
  EXPECT_EQ(room.a->state(), "normal");
}

// These actions are dispatched directly and not wrapped as custom records. They run lists stored
// on the objects and items, whose records then show up in notes through Listen.
TEST_F(SceneActionsTest, TheSystemActionsRunTheObjectsAndItemsLists) {
  Room room;
  Listen(room);
  const std::vector<NamedProperties> show = {Record("show_interface", {})};
  const std::vector<NamedProperties> hide = {Record("hide_interface", {})};
  namespace names = ov::game_action_names;

  // A click runs the list of the object's current state only.
  room.a->set_state_actions("open", show);
  // The object is still in state "normal" and the list belongs to "open", so this click must stay
  // silent. The same click after set_state runs it, which shows that the state is read at the time
  // of the click.
  room.world.actions().dispatch(logic::BaseAction::make_click_material_object(room.a));
  EXPECT_TRUE(notes.empty());
  room.a->set_state("open");
  room.world.actions().dispatch(logic::BaseAction::make_click_material_object(room.a));
  EXPECT_EQ(notes, std::vector<std::string>{"show_interface"});

  // Taking runs the take list.
  notes.clear();
  room.t1->set_on_take_actions(hide);
  // The parameter is converted to a pointer to the base class, so the action carries a
  // BaseSceneObject and not the takeable type.
  room.world.actions().dispatch(logic::BaseAction::make(
      names::take_object, std::shared_ptr<logic::BaseSceneObject>(room.t1)));
  EXPECT_EQ(notes, std::vector<std::string>{"hide_interface"});

  // An item used on an object: the object's own list, else "default", else
  // nothing.
  auto item = std::make_shared<ov::InventoryItemGameObject>("key");
  item->object_actions()["a"] = show;
  // Filled to show that this key is no fallback: using the item on b below still runs nothing
  // until "default" exists.
  item->object_actions()["any_click"] = show;
  // Clears the notes first and returns a copy, so each result belongs to one use only. The item is
  // captured by reference, so the "default" list added later is seen by the next call.
  auto use_on = [&](const std::shared_ptr<ov::MaterialSceneObject>& target) {
    notes.clear();
    room.world.actions().dispatch(logic::BaseAction::make(
        names::click_with_inventory_item, ov::ClickWithInventoryItemParameter(target, item)));
    return notes;
  };
  EXPECT_EQ(use_on(room.a), std::vector<std::string>{"show_interface"});
  EXPECT_TRUE(use_on(room.b).empty());
  item->object_actions()["default"] = hide;
  EXPECT_EQ(use_on(room.b), std::vector<std::string>{"hide_interface"});
}

// Hiding moves the mini-game out of the scene into a map keyed by its configured name, and a start
// looks in that map before it considers the kind. The steps build on each other in one room, so
// their order matters.
TEST_F(SceneActionsTest, AHiddenMiniGameComesBackAsItWasThenAStartCreatesANewOne) {
  Room room;
  // A plain mini-game of the base class, which Monoliths does not count. The later count of 1 can
  // therefore only come from an object made by the start record.
  auto game = std::make_shared<ov::BaseMiniGameSceneObject>("mg");
  room.scene().add_object(game);
  room.world.actions().dispatch(
      logic::BaseAction::make(ov::game_action_names::hide_mini_game, std::string("mg")));
  EXPECT_EQ(CountNamed(room.scene(), "mg"), 0u);
  ASSERT_EQ(room.scene().hidden_mini_games().count("mg"), 1u);
  // The map holds the very same object, not a copy, so its progress survives being hidden.
  EXPECT_EQ(room.scene().hidden_mini_games().at("mg"), game);

  // Whatever kind the start names, the hidden object comes back.
  Send(room, Record("start_mini_game", {{"type", "unknown_kind"}, {"name", "mg"}}));
  EXPECT_TRUE(room.scene().hidden_mini_games().empty());
  EXPECT_NE(room.scene().find_object(game.get()), nullptr);
  EXPECT_TRUE(notes.empty());

  // Nothing hidden under the name now: the kind makes a new object.
  Send(room, Record("start_mini_game", {{"type", "monolith_plate"}, {"name", "mg"}}));
  // The restored mini-game is still in the scene under the same name; a start does not refuse a
  // name already in use there.
  EXPECT_EQ(Monoliths(room.scene()), 1u);

  // Kinds outside the table and empty names make nothing.
  const size_t objects = room.scene().object_count();
  Send(room, Record("start_mini_game", {{"type", "unknown_kind"}, {"name", "other"}}));
  // Differs from the valid kind only in its capital letter, so the kinds are matched with regard
  // to case.
  Send(room, Record("start_mini_game", {{"type", "Monolith_plate"}, {"name", "other"}}));
  // The kind is valid here, so only the empty name can be the reason that nothing is made.
  Send(room, Record("start_mini_game", {{"type", "monolith_plate"}, {"name", ""}}));
  EXPECT_EQ(room.scene().object_count(), objects);
  // Hiding a name no mini-game has does nothing.
  room.world.actions().dispatch(
      logic::BaseAction::make(ov::game_action_names::hide_mini_game, std::string("ghost")));
  EXPECT_TRUE(room.scene().hidden_mini_games().empty());
}

// The first part runs with design mode not loaded, the second with it on. Both create two
// triggers, so the mode affects only the message and not whether the second trigger starts.
TEST_F(SceneActionsTest, ATriggerStartedTwiceRunsTwiceAndOnlyDesignModeWarns) {
  {
    // Scoped so that this room is gone before the configuration changes.
    Room room;
    Send(room, Record("start_trigger", {{"name", "tr"}}));
    Send(room, Record("start_trigger", {{"name", "tr"}}));
    EXPECT_EQ(CountNamed(room.scene(), "tr"), 2u);
    EXPECT_TRUE(platform::headless_message_boxes().empty());
  }
  LoadDesignMode(true);
  Room room;
  Send(room, Record("start_trigger", {{"name", "tr"}}));
  // The first start must be silent in design mode too: the message depends on a trigger of that
  // name already being there.
  EXPECT_TRUE(platform::headless_message_boxes().empty());
  Send(room, Record("start_trigger", {{"name", "tr"}}));
  EXPECT_EQ(CountNamed(room.scene(), "tr"), 2u);
  const auto shown = platform::headless_message_boxes();
  ASSERT_EQ(shown.size(), 1u);
  // The trigger's name is put into the middle of the text, and the whole string is compared, so
  // any change of wording or encoding fails here.
  EXPECT_EQ(shown[0].text, "Триггер: tr уже запущен!");
  EXPECT_EQ(shown[0].caption, "Error");
  EXPECT_EQ(shown[0].type, platform::win::MB_ICONINFORMATION);
}

// Each block has its own Room, so the cases are independent and may be reordered.
TEST_F(SceneActionsTest, EdgeCasesOfNamesAndDefaults) {
  {
    // drop_object names one object with its whole text: a list finds none.
    Room room;
    Send(room, Record("drop_object", {{"name", "a;b"},
                                      {"position", "1; 2"},
                                      {"time", "1.00"},
                                      {"x_ra", "0.00"},
                                      {"x_rb", "0.00"},
                                      {"y_ra", "0.00"},
                                      {"y_rb", "0.00"}}));
    EXPECT_EQ(room.scene().drop_objects_manager().flight_count(), 0u);
  }
  {
    // hide_object without remove_on_hide hides and keeps the object.
    Room room;
    // No "hide_time" is given either, and the object is still hidden as soon as the record has
    // been handled.
    Send(room, Record("hide_object", {{"name", "a"}}));
    EXPECT_FALSE(room.a->is_visible());
    EXPECT_EQ(room.scene().show_hide_manager().removal_queue_size(), 0u);
    // One update gives a wrongly scheduled removal the chance to happen before the object is
    // looked for.
    room.scene().update(0.1f);
    EXPECT_NE(room.scene().find_object(room.a.get()), nullptr);
  }
  {
    // Objects of another class are not found by a record's class:
    // set_takeable names a plain material object.
    Room room;
    Send(room, Record("set_takeable", {{"name", "a"}}));
    Send(room, Record("remove_object", {{"name", "ghost"}}));
    EXPECT_TRUE(room.scene().pending_removals().empty());
  }
  {
    // Records of other types pass the scene by.
    Room room;
    // This type and the empty one below are not handled by the scene, although the first names an
    // existing object.
    Send(room, Record("set_mark", {{"name", "a"}}));
    Send(room, Record("", {}));
    EXPECT_TRUE(room.a->is_visible());
  }
}

// The delay is counted down by the scene's update, not by a real clock, so the test sets the time
// itself.
TEST_F(SceneActionsTest, StoredListsRunTheirDelaysOnSceneTime) {
  Room room;
  Listen(room);
  Send(room, Record("execute", {{"name", "later"}}));
  // The list's single entry has to wait in the scene's delayed actions; it must not have been
  // dispatched already.
  ASSERT_EQ(room.scene().delayed_actions().size(), 1u);
  EXPECT_FLOAT_EQ(room.scene().delayed_actions().front().delay, 1.5f);
  room.scene().update(1.4f);
  EXPECT_TRUE(notes.empty());
  // The updates add up to 1.6 seconds against a delay of 1.5. Stopping at 1.4 and then passing the
  // limit by a clear margin keeps float rounding from deciding the result.
  room.scene().update(0.2f);
  EXPECT_EQ(notes, std::vector<std::string>{"hide_interface"});

  // A list that is not in the level runs nothing.
  notes.clear();
  // The empty queue checked afterwards also shows that the entry run above has left it, so it
  // cannot fire again.
  Send(room, Record("execute", {{"name", "missing"}}));
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(room.scene().delayed_actions().empty());
}

// The fuzz target's text: one record a line, the name then tab-separated
// "key=value" fields.
std::string FuzzText(const std::vector<NamedProperties>& records) {
  std::string text;
  for (const auto& record : records) {
    text += record.name();
    // Record("set_takeable", {{"name", "t"}}) becomes "set_takeable", a tab, "name=t" and a line
    // break. Nothing is escaped, so a tab or line break inside a value would be read as a new
    // field or record.
    for (const auto& [key, value] : record.properties()) text += "\t" + key + "=" + value;
    text += "\n";
  }
  return text;
}

// Gives one seed for each record of the list, named after its type, then three combined ones: 23
// plus 3 makes 26. As the type is the seed's name, a second record of the same type in the list
// would repeat a name; variants belong in a combined seed.
test_support::Seeds CustomActionSeeds() {
  const std::vector<NamedProperties> every = {
      Record("show_object", {{"name", "a; b; ghost"}, {"show_time", "0.50"}}),
      Record("hide_object", {{"name", "a;;b"}, {"hide_time", "0.20"}, {"remove_on_hide", "true"}}),
      Record("remove_object", {{"name", "a; c"}}),
      Record("set_hint", {{"name", "hint_key"}}),
      Record("show_interface", {}),
      Record("hide_interface", {}),
      Record("add_particles", {{"obj_name", "a"},
                               {"particles_name", "p"},
                               {"image_id", "i"},
                               {"psi", "p.psi"},
                               {"offset", "1; 2"}}),
      Record("remove_particles", {{"obj_name", "a"}, {"particles_name", "p"}}),
      Record("hide_all_zoomed", {}),
      Record("set_takeable", {{"name", "t"}}),
      Record("reset_takeable", {{"name", "t; a"}}),
      Record("zoom_object", {{"object", "c"}}),
      Record("show_dialog", {{"name", "talk"}}),
      Record("execute", {{"name", "list"}}),
      Record("start_trigger", {{"name", "tr"}}),
      Record("set_object_state", {{"object_name", "b"}, {"state_name", "open"}}),
      Record("play_sound", {{"name", "door"}}),
      Record("set_sound_group_volume", {{"name", "amb"}, {"volume", "0.50"}, {"time", "1.00"}}),
      Record("enable_sound_group", {{"name", "amb"}, {"enable", "true"}}),
      Record("start_mini_game", {{"type", "pipes"}, {"name", "mg2"}}),
      Record("drop_object", {{"name", "b"},
                             {"position", "512; 384"},
                             {"time", "1.00"},
                             {"x_ra", "0.00"},
                             {"x_rb", "0.00"},
                             {"y_ra", "0.00"},
                             {"y_rb", "0.00"}}),
      Record("set_object_cursor", {{"name", "a; b"}, {"cursor", "hand"}}),
      Record("show_sub_scene", {{"name", "s1"}}),
  };
  test_support::Seeds seeds;
  for (const auto& record : every) seeds.emplace_back(record.name(), FuzzText({record}));
  // All the records in list order as one text, so each acts on what the earlier ones left behind,
  // with the change of sub-scene coming last.
  seeds.emplace_back("all", FuzzText(every));
  // Odd values: missing and empty parameters, numbers that are none or out of
  // range, an unknown type, a stored list that runs itself.
  seeds.emplace_back(
      "odd", FuzzText({Record("drop_object", {{"name", "a"},
                                              {"position", "99999999999; -5"},
                                              {"time", "nan"},
                                              {"x_ra", "inf"},
                                              {"x_rb", "-inf"},
                                              {"y_ra", "1e39"},
                                              {"y_rb", "x"}}),
                       Record("show_object", {{"name", ";;;"}, {"show_time", "-1"}}),
                       Record("hide_object", {{"name", "a"}, {"hide_time", "nan"}}),
                       Record("add_particles", {{"obj_name", "a"},
                                                {"particles_name", ""},
                                                {"image_id", ""},
                                                {"psi", ""},
                                                {"offset", "1"}}),
                       Record("set_sound_group_volume", {{"name", ""}, {"volume", "-3"}}),
                       Record("execute", {{"name", "loop"}}), Record("no_such_type", {{"x", "y"}}),
                       Record("", {})}));
  // The order is the point of this seed: c is zoomed inside its sub-scene and removed while
  // zoomed, then an empty sub-scene name is sent and the same trigger is started twice.
  seeds.emplace_back(
      "sub_scene_zoom",
      FuzzText({Record("show_sub_scene", {{"name", "s1"}}),
                Record("zoom_object", {{"object", "c"}}), Record("remove_object", {{"name", "c"}}),
                Record("show_sub_scene", {{"name", ""}}), Record("start_trigger", {{"name", "tr"}}),
                Record("start_trigger", {{"name", "tr"}})}));
  return seeds;
}

TEST_F(SceneActionsTest, FuzzCorpusIsWhatTheGeneratorWrites) {
  // Changing a record, its place in the list or the text format changes the expected files, so the
  // stored corpus has to be written again together with the code.
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_CUSTOM_ACTION_CORPUS,
                                                     CustomActionSeeds(), 4096);
}

}  // namespace
