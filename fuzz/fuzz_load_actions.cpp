// Script action lists of an arbitrary level: the input's first line is the
// marks the scene's key holder holds (a ";" list), the rest is the level file
// of the scene "room". Every set of the level with an "actions" attribute is
// loaded as an action list, run on the scene (marks set and reset by the
// records as they run) and the scene's delayed actions are run out.
//
// Never a crash or a hang; one record per entry of a list; loading adds at
// most the entry's set and its conditions set per entry, and loading a list
// again adds nothing; the scene never holds more delayed actions than the
// records run.
//
// The seed corpus is what the script test writes; that test checks the files
// and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_script_test --gtest_filter='*FuzzSeeds*'
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"

namespace {

namespace logic = halvo::mobrin_game::logic;
namespace ov = halvo::orlen_vale;
using halvo::mobrin_game::NamedProperties;

constexpr const char* kTarget = "fuzz_load_actions";
constexpr const char* kScene = "room";
// Lists loaded from one level at most: a level of thousands of lists says
// nothing more than one of a hundred.
constexpr size_t kMaxLists = 100;

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

class Game : public logic::BaseGame {};

// The (path, list text) of every set holding an "actions" attribute, taken
// before loading adds sets.
std::vector<std::pair<std::string, std::string>> action_lists(
    const halvo::properties::PropertyManager& level) {
  std::vector<std::pair<std::string, std::string>> lists;
  for (const auto& [path, set] : level.properties_map()) {
    if (lists.size() == kMaxLists) break;
    if (const halvo::properties::Property* list = set ? set->find_own("actions") : nullptr)
      lists.emplace_back(path, list->value());
  }
  return lists;
}

void run_lists(halvo::properties::PropertyManager& level, ov::OrlenValeScene& scene) {
  for (const auto& [path, text] : action_lists(level)) {
    const size_t entries = ov::split_list(text).size();
    const size_t sets_before = level.properties_map().size();
    std::vector<NamedProperties> records;
    ov::load_actions(text, path, kScene, records);
    Check(records.size() == entries, "not one record per entry");
    const size_t sets_loaded = level.properties_map().size();
    Check(sets_loaded <= sets_before + 2 * entries, "loading added more than two sets an entry");
    ov::load_actions(text, path, kScene, records);
    Check(level.properties_map().size() == sets_loaded, "loading a list again added sets");

    const size_t queued_before = scene.delayed_actions().size();
    ov::run_actions(records, &scene);
    Check(scene.delayed_actions().size() <= queued_before + records.size(),
          "more delayed actions than records");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t line_end = input.find('\n');
  const std::string marks = input.substr(0, line_end);
  const std::string level_text = line_end == std::string::npos ? "" : input.substr(line_end + 1);
  const std::string file = fuzz_support::ScratchFolder(kTarget) + "room.xml";
  fuzz_support::WriteFile(kTarget, file, level_text.data(), level_text.size());

  halvo::mobrin::PropertyManagerRegistry registry;
  registry.disable_saving();
  halvo::mobrin::set_property_manager_registry(&registry);
  registry.add_manager(kScene, file);
  halvo::properties::PropertyManager* level = halvo::mobrin::find_property_manager(kScene);
  Check(level != nullptr, "the level was not registered");

  {
    logic::BaseGameSession session;
    auto game = std::make_shared<Game>();
    auto scene = std::make_shared<ov::OrlenValeScene>(kScene);
    session.set_game(game);
    game->add_object(scene);
    auto keys = std::make_shared<ov::KeyHolderSceneObject>();
    scene->add_object(keys);
    for (const std::string& mark : ov::split_list(marks)) keys->set_mark(mark);
    // The marks' own handlers are the key holder's business; these stand in.
    session.actions().subscribe(halvo::mobrin_game::action_names::custom_action,
                                [&keys](const logic::BaseAction& action) {
                                  const auto& record = action.parameter<NamedProperties>();
                                  std::string name;
                                  record.get_string("name", name);
                                  if (record.name() == "set_mark") keys->set_mark(name);
                                  if (record.name() == "reset_mark") keys->reset_mark(name);
                                });

    if (level) run_lists(*level, *scene);
    for (int step = 0; step < 3; ++step) scene->update(0.5f);
    game->remove_object(scene.get());
    session.remove_game();
  }
  halvo::mobrin::set_property_manager_registry(nullptr);
  return 0;
}
