#include "halvo/orlen_vale/dialogs/DialogResources.h"

#include <cstdint>

#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<DialogResources> resources_factory{
    DialogResources::factory_name};
halvo::mobrin_game::logic::ObjectFactory<DialogPageSceneActionDispatcher> dispatcher_factory{
    DialogPageSceneActionDispatcher::factory_name};
}  // namespace

std::shared_ptr<Kovra::MemoryImage> DialogResources::image(const std::string&, bool) { return {}; }

std::shared_ptr<mobrin::a3d::Animation> DialogResources::animation(const std::string&, bool) {
  return {};
}

std::shared_ptr<Kovra::Font> DialogResources::font(const std::string&, bool) { return {}; }

void DialogResources::write(io::OStream& stream) const { stream << int32_t{0} << resources_; }

void DialogResources::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> resources_;
}

void DialogPageSceneActionDispatcher::execute(
    const std::vector<mobrin_game::NamedProperties>& actions) {
  if (const auto scene = scene_.lock()) run_actions(actions, scene.get());
}

void DialogPageSceneActionDispatcher::write(io::OStream& stream) const {
  stream << int32_t{0} << scene_;
}

void DialogPageSceneActionDispatcher::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> scene_;
}

}  // namespace halvo::orlen_vale
