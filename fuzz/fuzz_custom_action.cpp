// Script records of any name and parameters dispatched as "custom_action" to
// an active game scene with objects: material objects (one in a sub-scene),
// takeable ones, a sound-groups object, a mini-game, a resources table and a
// level with stored lists (one of which executes itself).
//
// The input is text, one record per line: the name, then fields separated by
// a tab, each "key=value" (a field without '=' is a key with an empty
// value). After each record the scene steps a quarter of a second.
//
// No record crashes, hangs or grows the scene past one new object per record
// (a trigger or a mini-game).
//
// The seed corpus is what the scene actions' test writes; that test checks
// the files and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/orlen_vale_script_test --gtest_filter='SceneActions*Fuzz*'
// A longer run, with a folder of your own (WORK below):
//   build-fuzz/bin/fuzz_custom_action -max_total_time=60 WORK fuzz/corpus/fuzz_custom_action
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/SoundsSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/orlen_vale/script/SceneActions.h"

namespace {

namespace logic = halvo::mobrin_game::logic;
namespace ov = halvo::orlen_vale;
using halvo::mobrin_game::NamedProperties;

constexpr const char* kTarget = "fuzz_custom_action";
constexpr size_t kMaxRecords = 64;

constexpr const char* kLevel =
    "<root><scenes><room><stored_actions>"
    "<list actions=\"show_object; hide_object_1\">"
    "<show_object name=\"a; b\"/><hide_object_1 name=\"c\" action_delay=\"0.5\"/></list>"
    "<loop actions=\"execute\"><execute name=\"loop\"/></loop>"
    "</stored_actions></room></scenes></root>";

class Game : public logic::BaseGame {};

const std::string& level_file() {
  static const std::string file = fuzz_support::ScratchTextFile(kTarget, "room.xml", kLevel);
  return file;
}

// One record of a line: the name, then tab-separated "key=value" fields.
NamedProperties parse_record(std::string_view line) {
  NamedProperties record;
  size_t start = 0;
  bool first = true;
  while (start <= line.size()) {
    size_t end = line.find('\t', start);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view field = line.substr(start, end - start);
    if (first) {
      record.set_name(std::string(field));
      first = false;
    } else {
      const size_t equals = field.find('=');
      if (equals == std::string_view::npos)
        record.set(std::string(field), std::string());
      else
        record.set(std::string(field.substr(0, equals)), std::string(field.substr(equals + 1)));
    }
    start = end + 1;
  }
  return record;
}

std::shared_ptr<ov::OrlenValeScene> make_scene() {
  auto scene = std::make_shared<ov::OrlenValeScene>("room");
  scene->add_object(std::make_shared<ov::MaterialSceneObject>("a", 1));
  scene->add_object(std::make_shared<ov::MaterialSceneObject>("b", 2));
  auto c = std::make_shared<ov::MaterialSceneObject>("c", 3);
  c->set_sub_scene("s1");
  scene->add_object(c);
  scene->add_object(std::make_shared<ov::TakeableSceneObject>("t", 4));
  scene->add_object(std::make_shared<ov::SoundsSceneObject>());
  scene->add_object(std::make_shared<ov::BaseMiniGameSceneObject>("mg"));
  scene->add_object(std::make_shared<ov::SceneResourcesObject>(
      std::make_shared<halvo::mobrin_game::ResourcesLoader>()));
  return scene;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();

  halvo::mobrin::PropertyManagerRegistry registry;
  registry.disable_saving();
  halvo::mobrin::set_property_manager_registry(&registry);
  registry.add_manager("room", level_file());
  {
    logic::BaseGameSession session;
    auto game = std::make_shared<Game>();
    session.set_game(game);
    auto scene = make_scene();
    game->add_object(scene);
    const size_t objects_before = scene->object_count();

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    size_t records = 0;
    while (start < text.size() && records < kMaxRecords) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      const NamedProperties record = parse_record(text.substr(start, end - start));
      session.actions().dispatch(
          logic::BaseAction::make(halvo::mobrin_game::action_names::custom_action, record));
      scene->update(0.25f);
      ++records;
      start = end + 1;
    }
    // Removals may shrink the scene; only triggers and mini-games add.
    fuzz_support::Check(scene->object_count() <= objects_before + records, kTarget,
                        "a record added more than one object");
    game->remove_object(scene.get());
    session.remove_game();
  }
  halvo::mobrin::set_property_manager_registry(nullptr);
  return 0;
}
