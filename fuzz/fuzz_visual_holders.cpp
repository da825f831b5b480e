// The designers' overlay under random input: mouse, wheel and key events
// through the widget manager of a headless application, with rectangle
// holders made, destroyed, re-added, made uneditable and given odd stored
// texts between events, listeners attached, the overlay shown, hidden,
// drawn and replaced. Never a crash, hang or sanitizer report; a drag moves
// only the holders of one set and its undo puts them back; after hiding and
// showing there is nothing to undo or redo.
//
// Input layout: records until the input ends (at most 1024); a missing
// byte reads as 0. Each record starts with an op byte, op mod 20:
//   0   make a holder: set b mod 6, x and y (signed bytes x 2), width and
//       height (signed bytes; 0 or less becomes 50)
//   1   destroy holder b mod count
//   2   re-add holder b mod count (add_holder again)
//   3   attach a listener to holder b mod count
//   4   mouse move to (x, y) (signed bytes x 2 + 100)
//   5   mouse down at (x, y) with click code kClickCodes[b mod 5]
//   6   mouse drag to (x, y)
//   7   mouse up at (x, y) with click code kClickCodes[b mod 5]
//   8   wheel: b < 0x80 up, else down
//   9   key down kKeys[b mod 12]
//   10  key up kKeys[b mod 12]
//   11  character kChars[b mod 4]
//   12  show
//   13  hide
//   14  draw into a 64 x 64 image
//   15  toggle whether holder b mod count is editable
//   16  store kTexts[b mod 8] as holder c mod count's "position"
//   17  store kTexts[b mod 8] as holder c mod count's "dimensions"
//   18  check: drag by (dx, dy) from (x, y), then undo
//   19  destroy the overlay (shown or not) and make a new one
//
// The seeds in fuzz/corpus/fuzz_visual_holders cover every op: overlapping
// holders and the wheel, drags with undo and redo, holders destroyed while
// dragged or recorded, re-added holders with listeners, texts that are no
// numbers or the extremes of int, and the overlay replaced while shown. A
// longer run:
//   make fuzz && mkdir -p WORK
//   build-fuzz/bin/fuzz_visual_holders -max_total_time=60 WORK fuzz/corpus/fuzz_visual_holders

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "fuzz_support.h"
#include "halvo/mobrin/gui/VisualHolders.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/PropertyWindow.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "platform/window.h"

namespace {

using halvo::mobrin::MobrinVisualHoldersEventListener;
using halvo::mobrin::MobrinVisualHoldersManager;
using halvo::mobrin::RectanglePropertyHolder;
using Point = halvo::math::Point2<int>;
using Size = halvo::math::Dimensions2<int>;

constexpr const char* kTarget = "fuzz_visual_holders";
constexpr size_t kMaxRecords = 1024;
constexpr size_t kMaxHolders = 24;
constexpr int kClickCodes[5] = {1, -1, 3, 2, -2};
constexpr int kKeys[12] = {16, 17, 37, 38, 39, 40, 65, 0, 254, 255, -1, 100000};
constexpr wchar_t kChars[4] = {26, L'a', 0, 0x44F};
const char* const kTexts[8] = {
    "",     "7",       "a; b", "2147483647; 2147483647", "5; 6", "-2147483648; -2147483648",
    "0; 0", "-40; 300"};
const char* const kSets[6] = {"root/a", "root/b", "root/a/c", "root/d", "root/e", "root/f"};

void check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int signed_byte() { return static_cast<int8_t>(byte()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class Holder : public RectanglePropertyHolder {
 public:
  Holder(const std::string& path, bool common, Point position, Size size)
      : RectanglePropertyHolder(path, position, size, common) {}
  bool is_visually_editable() const override { return editable; }
  bool editable = true;
};

// Counts what reaches it; a listener outliving its holder must never be told.
class Listener : public MobrinVisualHoldersEventListener {
 public:
  void on_key_down(halvo::mobrin::RectanglePropertyHolderBase*, int) override { ++calls; }
  void on_char(halvo::mobrin::RectanglePropertyHolderBase*, char16_t) override { ++calls; }
  void on_select(halvo::mobrin::RectanglePropertyHolderBase*) override { ++calls; }
  void on_deselect(halvo::mobrin::RectanglePropertyHolderBase*) override { ++calls; }
  int calls = 0;
};

// One headless application with the two layout managers, for the process;
// made and used with the scratch folder current.
struct Environment {
  Environment() {
    const std::string folder = fuzz_support::ScratchFolder(kTarget);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      setenv(name, folder.c_str(), 1);
    }
    platform::set_backend(platform::Backend::Headless);
    halvo::mobrin::set_property_manager_registry(&registry);
    registry.disable_saving();
    registry.add_manager(halvo::mobrin::common_property_manager_id, folder + "properties.xml");
    registry.add_manager(halvo::mobrin::lang_property_manager_id, folder + "properties_en.xml");
    app = std::make_unique<Kovra::KovraAppBase>();
  }
  halvo::mobrin::PropertyManagerRegistry registry;
  std::unique_ptr<Kovra::KovraAppBase> app;
};

bool small(const Point& p) {
  return p.x > -1000000 && p.x < 1000000 && p.y > -1000000 && p.y < 1000000;
}

struct World {
  explicit World(Kovra::WidgetManager& widgets) : widgets(widgets) { make_overlay(); }
  ~World() {
    holders.clear();
    replace_overlay(false);
  }

  void make_overlay() {
    overlay = std::make_unique<MobrinVisualHoldersManager>();
    halvo::mobrin::set_visual_holders_manager(overlay.get());
  }
  void replace_overlay(bool again) {
    halvo::mobrin::set_visual_holders_manager(nullptr);
    overlay.reset();
    if (again) make_overlay();
  }
  Holder* pick(uint8_t b) { return holders.empty() ? nullptr : holders[b % holders.size()].get(); }
  void release_buttons() {
    for (int code : {1, -1, 3}) widgets.MouseUp(0, 0, code);
  }

  // A drag from a point by a small step moves the holder hit (and those
  // sharing its set), and its undo puts them back.
  void drag_check(Point from, Point by) {
    release_buttons();
    widgets.KeyUp(16);
    widgets.KeyUp(17);
    std::vector<Point> before;
    for (const auto& holder : holders) before.push_back(holder->position());
    widgets.MouseMove(from.x, from.y);
    widgets.MouseDown(from.x, from.y, 1);
    widgets.MouseDrag(from.x + by.x, from.y + by.y);
    widgets.MouseUp(from.x + by.x, from.y + by.y, 1);
    const halvo::properties::Properties* moved_set = nullptr;
    bool moved = false;
    bool comparable = true;
    for (size_t i = 0; i < holders.size(); ++i) {
      const Point now = holders[i]->position();
      comparable = comparable && small(before[i]) && small(now);
      if (now == before[i]) continue;
      check(!moved || holders[i]->properties() == moved_set, "a drag moved two holders");
      moved = true;
      moved_set = holders[i]->properties();
    }
    if (moved && comparable) {
      widgets.KeyDown(17);
      widgets.KeyChar(26);
      widgets.KeyUp(17);
      for (size_t i = 0; i < holders.size(); ++i) {
        check(holders[i]->position() == before[i], "undo did not put a drag back");
      }
    }
  }

  Kovra::WidgetManager& widgets;
  std::unique_ptr<MobrinVisualHoldersManager> overlay;
  std::vector<std::unique_ptr<Holder>> holders;
  std::vector<std::shared_ptr<Listener>> listeners;
};

void set_text(Holder* holder, const char* name, const char* text) {
  if (holder == nullptr || holder->properties() == nullptr) return;
  if (halvo::properties::Property* property = holder->properties()->find(name)) {
    property->set_value(text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz_support::InFolder here(kTarget, fuzz_support::ScratchFolder(kTarget));
  static Environment* environment = new Environment();
  Kovra::WidgetManager& widgets = *environment->app->widgetManager;

  Reader in(data, size);
  World world(widgets);
  for (size_t record = 0; record < kMaxRecords && !in.done(); ++record) {
    const uint8_t op = in.byte() % 20;
    switch (op) {
      case 0: {
        const uint8_t which = in.byte() % 6;
        const int x = in.signed_byte() * 2;
        const int y = in.signed_byte() * 2;
        const int w = in.signed_byte();
        const int h = in.signed_byte();
        if (world.holders.size() < kMaxHolders) {
          world.holders.push_back(
              std::make_unique<Holder>(kSets[which], which % 2 == 0, Point(x, y), Size(w, h)));
        }
        break;
      }
      case 1:
        if (!world.holders.empty()) {
          world.holders.erase(world.holders.begin() +
                              static_cast<std::ptrdiff_t>(in.byte() % world.holders.size()));
        }
        break;
      case 2:
        if (Holder* holder = world.pick(in.byte()); holder && world.overlay) {
          world.overlay->add_holder(holder);
        }
        break;
      case 3:
        if (Holder* holder = world.pick(in.byte()); holder && world.overlay) {
          world.listeners.push_back(std::make_shared<Listener>());
          world.overlay->add_listener(holder, world.listeners.back());
        }
        break;
      case 4: {
        const int x = in.signed_byte() * 2 + 100;
        widgets.MouseMove(x, in.signed_byte() * 2 + 100);
        break;
      }
      case 5:
      case 7: {
        const int code = kClickCodes[in.byte() % 5];
        const int x = in.signed_byte() * 2 + 100;
        const int y = in.signed_byte() * 2 + 100;
        if (op == 5) {
          widgets.MouseDown(x, y, code);
        } else {
          widgets.MouseUp(x, y, code);
        }
        break;
      }
      case 6: {
        const int x = in.signed_byte() * 2 + 100;
        widgets.MouseDrag(x, in.signed_byte() * 2 + 100);
        break;
      }
      case 8:
        widgets.MouseWheel(in.byte() < 0x80 ? 120 : -120);
        break;
      case 9:
        widgets.KeyDown(kKeys[in.byte() % 12]);
        break;
      case 10:
        widgets.KeyUp(kKeys[in.byte() % 12]);
        break;
      case 11:
        widgets.KeyChar(kChars[in.byte() % 4]);
        break;
      case 12:
        world.overlay->show();
        check(halvo::mobrin::visual_holders_shown(), "show did not show");
        break;
      case 13:
        world.overlay->hide();
        check(!widgets.HasWidget(world.overlay->widget()), "a hidden overlay is in the tree");
        break;
      case 14: {
        Kovra::MemoryImage image;
        const std::vector<uint32_t> pixels(64 * 64, 0xFF000000u);
        image.SetBits(pixels.data(), 64, 64);
        Kovra::Graphics g(&image);
        world.overlay->widget()->Draw(&g);
        break;
      }
      case 15:
        if (Holder* holder = world.pick(in.byte())) holder->editable = !holder->editable;
        break;
      case 16:
      case 17: {
        const char* text = kTexts[in.byte() % 8];
        set_text(world.pick(in.byte()), op == 16 ? "position" : "dimensions", text);
        break;
      }
      case 18: {
        const Point from(in.signed_byte() * 2 + 100, in.signed_byte() * 2 + 100);
        const Point by(in.signed_byte() % 8, in.signed_byte() % 8);
        if (world.overlay->is_shown()) world.drag_check(from, by);
        break;
      }
      case 19:
        world.replace_overlay(true);
        break;
      default:
        break;
    }
  }

  // Hiding clears both stacks: nothing moves on undo or redo afterwards.
  world.overlay->hide();
  world.overlay->show();
  std::vector<Point> before;
  for (const auto& holder : world.holders) before.push_back(holder->position());
  world.release_buttons();
  widgets.KeyDown(17);
  widgets.KeyChar(26);
  widgets.KeyDown(16);
  widgets.KeyChar(26);
  widgets.KeyUp(16);
  widgets.KeyUp(17);
  for (size_t i = 0; i < world.holders.size(); ++i) {
    check(world.holders[i]->position() == before[i], "hiding left a move to undo or redo");
  }
  world.overlay->hide();
  return 0;
}
