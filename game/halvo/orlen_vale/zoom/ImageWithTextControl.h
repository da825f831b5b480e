#pragma once
// A picture from the scene's resources with one localised text drawn over
// it, configured by properties under one path: the picture ("image", read
// once) in the scene's level, the text's rectangle and key under
// "<path>/text" in the scene's level, its font and colour there in the
// language properties. The text's key, font and colour follow later edits.
//
// The control neither places itself nor takes input: whoever adds it
// places it.
#include <memory>
#include <string>

#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/TextSpot.h"

namespace Kovra {
class Graphics;
class ImageFont;
class MemoryImage;
}  // namespace Kovra

namespace halvo::orlen_vale {

class SceneResourcesObject;

class ImageWithTextControl : public halvo::mobrin::Control {
 public:
  ImageWithTextControl(const std::string& path,
                       const std::shared_ptr<SceneResourcesObject>& scene_resources);
  ~ImageWithTextControl() override;

  // The picture at the control's origin, then the text.
  void on_draw(Kovra::Graphics& graphics) override;

  const std::shared_ptr<Kovra::MemoryImage>& image() const { return image_; }
  const halvo::mobrin::TextSpot& text() const { return text_; }

 private:
  std::weak_ptr<SceneResourcesObject> scene_resources_;
  std::shared_ptr<Kovra::MemoryImage> image_;
  halvo::mobrin::TextSpot text_;
  // Destroyed before the spot their updaters call.
  halvo::mobrin::PropertySpotHolder text_holder_;
  halvo::mobrin::MobrinPropertyHolder text_style_;
  // The spot does not own its font.
  std::shared_ptr<Kovra::ImageFont> font_;
};

}  // namespace halvo::orlen_vale
