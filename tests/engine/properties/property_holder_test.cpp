// The property holder: the text forms of values as stored and read, values
// applied through both kinds of updater, unbound holders, holders over a
// base on behalf of an owner holder, base links and the updaters a holder
// leaves behind when it goes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "halvo/math/Point2.h"
#include "property_test_support.h"

namespace {

using halvo::math::Point2;
using halvo::properties::make_property_value_updater;
using halvo::properties::make_value_updater;
using halvo::properties::Properties;
using halvo::properties::Property;
using halvo::properties::PropertyHolder;
using halvo::properties::PropertyManager;
using property_test::add;
using property_test::Listener;
using property_test::recorder;
using testing::ElementsAre;
using testing::IsEmpty;

class Holder : public testing::Test {
 protected:
  Holder() : set(manager.add_properties("screen/button")), holder(&manager, "screen/button") {}

  // The value of a property that the set itself holds.
  std::string stored(const std::string& name) const {
    const Property* property = set->find_own(name);
    return property ? property->value() : "<absent>";
  }

  PropertyManager manager;
  Properties* set;
  PropertyHolder holder;
};

// ---- defaults written as text -------------------------------------------------------

TEST_F(Holder, AMissingValueIsAddedAsItsDefaultText) {
  manager.set_modified(false);
  EXPECT_EQ(holder.get_float("speed", 1.5f), 1.5f);
  EXPECT_EQ(stored("speed"), "1.5");
  EXPECT_TRUE(manager.is_modified());

  struct Case {
    const char* name;
    std::function<void()> read;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"f_small", [&] { EXPECT_EQ(holder.get_float("f_small", 0.1f), 0.1f); }, "0.1"},
      {"f_tiny", [&] { holder.get_float("f_tiny", 1e-7f); }, "1e-07"},
      {"f_large", [&] { holder.get_float("f_large", 123456789.0f); }, "1.23457e+08"},
      {"f_whole", [&] { holder.get_float("f_whole", 100.0f); }, "100"},
      {"f_negative", [&] { holder.get_float("f_negative", -0.25f); }, "-0.25"},
      {"i_positive", [&] { EXPECT_EQ(holder.get_int("i_positive", 42), 42); }, "42"},
      {"i_negative", [&] { holder.get_int("i_negative", -2147483647 - 1); }, "-2147483648"},
      {"b_true", [&] { EXPECT_TRUE(holder.get_bool("b_true", true)); }, "true"},
      {"b_false", [&] { EXPECT_FALSE(holder.get_bool("b_false", false)); }, "false"},
      {"s", [&] { EXPECT_EQ(holder.get_string("s", "text"), "text"); }, "text"},
  };
  for (const Case& c : cases) {
    c.read();
    EXPECT_EQ(stored(c.name), c.text) << c.name;
  }
  // Property order is the order of first reads.
  EXPECT_EQ(set->property_list().front()->name(), "speed");
  EXPECT_EQ(set->property_list().size(), cases.size() + 1);
}

// ---- stored texts read back -----------------------------------------------------------

TEST_F(Holder, StoredTextsReadAsTheCLibraryReadsThem) {
  struct Case {
    const char* text;
    bool as_bool;
    int as_int;
    float as_float;
  };
  const Case cases[] = {
      {"true", true, 0, 0.0f},     {"TRUE", false, 0, 0.0f},
      {"True", false, 0, 0.0f},    {"1", false, 1, 1.0f},
      {"12abc", false, 12, 12.0f}, {"abc", false, 0, 0.0f},
      {"  -7x", false, -7, -7.0f}, {"2.5e1", false, 2, 25.0f},
      {"", false, 0, 0.0f},        {"99999999999", false, 2147483647, 1e11f},
  };
  for (const Case& c : cases) {
    for (const char* name : {"b", "i", "f"}) {
      if (!set->find_own(name)) add(set, name, c.text);
      set->find_own(name)->set_value(c.text);
    }
    EXPECT_EQ(holder.get_bool("b", !c.as_bool), c.as_bool) << c.text;
    EXPECT_EQ(holder.get_int("i", 555), c.as_int) << c.text;
    EXPECT_EQ(holder.get_float("f", 555.0f), c.as_float) << c.text;
  }
}

// ---- list texts through the updaters ------------------------------------------------------

TEST_F(Holder, ListTextsReachTheUpdatersAsTheirTypesAllow) {
  Point2<int> stored_point{-1, -1};
  std::vector<Point2<int>> passed_points;
  Kovra::Color stored_color(9, 9, 9, 9);
  std::vector<Kovra::Color> passed_colors;
  holder.get_string("pos", "1; 2", make_value_updater(&stored_point));
  holder.get_string("pos", "1; 2",
                    make_property_value_updater<const Point2<int>&>(
                        [&](const Point2<int>& p) { passed_points.push_back(p); }));
  holder.get_string("color", "1; 2; 3", make_value_updater(&stored_color));
  holder.get_string("color", "1; 2; 3",
                    make_property_value_updater<const Kovra::Color&>(
                        [&](const Kovra::Color& c) { passed_colors.push_back(c); }));
  EXPECT_EQ(stored_point, (Point2<int>{1, 2}));
  EXPECT_EQ(stored_color, Kovra::Color(1, 2, 3, 255));

  // "10 20": the digit 2 is taken as the separator, leaving 10 and 0.
  set->find_own("pos")->set_value("10 20");
  EXPECT_EQ(stored_point, (Point2<int>{10, 0}));
  EXPECT_EQ(passed_points.back(), (Point2<int>{10, 0}));

  // Three items make no point for either updater.
  set->find_own("pos")->set_value("5; 6; 7");
  EXPECT_EQ(stored_point, (Point2<int>{10, 0}));
  EXPECT_EQ(passed_points.size(), 2u);

  // Five items make a colour only for the setter.
  set->find_own("color")->set_value("10; 20; 30; 40; 50");
  EXPECT_EQ(stored_color, Kovra::Color(1, 2, 3, 255));
  ASSERT_EQ(passed_colors.size(), 2u);
  EXPECT_EQ(passed_colors.back(), Kovra::Color(10, 20, 30, 40));

  // Four items reach both.
  set->find_own("color")->set_value("4; 5; 6; 7");
  EXPECT_EQ(stored_color, Kovra::Color(4, 5, 6, 7));
  EXPECT_EQ(passed_colors.back(), Kovra::Color(4, 5, 6, 7));
}

TEST(IntList, ReadsAsTheTextFormsDescribe) {
  struct Case {
    const char* text;
    std::vector<int> items;
  };
  const Case cases[] = {
      {"1;2;3", {1, 2, 3}},   {"1 ; 2 ; 3", {1, 2, 3}}, {"10 20", {10, 0}}, {"5;", {5}}, {"", {}},
      {"120; 45", {120, 45}}, {"-3; +4", {-3, 4}},      {"x; 1", {}},
  };
  for (const Case& c : cases) {
    std::vector<int> items{99};
    halvo::properties::read_int_list(c.text, items);
    EXPECT_EQ(items, c.items) << c.text;
  }
}

// ---- reads and the set --------------------------------------------------------------------

TEST_F(Holder, AValueOnlyABaseHoldsIsReadWithoutAddingIt) {
  Properties* style = manager.add_properties("styles/big");
  add(style, "font", "FONT_BIG");
  set->add_base("styles/big");
  manager.set_modified(false);
  auto updater = recorder();
  EXPECT_EQ(holder.get_string("font", "FONT_MAIN", updater), "FONT_BIG");
  EXPECT_EQ(set->find_own("font"), nullptr);
  EXPECT_FALSE(manager.is_modified());
  EXPECT_THAT(updater->texts, ElementsAre("FONT_BIG"));
  // The updater is kept by the holder's set.
  EXPECT_EQ(set->updaters().at("font").count(&holder), 1u);
}

TEST_F(Holder, AnEmptyUpdaterIsNeitherCalledNorKept) {
  holder.get_string("x", "1", nullptr);
  EXPECT_THAT(set->updaters(), IsEmpty());
}

TEST_F(Holder, AHolderAfterItsSetWasRemovedAnswersDefaults) {
  holder.get_int("count", 3);
  EXPECT_EQ(holder.path(), "screen/button");
  manager.remove_properties("screen/button");
  EXPECT_EQ(holder.properties(), nullptr);
  EXPECT_EQ(holder.path(), "");
  EXPECT_EQ(holder.get_int("count", 7), 7);
  EXPECT_EQ(holder.attach_base("style", "x"), nullptr);
  auto updater = recorder();
  EXPECT_EQ(holder.get_string("s", "d", updater), "d");
  EXPECT_THAT(updater->texts, IsEmpty());
  // It never rebinds, even to a new set of the same path.
  manager.add_properties("screen/button");
  EXPECT_EQ(holder.get_int("count", 8), 8);
}

TEST(UnboundHolder, WithoutAManagerEveryReadGivesItsDefault) {
  PropertyHolder holder(nullptr, "screen/button");
  auto updater = recorder();
  EXPECT_EQ(holder.properties(), nullptr);
  EXPECT_EQ(holder.manager(), nullptr);
  EXPECT_EQ(holder.path(), "");
  EXPECT_EQ(holder.get_string("s", "text", updater), "text");
  EXPECT_TRUE(holder.get_bool("b", true));
  EXPECT_EQ(holder.get_int("i", -4), -4);
  EXPECT_EQ(holder.get_float("f", 2.5f), 2.5f);
  EXPECT_EQ(holder.attach_or_create_base("style", "styles/x"), nullptr);
  EXPECT_THAT(updater->texts, IsEmpty());

  PropertyHolder owned(nullptr, &holder, nullptr);
  EXPECT_EQ(owned.get_int("i", 3), 3);
}

TEST(UnboundHolder, ASetOfAnotherManagerIsNotBound) {
  PropertyManager first, second;
  Properties* set = first.add_properties("set");
  PropertyHolder holder(&second, nullptr, set);
  EXPECT_EQ(holder.properties(), nullptr);
  EXPECT_EQ(second.holders().count(&holder), 1u);
  EXPECT_EQ(holder.get_string("x", "d"), "d");
  EXPECT_EQ(set->find_own("x"), nullptr);
}

// ---- holders going away -------------------------------------------------------------------

TEST_F(Holder, DestroyingAHolderRemovesExactlyItsOwnUpdaters) {
  auto other = std::make_unique<PropertyHolder>(&manager, "screen/button");
  auto mine_x = recorder(), mine_y = recorder(), other_x = recorder();
  {
    PropertyHolder mine(&manager, "screen/button");
    mine.get_string("x", "1", mine_x);
    mine.get_string("x", "1", mine_x);  // registered twice, removed together
    mine.get_string("y", "1", mine_y);
    other->get_string("x", "1", other_x);
    EXPECT_EQ(set->updaters().at("x").size(), 2u);
  }
  EXPECT_EQ(set->updaters().count("y"), 0u);
  ASSERT_EQ(set->updaters().count("x"), 1u);
  EXPECT_EQ(set->updaters().at("x").count(other.get()), 1u);

  set->find_own("x")->set_value("2");
  set->find_own("y")->set_value("2");
  EXPECT_THAT(mine_x->texts, ElementsAre("1", "1"));
  EXPECT_THAT(mine_y->texts, ElementsAre("1"));
  EXPECT_THAT(other_x->texts, ElementsAre("1", "2"));

  other.reset();
  EXPECT_THAT(set->updaters(), IsEmpty());
}

// ---- base links and owner holders --------------------------------------------------------

TEST_F(Holder, AttachBaseMarksTheLinkAndAttachesTheNamedSet) {
  EXPECT_EQ(holder.attach_base("style", "styles/red"), nullptr);
  EXPECT_EQ(stored("style"), "styles/red");
  EXPECT_TRUE(set->find_own("style")->is_base_link());
  EXPECT_THAT(set->bases(), IsEmpty());

  Properties* red = holder.attach_or_create_base("style", "ignored");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->name(), "styles/red");
  EXPECT_EQ(manager.find_properties("styles/red"), red);
  EXPECT_THAT(set->bases(), ElementsAre(red));
  // Attaching again finds the base attached already.
  EXPECT_EQ(holder.attach_base("style", "ignored"), red);
  EXPECT_EQ(red->derived().size(), 1u);
}

TEST_F(Holder, ALinkFoundOnlyInABaseAttachesNothing) {
  Properties* style = manager.add_properties("style");
  manager.add_properties("other");
  add(style, "link", "other");
  set->add_base("style");
  EXPECT_EQ(holder.attach_base("link", "x"), nullptr);
  EXPECT_EQ(holder.attach_or_create_base("link", "x"), nullptr);
  EXPECT_FALSE(style->find_own("link")->is_base_link());
  EXPECT_THAT(set->bases(), ElementsAre(style));
}

TEST_F(Holder, AnOwnerHoldersValuesComeFromItsStyleAndItHearsTheirChanges) {
  // The button's holder links its set to a style; a holder over the style
  // reads on the button's behalf.
  Properties* style = holder.attach_or_create_base("style", "styles/red");
  ASSERT_NE(style, nullptr);
  auto style_holder = std::make_unique<PropertyHolder>(&manager, &holder, style);
  EXPECT_EQ(style_holder->owner_holder(), &holder);
  EXPECT_EQ(style_holder->path(), "styles/red");

  auto color = recorder();
  EXPECT_EQ(style_holder->get_string("color", "255; 0; 0", color), "255; 0; 0");
  // Added to the style, which the button finds through its base.
  EXPECT_EQ(style->find_own("color")->value(), "255; 0; 0");
  EXPECT_EQ(set->find_own("color"), nullptr);
  // Registered in the button's set under the button's holder.
  EXPECT_EQ(style->updaters().count("color"), 0u);
  EXPECT_EQ(set->updaters().at("color").count(&holder), 1u);

  style->find_own("color")->set_value("0; 255; 0");
  EXPECT_THAT(color->texts, ElementsAre("255; 0; 0", "0; 255; 0"));

  // The style holder going leaves the updaters, which belong to the owner.
  style_holder.reset();
  style->find_own("color")->set_value("0; 0; 255");
  EXPECT_THAT(color->texts, ElementsAre("255; 0; 0", "0; 255; 0", "0; 0; 255"));

  // A switch of the button's link re-sends the values of the new style.
  Properties* blue = manager.add_properties("styles/blue");
  add(blue, "color", "1; 2; 3");
  set->find_own("style")->set_value("styles/blue");
  EXPECT_EQ(color->texts.back(), "1; 2; 3");
}

TEST_F(Holder, AnOwnerHolderWhoseSetLacksTheNameGetsItToo) {
  // The style set is not a base of the owner's set here, so the owner's set
  // gets the name as well.
  Properties* loose = manager.add_properties("loose");
  PropertyHolder on_loose(&manager, &holder, loose);
  EXPECT_EQ(on_loose.get_string("x", "d"), "d");
  EXPECT_EQ(loose->find_own("x")->value(), "d");
  EXPECT_EQ(stored("x"), "d");

  // An owner holder that lost its set: reads go on, nothing is registered.
  manager.remove_properties("screen/button");
  auto updater = recorder();
  EXPECT_EQ(on_loose.get_string("y", "e", updater), "e");
  EXPECT_THAT(updater->texts, ElementsAre("e"));
  EXPECT_THAT(loose->updaters(), IsEmpty());
}

TEST_F(Holder, ReadsThroughTheVirtualGetString) {
  // A derived holder that answers every read itself.
  class Fixed : public PropertyHolder {
   public:
    using PropertyHolder::PropertyHolder;
    std::string get_string(const std::string& name, const std::string&,
                           const UpdaterPtr&) override {
      names.push_back(name);
      return "true";
    }
    std::vector<std::string> names;
  };
  Fixed fixed(&manager, "fixed");
  EXPECT_TRUE(fixed.get_bool("b", false));
  EXPECT_EQ(fixed.get_int("i", 5), 0);
  EXPECT_EQ(fixed.get_float("f", 5.0f), 0.0f);
  EXPECT_EQ(fixed.attach_base("link", "x"), nullptr);
  EXPECT_THAT(fixed.names, ElementsAre("b", "i", "f", "link"));
}

}  // namespace
