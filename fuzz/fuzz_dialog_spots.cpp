// Dialog page spots of every kind under arbitrary property texts: spots
// made (balloons also in design mode), their properties (and the balloon
// frame's "frame_image") given texts from a pool of resource names,
// extremes and malformed numbers or raw bytes of the input, then updated,
// faded, pointed and drawn. Never a crash, hang, sanitizer report or giant
// allocation: every size a spot takes from its properties is held within
// 4096 per side.
//
// Input layout: records until the input ends (at most 512); a missing byte
// reads as 0. A record is an op byte and a slot byte (slot mod 4), then:
//   op mod 10 = 0     kind byte (mod 6: balloon, balloon in design mode,
//                     text, image, frame animation, 3D animation)
//   1..4              property byte (one of 20 names), text
//   5                 update by byte / 64 seconds
//   6, 7              alpha byte (mod 5, halves), translation x and y (signed)
//   8                 fade from byte (mod 3, halves) to 1 over byte (mod 4, quarters)
//   9                 balloon: byte even: a request's text key (text),
//                     odd: centred on (signed byte x 1000, signed byte);
//                     image: byte odd gives it a picture, even an empty one
// A text is a byte: below 200 one of 24 pool texts, else a length byte
// (mod 24) and that many raw bytes.
//
// The seeds in fuzz/corpus/fuzz_dialog_spots make every kind and write
// every property with pool and raw texts. A longer run:
//   make fuzz && mkdir -p WORK
//   build-fuzz/bin/fuzz_dialog_spots -max_total_time=60 WORK fuzz/corpus/fuzz_dialog_spots

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "tests/game_base/mobrin_game/dialogs/dialog_test_support.h"

namespace {

constexpr const char* kTarget = "fuzz_dialog_spots";
constexpr size_t kMaxRecords = 512;

// The layout managers, the skins' files and the resources, once per process.
struct Environment {
  halvo::mobrin::PropertyManagerRegistry registry;
  dialog_test::TestDialogResources resources;

  Environment() {
    fuzz_support::SilenceLogs();
    const std::string& folder = fuzz_support::ScratchFolder(kTarget);
    registry.disable_saving();
    halvo::mobrin::set_property_manager_registry(&registry);
    registry.add_manager(halvo::mobrin::common_property_manager_id, folder + "properties.xml");
    registry.add_manager(halvo::mobrin::lang_property_manager_id, folder + "properties_en.xml");
    const std::string common = "<root>" + dialog_test::BalloonFrame::skin_node("tip") + "</root>";
    fuzz_support::WriteFile(kTarget, folder + "common.xml", common.data(), common.size());
    fuzz_support::WriteFile(kTarget, folder + "values.xml", "<root/>", 7);
    halvo::mobrin::set_skin_values_file(folder + "values.xml");
    halvo::mobrin::set_common_skin_values_file(folder + "common.xml");
    resources.add_image("frame", dialog_test::BalloonFrame::image());
    resources.add_font("font");
    resources.add_image("picture", 120, 80, 0xFFE01010u);
    resources.add_image("strip", 40, 10, 0xFF00FF00u);
    resources.add_animation("box",
                            dialog_test::rectangle_animation(0, 0, 10.5f, 7.5f, 0xFFE01010u));
  }
  ~Environment() { halvo::mobrin::set_property_manager_registry(nullptr); }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Environment environment;
  halvo::mobrin::create_skin(nullptr);
  halvo::mobrin::create_common_skin(nullptr);
  {
    halvo::mobrin::Control owner;
    dialog_test::SpotPropertyExercise exercise(environment.resources, owner);
    size_t pos = 0;
    exercise.run([&]() -> uint8_t { return pos < size ? data[pos++] : 0; },
                 std::min(kMaxRecords, size / 2 + 1));
  }
  // Every set the run wrote goes, so that runs do not build on each other.
  for (bool common : {true, false}) {
    halvo::mobrin::MobrinPropertyManager* manager = halvo::mobrin::property_manager(common);
    std::vector<std::string> names;
    for (const auto& entry : manager->properties_map()) names.push_back(entry.first);
    for (const std::string& name : names) manager->remove_properties(name);
  }
  halvo::mobrin::destroy_common_skin();
  halvo::mobrin::destroy_skin();
  return 0;
}
