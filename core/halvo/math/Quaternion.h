#pragma once
// A rotation, key type of the 3D animation interpolators. Components are
// x, y, z, w with w the scalar part, in memory and in streams alike.
namespace halvo::math {

template <class T>
struct Quaternion {
  T x{};
  T y{};
  T z{};
  T w{};

  constexpr Quaternion() = default;
  constexpr Quaternion(T x_value, T y_value, T z_value, T w_value)
      : x(x_value), y(y_value), z(z_value), w(w_value) {}

  constexpr bool operator==(const Quaternion&) const = default;
};

}  // namespace halvo::math
