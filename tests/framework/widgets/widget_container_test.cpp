// The widget tree's node: child order by zOrder and the z-order moves, the
// update and draw walks, the dirty protocol among top-level widgets, and
// leaving the managed tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "framework/widgets/widget_tree_fakes.h"

namespace widgets_test {
namespace {

using Kovra::FlagsMod;
using Kovra::ModalFlags;
using Kovra::Point;
using Kovra::Rect;
using Kovra::Widget;

// The names of the children, in list order.
std::string Order(const Kovra::WidgetContainer& node) {
  std::string text;
  for (const Widget* child : node.children) {
    if (!text.empty()) text += " ";
    text += static_cast<const Probe*>(child)->name;
  }
  return text;
}

// Counts exact matches of an entry, which the probes write as their name, a space and the event.
int Count(const Log& log, const std::string& entry) {
  return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

// ---- Child order -----------------------------------------------------------

struct OrderCase {
  const char* name;
  // The position in the list gives the widget its name: {0, 5, -1} makes w0, w1 and w2 with those
  // zOrders.
  std::vector<int> zOrders;  // children w0, w1, ... added in this order
  // The move under test, given the children and a widget that is not one.
  std::function<void(Kovra::WidgetContainer&, std::vector<Widget*>&, Widget*)> move;
  const char* order;
  // How many ZOrderChanged entries the whole case logs. Adding logs none, a real move logs one,
  // and a move of a widget that is not a child logs none.
  int zOrderNotices;
};

// GoogleTest finds this overload and prints the case's name in a failure message, where it would
// otherwise dump the struct's bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class ChildOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ChildOrderTest, ChildrenStaySortedAndTheMoveLandsWhereItsStartSays) {
  const OrderCase& c = GetParam();
  Log log;
  std::vector<std::unique_ptr<Probe>> probes;
  std::vector<Widget*> widgets;
  // Made after the probes, so it is destroyed before its children. The log is made first because
  // every probe writes to it.
  Probe root("root", &log);
  for (size_t i = 0; i < c.zOrders.size(); ++i) {
    probes.push_back(std::make_unique<Probe>("w" + std::to_string(i), &log));
    // Set before AddWidget, which uses it to find the child's place in the list.
    probes.back()->zOrder = c.zOrders[i];
    widgets.push_back(probes.back().get());
    root.AddWidget(probes.back().get());
  }
  Probe stranger("stranger", &log);
  // A case that tests adding alone passes nullptr, which makes an empty std::function; calling
  // that would throw.
  if (c.move) c.move(root, widgets, &stranger);
  EXPECT_EQ(Order(root), c.order);
  int notices = 0;
  for (const std::string& entry : log) notices += entry.ends_with(" ZOrderChanged") ? 1 : 0;
  EXPECT_EQ(notices, c.zOrderNotices);
}

// In every case the list stays sorted by zOrder, and a move only chooses the place among equals.
// Putting w1 (3) behind w4 (9) in {0, 3, 3, 7, 9} therefore takes it past w2, its equal, but not
// past w3 (7).
INSTANTIATE_TEST_SUITE_P(
    Moves, ChildOrderTest,
    ::testing::Values(
        OrderCase{"EqualZOrderGoesOnTopOfItsGroup", {0, 5, 5, 5}, nullptr, "w0 w1 w2 w3", 0},
        OrderCase{"SendToBackGoesBelowItsGroupButAboveLowerOnes",
                  {0, 5, 5, 5},
                  [](auto& root, auto& w, Widget*) { root.SendToBack(w[3]); },
                  "w0 w3 w1 w2",
                  1},
        OrderCase{"HigherZOrderGoesLast", {0, 5, 10}, nullptr, "w0 w1 w2", 0},
        OrderCase{"LowerZOrderGoesFirst", {0, 5, -1}, nullptr, "w2 w0 w1", 0},
        OrderCase{"AddedBetweenGroups", {0, 9, 5}, nullptr, "w0 w2 w1", 0},
        OrderCase{"BringToFrontGoesOnTopOfItsGroupOnly",
                  {5, 5, 5, 8},
                  [](auto& root, auto& w, Widget*) { root.BringToFront(w[0]); },
                  "w1 w2 w0 w3",
                  1},
        // Behind a reference of higher zOrder: after every lower-or-equal
        // child, not next to the reference.
        OrderCase{"PutBehindAHigherReferenceKeepsTheSortedPlace",
                  {0, 3, 3, 7, 9},
                  [](auto& root, auto& w, Widget*) { root.PutBehind(w[1], w[4]); },
                  "w0 w2 w1 w3 w4",
                  1},
        OrderCase{"PutBehindAnEqualReferenceGoesRightBeforeIt",
                  {5, 5, 5},
                  [](auto& root, auto& w, Widget*) { root.PutBehind(w[2], w[0]); },
                  "w2 w0 w1",
                  1},
        OrderCase{"PutInFrontOfAnEqualReferenceGoesRightAfterIt",
                  {5, 5, 5},
                  [](auto& root, auto& w, Widget*) { root.PutInFront(w[0], w[1]); },
                  "w1 w0 w2",
                  1},
        OrderCase{"PutInFrontOfALowerReferenceGoesBelowItsGroup",
                  {1, 5, 5},
                  [](auto& root, auto& w, Widget*) { root.PutInFront(w[2], w[0]); },
                  "w0 w2 w1",
                  1},
        OrderCase{"PutBehindAStrangerMeansTheEnd",
                  {5, 5, 5},
                  [](auto& root, auto& w, Widget* s) { root.PutBehind(w[0], s); },
                  "w1 w2 w0",
                  1},
        OrderCase{"MovingAStrangerDoesNothing",
                  {0, 5},
                  [](auto& root, auto&, Widget* s) {
                    // None of these may insert the stranger, move a child or log a notice. The
                    // last call passes a null reference as well.
                    root.BringToFront(s);
                    root.SendToBack(s);
                    root.PutBehind(s, nullptr);
                  },
                  "w0 w1",
                  0},
        OrderCase{"AddingAChildTwiceKeepsOneEntry",
                  {0, 5},
                  [](auto& root, auto& w, Widget*) { root.AddWidget(w[0]); },
                  "w0 w1",
                  0},
        OrderCase{"RemovingAStrangerDoesNothing",
                  {0, 5},
                  [](auto& root, auto&, Widget* s) { root.RemoveWidget(s); },
                  "w0 w1",
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Update walk -----------------------------------------------------------

class TreeTest : public ::testing::Test {
 protected:
  TreeTest() {
    // The size matters to the dirty tests: coverage is judged on the part of a widget that lies
    // inside the manager.
    manager.width = 100;
    manager.height = 100;
  }

  // Adds a top-level probe.
  Probe& Add(const std::string& name, int left, int top, int w, int h) {
    // The fixture owns the probe and the manager gets a plain pointer. The returned reference
    // stays valid while the vector grows, since each probe has its own allocation.
    probes.push_back(std::make_unique<Probe>(name, &log, left, top, w, h));
    manager.AddWidget(probes.back().get());
    return *probes.back();
  }
  Probe& AddTo(Probe& parent, const std::string& name, int left, int top, int w, int h) {
    // The fixture owns nested probes too. The parent need not be one of its own; a probe local to
    // a test works as well.
    probes.push_back(std::make_unique<Probe>(name, &log, left, top, w, h));
    parent.AddWidget(probes.back().get());
    return *probes.back();
  }
  void ClearDirty() {
    // Adding widgets marks them dirty, so tests call this once the tree is built. It reaches the
    // manager and the fixture's own probes, not probes that are local to a test.
    manager.dirty = false;
    for (auto& p : probes) p->dirty = false;
  }
  // The names of the dirty probes, in the order they were made.
  std::string Dirty() const {
    // The order is that of creation, not of the tree, so a nested probe made after the top-level
    // ones is named last wherever its parent stands.
    std::string text;
    for (const auto& p : probes) {
      if (!p->dirty) continue;
      if (!text.empty()) text += " ";
      text += p->name;
    }
    return text;
  }

  // Destruction runs backwards through these members: the probes go first, while the manager they
  // belong to still exists, and the log they write to goes last.
  Log log;
  CountingManager manager;
  std::vector<std::unique_ptr<Probe>> probes;
};

struct UpdateCase {
  const char* name;
  // What b does in its Update, given a, b and c.
  std::function<void(CountingManager&, Probe&, Probe&, Probe&)> onUpdateOfB;
  // The counts after the first update only; the second update is checked separately.
  int updatesOfA, updatesOfB, updatesOfC;
  const char* orderAfter;
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

class UpdateWalkTest : public TreeTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateWalkTest, ChangesDuringTheWalkNeitherSkipNorRepeatAWidget) {
  const UpdateCase& c = GetParam();
  Probe& a = Add("a", 0, 0, 1, 1);
  Probe& b = Add("b", 0, 0, 1, 1);
  Probe& c3 = Add("c", 0, 0, 1, 1);
  // Makes b change the tree once. Without it the second UpdateOnce would repeat the change and
  // spoil the last check.
  bool done = false;
  b.onUpdate = [&] {
    if (done) return;
    done = true;
    c.onUpdateOfB(manager, a, b, c3);
  };
  // The masks for widgets over and under the modal widget, then the side the walk starts on. With
  // equal masks the side makes no difference.
  ModalFlags flags{kWalkFlags, kWalkFlags, false};
  manager.UpdateOnce(flags);
  EXPECT_EQ(a.updateCount, c.updatesOfA);
  EXPECT_EQ(b.updateCount, c.updatesOfB);
  EXPECT_EQ(c3.updateCount, c.updatesOfC);
  EXPECT_EQ(Order(manager), c.orderAfter);
  // The next update reaches every widget still in the tree once more.
  manager.UpdateOnce(flags);
  // A widget skipped in the first walk is not lost: after SendToBack(c) its count goes from 0 to 1
  // here. If c was removed, its count stays where it was.
  EXPECT_EQ(c3.updateCount, c.updatesOfC + (manager.HasWidget(&c3) ? 1 : 0));
}

// Moving b to the front puts it after c, where the walk meets it again, but it has already had its
// update. Sending c to the back puts it before a, a place the walk has passed, so c has to wait
// for the next update.
INSTANTIATE_TEST_SUITE_P(
    Changes, UpdateWalkTest,
    ::testing::Values(
        UpdateCase{"RemovingItselfContinuesWithTheNext",
                   [](auto& m, auto&, auto& b, auto&) { m.RemoveWidget(&b); }, 1, 1, 1, "a c"},
        UpdateCase{"RemovingTheNextSkipsIt",
                   [](auto& m, auto&, auto&, auto& c) { m.RemoveWidget(&c); }, 1, 1, 0, "a b"},
        UpdateCase{"RemovingAnEarlierOneChangesNothingAhead",
                   [](auto& m, auto& a, auto&, auto&) { m.RemoveWidget(&a); }, 1, 1, 1, "b c"},
        UpdateCase{"MovingItselfToTheFrontIsNotUpdatedTwice",
                   [](auto& m, auto&, auto& b, auto&) { m.BringToFront(&b); }, 1, 1, 1, "a c b"},
        UpdateCase{"MovingAnEarlierOneToTheFrontIsNotUpdatedTwice",
                   [](auto& m, auto& a, auto&, auto&) { m.BringToFront(&a); }, 1, 1, 1, "b c a"},
        UpdateCase{"SendingTheNextToTheBackSkipsIt",
                   [](auto& m, auto&, auto&, auto& c) { m.SendToBack(&c); }, 1, 1, 0, "c a b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeTest, AWidgetIsUpdatedOncePerManagerUpdate) {
  Probe& a = Add("a", 0, 0, 1, 1);
  Probe& inner = AddTo(a, "inner", 0, 0, 1, 1);
  ModalFlags flags{kWalkFlags, kWalkFlags, false};
  // UpdateOnce begins a new manager update and UpdateAll on its own does not. That is why the bare
  // walk after it finds every widget already updated, while the second UpdateOnce updates them
  // again.
  manager.UpdateOnce(flags);
  // A second walk within the same manager update updates nobody.
  manager.UpdateAll(&flags);
  EXPECT_EQ(a.updateCount, 1);
  EXPECT_EQ(inner.updateCount, 1);
  EXPECT_EQ(manager.updateCount, 1);  // the manager's own Update is not run by the walk
  manager.UpdateOnce(flags);
  EXPECT_EQ(inner.updateCount, 2);
}

TEST_F(TreeTest, FlagsModificationsReachTheSubtreeOnlyAndTheModalWidgetSwitchesToOverFlags) {
  Probe& a = Add("a", 0, 0, 1, 1);
  // The first mask holds bits to add and the second bits to take away. The change is passed down,
  // so inner loses its update bit without a setting of its own.
  a.flagsMod = FlagsMod{0, Kovra::FlagUpdate};
  Probe& inner = AddTo(a, "inner", 0, 0, 1, 1);
  Probe& b = Add("b", 0, 0, 1, 1);
  Probe& modal = Add("modal", 0, 0, 1, 1);
  Probe& c = Add("c", 0, 0, 1, 1);
  Probe& marked = AddTo(c, "marked", 0, 0, 1, 1);
  marked.flagsMod = FlagsMod{Kovra::FlagMarkDirty, 0};
  manager.baseModalWidget = &modal;
  ClearDirty();

  // Below the modal widget nothing updates; from it on everything does.
  const ModalFlags flags{kWalkFlags, kWalkFlags & ~Kovra::FlagUpdate, false};
  // A copy is walked because the walk changes the flags it is given; the original is kept to
  // compare with.
  ModalFlags walked = flags;
  manager.UpdateOnce(walked);
  // Counts cannot be negative, so a sum of 0 means each of the three is 0.
  EXPECT_EQ(a.updateCount + inner.updateCount + b.updateCount, 0);
  EXPECT_EQ(modal.updateCount, 1);
  EXPECT_EQ(c.updateCount, 1);
  EXPECT_EQ(marked.updateCount, 1);
  EXPECT_TRUE(marked.dirty);
  // Marking a nested widget marks its top-level ancestor too. b has the same rectangle but lies
  // below the opaque c, so it stays as it was.
  EXPECT_TRUE(c.dirty);
  EXPECT_FALSE(b.dirty);
  // The masks come back as they were; isOver stays switched.
  EXPECT_EQ(walked.overFlags, flags.overFlags);
  EXPECT_EQ(walked.underFlags, flags.underFlags);
  EXPECT_TRUE(walked.isOver);

  // With the modal widget gone the same walk reaches a's sibling again but
  // never a's subtree, whose update bit a removes.
  manager.baseModalWidget = nullptr;
  // Fresh flags, because isOver in the old ones is still true and the walk would start on the
  // wrong side.
  ModalFlags all{kWalkFlags, kWalkFlags, false};
  manager.UpdateOnce(all);
  EXPECT_EQ(a.updateCount + inner.updateCount, 0);
  EXPECT_EQ(b.updateCount, 1);
}

TEST_F(TreeTest, OutsideAManagedTreeTheUpdateWalkOnlyMarksDirty) {
  Probe loose("loose", &log, 0, 0, 5, 5);
  Probe child("child", &log, 0, 0, 1, 1);
  loose.AddWidget(&child);
  // Cleared after the child is added, so the mark seen below comes from the walk.
  loose.dirty = false;
  // Even with every bit set, the update bit included, no Update runs, because the widgets have no
  // manager.
  ModalFlags flags{kAllFlags, kAllFlags, false};
  loose.UpdateAll(&flags);
  EXPECT_EQ(loose.updateCount, 0);
  EXPECT_EQ(child.updateCount, 0);
  EXPECT_TRUE(loose.dirty);
}

TEST_F(TreeTest, TheFractionalWalkRunsEveryTimeAndHonoursTheUpdateBit) {
  Probe& a = Add("a", 0, 0, 1, 1);
  AddTo(a, "inner", 0, 0, 1, 1);
  Probe& off = Add("off", 0, 0, 1, 1);
  off.flagsMod = FlagsMod{0, Kovra::FlagUpdate};
  ModalFlags flags{kWalkFlags, kWalkFlags, false};
  // Run twice with no new manager update in between, and both runs count: the once-per-update rule
  // of UpdateAll does not apply here. Nor does this walk touch updateCount.
  manager.UpdateFAll(&flags, 0.5f);
  manager.UpdateFAll(&flags, 0.5f);
  EXPECT_EQ(Count(log, "a UpdateF"), 2);
  EXPECT_EQ(Count(log, "inner UpdateF"), 2);
  EXPECT_EQ(Count(log, "off UpdateF"), 0);
  EXPECT_EQ(a.updateCount, 0);
}

// ---- Dirty protocol --------------------------------------------------------

// Top-level widgets, bottom first: floor and bottom cover the whole manager,
// mid lies under target and covers it, above overlaps target, far does not.
class DirtyTest : public TreeTest {
 protected:
  DirtyTest()
      : floor(Add("floor", 0, 0, 100, 100)),
        bottom(Add("bottom", 0, 0, 100, 100)),
        mid(Add("mid", 10, 10, 30, 30)),
        target(Add("target", 20, 20, 20, 20)),
        above(Add("above", 30, 30, 20, 20)),
        far(Add("far", 80, 80, 10, 10)) {
    // The six adds marked widgets dirty; each test starts from a tree with nothing marked.
    ClearDirty();
  }

 public:  // the cases' setups reach them
  // Members are initialised in the order of their declaration, whatever the constructor's list
  // says. This order therefore decides the order of adding, and with it which widget lies on top
  // of which.
  Probe& floor;
  Probe& bottom;
  Probe& mid;
  Probe& target;
  Probe& above;
  Probe& far;
};

struct DirtyCase {
  const char* name;
  std::function<void(DirtyTest&)> setup;
  bool full;  // MarkDirtyFull instead of MarkDirty
  // The names as Dirty() gives them. The six were made bottom first, so the string also reads from
  // the bottom upwards.
  const char* dirty;
};

void PrintTo(const DirtyCase& c, std::ostream* os) { *os << c.name; }

class DirtyProtocolTest : public DirtyTest, public ::testing::WithParamInterface<DirtyCase> {};

TEST_P(DirtyProtocolTest, MarksTheWidgetsThatOverlapOrShowThrough) {
  const DirtyCase& c = GetParam();
  if (c.setup) c.setup(*this);
  // Cleared again after the setup, so that only the marking under test can show.
  ClearDirty();
  if (c.full) {
    target.MarkDirtyFull();
  } else {
    target.MarkDirty();
  }
  EXPECT_EQ(Dirty(), c.dirty);
  EXPECT_TRUE(manager.dirty);
}

// target covers 20 to 40 on both axes. above starts at 30 and overlaps it, far starts at 80 and
// does not. mid covers 10 to 40, which hides everything below target, so a full mark stops there.
// Once the walk reaches bottom, which fills the manager, every visible widget above it is marked,
// far included, and the opaque bottom keeps floor out.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirtyProtocolTest,
    ::testing::Values(
        DirtyCase{"OpaqueMarksOnlyOverlappingWidgetsAbove", nullptr, false, "target above"},
        DirtyCase{"HiddenWidgetsAboveAreLeftAlone", [](DirtyTest& t) { t.above.visible = false; },
                  false, "target"},
        DirtyCase{"AlphaMarksBelowDownToTheFirstOpaqueCoveringWidget",
                  [](DirtyTest& t) { t.target.hasAlpha = true; }, false, "mid target above"},
        DirtyCase{"FullMarkOfAnOpaqueWidgetAlsoLooksBelow", nullptr, true, "mid target above"},
        // Marking the covering widget marks everything over it as well.
        DirtyCase{"TransparenciesDoNotCoverSoTheWalkGoesOn",
                  [](DirtyTest& t) {
                    // With see-through parts mid no longer hides what is below it. It is marked,
                    // but the walk goes on to bottom, and from there far is marked too.
                    t.target.hasAlpha = true;
                    t.mid.hasTransparencies = true;
                  },
                  false, "bottom mid target above far"},
        DirtyCase{"AlphaBelowDoesNotCoverEither", [](DirtyTest& t) { t.mid.hasAlpha = true; }, true,
                  "bottom mid target above far"},
        DirtyCase{"APartlyCoveringWidgetIsMarkedAndTheWalkGoesOn",
                  [](DirtyTest& t) {
                    // mid now ends at 25: it still overlaps target, which starts at 20, but no
                    // longer covers it up to 40.
                    t.mid.width = 15;
                    t.mid.height = 15;
                  },
                  true, "bottom mid target above far"},
        // The covering test uses the part of the widget inside the manager:
        // bottom covers that part, so floor is left alone.
        DirtyCase{"TheCoveredAreaIsClippedToTheManager",
                  [](DirtyTest& t) {
                    // target now spans -10 to 20, of which 0 to 20 is inside the manager. bottom
                    // starts at 0, so it covers only the clipped area; without the clipping the
                    // walk would go on to floor.
                    t.target.x = -10;
                    t.target.y = -10;
                    t.target.width = 30;
                    t.target.height = 30;
                    // Moved clear of target, so mid and above do not overlap it. They are marked
                    // all the same, because they lie over bottom.
                    t.mid.x = 60;
                    t.above.x = 70;
                  },
                  true, "bottom mid target above far"},
        // A hidden widget in the way is skipped with what it would mark.
        DirtyCase{"HiddenWidgetsBelowAreSkipped", [](DirtyTest& t) { t.mid.visible = false; }, true,
                  "bottom target above far"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DirtyTest, AnAlreadyDirtyWidgetMarksNothingElse) {
  // Set directly, so the neighbours are not marked. MarkDirty then stops at once and does not even
  // reach the manager; this early return is also what keeps widgets from marking each other in
  // circles.
  target.dirty = true;
  target.MarkDirty();
  EXPECT_EQ(Dirty(), "target");
  EXPECT_FALSE(manager.dirty);
}

TEST_F(DirtyTest, ANestedWidgetMarksItsTopLevelAncestorButNotItsSiblings) {
  Probe& inner = AddTo(target, "inner", 0, 0, 10, 10);
  // Overlaps inner from 5 to 10 on both axes. The overlap rule is applied among top-level widgets
  // only, so this must not get it marked.
  Probe& sibling = AddTo(target, "sibling", 5, 5, 10, 10);
  ClearDirty();
  inner.MarkDirty();
  EXPECT_TRUE(inner.dirty);
  EXPECT_FALSE(sibling.dirty);
  // The ancestor is marked as a top-level widget, with what lies over it.
  EXPECT_EQ(Dirty(), "target above inner");
  EXPECT_TRUE(manager.dirty);
}

TEST_F(DirtyTest, MarkAllDirtyReachesEveryNode) {
  Probe& inner = AddTo(target, "inner", 0, 0, 10, 10);
  ClearDirty();
  manager.MarkAllDirty();
  EXPECT_TRUE(manager.dirty);
  EXPECT_EQ(Dirty(), "floor bottom mid target above far inner");
  EXPECT_TRUE(inner.dirty);
}

TEST_F(DirtyTest, AddingAWidgetMarksWhatItCoversAndJoinsTheManagedTree) {
  // Held by the test and not by the fixture, so Dirty() does not list it and its flag is checked
  // separately.
  auto added = std::make_unique<Probe>("added", &log, 25, 25, 10, 10);
  Probe& grandchild = AddTo(*added, "grandchild", 0, 0, 1, 1);
  // Compared by difference, because the fixture's own adds may already have been counted.
  const int rehups = manager.rehups;
  manager.AddWidget(added.get());
  EXPECT_EQ(added->manager, &manager);
  EXPECT_EQ(grandchild.manager, &manager);
  EXPECT_EQ(Count(log, "added AddedToManager"), 1);
  EXPECT_EQ(Count(log, "grandchild AddedToManager"), 1);
  // One request for the whole subtree, although two widgets joined.
  EXPECT_EQ(manager.rehups, rehups + 1);
  // Below it down to target (which covers it), and above it.
  EXPECT_EQ(Dirty(), "target above");
  EXPECT_TRUE(added->dirty);
  // Taken out before the unique_ptr deletes it at the end of the test, so the manager keeps no
  // pointer to a destroyed widget.
  manager.RemoveWidget(added.get());

  // Outside a managed tree nothing joins and nobody is asked to rehup.
  Probe loose("loose", &log);
  Probe child("child", &log);
  loose.AddWidget(&child);
  EXPECT_EQ(child.manager, nullptr);
  EXPECT_EQ(child.parent, &loose);
  EXPECT_EQ(manager.rehups, rehups + 1);
}

TEST_F(DirtyTest, AddingAChildOfAnotherParentMovesIt) {
  Probe& inner = AddTo(target, "inner", 0, 0, 5, 5);
  AddTo(above, "moved", 0, 0, 5, 5);
  Probe& moved = *probes.back();
  // Added without being removed from its old parent first. AddWidget has to take it out there, or
  // two lists would hold the same child.
  target.AddWidget(&moved);
  EXPECT_EQ(Order(target), "inner moved");
  EXPECT_TRUE(above.children.empty());
  EXPECT_EQ(moved.parent, &target);
  EXPECT_EQ(moved.manager, &manager);
  EXPECT_EQ(inner.parent, &target);
}

TEST_F(DirtyTest, GetAbsPosAddsUpTheParents) {
  Probe& inner = AddTo(target, "inner", 3, 4, 1, 1);
  Probe& innermost = AddTo(inner, "innermost", -1, 2, 1, 1);
  // x is 20 + 3 - 1 = 22 and y is 20 + 4 + 2 = 26. Negative offsets count like any others.
  EXPECT_EQ(innermost.GetAbsPos(), Point(22, 26));
  manager.x = 7;  // the root counts itself only
  EXPECT_EQ(manager.GetAbsPos(), Point(7, 0));
}

// ---- Leaving the tree ------------------------------------------------------

TEST_F(DirtyTest, RemovingAWidgetClearsEveryReferenceOfTheManagerToItsSubtree) {
  Probe& inner = AddTo(target, "inner", 0, 0, 5, 5);
  // Never part of the tree. It fills the slots that the removal must leave alone.
  Probe other("other", &log);
  // The focus goes to a nested widget, so clearing it takes a check of the whole subtree and not
  // just of target.
  manager.SetFocus(&inner);
  ASSERT_TRUE(inner.hasFocus);
  manager.baseModalWidget = &target;
  manager.popupWidget = &target;
  // The second and third places are the modal widget and the focus to return to. In this entry
  // both point into the subtree that leaves; in the next one both point to other.
  manager.modalStack.push_back({&other, &target, &inner, FlagsMod{}});
  manager.modalStack.push_back({&target, &other, &other, FlagsMod{}});
  ClearDirty();
  log.clear();

  manager.RemoveWidget(&target);

  EXPECT_EQ(manager.focusWidget, nullptr);
  EXPECT_FALSE(inner.hasFocus);
  EXPECT_EQ(manager.baseModalWidget, nullptr);
  EXPECT_EQ(manager.popupWidget, nullptr);
  EXPECT_EQ(manager.modalStack.front().prevBaseModalWidget, nullptr);
  EXPECT_EQ(manager.modalStack.front().prevFocusWidget, nullptr);
  EXPECT_EQ(manager.modalStack.back().prevBaseModalWidget, &other);  // others stay
  EXPECT_EQ(inner.manager, nullptr);
  EXPECT_EQ(target.manager, nullptr);
  EXPECT_EQ(target.parent, nullptr);
  EXPECT_EQ(inner.parent, &target);  // the subtree stays together
  EXPECT_FALSE(manager.HasWidget(&target));
  // Children leave first.
  ASSERT_GE(manager.released.size(), 2u);
  EXPECT_EQ(manager.released[0], &inner);
  // Only its presence is required here; the order is checked through the log, where inner's entry
  // has to come before target's.
  EXPECT_NE(std::find(manager.released.begin(), manager.released.end(), &target),
            manager.released.end());
  EXPECT_LT(std::find(log.begin(), log.end(), "inner RemovedFromManager"),
            std::find(log.begin(), log.end(), "target RemovedFromManager"));
  // What it covered is drawn again.
  EXPECT_TRUE(mid.dirty);
  EXPECT_TRUE(above.dirty);
  EXPECT_FALSE(far.dirty);
}

struct RemoveAllCase {
  const char* name;
  bool deleteWidgets;
  bool recursive;
  int deleted;           // of the two children and the grandchild
  bool grandchildStays;  // still a child of its parent
};

void PrintTo(const RemoveAllCase& c, std::ostream* os) { *os << c.name; }

class RemoveAllTest : public TreeTest, public ::testing::WithParamInterface<RemoveAllCase> {};

TEST_P(RemoveAllTest, ChildrenLeaveAndAreDeletedOnlyWhenAsked) {
  const RemoveAllCase& c = GetParam();
  int deleted = 0;
  // Made with plain new and kept out of probes, because RemoveAllWidgets may delete them and the
  // fixture would then delete them a second time.
  auto* first = new Probe("first", &log, 0, 0, 10, 10);
  auto* second = new Probe("second", &log, 0, 0, 10, 10);
  auto* grandchild = new Probe("grandchild", &log, 0, 0, 5, 5);
  // Each probe adds to this counter when it is destroyed, so deletions can be counted without
  // touching dead objects.
  for (Probe* p : {first, second, grandchild}) p->destroyed = &deleted;
  // The holder is itself in the manager's tree, so the children have a manager to lose.
  Probe& holder = Add("holder", 0, 0, 50, 50);
  holder.AddWidget(first);
  holder.AddWidget(second);
  first->AddWidget(grandchild);

  holder.RemoveAllWidgets(c.deleteWidgets, c.recursive);

  EXPECT_TRUE(holder.children.empty());
  EXPECT_EQ(deleted, c.deleted);
  // Only when nothing was deleted may the three pointers still be followed.
  if (!c.deleteWidgets) {
    for (Probe* p : {first, second}) {
      EXPECT_EQ(p->parent, nullptr);
      EXPECT_EQ(p->manager, nullptr);
    }
    // Holds in the shallow mode too: leaving the managed tree takes the whole subtree along, even
    // while first keeps its child.
    EXPECT_EQ(grandchild->manager, nullptr);
    // The parent's list and the child's parent pointer are checked against the same flag, since
    // the two must never disagree.
    EXPECT_EQ(first->HasWidget(grandchild), c.grandchildStays);
    EXPECT_EQ(grandchild->parent == first, c.grandchildStays);
    delete first;
    delete second;
  }
  if (c.grandchildStays || !c.recursive || !c.deleteWidgets) {
    // The counter also counts the deletes just above, so fewer than 3 means the grandchild is
    // still alive. After DeleteTheChildrenOnly it stands at 2 and the grandchild is deleted here;
    // after DeleteTheWholeSubtree this line is not reached.
    if (deleted < 3) delete grandchild;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RemoveAllTest,
    ::testing::Values(RemoveAllCase{"KeepAndStayShallow", false, false, 0, true},
                      RemoveAllCase{"KeepAndEmptyTheSubtree", false, true, 0, false},
                      RemoveAllCase{"DeleteTheChildrenOnly", true, false, 2, true},
                      RemoveAllCase{"DeleteTheWholeSubtree", true, true, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct BelowCase {
  const char* a;
  const char* b;
  bool below;
};

void PrintTo(const BelowCase& c, std::ostream* os) { *os << c.a << "_" << c.b; }

class IsBelowTest : public TreeTest, public ::testing::WithParamInterface<BelowCase> {};

TEST_P(IsBelowTest, TheFirstOfTheTwoMetInADepthFirstWalkDecides) {
  // The depth-first order of this tree is a, a1, a11, a2, b, b1, with each parent before its
  // children.
  Probe& a = Add("a", 0, 0, 1, 1);
  Probe& a1 = AddTo(a, "a1", 0, 0, 1, 1);
  AddTo(a1, "a11", 0, 0, 1, 1);
  AddTo(a, "a2", 0, 0, 1, 1);
  Probe& b = Add("b", 0, 0, 1, 1);
  AddTo(b, "b1", 0, 0, 1, 1);
  Probe stranger("stranger", &log);
  Probe stranger2("stranger2", &log);
  // The return type is spelled out because the branches return a Probe pointer or nullptr, from
  // which a lambda cannot deduce one common type.
  auto find = [&](const std::string& name) -> Widget* {
    if (name == "stranger") return &stranger;
    if (name == "stranger2") return &stranger2;
    for (auto& p : probes)
      if (p->name == name) return p.get();
    return nullptr;
  };
  EXPECT_EQ(manager.IsBelow(find(GetParam().a), find(GetParam().b)), GetParam().below);
}

// IsBelow is true when its first argument is met first. A parent is therefore below its child, and
// a11 is below a2 although it is nested deeper. A stranger is never met: a2 is below it, it is not
// below a2, and of two strangers neither is below the other.
INSTANTIATE_TEST_SUITE_P(
    Pairs, IsBelowTest,
    ::testing::Values(BelowCase{"a", "b", true}, BelowCase{"b", "a", false},
                      BelowCase{"a", "a1", true}, BelowCase{"a1", "a", false},
                      BelowCase{"a11", "a2", true}, BelowCase{"b1", "a2", false},
                      BelowCase{"a2", "b1", true}, BelowCase{"a2", "stranger", true},
                      BelowCase{"stranger", "a2", false},
                      BelowCase{"stranger", "stranger2", false}),
    [](const auto& info) { return std::string(info.param.a) + "_" + info.param.b; });

// ---- Draw walk -------------------------------------------------------------

struct LeafDrawCase {
  const char* name;
  bool clip;
  // Used for both sides of the modal widget, so only the bits matter.
  int mask;
  bool drawn;
  bool clipped;
};

void PrintTo(const LeafDrawCase& c, std::ostream* os) { *os << c.name; }

class LeafDrawTest : public ::testing::TestWithParam<LeafDrawCase> {};

TEST_P(LeafDrawTest, DrawsOnTheDrawBitAndClipsOnTheClipBitAndField) {
  const LeafDrawCase& c = GetParam();
  Log log;
  Kovra::MemoryImage image(nullptr);
  image.Create(60, 60);
  Kovra::Graphics g(&image);
  // The caller moves the origin to the widget's place before DrawAll, which adds no offset of its
  // own. If it did, the clip would start at (10, 12) and not at (5, 6).
  g.Translate(5, 6);
  Probe leaf("leaf", &log, 5, 6, 20, 10);
  leaf.clip = c.clip;
  ModalFlags flags{c.mask, c.mask, true};
  leaf.DrawAll(&flags, &g);
  EXPECT_EQ(Count(log, "leaf Draw"), c.drawn ? 1 : 0);
  // Read after the draw: the clip is set on the caller's own Graphics and stays there. Unclipped,
  // it is still the full 60 x 60 image.
  EXPECT_EQ(g.clipRect, c.clipped ? Rect(5, 6, 20, 10) : Rect(0, 0, 60, 60));
}

INSTANTIATE_TEST_SUITE_P(
    Bits, LeafDrawTest,
    ::testing::Values(
        LeafDrawCase{"DrawAndClip", true, Kovra::FlagDraw | Kovra::FlagClip, true, true},
        LeafDrawCase{"NoDrawBitStillClips", true, Kovra::FlagClip, false, true},
        LeafDrawCase{"ClipFieldOff", false, Kovra::FlagDraw | Kovra::FlagClip, true, false},
        LeafDrawCase{"ClipBitOff", true, Kovra::FlagDraw, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeTest, TheDrawWalkTranslatesEachChildAndKeepsTheParentsStateToItself) {
  Kovra::MemoryImage image(nullptr);
  image.Create(100, 100);
  Kovra::Graphics g(&image);
  Probe& parent = Add("parent", 10, 20, 50, 50);
  parent.onDraw = [](Kovra::Graphics* pg) {
    // Changed on purpose while the parent draws. The children must still start from the parent's
    // place, and the colour must not come back to the caller.
    pg->Translate(100, 100);
    pg->SetColor(Kovra::Color(1, 2, 3));
  };
  // Wider than the parent, so that the clipping shows. The parent spans x 10 to 60 and this child
  // starts at 13, which leaves 60 - 13 = 47 of its 100 pixels.
  Probe& shown = AddTo(parent, "shown", 3, 4, 100, 5);
  Probe& hidden = AddTo(parent, "hidden", 0, 0, 5, 5);
  hidden.visible = false;
  Probe& modal = AddTo(parent, "modal", 0, 0, 5, 5);
  Probe& last = AddTo(parent, "last", 1, 1, 5, 5);
  manager.baseModalWidget = &modal;
  for (Probe* p : {&shown, &hidden, &modal, &last}) p->dirty = true;

  // A walk that starts over the modal widget draws everything visible.
  Kovra::Graphics parentGraphics(g);
  parentGraphics.Translate(parent.x, parent.y);
  // The under mask lacks the draw bit, but the walk starts on the over side and does not use it.
  ModalFlags flags{kWalkFlags, kWalkFlags & ~Kovra::FlagDraw, true};
  parent.DrawAll(&flags, &parentGraphics);
  EXPECT_EQ(Count(log, "parent Draw"), 1);
  EXPECT_EQ(Count(log, "hidden Draw"), 0);
  // 10 + 3 and 20 + 4. Had the parent's own Translate carried over, this would be (113, 124).
  EXPECT_EQ(shown.drawOrigin, Point(13, 24));
  // Clipped to its own rectangle within the parent's.
  EXPECT_EQ(shown.drawClip, Rect(13, 24, 47, 5));
  EXPECT_EQ(parentGraphics.GetColor(), Kovra::Color());
  EXPECT_FALSE(shown.dirty);
  // A widget that is not drawn keeps its mark; drawing is what clears it.
  EXPECT_TRUE(hidden.dirty);
  EXPECT_FALSE(last.dirty);

  // One that starts under it draws only the modal widget and what follows.
  log.clear();
  ModalFlags under{kWalkFlags, kWalkFlags & ~Kovra::FlagDraw, false};
  // Copied from g again, since the first walk worked on a copy and left g at the image's origin.
  Kovra::Graphics again(g);
  again.Translate(parent.x, parent.y);
  parent.DrawAll(&under, &again);
  EXPECT_EQ(Count(log, "parent Draw"), 0);
  EXPECT_EQ(Count(log, "shown Draw"), 0);
  EXPECT_EQ(Count(log, "modal Draw"), 1);
  EXPECT_EQ(Count(log, "last Draw"), 1);
  // The switch made at modal stays in the caller's flags, so whatever is walked afterwards with
  // them counts as over it.
  EXPECT_TRUE(under.isOver);
}

struct OverlayCase {
  const char* name;
  int pendingPriority;  // the manager's lowest pending overlay priority
  int priority;         // the widget's
  bool drawsOverlays;
};

void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }

class OverlayTest : public TreeTest, public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(OverlayTest, PendingOverlaysOfLowerPriorityAreDrawnFirst) {
  const OverlayCase& c = GetParam();
  Probe& w = Add("w", 0, 0, 10, 10);
  w.priority = c.priority;
  manager.minOverlayPriority = c.pendingPriority;
  // Notes how many overlay calls had been made by the time the widget draws itself. "overlays 1"
  // therefore proves that the pending ones came first, which the list of calls alone could not.
  w.onDraw = [&](Kovra::Graphics*) {
    log.push_back("overlays " + std::to_string(manager.overlayCalls.size()));
  };
  Kovra::MemoryImage image(nullptr);
  image.Create(10, 10);
  Kovra::Graphics g(&image);
  ModalFlags flags{kWalkFlags, kWalkFlags, true};
  w.DrawAll(&flags, &g);
  // The call passes on the widget's own priority and not the pending one: with 3 pending and a
  // widget of 5 it is 5.
  EXPECT_EQ(manager.overlayCalls,
            c.drawsOverlays ? std::vector<int>{c.priority} : std::vector<int>{});
  EXPECT_EQ(log.back(), c.drawsOverlays ? "overlays 1" : "overlays 0");
}

// The comparison is strict, so a pending priority equal to the widget's is not drawn before it.
// INT_MAX stands for nothing pending, since no priority can be higher.
INSTANTIATE_TEST_SUITE_P(Priorities, OverlayTest,
                         ::testing::Values(OverlayCase{"NonePending", INT_MAX, 5, false},
                                           OverlayCase{"LowerPending", 3, 5, true},
                                           OverlayCase{"EqualPending", 5, 5, false},
                                           OverlayCase{"HigherPending", 7, 5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeTest, SystemColourChangesReachEveryNode) {
  Probe& a = Add("a", 0, 0, 1, 1);
  AddTo(a, "inner", 0, 0, 1, 1);
  Add("b", 0, 0, 1, 1);
  // Drops the entries logged while the widgets were added, so the exact comparison sees only this
  // walk.
  log.clear();
  manager.SysColorChangedAll();
  // The whole log is compared, which also fixes the order: each parent before its children, and
  // a's subtree before b.
  EXPECT_EQ(log, (Log{"a SysColorChanged", "inner SysColorChanged", "b SysColorChanged"}));
}

}  // namespace
}  // namespace widgets_test
