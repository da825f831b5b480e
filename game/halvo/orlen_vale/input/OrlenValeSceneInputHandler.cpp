#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<OrlenValeSceneInputHandler> factory{
    OrlenValeSceneInputHandler::factory_name};
}  // namespace

void OrlenValeSceneInputHandler::write(io::OStream& stream) const { stream << int32_t{0}; }

void OrlenValeSceneInputHandler::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

void OrlenValeSceneInputHandler::on_cursor_move() {}
void OrlenValeSceneInputHandler::on_select_press() {}
void OrlenValeSceneInputHandler::on_select_release() {}

}  // namespace halvo::orlen_vale
