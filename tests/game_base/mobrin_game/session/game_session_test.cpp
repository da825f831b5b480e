// The game session: attaching and removing games, changing the player, the
// order of one tick, and what destroying the session leaves behind, as one
// table of recorded journals.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../logic/game_test_classes.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/users/User.h"

namespace {

using namespace game_test;
namespace names = halvo::mobrin_game::action_names;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseGame;
using halvo::mobrin_game::logic::BaseGameSession;
using halvo::mobrin_game::logic::User;

// Each hook only notes its name, so the journal shows where the session calls it among the steps
// of the game and the profile objects.
class RecordingSession : public BaseGameSession {
 protected:
  void on_user_changed() override { note("session.on_user_changed"); }
  void on_update(float) override { note("session.on_update"); }
  void on_game_attached() override { note("session.on_game_attached"); }
  void on_game_detached() override { note("session.on_game_detached"); }
};

// A game labelled by its first object, noting its own hooks.
class LabelledGame : public RecordingGame {
 public:
  explicit LabelledGame(std::string label) : label_(std::move(label)) {}
  void on_attached() override {
    // The note is written before the base class runs, so the hook's line stands ahead of whatever
    // the base call causes, such as the activation of the game's objects.
    note(label_ + ".on_attached");
    BaseGame::on_attached();
  }
  void on_detached() override {
    note(label_ + ".on_detached");
    BaseGame::on_detached();
  }
  // The base version is not called here, unlike in the two hooks above.
  void on_update(float) override { note(label_ + ".on_update"); }
  const std::string& label() const { return label_; }

 private:
  std::string label_;
};

struct Stage {
  Stage() {
    for (const auto& name : {names::attach_game, names::detach_game}) {
      // The name is captured by value because the handler runs long after the loop variable is
      // gone.
      session.actions().subscribe(name, [this, name](const BaseAction& action) {
        const auto& game = action.parameter<std::shared_ptr<BaseGame>>();
        // The result of the cast is used unchecked, so only a LabelledGame may be attached to a
        // Stage's session.
        const auto* labelled = dynamic_cast<const LabelledGame*>(game.get());
        // The link is read while the action is being delivered. The expected journals show
        // "attached" for detach_game too, so the game still knows its session at that moment and
        // loses the link afterwards.
        note(name.name() + "(" + labelled->label() +
             (game->session() == &session ? ", attached" : ", detached") + ")");
      });
    }
    g1->add_object(c1);
    g2->add_object(c2);
    // Inserted out of key order: walks go by key.
    user->profile_objects()["b"] = std::make_shared<Profile>("b");
    // A null profile object must be passed over when attaching, detaching and updating; no
    // expected journal has a line for it.
    user->profile_objects()["empty"] = nullptr;
    user->profile_objects()["a"] = std::make_shared<Profile>("a");
  }

  RecordingSession session;
  std::shared_ptr<LabelledGame> g1 = std::make_shared<LabelledGame>("g1");
  std::shared_ptr<LabelledGame> g2 = std::make_shared<LabelledGame>("g2");
  std::shared_ptr<Counter> c1 = std::make_shared<Counter>("c1");
  std::shared_ptr<Counter> c2 = std::make_shared<Counter>("c2");
  std::shared_ptr<User> user = std::make_shared<User>(L"Ann", "0");
};

struct SessionCase {
  const char* name;
  std::function<void(Stage&)> setup;  // not journaled
  std::function<void(Stage&)> act;
  std::vector<std::string> expected;
};

TEST(GameSession, Orders) {
  // Each journal must match in full, so an extra step fails a case just as a missing or misplaced
  // one does.
  const std::vector<SessionCase> cases = {
      {"a first game",
       [](Stage&) {},
       [](Stage& s) { s.session.set_game(s.g1); },
       {"attach_game(g1, attached)", "g1.on_attached", "c1.on_activate",
        "session.on_game_attached"}},
      {"a second game detaches the first before attaching",
       [](Stage& s) { s.session.set_game(s.g1); },
       [](Stage& s) { s.session.set_game(s.g2); },
       {"session.on_game_detached", "g1.on_detached", "c1.on_deactivate",
        "detach_game(g1, attached)", "attach_game(g2, attached)", "g2.on_attached",
        "c2.on_activate", "session.on_game_attached"}},
      {"remove_game twice: the second does nothing",
       [](Stage& s) { s.session.set_game(s.g1); },
       [](Stage& s) {
         s.session.remove_game();
         // This marker separates the two calls: anything noted by the second removal would appear
         // after it.
         note("again");
         s.session.remove_game();
       },
       {"session.on_game_detached", "g1.on_detached", "c1.on_deactivate",
        "detach_game(g1, attached)", "again"}},
      {"an empty game is remove_game",
       [](Stage& s) { s.session.set_game(s.g1); },
       [](Stage& s) { s.session.set_game(nullptr); },
       {"session.on_game_detached", "g1.on_detached", "c1.on_deactivate",
        "detach_game(g1, attached)"}},
      {"a first user",
       [](Stage&) {},
       [](Stage& s) { s.session.set_user(s.user); },
       {"session.on_user_changed", "a.on_attached", "b.on_attached"}},
      {"the same user again re-attaches each profile object",
       [](Stage& s) { s.session.set_user(s.user); },
       [](Stage& s) { s.session.set_user(s.user); },
       {"a.on_detached", "b.on_detached", "session.on_user_changed", "a.on_attached",
        "b.on_attached"}},
      {"an empty user detaches, and updates skip profile objects",
       [](Stage& s) {
         // Both a user and a game are present first, so the missing a.update and b.update lines
         // below come from removing the user and not from an idle session.
         s.session.set_user(s.user);
         s.session.set_game(s.g1);
       },
       [](Stage& s) {
         // Setting an empty user still calls on_user_changed, after the old profile objects are
         // detached; the game keeps being updated.
         s.session.set_user(nullptr);
         s.session.update(0.25f);
       },
       {"a.on_detached", "b.on_detached", "session.on_user_changed", "c1.update", "g1.on_update",
        "session.on_update"}},
      {"update: game objects, game, profile objects by key, the session",
       [](Stage& s) {
         s.session.set_user(s.user);
         s.session.set_game(s.g1);
       },
       [](Stage& s) { s.session.update(0.25f); },
       {"c1.update", "g1.on_update", "a.update", "b.update", "session.on_update"}},
      {"update of a session without game or user",
       [](Stage&) {},
       [](Stage& s) { s.session.update(0.25f); },
       {"session.on_update"}},
  };
  for (const SessionCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    // A new Stage for each case keeps games, users and subscriptions from leaking into the next
    // one.
    Stage stage;
    // No Recording exists yet, so the steps that prepare the case stay out of the journal.
    c.setup(stage);
    {
      // The inner scope ends the recording before the comparison and before the Stage is
      // destroyed, so clean-up adds no lines.
      Recording recording(lines);
      c.act(stage);
    }
    EXPECT_EQ(lines, c.expected);
  }
}

TEST(GameSession, LinksFollowTheAttachedGameAndUser) {
  Stage s;
  auto other = std::make_shared<User>(L"Bob", "1");
  auto bobs = std::make_shared<Profile>("bobs");
  other->profile_objects()["x"] = bobs;
  // This refers to the pointer inside Ann's map, which stays valid because the Stage keeps the
  // user alive after the session has moved on to Bob.
  const auto& ann_a = s.user->profile_objects()["a"];

  s.session.set_user(s.user);
  EXPECT_EQ(ann_a->session(), &s.session);
  s.session.set_user(other);
  EXPECT_EQ(s.session.user(), other);
  // Changing the user clears the link of the old profile objects as well as setting that of the
  // new ones.
  EXPECT_EQ(ann_a->session(), nullptr);
  EXPECT_EQ(bobs->session(), &s.session);

  s.session.set_game(s.g1);
  EXPECT_EQ(s.session.game(), s.g1);
  EXPECT_EQ(s.g1->session(), &s.session);
  s.session.set_game(s.g2);
  // Replacing a game without removing it first must also clear the old game's link.
  EXPECT_EQ(s.g1->session(), nullptr);
  EXPECT_EQ(s.g2->session(), &s.session);
  s.session.remove_game();
  EXPECT_EQ(s.session.game(), nullptr);
  EXPECT_EQ(s.g2->session(), nullptr);
}

TEST(GameSession, DestroyingTheSessionOnlyClearsTheLinksToIt) {
  // The test holds its own pointers to the game, counter, user and profile, so all of them outlive
  // the session and can be examined afterwards.
  auto game = std::make_shared<LabelledGame>("g");
  auto counter = std::make_shared<Counter>("c");
  game->add_object(counter);
  auto user = std::make_shared<User>(L"ann", "0");
  auto profile = std::make_shared<Profile>("p");
  user->profile_objects()["p"] = profile;
  std::vector<std::string> lines;
  {
    auto session = std::make_unique<BaseGameSession>();
    session->set_game(game);
    session->set_user(user);
    ASSERT_EQ(game->session(), session.get());
    ASSERT_EQ(profile->session(), session.get());
    {
      // Recording covers the destruction alone, so the lines from attaching the game and the user
      // are not mixed in.
      Recording recording(lines);
      session.reset();
    }
  }
  EXPECT_EQ(game->session(), nullptr);
  // The actions become null for the game and for the object inside it, so code that runs after the
  // session is gone must allow for that.
  EXPECT_EQ(game->actions(), nullptr);
  EXPECT_EQ(counter->actions(), nullptr);
  EXPECT_EQ(profile->session(), nullptr);
  // Removing the game properly would have noted g.on_detached and more, so callers who need those
  // hooks must remove the game and user before dropping the session.
  EXPECT_TRUE(lines.empty());  // no detach sequence
}

}  // namespace
