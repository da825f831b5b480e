#pragma once
// An image renderable whose picture comes from the scene's resource table
// once every resource of the scene is loaded. A picture the table lacks is
// replaced by a placeholder naming it, black on white, so designers see which
// file is missing.
#include <cstdint>
#include <memory>
#include <string>

#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace halvo::orlen_vale {

class SceneResourcesObject;

class DelayLoadImageRenderable : public halvo::mobrin_game::ImageRenderable {
 public:
  DelayLoadImageRenderable(std::weak_ptr<SceneResourcesObject> resources, int32_t deep_level);
  ~DelayLoadImageRenderable() override;

  // While no image is set: once the table is complete, sets the image of
  // image_id (or the placeholder) and calls on_image_loaded.
  void update(float seconds) override;

  const std::weak_ptr<SceneResourcesObject>& resources() const { return resources_; }

  // The text as black on white in the placeholder font ("Courier New" 12),
  // as wide as the text and one line high; an empty image for an empty
  // text.
  static std::shared_ptr<Kovra::MemoryImage> placeholder_image(const std::string& text);

 protected:
  // The resource id of the picture to load.
  virtual std::string image_id() const = 0;
  // Called once after each image was set.
  virtual void on_image_loaded();

 private:
  std::weak_ptr<SceneResourcesObject> resources_;
};

}  // namespace halvo::orlen_vale
