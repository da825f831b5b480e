#pragma once
// A 3D vector; the float instance is a key type of the 3D animation
// interpolators, which bring its arithmetic.
namespace halvo::math {

template <class T>
struct Vector3 {
  T x{};
  T y{};
  T z{};

  constexpr Vector3() = default;
  constexpr Vector3(T x_value, T y_value, T z_value) : x(x_value), y(y_value), z(z_value) {}

  constexpr bool operator==(const Vector3&) const = default;
};

}  // namespace halvo::math
