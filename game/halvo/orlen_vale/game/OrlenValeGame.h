#pragma once
// The one game of a run: the player's progress through the scenario. So far
// it only knows which scene is shown; the scene switching that sets it comes
// with the scenario.
#include <memory>

#include "halvo/mobrin_game/logic/BaseGame.h"

namespace halvo::orlen_vale {

class OrlenValeScene;

class OrlenValeGame : public halvo::mobrin_game::logic::BaseGame {
 public:
  OrlenValeGame() = default;

  // The scene shown; empty when there is none.
  const std::shared_ptr<OrlenValeScene>& current_scene() const { return current_scene_; }
  // Only remembers it: the caller adds the scene to the game's objects.
  void set_current_scene(std::shared_ptr<OrlenValeScene> scene) {
    current_scene_ = std::move(scene);
  }

 private:
  std::shared_ptr<OrlenValeScene> current_scene_;
};

}  // namespace halvo::orlen_vale
