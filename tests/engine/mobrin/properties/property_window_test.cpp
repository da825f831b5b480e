// The designers' property window seen from the program: a window module
// built by the tests is loaded through the real loader from the program's
// folder (in design mode only), the front forwards requests to it, and the
// callback lists, counts, copies and removes layout property sets over the
// registry's managers without ever handing a dead set to the window.
#include "halvo/mobrin/properties/PropertyWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_property_wnd.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyHolder.h"
#include "halvo/properties/PropertyValueSelecter.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "platform/dynamic_library.h"
#include "platform/fs.h"
#include "support/TempDir.h"

namespace {

using halvo::mobrin::MobrinPropertyHolder;
using halvo::mobrin::MobrinPropertyManager;
using halvo::mobrin::PropertyManagerRegistry;
using halvo::mobrin::PropertyWindow;
using halvo::properties::Properties;
using halvo::properties::Property;
using halvo::properties::PropertyHolder;

// These ids also fix the first listing order: "common_..." sorts before "lang_...", so a test that
// fills both managers before the callback is built expects the common sets first.
constexpr const char* kCommon = "common_property_manager_id";
constexpr const char* kLang = "lang_property_manager_id";

// Finds the set or creates it, so repeated calls with one path gather several properties in the
// same set. An empty name leaves the set without a new property, which gives tests a plain "set
// added" event. The result is a raw pointer and must not be followed once the manager has removed
// the set.
Properties* put(MobrinPropertyManager& manager, const std::string& path, const std::string& name,
                const std::string& value) {
  Properties* set = manager.find_properties(path);
  if (set == nullptr) set = manager.add_properties(path);
  if (!name.empty()) set->add_property(std::make_shared<Property>(name, value));
  return set;
}

// Returns a marker text instead of following a null pointer, so a failed comparison shows whether
// the set or just the property was missing.
std::string value_of(MobrinPropertyManager& manager, const std::string& path,
                     const std::string& name) {
  Properties* set = manager.find_properties(path);
  if (set == nullptr) return "<no set>";
  Property* property = set->find_own(name);
  return property == nullptr ? "<no property>" : property->value();
}

// Reads the name through each pointer, so the list must hold live sets; a test that expects a
// removed set to be filtered out would read freed memory here if it were not.
std::vector<std::string> names_of(const std::vector<Properties*>& sets) {
  std::vector<std::string> names;
  for (const Properties* set : sets) names.push_back(set->name());
  return names;
}

// Gives each test two empty managers in a fresh folder, with design mode on and no window library
// beside the program. A test that wants the window must call InstallWindow before it first uses
// PropertyWindow, because the outcome of the first load is kept until release().
class PropertyWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::fs::set_module_path_for_tests(dir_.file("program"));
    registry_ = std::make_unique<PropertyManagerRegistry>();
    // The registry is reached through a global pointer while the fixture owns the object, so
    // TearDown has to clear the pointer before it destroys the registry.
    halvo::mobrin::set_property_manager_registry(registry_.get());
    common_ = registry_->add_manager(kCommon, dir_.file("properties.xml"));
    lang_ = registry_->add_manager(kLang, dir_.file("properties_en.xml"));
    SetDesignMode(true);
  }

  void TearDown() override {
    // The window goes first: release() still calls into the module to take the callback back, and
    // the callback works over the managers. Unloading the module or destroying the managers
    // earlier would leave it with dangling pointers.
    PropertyWindow::release();
    module_.unload();
    halvo::mobrin::set_property_manager_registry(nullptr);
    common_.reset();
    lang_.reset();
    registry_.reset();
    SetDesignMode(false);
    platform::fs::set_module_path_for_tests("");
  }

  // The setting lives in the application configuration, which outlasts the fixture, so TearDown
  // switches it off again for the tests that follow. It has to be set before the window is first
  // used to have an effect on loading.
  static void SetDesignMode(bool on) {
    halvo::mobrin::app_config()->write("debug/@design_mode", on ? "true" : "false");
  }

  // Puts the test window beside the program and opens it for the test, so
  // that its record can be read and steered before the front loads it.
  // Each call uses a program folder of its own, so every load is a fresh
  // module (a loaded one is never overwritten).
  fake_property_wnd::State& InstallWindow() {
    // The counter is raised before use, so the first install of a test lands in "bin1", the second
    // in "bin2"; the loader test relies on "bin1".
    const std::string folder = dir_.file("bin" + std::to_string(++installs_));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(FAKE_PROPERTY_WND_MODULE, folder + "/libproperty_wnd.so");
    platform::fs::set_module_path_for_tests(folder + "/program");
    module_ = platform::DynamicLibrary::load_beside_program("property_wnd");
    // The checks here are the non-fatal kind because the fatal ASSERT macros return without a
    // value and so do not compile in a function that returns a reference.
    EXPECT_TRUE(module_.is_loaded()) << module_.error();
    const auto entry =
        module_.function<fake_property_wnd::StateEntry>(fake_property_wnd::state_entry_name);
    EXPECT_NE(entry, nullptr);
    // The record comes from the module, so the reference may be used just as long as module_ stays
    // loaded. A loop that installs several windows must fetch a new one each time.
    return *entry();
  }

  // The first call creates the window and its callback, so where a test places it decides which
  // sets and holders exist already and which arrive later as events. It works without the library
  // too.
  halvo::mobrin::PropertyWndCallback& Callback() { return PropertyWindow::instance().callback(); }

  // Reads the list as the window would, by count and then by index. The count is taken once, so
  // set_count() itself must already leave out sets that have died, or the loop would run too far.
  std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    halvo::mobrin::PropertyWndCallback& callback = Callback();
    for (int i = 0, n = callback.set_count(); i < n; ++i)
      names.push_back(callback.set_at(i)->name());
    return names;
  }

  // Declared first and therefore destroyed last, after the module and the managers whose files lie
  // in this folder.
  test_support::TempDir dir_;
  std::unique_ptr<PropertyManagerRegistry> registry_;
  // The registry shares ownership of both managers. A test that wants a manager to die must reset
  // this pointer as well as remove the manager from the registry.
  std::shared_ptr<MobrinPropertyManager> common_;
  std::shared_ptr<MobrinPropertyManager> lang_;
  // A handle of the fixture's own, beside the one the front opens. It keeps the module in memory
  // after PropertyWindow::release(), so a test can still read what the window was told last.
  platform::DynamicLibrary module_;
  int installs_ = 0;
};

// ---- Loading -------------------------------------------------------------------------------

TEST_F(PropertyWindowTest, TheLoaderTakesPlainNamesFromTheProgramsFolderOnly) {
  InstallWindow();
  const std::string folder = dir_.file("bin1");
  EXPECT_EQ(platform::library_path_beside_program("property_wnd"), folder + "/libproperty_wnd.so");
  // Each of these is refused for its form, before any file is looked for: "../bin1/property_wnd"
  // names the very folder that holds the library and still gives an empty path. The backslash is
  // refused even where it is no separator.
  for (const char* name : {"", ".", "..", "../bin1/property_wnd", "bin1/property_wnd",
                           "a\\property_wnd", "/property_wnd"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::library_path_beside_program(name), "");
    const platform::DynamicLibrary library = platform::DynamicLibrary::load_beside_program(name);
    EXPECT_FALSE(library.is_loaded());
    EXPECT_FALSE(library.error().empty());
  }
  // The length is given because a constructor from a plain C string would stop at the zero and
  // yield the valid name. Twelve letters of "property_wnd", the zero and the "x" make 14.
  const std::string embedded_zero("property_wnd\0x", 14);
  EXPECT_EQ(platform::library_path_beside_program(embedded_zero), "");

  platform::DynamicLibrary library = platform::DynamicLibrary::load_beside_program("property_wnd");
  ASSERT_TRUE(library.is_loaded());
  EXPECT_NE(library.symbol("property_wnd_interface"), nullptr);
  EXPECT_EQ(library.symbol("no_such_entry"), nullptr);
  EXPECT_EQ(library.symbol(nullptr), nullptr);
  // Moving hands the module over, so exactly one of the two objects reports it as loaded and
  // unloads it later.
  platform::DynamicLibrary moved = std::move(library);
  EXPECT_FALSE(library.is_loaded());
  EXPECT_TRUE(moved.is_loaded());
  moved.unload();
  // The null comes from the unloaded object itself: module_ still holds the same library open, so
  // the entry has not left the process.
  EXPECT_EQ(moved.symbol("property_wnd_interface"), nullptr);

  // A copy in another folder (here: the current one) is not looked at.
  platform::fs::set_module_path_for_tests(dir_.file("empty/program"));
  // The current directory belongs to the whole process. It is put back before the test ends so
  // that later tests, and the removal of the temporary folder, do not run from inside it.
  const std::string saved = platform::fs::current_directory();
  platform::fs::set_current_directory(folder);
  EXPECT_FALSE(platform::DynamicLibrary::load_beside_program("property_wnd").is_loaded());
  platform::fs::set_current_directory(saved);
}

TEST_F(PropertyWindowTest, WithoutTheLibraryEveryRequestDoesNothing) {
  // A live set is used so that edit_holder below has a valid argument and does nothing because of
  // the missing library, not because of a null set. Design mode is on from SetUp for the same
  // reason.
  Properties* set = put(*common_, "root/a", "x", "1");
  PropertyWindow& window = PropertyWindow::instance();
  EXPECT_FALSE(window.is_available());
  window.show();
  EXPECT_FALSE(window.is_shown());
  std::vector<Properties*> selected;
  EXPECT_FALSE(window.selected_sets(selected));
  EXPECT_TRUE(selected.empty());
  window.edit_holder(set, 1, 2);
  window.hide();
  EXPECT_FALSE(window.is_shown());
}

TEST_F(PropertyWindowTest, TheLibraryIsLoadedOnlyInDesignModeAndOnlyWithAWindow) {
  struct Case {
    const char* name;
    bool design_mode;
    bool no_window;
    bool available;
    std::vector<std::string> calls;  // after show()
  };
  const Case cases[] = {
      {"design mode", true, false, true, {"set_callback", "show"}},
      {"not in design mode", false, false, false, {}},
      {"entry without a window", true, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDesignMode(c.design_mode);
    fake_property_wnd::State& state = InstallWindow();
    state.reset();
    // Must be set before instance() is used below, since the front asks the module for its window
    // while loading. A module that loads but offers no window counts as unavailable and is never
    // given the callback.
    state.no_window = c.no_window;
    PropertyWindow& window = PropertyWindow::instance();
    EXPECT_EQ(window.is_available(), c.available);
    window.show();
    EXPECT_EQ(window.is_shown(), c.available);
    EXPECT_EQ(state.calls, c.calls);
    // Without this the next case would meet the same window with its load already decided. The
    // front lets go before module_ does, so the module is still there for its last call.
    PropertyWindow::release();
    module_.unload();
  }
}

TEST_F(PropertyWindowTest, TheWindowGetsTheCallbackOnceAndLosesItBeforeUnloading) {
  // Filled in the reverse of the expected order: z, b, a goes in and a, b, z must come out, so a
  // list kept in order of insertion would fail.
  put(*lang_, "root/z", "x", "1");
  put(*common_, "root/b", "x", "1");
  put(*common_, "root/a", "x", "1");
  fake_property_wnd::State& state = InstallWindow();
  PropertyWindow& window = PropertyWindow::instance();
  ASSERT_TRUE(window.is_available());
  EXPECT_EQ(state.callback, &window.callback());
  // Managers in the order of their ids, each one's sets by name.
  EXPECT_EQ(state.listed_names, (std::vector<std::string>{"root/a", "root/b", "root/z"}));

  window.show();
  window.hide();
  window.show();
  EXPECT_TRUE(window.is_shown());
  // A failed or repeated load is never tried again.
  window.load();
  EXPECT_EQ(state.calls, (std::vector<std::string>{"set_callback", "show", "hide", "show"}));

  PropertyWindow::release();
  // Readable after release() because module_ still holds the library. The null callback has to be
  // the last call, or the window would keep a pointer to a destroyed object.
  EXPECT_EQ(state.calls.back(), "set_callback(null)");
  EXPECT_EQ(state.callback, nullptr);
  // existing() reports the window without creating one; instance() here would build a new one and
  // hide the result.
  EXPECT_EQ(PropertyWindow::existing(), nullptr);
}

// ---- Selection and editing -------------------------------------------------------------------

TEST_F(PropertyWindowTest, SelectedSetsAreCopiedInTheWindowsOrderWithoutDeadOnes) {
  Properties* a = put(*common_, "root/a", "x", "1");
  Properties* b = put(*lang_, "root/b", "x", "1");
  // This set is removed further down while the window still names it; from then on the pointer may
  // be compared but not followed.
  Properties* gone = put(*common_, "root/gone", "x", "1");
  fake_property_wnd::State& state = InstallWindow();
  PropertyWindow& window = PropertyWindow::instance();
  ASSERT_TRUE(window.is_available());

  struct Case {
    const char* name;
    bool answer_null;
    std::vector<Properties*> selected;
    bool result;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"two sets", false, {b, a}, true, {"root/b", "root/a"}},
      {"null answer", true, {a}, false, {}},
      {"empty answer", false, {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.answer_null = c.answer_null;
    state.selected = c.selected;
    std::vector<Properties*> sets;
    EXPECT_EQ(window.selected_sets(sets), c.result);
    EXPECT_EQ(names_of(sets), c.names);
  }

  // A set its manager let go is never passed on, even when the window
  // still names it.
  state.answer_null = false;
  state.selected = {gone, a};
  // The window's answer is now {gone, a}. The front drops the first by checking it against the
  // live sets and still returns true, because one set is left.
  common_->remove_properties("root/gone");
  std::vector<Properties*> sets;
  EXPECT_TRUE(window.selected_sets(sets));
  EXPECT_EQ(names_of(sets), (std::vector<std::string>{"root/a"}));
}

TEST_F(PropertyWindowTest, EditHolderShowsTheSetAndItsTwinOfTheOtherManager) {
  Properties* common_set = put(*common_, "root/panel", "x", "1");
  Properties* lang_set = put(*lang_, "root/panel", "y", "2");
  Properties* alone = put(*lang_, "root/alone", "y", "2");
  fake_property_wnd::State& state = InstallWindow();
  PropertyWindow& window = PropertyWindow::instance();

  struct Case {
    Properties* set;
    std::vector<Properties*> shown;
  };
  // The set asked for comes first and the set of the same path in the other manager second,
  // whichever manager was asked. "root/alone" exists in one manager, so its list has a single
  // entry.
  const Case cases[] = {
      {common_set, {common_set, lang_set}},
      {lang_set, {lang_set, common_set}},
      {alone, {alone}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set->name());
    window.edit_holder(c.set, 300, 200);
    EXPECT_EQ(state.shown_sets, c.shown);
    EXPECT_EQ(state.shown_x, 300);
    EXPECT_EQ(state.shown_y, 200);
  }
  // Cleared so that the calls of the three cases above do not count; a null set must not reach the
  // window at all.
  state.calls.clear();
  window.edit_holder(nullptr, 1, 1);
  EXPECT_TRUE(state.calls.empty());
}

// ---- The callback ------------------------------------------------------------------------------

TEST_F(PropertyWindowTest, SetAtOutsideTheListThrowsRangeError) {
  put(*common_, "root/a", "x", "1");
  halvo::mobrin::PropertyWndCallback& callback = Callback();
  ASSERT_EQ(callback.set_count(), 1);
  // With one set listed, 0 is the sole valid index: -1 lies just below it, 1 just past the end and
  // 1000 far outside.
  for (const int index : {-1, 1, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(callback.set_at(index), std::out_of_range);
  }
}

TEST_F(PropertyWindowTest, CopySetsReplacesThePrefixInTheRightManager) {
  put(*common_, "root/a", "x", "1");
  put(*common_, "root/a", "y", "2");
  put(*common_, "root/a/x", "z", "3");
  // Matches as well, since the prefix is compared as text and not by path parts: "root/ab" is
  // "root/a" plus "b", so it becomes "root/bb". The copy stays in the language manager its source
  // came from.
  put(*lang_, "root/ab", "text", "hello");
  // The target exists with an old value that the copy overwrites.
  put(*common_, "root/b", "x", "old");
  put(*common_, "root/c", "keep", "1");
  halvo::mobrin::PropertyWndCallback& callback = Callback();

  callback.copy_sets("root/a", "root/b");
  EXPECT_EQ(value_of(*common_, "root/b", "x"), "1");
  EXPECT_EQ(value_of(*common_, "root/b", "y"), "2");
  EXPECT_EQ(value_of(*common_, "root/b/x", "z"), "3");
  EXPECT_EQ(value_of(*lang_, "root/bb", "text"), "hello");
  // Neither manager gains a copy of the other's sets: "root/b/x" has its source in the common
  // manager and "root/bb" in the language manager.
  EXPECT_EQ(lang_->find_properties("root/b/x"), nullptr);
  EXPECT_EQ(common_->find_properties("root/bb"), nullptr);
  // The sources stay; the new sets are listed for the window.
  EXPECT_EQ(value_of(*common_, "root/a", "x"), "1");
  const std::vector<std::string> listed = ListedNames();
  for (const char* name : {"root/b/x", "root/bb"}) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
  }
}

TEST_F(PropertyWindowTest, CopySetsToAPrefixOnlyTheLanguageManagerKnowsCopiesNothing) {
  put(*common_, "root/a", "x", "1");
  put(*lang_, "root/t", "x", "2");
  // The target prefix has to be known to the common manager. In the test above "root/b" was there,
  // which let the language set be copied too; here "root/t" exists in the language manager alone,
  // so nothing moves and its "x" stays "2".
  Callback().copy_sets("root/a", "root/t");
  EXPECT_EQ(value_of(*lang_, "root/t", "x"), "2");
  EXPECT_EQ(common_->find_properties("root/t"), nullptr);
  // Nor does a prefix nobody knows.
  Callback().copy_sets("root/a", "nowhere/");
  EXPECT_EQ(common_->find_properties("nowhere/"), nullptr);
}

TEST_F(PropertyWindowTest, IsHeldCountsTheHoldersBoundToEachSet) {
  Properties* set = put(*common_, "root/a", "x", "1");
  // Made before the callback, so no event announces it; the callback has to pick it up from the
  // holders already bound.
  auto early = std::make_unique<PropertyHolder>(common_.get(), "root/a");
  halvo::mobrin::PropertyWndCallback& callback = Callback();
  EXPECT_TRUE(callback.is_held(set));  // counted when the callback was built

  // Three holders are now bound to the set. Ending two leaves one, so the set is still held; a
  // simple flag cleared by the first departure would fail here, and the last reset brings the
  // count to zero.
  auto first = std::make_unique<PropertyHolder>(common_.get(), "root/a");
  auto second = std::make_unique<PropertyHolder>(common_.get(), "root/a");
  early.reset();
  first.reset();
  EXPECT_TRUE(callback.is_held(set));
  second.reset();
  EXPECT_FALSE(callback.is_held(set));
  EXPECT_FALSE(callback.is_held(nullptr));
}

TEST_F(PropertyWindowTest, AHolderIsCountedAgainstTheSetItWasBoundTo) {
  put(*common_, "root/a", "x", "1");
  halvo::mobrin::PropertyWndCallback& callback = Callback();
  auto stale = std::make_unique<PropertyHolder>(common_.get(), "root/a");
  // The set goes (the holder is unbound) and a new one of that name comes.
  callback.remove_sets("root/a");
  Properties* fresh = put(*common_, "root/a", "x", "2");
  auto holder = std::make_unique<PropertyHolder>(common_.get(), "root/a");
  EXPECT_TRUE(callback.is_held(fresh));
  // The unbound holder's end does not touch the new set's count.
  stale.reset();
  // Counting by name would fail: the new holder makes one, the old holder's end would take it back
  // to zero, and the set would look free while still in use.
  EXPECT_TRUE(callback.is_held(fresh));
  holder.reset();
  EXPECT_FALSE(callback.is_held(fresh));
}

TEST_F(PropertyWindowTest, RemoveSetsDropsTheNameEverywhere) {
  put(*common_, "root/x", "a", "1");
  put(*lang_, "root/x", "b", "2");
  put(*common_, "root/y", "a", "1");
  MobrinPropertyHolder holder("root/x", true);
  halvo::mobrin::PropertyWndCallback& callback = Callback();
  // Sets are counted per manager, so "root/x" in both managers gives two entries and "root/y" the
  // third.
  ASSERT_EQ(callback.set_count(), 3);

  callback.remove_sets("root/x");
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"root/y"}));
  EXPECT_EQ(common_->find_properties("root/x"), nullptr);
  EXPECT_EQ(lang_->find_properties("root/x"), nullptr);
  // The holder outlives its set. Removal unbinds it, so it answers null and does not keep a
  // pointer to the removed set.
  EXPECT_EQ(holder.properties(), nullptr);
}

TEST_F(PropertyWindowTest, SetsThatLeaveTheirManagerWithoutAnEventAreDropped) {
  put(*common_, "root/a", "x", "1");
  put(*common_, "root/b", "x", "1");
  halvo::mobrin::PropertyWndCallback& callback = Callback();
  // Reading the count first makes sure both sets were in the list, so the later absence of
  // "root/a" is a removal and not a set never seen.
  ASSERT_EQ(callback.set_count(), 2);
  // The manager removes a set and tells no listener.
  common_->remove_properties("root/a");
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"root/b"}));

  // A whole manager replaced under its id: its old sets die with it.
  registry_->remove_manager(kCommon);
  // Drops the last reference after the registry's own, so the manager and its sets are really
  // destroyed while the callback still exists. The callback must notice this on its next read
  // without touching them.
  common_.reset();
  EXPECT_EQ(callback.set_count(), 0);
  common_ = registry_->add_manager(kCommon, dir_.file("other.xml"));
  put(*common_, "root/new", "x", "1");
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"root/new"}));
}

TEST_F(PropertyWindowTest, AManagerRegisteredLaterIsListenedTo) {
  registry_->remove_manager(kLang);
  lang_.reset();
  fake_property_wnd::State& state = InstallWindow();
  PropertyWindow& window = PropertyWindow::instance();
  ASSERT_TRUE(window.is_available());

  lang_ = registry_->add_manager(kLang, dir_.file("late.xml"));
  put(*lang_, "root/early", "x", "1");
  // By this read at the latest the callback has taken on the new manager, which the event for
  // "root/later" below depends on.
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"root/early"}));
  EXPECT_EQ(state.sets_added.size(), 1u);  // told when it was taken

  // From now on its events reach the window.
  Properties* added = put(*lang_, "root/later", "", "");
  EXPECT_EQ(state.sets_added.back(), added);
  MobrinPropertyHolder holder("root/later", false);
  EXPECT_TRUE(window.callback().is_held(added));
  EXPECT_EQ(state.holders_added, 1);

  // A level's manager under an id of its own: listed, listened to, and
  // reached by remove_sets and save_all.
  std::shared_ptr<MobrinPropertyManager> level =
      registry_->add_manager("forest", dir_.file("forest.xml"));
  put(*level, "level/tree", "x", "1");
  // "forest" sorts before the language manager's id, yet its set comes last: sets found after the
  // list was built are appended and the earlier ones keep their places.
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"root/early", "root/later", "level/tree"}));
  Properties* rock = put(*level, "level/rock", "x", "1");
  EXPECT_EQ(state.sets_added.back(), rock);
  window.callback().remove_sets("level/tree");
  EXPECT_EQ(level->find_properties("level/tree"), nullptr);
  window.callback().save_all();
  EXPECT_TRUE(std::filesystem::exists(dir_.file("forest.xml")));
  registry_->remove_manager("forest");
}

TEST_F(PropertyWindowTest, ManagerEventsReachTheWindow) {
  // Added before the window is installed, so it belongs to the first listing and must not appear
  // in sets_added, which holds "root/b" alone.
  Properties* set = put(*common_, "root/a", "x", "1");
  fake_property_wnd::State& state = InstallWindow();
  PropertyWindow& window = PropertyWindow::instance();
  ASSERT_TRUE(window.is_available());

  Properties* added = put(*common_, "root/b", "", "");
  EXPECT_EQ(state.sets_added, (std::vector<Properties*>{added}));
  {
    PropertyHolder holder(common_.get(), "root/a");
    EXPECT_EQ(state.holders_added, 1);
  }
  EXPECT_EQ(state.holders_removed, 1);

  // The window edits a value through the callback: holders are told.
  std::string seen;
  PropertyHolder holder(common_.get(), "root/a");
  holder.get_string("x", "", halvo::properties::make_value_updater(&seen));
  Property* property = set->find_own("x");
  // Goes through the pointer the window was given, the way a real window would edit. One call must
  // both update the bound string and report the change back to the window.
  state.callback->set_value(property, "42");
  EXPECT_EQ(seen, "42");
  EXPECT_EQ(state.properties_changed, (std::vector<Property*>{property}));
  // A null property is ignored; the call just has to return.
  state.callback->set_value(nullptr, "ignored");
}

class ListSelecter : public halvo::properties::StringListPropertyValueSelecter {
 public:
  int count() override { return 1; }
  // The raw pointer handed out refers to a string literal, so it stays valid after the call.
  const char* item(int) override { return "one"; }
};

TEST_F(PropertyWindowTest, ValueSelectersComeFromTheRegistryWhenThereIsOne) {
  halvo::mobrin::PropertyWndCallback& callback = Callback();
  // Has to run before the registry is created below; the callback asks for the registry at each
  // lookup, so the same callback object finds the selecter later.
  EXPECT_EQ(callback.value_selecter("root/a", "font"), nullptr);  // no registry
  halvo::mobrin::create_value_selecter_registry();
  auto selecter = std::make_shared<ListSelecter>();
  halvo::mobrin::set_value_selecter("root/a", "font", selecter);
  EXPECT_EQ(callback.value_selecter("root/a", "font"), selecter.get());
  // The path and the property name must both match: first the name differs, then the path, and
  // each gives null.
  EXPECT_EQ(callback.value_selecter("root/a", "color"), nullptr);
  EXPECT_EQ(callback.value_selecter("root/b", "font"), nullptr);
}

TEST_F(PropertyWindowTest, SaveAllWritesTheModifiedManagers) {
  put(*common_, "root/a", "x", "1");
  // Marks the language manager as having nothing to save, so the missing file below shows that
  // save_all() skips unmodified managers. The common manager was modified by put().
  lang_->set_modified(false);
  Callback().save_all();
  EXPECT_TRUE(std::filesystem::exists(dir_.file("properties.xml")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("properties_en.xml")));
  EXPECT_FALSE(common_->is_modified());
}

}  // namespace
