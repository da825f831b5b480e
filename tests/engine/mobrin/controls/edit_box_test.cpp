// The edit box over a headless application and skins written by the tests:
// its ids, the routing of the field's notifications, one change call per
// update, Enter reaching the on-enter callback once (and not the screen
// holding the box a second time), the skin values and the background.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/mobrin/controls/EditBox.h"
#include "halvo/mobrin/controls/Slidebar.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "engine/mobrin/gui/control_test_support.h"
#include "engine/mobrin/spots/spots_test_support.h"
#include "platform/win_codes.h"

namespace {

using halvo::mobrin::EditBox;
using Kovra::Color;

// The codes are cast once here because the key hooks, such as allow_key below, take an int.
constexpr int kEnter = static_cast<int>(platform::win::VK_RETURN);
constexpr int kEscape = static_cast<int>(platform::win::VK_ESCAPE);
constexpr int kBackspace = static_cast<int>(platform::win::VK_BACK);

// Boxes are built under a holder widget that is registered with the application's manager, so a
// test can either call a box's key methods directly or give it the focus and send keys through the
// manager.
class EditBoxTest : public control_test::SkinFixture {
 protected:
  EditBoxTest() : font(spots_test::FixedWidthSpec(6, 10, 12, 0)) {
    holder.Resize(0, 0, 400, 100);
    app->widgetManager->AddWidget(&holder);
  }
  // The manager was given the address of a member, so the holder has to be taken out before the
  // members are destroyed.
  ~EditBoxTest() override { app->widgetManager->RemoveWidget(&holder); }

  // Feeds the characters straight to the box one by one, so the box needs no focus. A character
  // the box refuses is dropped without ending the loop, which the limit checks further down rely
  // on.
  static void Type(EditBox& box, const std::wstring& characters) {
    for (wchar_t c : characters) box.KeyChar(c);
  }

  Kovra::Widget holder;
  spots_test::GlyphFont font;
};

// ---- Ids ------------------------------------------------------------------------------

// Ids are process-wide, so the first ones are checked in a process of their
// own: the two kinds count separately, from 1, and never reuse an id.
TEST(EditBoxIds, TheFirstBoxGetsOneTheSecondTwoAlsoAfterTheFirstIsGone) {
  // The threadsafe style runs the test binary anew for the child, so its id counters start fresh.
  // A plain fork would inherit the ids that earlier tests had used up, and the exact numbers below
  // would depend on test order.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Variables set in the child are lost to the parent, so the results travel as text on stderr,
  // which is matched against the last argument. The exit comes while the second and third boxes
  // and the slider still exist. Only the first box is gone by then, and its lookup must give null.
  EXPECT_EXIT(
      {
        Kovra::Widget container;
        int first = 0;
        {
          EditBox box(container);
          first = box.id;
        }
        EditBox second(container);
        EditBox third(container);
        halvo::mobrin::Slidebar slider(container, nullptr, nullptr);
        std::fprintf(stderr, "edit %d %d %d slide %d gone %d", first, second.id, third.id,
                     slider.id, halvo::mobrin::impl::find_edit_box(first) == nullptr ? 1 : 0);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "edit 1 2 3 slide 1 gone 1");
}

TEST_F(EditBoxTest, NotificationsForAnIdNoLongerRegisteredDoNothing) {
  int entered = 0;
  int stale = 0;
  {
    EditBox box(holder);
    box.set_on_enter([&](const std::wstring&) { ++entered; });
    // The id is copied out because it has to outlive the box it belonged to.
    stale = box.id;
    EXPECT_EQ(halvo::mobrin::impl::find_edit_box(stale), &box);
  }
  EditBox later(holder);
  EXPECT_GT(later.id, stale);
  later.set_on_enter([&](const std::wstring&) { ++entered; });

  // The listener is the one the fields report to, and it is handed only an id. Calling it directly
  // with the stale id imitates a notification that arrives after its box has died. Questions are
  // then answered with false and the notifications are dropped.
  halvo::mobrin::impl::EBListener& listener = halvo::mobrin::impl::edit_box_listener();
  EXPECT_EQ(halvo::mobrin::impl::find_edit_box(stale), nullptr);
  EXPECT_FALSE(listener.AllowKey(stale, 'X'));
  EXPECT_FALSE(listener.allow_char(stale, L'x'));
  EXPECT_FALSE(listener.allow_text(stale, L"x"));
  listener.TextEntered(stale, L"x");
  listener.on_text_entered(stale);
  // Both boxes count into the same variable, so zero shows that the stale id reached neither the
  // dead box's callback nor, by mistake, the live one's.
  EXPECT_EQ(entered, 0);
  // The live box is still reached.
  EXPECT_TRUE(listener.AllowKey(later.id, 'X'));
  listener.on_text_entered(later.id);
  EXPECT_EQ(entered, 1);
}

// A box may refuse keys: the field never sees them.
class NoBackspaceBox : public EditBox {
 public:
  using EditBox::EditBox;
  bool allow_key(int key) override { return key != kBackspace; }
};

// Two boxes get identical input and differ only in the override. The refusing box keeps "ab" while
// the plain one drops to "a", which proves that Backspace does erase when it is let through.
TEST_F(EditBoxTest, TheKeyFilterReachesTheBoxOfTheId) {
  NoBackspaceBox box(holder);
  box.set_font(font.font.get());
  Type(box, L"ab");
  box.KeyDown(kBackspace);
  EXPECT_EQ(box.text(), L"ab");

  EditBox plain(holder);
  plain.set_font(font.font.get());
  Type(plain, L"ab");
  plain.KeyDown(kBackspace);
  EXPECT_EQ(plain.text(), L"a");
}

// ---- Change calls -----------------------------------------------------------------------

TEST_F(EditBoxTest, OneChangeCallPerUpdateThatSawANewText) {
  // The calls field is the total expected after the first update, and it must not grow afterwards.
  // The text field is what the box holds at that point.
  struct Case {
    const char* name;
    std::function<void(EditBox&)> act;
    int calls;
    std::wstring text;
  };
  // What counts is whether the text differs at the update from the one last seen, not how many
  // edits were made. Three typed characters give one call, while "a" typed and erased ends where
  // it began and gives none.
  const std::vector<Case> cases = {
      {"nothing", [](EditBox&) {}, 0, L""},
      {"three typed characters", [](EditBox& b) { Type(b, L"abc"); }, 1, L"abc"},
      {"typed and erased again",
       [](EditBox& b) {
         Type(b, L"a");
         b.KeyDown(kBackspace);
       },
       0, L""},
      {"the program sets a text", [](EditBox& b) { b.set_text(L"xy"); }, 1, L"xy"},
      {"the program sets the same text", [](EditBox& b) { b.set_text(L""); }, 0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditBox box(holder);
    box.set_font(font.font.get());
    int calls = 0;
    box.set_on_change([&] { ++calls; });
    c.act(box);
    // Editing alone must not run the callback; the call waits for Update.
    EXPECT_EQ(calls, 0) << "before the update";
    box.Update();
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(box.text(), c.text);
    box.Update();
    EXPECT_EQ(calls, c.calls) << "a second update";
    // Setting the text the box already holds is no change, so the total stays the same, for
    // example at 1 in the "abc" row.
    box.set_text(c.text);
    box.Update();
    EXPECT_EQ(calls, c.calls) << "the same text again";
  }
}

// The first Update reports "a", and the callback then sets "b". That must not be swallowed as
// already reported, so a later Update delivers it. The callback leaves "b" alone, so the chain
// ends and the third Update adds nothing.
TEST_F(EditBoxTest, AChangeMadeByTheChangeCallbackIsReportedAtTheNextUpdate) {
  EditBox box(holder);
  std::vector<std::wstring> seen;
  box.set_on_change([&] {
    seen.push_back(box.text());
    if (box.text() == L"a") box.set_text(L"b");
  });
  box.set_text(L"a");
  box.Update();
  box.Update();
  box.Update();
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"a", L"b"}));
}

// ---- Enter ------------------------------------------------------------------------------

TEST_F(EditBoxTest, EnterReachesTheOnEnterCallbackOnceWithTheText) {
  // The action receives the manager as well as the box, so that one table covers both a key given
  // directly to the field and a key routed by focus.
  struct Case {
    const char* name;
    std::function<void(EditBox&, Kovra::WidgetManager&)> press;
  };
  const std::vector<Case> cases = {
      {"the field's key", [](EditBox& b, Kovra::WidgetManager&) { b.KeyDown(kEnter); }},
      {"the manager's key to the focused box",
       [](EditBox& b, Kovra::WidgetManager& m) {
         // The manager hands keys to its focus widget, so without this step the Enter would not
         // reach the box.
         b.focus();
         EXPECT_EQ(m.focusWidget, &b);
         m.KeyDown(kEnter);
         m.KeyUp(kEnter);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditBox box(holder);
    box.set_font(font.font.get());
    std::vector<std::wstring> entered;
    box.set_on_text_entered([&](const std::wstring& text) { entered.push_back(text); });
    Type(box, L"hi");
    c.press(box, *app->widgetManager);
    EXPECT_EQ(entered, std::vector<std::wstring>{L"hi"});
    EXPECT_EQ(box.text(), L"hi");
  }
  // Without a callback Enter changes nothing.
  EditBox bare(holder);
  bare.set_text(L"x");
  bare.KeyDown(kEnter);
  EXPECT_EQ(bare.text(), L"x");
}

// The answer is true only if three things hold together: something has the focus, it is an edit
// box with an enter callback, and it lies inside the widget asked about. Each false row breaks one
// of them. The holder row shows that focus on the container itself is not enough.
TEST_F(EditBoxTest, AnEnterBelongsToTheFocusedBoxWithACallbackInsideTheWidget) {
  Kovra::Widget other;
  app->widgetManager->AddWidget(&other);
  EditBox with_callback(holder);
  with_callback.set_on_enter([](const std::wstring&) {});
  EditBox without_callback(holder);
  EditBox elsewhere(other);
  elsewhere.set_on_enter([](const std::wstring&) {});

  struct Case {
    const char* name;
    Kovra::Widget* focus;
    bool expected;
  };
  const Case cases[] = {
      {"a box with a callback", &with_callback, true},
      {"a box without one", &without_callback, false},
      {"a box of another widget", &elsewhere, false},
      {"no focus", nullptr, false},
      {"the widget itself", &holder, false},
  };
  Kovra::WidgetManager& manager = *app->widgetManager;
  for (const Case& c : cases) {
    manager.SetFocus(c.focus);
    EXPECT_EQ(halvo::mobrin::edit_box_takes_enter(&manager, holder), c.expected) << c.name;
  }
  // A missing manager is a valid argument and counts as no box taking the key.
  EXPECT_FALSE(halvo::mobrin::edit_box_takes_enter(nullptr, holder));
  // Focus is cleared and the second container unregistered while both are still alive, because the
  // manager refers to these local objects by address.
  manager.SetFocus(nullptr);
  app->widgetManager->RemoveWidget(&other);
}

// The screen that holds a box: a press of Enter goes to the framework (the
// focused box) when it arrives and to the screen's controls at the next
// engine step.
class EnterCountingScreen : public halvo::mobrin::BasicScreen {
 public:
  using BasicScreen::BasicScreen;
  void on_enter() override { ++enters; }
  void on_escape() override { ++escapes; }
  int enters = 0;
  int escapes = 0;
};

// One press must have exactly one taker, so in each row box_calls and screen_enters add up to 1. A
// callback without focus, or focus without a callback, leaves Enter to the screen.
TEST_F(EditBoxTest, TheScreenDoesNotActAgainOnAnEnterItsEditBoxConfirmed) {
  struct Case {
    const char* name;
    bool callback;
    bool focused;
    int box_calls;
    int screen_enters;
  };
  const Case cases[] = {
      {"focused box with a callback", true, true, 1, 0},
      {"focused box without a callback", false, true, 0, 1},
      {"box with a callback, not focused", true, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    halvo::mobrin::ScreenSystem system(app->widgetManager, manager.get());
    EnterCountingScreen screen(&system, "");
    screen.control().set_dimensions({1024, 768});
    system.push_screen(&screen);
    system.calculate();

    int box_calls = 0;
    {
      // The box lives in an inner block so that it dies before the screen that contains it, and
      // the focus can be checked after its end.
      EditBox box(screen.control().widget());
      if (c.callback) box.set_on_enter([&](const std::wstring&) { ++box_calls; });
      if (c.focused) box.focus();

      // Each key goes to the manager first and then to the screen system, the order a real press
      // takes. The box has therefore already confirmed when the screen decides whether the Enter
      // is still its own. Escape runs through the same path as a control and reaches the screen
      // once in each row.
      for (int key : {kEnter, kEscape}) {
        app->widgetManager->KeyDown(key);
        system.handle_message(platform::win::WM_KEYDOWN, static_cast<uintptr_t>(key), 0);
        app->widgetManager->KeyUp(key);
        system.handle_message(platform::win::WM_KEYUP, static_cast<uintptr_t>(key), 0);
      }
      EXPECT_EQ(box_calls, c.box_calls);
      EXPECT_EQ(screen.enters, c.screen_enters);
      EXPECT_EQ(screen.escapes, 1) << "Escape stays the screen's";
    }
    EXPECT_EQ(app->widgetManager->focusWidget, nullptr) << "the gone box left the focus";
    // The screen is declared after the system and so is destroyed before it. It has to be popped
    // first, or the system would be left holding a pointer to a dead screen.
    system.pop_screen();
    system.calculate();
  }
}

// ---- Skin -------------------------------------------------------------------------------

class EditBoxSkinTest : public EditBoxTest {
 protected:
  // The image, glyph and width files and the manifest naming them are written first, and the
  // manifest is selected before the skins are built from the layout text. The three elements cover
  // a full set of values, none at all, and a background image combined with colours.
  EditBoxSkinTest() {
    WriteImage("data/images/field.tga", 4, 4, 0xFFFF0000u, 0xFFFF0000u);
    WriteImage("data/font/glyphs.tga", 6, 4, 0xFFFFFFFFu, 0xFFFFFFFFu);
    // A and B are each 3 wide, which gives the width of 6 that the test expects for "AB".
    Write("data/font/widths.txt", "2 4 A 3 B 3");
    Write("xml/resources.xml",
          "<ResourceManifest>\n<Resources id=\"g\">\n"
          "<Image id=\"root/imaged\" path=\"data/images/field\" nopal=\"\"/>\n"
          "<Font id=\"root/box/font\" path=\"data/font/widths.txt\" "
          "image=\"data/font/glyphs.tga\"/>\n"
          "</Resources>\n</ResourceManifest>\n");
    halvo::mobrin::set_skin_resources_file("xml/resources.xml");
    // Some values are odd on purpose. The text colour of the first box has three parts, so its
    // alpha becomes 255, and the parts 300 and -4 are limited to 255 and 0.
    MakeSkins(
        "<root>"
        "<box position=\"10; 20\" dimensions=\"120; 30\">"
        "<background color=\"1; 2; 3; 4\"/><border color=\"5; 6; 7; 8\"/>"
        "<text color=\"9; 10; 11\"/><hilite color=\"12; 13; 14; 15\"/>"
        "<hilite_text color=\"300; -4; 16; 17\"/></box>"
        "<plain/>"
        "<imaged position=\"1; 2\" dimensions=\"-5; 40\">"
        "<background color=\"1; 2; 3; 4\"/><border color=\"5; 6; 7; 8\"/>"
        "<text color=\"9; 10; 11; 12\"/></imaged>"
        "</root>",
        "<root/>");
  }
};

TEST_F(EditBoxSkinTest, TheSkinGivesRectangleFontBackgroundAndColours) {
  // These are the colours a box has when the skin names none: no background or border, black for
  // the text and the hilite, and white for hilited text.
  const Color transparent(0, 0, 0, 0);
  const Color field_text(0, 0, 0, 255);
  const Color field_hilite_text(255, 255, 255, 255);
  struct Case {
    const char* path;
    Kovra::Rect rect;
    bool font;
    bool background;
    // The order is the field's colour index: background, border, text, hilite, hilited text.
    Color colors[5];
  };
  const Case cases[] = {
      {"root/box",
       Kovra::Rect(10, 20, 120, 30),
       true,
       false,
       {Color(1, 2, 3, 4), Color(5, 6, 7, 8), Color(9, 10, 11, 255), Color(12, 13, 14, 15),
        Color(255, 0, 16, 17)}},
      {"root/plain",
       Kovra::Rect(0, 0, 0, 0),
       false,
       false,
       {transparent, transparent, field_text, field_text, field_hilite_text}},
      // A background image makes the skin's background and border transparent;
      // a negative width is none.
      {"root/imaged",
       Kovra::Rect(1, 2, 0, 40),
       false,
       true,
       {transparent, transparent, Color(9, 10, 11, 12), field_text, field_hilite_text}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EditBox box(holder, c.path);
    EXPECT_EQ(box.skin_path(), c.path);
    EXPECT_EQ(box.parent, &holder);
    EXPECT_EQ(box.GetRect(), c.rect);
    EXPECT_EQ(box.font != nullptr, c.font);
    if (c.font) {
      // The box holds its own copy of the font, so changing or releasing it does not touch the one
      // the skin keeps.
      EXPECT_NE(box.font.get(), halvo::mobrin::skin().find_font("root/box/font")) << "a duplicate";
      EXPECT_EQ(box.font->StringWidth(L"AB"), 6);
    }
    EXPECT_EQ(box.background_image() != nullptr, c.background);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(box.GetColor(i), c.colors[i]) << "colour " << i;
  }
}

// Construction fails after an id was taken, and no caller ever gets a box to clean up. The
// constructor itself has to undo the registration and the link to the parent. If the probe has id
// 7, the failed box used 8 and the next one gets 9.
TEST_F(EditBoxSkinTest, ABoxThatCannotReadItsSkinLeavesNoTrace) {
  int before = 0;
  {
    EditBox probe(holder);
    before = probe.id;
  }
  halvo::mobrin::destroy_skin();
  EXPECT_THROW(EditBox(holder, "root/box"), std::logic_error);
  EXPECT_EQ(halvo::mobrin::impl::find_edit_box(before + 1), nullptr);
  EXPECT_TRUE(holder.children.empty());
  EditBox after(holder);
  EXPECT_EQ(after.id, before + 2) << "the failed box's id is not given again";
}

// The image is 4 by 4 in a box of 8 by 8, so (1, 1) and (3, 3) are covered while (6, 6) still
// shows the white canvas: the image is neither stretched nor tiled. Background and border are
// transparent so that they cannot colour the sampled pixels.
TEST_F(EditBoxTest, TheBackgroundImageIsDrawnUnderTheField) {
  const uint32_t red = 0xFFFF0000u;
  const uint32_t white = 0xFFFFFFFFu;
  auto image = std::make_unique<Kovra::MemoryImage>();
  const std::vector<uint32_t> pixels(16, red);
  image->SetBits(pixels.data(), 4, 4);

  EditBox box(holder);
  box.set_font(font.font.get());
  box.Resize(0, 0, 8, 8);
  box.set_background_color(Color(0, 0, 0, 0));
  box.set_border_color(Color(0, 0, 0, 0));
  box.set_background_image(image.get());
  control_test::Canvas canvas(10, 10, white);
  box.Draw(&canvas.g());
  EXPECT_EQ(canvas.at(1, 1), red);
  EXPECT_EQ(canvas.at(3, 3), red);
  EXPECT_EQ(canvas.at(6, 6), white);

  // A null image removes the background, and the same pixel stays white on a fresh canvas.
  box.set_background_image(nullptr);
  control_test::Canvas plain(10, 10, white);
  box.Draw(&plain.g());
  EXPECT_EQ(plain.at(1, 1), white);
}

TEST_F(EditBoxTest, SettersReachTheField) {
  EditBox box(holder);
  box.set_font(font.font.get());
  ASSERT_NE(box.font, nullptr);
  // The box stores a duplicate rather than the font passed in, and passing null clears it.
  EXPECT_NE(box.font.get(), font.font.get());
  box.set_font(nullptr);
  EXPECT_EQ(box.font, nullptr);

  const Color colours[5] = {Color(1, 1, 1, 1), Color(2, 2, 2, 2), Color(3, 3, 3, 3),
                            Color(4, 4, 4, 4), Color(5, 5, 5, 5)};
  box.set_background_color(colours[0]);
  box.set_border_color(colours[1]);
  box.set_text_color(colours[2]);
  box.set_hilite_color(colours[3]);
  box.set_hilite_text_color(colours[4]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(box.GetColor(i), colours[i]) << i;
  // Without an index the colour goes to the text, slot 2. This also gives the middle slot a
  // different value, so the reversed assignment that follows has to change all five slots,
  // including the one that reversal maps to itself.
  box.set_color(Color(9, 9, 9, 9));
  EXPECT_EQ(box.GetColor(2), Color(9, 9, 9, 9));
  for (int i = 0; i < 5; ++i) box.set_color(i, colours[4 - i]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(box.GetColor(i), colours[4 - i]) << i;
  // Indexes just outside 0 to 4 are ignored; they neither fail nor enlarge the colour list.
  box.set_color(5, Color(7, 7, 7, 7));
  box.set_color(-1, Color(7, 7, 7, 7));
  EXPECT_EQ(box.colors.size(), 5u) << "no colour beyond the field's five";

  box.set_font(font.font.get());
  box.set_max_chars(3);
  Type(box, L"abcdef");
  EXPECT_EQ(box.text(), L"abc");
  // A limit of -1 lifts the character count, leaving only the pixel limit. At 6 pixels a
  // character, 30 pixels hold five: "abc" is already there, "d" and "e" still fit, and "f", "g"
  // and "h" are refused.
  box.set_max_chars(-1);
  box.set_max_pixels(6 * 5);
  Type(box, L"defgh");
  EXPECT_EQ(box.text(), L"abcde");
}

// The box is held by pointer so that the test chooses when it dies. Its destruction must clear
// both references to it, the parent's child list and the manager's focus, or each would point at
// freed memory.
TEST_F(EditBoxTest, ADestroyedBoxLeavesItsWidgetAndTheFocus) {
  auto box = std::make_unique<EditBox>(holder);
  box->focus();
  EXPECT_EQ(app->widgetManager->focusWidget, box.get());
  EXPECT_TRUE(holder.HasWidget(box.get()));
  box.reset();
  EXPECT_TRUE(holder.children.empty());
  EXPECT_EQ(app->widgetManager->focusWidget, nullptr);
}

}  // namespace

namespace {

// Layout values are stored data and designers' edits: whatever the position
// and size properties hold, the box builds, keeps a size of at least 0 and
// draws within the canvas.
TEST_F(EditBoxTest, OddPositionAndSizePropertiesBuildAndDrawSafely) {
  // The texts cover no value, no number, too few and too many parts, negatives, the limits of a
  // 32-bit int and a number beyond them. Each serves as both position and size, so with 2147483647
  // the right edge would be 4294967294, more than an int can hold.
  const char* const texts[] = {"",
                               "abc",
                               "7",
                               "-5; -9",
                               "2147483647; 2147483647",
                               "-2147483648; -2147483648",
                               "99999999999999; 1",
                               "1; 2; 3",
                               ";;;"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // The properties are set before the box is built because its constructor reads them.
    SetLangProperty("root/odd", "position", text);
    SetLangProperty("root/odd", "dimensions", text);
    EditBox box(holder, "root/odd");
    EXPECT_GE(box.width, 0);
    EXPECT_GE(box.height, 0);
    box.set_font(font.font.get());
    box.set_text(L"abc");
    // Drawing and updating have no expected result here; the point is that both finish with such a
    // rectangle on a small canvas.
    control_test::Canvas canvas(16, 16);
    box.Draw(&canvas.g());
    box.Update();
  }
}

}  // namespace
