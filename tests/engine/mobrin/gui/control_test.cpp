// The control base over skins written by the tests: layout reading and the
// designers' holder, geometry and its hooks, the hit test with and without
// an input mask, the widget path of the mouse, update and drawing, the tree.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control_test_support.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"

namespace {

using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::mobrin::Control;

// Packed 0xAARRGGBB, the same layout that on_draw takes apart and that the canvas pixels are
// compared in.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

// Records the hooks it is given; optionally rewrites adjusted values.
class Recorder : public Control {
 public:
  using Control::Control;

  // The point is passed by reference, so writing to it replaces the requested position before the
  // control takes it. The call is counted whether or not a value is forced.
  void adjust_position(Point& point) override {
    ++adjust_position_calls;
    if (force_position) point = *force_position;
  }
  void on_position_changed() override {
    // The base version runs first, so its own work on a move is kept; the size hook does the same.
    Control::on_position_changed();
    ++position_changes;
  }
  void adjust_dimensions(Dimensions& size) override {
    ++adjust_dimensions_calls;
    if (force_dimensions) size = *force_dimensions;
  }
  void on_dimensions_changed() override {
    Control::on_dimensions_changed();
    ++dimension_changes;
  }
  // This hook and the other logging ones only record and do not call the base versions.
  void on_visibility_changed() override { log.push_back("visibility"); }
  void on_enabled_changed() override { log.push_back("enabled"); }
  void update(float seconds) override { updates.push_back(seconds); }
  void on_draw(Kovra::Graphics& g) override {
    ++draws;
    // The fill's alpha byte is dropped; only red, green and blue reach the colour.
    g.SetColor(Kovra::Color(fill >> 16 & 0xFF, fill >> 8 & 0xFF, fill & 0xFF));
    // Fills from (0, 0) in the control's own coordinates. Where that lands on the canvas is
    // decided by the translation in force during the call.
    g.FillRect(Kovra::Rect(0, 0, dimensions().width, dimensions().height));
  }
  void on_child_added() override { log.push_back("child"); }
  void on_mouse_move(int x, int y) override { log.push_back(Tag("move", x, y)); }
  void on_mouse_enter() override { log.push_back("enter"); }
  void on_mouse_leave() override { log.push_back("leave"); }
  void on_left_button_down(int x, int y) override { log.push_back(Tag("ldown", x, y)); }
  void on_left_button_up(int x, int y) override { log.push_back(Tag("lup", x, y)); }
  void on_left_double_click(int x, int y) override { log.push_back(Tag("ldouble", x, y)); }
  void on_right_button_down(int x, int y) override { log.push_back(Tag("rdown", x, y)); }
  void on_right_button_up(int x, int y) override { log.push_back(Tag("rup", x, y)); }
  void on_right_double_click(int x, int y) override { log.push_back(Tag("rdouble", x, y)); }

  // Builds one log entry, so Tag("move", 3, 4) gives "move 3,4".
  static std::string Tag(const char* name, int x, int y) {
    return std::string(name) + " " + std::to_string(x) + "," + std::to_string(y);
  }

  // While empty, the adjusting hooks leave the values alone; once set, every request ends at this
  // value.
  std::optional<Point> force_position;
  std::optional<Dimensions> force_dimensions;
  int adjust_position_calls = 0;
  int position_changes = 0;
  int adjust_dimensions_calls = 0;
  int dimension_changes = 0;
  int draws = 0;
  uint32_t fill = kRed;
  std::vector<float> updates;
  // Hooks of different kinds share one list, so comparing it checks their order as well as their
  // number. Draws, updates and geometry are kept apart from it.
  std::vector<std::string> log;
};

class ControlTest : public control_test::SkinFixture {};

// ---- Layout and the designers' holder ------------------------------------------------

TEST_F(ControlTest, WithoutSkinPathNothingIsReadAndNoHolderIsMade) {
  // The state other tests build on: at (0, 0) with no size, visible and enabled. The holder is
  // null without a skin path, so it must be checked before use.
  Control control;
  EXPECT_EQ(control.dimensions(), Dimensions2<int>(0, 0));
  EXPECT_EQ(control.position(), Point2<int>(0, 0));
  EXPECT_EQ(control.property_holder(), nullptr);
  EXPECT_EQ(control.skin_path(), "");
  EXPECT_TRUE(control.is_visible());
  EXPECT_TRUE(control.is_enabled());
  EXPECT_EQ(control.tooltip(), nullptr);
  EXPECT_FALSE(control.is_visually_editable());
}

TEST_F(ControlTest, TheSkinGivesPositionAndSizeAndTheHolderFollowsThePropertySet) {
  MakeSkins("<root><gui><panel position=\"10; 20\" dimensions=\"30; 40\"/></gui></root>",
            "<root/>");
  Control control("root/gui/panel");
  EXPECT_EQ(control.position(), Point2<int>(10, 20));
  EXPECT_EQ(control.dimensions(), Dimensions2<int>(30, 40));
  ASSERT_NE(control.property_holder(), nullptr);
  EXPECT_FALSE(control.is_multi_instance());

  // The designers change the skin path's set: the updaters move the control.
  halvo::properties::Property* position = LangProperty("root/gui/panel", "position");
  halvo::properties::Property* size = LangProperty("root/gui/panel", "dimensions");
  ASSERT_NE(position, nullptr);
  ASSERT_NE(size, nullptr);
  // The control follows within set_value itself; no update or redraw comes between the write and
  // the check.
  position->set_value("7; 8");
  size->set_value("50; 60");
  EXPECT_EQ(control.position(), Point2<int>(7, 8));
  EXPECT_EQ(control.dimensions(), Dimensions2<int>(50, 60));
  // Texts that are not two integers do not reach the control.
  position->set_value("nonsense");
  EXPECT_EQ(control.position(), Point2<int>(7, 8));

  // The holder's own reads and writes go through the same set.
  halvo::mobrin::ControlPropertyHolder& holder = *control.property_holder();
  // A write through the holder works again after the rejected text and moves the control as well.
  holder.set_position(Point2<int>(1, 2));
  EXPECT_EQ(holder.position(), Point2<int>(1, 2));
  EXPECT_EQ(control.position(), Point2<int>(1, 2));
  holder.set_dimensions(Dimensions2<int>(11, 12));
  // The holder stores the size as text in the property fetched before, in the same "width; height"
  // form the skins use.
  EXPECT_EQ(size->value(), "11; 12");
  EXPECT_EQ(control.dimensions(), Dimensions2<int>(11, 12));
  EXPECT_EQ(holder.absolute_position(), control.absolute_position());
  // Outside every screen nothing is editable.
  EXPECT_FALSE(holder.is_visually_editable());
}

TEST_F(ControlTest, AStoredLayoutValueWinsOverTheSkinFile) {
  MakeSkins("<root><gui><panel position=\"100; 40\" dimensions=\"80; 30\"/></gui></root>",
            "<root/>");
  // Set before the control is made, because the layout is read during construction. Only the
  // position is stored, so each value is decided for itself: the position comes from the store and
  // the dimensions from the skin file.
  SetLangProperty("root/gui/panel", "position", "5; 6");
  Control control("root/gui/panel");
  EXPECT_EQ(control.position(), Point2<int>(5, 6));
  EXPECT_EQ(control.dimensions(), Dimensions2<int>(80, 30));
  // The dimensions taken from the skin file can be read from the property set afterwards, so
  // designers find a value there too.
  EXPECT_EQ(LangProperty("root/gui/panel", "dimensions")->value(), "80; 30");
}

TEST_F(ControlTest, TheHolderReportsTheSizeTheControlAdjustedTo) {
  MakeSkins("<root><gui><panel dimensions=\"30; 40\"/></gui></root>", "<root/>");
  // The layout is read in the base constructor, where Recorder's overrides are not yet in effect.
  // The size 30 x 40 therefore passes without being counted or adjusted.
  Recorder control("root/gui/panel");
  control.force_dimensions = Dimensions2<int>(16, 16);
  // The write reaches the control as 70 x 70, and the adjusting hook turns it into 16 x 16. The
  // holder reports that real size while the property keeps the text that was written, so the two
  // may differ.
  LangProperty("root/gui/panel", "dimensions")->set_value("70; 70");
  EXPECT_EQ(control.property_holder()->dimensions(), Dimensions2<int>(16, 16));
  EXPECT_EQ(LangProperty("root/gui/panel", "dimensions")->value(), "70; 70");
}

TEST_F(ControlTest, AMultiInstanceSkinNodeGivesLayoutButNoHolder) {
  MakeSkins(
      "<root><gui><item position=\"3; 4\" dimensions=\"5; 6\" multi_instances=\"true\"/></gui>"
      "</root>",
      "<root/>");
  // The layout is read as for any other skin node; only the holder is left out, so code that asks
  // for one must expect null here.
  Control control("root/gui/item");
  EXPECT_EQ(control.position(), Point2<int>(3, 4));
  EXPECT_EQ(control.dimensions(), Dimensions2<int>(5, 6));
  EXPECT_TRUE(control.is_multi_instance());
  EXPECT_EQ(control.property_holder(), nullptr);
}

TEST_F(ControlTest, SkinAlignmentShiftsByTheWidth) {
  MakeSkins(
      "<root><a position=\"100; 10\" dimensions=\"40; 5\" align=\"center\"/>"
      "<b position=\"100; 10\" dimensions=\"40; 5\" align=\"right\"/>"
      "<c position=\"100; 10\" dimensions=\"40; 5\" align=\"left\"/>"
      "<d position=\"100; 10\" dimensions=\"40; 5\"/></root>",
      "<root/>");
  struct Case {
    const char* path;
    Point2<int> expected;
  };
  // The position names the anchor and the width decides the shift: centred gives 100 - 40 / 2 =
  // 80, right gives 100 - 40 = 60. Left and no alignment stay at 100, and y is never touched.
  for (const Case& c : {Case{"root/a", {80, 10}}, Case{"root/b", {60, 10}},
                        Case{"root/c", {100, 10}}, Case{"root/d", {100, 10}}}) {
    Control control(c.path);
    // Alignment is a step of its own after construction. Each call shifts from the current
    // position, so the expected values hold for one call only.
    control.apply_skin_alignment();
    EXPECT_EQ(control.position(), c.expected) << c.path;
  }
}

// ---- Geometry and its hooks ------------------------------------------------------------

TEST_F(ControlTest, NegativeSizesClampAndAnUnchangedSizeCallsNoHook) {
  Recorder control;
  // The width is clamped to 0, but the height still changes from 0 to 10, so both hooks run once.
  control.set_dimensions(Dimensions2<int>(-5, 10));
  EXPECT_EQ(control.dimensions(), Dimensions2<int>(0, 10));
  EXPECT_EQ(control.adjust_dimensions_calls, 1);
  EXPECT_EQ(control.dimension_changes, 1);
  control.set_dimensions(Dimensions2<int>(0, 10));
  // Clamping comes before the comparison: -1 becomes 0, the size equals the current one and
  // neither hook runs.
  control.set_dimensions(Dimensions2<int>(-1, 10));
  EXPECT_EQ(control.adjust_dimensions_calls, 1);
  EXPECT_EQ(control.dimension_changes, 1);
}

TEST_F(ControlTest, AnAdjustmentBackToThePositionMovesNothing) {
  Recorder control;
  control.set_position(Point2<int>(4, 5));
  EXPECT_EQ(control.position_changes, 1);
  control.force_position = Point2<int>(4, 5);
  // The position is compared twice. (9, 9) differs from (4, 5), so the adjusting hook is asked;
  // its answer equals the current position, so no change is reported.
  control.set_position(Point2<int>(9, 9));
  EXPECT_EQ(control.adjust_position_calls, 2);
  EXPECT_EQ(control.position_changes, 1);
  EXPECT_EQ(control.position(), Point2<int>(4, 5));
  // The same position asks nothing at all.
  control.set_position(Point2<int>(4, 5));
  EXPECT_EQ(control.adjust_position_calls, 2);
}

TEST_F(ControlTest, StateNotificationsComeOnlyOnRealChanges) {
  Recorder control;
  // A new control is already visible and enabled, so setting the same state again must log
  // nothing.
  control.set_visible(true);
  control.set_enabled(true);
  EXPECT_TRUE(control.log.empty());
  control.hide();
  // The second call finds the control hidden already and stays silent; the same goes for the
  // second disable.
  control.hide();
  control.disable();
  control.disable();
  EXPECT_EQ(control.log, (std::vector<std::string>{"visibility", "enabled"}));
  EXPECT_FALSE(control.is_visible());
  EXPECT_FALSE(control.is_enabled());
  // The state is mirrored in the widget, as is the hand cursor below, which changes without a
  // logged hook.
  EXPECT_TRUE(control.widget().disabled);
  control.set_hand_cursor(true);
  EXPECT_TRUE(control.widget().handCursor);
  control.clear_hand_cursor();
  EXPECT_FALSE(control.widget().handCursor);
}

TEST_F(ControlTest, ChildrenSitInTheirParentAndCentre) {
  Recorder parent;
  parent.set_position(Point2<int>(100, 50));
  parent.set_dimensions(Dimensions2<int>(201, 101));
  // Constructing a child with a parent attaches it at once, which the parent sees as a single
  // added child.
  Control child(parent, "");
  EXPECT_EQ(parent.log, (std::vector<std::string>{"child"}));
  EXPECT_EQ(child.parent(), &parent);
  EXPECT_TRUE(parent.widget().HasWidget(&child.widget()));
  child.set_dimensions(Dimensions2<int>(50, 20));
  // Half of the free space, with the fraction dropped: (201 - 50) / 2 = 75 and (101 - 20) / 2 =
  // 40. Adding the parent's (100, 50) gives the absolute (175, 90).
  child.center_in_parent();
  EXPECT_EQ(child.position(), Point2<int>(75, 40));
  EXPECT_EQ(child.absolute_position(), Point2<int>(175, 90));
  EXPECT_EQ(halvo::mobrin::control_of_widget(&child.widget()), &child);
  // The widget manager is a widget too, but no control stands behind it, so the lookup gives null.
  EXPECT_EQ(halvo::mobrin::control_of_widget(app->widgetManager), nullptr);

  // Moving the child to another parent takes it out of the first.
  Control other;
  // The child is still attached to its first parent; add_child takes it out there, so no detaching
  // is needed before.
  other.add_child(child);
  EXPECT_FALSE(parent.widget().HasWidget(&child.widget()));
  EXPECT_EQ(child.parent(), &other);
  child.detach_from_parent();
  EXPECT_EQ(child.parent(), nullptr);
  EXPECT_FALSE(other.widget().HasWidget(&child.widget()));
}

TEST_F(ControlTest, AChildOutlivesItsParentSafely) {
  auto parent = std::make_unique<Control>();
  auto child = std::make_unique<Control>(*parent, "");
  // A parent does not own its children: it lets go of them when it is destroyed. Otherwise the
  // child would keep a dangling parent, in the control and in its widget, and meet it in its own
  // destructor.
  parent.reset();
  EXPECT_EQ(child->parent(), nullptr);
  EXPECT_EQ(child->widget().parent, nullptr);
  child.reset();
}

TEST_F(ControlTest, ALivenessPointerSeesTheControlGo) {
  auto control = std::make_unique<Control>();
  halvo::VitalityPtr<Control> pointer(control.get());
  EXPECT_EQ(pointer.get(), control.get());
  // The pointer does not keep the control alive. It only turns null when the control is destroyed,
  // so it has to be checked at each use.
  control.reset();
  EXPECT_EQ(pointer.get(), nullptr);
}

// ---- Hit test -------------------------------------------------------------------------

TEST_F(ControlTest, TheHitTestTakesTheLeftAndTopEdgesOnly) {
  // The parent is given a position but no size. It stays 0 x 0 and still does not cut off the hit
  // test of its child.
  Control parent;
  parent.set_position(Point2<int>(10, 20));
  Control control(parent, "");
  control.set_position(Point2<int>(5, 5));
  control.set_dimensions(Dimensions2<int>(30, 10));  // screen rectangle [15, 45) x [25, 35)
  struct Case {
    Point2<int> point;
    bool inside;
  };
  // The points are absolute, not relative to the parent. Column 44 is 15 + 30 - 1 and row 34 is 25
  // + 10 - 1, the last ones inside; 45 and 35 are the first ones outside.
  for (const Case& c : {Case{{15, 25}, true}, Case{{44, 34}, true}, Case{{45, 30}, false},
                        Case{{30, 35}, false}, Case{{14, 30}, false}, Case{{30, 24}, false}})
    EXPECT_EQ(control.contains(c.point), c.inside) << c.point.x << "," << c.point.y;
}

TEST_F(ControlTest, AnInputMaskDecidesByAlphaAlone) {
  Control control;
  control.set_dimensions(Dimensions2<int>(10, 10));
  // A 4 x 3 mask: alpha 0 with full colour at (0, 0), alpha 1 at (1, 0).
  Kovra::MemoryImage mask;
  // Twelve pixels, stored row by row for 4 columns and 3 rows, so index 1 is (1, 0). All start
  // opaque.
  std::vector<uint32_t> px(12, 0xFF000000u);
  px[0] = 0x00FFFFFFu;
  px[1] = 0x01000000u;
  mask.SetBits(px.data(), 4, 3);
  control.set_input_mask(&mask);
  // The control keeps its own copy.
  px.assign(12, 0);
  mask.SetBits(px.data(), 4, 3);
  struct Case {
    Point2<int> point;
    bool inside;
  };
  // Any alpha above 0 counts as inside and colour does not matter. The last three points lie in
  // the 10 x 10 control but beyond the 4 x 3 mask, so the mask is not stretched and ends the hit
  // area at its own edge.
  for (const Case& c : {Case{{0, 0}, false}, Case{{1, 0}, true}, Case{{3, 2}, true},
                        Case{{4, 0}, false}, Case{{0, 3}, false}, Case{{9, 9}, false}})
    EXPECT_EQ(control.contains(c.point), c.inside) << c.point.x << "," << c.point.y;
  // Without a mask the whole rectangle counts again, including (0, 0), which the mask had shut
  // out.
  control.set_input_mask(nullptr);
  EXPECT_TRUE(control.contains(Point2<int>(0, 0)));
  EXPECT_TRUE(control.contains(Point2<int>(9, 9)));
}

// ---- The widget path ---------------------------------------------------------------------

TEST_F(ControlTest, ClickCodesReachTheMouseOperations) {
  Recorder control;
  Kovra::Widget& w = control.widget();
  // The widget is called directly, without the manager, so the log shows only how the control
  // translates these calls.
  w.MouseEnter();
  w.MouseMove(3, 4);
  // A left double click: press, release, second press (clicks 2), release.
  w.MouseDown(1, 2, 1);
  w.MouseUp(1, 2, 1);
  w.MouseDown(1, 2, 2);
  // The release after a double click logs nothing, so each button shows one down, one up and one
  // double click. A handler must not wait for an up after the double click.
  w.MouseUp(1, 2, 2);
  // A right double click the same way.
  w.MouseDown(5, 6, -1);
  w.MouseUp(5, 6, -1);
  w.MouseDown(5, 6, -2);
  w.MouseUp(5, 6, -2);
  // The middle button reaches nothing.
  w.MouseDown(7, 7, 3);
  w.MouseUp(7, 7, 3);
  w.MouseLeave();
  EXPECT_EQ(control.log,
            (std::vector<std::string>{"enter", "move 3,4", "ldown 1,2", "lup 1,2", "ldouble 1,2",
                                      "rdown 5,6", "rup 5,6", "rdouble 5,6", "leave"}));
}

TEST_F(ControlTest, UpdatesGiveTheFixedStepAndSkipADisabledControl) {
  Recorder control;
  // The frame time is in milliseconds and update gets seconds, so 10 becomes 0.01. It is read anew
  // at each update, as the change to 32 shows.
  app->frameTimeMs = 10;
  app->widgetManager->AddWidget(&control.widget());
  control.widget().Update();
  app->frameTimeMs = 32;
  control.widget().Update();
  ASSERT_EQ(control.updates.size(), 2u);
  EXPECT_FLOAT_EQ(control.updates[0], 0.01f);
  EXPECT_FLOAT_EQ(control.updates[1], 0.032f);
  // A disabled control gets no further update, so the list stays at two entries.
  control.disable();
  control.widget().Update();
  EXPECT_EQ(control.updates.size(), 2u);
  // Still drawn.
  control.set_dimensions(Dimensions2<int>(2, 2));
  control_test::Canvas canvas(4, 4, kBlack);
  control.draw_at(canvas.g(), 0, 0);
  EXPECT_EQ(control.draws, 1);
  // The control is a local, so it is taken out of the manager before it is destroyed.
  app->widgetManager->RemoveWidget(&control.widget());
}

// ---- Drawing elsewhere --------------------------------------------------------------------

TEST_F(ControlTest, DrawAtPlacesTheTreeAndRestoresEverything) {
  Recorder control;
  control.set_position(Point2<int>(50, 50));  // ignored by draw_at
  control.set_dimensions(Dimensions2<int>(4, 3));
  Recorder child;
  child.fill = kGreen;
  control.add_child(child);
  child.set_position(Point2<int>(1, 1));
  child.set_dimensions(Dimensions2<int>(2, 1));
  // The tree would skip drawing it; draw_at does not.
  control.widget().flagsMod = Kovra::FlagsMod{0, Kovra::FlagDraw};

  control_test::Canvas canvas(12, 10, kBlack);
  // Unusual values on purpose: if draw_at left its own translation or stretch mode behind, the
  // checks after it would notice.
  canvas.g().transX = 0.5f;
  canvas.g().transY = 0.25f;
  canvas.g().SetFastStretch(true);
  // The 4 x 3 control lands on columns 5 to 8 and rows 6 to 8. The child at (1, 1) with 2 x 1
  // pixels covers (6, 7) and (7, 7), drawn over its parent.
  control.draw_at(canvas.g(), 5, 6);
  EXPECT_EQ(canvas.at(5, 6), kRed);
  EXPECT_EQ(canvas.at(8, 8), kRed);
  EXPECT_EQ(canvas.at(6, 7), kGreen);
  EXPECT_EQ(canvas.at(7, 7), kGreen);
  // One pixel beyond the right edge, then one before the left and one below the bottom, must still
  // be black.
  EXPECT_EQ(canvas.at(9, 6), kBlack);
  EXPECT_EQ(canvas.at(4, 6), kBlack);
  EXPECT_EQ(canvas.at(5, 9), kBlack);
  EXPECT_EQ(canvas.g().transX, 0.5f);
  EXPECT_EQ(canvas.g().transY, 0.25f);
  EXPECT_TRUE(canvas.g().GetFastStretch());
  // The widget's flags are put back as well, so the control is still left out of normal drawing
  // afterwards.
  EXPECT_EQ(control.widget().flagsMod.addFlags, 0);
  EXPECT_EQ(control.widget().flagsMod.removeFlags, Kovra::FlagDraw);

  // Being hidden is respected, unlike the removed drawing flag: nothing is painted and the draw
  // count stays at 1.
  control.hide();
  control_test::Canvas untouched(12, 10, kBlack);
  control.draw_at(untouched.g(), 5, 6);
  EXPECT_EQ(untouched.at(5, 6), kBlack);
  EXPECT_EQ(control.draws, 1);
}

// ---- Events --------------------------------------------------------------------------------

TEST_F(ControlTest, EventFlagsStartClearAndTheBaseTakesNothing) {
  // Both flags start as false, so an event counts as unwanted and unhandled until someone sets
  // them.
  halvo::mobrin::EventInterest interest;
  halvo::mobrin::EventHandled handled;
  EXPECT_FALSE(interest.get());
  EXPECT_FALSE(handled.get());
  interest.set(true);
  handled.set(true);
  halvo::mobrin::EventInterest copy = interest;
  EXPECT_TRUE(copy.get());
  // Clearing returns the copy to false, and the separate handled flag keeps its value.
  copy.clear();
  EXPECT_FALSE(copy.get());
  EXPECT_TRUE(handled.get());
}

TEST_F(ControlTest, AControlOutsideEveryScreenIsNotOnTop) {
  // Neither control has a screen above it, so the search up the parents ends without one and
  // answers false, for the child as for the parent itself.
  Control parent;
  Control control(parent, "");
  EXPECT_FALSE(halvo::mobrin::is_on_top_screen(control));
  EXPECT_FALSE(halvo::mobrin::is_on_top_screen(parent));
}

}  // namespace
