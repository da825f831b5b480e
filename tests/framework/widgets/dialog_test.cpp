// The message box: its text and buttons laid out per button mode, the
// buttons living beside it in the manager, its colours and default fonts, the
// listener and the application's button ids, waiting for an answer through
// the application's loop, dragging, and keys that must not answer it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/graphics_fakes.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"

namespace {

using graphics_test::DrawnText;
using graphics_test::FixedFont;
using graphics_test::RecordingImage;
using graphics_test::SizedImage;
using Kovra::Color;
using Kovra::Dialog;
using Kovra::DialogButton;
using Kovra::Insets;
using Kovra::Rect;
using Kovra::Widget;

constexpr int kNone = Dialog::kNoResult;

struct ListenerCall {
  std::string what;
  int dialogId;
  int buttonId;
  bool operator==(const ListenerCall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ListenerCall& call) {
  return out << call.what << "(" << call.dialogId << ", " << call.buttonId << ")";
}

// Stands in for the application: the dialog listener, the cursor, the
// kills by id and the loop, each pass of which runs the next scripted step.
class ScriptedHost : public Kovra::WidgetHost, public Kovra::DialogListener {
 public:
  void SetCursorKind(int kind) override { cursorKinds.push_back(kind); }
  bool PumpMessagesOnce(bool* updated) override {
    if (updated != nullptr) *updated = false;
    ++passes;
    if (passes > 100) return false;  // a loop that never ends fails the test, not the run
    if (steps.empty()) return true;
    auto step = steps.front();
    steps.erase(steps.begin());
    return step();
  }
  void KillDialog(int id) override { killed.push_back(id); }
  void OnDialogButtonPress(int dialogId, int buttonId) override {
    calls.push_back({"press", dialogId, buttonId});
  }
  void OnDialogButtonDepress(int dialogId, int buttonId) override {
    calls.push_back({"depress", dialogId, buttonId});
  }

  std::vector<int> cursorKinds;
  int passes = 0;
  // One per pass; false ends the loop as a stopping application does.
  std::vector<std::function<bool()>> steps;
  std::vector<int> killed;
  std::vector<ListenerCall> calls;
};

// Makes the host the program's widget host for the test's duration.
class HostScope {
 public:
  explicit HostScope(Kovra::WidgetHost* host) : saved_(Kovra::gWidgetHost) {
    Kovra::gWidgetHost = host;
  }
  ~HostScope() { Kovra::gWidgetHost = saved_; }
  HostScope(const HostScope&) = delete;
  HostScope& operator=(const HostScope&) = delete;

 private:
  Kovra::WidgetHost* saved_;
};

// A widget in the manager for as long as the scope lives: the tree never
// keeps a widget that is gone.
class InManager {
 public:
  InManager(Kovra::WidgetManager& manager, Widget* widget) : manager_(manager), widget_(widget) {
    manager_.AddWidget(widget_);
  }
  ~InManager() {
    if (widget_->manager != nullptr) manager_.RemoveWidget(widget_);
  }
  InManager(const InManager&) = delete;
  InManager& operator=(const InManager&) = delete;

 private:
  Kovra::WidgetManager& manager_;
  Widget* widget_;
};

// A press and a release with the mouse over the button, as the manager
// delivers them (it keeps isMouseOver and isDown).
void Click(DialogButton* button) {
  button->isMouseOver = true;
  button->isDown = true;
  button->MouseDown(5, 5, 0, 1);
  button->isDown = false;
  button->MouseUp(5, 5, 0, 1);
}

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() : scope_(&host) {
    manager.width = 800;
    manager.height = 600;
  }

  // A dialog with the fixed-advance font for every text, not yet in a tree.
  std::unique_ptr<Dialog> Make(int mode, const std::wstring& header = L"",
                               const std::wstring& lines = L"", const std::wstring& footer = L"",
                               Kovra::Image* buttonImage = nullptr) {
    auto dialog =
        std::make_unique<Dialog>(nullptr, buttonImage, 7, false, header, lines, footer, mode);
    dialog->SetHeaderFont(&font);
    dialog->SetLinesFont(&font);
    return dialog;
  }

  int IndexOf(const Widget* widget) const {
    const auto& list = manager.children;
    const auto it = std::find(list.begin(), list.end(), widget);
    return it == list.end() ? -1 : static_cast<int>(std::distance(list.begin(), it));
  }

  ScriptedHost host;
  Kovra::WidgetManager manager{nullptr};
  FixedFont font;

 private:
  HostScope scope_;
};

// ---- buttons ---------------------------------------------------------------------

struct PlacedButton {
  std::wstring label;
  Rect rect;
};

// Insets, side margin, gap and the button image's height (0: no image).
struct Spacing {
  Insets box;
  Insets content;
  int sideMargin;
  int spacing;
  int buttonImageHeight;
};

const Spacing kDefaultSpacing{{0, 0, 0, 0}, {24, 24, 24, 24}, 0, 8, 0};
const Spacing kOwnSpacing{{5, 6, 7, 8}, {10, 11, 12, 13}, 3, 6, 30};

struct ButtonLayoutCase {
  const char* name;
  int mode;
  Spacing spacing;
  Rect dialog;
  std::vector<PlacedButton> buttons;  // first (1000), then second (1001)
};

TEST_F(DialogTest, ButtonsArePlacedAlongTheBottomEdgeInManagerCoordinates) {
  // With the defaults I = 48, the row's top 24 + 24 above the bottom and
  // each of two buttons (w - 48 - 8) / 2 wide. With kOwnSpacing I = 34, the
  // row's top 13 + 8 + 30 above the bottom, the first button 5 + 10 + 3 in.
  const ButtonLayoutCase cases[] = {
      {"yes/no",
       1,
       kDefaultSpacing,
       {100, 50, 400, 200},
       {{L"YES", {124, 202, 172, 24}}, {L"NO", {304, 202, 172, 24}}}},
      {"ok/cancel",
       2,
       kDefaultSpacing,
       {100, 50, 400, 200},
       {{L"OK", {124, 202, 172, 24}}, {L"CANCEL", {304, 202, 172, 24}}}},
      {"odd width truncates",
       2,
       kDefaultSpacing,
       {0, 0, 401, 100},
       {{L"OK", {24, 52, 172, 24}}, {L"CANCEL", {204, 52, 172, 24}}}},
      {"one button labelled with the footer",
       3,
       kDefaultSpacing,
       {100, 50, 400, 200},
       {{L"Close", {124, 202, 352, 24}}}},
      {"mode 0 has none", 0, kDefaultSpacing, {100, 50, 400, 200}, {}},
      {"mode 4 has none", 4, kDefaultSpacing, {100, 50, 400, 200}, {}},
      {"mode -1 has none", -1, kDefaultSpacing, {100, 50, 400, 200}, {}},
      // (300 - 34 - 2 * 3 - 6) / 2 = 127 wide.
      {"insets, margin, gap and an image's height",
       2,
       kOwnSpacing,
       {20, 30, 300, 200},
       {{L"OK", {38, 179, 127, 30}}, {L"CANCEL", {171, 179, 127, 30}}}},
      // The side margin is for two buttons only.
      {"one button inside both insets",
       3,
       kOwnSpacing,
       {20, 30, 300, 200},
       {{L"Close", {35, 179, 266, 30}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Spacing& sp = c.spacing;
    SizedImage buttonImage(90, sp.buttonImageHeight);
    auto dialog =
        Make(c.mode, L"", L"", L"Close", sp.buttonImageHeight > 0 ? &buttonImage : nullptr);
    dialog->boxInsets = sp.box;
    dialog->contentInsets = sp.content;
    dialog->buttonSideMargin = sp.sideMargin;
    dialog->buttonSpacing = sp.spacing;
    dialog->Resize(c.dialog);

    std::vector<DialogButton*> made;
    if (dialog->yesButton != nullptr) made.push_back(dialog->yesButton);
    if (dialog->noButton != nullptr) made.push_back(dialog->noButton);
    ASSERT_EQ(made.size(), c.buttons.size());
    for (size_t i = 0; i < made.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(made[i]->label, c.buttons[i].label);
      EXPECT_EQ(made[i]->GetRect(), c.buttons[i].rect);
      EXPECT_EQ(made[i]->id, 1000 + static_cast<int>(i));
      EXPECT_EQ(made[i]->listener, static_cast<Kovra::ButtonListener*>(dialog.get()));
      EXPECT_EQ(made[i]->componentImage, sp.buttonImageHeight > 0 ? &buttonImage : nullptr);
    }
  }
}

TEST_F(DialogTest, ButtonsAreTheManagersWidgetsAndFollowTheDialogsZOrder) {
  Widget other;
  other.Resize(0, 0, 50, 50);
  InManager otherIn(manager, &other);
  auto dialog = Make(2);
  dialog->Resize(100, 100, 300, 200);
  {
    InManager dialogIn(manager, dialog.get());
    DialogButton* yes = dialog->yesButton;
    DialogButton* no = dialog->noButton;
    // They land just in front of the dialog, as its siblings.
    EXPECT_EQ(manager.children, (Kovra::WidgetContainer::ChildList{&other, dialog.get(), yes, no}));
    EXPECT_TRUE(dialog->children.empty());
    EXPECT_EQ(yes->manager, &manager);
    EXPECT_EQ(no->parent, &manager);

    manager.BringToFront(&other);
    manager.BringToFront(dialog.get());
    EXPECT_GT(IndexOf(dialog.get()), IndexOf(&other));
    EXPECT_GT(IndexOf(yes), IndexOf(dialog.get()));
    EXPECT_GT(IndexOf(no), IndexOf(dialog.get()));

    manager.SendToBack(dialog.get());
    EXPECT_EQ(IndexOf(dialog.get()), 0);
    EXPECT_LT(IndexOf(yes), IndexOf(&other));
    EXPECT_LT(IndexOf(no), IndexOf(&other));
  }
  // Leaving the manager takes them along.
  EXPECT_EQ(manager.children, (Kovra::WidgetContainer::ChildList{&other}));
  EXPECT_EQ(dialog->yesButton->manager, nullptr);
  EXPECT_EQ(dialog->noButton->parent, nullptr);

  // A dialog without buttons moves alone.
  auto bare = Make(0);
  InManager bareIn(manager, bare.get());
  manager.SendToBack(bare.get());
  EXPECT_EQ(manager.children, (Kovra::WidgetContainer::ChildList{bare.get(), &other}));
}

// ---- colours ---------------------------------------------------------------------

TEST_F(DialogTest, ColoursAndTheButtonLabelsTheyArePassedTo) {
  const struct {
    const char* name;
    bool buttonImage;
    Color label;
  } cases[] = {
      // Standard-look buttons have a light face.
      {"without a button image", false, Color(0, 0, 0)},
      {"with a button image", true, Color(255, 255, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SizedImage buttonImage(30, 30);
    auto dialog = Make(1, L"", L"", L"", c.buttonImage ? &buttonImage : nullptr);
    const Color expected[] = {
        Color(255, 255, 255), Color(255, 255, 0),  Color(255, 255, 255), c.label, c.label,
        Color(80, 80, 80),    Color(255, 255, 255)};
    ASSERT_EQ(dialog->colors.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(dialog->colors[i], expected[i]) << i;
    for (DialogButton* button : {dialog->yesButton, dialog->noButton}) {
      EXPECT_EQ(button->GetColor(0), c.label);
      EXPECT_EQ(button->GetColor(1), c.label);
    }
  }
}

TEST_F(DialogTest, SettingALabelColourRecoloursBothButtons) {
  auto dialog = Make(2);
  const Color red(200, 0, 0);
  const Color blue(0, 0, 200);
  const Color green(0, 200, 0);
  dialog->SetColor(3, red);
  dialog->SetColor(4, blue);
  dialog->SetColor(5, green);
  for (DialogButton* button : {dialog->yesButton, dialog->noButton}) {
    EXPECT_EQ(button->GetColor(0), red);
    EXPECT_EQ(button->GetColor(1), blue);
    EXPECT_EQ(button->GetColor(5), Color(212, 212, 212));  // the button's own background
  }
  EXPECT_EQ(dialog->GetColor(5), green);

  // One button, or none, is fine too.
  auto single = Make(3, L"", L"", L"Go");
  single->SetColor(3, red);
  EXPECT_EQ(single->yesButton->GetColor(0), red);
  auto none = Make(0);
  none->SetColor(4, blue);
  EXPECT_EQ(none->GetColor(4), blue);
}

// ---- text layout -----------------------------------------------------------------

// The fixed font: 10 pixels a character, ascent 12 with 2 of padding,
// height 16, line spacing 20; a wrapped block of n lines is 20n - 6 high.
struct Texts {
  std::wstring header, lines, footer;
};

// Insets and the lines' justification.
struct TextLayout {
  Insets box;
  Insets content;
  int justify;
};

const TextLayout kDefaultLayout{{0, 0, 0, 0}, {24, 24, 24, 24}, 0};

struct DrawCase {
  const char* name;
  int mode;
  Texts texts;
  TextLayout layout;
  std::vector<DrawnText> headerFont;  // header and footer
  std::vector<DrawnText> linesFont;
};

const Color kHeaderColor(10, 20, 30);
const Color kLinesColor(40, 50, 60);
const Color kFooterColor(70, 80, 90);

TEST_F(DialogTest, HeaderLinesAndFooterAreDrawnWhereTheLayoutPutsThem) {
  // In a dialog 400 wide: the header's baseline 24 + 12 - 2; the lines'
  // top 16 - 12 + 10 below it (48), their first baseline 10 below that,
  // centred in 400 - 48 - 4 from x 26; the footer's baseline the lines'
  // height (14) + 8 + 20 below the lines' top.
  const DrawCase cases[] = {
      {"all three",
       2,
       {L"Head", L"ab", L"Foot"},
       kDefaultLayout,
       {{180, 34, L"Head", kHeaderColor}, {180, 90, L"Foot", kFooterColor}},
       {{190, 58, L"ab", kLinesColor}}},
      // The footer's text is the button's label instead.
      {"footer button",
       3,
       {L"Head", L"ab", L"Foot"},
       kDefaultLayout,
       {{180, 34, L"Head", kHeaderColor}},
       {{190, 58, L"ab", kLinesColor}}},
      {"no header",
       0,
       {L"", L"ab", L"Foot"},
       kDefaultLayout,
       {{180, 66, L"Foot", kFooterColor}},
       {{190, 34, L"ab", kLinesColor}}},
      // Empty lines measure 4 + 10 - 20 = -6: the footer's baseline is 22
      // below the lines' top.
      {"no lines",
       0,
       {L"Head", L"", L"Foot"},
       kDefaultLayout,
       {{180, 34, L"Head", kHeaderColor}, {180, 70, L"Foot", kFooterColor}},
       {}},
      // Wrapped in 400 - 354 - 4 = 42 pixels.
      {"left-justified lines over two lines",
       0,
       {L"", L"ab cd", L""},
       {{0, 0, 0, 0}, {24, 24, 330, 24}, -1},
       {},
       {{26, 34, L"ab", kLinesColor}, {26, 54, L"cd", kLinesColor}}},
      // Text from y 6 + 11; lines from x 5 + 2 + 10, 400 - 34 - 4 wide.
      {"insets",
       0,
       {L"Head", L"ab", L""},
       {{5, 6, 7, 8}, {10, 11, 12, 13}, 0},
       {{180, 27, L"Head", kHeaderColor}},
       {{17 + 171, 51, L"ab", kLinesColor}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dialog = Make(c.mode, c.texts.header, c.texts.lines, c.texts.footer);
    dialog->boxInsets = c.layout.box;
    dialog->contentInsets = c.layout.content;
    dialog->linesJustify = c.layout.justify;
    dialog->SetColor(0, kHeaderColor);
    dialog->SetColor(1, kLinesColor);
    dialog->SetColor(2, kFooterColor);
    dialog->Resize(0, 0, 400, 200);
    RecordingImage image(400, 200);
    Kovra::Graphics g(&image);
    dialog->Draw(&g);

    auto* headerFont = static_cast<FixedFont*>(dialog->headerFont);
    auto* linesFont = static_cast<FixedFont*>(dialog->linesFont);
    ASSERT_EQ(headerFont->drawn.size(), c.headerFont.size());
    for (size_t i = 0; i < c.headerFont.size(); ++i) {
      EXPECT_EQ(headerFont->drawn[i].text, c.headerFont[i].text) << i;
      EXPECT_EQ(headerFont->drawn[i].x, c.headerFont[i].x) << i;
      EXPECT_EQ(headerFont->drawn[i].y, c.headerFont[i].y) << i;
      EXPECT_EQ(headerFont->drawn[i].color, c.headerFont[i].color) << i;
    }
    ASSERT_EQ(linesFont->drawn.size(), c.linesFont.size());
    for (size_t i = 0; i < c.linesFont.size(); ++i) {
      EXPECT_EQ(linesFont->drawn[i].text, c.linesFont[i].text) << i;
      EXPECT_EQ(linesFont->drawn[i].x, c.linesFont[i].x) << i;
      EXPECT_EQ(linesFont->drawn[i].y, c.linesFont[i].y) << i;
      EXPECT_EQ(linesFont->drawn[i].color, c.linesFont[i].color) << i;
    }
  }
}

TEST_F(DialogTest, TheDefaultBoxIsAnOutlineAFillAndAShadow) {
  auto dialog = Make(0);
  dialog->SetColor(5, Color(1, 2, 3));
  dialog->SetColor(6, Color(4, 5, 6));
  dialog->Resize(0, 0, 300, 200);
  RecordingImage image(300, 200);
  Kovra::Graphics g(&image);
  dialog->Draw(&g);

  const struct {
    const char* op;
    Rect rect;
    Color color;
  } expected[] = {
      {"DrawRect", {12, 12, 275, 175}, Color(4, 5, 6)},
      {"FillRect", {13, 13, 274, 174}, Color(1, 2, 3)},
      {"FillRect", {288, 24, 12, 164}, Color(0, 0, 0, 128)},
      {"FillRect", {24, 188, 276, 12}, Color(0, 0, 0, 128)},
  };
  ASSERT_EQ(image.calls.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(image.calls[i].op, expected[i].op);
    EXPECT_EQ(image.calls[i].rect, expected[i].rect);
    EXPECT_EQ(image.calls[i].color, expected[i].color);
  }
}

TEST_F(DialogTest, AComponentImageIsANinePartBoxInsideTheBoxInsets) {
  SizedImage component(30, 30);
  Dialog dialog(&component, nullptr, 1, false, L"", L"", L"", 0);
  dialog.SetLinesFont(&font);
  dialog.SetHeaderFont(&font);
  dialog.boxInsets = {4, 5, 6, 7};
  dialog.Resize(0, 0, 300, 200);
  RecordingImage image(300, 200);
  Kovra::Graphics g(&image);
  dialog.Draw(&g);

  // The corners of (4, 5, 290, 188), each a 10 x 10 cel of the image.
  const Rect corners[] = {{4, 5, 10, 10}, {284, 5, 10, 10}, {4, 183, 10, 10}, {284, 183, 10, 10}};
  ASSERT_GE(image.calls.size(), std::size(corners));
  for (size_t i = 0; i < std::size(corners); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(image.calls[i].source, &component);
    EXPECT_EQ(image.calls[i].rect, corners[i]);
  }
  for (const auto& call : image.calls) {
    EXPECT_EQ(call.source, &component) << call.op;
    EXPECT_NE(call.op, "DrawRect");
  }
}

struct HeightCase {
  const char* name;
  int mode;
  std::wstring header, lines, footer;
  int width;
  int expected;
};

TEST_F(DialogTest, PreferredHeightAddsTheSectionsThatArePresent) {
  // Insets 48 in all; header 16 - 2; one wrapped line 14, two 34; the
  // footer a line spacing (20); the button row 8 + 24; 8 between sections
  // and 10 after the header.
  const HeightCase cases[] = {
      {"nothing", 0, L"", L"", L"", 400, 48},
      {"only lines", 0, L"", L"ab", L"", 400, 48 + 14},
      {"only a header", 0, L"Head", L"", L"", 400, 48 + 14},
      {"header and lines", 0, L"Head", L"ab", L"", 400, 48 + 14 + 10 + 14},
      {"header, lines and footer", 0, L"Head", L"ab", L"Foot", 400, 48 + 38 + 8 + 20},
      {"with two buttons", 2, L"Head", L"ab", L"Foot", 400, 48 + 38 + 8 + 20 + 8 + 8 + 24},
      {"the footer button is not a footer line", 3, L"Head", L"ab", L"Foot", 400,
       48 + 38 + 8 + 8 + 24},
      {"buttons alone have no gap above", 1, L"", L"", L"", 400, 48 + 8 + 24},
      {"a footer alone", 0, L"", L"", L"Foot", 400, 48 + 20},
      // Wrapped in 82 - 48 - 4 = 30 pixels: two lines.
      {"lines wrapped at the width", 0, L"", L"ab cd", L"", 82, 48 + 34},
      // Narrower than the insets: a character per line, and no hang.
      {"narrower than the insets", 0, L"", L"abc", L"", 10, 48 + 54},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dialog = Make(c.mode, c.header, c.lines, c.footer);
    EXPECT_EQ(dialog->GetPreferredHeight(c.width), c.expected);
  }
}

TEST_F(DialogTest, PreferredHeightFollowsInsetsSpacingAndButtonHeight) {
  SizedImage tall(60, 30);
  auto dialog = Make(1, L"Head", L"ab cd", L"", &tall);
  dialog->boxInsets = {1, 2, 3, 4};
  dialog->contentInsets = {5, 6, 7, 8};
  dialog->spaceAfterHeader = 3;
  dialog->lineSpacingOffset = 5;
  // Insets 20; header 14 + 3; two lines 25 apart in 66 - 16 - 4 = 46
  // pixels: 4 + 10 + 25 = 39; buttons 8 + 8 + 30.
  EXPECT_EQ(dialog->GetPreferredHeight(66), 20 + 14 + 3 + 39 + 8 + 8 + 30);
}

// ---- dragging --------------------------------------------------------------------

struct DragCase {
  const char* name;
  int downX, downY;  // in the dialog
  int dragX, dragY;  // in the dialog as it was
  Rect expected;
  int grabX, grabY;
};

TEST_F(DialogTest, DraggingKeepsTheDialogWithinEightPixelsOfEveryEdge) {
  // The manager is 800 x 600; the dialog 200 x 150 at (100, 100).
  const DragCase cases[] = {
      {"freely", 20, 30, 50, 40, {130, 110, 200, 150}, 20, 30},
      {"far left", 20, 30, -500, 30, {-8, 100, 200, 150}, 8, 30},
      {"far right", 20, 30, 900, 30, {608, 100, 200, 150}, 191, 30},
      {"far up", 20, 30, 20, -400, {100, -8, 200, 150}, 20, 8},
      {"far down", 20, 30, 20, 800, {100, 458, 200, 150}, 20, 141},
      {"just inside the left bound", 20, 30, -88, 30, {-8, 100, 200, 150}, 20, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dialog = Make(2);
    dialog->Resize(100, 100, 200, 150);
    InManager in(manager, dialog.get());
    host.cursorKinds.clear();
    dialog->MouseDown(c.downX, c.downY, 0, 1);
    dialog->MouseDrag(c.dragX, c.dragY);
    EXPECT_EQ(dialog->GetRect(), c.expected);
    EXPECT_EQ(dialog->dragX, c.grabX);
    EXPECT_EQ(dialog->dragY, c.grabY);
    // The buttons move with it.
    EXPECT_EQ(dialog->yesButton->x, c.expected.x + 24);
    EXPECT_EQ(dialog->noButton->y, c.expected.y + 150 - 48);
    dialog->MouseUp(c.dragX, c.dragY, 0, 1);
    EXPECT_FALSE(dialog->dragging);
    EXPECT_EQ(host.cursorKinds, (std::vector<int>{2, 0}));
  }
}

TEST_F(DialogTest, TheGrabPointFollowsSoTheDialogComesBackWithTheMouse) {
  auto dialog = Make(0);
  dialog->Resize(100, 100, 200, 150);
  InManager in(manager, dialog.get());
  dialog->MouseDown(20, 30, 0, 1);
  dialog->MouseDrag(-500, 30);  // the mouse at 100 - 500 in the manager
  ASSERT_EQ(dialog->x, -8);
  // The mouse back at 200 in the manager (208 from the dialog at -8): the
  // grab point is 8 in.
  dialog->MouseDrag(208, 30);
  EXPECT_EQ(dialog->x, 200 - 8);
}

TEST_F(DialogTest, OnlyASinglePressStartsADrag) {
  const struct {
    const char* name;
    int button, count;
    bool drags;
  } cases[] = {
      {"left", 0, 1, true},         {"right", 1, 1, true},         {"middle", 2, 1, true},
      {"left double", 0, 2, false}, {"right double", 1, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dialog = Make(0);
    dialog->Resize(100, 100, 200, 150);
    InManager in(manager, dialog.get());
    host.cursorKinds.clear();
    dialog->MouseDown(20, 30, c.button, c.count);
    dialog->MouseDrag(30, 30);
    EXPECT_EQ(dialog->x, c.drags ? 110 : 100);
    dialog->MouseUp(30, 30, c.button, c.count);
    EXPECT_EQ(host.cursorKinds, (c.drags ? std::vector<int>{2, 0} : std::vector<int>{}));
  }
}

// ---- the listener ----------------------------------------------------------------

TEST_F(DialogTest, OnlyItsOwnButtonsReachTheListenerAndSetTheResult) {
  const struct {
    const char* name;
    std::vector<std::pair<bool, int>> events;  // (release?, button id)
    std::vector<ListenerCall> calls;
    int result;
  } cases[] = {
      {"first button",
       {{false, 1000}, {true, 1000}},
       {{"press", 7, 1000}, {"depress", 7, 1000}},
       1000},
      {"second button",
       {{false, 1001}, {true, 1001}},
       {{"press", 7, 1001}, {"depress", 7, 1001}},
       1001},
      {"a press alone is no answer", {{false, 1000}}, {{"press", 7, 1000}}, kNone},
      {"a later release overwrites",
       {{true, 1001}, {true, 1000}},
       {{"depress", 7, 1001}, {"depress", 7, 1000}},
       1000},
      {"other ids are ignored", {{false, 999}, {true, 1002}, {false, 2000}, {true, 0}}, {}, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.calls.clear();
    auto dialog = Make(2);
    for (const auto& [release, id] : c.events) {
      if (release) {
        dialog->ButtonRelease(id);
      } else {
        dialog->ButtonPress(id);
      }
    }
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(dialog->result, c.result);
  }
}

TEST_F(DialogTest, ItsButtonsReportThroughIt) {
  auto dialog = Make(1);
  dialog->Resize(100, 100, 300, 200);
  InManager in(manager, dialog.get());
  Click(dialog->noButton);
  EXPECT_EQ(host.calls, (std::vector<ListenerCall>{{"press", 7, 1001}, {"depress", 7, 1001}}));
  EXPECT_EQ(dialog->result, 1001);

  // Pressed, left, released outside: a cancel.
  host.calls.clear();
  DialogButton* yes = dialog->yesButton;
  yes->isMouseOver = true;
  yes->MouseDown(5, 5, 0, 2);  // a double click presses too
  yes->isMouseOver = false;
  yes->MouseUp(500, 5, 0, 1);
  EXPECT_EQ(host.calls, (std::vector<ListenerCall>{{"press", 7, 1000}}));
  EXPECT_EQ(dialog->result, 1001);
}

TEST_F(DialogTest, EnterAndEscapeDoNotAnswerIt) {
  auto dialog = Make(2);
  InManager in(manager, dialog.get());
  for (int key : {13, 27}) {
    SCOPED_TRACE(key);
    dialog->KeyDown(key);
    dialog->KeyChar(static_cast<wchar_t>(key));
    dialog->KeyUp(key);
    manager.SetFocus(dialog.get());
    manager.KeyDown(key);
    manager.KeyChar(static_cast<wchar_t>(key));
    manager.KeyUp(key);
  }
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(dialog->result, kNone);
  EXPECT_TRUE(host.cursorKinds.empty());
}

// The application turns the first button into 2000 + the dialog's id and the
// second into 3000 + it, for presses and releases alike.
class ButtonApp : public Kovra::KovraAppBase {
 public:
  void ButtonPressed(int id) override { pressed.push_back(id); }
  void ButtonReleased(int id) override { released.push_back(id); }
  std::vector<int> pressed;
  std::vector<int> released;
};

TEST(DialogOfTheApplication, ItsButtonsBecomeTheApplicationsButtonIds) {
  app_test::AppEnvironment env;
  ButtonApp app;
  app.width = 800;
  app.height = 600;
  // A dialog built by anyone reports to the application.
  auto* built = new Dialog(nullptr, nullptr, 12, false, L"", L"", L"", 2);
  EXPECT_EQ(built->dialogListener, static_cast<Kovra::DialogListener*>(&app));
  app.AddDialog(built);
  Dialog* made = app.DoDialog(5, false, L"", L"", L"", 1);
  ASSERT_NE(made, nullptr);

  Click(made->yesButton);
  Click(made->noButton);
  Click(built->yesButton);
  Click(built->noButton);
  EXPECT_EQ(app.pressed, (std::vector<int>{2005, 3005, 2012, 3012}));
  EXPECT_EQ(app.released, (std::vector<int>{2005, 3005, 2012, 3012}));
  EXPECT_EQ(made->result, 1001);
}

TEST(DialogWithoutApplication, HasNoListenerAndAnswersQuietly) {
  HostScope none(nullptr);
  Kovra::WidgetManager manager(nullptr);
  Dialog dialog(nullptr, nullptr, 1, true, L"", L"", L"", 2);
  InManager in(manager, &dialog);
  EXPECT_EQ(dialog.dialogListener, nullptr);
  Click(dialog.yesButton);
  EXPECT_EQ(dialog.result, 1000);
  // No loop to run: waiting returns at once.
  EXPECT_EQ(dialog.WaitForResult(true), 1000);
  dialog.MouseDown(1, 1, 0, 1);  // no cursor to set
  EXPECT_TRUE(dialog.dragging);
}

// ---- waiting for the answer ------------------------------------------------------

enum class Step {
  PressOk,
  ReleaseOk,
  PressCancel,
  ReleaseCancel,
  LeaveOk,        // the mouse leaves the held OK button
  Remove,         // the dialog leaves the manager
  Stop,           // the application is shutting down
  CancelAndKill,  // CANCEL answered, then the dialog is removed and deleted
  Kill,           // removed and deleted unanswered
  NestedWait,     // the pass waits for the dialog itself (without removing it)
};

struct WaitCase {
  const char* name;
  std::vector<Step> steps;
  bool remove;
  int presetResult;
  int expected;
  int passes;
  bool killedById;          // the dialog asked the application to kill it
  std::vector<int> nested;  // what nested waits returned
};

TEST_F(DialogTest, WaitForResultRunsTheLoopUntilAButtonIsReleased) {
  const WaitCase cases[] = {
      {"OK", {Step::PressOk, Step::ReleaseOk}, true, kNone, 1000, 2, true, {}},
      {"CANCEL, kept", {Step::PressCancel, Step::ReleaseCancel}, false, kNone, 1001, 2, false, {}},
      {"released outside, then the application stops",
       {Step::PressOk, Step::LeaveOk, Step::Stop},
       true,
       kNone,
       kNone,
       3,
       true,
       {}},
      {"removed from the manager",
       {Step::PressOk, Step::Remove},
       false,
       kNone,
       kNone,
       2,
       false,
       {}},
      {"removed after an answer elsewhere", {Step::Remove}, false, 1001, 1001, 1, false, {}},
      {"already answered: one pass", {}, true, 1000, 1000, 1, true, {}},
      {"deleted while waiting", {Step::PressOk, Step::Kill}, true, kNone, kNone, 2, false, {}},
      {"answered and deleted in one pass", {Step::CancelAndKill}, true, kNone, 1001, 1, false, {}},
      {"a nested wait gets the answer too",
       {Step::NestedWait, Step::PressOk, Step::ReleaseOk},
       false,
       kNone,
       1000,
       3,
       false,
       {1000}},
      {"deleted under a nested wait",
       {Step::NestedWait, Step::Kill},
       true,
       kNone,
       kNone,
       2,
       false,
       {kNone}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.passes = 0;
    host.killed.clear();
    auto* dialog = Make(2).release();
    dialog->Resize(100, 100, 300, 200);
    manager.AddWidget(dialog);
    dialog->result = c.presetResult;
    bool deleted = false;
    std::vector<int> nested;
    auto kill = [&] {
      manager.RemoveWidget(dialog);
      delete dialog;
      deleted = true;
    };
    host.steps.clear();
    for (Step step : c.steps) {
      host.steps.push_back([&, step] {
        switch (step) {
          case Step::PressOk:
            dialog->yesButton->isMouseOver = true;
            dialog->yesButton->isDown = true;
            dialog->yesButton->MouseDown(5, 5, 0, 1);
            break;
          case Step::ReleaseOk:
            dialog->yesButton->isDown = false;
            dialog->yesButton->MouseUp(5, 5, 0, 1);
            break;
          case Step::PressCancel:
            dialog->noButton->isMouseOver = true;
            dialog->noButton->isDown = true;
            dialog->noButton->MouseDown(5, 5, 0, 1);
            break;
          case Step::ReleaseCancel:
            dialog->noButton->isDown = false;
            dialog->noButton->MouseUp(5, 5, 0, 1);
            break;
          case Step::LeaveOk:
            dialog->yesButton->isMouseOver = false;
            dialog->yesButton->isDown = false;
            dialog->yesButton->MouseUp(-50, 5, 0, 1);
            break;
          case Step::Remove:
            manager.RemoveWidget(dialog);
            break;
          case Step::Stop:
            return false;
          case Step::CancelAndKill:
            dialog->ButtonRelease(1001);
            kill();
            break;
          case Step::Kill:
            kill();
            break;
          case Step::NestedWait:
            nested.push_back(dialog->WaitForResult(false));
            break;
        }
        return true;
      });
    }

    EXPECT_EQ(dialog->WaitForResult(c.remove), c.expected);
    EXPECT_EQ(host.passes, c.passes);
    EXPECT_EQ(host.killed, c.killedById ? std::vector<int>{7} : std::vector<int>{});
    EXPECT_EQ(nested, c.nested);
    if (!deleted) {
      if (dialog->manager != nullptr) manager.RemoveWidget(dialog);
      delete dialog;
    }
  }
}

TEST_F(DialogTest, ThroughTheManagerAClickOnOkAnswersAndThePanelDrags) {
  auto dialog = Make(2);
  dialog->Resize(100, 100, 300, 200);
  InManager in(manager, dialog.get());
  // OK lies at (124, 252, 122, 24), in front of the dialog.
  host.steps = {[&] {
                  manager.MouseMove(185, 264);
                  manager.MouseDown(185, 264, 1);
                  return true;
                },
                [&] {
                  manager.MouseUp(185, 264, 1);
                  return true;
                }};
  EXPECT_EQ(dialog->WaitForResult(false), 1000);
  EXPECT_EQ(host.passes, 2);
  EXPECT_EQ(host.calls, (std::vector<ListenerCall>{{"press", 7, 1000}, {"depress", 7, 1000}}));

  // A press on the panel itself grabs it; the drag arrives relative to it.
  manager.MouseMove(150, 120);
  manager.MouseDown(150, 120, 1);
  EXPECT_TRUE(dialog->dragging);
  manager.MouseMove(170, 150);
  manager.MouseUp(170, 150, 1);
  EXPECT_FALSE(dialog->dragging);
  EXPECT_EQ(dialog->GetRect(), Rect(120, 130, 300, 200));
  EXPECT_EQ(dialog->yesButton->GetRect(), Rect(144, 282, 122, 24));
}

TEST(DialogOfTheApplication, WaitingWithRemovalKillsItById) {
  app_test::AppEnvironment env;
  ButtonApp app;
  app.width = 800;
  app.height = 600;
  Dialog* dialog = app.DoDialog(4, true, L"", L"", L"", 2);
  dialog->result = 1000;  // answered: the loop makes one pass
  EXPECT_EQ(dialog->WaitForResult(true), 1000);
  EXPECT_EQ(app.GetDialog(4), nullptr);
  EXPECT_FALSE(app.widgetManager->HasWidget(dialog));
}

// ---- fonts -----------------------------------------------------------------------

TEST_F(DialogTest, MissingFontsBecomeTheSystemsDefaultFaces) {
  const struct {
    const char* name;
    bool byDraw;
  } cases[] = {{"measured", false}, {"drawn", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dialog dialog(nullptr, nullptr, 1, false, L"", L"", L"", 0);
    EXPECT_EQ(dialog.headerFont, nullptr);
    if (c.byDraw) {
      dialog.Resize(0, 0, 200, 100);
      RecordingImage image(200, 100);
      Kovra::Graphics g(&image);
      dialog.Draw(&g);
    } else {
      dialog.GetPreferredHeight(200);
    }
    const struct {
      Kovra::Font* font;
      int points;
    } expected[] = {{dialog.headerFont, 14}, {dialog.linesFont, 12}};
    for (const auto& e : expected) {
      auto* font = dynamic_cast<Kovra::SysFont*>(e.font);
      ASSERT_NE(font, nullptr);
      EXPECT_EQ(font->faceName, "Arial Unicode MS");
      EXPECT_EQ(font->pointSize, e.points);
      EXPECT_EQ(font->charSet, 0);
      EXPECT_FALSE(font->bold);
      EXPECT_FALSE(font->italics);
      EXPECT_FALSE(font->underline);
    }
  }
}

TEST_F(DialogTest, FontsGivenAreCopiedAndKept) {
  auto given = std::make_unique<FixedFont>();
  Dialog dialog(nullptr, nullptr, 1, false, L"Head", L"ab", L"", 2);
  dialog.SetHeaderFont(given.get());
  dialog.SetLinesFont(given.get());
  dialog.SetButtonFont(given.get());
  given.reset();  // the dialog holds copies
  ASSERT_NE(dialog.headerFont, nullptr);
  EXPECT_NE(dialog.headerFont, dialog.linesFont);
  EXPECT_NE(dynamic_cast<FixedFont*>(dialog.headerFont), nullptr);
  EXPECT_NE(dynamic_cast<FixedFont*>(dialog.linesFont), nullptr);
  EXPECT_NE(dynamic_cast<FixedFont*>(dialog.yesButton->font), nullptr);
  EXPECT_NE(dynamic_cast<FixedFont*>(dialog.noButton->font), nullptr);
  // Measuring keeps them.
  EXPECT_EQ(dialog.GetPreferredHeight(400), 48 + 14 + 10 + 14 + 8 + 8 + 24);
  EXPECT_NE(dynamic_cast<FixedFont*>(dialog.headerFont), nullptr);
}

}  // namespace
