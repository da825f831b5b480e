#pragma once
// The seed corpus of fuzz/fuzz_saved_game.cpp: saved games from the real
// writer holding an object of every class of the game's class table that a
// saved game holds, a bare game, and damaged copies. A seed is a whole
// game.sav.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "halvo/AbstractFactory.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/dialogs/DialogManager.h"
#include "halvo/mobrin_game/logic/BaseGameObject.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/mobrin_game/users/BaseProfileObject.h"
#include "halvo/orlen_vale/dialogs/DialogResources.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "halvo/orlen_vale/tasks/ItemsByType.h"
#include "halvo/stream.h"
#include "support/FuzzCorpus.h"

namespace saves_test {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;

inline std::string int32_bytes(int32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  return bytes;
}

inline std::string saved_bytes(const std::shared_ptr<logic::BaseGame>& game) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  out.write_header();
  out << game;
  return buffer.str();
}

// A game whose current scene "hall" (also visited) holds one object of each
// scene-object class, whose objects hold one of each game-object class,
// whose scene's dialog queue holds the dialog classes, and whose pending
// scene is "cellar". A class that fits none of these is reported in
// `unplaced`.
inline std::shared_ptr<ov::OrlenValeGame> game_of_every_class(std::string& unplaced) {
  auto game = std::make_shared<ov::OrlenValeGame>();
  game->set_scenario_key("root/orlen_vale/scenario");
  game->set_scene_index(0);
  game->set_play_time(61.5f);
  game->global_marks() = {"door_open", "lamp"};
  auto hall = std::make_shared<ov::OrlenValeScene>("hall");
  std::shared_ptr<halvo::mobrin_game::gui::DialogResources> dialog_resources;
  std::shared_ptr<halvo::mobrin_game::gui::DialogPageActionDispatcher> dialog_dispatcher;
  for (const std::string& name : ov::OrlenValeGameSession::saved_classes()) {
    halvo::AbstractFactory* factory = halvo::find_factory(name);
    if (!factory) {
      unplaced += name + " (no factory) ";
      continue;
    }
    std::shared_ptr<halvo::io::Object> object(
        static_cast<halvo::io::Object*>(factory->create_obj()));
    if (std::dynamic_pointer_cast<halvo::mobrin_game::logic::BaseProfileObject>(object) ||
        std::dynamic_pointer_cast<ov::ItemsByType>(object)) {
      // Held by no saved game directly: profile objects live in player
      // files; a by-type group only inside its task, filled from the level.
    } else if (auto scene_object = std::dynamic_pointer_cast<logic::BaseSceneObject>(object)) {
      hall->add_object(scene_object);
    } else if (std::dynamic_pointer_cast<ov::OrlenValeScene>(object) ||
               std::dynamic_pointer_cast<ov::OrlenValeGame>(object)) {
      // The game and its scenes themselves.
    } else if (auto game_object = std::dynamic_pointer_cast<logic::BaseGameObject>(object)) {
      game->add_object(game_object);
    } else if (auto resources =
                   std::dynamic_pointer_cast<halvo::mobrin_game::gui::DialogResources>(object)) {
      dialog_resources = resources;
    } else if (auto dispatcher =
                   std::dynamic_pointer_cast<halvo::mobrin_game::gui::DialogPageActionDispatcher>(
                       object)) {
      dialog_dispatcher = dispatcher;
    } else {
      unplaced += name + " ";
    }
  }
  hall->dialog_manager().push_dialog(dialog_resources, dialog_dispatcher, "root/dialogs/intro",
                                     "hall");
  // Current, so a game object too (which gives it its input handler).
  game->add_object(hall);
  game->set_current_scene(hall);
  game->visited()["hall"] = hall;
  game->set_pending_scene(std::make_shared<ov::OrlenValeScene>("cellar"));
  return game;
}

inline std::string replace_first(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

inline test_support::Seeds saved_game_seeds(std::string& unplaced) {
  const std::string every = saved_bytes(game_of_every_class(unplaced));
  const std::string visited = int32_bytes(0) + int32_bytes(1) + int32_bytes(4) + "hall";
  std::string nan_time = every;
  // The play time sits before the complete byte and the game's count block.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(nan_time.data() + nan_time.size() - 16 - 1 - 4, &nan, 4);
  return {
      {"every_class.sav", every},
      {"bare_game.sav", saved_bytes(std::make_shared<ov::OrlenValeGame>())},
      {"cut_half.sav", every.substr(0, every.size() / 2)},
      {"visited_count_minus_two.sav",
       replace_first(every, visited, int32_bytes(0) + int32_bytes(-2) + int32_bytes(4) + "hall")},
      {"visited_count_huge.sav",
       replace_first(every, visited,
                     int32_bytes(0) + int32_bytes(0x7fffffff) + int32_bytes(4) + "hall")},
      {"unknown_class.sav", replace_first(every, "OrlenValeScene", "OrlenValeSceme")},
      {"nan_play_time.sav", nan_time},
      {"bad_scene_index.sav",
       replace_first(every, visited, int32_bytes(99) + int32_bytes(1) + int32_bytes(4) + "hall")},
  };
}

}  // namespace saves_test
