#pragma once
// The conditions of the designers' script language: a list of condition
// entries held by a script record, each with its parameters in the level's
// property set, all of which must hold.
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/NamedProperties.h"

namespace halvo::orlen_vale {

class OrlenValeScene;

// True when every condition of the record's "conditions" list holds, read
// under "conditions_prop_base" in the property manager "property_manager_id";
// true when any of the three keys is missing. Entries are tested in order and
// the first that fails ends the test. A condition that needs the scene, its
// game or a member of either that is missing fails.
bool check_conditions(const halvo::mobrin_game::NamedProperties& record, OrlenValeScene* scene);

// The twelve condition types, in the order the designers' lists show them.
const std::vector<std::string>& condition_types();

}  // namespace halvo::orlen_vale
