// Input routing, focus, modality, the per-update walks and frame drawing of
// the widget tree's root.
#include "framework/widgets/WidgetManager.h"

#include <vector>

#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageHost.h"
#include "framework/graphics/MemoryImage.h"

#include "platform/win_codes.h"
namespace Kovra {

namespace {

// Button bit of a click code: left 1, right 2, middle 4. Codes the widgets
// read as left (anything positive but 3) count as left here too.
int ButtonBit(int clickCode) {
  if (clickCode < 0) return 2;
  if (clickCode == 3) return 4;
  return 1;
}

bool InsideRect(const Rect& r, int x, int y) {
  return x >= r.x && y >= r.y &&
         static_cast<long long>(x) < static_cast<long long>(r.x) + r.width &&
         static_cast<long long>(y) < static_cast<long long>(r.y) + r.height;
}

constexpr int kKeyTab = static_cast<int>(platform::win::VK_TAB);
constexpr int kKeyControl = static_cast<int>(platform::win::VK_CONTROL);

}  // namespace

WidgetManager::WidgetManager(KovraAppBase* application) : app(application) { manager = this; }

WidgetManager::~WidgetManager() {
  deferredOverlays.clear();
  modalStack.clear();
}

int WidgetManager::GetWidgetFlags() const {
  return appHasFocus ? widgetFlags : lostFocusFlagsMod.Apply(widgetFlags);
}

void WidgetManager::InitModalFlags(ModalFlags& flags) const {
  flags.isOver = baseModalWidget == nullptr;
  flags.overFlags = GetWidgetFlags();
  flags.underFlags = belowModalFlagsMod.Apply(flags.overFlags);
}

// ---- Hit testing ------------------------------------------------------------

Widget* WidgetManager::GetWidgetAtHelper(WidgetContainer* node, int x, int y, int flags,
                                         int* widgetX, int* widgetY) {
  bool below = false;
  // Topmost first: the reverse of drawing order.
  for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
    Widget* child = *it;
    int mask = child->flagsMod.Apply(node->flagsMod.Apply(flags));
    if (below) mask = belowModalFlagsMod.Apply(mask);
    if ((mask & FlagMouse) != 0 && child->visible) {
      // Children win over their parent, even outside its rectangle.
      Widget* found = GetWidgetAtHelper(child, x - child->x, y - child->y, mask, widgetX, widgetY);
      if (found != nullptr) return found;
      if (child->mouseVisible && InsideRect(child->GetInsetRect(), x, y) &&
          child->IsPointVisible(x - child->x, y - child->y)) {
        if (widgetX != nullptr) *widgetX = x - child->x;
        if (widgetY != nullptr) *widgetY = y - child->y;
        return child;
      }
    }
    if (child == baseModalWidget) below = true;
  }
  return nullptr;
}

Widget* WidgetManager::GetWidgetAt(int x, int y, int* widgetX, int* widgetY) {
  return GetWidgetAtHelper(this, x, y, GetWidgetFlags(), widgetX, widgetY);
}

Widget* WidgetManager::GetEnabledWidgetAt(int x, int y, int* widgetX, int* widgetY) {
  Widget* widget = GetWidgetAt(x, y, widgetX, widgetY);
  return widget != nullptr && widget->disabled ? nullptr : widget;
}

// ---- Mouse ------------------------------------------------------------------

void WidgetManager::EnterWidget(Widget* widget) {
  widget->isMouseOver = true;
  widget->MouseEnter();
  if (widget->handCursor) widget->ShowHandCursor(true);
}

void WidgetManager::LeaveWidget(Widget* widget) {
  widget->isMouseOver = false;
  widget->MouseLeave();
  if (widget->handCursor) widget->ShowHandCursor(false);
}

void WidgetManager::ClearOverWidget() {
  Widget* left = overWidget;
  if (left == nullptr) return;
  overWidget = nullptr;
  LeaveWidget(left);
}

void WidgetManager::MousePosition(int x, int y) {
  const bool moved = x != lastMouseX || y != lastMouseY;
  lastMouseX = x;
  lastMouseY = y;
  int widgetX = 0;
  int widgetY = 0;
  Widget* widget = GetEnabledWidgetAt(x, y, &widgetX, &widgetY);
  if (widget == overWidget) {
    if (widget != nullptr && moved) widget->MouseMove(widgetX, widgetY);
    return;
  }
  ClearOverWidget();
  overWidget = widget;
  if (widget != nullptr) {
    EnterWidget(widget);
    widget->MouseMove(widgetX, widgetY);
  }
}

void WidgetManager::MouseMove(int x, int y) {
  if (downButtons != 0) {
    MouseDrag(x, y);
    return;
  }
  mouseIn = true;
  MousePosition(x, y);
}

void WidgetManager::MouseDrag(int x, int y) {
  mouseIn = true;
  lastMouseX = x;
  lastMouseY = y;
  // While a button is held only the holding widget can be under the mouse.
  if (overWidget != nullptr && overWidget != lastDownWidget) ClearOverWidget();
  Widget* holder = lastDownWidget;
  if (holder == nullptr) return;
  const Point abs = holder->GetAbsPos();
  holder->MouseDrag(x - abs.x, y - abs.y);
  if (GetEnabledWidgetAt(x, y, nullptr, nullptr) == holder && holder == lastDownWidget) {
    if (overWidget == nullptr) {
      overWidget = holder;
      EnterWidget(holder);
    }
  } else {
    ClearOverWidget();
  }
}

void WidgetManager::MouseDown(int x, int y, int clickCode) {
  const int bit = ButtonBit(clickCode);
  actualDownButtons |= bit;
  MousePosition(x, y);
  if (popupWidget != nullptr && !popupWidget->Contains(x, y)) RemovePopupWidget();

  int widgetX = 0;
  int widgetY = 0;
  Widget* widget = GetEnabledWidgetAt(x, y, &widgetX, &widgetY);
  if (lastDownWidget != nullptr) {
    // Every press while a button is held goes to the widget that got the
    // first one, at a point relative to that widget (the point of whatever
    // lies under the mouse, or nothing there, would mean nothing to it).
    widget = lastDownWidget;
    const Point abs = widget->GetAbsPos();
    widgetX = x - abs.x;
    widgetY = y - abs.y;
  }
  downButtons |= bit;
  lastDownWidget = widget;
  if (widget == nullptr) return;
  if (widget->WantsFocus()) SetFocus(widget);
  widget->isDown = true;
  widget->MouseDown(widgetX, widgetY, clickCode);
}

void WidgetManager::MouseUp(int x, int y, int clickCode) {
  const int bit = ButtonBit(clickCode);
  actualDownButtons &= ~bit;
  Widget* holder = lastDownWidget;
  if (holder != nullptr && (downButtons & bit) != 0) {
    downButtons &= ~bit;
    if (downButtons == 0) {
      lastDownWidget = nullptr;
      holder->isDown = false;
    }
    // Relative to the widget's absolute position, as its drags are.
    const Point abs = holder->GetAbsPos();
    holder->MouseUp(x - abs.x, y - abs.y, clickCode);
  } else {
    downButtons &= ~bit;
  }
  MousePosition(x, y);
}

void WidgetManager::SendMouseUps(Widget* widget, int bits) {
  static constexpr int kBits[3] = {1, 2, 4};
  static constexpr int kCodes[3] = {1, -1, 3};
  for (int i = 0; i < 3; ++i) {
    if ((bits & kBits[i]) == 0) continue;
    widget->isDown = false;
    const Point abs = widget->GetAbsPos();
    widget->MouseUp(lastMouseX - abs.x, lastMouseY - abs.y, kCodes[i]);
  }
}

void WidgetManager::ReleaseHeldButtons() {
  Widget* holder = lastDownWidget;
  const int bits = downButtons;
  // Cleared first: a handler that presses again starts afresh. A press on
  // empty space holds buttons without a widget; they are let go as well.
  downButtons = 0;
  lastDownWidget = nullptr;
  if (holder != nullptr && bits != 0) SendMouseUps(holder, bits);
}

void WidgetManager::MouseExit(int /*x*/, int /*y*/) {
  mouseIn = false;
  ClearOverWidget();
}

void WidgetManager::MouseWheel(int delta) {
  if (focusWidget != nullptr) focusWidget->MouseWheel(delta);
}

void WidgetManager::RehupMouse() {
  if (downButtons == 0) {
    if (mouseIn) MousePosition(lastMouseX, lastMouseY);
    return;
  }
  if (overWidget != nullptr &&
      GetEnabledWidgetAt(lastMouseX, lastMouseY, nullptr, nullptr) != lastDownWidget)
    ClearOverWidget();
}

// ---- Keyboard and focus -----------------------------------------------------

void WidgetManager::KeyDown(int keyCode) {
  if (keyCode >= 0 && keyCode < 255) keyDown[keyCode] = true;
  if (focusWidget != nullptr) focusWidget->KeyDown(keyCode);
}

void WidgetManager::KeyUp(int keyCode) {
  if (keyCode >= 0 && keyCode < 255) keyDown[keyCode] = false;
  // Ctrl+Tab belongs to the default Tab widget; its key-up is swallowed.
  if (keyCode == kKeyTab && keyDown[kKeyControl]) return;
  if (focusWidget != nullptr) focusWidget->KeyUp(keyCode);
}

void WidgetManager::KeyChar(wchar_t character) {
  if (character == kKeyTab && keyDown[kKeyControl]) {
    if (defaultTabWidget != nullptr) defaultTabWidget->KeyChar(character);
    return;
  }
  if (focusWidget != nullptr) focusWidget->KeyChar(character);
}

void WidgetManager::GotFocus() {
  if (appHasFocus) return;
  appHasFocus = true;
  if (focusWidget != nullptr) focusWidget->GotFocus();
}

void WidgetManager::LostFocus() {
  if (!appHasFocus) return;
  actualDownButtons = 0;
  // The keys held now are released while the window is elsewhere.
  for (int key = 0; key < 255; ++key)
    if (keyDown[key]) KeyUp(key);
  appHasFocus = false;
  if (focusWidget != nullptr) focusWidget->LostFocus();
}

void WidgetManager::SetFocus(Widget* widget) {
  if (widget == focusWidget) return;
  Widget* old = focusWidget;
  if (old != nullptr) old->LostFocus();
  if (widget == nullptr || widget->manager != this) {
    focusWidget = nullptr;
    return;
  }
  focusWidget = widget;
  // An inactive application hands the focus over when it is activated.
  if (appHasFocus) widget->GotFocus();
}

void WidgetManager::ReleaseWidget(Widget* widget) {
  if (widget == nullptr) return;
  if (widget == overWidget) ClearOverWidget();
  if (widget == lastDownWidget) {
    const int bits = downButtons;
    lastDownWidget = nullptr;
    downButtons = 0;
    SendMouseUps(widget, bits);
  }
  if (widget == focusWidget) {
    focusWidget = nullptr;
    widget->LostFocus();
  }
  if (widget == baseModalWidget) baseModalWidget = nullptr;
  // Ctrl+Tab would otherwise reach a widget that left the tree (and may be
  // deleted by now).
  if (widget == defaultTabWidget) defaultTabWidget = nullptr;
}

// ---- Modality and popups ----------------------------------------------------

void WidgetManager::SetBaseModal(Widget* widget, const FlagsMod& belowFlagsMod) {
  baseModalWidget = widget;
  belowModalFlagsMod = belowFlagsMod;
  // With no modal widget nothing lies below one.
  if (widget == nullptr) return;
  if ((belowFlagsMod.removeFlags & FlagMouse) != 0) {
    if (overWidget != nullptr && IsBelow(overWidget, widget)) ClearOverWidget();
    if (lastDownWidget != nullptr && IsBelow(lastDownWidget, widget)) {
      Widget* holder = lastDownWidget;
      const int bits = downButtons;
      lastDownWidget = nullptr;
      downButtons = 0;
      SendMouseUps(holder, bits);
    }
  }
  if ((belowFlagsMod.removeFlags & FlagFocus) != 0 && focusWidget != nullptr &&
      IsBelow(focusWidget, widget)) {
    Widget* focused = focusWidget;
    focusWidget = nullptr;
    focused->LostFocus();
  }
}

void WidgetManager::AddBaseModal(Widget* widget, const FlagsMod& belowFlagsMod) {
  modalStack.push_back(ModalState{widget, baseModalWidget, focusWidget, belowModalFlagsMod});
  SetBaseModal(widget, belowFlagsMod);
}

void WidgetManager::AddBaseModal(Widget* widget) {
  AddBaseModal(widget, defaultBelowModalFlagsMod);
}

void WidgetManager::RemoveBaseModal(Widget* widget) {
  if (modalStack.empty() || modalStack.back().widget != widget) return;
  while (!modalStack.empty()) {
    const ModalState state = modalStack.back();
    SetBaseModal(state.prevBaseModalWidget, state.prevBelowModalFlagsMod);
    if (focusWidget == nullptr) {
      focusWidget = state.prevFocusWidget;
      if (focusWidget != nullptr) focusWidget->GotFocus();
    }
    modalStack.pop_back();
    // A previous modal widget that left the tree was nulled in its entry:
    // keep popping until a live one is restored.
    if (state.prevBaseModalWidget != nullptr) break;
  }
}

void WidgetManager::SetPopupWidget(Widget* widget) {
  popupWidget = widget;
  AddWidget(widget);
}

void WidgetManager::RemovePopupWidget() {
  Widget* popup = popupWidget;
  if (popup == nullptr) return;
  popupWidget = nullptr;
  RemoveWidget(popup);
}

// ---- Updates and drawing ----------------------------------------------------

void WidgetManager::UpdateFrame() {
  ModalFlags flags;
  InitModalFlags(flags);
  ++updateCount;
  // The walk skips the manager's own Update.
  lastManagerUpdate = updateCount;
  UpdateAll(&flags);
}

void WidgetManager::UpdateFrameF(float fraction) {
  ModalFlags flags;
  InitModalFlags(flags);
  UpdateFAll(&flags, fraction);
}

bool WidgetManager::Is3DActive() const {
  // The application answers through the screen image's host.
  if (const auto* memory = dynamic_cast<const MemoryImage*>(screenImage))
    if (memory->app != nullptr) return memory->app->Is3DActive();
  return ImageDrawsThroughDirect3D(screenImage);
}

bool WidgetManager::DrawScreen() {
  ModalFlags flags;
  InitModalFlags(flags);
  int dirtyCount = 0;
  for (const Widget* widget : children)
    if (widget->dirty) ++dirtyCount;
  minOverlayPriority = INT_MAX;
  deferredOverlays.clear();

  Graphics g(screenImage);
  currentGraphics = &g;
  auto* display = dynamic_cast<DDImage*>(screenImage);
  // One lock for the whole frame rather than one per primitive; each of
  // them says where it writes.
  const bool locked = display != nullptr && display->LockSurfaceWriting(Rect());

  int drawn = 0;
  if (dirtyCount > 0) {
    Graphics shifted(g);
    shifted.Translate(-mouseDestRect.x, -mouseDestRect.y);
    const bool is3D = Is3DActive();
    // A copy, so that a widget that leaves the list while another draws
    // cannot break the walk.
    const std::vector<Widget*> topLevel(children.begin(), children.end());
    for (Widget* widget : topLevel) {
      if (widget == baseModalWidget) flags.isOver = true;
      if (widget->parent != this || !widget->dirty || !widget->visible) continue;
      Graphics copy(shifted);
      if (is3D)
        copy.SetLinearBlend(true);
      else
        copy.SetFastStretch(true);
      copy.Translate(widget->x, widget->y);
      widget->DrawAll(&flags, &copy);
      ++drawn;
      widget->dirty = false;
    }
  }
  DrawOverlays(INT_MAX);
  if (locked) display->UnlockSurface();
  currentGraphics = nullptr;
  return drawn > 0;
}

void WidgetManager::DrawWidgetsToImage(Graphics& g) {
  currentGraphics = &g;
  ModalFlags flags;
  InitModalFlags(flags);
  const std::vector<Widget*> topLevel(children.begin(), children.end());
  for (Widget* widget : topLevel) {
    if (widget->parent != this || !widget->visible) continue;
    Graphics copy(g);
    copy.SetFastStretch(true);
    copy.Translate(widget->x, widget->y);
    widget->DrawAll(&flags, &copy);
  }
  currentGraphics = nullptr;
}

void WidgetManager::DrawOverlays(int maxPriority) {
  // Overlays are drawn only inside a frame.
  if (currentGraphics == nullptr) return;
  for (;;) {
    int lowest = INT_MAX;
    for (auto& [widget, priority] : deferredOverlays) {
      if (widget == nullptr) continue;
      if (priority == minOverlayPriority) {
        Widget* owner = widget;
        widget = nullptr;
        Graphics copy(*currentGraphics);
        copy.Translate(-mouseDestRect.x, -mouseDestRect.y);
        copy.Translate(owner->x, owner->y);
        if (ImageDrawsThroughDirect3D(copy.destImage))
          copy.SetLinearBlend(true);
        else
          copy.SetFastStretch(true);
        owner->DrawOverlay(&copy, priority);
      } else if (priority < lowest) {
        lowest = priority;
      }
    }
    minOverlayPriority = lowest;
    if (lowest == INT_MAX) {
      deferredOverlays.clear();
      return;
    }
    if (maxPriority <= lowest) return;
  }
}

// ---- Display mapping --------------------------------------------------------

void WidgetManager::SetDisplayMapping(const Rect& dest, const Rect& source) {
  // The application area plus a margin of the offset on each side.
  width = dest.width + 2 * dest.x;
  height = dest.height + 2 * dest.y;
  mouseDestRect = dest;
  mouseSourceRect = source;
}

void WidgetManager::MapWindowPoint(int& x, int& y) const {
  // A mapping with no source area (none set yet) leaves the point alone
  // rather than dividing by zero. The product is formed in 64 bits.
  if (mouseSourceRect.width == 0 || mouseSourceRect.height == 0) return;
  x = static_cast<int>((static_cast<long long>(x) - mouseSourceRect.x) * mouseDestRect.width /
                       mouseSourceRect.width) +
      mouseDestRect.x;
  y = static_cast<int>((static_cast<long long>(y) - mouseSourceRect.y) * mouseDestRect.height /
                       mouseSourceRect.height) +
      mouseDestRect.y;
}

}  // namespace Kovra
