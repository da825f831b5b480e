// The ownership tree of the game's logic: the order in which adding,
// inserting, removing, activating, updating, attaching, reading and
// destroying call the hooks of objects, scenes and games, as one table of
// recorded journals; and the typed lookups over a scene.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "game_test_classes.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"

namespace {

using namespace game_test;
namespace names = halvo::mobrin_game::action_names;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseGame;
using halvo::mobrin_game::logic::BaseGameSession;
using halvo::mobrin_game::logic::BaseInputHandler;

// A session, a game, two scenes, three items, a handler and two counters;
// the session's listeners note the base layer's actions.
struct World {
  World() {
    for (const auto& name : {names::attach_game, names::detach_game}) {
      // The listener outlives the loop and the list it walks, so it captures the name by value.
      session.actions().subscribe(name, [name](const BaseAction& action) {
        // The link is read while the action is being delivered, so the note tells whether the game
        // was still tied to the session at that moment.
        const auto& held = action.parameter<std::shared_ptr<BaseGame>>();
        note(name.name() + (held->session() ? " (attached)" : " (detached)"));
      });
    }
    for (const auto& name : {names::attach_input_handler, names::detach_input_handler}) {
      session.actions().subscribe(name, [name](const BaseAction& action) {
        note(name.name() + "(" + label_of(action.parameter<BaseInputHandler*>()) + ")");
      });
    }
  }
  // The game attached, holding both scenes: both active.
  void attach_with_scenes() {
    // The game goes into the session first, so each scene becomes active as it is added.
    session.set_game(game);
    game->add_object(a);
    game->add_object(b);
  }

  // Declared first and so destroyed last: the session outlives the objects below that may be
  // linked to it.
  BaseGameSession session;
  // The world keeps its own reference to each object. One taken out of a scene or game therefore
  // stays alive, and a destruction case has to reset the world's pointer itself.
  std::shared_ptr<RecordingGame> game = std::make_shared<RecordingGame>();
  std::shared_ptr<Room> a = std::make_shared<Room>("A");
  std::shared_ptr<Room> b = std::make_shared<Room>("B");
  std::shared_ptr<Item> x = std::make_shared<Item>("x");
  std::shared_ptr<Item> y = std::make_shared<Item>("y");
  std::shared_ptr<Item> z = std::make_shared<Item>("z");
  std::shared_ptr<Handler> h = std::make_shared<Handler>("h");
  std::shared_ptr<Counter> c1 = std::make_shared<Counter>("c1");
  std::shared_ptr<Counter> c2 = std::make_shared<Counter>("c2");
  // Carries the serialized game from the setup of the reading case to its act.
  std::string bytes;
};

// One row of the table: setup brings a fresh world to the starting state, act makes the change
// under test, and expected lists each line noted during act, in order.
struct HookCase {
  const char* name;
  std::function<void(World&)> setup;  // not journaled
  std::function<void(World&)> act;
  std::vector<std::string> expected;
};

// The table is built on the first call and shared afterwards. The rows hold no world of their own;
// their functions receive one, so a row cannot affect another.
const std::vector<HookCase>& hook_cases() {
  static const std::vector<HookCase> cases = {
      {"an object moved between active scenes",
       [](World& w) {
         w.attach_with_scenes();
         w.a->add_object(w.x);
       },
       [](World& w) { w.b->add_object(w.x); },
       {"A.on_object_removed(x)", "x.on_deactivate", "A.on_object_deactivated(x)", "x.on_removed",
        "x.on_added", "x.on_activate", "B.on_object_added(x)", "B.on_object_activated(x)"}},
      {"an object moved between inactive scenes",
       [](World& w) { w.a->add_object(w.x); },
       [](World& w) { w.b->add_object(w.x); },
       {"A.on_object_removed(x)", "x.on_removed", "x.on_added", "B.on_object_added(x)"}},
      {"an object moved from an active scene to an inactive one",
       [](World& w) {
         // Only scene A joins the attached game. B stays outside and inactive, so x is deactivated
         // on leaving A and not activated again.
         w.session.set_game(w.game);
         w.game->add_object(w.a);
         w.a->add_object(w.x);
       },
       [](World& w) { w.b->add_object(w.x); },
       {"A.on_object_removed(x)", "x.on_deactivate", "A.on_object_deactivated(x)", "x.on_removed",
        "x.on_added", "B.on_object_added(x)"}},
      {"insert at index 0 goes first",
       [](World& w) {
         w.a->add_object(w.x);
         w.a->add_object(w.y);
       },
       [](World& w) {
         w.a->insert_object(w.z, 0);
         note(order_of(*w.a));
       },
       {"z.on_added", "A.on_object_added(z)", "A: z x y"}},
      {"insert at index 7 goes last",
       [](World& w) {
         w.a->add_object(w.x);
         w.a->add_object(w.y);
       },
       [](World& w) {
         // The scene holds two items, so index 7 lies past the end and is treated as the end.
         w.a->insert_object(w.z, 7);
         note(order_of(*w.a));
       },
       {"z.on_added", "A.on_object_added(z)", "A: x y z"}},
      {"insert of an object of the same scene counts after its removal",
       [](World& w) {
         for (const auto& item : {w.x, w.y, w.z}) w.a->add_object(item);
       },
       [](World& w) {
         // Taking x out first leaves y z, and index 2 is then the end, giving y z x. Counted
         // before the removal, index 2 would mean in front of z and give y x z.
         w.a->insert_object(w.x, 2);
         note(order_of(*w.a));
       },
       {"A.on_object_removed(x)", "x.on_removed", "x.on_added", "A.on_object_added(x)",
        "A: y z x"}},
      {"an update removing a later object skips it",
       [](World& w) {
         w.attach_with_scenes();
         for (const auto& item : {w.x, w.y, w.z}) w.a->add_object(item);
         // The hook fires in x's update, before the walk reaches z. The removal must neither give
         // z an update nor make the walk miss y.
         w.x->on_update_once = [&w] { w.a->remove_object(w.z.get()); };
       },
       [](World& w) {
         w.a->run_update(0.5f);
         note(order_of(*w.a));
       },
       {"A.update", "x.update", "A.on_object_removed(z)", "z.on_deactivate",
        "A.on_object_deactivated(z)", "z.on_removed", "y.update", "A: x y"}},
      {"an update adding an object updates it from the next tick",
       [](World& w) {
         w.attach_with_scenes();
         w.a->add_object(w.x);
         w.a->add_object(w.y);
         // The new item is added and activated at once, in the middle of the update, but gets its
         // first update only in the next run.
         w.x->on_update_once = [&w] { w.a->add_object(w.z); };
       },
       [](World& w) {
         w.a->run_update(0.5f);
         // Separates the lines of the two updates in the journal.
         note("tick");
         w.a->run_update(0.5f);
       },
       {"A.update", "x.update", "z.on_added", "z.on_activate", "A.on_object_added(z)",
        "A.on_object_activated(z)", "y.update", "tick", "A.update", "x.update", "y.update",
        "z.update"}},
      {"an object moved to another scene during an update is still updated",
       [](World& w) {
         w.a->add_object(w.x);
         w.a->add_object(w.y);
         // Unlike an object that was simply removed, y has an owner again when its turn comes, and
         // it is updated in the walk of the scene it left. No game is attached, so no activation
         // lines appear.
         w.x->on_update_once = [&w] { w.b->add_object(w.y); };
       },
       [](World& w) { w.a->run_update(0.5f); },
       {"A.update", "x.update", "A.on_object_removed(y)", "y.on_removed", "y.on_added",
        "B.on_object_added(y)", "y.update"}},
      {"attaching a game holding a scene activates the scene, then each object",
       [](World& w) {
         w.a->add_object(w.x);
         w.a->add_object(w.y);
       },
       [](World& w) {
         // Adding the scene to a detached game activates nothing. Attaching the game then sends
         // the action, calls the game's hook, activates the scene and goes through its objects in
         // order, telling the scene after each one.
         w.game->add_object(w.a);
         w.session.set_game(w.game);
       },
       {"A.on_added", "game.on_object_added(A)", "attach_game (attached)", "game.on_attached",
        "A.on_activate", "x.on_activate", "A.on_object_activated(x)", "y.on_activate",
        "A.on_object_activated(y)"}},
      {"reading into a game holding objects removes them first",
       [](World& w) {
         // The source game lives only inside this function; what remains of it is its bytes,
         // holding the single counter c3.
         w.bytes = written([](OStream& out) {
           BaseGame source;
           source.add_object(std::make_shared<Counter>("c3"));
           source.write(out);
         });
         w.session.set_game(w.game);
         w.game->add_object(w.c1);
         w.game->add_object(w.c2);
       },
       [](World& w) {
         std::stringbuf buffer(w.bytes, std::ios_base::in | std::ios_base::binary);
         IStream in(&buffer);
         // The old objects leave with their full removal hooks, but the object read in is only
         // activated: neither its on_added nor the game's on_object_added is noted.
         w.game->read(in);
         ASSERT_TRUE(in.good());
         // Guards the access to index 0 below. A failed ASSERT leaves this function only, and the
         // journal is still compared afterwards.
         ASSERT_EQ(w.game->object_count(), 1u);
         EXPECT_EQ(w.game->object_at(0)->game(), w.game.get());
       },
       {"game.on_object_removed(c1)", "c1.on_deactivate", "c1.on_removed",
        "game.on_object_removed(c2)", "c2.on_deactivate", "c2.on_removed", "c3.on_activate"}},
      {"destroying a scene removes its objects from the front",
       [](World& w) {
         // Called directly, this makes the scene active without a game or session, so the items
         // are activated when added and must be deactivated when the scene goes.
         w.a->on_activate();
         for (const auto& item : {w.x, w.y}) w.a->add_object(item);
       },
       // The scene's own overrides no longer run; the objects' do.
       [](World& w) { w.a.reset(); },
       {"x.on_deactivate", "x.on_removed", "y.on_deactivate", "y.on_removed"}},
      {"destroying a game removes its objects from the front",
       [](World& w) {
         w.game->add_object(w.c1);
         w.game->add_object(w.a);
         w.game->add_object(w.c2);
         w.a->add_object(w.x);
         // With the world's pointer gone, the scene dies as the game drops it, so x is removed
         // between A and c2. No deactivation is noted because the game was never attached.
         w.a.reset();  // the game holds the scene alone
       },
       [](World& w) {
         w.game.reset();
         // The counter outlives the game through the world's reference, so its link back to the
         // game must have been cleared.
         EXPECT_EQ(w.c1->game(), nullptr);
       },
       {"c1.on_removed", "A.on_removed", "x.on_removed", "c2.on_removed"}},
      {"an input handler is announced before the scene's on_object_added",
       [](World& w) { w.attach_with_scenes(); },
       [](World& w) { w.a->add_object(w.h); },
       {"h.on_added", "h.on_activate", "attach_input_handler(h)", "A.on_object_added(h)",
        "A.on_object_activated(h)"}},
      {"detaching the game withdraws the handler before detach_game",
       [](World& w) {
         w.attach_with_scenes();
         w.a->add_object(w.h);
       },
       [](World& w) { w.session.remove_game(); },
       {"game.on_detached", "A.on_deactivate", "h.on_deactivate", "detach_input_handler(h)",
        "A.on_object_deactivated(h)", "B.on_deactivate", "detach_game (attached)"}},
      {"an input handler out of reach of a session announces nothing",
       [](World& w) { w.a->on_activate(); },
       [](World& w) {
         // The scene is active, so the handler is activated and deactivated as usual, but there is
         // no dispatcher to carry its attach and detach actions.
         w.a->add_object(w.h);
         w.a->remove_object(w.h.get());
       },
       {"h.on_added", "h.on_activate", "A.on_object_added(h)", "A.on_object_activated(h)",
        "A.on_object_removed(h)", "h.on_deactivate", "A.on_object_deactivated(h)", "h.on_removed"}},
      {"removing from an owner that does not hold the object changes nothing",
       [](World& w) {
         w.a->add_object(w.x);
         w.game->add_object(w.c1);
       },
       [](World& w) {
         // A scene that does not hold the object, and a null pointer, both give an empty result
         // and no hook lines.
         note(w.b->remove_object(w.x.get()) ? "removed" : "empty");
         note(w.b->remove_object(nullptr) ? "removed" : "empty");
         // The same rule for games: c1 belongs to another game and must stay there, with its link
         // intact.
         BaseGame other;
         note(other.remove_object(w.c1.get()) ? "removed" : "empty");
         note(order_of(*w.a));
         note(w.c1->game() == w.game.get() ? "c1 stays" : "c1 moved");
       },
       {"empty", "empty", "empty", "A: x", "c1 stays"}},
  };
  return cases;
}

TEST(GameObjects, HookOrders) {
  for (const HookCase& c : hook_cases()) {
    SCOPED_TRACE(c.name);
    // Declared outside the inner blocks, so the lines can be compared once the recording and the
    // world are gone.
    std::vector<std::string> lines;
    {
      World world;
      c.setup(world);
      {
        // The recording covers act alone. Setup runs before it starts, and the world is destroyed
        // after it ends, so neither adds lines to the journal.
        Recording recording(lines);
        c.act(world);
      }
    }
    EXPECT_EQ(lines, c.expected);
  }
}

// An object finds its dispatcher through its scene, the scene's game and the game's session. Each
// link is added in turn, and the answer stays null until the last one is in place.
TEST(GameObjects, OwnersAndDispatchersFollowTheLinks) {
  World w;
  EXPECT_EQ(w.x->actions(), nullptr);
  w.a->add_object(w.x);
  EXPECT_EQ(w.x->scene(), w.a.get());
  EXPECT_EQ(w.x->actions(), nullptr);  // the scene is in no game
  w.game->add_object(w.a);
  EXPECT_EQ(w.a->game(), w.game.get());
  EXPECT_EQ(w.x->actions(), nullptr);  // the game is detached
  w.session.set_game(w.game);
  EXPECT_EQ(w.game->actions(), &w.session.actions());
  EXPECT_EQ(w.a->actions(), &w.session.actions());
  EXPECT_EQ(w.x->actions(), &w.session.actions());
  EXPECT_TRUE(w.a->is_active());
  // Removing the game cuts only the link to the session: the scene becomes inactive and the
  // dispatcher is out of reach, but the scene still holds x.
  w.session.remove_game();
  EXPECT_FALSE(w.a->is_active());
  EXPECT_EQ(w.x->actions(), nullptr);
  // The lookup takes a plain pointer and gives back the shared one, or null for an object the
  // scene does not hold.
  EXPECT_EQ(w.a->find_object(w.x.get()), w.x);
  EXPECT_EQ(w.a->find_object(w.y.get()), nullptr);
}

TEST(GameObjects, InputHandlerPassesTheCursorOn) {
  std::vector<std::string> lines;
  // The handler is in no scene, so its cursor and button calls work without an owner.
  Handler handler("h");
  {
    Recording recording(lines);
    EXPECT_EQ(handler.cursor_position(), (halvo::math::Point2<int>{0, 0}));
    handler.set_cursor_position({12, -3});
    handler.select_press();
    handler.select_release();
  }
  // The presses leave the position as it was set, and a negative coordinate is kept unchanged.
  EXPECT_EQ(handler.cursor_position(), (halvo::math::Point2<int>{12, -3}));
  EXPECT_EQ(lines, (std::vector<std::string>{"h.on_cursor_move 12,-3", "h.on_select_press",
                                             "h.on_select_release"}));
}

TEST(GameObjects, LookupsOverAScene) {
  Room scene("lookups");
  // Three objects share one name, with the handler between the two items, so a lookup has to check
  // the class as well as the name.
  auto first = std::make_shared<Item>("lamp");
  auto handler = std::make_shared<Handler>("lamp");
  auto second = std::make_shared<Item>("lamp");
  for (const auto& object :
       std::vector<std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>>{first, handler,
                                                                                second})
    scene.add_object(object);

  // Of the two matching items the one added first is returned; the handler is found although an
  // item of the same name stands before it.
  EXPECT_EQ(halvo::mobrin_game::first_object_named<Item>(scene, "lamp"), first);
  EXPECT_EQ(halvo::mobrin_game::first_object_named<Handler>(scene, "lamp"), handler);
  EXPECT_EQ(halvo::mobrin_game::first_object_named<Item>(scene, "key"), nullptr);

  // The stale entry shows that the output is replaced, not appended to. The matches follow in
  // scene order, with the handler left out.
  std::vector<std::shared_ptr<Item>> items{std::make_shared<Item>("stale")};
  halvo::mobrin_game::objects_of_type(items, scene);
  EXPECT_EQ(items, (std::vector<std::shared_ptr<Item>>{first, second}));

  // Nothing of the class: the output is emptied all the same.
  std::list<std::shared_ptr<Handler>> handlers{std::make_shared<Handler>("stale")};
  // The scene does hold an object, but of another class, so this covers a search without a match,
  // not a scene without objects.
  Room empty("empty");
  empty.add_object(std::make_shared<Item>("only"));
  halvo::mobrin_game::objects_of_type(handlers, empty);
  EXPECT_TRUE(handlers.empty());
}

}  // namespace
