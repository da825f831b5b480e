// The pipes mini-game running in a scene under arbitrary records, designers'
// edits and clicks. The game comes from a saved record read through the
// class factory (or is made fresh), is built in a running scene with a
// scene input handler and a hint battery, and then takes edits of its
// dimension, chain and connector texts through the property manager (so its
// updaters run), clicks, submits, hints, updates and trips out of the scene
// and back, in any order. Never a crash, hang, sanitizer report or giant
// allocation; the board stays within 20 x 20 with at most 5 chains, what the
// game writes reads back to the same bytes, and a game out of its scene has
// given the scene's clicks and the battery back.
//
// Input layout (a missing byte reads as 0):
//   byte 0        the stream's exceptions: 13, 5 or 0 by its value mod 3
//   bytes 1, 2    L, little-endian, at most the bytes left
//   L bytes       an object stream (header first) holding a shared reference
//                 to the game, as a saved scene holds it; L = 0 makes a fresh
//                 game named "p"
//   then records until the input ends (at most 256), an op byte and:
//     op mod 7 = 0  which byte (mod 6: board "dimensions", chains "count",
//                   a cell's "connectors" at column and row bytes mod 22,
//                   "start", "end" or "type" of target_<1 + byte mod 6>), text
//                1  update of the game (and its fades) by byte / 32 seconds
//                2  a turn: quarter turns (byte mod 9 - 4), column and row
//                   (byte mod 24 - 2 each) through the control
//                3  submit
//                4  the battery asks for a hint
//                5  the game leaves its scene and comes back
//                6  the game is saved and a loaded copy takes its place
//   A text is a byte: below 200 one of the pool texts, else a length byte
//   (mod 32) and that many raw bytes.
//
// The seeds in fuzz/corpus/fuzz_pipes_game are written by the pipes game's
// seed test:
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_minigames_1_tests
//   --gtest_filter='PipesGameFuzzSeeds*'
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_game_support.h"
#include "fuzz/fuzz_support.h"
#include "halvo/Exception.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/stream.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
namespace fgs = fuzz_game_support;
using fgs::World;

constexpr const char* kTarget = "fuzz_pipes_game";
constexpr size_t kMaxRecords = 256;

const char* const kPool[] = {"",           "0",           "1",          "-1",
                             "5",          "7",           "20",         "25",
                             "2147483647", "-2147483648", "3; 2",       "25; 3",
                             "-3; 4",      "20; 20",      "1; 1",       "0; 0",
                             "-1; -1",     "2; 0",        "1; 0; 1; 0", "0; 1; 0; 1",
                             "1; 1; 1; 1", "2; 0; 2; 0",  "1; 0; 1",    "1;1;1;1;1",
                             "abc",        ";;;",         "1e30",       "99999999999; 1"};

void check_board(const ov::PipesMiniGameSceneObject& game) {
  const auto& board = game.board();
  fuzz_support::Check(board.width() <= 20 && board.height() <= 20 && board.chain_count() <= 5,
                      kTarget, "the board is larger than the game allows");
}

void run(World& world, std::shared_ptr<ov::PipesMiniGameSceneObject> game, const uint8_t* data,
         size_t size) {
  fuzz_support::ByteInput input(data, size);
  auto next = [&] { return input.next(); };
  auto text = [&] { return input.text(kPool); };
  world.scene->add_object(game);
  for (int i = 0; i < 2; ++i) world.update(0.01f);
  for (size_t r = 0; r < kMaxRecords && input.more(); ++r) {
    const std::string base = "root/scenes/room/mini_games/" + game->name();
    switch (next() % 7) {
      case 0: {
        const uint8_t which = next() % 6;
        if (which == 0) {
          fgs::SetLevelProperty(base + "/board", "dimensions", text());
        } else if (which == 1) {
          fgs::SetLevelProperty(base + "/target_chains", "count", text());
        } else if (which == 2) {
          const int x = next() % 22, y = next() % 22;
          fgs::SetLevelProperty(base + "/board/y_" + std::to_string(y) + "/x_" + std::to_string(x),
                                "connectors", text());
        } else {
          static const char* const kChainNames[] = {"start", "end", "type"};
          const std::string chain =
              base + "/target_chains/target_" + std::to_string(1 + next() % 6);
          fgs::SetLevelProperty(chain, kChainNames[which - 3], text());
        }
        break;
      }
      case 1:
        world.update(static_cast<float>(next()) / 32.0f);
        break;
      case 2: {
        const int32_t turns = next() % 9 - 4;
        const int32_t x = next() % 24 - 2, y = next() % 24 - 2;
        if (game->control()) game->control()->rotate_cell(turns, {x, y});
        break;
      }
      case 3:
        game->submit();
        break;
      case 4:
        world.battery->set_level(1.0f);
        world.battery->want_hint(world.item);
        break;
      case 5:
        world.leave_and_return(game, kTarget);
        break;
      default:
        world.reload(game, kTarget);
        break;
    }
    check_board(*game);
    // A finished game has left: the run goes on with a fresh one.
    world.replace_finished(game, kTarget, "p");
  }
  world.update(0.01f);
  check_board(*game);
  fgs::SavedAndLoaded(kTarget, *game);
  world.finish(game.get(), kTarget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  // The game reads (and, when missing, writes) its language file in the
  // current folder: each input runs in the scratch folder.
  const fuzz_support::InFolder here(kTarget, fuzz_support::ScratchFolder(kTarget));
  if (size < 1) return 0;
  const fgs::SavedHead head(data, size);

  fgs::LevelRegistry level(
      fuzz_support::ScratchTextFile(kTarget, "room.xml",
                                    "<root><scenes><room><mini_games><p>"
                                    "<board dimensions=\"3; 1\"><y_0>"
                                    "<x_1 connectors=\"1; 0; 1; 0\"/></y_0></board>"
                                    "<target_chains count=\"1\"><target_1 start=\"0; 0\" "
                                    "end=\"2; 0\"/></target_chains>"
                                    "<actions actions=\"show_interface\"/>"
                                    "</p></mini_games></room></scenes></root>"));
  level.add_empty_common_and_language(kTarget);
  if (auto game = fgs::SavedOrFresh<ov::PipesMiniGameSceneObject>(kTarget, data, head, "p")) {
    World world;
    run(world, game, data + head.rest(), size - head.rest());
  }
  return 0;
}
