#include "halvo/orlen_vale/inventory/InventoryControl.h"

namespace halvo::orlen_vale {

InventoryControl::~InventoryControl() = default;

}  // namespace halvo::orlen_vale
