#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameSceneObject.h"

#include <utility>

#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<FindDifferenciesMiniGameSceneObject> factory{
    FindDifferenciesMiniGameSceneObject::factory_name};
}  // namespace

FindDifferenciesMiniGameSceneObject::FindDifferenciesMiniGameSceneObject() = default;
FindDifferenciesMiniGameSceneObject::FindDifferenciesMiniGameSceneObject(std::string name)
    : name_(std::move(name)) {}
FindDifferenciesMiniGameSceneObject::~FindDifferenciesMiniGameSceneObject() = default;

void FindDifferenciesMiniGameSceneObject::write(io::OStream&) const {}
void FindDifferenciesMiniGameSceneObject::read(io::IStream&) {}
void FindDifferenciesMiniGameSceneObject::update(float) {}
void FindDifferenciesMiniGameSceneObject::on_added() { BaseSceneObject::on_added(); }
void FindDifferenciesMiniGameSceneObject::on_removed() { BaseSceneObject::on_removed(); }
void FindDifferenciesMiniGameSceneObject::on_activate() { BaseSceneObject::on_activate(); }
void FindDifferenciesMiniGameSceneObject::on_deactivate() { BaseSceneObject::on_deactivate(); }
std::shared_ptr<FindDifferenciesSpotSceneObject> FindDifferenciesMiniGameSceneObject::spot_at(
    size_t index) const {
  return index < spots_.size() ? spots_[index] : nullptr;
}
void FindDifferenciesMiniGameSceneObject::difference_found(const std::string&) {}
float FindDifferenciesMiniGameSceneObject::give_hint() { return 0.0f; }
std::string FindDifferenciesMiniGameSceneObject::config_path() const { return {}; }
std::string FindDifferenciesMiniGameSceneObject::manager_id() const { return {}; }
OrlenValeScene* FindDifferenciesMiniGameSceneObject::game_scene() const { return nullptr; }
std::shared_ptr<HintRenderable> FindDifferenciesMiniGameSceneObject::hint_marker(
    const std::string&) const {
  return nullptr;
}
const std::vector<halvo::mobrin_game::NamedProperties>&
FindDifferenciesMiniGameSceneObject::completion_actions() const {
  return completion_actions_;
}
void FindDifferenciesMiniGameSceneObject::show_control() {}

std::shared_ptr<FindDifferenciesMiniGameSceneObject> find_mini_game_by_name(
    const halvo::mobrin_game::logic::BaseScene&, const std::string&) {
  return nullptr;
}

}  // namespace halvo::orlen_vale
