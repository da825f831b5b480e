/*
 * Finds what a dialog asks for by walking from a scene's resource table to its scene, its game and
 * that game's session, anew on each call. Common lookups end at the session's game resources, the
 * others at the table itself. A break in the chain gives an empty result instead of an error. Page
 * actions take a shorter way: their dispatcher locks the scene directly.
 */
#include "halvo/orlen_vale/dialogs/DialogResources.h"

#include <cstdint>

#include "framework/display/DDImage.h"
#include "framework/fonts/ImageFont.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

DialogResources::Links DialogResources::links() const {
  Links links;
  // The locked pointer travels in the result, so the table stays alive while the caller uses it.
  links.table = resources_.lock();
  if (!links.table) return {};
  const mobrin_game::logic::BaseScene* scene = links.table->scene();
  links.game = scene != nullptr ? scene->game() : nullptr;
  // The table is already set here, so a fresh value is returned: a table without a game then
  // counts as none, even for lookups that are not common.
  if (links.game == nullptr) return {};
  return links;
}

std::shared_ptr<mobrin_game::GameResources> DialogResources::Links::game_resources() const {
  const mobrin_game::logic::BaseGameSession* session = game ? game->session() : nullptr;
  return session != nullptr ? session->game_resources() : nullptr;
}

std::shared_ptr<Kovra::MemoryImage> DialogResources::image(const std::string& name, bool common) {
  const Links found = links();
  if (!found.table) return {};
  if (!common) return found.table->resource(name);
  const auto resources = found.game_resources();
  return resources ? resources->image(name) : nullptr;
}

std::shared_ptr<mobrin::a3d::Animation> DialogResources::animation(const std::string& name,
                                                                   bool common) {
  const Links found = links();
  if (!found.table) return {};
  if (!common) return found.table->animation(name);
  const auto resources = found.game_resources();
  return resources ? resources->animation(name) : nullptr;
}

std::shared_ptr<Kovra::Font> DialogResources::font(const std::string& name, bool common) {
  // A scene's table holds no fonts.
  if (!common) return {};
  // Needs no test of the table: empty links hold a null game, which game_resources() turns into
  // null.
  const auto resources = links().game_resources();
  return resources ? resources->font(name) : nullptr;
}

mobrin_game::ActionDispatcher* DialogResources::game_actions() const {
  const Links found = links();
  mobrin_game::logic::BaseGameSession* session = found.game ? found.game->session() : nullptr;
  // The pointer owns nothing, and the lock on the table ends with this return.
  return session != nullptr ? &session->actions() : nullptr;
}

void DialogResources::write(io::OStream& stream) const { stream << int32_t{0} << resources_; }

void DialogResources::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> resources_;
}

void DialogPageSceneActionDispatcher::execute(
    const std::vector<mobrin_game::NamedProperties>& actions) {
  // The lock lasts for the whole run, so an action that drops other references to the scene cannot
  // destroy it midway.
  if (const auto scene = scene_.lock()) run_actions(actions, scene.get());
}

void DialogPageSceneActionDispatcher::write(io::OStream& stream) const {
  stream << int32_t{0} << scene_;
}

void DialogPageSceneActionDispatcher::read(io::IStream& stream) {
  int32_t version = 0;
  // Same order as in write: the number must be consumed before the link.
  stream >> version >> scene_;
}

}  // namespace halvo::orlen_vale
