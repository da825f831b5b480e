// The edit field: keys and characters through the manager's key table, the
// one-step undo, the clipboard (the platform's own, in-process without a
// display), limits, the listener's vetoes, the mouse, blinking and drawing
// into a memory image with a font whose boxes can be told apart.
#include "framework/widgets/EditWidget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clipboard.h"
#include "platform/text.h"
#include "platform/window.h"

namespace Kovra {
namespace {

// Every character advances 10 pixels, except the zero-width space (0) and
// 'W' (20). Height 16, ascent 12. A character draws as a box of its advance
// less one column on either side, from the top of the line to the baseline.
class BoxFont : public Font {
 public:
  // With a field 24 pixels high these two put the line's top at (24 - 16) / 2 = 4 and its baseline
  // at 4 + 12 = 16. The pixel checks further down are worked out from them.
  BoxFont() {
    ascent = 12;
    height = 16;
  }
  // The single source of widths for measuring and drawing, so a box always stands where the
  // measured width says it does.
  static int Advance(wchar_t c) { return c == 0x200B ? 0 : c == L'W' ? 20 : 10; }
  // A plain sum without kerning, so the width of a text is the width of its parts added up and
  // cursor positions can be worked out by hand: "abc" is 30, "Wa" is 30 too.
  int StringWidth(const std::wstring& text) override {
    int w = 0;
    for (wchar_t c : text) w += Advance(c);
    return w;
  }
  int CharWidth(wchar_t c) override { return Advance(c); }
  // Ignores the previous character, so that a width added up pair by pair equals StringWidth.
  int CharWidthKerned(wchar_t c, wchar_t) override { return Advance(c); }
  // y is the baseline: with y = 16 a box fills rows 4 to 15. The clip rectangle passed in is
  // ignored, so any clipping seen in the image comes from the Graphics. The colour is put back
  // because the caller may go on drawing with its own.
  void DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                  const Rect&) override {
    const Color saved = g->GetColor();
    g->SetColor(color);
    for (wchar_t c : text) {
      // Without the check a zero-width character would ask for a rectangle -2 pixels wide. A
      // normal one at x = 4 fills columns 5 to 12, leaving 4 and 13 free to show the background or
      // the selection.
      if (Advance(c) > 2) g->FillRect(x + 1, y - ascent, Advance(c) - 2, ascent);
      x += Advance(c);
    }
    g->SetColor(saved);
  }
  // The fixture passes SetFont a font that dies with the constructor's scope, so the field has to
  // work from a copy. This makes a full one on the heap.
  Font* Duplicate() override { return new BoxFont(*this); }
};

// Twice as wide, for the width checks.
class WideFont : public BoxFont {
 public:
  // Only the whole-string width is doubled; CharWidth still gives 10. A width check notices this
  // font only if it measures with StringWidth: "12" is 40 here, "123" is 60.
  int StringWidth(const std::wstring& text) override { return 2 * BoxFont::StringWidth(text); }
  // Needed again in this class: the inherited version would hand back a BoxFont, and the copy
  // would measure at single width.
  Font* Duplicate() override { return new WideFont(*this); }
};

// Allows everything until a test sets one of its veto fields, and writes down what it was asked.
// There are two ways to turn down digits because the field asks at two moments: AllowChar before a
// character goes in, TextChanged with the new text after the edit.
struct Recorder : EditListener {
  // The key is noted before the verdict, so offeredKeys holds refused keys as well.
  bool AllowKey(int, int keyCode) override {
    offeredKeys.push_back(keyCode);
    return refusedKey != keyCode;
  }
  bool AllowChar(int, wchar_t c) override { return !(refuseDigits && c >= L'0' && c <= L'9'); }
  // Rejected texts are recorded too; changes lists what was proposed, not what the field kept.
  bool TextChanged(int, const std::wstring& newText) override {
    changes.push_back(newText);
    return !(rejectDigits && newText.find_first_of(L"0123456789") != std::wstring::npos);
  }
  void TextEntered(int id, const std::wstring& text) override {
    entered.push_back(text);
    enteredId = id;
  }
  std::vector<int> offeredKeys;
  std::vector<std::wstring> changes;
  std::vector<std::wstring> entered;
  int enteredId = 0;
  // -1 matches no key code, so no key is refused by default.
  int refusedKey = -1;
  bool refuseDigits = false;
  bool rejectDigits = false;
};

// These two serve both as key codes for KeyDown and as indexes into the manager's keyDown table.
constexpr int kShift = 16;
constexpr int kCtrl = 17;
constexpr int kBack = 8, kEnter = 13, kEnd = 35, kHome = 36, kLeft = 37, kRight = 39, kDel = 46;

// One input: a key code (through KeyDown) or a character (through KeyChar),
// with the modifiers held in the manager's key table meanwhile.
struct Input {
  // 0 means that this input is a character, and Feed then passes ch to KeyChar instead.
  int key = 0;
  wchar_t ch = 0;
  bool shift = false;
  bool ctrl = false;
};
Input K(int key) { return {key, 0, false, false}; }
Input ShiftK(int key) { return {key, 0, true, false}; }
Input CtrlK(int key) { return {key, 0, false, true}; }
Input C(wchar_t ch) { return {0, ch, false, false}; }
// One input per character, so a typed string reaches the field as separate KeyChar calls and not
// as a single insertion, unlike a paste.
std::vector<Input> Type(const std::wstring& s) {
  std::vector<Input> v;
  for (wchar_t c : s) v.push_back(C(c));
  return v;
}
// Joins input runs so that a case can mix typing with keys. The left side is taken by value and
// becomes the result.
std::vector<Input> operator+(std::vector<Input> a, const std::vector<Input>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Ctrl with a letter arrives as a control character numbered by the letter's place in the
// alphabet: C is 3, V is 22, X is 24, Z is 26.
constexpr wchar_t kCopy = 3, kPaste = 22, kCut = 24, kUndo = 26;

class EditTest : public ::testing::Test {
 protected:
  // The text area is 208 less a margin of 4 on either side. The clipboard outlives a single test,
  // so it is emptied here lest one test paste what another copied.
  EditTest() : manager(nullptr), edit(7, &listener) {
    BoxFont f;
    edit.SetFont(&f);
    edit.Resize(0, 0, 208, 24);  // 200 pixels of text
    manager.AddWidget(&edit);
    platform::set_clipboard_text("");
  }
  // Members are destroyed in reverse order, edit before manager, so the manager must let go of the
  // field first or it would be left with a pointer to a dead widget.
  ~EditTest() override { manager.RemoveWidget(&edit); }

  // Writes the fields directly, so the listener hears nothing and the undo state and scroll
  // position stay as they were. An anchor of -1 means no selection; otherwise the selection runs
  // between anchor and cursor, in either order.
  void Start(const std::wstring& text, int cursor, int anchor) {
    edit.text = text;
    edit.cursorPos = cursor;
    edit.selectionAnchor = anchor;
  }
  // Sets both modifiers afresh for each input, so Shift held for one does not leak into the next,
  // and releases them at the end for tests that go on to call the field directly.
  void Feed(const std::vector<Input>& inputs) {
    for (const Input& in : inputs) {
      manager.keyDown[kShift] = in.shift;
      // The characters 1 to 26 are what Ctrl with a letter produces, so Ctrl counts as held for
      // them even when the input does not say so.
      manager.keyDown[kCtrl] = in.ctrl || (in.ch >= 1 && in.ch <= 26);
      if (in.key != 0)
        edit.KeyDown(in.key);
      else
        edit.KeyChar(in.ch);
    }
    manager.keyDown[kShift] = manager.keyDown[kCtrl] = false;
  }

  Recorder listener;
  WidgetManager manager;
  EditWidget edit;
};

// Start state, inputs and expected end state of one row. Both cursor and anchor are compared,
// since the same selected letters can be held in two directions.
struct KeyCase {
  const char* name;
  std::wstring text;
  int cursor;
  int anchor;
  std::vector<Input> inputs;
  std::wstring wantText;
  int wantCursor;
  int wantAnchor;
};

// Ctrl with an arrow crosses spaces and a word in one go. From 5 in "abc  def", ctrl+left passes
// the two spaces to 3 and then the word to 0; from 0 in "abc def", ctrl+right passes the word and
// the space to 4. Without Shift, an arrow on a selection drops it and lands on the end it points
// to, without a further step.
TEST_F(EditTest, KeysMoveTheCursorSelectAndEdit) {
  const std::vector<KeyCase> cases = {
      {"shift+right three times selects three",
       L"abcdef",
       0,
       -1,
       {ShiftK(kRight), ShiftK(kRight), ShiftK(kRight)},
       L"abcdef",
       3,
       0},
      {"then right goes to the selection's right end",
       L"abcdef",
       0,
       -1,
       {ShiftK(kRight), ShiftK(kRight), ShiftK(kRight), K(kRight)},
       L"abcdef",
       3,
       -1},
      {"then left goes to its left end",
       L"abcdef",
       0,
       -1,
       {ShiftK(kRight), ShiftK(kRight), ShiftK(kRight), K(kLeft)},
       L"abcdef",
       0,
       -1},
      {"right with a selection anchored right of it",
       L"abcdef",
       1,
       5,
       {K(kRight)},
       L"abcdef",
       5,
       -1},
      {"shift+home selects back to the start", L"abcdef", 3, -1, {ShiftK(kHome)}, L"abcdef", 0, 3},
      {"home and end", L"abcdef", 3, -1, {K(kHome)}, L"abcdef", 0, -1},
      {"end", L"abcdef", 3, -1, {K(kEnd)}, L"abcdef", 6, -1},
      {"left stops at the start", L"abc", 0, -1, {K(kLeft)}, L"abc", 0, -1},
      {"right stops at the end", L"abc", 3, -1, {K(kRight)}, L"abc", 3, -1},
      {"ctrl+right from 0 lands on the next word",
       L"abc def",
       0,
       -1,
       {CtrlK(kRight)},
       L"abc def",
       4,
       -1},
      {"ctrl+left from the end lands on the word's start",
       L"abc def",
       7,
       -1,
       {CtrlK(kLeft)},
       L"abc def",
       4,
       -1},
      {"ctrl+left over spaces and the word before",
       L"abc  def",
       5,
       -1,
       {CtrlK(kLeft)},
       L"abc  def",
       0,
       -1},
      {"ctrl+right in the last word goes to the end",
       L"abc def",
       5,
       -1,
       {CtrlK(kRight)},
       L"abc def",
       7,
       -1},
      {"cyrillic letters are word characters",
       L"\u0430\u0431 \u0432\u0433",
       5,
       -1,
       {CtrlK(kLeft)},
       L"\u0430\u0431 \u0432\u0433",
       3,
       -1},
      {"backspace removes the character before", L"abcdef", 3, -1, {K(kBack)}, L"abdef", 2, -1},
      {"backspace at the start does nothing", L"abc", 0, -1, {K(kBack)}, L"abc", 0, -1},
      {"backspace removes a selection", L"abcdef", 4, 1, {K(kBack)}, L"aef", 1, -1},
      {"delete removes the character at the cursor", L"abcdef", 0, -1, {K(kDel)}, L"bcdef", 0, -1},
      {"delete at the end does nothing", L"abc", 3, -1, {K(kDel)}, L"abc", 3, -1},
      {"delete removes a selection", L"abcdef", 1, 4, {K(kDel)}, L"aef", 1, -1},
      {"typing inserts at the cursor", L"abcdef", 2, -1, Type(L"xy"), L"abxycdef", 4, -1},
      {"typing replaces a selection", L"abcdef", 1, 5, Type(L"x"), L"axf", 2, -1},
      {"a zero-width character is not typed", L"abc", 3, -1, {C(0x200B)}, L"abc", 3, -1},
      {"control characters are not typed",
       L"abc",
       3,
       -1,
       {C(8), C(9), C(13), C(27), C(127)},
       L"abc",
       3,
       -1},
      {"the z key is a key without a character", L"abc", 1, -1, {K('Z')}, L"abc", 1, -1},
      {"a letter key is left to its character", L"abc", 1, -1, {K('A'), K('Y')}, L"abc", 1, -1},
      {"shift and ctrl alone do nothing", L"abc", 1, 2, {K(kShift), K(kCtrl)}, L"abc", 1, 2},
  };
  // The same field serves all rows. Start resets what the rows compare; undo and scroll state
  // carry over, so a row here must not depend on them.
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.text, c.cursor, c.anchor);
    Feed(c.inputs);
    EXPECT_EQ(edit.text, c.wantText);
    EXPECT_EQ(edit.cursorPos, c.wantCursor);
    EXPECT_EQ(edit.selectionAnchor, c.wantAnchor);
  }
}

TEST_F(EditTest, KeysAreOfferedToTheListenerExceptLetters) {
  Start(L"abc", 1, -1);
  // Four keys go in but only two are offered: Y and A are left to the characters that follow them,
  // while Z is offered like a key that moves the cursor.
  Feed({K('Y'), K('A'), K('Z'), K(kLeft)});
  EXPECT_EQ(listener.offeredKeys, (std::vector<int>{'Z', kLeft}));
  EXPECT_EQ(edit.cursorPos, 0);

  // The cursor stands at 0 in "abc", so an accepted right arrow would have moved it to 1.
  listener.refusedKey = kRight;
  Feed({K(kRight)});
  EXPECT_EQ(edit.cursorPos, 0);

  // Enter reports the current text together with the id given to the field's constructor, 7.
  Feed({K(kEnter)});
  EXPECT_EQ(listener.entered, (std::vector<std::wstring>{L"abc"}));
  EXPECT_EQ(listener.enteredId, 7);
}

TEST_F(EditTest, SetTextSelectsAllSoThatTypingReplacesIt) {
  // With false the cursor goes to the end and the anchor to 0, which selects everything. The
  // listener is not told, as the change comes from the owner and not from the user.
  edit.SetText(L"abc", false);
  EXPECT_EQ(edit.cursorPos, 3);
  EXPECT_EQ(edit.selectionAnchor, 0);
  EXPECT_TRUE(listener.changes.empty());
  Feed(Type(L"x"));
  EXPECT_EQ(edit.text, L"x");
  EXPECT_EQ(edit.cursorPos, 1);
}

// The cursor is checked after the undo only; for the redo the text is enough.
struct UndoCase {
  const char* name;
  std::vector<Input> inputs;
  std::wstring afterUndo;
  int cursorAfterUndo;
  std::wstring afterRedo;
};

// The field keeps one earlier state, and undo swaps it with the current one, so a second undo
// works as redo. An edit that continues where the last one ended joins its step: "abcd" and two
// backspaces undo to "" and redo to "ab". After Home the edit is elsewhere, so "c" is a new step
// and undo gives "ab".
TEST_F(EditTest, UndoStepsAndRedo) {
  const std::vector<UndoCase> cases = {
      {"a run of typing is one step", Type(L"abc"), L"", 0, L"abc"},
      {"a jump starts a new step", Type(L"ab") + std::vector<Input>{K(kHome)} + Type(L"c"), L"ab",
       0, L"cab"},
      {"typing then deleting in one place is one step",
       Type(L"abcd") + std::vector<Input>{K(kBack), K(kBack)}, L"", 0, L"ab"},
      {"a paste is a step of its own", Type(L"ab") + std::vector<Input>{C(kPaste)}, L"ab", 2,
       L"abPQ"},
      {"replacing a selection is a step of its own",
       Type(L"abc") + std::vector<Input>{ShiftK(kLeft), ShiftK(kLeft)} + Type(L"x"), L"abc", 1,
       L"ax"},
      {"a cut is a step of its own", Type(L"abc") + std::vector<Input>{ShiftK(kHome), C(kCut)},
       L"abc", 0, L""},
  };
  for (const UndoCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start(L"", 0, -1);
    // Start leaves these alone. A lastEditPos left over from the previous row could join this
    // row's first character to that row's step.
    edit.undoText.clear();
    edit.undoCursorPos = edit.undoSelectionAnchor = edit.lastEditPos = 0;
    platform::set_clipboard_text("PQ");
    Feed(c.inputs);
    Feed({C(kUndo)});
    EXPECT_EQ(edit.text, c.afterUndo);
    EXPECT_EQ(edit.cursorPos, c.cursorAfterUndo);
    // The second undo, expected to bring the edited text back.
    Feed({C(kUndo)});
    EXPECT_EQ(edit.text, c.afterRedo);
  }
}

// The selection comes back in its old direction, cursor 3 and anchor 1, and not merely as the same
// two letters.
TEST_F(EditTest, UndoRestoresTheSelectionACutTook) {
  Start(L"hello", 3, 1);
  Feed({C(kCut)});
  ASSERT_EQ(edit.text, L"hlo");
  Feed({C(kUndo)});
  EXPECT_EQ(edit.text, L"hello");
  EXPECT_EQ(edit.cursorPos, 3);
  EXPECT_EQ(edit.selectionAnchor, 1);
}

struct ClipCase {
  const char* name;
  std::wstring text;
  int cursor;
  int anchor;
  std::string clipboardBefore;  // UTF-8
  wchar_t key;
  std::wstring wantText;
  int wantCursor;
  int wantAnchor;
  std::string clipboardAfter;
};

// Each row runs one clipboard character and then looks at both the field and the clipboard. A
// paste filters character by character: line breaks end it, while zero-width and control
// characters are skipped and the rest goes on.
TEST_F(EditTest, CopyCutAndPaste) {
  const std::vector<ClipCase> cases = {
      {"copy keeps the selection", L"hello", 1, 3, "x", kCopy, L"hello", 1, 3, "el"},
      {"copy without a selection leaves the clipboard", L"hello", 2, -1, "x", kCopy, L"hello", 2,
       -1, "x"},
      {"cut takes the selected letters", L"hello", 3, 1, "x", kCut, L"hlo", 1, -1, "el"},
      {"paste inserts at the cursor", L"hello", 1, -1, "XY", kPaste, L"hXYello", 3, -1, "XY"},
      {"paste replaces a selection", L"hello", 4, 1, "XY", kPaste, L"hXYo", 3, -1, "XY"},
      {"paste stops at the first line break", L"", 0, -1, "ab\r\ncd", kPaste, L"ab", 2, -1,
       "ab\r\ncd"},
      {"paste leaves out characters without width", L"", 0, -1, "a\u200Bb", kPaste, L"ab", 2, -1,
       "a\u200Bb"},
      {"paste leaves out control characters", L"", 0, -1, "a\tb\x1b", kPaste, L"ab", 2, -1,
       "a\tb\x1b"},
      {"an empty clipboard pastes nothing", L"hello", 2, -1, "", kPaste, L"hello", 2, -1, ""},
      // Cyrillic must survive both ways, not vanish on the way to 8 bits.
      {"copy keeps cyrillic", L"\u041f\u0440\u0438\u0432\u0435\u0442", 0, 6, "x", kCopy,
       L"\u041f\u0440\u0438\u0432\u0435\u0442", 0, 6, "\u041f\u0440\u0438\u0432\u0435\u0442"},
      {"paste keeps cyrillic", L"", 0, -1, "\u0434\u0430 \u20ac", kPaste, L"\u0434\u0430 \u20ac", 4,
       -1, "\u0434\u0430 \u20ac"},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.text, c.cursor, c.anchor);
    // Set for every row, as the copy and cut rows overwrite it.
    platform::set_clipboard_text(c.clipboardBefore);
    Feed({C(c.key)});
    EXPECT_EQ(edit.text, c.wantText);
    EXPECT_EQ(edit.cursorPos, c.wantCursor);
    EXPECT_EQ(edit.selectionAnchor, c.wantAnchor);
    // Checked for pastes as well: filtering applies to what is inserted, and the clipboard keeps
    // the full text, including what follows a line break.
    EXPECT_EQ(platform::clipboard_text(), c.clipboardAfter);
  }
}

// The digits drop out one at a time and the letters still go in. The cursor advances by the two
// accepted characters, not by the four offered.
TEST_F(EditTest, PasteAsksTheListenerForEveryCharacter) {
  listener.refuseDigits = true;
  platform::set_clipboard_text("a1b2");
  Feed({C(kPaste)});
  EXPECT_EQ(edit.text, L"ab");
  EXPECT_EQ(edit.cursorPos, 2);
}

// -1 in maxChars or maxPixels means no limit, and so does a maxPixels of 0.
struct LimitCase {
  const char* name;
  int maxChars;
  int maxPixels;
  int checkLimit;  // a width check with the wide font; 0 for none
  std::vector<Input> inputs;
  std::wstring want;
};

// A text may fill a limit exactly. With 35 pixels "123" is 30 and a fourth digit would make 40;
// with 40 pixels "WW" just fits and "a" would make 50. In the wide font "12" is 40 of 50 and "123"
// would be 60. A check of -1 falls back to maxPixels, 60, which "123" fills exactly, although the
// field's own font would allow six digits.
TEST_F(EditTest, LimitsCutTheText) {
  const std::vector<LimitCase> cases = {
      {"maxChars stops typing", 3, -1, 0, Type(L"abcde"), L"abc"},
      {"maxChars cuts a paste", 5, -1, 0, {C(kPaste)}, L"12345"},
      {"maxPixels 0 is no limit", -1, 0, 0, {C(kPaste)}, L"123456789"},
      {"maxPixels cuts by the font's width", -1, 35, 0, {C(kPaste)}, L"123"},
      {"a wide character counts its own width", -1, 40, 0, Type(L"WWab"), L"WW"},
      {"a width check uses its own font", -1, -1, 50, {C(kPaste)}, L"12"},
      {"a width check without a limit takes maxPixels", -1, 60, -1, {C(kPaste)}, L"123"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A field of its own for each row, with no listener and no manager. It has to accept input
    // without either, and characters go straight to KeyChar since there is no key table to fill.
    EditWidget e(1, nullptr);
    BoxFont f;
    e.SetFont(&f);
    // The wide font is gone at the end of this block, before any input, so the field has to
    // measure with a copy.
    if (c.checkLimit != 0) {
      WideFont wide;
      e.AddWidthCheckFont(&wide, c.checkLimit);
    }
    e.maxChars = c.maxChars;
    e.maxPixels = c.maxPixels;
    e.Resize(0, 0, 208, 24);
    platform::set_clipboard_text("123456789");
    for (const Input& in : c.inputs) e.KeyChar(in.ch);
    EXPECT_EQ(e.text, c.want);
    // Cutting the text must not leave the cursor behind its end.
    EXPECT_LE(e.cursorPos, static_cast<int>(e.text.size()));
  }
}

// The full paste puts the cursor at 1,000,000 pixels. A start of 99980 is exactly 200 pixels to
// its left, which is not yet less than 200, so one more step leads to 99990. The length also makes
// a paste that measures everything again for each character painfully slow.
TEST_F(EditTest, ALongPasteIsScrolledToItsEndOrCutToThePixelLimit) {
  const std::string digits(100000, '4');
  platform::set_clipboard_text(digits);
  Feed({C(kPaste)});
  EXPECT_EQ(edit.text.size(), digits.size());
  // 200 pixels show: the start moves in steps of 10 until the cursor is
  // less than 200 pixels right of it.
  EXPECT_EQ(edit.firstVisibleChar, 99990);

  // The clipboard still holds the long text, so the pixel limit has to cut 100000 digits to the
  // three that fit in 35 pixels.
  Start(L"", 0, -1);
  edit.maxPixels = 35;
  Feed({C(kPaste)});
  EXPECT_EQ(edit.text, L"444");
}

// Records the cursor kinds the field asks for; the clipboard stays the
// platform's.
struct CursorHost : WidgetHost {
  void SetCursorKind(int kind) override { kinds.push_back(kind); }
  std::vector<int> kinds;
};

TEST_F(EditTest, TheTextCursorShowsWhileTheMouseIsOver) {
  CursorHost host;
  // The host is a local reached through a global pointer, so the pointer must be cleared before
  // the test returns. The checks come after that.
  gWidgetHost = &host;
  edit.MouseEnter();
  edit.MouseLeave();
  gWidgetHost = nullptr;
  EXPECT_EQ(host.kinds, (std::vector<int>{3, 0}));
}

// The refusal has to come before the selected "bc" is deleted; otherwise the field would lose
// letters and gain nothing.
TEST_F(EditTest, ARefusedCharacterKeepsTheSelection) {
  listener.refuseDigits = true;
  Start(L"abcd", 3, 1);
  Feed(Type(L"5"));
  EXPECT_EQ(edit.text, L"abcd");
  EXPECT_EQ(edit.cursorPos, 3);
  EXPECT_EQ(edit.selectionAnchor, 1);
}

// Here the listener refuses after the edit. "7" at 1 would give "a7b" with the cursor at 2, and
// the field has to go back to "ab", 1 and no selection.
TEST_F(EditTest, ARefusedChangeRestoresTextCursorAndSelection) {
  listener.rejectDigits = true;
  Feed(Type(L"ab") + std::vector<Input>{K(kLeft)});
  Feed(Type(L"7"));
  EXPECT_EQ(edit.text, L"ab");
  EXPECT_EQ(edit.cursorPos, 1);
  EXPECT_EQ(edit.selectionAnchor, -1);
  // The refused change did not become the undo step.
  Feed({C(kUndo)});
  EXPECT_EQ(edit.text, L"");
}

// The mask covers the space too, and neither copying nor double-clicking gives away the text or
// where its words end. Position 35 is 31 pixels into the text, so the double click takes the
// single character from 3 to 4.
TEST_F(EditTest, APasswordFieldShowsAndCopiesItsCharacter) {
  edit.passwordChar = L'*';
  Start(L"abc def", 0, 7);
  EXPECT_EQ(edit.GetDisplayString(), L"*******");
  Feed({C(kCopy)});
  EXPECT_EQ(platform::clipboard_text(), "*******");
  // A double click on a masked word selects one character.
  edit.MouseDown(35, 10, 2);
  edit.MouseUp(35, 10, 2);
  EXPECT_EQ(edit.selectionAnchor, 3);
  EXPECT_EQ(edit.cursorPos, 4);
  // Typing replaces the selected character; the mask follows the length.
  Feed(Type(L"xy"));
  EXPECT_EQ(edit.text, L"abcxydef");
  EXPECT_EQ(edit.GetDisplayString(), L"********");
}

TEST_F(EditTest, MouseClicksDragsAndDoubleClicks) {
  Start(L"abc def", 0, -1);
  // The text begins 4 pixels in, and a click goes to the nearer gap between characters. At 9 the
  // click is 5 pixels in and still gives 0; at 10 it is 6 pixels in and gives 1. Clicks beyond the
  // text give its length.
  struct {
    int x;
    int want;
  } const clicks[] = {{0, 0}, {9, 0}, {10, 1}, {19, 1}, {20, 2}, {70, 7}, {1000, 7}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.x);
    edit.MouseDown(c.x, 5, 1);
    edit.MouseUp(c.x, 5, 1);
    EXPECT_EQ(edit.cursorPos, c.want);
    EXPECT_EQ(edit.selectionAnchor, -1);
  }
  // The press sets the anchor and the drag moves only the cursor: 20 gives 2, and 50 is 46 pixels
  // in, nearest to 5.
  edit.MouseDown(20, 5, 1);
  edit.MouseDrag(50, 5);
  edit.MouseUp(50, 5, 1);
  EXPECT_EQ(edit.selectionAnchor, 2);
  EXPECT_EQ(edit.cursorPos, 5);

  // On the space between two words: both words and the space.
  edit.MouseDown(35, 5, 2);
  edit.MouseUp(35, 5, 2);
  EXPECT_EQ(edit.selectionAnchor, 0);
  EXPECT_EQ(edit.cursorPos, 7);
  EXPECT_FALSE(edit.hadDoubleClick);
}

// Typing scrolls only as far as needed. The cursor after "abcdef" is at 60; from start 1 it is 50
// pixels away, not less than the 50 that show, and from start 2 it is 40.
TEST_F(EditTest, ScrollingFollowsTheCursor) {
  EditWidget e(1, nullptr);
  BoxFont f;
  e.SetFont(&f);
  e.Resize(0, 0, 58, 24);  // five characters show
  for (wchar_t c : std::wstring(L"abcdef")) e.KeyChar(c);
  EXPECT_EQ(e.firstVisibleChar, 2);
  // Clicks count from the first visible character, but left of its middle
  // they give 0.
  EXPECT_EQ(e.GetCharIndexAt(10, 0), 3);
  EXPECT_EQ(e.GetCharIndexAt(9, 0), 0);
  e.KeyDown(kHome);
  EXPECT_EQ(e.firstVisibleChar, 0);
  // SetText scrolls further than typing does: it shows from the last character, 39, where 36 would
  // already bring the cursor into view. With true, below, the view stays at the start.
  e.SetText(std::wstring(40, L'x'), false);
  EXPECT_EQ(e.firstVisibleChar, 39);
  e.SetText(std::wstring(40, L'x'), true);
  EXPECT_EQ(e.firstVisibleChar, 0);
}

TEST_F(EditTest, PositionsPastTheEndAreHeldInside) {
  // The owner sets the text and positions directly; the undo state may be
  // older than the text.
  struct {
    const char* name;
    std::vector<Input> inputs;
  } const cases[] = {
      {"backspace", {K(kBack)}},
      {"delete", {K(kDel)}},
      {"typing", Type(L"x")},
      {"ctrl+right", {CtrlK(kRight)}},
      {"ctrl+left", {CtrlK(kLeft)}},
      {"copy", {C(kCopy)}},
      {"cut", {C(kCut)}},
      {"paste", {C(kPaste)}},
      {"undo, then type", {C(kUndo), C(L'q')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::set_clipboard_text("zz");
    // Every position lies beyond the two letters, and the undo state is as far off for its single
    // letter. A key that used one of them as an index before limiting it would reach outside the
    // string.
    edit.text = L"ab";
    edit.cursorPos = 9;
    edit.selectionAnchor = 12;
    edit.firstVisibleChar = 30;
    edit.undoText = L"u";
    edit.undoCursorPos = 8;
    edit.undoSelectionAnchor = 6;
    Feed(c.inputs);
    const int length = static_cast<int>(edit.text.size());
    EXPECT_GE(edit.cursorPos, 0);
    EXPECT_LE(edit.cursorPos, length);
    // The anchor has no lower check because -1, no selection, is a valid result.
    EXPECT_LE(edit.selectionAnchor, length);
    // An empty text has no last character, so the limit is 0 there and not -1.
    EXPECT_LE(edit.firstVisibleChar, std::max(length - 1, 0));
  }
  // The same for calls that do not come from keys: drawing, dragging and selecting a word must
  // limit the positions themselves.
  edit.text = L"a";
  edit.cursorPos = 5;
  edit.selectionAnchor = 9;
  edit.firstVisibleChar = 4;
  MemoryImage image(nullptr);
  image.Create(208, 24);
  Graphics g(&image);
  edit.Draw(&g);
  edit.MouseDrag(100, 5);
  edit.SelectWordAtCursor();
  EXPECT_LE(edit.cursorPos, 1);
}

// The cursor changes when the counter passes blinkDelay, not when it reaches it: with 40 it stays
// for 40 updates and turns on the 41st, so a full blink takes 82.
TEST_F(EditTest, TheCursorBlinksWhileFocused) {
  edit.GotFocus();
  EXPECT_TRUE(edit.showingCursor);
  edit.blinkDelay = 40;
  for (int i = 0; i < 40; ++i) edit.Update();
  EXPECT_TRUE(edit.showingCursor);
  // Cleared so that the next update alone can set it; without the flag the blink would not be
  // drawn.
  edit.dirty = false;
  edit.Update();  // the 41st
  EXPECT_FALSE(edit.showingCursor);
  EXPECT_TRUE(edit.dirty);
  for (int i = 0; i < 41; ++i) edit.Update();
  EXPECT_TRUE(edit.showingCursor);
  // A key that moves the cursor shows it at once.
  for (int i = 0; i < 41; ++i) edit.Update();
  ASSERT_FALSE(edit.showingCursor);
  Start(L"abc", 0, -1);
  Feed({K(kRight)});
  EXPECT_TRUE(edit.showingCursor);
  EXPECT_EQ(edit.blinkCounter, 0);
  // Losing focus hides the cursor, and updates from then on must not bring it back.
  edit.LostFocus();
  EXPECT_FALSE(edit.showingCursor);
  for (int i = 0; i < 100; ++i) edit.Update();
  EXPECT_FALSE(edit.showingCursor);
}

TEST_F(EditTest, ATranslucentBackgroundRedrawsWhatLiesBelow) {
  Widget below;
  below.Resize(0, 0, 100, 30);
  manager.AddWidget(&below);
  // The second widget was added later and would lie on top; the field has to be above it for
  // anything to be below.
  manager.BringToFront(&edit);
  for (int alpha : {255, 128}) {
    SCOPED_TRACE(alpha);
    edit.SetColor(EditWidget::COLOR_BKG, Color(255, 255, 255, alpha));
    // Both flags are cleared after SetColor, so what is read afterwards comes from MarkDirty
    // alone. An opaque background covers the widget underneath; with alpha 128 it shows through
    // and must be drawn again.
    below.dirty = edit.dirty = false;
    edit.MarkDirty();
    EXPECT_TRUE(edit.dirty);
    EXPECT_EQ(below.dirty, alpha != 255);
  }
  // This widget is a local, and the fixture's destructor removes only the field.
  manager.RemoveWidget(&below);
}

// Drawing, read back from a memory image. Colours: background white,
// outline black, text blue, selection red, selected text green.
class EditDrawTest : public EditTest {
 protected:
  static constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kBlue = 0xFF0000FF,
                            kRed = 0xFFFF0000, kGreen = 0xFF00FF00;
  // Only three colours are set; background and outline stay as the field has them. The image is
  // exactly the field's size, so the outline's far corner is its last pixel.
  EditDrawTest() {
    edit.SetColor(EditWidget::COLOR_TEXT, Color(0, 0, 255));
    edit.SetColor(EditWidget::COLOR_HILITE, Color(255, 0, 0));
    edit.SetColor(EditWidget::COLOR_HILITE_TEXT, Color(0, 255, 0));
    image.Create(208, 24);
  }
  // A new Graphics each time, so no colour or clip carries over from one drawing to the next.
  void Draw() {
    Graphics g(&image);
    edit.Draw(&g);
  }
  // 208 is the image's width and so the length of a row. Alpha is forced to full, so a comparison
  // sees only red, green and blue.
  uint32_t At(int x, int y) { return image.GetBits()[y * 208 + x] | 0xFF000000u; }

  MemoryImage image{nullptr};
};

TEST_F(EditDrawTest, TextSelectionAndCursor) {
  // The text line: top (24 - 16) / 2 = 4, baseline 16; boxes from y 4 to 15.
  Start(L"abcd", 3, 1);
  edit.GotFocus();
  Draw();
  EXPECT_EQ(At(0, 0), kBlack);     // outline
  EXPECT_EQ(At(207, 23), kBlack);  // its far corner
  EXPECT_EQ(At(2, 10), kWhite);    // margin
  EXPECT_EQ(At(8, 10), kBlue);     // 'a', not selected
  EXPECT_EQ(At(18, 10), kGreen);   // 'b', selected
  EXPECT_EQ(At(28, 10), kGreen);   // 'c', selected
  EXPECT_EQ(At(14, 10), kRed);     // selection between boxes
  EXPECT_EQ(At(14, 2), kWhite);    // above the line
  EXPECT_EQ(At(38, 10), kBlue);    // 'd'
  EXPECT_EQ(At(100, 10), kWhite);  // beyond the text

  // Unfocused, the selection is not shown ...
  edit.LostFocus();
  Draw();
  EXPECT_EQ(At(18, 10), kBlue);
  EXPECT_EQ(At(14, 10), kWhite);
  // ... unless it is always shown.
  edit.alwaysShowSelection = true;
  Draw();
  EXPECT_EQ(At(18, 10), kGreen);
}

// There is no selection here, so any red or green comes from the cursor bar. Row 17 lies below the
// boxes, which end at 15, and shows the bar with no letter over it.
TEST_F(EditDrawTest, TheCursorIsATwoPixelBarWhileShowing) {
  Start(L"abcd", 2, -1);
  edit.GotFocus();
  Draw();
  // At 4 + 20: columns 24 and 25 over the line's height (rows 4 to 19);
  // the 'c' box from column 25 shows in the selected-text colour inside it.
  EXPECT_EQ(At(23, 10), kWhite);
  EXPECT_EQ(At(24, 10), kRed);
  EXPECT_EQ(At(24, 17), kRed);
  EXPECT_EQ(At(25, 19), kRed);
  EXPECT_EQ(At(25, 20), kWhite);
  EXPECT_EQ(At(26, 17), kWhite);
  EXPECT_EQ(At(25, 10), kGreen);
  edit.showingCursor = false;
  Draw();
  EXPECT_EQ(At(24, 10), kWhite);
  EXPECT_EQ(At(25, 17), kWhite);
  EXPECT_EQ(At(25, 10), kBlue);
}

TEST_F(EditDrawTest, ScrolledTextStartsAtTheFirstVisibleCharacter) {
  edit.Resize(0, 0, 58, 24);
  image.Create(208, 24);
  edit.SetText(L"abcdefghijk", true);
  // Set after SetText, which would otherwise decide scroll and selection. The cursor is switched
  // off so that its bar does not cover the start of 'd'. From character 3 the 'h' box covers
  // columns 45 to 52, and 'i' would start at 54, where the margin begins.
  edit.firstVisibleChar = 3;
  edit.selectionAnchor = -1;
  edit.cursorPos = 3;
  edit.showingCursor = false;
  Draw();
  EXPECT_EQ(At(8, 10), kBlue);    // 'd' first
  EXPECT_EQ(At(50, 10), kBlue);   // 'h'
  EXPECT_EQ(At(55, 10), kWhite);  // 'i', clipped at the right margin
}

// Runs first without a window and then with one, as the clipboard is kept in a different place in
// each case.
TEST(EditClipboard, RoundTripsUnicodeWithAndWithoutSdlVideo) {
  const std::string text = "\u041a\u043e\u0448\u043a\u0430 cat \u20ac";
  platform::set_clipboard_text(text);
  EXPECT_EQ(platform::clipboard_text(), text);
  EXPECT_EQ(platform::clipboard_wide_text(), platform::utf8_to_utf16(text));
  // Cut at a zero byte, as the desktop's clipboard would.
  platform::set_clipboard_text(std::string("ab\0cd", 5));
  EXPECT_EQ(platform::clipboard_text(), "ab");

  // With a window (SDL's dummy video under test) SDL's clipboard takes it.
  platform::WindowConfig config;
  config.width = 64;
  config.height = 48;
  std::unique_ptr<platform::Window> window = platform::create_window(config);
  // Without a video driver there is no SDL clipboard to try; the in-process half has been checked
  // by then.
  if (window == nullptr) GTEST_SKIP() << platform::last_error_text();
  platform::set_clipboard_wide_text(L"\u0414\u0430");
  EXPECT_EQ(platform::clipboard_wide_text(), L"\u0414\u0430");
  // The text was set while SDL held the clipboard and has to outlive SDL's video, so that a copy
  // is not lost when the window closes.
  window.reset();
  platform::shutdown_video();
  EXPECT_EQ(platform::clipboard_wide_text(), L"\u0414\u0430");
}

}  // namespace
}  // namespace Kovra
