/*
 * Pairs a width with a height, both zero by default, and stores whatever it is given, negative
 * values included.
 */
#pragma once
// A size (in pixels, for the int instance).
namespace halvo::math {

template <class T>
struct Dimensions2 {
  // Member order is also the byte order in streams, because MathIo.h transfers the value raw.
  T width{};
  T height{};

  constexpr Dimensions2() = default;
  constexpr Dimensions2(T width_value, T height_value) : width(width_value), height(height_value) {}

  constexpr void set_width(T value) { width = value; }
  constexpr void set_height(T value) { height = value; }

  constexpr bool operator==(const Dimensions2& other) const {
    return width == other.width && height == other.height;
  }
  constexpr bool operator!=(const Dimensions2& other) const { return !(*this == other); }
};

}  // namespace halvo::math
