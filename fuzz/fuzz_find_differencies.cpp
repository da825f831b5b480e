// The find-the-differences game running in a scene under arbitrary saved
// records, cursor moves, clicks and removals of its spots. The game and its
// spots come from an object stream as a saved scene holds them (references
// of another class fail the read) or the game is made fresh; it is built in
// a running scene with generated element pictures, a scene input handler
// and a hint battery, and then takes moves, clicks on either board, updates,
// hints, finds by name, removals of spot objects from the scene, trips out
// of the scene and back, and saves and loads, in any order. Never a crash,
// hang, sanitizer report or giant allocation; found never passes total once
// the game is built, what the game writes reads back to the same bytes, and
// a game out of its scene has given the scene's clicks and the battery back.
//
// Input layout (a missing byte reads as 0):
//   byte 0        the stream's exceptions: 13, 5 or 0 by its value mod 3;
//                 the whole byte seeds the shared generator (the draws)
//   bytes 1, 2    L, little-endian, at most the bytes left
//   L bytes       an object stream (header first) holding a vector of shared
//                 references to scene objects, as a saved scene holds them;
//                 the games and spots among them are added to the scene and
//                 the first game is played; L = 0 (or no game among them) makes a
//                 fresh game named "f"
//   then records until the input ends (at most 256), an op byte and:
//     op mod 8 = 0  cursor move to x = 2 * byte - 20, y = byte - 20
//                1  click at x = 2 * byte - 20, y = byte - 20 (the second
//                   board lies at 200; 0)
//                2  update of the game (and its fades) by byte / 32 seconds
//                3  the scene object at index byte mod count is removed
//                   when it is a spot
//                4  the battery asks for a hint
//                5  difference_found with a pool text
//                6  the game leaves its scene and comes back
//                7  the game and the scene's spots are saved and loaded
//                   copies take their places
//   A text is a byte: below 200 one of the pool texts, else a length byte
//   (mod 32) and that many raw bytes.
//
// The seeds in fuzz/corpus/fuzz_find_differencies are written by the game's
// seed test:
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_minigames_3_tests
//   --gtest_filter='FdObjectFuzzSeeds*'
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/base/MersenneTwister.h"
#include "framework/imagelib/ImageLib.h"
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
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/stream.h"
#include "platform/window.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
namespace fgs = fuzz_game_support;
using fgs::ObjectList;
using fgs::World;

constexpr const char* kTarget = "fuzz_find_differencies";
constexpr size_t kMaxRecords = 256;
constexpr int kSide = 16;

const char* const kPool[] = {"", "a", "b", "c", "p", "d", "A", "a/b", "shadows/a_shadow", "f"};

// The pictures of the game "f": three differences and a plain element, one
// half transparent, one with a shadow. The scene's resources are walked from
// the current folder, the scratch folder.
void write_pictures() {
  const std::string folder = ov::scene_objects_folder("room") + "/mini_games/f/";
  std::error_code ec;
  std::filesystem::create_directories(folder + "shadows", ec);
  std::vector<uint32_t> opaque(kSide * kSide, 0xFF3060A0u);
  std::vector<uint32_t> half(opaque);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide / 2; ++x) half[static_cast<size_t>(y) * kSide + x] = 0;
  const auto write = [](const std::string& path, std::vector<uint32_t>& pixels) {
    const auto image = ImageLib::Image::Borrow(pixels.data(), kSide, kSide);
    fuzz_support::Check(ImageLib::WritePNGImage(path, *image), kTarget, "cannot write a picture");
  };
  write(folder + "a.png", opaque);
  write(folder + "b.png", half);
  write(folder + "c.png", opaque);
  write(folder + "p.png", opaque);
  write(folder + "shadows/a_shadow.png", half);
}

// The pictures load into images of the application (headless), whose window
// size is also the control's default size. Called in the scratch folder.
void prepare_scratch_folder() {
  static const bool prepared = [] {
    const std::string& folder = fuzz_support::ScratchFolder(kTarget);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
      setenv(name, folder.c_str(), 1);
    platform::set_backend(platform::Backend::Headless);
    static Kovra::KovraAppBase app;
    app.width = 640;
    app.height = 480;
    Kovra::gKovraApp = &app;
    write_pictures();
    return true;
  }();
  (void)prepared;
}

// The game and the spots of the scene, in scene order.
ObjectList saved_objects(const World& world, const logic::BaseSceneObject* played) {
  ObjectList objects;
  for (size_t i = 0; i < world.scene->object_count(); ++i) {
    const auto& object = world.scene->object_at(i);
    if (object.get() == played ||
        std::dynamic_pointer_cast<ov::FindDifferenciesSpotSceneObject>(object))
      objects.push_back(object);
  }
  return objects;
}

void check_counts(const ov::FindDifferenciesMiniGameSceneObject& game, bool from_record) {
  if (!game.built() || from_record) return;
  fuzz_support::Check(game.found_count() <= game.total_count(), kTarget,
                      "more differences found than drawn");
}

void send(ov::FindDifferenciesMiniGameSceneObject& game, bool click, int x, int y) {
  if (!game.control()) return;
  halvo::mobrin::Input pointer;
  pointer.set_position({x, y});
  if (click) {
    halvo::mobrin::SelectPressEvent event(pointer);
    game.control()->handle_event(event);
  } else {
    halvo::mobrin::PositionEvent event(pointer, {0, 0});
    game.control()->handle_event(event);
  }
}

std::shared_ptr<ov::FindDifferenciesMiniGameSceneObject> first_game(const ObjectList& objects) {
  for (const auto& object : objects)
    if (auto game = std::dynamic_pointer_cast<ov::FindDifferenciesMiniGameSceneObject>(object))
      return game;
  return nullptr;
}

void run(World& world, const ObjectList& loaded, const uint8_t* data, size_t size) {
  fuzz_support::ByteInput input(data, size);
  auto next = [&] { return input.next(); };
  for (const auto& object : loaded)
    if (!world.holds(object.get())) world.scene->add_object(object);
  auto game = first_game(loaded);
  // A record may carry any counts; the check starts with a game built here.
  bool from_record = static_cast<bool>(game);
  if (!game) {
    game = std::make_shared<ov::FindDifferenciesMiniGameSceneObject>("f");
    world.scene->add_object(game);
  }
  for (int i = 0; i < 2; ++i) world.update(0.01f);
  for (size_t r = 0; r < kMaxRecords && input.more(); ++r) {
    const uint8_t op = next() % 8;
    switch (op) {
      case 0:
      case 1: {
        const int x = 2 * next() - 20, y = next() - 20;
        send(*game, op == 1, x, y);
        break;
      }
      case 2:
        world.update(static_cast<float>(next()) / 32.0f);
        break;
      case 3: {
        const size_t count = world.scene->object_count();
        const auto& object = world.scene->object_at(next() % count);
        if (std::dynamic_pointer_cast<ov::FindDifferenciesSpotSceneObject>(object))
          const auto removed = world.scene->remove_object(object.get());
        break;
      }
      case 4:
        world.battery->set_level(1.0f);
        world.battery->want_hint(world.item);
        break;
      case 5:
        game->difference_found(input.text(kPool));
        break;
      case 6:
        world.leave_and_return(game, kTarget);
        break;
      default: {
        const ObjectList objects = saved_objects(world, game.get());
        ObjectList copies = fgs::SavedAndLoaded(kTarget, objects);
        for (const auto& object : objects) world.scene->remove_object(object.get());
        world.check_released(kTarget);
        for (const auto& copy : copies) world.scene->add_object(copy);
        if (auto copy = first_game(copies)) game = copy;
        else world.scene->add_object(game);
        break;
      }
    }
    check_counts(*game, from_record);
    // A finished game has left: the run goes on with a fresh one.
    if (world.replace_finished(game, kTarget, "f")) from_record = false;
  }
  world.update(0.01f);
  check_counts(*game, from_record);
  fgs::SavedAndLoaded(kTarget, saved_objects(world, game.get()));
  world.finish(game.get(), kTarget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const fuzz_support::InFolder here(kTarget, fuzz_support::ScratchFolder(kTarget));
  prepare_scratch_folder();
  if (size < 1) return 0;
  const fgs::SavedHead head(data, size);
  // Each input draws the same differences however the runs before it drew.
  Kovra::SeedSharedRand(data[0]);

  fgs::LevelRegistry level(fuzz_support::ScratchTextFile(
      kTarget, "room.xml",
      "<root><scenes><room><mini_games><f diff_count=\"2\" "
      "second_cursor_offset=\"10; -5\">"
      "<first_board position=\"0; 0\" dimensions=\"200; 100\"/>"
      "<second_board position=\"200; 0\" dimensions=\"200; 100\"/>"
      "<objects><a diff=\"true\" position=\"4; 4\" deep_level=\"1\"/>"
      "<b diff=\"true\" position=\"10; 10\" deep_level=\"2\"/>"
      "<c diff=\"true\" position=\"40; 4\"/>"
      "<p position=\"8; 8\" deep_level=\"3\" shadow_offset=\"2; 2\"/></objects>"
      "<actions actions=\"show_interface\"/>"
      "</f></mini_games></room></scenes></root>"));
  level.add_empty_common_and_language(kTarget);
  ObjectList loaded;
  const bool read = head.length == 0 || fgs::ReadSaved(kTarget, data, head, loaded);
  // A record that does not read is not played.
  if (!read) return 0;
  // Only the game's own kinds join the scene (it has its handler and
  // resources already).
  std::erase_if(loaded, [](const auto& object) {
    return !std::dynamic_pointer_cast<ov::FindDifferenciesMiniGameSceneObject>(object) &&
           !std::dynamic_pointer_cast<ov::FindDifferenciesSpotSceneObject>(object);
  });
  World world;
  run(world, loaded, data + head.rest(), size - head.rest());
  return 0;
}
