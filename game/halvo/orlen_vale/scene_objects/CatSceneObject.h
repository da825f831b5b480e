#pragma once
// The cat that wanders through a scene: each stage is a picture of its own,
// of which at most one is in the scene. A click on the shown stage chases
// the cat away; it comes back after the stage's number of taken items,
// first through its stages in order, then at random among all but the last;
// the last stage (the cat on the curtain) comes once the scene's mark
// "curtain_opened" is set, or when the by-name task list has run empty, and
// stays. Showing it sets the mark "cat_on_curtain".
//
// Threads: main thread only.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/orlen_vale/SaveRecords.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class KeyHolderSceneObject;
class NecessaryObjectsByNameSceneObject;

class CatSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::CatSceneObject";

  using Stage = CatStageRecord<MaterialSceneObject>;

  CatSceneObject();
  ~CatSceneObject() override;

  // int32 0; int32 current, next, takes to wait; uint8 shown, cycling; the
  // stages (int32 0, the shared object, int32 delay each). The reader puts
  // indices outside the stages back to -1.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Jumps to the last stage once the by-name task list has run empty.
  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  // Appended in stage order with delay 1; only the scene builder calls it.
  void add_stage(std::shared_ptr<MaterialSceneObject> stage);

  const std::vector<Stage>& stages() const { return stages_; }
  int32_t current_stage() const { return current_stage_; }
  int32_t next_stage() const { return next_stage_; }
  int32_t takes_to_wait() const { return takes_to_wait_; }
  bool stage_shown() const { return stage_shown_; }
  bool cycling() const { return cycling_; }

 private:
  void on_action(const halvo::mobrin_game::logic::BaseAction& action);
  void on_click(const halvo::mobrin_game::logic::BaseSceneObject* clicked);
  void on_take();
  void choose_next_stage();
  // Puts the current stage into the scene, hidden, and (when `announce`)
  // asks the scene's script handler to fade it in.
  void show_current_stage(bool announce = true);
  void announce_shown_stage();
  void hide_current_stage();

  // True for an index of a stage (so -1 is none).
  bool is_stage(int32_t index) const;
  // The delay of that stage; 0 for an index outside the stages.
  int32_t delay_of(int32_t index) const;
  bool has_mark(const char* mark) const;
  bool curtain_opened() const { return has_mark("curtain_opened"); }
  std::shared_ptr<NecessaryObjectsByNameSceneObject> task_list() const;
  bool task_list_not_empty() const;
  // Whether the by-name task list has run empty: it was filled once and is
  // empty now. A list before its first fill has not run empty, nor has a
  // list that left the scene (the camera mode holds it); a scene that never
  // had one counts as run empty.
  bool task_list_ran_empty();

  int32_t current_stage_ = -1;
  int32_t next_stage_ = -1;
  int32_t takes_to_wait_ = -1;
  bool stage_shown_ = false;
  bool cycling_ = false;
  std::vector<Stage> stages_;
  std::weak_ptr<KeyHolderSceneObject> key_holder_;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> subscriptions_;
  // A stage shown while the scene activates its objects is announced at the
  // first update: the scene hears actions only once its objects are active,
  // so a fade asked for earlier would be lost and the stage stay hidden.
  bool announce_pending_ = false;
  // What the cat has seen of the by-name task list in its scene.
  bool had_task_list_ = false;
  bool task_list_filled_ = false;
};

}  // namespace halvo::orlen_vale
