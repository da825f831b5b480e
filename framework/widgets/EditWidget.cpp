/*
 * A single-line text field: keys and characters both end in ProcessKey, which edits the text,
 * trims it to the limits, scrolls the cursor into view and then lets the listener reject the
 * result. The mouse handlers set cursor and selection directly, through GetCharIndexAt. Both paths
 * share text, cursorPos, selectionAnchor and firstVisibleChar, which ClampPositions brings back
 * into range. Scrolling, hit testing and drawing use GetDisplayString, so a password field works
 * on its mask, whose indexes match those of the text.
 */
#include "framework/widgets/EditWidget.h"

#include <algorithm>
#include <cstdlib>

#include "framework/fonts/FontHost.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clipboard.h"

#include "platform/win_codes.h"
namespace Kovra {
namespace {

constexpr int kKeyBackspace = static_cast<int>(platform::win::VK_BACK);
constexpr int kKeyEnter = static_cast<int>(platform::win::VK_RETURN);
constexpr int kKeyShift = static_cast<int>(platform::win::VK_SHIFT);
constexpr int kKeyControl = static_cast<int>(platform::win::VK_CONTROL);
constexpr int kKeyEnd = static_cast<int>(platform::win::VK_END);
constexpr int kKeyHome = static_cast<int>(platform::win::VK_HOME);
constexpr int kKeyLeft = static_cast<int>(platform::win::VK_LEFT);
constexpr int kKeyRight = static_cast<int>(platform::win::VK_RIGHT);
constexpr int kKeyDelete = static_cast<int>(platform::win::VK_DELETE);

// Ctrl with a letter arrives as a character holding the letter's place in the alphabet: C is 3, V
// is 22, X is 24, Z is 26.
constexpr wchar_t kCharCopy = 3;
constexpr wchar_t kCharPaste = 22;
constexpr wchar_t kCharCut = 24;
constexpr wchar_t kCharUndo = 26;

// Between the outline and the text on either side.
constexpr int kTextMargin = 4;

constexpr int kCursorText = 3;
constexpr int kCursorArrow = 0;

int Length(const std::wstring& s) { return static_cast<int>(s.size()); }

// The width of the first n characters of s.
int PrefixWidth(Font* font, const std::wstring& s, int n) {
  return font->StringWidth(s.substr(0, static_cast<size_t>(std::clamp(n, 0, Length(s)))));
}

}  // namespace

// The listener may be null: each call to it is guarded, and without one every key, character and
// change is accepted.
EditWidget::EditWidget(int widgetId, EditListener* editListener)
    : id(widgetId), listener(editListener) {
  static const int kColors[NUM_COLORS][3] = {
      {255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}};
  SetColors(kColors, NUM_COLORS);
}

// Defined where Font is a complete type, which destroying the unique_ptr<Font> members needs.
EditWidget::~EditWidget() = default;

// An anchor of -1 means no selection; one equal to the cursor is an empty selection and does not
// count. The anchor is the fixed end, so it may lie on either side of the cursor.
bool EditWidget::HasSelection() const {
  return selectionAnchor != -1 && selectionAnchor != cursorPos;
}

bool EditWidget::KeyHeld(int keyCode) const {
  return manager != nullptr && manager->keyDown[keyCode];
}

// Makes the default font on first need. ScrollToCursor does not call this and skips its width
// checks while there is no font.
Font* EditWidget::EnsureFont() {
  if (!font)
    font = std::make_unique<SysFont>(gFontHost, kDefaultFace, kDefaultPointSize, 0, false, false,
                                     false);
  return font.get();
}

// Without an application host the widget still works, going straight to the platform clipboard.
void EditWidget::SetClipboardText(const std::wstring& clip) {
  if (gWidgetHost != nullptr)
    gWidgetHost->CopyToClipboardW(clip);
  else
    platform::set_clipboard_wide_text(clip);
}

std::wstring EditWidget::ClipboardText() {
  return gWidgetHost != nullptr ? gWidgetHost->GetClipboardTextW()
                                : platform::clipboard_wide_text();
}

void EditWidget::SetCursor(int kind) {
  if (gWidgetHost != nullptr) gWidgetHost->SetCursorKind(kind);
}

// Edits may leave the cursor one step outside the text (Left at 0 gives -1) and rely on this to
// bring it back. The first visible character stays at length - 1 or below, or 0 for an empty text,
// so Draw can take a substring from it.
void EditWidget::ClampPositions() {
  const int length = Length(text);
  cursorPos = std::clamp(cursorPos, 0, length);
  if (selectionAnchor != -1) selectionAnchor = std::clamp(selectionAnchor, 0, length);
  firstVisibleChar = std::clamp(firstVisibleChar, 0, std::max(0, length - 1));
}

// Keeps a duplicate; null goes back to the default font, made on next use. Earlier width checks
// are dropped too, so further ones must be added after this call.
void EditWidget::SetFont(Font* newFont, Font* widthCheckFont) {
  font.reset(newFont != nullptr ? newFont->Duplicate() : nullptr);
  ClearWidthCheckFonts();
  if (widthCheckFont != nullptr) AddWidthCheckFont(widthCheckFont, -1);
}

// The text has to fit maxPixelWidth in this font; zero or less, such as the -1 passed by SetFont,
// means the widget's own maxPixels applies.
void EditWidget::AddWidthCheckFont(Font* checkFont, int maxPixelWidth) {
  if (checkFont == nullptr) return;
  widthChecks.push_back({std::unique_ptr<Font>(checkFont->Duplicate()), maxPixelWidth});
}

void EditWidget::ClearWidthCheckFonts() { widthChecks.clear(); }

// Leaves the whole text selected, anchor at 0 and cursor at the end, so the next typed character
// replaces it. The listener is not told and the limits are not applied here.
void EditWidget::SetText(const std::wstring& newText, bool showStart) {
  text = newText;
  cursorPos = Length(text);
  selectionAnchor = 0;
  if (showStart)
    firstVisibleChar = 0;
  else
    ScrollToCursor(true);
  MarkDirty();
}

// The mask is rebuilt when its length differs from the text's, so positions in one are valid in
// the other.
const std::wstring& EditWidget::GetDisplayString() {
  if (passwordChar == 0) return text;
  if (passwordText.size() != text.size()) passwordText.assign(text.size(), passwordChar);
  return passwordText;
}

// The last range holds the Cyrillic letters from U+0410 to U+044F.
bool EditWidget::IsWordCharacter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
         c == L'_' || (c >= 0x0410 && c <= 0x044F);
}

bool EditWidget::WantsFocus() { return true; }

void EditWidget::KeyDown(int keyCode) {
  // Letters come as characters; 'Z' is outside the range on purpose.
  if ((keyCode < 'A' || keyCode > 'Y') && (listener == nullptr || listener->AllowKey(id, keyCode)))
    ProcessKey(keyCode, 0);
  Widget::KeyDown(keyCode);
}

// Key codes and characters travel in separate parameters because their numbers overlap: 46 is both
// the Delete key and a full stop.
void EditWidget::KeyChar(wchar_t character) { ProcessKey(0, character); }

// Needs an anchor other than -1. The cursor is left at the start of the inserted text; the caller
// moves it past what it inserted.
void EditWidget::ReplaceSelection(const std::wstring& with) {
  const int lo = std::min(cursorPos, selectionAnchor);
  const int hi = std::max(cursorPos, selectionAnchor);
  text.replace(static_cast<size_t>(lo), static_cast<size_t>(hi - lo), with);
  cursorPos = lo;
  selectionAnchor = -1;
}

// Needs an anchor other than -1. Taking the displayed string means a password field copies its
// mask characters, not the text.
void EditWidget::CopySelection() {
  const std::wstring& shown = GetDisplayString();
  const int lo = std::min(cursorPos, selectionAnchor);
  const int hi = std::max(cursorPos, selectionAnchor);
  // Wide all the way to the clipboard: an 8-bit detour would lose Cyrillic.
  SetClipboardText(shown.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)));
}

// Returns false only for an empty clipboard; true does not promise that a character passed the
// filter.
bool EditWidget::Paste() {
  std::wstring pasted = ClipboardText();
  if (pasted.empty()) return false;
  // Only the first line is kept. With no line break the search gives npos, and the minimum leaves
  // the full length.
  pasted.resize(std::min(pasted.find_first_of(L"\r\n"), pasted.size()));
  Font* measure = EnsureFont();
  std::wstring kept;
  for (wchar_t c : pasted)
    if (c >= 0x20 && c != 0x7F && measure->CharWidth(c) != 0 &&
        (listener == nullptr || listener->AllowChar(id, c)))
      kept.push_back(c);
  if (selectionAnchor == -1)
    text.insert(static_cast<size_t>(cursorPos), kept);
  else
    ReplaceSelection(kept);
  cursorPos += Length(kept);
  return true;
}

// Cuts from the end of the text, wherever the edit was made. With check fonts the text must fit
// each of them, and the display font is not measured; a later cut only shortens the text, so
// earlier checks still hold.
void EditWidget::EnforceMaxPixels() {
  // Widths grow with the text, so the longest fitting prefix is found by
  // halving rather than one character at a time (a long paste stays quick).
  const auto cut = [this](Font* f, int limit) {
    if (limit <= 0 || text.empty() || f->StringWidth(text) <= limit) return;
    int fits = 0;
    int over = Length(text);
    // A prefix of `fits` characters fits and one of `over` does not. With 10-pixel characters, 8
    // of them and a limit of 35: 4 is too wide, 2 fits, 3 fits, so 3 remain.
    while (over - fits > 1) {
      const int mid = fits + (over - fits) / 2;
      if (f->StringWidth(text.substr(0, static_cast<size_t>(mid))) <= limit)
        fits = mid;
      else
        over = mid;
    }
    text.resize(static_cast<size_t>(fits));
  };
  if (widthChecks.empty()) {
    if (maxPixels > 0) cut(EnsureFont(), maxPixels);
    return;
  }
  for (WidthCheck& check : widthChecks)
    cut(check.font.get(), check.maxPixels > 0 ? check.maxPixels : maxPixels);
}

// One of the two arguments is 0. The listener's TextChanged is called after every key that gets
// past the first test, even one that only moves the cursor.
void EditWidget::ProcessKey(int keyCode, wchar_t c) {
  if (keyCode == kKeyShift || keyCode == kKeyControl) return;
  ClampPositions();
  const bool shift = KeyHeld(kKeyShift);
  const bool control = KeyHeld(kKeyControl);
  bool bigChange = false;
  bool dropSelection = !shift;
  // Shift starts a selection at the cursor before the key moves it; if nothing moves, the empty
  // selection is dropped near the end.
  if (shift && selectionAnchor == -1) selectionAnchor = cursorPos;

  // Kept both for a refusal by the listener and as the undo state of a big change.
  const std::wstring oldText = text;
  const int oldCursorPos = cursorPos;
  const int oldSelectionAnchor = selectionAnchor;

  if (c == kCharCopy || c == kCharCut) {
    if (HasSelection()) {
      CopySelection();
      if (c == kCharCopy) {
        dropSelection = false;
      } else {
        ReplaceSelection(std::wstring());
        bigChange = true;
      }
    }
  } else if (c == kCharPaste) {
    if (Paste()) bigChange = true;
  } else if (c == kCharUndo) {
    // Swapping rather than copying makes a second undo bring back the undone text. bigChange stays
    // false, or the swapped-out state would be overwritten below.
    lastEditPos = -1;
    std::swap(text, undoText);
    std::swap(cursorPos, undoCursorPos);
    std::swap(selectionAnchor, undoSelectionAnchor);
    dropSelection = false;
  } else {
    const int length = Length(text);
    switch (keyCode) {
      case kKeyBackspace:
        if (!text.empty()) {
          if (HasSelection()) {
            ReplaceSelection(std::wstring());
            bigChange = true;
          } else {
            if (cursorPos > 0) text.erase(static_cast<size_t>(cursorPos - 1), 1);
            cursorPos -= 1;
            selectionAnchor = -1;
            // A run of Backspaces shares one undo state. From cursor 5 the first moves to 4 and
            // expects 3 next; the second lands on 3, so it is no big change.
            bigChange = cursorPos != lastEditPos;
            lastEditPos = cursorPos - 1;
          }
        }
        break;
      case kKeyEnter:
        // The method goes on using the widget afterwards, so it must outlive this call.
        if (listener != nullptr) listener->TextEntered(id, text);
        break;
      case kKeyEnd:
        cursorPos = length;
        break;
      case kKeyHome:
        cursorPos = 0;
        break;
      case kKeyLeft:
        // Skips separators, then the word before them: in "foo  bar" the cursor goes from 8 to 5,
        // then to 0.
        if (control) {
          while (cursorPos > 0 && !IsWordCharacter(text[static_cast<size_t>(cursorPos - 1)]))
            --cursorPos;
          while (cursorPos > 0 && IsWordCharacter(text[static_cast<size_t>(cursorPos - 1)]))
            --cursorPos;
        } else if (!shift && selectionAnchor != -1) {
          cursorPos = std::min(cursorPos, selectionAnchor);
        } else {
          cursorPos -= 1;
        }
        break;
      case kKeyRight:
        // The loops look one character ahead and the step below completes the move: in "foo  bar"
        // from 0 they stop at 4, and the cursor ends at 5, the start of the next word.
        if (control) {
          while (cursorPos < length - 1 &&
                 IsWordCharacter(text[static_cast<size_t>(cursorPos + 1)]))
            ++cursorPos;
          while (cursorPos < length - 1 &&
                 !IsWordCharacter(text[static_cast<size_t>(cursorPos + 1)]))
            ++cursorPos;
        }
        if (shift || selectionAnchor == -1)
          cursorPos += 1;
        else
          cursorPos = std::max(cursorPos, selectionAnchor);
        break;
      case kKeyDelete:
        if (!text.empty()) {
          if (HasSelection()) {
            ReplaceSelection(std::wstring());
            bigChange = true;
          } else {
            if (cursorPos < length) text.erase(static_cast<size_t>(cursorPos), 1);
            // Delete leaves the cursor in place, so repeated presses at one position count as one
            // undo step.
            bigChange = cursorPos != lastEditPos;
            lastEditPos = cursorPos;
          }
        }
        break;
      default:
        // Control characters come with their keys (Backspace, Enter, Tab,
        // Escape); a font may still give them a box's width.
        if (c < 0x20 || c == 0x7F || EnsureFont()->StringWidth(std::wstring(1, c)) < 1 ||
            (listener != nullptr && !listener->AllowChar(id, c))) {
          // Keys with no case of their own also end here, with c = 0, and leave the selection
          // alone.
          dropSelection = false;
          break;
        }
        if (!HasSelection()) {
          text.insert(static_cast<size_t>(cursorPos), 1, c);
          // Typing on from the last insertion is part of the same undo step: after an insertion at
          // 5 the cursor is 6, which equals lastEditPos + 1.
          bigChange = cursorPos != lastEditPos + 1;
          lastEditPos = cursorPos;
          selectionAnchor = -1;
        } else {
          ReplaceSelection(std::wstring(1, c));
          bigChange = true;
        }
        cursorPos += 1;
        // Typing scrolls by single characters; the call with big steps further down then normally
        // finds the cursor already in view.
        ScrollToCursor(false);
        break;
    }
  }

  if (maxChars != -1 && Length(text) > maxChars)
    text.resize(static_cast<size_t>(std::max(maxChars, 0)));
  EnforceMaxPixels();

  // Must follow the trimming, which may have cut the text short of the cursor.
  ClampPositions();
  if (cursorPos != oldCursorPos) {
    blinkCounter = 0;
    showingCursor = true;
  }
  ScrollToCursor(true);
  if (dropSelection || selectionAnchor == cursorPos) selectionAnchor = -1;

  // A refusal restores text, cursor and selection and stores no undo state, so the listener sees
  // the trimmed text but can still turn it down.
  if (listener != nullptr && !listener->TextChanged(id, text)) {
    text = oldText;
    cursorPos = oldCursorPos;
    selectionAnchor = oldSelectionAnchor;
    ClampPositions();
  } else if (bigChange) {
    undoText = oldText;
    undoCursorPos = oldCursorPos;
    undoSelectionAnchor = oldSelectionAnchor;
  }
  MarkDirty();
}

// Big steps move the start by 10 characters, small ones by 1. Going left, a start of 25 with the
// cursor at 12 becomes 15, then 5.
void EditWidget::ScrollToCursor(bool bigSteps) {
  const int step = bigSteps ? 10 : 1;
  ClampPositions();
  while (cursorPos < firstVisibleChar) {
    firstVisibleChar = std::max(firstVisibleChar - step, 0);
    MarkDirty();
  }
  if (!font || width <= 8) return;
  const std::wstring& shown = GetDisplayString();
  const int last = std::max(Length(shown) - 1, 0);
  const int cursorX = PrefixWidth(font.get(), shown, cursorPos);
  const auto tooFar = [&](int first) {
    // At width 100 a cursor 92 pixels from the start is too far, and 91 is not.
    return cursorX - PrefixWidth(font.get(), shown, first) >= width - kTextMargin * 2;
  };
  if (!tooFar(firstVisibleChar)) return;
  // The scroll goes on in steps while the cursor stays too far right; the
  // distance shrinks as the start moves, so the step count that ends it is
  // found by halving (a long text would otherwise be measured per step).
  const int maxSteps = (std::max(last - firstVisibleChar, 0) + step - 1) / step;
  const auto startAfter = [&](int steps) {
    return std::min(firstVisibleChar + steps * step, last);
  };
  int lo = 0;  // still too far after lo steps
  int hi = maxSteps;
  // Even the furthest start may leave the cursor too far right; the scroll then stops there.
  if (tooFar(startAfter(hi))) {
    lo = hi;
  } else {
    while (hi - lo > 1) {
      const int mid = lo + (hi - lo) / 2;
      if (tooFar(startAfter(mid)))
        lo = mid;
      else
        hi = mid;
    }
    lo = hi;
  }
  if (startAfter(lo) != firstVisibleChar) {
    firstVisibleChar = startAfter(lo);
    MarkDirty();
  }
}

// A position past a character's middle counts as after it. With 10-pixel characters and nothing
// scrolled, x = 9 gives 0 and x = 12 gives 1, the first middle being at 5 plus the margin and one
// pixel.
int EditWidget::GetCharIndexAt(int x, int /*y*/) {
  ClampPositions();
  EnsureFont();
  const std::wstring& shown = GetDisplayString();
  int result = 0;
  int left = 0;
  for (int i = firstVisibleChar; i < Length(shown); ++i) {
    const int right = font->StringWidth(shown.substr(
        static_cast<size_t>(firstVisibleChar), static_cast<size_t>(i - firstVisibleChar + 1)));
    // Middles only move right, so the first one past x ends the search.
    if ((left + right) / 2 + kTextMargin + 1 > x) break;
    result = i + 1;
    left = right;
  }
  return result;
}

// In "foo bar" with the cursor at 5, the anchor goes back to 4 and the cursor on to 7. At the end
// of the text nothing changes, so callers clear the anchor first.
void EditWidget::SelectWordAtCursor() {
  ClampPositions();
  const std::wstring& shown = GetDisplayString();
  const int length = Length(shown);
  if (cursorPos >= length) return;
  selectionAnchor = cursorPos;
  while (selectionAnchor > 0 && IsWordCharacter(shown[static_cast<size_t>(selectionAnchor - 1)]))
    --selectionAnchor;
  while (cursorPos < length - 1 && IsWordCharacter(shown[static_cast<size_t>(cursorPos + 1)]))
    ++cursorPos;
  if (cursorPos < length) ++cursorPos;
}

void EditWidget::MouseDown(int x, int y, int /*button*/, int clickCount) {
  selectionAnchor = -1;
  cursorPos = GetCharIndexAt(x, y);
  if (clickCount > 1) {
    hadDoubleClick = true;
    SelectWordAtCursor();
  }
  MarkDirty();
  ScrollToCursor(false);
}

void EditWidget::MouseDrag(int x, int y) {
  ClampPositions();
  // The first drag fixes the anchor where the button went down; later ones move only the cursor.
  if (selectionAnchor == -1) selectionAnchor = cursorPos;
  cursorPos = GetCharIndexAt(x, y);
  MarkDirty();
  ScrollToCursor(false);
}

void EditWidget::MouseUp(int x, int y, int /*button*/, int /*clickCount*/) {
  if (selectionAnchor == cursorPos) selectionAnchor = -1;
  // Drags between press and release may have changed the selection, so the word is selected afresh
  // at the release point.
  if (hadDoubleClick) {
    selectionAnchor = -1;
    cursorPos = GetCharIndexAt(x, y);
    hadDoubleClick = false;
    SelectWordAtCursor();
  }
  MarkDirty();
}

void EditWidget::MouseEnter() { SetCursor(kCursorText); }

void EditWidget::MouseLeave() { SetCursor(kCursorArrow); }

void EditWidget::GotFocus() {
  Widget::GotFocus();
  // The cursor shows at once and for a full blink period.
  showingCursor = true;
  blinkCounter = 0;
  MarkDirty();
}

void EditWidget::LostFocus() {
  Widget::LostFocus();
  showingCursor = false;
  MarkDirty();
}

void EditWidget::Update() {
  Widget::Update();
  if (!hasFocus) return;
  if (++blinkCounter > blinkDelay) {
    MarkDirty();
    blinkCounter = 0;
    showingCursor = !showingCursor;
  }
}

void EditWidget::Resize(int newX, int newY, int newWidth, int newHeight) {
  Widget::Resize(newX, newY, newWidth, newHeight);
  // A narrower field may leave the cursor outside the visible part.
  ScrollToCursor(false);
}

void EditWidget::MarkDirty() {
  // A see-through background needs what lies below redrawn too.
  if (GetColor(COLOR_BKG).alpha == 255)
    Widget::MarkDirty();
  else
    MarkDirtyFull();
}

void EditWidget::Draw(Graphics* g) {
  ClampPositions();
  Font* f = EnsureFont();
  const std::wstring& shown = GetDisplayString();
  g->SetColor(GetColor(COLOR_BKG));
  g->FillRect(0, 0, width, height);

  const int textTop = (height - f->GetHeight()) / 2;
  const int baseline = textTop + f->GetAscent();
  const std::wstring visible = shown.substr(static_cast<size_t>(firstVisibleChar));

  // Drawing on copies keeps the narrow clip rectangles off g, which draws the outline last.
  Graphics plain(*g);
  plain.SetFont(f);
  plain.SetClipRect(kTextMargin, 0, width - kTextMargin * 2, height);
  plain.SetColor(GetColor(COLOR_TEXT));
  plain.DrawString(visible, kTextMargin, baseline);

  const int scroll = PrefixWidth(f, shown, firstVisibleChar);
  int cursorX = PrefixWidth(f, shown, cursorPos) - scroll;
  // Without a selection the mark is a 2-pixel bar that serves as the cursor. Hiding it moves
  // cursorX onto otherX, so the width becomes 0; otherX must therefore be computed first.
  int otherX = HasSelection() ? PrefixWidth(f, shown, selectionAnchor) - scroll : cursorX + 2;
  if (!showingCursor) cursorX += 2;
  const int maxX = std::max(width - kTextMargin * 2, 0);
  cursorX = std::clamp(cursorX, 0, maxX);
  otherX = std::clamp(otherX, 0, maxX);
  Graphics marked(*g);
  marked.SetFont(f);
  const Rect mark(std::min(cursorX, otherX) + kTextMargin, textTop, std::abs(otherX - cursorX),
                  f->GetHeight());
  marked.SetClipRect(mark.x, mark.y, mark.width, mark.height);
  if (hasFocus || alwaysShowSelection) {
    marked.SetColor(GetColor(COLOR_HILITE));
    marked.FillRect(mark);
    marked.SetColor(GetColor(COLOR_HILITE_TEXT));
  } else {
    marked.SetColor(GetColor(COLOR_TEXT));
  }
  // The same text is drawn again at the same place, but clipped to the mark, so only the
  // characters or parts of them inside it change colour.
  marked.DrawString(visible, kTextMargin, baseline);

  g->SetColor(GetColor(COLOR_OUTLINE));
  // DrawRect covers one pixel more than its size, hence the - 1.
  g->DrawRect(0, 0, width - 1, height - 1);
}

}  // namespace Kovra
