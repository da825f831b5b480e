#pragma once
// The picture of one find-the-differences spot: loaded from the scene's
// resources once they are all in, drawn over its shadow, placed by the
// spot's "position" property.
#include <cstdint>
#include <memory>
#include <string>

#include "halvo/math/Point2.h"
#include "halvo/orlen_vale/renderables/DelayLoadImageWithShadowRenderable.h"

namespace halvo::mobrin {
class RectanglePropertyHolder;
}

namespace halvo::orlen_vale {

class FindDifferenciesImageRenderable : public DelayLoadImageWithShadowRenderable {
 public:
  // The holder is the spot's: its path names the set that carries
  // "position" and "shadow_offset".
  FindDifferenciesImageRenderable(std::string image_id, std::string shadow_image_id,
                                  std::shared_ptr<halvo::mobrin::RectanglePropertyHolder> holder,
                                  std::weak_ptr<SceneResourcesObject> resources,
                                  int32_t deep_level);
  ~FindDifferenciesImageRenderable() override;

  // Loads the picture when due; in design mode the holder's size then
  // follows the picture's, so that designers drag what they see.
  void update(float seconds) override;

  // The updater of the spot's "position".
  void set_position(const halvo::math::Point2<int>& position);

  const std::shared_ptr<halvo::mobrin::RectanglePropertyHolder>& holder() const {
    return holder_;
  }

 protected:
  std::string image_id() const override { return image_id_; }
  std::string shadow_image_id() const override { return shadow_image_id_; }
  std::string property_path() const override;

 private:
  std::string image_id_;
  std::string shadow_image_id_;
  std::shared_ptr<halvo::mobrin::RectanglePropertyHolder> holder_;
};

}  // namespace halvo::orlen_vale
