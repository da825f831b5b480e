/*
 * Draws a debugging arrow as a shaft and two head strokes. The strokes come from one vector
 * pointing back along the shaft, scaled to the head length and turned to either side.
 */
#include "halvo/mobrin_game/utils/DebugDraw.h"

#include <cmath>

#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"

namespace halvo::mobrin_game {

namespace {

// Half away from zero, as every float position becomes a pixel.
int to_pixel(float value) { return static_cast<int>(std::lround(value)); }

}  // namespace

void set_vector_length(math::Vector2<float>& vector, float length) {
  const float squared = vector.x * vector.x + vector.y * vector.y;
  // Leaving here for a zero vector also avoids a division by zero below. For (3, 4) and length 10,
  // squared is 25 and the factor 10 / 5 = 2, giving (6, 8).
  if (squared == length * length || squared == 0.0f) return;
  const float factor = length / std::sqrt(squared);
  vector *= factor;
}

void draw_arrow(math::Point2<int> from, math::Point2<int> to, Kovra::Graphics& graphics,
                const Kovra::Color& color) {
  const Kovra::Color saved = graphics.GetColor();
  graphics.SetColor(color);
  graphics.DrawLine(to.x, to.y, from.x, from.y);
  if (from != to) {
    math::Vector2<float> back(static_cast<float>(from.x - to.x), static_cast<float>(from.y - to.y));
    set_vector_length(back, arrow_head_length);
    for (const float angle : {arrow_head_angle, -arrow_head_angle}) {
      // Each stroke turns a fresh copy, so the second angle is not added to the first.
      math::Vector2<float> stroke = back;
      stroke.rotate(angle);
      graphics.DrawLine(to.x, to.y, to_pixel(static_cast<float>(to.x) + stroke.x),
                        to_pixel(static_cast<float>(to.y) + stroke.y));
    }
  }
  graphics.SetColor(saved);
}

}  // namespace halvo::mobrin_game
