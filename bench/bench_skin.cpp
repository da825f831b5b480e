// The skin against the standard library.
//
// Skin::position of a value that is already a layout property: one holder is
// made and released per call (bound to the set of the path, registered with
// the language manager), the property is found and its text parsed into two
// integers; against one std::map lookup of the same key in a map of the same
// size, with the text copied out. The layout manager holds 200 sets of 20
// properties each, as a screen's layout does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench_common.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"

namespace {

constexpr int kSets = 200;
constexpr int kPropertiesPerSet = 20;
constexpr double kGoal = 40.0;

std::string SetPath(int set) { return "root/gui/screen_" + std::to_string(set) + "/button"; }

std::string PropertyName(int i) {
  if (i == 0) return "position";
  static const char* const kinds[] = {"size", "color", "font", "align", "visible", "text"};
  return std::string(kinds[i % 6]) + "_" + std::to_string(i);
}

// The registry with the language manager filled, and a skin over it (no
// values file and no resources: every read finds its property).
struct World {
  World() : file("bench-skin", "properties_en.xml", "<root/>\n") {
    registry.disable_saving();
    halvo::mobrin::set_property_manager_registry(&registry);
    registry.add_manager(halvo::mobrin::lang_property_manager_id, file.path());
    halvo::mobrin::MobrinPropertyManager* manager = halvo::mobrin::lang_property_manager();
    for (int set = 0; set < kSets; ++set) {
      halvo::properties::Properties* properties = manager->add_properties(SetPath(set));
      for (int i = 0; i < kPropertiesPerSet; ++i)
        properties->add_property(
            std::make_shared<halvo::properties::Property>(PropertyName(i), "120; 45"));
    }
    skin = std::make_unique<halvo::mobrin::Skin>(nullptr, "", "en", "", false);
  }
  ~World() {
    skin.reset();
    halvo::mobrin::set_property_manager_registry(nullptr);
  }

  bench_common::TempFile file;
  halvo::mobrin::PropertyManagerRegistry registry;
  std::unique_ptr<halvo::mobrin::Skin> skin;
};

World& TheWorld() {
  static World world;
  return world;
}

void BM_SkinPosition(benchmark::State& state) {
  World& world = TheWorld();
  const std::string path = SetPath(kSets / 2);
  for (auto _ : state) {
    const halvo::math::Point2<int> position = world.skin->position(path);
    benchmark::DoNotOptimize(position);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MapLookup(benchmark::State& state) {
  std::map<std::string, std::string> values;
  for (int set = 0; set < kSets; ++set)
    for (int i = 0; i < kPropertiesPerSet; ++i)
      values[SetPath(set) + "/@" + PropertyName(i)] = "120; 45";
  const std::string key = SetPath(kSets / 2) + "/@position";
  for (auto _ : state) {
    std::string text = values.find(key)->second;
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SkinPosition);
BENCHMARK(BM_MapLookup);

class SkinReporter : public bench_common::RateReporter {
 public:
  void Finalize() override {
    RateReporter::Finalize();
    const double ratio = bench_common::Ratio(bench_common::Rate("BM_MapLookup"),
                                             bench_common::Rate("BM_SkinPosition"));
    if (ratio > 0)
      std::printf(
          "\nSkin::position of an existing property against a map lookup: %.2f x the time "
          "(goal: at most %g)\n",
          ratio, kGoal);
  }
};

}  // namespace

int main(int argc, char** argv) {
  SkinReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
