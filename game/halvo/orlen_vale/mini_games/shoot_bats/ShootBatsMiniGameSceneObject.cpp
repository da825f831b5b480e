#include "halvo/orlen_vale/mini_games/shoot_bats/ShootBatsMiniGameSceneObject.h"

#include "halvo/math/Conversions.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<ShootBatsMiniGameSceneObject> factory{
    ShootBatsMiniGameSceneObject::factory_name};
}  // namespace

ShootBatsMiniGameSceneObject::ShootBatsMiniGameSceneObject() = default;
ShootBatsMiniGameSceneObject::ShootBatsMiniGameSceneObject(std::string name)
    : name_(std::move(name)) {}
ShootBatsMiniGameSceneObject::~ShootBatsMiniGameSceneObject() = default;

void ShootBatsMiniGameSceneObject::write(io::OStream&) const {}
void ShootBatsMiniGameSceneObject::read(io::IStream&) {}
void ShootBatsMiniGameSceneObject::update(float seconds) { BaseInputHandler::update(seconds); }
void ShootBatsMiniGameSceneObject::on_added() { BaseInputHandler::on_added(); }
void ShootBatsMiniGameSceneObject::on_removed() { BaseInputHandler::on_removed(); }
void ShootBatsMiniGameSceneObject::on_activate() { BaseInputHandler::on_activate(); }
void ShootBatsMiniGameSceneObject::on_deactivate() { BaseInputHandler::on_deactivate(); }
void ShootBatsMiniGameSceneObject::on_cursor_move() {}
void ShootBatsMiniGameSceneObject::on_select_press() {}
void ShootBatsMiniGameSceneObject::on_select_release() {}
float ShootBatsMiniGameSceneObject::hint(const std::shared_ptr<RenderableSceneObject>&) {
  return 0.0f;
}
void ShootBatsMiniGameSceneObject::on_flight_finished(const BatPtr&) {}
void ShootBatsMiniGameSceneObject::take_bat(const ItemByNameSceneObject&) {}

math::Point2<int> ShootBatsMiniGameSceneObject::point_from_vector2f(
    const math::Vector2<float>& vector) {
  return math::point_from_vector2f(vector);
}

OrlenValeScene* ShootBatsMiniGameSceneObject::game_scene() const {
  return dynamic_cast<OrlenValeScene*>(scene());
}

}  // namespace halvo::orlen_vale
