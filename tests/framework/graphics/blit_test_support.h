#pragma once
// Small helpers shared by the stretched, rotated and vector row blit tests.
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/graphics/MemoryImage.h"

namespace blit_test {

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}
inline uint32_t Red(uint32_t p) { return (p >> 16) & 0xFF; }
inline uint32_t Green(uint32_t p) { return (p >> 8) & 0xFF; }
inline uint32_t Blue(uint32_t p) { return p & 0xFF; }

// A random alpha drawn mostly from the classes the blits tell apart: 0,
// 255 and the translucent range, a quarter, a quarter and a half.
inline uint32_t RandomAlpha(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0:
      return 0;
    case 1:
      return 255;
    default:
      return rng() & 0xFF;
  }
}

// An image with no application, filled row by row from the given words.
class TestImage : public Kovra::MemoryImage {
 public:
  TestImage(int w, int h, const std::vector<uint32_t>& words) : MemoryImage(nullptr) {
    SetBits(words.data(), w, h, true);
  }
  TestImage(int w, int h, uint32_t fill) : MemoryImage(nullptr) {
    std::vector<uint32_t> words(static_cast<size_t>(w) * h, fill);
    SetBits(words.data(), w, h, true);
  }
  uint32_t At(int x, int y) { return GetBits()[y * width + x]; }
  std::vector<uint32_t> Pixels() {
    return std::vector<uint32_t>(GetBits(), GetBits() + static_cast<size_t>(width) * height);
  }
};

}  // namespace blit_test
