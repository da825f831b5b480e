#pragma once
// What the star-sky object tests share: the hint tests' running game (the
// scene "room", the hint battery active), a star sky "sky1" configured in the
// scene's level, a folder of generated star pictures with the artists' layer
// file, and recorders of the closing fades and the script records the game
// runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/orlen_vale/hints/hints_test_support.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameSceneObject.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"

namespace star_sky_object_test {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using Sky = ov::StarSkyMiniGameSceneObject;
using scene_objects_test::Picture;

// One star file: its name in the folder and its layer record ("" = none).
struct StarFile {
  std::string name;
  std::string layer_attributes;
};

class StarSkyObjectFixture : public hints_test::HintsFixture {
 protected:
  static constexpr const char* kName = "sky1";

  static std::string Path(const std::string& sub = "") {
    return std::string("root/scenes/room/mini_games/") + kName + sub;
  }

  // Pictures "<folder>/<name>" of 4 x 4 pixels and the folder's layer file
  // with the records given (single quotes become double ones).
  void WriteStars(const std::string& folder, const std::vector<StarFile>& stars) {
    std::string layer = "<root>";
    for (const StarFile& star : stars) {
      WritePicture(folder + "/" + star.name, Picture(4, 4));
      if (!star.layer_attributes.empty())
        layer += "<" + star.name + " " + star.layer_attributes + "/>";
    }
    layer += "</root>";
    std::replace(layer.begin(), layer.end(), '\'', '"');
    Write(ov::scene_objects_folder(kScene) + "/" + folder + "/layer_positions.xml", layer);
  }
  // The level with the game's set: `inner` inside it (stars, constellations,
  // on_complete). Single quotes become double ones.
  void WriteGame(const std::string& inner) {
    WriteScene("<objects/><mini_games><" + std::string(kName) + ">" + inner + "</" + kName +
               "></mini_games>");
  }

  void Listen() {
    world->actions().subscribe(
        halvo::mobrin_game::action_names::add_renderable, [this](const logic::BaseAction& action) {
          const auto& added = action.parameter<logic::AddRenderableParameter>();
          if (auto fade = std::dynamic_pointer_cast<ov::AlphaFaderImageRenderable>(added.renderable))
            fades.push_back(fade);
        });
    world->actions().subscribe(halvo::mobrin_game::action_names::custom_action,
                               [this](const logic::BaseAction& action) {
                                 if (const auto* record =
                                         action.find_parameter<halvo::mobrin_game::NamedProperties>())
                                   records.push_back(record->name());
                               });
  }
  // The game with the input handler and the recorders; then the sky (a new
  // one unless given) is added to the active scene.
  void Start(std::shared_ptr<Sky> given = nullptr) {
    StartBattery();
    Listen();
    input = ov::find_scene_input_handler(*world->scene);
    if (!input) input = Add(std::make_shared<ov::OrlenValeSceneInputHandler>());
    sky = given ? std::move(given) : std::make_shared<Sky>(kName);
    Add(sky);
  }
  // The fades run as the game screen runs them, then the game.
  void RunFades(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / 0.01f + 0.5f); ++i) {
      for (const auto& fade : std::vector(fades))
        if (!fade->is_removed()) fade->update(0.01f);
      Update();
    }
  }
  bool InScene() const { return world->scene->find_object(sky.get()) != nullptr; }
  size_t Records(const std::string& name) const {
    return static_cast<size_t>(std::count(records.begin(), records.end(), name));
  }
  std::vector<std::string> StarNames() const {
    std::vector<std::string> names;
    for (size_t i = 0; i < sky->star_count(); ++i) names.push_back(sky->star_at(i)->name());
    return names;
  }
  std::vector<std::string> Figure(size_t i) const {
    std::vector<std::string> names;
    const auto& c = sky->constellation_at(i);
    for (size_t s = 0; s < c.star_count(); ++s) names.push_back(c.star_at(s));
    return names;
  }

  std::shared_ptr<ov::OrlenValeSceneInputHandler> input;
  std::shared_ptr<Sky> sky;
  std::vector<std::shared_ptr<ov::AlphaFaderImageRenderable>> fades;
  std::vector<std::string> records;
};

}  // namespace star_sky_object_test
