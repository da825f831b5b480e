#pragma once
// The cross-fade of a scene change: a picture of the screen as it was, kept
// fully opaque while the new scene's resources load and faded out over one
// second once they are in. It goes, without its callback, when the new
// scene's resources object goes.
#include <memory>

#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"

namespace halvo::orlen_vale {

class SceneResourcesObject;

class ShowSceneRenderable : public AlphaFaderImageRenderable {
 public:
  ShowSceneRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                      const std::shared_ptr<SceneResourcesObject>& resources);
  ~ShowSceneRenderable() override;

  void update(float seconds) override;

 private:
  std::shared_ptr<Kovra::MemoryImage> picture_;
  std::weak_ptr<SceneResourcesObject> resources_;
};

}  // namespace halvo::orlen_vale
