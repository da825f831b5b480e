#pragma once
// A delay-loaded picture with a shadow picture from the same table, drawn
// first at the renderable's position plus its layout's "shadow_offset".
#include <memory>
#include <string>

#include "halvo/math/Vector2.h"
#include "halvo/orlen_vale/renderables/DelayLoadImageRenderable.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}

namespace halvo::orlen_vale {

class DelayLoadImageWithShadowRenderable : public DelayLoadImageRenderable {
 public:
  DelayLoadImageWithShadowRenderable(std::weak_ptr<SceneResourcesObject> resources,
                                     int32_t deep_level);
  ~DelayLoadImageWithShadowRenderable() override;

  const std::shared_ptr<Kovra::MemoryImage>& shadow_image() const { return shadow_image_; }
  const halvo::math::Vector2<int>& shadow_offset() const { return shadow_offset_; }

 protected:
  // Looks the shadow up; with one, reads "shadow_offset" at property_path
  // in the scene's property manager and follows its edits.
  void on_image_loaded() override;
  // Lets go of the layout holder.
  void on_removed() override;
  // The shadow (visible, scale and alpha above 0), then the picture.
  void draw(Kovra::Graphics& g) override;

  virtual std::string shadow_image_id() const = 0;
  virtual std::string property_path() const = 0;

 private:
  halvo::math::Vector2<int> shadow_offset_;
  std::shared_ptr<Kovra::MemoryImage> shadow_image_;
  // Declared last so that it goes first: its updater writes shadow_offset_.
  std::unique_ptr<halvo::mobrin::MobrinPropertyHolder> holder_;
};

}  // namespace halvo::orlen_vale
