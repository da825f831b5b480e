#pragma once
// What the plays of the generated game's mini-games share: where a pipes
// tile is on the screen, the sample world with a player who has been
// through the tutorial, a new game entered at a scene of the scenario,
// clicks where the scene picks an object, the scene's input blocks and the
// scene sounds played.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/content_support.h"
#include "framework/sound/recording_sounds.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/input/CameraInputHandler.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameControl.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/tutorial/TutorialProfileObject.h"

namespace content_support {

namespace ov = halvo::orlen_vale;

// The top-left corner and the middle of the pipes board's tile at (x, y)
// on the screen.
inline halvo::math::Point2<int> TileCorner(const ov::PipesMiniGameControl& control, int x, int y) {
  const auto at = control.absolute_position();
  const auto& offset = control.board_offset();
  const auto& cell = control.cell_size();
  return {at.x + offset.x + cell.width * x, at.y + offset.y + cell.height * y};
}
inline halvo::math::Point2<int> TileMiddle(const ov::PipesMiniGameControl& control, int x, int y) {
  const auto corner = TileCorner(control, x, y);
  return {corner.x + control.cell_size().width / 2, corner.y + control.cell_size().height / 2};
}

class MiniGamesWorld : public SampleWorld<sound_test::RecordingSounds> {
 protected:
  MiniGamesWorld(std::string postfix, std::wstring player)
      : SampleWorld(std::move(postfix), std::move(player)) {}

  void SetUp() override {
    SampleWorld::SetUp();
    if (HasFatalFailure()) return;
    // A player who has been through the tutorial: no dialog stands between
    // the scene and the mini-games.
    const auto tutorial = std::dynamic_pointer_cast<ov::TutorialProfileObject>(
        user->profile_objects().at(ov::TutorialProfileObject::profile_key));
    ASSERT_NE(tutorial, nullptr);
    tutorial->set_dialog_seen(true);
    tutorial->set_task_panel_shown(true);
    tutorial->set_inventory_shown(true);
    tutorial->set_container_shown(true);
    tutorial->set_battery_shown(true);
  }

  // A new game entered at the scenario's scene, stepped until the scene has
  // run its start list; null (with the failure noted) when it does not.
  std::shared_ptr<ov::OrlenValeScene> Enter(int index, const std::string& name) {
    game = std::make_shared<ov::OrlenValeGame>();
    game->set_scenario("root/orlen_vale/scenario");
    if (!game->start_scene(index)) {
      ADD_FAILURE() << "the scenario's scene " << index << " does not start";
      return nullptr;
    }
    session->set_game(game);
    const bool entered = StepUntil([&] {
      const auto& scene = game->current_scene();
      return scene && scene->name() == name && scene->resources_loaded() &&
             game->has_global_mark(name + "_started");
    });
    if (!entered) ADD_FAILURE() << name << " did not start";
    // The scene's sounds were loaded into its table: count plays from here.
    sounds->clear();
    return entered ? game->current_scene() : nullptr;
  }

  // The hall, once its find-the-camera mode has been left by a click on the
  // camera and the scene takes clicks.
  std::shared_ptr<ov::OrlenValeScene> EnterHall() {
    const auto hall = Enter(0, "hall");
    if (!hall) return nullptr;
    if (const auto camera = Find<ov::CameraSceneObject>()) {
      if (!StepUntil([&] { return camera->entered() && camera->camera_input_handler(); })) {
        ADD_FAILURE() << "the camera mode did not start";
        return nullptr;
      }
      Press(*camera->camera_input_handler(), "camera");
      if (!StepUntil([&] { return Named("camera") == nullptr; })) {
        ADD_FAILURE() << "the camera was not taken";
        return nullptr;
      }
    }
    if (!StepUntil([&] {
          const auto handler = ov::find_scene_input_handler(*hall);
          return handler && handler->block_count() == 0 &&
                 !hall->dialog_manager().current_dialog();
        })) {
      ADD_FAILURE() << "the hall does not take clicks";
      return nullptr;
    }
    return hall;
  }

  // A press and release through the handler at the first point (on a
  // 2-pixel grid over the named object) where the scene picks the object,
  // then one update.
  template <class Handler>
  void Press(Handler& handler, const std::string& name) {
    const auto& scene = game->current_scene();
    ASSERT_NE(scene, nullptr);
    const auto target = std::dynamic_pointer_cast<ov::MaterialSceneObject>(Named(name));
    ASSERT_NE(target, nullptr) << name;
    if (!PressWhereScenePicks(handler, *scene, target))
      FAIL() << "no point of " << name << " picks it";
  }
  void Click(const std::string& name) {
    const auto handler = ov::find_scene_input_handler(*game->current_scene());
    ASSERT_NE(handler, nullptr);
    Press(*handler, name);
  }

  std::shared_ptr<ov::RenderableSceneObject> Named(const std::string& name) const {
    const auto& scene = *game->current_scene();
    for (size_t i = 0; i < scene.object_count(); ++i)
      if (auto object = std::dynamic_pointer_cast<ov::RenderableSceneObject>(scene.object_at(i)))
        if (object->name() == name && object->sub_scene().empty()) return object;
    return nullptr;
  }
  int BlockCount() const {
    const auto handler = ov::find_scene_input_handler(*game->current_scene());
    return handler ? handler->block_count() : -1;
  }

  // How often a scene sound of the name ("...\sounds\<name>", from the
  // scene's table or its file) has been played.
  int Played(const std::string& name) const {
    const std::string tail = "\\sounds\\" + name;
    const std::vector<std::string> plays = sounds->played();
    return static_cast<int>(
        std::count_if(plays.begin(), plays.end(), [&](const std::string& played) {
          return played.size() >= tail.size() &&
                 played.compare(played.size() - tail.size(), tail.size(), tail) == 0;
        }));
  }
};

}  // namespace content_support
