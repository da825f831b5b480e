// Push buttons: the listener calls with their ids and click counts, held
// ticks, entering and leaving, the standard bevelled look, the state images
// and the fading over image, and the dialog button's nine-part box.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/fonts/SysFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/graphics_fakes.h"
#include "framework/widgets/ButtonWidget.h"

namespace {

using graphics_test::FixedFont;
using graphics_test::ImageCall;
using graphics_test::RecordingImage;
using graphics_test::SizedImage;
using Kovra::ButtonWidget;
using Kovra::Color;
using Kovra::DialogButton;
using Kovra::Graphics;
using Kovra::Rect;

// Records every call as one line, e.g. "pressWithCount 7 2".
class RecordingListener : public Kovra::ButtonListener {
 public:
  // Records first and delegates second, so one press leaves two lines in a fixed order, such as
  // "pressWithCount 42 2" then "press 42". The base call comes back through the virtual
  // ButtonPressed below; without it the "press" lines the tests expect would be missing.
  void ButtonPressedWithCount(int id, int clickCount) override {
    events.push_back("pressWithCount " + std::to_string(id) + " " + std::to_string(clickCount));
    // The default hands the press on to ButtonPressed.
    ButtonListener::ButtonPressedWithCount(id, clickCount);
  }
  void ButtonPressed(int id) override { events.push_back("press " + std::to_string(id)); }
  void ButtonReleased(int id) override { events.push_back("release " + std::to_string(id)); }
  void ButtonHeldTick(int id) override { events.push_back("tick " + std::to_string(id)); }
  void ButtonMouseEntered(int id) override { events.push_back("enter " + std::to_string(id)); }
  void ButtonMouseLeft(int id) override { events.push_back("leave " + std::to_string(id)); }
  void ButtonMouseMoved(int id, int x, int y) override {
    events.push_back("move " + std::to_string(id) + " " + std::to_string(x) + " " +
                     std::to_string(y));
  }
  // Kept in call order. Tests compare the whole vector, so an extra, missing or reordered call
  // fails them just as a wrong id does.
  std::vector<std::string> events;
};

// A fixed-advance font that also notes the translation it was drawn with.
struct PlacedText {
  // The position as passed to DrawString, before the context's translation is applied.
  int x, y;
  // The context's translation at the moment of the call. It is kept apart from x and y because a
  // label can be shifted either by moving its coordinates or by translating the context, and the
  // tests tell the two apart.
  float transX, transY;
  std::wstring text;
  Color color;
};
// Stands in for a real font in the drawing tests: DrawString notes its arguments and draws
// nothing, so a label leaves no call on the target image and the recorded fills and blits belong
// to the button's look alone.
class PlacingFont : public FixedFont {
 public:
  void DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                  const Rect&) override {
    placed.push_back({x, y, g->transX, g->transY, text, color});
  }
  // SetFont keeps a duplicate, so the duplicate has to be a PlacingFont too, or the labels would
  // go unrecorded and the cast in LabelsOf would be wrong. The copy also takes over the entries in
  // placed, and the caller owns it.
  Font* Duplicate() override { return new PlacingFont(*this); }
  // Grows by one entry per DrawString and is not cleared between draws, so a size of 1 means one
  // label since the font was set.
  std::vector<PlacedText> placed;
};

// The button must have been given a PlacingFont through SetFont: the cast is unchecked, and a null
// font or one of another type is undefined behaviour here. The reference points into the button's
// own font and ends with that font.
const std::vector<PlacedText>& LabelsOf(ButtonWidget& button) {
  return static_cast<PlacingFont*>(button.font)->placed;
}

// Keeps the drawing order, which the bevel test relies on when it compares fill by fill.
std::vector<ImageCall> Fills(const RecordingImage& image) {
  std::vector<ImageCall> fills;
  for (const ImageCall& call : image.calls)
    if (call.op == "FillRect") fills.push_back(call);
  return fills;
}

// Keeps the drawing order, so an image painted underneath comes before the one painted over it.
std::vector<ImageCall> Blits(const RecordingImage& image) {
  std::vector<ImageCall> blits;
  for (const ImageCall& call : image.calls)
    if (call.op == "Blit") blits.push_back(call);
  return blits;
}

// A 100 x 30 button at the origin with a fixed-advance font and label "ab".
std::unique_ptr<ButtonWidget> MakeButton(RecordingListener* listener, int id = 7) {
  // The listener is passed as a plain pointer. Tests declare it before the button, so it is
  // destroyed after it.
  auto button = std::make_unique<ButtonWidget>(id, listener);
  button->Resize(0, 0, 100, 30);
  // A local font is enough because the button stores its own duplicate; this one goes away on
  // return.
  PlacingFont font;
  button->SetFont(&font);
  button->label = L"ab";
  return button;
}

// Makes a new context for each draw, so no translation or colour carries over from an earlier one.
// Tests that inspect the context afterwards create their own Graphics instead.
void Draw(ButtonWidget& button, RecordingImage& target) {
  Graphics g(&target);
  button.Draw(&g);
}

// ---- listener calls -------------------------------------------------------

TEST(ButtonEvents, ClickCodesReachTheListenerWithTheirCounts) {
  struct Case {
    int clickCode;
    int count;
  };
  // A negative code gives its magnitude as the count, so -2 is a double click, but 3 counts as a
  // single click. The count is therefore not simply the absolute value of the code.
  const Case cases[] = {{1, 1}, {2, 2}, {-1, 1}, {-2, 2}, {3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clickCode);
    RecordingListener listener;
    auto button = MakeButton(&listener, 42);
    // No manager drives the widget in this test, so the state flags are set by hand.
    button->isMouseOver = true;
    button->MouseDown(5, 5, c.clickCode);
    const std::vector<std::string> expected = {"pressWithCount 42 " + std::to_string(c.count),
                                               "press 42"};
    EXPECT_EQ(listener.events, expected);
  }
}

TEST(ButtonEvents, ReleaseIsReportedOnlyOverTheButton) {
  struct Case {
    const char* name;
    bool leaveBeforeRelease;
    std::vector<std::string> expected;
  };
  // Both cases start with the same press; they differ in whether the mouse leaves before the
  // release. Leaving adds "leave 3" and suppresses "release 3", and nothing else is sent in its
  // place.
  const Case cases[] = {
      {"press and release over it", false, {"pressWithCount 3 1", "press 3", "release 3"}},
      {"press, leave, release", true, {"pressWithCount 3 1", "press 3", "leave 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingListener listener;
    auto button = MakeButton(&listener, 3);
    button->isMouseOver = true;
    button->MouseDown(5, 5, 1);
    button->isDown = true;
    if (c.leaveBeforeRelease) {
      button->isMouseOver = false;
      button->MouseLeave();
    }
    // The held flag is cleared before MouseUp, so the release has to be judged from the mouse
    // position and not from isDown.
    button->isDown = false;
    button->MouseUp(5, 5, 1);
    EXPECT_EQ(listener.events, c.expected);
  }
}

TEST(ButtonEvents, ReleaseWhileTheApplicationIsInactiveIsACancel) {
  struct Case {
    bool appHasFocus;
    std::vector<std::string> expected;
  };
  const Case cases[] = {{true, {"release 3"}}, {false, {}}};
  for (const Case& c : cases) {
    // Declared before the button, so the manager is destroyed after it.
    Kovra::WidgetManager manager(nullptr);
    RecordingListener listener;
    auto button = MakeButton(&listener, 3);
    manager.AddWidget(button.get());
    // Focus is read through the manager. The release test above has no manager and still expects
    // "release 3", so a button without one behaves as if the application had focus.
    manager.appHasFocus = c.appHasFocus;
    button->isMouseOver = true;
    button->MouseUp(5, 5, 1);
    EXPECT_EQ(listener.events, c.expected) << "focus " << c.appHasFocus;
    // The manager was given a raw pointer, so the button is taken out before its unique_ptr
    // deletes it at the end of the round.
    manager.RemoveWidget(button.get());
  }
}

TEST(ButtonEvents, PressAndReleaseMarkTheButtonDirty) {
  RecordingListener listener;
  auto button = MakeButton(&listener);
  // Cleared by hand so that the check sees what MouseDown does and not a mark left over from the
  // setup.
  button->dirty = false;
  button->MouseDown(1, 1, 1);
  EXPECT_TRUE(button->dirty);
  button->dirty = false;
  button->MouseUp(1, 1, 1);  // a cancel still redraws the released look
  EXPECT_TRUE(button->dirty);
}

TEST(ButtonEvents, MovesAreReportedWithTheirPosition) {
  RecordingListener listener;
  auto button = MakeButton(&listener, 9);
  // The y of -3 lies above the button: the position is passed on as given, without being clamped
  // to the button's area.
  button->MouseMove(12, -3);
  EXPECT_EQ(listener.events, std::vector<std::string>{"move 9 12 -3"});
}

TEST(ButtonEvents, HeldTicksOnlyWhileHeldUnderTheMouse) {
  struct Case {
    bool down, over;
    bool tick;
  };
  // The full truth table of the two flags: a tick needs both, so dragging off a held button pauses
  // its ticks.
  const Case cases[] = {
      {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "down " << c.down << " over " << c.over);
    RecordingListener listener;
    auto button = MakeButton(&listener, 4);
    button->isDown = c.down;
    button->isMouseOver = c.over;
    button->Update();
    EXPECT_EQ(listener.events,
              c.tick ? std::vector<std::string>{"tick 4"} : std::vector<std::string>{});
  }
}

TEST(ButtonEvents, UpdateStillCountsUpdates) {
  RecordingListener listener;
  auto button = MakeButton(&listener);
  // The button's own work in Update must not replace the common counting: two calls take
  // updateCount from 0 to 2, here with nothing held and no fade running.
  button->Update();
  button->Update();
  EXPECT_EQ(button->updateCount, 2);
}

TEST(ButtonEvents, EnterAndLeaveRedrawOnlyWhenTheLookChanges) {
  struct Case {
    const char* name;
    bool held;
    bool overState;
    bool sameLabelColors;
    bool dirty;
  };
  // Each of the last three rows turns on one reason to redraw: the button is held, it has an over
  // image, or its hover label colour differs. The first row has none of them, so dirty stays
  // false.
  const Case cases[] = {
      {"idle, no over state, same colours", false, false, true, false},
      {"held", true, false, true, true},
      {"over image", false, true, true, true},
      {"hover colour differs", false, false, false, true},
  };
  SizedImage overImage(10, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingListener listener;
    auto button = MakeButton(&listener, 5);
    button->isDown = c.held;
    if (c.overState) button->overImage = &overImage;
    // Colours 0 and 1 are the label's normal and hover colours. Both default to black, so changing
    // colour 1 is what makes them differ.
    if (!c.sameLabelColors) button->SetColor(1, Color(200, 0, 0));
    button->dirty = false;
    button->MouseEnter();
    EXPECT_EQ(button->dirty, c.dirty) << "enter";
    // Cleared again so that leaving is judged separately from entering.
    button->dirty = false;
    button->MouseLeave();
    EXPECT_EQ(button->dirty, c.dirty) << "leave";
    // The listener hears of entering and leaving in every case, including the one where nothing is
    // redrawn.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"enter 5", "leave 5"}));
  }
}

TEST(ButtonState, IsButtonDownNeedsHeldOverAndEnabled) {
  struct Case {
    bool down, over, disabled;
    bool result;
  };
  // The first row is the one combination that counts as down; each of the others breaks one
  // condition or, in the last row, leaves the button unheld.
  const Case cases[] = {{true, true, false, true},
                        {true, true, true, false},
                        {true, false, false, false},
                        {false, true, false, false}};
  for (const Case& c : cases) {
    ButtonWidget button(1, nullptr);
    button.isDown = c.down;
    button.isMouseOver = c.over;
    button.disabled = c.disabled;
    EXPECT_EQ(button.IsButtonDown(), c.result)
        << "down " << c.down << " over " << c.over << " disabled " << c.disabled;
  }
}

TEST(ButtonState, WithoutAListenerEventsAreSilent) {
  ButtonWidget button(1, nullptr);
  // Both flags are set so that Update has a held tick to report and MouseUp a release. The test
  // makes no checks of its own; a listener used without a null test would show up as a crash.
  button.isDown = true;
  button.isMouseOver = true;
  button.MouseDown(0, 0, 1);
  button.MouseMove(0, 0);
  button.MouseEnter();
  button.Update();
  button.MouseLeave();
  button.MouseUp(0, 0, 1);
  SUCCEED();
}

TEST(ButtonState, DefaultColours) {
  ButtonWidget button(1, nullptr);
  DialogButton dialogButton(nullptr, 2, nullptr);
  // By index: label, hovered label, dark edge, light edge, medium edge, background. Bevel below
  // uses the same last four. The dialog button differs in the two label colours, which are white
  // instead of black.
  const Color buttonColors[] = {Color(0, 0, 0),       Color(0, 0, 0),       Color(0, 0, 0),
                                Color(255, 255, 255), Color(132, 132, 132), Color(212, 212, 212)};
  const Color dialogColors[] = {Color(255, 255, 255), Color(255, 255, 255), Color(0, 0, 0),
                                Color(255, 255, 255), Color(132, 132, 132), Color(212, 212, 212)};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(button.GetColor(i), buttonColors[i]) << i;
    EXPECT_EQ(dialogButton.GetColor(i), dialogColors[i]) << i;
  }
  EXPECT_TRUE(button.hasAlpha);
  EXPECT_FALSE(button.handCursor);
  EXPECT_TRUE(dialogButton.handCursor);
  EXPECT_EQ(dialogButton.pressOffsetX, 1);
  EXPECT_EQ(dialogButton.pressOffsetY, 1);
}

TEST(ButtonState, DisablingRedrawsWhenThereIsADisabledLook) {
  // Asked again for the state it already has, the widget itself changes
  // nothing; the button still redraws when it has a disabled state.
  struct Case {
    const char* name;
    bool disabledImage;
    // An empty rectangle means that there is no disabled part.
    Rect disabledRect;
    bool dirty;
  };
  SizedImage image(10, 10);
  const Case cases[] = {{"no disabled state", false, Rect(), false},
                        {"disabled image", true, Rect(), true},
                        {"disabled part", false, Rect(0, 0, 5, 5), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonWidget button(1, nullptr);
    if (c.disabledImage) button.disabledImage = &image;
    button.disabledRect = c.disabledRect;
    // The first call makes the actual change. Clearing dirty after it isolates the second call,
    // which asks for the state the button already has.
    button.SetDisabled(true);
    EXPECT_TRUE(button.disabled);
    button.dirty = false;
    button.SetDisabled(true);
    EXPECT_EQ(button.dirty, c.dirty);
  }
}

// ---- fonts --------------------------------------------------------------

TEST(ButtonFont, SetFontKeepsItsOwnDuplicate) {
  ButtonWidget button(1, nullptr);
  FixedFont first;
  button.SetFont(&first);
  ASSERT_NE(button.font, nullptr);
  // A different address shows that the button holds a copy and not the caller's object.
  EXPECT_NE(button.font, &first);
  FixedFont second;
  // An ascent unlike the first font's lets the check below tell the second duplicate from the
  // first.
  second.ascent = 30;
  button.SetFont(&second);  // the first duplicate is freed (the sanitizer build checks)
  EXPECT_EQ(button.font->GetAscent(), 30);
  first.ascent = 1;  // the caller's font is still its own
}

TEST(ButtonFont, DefaultFontIsMadeOnlyForALabel) {
  enum Kind { kButton, kDialogButton, kDialogButtonWithoutImage };
  struct Case {
    const char* name;
    Kind kind;
    std::wstring label;
    bool made;
    int pointSize;
    int charSet;
  };
  SizedImage component(30, 30);
  // The base button makes a 10-point font with character set 0, the dialog button a 12-point one
  // with character set 1. The last row shows that a dialog button keeps its own font even when it
  // has no component image and takes the plain look.
  const Case cases[] = {
      {"button without label", kButton, L"", false, 0, 0},
      {"button with label", kButton, L"OK", true, 10, 0},
      {"dialog button without label", kDialogButton, L"", false, 0, 0},
      {"dialog button with label", kDialogButton, L"OK", true, 12, 1},
      {"dialog button in the plain look", kDialogButtonWithoutImage, L"OK", true, 12, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ButtonWidget> button;
    if (c.kind == kDialogButton)
      button = std::make_unique<DialogButton>(&component, 1, nullptr);
    else if (c.kind == kDialogButtonWithoutImage)
      button = std::make_unique<DialogButton>(nullptr, 1, nullptr);
    else
      button = std::make_unique<ButtonWidget>(1, nullptr);
    button->Resize(0, 0, 80, 20);
    button->label = c.label;
    RecordingImage target(100, 40);
    // The default font is made during drawing, so the button has to be drawn before its font is
    // examined.
    Draw(*button, target);
    if (!c.made) {
      EXPECT_EQ(button->font, nullptr);
      continue;
    }
    // A checked cast: it gives null if the font is missing or is of another type, and the
    // assertion then stops the test before the fields are read.
    auto* font = dynamic_cast<Kovra::SysFont*>(button->font);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->faceName, "Arial Unicode MS");
    EXPECT_EQ(font->pointSize, c.pointSize);
    EXPECT_EQ(font->charSet, c.charSet);
    EXPECT_FALSE(font->bold || font->italics || font->underline);
  }
}

// ---- the standard look --------------------------------------------------

struct Fill {
  Rect rect;
  Color color;
};

// Returns the seven fills in drawing order: the background, then six one-pixel lines. Order
// matters because the lines overlap the background and meet at corners, where a later fill wins.
// For 100 x 30 the idle top line is 99 wide and leaves column 99 to the dark right edge.
std::vector<Fill> Bevel(bool pressed, int w, int h) {
  const Color dark(0, 0, 0), light(255, 255, 255), medium(132, 132, 132), back(212, 212, 212);
  if (!pressed)
    return {{Rect(0, 0, w, h), back},          {Rect(0, 0, w - 1, 1), light},
            {Rect(0, 0, 1, h - 1), light},     {Rect(0, h - 1, w, 1), dark},
            {Rect(w - 1, 0, 1, h), dark},      {Rect(1, h - 2, w - 2, 1), medium},
            {Rect(w - 2, 1, 1, h - 2), medium}};
  // Pressed swaps dark and light on the outer edges and moves the medium lines from the inner
  // bottom and right to the inner top and left. For 100 x 30 those are (1, 1, 97, 1) and (1, 1, 1,
  // 27), which stop short of column 98 and row 28.
  return {{Rect(0, 0, w, h), back},      {Rect(0, 0, w - 1, 1), dark},
          {Rect(0, 0, 1, h - 1), dark},  {Rect(0, h - 1, w, 1), light},
          {Rect(w - 1, 0, 1, h), light}, {Rect(1, 1, w - 3, 1), medium},
          {Rect(1, 1, 1, h - 3), medium}};
}

TEST(ButtonStandardLook, BevelAndLabelPerState) {
  // 100 x 30 with "ab" (20 wide, ascent 12): the label sits at
  // ((100 - 20) / 2, (30 + 12 - 2 - 1) / 2) = (40, 19).
  struct Case {
    const char* name;
    bool down, over, inverted;
    bool pressedLook;
    int labelX, labelY;
    Color labelColor;
  };
  const Color plain(0, 0, 0), hilite(0, 0, 200);
  // The pressed look is "held and hovered" flipped by inverted: held inverted gives true flipped
  // to false, so it is drawn raised. A pressed look moves the label by (1, 1), while the label's
  // colour depends on hovering alone. The unshifted y is 39 / 2, cut to 19.
  const Case cases[] = {
      {"idle", false, false, false, false, 40, 19, plain},
      {"hovered", false, true, false, false, 40, 19, hilite},
      {"held away from it", true, false, false, false, 40, 19, plain},
      {"held under the mouse", true, true, false, true, 41, 20, hilite},
      {"idle inverted", false, false, true, true, 41, 20, plain},
      {"held inverted", true, true, true, false, 40, 19, hilite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingListener listener;
    auto button = MakeButton(&listener);
    button->SetColor(1, hilite);
    button->isDown = c.down;
    button->isMouseOver = c.over;
    button->inverted = c.inverted;
    RecordingImage target(200, 100);
    Draw(*button, target);
    const std::vector<Fill> expected = Bevel(c.pressedLook, 100, 30);
    const std::vector<ImageCall> fills = Fills(target);
    // Stops on a wrong count, so that the loop does not index past the end of expected.
    ASSERT_EQ(fills.size(), expected.size());
    for (size_t i = 0; i < fills.size(); ++i) {
      EXPECT_EQ(fills[i].rect, expected[i].rect) << i;
      EXPECT_EQ(fills[i].color, expected[i].color) << i;
    }
    ASSERT_EQ(LabelsOf(*button).size(), 1u);
    const PlacedText& label = LabelsOf(*button)[0];
    EXPECT_EQ(label.text, L"ab");
    EXPECT_EQ(label.x, c.labelX);
    EXPECT_EQ(label.y, c.labelY);
    EXPECT_EQ(label.color, c.labelColor);
  }
}

TEST(ButtonStandardLook, LabelJustification) {
  struct Case {
    int justify;
    int x;
  };
  // The label is 20 wide in a button of 100: 0 centres it at (100 - 20) / 2 = 40, and 1 puts it
  // against the right edge at 100 - 20 = 80. The other two values, -1 included, start it at the
  // left edge.
  const Case cases[] = {{0, 40}, {1, 80}, {2, 0}, {-1, 0}};
  for (const Case& c : cases) {
    RecordingListener listener;
    auto button = MakeButton(&listener);
    button->labelJustify = c.justify;
    RecordingImage target(200, 100);
    Draw(*button, target);
    ASSERT_EQ(LabelsOf(*button).size(), 1u);
    EXPECT_EQ(LabelsOf(*button)[0].x, c.x) << "justification " << c.justify;
  }
}

TEST(ButtonStandardLook, HiddenFrameAndHiddenButton) {
  RecordingListener listener;
  auto frameless = MakeButton(&listener);
  // Hiding the frame drops the background along with the bevel lines, but the label is still
  // drawn.
  frameless->hideFrame = true;
  RecordingImage target(200, 100);
  Draw(*frameless, target);
  EXPECT_TRUE(Fills(target).empty());
  EXPECT_EQ(LabelsOf(*frameless).size(), 1u);

  auto hidden = MakeButton(&listener);
  hidden->hideButton = true;
  // A separate target, since the first one could already hold calls from the other button.
  RecordingImage hiddenTarget(200, 100);
  Draw(*hidden, hiddenTarget);
  EXPECT_TRUE(hiddenTarget.calls.empty());
  EXPECT_TRUE(LabelsOf(*hidden).empty());
}

TEST(ButtonStandardLook, DrawsIntoAMemoryImage) {
  // The real fills land where the bevel says: light top-left edge, dark
  // bottom-right edge, background inside.
  Kovra::MemoryImage image;
  image.Create(20, 10);
  ButtonWidget button(1, nullptr);
  button.Resize(0, 0, 20, 10);
  Graphics g(&image);
  button.Draw(&g);
  // For 20 x 10 the light top line covers columns 0 to 18, the dark edges meet at (19, 9), and the
  // medium inner right line is column 18, rows 1 to 8. The button has no label, so no font is
  // needed here.
  EXPECT_EQ(image.GetPixelColor(0, 0), Color(255, 255, 255));
  EXPECT_EQ(image.GetPixelColor(19, 9), Color(0, 0, 0));
  EXPECT_EQ(image.GetPixelColor(18, 5), Color(132, 132, 132));
  EXPECT_EQ(image.GetPixelColor(5, 5), Color(212, 212, 212));
}

// ---- the image look -----------------------------------------------------

struct StateImages {
  // All four have the same size on purpose: a drawn state is recognised by the image's address,
  // not by its dimensions.
  SizedImage normal{40, 20}, over{40, 20}, down{40, 20}, disabled{40, 20};
};

TEST(ButtonImageLook, StateDrawnPerCondition) {
  // Used as an index into the expected array below, so the two must stay in the same order.
  enum Which { kNone, kNormal, kOver, kDown, kDisabled };
  struct Case {
    const char* name;
    bool haveOver, haveDown, haveDisabled;
    bool held, over, isDisabled, inverted;
    Which drawn;
    int at;  // x and y of the state
    bool hiliteLabel;
    int labelShift;
  };
  // A disabled image wins when the button is disabled. Otherwise the pressed look takes the down
  // image, then the over image, then the normal one, and a substitute is drawn at (1, 1) to show
  // the press. Unpressed, the over image serves both hovering and being held with the mouse away.
  // Label shift follows the pressed look and label colour follows hovering, even when disabled.
  const Case cases[] = {
      {"idle", true, true, true, false, false, false, false, kNormal, 0, false, 0},
      {"hovered", true, true, true, false, true, false, false, kOver, 0, true, 0},
      {"held away from it", true, true, true, true, false, false, false, kOver, 0, false, 0},
      {"held away, no over state", false, true, true, true, false, false, false, kNormal, 0, false,
       0},
      {"hovered, no over state", false, true, true, false, true, false, false, kNormal, 0, true, 0},
      {"pressed", true, true, true, true, true, false, false, kDown, 0, true, 1},
      {"pressed, no down state", true, false, true, true, true, false, false, kOver, 1, true, 1},
      {"pressed, only normal", false, false, true, true, true, false, false, kNormal, 1, true, 1},
      {"idle inverted", true, true, true, false, false, false, true, kDown, 0, true, 1},
      {"disabled", true, true, true, false, false, true, false, kDisabled, 0, false, 0},
      {"disabled and hovered", true, true, true, false, true, true, false, kDisabled, 0, true, 0},
      {"disabled, no disabled state", true, true, false, false, false, true, false, kNormal, 0,
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateImages images;
    RecordingListener listener;
    auto button = MakeButton(&listener);
    button->SetColor(1, Color(0, 0, 200));
    button->buttonImage = &images.normal;
    if (c.haveOver) button->overImage = &images.over;
    if (c.haveDown) button->downImage = &images.down;
    if (c.haveDisabled) button->disabledImage = &images.disabled;
    button->isDown = c.held;
    button->isMouseOver = c.over;
    button->disabled = c.isDisabled;
    button->inverted = c.inverted;
    RecordingImage target(200, 100);
    Draw(*button, target);
    // An image replaces the standard look entirely, with no background or bevel fills beneath it.
    EXPECT_TRUE(Fills(target).empty());
    const std::vector<ImageCall> blits = Blits(target);
    // One state image per draw when no fade is running; this also guards the indexing below.
    ASSERT_EQ(blits.size(), 1u);
    Kovra::Image* const expected[] = {nullptr, &images.normal, &images.over, &images.down,
                                      &images.disabled};
    EXPECT_EQ(blits[0].source, expected[c.drawn]);
    EXPECT_EQ(blits[0].rect.x, c.at);
    EXPECT_EQ(blits[0].rect.y, c.at);
    EXPECT_EQ(blits[0].color, Color::White);
    ASSERT_EQ(LabelsOf(*button).size(), 1u);
    // The unshifted label position is (40, 19), as in the standard look, because it is worked out
    // from the button's size and not from the 40 x 20 image.
    EXPECT_EQ(LabelsOf(*button)[0].x, 40 + c.labelShift);
    EXPECT_EQ(LabelsOf(*button)[0].y, 19 + c.labelShift);
    EXPECT_EQ(LabelsOf(*button)[0].color, c.hiliteLabel ? Color(0, 0, 200) : Color(0, 0, 0));
  }
}

TEST(ButtonImageLook, DownImageAloneSelectsTheImageLook) {
  SizedImage down(40, 20);
  ButtonWidget button(1, nullptr);
  button.Resize(0, 0, 100, 30);
  button.downImage = &down;
  RecordingImage idle(200, 100);
  Draw(button, idle);
  EXPECT_TRUE(idle.calls.empty());  // no normal state: nothing to show when idle
  // Held and hovered together make the pressed look, for which the down image exists.
  button.isDown = button.isMouseOver = true;
  RecordingImage pressed(200, 100);
  Draw(button, pressed);
  ASSERT_EQ(Blits(pressed).size(), 1u);
  EXPECT_EQ(Blits(pressed)[0].source, &down);
}

TEST(ButtonImageLook, AnOverImageIsNeverDrawnForAnIdleButton) {
  SizedImage over(40, 20);
  ButtonWidget button(1, nullptr);
  button.Resize(0, 0, 100, 30);
  button.overImage = &over;
  RecordingImage target(200, 100);
  Draw(button, target);
  // This checks blits only; it says nothing about which fills the button makes.
  EXPECT_TRUE(Blits(target).empty());
}

TEST(ButtonImageLook, StateRectanglesDrawFromTheButtonImage) {
  // With a part set, every state comes out of buttonImage, even when a state
  // image of its own is set.
  struct Case {
    const char* name;
    bool held, over, isDisabled;
    Rect part;
    int at;
  };
  // Four 40 x 20 parts side by side, filling the 160-wide strip below.
  const Rect normalPart(0, 0, 40, 20), overPart(40, 0, 40, 20), downPart(80, 0, 40, 20),
      disabledPart(120, 0, 40, 20);
  const Case cases[] = {{"idle", false, false, false, normalPart, 0},
                        {"hovered", false, true, false, overPart, 0},
                        {"pressed", true, true, false, downPart, 0},
                        {"disabled", false, false, true, disabledPart, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SizedImage strip(160, 20);
    StateImages images;
    ButtonWidget button(1, nullptr);
    button.Resize(0, 0, 100, 30);
    button.buttonImage = &strip;
    // The separate state images are set as well, so that drawing from one of them would fail the
    // source check.
    button.overImage = &images.over;
    button.downImage = &images.down;
    button.disabledImage = &images.disabled;
    button.normalRect = normalPart;
    button.overRect = overPart;
    button.downRect = downPart;
    button.disabledRect = disabledPart;
    button.isDown = c.held;
    button.isMouseOver = c.over;
    button.disabled = c.isDisabled;
    RecordingImage target(200, 100);
    Draw(button, target);
    const std::vector<ImageCall> blits = Blits(target);
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].source, &strip);
    EXPECT_EQ(blits[0].srcRect, c.part);
    EXPECT_EQ(blits[0].rect.x, c.at);
  }
}

TEST(ButtonImageLook, DrawButtonImageTakesThePartFromTheButtonImage) {
  SizedImage strip(160, 20), other(30, 30);
  ButtonWidget button(1, nullptr);
  button.buttonImage = &strip;
  RecordingImage target(200, 100);
  Graphics g(&target);
  // An empty part draws the whole image passed in, at its own 30 x 30 size.
  button.DrawButtonImage(&g, &other, Rect(), 3, 4);
  // With a part given, the image argument is not the source: the pixels come from buttonImage and
  // the drawn size from the part.
  button.DrawButtonImage(&g, &other, Rect(40, 0, 40, 20), 5, 6);
  button.DrawButtonImage(&g, nullptr, Rect(), 0, 0);  // nothing to draw
  const std::vector<ImageCall> blits = Blits(target);
  ASSERT_EQ(blits.size(), 2u);
  EXPECT_EQ(blits[0].source, &other);
  EXPECT_EQ(blits[0].rect, Rect(3, 4, 30, 30));
  EXPECT_EQ(blits[1].source, &strip);
  EXPECT_EQ(blits[1].srcRect, Rect(40, 0, 40, 20));
  EXPECT_EQ(blits[1].rect, Rect(5, 6, 40, 20));
}

// ---- the fading over image ----------------------------------------------

// The over image's opacity byte in the last draw, or -1 when it was not
// drawn, and whether the normal state was drawn below it.
struct FadeDraw {
  // Zero and -1 are different results: at 0 the image was still drawn, though invisibly, while -1
  // means there was no blit of it.
  int overAlpha;
  bool normalDrawn;
};
// Each call draws to a new target, so the result describes this draw alone. The button must use
// the images passed in, since sources are matched by address.
FadeDraw DrawFade(ButtonWidget& button, const StateImages& images) {
  RecordingImage target(200, 100);
  Draw(button, target);
  FadeDraw result{-1, false};
  for (const ImageCall& blit : Blits(target)) {
    if (blit.source == &images.normal) result.normalDrawn = true;
    if (blit.source == &images.over) result.overAlpha = blit.color.alpha;
  }
  return result;
}

TEST(ButtonFade, FadesOutOverTenUpdatesAfterLeaving) {
  StateImages images;
  ButtonWidget button(1, nullptr);
  button.Resize(0, 0, 100, 30);
  button.buttonImage = &images.normal;
  button.overImage = &images.over;
  button.fadeOutSpeed = 0.1;
  button.isMouseOver = true;
  button.MouseEnter();
  EXPECT_EQ(DrawFade(button, images).overAlpha, 255);  // hovered: the plain over image

  button.isMouseOver = false;
  button.MouseLeave();
  // Leaving starts the fade at full opacity, whatever the hovered draw before it looked like.
  EXPECT_EQ(button.overAlpha, 1.0);
  FadeDraw full = DrawFade(button, images);
  EXPECT_EQ(full.overAlpha, 255);
  EXPECT_FALSE(full.normalDrawn);  // fully opaque: nothing needed below it

  // The first update leaves 0.9, and 0.9 * 255 = 229.5 is cut to 229. Ten subtractions of 0.1 in
  // binary floating point end a hair above zero, about 1.4e-16, so the tenth draw still blits the
  // over image, with opacity byte 0.
  int previous = 255;
  for (int update = 1; update <= 10; ++update) {
    button.dirty = false;
    button.Update();
    EXPECT_TRUE(button.dirty) << update;
    const FadeDraw drawn = DrawFade(button, images);
    EXPECT_TRUE(drawn.normalDrawn) << update;
    EXPECT_LT(drawn.overAlpha, previous) << update;
    previous = drawn.overAlpha;
  }
  EXPECT_EQ(previous, 0);  // invisible after ten updates
  // The first of these uses up the tiny remainder and stops at exactly 0; the second has nothing
  // left to do. From then on the over image is not drawn at all.
  for (int update = 0; update < 2; ++update) button.Update();
  EXPECT_EQ(button.overAlpha, 0.0);
  const FadeDraw gone = DrawFade(button, images);
  EXPECT_EQ(gone.overAlpha, -1);
  EXPECT_TRUE(gone.normalDrawn);
  button.dirty = false;
  button.Update();
  EXPECT_FALSE(button.dirty);  // nothing left to fade
}

TEST(ButtonFade, ReenteringWithoutFadeInSnapsToTheFullOverImage) {
  StateImages images;
  ButtonWidget button(1, nullptr);
  button.Resize(0, 0, 100, 30);
  button.buttonImage = &images.normal;
  button.overImage = &images.over;
  button.fadeOutSpeed = 0.1;
  button.MouseLeave();
  // Three updates bring the opacity from 1.0 to about 0.7, so the mouse returns in the middle of
  // the fade.
  for (int update = 0; update < 3; ++update) button.Update();
  ASSERT_GT(button.overAlpha, 0.0);
  button.isMouseOver = true;
  button.MouseEnter();
  // The fade is dropped to 0, yet the next draw shows the over image at 255: a hovered button
  // draws it plainly, and overAlpha matters only once it is above 0.
  EXPECT_EQ(button.overAlpha, 0.0);
  const FadeDraw drawn = DrawFade(button, images);
  EXPECT_EQ(drawn.overAlpha, 255);
  EXPECT_FALSE(drawn.normalDrawn);
}

TEST(ButtonFade, LeavingWithoutFadeOutDropsTheOverImage) {
  ButtonWidget button(1, nullptr);
  button.overAlpha = 0.6;
  // With no fade-out speed set there is nothing to fade, so the leftover opacity goes at once
  // instead of restarting at 1.0.
  button.MouseLeave();
  EXPECT_EQ(button.overAlpha, 0.0);
  // An update away from the mouse also ends a fade that has no speed.
  button.overAlpha = 0.6;
  button.Update();
  EXPECT_EQ(button.overAlpha, 0.0);
}

TEST(ButtonFade, FadesInWhileHovered) {
  ButtonWidget button(1, nullptr);
  button.fadeInSpeed = 0.3;
  button.isMouseOver = true;
  button.MouseEnter();
  // Steps of 0.3 until the fourth would give 1.2, which is held at 1.0. The sums are not exact in
  // binary (three steps give 0.8999999999999999), hence the tolerant comparison below.
  const double expected[] = {0.3, 0.6, 0.9, 1.0, 1.0};
  for (double alpha : expected) {
    button.Update();
    EXPECT_DOUBLE_EQ(button.overAlpha, alpha);
  }
  // Held under the mouse it keeps its opacity.
  button.isDown = true;
  button.Update();
  EXPECT_EQ(button.overAlpha, 1.0);
}

TEST(ButtonFade, PartlyFadedOverImageIsTintedOverTheNormalState) {
  StateImages images;
  ButtonWidget button(1, nullptr);
  button.Resize(0, 0, 100, 30);
  button.buttonImage = &images.normal;
  button.overImage = &images.over;
  button.overAlpha = 0.5;
  RecordingImage target(200, 100);
  Graphics g(&target);
  button.Draw(&g);
  const std::vector<ImageCall> blits = Blits(target);
  // The normal state is drawn first and the tinted over image on top of it; in the other order the
  // fade would be hidden.
  ASSERT_EQ(blits.size(), 2u);
  EXPECT_EQ(blits[0].source, &images.normal);
  EXPECT_EQ(blits[0].color, Color::White);
  EXPECT_EQ(blits[1].source, &images.over);
  // Half opacity is 0.5 * 255 = 127.5, cut to 127. White leaves the image's own colours alone.
  EXPECT_EQ(blits[1].color, Color(255, 255, 255, 127));
  // Tinting is switched off again, or whatever is drawn next through this context would be tinted
  // too.
  EXPECT_FALSE(g.GetColorizeImages());
}

// ---- the dialog button --------------------------------------------------

// A 30 x 30 component image drawn as a box fills the button with its nine
// parts; the first blit is the top-left corner.
TEST(DialogButtonLook, WholeComponentImageAsABoxShiftedWhenDown) {
  struct Case {
    const char* name;
    bool down;
    int shift;
  };
  const Case cases[] = {{"idle", false, 0}, {"pressed", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SizedImage component(30, 30);
    DialogButton button(&component, 1000, nullptr);
    button.Resize(0, 0, 90, 30);
    PlacingFont font;
    button.SetFont(&font);
    button.label = L"ab";
    // Held and hovered are set together, since the pressed look needs both.
    button.isDown = button.isMouseOver = c.down;
    RecordingImage target(200, 100);
    Graphics g(&target);
    button.Draw(&g);
    const std::vector<ImageCall> blits = Blits(target);
    ASSERT_FALSE(blits.empty());
    EXPECT_EQ(blits[0].source, &component);
    // With no parts set the whole 30 x 30 image is cut into thirds, so its corner is 10 x 10.
    EXPECT_EQ(blits[0].srcRect, Rect(0, 0, 10, 10));
    EXPECT_EQ(blits[0].rect.x, c.shift);
    EXPECT_EQ(blits[0].rect.y, c.shift);
    // The label: ((90 - 20) / 2, (30 + 12 - 2 - 2 - 1) / 2) = (35, 18), in
    // the shifted context; the context's translation is put back after.
    ASSERT_EQ(LabelsOf(button).size(), 1u);
    const PlacedText& label = LabelsOf(button)[0];
    EXPECT_EQ(label.x, 35);
    EXPECT_EQ(label.y, 18);
    // The dialog button moves its label by translating the context, so x and y are the same in
    // both cases. The standard look instead changes the coordinates it passes.
    EXPECT_EQ(label.transX, static_cast<float>(c.shift));
    EXPECT_EQ(label.transY, static_cast<float>(c.shift));
    EXPECT_EQ(g.transX, 0.0f);
    EXPECT_EQ(g.transY, 0.0f);
  }
}

TEST(DialogButtonLook, PartChosenPerState) {
  struct Case {
    const char* name;
    bool down, over, isDisabled, inverted;
    double overAlpha;
    Rect disabledRect;
    // Listed in drawing order: in a fade the normal box comes before the over box.
    std::vector<Rect> parts;  // top-left corner of each box drawn
    int labelShift;
  };
  const Rect normalPart(0, 0, 30, 30), overPart(30, 0, 30, 30), downPart(60, 0, 30, 30),
      disabledPart(90, 0, 30, 30);
  // A box part is cut into thirds, so the corner of a 30 x 30 part is 10 x 10 at the part's own
  // origin.
  auto corner = [](const Rect& part) { return Rect(part.x, part.y, 10, 10); };
  // Unlike the base button, this one ignores inverted. A disabled part with a height of 0 counts
  // as absent and falls back to the normal part. An opacity of 0.5 draws both boxes, while 1.0
  // covers the normal one, which is then left out.
  const Case cases[] = {
      {"idle", false, false, false, false, 0, disabledPart, {corner(normalPart)}, 0},
      {"hovered", false, true, false, false, 0, disabledPart, {corner(overPart)}, 0},
      {"pressed", true, true, false, false, 0, disabledPart, {corner(downPart)}, 1},
      {"inverted is ignored", false, false, false, true, 0, disabledPart, {corner(normalPart)}, 0},
      {"disabled", false, false, true, false, 0, disabledPart, {corner(disabledPart)}, 0},
      {"disabled with an empty part",
       false,
       false,
       true,
       false,
       0,
       Rect(90, 0, 30, 0),
       {corner(normalPart)},
       0},
      {"fading",
       false,
       false,
       false,
       false,
       0.5,
       disabledPart,
       {corner(normalPart), corner(overPart)},
       0},
      {"fully faded in", false, false, false, false, 1.0, disabledPart, {corner(overPart)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SizedImage component(120, 30);
    DialogButton button(&component, 1000, nullptr);
    button.Resize(0, 0, 90, 30);
    PlacingFont font;
    button.SetFont(&font);
    button.label = L"ab";
    button.normalRect = normalPart;
    button.overRect = overPart;
    button.downRect = downPart;
    button.disabledRect = c.disabledRect;
    button.isDown = c.down;
    button.isMouseOver = c.over;
    button.disabled = c.isDisabled;
    button.inverted = c.inverted;
    button.overAlpha = c.overAlpha;
    RecordingImage target(200, 100);
    Graphics g(&target);
    button.Draw(&g);
    std::vector<Rect> corners;
    for (const ImageCall& blit : Blits(target)) {
      EXPECT_EQ(blit.source, &component);
      // Each box puts one blit at the button's origin, its top-left corner, so this collects one
      // entry per box. A box shifted to (1, 1) would add no entry and fail the comparison.
      if (blit.rect.x == 0 && blit.rect.y == 0) corners.push_back(blit.srcRect);
    }
    EXPECT_EQ(corners, c.parts);
    // The box itself is never shifted here; only the label is.
    ASSERT_EQ(LabelsOf(button).size(), 1u);
    EXPECT_EQ(LabelsOf(button)[0].transX, static_cast<float>(c.labelShift));
    EXPECT_EQ(g.transX, 0.0f);
  }
}

TEST(DialogButtonLook, TextOffsetsAndHiliteColour) {
  SizedImage component(30, 30);
  DialogButton button(&component, 1000, nullptr);
  button.Resize(0, 0, 90, 30);
  PlacingFont font;
  button.SetFont(&font);
  button.label = L"ab";
  button.textOffsetX = 3;
  button.textOffsetY = -2;
  button.SetColor(1, Color(9, 9, 9));
  button.isMouseOver = true;
  RecordingImage target(200, 100);
  Graphics g(&target);
  button.Draw(&g);
  ASSERT_EQ(LabelsOf(button).size(), 1u);
  // The offsets are added to the centred position (35, 18): 35 + 3 = 38 and 18 - 2 = 16.
  EXPECT_EQ(LabelsOf(button)[0].x, 38);
  EXPECT_EQ(LabelsOf(button)[0].y, 16);
  // Hovering picks colour 1, set above to a value that differs from the default white.
  EXPECT_EQ(LabelsOf(button)[0].color, Color(9, 9, 9));
}

TEST(DialogButtonLook, WithoutAComponentImageItIsAPlainButton) {
  DialogButton button(nullptr, 1000, nullptr);
  button.Resize(0, 0, 100, 30);
  RecordingImage target(200, 100);
  Graphics g(&target);
  button.Draw(&g);
  EXPECT_EQ(Fills(target).size(), 7u);  // background and the six bevel lines

  // Hiding applies in the plain look as well: neither fills nor blits reach the new target.
  button.hideButton = true;
  RecordingImage hidden(200, 100);
  Graphics hiddenG(&hidden);
  button.Draw(&hiddenG);
  EXPECT_TRUE(hidden.calls.empty());
}

}  // namespace
