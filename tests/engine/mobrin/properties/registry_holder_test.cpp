// The registry of layout managers, moving values between the common and the
// language manager, and the engine holder's getters.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/Color.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "support/TempDir.h"

using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::math::Vector2;
using halvo::mobrin::MobrinPropertyHolder;
using halvo::mobrin::MobrinPropertyManager;
using halvo::mobrin::PropertyManagerRegistry;
using halvo::properties::Properties;
using halvo::properties::Property;
using test_support::TempDir;

namespace {

// Exercises managers found by id, the loading and saving of their files, and typed reads through
// engine holders. One registry is published for each test, and free functions such as
// common_property_manager() answer from it. Tests put values into a manager as text and read them
// back as text, which shows both a move between managers and the stored form of a default. A
// modified manager saves on request or when it is destroyed, so the order in which a test lets go
// of its pointers matters.
constexpr const char* kCommon = "common_property_manager_id";
constexpr const char* kLang = "lang_property_manager_id";

// Writes to the manager directly, without a holder, so that setting up a value never triggers a
// move between the common and language managers.
void put(MobrinPropertyManager& manager, const std::string& path, const std::string& name,
         const std::string& value) {
  Properties* set = manager.find_properties(path);
  if (set == nullptr) set = manager.add_properties(path);
  set->add_property(std::make_shared<Property>(name, value));
}

// The two markers keep a missing set apart from a set that lacks the property, which matters where
// a move should remove the whole set.
std::string value_of(MobrinPropertyManager& manager, const std::string& path,
                     const std::string& name) {
  Properties* set = manager.find_properties(path);
  if (set == nullptr) return "<no set>";
  Property* property = set->find_own(name);
  return property == nullptr ? "<no property>" : property->value();
}

// A registry published for the test, with the two application managers over
// files in a folder of the test's own.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_ = std::make_unique<PropertyManagerRegistry>();
    halvo::mobrin::set_property_manager_registry(registry_.get());
    // Neither file exists yet, so both managers start out empty.
    registry_->add_manager(kCommon, dir_.file("xml/properties.xml"));
    registry_->add_manager(kLang, dir_.file("xml_en/properties_en.xml"));
  }
  void TearDown() override {
    // Unpublished first, so that the global pointer never refers to a destroyed registry. Modified
    // managers may still save during the reset, and the folder is there for them.
    halvo::mobrin::set_property_manager_registry(nullptr);
    registry_.reset();
  }

  // Dereferences without a check, so it may be used only while the registry is published and still
  // has this manager. Tests that remove a manager compare the pointer itself.
  MobrinPropertyManager& common() { return *halvo::mobrin::common_property_manager(); }
  MobrinPropertyManager& lang() { return *halvo::mobrin::lang_property_manager(); }

  // Declared before the registry and so destroyed after it: managers that save on their way out
  // still have their folder.
  TempDir dir_;
  std::unique_ptr<PropertyManagerRegistry> registry_;
};

TEST_F(Registry, FindsManagersByIdAndFreeFunctionsFollowIt) {
  EXPECT_EQ(halvo::mobrin::property_manager_registry(), registry_.get());
  EXPECT_EQ(halvo::mobrin::property_manager(true), &common());
  EXPECT_EQ(halvo::mobrin::property_manager(false), &lang());
  EXPECT_NE(&common(), &lang());
  EXPECT_EQ(halvo::mobrin::find_property_manager(kCommon), &common());
  EXPECT_EQ(common().file_name(), dir_.file("xml/properties.xml"));
  EXPECT_EQ(registry_->find_manager("scene_1"), nullptr);
  EXPECT_EQ(halvo::mobrin::find_property_manager("scene_1"), nullptr);

  registry_->remove_manager(kLang);
  EXPECT_EQ(halvo::mobrin::lang_property_manager(), nullptr);
  // Removing an id that was never added is allowed and has no effect.
  registry_->remove_manager("never added");

  // The registry and its common manager still exist here; the free functions answer null merely
  // because nothing is published.
  halvo::mobrin::set_property_manager_registry(nullptr);
  EXPECT_EQ(halvo::mobrin::common_property_manager(), nullptr);
  EXPECT_EQ(halvo::mobrin::find_property_manager(kCommon), nullptr);
}

TEST_F(Registry, AddedManagerIsLoadedAndReplacingOneSavesTheOld) {
  dir_.write("level.xml", "<level>\r\n  <door x=\"5\"/>\r\n</level>");
  auto first = registry_->add_manager("scene_1", dir_.file("level.xml"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(registry_->find_manager("scene_1"), first);
  EXPECT_EQ(value_of(*first, "level/door", "x"), "5");
  // Loading a file does not count as a modification, so only the put below gives the manager
  // something to save.
  EXPECT_FALSE(first->is_modified());

  put(*first, "level/door", "y", "6");
  std::weak_ptr<MobrinPropertyManager> watch = first;
  // Leaves the registry as the last owner. With this pointer still held, replacing the manager
  // would not destroy it, and nothing would be saved.
  first.reset();
  auto second = registry_->add_manager("scene_1", dir_.file("level.xml"));
  EXPECT_TRUE(watch.expired());
  // The replaced manager saved on its way out, before the new one...
  EXPECT_NE(dir_.read("level.xml").find("y=\"6\""), std::string::npos);
  // ...which read the file before that.
  EXPECT_EQ(value_of(*second, "level/door", "y"), "<no property>");
}

TEST_F(Registry, RemovedManagerSavesWhenModified) {
  // No pointer to the manager is kept, so removing it from the registry destroys it, and the new
  // value makes it write its file.
  put(lang(), "root/title", "text", "Hello");
  registry_->remove_manager(kLang);
  EXPECT_NE(dir_.read("xml_en/properties_en.xml").find("text=\"Hello\""), std::string::npos);
}

TEST_F(Registry, WithSavingDisabledNoManagerEverSaves) {
  auto earlier = registry_->add_manager("earlier", dir_.file("earlier.xml"));
  // Placed between the two additions to show that the switch reaches managers already there as
  // well as those added later.
  registry_->disable_saving();
  EXPECT_TRUE(registry_->saving_disabled());
  auto later = registry_->add_manager("later", dir_.file("later.xml"));
  EXPECT_TRUE(earlier->saving_disabled());
  EXPECT_TRUE(later->saving_disabled());
  EXPECT_TRUE(common().saving_disabled());

  put(*earlier, "a", "b", "c");
  put(*later, "a", "b", "c");
  put(common(), "a", "b", "c");
  // The explicit request must be ignored too, not just the save on destruction.
  later->save_if_modified();
  // These pointers go first, so that each removal below drops the last owner, the moment when a
  // modified manager would otherwise save.
  earlier.reset();
  later.reset();
  registry_->remove_manager("earlier");
  registry_->remove_manager("later");
  registry_.reset();  // destroys the common and language managers too
  // TearDown repeats this call and the reset, which does no harm: resetting an empty unique_ptr
  // does nothing.
  halvo::mobrin::set_property_manager_registry(nullptr);

  EXPECT_FALSE(std::filesystem::exists(dir_.file("earlier.xml")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("later.xml")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("xml/properties.xml")));
}

TEST_F(Registry, LoadAllIsDisableSaving) {
  // Tested by its effect: saving goes off for the registry, and a manager added afterwards takes
  // that over.
  registry_->load_all();
  EXPECT_TRUE(registry_->saving_disabled());
  auto later = registry_->add_manager("later", dir_.file("later.xml"));
  EXPECT_TRUE(later->saving_disabled());
}

TEST_F(Registry, ManagersAddedOnAnotherThreadWhileTheMainThreadReads) {
  dir_.write("level.xml", "<level a=\"1\"/>");
  std::atomic<bool> done{false};
  std::thread preparer([&] {
    // Seven ids are reused again and again, so the reading thread meets managers that are being
    // replaced under it.
    for (int i = 0; i < 200; ++i)
      registry_->add_manager("scene_" + std::to_string(i % 7), dir_.file("level.xml"));
    registry_->disable_saving();
    // Added after saving was disabled, so each of these must come out with saving disabled.
    for (int i = 0; i < 50; ++i) registry_->add_manager("late_" + std::to_string(i), "");
    // Set last, so the reading loop goes on until the other thread has made all its additions.
    done = true;
  });
  int found = 0;
  while (!done) {
    // The shared pointer held by the condition keeps a manager alive while its set is read, even
    // if the other thread replaces it at that moment. A null result is fine, since the id may not
    // have been added yet.
    for (int i = 0; i < 7; ++i)
      if (auto manager = registry_->find_manager("scene_" + std::to_string(i)))
        found += manager->find_properties("level") != nullptr ? 1 : 0;
    EXPECT_NE(halvo::mobrin::common_property_manager(), nullptr);
  }
  // Joined before the checks below, which use find_manager's result without testing it: 200 rounds
  // over 7 ids have added every one by now.
  preparer.join();
  for (int i = 0; i < 7; ++i)
    EXPECT_TRUE(registry_->find_manager("scene_" + std::to_string(i))->saving_disabled());
  for (int i = 0; i < 50; ++i)
    EXPECT_TRUE(registry_->find_manager("late_" + std::to_string(i))->saving_disabled());
  (void)found;
}

TEST_F(Registry, MoveTakesTheValueOutOfTheOtherManager) {
  put(common(), "root/hint", "x", "7");
  put(common(), "root/hint", "keep", "1");
  // The last argument names the destination: false moves the value to the language manager, true
  // to the common one. Other properties of the set stay behind.
  halvo::mobrin::move_property_to_manager("root/hint", "x", false);
  EXPECT_EQ(value_of(lang(), "root/hint", "x"), "7");
  EXPECT_EQ(value_of(common(), "root/hint", "x"), "<no property>");
  EXPECT_EQ(value_of(common(), "root/hint", "keep"), "1");

  // The last property leaves and its set goes with it.
  halvo::mobrin::move_property_to_manager("root/hint", "keep", false);
  EXPECT_EQ(common().find_properties("root/hint"), nullptr);
  EXPECT_EQ(value_of(lang(), "root/hint", "keep"), "1");

  // The path may name the very set that goes.
  put(common(), "root/gone", "x", "1");
  // The path argument is read from the set that the move removes, so the move has to finish
  // correctly even though the owner of that name disappears on the way.
  halvo::mobrin::move_property_to_manager(common().find_properties("root/gone")->name(), "x",
                                          false);
  EXPECT_EQ(common().find_properties("root/gone"), nullptr);
  EXPECT_EQ(value_of(lang(), "root/gone", "x"), "1");

  // Nothing to move: nothing changes, no set is made.
  halvo::mobrin::move_property_to_manager("root/none", "x", true);
  EXPECT_EQ(common().find_properties("root/none"), nullptr);
  EXPECT_EQ(lang().find_properties("root/none"), nullptr);
}

TEST_F(Registry, MoveWithTheValueInBothKeepsTheOwnValue) {
  put(common(), "root/hint", "x", "7");
  put(lang(), "root/hint", "x", "9");
  // The destination's 9 wins and the other manager's 7 is dropped, not left behind. That empties
  // the common set, which goes too.
  halvo::mobrin::move_property_to_manager("root/hint", "x", false);
  EXPECT_EQ(value_of(lang(), "root/hint", "x"), "9");
  EXPECT_EQ(common().find_properties("root/hint"), nullptr);
}

TEST_F(Registry, MoveWithoutTheOtherManagerDoesNothing) {
  put(common(), "root/hint", "x", "7");
  registry_->remove_manager(kLang);
  // Here the source is missing, and in the next call the destination. The second is the risky one:
  // the value must not leave the common manager with nowhere to go.
  halvo::mobrin::move_property_to_manager("root/hint", "x", true);
  halvo::mobrin::move_property_to_manager("root/hint", "x", false);
  EXPECT_EQ(value_of(common(), "root/hint", "x"), "7");
}

// ---- the engine holder -----------------------------------------------------------------

using EngineHolder = Registry;

TEST_F(EngineHolder, LanguageHolderPullsTheValueOutOfTheCommonManager) {
  put(common(), "root/hint", "x", "7");
  MobrinPropertyHolder holder("root/hint", false);
  EXPECT_EQ(holder.manager_id(), kLang);
  EXPECT_EQ(holder.manager(), &lang());
  // The default "0" is not used, as the value found in the common manager is moved over and
  // returned.
  EXPECT_EQ(holder.get_string("x", "0"), "7");
  EXPECT_EQ(value_of(lang(), "root/hint", "x"), "7");
  EXPECT_EQ(common().find_properties("root/hint"), nullptr);
}

TEST_F(EngineHolder, CommonHolderDropsTheLanguageCopyAndKeepsItsOwn) {
  put(common(), "root/hint", "x", "3");
  put(lang(), "root/hint", "x", "7");
  MobrinPropertyHolder holder("root/hint", std::string(kCommon));
  // The holder's own 3 wins, and the read removes the language copy, so that one manager alone
  // holds the value.
  EXPECT_EQ(holder.get_int("x", 0), 3);
  EXPECT_EQ(lang().find_properties("root/hint"), nullptr);
}

TEST_F(EngineHolder, HolderOfAnotherManagerMovesNothing) {
  auto scene = registry_->add_manager("scene_1", dir_.file("scene_1.xml"));
  put(common(), "level/door", "x", "3");
  MobrinPropertyHolder holder("level/door", "scene_1");
  EXPECT_EQ(holder.manager(), scene.get());
  EXPECT_EQ(holder.manager_id(), "scene_1");
  // Values are pulled only between the common and language managers. For scene_1 the default 1 is
  // returned although the common manager has 3 under the same path.
  EXPECT_EQ(holder.get_string("x", "1"), "1");
  EXPECT_EQ(value_of(common(), "level/door", "x"), "3");
}

TEST_F(EngineHolder, DefaultsAreStoredInTheirTextForms) {
  MobrinPropertyHolder holder("root/box", true);
  // Each getter returns its default and also stores it. The colour is written as four numbers, and
  // the pairs as two joined by a semicolon and a space.
  EXPECT_EQ(holder.get_color("tint", Kovra::Color::OpaqueWhite), Kovra::Color::OpaqueWhite);
  EXPECT_EQ(holder.get_point("position", Point2<int>(120, -45)), Point2<int>(120, -45));
  EXPECT_EQ(holder.get_dimensions("dimensions", Dimensions2<int>(80, 30)),
            Dimensions2<int>(80, 30));
  EXPECT_EQ(holder.get_vector("offset", Vector2<int>(-1, 2)), Vector2<int>(-1, 2));
  EXPECT_EQ(value_of(common(), "root/box", "tint"), "255; 255; 255; 255");
  EXPECT_EQ(value_of(common(), "root/box", "position"), "120; -45");
  EXPECT_EQ(value_of(common(), "root/box", "dimensions"), "80; 30");
  EXPECT_EQ(value_of(common(), "root/box", "offset"), "-1; 2");
}

// The two numbers count only when parsed is true; in the other rows they are fillers.
struct PairCase {
  const char* stored;
  bool parsed;  // else the default comes back
  int first, second;
};

TEST_F(EngineHolder, PairsReadTheFirstTwoIntegersOrTheDefault) {
  // Spaces around numbers are ignored and a third number is dropped. "10 20" has no semicolon and
  // reads as 10 and 0, while "5" and "5;" lack a second part and give the default.
  const PairCase cases[] = {
      {"5; 6; 7", true, 5, 6}, {"5;6", true, 5, 6},  {" -3 ; 4 ", true, -3, 4},
      {"10 20", true, 10, 0},  {"5", false, 0, 0},   {"5;", false, 0, 0},
      {"", false, 0, 0},       {"abc", false, 0, 0},
  };
  // The three defaults differ from one another and from every parsed row, so a fallback cannot
  // pass for a parsed value.
  const Point2<int> default_point(11, 12);
  const Dimensions2<int> default_size(13, 14);
  const Vector2<int> default_vector(15, 16);
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.stored);
    put(common(), "root/pair", "p", c.stored);
    put(common(), "root/pair", "d", c.stored);
    put(common(), "root/pair", "v", c.stored);
    MobrinPropertyHolder holder("root/pair", true);
    EXPECT_EQ(holder.get_point("p", default_point),
              c.parsed ? Point2<int>(c.first, c.second) : default_point);
    EXPECT_EQ(holder.get_dimensions("d", default_size),
              c.parsed ? Dimensions2<int>(c.first, c.second) : default_size);
    EXPECT_EQ(holder.get_vector("v", default_vector),
              c.parsed ? Vector2<int>(c.first, c.second) : default_vector);
    // The stored text stays as it was.
    EXPECT_EQ(value_of(common(), "root/pair", "p"), c.stored);
    // Removes the set so that the next row starts with a fresh one.
    common().remove_properties("root/pair");
  }
}

TEST_F(EngineHolder, ColoursTakeThreeOrFourIntegers) {
  // Unlike the pairs, a stored text with fewer than three integers gives OpaqueBlack and not the
  // caller's default. Three integers get an alpha of 255, and a fifth is dropped.
  const struct {
    const char* stored;
    Kovra::Color expected;
  } cases[] = {
      {"1; 2; 3", Kovra::Color(1, 2, 3, 255)},
      {"1; 2; 3; 4", Kovra::Color(1, 2, 3, 4)},
      {"1; 2; 3; 4; 5", Kovra::Color(1, 2, 3, 4)},
      {"1; 2", Kovra::Color::OpaqueBlack},
      {"", Kovra::Color::OpaqueBlack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    put(common(), "root/colour", "c", c.stored);
    MobrinPropertyHolder holder("root/colour", true);
    // The default matches none of the expected colours, so returning it by mistake would show.
    EXPECT_EQ(holder.get_color("c", Kovra::Color(9, 9, 9, 9)), c.expected);
    common().remove_properties("root/colour");
  }
}

TEST_F(EngineHolder, UpdatersArePassedOnAndHearChanges) {
  MobrinPropertyHolder holder("root/box", true);
  Point2<int> seen;
  int calls = 0;
  auto updater =
      halvo::properties::make_property_value_updater<const Point2<int>&>([&](const Point2<int>& p) {
        seen = p;
        ++calls;
      });
  // The updater runs once at this read with the current value and once more for the change of text
  // below, which makes two calls.
  holder.get_point("position", Point2<int>(1, 2), updater);
  EXPECT_EQ(seen, Point2<int>(1, 2));
  common().find_properties("root/box")->find_own("position")->set_value("7; 8");
  EXPECT_EQ(seen, Point2<int>(7, 8));
  EXPECT_EQ(calls, 2);
}

TEST_F(EngineHolder, UnknownManagerIdGivesAnUnboundHolder) {
  MobrinPropertyHolder holder("root/box", std::string("no_such_manager"));
  // An unknown id leaves the holder without a set and with an empty path, yet it still reports the
  // id it was given. Each getter then returns its default and stores nothing anywhere.
  EXPECT_EQ(holder.properties(), nullptr);
  EXPECT_EQ(holder.path(), "");
  EXPECT_EQ(holder.manager_id(), "no_such_manager");
  EXPECT_EQ(holder.get_point("position", Point2<int>(3, 4)), Point2<int>(3, 4));
  EXPECT_EQ(holder.get_color("c", Kovra::Color(1, 2, 3, 4)), Kovra::Color(1, 2, 3, 4));
  EXPECT_EQ(holder.get_int("n", 5), 5);
  EXPECT_EQ(holder.base_holder("style", "styles/plain"), nullptr);
  EXPECT_EQ(common().find_properties("root/box"), nullptr);
  EXPECT_EQ(lang().find_properties("root/box"), nullptr);
}

TEST_F(EngineHolder, WithoutARegistryHoldersAreUnbound) {
  halvo::mobrin::set_property_manager_registry(nullptr);
  // Both flag values are tried, because each looks up a different manager and both lookups must
  // cope with finding none.
  MobrinPropertyHolder common_holder("root/box", true);
  MobrinPropertyHolder lang_holder("root/box", false);
  EXPECT_EQ(common_holder.properties(), nullptr);
  EXPECT_EQ(lang_holder.get_dimensions("d", Dimensions2<int>(5, 6)), Dimensions2<int>(5, 6));
  EXPECT_EQ(common_holder.get_string("s", "x"), "x");
}

TEST_F(EngineHolder, BaseHolderReadsTheLinkedSet) {
  put(common(), "styles/red", "colour", "255; 0; 0");
  MobrinPropertyHolder button("root/buttons/ok", true);
  // Stores "styles/red" under "button_style", returns a holder on that set, and makes the set a
  // base of the button's own.
  std::shared_ptr<MobrinPropertyHolder> style = button.base_holder("button_style", "styles/red");
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->manager_id(), kCommon);
  EXPECT_EQ(style->path(), "styles/red");
  // The stored text has three numbers, so the alpha comes out as 255.
  EXPECT_EQ(style->get_color("colour", Kovra::Color::OpaqueWhite), Kovra::Color(255, 0, 0, 255));
  // The button's own set now finds the style's values through its base.
  EXPECT_EQ(button.get_string("colour", ""), "255; 0; 0");
  EXPECT_EQ(value_of(common(), "root/buttons/ok", "button_style"), "styles/red");

  // A link to a set that does not exist makes it.
  std::shared_ptr<MobrinPropertyHolder> fresh = button.linked_holder("other_style", "styles/new");
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(common().find_properties("styles/new"), nullptr);
}

TEST_F(EngineHolder, ValuesReadThroughHoldersAreSavedToTheirFile) {
  {
    // The holders end before the saving below: the stored defaults belong to the managers and
    // survive them.
    MobrinPropertyHolder common_holder("root/hint", true);
    MobrinPropertyHolder lang_holder("root/title", false);
    common_holder.get_point("position", Point2<int>(10, 20));
    // Bytes outside ASCII, which must reach the file unchanged.
    lang_holder.get_string("text", "\xCF\xF0\xE8\xE2\xE5\xF2");
  }
  // Storing a default counts as a modification, so both managers have something to write. Saving
  // now lets the files be checked while the registry is still alive.
  common().save_if_modified();
  lang().save_if_modified();
  EXPECT_NE(dir_.read("xml/properties.xml").find("position=\"10; 20\""), std::string::npos);
  EXPECT_NE(dir_.read("xml_en/properties_en.xml").find("text=\"\xCF\xF0\xE8\xE2\xE5\xF2\""),
            std::string::npos);
}

}  // namespace
