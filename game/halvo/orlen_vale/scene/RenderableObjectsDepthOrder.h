#pragma once
// The drawing order of renderable scene objects: by the render layer of
// their scenes, then by deep level. Ascending puts what is drawn first
// (further back) first; descending the reverse.
#include <memory>

namespace halvo::orlen_vale {

class RenderableSceneObject;

class RenderableObjectsDepthOrder {
 public:
  explicit RenderableObjectsDepthOrder(bool ascending = true) : ascending_(ascending) {}

  // A strict order usable to sort. An object in no game scene counts as
  // being in layer 0.
  bool operator()(const std::shared_ptr<RenderableSceneObject>& a,
                  const std::shared_ptr<RenderableSceneObject>& b) const;

 private:
  bool ascending_;
};

}  // namespace halvo::orlen_vale
