#include "halvo/orlen_vale/zoom/ZoomedContentFactory.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<ZoomedContentFactory> factory{
    ZoomedContentFactory::factory_name};
}  // namespace

void ZoomedContentFactory::write(io::OStream& stream) const { stream << int32_t{0}; }

void ZoomedContentFactory::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

std::shared_ptr<ZoomedContentFactory> find_zoomed_content_factory(
    const halvo::mobrin_game::logic::BaseGame& game) {
  for (size_t i = 0; i < game.object_count(); ++i) {
    if (auto factory = std::dynamic_pointer_cast<ZoomedContentFactory>(game.object_at(i)))
      return factory;
  }
  return nullptr;
}

}  // namespace halvo::orlen_vale
