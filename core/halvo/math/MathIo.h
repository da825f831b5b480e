#pragma once
// Stream operators of the math value types: each value travels as its raw
// little-endian bytes in one transfer (a two-int value 8 bytes, a Vector3 of
// floats 12, a quaternion 16). Kept apart from the value headers so that
// code that only computes with them does not pull in the stream.
#include <type_traits>

#include "halvo/math/Box2.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Point3.h"
#include "halvo/math/Quaternion.h"
#include "halvo/math/Vector2.h"
#include "halvo/math/Vector3.h"
#include "halvo/stream.h"

namespace halvo::math {

namespace detail {
template <class V>
struct is_plain_value : std::false_type {};
template <class T>
struct is_plain_value<Point2<T>> : std::true_type {};
template <class T>
struct is_plain_value<Vector2<T>> : std::true_type {};
template <class T>
struct is_plain_value<Dimensions2<T>> : std::true_type {};
template <class T>
struct is_plain_value<Vector3<T>> : std::true_type {};
template <class T>
struct is_plain_value<Point3<T>> : std::true_type {};
template <class T>
struct is_plain_value<Quaternion<T>> : std::true_type {};
template <>
struct is_plain_value<Box2> : std::true_type {};
}  // namespace detail

template <class V>
requires detail::is_plain_value<V>::value io::OStream& operator<<(io::OStream& out,
                                                                  const V& value) {
  return io::write_plain(out, value);
}

template <class V>
requires detail::is_plain_value<V>::value io::IStream& operator>>(io::IStream& in, V& value) {
  return io::read_plain(in, value);
}

}  // namespace halvo::math
