// The hint balloon under arbitrary property texts: each of its seven
// properties (and the frame's "frame_image") written through the common
// property manager, so its updaters run, between updates, show requests
// and hide_soon calls. Never a crash, hang, sanitizer report or giant
// allocation: the rendered picture stays within the screen's width plus
// the frame.
//
// Input layout: records until the input ends (at most 512); a missing byte
// reads as 0. A record is an op byte, then:
//   op mod 5 = 0   property byte (mod 8: time_to_hint_remove, tooltip_base,
//                  font, text_key, color, width, position, the frame's
//                  frame_image), text
//              1   update by byte / 32 seconds
//              2   request_show
//              3   hide_soon
//              4   the balloon is made again (the old one leaves)
// A text is a byte: below 200 one of the pool texts, else a length byte
// (mod 32) and that many raw bytes.
//
// The seeds in fuzz/corpus/fuzz_baloon_hint write every property with pool
// and raw texts. A longer run (absolute folders: the target works in a
// scratch folder of its own as the current one):
//   make fuzz && mkdir -p WORK
//   build-fuzz/bin/fuzz_baloon_hint -max_total_time=60 $PWD/WORK $PWD/fuzz/corpus/fuzz_baloon_hint

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "fuzz/fuzz_game_support.h"
#include "fuzz/fuzz_support.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/hints/BaloonHint.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "platform/fs.h"
#include "platform/window.h"

namespace {

constexpr const char* kTarget = "fuzz_baloon_hint";
constexpr size_t kMaxRecords = 512;
constexpr const char* kPath = "root/gui/interface/hint/indicator/on_indicator_click_hint";
constexpr const char* kTip = "root/tip";
// The screen's width plus generous frame borders.
constexpr int kMaxPictureWidth = 1024 + 256;

const char* const kNames[] = {
    "time_to_hint_remove", "tooltip_base", "font", "text_key", "color", "width", "position"};

const char* const kPool[] = {"",
                             "root/tip",
                             "root/none",
                             "arial12",
                             "missing",
                             "root/hint/@text",
                             "frame",
                             "0",
                             "-1",
                             "1",
                             "0.5",
                             "20",
                             "1e30",
                             "-1e30",
                             "nan",
                             "inf",
                             "2147483647",
                             "-2147483648",
                             "99999999999",
                             "255; 0; 0; 255",
                             "1; 2",
                             "-2147483648; 2147483647",
                             "1024",
                             "abc",
                             ";;;",
                             kPath};

void WritePng(const std::string& path, int width, int height, uint32_t argb) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, argb);
  const std::unique_ptr<ImageLib::Image> image =
      ImageLib::Image::Borrow(pixels.data(), width, height);
  fuzz_support::Check(ImageLib::WritePNGImage(path, *image), kTarget, "cannot write a picture");
}

// A headless application, the layout managers, the skins with the frame
// "root/tip" and the text "AB", and the game's resources (the frame picture
// and a two-glyph font), once per process; made and used with the scratch
// folder current.
struct Environment {
  halvo::mobrin::PropertyManagerRegistry registry;
  std::unique_ptr<Kovra::KovraAppBase> app;
  std::shared_ptr<halvo::mobrin_game::GameResources> resources;
  halvo::mobrin_game::logic::BaseGameSession session;

  Environment() {
    fuzz_support::SilenceLogs();
    const std::string& folder = fuzz_support::ScratchFolder(kTarget);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
      setenv(name, folder.c_str(), 1);
    platform::set_backend(platform::Backend::Headless);
    registry.disable_saving();
    halvo::mobrin::set_property_manager_registry(&registry);
    registry.add_manager(halvo::mobrin::common_property_manager_id, folder + "properties.xml");
    registry.add_manager(halvo::mobrin::lang_property_manager_id, folder + "properties_en.xml");
    app = std::make_unique<Kovra::KovraAppBase>();
    app->width = 1024;
    Kovra::gKovraApp = app.get();
    const std::string common =
        "<root><tip><border left=\"10\" top=\"10\" right=\"10\" bottom=\"20\"/></tip></root>";
    fuzz_support::WriteFile(kTarget, folder + "common.xml", common.data(), common.size());
    fuzz_support::WriteFile(kTarget, folder + "values.xml", "<root/>", 7);
    const std::string texts = "<root><hint text=\"AB AB AB\"/></root>";
    fuzz_support::WriteFile(kTarget, folder + "texts.xml", texts.data(), texts.size());
    halvo::mobrin::set_skin_values_file(folder + "values.xml");
    halvo::mobrin::set_common_skin_values_file(folder + "common.xml");
    halvo::mobrin::set_skin_texts_file(folder + "texts.xml");
    platform::fs::create_directory(folder + "data");
    platform::fs::create_directory(folder + "data/gui");
    platform::fs::create_directory(folder + "data/fonts");
    WritePng(folder + "data/gui/frame.png", 30, 40, 0xFF204060u);
    const std::string font =
        "Define Glyphs ('A' 'B');\n"
        "SetDefaultPointSize 8;\n"
        "CreateLayer Main;\n"
        "LayerSetImage Main 'arial12.png';\n"
        "LayerSetPointSize Main 8;\n"
        "LayerSetAscent Main 4;\n"
        "LayerSetImageMap Main Glyphs ((0 0 3 4) (3 0 3 4));\n"
        "LayerSetCharWidths Main Glyphs (3 3);\n";
    fuzz_support::WriteFile(kTarget, folder + "data/fonts/arial12.txt", font.data(), font.size());
    WritePng(folder + "data/fonts/arial12.png", 6, 4, 0xFFFFFFFFu);
    resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                    "gui", "sounds");
    resources->scan();
    resources->load_all();
    session.set_game_resources(resources);
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
};

// Sets an existing or new property of the common manager, running its
// updaters.
void SetProperty(const std::string& path, const std::string& name, const std::string& value) {
  fuzz_game_support::SetProperty(*halvo::mobrin::property_manager(true), path, name, value);
}

void CheckPicture(const halvo::orlen_vale::BaloonHint& balloon) {
  const auto& image = balloon.image();
  if (!image) return;
  fuzz_support::Check(image->GetWidth() > 0 && image->GetWidth() <= kMaxPictureWidth, kTarget,
                      "the picture is wider than the screen");
  fuzz_support::Check(image->GetHeight() > 0 && image->GetHeight() <= 1 << 16, kTarget,
                      "the picture is taller than any text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz_support::InFolder here(kTarget, fuzz_support::ScratchFolder(kTarget));
  static Environment environment;
  halvo::mobrin::create_skin(nullptr);
  halvo::mobrin::create_common_skin(nullptr);
  fuzz_support::ByteInput input(data, size);
  auto next = [&] { return input.next(); };
  auto text = [&] { return input.text(kPool); };
  {
    SetProperty(kTip, "frame_image", "frame");
    SetProperty(kPath, "tooltip_base", kTip);
    SetProperty(kPath, "font", "arial12");
    SetProperty(kPath, "text_key", "root/hint/@text");
    auto balloon = std::make_unique<halvo::orlen_vale::BaloonHint>(&environment.session, kPath);
    const size_t records = std::min(kMaxRecords, size / 2 + 1);
    for (size_t r = 0; r < records && input.more(); ++r) {
      switch (next() % 5) {
        case 0: {
          const uint8_t which = next() % 8;
          const std::string value = text();
          if (which < 7)
            SetProperty(kPath, kNames[which], value);
          else
            SetProperty(kTip, "frame_image", value);
          break;
        }
        case 1:
          balloon->update(static_cast<float>(next()) / 32.0f);
          CheckPicture(*balloon);
          break;
        case 2:
          balloon->request_show();
          break;
        case 3:
          balloon->hide_soon();
          break;
        default:
          balloon.reset();
          balloon = std::make_unique<halvo::orlen_vale::BaloonHint>(&environment.session, kPath);
          break;
      }
    }
    balloon->update(1.0f);
    CheckPicture(*balloon);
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
