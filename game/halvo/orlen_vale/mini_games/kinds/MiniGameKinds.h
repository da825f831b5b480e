#pragma once
// The six kinds of mini-game a level's script starts by kind and
// configuration name ("start_mini_game"), and the one function that makes
// the scene object of a kind. The scene adds what it makes (or resumes a
// hidden game of the same name first): script/SceneActions.
#include <array>
#include <memory>
#include <string>

namespace halvo::mobrin_game::logic {
class BaseSceneObject;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

struct MiniGameKind {
  // Compared with the script's kind exactly, case included.
  const char* name;
  // The kind's scene object, built with its configuration name.
  std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject> (*create)(const std::string& name);
};

// In the order kinds are compared; the first match decides.
const std::array<MiniGameKind, 6>& mini_game_kinds();

// A new, unadded mini-game object of the kind; null for an empty name or a
// kind not in the table. Nothing is logged.
std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject> create_mini_game_object(
    const std::string& kind, const std::string& name);

}  // namespace halvo::orlen_vale
