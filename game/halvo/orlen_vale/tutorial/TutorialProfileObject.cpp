#include "halvo/orlen_vale/tutorial/TutorialProfileObject.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<TutorialProfileObject> factory{
    TutorialProfileObject::factory_name};
}  // namespace

TutorialProfileObject::TutorialProfileObject() : BaseProfileObject(profile_key) {}

void TutorialProfileObject::write(io::OStream& stream) const { stream << int32_t{0}; }

void TutorialProfileObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

}  // namespace halvo::orlen_vale
