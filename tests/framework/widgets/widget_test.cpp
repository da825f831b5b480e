// The widget base: click codes, colours, visibility and resizing against the
// dirty protocol, enabling under a resting mouse, Tab neighbours, the hand
// cursor, hit rectangles, and the text and number drawing routines.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/graphics_fakes.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"
#include "framework/widgets/widget_tree_fakes.h"

namespace widgets_test {
namespace {

using Kovra::Color;
using Kovra::Point;
using Kovra::Rect;
using Kovra::Widget;

// ---- Click codes -----------------------------------------------------------

struct ClickCase {
  int code;
  const char* down;  // what MouseDown(x, y, code) reaches
  Log up;            // what MouseUp(x, y, code) reaches, in order
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.code; }

// MouseUp is expected to make two calls, first the plain one with the position and then the one
// with button and count, so the cases compare a whole log and its order. A positive code of 1 or 2
// is a count on button 0, a negative code is a count on button 1, and 3 is a single click on
// button 2.
class ClickCodeTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickCodeTest, SplitsIntoButtonAndCount) {
  const ClickCase& c = GetParam();
  Log log;
  Probe w("w", &log);
  w.MouseDown(4, 5, c.code);
  // Fatal on purpose: the next line indexes log[0], which must exist.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], c.down);
  log.clear();
  w.MouseUp(4, 5, c.code);
  EXPECT_EQ(log, c.up);
}

// INT_MIN is the edge case: its magnitude 2147483648 does not fit in an int, so the expected count
// is capped at 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Codes, ClickCodeTest,
    ::testing::Values(ClickCase{1, "w MouseDown 4 5 0 1", {"w MouseUp 4 5", "w MouseUp 4 5 0 1"}},
                      ClickCase{2, "w MouseDown 4 5 0 2", {"w MouseUp 4 5", "w MouseUp 4 5 0 2"}},
                      ClickCase{-1, "w MouseDown 4 5 1 1", {"w MouseUp 4 5", "w MouseUp 4 5 1 1"}},
                      ClickCase{-2, "w MouseDown 4 5 1 2", {"w MouseUp 4 5", "w MouseUp 4 5 1 2"}},
                      ClickCase{3, "w MouseDown 4 5 2 1", {"w MouseUp 4 5", "w MouseUp 4 5 2 1"}},
                      // Codes the manager never sends still split without
                      // overflow.
                      ClickCase{INT_MIN,
                                "w MouseDown 4 5 1 2147483647",
                                {"w MouseUp 4 5", "w MouseUp 4 5 1 2147483647"}}),
    [](const auto& info) {
      // Test names may not contain a minus sign, hence the word. The code is widened to 64 bits
      // before it is negated, because negating INT_MIN as an int overflows; that case becomes
      // Minus2147483648.
      return info.param.code < 0 ? "Minus" + std::to_string(-(int64_t{info.param.code}))
                                 : std::to_string(info.param.code);
    });

// ---- Colours ---------------------------------------------------------------

TEST(WidgetColorsTest, SetColorGrowsWithDefaultsAndGetColorNeverGrows) {
  Widget w;
  const Color red(255, 0, 0, 128);
  // Storing at index 5 in an empty list must create entries 0 to 4 as well, each a default Color,
  // which gives a size of 6.
  w.SetColor(5, red);
  ASSERT_EQ(w.colors.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w.colors[static_cast<size_t>(i)], Color()) << i;
  EXPECT_EQ(w.GetColor(5), red);

  const Color fallback(1, 2, 3, 4);
  // Index 6 is one past the end and -1 lies before the start; both must give back the fallback, or
  // a default Color when the caller passes none. The size check below shows that reading left the
  // list at 6 entries.
  EXPECT_EQ(w.GetColor(6, fallback), fallback);
  EXPECT_EQ(w.GetColor(-1, fallback), fallback);
  EXPECT_EQ(w.GetColor(5, fallback), red);
  EXPECT_EQ(w.GetColor(6), Color());
  EXPECT_EQ(w.GetColor(-1), Color());
  EXPECT_EQ(w.colors.size(), 6u);

  // Indexes that cannot be stored are refused, not grown into.
  w.SetColor(-1, red);
  // INT_MAX is the index whose needed size, index + 1, does not fit in an int. The next call tries
  // the first index above the limit the widget itself declares.
  w.SetColor(INT_MAX, red);
  w.SetColor(Widget::kMaxColorIndex + 1, red);
  EXPECT_EQ(w.colors.size(), 6u);
}

TEST(WidgetColorsTest, SetColorsReplacesTheListFromEitherTable) {
  Widget w;
  // Leaves eight entries behind, so the two-row table below has to shrink the list and not merely
  // overwrite its front.
  w.SetColor(7, Color(9, 9, 9));
  const int rgba[][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  w.SetColors(rgba, 2);
  EXPECT_EQ(w.colors, (std::vector<Color>{Color(1, 2, 3, 4), Color(5, 6, 7, 8)}));
  // A three-column table carries no alpha, so each colour from it must come out opaque, with alpha
  // 255.
  const int rgb[][3] = {{10, 20, 30}};
  w.SetColors(rgb, 1);
  EXPECT_EQ(w.colors, (std::vector<Color>{Color(10, 20, 30, 255)}));
  // A count of 0 empties the list even though the table pointer is valid.
  w.SetColors(rgb, 0);
  EXPECT_TRUE(w.colors.empty());
}

// ---- Visibility, size and state against the dirty protocol -----------------

// Top-level widgets, bottom first: floor lies under everything but beside,
// under and over overlap the widget w under test, beside does not touch it.
class WidgetStateTest : public ::testing::Test {
 protected:
  // The order of the AddWidget calls is the stacking order the tests rely on. Flags and the rehup
  // count are reset afterwards, so each test sees just what its own calls cause.
  WidgetStateTest() {
    manager.width = 200;
    manager.height = 200;
    for (Probe* p : {&floor, &under, &w, &over, &beside}) manager.AddWidget(p);
    ClearDirty();
    manager.rehups = 0;
  }
  // Members are destroyed in reverse order of declaration, so the probes go before the manager.
  // Taking them out here means the manager holds no pointer to a destroyed probe.
  ~WidgetStateTest() override {
    for (Probe* p : {&floor, &under, &w, &over, &beside}) manager.RemoveWidget(p);
  }

  void ClearDirty() {
    manager.dirty = false;
    for (Probe* p : {&floor, &under, &w, &over, &beside}) p->dirty = false;
  }
  // Joins the names of the dirty widgets with spaces, bottom first, whatever order they were
  // marked in. An empty string means nothing is dirty, so one comparison checks both what was
  // marked and what was not.
  std::string Dirty() const {
    std::string text;
    for (const Probe* p : {&floor, &under, &w, &over, &beside}) {
      if (!p->dirty) continue;
      if (!text.empty()) text += " ";
      text += p->name;
    }
    return text;
  }

  // Declared before the probes, which keep its address, so that it is built first and destroyed
  // last.
  Log log;
  CountingManager manager;
  Probe floor{"floor", &log, 0, 0, 120, 120};
  Probe under{"under", &log, 0, 0, 60, 60};
  // Covers 40 to 79 on both axes. It shares 40 to 59 with under and 70 to 79 with over, so a
  // change to it can affect a neighbour on either side in the stack.
  Probe w{"w", &log, 40, 40, 40, 40};
  Probe over{"over", &log, 70, 70, 30, 30};
  Probe beside{"beside", &log, 150, 0, 20, 20};
};

TEST_F(WidgetStateTest, HidingRedrawsWhatLayBelowAndShowingWhatLiesAbove) {
  w.SetVisible(false);
  EXPECT_EQ(Dirty(), "floor under w over");
  EXPECT_EQ(manager.rehups, 1);

  // The frame draws the visible dirty widgets and leaves the hidden one's flag.
  ClearDirty();
  // Sets the flag by hand to stand for one left over from hiding. Showing w must still mark over,
  // so an already dirty w may not cut the marking short.
  w.dirty = true;
  w.SetVisible(true);
  EXPECT_EQ(Dirty(), "w over");
  EXPECT_EQ(manager.rehups, 2);

  // Setting the same value again does nothing.
  ClearDirty();
  // Unlike the first call with true, this one changes nothing, so the rehup count must stay at 2.
  w.SetVisible(true);
  EXPECT_EQ(Dirty(), "");
  EXPECT_EQ(manager.rehups, 2);
}

struct ResizeCase {
  const char* name;
  Rect to;
  // Compared with the string Dirty() builds, so the names must be listed bottom first.
  const char* dirty;
  // A real change counts once, even though both an old and a new area are marked.
  int rehups;
};

void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ResizeTest : public WidgetStateTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeTest, MarksTheOldAreaFullyAndTheNewOneAbove) {
  const ResizeCase& c = GetParam();
  w.Resize(c.to);
  EXPECT_EQ(w.GetRect(), c.to);
  EXPECT_EQ(Dirty(), c.dirty);
  EXPECT_EQ(manager.rehups, c.rehups);
}

// In the moved case w ends at x 140 to 159, y 5 to 24, which overlaps beside at x 150 to 169, y 0
// to 19. In the shrunk case the new right edge is 60 and no longer reaches over at 70, so over is
// marked on account of the old area alone.
INSTANTIATE_TEST_SUITE_P(
    Rects, ResizeTest,
    ::testing::Values(
        ResizeCase{"SameRectangleMarksNothing", Rect(40, 40, 40, 40), "", 0},
        // The old area shows floor and under; the new one lies
        // below beside, which must be drawn over it again.
        ResizeCase{"MovedUnderAnotherWidget", Rect(140, 5, 20, 20), "floor under w over beside", 1},
        // The widget above the old area is drawn again too.
        ResizeCase{"ShrunkAwayFromTheWidgetAbove", Rect(40, 40, 20, 20), "floor under w over", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WidgetStateTest, MoveKeepsTheSize) {
  // The new place overlaps beside, which lies higher in the stack and so has to be drawn again.
  // Repeating the same move below must mark nothing.
  w.Move(150, 10);
  EXPECT_EQ(w.GetRect(), Rect(150, 10, 40, 40));
  EXPECT_TRUE(beside.dirty);
  ClearDirty();
  w.Move(150, 10);
  EXPECT_EQ(Dirty(), "");
}

TEST_F(WidgetStateTest, DisablingReleasesTheWidgetAndEnablingUnderTheMouseMovesIt) {
  // Focus is given first so that disabling has something to take away: the manager must record a
  // release, and both the widget's own flag and the manager's pointer must be cleared.
  manager.SetFocus(&w);
  ASSERT_TRUE(w.hasFocus);
  w.SetDisabled(true);
  EXPECT_TRUE(w.disabled);
  EXPECT_EQ(manager.released, std::vector<Widget*>{&w});
  EXPECT_FALSE(w.hasFocus);
  EXPECT_EQ(manager.focusWidget, nullptr);
  EXPECT_TRUE(w.dirty);
  // Disabling twice must not release twice, so the list stays at one entry.
  w.SetDisabled(true);
  EXPECT_EQ(manager.released.size(), 1u);

  // Enabled with the mouse resting outside: no mouse position.
  manager.lastMouseX = 10;
  manager.lastMouseY = 10;
  w.SetDisabled(false);
  EXPECT_TRUE(manager.positions.empty());

  // Enabled with the mouse resting on it: it gets the position again.
  w.SetDisabled(true);
  // w spans 40 to 79 on both axes, so (79, 40) is its last column and first row, the tightest
  // point that still counts as resting on it.
  manager.lastMouseX = 79;
  manager.lastMouseY = 40;
  ClearDirty();
  w.SetDisabled(false);
  EXPECT_EQ(manager.positions, std::vector<Point>{Point(79, 40)});
  EXPECT_TRUE(w.dirty);
  // One release for each of the two real changes to disabled; the repeated call and the enabling
  // calls added none.
  EXPECT_EQ(manager.released.size(), 2u);
}

// ---- Tab neighbours --------------------------------------------------------

struct TabCase {
  const char* name;
  int key;
  bool shift;
  bool hasPrev;
  bool hasNext;
  const char* focus;  // name of the focus widget afterwards
};

void PrintTo(const TabCase& c, std::ostream* os) { *os << c.name; }

class TabTest : public WidgetStateTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabTest, TabAndShiftTabMoveTheFocusToTheNeighbour) {
  const TabCase& c = GetParam();
  // A neighbour is linked only when the case asks for it, so the remaining cases show that a
  // missing link leaves the focus on w.
  if (c.hasPrev) w.tabPrev = &under;
  if (c.hasNext) w.tabNext = &over;
  manager.SetFocus(&w);
  // Shift is not an argument of KeyDown; it is read from the manager's key table, so it has to be
  // set before the call.
  manager.keyDown[16] = c.shift;
  w.KeyDown(c.key);
  ASSERT_NE(manager.focusWidget, nullptr);
  // The downcast holds because the widgets this fixture adds to the manager are all Probes.
  EXPECT_EQ(static_cast<Probe*>(manager.focusWidget)->name, c.focus);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TabTest,
    ::testing::Values(TabCase{"Tab", 9, false, true, true, "over"},
                      TabCase{"ShiftTab", 9, true, true, true, "under"},
                      TabCase{"ShiftTabWithoutPrevStays", 9, true, false, true, "w"},
                      TabCase{"TabWithoutNextStays", 9, false, true, false, "w"},
                      TabCase{"OtherKeysDoNothing", 13, false, true, true, "w"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Hand cursor -----------------------------------------------------------

class RecordingHost : public Kovra::WidgetHost {
 public:
  void SetCursorKind(int kind) override { kinds.push_back(kind); }
  std::vector<int> kinds;
};

TEST_F(WidgetStateTest, TheHandCursorIsAskedOfTheHostOnlyInAManagedTree) {
  RecordingHost host;
  // The host pointer is a global shared by other tests. It is put back before the check below, so
  // it does not go on pointing at this test's local host.
  Kovra::WidgetHost* const saved = Kovra::gWidgetHost;
  Kovra::gWidgetHost = &host;
  w.ShowHandCursor(true);
  w.ShowHandCursor(false);
  // This probe was added to no manager, so its request must not reach the host. The expected list
  // therefore holds just the 1 and the 0 from w.
  Probe loose("loose", &log);
  loose.ShowHandCursor(true);
  Kovra::gWidgetHost = saved;
  EXPECT_EQ(host.kinds, (std::vector<int>{1, 0}));
}

// ---- Hit rectangles --------------------------------------------------------

struct ContainsCase {
  Point point;
  bool inside;
};

class ContainsTest : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(ContainsTest, TheRectangleIncludesItsTopLeftButNotItsFarEdges) {
  Widget w;
  // The rectangle covers x 10 to 39 and y 20 to 59. Hence (39, 59) is inside, while (40, 20) and
  // (10, 60) lie on the excluded far edges.
  w.Resize(10, 20, 30, 40);
  EXPECT_EQ(w.Contains(GetParam().point.x, GetParam().point.y), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(
    Points, ContainsTest,
    ::testing::Values(ContainsCase{{10, 20}, true}, ContainsCase{{39, 59}, true},
                      ContainsCase{{40, 20}, false}, ContainsCase{{10, 60}, false},
                      ContainsCase{{9, 30}, false}, ContainsCase{{20, 19}, false}));

TEST(WidgetRectTest, ContainsDoesNotOverflowNearTheIntRange) {
  Widget w;
  // The right edge, INT_MAX - 5 + 100, cannot be held in an int, so comparing against x + width
  // would go wrong. Measured from the left edge, INT_MAX is only 5 along, within the width of 100.
  w.Resize(INT_MAX - 5, 0, 100, 10);
  EXPECT_TRUE(w.Contains(INT_MAX, 5));
  EXPECT_FALSE(w.Contains(INT_MAX - 6, 5));
}

TEST(WidgetRectTest, InsetsShrinkTheHitRectangle) {
  Widget w;
  w.Resize(10, 20, 30, 40);
  w.insets = Kovra::Insets(1, 2, 3, 4);
  // Left and top move in by 1 and 2. The size loses both sides: 30 - 1 - 3 = 26 and 40 - 2 - 4 =
  // 34.
  EXPECT_EQ(w.GetInsetRect(), Rect(11, 22, 26, 34));
}

// ---- Text ------------------------------------------------------------------

class WidgetTextTest : public ::testing::Test {
 protected:
  WidgetTextTest() {
    image.Create(200, 100);
    g.SetFont(&font);
    g.SetColor(Color(9, 9, 9));
    w.Resize(0, 0, 100, 50);
  }

  // Declared before g, which is built with its address.
  Kovra::MemoryImage image{nullptr};
  Kovra::Graphics g{&image};
  graphics_test::FixedFont font;
  Widget w;
};

struct CenteredCase {
  const char* name;
  Point offset;
  Rect expected;
};

void PrintTo(const CenteredCase& c, std::ostream* os) { *os << c.name; }

class CenteredLineTest : public WidgetTextTest,
                         public ::testing::WithParamInterface<CenteredCase> {};

TEST_P(CenteredLineTest, DrawsTheShadowFirstAndCoversBoth) {
  const CenteredCase& c = GetParam();
  const Color main(200, 100, 50), shadow(1, 2, 3, 128);
  // "abc" is 30 wide: centred in 100 at 35; ascent 12, height 16.
  const Rect covered = w.DrawCenteredLine(&g, 30, L"abc", main, shadow, c.offset);
  EXPECT_EQ(covered, c.expected);
  // Two draws are expected even for a zero offset, where the shadow lies exactly under the text.
  ASSERT_EQ(font.drawn.size(), 2u);
  EXPECT_EQ(font.drawn[0].x, 35 + c.offset.x);
  EXPECT_EQ(font.drawn[0].y, 30 + c.offset.y);
  EXPECT_EQ(font.drawn[0].color, shadow);
  EXPECT_EQ(font.drawn[1].x, 35);
  EXPECT_EQ(font.drawn[1].y, 30);
  EXPECT_EQ(font.drawn[1].color, main);
  // The main colour stays set in the context after the call; the colour from the fixture is not
  // put back.
  EXPECT_EQ(g.GetColor(), main);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, CenteredLineTest,
    ::testing::Values(CenteredCase{"NoOffset", {0, 0}, Rect(35, 18, 30, 16)},
                      CenteredCase{"RightAndUp", {2, -3}, Rect(35, 15, 32, 19)},
                      CenteredCase{"LeftAndDown", {-4, 5}, Rect(31, 18, 34, 21)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WidgetTextTest, APlainCenteredLineUsesTheCurrentColourAndHalvesTowardZero) {
  // "abi" is 21 wide: (100 - 21) / 2 = 39.
  EXPECT_EQ(w.DrawCenteredLine(&g, 20, L"abi"), Rect(39, 8, 21, 16));
  ASSERT_EQ(font.drawn.size(), 1u);
  EXPECT_EQ(font.drawn[0].x, 39);
  EXPECT_EQ(font.drawn[0].color, Color(9, 9, 9));
  // Wider than the widget: centred to the left of it.
  font.drawn.clear();
  // "ab" is 20 wide, so the start is (5 - 20) / 2 = -7.5. Integer division gives -7, where
  // rounding down would give -8.
  w.width = 5;
  EXPECT_EQ(w.DrawCenteredLine(&g, 20, L"ab").x, -7);
  // Without a font nothing is drawn.
  g.SetFont(nullptr);
  EXPECT_EQ(w.DrawCenteredLine(&g, 20, L"ab"), Rect());
}

TEST_F(WidgetTextTest, ColourCodesAlwaysApplyAndTheContextFlagIsRestored) {
  // Codes are switched off in the context first, so that the widget has to turn them on itself and
  // put the flag back afterwards.
  g.writeColoredString = false;
  const int width = w.WriteString(&g, L"a^FF0000^b", 5, 30);
  // Two letters of 10 each; the code between them adds no width. It does split the text into two
  // draws, the second in the new colour.
  EXPECT_EQ(width, 20);
  ASSERT_EQ(font.drawn.size(), 2u);
  EXPECT_EQ(font.drawn[1].text, L"b");
  EXPECT_EQ(font.drawn[1].color, Color(255, 0, 0, 255));
  EXPECT_FALSE(g.writeColoredString);

  font.drawn.clear();
  const int height = w.WriteWordWrapped(&g, Rect(0, 0, 100, 100), L"^00FF00^go");
  EXPECT_GT(height, 0);
  ASSERT_EQ(font.drawn.size(), 1u);
  EXPECT_EQ(font.drawn[0].text, L"go");
  EXPECT_EQ(font.drawn[0].color, Color(0, 255, 0, 255));
  EXPECT_FALSE(g.writeColoredString);

  // The same text straight through the context with codes off shows them.
  font.drawn.clear();
  g.WriteString(L"a^FF0000^b", 5, 30);
  ASSERT_FALSE(font.drawn.empty());
  EXPECT_NE(font.drawn[0].text.find(L'^'), std::wstring::npos);

  // The widget's version must agree with the context's own when the latter gets a null last
  // argument.
  EXPECT_EQ(w.GetWordWrappedHeight(&g, 100, L"one two", -1),
            g.GetWordWrappedHeight(100, L"one two", -1, nullptr));
}

TEST_F(WidgetTextTest, WriteStringPassesItsArgumentsThrough) {
  // Right-justified in 100: the text ends at the right edge; measuring only.
  const int width = w.WriteString(&g, L"xyz", 10, 30, 100, 1, false, 1, 1);
  // The expected value comes from the same call made directly on the context, so an argument
  // dropped or swapped on the way would tend to show as a different width.
  EXPECT_EQ(width, g.WriteString(L"xyz", 10, 30, 100, 1, false, 1, 1));
  EXPECT_TRUE(font.drawn.empty());
}

// ---- Numbers ---------------------------------------------------------------

struct DigitsCase {
  int number;
  int digits;
};

// Zero has no power of ten at or below it and still counts as one digit, as does -5. The two
// largest cases matter because the power after 1000000000 does not fit in an int, so the counting
// has to stop at 10.
class CountDigitsTest : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(CountDigitsTest, CountsThePowersOfTenNotAbove) {
  Widget w;
  EXPECT_EQ(w.CountDigits(GetParam().number), GetParam().digits);
}

INSTANTIATE_TEST_SUITE_P(Numbers, CountDigitsTest,
                         ::testing::Values(DigitsCase{0, 1}, DigitsCase{9, 1}, DigitsCase{10, 2},
                                           DigitsCase{99, 2}, DigitsCase{100, 3},
                                           DigitsCase{999999999, 9}, DigitsCase{1000000000, 10},
                                           DigitsCase{INT_MAX, 10}, DigitsCase{-5, 1}));

// A strip of ten cels 3 pixels wide and 2 high, each cel filled with a
// colour naming its digit.
uint32_t DigitPixel(int digit) { return 0xFF000000u | static_cast<uint32_t>(digit + 1) * 0x18u; }

// The digit whose colour a drawn pixel shows ('.' for none), allowing for the
// blend's rounding.
char DigitOf(uint32_t pixel) {
  if (pixel == 0) return '.';
  for (int d = 0; d < 10; ++d) {
    const int blue = static_cast<int>(DigitPixel(d) & 0xFF);
    // Red and green must be zero and alpha full. Neighbouring digits are 0x18, or 24, apart in
    // blue, so a tolerance of 2 cannot confuse two of them.
    if ((pixel & 0xFFFFFF00u) == 0xFF000000u &&
        std::abs(static_cast<int>(pixel & 0xFF) - blue) <= 2)
      return static_cast<char>('0' + d);
  }
  // A wrong colour becomes a visible mark in the row instead of passing for an untouched pixel.
  return '?';
}

// Column x belongs to digit x / 3, so columns 0 to 2 show 0 and columns 27 to 29 show 9. A cel cut
// at the wrong place thus turns up as a neighbouring digit.
std::unique_ptr<Kovra::MemoryImage> DigitStrip() {
  auto strip = std::make_unique<Kovra::MemoryImage>(nullptr);
  std::vector<uint32_t> pixels(30 * 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 30; ++x) pixels[static_cast<size_t>(y * 30 + x)] = DigitPixel(x / 3);
  strip->SetBits(pixels.data(), 30, 2);
  return strip;
}

struct NumberCase {
  const char* name;
  int number;
  int spacing;
  const char* row;  // the first row of the picture: a digit per pixel, '.' untouched
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NumberImageTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberImageTest, EachDigitShowsOnlyItsCel) {
  const NumberCase& c = GetParam();
  auto strip = DigitStrip();
  Kovra::MemoryImage picture(nullptr);
  picture.Create(24, 3);
  Kovra::Graphics g(&picture);
  Widget w;
  // Drawing starts at (1, 1), which leaves column 0 and row 0 free to reveal stray pixels.
  w.DrawNumberFromImage(&g, c.number, 1, 1, strip.get(), c.spacing);

  const uint32_t* bits = picture.GetBits();
  std::string row;
  for (int x = 0; x < 24; ++x) {
    // The picture is 24 wide, so index 24 + x is row 1, the first row of the number.
    row += DigitOf(bits[24 + x]);
  }
  EXPECT_EQ(row, c.row);
  // Nothing above the number's row.
  for (int x = 0; x < 24; ++x) EXPECT_EQ(bits[x], 0u) << x;
}

// Each digit starts 3 + spacing after the one before. For 12 with spacing -1 the cels cover
// columns 1 to 3 and 3 to 5, and the later digit wins the shared column 3. Ten digits with that
// spacing end at column 21, inside the 24. For -42 no sign is drawn and no room is left for one.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberImageTest,
    ::testing::Values(NumberCase{"Zero", 0, 0, ".000...................."},
                      NumberCase{"ThreeDigitsWithSpacing", 507, 1, ".555.000.777............"},
                      NumberCase{"NegativeSpacingOverlaps", 12, -1, ".11222.................."},
                      NumberCase{"NegativeShowsItsDigits", -42, 0, ".444222................."},
                      NumberCase{"TenDigitsFitInSixtyFourBits", 1000000000, -1,
                                 ".110000000000000000000.."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NumberImageEdgeTest, NoImageDrawsNothing) {
  Kovra::MemoryImage picture(nullptr);
  picture.Create(4, 4);
  Kovra::Graphics g(&picture);
  Widget w;
  // A null strip must be accepted and leave the 4 by 4 picture untouched.
  w.DrawNumberFromImage(&g, 5, 0, 0, nullptr, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(picture.GetBits()[i], 0u);
}

}  // namespace
}  // namespace widgets_test
