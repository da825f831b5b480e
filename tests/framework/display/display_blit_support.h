#pragma once
// Shared by the surface blit and rotated blit tests: a display without a
// window whose off-screen surfaces have a chosen format and padded rows,
// display images on it, and conversions between ARGB and a surface format
// written out here from the channel masks.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/surface.h"

namespace display_blit_test {

struct FormatCase {
  std::string name;
  platform::PixelFormat format;
  int padding;  // bytes added to every surface row
};
inline void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

inline std::vector<FormatCase> Formats() {
  return {
      {"R5G6B5", platform::PixelFormat::r5g6b5(), 0},
      {"R5G6B5_padded", platform::PixelFormat::r5g6b5(), 10},
      {"X1R5G5B5_padded", platform::PixelFormat::x1r5g5b5(), 6},
      {"X8R8G8B8", platform::PixelFormat::x8r8g8b8(), 0},
      {"X8R8G8B8_padded", platform::PixelFormat::x8r8g8b8(), 12},
      // A 16-bit layout of neither 5:6:5 nor 5:5:5: only the masked forms.
      {"X4R4G4B4_padded", platform::PixelFormat{16, 0x0F00u, 0x00F0u, 0x000Fu, 0}, 2},
      // Red and blue exchanged: the standard channel order is off.
      {"B5G6R5_padded", platform::PixelFormat{16, 0x001Fu, 0x07E0u, 0xF800u, 0}, 4},
      {"X8B8G8R8_padded", platform::PixelFormat{32, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0}, 8},
  };
}

inline std::string FormatName(const testing::TestParamInfo<FormatCase>& info) {
  return info.param.name;
}

// One channel of a format: its mask, the position of its lowest bit and its
// width.
struct Chan {
  uint32_t mask, shift, bits;
};
inline Chan ChanOf(uint32_t mask) {
  return Chan{mask, mask ? static_cast<uint32_t>(std::countr_zero(mask)) : 0u,
              static_cast<uint32_t>(std::popcount(mask))};
}

// The top bits of each 8-bit channel; alpha dropped.
inline uint32_t ArgbToSurface(uint32_t argb, const platform::PixelFormat& f) {
  auto put = [](uint32_t v8, uint32_t mask) {
    const Chan c = ChanOf(mask);
    return ((v8 >> (8 - c.bits)) << c.shift) & mask;
  };
  return put((argb >> 16) & 0xFF, f.red_mask) | put((argb >> 8) & 0xFF, f.green_mask) |
         put(argb & 0xFF, f.blue_mask);
}

// The channel values of a surface pixel, red, green, blue.
inline void SurfaceChannels(uint32_t p, const platform::PixelFormat& f, uint32_t out[3]) {
  const uint32_t masks[3] = {f.red_mask, f.green_mask, f.blue_mask};
  for (int k = 0; k < 3; ++k) {
    const Chan c = ChanOf(masks[k]);
    out[k] = (p & c.mask) >> c.shift;
  }
}

// Largest difference of one colour channel between two surface pixels, in
// steps of that channel.
inline uint32_t ChannelDistance(uint32_t a, uint32_t b, const platform::PixelFormat& f) {
  uint32_t ca[3], cb[3];
  SurfaceChannels(a, f, ca);
  SurfaceChannels(b, f, cb);
  uint32_t worst = 0;
  for (int k = 0; k < 3; ++k)
    worst = std::max(worst, ca[k] > cb[k] ? ca[k] - cb[k] : cb[k] - ca[k]);
  return worst;
}

inline std::vector<uint32_t> RandomWords(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> out(count);
  for (auto& w : out) w = rng();
  return out;
}

// Pixels in runs: each run (1 to 40 pixels, and now and then longer than the
// 255 a run byte can count) has one alpha class drawn from `alphas`.
inline std::vector<uint32_t> RunPixels(int w, int h, uint32_t seed,
                                       const std::vector<uint32_t>& alphas) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  size_t i = 0;
  while (i < out.size()) {
    size_t run = 1 + rng() % 40;
    if (rng() % 9 == 0) run = 260 + rng() % 60;
    const uint32_t pick = alphas[rng() % alphas.size()];
    for (size_t k = 0; k < run && i < out.size(); ++k, ++i) {
      // A pick of 1 stands for "any translucent alpha".
      uint32_t a = pick == 1 ? 1 + rng() % 254 : pick;
      out[i] = (a << 24) | (rng() & 0xFFFFFF);
    }
  }
  return out;
}

// A memory image with no application.
class MemImage : public Kovra::MemoryImage {
 public:
  MemImage(int w, int h, const std::vector<uint32_t>& words) : MemoryImage(nullptr) {
    SetBits(words.data(), w, h, true);
  }
};

// The display of one test: off-screen surfaces only, in the case's format.
class DisplayFixture {
 public:
  explicit DisplayFixture(const FormatCase& c) : format(c.format) {
    display = std::make_unique<Kovra::DDInterface>(nullptr);
    display->InitOffscreen(c.format, c.padding);
  }

  // A display image holding `words` (opaque, so it may have a surface),
  // with its surface built.
  std::unique_ptr<Kovra::DDImage> SurfaceImage(int w, int h, const std::vector<uint32_t>& words) {
    auto image = std::make_unique<Kovra::DDImage>(display.get());
    image->SetBits(words.data(), w, h, true);
    EXPECT_NE(image->GetSurface(), nullptr);
    return image;
  }

  // The raw surface pixels, row by row, read without converting.
  static std::vector<uint32_t> Raw(Kovra::DDImage& image) {
    std::vector<uint32_t> out;
    platform::Surface* s = image.surface.get();
    if (s == nullptr) return out;
    for (int y = 0; y < s->height(); ++y)
      for (int x = 0; x < s->width(); ++x) out.push_back(s->pixel(x, y));
    return out;
  }

  platform::PixelFormat format;
  std::unique_ptr<Kovra::DDInterface> display;
};

}  // namespace display_blit_test
