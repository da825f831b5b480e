/*
 * Turns a select press into one action that carries the topmost visible object under the cursor.
 * The scene's material objects are sorted from back to front and searched from the end; cursor
 * moves and releases do nothing. Saving writes a single number, which reading takes back and
 * ignores.
 */
#include "halvo/orlen_vale/input/CameraInputHandler.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

// An object without a game scene sorts as layer 0.
int32_t render_layer_of(const MaterialSceneObject& object) {
  const OrlenValeScene* scene = object.game_scene();
  return scene ? scene->render_layer() : 0;
}

}  // namespace

CameraInputHandler::CameraInputHandler() = default;
CameraInputHandler::~CameraInputHandler() = default;

void CameraInputHandler::write(io::OStream& stream) const { stream << int32_t{0}; }

void CameraInputHandler::read(io::IStream& stream) {
  int32_t version = 0;
  // The value is unused but must be taken, or whatever is read next would start at the wrong
  // place.
  stream >> version;
}

void CameraInputHandler::on_cursor_move() {}

void CameraInputHandler::on_select_press() {
  mobrin_game::logic::BaseScene* owner = scene();
  if (owner == nullptr) return;
  std::vector<std::shared_ptr<MaterialSceneObject>> objects;
  mobrin_game::objects_of_type(objects, *owner);
  // The layer outranks the deep level: layer 1, level 0 lies above layer 0, level 9. Equal objects
  // keep their collected order, and the backward search then picks the later one.
  std::stable_sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) {
    const int32_t layer_a = render_layer_of(*a);
    const int32_t layer_b = render_layer_of(*b);
    if (layer_a != layer_b) return layer_a < layer_b;
    return a->deep_level() < b->deep_level();
  });
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    const auto& object = *it;
    if (!object->is_visible() || !object->hit_test(cursor_position())) continue;
    if (mobrin_game::ActionDispatcher* dispatcher = actions())
      dispatcher->dispatch(mobrin_game::logic::BaseAction::make(
          game_action_names::find_camera_mode_click_material_object, object));
    // Stops at the first hit even without a dispatcher, so the press never falls through to an
    // object below.
    return;
  }
}

void CameraInputHandler::on_select_release() {}

}  // namespace halvo::orlen_vale
