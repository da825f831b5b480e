// A second translation unit that makes its own use of the game's names; the
// names test compares the ids seen here with its own.
#include <cstdint>
#include <vector>

#include "halvo/orlen_vale/actions/GameActionNames.h"

std::vector<int32_t> game_action_ids_from_other_unit() {
  namespace names = halvo::orlen_vale::game_action_names;
#define HALVO_TEST_NAME_ID(name) names::name.id,
  return {HALVO_ORLEN_VALE_GAME_ACTION_NAMES(HALVO_TEST_NAME_ID)};
#undef HALVO_TEST_NAME_ID
}
