// The designers' script actions: a list of 50 records, each with 3
// conditions on the scene's marks, in a level of 2,000 property sets. One
// pass loads the list (`load_actions`: every parameter read through a
// property holder of the level) and runs it on a scene (`run_actions`: each
// record's 3 conditions read and tested, then dispatched to one subscriber).
// Against it: the same parameter and condition texts read from a std::map of
// std::maps built once from the level, the same records built from them and
// the same marks tested in a std::set.
//
// The second row runs the loaded records only (the conditions are read from
// the level at every run) against the maps' condition reads alone.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_common.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/mobrin_game/utils/NumberSuffix.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"

namespace {

namespace logic = halvo::mobrin_game::logic;
namespace ov = halvo::orlen_vale;
using halvo::mobrin_game::NamedProperties;

constexpr int kRecords = 50;
constexpr int kSets = 2000;
constexpr const char* kScene = "bench";
constexpr const char* kOwner = "root/owner";
const char* const kTypes[] = {"show_object", "hide_object", "play_sound", "drop_object",
                              "set_object_state"};
const char* const kConditions[] = {"have_marks", "have_not_marks", "have_marks_2"};

using Maps = std::map<std::string, std::map<std::string, std::string>>;

// The list text and the level: per record its set, its conditions set and
// one set per condition (250 sets), then filler sets up to 2,000.
struct Level {
  std::string list;
  std::string xml;
};

Level MakeLevel() {
  Level level;
  std::string owner;
  for (int i = 0; i < kRecords; ++i) {
    const std::string entry = std::string(kTypes[i % 5]) + "_" + std::to_string(i);
    level.list += (i ? "; " : "") + entry;
    owner += "<" + entry + " name=\"object_" + std::to_string(i) +
             "\" action_delay=\"0\"><conditions conditions=\"have_marks; have_not_marks; "
             "have_marks_2\"><have_marks keys=\"a; b\"/><have_not_marks keys=\"c\"/>"
             "<have_marks_2 keys=\"b\"/></conditions></" +
             entry + ">";
  }
  std::string filler;
  for (int i = 0; i < kSets - 5 * kRecords - 2; ++i)
    filler += "<set_" + std::to_string(i) + " value=\"" + std::to_string(i) + "\"/>";
  level.xml = "<root marker=\"1\"><owner actions=\"" + level.list + "\">" + owner + "</owner>" +
              filler + "</root>";
  return level;
}

class Game : public logic::BaseGame {};

// The level registered under the scene's name, and the scene, with the
// marks a and b, active in a game whose dispatcher has one subscriber.
struct World {
  World() {
    const Level level = MakeLevel();
    list = level.list;
    folder = std::filesystem::temp_directory_path() /
             ("bench_script_actions_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "bench.xml").string();
    std::ofstream(file) << level.xml;
    registry.disable_saving();
    halvo::mobrin::set_property_manager_registry(&registry);
    registry.add_manager(kScene, file);
    session.set_game(game);
    game->add_object(scene);
    auto keys = std::make_shared<ov::KeyHolderSceneObject>();
    scene->add_object(keys);
    keys->set_mark("a");
    keys->set_mark("b");
    session.actions().subscribe(halvo::mobrin_game::action_names::custom_action,
                                [this](const logic::BaseAction&) { ++dispatched; });
  }
  ~World() {
    game->remove_object(scene.get());
    session.remove_game();
    halvo::mobrin::set_property_manager_registry(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  size_t SetCount() {
    return halvo::mobrin::find_property_manager(kScene)->properties_map().size();
  }

  // Every set of the level with its own properties.
  Maps BuildMaps() {
    Maps maps;
    for (const auto& [path, set] : halvo::mobrin::find_property_manager(kScene)->properties_map())
      for (const auto& property : set->property_list())
        maps[path][property->name()] = property->value();
    return maps;
  }

  std::filesystem::path folder;
  std::string list;
  halvo::mobrin::PropertyManagerRegistry registry;
  logic::BaseGameSession session;
  std::shared_ptr<Game> game = std::make_shared<Game>();
  std::shared_ptr<ov::OrlenValeScene> scene = std::make_shared<ov::OrlenValeScene>(kScene);
  long dispatched = 0;
};

const std::string& Text(const Maps& maps, const std::string& path, const std::string& name) {
  static const std::string empty;
  const auto set = maps.find(path);
  if (set == maps.end()) return empty;
  const auto found = set->second.find(name);
  return found == set->second.end() ? empty : found->second;
}

// The 3 conditions of the record, read from the maps and tested on the marks.
bool MapConditionsHold(const Maps& maps, const std::string& base,
                       const std::set<std::string>& marks) {
  for (const char* condition : kConditions) {
    std::string type = condition;
    halvo::mobrin_game::strip_number_suffix(type);
    const bool wanted = type == "have_marks";
    for (const std::string& key : ov::split_list(Text(maps, base + "/" + condition, "keys")))
      if ((marks.count(key) != 0) != wanted) return false;
  }
  return true;
}

// The records as load_actions builds them, from the maps.
std::vector<NamedProperties> MapRecords(const Maps& maps, const std::string& list) {
  std::vector<NamedProperties> records;
  for (const std::string& entry : ov::split_list(list)) {
    std::string name = entry;
    halvo::mobrin_game::strip_number_suffix(name);
    NamedProperties record(name);
    const std::string path = std::string(kOwner) + "/" + entry;
    if (const ov::ActionType* type = ov::find_action_type(name))
      for (const ov::ActionParameter& parameter : type->parameters)
        record.set(parameter.name, Text(maps, path, parameter.name));
    record.set("action_delay", Text(maps, path, "action_delay"));
    record.set("conditions", Text(maps, path + "/conditions", "conditions"));
    record.set("conditions_prop_base", path + "/conditions");
    record.set("property_manager_id", kScene);
    records.push_back(std::move(record));
  }
  return records;
}

void BM_ScriptLoadAndRun(benchmark::State& state) {
  World world;
  std::vector<NamedProperties> records;
  ov::load_actions(world.list, kOwner, kScene, records);  // adds the defaults once
  const size_t sets = world.SetCount();
  for (auto _ : state) {
    ov::load_actions(world.list, kOwner, kScene, records);
    benchmark::DoNotOptimize(ov::run_actions(records, world.scene.get()));
  }
  if (world.SetCount() != sets) state.SkipWithError("the level grew");
  if (world.dispatched != static_cast<long>(state.iterations() * kRecords))
    state.SkipWithError("not every record ran");
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_MapsReadAndTest(benchmark::State& state) {
  World world;
  std::vector<NamedProperties> loaded;
  ov::load_actions(world.list, kOwner, kScene, loaded);
  const Maps maps = world.BuildMaps();
  const std::set<std::string> marks = {"a", "b"};
  long ran = 0;
  for (auto _ : state) {
    for (const NamedProperties& record : MapRecords(maps, world.list)) {
      std::string base;
      record.get_string("conditions_prop_base", base);
      if (MapConditionsHold(maps, base, marks)) ++ran;
    }
    benchmark::ClobberMemory();
  }
  if (ran != static_cast<long>(state.iterations() * kRecords))
    state.SkipWithError("not every record held");
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ScriptRunLoaded(benchmark::State& state) {
  World world;
  std::vector<NamedProperties> records;
  ov::load_actions(world.list, kOwner, kScene, records);
  for (auto _ : state) benchmark::DoNotOptimize(ov::run_actions(records, world.scene.get()));
  if (world.dispatched != static_cast<long>(state.iterations() * kRecords))
    state.SkipWithError("not every record ran");
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_MapsTestConditions(benchmark::State& state) {
  World world;
  std::vector<NamedProperties> records;
  ov::load_actions(world.list, kOwner, kScene, records);
  const Maps maps = world.BuildMaps();
  const std::set<std::string> marks = {"a", "b"};
  long ran = 0;
  for (auto _ : state) {
    for (const NamedProperties& record : records) {
      std::string base;
      record.get_string("conditions_prop_base", base);
      if (MapConditionsHold(maps, base, marks)) ++ran;
    }
    benchmark::ClobberMemory();
  }
  if (ran != static_cast<long>(state.iterations() * kRecords))
    state.SkipWithError("not every record held");
  state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_ScriptLoadAndRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapsReadAndTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptRunLoaded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapsTestConditions)->Unit(benchmark::kMicrosecond);

const bench_common::AddComparison kLoadAndRun{
    {"BM_ScriptLoadAndRun", "BM_MapsReadAndTest",
     "50 records with 3 conditions each loaded from a level of 2,000 sets and run, against the "
     "same texts read from a std::map of std::maps",
     10.0}};
const bench_common::AddComparison kRun{
    {"BM_ScriptRunLoaded", "BM_MapsTestConditions",
     "50 loaded records run (3 conditions each read from the level), against the same condition "
     "texts read from a std::map of std::maps",
     10.0}};

}  // namespace

int main(int argc, char** argv) {
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
