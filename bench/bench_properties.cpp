// The property system against the standard library and expat.
//
// get_string two bases deep: a holder reads a value that only the base of
// its set's base holds (three sets searched, the text copied out), against
// one std::map lookup of the same name in a map of the same size with the
// text copied out. Goal: within 5 x of the map.
//
// Each row of the closing table is a Comparison; the level-file rows below
// add theirs the same way.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_common.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyHolder.h"
#include "halvo/properties/PropertyManager.h"

namespace {

using bench_common::AddComparison;

// ---- get_string two bases deep ------------------------------------------------------------

using halvo::properties::Properties;
using halvo::properties::Property;
using halvo::properties::PropertyHolder;
using halvo::properties::PropertyManager;

constexpr int kPropertiesPerSet = 20;

// The names a layout set holds ("pos", "size", "color", ...), numbered.
std::string PropertyName(int set, int i) {
  static const char* const kinds[] = {"pos", "size", "color", "font", "align", "visible", "text"};
  return std::string(kinds[i % 7]) + "_" + std::to_string(set) + "_" + std::to_string(i);
}

void Fill(Properties* set, int number) {
  for (int i = 0; i < kPropertiesPerSet; ++i)
    set->add_property(std::make_shared<Property>(PropertyName(number, i), "120; 45"));
}

void BM_GetStringTwoBasesDeep(benchmark::State& state) {
  PropertyManager manager;
  Properties* style = manager.add_properties("root/styles/big");
  Properties* group = manager.add_properties("root/styles/buttons");
  Properties* button = manager.add_properties("root/gui/menu/button_ok");
  Fill(style, 0);
  Fill(group, 1);
  Fill(button, 2);
  style->add_property(std::make_shared<Property>("font", "FONT_MAIN_BIG"));
  group->add_base("root/styles/big");
  button->add_base("root/styles/buttons");
  PropertyHolder holder(&manager, "root/gui/menu/button_ok");
  const std::string name = "font", fallback = "FONT_MAIN";
  for (auto _ : state) benchmark::DoNotOptimize(holder.get_string(name, fallback));
  if (button->find_own("font") != nullptr) state.SkipWithError("the value was added to the set");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_MapLookup(benchmark::State& state) {
  std::map<std::string, std::string> map;
  for (int set = 0; set < 3; ++set)
    for (int i = 0; i < kPropertiesPerSet; ++i) map[PropertyName(set, i)] = "120; 45";
  map["font"] = "FONT_MAIN_BIG";
  const std::string name = "font";
  for (auto _ : state) {
    const auto it = map.find(name);
    std::string text = it == map.end() ? std::string() : it->second;
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_GetStringTwoBasesDeep);
BENCHMARK(BM_MapLookup);
const AddComparison kGetString{{"BM_GetStringTwoBasesDeep", "BM_MapLookup",
                                "get_string two bases deep against a map lookup", 5.0}};

// ==== Level-file rows ========================================================================
// The layout-file benchmarks (load and save of a generated level file
// against expat on the same bytes) go here, with their own includes, and add
// their rows with AddComparison.

// A generated level file of 2,000 sets (scene objects with their places,
// sizes, images and Cyrillic captions, and numbered task items), written as
// the layout managers write it. Loading it into a layout manager is set
// against expat reading the same bytes into the same sets (path to name and
// value, in windows-1251); writing it, against expat reading it. Both read
// the same file from disk (the page cache after the first pass); expat is
// handed the code page's table.
}  // namespace

#include <expat.h>

#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "platform/text.h"
#include "tests/support/ExpatCp1251.h"

namespace {

using halvo::mobrin::MobrinPropertyManager;

constexpr int kLevelSets = 2000;

std::string MakeLevelText() {
  MobrinPropertyManager manager;
  manager.disable_saving();
  for (int i = 0; i < kLevelSets; ++i) {
    const std::string n = std::to_string(i);
    if (i % 4 == 3) {
      char path[64];
      std::snprintf(path, sizeof path, "level/tasks/item.%05d", i);
      Properties* task = manager.add_properties(path);
      task->add_property(std::make_shared<Property>("object", "object_" + n));
      // "Найти" in windows-1251.
      task->add_property(std::make_shared<Property>("caption", "\xCD\xE0\xE9\xF2\xE8 " + n));
      continue;
    }
    Properties* object = manager.add_properties("level/scene/objects/object_" + n);
    object->add_property(std::make_shared<Property>("image", "/images/level/object_" + n + ".png"));
    object->add_property(std::make_shared<Property>(
        "position", std::to_string(i % 1024) + "; " + std::to_string(i % 768)));
    object->add_property(std::make_shared<Property>("dimensions", "64; 48"));
    object->add_property(std::make_shared<Property>("visible", i % 3 ? "true" : "false"));
    object->add_property(std::make_shared<Property>("layer", std::to_string(i % 5)));
    object->add_property(std::make_shared<Property>("color", "255; 255; 255; 255"));
  }
  std::string text;
  if (!manager.layout_text(text)) std::abort();
  return text;
}

const bench_common::TempFile& LevelFile() {
  static const bench_common::TempFile file("bench-properties", "level.xml", MakeLevelText());
  return file;
}

void BM_LevelFileLoad(benchmark::State& state) {
  const bench_common::TempFile& file = LevelFile();
  size_t sets = 0;
  for (auto _ : state) {
    MobrinPropertyManager manager;
    manager.disable_saving();
    manager.load_file(file.path());
    sets = manager.properties_map().size();
    // The sets are released inside the timing, as expat's are.
  }
  if (sets != static_cast<size_t>(kLevelSets)) state.SkipWithError("sets are missing");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_LevelFileWrite(benchmark::State& state) {
  const bench_common::TempFile& file = LevelFile();
  MobrinPropertyManager manager;
  manager.disable_saving();
  manager.load_file(file.path());
  std::string text;
  for (auto _ : state) {
    if (!manager.layout_text(text)) state.SkipWithError("not written");
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The whole save: the text, the temporary file flushed to the disk, the
// backup link and the rename.
void BM_LevelFileSave(benchmark::State& state) {
  const bench_common::TempFile& file = LevelFile();
  MobrinPropertyManager manager;
  manager.disable_saving();
  manager.load_file(file.path());
  const std::string target = file.path() + ".saved.xml";
  for (auto _ : state) manager.save(target);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

using ExpatSets = std::map<std::string, std::map<std::string, std::string>>;

struct ExpatLevel {
  ExpatSets* sets = nullptr;  // null: parse only
  std::vector<std::string> paths;
};

void XMLCALL LevelStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  ExpatLevel& level = *static_cast<ExpatLevel*>(data);
  if (level.sets == nullptr) return;
  std::string path = level.paths.empty() ? std::string() : level.paths.back() + "/";
  path += platform::utf8_to_cp1251(name);
  if (attributes[0] != nullptr) {
    auto& set = (*level.sets)[path];
    for (int i = 0; attributes[i]; i += 2)
      set.emplace(platform::utf8_to_cp1251(attributes[i]),
                  platform::utf8_to_cp1251(attributes[i + 1]));
  }
  level.paths.push_back(std::move(path));
}

void XMLCALL LevelEnd(void* data, const XML_Char*) {
  ExpatLevel& level = *static_cast<ExpatLevel*>(data);
  if (level.sets != nullptr) level.paths.pop_back();
}

bool ExpatReadLevel(const std::string& path, ExpatSets* sets) {
  ExpatLevel level;
  level.sets = sets;
  XML_Parser parser = expat_cp1251::make_parser();
  XML_SetUserData(parser, &level);
  XML_SetElementHandler(parser, LevelStart, LevelEnd);
  const bool ok = expat_cp1251::parse_file(parser, path);
  XML_ParserFree(parser);
  return ok;
}

void BM_ExpatLevelSets(benchmark::State& state) {
  const bench_common::TempFile& file = LevelFile();
  size_t sets = 0;
  for (auto _ : state) {
    ExpatSets read;
    if (!ExpatReadLevel(file.path(), &read)) state.SkipWithError("expat failed");
    sets = read.size();
  }
  // expat does not number the task items: they fold into one path.
  if (sets != static_cast<size_t>(kLevelSets - kLevelSets / 4 + 1))
    state.SkipWithError("sets are missing");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_ExpatLevelParse(benchmark::State& state) {
  const bench_common::TempFile& file = LevelFile();
  for (auto _ : state)
    if (!ExpatReadLevel(file.path(), nullptr)) state.SkipWithError("expat failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_LevelFileLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatLevelSets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelFileWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelFileSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatLevelParse)->Unit(benchmark::kMillisecond);
const AddComparison kLevelLoad{{"BM_LevelFileLoad", "BM_ExpatLevelSets",
                                "loading a 2,000-set level file against expat reading it into sets",
                                3.0}};
const AddComparison kLevelWrite{{"BM_LevelFileWrite", "BM_ExpatLevelParse",
                                 "writing a 2,000-set level file against expat parsing it", 3.0}};
const AddComparison kLevelSave{{"BM_LevelFileSave", "BM_ExpatLevelParse",
                                "saving it (flushed to the disk) against expat parsing it", 10.0}};

// ==== End of the level-file rows ==============================================================

}  // namespace

int main(int argc, char** argv) {
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
