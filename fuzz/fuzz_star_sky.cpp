// The star sky running in a scene under arbitrary records, designers' edits
// and clicks. The game comes from a saved record read through the class
// factory (or is made fresh), is built in a running scene with a scene input
// handler and a hint battery over a folder of four star files and their
// layer file, and then takes edits of its folder, star position and size,
// figure and action texts through the property manager (so its updaters
// run), clicks, links, hints, updates, draws and trips out of the scene and
// back, in any order. Never a crash, hang, sanitizer report or giant
// allocation; no update or draw takes longer than a few seconds whatever the
// stars' boxes hold; what the game writes reads back to the same bytes, and a
// game out of its scene has given the scene's clicks and the battery back.
//
// Input layout (a missing byte reads as 0):
//   byte 0        the stream's exceptions: 13, 5 or 0 by its value mod 3
//   bytes 1, 2    L, little-endian, at most the bytes left
//   L bytes       an object stream (header first) holding a shared reference
//                 to the game, as a saved scene holds it; L = 0 makes a fresh
//                 game named "g"
//   then records until the input ends (at most 256), an op byte and:
//     op mod 8 = 0  which byte (mod 6: the stars' "folder"; "position" or
//                   "dimensions" of star s<1 + byte mod 5>; the "stars" of
//                   figure "a" or "b" by a byte; the on-complete "actions";
//                   the control's "dimensions"), then a text
//                1  update of the game (and its fades) by byte / 32 seconds
//                2  a left press at x, y (two bytes each, little-endian,
//                   minus 0x8000) on the screen
//                3  a link of figure (byte) between star names (byte each,
//                   mod 6: s1..s5 or a missing one) straight into the figure
//                4  the battery asks for a hint
//                5  the game leaves its scene and comes back
//                6  the game is saved and a loaded copy takes its place
//                7  the control drawn into a picture
//   A text is a byte: below 200 one of the pool texts, else a length byte
//   (mod 32) and that many raw bytes.
//
// The seeds in fuzz/corpus/fuzz_star_sky are written by the star sky's seed
// test:
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_minigames_2_tests
//   --gtest_filter='StarSkyObjectFuzzSeeds*'
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_game_support.h"
#include "fuzz/fuzz_support.h"
#include "halvo/Exception.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameSceneObject.h"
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
using Sky = ov::StarSkyMiniGameSceneObject;

constexpr const char* kTarget = "fuzz_star_sky";
constexpr size_t kMaxRecords = 256;
// Far more than any frame needs; a walk over a huge line would pass it.
constexpr auto kFrameLimit = std::chrono::seconds(5);

const char* const kPool[] = {"",
                             "stars",
                             "../stars",
                             "/stars",
                             "c:stars",
                             "stars\\..",
                             "0; 0",
                             "10; 10",
                             "40; 10",
                             "-1; -1",
                             "2147483647; 2147483647",
                             "-2147483648; -2147483648",
                             "2147483647; -2147483648",
                             "99999999999; 1",
                             "0; 2147483647",
                             "1e30; -1e30",
                             "s1; s2; s3",
                             "s1; s2; s1",
                             "s3; ; s4",
                             "s1",
                             "s1; nothing",
                             "hide_interface",
                             "show_interface",
                             ";;;",
                             "abc",
                             "800; 600"};

// The game reads (and, when missing, writes) its language file and the star
// files in the current folder: the scratch folder is made the current one for
// each input, with the folder of stars s1..s5 (s5 in no figure) and their
// layer file.
void prepare_scratch_folder() {
  static const bool prepared = [] {
    const std::string folder = fuzz_support::ScratchFolder(kTarget);
    const std::string stars = folder + ov::scene_objects_folder("room") + "/stars";
    std::filesystem::create_directories(stars);
    for (int i = 1; i <= 5; ++i) {
      const std::string path = stars + "/s" + std::to_string(i) + ".png";
      fuzz_support::WriteFile(kTarget, path, "", 0);
    }
    const char layer[] =
        "<root><s1 position=\"10; 10\" dimensions=\"8; 8\" type_name=\"a\"/>"
        "<s2 position=\"100; 40\" dimensions=\"6; 6\" type_name=\"a\"/>"
        "<s3 position=\"50; 90\" type_name=\"b\"/><s4 position=\"-5; 300\" type_name=\"b\"/>"
        "</root>";
    fuzz_support::WriteFile(kTarget, stars + "/layer_positions.xml", layer, sizeof layer - 1);
    return true;
  }();
  (void)prepared;
}

// Updates the world; no update takes longer than the limit.
void update(World& world, float seconds) {
  const auto start = std::chrono::steady_clock::now();
  world.update(seconds);
  fuzz_support::Check(std::chrono::steady_clock::now() - start < kFrameLimit, kTarget,
                      "an update took too long");
}

void check_stars(const Sky& game) {
  constexpr int limit = ov::StarSkyStar::coordinate_limit;
  for (size_t i = 0; i < game.star_count(); ++i) {
    const auto& star = *game.star_at(i);
    const bool inside = std::abs(star.position().x) <= limit &&
                        std::abs(star.position().y) <= limit && star.dimensions().width >= 0 &&
                        star.dimensions().width <= limit && star.dimensions().height >= 0 &&
                        star.dimensions().height <= limit;
    fuzz_support::Check(inside, kTarget, "a star's box left the limits");
  }
}

void press(Sky& game, int x, int y) {
  if (!game.control()) return;
  halvo::mobrin::Input input;
  input.set_position({x, y});
  halvo::mobrin::SelectPressEvent event(input);
  if (static_cast<bool>(game.control()->accepts_event(event))) game.control()->handle_event(event);
}

void draw(Sky& game) {
  if (!game.control()) return;
  const auto start = std::chrono::steady_clock::now();
  ov::render_control_to_image(*game.control());
  fuzz_support::Check(std::chrono::steady_clock::now() - start < kFrameLimit, kTarget,
                      "a draw took too long");
}

void run(World& world, std::shared_ptr<Sky> game, const uint8_t* data, size_t size) {
  fuzz_support::ByteInput input(data, size);
  auto next = [&] { return input.next(); };
  auto text = [&] { return input.text(kPool); };
  auto word = [&] {
    const int low = next();
    return (low | (next() << 8)) - 0x8000;
  };
  world.scene->add_object(game);
  update(world, 0.01f);
  for (size_t r = 0; r < kMaxRecords && input.more(); ++r) {
    const std::string base = "root/scenes/room/mini_games/" + game->name();
    switch (next() % 8) {
      case 0: {
        const uint8_t which = next() % 6;
        if (which == 0) {
          fgs::SetLevelProperty(base + "/stars", "folder", text());
        } else if (which <= 2) {
          const std::string star = base + "/stars/s" + std::to_string(1 + next() % 5);
          fgs::SetLevelProperty(star, which == 1 ? "position" : "dimensions", text());
        } else if (which == 3) {
          fgs::SetLevelProperty(base + "/constellations/" + (next() % 2 ? "b" : "a"), "stars",
                                text());
        } else if (which == 4) {
          fgs::SetLevelProperty(base + "/on_complete", "actions", text());
        } else {
          fgs::SetLevelProperty(base, "dimensions", text());
        }
        break;
      }
      case 1:
        update(world, static_cast<float>(next()) / 32.0f);
        break;
      case 2: {
        const int x = word();
        const int y = word();
        press(*game, x, y);
        break;
      }
      case 3: {
        const size_t figure = next();
        const std::string a = "s" + std::to_string(next() % 6);
        const std::string b = "s" + std::to_string(next() % 6);
        if (game->constellation_count() > 0)
          game->constellation_at(figure % game->constellation_count()).add_link(a, b);
        break;
      }
      case 4:
        world.battery->set_level(1.0f);
        world.battery->want_hint(world.item);
        break;
      case 5:
        world.leave_and_return(game, kTarget);
        break;
      case 6:
        world.reload(game, kTarget);
        break;
      default:
        draw(*game);
        break;
    }
    check_stars(*game);
    // A finished game has left: the run goes on with a fresh one.
    world.replace_finished(game, kTarget, "g");
  }
  update(world, 0.01f);
  draw(*game);
  fgs::SavedAndLoaded(kTarget, *game);
  world.finish(game.get(), kTarget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  prepare_scratch_folder();
  const fuzz_support::InFolder here(kTarget, fuzz_support::ScratchFolder(kTarget));
  if (size < 1) return 0;
  const fgs::SavedHead head(data, size);

  fgs::LevelRegistry level(
      fuzz_support::ScratchTextFile(kTarget, "room.xml",
                                    "<root><scenes><room><mini_games><g>"
                                    "<stars folder=\"stars\"/>"
                                    "<on_complete actions=\"show_interface\"/>"
                                    "</g></mini_games></room></scenes></root>"));
  level.add_empty_common_and_language(kTarget);
  if (auto game = fgs::SavedOrFresh<Sky>(kTarget, data, head, "g")) {
    World world;
    run(world, game, data + head.rest(), size - head.rest());
  }
  return 0;
}
