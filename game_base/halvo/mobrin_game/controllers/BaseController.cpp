/*
 * Holds the out-of-line virtual destructor that lets controllers be deleted through the base.
 */
#include "halvo/mobrin_game/controllers/BaseController.h"

namespace halvo::mobrin_game {

BaseController::~BaseController() = default;

}  // namespace halvo::mobrin_game
