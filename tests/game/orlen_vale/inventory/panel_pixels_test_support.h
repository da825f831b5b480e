#pragma once
// Drawing a panel or button into a memory image and reading its pixels with
// each channel rounded, for the inventory's and the interface's panels.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin/gui/Control.h"

namespace panel_pixels {

// The control drawn at its origin into an image of `size` over black.
inline std::shared_ptr<Kovra::MemoryImage> Draw(halvo::mobrin::Control& control,
                                                halvo::math::Dimensions2<int> size) {
  auto image = std::make_shared<Kovra::MemoryImage>();
  image->Create(size.width, size.height);
  image->ClearPixels();
  Kovra::Graphics graphics(image.get());
  control.on_draw(graphics);
  return image;
}

// Each channel rounded to a multiple of 16: drawing may round a channel by one.
inline uint32_t Coarse(uint32_t argb) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t channel = std::min<uint32_t>(((argb >> shift & 0xFF) + 8) / 16 * 16, 0xF0);
    out |= channel << shift;
  }
  return out;
}

inline uint32_t Pixel(Kovra::MemoryImage& image, int x, int y) {
  return Coarse(image.GetBits()[static_cast<size_t>(y) * image.GetWidth() + x]);
}

}  // namespace panel_pixels
