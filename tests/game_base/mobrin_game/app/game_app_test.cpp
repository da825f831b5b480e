// The game's application and screen system: the session frozen while
// paused (an unmatched "resume" ignored), the cursor kinds, the game screen's
// life across "attach_game" and "detach_game" (never released while the
// stack or a queued request still names it), the end of the program with
// the last screen, and the focus actions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/imagelib/ImageLib.h"
#include "game_base/mobrin_game/app/game_app_test_support.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/resources/GameResources.h"

namespace {

namespace names = halvo::mobrin_game::action_names;
using game_app_test::GameAppFixture;
using halvo::mobrin_game::ActionName;
using halvo::mobrin_game::logic::BaseAction;

class GameAppTest : public GameAppFixture {
 protected:
  // Sends an action with a name and no payload through the session's dispatcher. Session() makes
  // the screen system first if there is none yet.
  void Act(const ActionName& name) { Dispatch(BaseAction(name)); }
  void Attach() { Act(names::attach_game); }
  void Detach() { Act(names::detach_game); }
};

TEST_F(GameAppTest, PausesCountAndAnUnmatchedResumeIsIgnored) {
  struct Case {
    const char* name;
    std::vector<ActionName> actions;
    int count;
  };
  const Case cases[] = {
      {"two pauses, one resume", {names::pause, names::pause, names::resume}, 1},
      {"two pauses, two resumes", {names::pause, names::pause, names::resume, names::resume}, 0},
      {"a resume alone", {names::resume}, 0},
      // Counted to -1, the pause would bring it back to 0 and let it run.
      {"a resume, then a pause", {names::resume, names::pause}, 1},
      {"resumes beyond the pauses", {names::pause, names::resume, names::resume, names::resume}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->init_screen_system();  // a fresh system and session
    // The names go out in row order, which matters: a resume before a pause is dropped, while a
    // resume after it takes the count back down.
    for (const ActionName& name : c.actions) Act(name);
    EXPECT_EQ(System().pause_count(), c.count);
    EXPECT_EQ(System().is_paused(), c.count > 0);
    // One step either updates the session once or not at all. The depth of the pause makes no
    // difference, only whether the count is above zero.
    System().calculate();
    EXPECT_EQ(Session().updates, c.count > 0 ? 0 : 1);
  }
}

// A one-colour PNG written with the framework's writer.
std::string Png(int side, uint32_t argb, const std::string& path) {
  // The side is widened before the multiplication, so the product is computed as size_t. A side of
  // 4 gives 16 equal pixels, and they must stay alive until the file is written.
  std::vector<uint32_t> bits(static_cast<size_t>(side) * side, argb);
  const auto image = ImageLib::Image::Borrow(bits.data(), side, side);
  EXPECT_TRUE(ImageLib::WritePNGImage(path, *image));
  return path;
}

TEST_F(GameAppTest, CursorNamesGiveTheirKinds) {
  // The fixture made this root the current folder, so the relative "data" and "gui" given to
  // GameResources lead here. The image name is the path below gui without its extension.
  const std::string pointer = env.root() + "/data/gui/cursors/pointer.png";
  halvo::create_directories(pointer.c_str());
  Png(4, 0xFFFF0000u, pointer);
  auto resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                       "gui", "sounds");
  resources->scan();
  resources->load_all();
  // Without the picture, the custom "pointer" row would behave like the "missing" one and fail for
  // a misleading reason, so the test stops here.
  ASSERT_NE(resources->image("cursors/pointer"), nullptr);
  Session().set_game_resources(resources);

  struct Case {
    const char* name;
    bool custom;
    Kovra::CursorKind kind;
    bool drawer;  // the picture installed for kind 12
  };
  // The custom flag changes nothing for "normal" and "none". It matters for "pointer", which uses
  // its picture when the flag is on and the system hand when it is off.
  const Case cases[] = {
      {"normal", true, Kovra::CursorKind::Arrow, false},
      {"normal", false, Kovra::CursorKind::Arrow, false},
      {"none", true, Kovra::CursorKind::None, false},
      {"none", false, Kovra::CursorKind::None, false},
      {"pointer", true, Kovra::CursorKind::AlwaysDrawn, true},
      {"pointer", false, Kovra::CursorKind::Hand, false},
      // No picture of that name: the hand, not an empty custom cursor.
      {"missing", true, Kovra::CursorKind::Hand, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.custom ? " custom" : " system"));
    app->customCursorsEnabled = c.custom;
    // No row expects Wait, so an action that leaves the kind alone is noticed. The drawer is
    // cleared as well, or the picture from the custom "pointer" row would still be there for the
    // rows after it.
    app->SetCursorKind(Kovra::CursorKind::Wait);
    app->cursorDrawers[static_cast<size_t>(Kovra::CursorKind::AlwaysDrawn)].reset();
    Dispatch(BaseAction::make(names::set_cursor, c.name));
    EXPECT_EQ(app->GetCursorKind(), c.kind);
    EXPECT_EQ(app->cursorDrawers[static_cast<size_t>(Kovra::CursorKind::AlwaysDrawn)] != nullptr,
              c.drawer);
  }
}

TEST_F(GameAppTest, AttachPushesAScreenOfTheClientSizeAndTheLastPopEndsTheProgram) {
  EXPECT_TRUE(app->should_shutdown());  // no screen system yet
  // Called only to create the screen system; its stack is still empty, so the answer stays the
  // same.
  System();
  EXPECT_TRUE(app->should_shutdown());  // an empty stack
  Attach();
  // A weak pointer lets the test watch the screen without keeping it alive; a shared one would
  // make the expired() checks below fail.
  const std::weak_ptr<game_app_test::gui::BaseGameScreen> screen = System().game_screen();
  ASSERT_FALSE(screen.expired());
  EXPECT_EQ(screen.lock()->control().dimensions(), halvo::math::Dimensions2<int>(1024, 768));
  EXPECT_TRUE(System().game_attached());
  // Attaching only queues the push. This step carries it out, and only then is the screen on top
  // of the stack.
  System().calculate();
  EXPECT_EQ(System().top_screen(), screen.lock().get());
  EXPECT_FALSE(app->is_finished());

  Detach();
  // The game counts as detached at once, although its screen stays on the stack until the next
  // step runs the pop.
  EXPECT_FALSE(System().game_attached());
  EXPECT_FALSE(screen.expired()) << "released before its pop ran";
  System().calculate();
  EXPECT_TRUE(screen.expired());
  EXPECT_TRUE(System().is_empty());
  EXPECT_TRUE(app->is_finished());
}

TEST_F(GameAppTest, ADetachAndAnAttachInOneStepKeepTheOldScreenUntilItsPopRan) {
  Attach();
  System().calculate();
  const std::weak_ptr<game_app_test::gui::BaseGameScreen> old_screen = System().game_screen();
  Detach();
  Attach();
  // game_screen() already names the new screen while the old one is still on top: the first
  // follows the actions at once, the stack only at the next step.
  const std::weak_ptr<game_app_test::gui::BaseGameScreen> new_screen = System().game_screen();
  ASSERT_NE(old_screen.lock(), new_screen.lock());
  EXPECT_FALSE(old_screen.expired());
  EXPECT_EQ(System().top_screen(), old_screen.lock().get());
  // A single step runs both queued requests, the pop of the old screen and the push of the new
  // one.
  System().calculate();
  EXPECT_TRUE(old_screen.expired());
  ASSERT_FALSE(new_screen.expired());
  EXPECT_EQ(System().top_screen(), new_screen.lock().get());
  EXPECT_TRUE(new_screen.lock()->is_active());
  // A second step shows that no request is left over that would pop the new screen.
  System().calculate();
  EXPECT_EQ(System().top_screen(), new_screen.lock().get());
}

TEST_F(GameAppTest, AGameDetachedDuringTheSessionUpdateLivesUntilThePopRan) {
  Attach();
  System().calculate();
  const std::weak_ptr<game_app_test::gui::BaseGameScreen> screen = System().game_screen();
  // The hook runs inside the next session update and is cleared as it runs, so the detach happens
  // once, in the middle of a step.
  Session().on_update_once = [this] { Detach(); };
  System().calculate();  // the pop is queued inside on_calculate
  ASSERT_FALSE(screen.expired());
  EXPECT_TRUE(System().contains(screen.lock().get()));
  // The pop queued during the previous step runs only now, so the screen outlived the update that
  // detached its game.
  System().calculate();
  EXPECT_TRUE(screen.expired());
  EXPECT_TRUE(System().is_empty());
}

TEST_F(GameAppTest, AnAttachAndADetachBeforeThePushRanLeaveNothing) {
  Attach();
  const std::weak_ptr<game_app_test::gui::BaseGameScreen> screen = System().game_screen();
  Detach();
  // Here the push and the pop are both still waiting when the step starts. Afterwards neither the
  // stack nor the queue may hold the screen.
  System().calculate();
  EXPECT_TRUE(screen.expired());
  EXPECT_TRUE(System().is_empty());
}

TEST_F(GameAppTest, FocusChangesAreDispatchedOnlyWithASession) {
  app->OnGotFocus();  // no screen system: nothing, no crash
  app->OnLostFocus();

  // create_session() reads this flag, so the next init_screen_system() gives a system whose
  // session is null. That differs from the case above, where there is no system at all.
  app->without_session = true;
  app->init_screen_system();
  ASSERT_EQ(System().session(), nullptr);
  app->OnGotFocus();
  app->OnLostFocus();

  app->without_session = false;
  app->init_screen_system();
  std::vector<std::string> seen;
  for (const ActionName& name : {names::app_got_focus, names::app_lost_focus})
    Session().actions().subscribe(name, [&seen](const BaseAction& action) {
      // The suffix would show up in the list if an action carried a payload, so the plain names
      // expected below also prove that there is none.
      seen.push_back(action.name.name() + (action.has_parameter() ? " with" : ""));
    });
  // Lost comes before got, the reverse of the order of subscription, so the list must follow the
  // calls.
  app->OnLostFocus();
  app->OnGotFocus();
  EXPECT_EQ(seen, (std::vector<std::string>{"app_lost_focus", "app_got_focus"}));
}

}  // namespace
