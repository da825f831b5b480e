#include "halvo/math/Conversions.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <type_traits>

#include "halvo/math/Box2.h"
#include "halvo/math/Point3.h"
#include "halvo/math/Quaternion.h"
#include "halvo/math/Vector3.h"

namespace halvo::math {

// Streams write these values as their raw bytes: keep them plain records of
// exactly their components.
template <class T, std::size_t Size>
constexpr bool is_plain_record = std::is_standard_layout_v<T>&& std::is_trivially_copyable_v<T> &&
                                 sizeof(T) == Size;
static_assert(is_plain_record<Point2<int>, 8>);
static_assert(is_plain_record<Vector2<int>, 8>);
static_assert(is_plain_record<Dimensions2<int>, 8>);
static_assert(is_plain_record<Vector2<float>, 8>);
static_assert(is_plain_record<Box2, 16>);
static_assert(is_plain_record<Vector3<float>, 12>);
static_assert(is_plain_record<Vector3<int>, 12>);
static_assert(is_plain_record<Point3<float>, 12>);
static_assert(is_plain_record<Point3<int>, 12>);
static_assert(is_plain_record<Quaternion<float>, 16>);

namespace {

int round_half_away(float value) {
  // The sum is formed in double so that values just below one half (such as
  // 0.49999997) do not round up when the float addition would.
  const double shifted =
      value < 0 ? static_cast<double>(value) - 0.5 : static_cast<double>(value) + 0.5;
  if (std::isnan(shifted)) return 0;
  // Saturate instead of converting an out-of-range value, which is undefined.
  if (shifted >= 2147483648.0) return 2147483647;
  if (shifted <= -2147483649.0) return -2147483647 - 1;
  return static_cast<int>(shifted);  // truncates toward zero
}

template <class A, class B>
std::string pair_text(A first, B second) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << first << "; " << second;
  return text.str();
}

}  // namespace

Vector2<float> vector2f_from_point(const Point2<int>& point) {
  return {static_cast<float>(point.x), static_cast<float>(point.y)};
}

Vector2<float> vector2f_from_point(const Vector2<int>& vector) {
  return {static_cast<float>(vector.x), static_cast<float>(vector.y)};
}

Point2<int> point_from_vector2f(const Vector2<float>& vector) {
  return {round_half_away(vector.x), round_half_away(vector.y)};
}

std::string to_string(const Point2<int>& value) { return pair_text(value.x, value.y); }
std::string to_string(const Vector2<int>& value) { return pair_text(value.x, value.y); }
std::string to_string(const Dimensions2<int>& value) {
  return pair_text(value.width, value.height);
}

}  // namespace halvo::math
