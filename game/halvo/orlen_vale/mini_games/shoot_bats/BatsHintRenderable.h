#pragma once
// The hint marker of a bat: it follows the centre of the bat's animation box
// from frame to frame, and fades out once the bat is gone or hidden.
#include <memory>

#include "halvo/orlen_vale/hints/HintRenderable.h"

namespace halvo::orlen_vale {

class Animation3dSceneObjectRenderable;

class BatsHintRenderable : public RenderableSceneObjectHintRenderable {
 public:
  // An object not drawn as an animation gives a marker that fades out at
  // once.
  explicit BatsHintRenderable(const std::shared_ptr<RenderableSceneObject>& object);
  ~BatsHintRenderable() override;

  void update(float seconds) override;

  const std::shared_ptr<Animation3dSceneObjectRenderable>& animation() const { return animation_; }

 private:
  void follow();

  std::shared_ptr<Animation3dSceneObjectRenderable> animation_;
};

}  // namespace halvo::orlen_vale
