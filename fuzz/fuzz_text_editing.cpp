// In-place editing of skin texts through text-spot bundles: bundles made,
// destroyed, selected and deselected, typed into, driven with the editing
// keys (with and without Ctrl and Shift), pasted into from a changing
// clipboard, moved to other text keys, and their texts changed behind their
// backs. Never a crash, hang or sanitizer report; after every step each text
// holds at most one cursor character, and none unless a bundle over that
// text is editing (so none is left after deselecting, a key change or
// destruction). Typed, pasted and outside texts never hold the cursor
// character themselves ("_" is typed as "-").
//
// Input layout: records until the input ends (at most 2048); a missing byte
// reads as 0. Each record starts with an op byte, op mod 8, then:
//   0  create: slot byte (mod 4; bits 2-4 pick the text key)
//   1  destroy: slot byte
//   2  select: slot byte (bit 2 set: deselect instead)
//   3  character: slot byte (bit 2 Ctrl, bit 3 Shift), unit (2 bytes LE)
//   4  key: slot byte (bit 2 Ctrl, bit 3 Shift), key byte (kKeys[b mod 14])
//   5  clipboard: length byte (mod 17), then that many units (2 bytes LE)
//   6  text key: slot byte (bit 2: assign_text_key instead of set_text_key),
//      key byte (kTextKeys[b mod 8])
//   7  outside change: key byte (kTextKeys[b mod 8]), length byte (mod 9),
//      then that many units
//
// The seeds in fuzz/corpus/fuzz_text_editing are written by the bundle's
// test (TextEditingFuzzSeeds): typing and deselecting, escaped line breaks
// with every editing key, undo and redo chains, paste, two bundles over one
// text, key changes while editing, outside changes under the cursor,
// surrogate pairs, an empty key and destruction while editing. A longer run
// (a folder of your own first: libFuzzer adds what it finds to it):
//   make fuzz && mkdir -p WORK
//   build-fuzz/bin/fuzz_text_editing -max_total_time=60 WORK fuzz/corpus/fuzz_text_editing

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/gui/VisualHolders.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "platform/clipboard.h"

namespace {

constexpr const char* kTarget = "fuzz_text_editing";
constexpr int kSlots = 4;
constexpr int kMaxRecords = 2048;

constexpr int kKeys[14] = {0x08, 0x0D, 0x23, 0x24, 0x25, 0x27, 0x2E,
                           0x56, 0x5A, 0x76, 0x7A, 0x41, 0x26, 0x10};
const char* const kTextKeys[8] = {"root/a",       "root/b",   "root/menu/@title",
                                  "root/a/@hint", "",         "root/deep/er/node",
                                  "root/c",       "root/menu"};

const char* const kTexts =
    "<root>\n"
    "  <a hint=\"Hint\">Alpha\\nBeta</a>\n"
    "  <b>Bravo</b>\n"
    "  <menu title=\"Start\">Menu</menu>\n"
    "</root>\n";

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // One UTF-16 unit; the cursor character is typed as "-".
  wchar_t unit() {
    const uint16_t low = byte();
    const wchar_t c = static_cast<wchar_t>(low | byte() << 8);
    return c == L'_' ? L'-' : c;
  }
  std::wstring units(size_t count) {
    std::wstring text;
    for (size_t i = 0; i < count; ++i) text.push_back(unit());
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

// The layout managers, the overlay and the editing switch, once per process.
struct Environment {
  halvo::mobrin::PropertyManagerRegistry registry;
  halvo::mobrin::MobrinVisualHoldersManager overlay;
  std::string texts_file;

  Environment() {
    fuzz_support::SilenceLogs();
    const std::string& folder = fuzz_support::ScratchFolder(kTarget);
    registry.disable_saving();
    halvo::mobrin::set_property_manager_registry(&registry);
    registry.add_manager(halvo::mobrin::common_property_manager_id, folder + "properties.xml");
    registry.add_manager(halvo::mobrin::lang_property_manager_id, folder + "properties_en.xml");
    halvo::mobrin::set_visual_holders_manager(&overlay);
    halvo::mobrin::app_config()->write("debug/@can_edit_text", true);
    halvo::mobrin::app_config()->load_values();
    texts_file = folder + "texts.xml";
    fuzz_support::WriteFile(kTarget, texts_file, kTexts, std::char_traits<char>::length(kTexts));
    halvo::mobrin::set_skin_values_file("");
    halvo::mobrin::set_skin_texts_file(texts_file);
  }
  ~Environment() {
    halvo::mobrin::set_visual_holders_manager(nullptr);
    halvo::mobrin::set_property_manager_registry(nullptr);
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
};

struct Slot {
  std::unique_ptr<halvo::mobrin::TextSpotProp> prop;
  std::unique_ptr<halvo::mobrin::TextSpotPropEventListener> listener;
};

// Each text holds at most one cursor character, and one only while a bundle
// over it is editing.
void CheckCursors(const std::array<Slot, kSlots>& slots) {
  for (const char* key : kTextKeys) {
    if (*key == '\0') continue;
    const std::wstring text = halvo::mobrin::skin().text(key);
    size_t cursors = 0;
    for (wchar_t c : text) cursors += c == halvo::mobrin::TextSpotProp::cursor_char ? 1 : 0;
    bool editing = false;
    for (const Slot& slot : slots) {
      if (slot.prop && slot.prop->text_key() == key && slot.prop->cursor_shown()) editing = true;
    }
    Check(cursors <= (editing ? 1u : 0u), "a cursor is left in a stored text");
  }
}

void Run(Reader& in, std::array<Slot, kSlots>& slots) {
  for (int records = 0; records < kMaxRecords && !in.done(); ++records) {
    const uint8_t op = in.byte();
    switch (op % 8) {
      case 0: {
        const uint8_t b = in.byte();
        Slot& slot = slots[b % kSlots];
        slot.listener.reset();
        slot.prop.reset();
        const std::string path = "root/spot" + std::to_string(b % kSlots);
        slot.prop = std::make_unique<halvo::mobrin::TextSpotProp>(
            nullptr, path, kTextKeys[(b / 4) % 8], halvo::mobrin::lang_property_manager_id,
            halvo::mobrin::lang_property_manager_id);
        slot.listener = std::make_unique<halvo::mobrin::TextSpotPropEventListener>(slot.prop.get());
        break;
      }
      case 1: {
        Slot& slot = slots[in.byte() % kSlots];
        slot.listener.reset();
        slot.prop.reset();
        break;
      }
      case 2: {
        const uint8_t b = in.byte();
        Slot& slot = slots[b % kSlots];
        if (!slot.prop) break;
        halvo::mobrin::RectanglePropertyHolderBase* holder = &slot.prop->rectangle_holder();
        if (b & 4) {
          slot.listener->on_deselect(holder);
          const std::string& key = slot.prop->text_key();
          if (!key.empty()) {
            bool other_editing = false;
            for (const Slot& other : slots) {
              if (&other != &slot && other.prop && other.prop->text_key() == key &&
                  other.prop->cursor_shown())
                other_editing = true;
            }
            Check(other_editing || halvo::mobrin::skin().text(key).find(L'_') == std::wstring::npos,
                  "a cursor is left after deselecting");
          }
        } else {
          slot.listener->on_select(holder);
        }
        break;
      }
      case 3:
      case 4: {
        const uint8_t b = in.byte();
        Slot& slot = slots[b % kSlots];
        const bool is_char = op % 8 == 3;
        const wchar_t c = is_char ? in.unit() : 0;
        const int key = is_char ? 0 : kKeys[in.byte() % 14];
        if (!slot.prop) break;
        slot.listener->set_control_down((b & 4) != 0);
        slot.listener->set_shift_down((b & 8) != 0);
        halvo::mobrin::RectanglePropertyHolderBase* holder = &slot.prop->rectangle_holder();
        if (is_char) {
          slot.listener->on_char(holder, static_cast<char16_t>(c));
        } else {
          slot.listener->on_key_down(holder, key);
        }
        break;
      }
      case 5:
        platform::set_clipboard_wide_text(in.units(in.byte() % 17));
        break;
      case 6: {
        const uint8_t b = in.byte();
        const char* key = kTextKeys[in.byte() % 8];
        Slot& slot = slots[b % kSlots];
        if (!slot.prop) break;
        if (b & 4) {
          slot.prop->assign_text_key(key);
        } else {
          slot.prop->set_text_key(key);
        }
        break;
      }
      default: {
        const char* key = kTextKeys[in.byte() % 8];
        const std::wstring text = in.units(in.byte() % 9);
        halvo::mobrin::skin().set_text(key, text);
        break;
      }
    }
    CheckCursors(slots);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Environment environment;
  halvo::mobrin::create_skin(nullptr);
  platform::set_clipboard_wide_text(L"");
  {
    std::array<Slot, kSlots> slots;
    Reader in(data, size);
    Run(in, slots);
    for (Slot& slot : slots) {
      slot.listener.reset();
      slot.prop.reset();
    }
    CheckCursors(slots);
  }
  halvo::mobrin::destroy_skin();
  return 0;
}
