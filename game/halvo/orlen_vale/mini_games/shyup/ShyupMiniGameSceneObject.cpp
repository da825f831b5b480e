#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameSceneObject.h"

#include <utility>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameControl.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"

namespace halvo::orlen_vale {

namespace {

halvo::mobrin_game::logic::ObjectFactory<ShyupMiniGameSceneObject> factory{
    ShyupMiniGameSceneObject::factory_name};

}  // namespace

bool ShyupItem::contains(const math::Point2<int>& point) const {
  const auto& p = record_.position;
  const auto& d = record_.dimensions;
  return p.x <= point.x && int64_t{point.x} < int64_t{p.x} + d.width && p.y <= point.y &&
         int64_t{point.y} < int64_t{p.y} + d.height;
}

ShyupMiniGameSceneObject::ShyupMiniGameSceneObject() = default;
ShyupMiniGameSceneObject::ShyupMiniGameSceneObject(std::string config_name)
    : BaseMiniGameSceneObject(std::move(config_name)) {}
ShyupMiniGameSceneObject::~ShyupMiniGameSceneObject() { control_.reset(); }

void ShyupMiniGameSceneObject::write(io::OStream& stream) const {
  BaseMiniGameSceneObject::write(stream);
}
void ShyupMiniGameSceneObject::read(io::IStream& stream) { BaseMiniGameSceneObject::read(stream); }
void ShyupMiniGameSceneObject::update(float) {}
void ShyupMiniGameSceneObject::on_activate() { BaseSceneObject::on_activate(); }
void ShyupMiniGameSceneObject::on_deactivate() { BaseSceneObject::on_deactivate(); }

std::string ShyupMiniGameSceneObject::config_path() const {
  if (!scene()) return {};
  return scene_mini_games_key(scene()->name()) + "/" + config_name();
}
std::string ShyupMiniGameSceneObject::manager_id() const {
  return scene() ? scene()->name() : std::string();
}
OrlenValeScene* ShyupMiniGameSceneObject::game_scene() const {
  return dynamic_cast<OrlenValeScene*>(scene());
}
bool ShyupMiniGameSceneObject::all_placed() const { return false; }
void ShyupMiniGameSceneObject::set_items_count(int) {}
void ShyupMiniGameSceneObject::run_completion_actions() {}
void ShyupMiniGameSceneObject::start_fade_in() {}

}  // namespace halvo::orlen_vale
