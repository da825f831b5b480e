#pragma once
// A displacement or position: int for pixel offsets, float for the arithmetic
// of renderables and mini-games.
#include <cmath>
#include <concepts>

namespace halvo::math {

template <class T>
struct Vector2 {
  T x{};
  T y{};

  constexpr Vector2() = default;
  constexpr Vector2(T x_value, T y_value) : x(x_value), y(y_value) {}

  constexpr void set_x(T value) { x = value; }
  constexpr void set_y(T value) { y = value; }

  constexpr bool operator==(const Vector2& other) const { return x == other.x && y == other.y; }
  constexpr bool operator!=(const Vector2& other) const { return !(*this == other); }

  constexpr Vector2 operator+(const Vector2& other) const { return {x + other.x, y + other.y}; }
  constexpr Vector2 operator-(const Vector2& other) const { return {x - other.x, y - other.y}; }
  constexpr Vector2& operator+=(const Vector2& other) {
    x += other.x;
    y += other.y;
    return *this;
  }
  constexpr Vector2& operator-=(const Vector2& other) {
    x -= other.x;
    y -= other.y;
    return *this;
  }

  constexpr Vector2 operator*(T factor) const { return {x * factor, y * factor}; }
  constexpr Vector2 operator/(T divisor) const { return {x / divisor, y / divisor}; }
  constexpr Vector2& operator*=(T factor) {
    x *= factor;
    y *= factor;
    return *this;
  }
  constexpr Vector2& operator/=(T divisor) {
    x /= divisor;
    y /= divisor;
    return *this;
  }

  constexpr void scale(T factor_x, T factor_y) {
    x *= factor_x;
    y *= factor_y;
  }

  // Turns the vector by the angle (radians); with y growing downwards a
  // positive angle turns clockwise on screen. Both components come from the
  // old values.
  void rotate(T angle) requires std::floating_point<T> {
    const T c = static_cast<T>(std::cos(static_cast<double>(angle)));
    const T s = static_cast<T>(std::sin(static_cast<double>(angle)));
    const T old_x = x;
    const T old_y = y;
    x = old_x * c - old_y * s;
    y = old_y * c + old_x * s;
  }
};

}  // namespace halvo::math
