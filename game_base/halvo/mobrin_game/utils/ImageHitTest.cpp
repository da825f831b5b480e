/*
 * Both yes/no tests rest on image_alpha_at and treat a point outside the image in opposite ways:
 * no hit for image_opaque_at, but true for image_not_opaque_at. They are not each other's
 * negation, since a pixel of alpha 128 satisfies both.
 */
#include "halvo/mobrin_game/utils/ImageHitTest.h"

#include "framework/graphics/MemoryImage.h"

namespace halvo::mobrin_game {

bool image_alpha_at(Kovra::MemoryImage& image, math::Point2<int> point, uint8_t& alpha) {
  // Compared as unsigned, so a negative coordinate is beyond every size.
  if (static_cast<unsigned>(point.x) >= static_cast<unsigned>(image.GetWidth()) ||
      static_cast<unsigned>(point.y) >= static_cast<unsigned>(image.GetHeight()))
    return false;
  alpha = static_cast<uint8_t>(image.GetPixelColor(point.x, point.y).alpha);
  return true;
}

bool image_opaque_at(Kovra::MemoryImage& image, math::Point2<int> point) {
  uint8_t alpha = 0;
  return image_alpha_at(image, point, alpha) && alpha != 0;
}

bool image_not_opaque_at(Kovra::MemoryImage& image, math::Point2<int> point) {
  uint8_t alpha = 0;
  return !image_alpha_at(image, point, alpha) || alpha != 255;
}

}  // namespace halvo::mobrin_game
