/*
 * Turns a script's kind text into a new scene object by walking a constant table of names and
 * maker functions. A new kind needs its include, one more table entry and a larger array size here
 * and in the header.
 */
#include "halvo/orlen_vale/mini_games/kinds/MiniGameKinds.h"

#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/monolith/MonolithMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/shoot_bats/ShootBatsMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameSceneObject.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::logic::BaseSceneObject;

// Each instantiation has the signature of MiniGameKind::create, so the table holds plain function
// pointers. T needs a constructor that takes the name.
template <class T>
std::shared_ptr<BaseSceneObject> make(const std::string& name) {
  return std::make_shared<T>(name);
}

}  // namespace

const std::array<MiniGameKind, 6>& mini_game_kinds() {
  // Built on the first call and kept until exit, so the returned reference stays valid.
  static const std::array<MiniGameKind, 6> kinds{{
      {"find_differencies", make<FindDifferenciesMiniGameSceneObject>},
      {"pipes", make<PipesMiniGameSceneObject>},
      {"monolith_plate", make<MonolithMiniGameSceneObject>},
      {"star_sky", make<StarSkyMiniGameSceneObject>},
      {"shoot_bats", make<ShootBatsMiniGameSceneObject>},
      {"shyup", make<ShyupMiniGameSceneObject>},
  }};
  return kinds;
}

std::shared_ptr<BaseSceneObject> create_mini_game_object(const std::string& kind,
                                                         const std::string& name) {
  if (name.empty()) return nullptr;
  for (const MiniGameKind& known : mini_game_kinds()) {
    // Whole names are compared: "monolith" does not find "monolith_plate".
    if (kind == known.name) return known.create(name);
  }
  return nullptr;
}

}  // namespace halvo::orlen_vale
