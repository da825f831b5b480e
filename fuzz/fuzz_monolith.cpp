// The monolith of lit plates under damaged saved records and arbitrary
// level texts: its record read through the class factory, then its
// "phases_count" and phase "plates" texts written through the level's
// property manager (so the phase updaters run) between updates, clicks on
// plates and re-activations, in an active scene. Never a crash, hang,
// sanitizer report or giant allocation; the phase index stays in -1..10.
//
// Input layout: a length byte pair (little-endian, mod 2049), that many
// bytes of the record (a record that fails leaves a fresh object), then
// records until the input ends (at most 256); a missing byte reads as 0. A
// record is an op byte, then:
//   op mod 5 = 0   update by byte / 32 seconds
//              1   click: byte mod 5 picks plate a, b, c, "stone" or none
//              2   "phases_count" text
//              3   byte (mod 3) picks the phase set "pahse_<n>", "plates" text
//              4   the object leaves the scene and comes back
// A text is a length byte (mod 32) and that many raw bytes.
//
// The seeds in fuzz/corpus/fuzz_monolith are written by the monolith test
// program (HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_minigames_1_tests
// --gtest_filter='MonolithFuzzSeeds*'). A longer run:
//   build-fuzz/bin/fuzz_monolith -max_total_time=60 WORK fuzz/corpus/fuzz_monolith
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_game_support.h"
#include "fuzz/fuzz_support.h"
#include "halvo/AbstractFactory.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/mini_games/monolith/MonolithMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"

namespace {

namespace logic = halvo::mobrin_game::logic;
namespace ov = halvo::orlen_vale;
namespace fgs = fuzz_game_support;
using fgs::Game;
using Monolith = ov::MonolithMiniGameSceneObject;

constexpr const char* kTarget = "fuzz_monolith";
constexpr size_t kMaxRecords = 256;
constexpr size_t kMaxRecordBytes = 2048;
constexpr const char* kConfig = "root/scenes/room/mini_games/mono";
constexpr const char* kLevel =
    "<root><scenes><room><mini_games><mono phases_count=\"2\">"
    "<pahse_0 plates=\"a;b\" show_time=\"0.1\" shine_time=\"0.1\" hide_time=\"0.1\" "
    "wait_next_time=\"0.1\"/><pahse_1 plates=\"c\"/>"
    "</mono></mini_games></room></scenes></root>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  fgs::RecordInput input{data, size};
  const std::string record = input.record(kMaxRecordBytes);

  const fgs::LevelRegistry level(fgs::LevelFile(kTarget, kLevel));
  {
    logic::BaseGameSession session;
    auto game = std::make_shared<Game>();
    session.set_game(game);
    auto scene = std::make_shared<ov::OrlenValeScene>("room");
    std::shared_ptr<logic::BaseSceneObject> plates[4];
    const char* names[] = {"a", "b", "c", "stone"};
    for (int i = 0; i < 4; ++i) {
      plates[i] = std::make_shared<ov::MaterialSceneObject>(names[i], i + 1);
      scene->add_object(plates[i]);
    }
    scene->add_object(std::make_shared<ov::SceneResourcesObject>(
        std::make_shared<halvo::mobrin_game::ResourcesLoader>()));
    game->add_object(scene);
    const std::shared_ptr<Monolith> monolith = fgs::FromRecord<Monolith>(kTarget, record, "mono");
    scene->add_object(monolith);

    for (size_t records = 0; input.at < size && records < kMaxRecords; ++records) {
      switch (input.byte() % 5) {
        case 0:
          scene->update(static_cast<float>(input.byte()) / 32.0f);
          break;
        case 1: {
          const uint8_t pick = input.byte() % 5;
          session.actions().dispatch(
              logic::BaseAction::make_click_material_object(pick < 4 ? plates[pick] : nullptr));
          break;
        }
        case 2:
          fgs::SetLevelProperty(kConfig, "phases_count", input.text());
          break;
        case 3: {
          const std::string set = std::string(kConfig) + "/pahse_" + std::to_string(input.byte() % 3);
          fgs::SetLevelProperty(set, "plates", input.text());
          break;
        }
        default:
          if (scene->remove_object(monolith.get()) || monolith->scene() == nullptr)
            scene->add_object(monolith);
          break;
      }
      fuzz_support::Check(monolith->phase_index() >= -1 &&
                              monolith->phase_index() <= Monolith::max_phases,
                          kTarget, "phase index out of range");
    }
    game->remove_object(scene.get());
    session.remove_game();
  }
  return 0;
}
