// The widget manager: hit testing, the held-button capture, keyboard focus
// and Tab keys, modal widgets, popups, the update walk, frame drawing into a
// memory screen image and the window-to-application mapping.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"

namespace {

using Kovra::Color;
using Kovra::FlagsMod;
using Kovra::Rect;
using Kovra::Widget;
using Kovra::WidgetManager;
using Log = std::vector<std::string>;

// Writes every event it gets as "<name> <event> <args>" into a shared log,
// and paints its rectangle in its own colour when drawn.
class Probe : public Widget {
 public:
  // The log is only pointed to, not owned, so it must outlive the probe. The fixture declares its
  // log before its probes for that reason.
  Probe(std::string probeName, Log* log) : name(std::move(probeName)), log_(log) {}

  using Widget::MouseDown;
  using Widget::MouseUp;

  // The overrides from here on do nothing but log, so a test can compare whole sequences of calls,
  // including their order across several widgets.
  void MouseEnter() override { Record("enter"); }
  void MouseLeave() override { Record("leave"); }
  void MouseMove(int x, int y) override { Record("move", x, y); }
  void MouseDrag(int x, int y) override { Record("drag", x, y); }
  void MouseDown(int x, int y, int code) override { Record("down", x, y, code); }
  void MouseUp(int x, int y, int code) override { Record("up", x, y, code); }
  void MouseWheel(int delta) override { Record("wheel", delta); }
  // The base class runs first in both focus handlers, and the log line follows once its work is
  // done.
  void GotFocus() override {
    Widget::GotFocus();
    Record("gotfocus");
  }
  void LostFocus() override {
    Widget::LostFocus();
    Record("lostfocus");
  }
  // The character is logged as a number, so a Tab character appears as "char 9" and not as a raw
  // tab in the expected text.
  void KeyChar(wchar_t c) override { Record("char", static_cast<int>(c)); }
  // The key is logged before the base class handles it. With Tab the base moves the focus, so "A
  // keydown 9" has to stand ahead of "A lostfocus" in the log.
  void KeyDown(int key) override {
    Record("keydown", key);
    Widget::KeyDown(key);  // Tab moves the focus
  }
  void KeyUp(int key) override { Record("keyup", key); }
  // The callback runs last, after the update is logged, so a test can remove this or another
  // widget from inside the update walk and still find the "update" line before the events that the
  // removal causes.
  void Update() override {
    Widget::Update();
    Record("update");
    if (onUpdate) onUpdate();
  }
  // The rectangle starts at 0, 0 and not at the widget's position, so pixel checks also prove that
  // the manager has shifted the graphics to the widget's origin.
  void Draw(Kovra::Graphics* g) override {
    Record("draw");
    g->SetColor(fill);
    g->FillRect(0, 0, width, height);
  }

  std::string name;
  // Opaque black by default. Tests that read pixels set a colour of their own to tell widgets
  // apart from each other and from the cleared screen.
  Color fill{0xFF000000u};
  std::function<void()> onUpdate;

 private:
  // The fold over the comma operator writes the arguments from left to right, each after one
  // space: Record("down", 10, 20, 1) on a probe named A gives "A down 10 20 1". With no arguments
  // the line ends at the event name.
  template <typename... Args>
  void Record(const char* event, Args... args) {
    std::ostringstream out;
    out << name << ' ' << event;
    ((out << ' ' << args), ...);
    log_->push_back(out.str());
  }

  Log* log_;
};

// Keeps the requested cursor kinds in order, so a test sees repeated requests as well as the last
// one.
class RecordingHost : public Kovra::WidgetHost {
 public:
  void SetCursorKind(int kind) override { kinds.push_back(kind); }
  std::vector<int> kinds;
};

class ManagerTest : public ::testing::Test {
 protected:
  // Destination and source are the same 400 by 300 rectangle, so window and application
  // coordinates agree and tests can pass widget coordinates straight to the mouse calls.
  ManagerTest() { manager.SetDisplayMapping(Rect(0, 0, 400, 300), Rect(0, 0, 400, 300)); }
  // The body runs before the members are destroyed, so events sent during the removal still find
  // live probes and a live log.
  ~ManagerTest() override {
    // Out of the tree before the widgets go.
    manager.RemoveAllWidgets(false, true);
  }

  // The fixture owns the probe, and the returned pointer stays good until the fixture ends, even
  // after the widget is removed from the manager. Rectangle and z-order are set before AddWidget
  // because adding can send mouse events at once, and those must already see the final place.
  Probe* Add(Kovra::WidgetContainer* parent, const std::string& name, const Rect& rect,
             int zOrder = 0) {
    probes.push_back(std::make_unique<Probe>(name, &log));
    Probe* probe = probes.back().get();
    probe->Resize(rect);
    probe->zOrder = zOrder;
    parent->AddWidget(probe);
    return probe;
  }
  Probe* Add(const std::string& name, const Rect& rect, int zOrder = 0) {
    return Add(&manager, name, rect, zOrder);
  }

  // Gives "" for no widget and "?" for one that this fixture did not create. It compares addresses
  // only and never reads through the pointer it is given.
  std::string NameOf(const Widget* widget) const {
    if (widget == nullptr) return "";
    for (const auto& probe : probes)
      if (probe.get() == widget) return probe->name;
    return "?";
  }

  // The swap leaves the log empty, so each expectation covers just the events since the previous
  // Take. Tests also call it without using the result, to drop the events of their setup.
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }
  // The events of one widget only, or only its presses and releases.
  Log TakeOf(const std::string& name) { return TakeMatching(name + ' '); }
  // The spaces around "down" and "up" keep key events out: "A keydown 9" does not contain " down
  // ". Like the other Take functions it empties the whole log, so lines of other widgets are lost
  // too.
  Log TakeButtonsOf(const std::string& name) {
    Log of;
    for (const std::string& line : TakeOf(name))
      if (line.find(" down ") != std::string::npos || line.find(" up ") != std::string::npos)
        of.push_back(line);
    return of;
  }
  // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
  // The callers' prefix ends in a space, so the name "A" does not match a longer name that begins
  // with A.
  Log TakeMatching(const std::string& prefix) {
    Log of;
    for (const std::string& line : Take())
      if (line.rfind(prefix, 0) == 0) of.push_back(line);
    return of;
  }

  // The order of these three members matters. They are destroyed in reverse: the manager first,
  // then the probes, and the log that the probes write to last.
  Log log;
  std::vector<std::unique_ptr<Probe>> probes;
  WidgetManager manager{nullptr};
};

// ---- Hit testing ------------------------------------------------------------

struct HitCase {
  // Used as the suffix of the test's name, so it must be unique within the suite and hold only
  // letters, digits and underscores, as GoogleTest demands. The other case tables follow the same
  // rule.
  const char* name;
  int x, y;
  const char* found;    // GetWidgetAt; "" for none
  const char* enabled;  // GetEnabledWidgetAt
  int localX, localY;   // the point in the found widget's coordinates
};

class HitTest : public ManagerTest, public ::testing::WithParamInterface<HitCase> {
 protected:
  // Builds one tree for the whole table. Each group of widgets sits in its own part of the 400 by
  // 300 area, so a case tests one rule without interference from the others.
  HitTest() {
    Probe* back = Add("back", Rect(0, 0, 200, 200));
    Add(back, "child", Rect(10, 10, 30, 30));
    Add(back, "outside", Rect(250, 10, 20, 20));  // beyond its parent's rectangle
    Add("high", Rect(150, 150, 30, 30), 1);       // added first, raised above "front"
    Add("front", Rect(100, 100, 100, 100));
    Probe* ghost = Add("ghost", Rect(300, 0, 100, 100));
    // Switches off hits on the widget itself but not on its children: 305, 5 finds nothing, while
    // 315, 15 finds "inner".
    ghost->mouseVisible = false;
    Add(ghost, "inner", Rect(10, 10, 20, 20));
    Add("under", Rect(0, 250, 50, 50));
    // Lies exactly over "under", so a hit on "under" shows that a hidden widget does not block the
    // one behind it.
    Add("hidden", Rect(0, 250, 50, 50))->SetVisible(false);
    // Ten units on each side shrink the area that can be hit to 110..139 by 260..289. The local
    // point is still measured from the full rectangle, so 115, 265 gives 15, 15 and not 5, 5.
    Add("inset", Rect(100, 250, 50, 50))->insets = Kovra::Insets(10, 10, 10, 10);
    Add("victim", Rect(200, 250, 50, 50));
    // Covers "victim" completely. The enabled search must then find nothing, since a disabled
    // widget on top still blocks the enabled one behind it.
    Add("disabled", Rect(200, 250, 50, 50))->SetDisabled(true);
  }
};

TEST_P(HitTest, FindsTheTopmostWidgetAndItsPoint) {
  const HitCase& c = GetParam();
  // A value that no case expects, so a found widget whose local point was never written fails the
  // test.
  int x = -999;
  int y = -999;
  EXPECT_EQ(NameOf(manager.GetWidgetAt(c.x, c.y, &x, &y)), c.found);
  // Without a hit the local point is not checked, and the zeros in those cases are mere filler.
  if (*c.found != '\0') {
    EXPECT_EQ(x, c.localX);
    EXPECT_EQ(y, c.localY);
  }
  EXPECT_EQ(NameOf(manager.GetEnabledWidgetAt(c.x, c.y, &x, &y)), c.enabled);
}

// Local points are the mouse point less the sum of the widget's own and its parents' origins: 155,
// 155 in "high" at 150, 150 gives 5, 5, and 255, 15 in "outside" at 250, 10 gives 5, 5 because its
// parent stands at 0, 0.
INSTANTIATE_TEST_SUITE_P(
    Manager, HitTest,
    ::testing::Values(HitCase{"plain", 50, 50, "back", "back", 50, 50},
                      HitCase{"laterCoversEarlier", 110, 110, "front", "front", 10, 10},
                      HitCase{"zOrderBeatsAddingOrder", 155, 155, "high", "high", 5, 5},
                      HitCase{"childBeforeParent", 15, 15, "child", "child", 5, 5},
                      HitCase{"childOutsideParent", 255, 15, "outside", "outside", 5, 5},
                      HitCase{"mouseInvisibleItself", 305, 5, "", "", 0, 0},
                      HitCase{"mouseInvisibleChild", 315, 15, "inner", "inner", 5, 5},
                      HitCase{"hiddenLetsThrough", 10, 260, "under", "under", 10, 10},
                      HitCase{"insetEdgeMisses", 105, 255, "", "", 0, 0},
                      HitCase{"insideInsets", 115, 265, "inset", "inset", 15, 15},
                      HitCase{"disabledHidesWhatIsBehind", 210, 260, "disabled", "", 10, 10},
                      HitCase{"nothing", 390, 290, "", "", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The held-button capture ------------------------------------------------

TEST_F(ManagerTest, TheWidgetPressedGetsTheDragAndTheRelease) {
  Probe* a = Add("A", Rect(0, 0, 100, 100));
  Add("B", Rect(200, 0, 100, 100));
  manager.MouseMove(10, 10);
  manager.MouseDown(10, 10, 1);
  EXPECT_TRUE(a->isDown);
  manager.MouseMove(210, 20);
  manager.MouseMove(220, 30);
  // The mouse is over B here, but while A holds the button B gets no enter, and no widget counts
  // as the one under the mouse.
  EXPECT_EQ(manager.overWidget, nullptr);
  manager.MouseUp(220, 30, 1);
  EXPECT_FALSE(a->isDown);
  // The first drag outside is delivered before the leave. Only after the release does B get its
  // enter and a move, at 220 - 200 = 20 and 30 - 0 = 30.
  EXPECT_EQ(Take(), (Log{"A enter", "A move 10 10", "A down 10 10 1", "A drag 210 20", "A leave",
                         "A drag 220 30", "A up 220 30 1", "B enter", "B move 20 30"}));
  EXPECT_EQ(manager.lastDownWidget, nullptr);
  EXPECT_EQ(manager.downButtons, 0);
}

TEST_F(ManagerTest, DraggingBackOverTheHolderEntersItAgain) {
  Add("A", Rect(0, 0, 100, 100));
  manager.MouseMove(10, 10);
  manager.MouseDown(10, 10, 1);
  manager.MouseMove(150, 10);
  manager.MouseMove(20, 10);
  // Coming back works in the same order as going out: the drag first, then the enter. No plain
  // move is sent while the button is held.
  EXPECT_EQ(Take(), (Log{"A enter", "A move 10 10", "A down 10 10 1", "A drag 150 10", "A leave",
                         "A drag 20 10", "A enter"}));
  EXPECT_EQ(NameOf(manager.overWidget), "A");
}

TEST_F(ManagerTest, APressWhileHoldingGoesToTheHolderAtItsOwnPoint) {
  // A stands away from the origin so that a point left in window coordinates would show. The press
  // at 300, 280 must arrive as 250, 230 and the one at 210, 220 as 160, 170.
  Probe* a = Add("A", Rect(50, 50, 100, 100));
  Add("B", Rect(200, 200, 50, 50));
  manager.MouseDown(60, 70, 1);
  // Over empty space and over another widget alike, the point is the
  // holder's own.
  manager.MouseDown(300, 280, -1);
  manager.MouseDown(210, 220, 3);
  EXPECT_EQ(TakeButtonsOf("A"), (Log{"A down 10 20 1", "A down 250 230 -1", "A down 160 170 3"}));
  // The codes 1, -1 and 3 each hold a bit of their own, and the three together make 7.
  EXPECT_EQ(manager.downButtons, 7);
  manager.MouseUp(60, 70, 1);
  manager.MouseUp(300, 280, -1);
  EXPECT_TRUE(a->isDown) << "one button is still held";
  manager.MouseUp(210, 220, 3);
  EXPECT_FALSE(a->isDown);
  EXPECT_EQ(TakeButtonsOf("A"), (Log{"A up 10 20 1", "A up 250 230 -1", "A up 160 170 3"}));
  EXPECT_EQ(manager.lastDownWidget, nullptr);
}

TEST_F(ManagerTest, NestedWidgetsGetTheirReleaseAtTheSamePointsAsTheirDrags) {
  // C stands at 110, 20 in the window, the sum of both origins, so 115, 25 becomes 5, 5 and the
  // release at 118, 28 becomes 8, 8. The press without an earlier move sends enter and move first,
  // and the release is followed by a plain move at the same point.
  Probe* parent = Add("P", Rect(100, 0, 100, 100));
  Add(parent, "C", Rect(10, 20, 30, 30));
  manager.MouseDown(115, 25, 1);
  manager.MouseMove(117, 27);
  manager.MouseUp(118, 28, 1);
  EXPECT_EQ(TakeOf("C"), (Log{"C enter", "C move 5 5", "C down 5 5 1", "C drag 7 7", "C up 8 8 1",
                              "C move 8 8"}));
}

TEST_F(ManagerTest, ReleasingHeldButtonsSendsTheUpsInButtonOrder) {
  Probe* parent = Add("P", Rect(100, 0, 100, 100));
  Probe* child = Add(parent, "C", Rect(10, 20, 30, 30));
  // The buttons go down in the order 3, -1, 1 but must come up as 1, -1, 3. Every release carries
  // the last mouse point, 117, 27, which is 7, 7 in C. No move follows, unlike after an ordinary
  // MouseUp.
  manager.MouseDown(115, 25, 3);
  manager.MouseDown(116, 26, -1);
  manager.MouseDown(117, 27, 1);
  Take();
  manager.ReleaseHeldButtons();
  EXPECT_EQ(Take(), (Log{"C up 7 7 1", "C up 7 7 -1", "C up 7 7 3"}));
  EXPECT_FALSE(child->isDown);
  EXPECT_EQ(manager.downButtons, 0);
  EXPECT_EQ(manager.lastDownWidget, nullptr);
  // A press on empty space holds a button without a widget; it goes too.
  manager.MouseDown(390, 290, 1);
  manager.ReleaseHeldButtons();
  EXPECT_EQ(manager.downButtons, 0);
}

TEST_F(ManagerTest, TheLeftButtonStateFollowsThePhysicalButton) {
  Add("A", Rect(0, 0, 100, 100));
  EXPECT_FALSE(manager.IsLeftButtonDown());
  manager.MouseDown(10, 10, 2);  // a double click is a left press too
  EXPECT_TRUE(manager.IsLeftButtonDown());
  manager.MouseDown(10, 10, -1);
  // The button with code -1 is still held at this point, so the state must follow the left button
  // alone and not whether something is held.
  manager.MouseUp(10, 10, 1);
  EXPECT_FALSE(manager.IsLeftButtonDown());
  manager.MouseDown(10, 10, 1);
  // Losing the window's focus clears the state without a MouseUp, since the release may happen
  // outside the window.
  manager.LostFocus();
  EXPECT_FALSE(manager.IsLeftButtonDown());
}

TEST_F(ManagerTest, LeavingTheWindowLeavesTheWidget) {
  Add("A", Rect(0, 0, 100, 100));
  manager.MouseMove(10, 10);
  // The point lies outside the 400 wide window. The widget gets its leave from the exit itself,
  // with no further move needed.
  manager.MouseExit(500, 10);
  EXPECT_EQ(Take(), (Log{"A enter", "A move 10 10", "A leave"}));
  EXPECT_FALSE(manager.mouseIn);
  EXPECT_EQ(manager.overWidget, nullptr);
}

TEST_F(ManagerTest, ChangesOfTheTreeMoveTheRestingMouse) {
  // The manager remembers this point and tests it again when the tree changes. Adding, hiding or
  // covering a widget under a resting mouse therefore sends enter and leave without a new
  // MouseMove; B at 5, 5 sees the point 10, 10 as 5, 5.
  manager.MouseMove(10, 10);
  Probe* a = Add("A", Rect(0, 0, 100, 100));
  EXPECT_EQ(Take(), (Log{"A enter", "A move 10 10"}));
  a->SetVisible(false);
  EXPECT_EQ(Take(), (Log{"A leave"}));
  a->SetVisible(true);
  Add("B", Rect(5, 5, 20, 20));
  EXPECT_EQ(Take(), (Log{"A enter", "A move 10 10", "A leave", "B enter", "B move 5 5"}));
}

TEST_F(ManagerTest, AHandCursorWidgetAsksForTheHandWhileTheMouseIsOverIt) {
  RecordingHost host;
  Kovra::gWidgetHost = &host;
  Add("A", Rect(0, 0, 100, 100))->handCursor = true;
  manager.MouseMove(10, 10);
  manager.MouseMove(20, 10);
  manager.MouseMove(200, 10);
  // The host is a local object behind a global pointer, so the pointer is cleared before the host
  // goes out of scope and before the fixture's destructor changes the tree.
  Kovra::gWidgetHost = nullptr;
  // Three moves give two requests: the move within the widget does not ask again, and leaving it
  // asks for kind 0.
  EXPECT_EQ(host.kinds, (std::vector<int>{1, 0}));
}

// ---- Keyboard and focus -----------------------------------------------------

TEST_F(ManagerTest, TabAndShiftTabFollowTheNeighbours) {
  Probe* a = Add("A", Rect(0, 0, 10, 10));
  Probe* b = Add("B", Rect(20, 0, 10, 10));
  a->tabNext = b;
  b->tabPrev = a;
  manager.SetFocus(a);
  // Keys 9 and 16 are Tab and Shift. The press is seen by A, which hands the focus on while
  // handling it, so the matching release already goes to B. Key 16 is never released, which turns
  // the second Tab back to tabPrev.
  manager.KeyDown(9);
  manager.KeyUp(9);
  manager.KeyDown(16);
  manager.KeyDown(9);
  EXPECT_EQ(Take(), (Log{"A gotfocus", "A keydown 9", "A lostfocus", "B gotfocus", "B keyup 9",
                         "B keydown 16", "B keydown 9", "B lostfocus", "A gotfocus"}));
  EXPECT_EQ(manager.focusWidget, a);
}

TEST_F(ManagerTest, CtrlTabGoesToTheDefaultTabWidget) {
  Probe* focus = Add("F", Rect(0, 0, 10, 10));
  Probe* fallback = Add("D", Rect(20, 0, 10, 10));
  manager.SetFocus(focus);
  manager.defaultTabWidget = fallback;
  Take();
  // Key 17 is Ctrl. The key events still go to the focused widget while it is held; only the Tab
  // character is sent to the default widget. Once Ctrl is up, the same character goes to the focus
  // again.
  manager.KeyDown(17);
  manager.KeyDown(9);
  manager.KeyChar(L'\t');
  manager.KeyUp(9);
  manager.KeyUp(17);
  manager.KeyChar(L'\t');
  EXPECT_EQ(Take(), (Log{"F keydown 17", "F keydown 9", "D char 9", "F keyup 17", "F char 9"}));
  // Without a default widget the character goes nowhere.
  manager.defaultTabWidget = nullptr;
  manager.KeyDown(17);
  manager.KeyChar(L'\t');
  EXPECT_EQ(Take(), (Log{"F keydown 17"}));
}

// The default Tab widget is forgotten when it leaves the tree, so a later
// Ctrl+Tab never reaches a widget that may be deleted by then.
TEST_F(ManagerTest, DefaultTabWidgetIsForgottenWhenItLeavesTheTree) {
  Probe* focus = Add("F", Rect(0, 0, 10, 10));
  Probe* fallback = Add("D", Rect(20, 0, 10, 10));
  manager.SetFocus(focus);
  manager.defaultTabWidget = fallback;
  // This only takes the widget out of the tree. The probe itself lives on in the fixture, so a
  // character wrongly sent to it would appear in the log.
  manager.RemoveWidget(fallback);
  EXPECT_EQ(manager.defaultTabWidget, nullptr);
  Take();
  manager.KeyDown(17);
  manager.KeyChar(L'\t');
  EXPECT_EQ(Take(), (Log{"F keydown 17"}));
}

struct KeyCase {
  const char* name;
  int key;
  bool recorded;
};

class KeyTableTest : public ManagerTest, public ::testing::WithParamInterface<KeyCase> {};

// A key outside the table must still reach the focused widget, both down and up, but must leave no
// mark in the table. The valid indices run from 0 to 254.
TEST_P(KeyTableTest, KeysReachTheFocusAndOnlyValidOnesAreRecorded) {
  const KeyCase& c = GetParam();
  manager.SetFocus(Add("F", Rect(0, 0, 10, 10)));
  Take();
  manager.KeyDown(c.key);
  // The index is used only for keys known to lie in the table; -1 or 300 would read outside it.
  if (c.recorded) {
    EXPECT_TRUE(manager.keyDown[c.key]);
  }
  // Counting over the whole table also catches a key recorded in the wrong place, which the check
  // of the single entry would miss.
  int held = 0;
  for (bool down : manager.keyDown) held += down ? 1 : 0;
  EXPECT_EQ(held, c.recorded ? 1 : 0);
  manager.KeyUp(c.key);
  for (bool down : manager.keyDown) EXPECT_FALSE(down);
  const std::string k = std::to_string(c.key);
  EXPECT_EQ(Take(), (Log{"F keydown " + k, "F keyup " + k}));
}

INSTANTIATE_TEST_SUITE_P(Manager, KeyTableTest,
                         ::testing::Values(KeyCase{"first", 0, true}, KeyCase{"last", 254, true},
                                           KeyCase{"pastTheTable", 255, false},
                                           KeyCase{"large", 300, false},
                                           KeyCase{"negative", -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManagerTest, DeactivatingReleasesHeldKeysAndTheFocusComesBackWithTheWindow) {
  Probe* a = Add("A", Rect(0, 0, 10, 10));
  Probe* b = Add("B", Rect(20, 0, 10, 10));
  manager.SetFocus(a);
  manager.KeyDown(16);
  manager.KeyDown(65);
  Take();
  // The held keys come up in ascending order while A still has the focus, and only then does A
  // lose it. The second call must add nothing, just as the second GotFocus further down.
  manager.LostFocus();
  manager.LostFocus();
  EXPECT_EQ(Take(), (Log{"A keyup 16", "A keyup 65", "A lostfocus"}));
  EXPECT_FALSE(manager.keyDown[16]);
  // Focus moved while inactive arrives with the window.
  manager.SetFocus(b);
  // A is told of the loss a second time because the focus moves away from it, while B hears
  // nothing until the window is active again.
  EXPECT_EQ(Take(), (Log{"A lostfocus"}));
  EXPECT_FALSE(b->hasFocus);
  manager.GotFocus();
  manager.GotFocus();
  EXPECT_EQ(Take(), (Log{"B gotfocus"}));
}

TEST_F(ManagerTest, FocusMovesOnlyToWidgetsOfThisManager) {
  Probe* a = Add("A", Rect(0, 0, 10, 10));
  // Never added to the manager. Asking to focus it still takes the focus from A, and the result is
  // no focus at all. Setting A twice before that logs a single "gotfocus".
  Probe stray("S", &log);
  manager.SetFocus(a);
  manager.SetFocus(a);
  manager.SetFocus(&stray);
  EXPECT_EQ(Take(), (Log{"A gotfocus", "A lostfocus"}));
  EXPECT_EQ(manager.focusWidget, nullptr);
}

TEST_F(ManagerTest, APressFocusesOnlyAWidgetThatWantsIt) {
  Probe* a = Add("A", Rect(0, 0, 10, 10));
  Probe* b = Add("B", Rect(20, 0, 10, 10));
  // Set on B alone, so the press on A must leave the focus empty.
  b->wantsFocus = true;
  manager.MouseDown(5, 5, 1);
  manager.MouseUp(5, 5, 1);
  EXPECT_EQ(manager.focusWidget, nullptr);
  manager.MouseDown(25, 5, 1);
  EXPECT_EQ(manager.focusWidget, b);
  EXPECT_FALSE(a->hasFocus);
}

TEST_F(ManagerTest, TheWheelGoesToTheFocusNotToTheWidgetUnderTheMouse) {
  Probe* a = Add("A", Rect(0, 0, 10, 10));
  Add("B", Rect(20, 0, 10, 10));
  manager.MouseMove(25, 5);
  // Nothing has the focus yet, and the wheel is not passed to B although the mouse rests over it.
  manager.MouseWheel(-1);  // no focus: dropped
  manager.SetFocus(a);
  Take();
  manager.MouseWheel(2);
  EXPECT_EQ(Take(), (Log{"A wheel 2"}));
}

// ---- Modality ---------------------------------------------------------------

TEST_F(ManagerTest, AModalWidgetMasksTheWidgetsBelowIt) {
  Probe* below = Add("W", Rect(0, 0, 100, 100));
  Probe* dialog = Add("D", Rect(200, 0, 100, 100));
  manager.MouseMove(10, 10);
  manager.SetFocus(below);
  Take();
  // Becoming modal is enough to take both the mouse and the focus from W, with no mouse event in
  // between. The later press at 10, 10 then reaches nobody, while 210, 10 reaches the dialog as
  // 10, 10.
  manager.AddBaseModal(dialog);
  EXPECT_EQ(Take(), (Log{"W leave", "W lostfocus"}));
  EXPECT_EQ(manager.baseModalWidget, dialog);
  manager.MouseDown(10, 10, 1);
  manager.MouseUp(10, 10, 1);
  manager.MouseDown(210, 10, 1);
  EXPECT_EQ(Take(), (Log{"D enter", "D move 10 10", "D down 10 10 1"}));
}

TEST_F(ManagerTest, AModalWidgetTakesAHeldButtonFromAWidgetBelowIt) {
  Probe* below = Add("W", Rect(0, 0, 100, 100));
  Probe* dialog = Add("D", Rect(200, 0, 100, 100));
  manager.MouseDown(10, 10, 1);
  manager.MouseDown(10, 10, -1);
  Take();
  manager.AddBaseModal(dialog);
  // The releases are sent at the last mouse point, one for each held button, so W does not stay
  // pressed under the dialog. The leave comes before them.
  EXPECT_EQ(Take(), (Log{"W leave", "W up 10 10 1", "W up 10 10 -1"}));
  EXPECT_FALSE(below->isDown);
  EXPECT_EQ(manager.downButtons, 0);
}

TEST_F(ManagerTest, AModificationWithoutMouseAndFocusLeavesBothAlone) {
  Probe* below = Add("W", Rect(0, 0, 100, 100));
  Probe* dialog = Add("D", Rect(200, 0, 100, 100));
  manager.MouseMove(10, 10);
  manager.SetFocus(below);
  Take();
  // The second field names the flags taken away from the widgets below. Only drawing is listed, so
  // mouse and focus stay with W and it still gets the press.
  manager.AddBaseModal(dialog, FlagsMod{0, Kovra::FlagDraw});
  EXPECT_EQ(Take(), Log{});
  EXPECT_EQ(manager.focusWidget, below);
  manager.MouseDown(10, 10, 1);
  EXPECT_EQ(Take(), (Log{"W down 10 10 1"}));
}

TEST_F(ManagerTest, RemovingAnInnerModalWidgetRestoresTheOuterOneAndItsFocus) {
  Add("W", Rect(0, 0, 50, 50));
  Probe* outer = Add("O", Rect(100, 0, 100, 100));
  Probe* field = Add(outer, "F", Rect(10, 10, 20, 20));
  Probe* inner = Add("I", Rect(250, 0, 100, 100));
  manager.AddBaseModal(outer);
  manager.SetFocus(field);
  // Adding the inner modal widget takes the focus from the field and saves it, so that removing
  // the inner one can give it back.
  manager.AddBaseModal(inner);
  EXPECT_FALSE(field->hasFocus);
  Take();
  manager.RemoveBaseModal(outer);  // not the newest: nothing
  EXPECT_EQ(manager.baseModalWidget, inner);
  manager.RemoveBaseModal(inner);
  EXPECT_EQ(manager.baseModalWidget, outer);
  // The restored focus is announced to the field like any other, hence the single "F gotfocus".
  EXPECT_EQ(manager.focusWidget, field);
  EXPECT_EQ(Take(), (Log{"F gotfocus"}));
  manager.RemoveBaseModal(outer);
  EXPECT_EQ(manager.baseModalWidget, nullptr);
  EXPECT_TRUE(manager.modalStack.empty());
}

TEST_F(ManagerTest, AFocusTakenMeanwhileIsKeptWhenAModalWidgetGoes) {
  Probe* outer = Add("O", Rect(100, 0, 100, 100));
  Probe* field = Add(outer, "F", Rect(10, 10, 20, 20));
  Probe* inner = Add("I", Rect(250, 0, 100, 100));
  Probe* button = Add(inner, "B", Rect(10, 10, 20, 20));
  manager.AddBaseModal(outer);
  manager.SetFocus(field);
  manager.AddBaseModal(inner);
  // With a focus set at the time of removal, the saved one is not restored: the button keeps the
  // focus and neither widget is notified.
  manager.SetFocus(button);
  Take();
  manager.RemoveBaseModal(inner);
  EXPECT_EQ(manager.baseModalWidget, outer);
  EXPECT_EQ(manager.focusWidget, button);
  EXPECT_FALSE(field->hasFocus);
  EXPECT_EQ(Take(), Log{});
}

TEST_F(ManagerTest, PoppingGoesOnPastModalWidgetsThatLeftTheTree) {
  Probe* first = Add("1", Rect(0, 0, 50, 50));
  Probe* second = Add("2", Rect(100, 0, 50, 50));
  Probe* third = Add("3", Rect(200, 0, 50, 50));
  manager.AddBaseModal(first);
  manager.AddBaseModal(second);
  manager.AddBaseModal(third);
  manager.RemoveWidget(second);  // nulls it as the saved base of the third
  // The third entry's saved base is now null, so one step back would leave no modal widget.
  // Popping continues to the second entry, whose saved base is the first, and one of the three
  // entries remains.
  manager.RemoveBaseModal(third);
  EXPECT_EQ(manager.baseModalWidget, first);
  ASSERT_EQ(manager.modalStack.size(), 1u);
  EXPECT_EQ(manager.modalStack.back().widget, first);
}

// ---- Popups -----------------------------------------------------------------

struct PopupCase {
  const char* name;
  int x, y;
  bool stays;
};

class PopupTest : public ManagerTest, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(PopupTest, APressOutsideThePopupRemovesIt) {
  const PopupCase& c = GetParam();
  // Covers the whole area, so a press outside the popup always lands on another widget and not on
  // empty space.
  Add("A", Rect(0, 0, 400, 300));
  Probe tip("T", &log);
  // Covers 100..149 by 100..119. The right and bottom edges are exclusive, so 149, 119 is still
  // inside and 150, 110 is not.
  tip.Resize(Rect(100, 100, 50, 20));
  manager.SetPopupWidget(&tip);
  EXPECT_TRUE(manager.HasWidget(&tip));
  manager.MouseDown(c.x, c.y, 1);
  EXPECT_EQ(manager.HasWidget(&tip), c.stays);
  EXPECT_EQ(manager.popupWidget, c.stays ? &tip : nullptr);
  // Called in every case, including those where the press has already removed the popup, so it
  // must accept having none. It also gets the local widget out of the tree before the widget is
  // destroyed.
  manager.RemovePopupWidget();
  EXPECT_FALSE(manager.HasWidget(&tip));
  EXPECT_EQ(manager.popupWidget, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Manager, PopupTest,
                         ::testing::Values(PopupCase{"inside", 110, 110, true},
                                           PopupCase{"lastPixel", 149, 119, true},
                                           PopupCase{"right", 150, 110, false},
                                           PopupCase{"far", 5, 5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManagerTest, APopupRemovedByOthersIsForgotten) {
  Probe tip("T", &log);
  manager.SetPopupWidget(&tip);
  manager.RemoveWidget(&tip);
  EXPECT_EQ(manager.popupWidget, nullptr);
  // The popup is already forgotten, so this call has nothing to remove and must simply return.
  manager.RemovePopupWidget();
}

// ---- Updates ----------------------------------------------------------------

TEST_F(ManagerTest, AnUpdateRunsEveryWidgetOnceButNotTheManager) {
  Probe* a = Add("A", Rect(0, 0, 10, 10));
  Add(a, "C", Rect(0, 0, 5, 5));
  Add("B", Rect(20, 0, 10, 10));
  manager.dirty = false;
  manager.UpdateFrame();
  // The walk goes depth first with the parent ahead of its children, and siblings follow in the
  // order they were added. The manager itself logs nothing and stays clean.
  EXPECT_EQ(Take(), (Log{"A update", "C update", "B update"}));
  EXPECT_EQ(manager.updateCount, 1);
  EXPECT_FALSE(manager.dirty);
  // Cleared by hand so that MarkDirty starts from a clean widget. After the next update the
  // manager must be marked too.
  a->dirty = false;
  a->MarkDirty();
  manager.UpdateFrame();
  EXPECT_EQ(manager.updateCount, 2);
  EXPECT_TRUE(manager.dirty);
}

TEST_F(ManagerTest, AWidgetThatRemovesItselfInItsUpdateIsReleased) {
  Probe* a = Add("A", Rect(0, 0, 10, 10));
  Add("B", Rect(20, 0, 10, 10));
  manager.SetFocus(a);
  manager.MouseDown(5, 5, 1);
  Take();
  // The removal happens while the walk stands on this very widget. It must let go of mouse, button
  // and focus in that order, and the walk must still go on to B.
  a->onUpdate = [&] { manager.RemoveWidget(a); };
  manager.UpdateFrame();
  EXPECT_EQ(Take(), (Log{"A update", "A leave", "A up 5 5 1", "A lostfocus", "B update"}));
  EXPECT_EQ(manager.focusWidget, nullptr);
  EXPECT_EQ(manager.lastDownWidget, nullptr);
  EXPECT_EQ(manager.overWidget, nullptr);
  EXPECT_EQ(manager.downButtons, 0);
  EXPECT_FALSE(a->isDown);
}

TEST_F(ManagerTest, AWidgetRemovedByAnEarlierOneInTheSameUpdateIsSkipped) {
  Probe* a = Add("A", Rect(0, 0, 10, 10));
  Probe* b = Add("B", Rect(20, 0, 10, 10));
  Add("C", Rect(40, 0, 10, 10));
  // B is the walk's next widget at the moment it is removed, so the walk may neither update it nor
  // lose its way to C.
  a->onUpdate = [&] { manager.RemoveWidget(b); };
  manager.UpdateFrame();
  EXPECT_EQ(Take(), (Log{"A update", "C update"}));
}

TEST_F(ManagerTest, AFractionalUpdateStartsFromTheModalMasks) {
  // Stores the received values itself, since Probe has no override for the fractional update and
  // would log nothing.
  struct Fraction : Widget {
    void UpdateF(float f) override { seen.push_back(f); }
    std::vector<float> seen;
  };
  Fraction below;
  Fraction dialog;
  manager.AddWidget(&below);
  manager.AddWidget(&dialog);
  manager.AddBaseModal(&dialog, FlagsMod{0, Kovra::FlagUpdate});
  manager.UpdateFrameF(0.25f);
  EXPECT_TRUE(below.seen.empty());
  EXPECT_EQ(dialog.seen, std::vector<float>{0.25f});
  // Both widgets are local and would be destroyed before the fixture's destructor empties the
  // tree, so they are taken out here.
  manager.RemoveAllWidgets(false, false);
}

// ---- Frame drawing ----------------------------------------------------------

class DrawTest : public ManagerTest {
 protected:
  DrawTest() {
    screen.Create(400, 300);
    Clear();
    manager.screenImage = &screen;
  }
  void Clear() {
    uint32_t* bits = screen.GetBits();
    std::fill(bits, bits + 400 * 300, 0u);
    // The pixels were written behind the image's back, so it has to be told that they changed.
    screen.BitsChanged();
  }
  uint32_t At(int x, int y) { return screen.GetPixelColor(x, y).ToInt(); }

  Kovra::MemoryImage screen;
};

TEST_F(DrawTest, OnlyDirtyTopLevelWidgetsAreDrawn) {
  Probe* a = Add("A", Rect(0, 0, 50, 50));
  a->fill = Color(0xFF102030u);
  Probe* b = Add("B", Rect(100, 0, 50, 50));
  b->fill = Color(0xFF405060u);
  // The child is drawn along with its dirty top-level parent. It covers 110..114 by 10..14 on the
  // screen, so 112, 12 shows the child's colour and 105, 5 the parent's.
  Add(b, "C", Rect(10, 10, 5, 5))->fill = Color(0xFF708090u);
  EXPECT_TRUE(manager.DrawScreen());
  EXPECT_EQ(Take(), (Log{"A draw", "B draw", "C draw"}));
  EXPECT_EQ(At(10, 10), 0xFF102030u);
  EXPECT_EQ(At(105, 5), 0xFF405060u);
  EXPECT_EQ(At(112, 12), 0xFF708090u);
  EXPECT_FALSE(a->dirty);
  EXPECT_FALSE(b->dirty);

  // Wiping the screen makes any redraw visible in the pixels: B is clean, so its area must still
  // be 0 after A alone is drawn again.
  Clear();
  EXPECT_FALSE(manager.DrawScreen());
  EXPECT_EQ(Take(), Log{});
  a->MarkDirty();
  EXPECT_TRUE(manager.DrawScreen());
  EXPECT_EQ(Take(), (Log{"A draw"}));
  EXPECT_EQ(At(10, 10), 0xFF102030u);
  EXPECT_EQ(At(105, 5), 0u) << "a clean widget is not drawn again";
}

TEST_F(DrawTest, AHiddenDirtyWidgetIsNotDrawnAndStaysDirty) {
  Probe* a = Add("A", Rect(0, 0, 50, 50));
  a->visible = false;
  EXPECT_TRUE(a->dirty);
  EXPECT_FALSE(manager.DrawScreen());
  // Keeping the flag means the widget is still due for drawing when it becomes visible.
  EXPECT_TRUE(a->dirty);
  EXPECT_EQ(At(10, 10), 0u);
}

TEST_F(DrawTest, DrawingShiftsByTheDestinationOffset) {
  manager.SetDisplayMapping(Rect(128, 0, 272, 300), Rect(0, 0, 272, 300));
  // The width is the destination's width plus its left offset on both sides: 272 + 2 * 128 = 528.
  EXPECT_EQ(manager.width, 528);
  Add("A", Rect(128, 10, 20, 20))->fill = Color(0xFF0000FFu);
  EXPECT_TRUE(manager.DrawScreen());
  // The widget's x of 128 less the offset of 128 gives column 0 on the screen. Being 20 wide and
  // high it covers columns 0..19 and rows 10..29, so 19, 29 is its last pixel and 20, 10 is
  // untouched.
  EXPECT_EQ(At(0, 10), 0xFF0000FFu);
  EXPECT_EQ(At(19, 29), 0xFF0000FFu);
  EXPECT_EQ(At(20, 10), 0u);
}

TEST_F(DrawTest, WidgetsBeforeTheModalWidgetDrawWithTheBelowMask) {
  Add("W", Rect(0, 0, 50, 50));
  Probe* dialog = Add("D", Rect(100, 0, 50, 50));
  Add("X", Rect(200, 0, 50, 50));
  // The mask takes drawing from W, which comes before the dialog in the widget order. The dialog
  // and X, which comes after it, are drawn as usual.
  manager.AddBaseModal(dialog, FlagsMod{0, Kovra::FlagDraw});
  EXPECT_TRUE(manager.DrawScreen());
  EXPECT_EQ(Take(), (Log{"D draw", "X draw"}));
}

TEST_F(DrawTest, DrawingToAnImageDrawsEveryVisibleWidgetAndKeepsDirtyFlags) {
  Probe* a = Add("A", Rect(0, 0, 50, 50));
  Add("H", Rect(100, 0, 50, 50))->visible = false;
  // Drawing the screen first cleans A, so its appearance in the picture shows that
  // DrawWidgetsToImage does not depend on the dirty flag.
  EXPECT_TRUE(manager.DrawScreen());
  Take();
  Kovra::MemoryImage picture;
  picture.Create(400, 300);
  Kovra::Graphics g(&picture);
  manager.DrawWidgetsToImage(g);
  EXPECT_EQ(Take(), (Log{"A draw"}));
  EXPECT_EQ(manager.currentGraphics, nullptr);
  a->MarkDirty();
  manager.DrawWidgetsToImage(g);
  // Drawing into a picture must not use up the flag, or the next screen frame would skip the
  // widget.
  EXPECT_TRUE(a->dirty);
}

// A display screen image whose surface lock is recorded.
class LockRecordingScreen : public Kovra::DDImage {
 public:
  // Built on a null display pointer, as both surface calls are replaced here and only record that
  // they were made.
  LockRecordingScreen() : DDImage(nullptr) {}
  bool LockSurface() override {
    calls.push_back("lock");
    return lockWorks;
  }
  bool UnlockSurface() override {
    calls.push_back("unlock");
    return true;
  }
  bool lockWorks = true;
  Log calls;
};

struct LockCase {
  const char* name;
  bool lockWorks;
  Log calls;
};

class LockTest : public ManagerTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockTest, AFrameWithNothingDirtyStillLocksTheDisplay) {
  const LockCase& c = GetParam();
  LockRecordingScreen screen;
  screen.lockWorks = c.lockWorks;
  manager.screenImage = &screen;
  // Cleared by hand, because a newly added widget starts dirty and would be drawn.
  Add("A", Rect(0, 0, 50, 50))->dirty = false;
  EXPECT_FALSE(manager.DrawScreen());
  EXPECT_EQ(screen.calls, c.calls);
  EXPECT_EQ(Take(), Log{});
  // The screen is a local object, so the manager must not keep pointing at it when the test ends.
  manager.screenImage = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Manager, LockTest,
                         ::testing::Values(LockCase{"locked", true, {"lock", "unlock"}},
                                           // A failed lock is not undone.
                                           LockCase{"lockFailed", false, {"lock"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// An overlay of lower priority is drawn before a widget of higher priority.
TEST_F(DrawTest, PendingOverlaysAreDrawnInPriorityOrder) {
  // Logs its overlay calls through a pointer of its own because the log pointer in Probe is
  // private. The test sets both to the same log.
  struct Overlay : Probe {
    using Probe::Probe;
    void DrawOverlay(Kovra::Graphics* /*g*/, int priority) override {
      order->push_back(name + " overlay " + std::to_string(priority));
    }
    Log* order = nullptr;
  };
  Overlay first("O1", &log);
  Overlay second("O2", &log);
  first.order = second.order = &log;
  manager.AddWidget(&first);
  manager.AddWidget(&second);
  manager.currentGraphics = nullptr;
  // Entries are queued by a draw walk; here directly.
  Kovra::Graphics g(&screen);
  manager.currentGraphics = &g;
  // Queued out of order on purpose, with one widget in the queue twice. A limit of 6 draws the
  // entries 2 and 5 in ascending order and leaves 9, which becomes the new minimum. Once the queue
  // is empty the minimum goes back to INT_MAX.
  manager.deferredOverlays = {{&second, 5}, {&first, 2}, {&second, 9}};
  manager.minOverlayPriority = 2;
  manager.DrawOverlays(6);
  EXPECT_EQ(Take(), (Log{"O1 overlay 2", "O2 overlay 5"}));
  EXPECT_EQ(manager.minOverlayPriority, 9);
  manager.DrawOverlays(INT_MAX);
  EXPECT_EQ(Take(), (Log{"O2 overlay 9"}));
  EXPECT_TRUE(manager.deferredOverlays.empty());
  EXPECT_EQ(manager.minOverlayPriority, INT_MAX);
  // The graphics object is local, and so are the two overlay widgets, so both the pointer and the
  // tree are cleared before they go out of scope.
  manager.currentGraphics = nullptr;
  manager.RemoveAllWidgets(false, false);
}

// ---- Display mapping --------------------------------------------------------

struct MappingCase {
  const char* name;
  Rect dest, source;
  int x, y;
  int mappedX, mappedY;
  int width, height;  // the manager's size
};

class MappingTest : public ManagerTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(MappingTest, MapsWindowPixelsToApplicationCoordinates) {
  const MappingCase& c = GetParam();
  manager.SetDisplayMapping(c.dest, c.source);
  int x = c.x;
  int y = c.y;
  // Both coordinates are changed in place, which is why the case's values are copied into local
  // variables first.
  manager.MapWindowPoint(x, y);
  EXPECT_EQ(x, c.mappedX);
  EXPECT_EQ(y, c.mappedY);
  EXPECT_EQ(manager.width, c.width);
  EXPECT_EQ(manager.height, c.height);
}

// The x rule is (x - source.x) * dest.width / source.width + dest.x, and y works alike. Letterbox:
// (960 - 240) * 1024 / 1440 = 512. Integer division drops the fraction toward zero: 239 gives
// -1024 / 1440, hence 0, and 0 gives -170.67, hence -170. A source with zero width or height
// leaves both coordinates as they were. The manager's width is dest.width + 2 * dest.x, so
// marginLeft gives 1024 + 256 = 1280.
INSTANTIATE_TEST_SUITE_P(
    Manager, MappingTest,
    ::testing::Values(MappingCase{"doubles", Rect(0, 0, 1024, 768), Rect(0, 0, 512, 384), 100, 50,
                                  200, 100, 1024, 768},
                      MappingCase{"marginLeft", Rect(128, 0, 1024, 768), Rect(0, 0, 1024, 768), 0,
                                  5, 128, 5, 1280, 768},
                      MappingCase{"letterbox", Rect(0, 0, 1024, 768), Rect(240, 0, 1440, 1080), 960,
                                  540, 512, 384, 1024, 768},
                      MappingCase{"leftOfSourceTruncatesTowardZero", Rect(0, 0, 1024, 768),
                                  Rect(240, 0, 1440, 1080), 239, 0, 0, 0, 1024, 768},
                      MappingCase{"farLeftIsNegative", Rect(0, 0, 1024, 768),
                                  Rect(240, 0, 1440, 1080), 0, 0, -170, 0, 1024, 768},
                      MappingCase{"zeroWidthLeavesThePoint", Rect(0, 0, 1024, 768),
                                  Rect(0, 0, 0, 768), 5, 7, 5, 7, 1024, 768},
                      MappingCase{"zeroHeightLeavesThePoint", Rect(0, 0, 1024, 768),
                                  Rect(0, 0, 1024, 0), 5, 7, 5, 7, 1024, 768}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
