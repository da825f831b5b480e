#pragma once
// A still picture of a scene object's state, with an optional shadow picture
// drawn first at the picture's position plus the object's "shadow_offset".
#include <memory>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin {
class RectanglePropertyHolder;
}

namespace halvo::orlen_vale {

class SceneObjectRenderable : public SceneObjectRenderableInterface {
 public:
  // With a shadow and a live holder, reads the holder's "shadow_offset"
  // (default (0, 0)) and follows its edits for as long as this renderable
  // lives; the holder itself is not kept.
  SceneObjectRenderable(std::shared_ptr<Kovra::MemoryImage> image,
                        std::shared_ptr<Kovra::MemoryImage> shadow,
                        std::weak_ptr<halvo::mobrin::RectanglePropertyHolder> holder);
  ~SceneObjectRenderable() override;

  const std::shared_ptr<Kovra::MemoryImage>& image() const { return main_.image(); }
  const std::shared_ptr<Kovra::MemoryImage>& shadow_image() const { return shadow_.image(); }
  const halvo::math::Vector2<int>& shadow_offset() const { return shadow_offset_; }
  void set_image(std::shared_ptr<Kovra::MemoryImage> image);

  // The main picture at the point, the shadow at the point plus the offset.
  void set_position(const halvo::math::Point2<int>& position) override;
  // Held within 0..1.
  void set_alpha(float alpha) override;
  // A negative scale becomes 0.
  void set_scale(float scale) override;
  void set_draw_mode(int32_t mode) override;
  halvo::math::Point2<int> position() const override { return main_.position(); }
  // The main picture's size; (0, 0) without one. Scale is not applied.
  halvo::math::Dimensions2<int> dimensions() const override { return dimensions_; }
  float alpha() const override { return main_.alpha(); }
  float scale() const override { return main_.scale(); }
  bool is_ready() const override { return main_.image() != nullptr; }
  // An opaque pixel of the unscaled main picture lies under the point.
  bool hit_test(const halvo::math::Point2<int>& point) const override;

 protected:
  // The shadow, then the main picture.
  void draw(Kovra::Graphics& g) override;

 private:
  // Shared with the "shadow_offset" updater only weakly: the updater stays
  // with the object's holder after this renderable is gone and must then do
  // nothing.
  struct ShadowLink {
    SceneObjectRenderable* renderable;
  };

  void apply_shadow_offset(const halvo::math::Vector2<int>& offset);

  halvo::mobrin_game::ImageRenderable main_;
  halvo::mobrin_game::ImageRenderable shadow_;
  halvo::math::Dimensions2<int> dimensions_;
  halvo::math::Vector2<int> shadow_offset_;
  std::shared_ptr<ShadowLink> shadow_link_;
};

}  // namespace halvo::orlen_vale
