#pragma once
// The node of the widget tree: the ordered children, the rectangle relative
// to the parent, the dirty flag and the three walks the manager starts each
// frame (update, fractional update, draw). The root is the widget manager;
// every other node is a widget.
//
// A container never owns its children: it neither deletes them (not even in
// its destructor) nor is it told when they die. Callers remove a widget
// before they delete it.
#include <list>

#include "framework/base/Rect.h"

namespace Kovra {

class Graphics;
class Widget;
class WidgetManager;

struct Point {
  int x = 0;
  int y = 0;

  constexpr Point() = default;
  constexpr Point(int px, int py) : x(px), y(py) {}
  constexpr bool operator==(const Point&) const = default;
};

// Bits of a node's flag mask.
enum WidgetFlag : int {
  FlagUpdate = 1,     // the update walks call Update / UpdateF
  FlagMarkDirty = 2,  // the update walk marks the node dirty every update
  FlagDraw = 4,       // the draw walk calls Draw
  FlagClip = 8,       // the draw walk clips to the node's rectangle (when clip is set)
  FlagMouse = 16,     // the node and its subtree take part in hit testing
  FlagFocus = 32,     // a focused widget keeps the focus under a modal widget
};

// A change of a flag mask: added bits first, then removed ones.
struct FlagsMod {
  int addFlags = 0;
  int removeFlags = 0;

  constexpr int Apply(int mask) const { return (mask | addFlags) & ~removeFlags; }
};

// The masks handed down the walks. Nodes at or after the base modal widget
// use overFlags, the ones before it underFlags.
struct ModalFlags {
  int overFlags = 0;
  int underFlags = 0;
  bool isOver = false;

  constexpr int GetFlags() const { return isOver ? overFlags : underFlags; }
};

class WidgetContainer {
 public:
  using ChildList = std::list<Widget*>;

  WidgetContainer();
  WidgetContainer(const WidgetContainer&) = delete;
  WidgetContainer& operator=(const WidgetContainer&) = delete;

  // ---- Virtual operations, in slot order. ---------------------------------
  virtual ~WidgetContainer();
  virtual Rect GetRect() const;
  virtual bool Intersects(const WidgetContainer* other) const;
  // Adding a child twice, or removing one that is not a child, does nothing.
  virtual void AddWidget(Widget* widget);
  virtual void RemoveWidget(Widget* widget);
  virtual bool HasWidget(const Widget* widget) const;
  // The manager forgets its references to a widget leaving the tree here.
  virtual void ReleaseWidget(Widget* widget);
  virtual void RemoveAllWidgets(bool deleteWidgets = false, bool recursive = false);
  virtual void SetFocus(Widget* widget);
  // Whether a comes before b in a depth-first walk of this subtree (parents
  // before their children); false when neither is in it.
  virtual bool IsBelow(const Widget* a, const Widget* b) const;
  virtual void MarkAllDirty();
  virtual void BringToFront(Widget* widget);
  virtual void SendToBack(Widget* widget);
  virtual void PutBehind(Widget* widget, Widget* reference);
  virtual void PutInFront(Widget* widget, Widget* reference);
  virtual Point GetAbsPos() const;
  // The dirty protocol: overlap is worked out among the root's children
  // only, since only they are redrawn separately.
  virtual void MarkDirty(WidgetContainer* child);
  virtual void MarkDirty();
  virtual void MarkDirtyFull(WidgetContainer* child);
  virtual void MarkDirtyFull();
  virtual void AddedToManager(WidgetManager* widgetManager);
  virtual void RemovedFromManager(WidgetManager* widgetManager);
  virtual void Update();
  virtual void UpdateAll(ModalFlags* flags);
  virtual void UpdateF(float fraction);
  virtual void UpdateFAll(ModalFlags* flags, float fraction);
  virtual void Draw(Graphics* g);
  // g is already translated to this node's origin.
  virtual void DrawAll(ModalFlags* flags, Graphics* g);
  virtual void SysColorChangedAll();
  virtual void SysColorChanged();

  // Puts w back into the list, sorted by zOrder, searching from start; start
  // decides where w lands among the children of its own zOrder.
  void InsertByZOrder(ChildList::iterator start, Widget* widget);

  // ---- Fields. ------------------------------------------------------------
  ChildList children;  // ascending by zOrder: drawn first to last, hit last to first
  WidgetManager* manager = nullptr;
  WidgetContainer* parent = nullptr;
  // The child the running update walk visits; removals and moves advance it
  // and set updatePosMoved so that the walk neither skips nor repeats one.
  bool updatePosMoved = false;
  ChildList::iterator updatePos;
  int lastManagerUpdate = 0;
  int updateCount = 0;
  bool dirty = false;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool hasAlpha = false;  // marking it dirty also redraws what shows through it
  bool clip = true;
  FlagsMod flagsMod;
  int priority = 0;
  int zOrder = 0;

 private:
  // Takes the widget out of the list for a z-order move.
  ChildList::iterator UnlinkForMove(Widget* widget);
  void MoveTo(Widget* widget, Widget* reference, bool afterReference, bool front);
};

}  // namespace Kovra
