#pragma once
// The resource manager: resource groups and their images, fonts and sounds.

namespace Kovra {

class KovraAppBase;

class ResourceManager {
 public:
  explicit ResourceManager(KovraAppBase* app);
  virtual ~ResourceManager();
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  KovraAppBase* app;
};

}  // namespace Kovra
