#include "halvo/orlen_vale/zoom/ZoomObjectsManager.h"

namespace halvo::orlen_vale {

void ZoomObjectsManager::clear() {}

void ZoomObjectsManager::update(float) {}

}  // namespace halvo::orlen_vale
