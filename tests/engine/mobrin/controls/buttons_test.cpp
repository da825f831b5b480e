// Push buttons: the event orders through the screen system's dispatch of
// window messages, the hand cursor, state sounds (recorded and through the
// real sound manager), hit masks of every size, the image, label and check
// buttons drawn into memory images, and buttons built from skins the tests
// write.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/mobrin/gui/control_test_support.h"
#include "engine/mobrin/spots/spots_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/sound/SoundManager.h"
#include "framework/sound/recording_sounds.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "platform/fake_window.h"
#include "platform/fs.h"
#include "platform/sound_device.h"
#include "platform/win_codes.h"
#include "support/SoundFiles.h"

namespace {

namespace m = halvo::mobrin;
namespace win = platform::win;
using halvo::math::Dimensions2;
using halvo::math::Point2;
using Log = std::vector<std::string>;
using spots_test::Canvas;

// Colour words are 0xAARRGGBB. These have full alpha, so a drawn pixel can be compared with the
// constant without allowing for what was on the canvas before.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kYellow = 0xFFFFFF00u;

// Drawing tints with 255/256 steps: a channel may come out one or two lower.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected) {
  // Walks the four bytes from blue at shift 0 up to alpha at shift 24, because comparing whole
  // words would let a small loss in red outweigh the other channels.
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFF);
    const int e = static_cast<int>((expected >> shift) & 0xFF);
    // The tolerance is one-sided: an expected 255 accepts 252 to 255, while an expected 0 accepts
    // nothing but 0. A pixel with even a trace of a wrong colour therefore fails.
    if (a > e || a + 3 < e)
      return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
  }
  return ::testing::AssertionSuccess();
}

// Packs a point the way mouse messages carry it in lParam, x in the low word and y in the high
// one: xy(20, 10) gives 0x000A0014. The masks keep a negative x from spilling into the y half.
intptr_t xy(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                               static_cast<uint32_t>(x & 0xFFFF));
}

std::shared_ptr<Kovra::MemoryImage> solid(int width, int height, uint32_t colour) {
  auto image = std::make_shared<Kovra::MemoryImage>();
  // The factors are widened before multiplying, so the pixel count is computed in size_t rather
  // than int.
  const std::vector<uint32_t> words(static_cast<size_t>(width) * static_cast<size_t>(height),
                                    colour);
  image->SetBits(words.data(), width, height);
  return image;
}

// An application that records every cursor kind set through the widget
// host's entry.
class CursorApp : public Kovra::KovraAppBase {
 public:
  // Records first and then forwards to the base, so GetCursorKind() still reports the current kind
  // while the test has the full sequence. In the expectations below, 1 is the hand and 0 the
  // pointer.
  void SetCursorKind(int kind) override {
    kinds.push_back(kind);
    Kovra::KovraAppBase::SetCursorKind(kind);
  }
  // Grows until a test clears it, so a test empties it just before the step whose cursor changes
  // it wants to see.
  std::vector<int> kinds;
};

using sound_test::RecordingSounds;

// Buttons without skins, offered window messages by a screen system over a
// widget manager of their own.
class ButtonEvents : public ::testing::Test {
 protected:
  // The members exist before this body runs, so env.root() is already usable as the current
  // directory. The 1024 x 768 area holds all the points the tests move to.
  ButtonEvents() {
    platform::set_manual_output(true);
    platform::fs::set_current_directory(env.root());
    manager.width = 1024;
    manager.height = 768;
  }
  // This body runs before the members are destroyed, so the manager is still there to let go of
  // its widgets. Sounds and the app config are reached through free functions rather than the
  // fixture, so they are reset here; otherwise a key such as the design mode one could carry over
  // into the next test.
  ~ButtonEvents() override {
    manager.RemoveAllWidgets();
    m::detail::release_all_sounds_for_tests();
    m::app_config()->clear();
  }

  // A recording button, the top-most of the tree so far. Its sound player
  // logs the state words, its callbacks the click and the hover.
  std::unique_ptr<m::BasicButton> button(const std::string& name, int x, int y, int w, int h) {
    // The caller owns the button and the manager gets a raw pointer to its widget. Tests rely on
    // this when they destroy a button by resetting the unique_ptr.
    auto b = std::make_unique<m::BasicButton>();
    b->set_position({x, y});
    b->set_dimensions({w, h});
    // With the name in front of the key, the sound "path" doubles as a log line: button "a" on
    // entering logs "a activated". The name is captured by value below because the callbacks
    // outlive this call.
    b->set_sound(name + " %state%");
    b->set_sound_player([this](const std::string& path) { log.push_back(path); });
    b->set_on_click([this, name] { log.push_back(name + " click"); });
    b->set_on_activation(
        [this, name](bool on) { log.push_back(name + (on ? " hover" : " unhover")); });
    manager.AddWidget(&b->widget());
    return b;
  }
  // Messages go straight into the screen system, so a test step has finished by the time the call
  // returns.
  void move(int x, int y) { system.handle_message(win::WM_MOUSEMOVE, 0, xy(x, y)); }
  // Press and release pass 0 as their position, yet they reach a button at (10, 10) after a move
  // onto it. The place that counts is the one left by the last move, so a test must move before it
  // presses.
  void press() { system.handle_message(win::WM_LBUTTONDOWN, win::MK_LBUTTON, 0); }
  void release() { system.handle_message(win::WM_LBUTTONUP, 0, 0); }

  // Declaration order matters from here on: the system is built with a pointer to the manager, so
  // the manager comes before it and is destroyed after it.
  app_test::AppEnvironment env;
  CursorApp app;
  Kovra::WidgetManager manager{nullptr};
  m::ScreenSystem system{&manager, nullptr};
  Log log;
};

// ---- Event orders ------------------------------------------------------------------------

TEST_F(ButtonEvents, EventOrders) {
  // a covers (10, 10)-(50, 30) and sets the cursor itself; b, on top of it,
  // covers (40, 10)-(80, 30) and leaves the cursor to the framework.
  struct Step {
    // One letter selects the call in the loop below; x and y are read for 'm' alone and stay 0 in
    // the other steps.
    char kind;  // 'm' move, 'p' press, 'r' release, 'h' hide a, 'd' disable a
    int x = 0, y = 0;
  };
  struct Case {
    const char* name;
    bool with_b;
    std::vector<Step> steps;
    // The complete log in order, sound words and callbacks mixed, so the order between the two is
    // tested as well.
    Log expected;
    std::vector<int> kinds;  // the cursor kinds set, in order
    // Tells a press that is still held from one that ended; the log alone would not show a
    // selection dropped silently.
    bool a_selected_after;
  };
  // The rows fix these rules: the state sound comes before its callback, deselection comes before
  // the click, and a click needs the pointer inside at the release. In the first overlap row b
  // stands first in both changes of hover ("b deactivated" before "a activated", then "b
  // activated" before "a deactivated"), since the top button is offered the move first.
  const std::vector<Case> cases = {
      {"press and release inside",
       false,
       {{'m', 20, 20}, {'p'}, {'r'}},
       {"a activated", "a hover", "a selected", "a deselected", "a click"},
       {1},
       false},
      {"release outside",
       false,
       {{'m', 20, 20}, {'p'}, {'m', 100, 100}, {'r'}},
       {"a activated", "a hover", "a selected", "a deactivated", "a unhover", "a deselected"},
       {1, 0},
       false},
      {"back inside before the release clicks",
       false,
       {{'m', 20, 20}, {'p'}, {'m', 100, 100}, {'m', 21, 20}, {'r'}},
       {"a activated", "a hover", "a selected", "a deactivated", "a unhover", "a activated",
        "a hover", "a deselected", "a click"},
       {1, 0, 1},
       false},
      {"lost release: the second press deselects",
       false,
       {{'m', 20, 20}, {'p'}, {'p'}},
       {"a activated", "a hover", "a selected", "a deselected"},
       {1},
       false},
      {"release after the lost one does nothing",
       false,
       {{'m', 20, 20}, {'p'}, {'p'}, {'r'}},
       {"a activated", "a hover", "a selected", "a deselected"},
       {1},
       false},
      {"release without a press",
       false,
       {{'m', 20, 20}, {'r'}},
       {"a activated", "a hover"},
       {1},
       false},
      {"press outside", false, {{'m', 5, 5}, {'p'}, {'r'}}, {}, {}, false},
      {"pressed and still held",
       false,
       {{'m', 20, 20}, {'p'}},
       {"a activated", "a hover", "a selected"},
       {1},
       true},
      {"moves inside activate once and set the hand once",
       false,
       {{'m', 20, 20}, {'m', 21, 21}, {'m', 22, 22}},
       {"a activated", "a hover"},
       {1},
       false},
      {"hiding restores the pointer",
       false,
       {{'m', 20, 20}, {'h'}, {'m', 21, 20}},
       {"a activated", "a hover"},
       {1, 0},
       false},
      {"disabling restores the pointer",
       false,
       {{'m', 20, 20}, {'d'}, {'m', 21, 20}},
       {"a activated", "a hover"},
       {1, 0},
       false},
      {"overlap: only the top one becomes active",
       true,
       {{'m', 45, 20}, {'m', 15, 20}, {'m', 45, 20}},
       {"b activated", "b hover", "b deactivated", "b unhover", "a activated", "a hover",
        "b activated", "b hover", "a deactivated", "a unhover"},
       {1, 0},
       false},
      {"overlap: the top one takes the click",
       true,
       {{'m', 45, 20}, {'p'}, {'r'}},
       {"b activated", "b hover", "b selected", "b deselected", "b click"},
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // The input outlives the cases, so the pointer left by the previous one must be taken off the
    // area where the new buttons will appear. (0, 0) lies outside both of them.
    system.input().set_position({0, 0});
    auto a = button("a", 10, 10, 40, 20);
    // From here on a reports its cursor through the app, which is what fills kinds. b never calls
    // this, so the second overlap row expects no kinds at all.
    a->use_custom_cursor();
    std::unique_ptr<m::BasicButton> b;
    // Created after a and therefore above it. The two share x from 40 up to 50, which is where the
    // overlap rows point with x = 45.
    if (c.with_b) b = button("b", 40, 10, 40, 20);
    // Cleared after the buttons are built, so what the previous case left does not count. A button
    // destroyed while showing the hand sets the pointer kind again, as the "pressed and still
    // held" row does at its end.
    app.kinds.clear();
    for (const Step& step : c.steps) {
      if (step.kind == 'm') move(step.x, step.y);
      if (step.kind == 'p') press();
      if (step.kind == 'r') release();
      if (step.kind == 'h') a->hide();
      if (step.kind == 'd') a->disable();
    }
    EXPECT_EQ(log, c.expected);
    // The kinds are compared as a whole sequence, so a repeated call with the same kind fails too.
    EXPECT_EQ(app.kinds, c.kinds);
    EXPECT_EQ(a->is_selected(), c.a_selected_after);
  }
}

TEST_F(ButtonEvents, ButtonsWantCursorEventsOnly) {
  auto a = button("a", 0, 0, 10, 10);
  m::Input input;
  m::PositionEvent moved(input, {0, 0});
  m::SelectPressEvent pressed(input);
  m::WheelEvent wheel(input, 120);
  m::KeyPressEvent key(input, 13, false);
  m::CharEvent typed(input, 'a', false);
  // Accepting and handling are separate answers. accepts_event() says which kinds of event a
  // button wants to be offered, handle_event() whether it took one; the wheel gets true from the
  // first and false from the second.
  EXPECT_TRUE(a->accepts_event(moved).get());
  EXPECT_TRUE(a->accepts_event(pressed).get());
  EXPECT_TRUE(a->accepts_event(wheel).get());
  EXPECT_FALSE(a->accepts_event(key).get());
  EXPECT_FALSE(a->accepts_event(typed).get());
  // Taken by nobody: a wheel inside is not handled.
  EXPECT_FALSE(a->handle_event(wheel).get());
  EXPECT_FALSE(a->handle_event(key).get());
}

TEST_F(ButtonEvents, StatesOrderDisabledSelectedActive) {
  auto a = button("a", 0, 0, 10, 10);
  // The conditions pile up instead of replacing each other: the pointer stays inside during the
  // press and no release is sent before disable(). Each expectation thus shows the newer state
  // winning over those still in force.
  EXPECT_EQ(a->state(), m::BasicButton::normal);
  move(5, 5);
  EXPECT_EQ(a->state(), m::BasicButton::active);
  press();
  EXPECT_EQ(a->state(), m::BasicButton::selected);
  a->disable();
  EXPECT_EQ(a->state(), m::BasicButton::disabled);
}

TEST_F(ButtonEvents, SetSelectedClicksOnlyWhenSelecting) {
  auto a = button("a", 0, 0, 10, 10);
  // Selecting from code gives the click at once, whereas a mouse press gives it at the release.
  // The repeated calls change nothing and so log nothing, and without a move there is no hover
  // entry.
  a->set_selected(true);
  a->set_selected(true);
  a->deselect();
  a->deselect();
  EXPECT_EQ(log, (Log{"a selected", "a click", "a deselected"}));
}

TEST_F(ButtonEvents, TheTooltipShowsOnlyWhileHovered) {
  auto a = button("a", 0, 0, 10, 10);
  auto tip = std::make_shared<m::Control>();
  a->set_tooltip(tip);
  // The tooltip is stored but not handed out yet; tooltip() answers for the current hover and not
  // for what was set.
  EXPECT_EQ(a->tooltip(), nullptr);
  move(5, 5);
  EXPECT_EQ(a->tooltip(), tip);
  move(50, 50);
  EXPECT_EQ(a->tooltip(), nullptr);
}

TEST_F(ButtonEvents, ACallbackMayDestroyItsButton) {
  // Offered directly: the button must not touch itself after a callback
  // that destroyed it.
  m::Input input;
  // The point lies inside the buttons made below, which all start at (0, 0) with 10 x 10. The
  // events are built on this input and reused for one button after the other.
  input.set_position({5, 5});
  m::PositionEvent moved(input, {0, 0});
  m::SelectPressEvent pressed(input);
  m::SelectReleaseEvent released(input);

  auto a = button("a", 0, 0, 10, 10);
  // Resetting the pointer destroys the button while its own handle_event() is still running,
  // together with the callback being called. After the call the handler may use nothing but its
  // own locals.
  a->set_on_click([&] { a.reset(); });
  // A click needs the hover and then the press, so both are sent before the release that triggers
  // the destruction.
  a->handle_event(moved);
  a->handle_event(pressed);
  // The result must survive the button: the release still counts as handled although the handler's
  // object is gone.
  EXPECT_TRUE(a->handle_event(released).get());
  EXPECT_EQ(a, nullptr);

  auto b = button("b", 0, 0, 10, 10);
  b->set_on_activation([&](bool) { b.reset(); });
  // The own cursor adds work to the same move that runs the activation callback, so a handler that
  // touched the cursor state after the callback would use a destroyed button.
  b->use_custom_cursor();
  EXPECT_TRUE(b->handle_event(moved).get());
  EXPECT_EQ(b, nullptr);

  auto c = button("c", 0, 0, 10, 10);
  // The sound is played before the activation callback, so here the button disappears earlier in
  // the same move, with that callback still to come.
  c->set_sound_player([&](const std::string&) { c.reset(); });
  c->handle_event(moved);
  EXPECT_EQ(c, nullptr);

  // A check button toggled by its release, destroyed by the check callback.
  m::Control root;
  auto d = std::make_unique<m::ImageCheckButton>(root, "");
  d->set_dimensions({10, 10});
  // The toggle adds one more callback to the release, and a handler that went on to the click
  // afterwards would use a destroyed button.
  d->set_on_check([&](bool) { d.reset(); });
  d->handle_event(moved);
  d->handle_event(pressed);
  d->handle_event(released);
  EXPECT_EQ(d, nullptr);

  // The same through the screen system's dispatch, with a button below.
  auto below = button("below", 0, 0, 10, 10);
  // Added after below and covering the same area, so e is offered the events first and is
  // destroyed while the dispatch still has another button to consider.
  auto e = button("e", 0, 0, 10, 10);
  // This replaces the logging click callback, which is why the expected log ends with "e
  // deselected" and has no click entry.
  e->set_on_click([&] { e.reset(); });
  log.clear();
  move(5, 5);
  press();
  release();
  EXPECT_EQ(e, nullptr);
  // The button below saw the events it was offered but took none.
  EXPECT_EQ(log, (Log{"e activated", "e hover", "e selected", "e deselected"}));
  // The move was taken by e, so the button below must not become active, even though nothing
  // covers it any more.
  EXPECT_FALSE(below->is_active());
}

// ---- The hand cursor -----------------------------------------------------------------------

TEST_F(ButtonEvents, OwnCursorSetsTheHandOnceAndPutsThePointerBack) {
  struct Case {
    const char* name;
    // The steps share one button and run in order; each one begins with the pointer position and
    // cursor kind the previous step left.
    std::function<void(m::BasicButton&)> act;
    std::vector<int> kinds;  // cursor kinds set by the step
  };
  const std::vector<Case> steps = {
      {"entering shows the hand", [&](m::BasicButton&) { move(5, 5); }, {1}},
      {"moving inside sets nothing more", [&](m::BasicButton&) { move(6, 6); }, {}},
      {"another kind set meanwhile is replaced",
       [&](m::BasicButton&) {
         // The foreign kind is recorded as well, so the list is emptied before the move and what
         // remains is the button's own answer. It must go by the kind in force now, and not by a
         // note that it has shown the hand before.
         app.SetCursorKind(3);
         app.kinds.clear();
         move(7, 7);
       },
       {1}},
      {"leaving shows the pointer", [&](m::BasicButton&) { move(50, 50); }, {0}},
      {"outside again sets nothing", [&](m::BasicButton&) { move(51, 50); }, {}},
      {"hiding restores the pointer",
       [&](m::BasicButton& b) {
         move(5, 5);
         b.hide();
       },
       {1, 0}},
      {"hidden buttons are not offered events",
       [&](m::BasicButton& b) {
         // The button was hidden by the previous step, so this move passes it by. Making it
         // visible again must not set a cursor either: that waits for the next move.
         move(6, 5);
         b.set_visible(true);
       },
       {}},
      {"disabling restores the pointer",
       [&](m::BasicButton& b) {
         move(5, 6);
         b.disable();
       },
       {1, 0}},
      {"enabled again, the hand comes back",
       [&](m::BasicButton& b) {
         b.set_enabled(true);
         move(5, 7);
       },
       {1}},
  };
  auto a = button("a", 0, 0, 10, 10);
  a->use_custom_cursor();
  // Taking over the cursor switches the widget's flag off, so that the button and the framework do
  // not both decide the kind.
  EXPECT_FALSE(a->widget().handCursor);
  for (const Case& step : steps) {
    SCOPED_TRACE(step.name);
    app.kinds.clear();
    step.act(*a);
    EXPECT_EQ(app.kinds, step.kinds);
  }
  // Destroyed while showing the hand: the pointer comes back.
  app.kinds.clear();
  a.reset();
  EXPECT_EQ(app.kinds, std::vector<int>{0});
  // Reads the kind in force as well as the recorded call, which shows that the call reached the
  // base class.
  EXPECT_EQ(static_cast<int>(app.GetCursorKind()), 0);
}

TEST_F(ButtonEvents, AButtonUnderATakenMovePutsThePointerBack) {
  auto a = button("a", 10, 10, 40, 20);
  a->use_custom_cursor();
  // a becomes active and shows the hand while it is still alone; the button placed on top comes
  // afterwards.
  move(15, 20);
  auto b = button("b", 40, 10, 40, 20);  // handles moves without own cursor
  app.kinds.clear();
  // x = 45 lies in a (10 up to 50) and in b (40 up to 80). b takes the move and sets no kind, so a
  // has to learn that it lost the hover and put the pointer back itself.
  move(45, 20);
  EXPECT_EQ(app.kinds, std::vector<int>{0});
  EXPECT_FALSE(a->is_active());
  EXPECT_TRUE(b->is_active());
}

TEST_F(ButtonEvents, WithoutOwnCursorTheFrameworkShowsTheHand) {
  auto a = button("a", 0, 0, 10, 10);
  EXPECT_TRUE(a->widget().handCursor);
  move(5, 5);
  move(50, 50);
  a->hide();
  a.reset();
  // Entering, leaving, hiding and destroying are all covered by one list: with the flag left on,
  // the button makes no cursor call of its own.
  EXPECT_TRUE(app.kinds.empty());
}

// ---- Hit masks --------------------------------------------------------------------------------

// A mask whose pixel (x, y) is opaque exactly when (x + 2y) % 3 == 0.
std::shared_ptr<Kovra::MemoryImage> striped_mask(int width, int height) {
  auto mask = std::make_shared<Kovra::MemoryImage>();
  // A width or height of 0 gives an empty array, a case the size test below includes.
  std::vector<uint32_t> words(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      words[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          (x + 2 * y) % 3 == 0 ? 0x01000000u : 0x00FFFFFFu;
  // The two words differ in alpha and colour on purpose: the opaque pixels have the lowest alpha
  // above zero and the transparent ones are white. A hit test that looked at colour, or asked for
  // full alpha, would fail. Pixel (1, 1) is opaque since 1 + 2 = 3, pixel (0, 1) is not since 2 %
  // 3 is 2.
  mask->SetBits(words.data(), width, height);
  return mask;
}

TEST_F(ButtonEvents, MasksOfEverySizeAreReadOnlyWithinThemselves) {
  // The mask sizes run from empty over smaller and equal to larger than these 6 x 5 pixels, each
  // direction on its own.
  auto a = button("a", 20, 30, 6, 5);
  for (int mask_width = 0; mask_width <= 9; ++mask_width) {
    for (int mask_height = 0; mask_height <= 8; ++mask_height) {
      SCOPED_TRACE(std::to_string(mask_width) + " x " + std::to_string(mask_height));
      // An empty mask is not the same as none: with 0 x 0 the button is hit nowhere, whereas
      // nullptr brings the rectangle back.
      a->set_input_mask(striped_mask(mask_width, mask_height));
      // The scanned area reaches past the button on all sides, and also past the largest mask,
      // which would end at x = 29 and y = 38.
      for (int y = 25; y < 40; ++y) {
        for (int x = 15; x < 32; ++x) {
          const int lx = x - 20;
          const int ly = y - 30;
          // A hit needs the point inside the button and inside the mask, and an opaque pixel
          // there. For (22, 32) the local point is (2, 2) and 2 + 4 = 6, so it counts once the
          // mask is at least 3 x 3.
          const bool expected = lx >= 0 && ly >= 0 && lx < 6 && ly < 5 && lx < mask_width &&
                                ly < mask_height && (lx + 2 * ly) % 3 == 0;
          ASSERT_EQ(a->contains({x, y}), expected) << x << "," << y;
        }
      }
    }
  }
  // Without the mask the rectangle counts again, and the framework's hand.
  a->set_input_mask(nullptr);
  EXPECT_TRUE(a->widget().handCursor);
  EXPECT_TRUE(a->contains({21, 31}));
  // x = 26 is 20 + 6, the first column past the right edge, so the far edges do not belong to the
  // button.
  EXPECT_FALSE(a->contains({26, 31}));
}

TEST_F(ButtonEvents, AMaskedButtonTakesTheHandOverAndIgnoresTransparentPixels) {
  auto a = button("a", 0, 0, 4, 1);
  auto mask = solid(4, 1, 0xFF000000u);
  // Pixel 2 keeps a white colour but loses its alpha. Writing through GetBits() bypasses
  // SetBits(), so BitsChanged() follows to announce the edit.
  mask->GetBits()[2] = 0x00FFFFFFu;
  mask->BitsChanged();
  a->set_input_mask(mask);
  // Setting a mask takes the cursor over without a call to use_custom_cursor(). The framework's
  // flag applies to the whole widget, while the hand should appear over the opaque pixels alone.
  EXPECT_FALSE(a->widget().handCursor);
  // (2, 0) lies within the 4 x 1 rectangle but on the transparent pixel, so there is neither a
  // state change nor a cursor call.
  move(2, 0);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(app.kinds.empty());
  move(1, 0);
  EXPECT_EQ(log, (Log{"a activated", "a hover"}));
  EXPECT_EQ(app.kinds, std::vector<int>{1});
}

// ---- State sounds ------------------------------------------------------------------------------

TEST_F(ButtonEvents, StateWordsReplaceEveryKeyOfTheTemplate) {
  struct Case {
    const char* sound;
    Log expected;
  };
  const std::vector<Case> cases = {
      {"s/%state%/%state%.ogg",
       {"s/activated/activated.ogg", "s/selected/selected.ogg", "s/deselected/deselected.ogg",
        "s/deactivated/deactivated.ogg"}},
      {"s/same.ogg", {"s/same.ogg", "s/same.ogg", "s/same.ogg", "s/same.ogg"}},
      {"", {}},
  };
  auto a = button("a", 0, 0, 10, 10);
  // With both callbacks removed the log holds nothing but sound paths, which can then be compared
  // with the templates directly. An empty callback has to be tolerated by the button.
  a->set_on_click(nullptr);
  a->set_on_activation(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound);
    log.clear();
    a->set_sound(c.sound);
    // One full visit gives the four state words in the order activated, selected, deselected,
    // deactivated. It ends outside the button, so the next case starts with a fresh entry. A
    // template without the key is played four times unchanged, and an empty one is not played.
    move(5, 5);
    press();
    release();
    move(50, 50);
    EXPECT_EQ(log, c.expected);
  }
}

TEST_F(ButtonEvents, StateSoundsPlayWithoutCreatingPlaceholders) {
  platform::FakeWindow window{platform::WindowConfig{}};
  // Held by a raw pointer because the app's soundManager is one too; the test deletes it itself at
  // the end, after taking it out of the app.
  auto* sounds = new RecordingSounds(&window, false);
  sounds->SetCacheFolder(env.root() + "/cached");
  app.soundManager = sounds;
  // Placeholders would be written for designers: this is their mode.
  m::app_config()->set("debug/@design_mode", "true");
  test_support::WavLayout layout;
  layout.channels = 1;
  // A hundred equal 16-bit samples in one channel: a short but real sound for the loader to read.
  const std::vector<uint8_t> wav =
      test_support::MakeWav(test_support::Pcm16Bytes(std::vector<int16_t>(100, 8000)), layout);
  {
    // Of the four state words this one alone gets a file, so the same button meets both a sound
    // that exists and three that do not.
    const std::string path = env.root() + "/data/sounds/btn_selected.wav";
    halvo::create_directories(path.c_str());
    const platform::fs::Handle file =
        platform::fs::open(path, platform::fs::access_write, platform::fs::share_none,
                           platform::fs::Disposition::create_or_replace);
    ASSERT_NE(file, platform::fs::invalid_handle);
    platform::fs::write(file, wav.data(), wav.size());
    // Closed before anything is played, since the handle was opened without sharing.
    platform::fs::close(file);
  }

  // No sound player is set, so playing goes through the app's sound manager. The button is not
  // part of a widget tree either, because play_state_sound() is called directly.
  m::BasicButton a;
  a.set_dimensions({10, 10});
  a.set_sound("data/sounds/btn_%state%.ogg");
  for (const char* word : {"activated", "selected", "deselected", "deactivated"})
    a.play_state_sound(word);
  // The manager is asked with the extension removed and backslashes for slashes:
  // "data/sounds/btn_activated.ogg" arrives as "data\\sounds\\btn_activated". The missing sounds
  // are asked for too, so it is not the request that is left out.
  EXPECT_EQ(sounds->asked(), (std::vector<std::string>{
                                 "data\\sounds\\btn_activated", "data\\sounds\\btn_selected",
                                 "data\\sounds\\btn_deselected", "data\\sounds\\btn_deactivated"}));
  for (const char* missing : {"activated", "deselected", "deactivated"}) {
    // A placeholder would show up as a .wav beside the real one, so its absence on disk is what
    // proves that none was written.
    EXPECT_FALSE(
        platform::fs::attributes(env.root() + "/data/sounds/btn_" + missing + ".wav").has_value())
        << missing;
  }
  // The one that exists was loaded and played.
  EXPECT_GE(m::load_sound("data/sounds/btn_selected", false), 0);
  // The order matters: the loaded sounds are released while their manager still exists, then the
  // app forgets the manager, and last it is deleted. The window declared at the top outlives it.
  m::detail::release_all_sounds_for_tests();
  app.soundManager = nullptr;
  delete sounds;
}

// ---- Image push buttons -----------------------------------------------------------------------

class ImageButtons : public ButtonEvents {
 protected:
  // The setters are given raw pointers to these images, so the fixture owns them and they outlive
  // the buttons that the tests keep as locals. One colour per state lets a drawn pixel name its
  // image.
  std::shared_ptr<Kovra::MemoryImage> normal = solid(2, 2, kRed);
  std::shared_ptr<Kovra::MemoryImage> hover = solid(2, 2, kGreen);
  std::shared_ptr<Kovra::MemoryImage> pressed = solid(2, 2, kBlue);
  std::shared_ptr<Kovra::MemoryImage> off = solid(2, 2, kWhite);
};

TEST_F(ImageButtons, TheImageFollowsTheStateAndIsStretchedOverTheButton) {
  m::ImagePushButton b;
  b.set_position({10, 10});
  b.set_dimensions({20, 10});
  manager.AddWidget(&b.widget());
  EXPECT_TRUE(b.is_visually_editable());
  EXPECT_EQ(b.current_image(), nullptr);
  b.set_active_image(hover.get());
  b.set_selected_image(pressed.get());
  b.set_disabled_image(off.get());
  // The images of the other states do not stand in for the normal one: the current image stays
  // null until the normal image is set.
  EXPECT_EQ(b.current_image(), nullptr);
  b.set_normal_image(normal.get());

  struct Step {
    const char* name;
    std::function<void()> act;
    // The current image and the drawn colour are listed separately because they differ in the last
    // step: a disabled button keeps the normal image as its current one and draws the disabled
    // image in its place.
    Kovra::Image* current;
    uint32_t drawn;
  };
  // The steps run on one button, each from the state the previous one left. A held press shows its
  // image only while the pointer is inside: dragging out gives the normal image, dragging back the
  // pressed one without a second press.
  const std::vector<Step> steps = {
      {"normal", [] {}, normal.get(), kRed},
      {"hovered", [&] { move(15, 15); }, hover.get(), kGreen},
      {"pressed", [&] { press(); }, pressed.get(), kBlue},
      {"dragged out", [&] { move(100, 100); }, normal.get(), kRed},
      {"dragged back", [&] { move(15, 15); }, pressed.get(), kBlue},
      {"released", [&] { release(); }, hover.get(), kGreen},
      {"pressed, released outside",
       [&] {
         press();
         move(100, 100);
         release();
       },
       normal.get(), kRed},
      {"disabled", [&] { b.disable(); }, normal.get(), kWhite},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(b.current_image(), step.current);
    Canvas canvas(40, 30);
    b.draw_at(canvas.g(), 5, 5);
    // The button's own position (10, 10) plays no part in draw_at(); the given origin does. The 2
    // x 2 image has to cover the whole 20 x 10 area from (5, 5).
    EXPECT_EQ(canvas.changed(), Kovra::Rect(5, 5, 20, 10));
    EXPECT_TRUE(Near(canvas.at(5, 5), step.drawn));
    // The far corner pixel: 5 + 20 - 1 = 24 and 5 + 10 - 1 = 14.
    EXPECT_TRUE(Near(canvas.at(24, 14), step.drawn));
  }
  // Without a disabled image a disabled button shows its current one.
  b.set_disabled_image(nullptr);
  Canvas canvas(40, 30);
  b.draw_at(canvas.g(), 0, 0);
  // The button is still disabled from the last step, and its current image is the normal one,
  // hence red.
  EXPECT_TRUE(Near(canvas.at(0, 0), kRed));
}

// ---- Check buttons -----------------------------------------------------------------------------

class CheckButtons : public ImageButtons {
 protected:
  // The checked images use colours of their own, so that a pixel identifies the check as well as
  // the state.
  std::shared_ptr<Kovra::MemoryImage> checked_normal = solid(2, 2, 0xFF800000u);
  std::shared_ptr<Kovra::MemoryImage> checked_hover = solid(2, 2, 0xFF008000u);
  std::shared_ptr<Kovra::MemoryImage> checked_pressed = solid(2, 2, 0xFF000080u);
  std::shared_ptr<Kovra::MemoryImage> checked_off = solid(2, 2, kYellow);

  void fill(m::ImageCheckButton& b) {
    // Here the plain normal image goes in through set_image() and not set_normal_image(); the
    // tests expect it to be the current image straight afterwards.
    b.set_image(normal.get());
    b.set_active_image(hover.get());
    b.set_selected_image(pressed.get());
    b.set_disabled_image(off.get());
    b.set_checked_normal_image(checked_normal.get());
    b.set_checked_active_image(checked_hover.get());
    b.set_checked_selected_image(checked_pressed.get());
    b.set_checked_disabled_image(checked_off.get());
  }
};

TEST_F(CheckButtons, AClickInsideTogglesOnceAndCallsBackOnce) {
  m::Control root;
  root.set_dimensions({100, 100});
  // Just the root joins the manager. The check button is its child and gets its events through it,
  // so the root needs a size that covers the points used.
  manager.AddWidget(&root.widget());
  m::ImageCheckButton b(root, "");
  b.set_dimensions({10, 10});
  fill(b);
  EXPECT_EQ(b.current_image(), normal.get());
  std::vector<bool> changes;
  // The change callback reports the new value, the click callback below reads it from the button.
  // Comparing the two shows which happened first.
  b.set_on_change([&](bool checked) { changes.push_back(checked); });
  b.set_on_click([&] { log.push_back(b.is_checked() ? "click checked" : "click unchecked"); });

  struct Step {
    const char* name;
    std::function<void()> act;
    Kovra::Image* current;
    std::vector<bool> changes;
    bool checked;
  };
  // The toggle belongs to the click, not to the press: "pressed" still shows the unchecked image,
  // and "released inside" switches to the checked hover image at once. A release outside leaves
  // the check alone.
  const std::vector<Step> steps = {
      {"hovered", [&] { move(5, 5); }, hover.get(), {}, false},
      {"pressed", [&] { press(); }, pressed.get(), {}, false},
      {"released inside", [&] { release(); }, checked_hover.get(), {true}, true},
      {"left", [&] { move(50, 50); }, checked_normal.get(), {}, true},
      {"hovered again", [&] { move(5, 5); }, checked_hover.get(), {}, true},
      {"pressed again", [&] { press(); }, checked_pressed.get(), {}, true},
      {"released outside",
       [&] {
         move(50, 50);
         release();
       },
       checked_normal.get(),
       {},
       true},
      {"clicked once more",
       [&] {
         move(5, 5);
         press();
         release();
       },
       hover.get(),
       {false},
       false},
      {"set directly", [&] { b.set_checked(true); }, checked_hover.get(), {true}, true},
      {"set to the same", [&] { b.set_checked(true); }, checked_hover.get(), {}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    changes.clear();
    step.act();
    EXPECT_EQ(b.current_image(), step.current);
    EXPECT_EQ(changes, step.changes);
    EXPECT_EQ(b.is_checked(), step.checked);
  }
  // The check changed before the click callback ran.
  EXPECT_EQ(log, (Log{"click checked", "click unchecked"}));
}

TEST_F(CheckButtons, ADisabledButtonShowsItsDisabledImageOfTheCheck) {
  m::Control root;
  m::ImageCheckButton b(root, "");
  b.set_dimensions({10, 10});
  fill(b);
  struct Case {
    bool checked;
    bool enabled;
    uint32_t drawn;
  };
  // The last case checks the button while it is still disabled from the case before, so a disabled
  // button must accept set_checked() and switch to the other disabled image.
  for (const Case& c : {Case{false, true, kRed}, Case{true, true, 0xFF800000u},
                        Case{false, false, kWhite}, Case{true, false, kYellow}}) {
    SCOPED_TRACE(std::to_string(c.checked) + std::to_string(c.enabled));
    b.set_checked(c.checked);
    b.set_enabled(c.enabled);
    Canvas canvas(10, 10);
    b.draw_at(canvas.g(), 3, 3);
    // Unscaled: the 2 x 2 image only.
    EXPECT_EQ(canvas.changed(), Kovra::Rect(3, 3, 2, 2));
    // Compared exactly and not with Near(), because an unscaled image is expected to keep its
    // colours to the bit.
    EXPECT_EQ(canvas.at(3, 3), c.drawn);
  }
  // Without a checked-disabled image the current one is drawn.
  b.set_checked_disabled_image(nullptr);
  Canvas canvas(10, 10);
  b.draw_at(canvas.g(), 0, 0);
  // After the loop the button is checked and disabled, so the image it falls back to is the
  // checked normal one.
  EXPECT_EQ(canvas.at(0, 0), 0xFF800000u);
}

TEST_F(CheckButtons, TheFirstNormalImageIsShownLaterOnesOnlyStored) {
  m::Control root;
  m::ImageCheckButton b(root, "");
  EXPECT_EQ(b.current_image(), nullptr);
  b.set_normal_image(normal.get());
  EXPECT_EQ(b.current_image(), normal.get());
  // Replacing the stored image does not change what is shown. A caller who wants the new one on
  // screen at once cannot rely on this setter.
  b.set_normal_image(hover.get());
  EXPECT_EQ(b.current_image(), normal.get());
}

// ---- String push buttons -----------------------------------------------------------------------

// Glyphs 8 pixels apart drawn as 7-pixel bars, ascent 10, height 12.
class StringButtons : public ButtonEvents {
 protected:
  spots_test::GlyphFont font{spots_test::FixedWidthSpec(8, 10, 12, 0)};
  // Its glyphs are 10 pixels apart and so wider than those of the first font, which makes a label
  // drawn with it overrun a size taken from the first.
  spots_test::GlyphFont wide{spots_test::FixedWidthSpec(10, 10, 12, 0)};
  m::Control root;
};

TEST_F(StringButtons, WithoutAFontNothingIsDrawnAndTheSizeStays) {
  m::StringPushButton b(root);
  b.set_dimensions({30, 20});
  b.set_label(L"AB");
  b.set_select_scale(0.5f);
  EXPECT_EQ(b.current_image(), nullptr);
  EXPECT_EQ(b.dimensions(), Dimensions2<int>(30, 20));
  // A label button has the framework's hand switched off from the start, with no mask and no call
  // to use_custom_cursor().
  EXPECT_FALSE(b.widget().handCursor);
  Canvas canvas(40, 40);
  b.draw_at(canvas.g(), 0, 0);
  EXPECT_EQ(canvas.changed(), Kovra::Rect());
}

TEST_F(StringButtons, LabelsAreRenderedAtTheNormalFontsSizeInTheirColours) {
  m::StringPushButton b(root);
  b.set_label(L"AB");
  b.set_normal_color(Kovra::Color(255, 0, 0));
  b.set_active_color(Kovra::Color(0, 255, 0));
  b.set_disabled_color(Kovra::Color(0, 0, 255));
  // The active font is set before the normal one, so the labels must come out right whatever the
  // order of the setters; the size still comes from the normal font.
  b.set_active_font(wide.font.get());
  b.set_normal_font(font.font.get());
  // Normal width 16 (two advances), height 12; the active font draws wider
  // bars but into an image of the same size.
  EXPECT_EQ(b.dimensions(), Dimensions2<int>(16, 12));
  struct Case {
    const char* name;
    Kovra::MemoryImage* image;
    uint32_t colour;
    Kovra::Rect drawn;
  };
  // The normal label ends at 15 because the second bar starts at 8 and is 7 wide. In the wide font
  // the second bar starts at 10 and is cut off by the image's edge, which gives 16.
  const std::vector<Case> cases = {
      {"normal", b.normal_image(), kRed, Kovra::Rect(0, 0, 15, 12)},
      {"active", b.active_image(), kGreen, Kovra::Rect(0, 0, 16, 12)},
      {"disabled", b.disabled_image(), kBlue, Kovra::Rect(0, 0, 15, 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.image, nullptr);
    EXPECT_EQ(c.image->GetWidth(), 16);
    EXPECT_EQ(c.image->GetHeight(), 12);
    Canvas canvas(20, 20);
    canvas.g().DrawImage(c.image, 0, 0);
    EXPECT_EQ(canvas.changed(), c.drawn);
    EXPECT_TRUE(Near(canvas.at(0, 0), c.colour));
    // Row 11 is the last of the 12, so the bar reaches the bottom of the image.
    EXPECT_TRUE(Near(canvas.at(0, 11), c.colour));
  }
  EXPECT_EQ(b.current_image(), b.normal_image());
  // Disabled, the disabled label is drawn unscaled at the origin.
  b.disable();
  Canvas canvas(20, 20);
  b.draw_at(canvas.g(), 2, 3);
  EXPECT_TRUE(Near(canvas.at(2, 3), kBlue));
  EXPECT_EQ(canvas.changed(), Kovra::Rect(2, 3, 15, 12));
}

TEST_F(StringButtons, ThePressedLabelIsTheActiveOneScaledAboutTheCentre) {
  m::StringPushButton b(root);
  // Green is given to the active state alone; finding it in the pressed label proves which label
  // that was made from.
  b.set_active_color(Kovra::Color(0, 255, 0));
  b.set_label(L"AB");
  b.set_normal_font(font.font.get());
  EXPECT_FLOAT_EQ(b.select_scale(), 0.95f);
  b.set_on_select_scale(0.5f);
  // Fetched after the scale is set, because the pointer is compared again further down with the
  // image shown during the press.
  Kovra::MemoryImage* pressed = b.selected_image();
  ASSERT_NE(pressed, nullptr);
  EXPECT_EQ(pressed->GetWidth(), 16);
  EXPECT_EQ(pressed->GetHeight(), 12);
  Canvas canvas(16, 12);
  canvas.g().DrawImage(pressed, 0, 0);
  // The 16 x 12 label at half size is 8 x 6 about (8, 6).
  const Kovra::Rect drawn = canvas.changed();
  // Halving about (8, 6) maps x from 0..16 to 4..12 and y from 0..12 to 3..9. The lower limits for
  // the size leave room for the empty last column, 15 / 2 = 7.5, and for rounding at the edges.
  EXPECT_GE(drawn.x, 4);
  EXPECT_GE(drawn.y, 3);
  EXPECT_LE(drawn.x + drawn.width, 12);
  EXPECT_LE(drawn.y + drawn.height, 9);
  EXPECT_GE(drawn.width, 6);
  EXPECT_GE(drawn.height, 5);
  // The first bar spans 0 to 7 and lands on 4 to 7.5, so (5, 5) lies well inside it.
  EXPECT_TRUE(Near(canvas.at(5, 5), kGreen));

  // The button shows it while pressed.
  b.set_position({0, 0});
  manager.AddWidget(&root.widget());
  root.set_dimensions({100, 100});
  move(8, 6);
  EXPECT_EQ(b.current_image(), b.active_image());
  press();
  // The very image fetched before: a press picks the label that is already there and does not
  // render another.
  EXPECT_EQ(b.current_image(), pressed);
  release();
  EXPECT_EQ(b.current_image(), b.active_image());
  move(90, 90);
  EXPECT_EQ(b.current_image(), b.normal_image());
}

TEST_F(StringButtons, OddScalesStayInsideTheirImages) {
  m::StringPushButton b(root);
  b.set_label(L"AB");
  b.set_normal_font(font.font.get());
  // Zero, negative, huge and non-finite factors. In C++, converting a float that is NaN or out of
  // int's range to int is undefined, so such a scale must be dealt with before it turns into pixel
  // coordinates. The image keeps the label's 16 x 12 whatever the factor.
  for (float scale :
       {0.0f, -1.0f, -0.5f, 1.0f, 3.0f, 1e30f, -1e30f, std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(scale);
    b.set_select_scale(scale);
    ASSERT_NE(b.selected_image(), nullptr);
    EXPECT_EQ(b.selected_image()->GetWidth(), 16);
    EXPECT_EQ(b.selected_image()->GetHeight(), 12);
  }
}

// ---- Buttons from skins -----------------------------------------------------------------------

constexpr char kFontDescriptor[] =
    "Define Glyphs ('A' 'B');\n"
    "SetDefaultPointSize 8;\n"
    "CreateLayer Main;\n"
    "LayerSetImage Main 'glyphs.tga';\n"
    "LayerSetPointSize Main 8;\n"
    "LayerSetAscent Main 4;\n"
    "LayerSetImageMap Main Glyphs ((0 0 3 4) (3 0 3 4));\n"
    "LayerSetCharWidths Main Glyphs (3 3);\n";

class SkinButtons : public control_test::SkinFixture {
 protected:
  SkinButtons() {
    // The files are written for every skin test; which of them a button finds is decided by the
    // ids each test puts in its manifest.
    WriteImage("data/images/n.tga", 2, 2, kRed, kRed);
    WriteImage("data/images/a.tga", 2, 2, kGreen, kGreen);
    WriteImage("data/images/s.tga", 2, 2, kBlue, kBlue);
    WriteImage("data/images/d.tga", 2, 2, kWhite, kWhite);
    // The last argument is the colour of the first pixel, so this mask is transparent at x = 0 and
    // opaque after it.
    WriteImage("data/images/mask.tga", 4, 1, 0xFF000000u, 0x00000000u);
    // Two glyphs of 3 x 4 side by side, matching the two rectangles of the image map in the font
    // descriptor.
    WriteImage("data/fonts/glyphs.tga", 6, 4, kWhite, kWhite);
    Write("data/fonts/glyphs.txt", kFontDescriptor);
  }
  // The manifest of the images and fonts under the ids given.
  void Manifest(const std::vector<std::pair<std::string, std::string>>& images,
                const std::vector<std::string>& fonts) {
    // The ids are the skin path of a control followed by the role of the image or font, as in
    // "root/menu/play/normal". That is how a button finds its resources without naming them in the
    // skin.
    std::string text = "<ResourceManifest>\n<Resources id=\"Common\">\n";
    for (const auto& [id, file] : images)
      text += "<Image id=\"" + id + "\" path=\"data/images/" + file + "\" nopal=\"\"/>\n";
    for (const std::string& id : fonts)
      text += "<Font id=\"" + id + "\" path=\"data/fonts/glyphs.txt\"/>\n";
    text += "</Resources>\n</ResourceManifest>\n";
    Write("xml/resources.xml", text);
    // Called before the tests make their skins and buttons, so that the ids can be resolved when a
    // button is built.
    m::set_skin_resources_file("xml/resources.xml");
  }
  m::Control root;
};

TEST_F(SkinButtons, AnImageButtonReadsItsImagesMaskAndSound) {
  Manifest({{"root/menu/play/normal", "n"},
            {"root/menu/play/active", "a"},
            {"root/menu/play/selected", "s"},
            {"root/menu/play/disabled", "d"},
            {"root/menu/play/input_mask", "mask"}},
           {});
  MakeSkins(
      "<root><menu><play position=\"5; 6\" dimensions=\"4; 1\"><sound "
      "path=\"sounds/play_%state%\"/>"
      "</play><plain position=\"1; 1\" dimensions=\"2; 2\"/></menu></root>",
      "<root/>");
  // One path supplies everything: position, size and sound come from the node, while the images
  // and the mask come from the manifest ids below it.
  m::ImagePushButton b(root, "root/menu/play");
  EXPECT_EQ(b.position(), Point2<int>(5, 6));
  EXPECT_EQ(b.dimensions(), Dimensions2<int>(4, 1));
  ASSERT_NE(b.current_image(), nullptr);
  Canvas canvas(10, 10);
  b.draw_at(canvas.g(), 0, 0);
  EXPECT_TRUE(Near(canvas.at(0, 0), kRed));
  b.disable();
  Canvas disabled(10, 10);
  b.draw_at(disabled.g(), 0, 0);
  EXPECT_TRUE(Near(disabled.at(0, 0), kWhite));
  // The mask's first pixel is transparent: the hit test follows it. Read
  // from the skin, the framework's hand stays on.
  EXPECT_FALSE(b.contains({5, 6}));
  EXPECT_TRUE(b.contains({6, 6}));
  EXPECT_TRUE(b.widget().handCursor);
  Log sounds;
  b.set_sound_player([&](const std::string& path) { sounds.push_back(path); });
  b.play_state_sound("selected");
  // The skin says "sounds/play_%state%"; the data folder is put in front and the state word filled
  // in.
  EXPECT_EQ(sounds, Log{"data/sounds/play_selected"});

  // A node with nothing: no images, no mask, no sound.
  m::ImagePushButton plain(root, "root/menu/plain");
  EXPECT_EQ(plain.current_image(), nullptr);
  EXPECT_TRUE(plain.contains({1, 1}));
  sounds.clear();
  plain.set_sound_player([&](const std::string& path) { sounds.push_back(path); });
  plain.play_state_sound("selected");
  EXPECT_TRUE(sounds.empty());
}

TEST_F(SkinButtons, ACheckButtonReadsItsEightImages) {
  const char* suffixes[] = {"normal",           "active",          "selected",
                            "disabled",         "checked-normal",  "checked-active",
                            "checked-selected", "checked-disabled"};
  // Pairs with the suffixes by index. The files repeat because there are just four colours, but
  // normal and checked-normal differ, so an exchange of those two would show.
  const char* files[] = {"n", "a", "s", "d", "a", "s", "n", "d"};
  std::vector<std::pair<std::string, std::string>> images;
  for (int i = 0; i < 8; ++i)
    images.emplace_back(std::string("root/check/") + suffixes[i], files[i]);
  Manifest(images, {});
  MakeSkins("<root><check dimensions=\"2; 2\"/></root>", "<root/>");
  m::ImageCheckButton b(root, "root/check");
  EXPECT_TRUE(b.is_visually_editable());
  struct Case {
    bool checked;
    bool enabled;
    uint32_t drawn;
  };
  // checked-normal is "a", checked-disabled "d".
  for (const Case& c : {Case{false, true, kRed}, Case{true, true, kGreen},
                        Case{true, false, kWhite}, Case{false, false, kWhite}}) {
    b.set_checked(c.checked);
    b.set_enabled(c.enabled);
    Canvas canvas(4, 4);
    b.draw_at(canvas.g(), 0, 0);
    // Exact again: the button and its images are both 2 x 2, so no scaling is involved.
    EXPECT_EQ(canvas.at(0, 0), c.drawn) << c.checked << c.enabled;
  }
  b.set_enabled(true);
  b.set_checked(false);
  b.set_selected(true);
  EXPECT_NE(b.current_image(), nullptr);
}

TEST_F(SkinButtons, AStringButtonTakesFontsColoursScaleAndLabelFromItsPaths) {
  // Both fonts are registered under a style path plus "/font". "root/missing" gets none, which the
  // last part of this test depends on.
  Manifest({}, {"root/style/font", "root/plain/font"});
  // Labels are display texts.
  Write("texts.xml", "<root><menu><start label=\"AB\"/><other label=\"A\"/></menu></root>");
  // The texts are a tree of their own, looked up by the same path as the control:
  // "root/menu/start" finds its label here and its position in the skin.
  m::set_skin_texts_file("texts.xml");
  MakeSkins(
      "<root><style on_select_scale=\"0.5\"><normal color=\"10; 20; 30\"/>"
      "<active color=\"40; 50; 60\"/></style>"
      "<plain><normal color=\"1; 2; 3\"/></plain>"
      "<menu><start position=\"7; 8\"/><other/></menu>"
      "<missing/></root>",
      "<root/>");
  {
    // The first path gives position and label, the second the font, colours and scale.
    m::StringPushButton b(root, "root/menu/start", "root/style");
    EXPECT_EQ(b.position(), Point2<int>(7, 8));
    EXPECT_FLOAT_EQ(b.select_scale(), 0.5f);
    ASSERT_NE(b.normal_image(), nullptr);
    // The skin node has no dimensions, so the size follows the rendered label.
    EXPECT_EQ(b.dimensions(),
              Dimensions2<int>(b.normal_image()->GetWidth(), b.normal_image()->GetHeight()));
    EXPECT_FALSE(b.widget().handCursor);
    EXPECT_EQ(b.label(), L"AB");
  }
  {
    // A fourth argument moves the label to another node, while the position still comes from the
    // first path.
    m::StringPushButton b(root, "root/menu/start", "root/style", "root/menu/other");
    EXPECT_EQ(b.position(), Point2<int>(7, 8));
    EXPECT_EQ(b.label(), L"A");
  }
  {
    // The path itself: the label is the path's text, the scale the default.
    m::StringPushButton b(root, "root/plain");
    EXPECT_FLOAT_EQ(b.select_scale(), 0.95f);
    EXPECT_EQ(b.label(), L"root/plain");
    ASSERT_NE(b.normal_image(), nullptr);
  }
  // No normal font: construction fails with the skin's message.
  try {
    m::StringPushButton b(root, "root/missing");
    // Reached only when the constructor did not throw; without it the test would pass silently in
    // that case.
    ADD_FAILURE() << "built without a font";
  } catch (const std::runtime_error& failure) {
    // The message names the id that was looked up, the style path with "/font" added, so a skin's
    // author can see what is missing.
    EXPECT_STREQ(failure.what(), "Font resource not found: root/missing/font");
  }
}

TEST_F(SkinButtons, SkinValuesOfEveryKindBuildButtonsWithoutHarm) {
  // The same node serves an image button and a label button, so it has an image, a mask and a
  // font.
  Manifest({{"root/b/normal", "n"}, {"root/b/input_mask", "mask"}}, {"root/b/font"});
  // The rows cover negative sizes, the largest int and a scale beyond the range of float, a very
  // wide button with scale 0, and a scale that is not a number.
  const char* values[] = {
      "<root><b position=\"-5; -7\" dimensions=\"-3; -4\" on_select_scale=\"-2\"/></root>",
      "<root><b dimensions=\"2147483647; 2147483647\" on_select_scale=\"1e39\"/></root>",
      "<root><b dimensions=\"100000; 1\" on_select_scale=\"0\"><sound path=\"../x\"/></b></root>",
      "<root><b dimensions=\"1; 1\" on_select_scale=\"nonsense\"><sound path=\"\"/></b></root>",
  };
  for (const char* text : values) {
    SCOPED_TRACE(text);
    MakeSkins(text, "<root/>");
    // Built outside the try block: the image button has to accept all four skins, and an exception
    // here fails the test.
    m::ImagePushButton image(root, "root/b");
    // The answers are not looked at. The scan is there to make the hit test index its 4 x 1 mask
    // with points on both sides of the button's odd rectangle.
    for (int x = -10; x < 10; ++x) image.contains({x, 0});
    Canvas canvas(8, 8);
    image.draw_at(canvas.g(), 0, 0);
    try {
      m::StringPushButton label(root, "root/b", "root/b");
      label.draw_at(canvas.g(), 0, 0);
      // Selected from code so that the label is drawn once more after a change of state. There is
      // nothing to compare: the test passes when all the calls return or the skin refuses the
      // value.
      label.set_selected(true);
      label.draw_at(canvas.g(), 0, 0);
    } catch (const std::runtime_error&) {
      // A scale that is no number is refused by the skin: a clean failure.
    }
  }
}

}  // namespace
