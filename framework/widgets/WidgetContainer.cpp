#include "framework/widgets/WidgetContainer.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"

namespace Kovra {

namespace {

// The walks below call into widgets that may change the list; they go over
// a copy of it.
std::vector<Widget*> Snapshot(const WidgetContainer::ChildList& children) {
  return std::vector<Widget*>(children.begin(), children.end());
}

Widget* BaseModalOf(const WidgetManager* manager) {
  return manager != nullptr ? manager->baseModalWidget : nullptr;
}

// Restores the two masks of a walk record when a walk step ends.
class SavedMasks {
 public:
  SavedMasks(ModalFlags* flags, const FlagsMod& mod)
      : flags_(flags), over_(flags->overFlags), under_(flags->underFlags) {
    flags->overFlags = mod.Apply(over_);
    flags->underFlags = mod.Apply(under_);
  }
  ~SavedMasks() {
    flags_->overFlags = over_;
    flags_->underFlags = under_;
  }
  SavedMasks(const SavedMasks&) = delete;
  SavedMasks& operator=(const SavedMasks&) = delete;

 private:
  ModalFlags* flags_;
  int over_;
  int under_;
};

}  // namespace

WidgetContainer::WidgetContainer() : updatePos(children.end()) {}

WidgetContainer::~WidgetContainer() = default;

Rect WidgetContainer::GetRect() const { return Rect(x, y, width, height); }

bool WidgetContainer::Intersects(const WidgetContainer* other) const {
  return other != nullptr && GetRect().Intersects(other->GetRect());
}

void WidgetContainer::InsertByZOrder(ChildList::iterator start, Widget* widget) {
  auto it = start;
  while (it != children.end() && (*it)->zOrder < widget->zOrder) ++it;
  if (it != children.end() && (*it)->zOrder == widget->zOrder) {
    children.insert(it, widget);
    return;
  }
  // Stopped on a higher zOrder or at the end: go back to the nearest child
  // that is not higher and go right after it.
  while (it != children.begin()) {
    const auto before = std::prev(it);
    if ((*before)->zOrder <= widget->zOrder) break;
    it = before;
  }
  children.insert(it, widget);
}

void WidgetContainer::AddWidget(Widget* widget) {
  if (widget == nullptr || HasWidget(widget)) return;
  // A widget lives in one list only: it leaves its old parent first.
  if (widget->parent != nullptr) widget->parent->RemoveWidget(widget);
  InsertByZOrder(children.end(), widget);
  widget->manager = manager;
  widget->parent = this;
  if (manager != nullptr) {
    widget->AddedToManager(manager);
    widget->MarkDirtyFull();
    manager->RehupMouse();
  }
  MarkDirty();
}

void WidgetContainer::RemoveWidget(Widget* widget) {
  if (widget == nullptr || !HasWidget(widget)) return;
  widget->DetachFromManager();
  widget->parent = nullptr;
  // Found again: the widgets told of the removal may have changed the list.
  const auto it = std::find(children.begin(), children.end(), widget);
  if (it == children.end()) return;
  if (it == updatePos) {
    ++updatePos;
    updatePosMoved = true;
  }
  children.erase(it);
}

bool WidgetContainer::HasWidget(const Widget* widget) const {
  return std::find(children.begin(), children.end(), widget) != children.end();
}

void WidgetContainer::ReleaseWidget(Widget* /*widget*/) {}

void WidgetContainer::RemoveAllWidgets(bool deleteWidgets, bool recursive) {
  while (!children.empty()) {
    Widget* child = children.front();
    RemoveWidget(child);
    // A child that will not leave would keep this loop going for ever.
    if (HasWidget(child)) children.remove(child);
    if (recursive) child->RemoveAllWidgets(deleteWidgets, recursive);
    if (deleteWidgets) delete child;
  }
}

void WidgetContainer::SetFocus(Widget* /*widget*/) {}

namespace {

// 1 when a is met first, 2 when b is, 0 when neither is in the subtree.
int FirstMet(const WidgetContainer& node, const Widget* a, const Widget* b) {
  for (const Widget* child : node.children) {
    if (child == a) return 1;
    if (child == b) return 2;
    const int found = FirstMet(*child, a, b);
    if (found != 0) return found;
  }
  return 0;
}

}  // namespace

bool WidgetContainer::IsBelow(const Widget* a, const Widget* b) const {
  return FirstMet(*this, a, b) == 1;
}

void WidgetContainer::MarkAllDirty() {
  MarkDirty();
  for (Widget* child : Snapshot(children)) {
    child->dirty = true;
    child->MarkAllDirty();
  }
}

WidgetContainer::ChildList::iterator WidgetContainer::UnlinkForMove(Widget* widget) {
  const auto it = std::find(children.begin(), children.end(), widget);
  if (it == children.end()) return it;
  if (it == updatePos) {
    ++updatePos;
    updatePosMoved = true;
  }
  return children.erase(it);
}

void WidgetContainer::MoveTo(Widget* widget, Widget* reference, bool afterReference, bool front) {
  if (widget == nullptr || !HasWidget(widget)) return;
  UnlinkForMove(widget);
  ChildList::iterator start = children.end();
  if (front) {
    start = children.begin();
  } else if (reference != nullptr) {
    // Found after the unlinking, so a reference equal to the widget is gone.
    const auto ref = std::find(children.begin(), children.end(), reference);
    if (ref != children.end()) start = afterReference ? std::next(ref) : ref;
  }
  InsertByZOrder(start, widget);
  widget->ZOrderChanged();
}

void WidgetContainer::BringToFront(Widget* widget) { MoveTo(widget, nullptr, false, false); }

void WidgetContainer::SendToBack(Widget* widget) { MoveTo(widget, nullptr, false, true); }

void WidgetContainer::PutBehind(Widget* widget, Widget* reference) {
  MoveTo(widget, reference, false, false);
}

void WidgetContainer::PutInFront(Widget* widget, Widget* reference) {
  MoveTo(widget, reference, true, false);
}

Point WidgetContainer::GetAbsPos() const {
  if (parent == nullptr) return Point(x, y);
  const Point origin = parent->GetAbsPos();
  return Point(x + origin.x, y + origin.y);
}

void WidgetContainer::MarkDirty() {
  if (parent == nullptr) {
    dirty = true;
  } else {
    parent->MarkDirty(this);
  }
}

void WidgetContainer::MarkDirtyFull() {
  if (parent == nullptr) {
    dirty = true;
  } else {
    parent->MarkDirtyFull(this);
  }
}

void WidgetContainer::MarkDirty(WidgetContainer* child) {
  if (child == nullptr || child->dirty) return;
  MarkDirty();
  child->dirty = true;
  // Nested widgets are redrawn with their top-level ancestor.
  if (parent != nullptr) return;
  if (child->hasAlpha) {
    MarkDirtyFull(child);
    return;
  }
  auto it = std::find(children.begin(), children.end(), child);
  if (it == children.end()) return;
  // Whatever is drawn over the child and overlaps it is drawn again.
  for (++it; it != children.end(); ++it) {
    Widget* above = *it;
    if (above->visible && above->Intersects(child)) MarkDirty(above);
  }
}

void WidgetContainer::MarkDirtyFull(WidgetContainer* child) {
  if (child == nullptr) return;
  MarkDirtyFull();
  child->dirty = true;
  if (parent != nullptr) return;
  const auto at = std::find(children.begin(), children.end(), child);
  if (at == children.end()) return;

  // Below: everything that shows through the child's area, down to the
  // first opaque widget that covers all of it.
  const Rect area = child->GetRect().Intersection(Rect(0, 0, width, height));
  for (auto it = at; it != children.begin();) {
    --it;
    Widget* below = *it;
    if (!below->visible) continue;
    if (!below->hasTransparencies && !below->hasAlpha && below->Contains(area.x, area.y) &&
        below->Contains(area.x + area.width - 1, area.y + area.height - 1)) {
      below->MarkDirty();
      break;
    }
    if (below->Intersects(child)) MarkDirty(below);
  }

  // Above, including the child itself (which is dirty already).
  for (auto it = at; it != children.end(); ++it) {
    Widget* above = *it;
    if (above->visible && above->Intersects(child)) MarkDirty(above);
  }
}

void WidgetContainer::AddedToManager(WidgetManager* widgetManager) {
  for (Widget* child : Snapshot(children)) {
    child->manager = widgetManager;
    child->AddedToManager(widgetManager);
    MarkDirty();
  }
}

void WidgetContainer::RemovedFromManager(WidgetManager* widgetManager) {
  if (widgetManager == nullptr) return;
  for (Widget* child : Snapshot(children)) {
    widgetManager->ReleaseWidget(child);
    child->RemovedFromManager(widgetManager);
    child->manager = nullptr;
  }
  if (widgetManager->popupWidget == this) widgetManager->popupWidget = nullptr;
}

void WidgetContainer::Update() { ++updateCount; }

void WidgetContainer::UpdateAll(ModalFlags* flags) {
  if (flags == nullptr) return;
  SavedMasks saved(flags, flagsMod);
  const int mask = flags->GetFlags();
  if (mask & FlagMarkDirty) MarkDirty();
  if (manager == nullptr) return;

  // At most one Update per manager update, even for a widget that a move
  // puts back into the walk.
  if ((mask & FlagUpdate) && lastManagerUpdate != manager->updateCount) {
    lastManagerUpdate = manager->updateCount;
    Update();
  }

  updatePos = children.begin();
  while (updatePos != children.end()) {
    updatePosMoved = false;
    Widget* child = *updatePos;
    if (child == manager->baseModalWidget) flags->isOver = true;
    child->UpdateAll(flags);
    if (!updatePosMoved) ++updatePos;
  }
  // isOver stays: every node after the base modal widget counts as over it.
  updatePosMoved = true;
}

void WidgetContainer::UpdateF(float /*fraction*/) {}

void WidgetContainer::UpdateFAll(ModalFlags* flags, float fraction) {
  if (flags == nullptr) return;
  SavedMasks saved(flags, flagsMod);
  if (flags->GetFlags() & FlagUpdate) UpdateF(fraction);

  updatePos = children.begin();
  while (updatePos != children.end()) {
    updatePosMoved = false;
    Widget* child = *updatePos;
    if (child != nullptr && child == BaseModalOf(manager)) flags->isOver = true;
    child->UpdateFAll(flags, fraction);
    if (!updatePosMoved) ++updatePos;
  }
  updatePosMoved = true;
}

void WidgetContainer::Draw(Graphics* /*g*/) {}

void WidgetContainer::DrawAll(ModalFlags* flags, Graphics* g) {
  if (flags == nullptr || g == nullptr) return;
  if (manager != nullptr && manager->minOverlayPriority < priority) {
    manager->DrawOverlays(priority);
  }
  SavedMasks saved(flags, flagsMod);
  const int mask = flags->GetFlags();
  if (clip && (mask & FlagClip)) g->SetClipRect(0, 0, width, height);

  if (children.empty()) {
    if (mask & FlagDraw) Draw(g);
    return;
  }
  if (mask & FlagDraw) {
    g->PushState();
    Draw(g);
    g->PopState();
  }
  Widget* baseModal = BaseModalOf(manager);
  for (Widget* child : Snapshot(children)) {
    if (!child->visible) continue;
    if (child == baseModal) flags->isOver = true;
    Graphics childGraphics(*g);
    childGraphics.Translate(child->x, child->y);
    child->DrawAll(flags, &childGraphics);
    child->dirty = false;
  }
}

void WidgetContainer::SysColorChangedAll() {
  SysColorChanged();
  for (Widget* child : Snapshot(children)) child->SysColorChangedAll();
}

void WidgetContainer::SysColorChanged() {}

}  // namespace Kovra
