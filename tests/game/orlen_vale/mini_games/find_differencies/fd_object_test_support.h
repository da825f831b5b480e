#pragma once
// What the find-the-differences game tests share: the hint tests' running
// game (the scene "room" current, its resources loaded, the hint battery
// active) with the scene's input handler, a game "fd" configured in the
// level, element pictures (opaque, partly transparent, with shadows) among
// the scene's resources, and recorders of the sounds played, the fades, the
// controls attached and the script records run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/mobrin/sound_notes.h"
#include "framework/base/MersenneTwister.h"
#include "game/orlen_vale/hints/hints_test_support.h"
#include "game/orlen_vale/mini_games/mini_games_test_support.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"

namespace fd_object_test {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using scene_objects_test::Picture;

// Opaque and transparent pixels of the generated pictures.
constexpr uint32_t kOpaque = 0xFF20A040u;
constexpr uint32_t kClear = 0x00000000u;
constexpr int kSide = 10;

// One element of the game: its level entry under "objects".
struct Element {
  std::string name;
  bool diff = false;
  int x = 0, y = 0;
  int deep = 0;
};

class FdFixture : public hints_test::HintsFixture {
 protected:
  static constexpr const char* kName = "fd";

  FdFixture() {
    Kovra::SeedSharedRand(5489u);
  }

  static std::string Path(const std::string& sub = "") {
    return std::string("root/scenes/room/mini_games/") + kName + sub;
  }

  // The element's picture "mini_games/<game>/<name>": kSide square, opaque
  // unless another picture is given.
  void WriteElementPicture(const std::string& name,
                           const Picture& picture = Picture(kSide, kSide, kOpaque),
                           const std::string& game = kName) const {
    WritePicture("mini_games/" + game + "/" + name, picture);
  }
  void WriteShadow(const std::string& name) const {
    WritePicture(std::string("mini_games/") + kName + "/shadows/" + name + "_shadow",
                 Picture(kSide, kSide, 0x80000000u));
  }
  // The pictures of the elements, and the game's set for the level:
  // `attributes` on the set, the elements' entries, then `inner`.
  std::string GameXml(const std::string& game, const std::string& attributes,
                      const std::vector<Element>& elements, const std::string& inner = "") const {
    std::string objects = "<objects>";
    for (const auto& e : elements) {
      WriteElementPicture(e.name, Picture(kSide, kSide, kOpaque), game);
      objects += "<" + e.name + " diff='" + (e.diff ? "true" : "false") + "' position='" +
                 std::to_string(e.x) + "; " + std::to_string(e.y) + "' deep_level='" +
                 std::to_string(e.deep) + "'/>";
    }
    objects += "</objects>";
    return "<" + game + " " + attributes + ">" + objects + inner + "</" + game + ">";
  }
  // The level with the one game kName.
  void WriteGame(const std::string& attributes, const std::vector<Element>& elements,
                 const std::string& inner = "") {
    WriteGames(GameXml(kName, attributes, elements, inner));
  }
  void WriteGames(const std::string& games_xml) {
    WriteScene("<objects/><mini_games>" + games_xml + "</mini_games>");
  }

  // The battery, the input handler and the recorders (write the level and
  // the pictures first).
  void Listen() {
    StartBattery();
    input = ov::find_scene_input_handler(*world->scene);
    if (!input) input = Add(std::make_shared<ov::OrlenValeSceneInputHandler>());
    mini_games_test::RecordFades(world->actions(), fades);
    mini_games_test::RecordCustomActions(world->actions(), records);
    mini_games_test::RecordTexts(
        world->actions(), halvo::mobrin_game::ActionName("item_by_name_change_title"), titles);
  }
  // The game of that name added to the scene, not yet updated.
  void AddGame(const std::string& name = kName) {
    game_object = Add(std::make_shared<ov::FindDifferenciesMiniGameSceneObject>(name));
  }
  // Listen, add the game, update until its control is there.
  void StartFd() {
    Listen();
    AddGame();
    UntilControl();
  }
  void UntilControl() {
    for (int i = 0; i < 3 && !game_object->control(); ++i) Update();
    ASSERT_TRUE(game_object->control()) << "the control was not built";
  }

  // The fades run as the game screen runs them, then the game.
  void RunFades(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / 0.01f + 0.5f); ++i) {
      for (const auto& fade : std::vector(fades))
        if (!fade->is_removed()) fade->update(0.01f);
      Update();
    }
  }

  // A press at the point of the screen, given to the game's control.
  void Click(int x, int y) {
    ASSERT_TRUE(game_object->control());
    halvo::mobrin::Input pointer;
    pointer.set_position({x, y});
    halvo::mobrin::SelectPressEvent event(pointer);
    game_object->control()->handle_event(event);
  }

  std::vector<std::string> SpotNames() const {
    std::vector<std::string> names;
    for (size_t i = 0; i < game_object->spot_count(); ++i)
      names.push_back(game_object->spot_at(i)->name());
    return names;
  }
  // The spot objects in the scene, in scene order.
  std::vector<std::shared_ptr<ov::FindDifferenciesSpotSceneObject>> SceneSpots() const {
    std::vector<std::shared_ptr<ov::FindDifferenciesSpotSceneObject>> spots;
    for (size_t i = 0; i < world->scene->object_count(); ++i)
      if (auto spot = std::dynamic_pointer_cast<ov::FindDifferenciesSpotSceneObject>(
              world->scene->object_at(i)))
        spots.push_back(spot);
    return spots;
  }
  bool InScene() const { return world->scene->find_object(game_object.get()) != nullptr; }
  size_t Played(const std::string& sound) const {
    const std::vector<std::string> names = played();
    return static_cast<size_t>(
        std::count(names.begin(), names.end(), ov::scene_sound_resource_name(sound)));
  }
  size_t Records(const std::string& name) const {
    return static_cast<size_t>(std::count(records.begin(), records.end(), name));
  }

  std::shared_ptr<ov::FindDifferenciesMiniGameSceneObject> game_object;
  std::shared_ptr<ov::OrlenValeSceneInputHandler> input;
  // The scene's sounds played: a sound the scene's table has not loaded is
  // asked for as a file of the scene's folder ("sounds/<name>").
  std::vector<std::string> played() const {
    return notes.asked_in(ov::scene_objects_folder("room"));
  }
  sound_test::SoundNotes notes{*app, env.root() + "/cached"};
  std::vector<std::shared_ptr<ov::AlphaFaderImageRenderable>> fades;
  std::vector<std::string> records;
  std::vector<std::string> titles;
};

}  // namespace fd_object_test
