// The property model: lookups through bases, change propagation to holders
// of derived sets, base-link switches, removal of sets, cyclic bases, the
// modified flag and the listener events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "property_test_support.h"

namespace {

using halvo::properties::Properties;
using halvo::properties::Property;
using halvo::properties::PropertyHolder;
using halvo::properties::PropertyManager;
using property_test::add;
using property_test::Listener;
using property_test::recorder;
using testing::ElementsAre;
using testing::IsEmpty;

// Three sets in a chain of bases: "derived" -> "middle" -> "deep".
class Chain : public testing::Test {
 protected:
  // The property x exists only in the deep set and y only in the middle one, so a lookup from the
  // derived set takes two hops to x and one to y. add_base takes a name rather than a pointer,
  // which is why the sets are created before they are linked.
  Chain() {
    deep = manager.add_properties("deep");
    middle = manager.add_properties("middle");
    derived = manager.add_properties("derived");
    add(deep, "x", "deep x");
    add(middle, "y", "middle y");
    middle->add_base("deep");
    derived->add_base("middle");
  }

  PropertyManager manager;
  // These raw pointers only observe sets that the manager holds through shared pointers. A test
  // that removes a set must not touch its pointer afterwards.
  Properties* deep;
  Properties* middle;
  Properties* derived;
};

TEST_F(Chain, ABaseTwoLevelsUpAnswersALookup) {
  // Pointers are compared, not texts: the lookup hands out the very Property object the base
  // holds, so a change made through it is a change in the base.
  EXPECT_EQ(derived->find("x"), deep->find_own("x"));
  EXPECT_EQ(derived->find("y"), middle->find_own("y"));
  EXPECT_EQ(derived->find_own("x"), nullptr);
  EXPECT_EQ(derived->find("missing"), nullptr);
  // The set's own property wins over its bases'.
  Property* own = add(derived, "x", "own x");
  EXPECT_EQ(derived->find("x"), own);
}

TEST_F(Chain, AChangeInABaseReachesHoldersOfDerivedSets) {
  PropertyHolder holder(&manager, "derived");
  auto inherited = recorder();
  EXPECT_EQ(holder.get_string("x", "default", inherited), "deep x");
  // Read through the bases, so nothing was added to the set.
  EXPECT_EQ(derived->find_own("x"), nullptr);

  // The updater has already received "deep x" from the read above. This change is delivered before
  // set_value returns, so the texts can be checked on the next line.
  deep->find_own("x")->set_value("changed");
  EXPECT_THAT(inherited->texts, ElementsAre("deep x", "changed"));

  // Also when the derived set holds a property of that name itself.
  add(derived, "y", "own y");
  auto shadowed = recorder();
  EXPECT_EQ(holder.get_string("y", "default", shadowed), "own y");
  // Changes travel by name and do not stop at a shadowing property. The updater hears "middle y2"
  // although a lookup in the derived set still gives "own y", so an updater's last text may differ
  // from what a read returns.
  middle->find_own("y")->set_value("middle y2");
  EXPECT_THAT(shadowed->texts, ElementsAre("own y", "middle y2"));
}

TEST_F(Chain, ListenersHearOnceForEverySetAChangePassesThrough) {
  Listener listener;
  manager.add_listener(&listener);
  manager.set_modified(false);
  deep->find_own("x")->set_value("v");
  // One event each for deep, middle and derived. The count follows the sets passed through, not
  // the holders, of which there are none here.
  EXPECT_THAT(listener.events, ElementsAre("changed x=v", "changed x=v", "changed x=v"));
  EXPECT_TRUE(manager.is_modified());

  manager.remove_listener(&listener);
  deep->find_own("x")->set_value("w");
  EXPECT_EQ(listener.events.size(), 3u);
}

TEST_F(Chain, TheSameTextTellsNobody) {
  Listener listener;  // outlives the holder, which tells it when it goes
  PropertyHolder holder(&manager, "derived");
  auto updater = recorder();
  holder.get_string("x", "", updater);
  manager.add_listener(&listener);
  manager.set_modified(false);

  // The new text equals the stored one, so nothing is propagated and the modified flag stays
  // clear. The one recorded "deep x" comes from the read.
  deep->find_own("x")->set_value("deep x");
  EXPECT_THAT(updater->texts, ElementsAre("deep x"));
  EXPECT_THAT(listener.events, IsEmpty());
  EXPECT_FALSE(manager.is_modified());
}

TEST_F(Chain, RemovingASetUnbindsItsHoldersAndCutsItsLinksSilently) {
  Listener listener;
  // One holder sits on the set to be removed and one on a set built on it: the first must lose its
  // set, the second must keep its set and lose just the base.
  PropertyHolder on_middle(&manager, "middle");
  PropertyHolder on_derived(&manager, "derived");
  auto updater = recorder();
  on_derived.get_string("x", "", updater);
  // Added after the holders exist, so that announcements of their creation cannot be mistaken for
  // events of the removal.
  manager.add_listener(&listener);
  manager.set_modified(false);

  manager.remove_properties("middle");
  EXPECT_EQ(manager.find_properties("middle"), nullptr);
  EXPECT_EQ(on_middle.properties(), nullptr);
  EXPECT_EQ(on_middle.path(), "");
  // The default 5 shows that the set is not read any more: its text "middle y" would have
  // converted to 0.
  EXPECT_EQ(on_middle.get_int("y", 5), 5);
  EXPECT_EQ(on_derived.properties(), derived);
  // A link is recorded in three places: the base list and the name map of the derived set, and the
  // derived list of the base. Removal has to clear them all, on both sides of the removed set.
  EXPECT_THAT(derived->bases(), IsEmpty());
  EXPECT_THAT(derived->bases_by_name(), IsEmpty());
  EXPECT_THAT(deep->derived(), IsEmpty());
  EXPECT_EQ(derived->find("x"), nullptr);
  EXPECT_THAT(listener.events, IsEmpty());
  EXPECT_TRUE(manager.is_modified());

  // The chain is cut: a change in the deep set no longer reaches the derived
  // set's holders.
  deep->find_own("x")->set_value("after");
  EXPECT_THAT(updater->texts, ElementsAre("deep x"));

  // Absent names are nothing to remove.
  manager.remove_properties("middle");
  // Three sets less "middle" leave two, and the second removal changes nothing.
  EXPECT_EQ(manager.properties_map().size(), 2u);
}

TEST(PropertyModel, ABaseLinkSwitchedFromAToBResendsTheValuesOfB) {
  PropertyManager manager;
  Properties* a = manager.add_properties("styles/a");
  Properties* b = manager.add_properties("styles/b");
  add(a, "color", "1; 1; 1");
  add(a, "size", "10; 10");
  add(b, "color", "2; 2; 2");
  add(b, "size", "20; 20");
  Properties* button = manager.add_properties("button");
  PropertyHolder holder(&manager, "button");
  // Stores "styles/a" in the button as the property "style", marks that property as a base link
  // and attaches the set it names. From then on, writing to the property switches the base.
  EXPECT_EQ(holder.attach_base("style", "styles/a"), a);
  EXPECT_TRUE(button->find_own("style")->is_base_link());
  auto color = recorder();
  auto size = recorder();
  EXPECT_EQ(holder.get_string("color", "0; 0; 0", color), "1; 1; 1");
  EXPECT_EQ(holder.get_string("size", "0; 0", size), "10; 10");

  // No property of styles/b changes here, yet each updater receives one new text: after the
  // switch, the names that have updaters are looked up again and sent.
  button->find_own("style")->set_value("styles/b");
  EXPECT_THAT(button->bases(), ElementsAre(b));
  EXPECT_THAT(a->derived(), IsEmpty());
  EXPECT_THAT(color->texts, ElementsAre("1; 1; 1", "2; 2; 2"));
  EXPECT_THAT(size->texts, ElementsAre("10; 10", "20; 20"));
  EXPECT_EQ(holder.get_string("color", ""), "2; 2; 2");

  // The old base is no longer heard, the new one is.
  a->find_own("color")->set_value("3; 3; 3");
  // Of the two writes only "4; 4; 4" arrives, because the switch also took the button off the
  // derived list of styles/a.
  b->find_own("color")->set_value("4; 4; 4");
  EXPECT_THAT(color->texts, ElementsAre("1; 1; 1", "2; 2; 2", "4; 4; 4"));

  // A link to a set that does not exist leaves the set without that base.
  button->find_own("style")->set_value("styles/none");
  EXPECT_THAT(button->bases(), IsEmpty());
  EXPECT_THAT(b->derived(), IsEmpty());
  // The earlier reads found the colour in a base and so added nothing to the button itself. With
  // no base left, there is nothing to find and the default comes back.
  EXPECT_EQ(holder.get_string("color", "default"), "default");
}

TEST(PropertyModel, ALinkSeenThroughABaseSwitchesOnlyTheSetThatHoldsIt) {
  PropertyManager manager;
  Properties* x = manager.add_properties("x");
  Properties* y = manager.add_properties("y");
  Properties* style = manager.add_properties("style");
  Properties* button = manager.add_properties("button");
  PropertyHolder style_holder(&manager, "style");
  // The style's own "base" property becomes a link to x. The button is built on the style below,
  // so it will be told of changes to this property too.
  EXPECT_EQ(style_holder.attach_base("base", "x"), x);
  button->add_base("style");
  // The button holds a link of the same name and text of its own.
  PropertyHolder button_holder(&manager, "button");
  add(button, "base", "x");
  // The stored text "x" wins over the default "y". The button now has two bases: the style, added
  // directly, and x, attached through its own link.
  EXPECT_EQ(button_holder.attach_base("base", "y"), x);

  // This change reaches the button under the name "base", which is also the name of the button's
  // own link. The button must not take it for a change of that link.
  style->find_own("base")->set_value("y");
  EXPECT_THAT(style->bases(), ElementsAre(y));
  // The button keeps the base its own link names.
  EXPECT_EQ(button->bases().size(), 2u);
  EXPECT_EQ(button->bases_by_name().count("x"), 1u);
  // Had the button followed the style's link, y would be here in place of x.
  EXPECT_EQ(button->bases_by_name().count("y"), 0u);
}

TEST(PropertyModel, CyclicBasesAreVisitedOnce) {
  Listener listener;
  PropertyManager manager;
  Properties* a = manager.add_properties("a");
  Properties* b = manager.add_properties("b");
  Properties* c = manager.add_properties("c");
  add(a, "in_a", "1");
  add(c, "in_c", "3");
  // The links form a loop between a and b, a branch from b to c, and a loop of c onto itself.
  a->add_base("b");
  b->add_base("a");
  b->add_base("c");
  c->add_base("c");  // a set that is its own base

  // A name that no set holds is the hard case: the search cannot stop early at a hit, so it ends
  // only if sets already visited are skipped.
  EXPECT_EQ(a->find("missing"), nullptr);
  EXPECT_EQ(b->find("missing"), nullptr);
  EXPECT_EQ(c->find("missing"), nullptr);
  EXPECT_EQ(a->find("in_c"), c->find_own("in_c"));

  PropertyHolder on_a(&manager, "a");
  PropertyHolder on_b(&manager, "b");
  auto heard_by_a = recorder();
  auto heard_by_b = recorder();
  on_a.get_string("in_a", "", heard_by_a);
  on_b.get_string("in_a", "", heard_by_b);
  manager.add_listener(&listener);
  // The change goes from a to b, which is built on a, and from b back to a, where it must stop.
  a->find_own("in_a")->set_value("2");
  EXPECT_THAT(heard_by_a->texts, ElementsAre("1", "2"));
  EXPECT_THAT(heard_by_b->texts, ElementsAre("1", "2"));
  // One event for a and one for b. Neither is a base of c, so c is not told.
  EXPECT_EQ(listener.events.size(), 2u);

  // A change in the set that is its own base reaches it once, and the sets
  // built on it.
  auto in_c = recorder();
  on_a.get_string("in_c", "", in_c);
  // Passes through c, b and a. The updater on a hears "4" once, despite both loops on the way.
  c->find_own("in_c")->set_value("4");
  EXPECT_THAT(in_c->texts, ElementsAre("3", "4"));

  // Removing sets of a cycle leaves no link behind.
  manager.remove_properties("a");
  // The set b was linked with a in both directions, so removing a has to take it out of the bases
  // as well as the derived sets of b.
  EXPECT_THAT(b->bases(), ElementsAre(c));
  EXPECT_THAT(b->derived(), IsEmpty());
  manager.remove_properties("c");
  EXPECT_THAT(b->bases(), IsEmpty());
}

TEST(PropertyModel, ALongChainOfBasesIsSearchedWithoutRecursion) {
  PropertyManager manager;
  // Deep enough that a search using one stack frame for each base could run out of stack.
  constexpr int kLength = 20000;
  for (int i = 0; i < kLength; ++i) manager.add_properties("set" + std::to_string(i));
  // Set i is built on set i + 1, so set0 is the far end from the value: its lookup crosses 19999
  // links to reach set19999.
  for (int i = 0; i + 1 < kLength; ++i)
    manager.find_properties("set" + std::to_string(i))->add_base("set" + std::to_string(i + 1));
  Properties* last = manager.find_properties("set" + std::to_string(kLength - 1));
  Property* bottom = add(last, "bottom", "found");
  Properties* first = manager.find_properties("set0");
  EXPECT_EQ(first->find("bottom"), bottom);

  PropertyHolder holder(&manager, "set0");
  auto updater = recorder();
  holder.get_string("bottom", "", updater);
  // Propagation runs the other way, through the derived sets, and has to cope with the same depth.
  bottom->set_value("changed");
  EXPECT_THAT(updater->texts, ElementsAre("found", "changed"));
}

TEST(PropertyModel, ADuplicateNameReplacesThePropertyInPlace) {
  PropertyManager manager;
  Properties* set = manager.add_properties("set");
  add(set, "x", "1");
  Property* y = add(set, "y", "2");
  // Kept alive past its replacement to see what happens to it.
  const auto kept_z = std::make_shared<Property>("z", "3");
  set->add_property(kept_z);

  // The new x takes the first position, where the old one was, instead of going to the end. The
  // old object is released by the set, so no pointer to it is kept here.
  Property* new_x = add(set, "x", "4");
  EXPECT_THAT(set->property_list(), ElementsAre(new_x, y, kept_z.get()));
  EXPECT_EQ(set->find("x"), new_x);
  EXPECT_EQ(new_x->owner(), set);

  Property* new_z = add(set, "z", "5");
  EXPECT_THAT(set->property_list(), ElementsAre(new_x, y, new_z));
  // Replacement clears the owner, which is what cuts the old property off: its later change to "6"
  // has no set to pass through.
  EXPECT_EQ(kept_z->owner(), nullptr);
  // The replaced property no longer reaches the set.
  kept_z->set_value("6");
  EXPECT_EQ(set->find("z")->value(), "5");
}

TEST(PropertyModel, RemovingAPropertyDropsItsUpdatersInThatSet) {
  PropertyManager manager;
  Properties* set = manager.add_properties("set");
  PropertyHolder holder(&manager, "set");
  auto updater = recorder();
  holder.get_string("x", "1", updater);
  holder.get_string("y", "2", recorder());
  manager.set_modified(false);

  set->remove_property("x");
  EXPECT_EQ(set->find("x"), nullptr);
  EXPECT_EQ(set->property_list().size(), 1u);
  EXPECT_EQ(set->updaters().count("x"), 0u);
  EXPECT_EQ(set->updaters().count("y"), 1u);
  EXPECT_TRUE(manager.is_modified());

  manager.set_modified(false);
  // The name is already gone, so this is no change and must not raise the modified flag.
  set->remove_property("x");
  EXPECT_FALSE(manager.is_modified());
}

TEST(PropertyModel, AddingASetOfAnotherManagerMovesIt) {
  // Declared ahead of the managers and holders, so the listeners are destroyed last. A holder
  // tells the listeners of its manager when it goes.
  Listener first_listener, second_listener;
  PropertyManager first;
  PropertyManager second;
  Properties* set = first.add_properties("set");
  add(set, "x", "1");
  PropertyHolder holder(&first, "set");
  first.add_listener(&first_listener);
  second.add_listener(&second_listener);

  // A copy of the shared pointer, not a reference into the map: the entry disappears from the
  // first manager during the move, and the set has to survive that.
  const std::shared_ptr<Properties> shared = first.properties_map().at("set");
  second.add_properties_set(shared);
  EXPECT_EQ(first.find_properties("set"), nullptr);
  EXPECT_EQ(second.find_properties("set"), set);
  EXPECT_EQ(set->manager(), &second);
  // A holder belongs to one manager, so it loses the set instead of following it to the second.
  EXPECT_EQ(holder.properties(), nullptr);
  EXPECT_THAT(first_listener.events, IsEmpty());
  EXPECT_THAT(second_listener.events, ElementsAre("added set"));
  EXPECT_TRUE(second.is_modified());

  // A new set under a taken name replaces the old one, whose holders are
  // unbound rather than left on a set nobody owns.
  PropertyHolder second_holder(&second, "set");
  second.add_properties_set(std::make_shared<Properties>("set"));
  // The old set is still kept alive by the shared pointer above, so the new one cannot have the
  // same address and the comparison is meaningful.
  EXPECT_NE(second.find_properties("set"), set);
  EXPECT_EQ(second_holder.properties(), nullptr);
}

TEST(PropertyModel, TheModifiedFlagFollowsEveryChange) {
  PropertyManager manager;
  Properties* set = manager.add_properties("set");
  Property* x = add(set, "x", "1");
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // The order matters: "y" and "other" are added before the cases that remove them, and set_value
  // writes "3" over "1" because an equal text would not count as a change.
  const std::vector<Case> cases = {
      {"add_property", [&] { add(set, "y", "2"); }},
      {"remove_property", [&] { set->remove_property("y"); }},
      {"Property::set_transient", [&] { x->set_transient(); }},
      {"Properties::set_transient", [&] { set->set_transient(); }},
      {"set_value", [&] { x->set_value("3"); }},
      {"add_properties", [&] { manager.add_properties("other"); }},
      {"remove_properties", [&] { manager.remove_properties("other"); }},
  };
  for (const Case& c : cases) {
    // Cleared before each case, so that every change has to raise the flag by itself.
    manager.set_modified(false);
    c.change();
    EXPECT_TRUE(manager.is_modified()) << c.what;
  }
  EXPECT_TRUE(x->is_transient());
}

TEST(PropertyModel, TransientIsTheOwnFlagOrTheSetsFlag) {
  PropertyManager manager;
  Properties* set = manager.add_properties("set");
  Property* x = add(set, "x", "1");
  EXPECT_FALSE(x->is_transient());
  set->set_transient();
  // The property's own flag was not set; the flag of its set is enough.
  EXPECT_TRUE(x->is_transient());
  EXPECT_TRUE(set->is_transient());
  // A property outside any set has just its own flag to answer from.
  Property free("free", "1");
  EXPECT_FALSE(free.is_transient());
  free.set_transient();
  EXPECT_TRUE(free.is_transient());
}

TEST(PropertyModel, HoldersAreAnnouncedToListeners) {
  PropertyManager manager;
  Listener listener;
  manager.add_listener(&listener);
  {
    // The path names no set yet, so the holder creates one. That is why "added set" comes before
    // "holder added".
    PropertyHolder holder(&manager, "set");
    EXPECT_EQ(manager.holders().count(&holder), 1u);
  }
  EXPECT_THAT(listener.events, ElementsAre("added set", "holder added", "holder removed"));
  EXPECT_THAT(manager.holders(), IsEmpty());
}

TEST(PropertyModel, SaveIfModifiedObeysTheFlagsAndTheFileName) {
  // A manager whose save only counts.
  class Counting : public PropertyManager {
   public:
    // Records the name and leaves the modified flag alone, so a flag found cleared after a save
    // was cleared by save_if_modified.
    void save(const std::string& file_name) override { saved.push_back(file_name); }
    void load(const std::string&) override {}
    std::vector<std::string> saved;
  };
  Counting manager;
  manager.add_properties("set");
  manager.save_if_modified();
  EXPECT_THAT(manager.saved, IsEmpty()) << "no file name";

  // The load override does nothing, so load_file itself must remember the name, drop the present
  // sets and clear the flag.
  manager.load_file("layout.bin");
  EXPECT_FALSE(manager.is_modified());
  EXPECT_THAT(manager.properties_map(), IsEmpty());
  manager.save_if_modified();
  EXPECT_THAT(manager.saved, IsEmpty()) << "not modified";

  manager.add_properties("set");
  manager.save_if_modified();
  EXPECT_THAT(manager.saved, ElementsAre("layout.bin"));
  EXPECT_FALSE(manager.is_modified());

  // The manager is left modified and with a file name. During the base destructor the derived part
  // is already gone, so a virtual call to save would not reach the counting override.
  manager.disable_saving();
  manager.add_properties("other");
  manager.save_if_modified();
  EXPECT_EQ(manager.saved.size(), 1u);
  EXPECT_TRUE(manager.saving_disabled());
  // The base destructor finds saving disabled and writes nothing.
}

TEST(PropertyModel, HoldersOutlivingTheirManagerAreUnbound) {
  // Both are on the heap so that the manager can be destroyed first, the reverse of the usual
  // order.
  auto manager = std::make_unique<PropertyManager>();
  auto holder = std::make_unique<PropertyHolder>(manager.get(), "set");
  holder->get_string("x", "1", recorder());
  manager.reset();
  EXPECT_EQ(holder->manager(), nullptr);
  EXPECT_EQ(holder->properties(), nullptr);
  // The default, not the stored "1": the value went with the manager's set.
  EXPECT_EQ(holder->get_string("x", "default"), "default");
  holder.reset();  // reaches no manager
}

TEST(PropertyModel, UpdatersMayDestroyHoldersAndSetsDuringAChange) {
  PropertyManager manager;
  Properties* base = manager.add_properties("base");
  add(base, "x", "1");
  manager.add_properties("one")->add_base("base");
  manager.add_properties("two")->add_base("base");
  auto first = std::make_unique<PropertyHolder>(&manager, "one");
  auto second = std::make_unique<PropertyHolder>(&manager, "two");
  auto on_second = recorder();
  auto on_first = recorder();
  // Whichever set is told first destroys the other holder and removes the
  // other set; the other updater must not be called after that.
  on_first->on_update = [&](const std::string& text) {
    // The first read already calls the updater with "1". Without this test the other holder would
    // be destroyed before the change under test.
    if (text == "2") {
      second.reset();
      manager.remove_properties("two");
    }
  };
  on_second->on_update = [&](const std::string& text) {
    if (text == "2") {
      first.reset();
      manager.remove_properties("one");
    }
  };
  first->get_string("x", "", on_first);
  second->get_string("x", "", on_second);

  base->find_own("x")->set_value("2");
  // Each updater hears "1" from its read, which makes two texts. Just one of them hears "2", since
  // it destroys the other holder, so the total is three whichever comes first.
  EXPECT_EQ(on_first->texts.size() + on_second->texts.size(), 3u);
  // The base and the set of the surviving holder.
  EXPECT_EQ(manager.properties_map().size(), 2u);
}

TEST(PropertyModel, AnUpdaterMayRemoveTheSetThatIsChanging) {
  PropertyManager manager;
  Properties* set = manager.add_properties("set");
  Property* x = add(set, "x", "1");
  PropertyHolder holder(&manager, "set");
  auto updater = recorder();
  updater->on_update = [&](const std::string& text) {
    // Runs inside the set_value call below, so that call has to finish although the set owning the
    // property has left the manager. Afterwards neither set nor x may be used, and the checks go
    // through the manager and the holder.
    if (text == "2") manager.remove_properties("set");
  };
  holder.get_string("x", "", updater);
  x->set_value("2");
  EXPECT_EQ(manager.find_properties("set"), nullptr);
  EXPECT_EQ(holder.properties(), nullptr);
}

}  // namespace
