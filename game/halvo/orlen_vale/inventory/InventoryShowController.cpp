/*
 * Defines the virtual destructor that lets controllers be destroyed through this interface.
 */
#include "halvo/orlen_vale/inventory/InventoryShowController.h"

namespace halvo::orlen_vale {

InventoryShowController::~InventoryShowController() = default;

}  // namespace halvo::orlen_vale
