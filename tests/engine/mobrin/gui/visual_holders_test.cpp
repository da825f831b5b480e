// The designers' overlay, driven the way the application drives it: through
// the widget manager of a headless application, with real rectangle holders
// over the layout managers.
#include "halvo/mobrin/gui/VisualHolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/properties/PropertyWindow.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "engine/mobrin/properties/fake_property_wnd.h"
#include "engine/mobrin/skin/skin_test_support.h"
#include "engine/mobrin/spots/spots_test_support.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "platform/dynamic_library.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "support/FuzzCorpus.h"

namespace {

using halvo::mobrin::MobrinVisualHoldersEventListener;
using halvo::mobrin::MobrinVisualHoldersManager;
using halvo::mobrin::RectanglePropertyHolder;
using halvo::mobrin::RectanglePropertyHolderBase;
using Point = halvo::math::Point2<int>;
using Size = halvo::math::Dimensions2<int>;

// Windows virtual-key codes, handed as plain numbers to the widget manager's KeyDown and KeyUp.
constexpr int kShift = 16;
constexpr int kCtrl = 17;
constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kDown = 40;
// The control character that Ctrl+Z produces, Z being the 26th letter. It goes through KeyChar,
// not KeyDown, so undo and redo are driven by a character while Ctrl and Shift are tracked as
// keys.
constexpr wchar_t kCtrlZ = 26;

// A holder whose editability the test switches.
class SwitchableHolder : public RectanglePropertyHolder {
 public:
  SwitchableHolder(const std::string& path, Point position, Size size)
      : RectanglePropertyHolder(path, position, size, true) {}
  // Reads the flag at each call, so a test can switch a holder off after the overlay already knows
  // it.
  bool is_visually_editable() const override { return editable; }
  bool editable = true;
};

// Records what the overlay told it.
class RecordingListener : public MobrinVisualHoldersEventListener {
 public:
  // Events are kept as text in one list, so a single comparison checks their order as well as
  // their content. The holder argument is dropped, so a test that must tell holders apart gives
  // each its own listener.
  void on_key_down(RectanglePropertyHolderBase*, int key) override {
    events.push_back("key " + std::to_string(key));
  }
  void on_char(RectanglePropertyHolderBase*, char16_t c) override {
    events.push_back("char " + std::to_string(static_cast<int>(c)));
  }
  void on_select(RectanglePropertyHolderBase*) override { events.push_back("select"); }
  void on_deselect(RectanglePropertyHolderBase*) override { events.push_back("deselect"); }
  std::vector<std::string> events;
};

// Runs the overlay inside a headless application whose widget manager the helpers feed with mouse
// and key input. The overlay is installed as the global manager before a test builds its holders,
// because constructing a holder is what registers it: Add never calls the overlay itself.
class VisualHoldersTest : public ::testing::Test,
                          public skin_test::SkinEnvironment<Kovra::KovraAppBase> {
 protected:
  VisualHoldersTest() {
    overlay = std::make_unique<MobrinVisualHoldersManager>();
    halvo::mobrin::set_visual_holders_manager(overlay.get());
  }
  // The order matters: the holders go while their manager is still installed, then the global
  // pointer is cleared, and only then is the overlay destroyed. A test may have reset the overlay
  // already, in which case the second reset does nothing.
  ~VisualHoldersTest() override {
    holders.clear();
    halvo::mobrin::set_visual_holders_manager(nullptr);
    overlay.reset();
    halvo::mobrin::PropertyWindow::release();
  }

  // The holders live behind unique_ptr, so the returned reference stays valid when the vector
  // grows. It dangles once Remove has taken that holder.
  SwitchableHolder& Add(const std::string& path, Point position, Size size) {
    holders.push_back(std::make_unique<SwitchableHolder>(path, position, size));
    return *holders.back();
  }
  // Finds the holder by address and destroys it, so the caller's reference must not be used
  // afterwards.
  void Remove(const RectanglePropertyHolderBase& holder) {
    std::erase_if(holders, [&](const auto& owned) { return owned.get() == &holder; });
  }
  Kovra::WidgetManager& widgets() { return *app->widgetManager; }
  // Reads the text of the bound property instead of asking the holder, to show that a move reached
  // the stored value, such as "130; 90".
  static std::string Stored(const RectanglePropertyHolderBase& holder) {
    const halvo::properties::Property* property = holder.properties()->find("position");
    return property == nullptr ? "<none>" : property->value();
  }

  // A left-button drag from one point to another in two moves.
  void Drag(Point from, Point to) {
    // The move comes first so that the overlay knows what is under the mouse before the press.
    // Button 1 is the left one. A drag from (110, 120) to (140, 110) passes through (125, 115), so
    // the test also covers a position that is overwritten before the release.
    widgets().MouseMove(from.x, from.y);
    widgets().MouseDown(from.x, from.y, 1);
    widgets().MouseDrag((from.x + to.x) / 2, (from.y + to.y) / 2);
    widgets().MouseDrag(to.x, to.y);
    widgets().MouseUp(to.x, to.y, 1);
  }
  // Shift encloses Ctrl, and the character arrives while both are held: without Shift it is undo,
  // with Shift redo. All keys are up again on return, so one call leaves no modifier behind for
  // the next.
  void Type(wchar_t character, bool shift) {
    if (shift) widgets().KeyDown(kShift);
    widgets().KeyDown(kCtrl);
    widgets().KeyChar(character);
    widgets().KeyUp(kCtrl);
    if (shift) widgets().KeyUp(kShift);
  }
  // Whichever holder a drag at the point takes, found by dragging it by
  // (1, 0) and undoing.
  RectanglePropertyHolderBase* HitAt(Point at) {
    // Refreshes the entry of each living holder. Entries of removed holders may remain in the map,
    // but the loop below looks up only addresses found in holders.
    for (const auto& holder : holders) before[holder.get()] = holder->position();
    // For coordinates that are not negative the midpoint rounds down to the start, (60 + 61) / 2 =
    // 60, so only the second drag event moves the holder.
    Drag(at, Point(at.x + 1, at.y));
    RectanglePropertyHolderBase* hit = nullptr;
    for (const auto& holder : holders) {
      if (holder->position() != before[holder.get()]) hit = holder.get();
    }
    // Undo only when something moved. After a miss there is no new record, and Ctrl+Z would take
    // back an earlier move of the test instead. The probe does replace whatever could be redone,
    // so it should not stand between an undo and its redo.
    if (hit != nullptr) Type(kCtrlZ, false);
    return hit;
  }

  // Declared before the holders, so even implicit destruction would end the holders first.
  std::unique_ptr<MobrinVisualHoldersManager> overlay;
  std::vector<std::unique_ptr<SwitchableHolder>> holders;
  // Positions noted by HitAt just before its probing drag, keyed by holder address.
  std::map<const RectanglePropertyHolderBase*, Point> before;
};

TEST_F(VisualHoldersTest, ShowAndHideAddTheOverlayAndKeepTheCursorState) {
  // All three settings differ from what the overlay sets when shown, so the checks after hide can
  // tell restoring from merely leaving the overlay's own values in place.
  app->SetCursorKind(Kovra::CursorKind::Hand);
  app->SetCustomCursorsEnabled(true);
  platform::show_cursor(false);

  overlay->show();
  EXPECT_TRUE(halvo::mobrin::visual_holders_shown());
  EXPECT_TRUE(widgets().HasWidget(overlay->widget()));
  EXPECT_EQ(widgets().focusWidget, overlay->widget());
  EXPECT_EQ(overlay->widget()->width, app->width);
  EXPECT_EQ(overlay->widget()->height, app->height);
  EXPECT_EQ(app->GetCursorKind(), Kovra::CursorKind::Arrow);
  EXPECT_FALSE(app->customCursorsEnabled);
  EXPECT_TRUE(platform::cursor_visible());

  overlay->show();  // a second show changes nothing
  overlay->hide();
  EXPECT_FALSE(halvo::mobrin::visual_holders_shown());
  EXPECT_FALSE(widgets().HasWidget(overlay->widget()));
  // If the second show had saved the state again, it would have saved the arrow, the disabled
  // custom cursors and the visible cursor, and these three checks would fail.
  EXPECT_EQ(app->GetCursorKind(), Kovra::CursorKind::Hand);
  EXPECT_TRUE(app->customCursorsEnabled);
  EXPECT_FALSE(platform::cursor_visible());
  // Cursor visibility is set through a platform function and not through the application object,
  // so the test turns it back on itself.
  platform::show_cursor(true);
}

TEST_F(VisualHoldersTest, DestroyingAShownOverlayTakesItOutOfTheTree) {
  overlay->show();
  // Taken before the overlay goes. Afterwards the pointer serves only as an address to look for in
  // the tree and must not be dereferenced.
  Kovra::Widget* widget = overlay->widget();
  overlay.reset();
  EXPECT_FALSE(widgets().HasWidget(widget));
  // The destroyed overlay has withdrawn itself as the global manager; nothing in this test called
  // the setter.
  EXPECT_EQ(halvo::mobrin::visual_holders_manager(), nullptr);
}

// The first holder covers 10 to 109 on both axes and the second 50 to 149, so they overlap from 50
// to 109.
TEST_F(VisualHoldersTest, TheLaterHolderIsHitAndTheWheelCyclesOverlappingOnes) {
  SwitchableHolder& first = Add("root/first", Point(10, 10), Size(100, 100));
  SwitchableHolder& second = Add("root/second", Point(50, 50), Size(100, 100));
  overlay->show();

  struct Case {
    const char* what;
    int wheel;  // 0: none before the hit test
    Point at;
    const RectanglePropertyHolderBase* expected;
  };
  // The rows run in order on one overlay and depend on each other: wheel up leaves the first
  // holder on top, and the next row needs that to show wheel down undoing it. Right and bottom
  // edges are exclusive: 50 + 100 = 150 misses, 149 hits.
  const Case cases[] = {
      {"overlap: the later one", 0, Point(60, 60), &second},
      {"only the first covers it", 0, Point(20, 20), &first},
      {"the right edge is outside", 0, Point(150, 120), nullptr},
      {"the bottom edge is outside", 0, Point(120, 150), nullptr},
      {"last pixel inside", 0, Point(149, 149), &second},
      {"wheel up sends the top one to the bottom", 120, Point(60, 60), &first},
      {"wheel down brings the other back on top", -120, Point(60, 60), &second},
      {"wheel over one holder only changes nothing", 120, Point(140, 140), &second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // MouseWheel takes no coordinates, so the mouse has to be over the point before the wheel
    // turns.
    widgets().MouseMove(c.at.x, c.at.y);
    if (c.wheel != 0) widgets().MouseWheel(c.wheel);
    EXPECT_EQ(HitAt(c.at), c.expected);
  }

  // The rows above end with the second holder on top again, so hitting the first here can only
  // come from skipping the second.
  second.editable = false;
  EXPECT_EQ(HitAt(Point(60, 60)), &first) << "a holder not editable now is passed over";
}

TEST_F(VisualHoldersTest, DragUndoAndRedo) {
  SwitchableHolder& holder = Add("root/box", Point(100, 100), Size(50, 40));
  overlay->show();

  // The holder moves by the mouse's total offset, (+30, -10), and not to the mouse: (100, 100)
  // becomes (130, 90) although it was grabbed 10 and 20 pixels inside its corner.
  Drag(Point(110, 120), Point(140, 110));
  EXPECT_EQ(holder.position(), Point(130, 90));
  EXPECT_EQ(Stored(holder), "130; 90");

  struct Step {
    const char* what;
    bool shift;
    Point expected;
  };
  // The steps share one pair of stacks holding a single record. Each direction is tried once more
  // than there are records, to show that an empty stack leaves the holder where it is.
  const Step steps[] = {
      {"Ctrl+Z moves it back", false, Point(100, 100)},
      {"a second Ctrl+Z has nothing to undo", false, Point(100, 100)},
      {"Shift+Ctrl+Z moves it again", true, Point(130, 90)},
      {"nothing left to redo", true, Point(130, 90)},
      {"undo once more", false, Point(100, 100)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Type(kCtrlZ, s.shift);
    EXPECT_EQ(holder.position(), s.expected);
  }
  // Undo writes the property too, not just the position the holder reports.
  EXPECT_EQ(Stored(holder), "100; 100");
}

TEST_F(VisualHoldersTest, MovesThatEndWhereTheyStartedLeaveTheStacksAlone) {
  SwitchableHolder& holder = Add("root/box", Point(0, 0), Size(50, 50));
  overlay->show();
  // Moves the holder by (20, 20), so it covers 20 to 69 and the clicks that follow land on it.
  Drag(Point(10, 10), Point(30, 30));
  // A click, and a drag that comes back, are no moves.
  widgets().MouseDown(20, 20, 1);
  widgets().MouseUp(20, 20, 1);
  Drag(Point(25, 25), Point(25, 25));
  EXPECT_EQ(holder.position(), Point(20, 20));
  // Had the click or the standing drag left a record, this undo would have used it up and the
  // holder would still be at (20, 20).
  Type(kCtrlZ, false);
  EXPECT_EQ(holder.position(), Point(0, 0)) << "the one real drag is undone first";
  // Clicking on nothing, or with the right button, moves nothing either.
  Drag(Point(300, 300), Point(320, 320));
  // Button -1 is the right one. The undo has put the holder back at (0, 0), so this press is on it
  // and still must not move it.
  widgets().MouseDown(10, 10, -1);
  widgets().MouseUp(10, 10, -1);
  EXPECT_EQ(holder.position(), Point(0, 0));
}

TEST_F(VisualHoldersTest, HidingClearsTheStacks) {
  SwitchableHolder& holder = Add("root/box", Point(0, 0), Size(50, 50));
  overlay->show();
  Drag(Point(10, 10), Point(20, 10));
  Drag(Point(20, 10), Point(30, 10));
  // The two drags took the holder to (20, 0) and this undo brings it back to (10, 0), leaving one
  // record to undo and one to redo when the overlay is hidden.
  Type(kCtrlZ, false);
  overlay->hide();
  overlay->show();
  Type(kCtrlZ, false);
  Type(kCtrlZ, true);
  EXPECT_EQ(holder.position(), Point(10, 0));
}

TEST_F(VisualHoldersTest, ARemovedHolderIsSkippedByUndoAndItsOnlyRecordsGo) {
  SwitchableHolder& kept = Add("root/kept", Point(0, 0), Size(50, 50));
  SwitchableHolder& gone = Add("root/gone", Point(100, 0), Size(50, 50));
  overlay->show();
  Drag(Point(10, 10), Point(15, 10));    // kept +5
  Drag(Point(110, 10), Point(130, 10));  // gone +20
  // Destroying the holder takes its record off the stack although it was the newest. The reference
  // gone is dangling from here on.
  Remove(gone);
  // The record of the removed holder is gone: this undo is the kept one's.
  Type(kCtrlZ, false);
  EXPECT_EQ(kept.position(), Point(0, 0));
  // Nothing is left to undo. Of the two redos that follow, the first moves the kept holder to (5,
  // 0) again and the second finds an empty stack.
  Type(kCtrlZ, false);
  Type(kCtrlZ, true);
  Type(kCtrlZ, true);
  EXPECT_EQ(kept.position(), Point(5, 0));
}

TEST_F(VisualHoldersTest, RemovingTheDraggedHolderEndsItsDrag) {
  Add("root/first", Point(0, 0), Size(50, 50));
  SwitchableHolder& second = Add("root/second", Point(100, 0), Size(50, 50));
  overlay->show();
  widgets().MouseMove(10, 10);
  widgets().MouseDown(10, 10, 1);
  widgets().MouseDrag(20, 10);
  // The first holder added is the one being dragged; it is destroyed with the button still down,
  // so the release that follows must not reach for it.
  Remove(*holders.front());
  widgets().MouseUp(20, 10, 1);
  widgets().KeyDown(kShift);
  widgets().KeyUp(kShift);  // a key release must not push a half-made record
  // The interrupted drag was never recorded, so there is nothing to undo.
  Type(kCtrlZ, false);
  // The next drag starts as usual.
  Drag(Point(110, 10), Point(120, 20));
  EXPECT_EQ(second.position(), Point(110, 10));
  Type(kCtrlZ, false);
  EXPECT_EQ(second.position(), Point(100, 0));
}

TEST_F(VisualHoldersTest, HidingEndsADragInProgress) {
  SwitchableHolder& holder = Add("root/box", Point(0, 0), Size(50, 50));
  overlay->show();
  widgets().MouseMove(10, 10);
  widgets().MouseDown(10, 10, 1);
  widgets().MouseDrag(20, 10);
  // The drag has moved the holder to (10, 0) by now. Hiding ends it without moving the holder
  // back, and the release below comes while the overlay is out of the widget tree.
  overlay->hide();
  widgets().MouseUp(200, 200, 1);
  overlay->show();
  // Dragging without a press moves nothing, and the release of a fresh
  // click far away records nothing.
  widgets().MouseDrag(40, 40);
  widgets().MouseDown(300, 300, 1);
  widgets().MouseUp(300, 300, 1);
  EXPECT_EQ(holder.position(), Point(10, 0));
  // The interrupted drag left no record, so the holder stays at (10, 0).
  Type(kCtrlZ, false);
  EXPECT_EQ(holder.position(), Point(10, 0));
  // A new drag starts as usual.
  Drag(Point(15, 15), Point(20, 15));
  EXPECT_EQ(holder.position(), Point(15, 0));
}

TEST_F(VisualHoldersTest, ListenersFollowTheHolderAndCtrl) {
  SwitchableHolder& holder = Add("root/box", Point(0, 0), Size(50, 50));
  overlay->show();
  auto first = std::make_shared<RecordingListener>();
  overlay->add_listener(&holder, first);
  widgets().KeyDown(kCtrl);
  EXPECT_TRUE(first->control_down());
  // Added while Ctrl is already held, so it has missed the key press and must be given the state
  // on joining.
  auto late = std::make_shared<RecordingListener>();
  overlay->add_listener(&holder, late);
  EXPECT_TRUE(late->control_down()) << "a new listener starts with the Ctrl state";
  widgets().KeyDown(kShift);
  EXPECT_TRUE(first->shift_down());
  widgets().KeyUp(kCtrl);
  EXPECT_FALSE(first->control_down());
  widgets().KeyUp(kShift);
  EXPECT_TRUE(first->shift_down()) << "releasing Shift does not reset it";
  widgets().KeyDown(65);
  EXPECT_FALSE(first->shift_down()) << "the next key press does";
  widgets().KeyUp(65);

  // Re-adding the holder drops its listeners.
  overlay->add_holder(&holder);
  // The press of key 65 cleared the Shift flag in both listeners, so one that was still attached
  // would now turn true.
  widgets().KeyDown(kShift);
  EXPECT_FALSE(first->shift_down());
  EXPECT_FALSE(late->shift_down());
  widgets().KeyUp(kShift);
  EXPECT_EQ(holder.position(), Point(0, 0));
  EXPECT_EQ(HitAt(Point(10, 10)), &holder) << "still registered, on top";
}

TEST_F(VisualHoldersTest, ListenersOfADestroyedHolderNeverReachALaterOne) {
  halvo::mobrin::set_visual_holders_manager(nullptr);
  // Built while no manager is installed, so the overlay never learns of this holder by
  // registration, only through add_listener.
  auto unregistered = std::make_unique<SwitchableHolder>("root/early", Point(0, 0), Size(5, 5));
  halvo::mobrin::set_visual_holders_manager(overlay.get());
  auto listener = std::make_shared<RecordingListener>();
  overlay->add_listener(unregistered.get(), listener);
  // A later holder may be allocated at the same address. Listeners filed under the old pointer
  // would then hear about a holder they were never added to.
  unregistered.reset();
  overlay->show();
  widgets().KeyDown(kShift);
  EXPECT_FALSE(listener->shift_down());
  widgets().KeyUp(kShift);
}

// Draws the overlay on a black canvas and reads the frame of a 20 x 10
// holder at (30, 40).
TEST_F(VisualHoldersTest, FramesShowHoveredAndDraggedHoldersInTheirColours) {
  Add("root/box", Point(30, 40), Size(20, 10));
  overlay->show();

  struct Case {
    const char* what;
    bool hover;
    bool drag;
    Kovra::Color fill;  // none when alpha is 0
  };
  const Case cases[] = {
      {"nothing hovered", false, false, Kovra::Color(0, 0, 0, 0)},
      {"hovered", true, false, Kovra::Color(255, 255, 255, 25)},
      {"dragged", true, true, Kovra::Color(255, 255, 155, 25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // (35, 45) lies inside the holder, which covers x 30 to 49 and y 40 to 49; (5, 5) lies
    // outside.
    widgets().MouseMove(c.hover ? 35 : 5, c.hover ? 45 : 5);
    // A press without any movement is enough to show the dragged colour.
    if (c.drag) widgets().MouseDown(35, 45, 1);

    spots_test::Canvas canvas(100, 100);
    // An unlikely colour, so that the check after drawing notices if the overlay leaves its own
    // colour set.
    canvas.g().SetColor(Kovra::Color(1, 2, 3, 4));
    overlay->widget()->Draw(&canvas.g());
    EXPECT_EQ(canvas.g().GetColor(), Kovra::Color(1, 2, 3, 4)) << "the colour is restored";

    if (c.fill.alpha == 0) {
      EXPECT_EQ(canvas.changed(), Kovra::Rect());
    } else {
      // The fills are translucent, so the expected pixel is found by blending the same colour over
      // a canvas of the same kind instead of writing down a blended value.
      spots_test::Canvas reference(1, 1);
      reference.g().SetColor(c.fill);
      reference.g().FillRect(0, 0, 1, 1);
      EXPECT_EQ(canvas.at(40, 45), reference.at(0, 0)) << "inside";
      // Makes sure the fill is visible on black at all; otherwise the comparison above would also
      // hold with no fill drawn.
      EXPECT_NE(reference.at(0, 0), 0xFF000000u);
      // The four corners and two edge points. The last column is 30 + 20 - 1 = 49 and the last row
      // 40 + 10 - 1 = 49.
      for (const Point& edge : {Point(30, 40), Point(49, 40), Point(30, 49), Point(49, 49),
                                Point(40, 49), Point(49, 44)}) {
        EXPECT_EQ(canvas.at(edge.x, edge.y), 0xFFFF0000u) << edge.x << ", " << edge.y;
      }
      EXPECT_EQ(canvas.changed(), Kovra::Rect(30, 40, 20, 10)) << "the holder's own size";
    }
    if (c.drag) widgets().MouseUp(35, 45, 1);
  }
}

TEST_F(VisualHoldersTest, AHolderReachingFarOffScreenIsFramedUpToItsVisibleEdge) {
  SwitchableHolder& holder = Add("root/far", Point(0, 0), Size(10, 10));
  // Such values are written straight into the properties, which the holder then follows.
  holder.properties()->find("position")->set_value("-2147483600; 20");
  holder.properties()->find("dimensions")->set_value("2147483647; 30");
  overlay->show();
  // Hovering is what gives the holder a frame here, and (10, 30) is within its visible part.
  widgets().MouseMove(10, 30);
  spots_test::Canvas canvas(100, 100);
  overlay->widget()->Draw(&canvas.g());
  // The holder ends at x = -2147483600 + 2147483647 - 1 = 46.
  EXPECT_EQ(canvas.changed(), Kovra::Rect(0, 20, 47, 30));
  // The right edge is visible and gets its red line. Columns 0 to 46 make the width of 47 checked
  // above, and rows 20 to 49 the height of 30.
  EXPECT_EQ(canvas.at(46, 30), 0xFFFF0000u);
  EXPECT_EQ(canvas.at(46, 49), 0xFFFF0000u);
}

// Arrow keys with Shift move the selected holders, and the selection comes from the property
// window. With no window the nudge moves nothing, and neither the right click nor showing and
// hiding reports a selection.
TEST_F(VisualHoldersTest, WithoutAPropertyWindowNothingIsSelected) {
  SwitchableHolder& holder = Add("root/box", Point(0, 0), Size(50, 50));
  auto listener = std::make_shared<RecordingListener>();
  overlay->add_listener(&holder, listener);
  overlay->show();
  widgets().KeyDown(kShift);
  widgets().KeyDown(kRight);
  widgets().KeyUp(kRight);
  widgets().KeyUp(kShift);
  widgets().MouseDown(10, 10, -1);
  widgets().MouseUp(10, 10, -1);
  overlay->hide();
  EXPECT_EQ(holder.position(), Point(0, 0));
  EXPECT_TRUE(listener->events.empty());
}

// The same with the stand-in window loaded from the program's folder in
// design mode; the test chooses what the window reports as selected.
class OverlayWithWindowTest : public VisualHoldersTest {
 protected:
  OverlayWithWindowTest() {
    // Drops any window object made earlier, so that the next request for the instance looks for
    // the library after it has been copied and design mode is on.
    halvo::mobrin::PropertyWindow::release();
    std::filesystem::copy_file(FAKE_PROPERTY_WND_MODULE,
                               env.programFolder() + "/libproperty_wnd.so",
                               std::filesystem::copy_options::overwrite_existing);
    halvo::mobrin::app_config()->set("debug/@design_mode", "true");
    // Loads the library the window uses as well. Both share one loaded copy, so the state obtained
    // here is the one the overlay's window answers from.
    fake = platform::DynamicLibrary::load_beside_program("property_wnd");
    const auto entry =
        fake.function<fake_property_wnd::StateEntry>(fake_property_wnd::state_entry_name);
    if (entry != nullptr) state = entry();
    if (state != nullptr) state->reset();
  }
  // Runs before the base destructor. Hiding tells the selected holders they are deselected, which
  // needs the window and the selected property sets, so it comes before the holders and the window
  // go. Design mode is switched back off at the end.
  ~OverlayWithWindowTest() override {
    if (overlay) overlay->hide();
    holders.clear();
    halvo::mobrin::PropertyWindow::release();
    halvo::mobrin::app_config()->set("debug/@design_mode", "false");
  }
  // A constructor cannot use ASSERT macros, so the pointer it may have left null is checked here,
  // before a test body uses it.
  void SetUp() override {
    ASSERT_NE(state, nullptr) << "the stand-in window library is missing";
    ASSERT_TRUE(halvo::mobrin::PropertyWindow::instance().is_available());
    EXPECT_NE(state->callback, nullptr);
  }
  // The window deals in property sets, not holders. The sets put here must stay alive while the
  // overlay can still ask for the selection.
  void Select(std::initializer_list<const RectanglePropertyHolderBase*> selected) {
    state->selected.clear();
    for (const RectanglePropertyHolderBase* holder : selected)
      state->selected.push_back(holder->properties());
  }

  platform::DynamicLibrary fake;
  fake_property_wnd::State* state = nullptr;
};

TEST_F(OverlayWithWindowTest, KeyRepeatsOfANudgeMakeOneRecord) {
  SwitchableHolder& a = Add("root/a", Point(10, 10), Size(20, 20));
  SwitchableHolder& b = Add("root/b", Point(100, 10), Size(20, 20));
  SwitchableHolder& other = Add("root/other", Point(200, 10), Size(20, 20));
  Select({&a, &b});
  overlay->show();

  widgets().KeyDown(kShift);
  // Three presses with no release between them imitate a held key: each moves the selected holders
  // by one pixel, so 10 becomes 13.
  for (int i = 0; i < 3; ++i) widgets().KeyDown(kRight);
  EXPECT_EQ(a.position(), Point(13, 10));
  EXPECT_EQ(b.position(), Point(103, 10));
  EXPECT_EQ(other.position(), Point(200, 10));
  // The key release closes the nudge and turns the three steps into one record covering both
  // holders.
  widgets().KeyUp(kRight);
  widgets().KeyUp(kShift);
  EXPECT_EQ(Stored(b), "103; 10");

  Type(kCtrlZ, false);
  EXPECT_EQ(a.position(), Point(10, 10));
  EXPECT_EQ(b.position(), Point(100, 10));
  Type(kCtrlZ, false);  // one record only: nothing more to undo
  EXPECT_EQ(a.position(), Point(10, 10));
  Type(kCtrlZ, true);
  EXPECT_EQ(a.position(), Point(13, 10));
  EXPECT_EQ(b.position(), Point(103, 10));
}

TEST_F(OverlayWithWindowTest, NudgeDirections) {
  SwitchableHolder& holder = Add("root/box", Point(10, 10), Size(20, 20));
  Select({&holder});
  overlay->show();
  struct Case {
    int key;
    bool shift;
    Point expected;
  };
  // The cases accumulate on one holder: up and down cancel out, as do left and right. The last two
  // leave it in place, an arrow without Shift and a key with Shift that is no arrow.
  const Case cases[] = {
      {kUp, true, Point(10, 9)},     {kDown, true, Point(10, 10)},   {kLeft, true, Point(9, 10)},
      {kRight, true, Point(10, 10)}, {kRight, false, Point(10, 10)}, {65, true, Point(10, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    if (c.shift) widgets().KeyDown(kShift);
    widgets().KeyDown(c.key);
    widgets().KeyUp(c.key);
    if (c.shift) widgets().KeyUp(kShift);
    EXPECT_EQ(holder.position(), c.expected);
  }
}

TEST_F(OverlayWithWindowTest, ANudgeInProgressKeepsTheMouseFromDragging) {
  SwitchableHolder& holder = Add("root/box", Point(10, 10), Size(20, 20));
  Select({&holder});
  overlay->show();
  widgets().KeyDown(kShift);
  widgets().KeyDown(kRight);
  // The press hits the holder, now at (11, 10), but the open nudge makes the overlay ignore it. A
  // drag to (40, 40) would otherwise have moved it by 25.
  widgets().MouseDown(15, 15, 1);
  widgets().MouseDrag(40, 40);
  widgets().MouseUp(40, 40, 1);
  EXPECT_EQ(holder.position(), Point(11, 10));
  widgets().KeyUp(kRight);
  widgets().KeyUp(kShift);
  // One undo is enough to return to the start, so the mouse input added no record of its own.
  Type(kCtrlZ, false);
  EXPECT_EQ(holder.position(), Point(10, 10));
}

TEST_F(OverlayWithWindowTest, ListenersOfSelectedHoldersHearKeysAndSelection) {
  SwitchableHolder& a = Add("root/a", Point(0, 0), Size(50, 50));
  SwitchableHolder& b = Add("root/b", Point(100, 0), Size(50, 50));
  auto on_a = std::make_shared<RecordingListener>();
  auto on_b = std::make_shared<RecordingListener>();
  overlay->add_listener(&a, on_a);
  overlay->add_listener(&b, on_b);
  Select({&a});

  overlay->show();
  widgets().KeyDown(65);
  widgets().KeyChar(L'x');
  widgets().KeyUp(65);
  // A right click on b: the selection is told it is left, the window shows
  // b's set at the screen point, and the selection (still a here) is told
  // it is selected.
  widgets().MouseDown(110, 20, -1);
  widgets().MouseUp(110, 20, -1);
  // Press and release of the right button together show the window once.
  ASSERT_EQ(state->shown_sets.size(), 1u);
  EXPECT_EQ(state->shown_sets.front(), b.properties());
  EXPECT_EQ(state->shown_x, 110);
  EXPECT_EQ(state->shown_y, 20);
  // A right click on nothing shows nothing.
  state->shown_sets.clear();
  widgets().MouseDown(300, 300, -1);
  widgets().MouseUp(300, 300, -1);
  EXPECT_TRUE(state->shown_sets.empty());
  overlay->hide();

  // In order: show selects; the key and the character x, code 120; the right click on b deselects
  // and selects; the one on nothing does the same; hide deselects. Key releases are not reported.
  EXPECT_EQ(on_a->events, (std::vector<std::string>{"select", "key 65", "char 120", "deselect",
                                                    "select", "deselect", "select", "deselect"}));
  EXPECT_TRUE(on_b->events.empty()) << "b was never selected";
}

// Two holders on the path root/a share one property set, so selecting the set of the first also
// selects its twin. The window lists other before them, and that order is kept.
TEST_F(OverlayWithWindowTest, SelectionIsByTheBoundSetAndInTheWindowsOrder) {
  SwitchableHolder& first = Add("root/a", Point(0, 0), Size(50, 50));
  SwitchableHolder& twin = Add("root/a", Point(100, 0), Size(50, 50));
  SwitchableHolder& other = Add("root/b", Point(200, 0), Size(50, 50));
  std::vector<std::string> order;
  struct Named : RecordingListener {
    Named(std::vector<std::string>& order, std::string name)
        : order(order), name(std::move(name)) {}
    void on_select(RectanglePropertyHolderBase*) override { order.push_back(name); }
    // Refers to a local of the test, while the overlay keeps the listener until the fixture is
    // torn down. The deselect reported then goes to the inherited events list, so the dead
    // reference is not touched.
    std::vector<std::string>& order;
    std::string name;
  };
  overlay->add_listener(&first, std::make_shared<Named>(order, "first"));
  overlay->add_listener(&twin, std::make_shared<Named>(order, "twin"));
  overlay->add_listener(&other, std::make_shared<Named>(order, "other"));
  Select({&other, &first});
  overlay->show();
  EXPECT_EQ(order, (std::vector<std::string>{"other", "first", "twin"}));
}

TEST_F(OverlayWithWindowTest, EmptySelectedHoldersHaveNoFrame) {
  struct Case {
    const char* dimensions;
  };
  // Zero in one dimension is enough to be empty. The last case is the smallest int, where working
  // out a right or bottom edge without care could overflow.
  const Case cases[] = {{"0; 10"}, {"10; 0"}, {"-2147483648; -2147483648"}};
  SwitchableHolder& holder = Add("root/box", Point(30, 40), Size(20, 10));
  // The holder is selected instead of hovered, because the mouse cannot be over an empty area.
  Select({&holder});
  overlay->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dimensions);
    holder.properties()->find("dimensions")->set_value(c.dimensions);
    spots_test::Canvas canvas(100, 100);
    overlay->widget()->Draw(&canvas.g());
    EXPECT_EQ(canvas.changed(), Kovra::Rect());
  }
}

TEST_F(OverlayWithWindowTest, SelectedHoldersGetTheirFrame) {
  SwitchableHolder& holder = Add("root/box", Point(30, 40), Size(20, 10));
  Select({&holder});
  overlay->show();
  // Takes the mouse off the holder, so the colour found below is that of selection and not of
  // hovering.
  widgets().MouseMove(5, 5);
  spots_test::Canvas canvas(100, 100);
  overlay->widget()->Draw(&canvas.g());
  spots_test::Canvas reference(1, 1);
  reference.g().SetColor(Kovra::Color(155, 155, 255, 25));
  reference.g().FillRect(0, 0, 1, 1);
  EXPECT_EQ(canvas.at(40, 45), reference.at(0, 0));
  EXPECT_EQ(canvas.at(30, 40), 0xFFFF0000u);
  EXPECT_EQ(canvas.at(49, 49), 0xFFFF0000u);
  EXPECT_EQ(canvas.changed(), Kovra::Rect(30, 40, 20, 10));
}

// ---- Seeds of fuzz_visual_holders ----------------------------------------------
// Records as the target reads them (see fuzz/fuzz_visual_holders.cpp):
// holder coordinates are halved, mouse coordinates are (app - 100) / 2.
class Script {
 public:
  // Each call appends a record: an operation number, then its arguments at one byte each. Halving
  // x and y drops the lowest bit, so holder positions in the seeds are kept even.
  Script& make(int set, int x, int y, int w, int h) { return add({0, set, x / 2, y / 2, w, h}); }
  Script& destroy(int i) { return add({1, i}); }
  Script& readd(int i) { return add({2, i}); }
  Script& listen(int i) { return add({3, i}); }
  Script& move(int x, int y) { return add({4, m(x), m(y)}); }
  // Click codes by index: 1, -1, 3, 2, -2.
  Script& down(int code, int x, int y) { return add({5, code, m(x), m(y)}); }
  Script& drag(int x, int y) { return add({6, m(x), m(y)}); }
  Script& up(int code, int x, int y) { return add({7, code, m(x), m(y)}); }
  Script& wheel(bool up) { return add({8, up ? 0x10 : 0x90}); }
  // Keys by index: 16, 17, 37, 38, 39, 40, 65, 0, 254, 255, -1, 100000.
  Script& key_down(int k) { return add({9, k}); }
  Script& key_up(int k) { return add({10, k}); }
  // Characters by index: 26, 'a', 0, U+044F.
  Script& character(int c) { return add({11, c}); }
  Script& show() { return add({12}); }
  Script& hide() { return add({13}); }
  Script& draw() { return add({14}); }
  Script& toggle(int i) { return add({15, i}); }
  Script& position_text(int text, int i) { return add({16, text, i}); }
  Script& dimensions_text(int text, int i) { return add({17, text, i}); }
  Script& drag_check(int x, int y, int dx, int dy) { return add({18, m(x), m(y), dx, dy}); }
  Script& replace() { return add({19}); }
  // The same key sequence as Type in the fixture: Ctrl is key index 1, the Ctrl+Z character index
  // 0, and redo wraps Shift, key index 0, around them.
  Script& undo() { return key_down(1).character(0).key_up(1); }
  Script& redo() { return key_down(0).key_down(1).character(0).key_up(1).key_up(0); }
  // Returns a copy, so a chain that starts from a temporary Script can end with this call.
  std::string bytes() const { return bytes_; }

 private:
  // Maps 60 to -20 and 200 to 50. A signed byte can carry application coordinates from -156 to
  // 354, in steps of two.
  static int m(int app) { return (app - 100) / 2; }
  // Keeps only the low byte of each value, so negative numbers are stored in two's complement: -20
  // becomes 0xEC.
  Script& add(std::initializer_list<int> values) {
    for (int v : values) bytes_.push_back(static_cast<char>(static_cast<uint8_t>(v)));
    return *this;
  }
  std::string bytes_;
};

// The named seeds start the fuzzer on sequences much like those tested above, along with odd
// texts, unusual keys and a replaced manager. Changing a record's layout in Script changes the
// bytes of the seeds that use it.
test_support::Seeds VisualHoldersSeeds() {
  test_support::Seeds seeds;
  seeds.emplace_back("overlap_wheel", Script()
                                          .make(0, 0, 0, 100, 100)
                                          .make(1, 40, 40, 100, 100)
                                          .show()
                                          .move(60, 60)
                                          .drag_check(60, 60, 3, 2)
                                          .wheel(true)
                                          .drag_check(60, 60, -2, 1)
                                          .wheel(false)
                                          .drag_check(60, 60, 1, 1)
                                          .draw()
                                          .hide()
                                          .bytes());
  // Undo and redo are each asked for twice with one record present, and once more after hiding, so
  // empty stacks are covered as well.
  seeds.emplace_back("drag_undo_redo", Script()
                                           .make(0, 20, 20, 50, 50)
                                           .show()
                                           .move(30, 30)
                                           .down(0, 30, 30)
                                           .drag(40, 26)
                                           .draw()
                                           .drag(60, 20)
                                           .up(0, 60, 20)
                                           .undo()
                                           .undo()
                                           .redo()
                                           .redo()
                                           .undo()
                                           .hide()
                                           .show()
                                           .redo()
                                           .bytes());
  seeds.emplace_back("destroy_while_dragged", Script()
                                                  .make(0, 0, 0, 40, 40)
                                                  .make(2, 100, 0, 40, 40)
                                                  .show()
                                                  .down(0, 10, 10)
                                                  .drag(20, 10)
                                                  .destroy(0)
                                                  .drag(30, 10)
                                                  .up(0, 30, 10)
                                                  .key_down(0)
                                                  .key_up(0)
                                                  .undo()
                                                  .drag_check(110, 10, 4, 4)
                                                  .bytes());
  // Both holders have a record when the second is destroyed, so the undo that follows has to cope
  // with the newest record's holder being gone.
  seeds.emplace_back("destroy_recorded", Script()
                                             .make(0, 0, 0, 40, 40)
                                             .make(1, 100, 0, 40, 40)
                                             .show()
                                             .down(0, 10, 10)
                                             .drag(16, 10)
                                             .up(0, 16, 10)
                                             .down(0, 110, 10)
                                             .drag(120, 20)
                                             .up(0, 120, 20)
                                             .destroy(1)
                                             .undo()
                                             .undo()
                                             .redo()
                                             .bytes());
  // Adds two listeners to one holder, drops them by adding the holder again, then destroys it and
  // makes another with the same arguments, whose key press must not depend on what the old one
  // left behind.
  seeds.emplace_back("readd_listeners", Script()
                                            .make(3, 0, 0, 60, 60)
                                            .listen(0)
                                            .listen(0)
                                            .key_down(1)
                                            .show()
                                            .key_down(1)
                                            .readd(0)
                                            .listen(0)
                                            .key_up(1)
                                            .key_down(0)
                                            .key_down(4)
                                            .key_up(4)
                                            .key_up(0)
                                            .destroy(0)
                                            .make(3, 0, 0, 60, 60)
                                            .key_down(0)
                                            .hide()
                                            .bytes());
  Script texts;
  texts.make(0, 0, 0, 80, 80).make(1, 20, 20, 0, -3).make(4, 40, 40, 30, 30).show().move(50, 50);
  // Text t goes to the position of one holder and text 7 - t to the dimensions of the next, so
  // over the eight rounds every text index is used for both, and the two indices in a round never
  // name the same holder.
  for (int t = 0; t < 8; ++t) {
    texts.position_text(t, t % 3)
        .dimensions_text(7 - t, (t + 1) % 3)
        .draw()
        .drag_check(50, 50, 2, -1);
    texts.wheel(t % 2 == 0);
  }
  // Switches the third holder off for one drag check and on again, so a hit test runs with a
  // holder that has to be passed over.
  texts.toggle(2).drag_check(50, 50, 1, 0).toggle(2).undo().redo();
  seeds.emplace_back("odd_texts", texts.bytes());
  seeds.emplace_back("replace_shown", Script()
                                          .make(5, 0, 0, 50, 50)
                                          .show()
                                          .down(0, 10, 10)
                                          .replace()
                                          .drag(20, 20)
                                          .up(0, 20, 20)
                                          .show()
                                          .readd(0)
                                          .draw()
                                          .destroy(0)
                                          .replace()
                                          .bytes());
  Script keys;
  keys.make(0, 0, 0, 50, 50).show();
  // The loops run through every index listed in Script: twelve keys, four characters and five
  // click codes. A list that grows needs its bound raised here.
  for (int k = 0; k < 12; ++k) keys.key_down(k).key_up(k);
  for (int c = 0; c < 4; ++c) keys.character(c);
  for (int code = 0; code < 5; ++code) keys.down(code, 10, 10).up(code, 10, 10);
  // The holder covers 0 to 49, so this last click hits nothing.
  keys.down(0, 200, 200).up(0, 200, 200).hide();
  seeds.emplace_back("keys_and_buttons", keys.bytes());
  return seeds;
}

// Ties the stored corpus files to the generator: after a change to Script or to a seed this fails
// until the files are written anew.
TEST(VisualHoldersFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_VISUAL_HOLDERS_CORPUS,
                                                     VisualHoldersSeeds(), 1024);
}

}  // namespace
