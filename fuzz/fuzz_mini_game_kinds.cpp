// Mini-games started, hidden, saved and loaded in a scene in random order:
// the scene's start_mini_game record and hide_mini_game action over the six
// kinds (and kinds and names that make nothing), with the whole scene written
// and read back between them. The scene is either in no game (nothing starts
// playing: which object lands where, every kind's saved record in both
// places) or the current scene of a running game with no level (every kind
// starts, stops and resumes without its configuration; the scene steps a
// quarter of a second after each record).
//
// Never a crash, hang or sanitizer report; and always: a hidden entry holds
// a game of its own name; a start adds at most one object; a save and load
// keeps the objects' classes in order and the hidden names.
//
// Input layout: a mode byte (odd: the scene runs in a game), then records
// until the input ends (at most 256); a missing byte reads as 0. A record is
// an op byte, then:
//   op mod 3 = 0   start: kind byte, name byte
//              1   hide: name byte
//              2   save and load (the scene read back replaces it)
// kind byte mod 9: find_differencies, pipes, monolith_plate, star_sky,
//   shoot_bats, shyup, "Pipes", "", "circles"; name byte mod 4: "a", "b",
//   "c", "".
//
// The seeds in fuzz/corpus/fuzz_mini_game_kinds are written by the kinds'
// test (HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_minigames_3_tests
// --gtest_filter='MiniGameKindsFuzzSeeds*'). A longer run:
//   build-fuzz/bin/fuzz_mini_game_kinds -max_total_time=60 WORK fuzz/corpus/fuzz_mini_game_kinds
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "halvo/AbstractFactory.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"
#include "tests/game/orlen_vale/mini_games/kinds/kinds_test_support.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;

class Game : public logic::BaseGame {};

constexpr const char* kTarget = "fuzz_mini_game_kinds";
constexpr size_t kMaxRecords = 256;
const char* const kKinds[] = {"find_differencies",
                              "pipes",
                              "monolith_plate",
                              "star_sky",
                              "shoot_bats",
                              "shyup",
                              "Pipes",
                              "",
                              "circles"};
const char* const kNames[] = {"a", "b", "c", ""};

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool done() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
};

// The classes of the scene's objects in order, then the hidden names.
std::vector<std::string> described(const ov::OrlenValeScene& scene) {
  std::vector<std::string> text;
  for (size_t i = 0; i < scene.object_count(); ++i) {
    const auto object = scene.object_at(i);
    const auto& target = *object;
    text.push_back(halvo::type_name_of(typeid(target)));
  }
  for (const auto& [name, game] : scene.hidden_mini_games()) text.push_back("hidden " + name);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  Reader input{data, size};
  const bool running = input.byte() & 1;
  halvo::mobrin::PropertyManagerRegistry registry;
  registry.disable_saving();
  halvo::mobrin::set_property_manager_registry(&registry);
  logic::BaseGameSession session;
  auto game = std::make_shared<Game>();
  if (running) session.set_game(game);
  auto scene = std::make_shared<ov::OrlenValeScene>("room");
  if (running) game->add_object(scene);
  for (size_t records = 0; !input.done() && records < kMaxRecords; ++records) {
    const uint8_t op = input.byte() % 3;
    if (op == 0) {
      const char* kind = kKinds[input.byte() % std::size(kKinds)];
      const char* name = kNames[input.byte() % std::size(kNames)];
      const size_t before = scene->object_count();
      kinds_test::start(*scene, kind, name);
      fuzz_support::Check(scene->object_count() <= before + 1, kTarget,
                          "a start added more than one object");
    } else if (op == 1) {
      kinds_test::hide(*scene, kNames[input.byte() % std::size(kNames)]);
    } else {
      const std::vector<std::string> before = described(*scene);
      auto loaded = kinds_test::saved_and_loaded(scene);
      fuzz_support::Check(loaded != nullptr, kTarget, "the scene did not read back");
      if (!loaded) break;
      fuzz_support::Check(described(*loaded) == before, kTarget,
                          "the scene read back holds other objects or hidden games");
      if (running) game->remove_object(scene.get());
      scene = std::move(loaded);
      if (running) game->add_object(scene);
    }
    if (running) {
      fuzz_support::Check(scene->is_active(), kTarget, "the running scene is not active");
      scene->update(0.25f);
    }
    for (const auto& [name, game] : scene->hidden_mini_games()) {
      fuzz_support::Check(game && game->config_name() == name && game->scene() == nullptr, kTarget,
                          "a hidden entry holds no game of its name, or one still in the scene");
    }
  }
  if (running) {
    game->remove_object(scene.get());
    session.remove_game();
  }
  halvo::mobrin::set_property_manager_registry(nullptr);
  return 0;
}
