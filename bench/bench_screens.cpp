// The engine's screens.
//
// Dispatch of mouse moves: WM_MOUSEMOVE messages through the screen system
// into a tree of 1,000 controls (10 top-level controls, 9 children each,
// 10 grandchildren under each child), as a screen's tree is: one control in
// ten (the buttons) interested in mouse events (told apart by the event's
// kind, as the engine's controls do), testing the point against its
// rectangle, the rest statics that want no events. The reference row is
// a plain recursive loop over the same tree making the same two calls per
// control. Goal: ten dispatches under 1 % of a 10 ms step (100 us).
//
// Each row of the closing table is a Comparison (ours against a reference
// in the same run) or a Budget (ours against a fixed time per item); other
// rows are added the same way in the marked section below.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "framework/app/KovraAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/gui/ScreenEffects.h"
#include "halvo/mobrin/gui/ScreenSystem.h"

namespace {

using bench_common::AddComparison;

// `items` items of ours against a fixed time in seconds.
struct Budget {
  const char* ours;
  const char* what;
  double items;
  double seconds;
};

std::vector<Budget>& Budgets() {
  static std::vector<Budget> budgets;
  return budgets;
}

struct AddBudget {
  explicit AddBudget(const Budget& budget) { Budgets().push_back(budget); }
};

// ---- Dispatch of mouse moves ------------------------------------------------------------------

using halvo::mobrin::Control;

class HoverControl : public Control {
 public:
  explicit HoverControl(bool button) : button_(button) {}
  halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event& event) override {
    return halvo::mobrin::EventInterest(button_ && event.as_cursor() != nullptr);
  }
  halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override {
    const halvo::mobrin::CursorEvent* cursor = event.as_cursor();
    over_ = cursor != nullptr && contains(cursor->position());
    return halvo::mobrin::EventHandled(over_);
  }
  bool over() const { return over_; }

 private:
  bool button_;
  bool over_ = false;
};

struct Tree {
  Kovra::WidgetManager manager{nullptr};
  halvo::mobrin::ScreenSystem system{&manager, nullptr};
  std::vector<std::unique_ptr<HoverControl>> controls;

  Tree() {
    manager.width = 1024;
    for (int t = 0; t < 10; ++t) {
      HoverControl& top = add(nullptr, (t % 5) * 200, (t / 5) * 380, 200, 380);
      for (int c = 0; c < 9; ++c) {
        HoverControl& child = add(&top, (c % 3) * 66, (c / 3) * 126, 66, 126);
        for (int g = 0; g < 10; ++g) add(&child, (g % 2) * 33, (g / 2) * 25, 33, 25);
      }
    }
  }
  ~Tree() { manager.RemoveAllWidgets(); }

  HoverControl& add(HoverControl* parent, int x, int y, int w, int h) {
    controls.push_back(std::make_unique<HoverControl>(controls.size() % 10 == 9));
    HoverControl& c = *controls.back();
    c.set_position({x, y});
    c.set_dimensions({w, h});
    if (parent != nullptr) {
      parent->add_child(c);
    } else {
      manager.AddWidget(&c.widget());
    }
    return c;
  }
};

intptr_t Lparam(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                               static_cast<uint32_t>(x & 0xFFFF));
}

void BM_DispatchMouseMoves(benchmark::State& state) {
  Tree tree;
  int i = 0;
  for (auto _ : state) {
    ++i;
    tree.system.handle_message(0x200, 0, Lparam((i * 7) % 1000, (i * 13) % 760));
  }
  benchmark::DoNotOptimize(tree.controls.front()->over());
  state.SetItemsProcessed(state.iterations());
}

// The same calls, top-most first and children before parents, straight
// over the tree: no liveness pointers, no list, no handler record.
void Walk(Kovra::WidgetContainer& node, halvo::mobrin::events::Event& event) {
  for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
    auto* control = static_cast<HoverControl*>(halvo::mobrin::control_of_widget(*it));
    if (control == nullptr || !control->is_enabled() || !control->is_visible()) continue;
    Walk(control->widget(), event);
    if (control->accepts_event(event).get()) control->handle_event(event);
  }
}

void BM_PlainTreeLoop(benchmark::State& state) {
  Tree tree;
  halvo::mobrin::Input& input = tree.system.input();
  int i = 0;
  for (auto _ : state) {
    ++i;
    input.set_position({(i * 7) % 1000, (i * 13) % 760});
    halvo::mobrin::PositionEvent event(input, {7, 13});
    Walk(tree.manager, event);
  }
  benchmark::DoNotOptimize(tree.controls.front()->over());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DispatchMouseMoves);
BENCHMARK(BM_PlainTreeLoop);

const AddComparison kDispatch{{"BM_DispatchMouseMoves", "BM_PlainTreeLoop",
                               "dispatching a mouse move over 1,000 controls against a plain loop "
                               "over the same tree",
                               2.0}};
const AddBudget kDispatchBudget{{"BM_DispatchMouseMoves",
                                 "ten mouse-move dispatches over 1,000 controls against 1 % of a "
                                 "10 ms step",
                                 10.0, 0.0001}};

// ==== Screen image rows (create_screen_image and the grey conversion) =========================
//
// A covering: the whole 1024 x 768 screen drawn into a new image (one
// widget blitting a full-screen picture, as a screen's background does),
// then turned grey in one pass. The reference copies the same picture with
// memcpy into a new buffer and greys it with a plain loop. Goal: a covering
// under one 10 ms step.

// A widget that draws a full-screen opaque picture.
class PictureWidget : public Kovra::Widget {
 public:
  explicit PictureWidget(Kovra::MemoryImage* picture) : picture_(picture) {}
  void Draw(Kovra::Graphics* g) override { g->DrawImage(picture_, 0, 0); }

 private:
  Kovra::MemoryImage* picture_;
};

constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;

std::vector<uint32_t> ScreenPixels() {
  std::vector<uint32_t> px(static_cast<size_t>(kScreenW) * kScreenH);
  for (size_t i = 0; i < px.size(); ++i)
    px[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8 & 0xFFFFFF);
  return px;
}

void BM_CoveringScreenImageGrey(benchmark::State& state) {
  Kovra::KovraAppBase app;
  app.width = kScreenW;
  app.height = kScreenH;
  const std::vector<uint32_t> px = ScreenPixels();
  Kovra::MemoryImage picture(&app);
  picture.SetBits(px.data(), kScreenW, kScreenH);
  app.widgetManager = new Kovra::WidgetManager(&app);
  PictureWidget widget(&picture);
  widget.Resize(0, 0, kScreenW, kScreenH);
  app.widgetManager->AddWidget(&widget);
  for (auto _ : state) {
    std::shared_ptr<Kovra::MemoryImage> image = halvo::mobrin::create_screen_image();
    halvo::mobrin::convert_to_grey(*image);
    benchmark::DoNotOptimize(image->GetBits()[12345]);
  }
  app.widgetManager->RemoveWidget(&widget);
  state.SetItemsProcessed(state.iterations());
}

void BM_CoveringMemcpyGreyLoop(benchmark::State& state) {
  const std::vector<uint32_t> px = ScreenPixels();
  for (auto _ : state) {
    std::unique_ptr<uint32_t[]> copy(new uint32_t[px.size()]);
    std::memcpy(copy.get(), px.data(), px.size() * sizeof(uint32_t));
    for (size_t i = 0; i < px.size(); ++i) {
      const uint32_t p = copy[i];
      const uint32_t grey = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
      copy[i] = (p & 0xFF000000u) | grey << 16 | grey << 8 | grey;
    }
    benchmark::DoNotOptimize(copy[12345]);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CoveringScreenImageGrey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoveringMemcpyGreyLoop)->Unit(benchmark::kMillisecond);

const AddComparison kCovering{{"BM_CoveringScreenImageGrey", "BM_CoveringMemcpyGreyLoop",
                               "a 1024 x 768 screen image made and turned grey against memcpy "
                               "and a plain grey loop",
                               3.0}};
const AddBudget kCoveringBudget{{"BM_CoveringScreenImageGrey",
                                 "one covering (1024 x 768 screen image and grey) against a 10 ms "
                                 "step",
                                 1.0, 0.010}};

// ==== End of the screen image rows ============================================================

class ScreensReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    bench_common::PrintComparisons();
    for (const Budget& row : Budgets()) {
      const double rate = bench_common::Rate(row.ours);
      if (rate > 0) {
        const double seconds = row.items / rate;
        std::printf("\n%s: %.1f us, %.0f %% of the budget of %.1f us\n", row.what, seconds * 1e6,
                    100.0 * seconds / row.seconds, row.seconds * 1e6);
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ScreensReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
