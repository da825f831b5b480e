#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"

#include <utility>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<FindDifferenciesSpotSceneObject> factory{
    FindDifferenciesSpotSceneObject::factory_name};
}  // namespace

FindDifferenciesSpotSceneObject::FindDifferenciesSpotSceneObject() = default;
FindDifferenciesSpotSceneObject::FindDifferenciesSpotSceneObject(std::string name,
                                                                 std::string game_name)
    : name_(std::move(name)), game_name_(std::move(game_name)) {}
FindDifferenciesSpotSceneObject::~FindDifferenciesSpotSceneObject() = default;

void FindDifferenciesSpotSceneObject::write(io::OStream&) const {}
void FindDifferenciesSpotSceneObject::read(io::IStream&) {}
void FindDifferenciesSpotSceneObject::on_activate() { BaseSceneObject::on_activate(); }
void FindDifferenciesSpotSceneObject::on_deactivate() { BaseSceneObject::on_deactivate(); }
std::string FindDifferenciesSpotSceneObject::config_path() const { return {}; }

}  // namespace halvo::orlen_vale
