/*
 * Builds the address table behind all() by expanding the header's name list, so its order and
 * length follow that list.
 */
#include "halvo/orlen_vale/actions/GameActionNames.h"

namespace halvo::orlen_vale::game_action_names {

const std::array<const ActionName*, count>& all() {
#define HALVO_ORLEN_VALE_NAME_ADDRESS(name) &name,
  static const std::array<const ActionName*, count> names{
      HALVO_ORLEN_VALE_GAME_ACTION_NAMES(HALVO_ORLEN_VALE_NAME_ADDRESS)};
#undef HALVO_ORLEN_VALE_NAME_ADDRESS
  return names;
}

}  // namespace halvo::orlen_vale::game_action_names
