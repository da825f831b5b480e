#pragma once
// An ordered list of integer screen positions, filled point by point or
// traced from a picture (every non-zero pixel is a position, ordered by its
// 32-bit value, so a designer paints a path in rising colour values), and a
// mover that walks such a path at a speed in pixels per second, forwards or
// backwards, once or in a loop. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin {

class PositionsPath {
 public:
  // One traced pixel: its 32-bit ARGB value and where it lies.
  struct PixelPoint {
    uint32_t value = 0;
    math::Point2<int> position;
  };
  // Whether the first pixel goes before the second.
  using Ordering = std::function<bool(const PixelPoint&, const PixelPoint&)>;
  // Smaller values first.
  static bool by_value(const PixelPoint& first, const PixelPoint& second);

  PositionsPath();
  // Traced from the picture (see trace); a null picture gives an empty path.
  explicit PositionsPath(Kovra::MemoryImage* picture);
  PositionsPath(Kovra::MemoryImage* picture, const Ordering& ordering);
  PositionsPath(const PositionsPath& other);
  PositionsPath& operator=(const PositionsPath& other);
  ~PositionsPath();

  // Replaces the positions by the picture's non-zero pixels, taken as the
  // picture stores them (a transparent pixel keeps its colour bits), in a
  // stable order (pixels of one value stay in reading order). Width and
  // height become the picture's; a null picture clears the path and both.
  // An empty ordering is by_value.
  void trace(Kovra::MemoryImage* picture);
  void trace(Kovra::MemoryImage* picture, const Ordering& ordering);

  void add_position(const math::Point2<int>& point);
  void add_point(const math::Point2<int>& point) { add_position(point); }
  // Appends n points in order; nothing for a null array or n <= 0.
  void add_positions(const math::Point2<int>* points, int n);
  void insert_first(const math::Point2<int>& point);

  int count() const;
  bool empty() const;
  // Reports and throws std::runtime_error when i is not a valid index.
  math::Point2<int> position(int i) const;

  // Transforms are computed in floats; each coordinate is stored as its
  // value plus 0.5 truncated towards zero (-2.7 gives -2), held within the
  // int range (NaN gives 0).
  void rotate(float angle, const math::Point2<int>& centre);
  void scale(float factor_x, float factor_y, const math::Point2<int>& centre);
  // Across the traced picture: x becomes width - x - 1 (y: height - y - 1).
  // An untraced path has width and height 0. Results are held within the
  // int range, as for translate.
  void mirror_horizontal();
  void mirror_vertical();
  void translate(const math::Vector2<int>& offset);
  // Every position within origin .. origin + size, both ends included; true
  // for an empty path.
  bool is_inside(const math::Point2<int>& origin, const math::Dimensions2<int>& size) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Walks a path it does not own (the path must outlive the mover). Finished
// until started.
class PositionsPathMover {
 public:
  explicit PositionsPathMover(const PositionsPath& path);
  PositionsPathMover(const PositionsPathMover&) = delete;
  PositionsPathMover& operator=(const PositionsPathMover&) = delete;
  ~PositionsPathMover();

  // Stands on the last position (reverse) or the first, with nothing
  // travelled. An empty path throws as PositionsPath::position does.
  void start(bool reverse);
  // Pixels per second, 1.0 by default. Updates move only at a finite speed
  // above 0.
  void set_speed(float pixels_per_second);
  float speed() const;
  // A looping walk never finishes; one over a path of length 0 stays where
  // it is.
  void set_loop(bool loop);
  // Moves on by the distance speed x seconds covers, carrying what is left
  // past a segment's end into the next. A time below 0 or not finite
  // changes nothing.
  void update(float seconds);
  math::Vector2<float> position() const;
  math::Vector2<float> point() const { return position(); }
  bool is_finished() const;
  bool finished() const { return is_finished(); }
  bool is_reverse() const;
  // Distance travelled over the path's length; for a path of length 0, 1
  // once finished and 0 before.
  float progress() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace halvo::mobrin
