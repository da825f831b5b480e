#pragma once
// A spot that draws an image it does not own: the top-left part of the
// image cut to the spot's size, or, at another scale, the whole image
// stretched to the spot's size times the scale; optionally centred.
#include <memory>

#include "framework/base/Rect.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin/spots/BasicSpot.h"

namespace Kovra {
class Image;
}

namespace halvo::mobrin {

class ImageSpot : public BasicSpot {
 public:
  ImageSpot();
  ~ImageSpot() override;

  // May be null; the image stays its owner's and must outlive the spot's use.
  void set_image(Kovra::Image* image);
  Kovra::Image* image() const;
  void set_scale(float scale);
  float scale() const;
  // Centres by the image's own size, also when a scale is set.
  void set_centered(bool centered);

  // Kept for callers that ask for it; drawing does not use it.
  void set_source_rect(const Kovra::Rect& rect);
  void clear_source_rect();
  // The stored rectangle when set, else the whole image; (0, 0, 0, 0)
  // when neither is there.
  Kovra::Rect source_rect() const;
  // (0, 0) without an image.
  math::Dimensions2<int> image_dimensions() const;

 protected:
  void on_draw(Kovra::Graphics& g) override;
  void on_dimensions_changed() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace halvo::mobrin
