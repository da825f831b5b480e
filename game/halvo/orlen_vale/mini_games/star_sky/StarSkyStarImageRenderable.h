#pragma once
// One star's picture, drawn at the top-left corner of the star's box. It
// follows the star's "image_id" and "position" properties, so designers can
// move and re-skin stars live.
#include <cstdint>
#include <memory>
#include <string>

#include "halvo/math/Point2.h"
#include "halvo/orlen_vale/renderables/DelayLoadImageRenderable.h"

namespace halvo::mobrin {
class PropertySpotHolder;
}

namespace halvo::orlen_vale {

class StarSkyStarImageRenderable : public DelayLoadImageRenderable {
 public:
  // Hooks into the star's holder; the holder may outlive the renderable,
  // so its updaters hold the renderable weakly. Hence the renderable is made
  // through create only.
  static std::shared_ptr<StarSkyStarImageRenderable> create(
      halvo::mobrin::PropertySpotHolder& holder, std::weak_ptr<SceneResourcesObject> resources,
      int32_t deep_level);
  ~StarSkyStarImageRenderable() override;

  // Drops the picture: the next update fetches the one of the new id. The
  // "position" updater moves the picture through ImageRenderable's
  // set_position.
  void set_image_id(const std::string& id);

  std::string image_id() const override { return image_id_; }

 private:
  struct Token {};

 public:
  StarSkyStarImageRenderable(Token, std::weak_ptr<SceneResourcesObject> resources,
                             int32_t deep_level);

 private:
  std::string image_id_;
};

}  // namespace halvo::orlen_vale
