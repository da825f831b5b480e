// The least of the widget layer that the application object drives: the
// container bookkeeping and the manager's input state. The widget tree's
// own behaviour (hit testing, focus, drawing) comes with the widget layer.
#include "framework/widgets/WidgetManager.h"

#include <algorithm>

namespace Kovra {

WidgetContainer::~WidgetContainer() {
  for (Widget* w : widgets)
    if (w->parent == this) w->parent = nullptr;
}

void WidgetContainer::AddWidget(Widget* widget) {
  if (widget == nullptr || HasWidget(widget)) return;
  if (widget->parent) widget->parent->RemoveWidget(widget);
  widgets.push_back(widget);
  widget->parent = this;
  widget->MarkAllDirty();
}

void WidgetContainer::RemoveWidget(Widget* widget) {
  const auto it = std::find(widgets.begin(), widgets.end(), widget);
  if (it == widgets.end()) return;
  widgets.erase(it);
  if (widget->parent == this) widget->parent = nullptr;
}

bool WidgetContainer::HasWidget(const Widget* widget) const {
  return std::find(widgets.begin(), widgets.end(), widget) != widgets.end();
}

void WidgetContainer::MarkAllDirty() {
  dirty = true;
  // Children may not change the list while they are marked.
  for (Widget* w : widgets) w->MarkAllDirty();
}

void WidgetContainer::SysColorChanged() {
  const std::list<Widget*> snapshot = widgets;
  for (Widget* w : snapshot) w->SysColorChanged();
}

Widget::~Widget() {
  if (parent) parent->RemoveWidget(this);
}

void Widget::Resize(int left, int top, int w, int h) {
  x = left;
  y = top;
  width = w;
  height = h;
  MarkAllDirty();
}

WidgetManager::WidgetManager(KovraAppBase* application) : app(application) {}

WidgetManager::~WidgetManager() = default;

void WidgetManager::SetDisplayMapping(const Rect& target, const Rect& source) {
  mappingTarget = target;
  mappingSource = source;
}

void WidgetManager::MapWindowPoint(int& px, int& py) const {
  // Source is the window's area, target the application's; a degenerate
  // mapping leaves the point alone.
  if (mappingSource.width <= 0 || mappingSource.height <= 0) return;
  px = mappingTarget.x + static_cast<int>(static_cast<long long>(px - mappingSource.x) *
                                          mappingTarget.width / mappingSource.width);
  py = mappingTarget.y + static_cast<int>(static_cast<long long>(py - mappingSource.y) *
                                          mappingTarget.height / mappingSource.height);
}

void WidgetManager::UpdateFrame() {}
void WidgetManager::UpdateFrameF(float /*fraction*/) {}
bool WidgetManager::DrawScreen() { return false; }
void WidgetManager::DrawWidgetsToImage(Graphics& /*g*/) {}

void WidgetManager::AddBaseModal(Widget* widget) {
  modalStack.push_back(baseModal);
  baseModal = widget;
}

void WidgetManager::RemoveBaseModal(Widget* widget) {
  // Drop the widget's modal state wherever it is in the stack.
  if (baseModal == widget) {
    baseModal = modalStack.empty() ? nullptr : modalStack.back();
    if (!modalStack.empty()) modalStack.pop_back();
    return;
  }
  const auto it = std::find(modalStack.begin(), modalStack.end(), widget);
  if (it != modalStack.end()) modalStack.erase(it);
}

void WidgetManager::GotFocus() {}
void WidgetManager::LostFocus() {}

void WidgetManager::MouseMove(int px, int py) {
  lastMouseX = px;
  lastMouseY = py;
}

namespace {
int ButtonBit(int clickCode) {
  switch (clickCode) {
    case 1:
    case 2:
      return 1;
    case -1:
    case -2:
      return 2;
    case 3:
      return 4;
    default:
      return 0;
  }
}
}  // namespace

void WidgetManager::MouseDown(int px, int py, int clickCode) {
  lastMouseX = px;
  lastMouseY = py;
  downButtons |= ButtonBit(clickCode);
}

void WidgetManager::MouseUp(int px, int py, int clickCode) {
  lastMouseX = px;
  lastMouseY = py;
  downButtons &= ~ButtonBit(clickCode);
}

void WidgetManager::MouseExit(int /*px*/, int /*py*/) {}
void WidgetManager::MouseWheel(int /*delta*/) {}

void WidgetManager::KeyDown(int keyCode) {
  if (keyCode >= 0 && keyCode < 255) keyDown[keyCode] = true;
}

void WidgetManager::KeyUp(int keyCode) {
  if (keyCode >= 0 && keyCode < 255) keyDown[keyCode] = false;
}

void WidgetManager::KeyChar(wchar_t /*character*/) {}

void WidgetManager::ReleaseHeldButtons() {
  if (downButtons & 1) MouseUp(lastMouseX, lastMouseY, 1);
  if (downButtons & 2) MouseUp(lastMouseX, lastMouseY, -1);
  if (downButtons & 4) MouseUp(lastMouseX, lastMouseY, 3);
}

}  // namespace Kovra
