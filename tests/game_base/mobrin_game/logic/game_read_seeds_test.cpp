// The seed corpus of fuzz/fuzz_game_read.cpp, written by the test classes
// (which share their names and bodies with the target's): each seed is the
// target's mode byte, then a stream with its header holding a scene
// reference and the game (a reference, or the body the target reads into
// its attached game). The test checks that the folder holds exactly these,
// and rewrites it when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_gamelogic_test --gtest_filter='GameReadSeeds.*'
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_test_classes.h"
#include "support/FuzzCorpus.h"

namespace {

using namespace game_test;
using halvo::mobrin_game::logic::BaseGame;
using halvo::mobrin_game::logic::BaseGameObject;
using halvo::mobrin_game::logic::BaseScene;
using halvo::mobrin_game::logic::BaseSceneObject;

// The target's mode bytes: exceptions 13 / 5 / 0 by the value modulo 3;
// the bit of 4 reads the game's body into the attached game.
constexpr char kRoot = 0, kRootSkipping = 1, kRootMasked = 2, kIntoAttached = 6,
               kIntoAttachedMasked = 5;

std::string seed(char mode, const std::string& stream) { return std::string(1, mode) + stream; }

std::shared_ptr<Room> room_with(const char* name,
                                std::vector<std::shared_ptr<BaseSceneObject>> objects) {
  auto room = std::make_shared<Room>(name);
  for (auto& object : objects) room->add_object(object);
  return room;
}

test_support::Seeds game_read_seeds() {
  test_support::Seeds seeds;

  // A room with items, a handler and its focus on one of them; a game with a
  // counter, a room and a plain scene.
  {
    auto b = std::make_shared<Item>("b");
    auto hall = room_with("hall", {std::make_shared<Item>("a"), std::make_shared<Handler>("h"), b});
    hall->focus = b;
    auto key = std::make_shared<Item>("key");
    auto cellar = room_with("cellar", {key, std::make_shared<Handler>("ch")});
    cellar->focus = key;
    auto plain = std::make_shared<BaseScene>("plain");
    plain->add_object(std::make_shared<Item>("p"));
    auto game = std::make_shared<BaseGame>();
    game->add_object(std::make_shared<Counter>("c"));
    game->add_object(cellar);
    game->add_object(plain);
    const std::string stream =
        written([&](OStream& out) { out << std::shared_ptr<BaseScene>(hall) << game; }, true);
    seeds.push_back({"scene_and_game", seed(kRoot, stream)});
    seeds.push_back({"scene_and_game_masked", seed(kRootMasked, stream)});
  }
  // The scene read first is also the game's: a shared reference across roots.
  {
    auto shared = room_with("shared", {std::make_shared<Handler>("h")});
    auto game = std::make_shared<BaseGame>();
    game->add_object(std::make_shared<Counter>("c"));
    game->add_object(shared);
    seeds.push_back(
        {"shared_root_scene",
         seed(kRoot,
              written([&](OStream& out) { out << std::shared_ptr<BaseScene>(shared) << game; },
                      true))});
  }
  // A room whose focus is an item another scene of the game holds.
  {
    auto wanderer = std::make_shared<Item>("wanderer");
    auto watcher = std::make_shared<Room>("watcher");
    watcher->focus = wanderer;
    auto game = std::make_shared<BaseGame>();
    game->add_object(room_with("holder", {wanderer}));
    seeds.push_back(
        {"focus_elsewhere",
         seed(kRootSkipping,
              written([&](OStream& out) { out << std::shared_ptr<BaseScene>(watcher) << game; },
                      true))});
  }
  // No scene; a game body with null entries, read into the attached game.
  {
    const std::string stream = written(
        [](OStream& out) {
          out << std::shared_ptr<BaseScene>();
          out << int32_t{0}
              << std::vector<std::shared_ptr<BaseGameObject>>{
                     nullptr, std::make_shared<Counter>("c"), nullptr,
                     room_with("room",
                               {std::make_shared<Handler>("h"), std::make_shared<Item>("i")})};
        },
        true);
    seeds.push_back({"nulls_into_attached", seed(kIntoAttached, stream)});
    seeds.push_back({"nulls_into_attached_masked", seed(kIntoAttachedMasked, stream)});
  }
  // A game body listing one scene twice: refused.
  {
    auto twice = room_with("twice", {std::make_shared<Item>("x")});
    seeds.push_back(
        {"scene_twice",
         seed(kIntoAttached,
              written(
                  [&](OStream& out) {
                    out << std::shared_ptr<BaseScene>();
                    out << int32_t{0} << std::vector<std::shared_ptr<BaseGameObject>>{twice, twice};
                  },
                  true))});
  }
  // A plain scene holding an object of a class nobody registered (with the
  // null count block the core accepts for a skipped object); no game.
  {
    Bytes body;
    body.i32(0).str("gaps").i32(3);
    body.raw(
        first_object(3, new_name("class game_read_test::Item"), labelled("a"), 4, new_name("long"))
            .data);
    body.i32(5).raw(new_name("class game_read_test::Unknown").data).body(labelled("?")).i32(0);
    body.raw(first_object(6, known(2), labelled("b"), 7, known(3)).data);
    Bytes stream;
    stream.raw(stream_header());
    stream.raw(
        first_object(2, new_name("class halvo::mobrin_game::logic::BaseScene"), body, 8, known(3))
            .data);
    stream.i32(0).i32(0);
    seeds.push_back({"unknown_class", seed(kRootSkipping, stream.data)});
  }
  // Nothing at all.
  seeds.push_back({"empty", seed(kRoot, written(
                                            [](OStream& out) {
                                              out << std::shared_ptr<BaseScene>()
                                                  << std::shared_ptr<BaseGame>();
                                            },
                                            true))});
  return seeds;
}

TEST(GameReadSeeds, CorpusFilesAreWhatTheWriterWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_GAME_READ_CORPUS, game_read_seeds(),
                                                     4096);
}

}  // namespace
