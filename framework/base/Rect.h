#pragma once
// Rectangle values: left, top, width, height. Plain values with no
// validation: a negative width or height is stored as given.
#include <algorithm>
#include <cstdint>
#include <limits>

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

  // Strict: rectangles that only touch do not intersect. Edges in 64 bits,
  // as in Intersection.
  constexpr bool Intersects(const Rect& other) const {
    return int64_t{other.x} + other.width > x && int64_t{other.y} + other.height > y &&
           other.x < int64_t{x} + width && other.y < int64_t{y} + height;
  }

  // The smallest rectangle holding both; a rectangle of zero size still
  // extends it to its position. Edges in 64 bits, as in Intersection; a
  // union wider or taller than an int can say keeps the largest int.
  constexpr Rect Union(const Rect& other) const {
    const int64_t left = std::min<int64_t>(x, other.x);
    const int64_t top = std::min<int64_t>(y, other.y);
    const int64_t right = std::max(int64_t{x} + width, int64_t{other.x} + other.width);
    const int64_t bottom = std::max(int64_t{y} + height, int64_t{other.y} + other.height);
    return Rect(static_cast<int>(left), static_cast<int>(top), ClampToInt(right - left),
                ClampToInt(bottom - top));
  }

  constexpr bool operator==(const Rect&) const = default;

 private:
  static constexpr int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
  }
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
    const double right =
        (x + width) < (other.x + other.width) ? (x + width) : (other.x + other.width);
    const double bottom =
        (y + height) < (other.y + other.height) ? (y + height) : (other.y + other.height);
    if (right - left < 0 || bottom - top < 0) return DoubleRect();
    return DoubleRect(left, top, right - left, bottom - top);
  }

  constexpr bool operator==(const DoubleRect&) const = default;
};

}  // namespace Kovra
