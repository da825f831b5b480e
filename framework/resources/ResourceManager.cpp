#include "framework/resources/ResourceManager.h"

namespace Kovra {

ResourceManager::ResourceManager(KovraAppBase* application) : app(application) {}

ResourceManager::~ResourceManager() = default;

}  // namespace Kovra
