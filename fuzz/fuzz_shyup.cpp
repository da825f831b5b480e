// The shyup puzzle under damaged saved records, arbitrary "items_count"
// texts and random drags: its record read through the class factory, then
// updates (its fades run with them), presses, moves and releases anywhere on
// the screen (presses outside the field leave the game, which the scene
// hides), item counts written through the level's property manager, and
// starts by the scene's script (which resume a hidden game). Never a crash,
// hang, sanitizer report or giant allocation; at most 64 items.
//
// Input layout: a length byte pair (little-endian, mod 2049), that many
// bytes of the record (a record that fails leaves a fresh object), then
// records until the input ends (at most 256); a missing byte reads as 0. A
// record is an op byte, then:
//   op mod 6 = 0   update by byte / 32 seconds
//              1   press at (byte x 4, byte x 4) on the screen
//              2   move to (byte x 4, byte x 4)
//              3   release at (byte x 4, byte x 4)
//              4   "items_count" text
//              5   start_mini_game "shyup" "shy" by the scene's script
// A text is a length byte (mod 32) and that many raw bytes.
//
// The seeds in fuzz/corpus/fuzz_shyup are written by the mini-games II test
// program (HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_minigames_2_tests
// --gtest_filter='ShyupFuzzSeeds*'). A longer run:
//   build-fuzz/bin/fuzz_shyup -max_total_time=60 WORK fuzz/corpus/fuzz_shyup
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "halvo/AbstractFactory.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameSceneObject.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/SceneActions.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"

namespace {

namespace logic = halvo::mobrin_game::logic;
namespace ov = halvo::orlen_vale;
namespace m = halvo::mobrin;
using Shyup = ov::ShyupMiniGameSceneObject;

constexpr const char* kTarget = "fuzz_shyup";
constexpr size_t kMaxRecords = 256;
constexpr size_t kMaxRecordBytes = 2048;
constexpr const char* kGame = "root/scenes/room/mini_games/shy/game";
constexpr const char* kLevel =
    "<root><scenes><room><mini_games><shy position=\"0; 0\" dimensions=\"800; 600\">"
    "<game items_count=\"2\" position=\"100; 100\" dimensions=\"400; 300\">"
    "<item_1 position=\"110; 110\" dimensions=\"20; 20\" value=\"7\">"
    "<target position=\"200; 0\" dimensions=\"20; 20\"/></item_1>"
    "<item_2 position=\"140; 110\" dimensions=\"20; 20\" value=\"8\">"
    "<target position=\"200; 100\" dimensions=\"20; 20\"/></item_2></game>"
    "<target position=\"0; 200\" dimensions=\"20; 20\"/>"
    "<on_complete actions=\"hide_interface\"/></shy></mini_games></room></scenes></root>";

class Game : public logic::BaseGame {};

const std::string& level_file() {
  static const std::string file = fuzz_support::ScratchTextFile(kTarget, "room.xml", kLevel);
  return file;
}

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  halvo::math::Point2<int> point() {
    const int x = byte() * 4;
    return {x, byte() * 4};
  }
  std::string text() {
    const size_t length = byte() % 32;
    std::string out;
    for (size_t i = 0; i < length && at < size; ++i) out.push_back(static_cast<char>(data[at++]));
    return out;
  }
};

std::shared_ptr<Shyup> from_record(const std::string& bytes) {
  halvo::AbstractFactory* factory = halvo::find_factory(Shyup::factory_name);
  fuzz_support::Check(factory != nullptr, kTarget, "no factory");
  auto* object = static_cast<halvo::io::Object*>(factory->create_obj());
  std::shared_ptr<Shyup> shyup(dynamic_cast<Shyup*>(object));
  fuzz_support::Check(shyup != nullptr, kTarget, "the factory made another class");
  const auto buffer = fuzz_support::MemoryBuffer(true, bytes);
  halvo::io::IStream in(buffer.get());
  try {
    shyup->read(in);
  } catch (const std::exception&) {
  }
  if (!in.good()) return std::make_shared<Shyup>("shy");
  return shyup;
}

void set_level(const std::string& path, const std::string& name, const std::string& value) {
  halvo::properties::PropertyManager* level = halvo::mobrin::find_property_manager("room");
  if (level == nullptr) return;
  halvo::properties::Properties* set = level->find_properties(path);
  if (set == nullptr) set = level->add_properties(path);
  if (halvo::properties::Property* property = set->find_own(name))
    property->set_value(value);
  else
    set->add_property(std::make_shared<halvo::properties::Property>(name, value));
}

// The running shyup of the scene, if any.
std::shared_ptr<Shyup> running(const ov::OrlenValeScene& scene) {
  for (size_t i = 0; i < scene.object_count(); ++i)
    if (auto found = std::dynamic_pointer_cast<Shyup>(scene.object_at(i))) return found;
  return nullptr;
}

template <class E>
void send(const std::shared_ptr<Shyup>& shyup, const halvo::math::Point2<int>& at) {
  if (!shyup || !shyup->control()) return;
  m::Input in;
  in.set_position(at);
  E event(in);
  shyup->control()->handle_event(event);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  Input input{data, size};
  const size_t length = (input.byte() | (size_t{input.byte()} << 8)) % (kMaxRecordBytes + 1);
  std::string record;
  for (size_t i = 0; i < length && input.at < size; ++i)
    record.push_back(static_cast<char>(data[input.at++]));

  halvo::mobrin::PropertyManagerRegistry registry;
  registry.disable_saving();
  halvo::mobrin::set_property_manager_registry(&registry);
  registry.add_manager("room", level_file());
  {
    logic::BaseGameSession session;
    auto game = std::make_shared<Game>();
    session.set_game(game);
    std::vector<std::shared_ptr<ov::AlphaFaderImageRenderable>> fades;
    session.actions().subscribe(
        halvo::mobrin_game::action_names::add_renderable, [&fades](const logic::BaseAction& action) {
          const auto& added = action.parameter<logic::AddRenderableParameter>();
          if (auto fade = std::dynamic_pointer_cast<ov::AlphaFaderImageRenderable>(added.renderable))
            if (fades.size() < 64) fades.push_back(fade);
        });
    auto scene = std::make_shared<ov::OrlenValeScene>("room");
    scene->add_object(std::make_shared<ov::SceneResourcesObject>(
        std::make_shared<halvo::mobrin_game::ResourcesLoader>()));
    game->add_object(scene);
    scene->add_object(from_record(record));

    for (size_t records = 0; input.at < size && records < kMaxRecords; ++records) {
      const std::shared_ptr<Shyup> shyup = running(*scene);
      switch (input.byte() % 6) {
        case 0: {
          const float seconds = static_cast<float>(input.byte()) / 32.0f;
          for (const auto& fade : std::vector(fades))
            if (!fade->is_removed()) fade->update(seconds);
          std::erase_if(fades, [](const auto& fade) { return fade->is_removed(); });
          scene->update(seconds);
          break;
        }
        case 1:
          send<m::SelectPressEvent>(shyup, input.point());
          break;
        case 2: {
          m::Input in;
          in.set_position(input.point());
          m::PositionEvent event(in, {0, 0});
          if (shyup && shyup->control()) shyup->control()->handle_event(event);
          break;
        }
        case 3:
          send<m::SelectReleaseEvent>(shyup, input.point());
          break;
        case 4:
          set_level(kGame, "items_count", input.text());
          break;
        default: {
          halvo::mobrin_game::NamedProperties start("start_mini_game");
          start.set("type", "shyup");
          start.set("name", "shy");
          ov::run_scene_record(*scene, start);
          break;
        }
      }
      for (const auto& object : {running(*scene), shyup})
        if (object)
          fuzz_support::Check(object->item_count() <= static_cast<size_t>(Shyup::max_items),
                              kTarget, "too many items");
    }
    for (const auto& fade : fades) fade->set_on_finished({});
    game->remove_object(scene.get());
    session.remove_game();
  }
  halvo::mobrin::set_property_manager_registry(nullptr);
  return 0;
}
