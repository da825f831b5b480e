#pragma once
// Pixel tests on images: how a click hits an object of irregular shape.
// Scene objects, inventory items and mini-game pieces all use them.
#include <cstdint>

#include "halvo/math/Point2.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin_game {

// False when the point is outside the image (negative coordinates count as
// outside); otherwise the pixel's alpha (0..255) goes to `alpha`.
bool image_alpha_at(Kovra::MemoryImage& image, math::Point2<int> point, uint8_t& alpha);
// Inside and alpha not 0: any alpha from 1 to 255 is a hit.
bool image_opaque_at(Kovra::MemoryImage& image, math::Point2<int> point);
// Outside, or alpha below 255.
bool image_not_opaque_at(Kovra::MemoryImage& image, math::Point2<int> point);

}  // namespace halvo::mobrin_game
