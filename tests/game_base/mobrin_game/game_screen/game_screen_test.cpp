// The game screen: mouse events routed to the attached input handlers, the
// stacking of attached controls by order value, the render sets, and
// renderables that stand still but stay drawn while the session is paused.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/mobrin/spots/spots_test_support.h"
#include "game_base/mobrin_game/app/game_app_test_support.h"
#include "game_base/mobrin_game/logic/game_test_classes.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"

namespace {

namespace m = halvo::mobrin;
namespace names = halvo::mobrin_game::action_names;
using game_app_test::Box;
using game_app_test::gui::BaseGameScreen;
using halvo::math::Point2;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseInputHandler;

// A recording handler whose next cursor move may run a hook.
class Handler : public game_test::Handler {
 public:
  using game_test::Handler::Handler;
  // The base records the move first, so this handler's line precedes any line the hook causes. The
  // hook is taken out of the member before it is called, so a move arriving while it runs does not
  // start it again.
  void on_cursor_move() override {
    game_test::Handler::on_cursor_move();
    if (on_move_once) std::exchange(on_move_once, nullptr)();
  }
  std::function<void()> on_move_once;
};

class GameScreenTest : public game_app_test::GameAppFixture {
 public:  // the cases' lambdas act through it
  // The journal is declared before recording_, so it already exists when the recording is bound to
  // it and is destroyed after it.
  GameScreenTest() : recording_(journal) {
    // The screen is fetched only after attach_game has been dispatched and one calculate has run.
    // The pointer is borrowed from the system, which keeps the ownership.
    Dispatch(BaseAction(names::attach_game));
    System().calculate();
    screen = System().game_screen().get();
  }

  void AttachHandler(BaseInputHandler* handler) {
    Dispatch(BaseAction::make(names::attach_input_handler, handler));
  }
  void DetachHandler(BaseInputHandler* handler) {
    Dispatch(BaseAction::make(names::detach_input_handler, handler));
  }
  // An event of the given kind at the position, offered to the input control
  // as the screen system offers it; `taken_by` is set as its handler first.
  template <class Event, class... Extra>
  void Offer(int x, int y, m::Control* taken_by, Extra... extra) {
    // Extra arguments follow the input into the event's constructor. The input control must accept
    // each offered event, yet report it as not handled, even when it passes it on to its handlers.
    // A failed ASSERT leaves only this helper, so the calling case goes on.
    m::Input input;
    input.set_position(Point2<int>(x, y));
    Event event(input, extra...);
    if (taken_by != nullptr) event.set_handler(taken_by);
    ASSERT_TRUE(screen->input_control().accepts_event(event));
    EXPECT_FALSE(screen->input_control().handle_event(event));
  }
  void Move(int x, int y, m::Control* taken_by = nullptr) {
    Offer<m::PositionEvent>(x, y, taken_by, Point2<int>(0, 0));
  }
  void Press(int x, int y, m::Control* taken_by = nullptr) {
    Offer<m::SelectPressEvent>(x, y, taken_by);
  }
  void Release(int x, int y, m::Control* taken_by = nullptr) {
    Offer<m::SelectReleaseEvent>(x, y, taken_by);
  }
  // The exchange empties the journal in place, so the recording keeps writing to the same vector
  // and the next call returns only the lines noted since this one.
  std::vector<std::string> Take() { return std::exchange(journal, {}); }

  std::vector<std::string> journal;
  game_test::Recording recording_;
  BaseGameScreen* screen = nullptr;
};

// The screen keeps the last cursor position and tells it to a handler on attachment, so a late
// handler need not wait for the next move.
TEST_F(GameScreenTest, AHandlerLearnsTheCursorPositionWhenAttached) {
  Handler a("a"), b("b");
  AttachHandler(&a);
  EXPECT_EQ(Take(), std::vector<std::string>{"a.on_cursor_move 0,0"});
  Move(300, 200);
  AttachHandler(&b);
  // The first line comes from the move, when only a was attached; the second comes from attaching
  // b, without another mouse event.
  EXPECT_EQ(Take(),
            (std::vector<std::string>{"a.on_cursor_move 300,200", "b.on_cursor_move 300,200"}));
  // Detaching removes one entry; an absent handler changes nothing.
  DetachHandler(&a);
  // The second detach finds no entry for a, and b must keep its own.
  DetachHandler(&a);
  Move(5, 6);
  EXPECT_EQ(Take(), std::vector<std::string>{"b.on_cursor_move 5,6"});
}

// The cases share one screen and run in table order, so each starts from the cursor position the
// previous one left: 10,20 after the opening move, then 50,60 from the second press on.
TEST_F(GameScreenTest, MouseEventsReachTheHandlersInOrder) {
  Handler a("a"), b("b");
  AttachHandler(&a);
  AttachHandler(&b);
  Move(10, 20);
  // Drops the lines of the two attachments and the opening move, so the first case starts with an
  // empty journal.
  Take();
  struct Case {
    const char* name;
    std::function<void(GameScreenTest&)> act;
    std::vector<std::string> expected;
  };
  // Only the address matters: an event that already names this control as its handler counts as
  // taken, and the input handlers must not hear of it.
  m::Control other;
  // The root is 1024 pixels wide, so its columns run from 0 to 1023 and a move to x 1024 is the
  // first one outside. The release at 70,80 expects no cursor line, unlike a press at a new
  // position.
  const Case cases[] = {
      {"a press where the cursor is",
       [](GameScreenTest& t) { t.Press(10, 20); },
       {"a.on_select_press", "b.on_select_press"}},
      {"a press at a new position moves every handler first",
       [](GameScreenTest& t) { t.Press(50, 60); },
       {"a.on_cursor_move 50,60", "b.on_cursor_move 50,60", "a.on_select_press",
        "b.on_select_press"}},
      {"a release leaves the position",
       [](GameScreenTest& t) { t.Release(70, 80); },
       {"a.on_select_release", "b.on_select_release"}},
      {"a move outside the root changes nothing", [](GameScreenTest& t) { t.Move(1024, 100); }, {}},
      {"a taken move", [&other](GameScreenTest& t) { t.Move(1, 2, &other); }, {}},
      {"a taken press", [&other](GameScreenTest& t) { t.Press(3, 4, &other); }, {}},
      {"a taken release", [&other](GameScreenTest& t) { t.Release(3, 4, &other); }, {}},
      {"a wheel is ignored",
       [](GameScreenTest& t) { t.Offer<m::WheelEvent>(90, 90, nullptr, 120); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act(*this);
    EXPECT_EQ(Take(), c.expected);
  }
  // Neither the move outside nor the taken events moved the cursor.
  EXPECT_EQ(screen->input_control().cursor_position(), Point2<int>(50, 60));
  // The handler's own position must agree with the screen's, since it learns of changes only
  // through the calls made to it.
  EXPECT_EQ(a.cursor_position(), Point2<int>(50, 60));
}

// Here the events enter as window messages, so the path through the screen system to the input
// control is covered too, including what happens when a control above takes them first.
TEST_F(GameScreenTest, ScreenInputIsRoutedThroughTheScreenSystem) {
  Handler a("a");
  AttachHandler(&a);
  Take();
  constexpr uint32_t kMouseMove = 0x200, kLeftDown = 0x201, kLeftUp = 0x202;
  // Packs a position as Windows mouse messages do, with y in the high 16 bits and x in the low 16:
  // 300,200 gives 200 * 65536 + 300 = 13107500.
  const auto at = [](int x, int y) { return static_cast<intptr_t>((y << 16) | (x & 0xFFFF)); };
  System().handle_message(kMouseMove, 0, at(300, 200));
  System().handle_message(kLeftDown, 1, at(300, 200));
  System().handle_message(kLeftUp, 0, at(300, 200));
  // The press comes at the position of the move, so no second cursor line appears before it.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a.on_cursor_move 300,200", "a.on_select_press",
                                              "a.on_select_release"}));

  // A control over the whole screen that takes every mouse event.
  class Taker : public m::Control {
   public:
    m::EventInterest accepts_event(const m::events::Event& event) override {
      return m::EventInterest(event.is_mouse());
    }
    m::EventHandled handle_event(m::events::Event&) override { return m::EventHandled(true); }
  } taker;
  taker.set_dimensions(halvo::math::Dimensions2<int>(1024, 768));
  // Place 2 is render set 1, which stands above the input control, so the taker is offered the
  // messages first.
  Dispatch(BaseAction::make_attach_control(&taker, 2, 0));
  System().handle_message(kMouseMove, 0, at(400, 300));
  System().handle_message(kLeftDown, 1, at(400, 300));
  System().handle_message(kLeftUp, 0, at(400, 300));
  // The handler is still attached; its silence comes from the taker having handled all three
  // messages.
  EXPECT_EQ(Take(), std::vector<std::string>{});
  // The taker is a local of this test while the screen belongs to the fixture and lives longer, so
  // it leaves the tree before it goes out of scope.
  taker.detach_from_parent();
}

TEST_F(GameScreenTest, TheMovePassWalksACopyOfTheHandlers) {
  Handler a("a"), b("b"), c("c");
  AttachHandler(&a);
  AttachHandler(&b);
  Take();
  // The hook runs inside a's call, while b is still waiting for its turn. Attaching c there tells
  // it 7,8 at once, which shows that the new position is stored before the handlers are walked.
  a.on_move_once = [&] {
    DetachHandler(&b);
    AttachHandler(&c);
  };
  Move(7, 8);
  // Since the pass walks a copy, the detached b is still called, and c appears once, from its
  // attachment, not again from the pass.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a.on_cursor_move 7,8", "c.on_cursor_move 7,8",
                                              "b.on_cursor_move 7,8"}));
  // The real list already holds the changes made during the pass, ready for the next event.
  EXPECT_EQ(screen->input_control().handlers(), (std::vector<BaseInputHandler*>{&a, &c}));
}

// The controls of a parent, bottom to top, by their labels.
std::vector<std::string> Labels(m::Control& parent,
                                const std::vector<std::pair<m::Control*, std::string>>& names) {
  // Follows the order of the parent widget's children, where a later child stands higher. A child
  // missing from the given names is kept as "?", so it still shows in a comparison.
  std::vector<std::string> labels;
  for (Kovra::Widget* child : parent.widget().children) {
    std::string label = "?";
    for (const auto& [control, name] : names)
      if (m::control_of_widget(child) == control) label = name;
    labels.push_back(label);
  }
  return labels;
}

// A control is placed by its order value, and among equals the later one goes on top: values 5, 1,
// 5 for a, b, c give B, A, C.
TEST_F(GameScreenTest, AttachedControlsStandInAscendingOrder) {
  m::Control a, b, c, plain, stray;
  const std::vector<std::pair<m::Control*, std::string>> names = {
      {&a, "A"}, {&b, "B"}, {&c, "C"}, {&plain, "plain"}, {&stray, "stray"}};
  screen->controls().add_child(plain);  // no order value: stays below
  Dispatch(BaseAction::make_attach_control(&a, 1, 5));
  Dispatch(BaseAction::make_attach_control(&b, 1, 1));
  Dispatch(BaseAction::make_attach_control(&c, 1, 5));
  EXPECT_EQ(Labels(screen->controls(), names), (std::vector<std::string>{"plain", "B", "A", "C"}));
  // Attaching a control again moves it instead of adding a second entry: with value 0, a drops
  // below b but stays above the control without a value.
  Dispatch(BaseAction::make_attach_control(&a, 1, 0));
  EXPECT_EQ(Labels(screen->controls(), names), (std::vector<std::string>{"plain", "A", "B", "C"}));
  // Place 2 is render set 1; any other place is render set 0.
  Dispatch(BaseAction::make_attach_control(&stray, 9, -3));
  // The new place is in another container, so b must also vanish from the controls, as the last
  // comparison checks.
  Dispatch(BaseAction::make_attach_control(&b, 2, 4));
  EXPECT_EQ(Labels(screen->render_set(0), names), std::vector<std::string>{"stray"});
  EXPECT_EQ(Labels(screen->render_set(1), names), std::vector<std::string>{"B"});
  EXPECT_EQ(Labels(screen->controls(), names), (std::vector<std::string>{"plain", "A", "C"}));
  // Hiding the controls hides the container.
  screen->hide_controls();
  EXPECT_FALSE(screen->controls().is_visible());
}

TEST_F(GameScreenTest, TheScreenStacksItsControlsAndSizesThem) {
  const std::vector<std::pair<m::Control*, std::string>> names = {
      {&screen->input_control(), "input"},
      {&screen->render_set(0), "set 0"},
      {&screen->controls(), "controls"},
      {&screen->render_set(1), "set 1"},
      {&screen->render_set(2), "set 2"}};
  // The input control has to come out lowest of the five, so that whatever stands in the sets or
  // controls above can take a mouse event before it.
  const std::vector<std::string> labels = Labels(screen->control(), names);
  // The root's own parts (dimmer, effects) may stand around them.
  std::vector<std::string> ours;
  for (const std::string& label : labels)
    if (label != "?") ours.push_back(label);
  EXPECT_EQ(ours, (std::vector<std::string>{"input", "set 0", "controls", "set 1", "set 2"}));
  for (int set = 0; set < 3; ++set)
    EXPECT_EQ(screen->render_set(set).dimensions(), halvo::math::Dimensions2<int>(1024, 768));
  EXPECT_EQ(screen->controls().dimensions(), halvo::math::Dimensions2<int>(1024, 768));
}

TEST_F(GameScreenTest, RenderablesGoToTheirSetAndStandStillWhilePaused) {
  auto red = std::make_shared<Box>(100, 100, 20, 0xFF0000, 1000.0f);
  auto green = std::make_shared<Box>(300, 300, 20, 0x00FF00);
  auto stray = std::make_shared<Box>(500, 500, 20, 0x0000FF);
  Dispatch(BaseAction::make_add_renderable(red, 0, 0));
  Dispatch(BaseAction::make_add_renderable(green, 2, 3));
  Dispatch(BaseAction::make_add_renderable(stray, 5, 0));  // no such set: ignored
  System().calculate();
  EXPECT_EQ(red->updates, 1);
  EXPECT_EQ(red->x(), 110);  // one 10 ms step at 1000 pixels a second
  // An order of 3 in an empty set makes the layers 0 to 3 exist, hence four.
  EXPECT_EQ(screen->render_set(2).layers().layer_count(), 4u);
  EXPECT_EQ(stray->updates, 0);
  // An ignored renderable gets no owner, so nothing of the screen is linked to it.
  EXPECT_EQ(stray->owner(), nullptr);

  Dispatch(BaseAction(names::pause));
  System().calculate();
  System().calculate();
  // The control's per-frame update is not a step of the renderables.
  screen->render_set(0).update(0.5f);
  EXPECT_EQ(red->updates, 1);
  EXPECT_EQ(red->x(), 110);

  spots_test::Canvas canvas(1024, 768);
  // Drawn at 0,0, so canvas coordinates equal screen coordinates. The mask below drops the top
  // byte and compares the colour alone.
  screen->control().draw_at(canvas.g(), 0, 0);
  // After its step the red box covers 110 to 130 across, so 115 lies inside it and 105 does not.
  EXPECT_EQ(canvas.at(115, 105) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(canvas.at(105, 105) & 0xFFFFFF, 0x000000u);  // where it stood before the step
  EXPECT_EQ(canvas.at(310, 310) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(canvas.at(510, 510) & 0xFFFFFF, 0x000000u);

  Dispatch(BaseAction(names::resume));
  System().calculate();
  // The two frames spent paused are not made up: one calculate after resuming gives one step, from
  // 110 to 120.
  EXPECT_EQ(red->updates, 2);
  EXPECT_EQ(red->x(), 120);
}

}  // namespace
