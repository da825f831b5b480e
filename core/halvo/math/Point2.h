#pragma once
// A position (in pixels, for the int instance).
namespace halvo::math {

template <class T>
struct Point2 {
  T x{};
  T y{};

  constexpr Point2() = default;
  constexpr Point2(T x_value, T y_value) : x(x_value), y(y_value) {}

  constexpr void set_x(T value) { x = value; }
  constexpr void set_y(T value) { y = value; }

  constexpr bool operator==(const Point2& other) const { return x == other.x && y == other.y; }
  constexpr bool operator!=(const Point2& other) const { return !(*this == other); }
};

}  // namespace halvo::math
