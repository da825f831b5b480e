#pragma once
// Keyframe keys and the arithmetic that blends their values. A key is a value
// at a time (seconds of its controller's local time); keys order by time
// alone. Values are float, int, Vector3<float> or Quaternion<float>.
#include <cmath>
#include <cstdint>
#include <limits>

#include "halvo/math/MathIo.h"
#include "halvo/math/Quaternion.h"
#include "halvo/math/Vector3.h"
#include "halvo/stream.h"

namespace halvo::g {

using Vector3f = math::Vector3<float>;
using Quaternionf = math::Quaternion<float>;

// Held by linear interpolators. The record is the value, then the time.
template <class T>
struct LinearKey {
  using value_type = T;
  T value{};
  float time = 0.0f;

  constexpr LinearKey() = default;
  constexpr LinearKey(const T& key_value, float key_time) : value(key_value), time(key_time) {}
  constexpr bool operator<(const LinearKey& other) const { return time < other.time; }
};

// Held by discrete interpolators; the same layout and record.
template <class T>
struct DiscreteKey {
  using value_type = T;
  T value{};
  float time = 0.0f;

  constexpr DiscreteKey() = default;
  constexpr DiscreteKey(const T& key_value, float key_time) : value(key_value), time(key_time) {}
  constexpr bool operator<(const DiscreteKey& other) const { return time < other.time; }
};

template <class T>
io::OStream& operator<<(io::OStream& out, const LinearKey<T>& key) {
  return out << key.value << key.time;
}
template <class T>
io::IStream& operator>>(io::IStream& in, LinearKey<T>& key) {
  return in >> key.value >> key.time;
}
template <class T>
io::OStream& operator<<(io::OStream& out, const DiscreteKey<T>& key) {
  return out << key.value << key.time;
}
template <class T>
io::IStream& operator>>(io::IStream& in, DiscreteKey<T>& key) {
  return in >> key.value >> key.time;
}

// Bytes of one key on the wire: the value, then a float time.
template <class K>
constexpr int64_t key_record_size() {
  return static_cast<int64_t>(sizeof(typename K::value_type)) + 4;
}

// A float to int32 that saturates at the int32 range; NaN gives 0. Plain
// conversion of an out-of-range float is undefined.
inline int32_t saturate_to_int(float value) {
  if (!(value == value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// y0 + (y1 - y0) * a, each value as a float.
inline float blend_values(float y0, float y1, float a) { return y0 + (y1 - y0) * a; }
// Integers blend as floats (their difference may not fit an int32), then
// saturate back, toward zero.
inline int blend_values(int y0, int y1, float a) {
  const float v0 = static_cast<float>(y0);
  return saturate_to_int(v0 + (static_cast<float>(y1) - v0) * a);
}
inline Vector3f blend_values(const Vector3f& y0, const Vector3f& y1, float a) {
  return Vector3f(blend_values(y0.x, y1.x, a), blend_values(y0.y, y1.y, a),
                  blend_values(y0.z, y1.z, a));
}
// The spherical blend, taking the shorter way round; not normalised.
inline Quaternionf blend_values(const Quaternionf& q0, const Quaternionf& q1_in, float a) {
  Quaternionf q1 = q1_in;
  float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
  if (d < 0.0f) {
    d = -d;
    q1 = Quaternionf(-q1.x, -q1.y, -q1.z, -q1.w);
  }
  float c0;
  float c1;
  if (1.0f - d > 0.01f) {
    // d may exceed 1 a little for keys that are not unit quaternions.
    const float theta = std::acos(d > 1.0f ? 1.0f : d);
    const float s = std::sin(theta);
    c0 = std::sin((1.0f - a) * theta) / s;
    c1 = std::sin(a * theta) / s;
  } else {
    c0 = 1.0f - a;
    c1 = a;
  }
  return Quaternionf(c0 * q0.x + c1 * q1.x, c0 * q0.y + c1 * q1.y, c0 * q0.z + c1 * q1.z,
                     c0 * q0.w + c1 * q1.w);
}

// The unit quaternion of q; a zero (or not finite) one gives the identity
// (0, 0, 0, 1), so a damaged key never yields a matrix of NaNs.
inline Quaternionf normalized_rotation(const Quaternionf& q) {
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(n > 0.0f) || !std::isfinite(n)) return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
  return Quaternionf(q.x / n, q.y / n, q.z / n, q.w / n);
}

}  // namespace halvo::g
