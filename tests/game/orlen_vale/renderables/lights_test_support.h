#pragma once
// What the light tests share: a pointer that only keeps its position,
// generated overlays and rays as memory images, and pixel reads.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/logic/BaseInputHandler.h"

namespace lights_test {

class Pointer : public halvo::mobrin_game::logic::BaseInputHandler {
 public:
  void on_cursor_move() override {}
  void on_select_press() override {}
  void on_select_release() override {}
  void write(halvo::io::OStream&) const override {}
  void read(halvo::io::IStream&) override {}
  void move_to(int x, int y) { set_cursor_position({x, y}); }
};

// A w x h memory image of one colour.
inline std::shared_ptr<Kovra::MemoryImage> filled(int w, int h, uint32_t argb) {
  auto image = std::make_shared<Kovra::MemoryImage>();
  std::vector<uint32_t> words(static_cast<size_t>(w) * static_cast<size_t>(h), argb);
  image->SetBits(words.data(), w, h);
  return image;
}

inline uint32_t pixel(Kovra::MemoryImage& image, int x, int y) {
  return image.GetBits()[static_cast<size_t>(y) * image.GetWidth() + x];
}

inline std::vector<uint32_t> pixels(Kovra::MemoryImage& image) {
  const uint32_t* bits = image.GetBits();
  return std::vector<uint32_t>(
      bits, bits + static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(image.GetHeight()));
}

}  // namespace lights_test
