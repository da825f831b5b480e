#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameSceneObject.h"

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"

namespace halvo::orlen_vale {

namespace {

halvo::mobrin_game::logic::ObjectFactory<StarSkyMiniGameSceneObject> factory{
    StarSkyMiniGameSceneObject::factory_name};

}  // namespace

StarSkyMiniGameSceneObject::StarData::StarData() = default;
StarSkyMiniGameSceneObject::StarData::~StarData() = default;

bool StarSkyMiniGameSceneObject::Constellation::is_link_allowed(const std::string&,
                                                                 const std::string&) const {
  return false;
}
bool StarSkyMiniGameSceneObject::Constellation::has_link(const std::string&,
                                                          const std::string&) const {
  return false;
}
bool StarSkyMiniGameSceneObject::Constellation::add_link(const std::string&, const std::string&) {
  return false;
}
bool StarSkyMiniGameSceneObject::Constellation::is_complete() const { return true; }
bool StarSkyMiniGameSceneObject::Constellation::links_of(const std::string&,
                                                          std::set<std::string>&) const {
  return false;
}

StarSkyMiniGameSceneObject::StarSkyMiniGameSceneObject() = default;
StarSkyMiniGameSceneObject::StarSkyMiniGameSceneObject(std::string name)
    : name_(std::move(name)) {}
StarSkyMiniGameSceneObject::~StarSkyMiniGameSceneObject() = default;

void StarSkyMiniGameSceneObject::write(io::OStream&) const {}
void StarSkyMiniGameSceneObject::read(io::IStream&) {}
void StarSkyMiniGameSceneObject::update(float) {}
void StarSkyMiniGameSceneObject::on_activate() { BaseSceneObject::on_activate(); }
void StarSkyMiniGameSceneObject::on_deactivate() { BaseSceneObject::on_deactivate(); }
void StarSkyMiniGameSceneObject::load(const std::string&) {}

std::string StarSkyMiniGameSceneObject::config_path() const { return {}; }
std::string StarSkyMiniGameSceneObject::manager_id() const { return {}; }
OrlenValeScene* StarSkyMiniGameSceneObject::game_scene() const { return nullptr; }
std::shared_ptr<StarSkyStar> StarSkyMiniGameSceneObject::star_at(size_t) const { return nullptr; }
std::shared_ptr<halvo::mobrin::PropertySpotHolder> StarSkyMiniGameSceneObject::star_holder_at(
    size_t) const {
  return nullptr;
}
std::shared_ptr<StarSkyStar> StarSkyMiniGameSceneObject::find_star(const std::string&) const {
  return nullptr;
}
std::string StarSkyMiniGameSceneObject::constellation_path(const std::string&) const { return {}; }
bool StarSkyMiniGameSceneObject::all_constellations_complete() const { return true; }
float StarSkyMiniGameSceneObject::give_hint() { return 0.0f; }
bool StarSkyMiniGameSceneObject::is_plain_folder(const std::string&) { return false; }
void StarSkyMiniGameSceneObject::run_on_complete_actions() {}
void StarSkyMiniGameSceneObject::start_closing_fade() {}
void StarSkyMiniGameSceneObject::remove_fades() {}

}  // namespace halvo::orlen_vale
