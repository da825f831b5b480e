#pragma once
// Rectangle values: left, top, width, height. Plain values with no
// validation: a negative width or height is stored as given.
#include <algorithm>
#include <cstdint>

namespace Kovra {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  constexpr Rect() = default;
  constexpr Rect(int left, int top, int w, int h) : x(left), y(top), width(w), height(h) {}

  // The overlap of the two; all four 0 when it would have a negative size
  // (a zero width or height stays as it is, on the touching edge).
  // Edges are summed in 64 bits, so rectangles reaching past the int range
  // (clip rectangles built from untrusted sizes) intersect without overflow;
  // the overlap itself always fits.
  constexpr Rect Intersection(const Rect& other) const {
    const int64_t left = x > other.x ? x : other.x;
    const int64_t top = y > other.y ? y : other.y;
    const int64_t right = std::min(int64_t{x} + width, int64_t{other.x} + other.width);
    const int64_t bottom = std::min(int64_t{y} + height, int64_t{other.y} + other.height);
    if (right - left < 0 || bottom - top < 0) return Rect();
    return Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top));
  }

  // Strict: rectangles that only touch do not intersect.
  constexpr bool Intersects(const Rect& other) const {
    return other.x + other.width > x && other.y + other.height > y && other.x < x + width &&
           other.y < y + height;
  }

  // The smallest rectangle holding both; a rectangle of zero size still
  // extends it to its position.
  constexpr Rect Union(const Rect& other) const {
    const int left = x < other.x ? x : other.x;
    const int top = y < other.y ? y : other.y;
    const int right = (x + width) > (other.x + other.width) ? (x + width) : (other.x + other.width);
    const int bottom = (y + height) > (other.y + other.height) ? (y + height) : (other.y + other.height);
    return Rect(left, top, right - left, bottom - top);
  }

  constexpr bool operator==(const Rect&) const = default;
};

// A rectangle of doubles, for the sub-pixel and rotated blits.
struct DoubleRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  constexpr DoubleRect() = default;
  constexpr DoubleRect(double left, double top, double w, double h)
      : x(left), y(top), width(w), height(h) {}

  // As Rect::Intersection: all zero when the overlap is negative either way;
  // an overlap of exactly 0.0 keeps its position.
  constexpr DoubleRect Intersection(const DoubleRect& other) const {
    const double left = x > other.x ? x : other.x;
    const double top = y > other.y ? y : other.y;
    const double right = (x + width) < (other.x + other.width) ? (x + width) : (other.x + other.width);
    const double bottom =
        (y + height) < (other.y + other.height) ? (y + height) : (other.y + other.height);
    if (right - left < 0 || bottom - top < 0) return DoubleRect();
    return DoubleRect(left, top, right - left, bottom - top);
  }

  constexpr bool operator==(const DoubleRect&) const = default;
};

}  // namespace Kovra
