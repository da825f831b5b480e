#pragma once
// Integer rectangle: left, top, width, height.

namespace Kovra {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  constexpr Rect() = default;
  constexpr Rect(int left, int top, int w, int h) : x(left), y(top), width(w), height(h) {}

  // The overlap of the two; all four 0 when it would have a negative size
  // (a zero width or height stays as it is).
  constexpr Rect Intersection(const Rect& other) const {
    const int left = x > other.x ? x : other.x;
    const int top = y > other.y ? y : other.y;
    const int right = (x + width) < (other.x + other.width) ? (x + width) : (other.x + other.width);
    const int bottom = (y + height) < (other.y + other.height) ? (y + height) : (other.y + other.height);
    if (right - left < 0 || bottom - top < 0) return Rect();
    return Rect(left, top, right - left, bottom - top);
  }

  constexpr bool operator==(const Rect&) const = default;
};

}  // namespace Kovra
