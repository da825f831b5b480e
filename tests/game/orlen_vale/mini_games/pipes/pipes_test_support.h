#pragma once
// What the pipes tests share: the hint tests' running game (the scene
// "room" current, its resources loaded, the hint battery active), a pipes
// mini-game "pipes1" configured in the scene's level, square tile pictures
// with one marked pixel among its resources, and a recorder of the scene
// sounds played.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/mobrin/sound_notes.h"
#include "game/orlen_vale/hints/hints_test_support.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameSceneObject.h"

namespace pipes_test {

namespace ov = halvo::orlen_vale;
using scene_objects_test::Picture;

class PipesFixture : public hints_test::HintsFixture {
 protected:
  static constexpr const char* kName = "pipes1";
  // Side of the generated tile pictures.
  static constexpr int kTile = 8;

  // The mini-game's property set, with a sub-path ("/board").
  static std::string Path(const std::string& sub = "") {
    return std::string("root/scenes/room/mini_games/") + kName + sub;
  }

  // A tile picture "mini_games/pipes1/<suffix>": transparent, kTile square,
  // with the pixel (x, y) set to `mark`.
  void WriteTile(const std::string& suffix, int x, int y, uint32_t mark) const {
    WritePicture(std::string("mini_games/") + kName + "/" + suffix,
                 Picture(kTile, kTile, 0x00000000u, {{x, y, mark}}));
  }

  // The level with the mini-game's set: `attributes` on the set itself,
  // `inner` inside it (board, target_chains, ...). Double quotes only, or
  // single ones as WriteScene takes them.
  void WriteGame(const std::string& attributes, const std::string& inner) {
    WriteScene("<objects/><mini_games><" + std::string(kName) + " " + attributes + ">" + inner +
               "</" + kName + "></mini_games>");
  }
  // A one-row board of the connector texts, columns from 0.
  static std::string Row(const std::vector<std::string>& connectors) {
    std::string xml = "<board dimensions='" + std::to_string(connectors.size()) + "; 1'><y_0>";
    for (size_t x = 0; x < connectors.size(); ++x)
      xml += "<x_" + std::to_string(x) + " connectors='" + connectors[x] + "'/>";
    return xml + "</y_0></board>";
  }
  // The target chains, each "sx; sy" to "ex; ey".
  static std::string Chains(const std::vector<std::pair<std::string, std::string>>& chains) {
    std::string xml = "<target_chains count='" + std::to_string(chains.size()) + "'>";
    for (size_t n = 0; n < chains.size(); ++n)
      xml += "<target_" + std::to_string(n + 1) + " start='" + chains[n].first + "' end='" +
             chains[n].second + "'/>";
    return xml + "</target_chains>";
  }

  // The game running (write the pictures and the level first), the
  // mini-game added and built: its control exists.
  void StartPipes() {
    StartBattery();
    pipes = std::make_shared<ov::PipesMiniGameSceneObject>(kName);
    Add(pipes);
    for (int i = 0; i < 3 && !pipes->control(); ++i) Update();
    ASSERT_TRUE(pipes->control()) << "the board was not built";
    control = pipes->control().get();
  }

  size_t Played(const std::string& sound) const {
    const std::vector<std::string> names = played();
    return static_cast<size_t>(
        std::count(names.begin(), names.end(), ov::scene_sound_resource_name(sound)));
  }

  std::shared_ptr<ov::PipesMiniGameSceneObject> pipes;
  ov::PipesMiniGameControl* control = nullptr;
  // The scene's sounds played: a sound the scene's table has not loaded is
  // asked for as a file of the scene's folder ("sounds/<name>").
  std::vector<std::string> played() const {
    return notes.asked_in(ov::scene_objects_folder("room"));
  }
  sound_test::SoundNotes notes{*app, env.root() + "/cached"};
};

}  // namespace pipes_test
