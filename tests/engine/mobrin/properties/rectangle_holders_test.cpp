// The rectangle holders over the two layout properties "position" and
// "dimensions": the defaults they store, the controls and spots they move,
// when the overlay may edit them, and their registration with the overlay
// from construction to destruction (seen in the overlay's frames).
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/widgets/Widget.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/mobrin/gui/VisualHolders.h"
#include "engine/mobrin/gui/control_test_support.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace {

using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::mobrin::BasicScreen;
using halvo::mobrin::BasicSpot;
using halvo::mobrin::Control;
using halvo::mobrin::PropertyControlHolder;
using halvo::mobrin::PropertySpotHolder;
using halvo::mobrin::RectanglePropertyHolder;
using Point = Point2<int>;
using Size = Dimensions2<int>;

// Each test builds a holder on a property path and then looks at both ends: the text kept in the
// manager and the geometry of the control or spot. A write through a holder goes into the
// property's text, and updaters hung on the property move the bound object, so a test may change
// the holder or the raw property and expect the same movement. The fixture supplies the managers
// and a screen system. Tests that push a screen run calculate() after each push or pop, and detach
// their controls from the menu before both go out of scope.
constexpr const char* kLangId = "lang_property_manager_id";
constexpr const char* kCommonId = "common_property_manager_id";

class RectangleHolders : public control_test::SkinFixture {
 protected:
  RectangleHolders() {
    system = std::make_unique<halvo::mobrin::ScreenSystem>(app->widgetManager, manager.get());
  }
  ~RectangleHolders() override {
    // The overlay is a local of the test that sets it, so the global pointer is cleared here as
    // well, in case a test stops before its own reset.
    halvo::mobrin::set_visual_holders_manager(nullptr);
    // Ends the screen system while the base fixture's app and manager, which it was built on,
    // still exist.
    system.reset();
  }

  // The stored text, or a marker when the set or the property is missing.
  static std::string Stored(bool common, const std::string& path, const std::string& name) {
    // Only looks things up, so asking about a missing set does not create it.
    halvo::properties::Properties* set =
        halvo::mobrin::property_manager(common)->find_properties(path);
    if (set == nullptr) return "<no set>";
    const halvo::properties::Property* property = set->find_own(name);
    return property == nullptr ? "<no property>" : property->value();
  }

  std::unique_ptr<halvo::mobrin::ScreenSystem> system;
};

// ---- Plain rectangles ---------------------------------------------------------------------

TEST_F(RectangleHolders, DefaultsAreStoredWithEmptySidesMadeFifty) {
  // The name doubles as the last step of the path. Each row therefore gets a set of its own and
  // cannot read what an earlier row stored. The dimensions are used only when there is a position.
  struct Case {
    const char* name;
    std::optional<Point> position;  // none: the constructor without defaults
    Size dimensions;
    const char* stored_position;
    const char* stored_dimensions;
  };
  // Each side is judged alone, and zero or less becomes 50: Size(-1, 7) is stored as "50; 7".
  // Positions are stored as given, negative ones included.
  const Case cases[] = {
      {"given", Point(10, 20), Size(0, -5), "10; 20", "50; 50"},
      {"none", std::nullopt, Size(0, 0), "0; 0", "50; 50"},
      {"width only empty", Point(-3, 4), Size(-1, 7), "-3; 4", "50; 7"},
      {"kept", Point(1, 2), Size(30, 40), "1; 2", "30; 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("root/") + c.name;
    std::unique_ptr<RectanglePropertyHolder> holder =
        c.position
            ? std::make_unique<RectanglePropertyHolder>(path, *c.position, c.dimensions, false)
            : std::make_unique<RectanglePropertyHolder>(path, false);
    EXPECT_EQ(Stored(false, path, "position"), c.stored_position);
    EXPECT_EQ(Stored(false, path, "dimensions"), c.stored_dimensions);
    // The flag false picks the language manager, and the common one must not gain a set from it.
    EXPECT_EQ(Stored(true, path, "position"), "<no set>");
  }
}

TEST_F(RectangleHolders, TheManagerIsChosenByFlagOrId) {
  RectanglePropertyHolder by_flag("root/a", true);
  RectanglePropertyHolder by_id("root/b", kCommonId);
  // A const char* converts to bool more readily than to std::string, and as a bool it would mean
  // true, the common manager. Only this id, which names the language manager, shows that the text
  // is really taken as an id; by_id would land in the common manager either way.
  RectanglePropertyHolder by_lang_id("root/c", Point(1, 1), Size(2, 2), kLangId);
  EXPECT_EQ(Stored(true, "root/a", "position"), "0; 0");
  EXPECT_EQ(Stored(true, "root/b", "dimensions"), "50; 50");
  EXPECT_EQ(Stored(false, "root/c", "dimensions"), "2; 2");
}

TEST_F(RectangleHolders, StoredValuesWinAndWritesGoThroughTheProperty) {
  // Stored before the holder exists, so "7; 8" beats the default Point(1, 1), while the missing
  // dimensions take their default and become "5; 5".
  SetLangProperty("root/r", "position", "7; 8");
  RectanglePropertyHolder holder("root/r", Point(1, 1), Size(5, 5), false);
  EXPECT_EQ(holder.position(), Point(7, 8));
  EXPECT_EQ(holder.dimensions(), Size(5, 5));
  EXPECT_EQ(holder.absolute_position(), Point(7, 8));
  EXPECT_TRUE(holder.is_visually_editable());

  // Updaters of the property learn of every write.
  Point seen;
  // The read is made only to attach the updater; its default Point() plays no part because the
  // property already exists.
  holder.get_point("position", Point(), halvo::properties::make_value_updater(&seen));
  holder.set_position(Point(-4, 9));
  EXPECT_EQ(Stored(false, "root/r", "position"), "-4; 9");
  EXPECT_EQ(seen, Point(-4, 9));
  holder.set_dimensions(Size(11, 12));
  EXPECT_EQ(Stored(false, "root/r", "dimensions"), "11; 12");
  EXPECT_EQ(holder.dimensions(), Size(11, 12));
}

TEST_F(RectangleHolders, UnreadableOrUnboundValuesReadAsZeroAndWriteNothing) {
  RectanglePropertyHolder holder("root/r", false);
  // The text is spoiled after the holder stored its defaults. "12" has one number where two are
  // needed and "wide; high" has none, and both read as zero, not as the defaults 0; 0 and 50; 50
  // of the constructor: the size shows the difference.
  SetLangProperty("root/r", "position", "12");
  SetLangProperty("root/r", "dimensions", "wide; high");
  EXPECT_EQ(holder.position(), Point(0, 0));
  EXPECT_EQ(holder.dimensions(), Size(0, 0));

  // A manager id nobody registered gives an unbound holder.
  RectanglePropertyHolder unbound("root/u", "no_such_manager");
  // Without a manager there is no set to write to, so the position still reads as 0, 0 after
  // set_position(3, 3).
  EXPECT_EQ(unbound.properties(), nullptr);
  unbound.set_position(Point(3, 3));
  unbound.set_dimensions(Size(3, 3));
  EXPECT_EQ(unbound.position(), Point(0, 0));

  // The set removed under the holder.
  halvo::mobrin::lang_property_manager()->remove_properties("root/r");
  // The holder notices that its set has gone, and a later write must not bring the set back.
  EXPECT_EQ(holder.properties(), nullptr);
  holder.set_position(Point(5, 5));
  EXPECT_EQ(holder.position(), Point(0, 0));
  EXPECT_EQ(Stored(false, "root/r", "position"), "<no set>");
}

// ---- Controls ---------------------------------------------------------------------------------

TEST_F(RectangleHolders, AControlMovesToTheStoredPositionAndItsSizeIsStored) {
  // Only the position is stored beforehand. It overrides the control's 100, 40, while the
  // control's own 80 by 30 serves as the default for the missing dimensions and is written out.
  SetLangProperty("root/panel", "position", "5; 6");
  Control control;
  control.set_position(Point(100, 40));
  control.set_dimensions(Size(80, 30));
  PropertyControlHolder holder(&control, "root/panel", false);
  EXPECT_EQ(control.position(), Point(5, 6));
  EXPECT_EQ(control.dimensions(), Size(80, 30));
  EXPECT_EQ(Stored(false, "root/panel", "dimensions"), "80; 30");

  // Every later change of the properties moves it; malformed texts do not.
  holder.set_position(Point(9, 10));
  EXPECT_EQ(control.position(), Point(9, 10));
  // Written straight to the property, past the holder, to show that the control follows the
  // property itself.
  SetLangProperty("root/panel", "dimensions", "20; 25");
  EXPECT_EQ(control.dimensions(), Size(20, 25));
  // A text with three numbers is refused whole: the control stays at 9, 10 and does not take the
  // first two, 1 and 2.
  SetLangProperty("root/panel", "position", "1; 2; 3");
  EXPECT_EQ(control.position(), Point(9, 10));
  EXPECT_EQ(holder.absolute_position(), control.absolute_position());
}

TEST_F(RectangleHolders, AnEmptyControlGetsFiftyByFifty) {
  Control control;
  // The rule that empty sides become 50 also covers a size taken from the control, and the result
  // goes back to the control.
  PropertyControlHolder holder(&control, "root/empty", kLangId);
  EXPECT_EQ(Stored(false, "root/empty", "dimensions"), "50; 50");
  EXPECT_EQ(control.dimensions(), Size(50, 50));
}

TEST_F(RectangleHolders, ControlHolderFormsWithOwnerOrDefaults) {
  Control owner;
  Control a;
  a.set_position(Point(3, 4));
  a.set_dimensions(Size(6, 7));
  // The owner form also takes its defaults from the control.
  PropertyControlHolder with_owner(&a, &owner, "root/a", kCommonId);
  EXPECT_EQ(Stored(true, "root/a", "position"), "3; 4");
  EXPECT_EQ(Stored(true, "root/a", "dimensions"), "6; 7");

  Control b;
  // Defaults given here replace the control's own rectangle. The zero width becomes 50 and the
  // height 13 is kept.
  PropertyControlHolder with_defaults(&b, "root/b", Point(11, 12), Size(0, 13), true);
  EXPECT_EQ(b.position(), Point(11, 12));
  EXPECT_EQ(b.dimensions(), Size(50, 13));

  // Without a control the properties are still made, and nothing moves.
  PropertyControlHolder no_control(nullptr, "root/c", false);
  EXPECT_EQ(Stored(false, "root/c", "dimensions"), "50; 50");
  // Changes the property alone, as there is no control to move. With no control the holder is also
  // never open to editing, unlike a plain rectangle.
  no_control.set_position(Point(1, 1));
  EXPECT_FALSE(no_control.is_visually_editable());
}

TEST_F(RectangleHolders, AControlIsEditableOnlyWhenVisibleOnTheTopScreen) {
  MakeSkins("<root><menu dimensions=\"1024; 768\"/></root>", "<root/>");
  BasicScreen menu(system.get(), "root/menu");
  Control control(menu.control(), "");
  PropertyControlHolder holder(&control, "root/menu/button", false);
  RectanglePropertyHolder plain("root/plain", false);
  EXPECT_FALSE(holder.is_visually_editable());  // not pushed yet
  system->push_screen(&menu);
  system->calculate();

  // The plain rectangle has no control, so neither visibility nor the screen order affects it; it
  // serves as the contrast throughout this test.
  EXPECT_TRUE(holder.is_visually_editable());
  EXPECT_TRUE(plain.is_visually_editable());
  control.hide();
  EXPECT_FALSE(holder.is_visually_editable());
  control.set_visible(true);

  // The menu stays pushed beneath the cover and the control is still visible, so being covered is
  // the one thing that ends editing. Popping the cover restores it.
  BasicScreen cover(system.get(), "");
  system->push_screen(&cover);
  system->calculate();
  EXPECT_FALSE(holder.is_visually_editable());
  EXPECT_TRUE(plain.is_visually_editable());
  system->pop_screen();
  system->calculate();
  EXPECT_TRUE(holder.is_visually_editable());

  // The system belongs to the fixture and outlives these locals, so the control leaves the menu
  // and the menu leaves the system before they are destroyed.
  control.detach_from_parent();
  system->pop_screen();
  system->calculate();
}

// ---- Spots
// ----------------------------------------------------------------------------------------

TEST_F(RectangleHolders, ASpotWithoutStoredValuesGoesToTheOriginAtFiftyByFifty) {
  Control owner;
  owner.set_position(Point(100, 200));
  BasicSpot spot;
  // Unlike a control, a spot does not lend its own rectangle as the default: 3, 4 and 10 by 10 are
  // replaced by the origin and 50 by 50.
  spot.set_rect(Kovra::Rect(3, 4, 10, 10));
  PropertySpotHolder holder(&spot, &owner, "root/spot", false, false);
  EXPECT_EQ(spot.position(), Point(0, 0));
  EXPECT_EQ(spot.dimensions(), Size(50, 50));

  // The spot itself keeps 7, 8. With the owner at 100, 200 the screen position becomes 100 + 7 and
  // 200 + 8.
  holder.set_position(Point(7, 8));
  EXPECT_EQ(spot.position(), Point(7, 8));
  // The owner's place on the screen plus the spot's own position.
  EXPECT_EQ(holder.absolute_position(), Point(107, 208));
  holder.set_dimensions(Size(20, 30));
  EXPECT_EQ(spot.dimensions(), Size(20, 30));
}

TEST_F(RectangleHolders, APositionOnlySpotStoresButIgnoresItsSize) {
  Control owner;
  BasicSpot spot;
  spot.set_dimensions(Size(10, 10));
  SetProperty(true, "root/spot", "position", "4; 5");
  // The true before the id means position only. The size is still stored and can be written, but
  // the spot keeps its 10 by 10 throughout.
  PropertySpotHolder holder(&spot, &owner, "root/spot", true, kCommonId);
  EXPECT_EQ(spot.position(), Point(4, 5));
  EXPECT_EQ(Stored(true, "root/spot", "dimensions"), "50; 50");
  EXPECT_EQ(spot.dimensions(), Size(10, 10));
  holder.set_dimensions(Size(70, 80));
  EXPECT_EQ(Stored(true, "root/spot", "dimensions"), "70; 80");
  EXPECT_EQ(spot.dimensions(), Size(10, 10));
}

TEST_F(RectangleHolders, SpotHolderFormsTakeTheIdEitherSideOfTheFlagAndDefaults) {
  Control owner;
  BasicSpot a, b, c;
  // With an id present, the bool is the position-only flag on whichever side it stands, not the
  // choice of manager.
  PropertySpotHolder id_then_flag(&a, &owner, "root/a", kLangId, true);
  PropertySpotHolder flag_then_id(&b, &owner, "root/b", false, std::string(kCommonId));
  PropertySpotHolder with_defaults(&c, &owner, "root/c", Point(2, 3), Size(-1, 9), false, kLangId);
  EXPECT_EQ(Stored(false, "root/a", "dimensions"), "50; 50");
  EXPECT_EQ(a.dimensions(), Size(0, 0));  // position only
  EXPECT_EQ(Stored(true, "root/b", "dimensions"), "50; 50");
  EXPECT_EQ(b.dimensions(), Size(50, 50));
  EXPECT_EQ(c.position(), Point(2, 3));
  EXPECT_EQ(c.dimensions(), Size(50, 9));
}

TEST_F(RectangleHolders, ASpotIsEditableWhenItsOwnerIsOnTheTopScreen) {
  MakeSkins("<root><menu dimensions=\"1024; 768\"/></root>", "<root/>");
  BasicScreen menu(system.get(), "root/menu");
  Control owner(menu.control(), "");
  BasicSpot spot;
  PropertySpotHolder holder(&spot, &owner, "root/menu/spot", false, false);
  // With no owner there is no screen to find, so this holder stays closed to editing even while
  // the menu is on top.
  PropertySpotHolder orphan(&spot, nullptr, "root/menu/orphan", true, false);
  EXPECT_FALSE(holder.is_visually_editable());
  system->push_screen(&menu);
  system->calculate();
  EXPECT_TRUE(holder.is_visually_editable());
  // Hiding the owner does not matter for a spot.
  owner.hide();
  EXPECT_TRUE(holder.is_visually_editable());
  EXPECT_FALSE(orphan.is_visually_editable());
  owner.detach_from_parent();
  system->pop_screen();
  system->calculate();
}

// ---- The control's own holder ---------------------------------------------------------------

class Shrinking : public Control {
 public:
  // Alters the size in place, so the control can end up with another size than it was asked to
  // take: 100 by 20 becomes 40 by 20.
  void adjust_dimensions(Dimensions& size) override { size.width = std::min(size.width, 40); }
};

TEST_F(RectangleHolders, TheControlsOwnHolderAnswersTheSizeTheControlTook) {
  Shrinking control;
  halvo::mobrin::ControlPropertyHolder holder(&control, "root/own", kLangId);
  // One read does two things: it stores the default as "100; 20" and runs the updater at once,
  // which sizes the control. The holder then answers the control's 40 by 20 while the text keeps
  // 100.
  holder.get_dimensions("dimensions", Size(100, 20),
                        halvo::properties::make_property_value_updater<const Size&>(
                            [&](const Size& size) { control.set_dimensions(size); }));
  EXPECT_EQ(holder.dimensions(), Size(40, 20));
  EXPECT_EQ(Stored(false, "root/own", "dimensions"), "100; 20");
  // It makes no properties of its own: a position nobody read is not
  // written.
  holder.set_position(Point(6, 7));
  EXPECT_EQ(Stored(false, "root/own", "position"), "<no property>");
  // Reading creates the property, and from then on the same set_position takes effect.
  holder.get_point("position", Point(1, 2));
  holder.set_position(Point(6, 7));
  EXPECT_EQ(holder.position(), Point(6, 7));
}

// ---- Registration with the overlay ---------------------------------------------------------

// A control kind the overlay may edit.
class Editable : public Control {
 public:
  bool is_visually_editable() const override { return true; }
};

// The overlay's frame around the hovered holder, found by its pixels.
Kovra::Rect HoverFrame(halvo::mobrin::MobrinVisualHoldersManager& overlay, int x, int y) {
  // The move comes before the drawing because it decides which holder is hovered. The canvas is
  // new on each call, so what changed comes from this drawing alone; an empty rectangle means
  // nothing was drawn.
  overlay.widget()->MouseMove(x, y);
  control_test::Canvas canvas(200, 200);
  overlay.widget()->Draw(&canvas.g());
  return canvas.changed();
}

TEST_F(RectangleHolders, HoldersAreInTheOverlayFromConstructionToDestruction) {
  MakeSkins("<root><menu dimensions=\"1024; 768\"/></root>", "<root/>");
  BasicScreen menu(system.get(), "root/menu");
  Control owner(menu.control(), "");
  Control control(menu.control(), "");
  Editable editable;
  menu.control().add_child(editable);
  system->push_screen(&menu);
  system->calculate();

  // It covers 10, 10 to 30, 30, so the point 15, 15 would hover it if it were registered.
  auto too_early =
      std::make_unique<RectanglePropertyHolder>("root/early", Point(10, 10), Size(20, 20), false);
  halvo::mobrin::MobrinVisualHoldersManager overlay;
  // Holders register while being constructed, so only those made from here on can appear in this
  // overlay.
  halvo::mobrin::set_visual_holders_manager(&overlay);
  // Made before the overlay existed: never shown in it.
  EXPECT_EQ(HoverFrame(overlay, 15, 15), Kovra::Rect());

  struct Case {
    const char* name;
    // A factory, so that each holder is built inside the loop and is the only registered one in
    // its round.
    std::function<std::unique_ptr<halvo::mobrin::RectanglePropertyHolderBase>()> make;
  };
  BasicSpot spot;
  const Case cases[] = {
      {"rectangle",
       [] {
         return std::make_unique<RectanglePropertyHolder>("root/r", Point(30, 40), Size(20, 10),
                                                          false);
       }},
      {"control",
       [&] {
         return std::make_unique<PropertyControlHolder>(&control, "root/c", Point(30, 40),
                                                        Size(20, 10), false);
       }},
      {"spot",
       [&] {
         return std::make_unique<PropertySpotHolder>(&spot, &owner, "root/s", Point(30, 40),
                                                     Size(20, 10), false, kLangId);
       }},
      {"control's own",
       [&] {
         // This holder takes no default rectangle and makes no properties, so the control is
         // placed by hand. Its class must report itself editable for the overlay to offer it.
         editable.set_position(Point(30, 40));
         editable.set_dimensions(Size(20, 10));
         return std::make_unique<halvo::mobrin::ControlPropertyHolder>(&editable, "root/own");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<halvo::mobrin::RectanglePropertyHolderBase> holder = c.make();
    // The point lies 5 pixels in from the corner 30, 40, and the frame must match the holder's
    // rectangle exactly.
    EXPECT_EQ(HoverFrame(overlay, 35, 45), Kovra::Rect(30, 40, 20, 10));
    holder.reset();
    // Gone from the overlay: nothing hovered, nothing drawn.
    EXPECT_EQ(HoverFrame(overlay, 35, 45), Kovra::Rect());
  }
  // Destroyed while the overlay is still set, which also covers the end of a holder the overlay
  // never had.
  too_early.reset();
  // Cleared before the local overlay ends, since the global pointer outlives it.
  halvo::mobrin::set_visual_holders_manager(nullptr);
  owner.detach_from_parent();
  control.detach_from_parent();
  editable.detach_from_parent();
  system->pop_screen();
  system->calculate();
}

}  // namespace
