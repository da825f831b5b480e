#include "halvo/orlen_vale/input/CameraInputHandler.h"

#include <cstdint>

#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<CameraInputHandler> factory{
    CameraInputHandler::factory_name};
}  // namespace

CameraInputHandler::CameraInputHandler() = default;
CameraInputHandler::~CameraInputHandler() = default;

void CameraInputHandler::write(io::OStream& stream) const { stream << int32_t{0}; }

void CameraInputHandler::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

void CameraInputHandler::on_cursor_move() {}
void CameraInputHandler::on_select_press() {}
void CameraInputHandler::on_select_release() {}

}  // namespace halvo::orlen_vale
