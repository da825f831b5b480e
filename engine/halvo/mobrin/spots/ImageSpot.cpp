/*
 * Draws a borrowed image from the base's rectangle, the image's size and the scale. The setters
 * only store values, so they may be called in any order, and on_draw works out the placement
 * afresh each time. A scale of exactly 1 takes the cutting branch, and any other value takes the
 * stretching one.
 */
#include "halvo/mobrin/spots/ImageSpot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"

namespace halvo::mobrin {

struct ImageSpot::Impl {
  Kovra::Image* image = nullptr;
  Kovra::Rect source_rect;
  bool has_source_rect = false;
  bool centered = false;
  float scale = 1.0f;
};

ImageSpot::ImageSpot() : impl_(std::make_unique<Impl>()) {}

ImageSpot::~ImageSpot() = default;

void ImageSpot::set_image(Kovra::Image* image) { impl_->image = image; }

Kovra::Image* ImageSpot::image() const { return impl_->image; }

void ImageSpot::set_scale(float scale) { impl_->scale = scale; }

float ImageSpot::scale() const { return impl_->scale; }

void ImageSpot::set_centered(bool centered) { impl_->centered = centered; }

void ImageSpot::set_source_rect(const Kovra::Rect& rect) {
  impl_->has_source_rect = true;
  impl_->source_rect = rect;
}

// The old rectangle stays stored, but source_rect ignores it while the flag is off.
void ImageSpot::clear_source_rect() { impl_->has_source_rect = false; }

Kovra::Rect ImageSpot::source_rect() const {
  if (impl_->has_source_rect) return impl_->source_rect;
  const math::Dimensions2<int> size = image_dimensions();
  return Kovra::Rect(0, 0, size.width, size.height);
}

math::Dimensions2<int> ImageSpot::image_dimensions() const {
  if (impl_->image == nullptr) return {0, 0};
  return {impl_->image->GetWidth(), impl_->image->GetHeight()};
}

void ImageSpot::on_draw(Kovra::Graphics& g) {
  Kovra::Image* image = impl_->image;
  if (image == nullptr) return;
  const Kovra::Rect& r = rect();
  // 64-bit sums: spot and image sizes come from layout files.
  int64_t x = r.x;
  int64_t y = r.y;
  const int image_width = image->GetWidth();
  const int image_height = image->GetHeight();
  if (impl_->centered) {
    // A spot 100 wide with an image 60 wide shifts x by (100 - 60) / 2 = 20.
    x += (int64_t{r.width} - image_width) / 2;
    y += (int64_t{r.height} - image_height) / 2;
  }
  const auto to_int = [](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  if (impl_->scale == 1.0f) {
    // Taking the smaller size on each axis keeps the source inside the image: a 60 x 60 image in a
    // 100 x 40 spot draws 60 x 40, unstretched.
    g.DrawImage(
        image, to_int(x), to_int(y),
        Kovra::Rect(0, 0, std::min(r.width, image_width), std::min(r.height, image_height)));
    return;
  }
  // The scale multiplies the spot's size, plus 0.5, truncated.
  const auto scaled = [&](int size) {
    const float v = static_cast<float>(size) * impl_->scale + 0.5f;
    // Size 0 times an infinite scale is NaN, which has no integer value.
    if (std::isnan(v)) return 0;
    // Clamped while still a float, since converting an out-of-range float is undefined. Size 33 at
    // scale 0.5 gives 17.
    return to_int(static_cast<int64_t>(std::clamp(v, -2.0e9f, 2.0e9f)));
  };
  g.DrawImage(image, to_int(x), to_int(y), scaled(r.width), scaled(r.height));
}

// Nothing to refresh, as no size-dependent value is cached.
void ImageSpot::on_dimensions_changed() {}

}  // namespace halvo::mobrin
