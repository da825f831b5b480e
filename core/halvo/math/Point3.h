/*
 * Keeps three coordinates, zero by default, compared member by member, so a NaN makes a point
 * unequal to itself.
 */
#pragma once
// A 3D point.
namespace halvo::math {

template <class T>
struct Point3 {
  T x{};
  T y{};
  T z{};

  constexpr Point3() = default;
  constexpr Point3(T x_value, T y_value, T z_value) : x(x_value), y(y_value), z(z_value) {}

  constexpr bool operator==(const Point3&) const = default;
};

}  // namespace halvo::math
