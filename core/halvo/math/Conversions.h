#pragma once
// Conversions between the int and float two-component values, and the text
// form of the two-int values that the property system writes and reads back
// ("12; -34").
#include <string>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"

namespace halvo::math {

// Each int converted to the nearest float (exact up to 2^24 in magnitude).
Vector2<float> vector2f_from_point(const Point2<int>& point);
Vector2<float> vector2f_from_point(const Vector2<int>& vector);

// Each component rounded half away from zero (2.5 -> 3, -2.5 -> -3). A NaN
// gives 0 and a value beyond the int range the nearest int limit.
Point2<int> point_from_vector2f(const Vector2<float>& vector);

// First member, "; ", second member, in decimal.
std::string to_string(const Point2<int>& value);
std::string to_string(const Vector2<int>& value);
std::string to_string(const Dimensions2<int>& value);

}  // namespace halvo::math
