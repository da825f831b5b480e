// The dialog control and its pages: which pages are built, clicks and
// right clicks, durations, a finished dialog that turns no more pages, page
// actions that turn the page themselves, dialogs without pages, tracks and
// sounds on the page's clock, and the design-mode size.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog_control_support.h"
#include "halvo/mobrin_game/dialogs/DialogPageSpot.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"

namespace {

using namespace dialog_test;

class DialogControlTest : public DialogFixture {};

// Update, Left and Right fill this struct by position, so the order of its fields matters. Update
// names only the first two and leaves the point at its default. A default click at 1, 1 hits a
// dialog that has no position of its own.
struct Step {
  enum Kind { update, left, right } kind;
  float seconds = 0;  // update
  int x = 1, y = 1;   // clicks
};
Step Update(float seconds) { return {Step::update, seconds}; }
Step Left(int x = 1, int y = 1) { return {Step::left, 0, x, y}; }
Step Right(int x = 1, int y = 1) { return {Step::right, 0, x, y}; }
std::vector<Step> Repeat(int count, const Step& step) { return std::vector<Step>(count, step); }

// Actions "a<n>" on every page n of 1..5; the attributes of page_1.
std::string PagesWithActions(const std::string& page_1) {
  std::string pages;
  // Five page nodes are written whatever pages_count says. Pages after the fifth have no node and
  // so no actions, which is why 25 clicks through 25 pages expect only a1 to a5. With fewer pages
  // the surplus nodes go unused.
  for (int n = 1; n <= 5; ++n) {
    const std::string number = std::to_string(n);
    // The extra attributes go on page_1 alone. For duration="2" the first node becomes <page_1
    // duration="2"><actions actions="a1"/></page_1>.
    pages += "<page_" + number + (n == 1 ? " " + page_1 : "") + "><actions actions=\"a" + number +
             "\"/></page_" + number + ">";
  }
  return pages;
}

std::vector<std::string> Names(const std::string& prefix, int first, int last) {
  std::vector<std::string> names;
  // Both ends are included: Names("d:a", 1, 5) gives d:a1 to d:a5.
  for (int n = first; n <= last; ++n) names.push_back(prefix + std::to_string(n));
  return names;
}

TEST_F(DialogControlTest, PagesClicksAndDurations) {
  struct Case {
    const char* name;
    std::string attributes;  // of the dialog "root/d", then after "|" those of its page_1
    int start_page;
    bool click_through;
    std::vector<Step> steps;
    std::vector<std::string> pages;  // shown and waiting, after the steps
    // Counts from 0, while page names count from 1. When a dialog finishes by leaving its last
    // page, the index goes one past that page but the page stays in the list: two pages clicked
    // through give index 2 and still page_2.
    int page_index;
    int finished;
    // The fixture's dispatcher carries the label "d", so action a1 is recorded as d:a1. A page's
    // actions are expected when it is left, not when it is shown.
    std::vector<std::string> executed;
    std::vector<bool> handled;  // one per click
  };
  // Clicks meant to turn a page at once need deny_skip="0". Without it the fourth case ignores
  // clicks at 0 and 0.3 seconds and turns at 0.6. In the case of clicks outside, the rectangle
  // covers 100 to 149 on each axis, so 149, 149 turns the page while 150 and 99 miss; the missed
  // clicks still count as handled. The duration cases step by 0.5, which floats hold exactly, so
  // four updates put the clock at exactly 2 and the fifth turns the page.
  const Case cases[] = {
      {"30 pages build 25",
       "pages_count=\"30\"",
       0,
       false,
       {},
       Names("page_", 1, 25),
       0,
       0,
       {},
       {}},
      {"the 25th page finishes",
       "pages_count=\"30\" deny_skip=\"0\"",
       0,
       false,
       Repeat(25, Left()),
       {"page_25"},
       25,
       1,
       Names("d:a", 1, 5),
       std::vector<bool>(25, true)},
      {"start page 2 of 4", "pages_count=\"4\"", 2, false, {}, {"page_3", "page_4"}, 2, 0, {}, {}},
      {"start page 2 counts on",
       "pages_count=\"4\" deny_skip=\"0\"",
       2,
       false,
       {Left()},
       {"page_4"},
       3,
       0,
       {"d:a3"},
       {true}},
      {"clicks within deny_skip do nothing",
       "pages_count=\"3\"",
       0,
       false,
       {Left(), Right(), Update(0.3f), Left(), Update(0.3f), Left()},
       {"page_2", "page_3"},
       1,
       0,
       {"d:a1"},
       {true, true, true, true}},
      {"clicks outside do nothing",
       "pages_count=\"3\" deny_skip=\"0\" position=\"100; 100\" dimensions=\"50; 50\"",
       0,
       false,
       {Left(10, 10), Right(150, 120), Left(149, 149), Right(99, 120)},
       {"page_2", "page_3"},
       1,
       0,
       {"d:a1"},
       {true, true, true, true}},
      {"click_through reports nothing handled but turns pages",
       "pages_count=\"3\" deny_skip=\"0\"",
       0,
       true,
       {Left(), Left(60, 60)},
       {"page_2", "page_3"},
       1,
       0,
       {"d:a1"},
       {false, false}},
      {"a right click on page 1 of 3 runs every page's actions",
       "pages_count=\"3\" deny_skip=\"0\"",
       0,
       false,
       {Right()},
       {"page_3"},
       3,
       1,
       {"d:a1", "d:a2", "d:a3"},
       {true}},
      {"a right click on the last page",
       "pages_count=\"2\" deny_skip=\"0\"",
       1,
       false,
       {Right()},
       {"page_2"},
       2,
       1,
       {"d:a2"},
       {true}},
      {"a finished dialog turns no more pages",
       "pages_count=\"2\" deny_skip=\"0\"",
       0,
       false,
       {Left(), Left(), Left(), Right(), Update(0.1f), Left()},
       {"page_2"},
       2,
       1,
       {"d:a1", "d:a2"},
       {true, true, true, true, true}},
      {"duration 2 ends at the update that starts at 2",
       "pages_count=\"2\"|duration=\"2\"",
       0,
       false,
       Repeat(4, Update(0.5f)),
       {"page_1", "page_2"},
       0,
       0,
       {},
       {}},
      {"duration 2, one update more",
       "pages_count=\"2\"|duration=\"2\"",
       0,
       false,
       Repeat(5, Update(0.5f)),
       {"page_2"},
       1,
       0,
       {"d:a1"},
       {}},
      {"the last page's time finishes the dialog once",
       "pages_count=\"1\"|duration=\"0.5\"",
       0,
       false,
       Repeat(5, Update(0.5f)),
       {"page_1"},
       1,
       1,
       {"d:a1"},
       {}},
      {"duration 0 waits for a click",
       "pages_count=\"2\"",
       0,
       false,
       Repeat(1000, Update(0.1f)),
       {"page_1", "page_2"},
       0,
       0,
       {},
       {}},
      {"pages_count 0 finishes at the first update",
       "pages_count=\"0\"",
       0,
       false,
       {Update(0.01f)},
       {},
       0,
       1,
       {},
       {}},
      {"pages_count -3 finishes at the first update",
       "pages_count=\"-3\"",
       0,
       false,
       {Update(0.01f)},
       {},
       0,
       1,
       {},
       {}},
      {"a start page past the end finishes at the first update",
       "pages_count=\"3\"",
       5,
       false,
       {Update(0.01f)},
       {},
       5,
       1,
       {},
       {}},
      {"a negative start page counts as 0",
       "pages_count=\"2\"",
       -7,
       false,
       {},
       {"page_1", "page_2"},
       0,
       0,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a bar, find gives npos and substr(0, npos) keeps the whole string for the dialog.
    // The check for npos below is needed because npos + 1 wraps to 0, which would hand the
    // dialog's attributes to page_1 as well.
    const size_t bar = c.attributes.find('|');
    WriteLayout("<root><d " + c.attributes.substr(0, bar) + ">" +
                PagesWithActions(bar == std::string::npos ? "" : c.attributes.substr(bar + 1)) +
                "</d></root>");
    // The record and the counter belong to the fixture and outlive each case, so they are cleared
    // before the next control is made.
    dispatcher->executed.clear();
    finished = 0;
    // MakeControl sets the finished callback only after construction, so a finish has to be
    // reported by a later update or click to be counted. The cases without pages therefore run one
    // update first.
    auto control = MakeControl("root/d", c.start_page);
    control->set_click_through(c.click_through);
    std::vector<bool> handled;
    for (const Step& step : c.steps) {
      // Updates add nothing to handled, so six steps with one update among them leave five
      // entries.
      if (step.kind == Step::update)
        control->update_dialog(step.seconds);
      else
        handled.push_back(
            static_cast<bool>(Click(*control, step.kind == Step::right, step.x, step.y)));
    }
    std::vector<std::string> pages;
    // Drops the prefix "root/d/", seven characters, so "root/d/page_2" becomes "page_2". Another
    // dialog path in this test would need another length.
    for (const std::string& path : PagePaths(*control)) pages.push_back(path.substr(7));
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(control->page_index(), c.page_index);
    EXPECT_EQ(finished, c.finished);
    EXPECT_EQ(dispatcher->executed, c.executed);
    EXPECT_EQ(handled, c.handled);
  }
}

// A page action that turns the page itself (once): the turn goes on from the
// page after the one whose actions run, so no page's actions run twice and
// the dialog reports its end once.
TEST_F(DialogControlTest, APageActionThatTurnsThePageRunsEachPageOnce) {
  struct Case {
    const char* name;
    const char* pages_count;
    const char* turning;  // the action that turns the page
    // Enough clicks to reach and leave the page with the turning action: a2 needs two, since the
    // first click only leaves page_1.
    int clicks;
    std::vector<std::string> pages;
    int page_index;
    int finished;
    std::vector<std::string> executed;
  };
  // In the middle-page case one click leaves page_1 and runs a1, whose own turn leaves page_2 and
  // runs a2. The outer turn must not advance again, so the index ends at 2 with page_3 shown. With
  // only two pages the same nested turn ends the dialog, once.
  const Case cases[] = {
      {"on the last page", "2", "a2", 2, {"page_2"}, 2, 1, {"d:a1", "d:a2"}},
      {"on the only page", "1", "a1", 1, {"page_1"}, 1, 1, {"d:a1"}},
      {"on a middle page", "3", "a1", 1, {"page_3"}, 2, 0, {"d:a1", "d:a2"}},
      {"on the page before the last", "2", "a1", 1, {"page_2"}, 2, 1, {"d:a1", "d:a2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLayout(std::string("<root><d pages_count=\"") + c.pages_count + "\" deny_skip=\"0\">" +
                PagesWithActions("") + "</d></root>");
    dispatcher->executed.clear();
    finished = 0;
    auto control = MakeControl("root/d");
    bool turned = false;
    dispatcher->on_execute = [&](const NamedProperties& action) {
      if (action.name() != c.turning || turned) return;
      // Set before the turn, because next_page runs the next page's actions through this same
      // callback while the first call is still active.
      turned = true;
      control->next_page();
    };
    for (int i = 0; i < c.clicks; ++i) Click(*control, false);
    // The callback refers to locals of this loop, while the dispatcher lives as long as the
    // fixture. Left in place, it would hold dangling references once the iteration ends.
    dispatcher->on_execute = nullptr;
    // One more update before the counts are read, so that a second report of the end made by an
    // update would show in finished.
    control->update_dialog(0.1f);
    std::vector<std::string> pages;
    for (const std::string& path : PagePaths(*control)) pages.push_back(path.substr(7));
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(control->page_index(), c.page_index);
    EXPECT_EQ(finished, c.finished);
    EXPECT_EQ(dispatcher->executed, c.executed);
  }
}

TEST_F(DialogControlTest, AnEventAnotherControlHandledIsLeftAlone) {
  WriteLayout("<root><d pages_count=\"2\" deny_skip=\"0\"/></root>");
  auto control = MakeControl("root/d");
  auto other = MakeControl("root/d");
  halvo::mobrin::Input input;
  input.set_position({1, 1});
  halvo::mobrin::SelectPressEvent event(input);
  // The event is claimed by the other control before this one sees it. The same press unclaimed
  // would turn the page, since deny_skip is 0 and the point lies inside.
  event.set_handler(other.get());
  EXPECT_FALSE(control->handle_event(event));
  EXPECT_EQ(control->page_index(), 0);
  // The control still accepts such an event by its kind and place; only handle_event turns it
  // down.
  EXPECT_TRUE(control->accepts_event(event));
}

TEST_F(DialogControlTest, TracksFireOnThePagesClockInListOrder) {
  WriteLayout(
      "<root><d><page_1 spots=\"baloon; baloon_2; baloon_3; nothing; baloon_4\">"
      // Shown at once (no show_time), hidden at 1 (no alpha).
      "<baloon actions=\"show; hide\"><show/><hide start_time=\"1\"/></baloon>"
      // Equal start times: the list's order holds.
      "<baloon_2 actions=\"show_1; hide_1\"><show_1 start_time=\"0.5\"/>"
      "<hide_1 start_time=\"0.5\" alpha=\"0.25\"/></baloon_2>"
      "<baloon_3 actions=\"hide_1; show_1; wave\"><show_1 start_time=\"0.5\"/>"
      "<hide_1 start_time=\"0.5\"/></baloon_3>"
      // A fade over a second.
      "<baloon_4 actions=\"show\"><show show_time=\"1\" alpha=\"0.5\"/></baloon_4>"
      "</page_1></d></root>");
  auto control = MakeControl("root/d");
  ASSERT_EQ(control->pages().size(), 1u);
  // A reference into the first page, good only while that page stays in the control. This test
  // never turns the page.
  const auto& spots = control->pages().front()->spots();
  ASSERT_EQ(spots.size(), 4u);  // "nothing" is no kind
  auto alpha = [&](const char* name) { return spots.at(name)->alpha(); };
  for (const char* name : {"baloon", "baloon_2", "baloon_3", "baloon_4"})
    EXPECT_FLOAT_EQ(alpha(name), 0) << name;

  // The clock is now 0.25. A show without show_time reaches full alpha in the update that starts
  // it, while the fade of baloon_4 has begun but not yet moved.
  control->update_dialog(0.25f);
  EXPECT_FLOAT_EQ(alpha("baloon"), 1);
  EXPECT_FLOAT_EQ(alpha("baloon_2"), 0);
  EXPECT_FLOAT_EQ(alpha("baloon_4"), 0);
  EXPECT_TRUE(spots.at("baloon_4")->is_fading());
  // The clock reaches 0.5 and tracks with that start time fire in this same update. In baloon_3
  // the order of the actions attribute decides, not that of the nodes: hide_1 runs first and
  // show_1 leaves alpha at 1. The fade has run 0.25 of its second towards 0.5, so 0.25 * 0.5 =
  // 0.125.
  control->update_dialog(0.25f);
  EXPECT_FLOAT_EQ(alpha("baloon_2"), 0.25f);
  EXPECT_FLOAT_EQ(alpha("baloon_3"), 1);
  EXPECT_FLOAT_EQ(alpha("baloon_4"), 0.125f);
  control->update_dialog(0.25f);
  EXPECT_FLOAT_EQ(alpha("baloon"), 1);
  // The fourth update brings the clock to 1, the start time of the hide.
  control->update_dialog(0.25f);
  EXPECT_FLOAT_EQ(alpha("baloon"), 0);
}

TEST_F(DialogControlTest, EveryKindStartsInvisibleUntilATrackShowsIt) {
  WriteLayout(
      "<root><d><page_1 spots=\"text; image_2; baloon; animation; animation_3d; text_\">"
      "<text actions=\"show\"/><image_2 actions=\"show\"/><baloon actions=\"show\"/>"
      "<animation actions=\"show\"/><animation_3d actions=\"show\"/>"
      "</page_1></d></root>");
  auto control = MakeControl("root/d");
  const auto& spots = control->pages().front()->spots();
  std::vector<std::string> names;
  for (const auto& [name, spot] : spots) {
    names.push_back(name);
    EXPECT_FLOAT_EQ(spot->alpha(), 0) << name;
  }
  // Six names are listed but "text_" makes no spot. The spots come in name order, not in list
  // order.
  EXPECT_EQ(names,
            (std::vector<std::string>{"animation", "animation_3d", "baloon", "image_2", "text"}));
  // No "show" node is given, so each track takes its defaults, start time 0 and no fade, and even
  // this short update shows the spot fully.
  control->update_dialog(0.01f);
  for (const auto& [name, spot] : spots) EXPECT_FLOAT_EQ(spot->alpha(), 1) << name;
}

TEST_F(DialogControlTest, SoundsStartOnThePagesClockAndStopWhenThePageIsLeft) {
  WriteLayout(
      "<root><d pages_count=\"2\" deny_skip=\"0\">"
      "<page_1><sounds sounds=\"tone; late; bad; ; \"><late start_time=\"0.5\"/></sounds>"
      "</page_1></d></root>");
  auto control = MakeControl("root/d");
  control->update_dialog(0.1f);
  // What is recorded is each request to play, so "bad" appears although its player returned 0. The
  // blank entries of the list ask for nothing.
  EXPECT_EQ(played, (std::vector<std::string>{"tone", "bad"}));
  const int tone = handles["tone"];
  // Looking up a missing name in the map inserts 0, so this check catches both a sound never asked
  // for and one that failed to start.
  ASSERT_NE(tone, 0);
  EXPECT_TRUE(halvo::mobrin::is_sound_playing(tone));
  // Ten seconds on the page's clock. The one-second tone still counts as playing because nothing
  // mixes it, so only leaving the page can stop it.
  for (int i = 0; i < 100; ++i) control->update_dialog(0.1f);
  // Started once each; the one that failed is not tried again.
  EXPECT_EQ(played, (std::vector<std::string>{"tone", "bad", "late"}));
  const int late = handles["late"];
  EXPECT_TRUE(halvo::mobrin::is_sound_playing(late));

  Click(*control, false);
  EXPECT_FALSE(halvo::mobrin::is_sound_playing(tone));
  EXPECT_FALSE(halvo::mobrin::is_sound_playing(late));
}

TEST_F(DialogControlTest, SoundsOfPagesBehindTheFirstWait) {
  WriteLayout(
      "<root><d pages_count=\"2\" deny_skip=\"0\">"
      "<page_2><sounds sounds=\"tone\"/></page_2></d></root>");
  auto control = MakeControl("root/d");
  for (int i = 0; i < 5; ++i) control->update_dialog(0.1f);
  EXPECT_TRUE(played.empty());
  Click(*control, false);
  // The click only turns the page; the new page's sound starts with the next update.
  control->update_dialog(0.1f);
  EXPECT_EQ(played, std::vector<std::string>{"tone"});
}

TEST_F(DialogControlTest, DesignModeGrowsANewDialogToTheClientSize) {
  struct Case {
    const char* dimensions;  // of the description; null: none
    bool design_mode;
    halvo::mobrin::Control::Dimensions expected;
  };
  // In design mode 50 by 50 is treated like a description without dimensions and grows to the
  // client size. A difference in one dimension is enough to keep the size, and outside design mode
  // 50 by 50 stays.
  const Case cases[] = {
      {nullptr, true, {app->width, app->height}},
      {"50; 50", true, {app->width, app->height}},
      {"60; 50", true, {60, 50}},
      {"50; 50", false, {50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dimensions ? c.dimensions : "none");
    const std::string attribute =
        c.dimensions ? std::string(" dimensions=\"") + c.dimensions + "\"" : "";
    WriteLayout("<root><d" + attribute + "/></root>");
    auto control = MakeControl("root/d", 0, c.design_mode);
    EXPECT_EQ(control->dimensions(), c.expected);
    // The size must also be written back to the dialog's own property, even where the description
    // had none. Without that property find_own would have nothing to give and the test could not
    // read the value.
    const std::string stored = halvo::mobrin::find_property_manager(kDialogs)
                                   ->find_properties("root/d")
                                   ->find_own("dimensions")
                                   ->value();
    EXPECT_EQ(stored, std::to_string(c.expected.width) + "; " + std::to_string(c.expected.height));
  }
}

TEST_F(DialogControlTest, PagesCountEditedLiveRebuildsFromThePageShown) {
  WriteLayout("<root><d pages_count=\"3\" deny_skip=\"0\"/></root>");
  auto control = MakeControl("root/d");
  Click(*control, false);
  // The edit goes to the shared description, not to the control, which has to notice it by itself.
  // One click has made page_2 the page shown, so raising the count from 3 to 5 must give page_2 to
  // page_5 and not bring page_1 back.
  halvo::mobrin::find_property_manager(kDialogs)
      ->find_properties("root/d")
      ->find_own("pages_count")
      ->set_value("5");
  EXPECT_EQ(PagePaths(*control), (std::vector<std::string>{"root/d/page_2", "root/d/page_3",
                                                           "root/d/page_4", "root/d/page_5"}));
}

TEST(DialogSplitList, NamesAreTrimmedAndEmptyOnesLeftOut) {
  // The text splits into " a ", "b", an empty piece, " c\t" and a lone space. Trimming takes tabs
  // as well as spaces, and the two pieces left empty are dropped.
  EXPECT_EQ(gui::split_list(" a ;b;; c\t; "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(gui::split_list(""), std::vector<std::string>{});
  EXPECT_EQ(gui::split_list(";"), std::vector<std::string>{});
  EXPECT_EQ(gui::split_list("one"), std::vector<std::string>{"one"});
}

}  // namespace
