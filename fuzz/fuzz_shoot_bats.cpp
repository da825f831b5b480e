// The shoot-the-bats game under damaged saved records and random input: its
// record read through the class factory (references of any class, counts of
// any size), then the game added to an active scene holding its input
// handler, a by-name task list and two animated bats, and driven by
// updates, clicks, hints, leaving and rejoining the scene, the scene's
// deactivation and bats leaving or coming back. Never a crash, hang,
// sanitizer report or giant allocation; whenever the game is out of its
// scene, the scene has its input handler.
//
// Input layout: a length byte pair (little-endian, mod 2049), that many
// bytes of the record (a record that fails leaves a fresh object named
// "hunt"), then records until the input ends (at most 256); a missing byte
// reads as 0. A record is an op byte, then:
//   op mod 6 = 0   update by byte / 32 seconds (flights first, then scene)
//              1   click at (byte, byte)
//              2   hint: byte mod 4 picks bat1, bat2, the stone or nothing
//              3   the game leaves the scene and is added again
//              4   the scene is deactivated and activated again
//              5   byte mod 2 picks a bat, which leaves the scene or comes back
//
// The seeds in fuzz/corpus/fuzz_shoot_bats are written by the test program
// (HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_minigames_3_tests
// --gtest_filter='ShootBatsFuzzSeeds*'). A longer run:
//   build-fuzz/bin/fuzz_shoot_bats -max_total_time=60 WORK fuzz/corpus/fuzz_shoot_bats
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/MemoryImage.h"
#include "fuzz/fuzz_support.h"
#include "halvo/AbstractFactory.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/mini_games/shoot_bats/ShootBatsMiniGameSceneObject.h"
#include "halvo/orlen_vale/renderables/Animation3dSceneObjectRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace {

namespace logic = halvo::mobrin_game::logic;
namespace ov = halvo::orlen_vale;
namespace a3d = halvo::mobrin::a3d;
using Bats = ov::ShootBatsMiniGameSceneObject;

constexpr const char* kTarget = "fuzz_shoot_bats";
constexpr size_t kMaxRecords = 256;
constexpr size_t kMaxRecordBytes = 2048;
constexpr const char* kLevel =
    "<root><scenes><room><mini_games><hunt bats=\"bat1; bat2;ghost\"/></mini_games>"
    "</room></scenes></root>";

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
};

// An opaque textured 40 x 30 rectangle whose drawn box starts at (x, 10).
std::shared_ptr<a3d::Animation> bat_animation(float x) {
  auto animation = std::make_shared<a3d::Animation>();
  a3d::MeshObject& object = animation->mesh_objects.emplace_back();
  const auto corner = [](float cx, float cy, float u, float v) {
    return a3d::Vertex{cx + 0.5f, -(cy + 0.5f), 0.0f, u, v, 0};
  };
  object.mesh.vertices = {corner(x, 10, 0, 0), corner(x + 40, 10, 1, 0),
                          corner(x + 40, 40, 1, 1), corner(x, 40, 0, 1)};
  object.mesh.indices = {0, 1, 2, 0, 2, 3};
  object.transform.compute_range();
  object.discrete_transform.compute_range();
  auto texture = std::make_shared<Kovra::MemoryImage>(nullptr);
  std::vector<uint32_t> texels(4, 0xFF804020u);
  texture->SetBits(texels.data(), 2, 2, true);
  object.material.textures = {texture};
  object.material.current_texture = texture;
  return animation;
}

// The object the class factory makes, its record read from the bytes.
std::shared_ptr<Bats> from_record(const std::string& bytes) {
  halvo::AbstractFactory* factory = halvo::find_factory(Bats::factory_name);
  fuzz_support::Check(factory != nullptr, kTarget, "no factory");
  auto* object = static_cast<halvo::io::Object*>(factory->create_obj());
  std::shared_ptr<Bats> bats(dynamic_cast<Bats*>(object));
  fuzz_support::Check(bats != nullptr, kTarget, "the factory made another class");
  {
    const auto buffer = fuzz_support::MemoryBuffer(true, bytes);
    halvo::io::IStream in(buffer.get());
    try {
      bats->read(in);
    } catch (const std::exception&) {
    }
    if (in.good()) return bats;
  }
  return std::make_shared<Bats>("hunt");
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
    std::vector<std::shared_ptr<halvo::mobrin_game::BaseRenderable>> shown;
    session.actions().subscribe(
        halvo::mobrin_game::action_names::add_renderable, [&shown](const logic::BaseAction& action) {
          if (shown.size() < 4096)
            shown.push_back(action.parameter<logic::AddRenderableParameter>().renderable);
        });
    auto game = std::make_shared<Game>();
    session.set_game(game);
    auto scene = std::make_shared<ov::OrlenValeScene>("room");
    auto resources = std::make_shared<ov::SceneResourcesObject>(
        std::make_shared<halvo::mobrin_game::ResourcesLoader>());
    scene->add_object(resources);
    scene->add_object(std::make_shared<ov::OrlenValeSceneInputHandler>());
    auto list = std::make_shared<ov::NecessaryObjectsByNameSceneObject>();
    scene->add_object(list);
    std::shared_ptr<ov::ItemByNameSceneObject> items[3];
    const char* names[] = {"bat1", "bat2", "stone"};
    for (int i = 0; i < 3; ++i) {
      items[i] = std::make_shared<ov::ItemByNameSceneObject>(names[i], i + 1);
      scene->add_object(items[i]);
      list->add_task_item(items[i]);
    }
    game->add_object(scene);
    resources->load_all();
    session.actions().dispatch(logic::BaseAction(halvo::mobrin_game::ActionName("resources_loaded")));
    // The bats' pictures once the table is there (the table would replace
    // them), overlapping by half.
    for (int i = 0; i < 2; ++i) {
      items[i]->set_renderable(
          std::make_shared<ov::Animation3dSceneObjectRenderable>(bat_animation(20.0f * i), 0));
      items[i]->set_position({60, 60});
      items[i]->set_visible(true);
    }
    const std::shared_ptr<Bats> bats = from_record(record);
    scene->add_object(bats);

    for (size_t records = 0; input.at < size && records < kMaxRecords; ++records) {
      switch (input.byte() % 6) {
        case 0: {
          const float seconds = static_cast<float>(input.byte()) / 32.0f;
          for (const auto& renderable : std::vector(shown))
            if (renderable && !renderable->is_removed()) renderable->update(seconds);
          scene->update(seconds);
          break;
        }
        case 1: {
          const int x = input.byte();
          const int y = input.byte();
          bats->set_cursor_position({x, y});
          bats->select_press();
          bats->select_release();
          break;
        }
        case 2: {
          const uint8_t pick = input.byte() % 4;
          bats->hint(pick < 3 ? items[pick] : nullptr);
          break;
        }
        case 3:
          scene->remove_object(bats.get());
          scene->add_object(bats);
          break;
        case 4:
          scene->on_deactivate();
          scene->on_activate();
          break;
        default: {
          const auto& item = items[input.byte() % 2];
          if (!scene->remove_object(item.get())) scene->add_object(item);
          break;
        }
      }
      if (bats->scene() == nullptr)
        fuzz_support::Check(ov::find_scene_input_handler(*scene) != nullptr, kTarget,
                            "the game left without giving the input back");
    }
    game->remove_object(scene.get());
    session.remove_game();
  }
  halvo::mobrin::set_property_manager_registry(nullptr);
  return 0;
}
