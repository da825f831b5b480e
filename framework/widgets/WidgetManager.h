#pragma once
// The widget layer as the application object uses it: the listener
// interfaces it implements, the widget base, the container and the manager
// that turns the application's input into widget calls. The manager's
// operations are virtual so that a layer above (or a test) can stand in.
#include <list>

#include "framework/base/Rect.h"

namespace Kovra {

class KovraAppBase;
class DDImage;
class Graphics;
class Widget;
class WidgetManager;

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

class WidgetContainer {
 public:
  WidgetContainer() = default;
  virtual ~WidgetContainer();
  WidgetContainer(const WidgetContainer&) = delete;
  WidgetContainer& operator=(const WidgetContainer&) = delete;

  // The container does not own its children: whoever added a widget deletes it.
  virtual void AddWidget(Widget* widget);
  virtual void RemoveWidget(Widget* widget);
  bool HasWidget(const Widget* widget) const;
  const std::list<Widget*>& GetWidgets() const { return widgets; }

  virtual void MarkAllDirty();
  virtual void SysColorChanged();

  bool dirty = false;

 protected:
  std::list<Widget*> widgets;
  WidgetContainer* parent = nullptr;
};

class Widget : public WidgetContainer {
 public:
  Widget() = default;
  ~Widget() override;

  virtual void Resize(int left, int top, int w, int h);

  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool visible = true;
};

class WidgetManager : public WidgetContainer {
 public:
  explicit WidgetManager(KovraAppBase* app);
  ~WidgetManager() override;

  virtual void SetDisplayMapping(const Rect& target, const Rect& source);
  // Window client point to application area, in place.
  virtual void MapWindowPoint(int& px, int& py) const;

  virtual void UpdateFrame();
  virtual void UpdateFrameF(float fraction);
  virtual bool DrawScreen();
  virtual void DrawWidgetsToImage(Graphics& g);

  virtual void AddBaseModal(Widget* widget);
  virtual void RemoveBaseModal(Widget* widget);

  virtual void GotFocus();
  virtual void LostFocus();

  virtual void MouseMove(int px, int py);
  virtual void MouseDown(int px, int py, int clickCode);
  virtual void MouseUp(int px, int py, int clickCode);
  virtual void MouseExit(int px, int py);
  virtual void MouseWheel(int delta);
  virtual void KeyDown(int keyCode);
  virtual void KeyUp(int keyCode);
  virtual void KeyChar(wchar_t character);
  virtual void ReleaseHeldButtons();

  KovraAppBase* app;
  DDImage* screenImage = nullptr;
  bool keyDown[255] = {};
  int lastMouseX = 0;
  int lastMouseY = 0;
  // Bit 0 left, bit 1 right, bit 2 middle.
  int downButtons = 0;
  Rect clientRect;
  Rect mappingTarget;
  Rect mappingSource;
  Widget* baseModal = nullptr;
  std::list<Widget*> modalStack;
};

}  // namespace Kovra
