// Dialogs of arbitrary descriptions: the input is the layout file of the
// property manager "dialogs", whose set "root/d" (and those below it) the
// dialog control reads; any value may be negative, huge or no number. The
// control is built (at a start page taken from the input), driven for 1,000
// updates with clicks of both buttons in between, at steps and places drawn
// from a generator seeded by the input.
//
// It always ends, never crashes, leaks or allocates beyond bounds; and once
// deny_skip has run out, one right click more than the pages it still has
// ends any dialog whose rectangle is not empty (a dialog without pages ends
// at its first update).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_dialog_support.h"
#include "fuzz/fuzz_support.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/dialogs/DialogControl.h"
#include "halvo/mobrin_game/dialogs/DialogPage.h"

namespace {

namespace gui = halvo::mobrin_game::gui;
using halvo::mobrin_game::NamedProperties;

constexpr const char* kTarget = "fuzz_dialog_description";

using Resources = fuzz_dialog::NoResources;

class Dispatcher : public gui::DialogPageActionDispatcher {
 public:
  void execute(const std::vector<NamedProperties>& actions) override { count += actions.size(); }
  size_t count = 0;
};

struct Environment {
  halvo::mobrin::PropertyManagerRegistry registry;
  std::string folder;

  Environment() : folder(fuzz_support::ScratchFolder(kTarget)) {
    fuzz_support::SilenceLogs();
    registry.disable_saving();
    halvo::mobrin::set_property_manager_registry(&registry);
    registry.add_manager(halvo::mobrin::common_property_manager_id, folder + "properties.xml");
    registry.add_manager(halvo::mobrin::lang_property_manager_id, folder + "properties_en.xml");
    halvo::mobrin::set_skin_values_file("");
    halvo::mobrin::set_skin_texts_file("");
    halvo::mobrin::create_skin(nullptr);
  }
  ~Environment() {
    halvo::mobrin::destroy_skin();
    halvo::mobrin::set_property_manager_registry(nullptr);
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
};

// A small generator (64-bit LCG) seeded by the input's bytes.
struct Draws {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  explicit Draws(const std::string& bytes) {
    for (unsigned char c : bytes) state = (state ^ c) * 0x100000001B3ull;
  }
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
};

bool Click(gui::DialogControl& control, bool right, int x, int y) {
  halvo::mobrin::Input input;
  input.set_position({x, y});
  if (right) {
    halvo::mobrin::ContextPressEvent event(input);
    return static_cast<bool>(control.handle_event(event));
  }
  halvo::mobrin::SelectPressEvent event(input);
  return static_cast<bool>(control.handle_event(event));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Environment environment;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string file = environment.folder + "dialogs.xml";
  fuzz_support::WriteFile(kTarget, file, bytes.data(), bytes.size());
  environment.registry.add_manager("dialogs", file);

  Draws draws(bytes);
  const int32_t start_page = static_cast<int32_t>(draws.next() % 5) - 1;
  auto dispatcher = std::make_shared<Dispatcher>();
  bool finished = false;
  {
    auto control = std::make_shared<gui::DialogControl>(
        std::make_shared<Resources>(), dispatcher, "root/d", "dialogs",
        [](const std::string& text, const std::string& path, const std::string&,
           std::vector<NamedProperties>& out) {
          out.clear();
          for (const std::string& name : gui::split_list(text)) {
            out.emplace_back(name);
            out.back().set("path", path);
          }
        },
        [](const std::string&) { return int32_t{0}; }, false, start_page);
    control->set_on_finished([&finished] { finished = true; });
    fuzz_support::Check(control->pages().size() <= gui::DialogControl::max_pages, kTarget,
                        "more pages than the limit");

    for (int step = 0; step < 1000 && !finished; ++step) {
      control->update_dialog(static_cast<float>(draws.next() % 100) / 1000.0f);
      const uint32_t what = draws.next();
      if (what % 7 == 0) {
        const int x = static_cast<int>(draws.next() % 400) - 100;
        const int y = static_cast<int>(draws.next() % 400) - 100;
        Click(*control, (what & 8) != 0, x, y);
      }
    }

    const auto dimensions = control->dimensions();
    if (!finished && !(control->deny_skip() > 0) && dimensions.width > 0 && dimensions.height > 0) {
      const auto at = control->absolute_position();
      const size_t pages = control->pages().size();
      for (size_t i = 0; i <= pages && !finished; ++i) Click(*control, true, at.x, at.y);
      fuzz_support::Check(finished, kTarget, "right clicks did not end the dialog");
    }
  }
  environment.registry.remove_manager("dialogs");
  return 0;
}
