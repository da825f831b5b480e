#include "halvo/orlen_vale/scene_objects/UltraVioletSceneObject.h"

#include <cstdint>

#include "framework/display/DDImage.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/renderables/LightRenderables.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/UltraVioletLanternSceneObject.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<UltraVioletSceneObject> factory{
    UltraVioletSceneObject::factory_name};
}  // namespace

UltraVioletSceneObject::UltraVioletSceneObject() = default;
UltraVioletSceneObject::UltraVioletSceneObject(std::string name, int32_t deep_level)
    : RenderableSceneObject(std::move(name), deep_level) {}
UltraVioletSceneObject::~UltraVioletSceneObject() = default;

void UltraVioletSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  RenderableSceneObject::write(stream);
}

void UltraVioletSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  RenderableSceneObject::read(stream);
}

void UltraVioletSceneObject::on_activate() {
  RenderableSceneObject::on_activate();
  light_refresh_pending_ = true;
  if (halvo::mobrin_game::ActionDispatcher* dispatcher = actions()) {
    subscriptions_ =
        std::make_unique<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
    subscriptions_->subscribe(
        halvo::mobrin_game::action_names::custom_action,
        [this](const halvo::mobrin_game::logic::BaseAction& action) { on_action(action); });
  }
}

void UltraVioletSceneObject::on_deactivate() {
  RenderableSceneObject::on_deactivate();
  subscriptions_.reset();
}

void UltraVioletSceneObject::on_action(const halvo::mobrin_game::logic::BaseAction& action) {
  const auto* record = action.find_parameter<halvo::mobrin_game::NamedProperties>();
  if (record != nullptr &&
      (record->name() == "ultra_violet_on" || record->name() == "ultra_violet_off"))
    light_refresh_pending_ = true;
}

void UltraVioletSceneObject::update(float seconds) {
  RenderableSceneObject::update(seconds);
  if (!light_refresh_pending_) return;
  light_refresh_pending_ = false;
  bool on = false;
  if (const OrlenValeScene* owner = game_scene())
    if (const auto lantern = find_ultra_violet_lantern(*owner)) on = lantern->is_on();
  if (light_renderable_) light_renderable_->set_lantern_on(on);
}

std::shared_ptr<SceneObjectRenderableInterface> UltraVioletSceneObject::make_renderable(
    const std::shared_ptr<SceneResourcesObject>& resources) {
  auto image = resources ? resources->resource(resource_id()) : nullptr;
  light_renderable_ =
      std::make_shared<UltraVioletSceneObjectRenderable>(std::move(image), deep_level());
  if (const OrlenValeScene* owner = game_scene())
    light_renderable_->set_input_handler(find_scene_input_handler(*owner));
  if (scene() != nullptr)
    if (const auto game_resources = game_resources_of(*scene()))
      light_renderable_->set_ray_image(game_resources->image("lantern/lantern_ray"));
  return light_renderable_;
}

}  // namespace halvo::orlen_vale
