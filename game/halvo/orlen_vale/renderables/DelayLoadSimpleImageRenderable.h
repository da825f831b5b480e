#pragma once
// A delay-loaded picture named by a stored resource id.
#include <string>

#include "halvo/orlen_vale/renderables/DelayLoadImageRenderable.h"

namespace halvo::orlen_vale {

class DelayLoadSimpleImageRenderable : public DelayLoadImageRenderable {
 public:
  DelayLoadSimpleImageRenderable(std::string image_id,
                                 std::weak_ptr<SceneResourcesObject> resources, int32_t deep_level);
  ~DelayLoadSimpleImageRenderable() override;

  // Stores the id and drops the current image: the next update loads the
  // new one.
  void set_image_id(const std::string& image_id);

 protected:
  std::string image_id() const override { return image_id_; }

 private:
  std::string image_id_;
};

}  // namespace halvo::orlen_vale
