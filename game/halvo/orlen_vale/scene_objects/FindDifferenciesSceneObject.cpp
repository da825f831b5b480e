/*
 * Builds an item's task title from the live counts of a mini game, which is looked up anew on each
 * call, so no progress is kept or saved here. The saved record is a version number followed by the
 * base record.
 */
#include "halvo/orlen_vale/scene_objects/FindDifferenciesSceneObject.h"

#include <cstdint>

#include "halvo/mobrin/skin/Skin.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameSceneObject.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"

namespace halvo::orlen_vale {

void FindDifferenciesSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  ItemByNameSceneObject::write(stream);
}

void FindDifferenciesSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  ItemByNameSceneObject::read(stream);
}

std::wstring FindDifferenciesSceneObject::task_title() const {
  const OrlenValeScene* scene = game_scene();
  // The group serves as the mini game's name; an item outside a scene is treated like one whose
  // game is not found.
  const auto game = scene ? find_mini_game_by_name(*scene, group()) : nullptr;
  // Without its game the item shows its text as it stands.
  if (!game) return ItemByNameSceneObject::task_title();
  // The text key comes from the scene, sub-scene and item name, not from the game. With 3 of 10
  // found, "%found%/%total%" becomes "3/10".
  return halvo::mobrin::skin().formatted_text(
      object_names_key(scene->name(), sub_scene(), name()),
      {{L"%found%", std::to_wstring(game->found_count())},
       {L"%total%", std::to_wstring(game->total_count())}});
}

}  // namespace halvo::orlen_vale
