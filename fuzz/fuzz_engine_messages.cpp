// Window messages into the engine's input dispatch, as demo files replay
// them: a stream of messages into ScreenSystem::handle_message over a small
// control tree, with screen pushes, pops and steps in between, and controls
// that hide, disable, open tooltips or queue screen changes from their
// handlers. Never a crash, hang or sanitizer report; after every message no
// event is being dispatched, a recorded handler is a control that was
// offered the event, and a shown tooltip lies inside the application's
// width (or starts at x = 0 when wider) and below y = 0.
//
// Input layout: records until the input ends (at most 4096); a missing
// byte reads as 0. Each record starts with an op byte, op mod 8:
//   0..3  message kMessages[b mod 24], then wparam (4 bytes, little-endian)
//         and lparam (4 bytes, little-endian)
//   4     push screen b mod 3, modally when b & 4
//   5     pop a screen
//   6     calculate (one engine step)
//   7     control b mod kControls: b / 8 mod 4 picks toggle visible, toggle
//         enabled, set its tooltip, clear its tooltip
//
// The seeds in fuzz/corpus/fuzz_engine_messages cover every message, every
// op, key repeats, Cyrillic characters, out-of-range key codes, negative
// coordinates, hovering with and without tooltips, and clicks whose handler
// queues a screen change. A longer run:
//   make fuzz && mkdir -p WORK
//   build-fuzz/bin/fuzz_engine_messages -max_total_time=60 WORK fuzz/corpus/fuzz_engine_messages

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/widgets/WidgetManager.h"
#include "fuzz_support.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/screens/Screen.h"

namespace {

constexpr const char* kTarget = "fuzz_engine_messages";
constexpr int kControls = 6;
constexpr int kWidth = 1024;

constexpr uint32_t kMessages[24] = {0x200, 0xA0,  0x201, 0x202, 0x203, 0x204, 0x205,  0x206,
                                    0x207, 0x208, 0x20A, 0x100, 0x101, 0x104, 0x105,  0x102,
                                    0x106, 0x2A1, 0x103, 0x107, 0x209, 0x20B, 0x8001, 0x0F};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct World;

class FuzzControl : public halvo::mobrin::Control {
 public:
  FuzzControl(World& world, int index) : world_(world), index_(index) {}
  halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event&) override;
  halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override;
  int offered = 0;

 private:
  World& world_;
  int index_;
};

struct World {
  Kovra::WidgetManager manager{nullptr};
  halvo::mobrin::ScreenSystem system{&manager, nullptr};
  std::vector<std::unique_ptr<halvo::screens::Screen>> screens;
  std::vector<std::unique_ptr<FuzzControl>> controls;
  std::vector<std::shared_ptr<FuzzControl>> tips;

  World() {
    manager.width = kWidth;
    for (int i = 0; i < 3; ++i)
      screens.push_back(std::make_unique<halvo::screens::Screen>(&system));
    for (int i = 0; i < kControls; ++i) {
      controls.push_back(std::make_unique<FuzzControl>(*this, i));
      tips.push_back(std::make_shared<FuzzControl>(*this, 100 + i));
      tips.back()->set_dimensions({150 + 400 * (i % 3), 20 + 10 * i});
    }
    // Two top-level trees: 0 { 1, 2 { 3 } }, 4 { 5 }.
    controls[0]->set_dimensions({kWidth, 768});
    controls[4]->set_position({200, 100});
    controls[4]->set_dimensions({300, 300});
    for (int i : {1, 2, 3, 5}) {
      controls[i]->set_position({10 * i, 20 * i});
      controls[i]->set_dimensions({100 + 50 * i, 80 + 30 * i});
    }
    controls[0]->add_child(*controls[1]);
    controls[0]->add_child(*controls[2]);
    controls[2]->add_child(*controls[3]);
    controls[4]->add_child(*controls[5]);
    manager.AddWidget(&controls[0]->widget());
    manager.AddWidget(&controls[4]->widget());
  }
  ~World() {
    system.hide_tooltip();
    manager.RemoveAllWidgets();
  }
};

halvo::mobrin::EventInterest FuzzControl::accepts_event(const halvo::mobrin::events::Event&) {
  return halvo::mobrin::EventInterest(index_ % 2 == 0 || index_ == 3);
}

halvo::mobrin::EventHandled FuzzControl::handle_event(halvo::mobrin::events::Event& event) {
  ++offered;
  // The inner control of the second tree changes screens on a click.
  if (index_ == 4 && dynamic_cast<halvo::mobrin::SelectPressEvent*>(&event) != nullptr) {
    world_.system.push_screen(world_.screens[1].get());
  }
  if (index_ == 2 && dynamic_cast<halvo::mobrin::ContextPressEvent*>(&event) != nullptr) {
    world_.system.pop_screen();
  }
  return halvo::mobrin::EventHandled(index_ != 0);
}

void check_tooltip(const World& world) {
  const auto& tip = world.system.tooltip();
  if (!tip) return;
  const auto p = tip->position();
  const auto d = tip->dimensions();
  fuzz_support::Check(p.x >= 0 && p.y >= 0, kTarget, "tooltip above or left of the screen");
  fuzz_support::Check(p.x + d.width <= kWidth || p.x == 0, kTarget, "tooltip past the right edge");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World world;
  Reader in(data, size);
  for (int records = 0; records < 4096 && !in.done(); ++records) {
    const uint8_t op = in.byte();
    const uint8_t arg = (op % 8 < 4) ? 0 : in.byte();
    switch (op % 8) {
      case 0:
      case 1:
      case 2:
      case 3: {
        const uint32_t message = kMessages[in.byte() % 24];
        const uint32_t wparam = in.u32();
        const uint32_t lparam = in.u32();
        world.system.handle_message(message, wparam,
                                    static_cast<intptr_t>(static_cast<int32_t>(lparam)));
        fuzz_support::Check(world.system.current_event() == nullptr, kTarget,
                            "an event outlived its dispatch");
        check_tooltip(world);
        break;
      }
      case 4: {
        halvo::screens::Screen* screen = world.screens[arg % 3].get();
        if (arg & 4) {
          world.system.push_modal_screen(screen);
        } else {
          world.system.push_screen(screen);
        }
        break;
      }
      case 5:
        world.system.pop_screen();
        break;
      case 6:
        world.system.calculate();
        fuzz_support::Check(world.system.requests_empty(), kTarget, "requests left after a step");
        break;
      default: {
        FuzzControl& c = *world.controls[arg % kControls];
        switch ((arg / 8) % 4) {
          case 0:
            c.set_visible(!c.is_visible());
            break;
          case 1:
            c.set_enabled(!c.is_enabled());
            break;
          case 2:
            c.set_tooltip(world.tips[arg % kControls]);
            break;
          default:
            c.set_tooltip(nullptr);
            break;
        }
        break;
      }
    }
  }
  // A dispatch made directly records a handler that was offered the event.
  halvo::mobrin::SelectReleaseEvent release(world.system.input());
  world.system.dispatch_event(release);
  if (auto* handler = dynamic_cast<FuzzControl*>(release.handler())) {
    fuzz_support::Check(handler->offered > 0, kTarget, "handler never offered the event");
  }
  return 0;
}
