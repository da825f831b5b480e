#pragma once
// A scene's start and hide of mini-games as its script and the shyup game
// send them, and the scene written and read back as a saved game does: for
// the kinds' tests and their fuzz target.
#include <memory>
#include <sstream>
#include <string>

#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/script/SceneActions.h"
#include "halvo/stream.h"

namespace kinds_test {

namespace ov = halvo::orlen_vale;

// The "start_mini_game" record with both parameters.
inline void start(ov::OrlenValeScene& scene, const std::string& kind, const std::string& name) {
  halvo::mobrin_game::NamedProperties record("start_mini_game");
  record.set("type", kind);
  record.set("name", name);
  ov::run_scene_record(scene, record);
}

// The "hide_mini_game" action naming a configuration.
inline void hide(ov::OrlenValeScene& scene, const std::string& name) {
  ov::handle_scene_action(scene, halvo::mobrin_game::logic::BaseAction::make(
                                     ov::game_action_names::hide_mini_game, name));
}

// The scene read back from what it writes; null when the read fails.
inline std::shared_ptr<ov::OrlenValeScene> saved_and_loaded(
    const std::shared_ptr<ov::OrlenValeScene>& scene) {
  std::stringbuf buffer(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  out.write_header();
  out << scene;
  halvo::io::IStream in(&buffer);
  in.read_header();
  std::shared_ptr<ov::OrlenValeScene> loaded;
  in >> loaded;
  return loaded;
}

}  // namespace kinds_test
