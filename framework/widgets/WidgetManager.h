#pragma once
// The root of the widget tree. It turns the application's input (already in
// application coordinates) into widget calls: which widget is under the
// mouse, which widget holds the buttons, which has the keyboard focus, the
// key table, popups and the stack of modal widgets that mask the widgets
// below them. Once per update it starts the update walks, once per frame it
// draws the dirty top-level widgets into the screen image, and it maps window
// pixels of the mouse to application coordinates. The input and frame
// operations are virtual so that a layer above (or a test) can stand in.
#include <climits>
#include <list>
#include <utility>

#include "framework/base/Rect.h"
// The screen image is set from the display's DDImage.
#include "framework/display/DDImage.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetContainer.h"

namespace Kovra {

class KovraAppBase;
class Graphics;
class Image;

class ButtonListener {
 public:
  virtual void ButtonPressedWithCount(int id, int /*clickCount*/) { ButtonPressed(id); }
  virtual void ButtonPressed(int /*id*/) {}
  virtual void ButtonReleased(int /*id*/) {}
  virtual void ButtonHeldTick(int /*id*/) {}
  virtual void ButtonMouseEntered(int /*id*/) {}
  virtual void ButtonMouseLeft(int /*id*/) {}
  virtual void ButtonMouseMoved(int /*id*/, int /*x*/, int /*y*/) {}

 protected:
  ~ButtonListener() = default;
};

class DialogListener {
 public:
  virtual void OnDialogButtonPress(int dialogId, int buttonId) = 0;
  virtual void OnDialogButtonDepress(int dialogId, int buttonId) = 0;

 protected:
  ~DialogListener() = default;
};

// One saved modal level, restored when its widget stops being modal.
struct ModalState {
  Widget* widget = nullptr;
  Widget* prevBaseModalWidget = nullptr;
  Widget* prevFocusWidget = nullptr;
  FlagsMod prevBelowModalFlagsMod;
};

class WidgetManager : public WidgetContainer {
 public:
  explicit WidgetManager(KovraAppBase* app);
  // Forgets its lists; the widgets belong to whoever added them.
  ~WidgetManager() override;

  // The flag mask every walk starts from, and the record built from it.
  int GetWidgetFlags() const;
  void InitModalFlags(ModalFlags& flags) const;

  // The topmost widget at (x, y), with the point in its own coordinates.
  Widget* GetWidgetAt(int x, int y, int* widgetX, int* widgetY);
  // As GetWidgetAt, but a disabled widget there counts as none.
  Widget* GetEnabledWidgetAt(int x, int y, int* widgetX, int* widgetY);

  virtual void MouseMove(int x, int y);
  virtual void MouseDrag(int x, int y);
  virtual void MouseDown(int x, int y, int clickCode);
  virtual void MouseUp(int x, int y, int clickCode);
  virtual void MouseWheel(int delta);
  // The point is where the mouse left; nothing depends on it.
  virtual void MouseExit(int x, int y);
  virtual void MousePosition(int x, int y);
  // Re-evaluates the widget under a resting mouse after the tree changed.
  virtual void RehupMouse();
  virtual void ReleaseHeldButtons();
  bool IsLeftButtonDown() const { return (actualDownButtons & 1) != 0; }

  virtual void KeyChar(wchar_t character);
  virtual void KeyDown(int keyCode);
  virtual void KeyUp(int keyCode);

  // The application window became active or inactive.
  virtual void GotFocus();
  virtual void LostFocus();

  void SetFocus(Widget* widget) override;
  void ReleaseWidget(Widget* widget) override;

  void SetBaseModal(Widget* widget, const FlagsMod& belowFlagsMod);
  virtual void AddBaseModal(Widget* widget, const FlagsMod& belowFlagsMod);
  virtual void AddBaseModal(Widget* widget);
  virtual void RemoveBaseModal(Widget* widget);

  void SetPopupWidget(Widget* widget);
  void RemovePopupWidget();

  // One fixed update step / one fractional step; the answer is `dirty`.
  virtual void UpdateFrame();
  virtual void UpdateFrameF(float fraction);
  // Draws the dirty top-level widgets; true when any was drawn.
  virtual bool DrawScreen();
  // Every visible top-level widget, dirty or not, for screenshots.
  virtual void DrawWidgetsToImage(Graphics& g);
  virtual void DrawOverlays(int maxPriority);

  virtual void SetDisplayMapping(const Rect& dest, const Rect& source);
  // Window pixel to application coordinates, in place.
  virtual void MapWindowPoint(int& x, int& y) const;

  Widget* defaultTabWidget = nullptr;
  Graphics* currentGraphics = nullptr;
  KovraAppBase* app;
  Image* screenImage = nullptr;
  Widget* popupWidget = nullptr;
  std::list<std::pair<Widget*, int>> deferredOverlays;
  int minOverlayPriority = INT_MAX;
  bool appHasFocus = true;
  Widget* focusWidget = nullptr;
  Widget* lastDownWidget = nullptr;
  Widget* overWidget = nullptr;
  Widget* baseModalWidget = nullptr;
  // The name the application's tests read.
  Widget*& baseModal = baseModalWidget;
  FlagsMod lostFocusFlagsMod;
  FlagsMod belowModalFlagsMod;
  FlagsMod defaultBelowModalFlagsMod{0, FlagMouse | FlagFocus};
  std::list<ModalState> modalStack;
  Rect mouseDestRect;
  Rect mouseSourceRect;
  // Older names the application's tests read.
  const Rect& mappingTarget = mouseDestRect;
  const Rect& mappingSource = mouseSourceRect;
  bool mouseIn = false;
  int lastMouseX = 0;
  int lastMouseY = 0;
  // Bits 1 left, 2 right, 4 middle: held on lastDownWidget / held at all.
  int downButtons = 0;
  int actualDownButtons = 0;
  bool keyDown[255] = {};
  int widgetFlags = FlagUpdate | FlagDraw | FlagClip | FlagMouse | FlagFocus;
  // The window's client area, kept by the application.
  Rect clientRect;

 private:
  Widget* GetWidgetAtHelper(WidgetContainer* node, int x, int y, int flags, int* widgetX,
                            int* widgetY);
  void EnterWidget(Widget* widget);
  void LeaveWidget(Widget* widget);
  void ClearOverWidget();
  void SendMouseUps(Widget* widget, int bits);
  bool Is3DActive() const;
};

}  // namespace Kovra
