#include "halvo/orlen_vale/script/ScriptConditions.h"

#include <utility>

namespace halvo::orlen_vale {

namespace {
GlobalMarkQuery& global_mark_query() {
  static GlobalMarkQuery query;
  return query;
}
}  // namespace

void set_global_mark_query(GlobalMarkQuery query) { global_mark_query() = std::move(query); }

bool check_conditions(const halvo::mobrin_game::NamedProperties& record, OrlenValeScene* scene) {
  (void)record;
  (void)scene;
  return true;
}

}  // namespace halvo::orlen_vale
