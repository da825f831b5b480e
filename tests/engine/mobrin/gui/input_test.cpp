// Window messages through the engine's screen system into controls of a
// widget tree: the snapshot, the events each message makes, the order the
// controls see them in, and tooltips.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control_test_support.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/screens/Screen.h"
#include "platform/win_codes.h"

namespace {

namespace win = platform::win;
using halvo::mobrin::Control;
using halvo::mobrin::EventHandled;
using halvo::mobrin::EventInterest;
namespace m = halvo::mobrin;
using Log = std::vector<std::string>;

// Packs two coordinates as a mouse message does: x in the low 16 bits, y in the high ones. The
// masks keep negative values to their own half: xy(-5, 18) is 0x0012FFFB, where without the mask
// the sign bits of x would overwrite y.
intptr_t xy(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                               static_cast<uint32_t>(x & 0xFFFF));
}

// The event as text: its kind and payload.
std::string describe(const halvo::mobrin::events::Event& e) {
  // The first matching cast wins, and a class derived from one of these would match as well. Key
  // events also tell whether their key is down in the table at the moment of the handler, which
  // lets a test see when the table changes.
  if (auto* p = dynamic_cast<const m::PositionEvent*>(&e)) {
    return "move(" + std::to_string(p->position().x) + "," + std::to_string(p->position().y) +
           " by " + std::to_string(p->offset().x) + "," + std::to_string(p->offset().y) + ")";
  }
  if (dynamic_cast<const m::SelectPressEvent*>(&e)) return "press";
  if (dynamic_cast<const m::SelectReleaseEvent*>(&e)) return "release";
  if (dynamic_cast<const m::OpenEvent_*>(&e)) return "open";
  if (dynamic_cast<const m::ContextPressEvent*>(&e)) return "context_press";
  if (dynamic_cast<const m::ContextReleaseEvent*>(&e)) return "context_release";
  if (dynamic_cast<const m::ContextOpenEvent*>(&e)) return "context_open";
  if (dynamic_cast<const m::MiddlePressEvent*>(&e)) return "middle_press";
  if (dynamic_cast<const m::MiddleReleaseEvent*>(&e)) return "middle_release";
  if (auto* w = dynamic_cast<const m::WheelEvent*>(&e))
    return "wheel(" + std::to_string(w->delta()) + ")";
  if (auto* k = dynamic_cast<const m::KeyPressEvent*>(&e)) {
    return "key_press(" + std::to_string(k->key()) + (k->is_repeat() ? ",repeat" : "") +
           (k->is_key_down(k->key()) ? ",down" : "") + ")";
  }
  if (auto* k = dynamic_cast<const m::KeyReleaseEvent*>(&e)) {
    return "key_release(" + std::to_string(k->key()) + (k->is_key_down(k->key()) ? ",down" : "") +
           ")";
  }
  // The cast to unsigned char keeps bytes above 127 positive: 198 would print as -58 where char is
  // signed.
  if (auto* c = dynamic_cast<const m::CharEvent*>(&e)) {
    return "char(" + std::to_string(static_cast<unsigned char>(c->character())) +
           (c->is_repeat() ? ",repeat" : "") + ")";
  }
  return "?";
}

// Writes its name and the event into a shared log when it is asked to handle one. A control that
// is not interested is not asked and so leaves no trace. The log is held by reference and must
// outlive the control.
class RecordingControl : public Control {
 public:
  RecordingControl(std::string name, Log& log, bool interested = true, bool handles = false)
      : name_(std::move(name)), log_(log), interested_(interested), handles_(handles) {}

  EventInterest accepts_event(const halvo::mobrin::events::Event&) override {
    return EventInterest(interested_);
  }
  EventHandled handle_event(halvo::mobrin::events::Event& event) override {
    log_.push_back(name_ + ":" + describe(event));
    if (on_event) on_event(event);
    return EventHandled(handles_);
  }

  std::function<void(halvo::mobrin::events::Event&)> on_event;

 private:
  std::string name_;
  Log& log_;
  bool interested_;
  bool handles_;
};

class InputTest : public ::testing::Test {
 protected:
  // The manager gets no application, so the width that tooltips are kept within is set by hand.
  InputTest() { manager.width = 1024; }
  ~InputTest() override { manager.RemoveAllWidgets(); }

  // A top-level control at the rectangle.
  std::unique_ptr<RecordingControl> top(const char* name, int x, int y, int w, int h,
                                        bool handles = false) {
    // The test owns the control; the manager is given a pointer to its widget. Controls added
    // later are drawn later and asked first.
    auto c = std::make_unique<RecordingControl>(name, log, true, handles);
    c->set_position({x, y});
    c->set_dimensions({w, h});
    manager.AddWidget(&c->widget());
    return c;
  }
  std::unique_ptr<RecordingControl> child(RecordingControl& parent, const char* name,
                                          bool handles = false) {
    auto c = std::make_unique<RecordingControl>(name, log, true, handles);
    c->set_dimensions(parent.dimensions());
    parent.add_child(*c);
    return c;
  }
  void send(uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
    system.handle_message(message, wparam, lparam);
  }

  // The order matters: members are destroyed from last to first, so the system goes before the
  // manager it points to, and the log outlives both.
  Log log;
  Kovra::WidgetManager manager{nullptr};
  m::ScreenSystem system{&manager, nullptr};
};

TEST_F(InputTest, EachMessageMakesItsEvents) {
  auto c = top("c", 0, 0, 100, 100);
  struct Row {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    Log expected;
  };
  // The rows share one system and build on each other. The second move starts at (10, 20), so its
  // offset is (-5 - 10, 18 - 20) = (-15, -2). Key 65 reads as down in the repeat row because the
  // row before pressed it. The wheel's delta is the signed high word: 0xFF88 is -120. Bit 30 of
  // lparam marks a repeat.
  const Row rows[] = {
      {win::WM_MOUSEMOVE, 0, xy(10, 20), {"c:move(10,20 by 10,20)"}},
      {win::WM_MOUSEMOVE, 0, xy(-5, 18), {"c:move(-5,18 by -15,-2)"}},
      {win::WM_NCMOUSEMOVE, 0, xy(300, 300), {}},
      {win::WM_LBUTTONDOWN, 0, xy(1, 1), {"c:press"}},
      {win::WM_LBUTTONUP, 0, xy(1, 1), {"c:release"}},
      {win::WM_LBUTTONDBLCLK, 0, xy(1, 1), {"c:press", "c:open"}},
      {win::WM_RBUTTONDOWN, 0, 0, {"c:context_press"}},
      {win::WM_RBUTTONUP, 0, 0, {"c:context_release"}},
      {win::WM_RBUTTONDBLCLK, 0, 0, {"c:context_press", "c:context_open"}},
      {win::WM_MBUTTONDOWN, 0, 0, {"c:middle_press"}},
      {win::WM_MBUTTONUP, 0, 0, {"c:middle_release"}},
      {win::WM_MOUSEWHEEL, 0xFF880000u, 0, {"c:wheel(-120)"}},
      {win::WM_MOUSEWHEEL, 0x00780000u, 0, {"c:wheel(120)"}},
      {win::WM_KEYDOWN, 65, 0, {"c:key_press(65)"}},
      {win::WM_KEYDOWN, 65, 1 << 30, {"c:key_press(65,repeat,down)"}},
      {win::WM_KEYUP, 65, 0, {"c:key_release(65,down)"}},
      {win::WM_SYSKEYDOWN, 18, 0, {"c:key_press(18)"}},
      {win::WM_SYSKEYUP, 18, 0, {"c:key_release(18,down)"}},
      {win::WM_CHAR, 'a', 0, {"c:char(97)"}},
      {win::WM_SYSCHAR, 'a', 1 << 30, {"c:char(97,repeat)"}},
      // Typed Cyrillic arrives as its Windows-1251 byte.
      {win::WM_CHAR, 0x0416, 0, {"c:char(198)"}},
      {win::WM_CHAR, 0x0451, 0, {"c:char(184)"}},
      // Without a byte in the code page nothing is typed.
      {win::WM_CHAR, 0x4E2D, 0, {}},
      // Key codes beyond the key table are ignored.
      {win::WM_KEYDOWN, 256 + 65, 0, {}},
      {win::WM_KEYUP, 1000, 0, {}},
      {win::WM_MBUTTONDBLCLK, 0, 0, {}},
      {win::WM_DEADCHAR, 'a', 0, {}},
      {win::WM_XBUTTONDOWN, 0, 0, {}},
      {win::WM_APP + 5, 1, 2, {}},
  };
  for (const Row& row : rows) {
    log.clear();
    send(row.message, row.wparam, row.lparam);
    EXPECT_EQ(log, row.expected) << std::hex << "message 0x" << row.message << " wparam 0x"
                                 << row.wparam;
  }
  // The non-client move and the button messages at (1, 1) left the position alone. Key code 256 +
  // 65 must not wrap round to 65, which the release had put up again.
  EXPECT_EQ(system.input().position(), (halvo::math::Point2<int>{-5, 18}));
  EXPECT_FALSE(system.input().is_key_down(65));
}

// Controls tell events apart by their kind instead of a dynamic_cast: the
// kind and the two checked downcasts must answer exactly as dynamic_cast
// does, for the engine's classes, classes derived from them and the marker
// and activated families.
TEST_F(InputTest, EventKindsAnswerAsDynamicCastDoes) {
  using m::EventKind;
  namespace ev = halvo::mobrin::events;
  const m::Input& in = system.input();
  // The derived classes add no kind of their own, so they answer with that of their engine base:
  // DerivedPress is a select_press, OwnCursor a plain cursor.
  struct DerivedPress : m::SelectPressEvent {
    using SelectPressEvent::SelectPressEvent;
  };
  struct DerivedKey : m::KeyEvent {
    DerivedKey(const m::Input& input) : KeyEvent(input, 13, false) {}
  };
  struct OwnCursor : m::CursorEvent {
    using CursorEvent::CursorEvent;
  };
  struct OwnKeyboard : m::KeyboardEvent {
    using KeyboardEvent::KeyboardEvent;
  };
  // Derived from the marker classes in ev, not from m::CursorEvent or m::KeyboardEvent. So
  // is_mouse or is_keyboard holds for them, while as_cursor and as_keyboard must give null.
  struct MouseMarker : ev::CursorEvent {};
  struct KeyboardMarker : ev::KeyboardEvent {};
  struct Plain : ev::Event {};

  struct Row {
    const char* name;
    std::function<std::unique_ptr<ev::Event>()> make;
    EventKind kind;
  };
  const Row rows[] = {
      {"position", [&] { return std::make_unique<m::PositionEvent>(in, m::Control::Point(1, 2)); },
       EventKind::position},
      {"select_press", [&] { return std::make_unique<m::SelectPressEvent>(in); },
       EventKind::select_press},
      {"select_release", [&] { return std::make_unique<m::SelectReleaseEvent>(in); },
       EventKind::select_release},
      {"open", [&] { return std::make_unique<m::OpenEvent_>(in); }, EventKind::open},
      {"context_press", [&] { return std::make_unique<m::ContextPressEvent>(in); },
       EventKind::context_press},
      {"context_release", [&] { return std::make_unique<m::ContextReleaseEvent>(in); },
       EventKind::context_release},
      {"context_open", [&] { return std::make_unique<m::ContextOpenEvent>(in); },
       EventKind::context_open},
      {"middle_press", [&] { return std::make_unique<m::MiddlePressEvent>(in); },
       EventKind::middle_press},
      {"middle_release", [&] { return std::make_unique<m::MiddleReleaseEvent>(in); },
       EventKind::middle_release},
      {"wheel", [&] { return std::make_unique<m::WheelEvent>(in, -120); }, EventKind::wheel},
      {"key", [&] { return std::make_unique<m::KeyEvent>(in, 65, false); }, EventKind::key},
      {"key_press", [&] { return std::make_unique<m::KeyPressEvent>(in, 65, true); },
       EventKind::key_press},
      {"key_release", [&] { return std::make_unique<m::KeyReleaseEvent>(in, 65); },
       EventKind::key_release},
      {"character", [&] { return std::make_unique<m::CharEvent>(in, 'a', false); },
       EventKind::character},
      {"derived press", [&] { return std::make_unique<DerivedPress>(in); },
       EventKind::select_press},
      {"derived key", [&] { return std::make_unique<DerivedKey>(in); }, EventKind::key},
      {"own cursor", [&] { return std::make_unique<OwnCursor>(in); }, EventKind::cursor},
      {"own keyboard", [&] { return std::make_unique<OwnKeyboard>(in); }, EventKind::keyboard},
      {"mouse marker", [] { return std::make_unique<MouseMarker>(); }, EventKind::cursor_marker},
      {"keyboard marker", [] { return std::make_unique<KeyboardMarker>(); },
       EventKind::keyboard_marker},
      {"plain", [] { return std::make_unique<Plain>(); }, EventKind::other},
      {"activated", [] { return std::make_unique<ev::ActivatedEvent>(1); }, EventKind::other},
      {"cursor activated", [] { return std::make_unique<ev::CursorActivatedEvent>(1); },
       EventKind::other},
      {"keyboard activated", [] { return std::make_unique<ev::KeyboardActivatedEvent>(1); },
       EventKind::other},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<ev::Event> event = row.make();
    const ev::Event& read_only = *event;
    EXPECT_EQ(event->kind(), row.kind);
    // The expected values come from dynamic_cast at run time, so a row needs no more than the
    // kind, and a null result has to match as well.
    EXPECT_EQ(event->is_mouse(), dynamic_cast<ev::CursorEvent*>(event.get()) != nullptr);
    EXPECT_EQ(event->is_keyboard(), dynamic_cast<ev::KeyboardEvent*>(event.get()) != nullptr);
    EXPECT_EQ(event->as_cursor(), dynamic_cast<m::CursorEvent*>(event.get()));
    EXPECT_EQ(read_only.as_cursor(), dynamic_cast<const m::CursorEvent*>(&read_only));
    EXPECT_EQ(event->as_keyboard(), dynamic_cast<m::KeyboardEvent*>(event.get()));
    EXPECT_EQ(read_only.as_keyboard(), dynamic_cast<const m::KeyboardEvent*>(&read_only));
    // The downcast lands on the object with its snapshot and payload.
    if (const m::CursorEvent* cursor = read_only.as_cursor()) {
      EXPECT_EQ(&cursor->input(), &in);
    }
    if (const m::KeyboardEvent* keys = read_only.as_keyboard()) {
      EXPECT_EQ(&keys->input(), &in);
    }
  }
  m::KeyPressEvent press(in, 27, true);
  const ev::Event& as_base = press;
  // The static_casts below are valid only if the object really is a KeyPressEvent, so a wrong kind
  // must end the test here; hence ASSERT and not EXPECT.
  ASSERT_EQ(as_base.kind(), EventKind::key_press);
  EXPECT_EQ(static_cast<const m::KeyPressEvent&>(as_base).key(), 27);
  EXPECT_TRUE(static_cast<const m::KeyPressEvent&>(as_base).is_repeat());
}

TEST_F(InputTest, KeyStateChangesAfterTheHandlers) {
  auto c = top("c", 0, 0, 10, 10);
  // Each flag starts as the opposite of what is expected, so a handler that is never called makes
  // the test fail.
  bool during_press = true, during_release = false, shift_seen = false, only_control = true;
  c->on_event = [&](halvo::mobrin::events::Event& e) {
    if (auto* k = dynamic_cast<m::KeyPressEvent*>(&e); k && k->key() == 'A') {
      during_press = k->is_key_down('A');
      // The first of the four flags stands for shift, the key with code 16 sent before. The second
      // question names the three others, none of which is down.
      shift_seen = k->any_modifier_down() && k->modifiers_down({true, false, false, false});
      only_control = k->modifiers_down({false, true, true, true});
    }
    if (auto* k = dynamic_cast<m::KeyReleaseEvent*>(&e); k && k->key() == 'A') {
      during_release = k->is_key_down('A');
    }
  };
  send(win::WM_KEYDOWN, 16);
  send(win::WM_KEYDOWN, 'A');
  // The table changes once the handlers are done: a handler of the press still finds the key up, a
  // handler of the release still finds it down.
  EXPECT_FALSE(during_press);
  EXPECT_TRUE(shift_seen);
  EXPECT_FALSE(only_control);
  EXPECT_TRUE(system.input().is_key_down('A'));
  send(win::WM_KEYUP, 'A');
  EXPECT_TRUE(during_release);
  EXPECT_FALSE(system.input().is_key_down('A'));
  // Mouse buttons never touch the key table.
  send(win::WM_LBUTTONDOWN);
  EXPECT_FALSE(system.input().is_key_down(1));
  // The key table ignores codes outside it.
  system.input().set_key_state(300, 1);
  system.input().set_key_state(-1, 1);
  EXPECT_FALSE(system.input().is_key_down(300));
  // 300 - 256 = 44: the code must be refused, not wrapped into the table.
  EXPECT_FALSE(system.input().is_key_down(300 - 256));
}

TEST_F(InputTest, InputIsDroppedWhileScreenRequestsWait) {
  auto c = top("c", 0, 0, 10, 10);
  halvo::screens::Screen screen(&system);
  // The push only queues a request, and until calculate has carried it out a message is dropped
  // whole: no event, no key state, no cursor position.
  system.push_screen(&screen);
  send(win::WM_LBUTTONDOWN);
  send(win::WM_KEYDOWN, 'K');
  send(win::WM_MOUSEMOVE, 0, xy(5, 5));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(system.input().is_key_down('K'));
  EXPECT_EQ(system.input().position(), (halvo::math::Point2<int>{0, 0}));
  system.calculate();
  // Dropped messages are not replayed, so the log holds just this press.
  send(win::WM_LBUTTONDOWN);
  EXPECT_EQ(log, (Log{"c:press"}));
}

TEST_F(InputTest, APressThatQueuesAScreenChangeSwallowsTheOpen) {
  auto c = top("c", 0, 0, 10, 10);
  halvo::screens::Screen screen(&system);
  c->on_event = [&](halvo::mobrin::events::Event& e) {
    if (dynamic_cast<m::SelectPressEvent*>(&e)) system.push_screen(&screen);
  };
  // A double click makes a press and then an open. The press handler queues a screen change, and
  // from that moment input is dropped, so the open of the same message never arrives.
  send(win::WM_LBUTTONDBLCLK);
  EXPECT_EQ(log, (Log{"c:press"}));
}

TEST_F(InputTest, TopMostFirstChildrenBeforeParentsFirstHandlerRecorded) {
  auto p1 = top("p1", 0, 0, 100, 100, true);
  auto c1 = child(*p1, "c1");
  auto c2 = child(*p1, "c2", true);
  auto p2 = top("p2", 0, 0, 100, 100);  // drawn after p1: on top
  auto d1 = child(*p2, "d1");
  auto quiet = std::make_unique<RecordingControl>("quiet", log, false, true);
  p2->add_child(*quiet);

  // Dispatch takes p2's branch before p1's, and within a branch the later child first and the
  // parent last. Handling does not end the walk: c1 and p1 are asked after c2 has handled the
  // event, yet handler() stays c2 although p1 handles it too. quiet would handle the event but is
  // not interested.
  m::SelectPressEvent event(system.input());
  system.dispatch_event(event);
  EXPECT_EQ(log, (Log{"d1:press", "p2:press", "c2:press", "c1:press", "p1:press"}));
  EXPECT_EQ(event.handler(), c2.get());
  EXPECT_EQ(system.current_event(), nullptr);
}

TEST_F(InputTest, HiddenOrDisabledParentsHideTheirChildren) {
  auto p = top("p", 0, 0, 100, 100);
  auto c = child(*p, "c");
  auto tip = std::make_shared<RecordingControl>("tip", log);
  tip->set_dimensions({20, 10});
  c->set_tooltip(tip);

  // c itself is never hidden or disabled; its parent's state alone keeps it from the events and,
  // while p is hidden, from the tooltip search too.
  p->hide();
  send(win::WM_LBUTTONDOWN);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(system.find_tooltip_at(manager, 50, 50), nullptr);
  p->set_visible(true);
  p->disable();
  send(win::WM_LBUTTONDOWN);
  EXPECT_TRUE(log.empty());
  p->set_enabled(true);
  send(win::WM_LBUTTONDOWN);
  EXPECT_EQ(log, (Log{"c:press", "p:press"}));
  EXPECT_EQ(system.find_tooltip_at(manager, 50, 50), tip);
}

// Three levels with leaves and inner nodes side by side, hidden, disabled
// and uninterested controls among them, and plain widgets (no control's)
// that hide the controls below them.
TEST_F(InputTest, DeepTreesArePostOrderAgainstDrawingOrder) {
  auto a = top("a", 0, 0, 100, 100);
  auto a1 = child(*a, "a1");
  auto a11 = child(*a1, "a11");
  auto a12 = child(*a1, "a12", true);
  auto a2 = child(*a, "a2");  // a leaf after an inner node
  auto a3 = child(*a, "a3");
  auto a31 = child(*a3, "a31");
  auto hidden = child(*a, "hidden");
  auto under_hidden = child(*hidden, "under_hidden");
  hidden->hide();
  auto disabled_leaf = child(*a, "disabled_leaf");
  disabled_leaf->disable();
  auto quiet = std::make_unique<RecordingControl>("quiet", log, false, true);
  a->add_child(*quiet);
  auto under_quiet = child(*quiet, "under_quiet");

  // A plain widget inside a control, with a control below it.
  Kovra::Widget plain_inner;
  a->widget().AddWidget(&plain_inner);
  RecordingControl below_plain("below_plain", log);
  plain_inner.AddWidget(&below_plain.widget());

  // A plain top-level widget, with a control below it, drawn last.
  Kovra::Widget plain_top;
  manager.AddWidget(&plain_top);
  RecordingControl below_top("below_top", log);
  plain_top.AddWidget(&below_top.widget());

  auto b = top("b", 0, 0, 10, 10);  // drawn after a and the plain widget: asked first

  // a's children are taken from last to first. quiet is not interested, yet under_quiet below it
  // is asked; hidden takes under_hidden with it; the disabled leaf is left out. Then come a31 and
  // a3, a2, then a12, a11 and a1, and a last. They all see the same offset, as the move is
  // measured once from (0, 0).
  send(win::WM_MOUSEMOVE, 0, xy(3, 4));
  EXPECT_EQ(log, (Log{"b:move(3,4 by 3,4)", "under_quiet:move(3,4 by 3,4)", "a31:move(3,4 by 3,4)",
                      "a3:move(3,4 by 3,4)", "a2:move(3,4 by 3,4)", "a12:move(3,4 by 3,4)",
                      "a11:move(3,4 by 3,4)", "a1:move(3,4 by 3,4)", "a:move(3,4 by 3,4)"}));

  // The plain widgets and the controls below them are locals, so they are taken out of the tree,
  // innermost first, before they go out of scope.
  plain_top.RemoveWidget(&below_top.widget());
  manager.RemoveWidget(&plain_top);
  plain_inner.RemoveWidget(&below_plain.widget());
  a->widget().RemoveWidget(&plain_inner);
}

TEST_F(InputTest, AControlDestroyedByAnEarlierHandlerIsSkipped) {
  auto below = top("below", 0, 0, 10, 10);
  auto above = top("above", 0, 0, 10, 10, true);
  above->on_event = [&](halvo::mobrin::events::Event&) {
    // The manager holds just a pointer, so the widget is taken out before its control is
    // destroyed. below was next in line, and the dispatch must notice that it is gone instead of
    // calling it.
    manager.RemoveWidget(&below->widget());
    below.reset();
  };
  m::SelectPressEvent event(system.input());
  system.dispatch_event(event);
  EXPECT_EQ(log, (Log{"above:press"}));
  EXPECT_EQ(event.handler(), above.get());
  // The event outlives its handler here and must then answer null rather than a dangling pointer.
  above.reset();
  EXPECT_EQ(event.handler(), nullptr);
}

TEST_F(InputTest, TooltipPlacement) {
  auto tip = std::make_shared<RecordingControl>("tip", log);
  struct Row {
    int width, height, x, y, left, top;
  };
  // left = x - width / 2 and top = y + 2 - height: 500 - 100 = 400 and 300 + 2 - 30 = 272. At x =
  // 1000 the left edge would be 900 and is held at 1024 - 200 = 824. For width 2000 the right
  // limit is 1024 - 2000 = -976, so the limit at 0 has to win over it.
  const Row rows[] = {
      {200, 30, 500, 300, 400, 272},   // centred over the cursor, bottom 2 below it
      {200, 30, 1000, 300, 824, 272},  // touches the right edge
      {200, 30, 50, 300, 0, 272},      // clamped to the left edge
      {200, 30, 500, 10, 400, 0},      // clamped to the top
      {201, 30, 500, 300, 400, 272},   // halving truncates
      {2000, 30, 500, 300, 0, 272},    // wider than the application: at x = 0
  };
  for (const Row& row : rows) {
    tip->set_dimensions({row.width, row.height});
    system.place_tooltip(*tip, row.x, row.y);
    EXPECT_EQ(tip->position(), (halvo::math::Point2<int>{row.left, row.top}))
        << row.width << " at " << row.x << "," << row.y;
  }
}

TEST_F(InputTest, HoverShowsHidesAndNoticesAClosedPopup) {
  auto c = top("c", 100, 100, 100, 100);
  auto inner = child(*c, "inner");
  inner->set_dimensions({50, 50});
  auto outer_tip = std::make_shared<RecordingControl>("outer_tip", log);
  auto inner_tip = std::make_shared<RecordingControl>("inner_tip", log);
  outer_tip->set_dimensions({40, 20});
  inner_tip->set_dimensions({40, 20});
  c->set_tooltip(outer_tip);
  inner->set_tooltip(inner_tip);

  send(win::WM_MOUSEHOVER, 0, xy(120, 120));
  EXPECT_EQ(system.tooltip(), inner_tip);
  EXPECT_EQ(manager.popupWidget, &inner_tip->widget());
  // The deeper control's tooltip wins. It lands at 120 - 20 = 100 and 120 + 2 - 20 = 102, so the
  // move to (180, 180) is off it.
  EXPECT_EQ(inner_tip->position(), (halvo::math::Point2<int>{100, 102}));
  // A move off the tooltip hides it.
  send(win::WM_MOUSEMOVE, 0, xy(180, 180));
  EXPECT_EQ(system.tooltip(), nullptr);
  EXPECT_EQ(manager.popupWidget, nullptr);
  send(win::WM_MOUSEHOVER, 0, xy(180, 180));
  EXPECT_EQ(system.tooltip(), outer_tip);
  // The framework closed it: the next hover elsewhere finds nothing.
  manager.RemovePopupWidget();
  // The popup was removed through the manager and not through the system, which may still remember
  // the tooltip and must let go of it. (500, 500) lies outside c, so no new one appears.
  send(win::WM_MOUSEHOVER, 0, xy(500, 500));
  EXPECT_EQ(system.tooltip(), nullptr);
  // Hovering on a tooltip that is still shown keeps it.
  send(win::WM_MOUSEHOVER, 0, xy(180, 180));
  // The tooltip stands at (160, 162). Placing it anew for the cursor at (161, 163) would move it
  // to (141, 145), so the unchanged position shows that it was left as it was.
  const halvo::math::Point2<int> at = outer_tip->position();
  send(win::WM_MOUSEHOVER, 0, xy(at.x + 1, at.y + 1));
  EXPECT_EQ(system.tooltip(), outer_tip);
  EXPECT_EQ(outer_tip->position(), at);
  system.hide_tooltip();
  EXPECT_EQ(manager.popupWidget, nullptr);
}

TEST_F(InputTest, ATooltipMayDieWithItsLastHolder) {
  auto c = top("c", 0, 0, 100, 100);
  {
    auto tip = std::make_shared<RecordingControl>("tip", log);
    tip->set_dimensions({10, 10});
    // The system takes a share of the tooltip, and once the block ends that is the last one.
    // hide_tooltip must take the widget off the manager first, as dropping the share destroys it.
    system.show_tooltip(tip, 50, 50);
  }
  system.hide_tooltip();  // releases the last reference after the popup left
  EXPECT_EQ(manager.popupWidget, nullptr);
  EXPECT_EQ(manager.children.size(), 1u);
}

// Screens: the root control of the top screen stops tooltips of the screens
// below; the modal count follows modal BasicScreens.
using InputScreensTest = control_test::SkinFixture;

TEST_F(InputScreensTest, AModalTopHidesTooltipsOfScreensBelow) {
  // Hides the fixture's member of the same name, which is the resource manager. It stands outside
  // the block so that the system, which points to it, is destroyed first.
  Kovra::WidgetManager manager(nullptr);
  manager.width = 1024;
  {
    m::ScreenSystem system(&manager, nullptr);
    Log log;
    auto lower = std::make_unique<m::BasicScreen>(&system, "");
    auto modal = std::make_unique<m::BasicScreen>(&system, "");
    lower->control().set_dimensions({1024, 768});
    modal->control().set_dimensions({100, 100});
    auto tip = std::make_shared<RecordingControl>("tip", log);
    tip->set_dimensions({10, 10});
    lower->control().set_tooltip(tip);

    system.push_screen(lower.get());
    system.calculate();
    EXPECT_EQ(system.find_tooltip_at(manager, 900, 700), tip);
    system.push_modal_screen(modal.get());
    system.calculate();
    EXPECT_EQ(system.modal_count(), 1);
    // Far outside the modal screen's area.
    system.handle_message(win::WM_MOUSEHOVER, 0, xy(900, 700));
    // The hover finds nothing although lower's control is under the cursor: the search ends at the
    // top screen's root. After the pop the same hover finds the tooltip again.
    EXPECT_EQ(system.tooltip(), nullptr);
    system.pop_screen();
    system.calculate();
    EXPECT_EQ(system.modal_count(), 0);
    system.handle_message(win::WM_MOUSEHOVER, 0, xy(900, 700));
    EXPECT_EQ(system.tooltip(), tip);
    system.hide_tooltip();
    modal.reset();
    lower.reset();
  }
  manager.RemoveAllWidgets();
}

}  // namespace

namespace {

// Notes, at each show and hide hook, whether the root widget is in the tree
// and the modal count.
class HookScreen : public m::BasicScreen {
 public:
  HookScreen(m::ScreenSystem* system, Kovra::WidgetManager& manager, Log& log)
      : BasicScreen(system, ""), system_(*system), manager_(manager), log_(log) {}
  void on_before_show() override {
    note("before_show");
    BasicScreen::on_before_show();
  }
  void on_after_show() override {
    note("after_show");
    BasicScreen::on_after_show();
  }
  void on_before_hide() override { note("before_hide"); }
  void on_after_hide() override { note("after_hide"); }

 private:
  // Makes lines such as "after_show in modal 1"; "in" means that the manager has the widget of the
  // root control at that moment.
  void note(const char* what) {
    log_.push_back(std::string(what) + (manager_.HasWidget(&control().widget()) ? " in" : " out") +
                   " modal " + std::to_string(system_.modal_count()));
  }
  m::ScreenSystem& system_;
  Kovra::WidgetManager& manager_;
  Log& log_;
};

TEST_F(InputScreensTest, PushAndPopHangTheRootControlBetweenTheHooks) {
  Kovra::WidgetManager manager(nullptr);
  {
    m::ScreenSystem system(&manager, nullptr);
    Log log;
    HookScreen lower(&system, manager, log), modal(&system, manager, log);
    halvo::screens::Screen plain(&system);
    system.push_screen(&lower);
    system.push_modal_screen(&modal);
    system.push_screen(&plain);  // not a BasicScreen: no widgets
    system.calculate();
    system.pop_screen();
    system.pop_screen();
    system.pop_screen();
    system.calculate();
    // For the modal screen the widget goes in and the count rises between the two show hooks. On
    // hiding, the widget is already out at before_hide, and the count falls from 1 to 0 before
    // after_hide. The plain screen leaves no line.
    EXPECT_EQ(log,
              (Log{"before_show out modal 0", "after_show in modal 0", "before_show out modal 0",
                   "after_show in modal 1", "before_hide out modal 1", "after_hide out modal 0",
                   "before_hide out modal 0", "after_hide out modal 0"}));
    EXPECT_TRUE(system.is_empty());
  }
  manager.RemoveAllWidgets();
}

}  // namespace

namespace {

TEST_F(InputScreensTest, CursorOverrideRemembersTheKindItReplaced) {
  Kovra::WidgetManager manager(app.get());
  m::ScreenSystem system(&manager, nullptr);
  system.set_cursor_kind(3);
  EXPECT_EQ(system.cursor_kind(), 3);
  // False puts the override kind in place and true takes it away again, bringing back the 3 that
  // was set before.
  system.set_cursor_override(false);
  EXPECT_EQ(system.cursor_kind(), m::ScreenSystem::override_cursor_kind);
  system.set_cursor_override(true);
  EXPECT_EQ(system.cursor_kind(), 3);
  system.set_custom_cursors(true);
  EXPECT_TRUE(system.custom_cursors());
  system.set_custom_cursors(false);
  EXPECT_FALSE(system.custom_cursors());
}

TEST_F(InputScreensTest, TooltipsStayInsideTheApplicationWidth) {
  Kovra::WidgetManager manager(app.get());
  m::ScreenSystem system(&manager, nullptr);
  Log log;
  RecordingControl tip("tip", log);
  tip.set_dimensions({100, 10});
  // Centred on x = app->width the tooltip would reach 50 past the right edge, so it is moved left
  // until its 100 pixels end there.
  system.place_tooltip(tip, app->width, 50);
  EXPECT_EQ(tip.position().x, app->width - 100);
}

}  // namespace
