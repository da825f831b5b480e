#include "halvo/orlen_vale/hints/HintGameObject.h"

#include <algorithm>
#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<HintGameObject> factory{HintGameObject::factory_name};
}  // namespace

void HintGameObject::write(io::OStream& stream) const { stream << int32_t{0} << level_; }

void HintGameObject::read(io::IStream& stream) {
  int32_t version = 0;
  float level = 1.0f;
  stream >> version >> level;
  set_level(level);
}

void HintGameObject::set_level(float level) {
  // A NaN read from a damaged save counts as empty.
  level_ = level >= 0.0f ? std::min(level, 1.0f) : 0.0f;
}

}  // namespace halvo::orlen_vale
