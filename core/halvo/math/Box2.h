#pragma once
// An axis-aligned float box held as two corners: the first holds left and
// top, the second right and bottom (y grows downwards). The corners are kept
// as given, never reordered, so width and height may come out negative.
#include "halvo/math/Vector2.h"

namespace halvo::math {

struct Box2 {
  Vector2<float> first_corner;
  Vector2<float> second_corner;

  constexpr Box2() = default;
  constexpr Box2(float left_value, float top_value, float right_value, float bottom_value)
      : first_corner(left_value, top_value), second_corner(right_value, bottom_value) {}

  constexpr float left() const { return first_corner.x; }
  constexpr float top() const { return first_corner.y; }
  constexpr float right() const { return second_corner.x; }
  constexpr float bottom() const { return second_corner.y; }

  constexpr float width() const { return right() - left(); }
  constexpr float height() const { return bottom() - top(); }
  constexpr Vector2<float> size() const { return second_corner - first_corner; }
};

}  // namespace halvo::math
