/*
 * Supplies the default behaviour of a widget: its visibility, place, colours, focus and input,
 * plus helpers for drawing text and numbers. Changes of state mark the widget dirty, and changes
 * of visibility or place also have the manager look at the mouse again. Input handlers are mostly
 * empty hooks for subclasses; the older click codes are translated into a button and a click count
 * and passed to the fuller overloads. Both the manager and gWidgetHost may be null, so code here
 * tests them before use. DetachFromManager takes a whole subtree out of the manager, children
 * first.
 */
#include "framework/widgets/Widget.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"

#include "platform/win_codes.h"
namespace Kovra {

// Null when the application supplies no host; cursor requests are then dropped.
WidgetHost* gWidgetHost = nullptr;

namespace {

constexpr int kKeyTab = static_cast<int>(platform::win::VK_TAB);
constexpr int kKeyShift = static_cast<int>(platform::win::VK_SHIFT);

// Turns on colour codes for one text call and restores the flag after it.
class ColoredText {
 public:
  // Saves the caller's flag rather than assuming it was off, so nested use puts back the right
  // value.
  explicit ColoredText(Graphics* g) : g_(g), old_(g->writeColoredString) {
    g->writeColoredString = true;
  }
  ~ColoredText() { g_->writeColoredString = old_; }
  ColoredText(const ColoredText&) = delete;
  ColoredText& operator=(const ColoredText&) = delete;

 private:
  Graphics* g_;
  bool old_;
};

}  // namespace

Widget::~Widget() = default;

void Widget::DetachFromManager() {
  if (manager == nullptr) return;
  // Walks a copy of the child list, so that a change to the list during a child's detach cannot
  // upset the loop. Children go first, while this widget still has its manager.
  for (Widget* child : std::vector<Widget*>(children.begin(), children.end())) {
    child->DetachFromManager();
  }
  WidgetManager* from = manager;
  from->ReleaseWidget(this);
  // Saved states must not bring back a widget that has left the tree.
  for (ModalState& state : from->modalStack) {
    if (state.prevBaseModalWidget == this) state.prevBaseModalWidget = nullptr;
    if (state.prevFocusWidget == this) state.prevFocusWidget = nullptr;
  }
  // The hook and the dirty marking run while the manager field is still set; it is cleared last.
  // The hook also gets the manager as an argument.
  RemovedFromManager(from);
  MarkDirtyFull();
  manager = nullptr;
}

void Widget::ZOrderChanged() {}

void Widget::SetVisible(bool isVisible) {
  if (visible == isVisible) return;
  visible = isVisible;
  if (!isVisible) {
    // What lay below is drawn again.
    MarkDirtyFull();
  } else {
    // A hidden widget keeps the dirty flag its hiding set (the frame skips
    // it), and a dirty widget's MarkDirty stops at once: clear it so that
    // the widgets drawn over it are marked too.
    dirty = false;
    MarkDirty();
  }
  // The widget under a resting mouse may have changed without any mouse movement.
  if (manager != nullptr) manager->RehupMouse();
}

void Widget::SetColors(const int (*table)[4], int count) {
  // Drops the old table first, so a shorter new one leaves no old colours behind. A null table
  // leaves the list empty, and GetColor then gives its fallback.
  colors.clear();
  for (int i = 0; table != nullptr && i < count; ++i) {
    SetColor(i, Color(table[i][0], table[i][1], table[i][2], table[i][3]));
  }
  // Needed even though SetColor marks too: with an empty table no SetColor call is made, yet the
  // colours were cleared.
  MarkDirty();
}

void Widget::SetColors(const int (*table)[3], int count) {
  colors.clear();
  for (int i = 0; table != nullptr && i < count; ++i) {
    SetColor(i, Color(table[i][0], table[i][1], table[i][2], 255));
  }
  MarkDirty();
}

void Widget::SetColor(int index, const Color& color) {
  // The upper bound keeps a stray index from growing the list without limit.
  if (index < 0 || index > kMaxColorIndex) return;
  const size_t at = static_cast<size_t>(index);
  if (at < colors.size() && colors[at] == color) return;
  // Fills any gap with default colours: setting index 4 in an empty list makes five entries, and
  // GetColor then returns the default for 0 to 3, not the caller's fallback.
  if (at >= colors.size()) colors.resize(at + 1);
  colors[at] = color;
  MarkDirty();
}

Color Widget::GetColor(int index, const Color& fallback) const {
  if (index < 0 || static_cast<size_t>(index) >= colors.size()) return fallback;
  return colors[static_cast<size_t>(index)];
}

// Returns a reference, to a static default for an index outside the list. A reference into the
// list may dangle after a SetColor that grows it, so copy the colour to keep it.
const Color& Widget::GetColor(int index) const {
  static const Color kDefault;
  if (index < 0 || static_cast<size_t>(index) >= colors.size()) return kDefault;
  return colors[static_cast<size_t>(index)];
}

void Widget::SetDisabled(bool isDisabled) {
  if (disabled == isDisabled) return;
  disabled = isDisabled;
  // A disabled widget must not keep what the manager holds for it, so it is released at once.
  if (isDisabled && manager != nullptr) manager->ReleaseWidget(this);
  MarkDirty();
  // A widget enabled under a resting mouse gets its enter and move events.
  if (!isDisabled && manager != nullptr && Contains(manager->lastMouseX, manager->lastMouseY)) {
    manager->MousePosition(manager->lastMouseX, manager->lastMouseY);
  }
}

void Widget::ShowHandCursor(bool show) {
  if (manager != nullptr && gWidgetHost != nullptr) gWidgetHost->SetCursorKind(show ? 1 : 0);
}

void Widget::Resize(const Rect& rect) { Resize(rect.x, rect.y, rect.width, rect.height); }

void Widget::Resize(int left, int top, int w, int h) {
  // An unchanged rectangle causes no redraw and no mouse check.
  if (x == left && y == top && width == w && height == h) return;
  // Must come before the fields change, so that the old area is the one marked for redrawing.
  MarkDirtyFull();
  x = left;
  y = top;
  width = w;
  height = h;
  // MarkDirtyFull set the flag; cleared so that the widgets over the new
  // rectangle are marked as well.
  dirty = false;
  MarkDirty();
  if (manager != nullptr) manager->RehupMouse();
}

void Widget::Move(int left, int top) { Resize(left, top, width, height); }

bool Widget::WantsFocus() { return wantsFocus; }

void Widget::DrawOverlay(Graphics* g, int /*overlayPriority*/) { DrawOverlay(g); }

void Widget::DrawOverlay(Graphics* /*g*/) {}

void Widget::GotFocus() { hasFocus = true; }

void Widget::LostFocus() { hasFocus = false; }

void Widget::KeyChar(wchar_t /*character*/) {}

void Widget::KeyDown(int keyCode) {
  if (keyCode != kKeyTab || manager == nullptr) return;
  // Shift+Tab goes back along the tab links and Tab goes forward. A missing link leaves the focus
  // where it is. Subclasses that override this lose Tab movement unless they call it.
  if (manager->keyDown[kKeyShift]) {
    if (tabPrev != nullptr) manager->SetFocus(tabPrev);
  } else if (tabNext != nullptr) {
    manager->SetFocus(tabNext);
  }
}

void Widget::KeyUp(int /*keyCode*/) {}

void Widget::MouseEnter() {}

void Widget::MouseLeave() {}

void Widget::MouseMove(int /*px*/, int /*py*/) {}

void Widget::MouseDown(int /*px*/, int /*py*/, int /*button*/, int /*clickCount*/) {}

// Together with ClickCountOfClickCode, splits a click code: 3 is button 2 with one click, a
// negative code is button 1, and the rest are button 0. So 2 gives button 0 with two clicks, and
// -2 gives button 1 with two clicks.
int Widget::ButtonOfClickCode(int clickCode) {
  if (clickCode == 3) return 2;
  return clickCode < 0 ? 1 : 0;
}

int Widget::ClickCountOfClickCode(int clickCode) {
  if (clickCode == 3) return 1;
  // Negating INT_MIN would overflow an int, so the largest count stands in.
  if (clickCode == INT_MIN) return INT_MAX;
  return clickCode < 0 ? -clickCode : clickCode;
}

void Widget::MouseDown(int px, int py, int clickCode) {
  MouseDown(px, py, ButtonOfClickCode(clickCode), ClickCountOfClickCode(clickCode));
}

void Widget::MouseUp(int /*px*/, int /*py*/, int /*button*/, int /*clickCount*/) {}

void Widget::MouseUp(int px, int py, int clickCode) {
  // Both forms are called, so a subclass may override either one. One that overrides both hears a
  // single release twice, first without the button.
  MouseUp(px, py);
  MouseUp(px, py, ButtonOfClickCode(clickCode), ClickCountOfClickCode(clickCode));
}

void Widget::MouseUp(int /*px*/, int /*py*/) {}

void Widget::MouseDrag(int /*px*/, int /*py*/) {}

void Widget::MouseWheel(int /*delta*/) {}

bool Widget::IsPointVisible(int /*px*/, int /*py*/) { return true; }

Rect Widget::DrawCenteredLine(Graphics* g, int ty, const std::wstring& text, const Color& color,
                              const Color& shadowColor, const Point& shadowOffset) {
  Font* font = g != nullptr ? g->GetFont() : nullptr;
  if (font == nullptr) return Rect();
  const int textWidth = font->StringWidth(text);
  // A text wider than the widget gives a negative start, so it sticks out on both sides.
  const int tx = (width - textWidth) / 2;
  // The shadow is drawn first so that the text lies over it. The font's colour is left at `color`
  // afterwards.
  g->SetColor(shadowColor);
  g->DrawString(text, tx + shadowOffset.x, ty + shadowOffset.y);
  g->SetColor(color);
  g->DrawString(text, tx, ty);
  // Covers text and shadow together. With width 200, a text 80 wide and a shadow offset of (-2,
  // 3), the text starts at 60 and the result starts at 58, is 82 wide and is 3 taller than the
  // font. The ascent is taken off because ty is the baseline.
  return Rect(tx + std::min(shadowOffset.x, 0),
              ty - font->GetAscent() + std::min(shadowOffset.y, 0),
              textWidth + std::abs(shadowOffset.x), font->GetHeight() + std::abs(shadowOffset.y));
}

Rect Widget::DrawCenteredLine(Graphics* g, int ty, const std::wstring& text) {
  Font* font = g != nullptr ? g->GetFont() : nullptr;
  if (font == nullptr) return Rect();
  const int textWidth = font->StringWidth(text);
  const int tx = (width - textWidth) / 2;
  g->DrawString(text, tx, ty);
  return Rect(tx, ty - font->GetAscent(), textWidth, font->GetHeight());
}

int Widget::WriteString(Graphics* g, const std::wstring& text, int tx, int ty, int w,
                        int justification, bool draw, int offset, int length) {
  if (g == nullptr) return 0;
  // Lives until the return value has been computed, so the flag is on for the whole call and
  // restored on the way out.
  ColoredText colored(g);
  return g->WriteString(text, tx, ty, w, justification, draw, offset, length, -1);
}

int Widget::WriteWordWrapped(Graphics* g, const Rect& rect, const std::wstring& text,
                             int lineSpacing, int justification) {
  if (g == nullptr) return 0;
  ColoredText colored(g);
  return g->WriteWordWrapped(rect, text, lineSpacing, justification, nullptr, -1, nullptr);
}

int Widget::GetWordWrappedHeight(Graphics* g, int w, const std::wstring& text, int lineSpacing) {
  if (g == nullptr) return 0;
  return g->GetWordWrappedHeight(w, text, lineSpacing, nullptr);
}

// Counts by powers of ten: 305 passes 10 and 100, giving 3. Zero and negative numbers give 1.
int Widget::CountDigits(int number) {
  int count = 1;
  // In 64 bits: ten times the largest power of ten below INT_MAX overflows an int.
  for (int64_t power = 10; power <= number; power *= 10) ++count;
  return count;
}

void Widget::DrawNumberFromImage(Graphics* g, int number, int nx, int ny, Image* image,
                                 int spacing) {
  if (g == nullptr || image == nullptr) return;
  // The image is a strip of ten equal cels, the digits 0 to 9 from left to right.
  const int celWidth = image->GetWidth() / 10;
  // The strip has no sign cel: a negative number shows its digits alone.
  const int64_t magnitude = number < 0 ? -static_cast<int64_t>(number) : number;
  int digits = 1;
  int64_t divisor = 1;
  // Finds the highest power of ten in the number: 305 ends with divisor 100 and 3 digits, and the
  // loop below then takes 3, 0 and 5. Zero keeps divisor 1 and draws one digit.
  while (divisor * 10 <= magnitude) {
    divisor *= 10;
    ++digits;
  }
  for (int i = 0; i < digits; ++i, divisor /= 10) {
    const int digit = static_cast<int>((magnitude / divisor) % 10);
    const int celX = nx + i * (celWidth + spacing);
    // A copy for each digit, so that its clip does not carry over to the next digit or to the
    // caller. The strip is shifted left until the wanted cel lies in the clip: with cels 10 wide,
    // digit 3 draws the strip 30 to the left of celX.
    Graphics digitGraphics(*g);
    digitGraphics.SetClipRect(celX, ny, celWidth, image->GetHeight());
    digitGraphics.DrawImage(image, celX - digit * celWidth, ny);
  }
}

bool Widget::Contains(int px, int py) {
  // The right and bottom edges are outside: x 10 with width 5 covers 10 to 14. The sums are made
  // in 64 bits so that a huge size cannot overflow, and an empty widget contains no point.
  return px >= x && int64_t{px} < int64_t{x} + width && py >= y &&
         int64_t{py} < int64_t{y} + height;
}

Point Widget::GetAbsPos() const {
  int absX = x;
  int absY = y;
  // Each position is relative to the parent, so the offsets of the whole chain are added up. A
  // widget at (5, 5) in a parent at (100, 50) with nothing above it gives (105, 55).
  for (const WidgetContainer* node = parent; node != nullptr; node = node->parent) {
    absX += node->x;
    absY += node->y;
  }
  return Point(absX, absY);
}

Rect Widget::GetInsetRect() {
  // In the same coordinates as the widget's own rectangle, not relative to its corner. Insets
  // larger than the widget give a negative size, which is not clamped here.
  return Rect(x + insets.left, y + insets.top, width - insets.left - insets.right,
              height - insets.top - insets.bottom);
}

}  // namespace Kovra
