/*
 * Links a picture's renderable to a light switch without holding the light state itself.
 * Activation and either of the pair's script records only raise light_refresh_pending_; the next
 * update lowers it, asks the switch and passes the answer to the renderable. Derived classes
 * choose the switch through switch_is_on and the renderable through make_light, and
 * make_renderable fits the latter with an input handler and a ray image.
 */
#include "halvo/orlen_vale/scene_objects/LightPictureSceneObject.h"

#include <cstdint>
#include <utility>

#include "framework/display/DDImage.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/renderables/LightRenderables.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace halvo::orlen_vale {

// Only the pointers are kept, so both names must outlive the object, as string literals do.
LightPictureSceneObject::LightPictureSceneObject(const char* on_record, const char* off_record)
    : on_record_(on_record), off_record_(off_record) {}

LightPictureSceneObject::LightPictureSceneObject(std::string name, int32_t deep_level,
                                                 const char* on_record, const char* off_record)
    : RenderableSceneObject(std::move(name), deep_level),
      on_record_(on_record),
      off_record_(off_record) {}

LightPictureSceneObject::~LightPictureSceneObject() = default;

void LightPictureSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  RenderableSceneObject::write(stream);
}

void LightPictureSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  RenderableSceneObject::read(stream);
}

void LightPictureSceneObject::on_activate() {
  RenderableSceneObject::on_activate();
  // Records sent while inactive may have gone unheard, so the switch is asked afresh.
  light_refresh_pending_ = true;
  if (halvo::mobrin_game::ActionDispatcher* dispatcher = actions()) {
    subscriptions_ =
        std::make_unique<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
    subscriptions_->subscribe(
        halvo::mobrin_game::action_names::custom_action,
        [this](const halvo::mobrin_game::logic::BaseAction& action) { on_action(action); });
  }
}

void LightPictureSceneObject::on_deactivate() {
  RenderableSceneObject::on_deactivate();
  subscriptions_.reset();
}

void LightPictureSceneObject::on_action(const halvo::mobrin_game::logic::BaseAction& action) {
  const auto* record = action.find_parameter<halvo::mobrin_game::NamedProperties>();
  // The record only marks the state as stale. An on record followed by an off record before the
  // next update leads to one query, not two.
  if (record != nullptr && (record->name() == on_record_ || record->name() == off_record_))
    light_refresh_pending_ = true;
}

void LightPictureSceneObject::update(float seconds) {
  RenderableSceneObject::update(seconds);
  if (!light_refresh_pending_) return;
  light_refresh_pending_ = false;
  const OrlenValeScene* owner = game_scene();
  // Without a scene the light counts as off.
  const bool on = owner != nullptr && switch_is_on(*owner);
  // Null until make_renderable has run.
  if (light_renderable_) light_renderable_->set_lantern_on(on);
}

std::shared_ptr<SceneObjectRenderableInterface> LightPictureSceneObject::make_renderable(
    const std::shared_ptr<SceneResourcesObject>& resources) {
  // Without a resources object the renderable is made with a null image.
  auto image = resources ? resources->resource(resource_id()) : nullptr;
  // Kept here as well as returned, so that update can reach it later. make_light must not return
  // null, since the steps below call into its result.
  light_renderable_ = make_light(std::move(image), deep_level());
  if (const OrlenValeScene* owner = game_scene())
    light_renderable_->set_input_handler(find_scene_input_handler(*owner));
  if (scene() != nullptr)
    if (const auto game_resources = game_resources_of(*scene()))
      light_renderable_->set_ray_image(game_resources->image("lantern/lantern_ray"));
  return light_renderable_;
}

}  // namespace halvo::orlen_vale
