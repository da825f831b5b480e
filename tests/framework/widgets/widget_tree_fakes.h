#pragma once
// Stand-ins for the widget tree's tests: a widget that writes what happens
// to it into a shared log, and a manager that counts what the tree asks of
// it. The manager is the real one with its update count and references.
#include <functional>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"

namespace widgets_test {

using Log = std::vector<std::string>;

class Probe : public Kovra::Widget {
 public:
  Probe(std::string probeName, Log* sharedLog, int left = 0, int top = 0, int w = 0, int h = 0)
      : name(std::move(probeName)), log(sharedLog) {
    x = left;
    y = top;
    width = w;
    height = h;
  }
  ~Probe() override {
    if (destroyed != nullptr) ++*destroyed;
  }

  void Update() override {
    Widget::Update();
    Write("Update");
    if (onUpdate) onUpdate();
  }
  void UpdateF(float) override { Write("UpdateF"); }
  void Draw(Kovra::Graphics* g) override {
    Write("Draw");
    drawClip = g->clipRect;
    drawOrigin = Kovra::Point(static_cast<int>(g->transX), static_cast<int>(g->transY));
    if (onDraw) onDraw(g);
  }
  void ZOrderChanged() override { Write("ZOrderChanged"); }
  void AddedToManager(Kovra::WidgetManager* m) override {
    Write("AddedToManager");
    Widget::AddedToManager(m);
  }
  void RemovedFromManager(Kovra::WidgetManager* m) override {
    Write("RemovedFromManager");
    Widget::RemovedFromManager(m);
  }
  void SysColorChanged() override { Write("SysColorChanged"); }
  void GotFocus() override {
    Widget::GotFocus();
    Write("GotFocus");
  }
  void LostFocus() override {
    Widget::LostFocus();
    Write("LostFocus");
  }
  using Widget::MouseDown;
  using Widget::MouseUp;
  void MouseDown(int px, int py, int button, int count) override {
    Write("MouseDown " + Args(px, py, button, count));
  }
  void MouseUp(int px, int py, int button, int count) override {
    Write("MouseUp " + Args(px, py, button, count));
  }
  void MouseUp(int px, int py) override { Write("MouseUp " + Args(px, py)); }

  std::string name;
  Log* log;
  int* destroyed = nullptr;
  std::function<void()> onUpdate;
  std::function<void(Kovra::Graphics*)> onDraw;
  Kovra::Rect drawClip;
  Kovra::Point drawOrigin;

 private:
  template <typename... Ints>
  static std::string Args(Ints... values) {
    std::string text;
    ((text += (text.empty() ? "" : " ") + std::to_string(values)), ...);
    return text;
  }
  void Write(const std::string& what) {
    if (log != nullptr) log->push_back(name + " " + what);
  }
};

class CountingManager : public Kovra::WidgetManager {
 public:
  CountingManager() : WidgetManager(nullptr) {}

  void ReleaseWidget(Kovra::Widget* widget) override {
    released.push_back(widget);
    WidgetManager::ReleaseWidget(widget);
  }
  void RehupMouse() override { ++rehups; }
  void DrawOverlays(int maxPriority) override {
    overlayCalls.push_back(maxPriority);
    WidgetManager::DrawOverlays(maxPriority);
  }
  void MousePosition(int px, int py) override {
    positions.push_back(Kovra::Point(px, py));
    WidgetManager::MousePosition(px, py);
  }

  // One update of the tree as the manager's own frame update starts it.
  void UpdateOnce(Kovra::ModalFlags& flags) {
    ++updateCount;
    lastManagerUpdate = updateCount;
    UpdateAll(&flags);
  }

  std::vector<Kovra::Widget*> released;
  std::vector<Kovra::Point> positions;
  std::vector<int> overlayCalls;
  int rehups = 0;
};

// Every bit of a flag mask.
constexpr int kAllFlags = Kovra::FlagUpdate | Kovra::FlagMarkDirty | Kovra::FlagDraw |
                          Kovra::FlagClip | Kovra::FlagMouse | Kovra::FlagFocus;
// The mask the manager starts its walks with.
constexpr int kWalkFlags = kAllFlags & ~Kovra::FlagMarkDirty;

}  // namespace widgets_test
