/*
 * Ties a running mini-game to the scene and game around it. The helpers that take a scene object
 * look up the input handler, hint battery or dispatcher through it on each call, and do less when
 * one is absent. take and give_back bracket the time clicks are blocked, as installing and
 * clearing the hint handler do for the battery. The rest fades a control's picture, fails a stream
 * and supplies the window size.
 */
#include "halvo/orlen_vale/mini_games/MiniGameSupport.h"

#include <utility>

#include "framework/app/KovraAppBase.h"
#include "halvo/Exception.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::logic::BaseSceneObject;

std::shared_ptr<HintGameObject> hint_battery_of(const BaseSceneObject& object) {
  const auto* scene = object.scene();
  const auto* game = scene ? scene->game() : nullptr;
  return game ? find_hint_game_object(*game) : nullptr;
}

}  // namespace

void SceneClickBlock::take(const BaseSceneObject& object) {
  if (held_) return;
  const auto* scene = dynamic_cast<const OrlenValeScene*>(object.scene());
  auto handler = scene ? find_scene_input_handler(*scene) : nullptr;
  if (!handler) return;
  // This false and the true in give_back must stay paired. When no handler is found held_ stays
  // false, so a later take can try again.
  handler->change_block_count(false);
  handler_ = handler;
  held_ = true;
}

// No destructor does this, so the owner has to call it before dropping the block.
void SceneClickBlock::give_back() {
  if (!held_) return;
  // Cleared before the handler is called, so a nested give_back would return at once and not lift
  // the block twice.
  held_ = false;
  if (auto handler = handler_.lock()) handler->change_block_count(true);
  handler_.reset();
}

float install_hint_handler(const BaseSceneObject& object, HintGameObject::HintHandler handler) {
  const auto battery = hint_battery_of(object);
  if (!battery) return 0.0f;
  battery->set_hint_handler(std::move(handler));
  return battery->direct_hint_price();
}

void clear_hint_handler(const BaseSceneObject& object) {
  // The empty handler replaces whichever one is installed, not just the caller's own.
  if (const auto battery = hint_battery_of(object)) battery->set_hint_handler({});
}

std::shared_ptr<AlphaFaderImageRenderable> fade_control_picture(
    halvo::mobrin::Control& control, const BaseSceneObject& object, float start_alpha,
    float end_alpha, float seconds, std::function<void()> on_end) {
  auto picture = render_control_to_image(control);
  control.hide();
  // Render-layer set 0, layer 1: above the scene, below the interface.
  auto fader = std::make_shared<AlphaFaderImageRenderable>(std::move(picture), 0, start_alpha,
                                                           end_alpha, seconds);
  // The picture is drawn from the control's corner: it must stand where the
  // control does, or a control placed off the screen's origin would fade in
  // at the origin and jump to its place when the fade ends.
  fader->set_position(control.absolute_position());
  fader->set_on_finished(std::move(on_end));
  if (auto* dispatcher = object.actions())
    dispatcher->dispatch(halvo::mobrin_game::logic::BaseAction::make_add_renderable(fader, 0, 1));
  return fader;
}

void fail_record(halvo::io::IStream& stream, const char* message) {
  ErrorInfo detail(message);
  stream.fail(io::state::failed, &detail);
}

halvo::math::Dimensions2<int> game_window_size() {
  const Kovra::KovraAppBase* app = Kovra::gKovraApp;
  // Both sides must be positive: a width of 0 with a height of 600 gives the whole default, never
  // a mix.
  if (app != nullptr && app->width > 0 && app->height > 0)
    return halvo::math::Dimensions2<int>(app->width, app->height);
  return halvo::math::Dimensions2<int>(1024, 768);
}

}  // namespace halvo::orlen_vale
