#pragma once
// A debugging arrow and the vector helper it uses.
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"

namespace Kovra {
class Graphics;
class Color;
}  // namespace Kovra

namespace halvo::mobrin_game {

// The angle between the shaft and each stroke of the head: pi / 8.
inline constexpr float arrow_head_angle = 0.3926991f;
inline constexpr float arrow_head_length = 10.0f;

// A line from `to` back to `from` in the colour, and at `to` a head of two
// 10-pixel strokes turned by +-pi/8 from the shaft. Equal points give no
// direction, so only the line (a point) is drawn. The graphics colour is
// put back afterwards.
void draw_arrow(math::Point2<int> from, math::Point2<int> to, Kovra::Graphics& graphics,
                const Kovra::Color& color);

// Scales the vector to the length when its squared length differs from
// length * length. A zero vector has no direction and stays as it is.
void set_vector_length(math::Vector2<float>& vector, float length);

}  // namespace halvo::mobrin_game
