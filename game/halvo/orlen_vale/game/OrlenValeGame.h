#pragma once
// The one game of a run: the player's progress through the scenario. It
// keeps the scenario's key, the index of the current scene, the play time,
// the marks that outlive a scene, the scenes visited before (kept with
// their state, so returning resumes one), the scene shown and the scene that
// is to replace it; all of it goes into the saved game.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "halvo/mobrin_game/logic/BaseGame.h"

namespace halvo::orlen_vale {

class OrlenValeScene;

class OrlenValeGame : public halvo::mobrin_game::logic::BaseGame {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::OrlenValeGame";

  using Visited = std::map<std::string, std::shared_ptr<OrlenValeScene>>;

  OrlenValeGame();
  ~OrlenValeGame() override;

  // int32 0; the base part; the scenario key; the global marks; int32 scene
  // index; the visited scenes (int32 count, then name and scene per entry);
  // the current and the pending scene; float32 play time; one byte complete.
  // Scenes go as counted references, so a scene named twice is stored once.
  void write(halvo::io::OStream& stream) const override;
  // The form above. A scene name that is not one plain name, a visited name
  // without scene, a scene of another class, or a scene index outside the
  // scenario's scenes (-1, a finished scenario, is allowed) fails the
  // stream. Each scene's level is registered under the scene's name when the
  // registry has none (before a visited scene is read; the stored index names
  // the current one), and a scene's resources object without a table gets
  // one.
  void read(halvo::io::IStream& stream) override;

  // Path of the scenario node in the scenario file; empty without scenario.
  const std::string& scenario_key() const { return scenario_key_; }
  void set_scenario_key(std::string key) { scenario_key_ = std::move(key); }
  // Index in the scenario of the current (or pending) scene; -1 once the
  // scenario is complete.
  int32_t scene_index() const { return scene_index_; }
  void set_scene_index(int32_t index) { scene_index_ = index; }
  // Seconds played, carried through saved games.
  float play_time() const { return play_time_; }
  void set_play_time(float seconds) { play_time_ = seconds; }
  // Set when the scenario is finished; the next update ends the game.
  bool complete() const { return complete_; }
  void set_complete(bool complete) { complete_ = complete; }

  // Marks that survive scene changes.
  std::set<std::string>& global_marks() { return global_marks_; }
  const std::set<std::string>& global_marks() const { return global_marks_; }
  bool has_global_mark(const std::string& name) const { return global_marks_.count(name) != 0; }

  // Scenes entered before, by name.
  Visited& visited() { return visited_; }
  const Visited& visited() const { return visited_; }

  // The scene shown; empty when there is none.
  const std::shared_ptr<OrlenValeScene>& current_scene() const { return current_scene_; }
  // Only remembers it: the caller adds the scene to the game's objects.
  void set_current_scene(std::shared_ptr<OrlenValeScene> scene) {
    current_scene_ = std::move(scene);
  }
  // The scene that replaces the current one at the next update.
  const std::shared_ptr<OrlenValeScene>& pending_scene() const { return pending_scene_; }
  void set_pending_scene(std::shared_ptr<OrlenValeScene> scene) {
    pending_scene_ = std::move(scene);
  }

 private:
  // The names of the scenario's scenes in order, from the scenario file;
  // empty without a scenario key or scene list.
  std::vector<std::string> scenario_scene_names() const;

  std::string scenario_key_;
  int32_t scene_index_ = 0;
  float play_time_ = 0.0f;
  bool complete_ = false;
  std::set<std::string> global_marks_;
  Visited visited_;
  std::shared_ptr<OrlenValeScene> current_scene_;
  std::shared_ptr<OrlenValeScene> pending_scene_;
};

}  // namespace halvo::orlen_vale
