// Building a 300-picture hidden-objects scene (walking its folder, reading
// its layer file, typing and placing every object from the layer file and the
// level, grouping stages and multi items) against expat parsing the scene's
// level and layer files alone.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/orlen_vale/builder/HiddenObjectsSceneBuilder.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "platform/fs.h"
#include "tests/support/ExpatCp1251.h"

namespace {

using bench_common::AddComparison;

// The pictures are named p000 to p299. The even ones have a shadow as well, which gives 300 + 150
// = 450 picture files.
constexpr int kPictures = 300;
// One name serves as the picture folder, the element in the level file, the level file's own name
// and the key of its property manager, so these four stay in step.
constexpr const char* kScene = "hall";

// Makes the parent folders as needed, so the constructor can write into "shadows" or "xml/levels"
// without creating them first.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A scene as the artists and designers leave it: pictures with shadows, a
// layer file placing them, a level typing a third of them (items by type,
// materials, dynamic stages, cat stages, multi items). The builder only
// walks the pictures, so they are empty files.
class SceneFolder {
 public:
  // Writes the pictures while it gathers both XML texts in the same loop, so the files and their
  // entries can't drift apart. The XML files are written next, and only then is the folder made
  // current and the level file registered.
  SceneFolder() {
    std::string folder = (std::filesystem::temp_directory_path() / "bench-scene-builder-XXXXXX");
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    root_ = folder;
    const std::filesystem::path objects = root_ / "data/objects" / kScene;
    std::string layer = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n";
    std::string level = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root><scenes><" +
                        std::string(kScene) + "><objects>\n";
    for (int i = 0; i < kPictures; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "p%03d", i);
      WriteFile(objects / (std::string(name) + ".png"), "");
      if (i % 2 == 0) WriteFile(objects / "shadows" / (std::string(name) + "_shadow.png"), "");
      // Picture 10 gets position "10; 10" and deep level 1, and its shadow "15; 17". With 300
      // pictures the remainders by 1024 and 768 never wrap; they keep positions within the screen
      // if kPictures grows.
      layer += "  <" + std::string(name) + " position=\"" + std::to_string(i % 1024) + "; " +
               std::to_string(i % 768) + "\" deep_level=\"" + std::to_string(i % 9) + "\"/>\n";
      if (i % 2 == 0)
        layer += "  <" + std::string(name) + "_shadow position=\"" + std::to_string(i % 1024 + 5) +
                 "; " + std::to_string(i % 768 + 7) + "\"/>\n";
      std::string attributes;
      // 300 is 33 nines and 3 over, so cases 0 to 2 come 34 times each and the others 33 times. A
      // change here or to kPictures moves the object counts that the benchmarks check.
      switch (i % 9) {
        case 0:
          attributes = "object_type=\"item_by_type\" type_name=\"keys\"";
          break;
        case 1:
          attributes = "object_type=\"material\" cursor=\"hand\"";
          break;
        // The 34 pictures fall on 4 names with 5 stages each, so some share a stage: pictures 2
        // and 182 are both stage 2 of d2.
        case 2:
          attributes = "object_type=\"dynamic\" dynamic_object_name=\"d" + std::to_string(i % 4) +
                       "\" stage=\"" + std::to_string(i % 5) + "\"";
          break;
        case 3:
          attributes = "object_type=\"cat\" cat_stage=\"" + std::to_string(i % 3) + "\"";
          break;
        // The 33 pictures share ten names, m0 to m9, three or four pictures to a name.
        case 4:
          attributes = "multi_object_name=\"m" + std::to_string(i % 10) + "\"";
          break;
        // Remainders 5 to 8, 132 pictures in all, get no type, just one of six groups.
        default:
          attributes = "group=\"g" + std::to_string(i % 6) + "\"";
          break;
      }
      level += "  <" + std::string(name) + " " + attributes + "/>\n";
    }
    layer += "</root>\n";
    level += "</objects></" + std::string(kScene) + "></scenes></root>\n";
    layer_file_ = (objects / "layer_positions.xml").string();
    level_file_ = (root_ / "xml/levels" / (std::string(kScene) + ".xml")).string();
    WriteFile(layer_file_, layer);
    WriteFile(level_file_, level);
    // Counts the XML text alone, as this is what the expat benchmark reports as bytes processed.
    bytes_ = layer.size() + level.size();

    // The builder is given just the scene's name, so the game folder has to be the current
    // directory before a scene is built.
    platform::fs::set_current_directory(root_.string());
    registry_.disable_saving();
    halvo::mobrin::set_property_manager_registry(&registry_);
    registry_.add_manager(kScene, level_file_);
  }
  // The global registry pointer is cleared before registry_ dies with the object. The error_code
  // form of remove_all reports a failed removal without throwing, which in a destructor would end
  // the program.
  ~SceneFolder() {
    halvo::mobrin::set_property_manager_registry(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // A copy would remove the same folder a second time, and the global pointer would still refer to
  // the first object's registry.
  SceneFolder(const SceneFolder&) = delete;
  SceneFolder& operator=(const SceneFolder&) = delete;

  const std::string& layer_file() const { return layer_file_; }
  const std::string& level_file() const { return level_file_; }
  size_t bytes() const { return bytes_; }

 private:
  std::filesystem::path root_;
  std::string layer_file_;
  std::string level_file_;
  size_t bytes_ = 0;
  halvo::mobrin::PropertyManagerRegistry registry_;
};

SceneFolder& Folder() {
  static SceneFolder folder;
  return folder;
}

void BM_BuildScene(benchmark::State& state) {
  // Called for its effect: the first call writes the files and sets the registry, outside the
  // timed loop.
  Folder();
  halvo::orlen_vale::HiddenObjectsSceneBuilder builder;
  size_t objects = 0;
  for (auto _ : state) {
    // Each pass fills a fresh scene, so objects are not added up over the passes; the count
    // checked below is that of the last one.
    auto scene = std::make_shared<halvo::orlen_vale::OrlenValeScene>(kScene);
    builder.build(kScene, scene);
    objects = scene->object_count();
  }
  // The 300 pictures less the 33 dynamic and 34 cat stages, 4 dynamic
  // objects, the cat, 10 multi items, 6 standard objects, 2 task lists and
  // the group manager.
  if (objects < 250) state.SkipWithError("objects are missing");
  state.counters["objects"] = static_cast<double>(objects);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The objects of the pictures alone, over a resource table walked once: the
// builder's own share of the build above.
void BM_CreateSceneObjects(benchmark::State& state) {
  Folder();
  halvo::orlen_vale::SceneResourcesObject resources;
  // The folder walk happens here, once and untimed, which is what separates this benchmark from
  // the full build.
  resources.build(kScene);
  std::vector<std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>> objects;
  for (auto _ : state)
    halvo::orlen_vale::HiddenObjectsSceneBuilder::create_scene_objects(kScene, resources, objects);
  if (objects.size() < 240) state.SkipWithError("objects are missing");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Expat hands back the pointer given to XML_SetUserData, here the element counter.
void XMLCALL Start(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<int*>(data); }
void XMLCALL End(void*, const XML_Char*) {}

// Adds to elements without resetting it, so that two calls can sum two files. Each call makes its
// own parser and frees it whether or not the parse succeeds.
bool ExpatParse(const std::string& path, int& elements) {
  XML_Parser parser = expat_cp1251::make_parser();
  XML_SetUserData(parser, &elements);
  XML_SetElementHandler(parser, Start, End);
  const bool ok = expat_cp1251::parse_file(parser, path);
  XML_ParserFree(parser);
  return ok;
}

void BM_ExpatParseLevelAndLayer(benchmark::State& state) {
  const SceneFolder& folder = Folder();
  int elements = 0;
  for (auto _ : state) {
    // Reset in each pass, so the final check sees one pass: 451 elements in the layer file and 304
    // in the level file, 755 together, against a floor of 600.
    elements = 0;
    if (!ExpatParse(folder.level_file(), elements) || !ExpatParse(folder.layer_file(), elements))
      state.SkipWithError("expat failed");
  }
  if (elements < kPictures * 2) state.SkipWithError("elements are missing");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * folder.bytes()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_BuildScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateSceneObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatParseLevelAndLayer)->Unit(benchmark::kMillisecond);

// Both comparisons use the same expat run as their base. This one includes the folder walk and so
// has the far wider limit, 80 times against 5.
const AddComparison kBuild{
    {"BM_BuildScene", "BM_ExpatParseLevelAndLayer",
     "building a 300-picture scene against expat parsing its level and "
     "layer files (mostly the walk of its 450 files into the resource table)",
     80.0}};
const AddComparison kObjects{{"BM_CreateSceneObjects", "BM_ExpatParseLevelAndLayer",
                              "making the scene's objects over a walked table against expat "
                              "parsing its level and layer files",
                              5.0}};

}  // namespace

int main(int argc, char** argv) {
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
