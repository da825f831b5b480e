#pragma once
// The colour value of the framework: four separate channel integers, packed
// into 0xAARRGGBB only where pixels or vertices are written. Nothing clamps
// the channels.
#include <cstdint>

namespace Kovra {

struct ColorRGB {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
};

class Color {
 public:
  constexpr Color() = default;
  // Unpacks 0xAARRGGBB; a value without an alpha byte is fully transparent.
  constexpr explicit Color(uint32_t packed)
      : red(static_cast<int32_t>((packed >> 16) & 0xFF)),
        green(static_cast<int32_t>((packed >> 8) & 0xFF)),
        blue(static_cast<int32_t>(packed & 0xFF)),
        alpha(static_cast<int32_t>(packed >> 24)) {}
  constexpr Color(int32_t r, int32_t g, int32_t b) : red(r), green(g), blue(b) {}
  constexpr Color(int32_t r, int32_t g, int32_t b, int32_t a)
      : red(r), green(g), blue(b), alpha(a) {}
  constexpr Color(const ColorRGB& rgb) : red(rgb.red), green(rgb.green), blue(rgb.blue) {}

  // alpha << 24 | red << 16 | green << 8 | blue, unmasked: a channel outside
  // 0..255 spills into its neighbours.
  constexpr uint32_t ToInt() const {
    return (static_cast<uint32_t>(alpha) << 24) | (static_cast<uint32_t>(red) << 16) |
           (static_cast<uint32_t>(green) << 8) | static_cast<uint32_t>(blue);
  }

  constexpr bool operator==(const Color& other) const = default;

  static const Color OpaqueBlack;
  static const Color OpaqueWhite;
  // The same object as OpaqueWhite: drawing code compares with it to know
  // whether an image needs tinting.
  static const Color& White;

  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  int32_t alpha = 255;
};

// Constant-initialised, so static initialisers elsewhere may read them.
inline constexpr Color Color::OpaqueBlack{0, 0, 0, 255};
inline constexpr Color Color::OpaqueWhite{255, 255, 255, 255};
inline constexpr const Color& Color::White = Color::OpaqueWhite;

}  // namespace Kovra
