#pragma once
// The one game of a run: the player's progress through the scenario. It
// keeps the scenario's key, the index of the current scene, the play time,
// the marks that outlive a scene, the scenes visited before (kept with
// their state, so returning resumes one), the scene shown and the scene that
// is to replace it; all of it goes into the saved game. Every scene change
// happens in its update: the old scene leaves (its ambience fading), the new
// one enters and runs its "on_start" (first entry) and "on_visit" lists, the
// scenes that may come next are prepared on worker threads, and the game is
// saved.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "halvo/mobrin_game/logic/BaseGame.h"

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class AmbientSoundsManager;
class HintGameObject;
class InventoryGameObject;
class NextScenePreparer;
class OrlenValeGameScenario;
class OrlenValeScene;
class SceneResourcesObject;

class OrlenValeGame : public halvo::mobrin_game::logic::BaseGame {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::OrlenValeGame";

  using Visited = std::map<std::string, std::shared_ptr<OrlenValeScene>>;
  using Preparers = std::map<std::string, std::shared_ptr<NextScenePreparer>>;

  OrlenValeGame();
  // Releases the preparers, which stop and join their workers.
  ~OrlenValeGame() override;

  // int32 0; the base part; the scenario key; the global marks; int32 scene
  // index; the visited scenes (int32 count, then name and scene per entry);
  // the current and the pending scene; float32 play time; one byte complete.
  // Scenes go as counted references, so a scene named twice is stored once.
  void write(halvo::io::OStream& stream) const override;
  // The form above; after the marks the scenario is loaded again (the
  // standard objects come from the base part), and after the last field the
  // next scenes are prepared. A scene name that is not one plain name, a visited name
  // without scene, a scene of another class, or a scene index outside the
  // scenario's scenes (-1, a finished scenario, is allowed) fails the
  // stream. Each scene's level is registered under the scene's name when the
  // registry has none (before a visited scene is read; the stored index names
  // the current one), and a scene's resources object without a table gets
  // one.
  void read(halvo::io::IStream& stream) override;

  // Play time, the leaving ambience, then the scene switch when a scene is
  // pending, or the end of the game when the scenario is complete.
  void on_update(float seconds) override;
  // Subscribes scene_complete, restart_current_scene and custom_action on
  // the session's dispatcher and announces the current scene.
  void on_attached() override;
  // Announces the current scene's departure and drops the subscriptions.
  void on_detached() override;
  // A new InventoryGameObject.
  virtual std::shared_ptr<InventoryGameObject> create_inventory_object();

  // Stores the key and loads the scenario; on success adds the standard
  // objects, else clears the key. Always false (callers ignore it).
  bool set_scenario(const std::string& key);
  // Reads the scenario file's node key + "/scenes" into a new scenario;
  // false (the scenario kept as it was) when the node is missing.
  bool load_scenario();
  // Builds scene number `index` as the pending scene; false without a
  // scenario or when the build gives nothing.
  bool start_scene(int index);
  const std::shared_ptr<OrlenValeGameScenario>& scenario() const { return scenario_; }

  // The inventory, the hint battery and the close-up factory, in that order.
  void create_standard_objects();
  // Removes the first object of each of those classes, each when present.
  void remove_standard_objects();

  // Starts (or keeps) a preparer for every scene the current scene's level
  // may change to; the others are released.
  void prepare_next_scenes();
  // The "name" of every set of the current scene's level whose path ends
  // with "change_scene", in reverse path order (a name may come twice);
  // empty without a current scene or its level.
  std::vector<std::string> next_scene_names() const;

  // scene_complete, restart_current_scene and the custom actions the game
  // carries out (set_global_mark, reset_global_mark, change_scene,
  // remove_from_visited, scenario_complete).
  void on_action(const halvo::mobrin_game::logic::BaseAction& action);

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

  // Scenes being built or loaded in the background, by name.
  const Preparers& preparers() const { return preparers_; }
  // The ambience of the scene just left, fading out, and that scene's
  // resources, kept loaded until the fade has ended.
  const std::shared_ptr<AmbientSoundsManager>& leaving_ambient() const { return leaving_ambient_; }
  const std::shared_ptr<SceneResourcesObject>& leaving_resources() const {
    return leaving_resources_;
  }

 private:
  void switch_scene();
  void end_game();
  void restart_current_scene();
  void change_scene(const std::string& name, bool start_new);

  std::string scenario_key_;
  int32_t scene_index_ = 0;
  float play_time_ = 0.0f;
  bool complete_ = false;
  std::set<std::string> global_marks_;
  Visited visited_;
  std::shared_ptr<OrlenValeScene> current_scene_;
  std::shared_ptr<OrlenValeScene> pending_scene_;
  std::shared_ptr<OrlenValeGameScenario> scenario_;
  Preparers preparers_;
  std::shared_ptr<AmbientSoundsManager> leaving_ambient_;
  std::shared_ptr<SceneResourcesObject> leaving_resources_;
  std::unique_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> registrator_;
};

// The first game object of that class, else empty.
std::shared_ptr<InventoryGameObject> find_inventory_game_object(
    const halvo::mobrin_game::logic::BaseGame& game);
std::shared_ptr<HintGameObject> find_hint_game_object(
    const halvo::mobrin_game::logic::BaseGame& game);

}  // namespace halvo::orlen_vale
