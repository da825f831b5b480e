#pragma once
// The base of every visible element of the widget tree: visibility, the
// enabled state, the focus and mouse state the manager keeps, colours,
// insets, Tab neighbours, the default handlers of every input event and a
// few text and number drawing routines for subclasses' Draw.
//
// Listeners, images and Tab neighbours are plain references; a widget
// neither detaches itself nor deletes its children when it dies.
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/widgets/WidgetContainer.h"

namespace Kovra {

class Image;

struct Insets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr Insets() = default;
  constexpr Insets(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  constexpr bool operator==(const Insets&) const = default;
};

class Widget : public WidgetContainer {
 public:
  // Colour indexes above this are refused rather than grown into.
  static constexpr int kMaxColorIndex = 4095;

  Widget() = default;
  ~Widget() override;

  // ---- Virtual operations added to the container's, in slot order. --------
  // After every z-order move of this widget.
  virtual void ZOrderChanged();
  virtual void SetVisible(bool isVisible);
  virtual void SetColors(const int (*table)[4], int count);
  virtual void SetColors(const int (*table)[3], int count);
  virtual void SetColor(int index, const Color& color);
  virtual Color GetColor(int index, const Color& fallback) const;
  virtual const Color& GetColor(int index) const;
  virtual void SetDisabled(bool isDisabled);
  virtual void ShowHandCursor(bool show);
  virtual void Resize(const Rect& rect);
  virtual void Resize(int left, int top, int w, int h);
  virtual void Move(int left, int top);
  virtual bool WantsFocus();
  virtual void DrawOverlay(Graphics* g, int overlayPriority);
  virtual void DrawOverlay(Graphics* g);
  virtual void GotFocus();
  virtual void LostFocus();
  virtual void KeyChar(wchar_t character);
  // Tab moves the focus to tabNext, Shift+Tab to tabPrev.
  virtual void KeyDown(int keyCode);
  virtual void KeyUp(int keyCode);
  virtual void MouseEnter();
  virtual void MouseLeave();
  // Mouse points are relative to the widget.
  virtual void MouseMove(int px, int py);
  // Buttons: 0 left, 1 right, 2 middle.
  virtual void MouseDown(int px, int py, int button, int clickCount);
  // Splits a click code (1 left, 2 left double, -1 right, -2 right double,
  // 3 middle) into a button and a click count.
  virtual void MouseDown(int px, int py, int clickCode);
  virtual void MouseUp(int px, int py, int button, int clickCount);
  // MouseUp(x, y) first, then the four-argument form.
  virtual void MouseUp(int px, int py, int clickCode);
  virtual void MouseUp(int px, int py);
  virtual void MouseDrag(int px, int py);
  virtual void MouseWheel(int delta);
  // A subclass may leave transparent parts out of hit testing.
  virtual bool IsPointVisible(int px, int py);
  // Centres the text in the widget's width at baseline ty; returns the
  // rectangle the text (and its shadow) covers. Leaves the context's colour
  // at the main colour.
  virtual Rect DrawCenteredLine(Graphics* g, int ty, const std::wstring& text, const Color& color,
                                const Color& shadowColor, const Point& shadowOffset);
  virtual Rect DrawCenteredLine(Graphics* g, int ty, const std::wstring& text);
  // The context's text routines with colour codes always on.
  virtual int WriteString(Graphics* g, const std::wstring& text, int tx, int ty, int w = -1,
                          int justification = -1, bool draw = true, int offset = 0,
                          int length = -1);
  virtual int WriteWordWrapped(Graphics* g, const Rect& rect, const std::wstring& text,
                               int lineSpacing = -1, int justification = -1);
  virtual int GetWordWrappedHeight(Graphics* g, int w, const std::wstring& text,
                                   int lineSpacing = -1);
  virtual int CountDigits(int number);
  // The image is a strip of the ten digit cels 0..9 side by side.
  virtual void DrawNumberFromImage(Graphics* g, int number, int nx, int ny, Image* image,
                                   int spacing);
  // The point in parent coordinates.
  virtual bool Contains(int px, int py);
  virtual Rect GetInsetRect();

  // ---- Overrides of the container's. --------------------------------------
  // The sum of the positions up to the root, added in one loop: hit tests
  // ask it for every control they test.
  Point GetAbsPos() const override;

  // The step RemoveWidget runs on the widget it removes: the subtree leaves
  // the manager, children first, and the area the widget covered is redrawn.
  void DetachFromManager();

  // The button and click count of a click code.
  static int ButtonOfClickCode(int clickCode);
  static int ClickCountOfClickCode(int clickCode);

  // ---- Fields. ------------------------------------------------------------
  bool visible = true;
  bool mouseVisible = true;  // the widget itself can be hit (its children regardless)
  bool disabled = false;
  bool hasFocus = false;
  bool isDown = false;       // kept by the manager
  bool isMouseOver = false;  // kept by the manager
  // Not opaque when the dirty protocol looks for a widget covering another.
  bool hasTransparencies = false;
  std::vector<Color> colors;
  Insets insets;  // shrink the hit-test rectangle
  bool handCursor = false;
  bool wantsFocus = false;
  Widget* tabPrev = nullptr;
  Widget* tabNext = nullptr;
};

}  // namespace Kovra
