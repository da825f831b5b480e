// Building scenes from arbitrary files: the input is the scenario file, a
// level and a layer-position file, cut at NUL bytes. Every scene of the
// scenario (up to four) gets the level and the layer file, and is built by
// create_scene in design mode (the level rewritten for the next scene) with a
// stand-in builder that lists the level's objects, looks each up in the
// layer file and walks the scene's objects folder into a resource table.
//
// A run never crashes, and nothing it registers, writes or walks lies outside
// the data roots: level files stay in xml/levels, objects folders in
// data/objects. A scene whose level file, the temporary file the level's
// design-mode rewrite writes first ("<level>.~tmp", the longer name), or its
// objects folder's layer file ("<folder>/layer_positions.xml") no file system
// can name is left out of the list.
//
// The seed corpus is what the scenario test writes; that test checks the
// files and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_saves_test --gtest_filter='ScenarioFuzz.*'

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/xml/Xml.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/positions/LayerPositions.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"
#include "halvo/orlen_vale/scenario/SceneBuilder.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "platform/fs.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace xml = halvo::mobrin::xml;

constexpr const char* kTarget = "fuzz_create_scene";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Below `root` and plain from there on.
void CheckInside(const std::string& path, std::string_view root, const char* what) {
  fuzz_support::Check(
      starts_with(path, root) && halvo::mobrin::is_plain_relative_path(path.substr(root.size())),
      kTarget, what);
}

class ListingBuilder : public ov::SceneBuilder {
 public:
  bool build(const std::string& scene_name,
             const std::shared_ptr<ov::OrlenValeScene>& scene) override {
    const auto manager = halvo::mobrin::property_manager_registry()->find_manager(scene_name);
    fuzz_support::Check(manager != nullptr, kTarget, "the level was not registered first");
    const std::string folder = ov::scene_objects_folder(scene_name);
    CheckInside(folder, "data/objects/", "an objects folder outside data/objects");
    halvo::mobrin_game::LayerPositions layers;
    layers.load(folder);
    const std::string prefix = ov::scene_objects_key(scene_name) + "/";
    for (const auto& [name, set] : manager->properties_map()) {
      if (!starts_with(name, prefix)) continue;
      halvo::mobrin_game::NamedProperties record;
      layers.find(name.substr(prefix.size()), record);
    }
    scene->add_object(std::make_shared<ov::SceneResourcesObject>());
    return true;
  }
};

// Writes the file where the game reads it: at its native spelling, as the
// platform opens it (UTF-8, a backslash a separator like '/').
void WriteText(const std::string& path, std::string_view bytes) {
  const std::string native = platform::fs::to_native(path);
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(native).parent_path(), error);
  fuzz_support::WriteFile(kTarget, native, bytes.data(), bytes.size());
}

// Design mode on, from a configuration file of the scratch folder.
bool SwitchDesignModeOn() {
  WriteText("config/app.cfg.xml", "<config><debug design_mode=\"true\"/></config>\n");
  halvo::mobrin::ConfigFilePaths paths;
  paths.application = "config/app.cfg.xml";
  paths.user = "product/config/app_user.cfg.xml";
  paths.fallback_user = "config/app_user.cfg.xml";
  halvo::mobrin::load_config_files(paths);
  return ov::is_design_mode();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  // Levels are rewritten in place and tables walk the folders beside the
  // program: each input runs in a private folder of its own.
  const fuzz_support::InFolder here(kTarget, fuzz_support::ScratchFolder(kTarget));
  static const bool design = SwitchDesignModeOn();
  fuzz_support::Check(design, kTarget, "design mode did not switch on");

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  size_t start = 0;
  for (int i = 0; i < 3 && start <= input.size(); ++i) {
    const size_t end = i < 2 ? input.find('\0', start) : std::string_view::npos;
    parts[i] = input.substr(start, end == std::string_view::npos ? end : end - start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  std::error_code error;
  std::filesystem::remove_all("xml", error);
  std::filesystem::remove_all("data", error);
  WriteText(ov::scenario_file(), parts[0]);
  ov::reset_path_caches_for_tests();

  xml::Document document;
  if (!document.load(ov::scenario_file())) return 0;
  const xml::NodePtr scenes = document.find_node("root/orlen_vale/scenario/scenes");
  if (!scenes) return 0;

  halvo::mobrin::PropertyManagerRegistry registry;
  registry.disable_saving();
  halvo::mobrin::set_property_manager_registry(&registry);
  {
    ov::OrlenValeGameScenario scenario;
    scenario.builders()["hidden_objects"] = std::make_shared<ListingBuilder>();
    scenario.load_scene_list(*scenes);
    const int count = scenario.scene_count() < 4 ? scenario.scene_count() : 4;
    for (int index = 0; index < count; ++index) {
      const std::string& name = scenario.scene_name(index);
      const std::string level = ov::OrlenValeGameScenario::level_file(name);
      CheckInside(level, "xml/levels/", "a level file outside xml/levels");
      fuzz_support::Check(platform::fs::fits_file_system(level), kTarget,
                          "a scene listed whose level file no file system holds");
      fuzz_support::Check(platform::fs::fits_file_system(platform::fs::rewrite_temp_path(level)),
                          kTarget,
                          "a scene listed whose level's rewrite cannot name its temporary file");
      WriteText(level, parts[1]);
      const std::string folder = ov::scene_objects_folder(name);
      CheckInside(folder, "data/objects/", "an objects folder outside data/objects");
      // The file the builder reads (LayerPositions::load), named here as it does.
      const std::string layers = folder + "/layer_positions.xml";
      fuzz_support::Check(platform::fs::fits_file_system(layers), kTarget,
                          "a scene listed whose objects folder's layer file no file system holds");
      WriteText(layers, parts[2]);
    }
    for (int index = -1; index <= count; ++index) scenario.create_scene(index);
    for (const auto& [id, manager] : registry.managers())
      CheckInside(manager->file_name(), "xml/levels/", "a manager of a file outside xml/levels");
  }
  halvo::mobrin::set_property_manager_registry(nullptr);
  return 0;
}
