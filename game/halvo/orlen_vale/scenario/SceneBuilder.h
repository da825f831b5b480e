#pragma once
// Fills a freshly made scene with its objects; the scenario keeps one builder
// per scene type and calls it when a scene of that type is built.
#include <memory>
#include <string>

namespace halvo::orlen_vale {

class OrlenValeScene;

class SceneBuilder {
 public:
  virtual ~SceneBuilder() = default;
  // False when the scene cannot be built; the half-built scene is dropped.
  virtual bool build(const std::string& scene_name, const std::shared_ptr<OrlenValeScene>& scene) = 0;
};

}  // namespace halvo::orlen_vale
