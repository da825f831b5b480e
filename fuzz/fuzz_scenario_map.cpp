// scenario.xml of arbitrary bytes into the game's scene-folder map. Checks:
// every scene of the file's scene list maps below the objects folder, to its
// "objects_folder" attribute when that is a plain relative path, else to its
// own name; a plain scene name always gives a plain path; a sub scene follows
// as "/sub_scenes/<name>"; an unlisted scene maps to its name.
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below):
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_scenario_map -max_len=8192 -timeout=10 WORK fuzz/corpus/fuzz_scenario_map
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz/fuzz_support.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/xml/Xml.h"
#include "halvo/orlen_vale/config/Paths.h"

namespace {

namespace m = halvo::mobrin;
namespace ov = halvo::orlen_vale;
constexpr const char* kTarget = "fuzz_scenario_map";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  static const std::string work = [] {
    const std::string folder = fuzz_support::ScratchFolder(kTarget);
    std::filesystem::create_directories(folder + "work/xml");
    return folder + "work/";
  }();
  const fuzz_support::InFolder here(kTarget, work);
  fuzz_support::WriteFile(kTarget, work + "xml/scenario.xml", data, size);
  ov::reset_path_caches_for_tests();

  Check(ov::scene_objects_folder("unlisted_scene_name") == "data/objects/unlisted_scene_name",
        "an unlisted scene is not its name");

  m::xml::Document document;
  if (!document.load("xml/scenario.xml")) return 0;
  const m::xml::NodePtr scenes = document.find_node("root/orlen_vale/scenario/scenes");
  if (!scenes) return 0;
  std::set<std::string> seen;
  for (const m::xml::NodePtr& child : scenes->children) {
    if (!child) continue;
    const std::string folder = ov::scene_objects_folder(child->name);
    Check(folder.rfind("data/objects/", 0) == 0, "a scene outside the objects folder");
    if (m::is_plain_relative_path(child->name))
      Check(m::is_plain_relative_path(folder), "a plain scene name gives a path leaving its root");
    // The first node of a name is the one the map keeps.
    if (seen.insert(child->name).second) {
      const m::xml::Attribute* attribute = child->find_attribute("objects_folder");
      const std::string named = attribute ? halvo::to_narrow(attribute->value()) : std::string();
      if (attribute && m::is_plain_relative_path(named))
        Check(folder == "data/objects/" + named, "the objects_folder attribute is not used");
      else
        Check(folder == "data/objects/" + child->name, "a scene is not its own name");
    }
    Check(ov::scene_objects_folder(child->name, "box") == folder + "/sub_scenes/box",
          "a sub scene is not appended");
  }
  return 0;
}
