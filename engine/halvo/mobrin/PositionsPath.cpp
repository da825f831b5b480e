#include "halvo/mobrin/PositionsPath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/base/Rect.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/StdErrors.h"
#include "halvo/g/Keys.h"

namespace halvo::mobrin {

namespace {

using PointI = math::Point2<int>;
using VectorF = math::Vector2<float>;

// Views of views are followed this many times at most; a longer (or
// circular) chain traces as an empty picture.
constexpr int kMaxLinkHops = 8;

int clamp_to_int(int64_t value) {
  return static_cast<int>(
      std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A transformed coordinate as the path keeps it: plus 0.5, truncated
// towards zero.
int stored_coordinate(float value) { return g::saturate_to_int(value + 0.5f); }

VectorF to_float(const PointI& p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

float distance(const PointI& a, const PointI& b) {
  const float dx = static_cast<float>(b.x) - static_cast<float>(a.x);
  const float dy = static_cast<float>(b.y) - static_cast<float>(a.y);
  return std::sqrt(dx * dx + dy * dy);
}

// Copies the picture's pixels word for word into the canvas (already zeroed
// and of the picture's size), whatever form the picture keeps them in: its
// own words, the palette form, a display surface read back, or a view of a
// rectangle of another image. Drawing it in the normal mode instead would
// blend, so a transparent pixel with colour bits set (a position) would
// vanish and translucent values would change.
void copy_pixels(Kovra::MemoryImage& picture, Kovra::MemoryImage& canvas) {
  uint32_t* out = canvas.GetBits();
  if (out == nullptr) return;
  // `area` is the part still to be read, in the coordinates of `source`;
  // (left, top) is where its corner lands on the canvas. Each level of a
  // view cuts it to that level's image.
  Kovra::Image* source = &picture;
  Kovra::Rect area(0, 0, picture.width, picture.height);
  int64_t left = 0;
  int64_t top = 0;
  for (int hop = 0;; ++hop) {
    const Kovra::Rect cut = Kovra::Rect(0, 0, source->width, source->height).Intersection(area);
    if (cut.width <= 0 || cut.height <= 0) return;
    left += int64_t{cut.x} - area.x;
    top += int64_t{cut.y} - area.y;
    area = cut;
    if (source->linkTarget == nullptr) break;
    if (hop == kMaxLinkHops || !Kovra::MoveSourceToLinkTarget(source, area)) return;
  }
  auto* memory = dynamic_cast<Kovra::MemoryImage*>(source);
  if (memory == nullptr) return;
  const uint32_t* words = memory->GetBits();
  if (words == nullptr) return;
  const auto source_pitch = static_cast<size_t>(memory->width);
  const auto canvas_pitch = static_cast<size_t>(canvas.width);
  for (int row = 0; row < area.height; ++row) {
    const size_t y = static_cast<size_t>(area.y) + static_cast<size_t>(row);
    const size_t canvas_y = static_cast<size_t>(top) + static_cast<size_t>(row);
    std::memcpy(out + canvas_y * canvas_pitch + static_cast<size_t>(left),
                words + y * source_pitch + static_cast<size_t>(area.x),
                static_cast<size_t>(area.width) * sizeof(uint32_t));
  }
  canvas.BitsChanged();
}

}  // namespace

// ---- PositionsPath ---------------------------------------------------------------

struct PositionsPath::Impl {
  std::vector<PointI> positions;
  // Of the picture last traced; 0 until then.
  int width = 0;
  int height = 0;

  template <class F>
  void transform(F f) {
    for (PointI& p : positions) p = f(p);
  }
};

bool PositionsPath::by_value(const PixelPoint& first, const PixelPoint& second) {
  return first.value < second.value;
}

PositionsPath::PositionsPath() : impl_(std::make_unique<Impl>()) {}

PositionsPath::PositionsPath(Kovra::MemoryImage* picture) : PositionsPath() { trace(picture); }

PositionsPath::PositionsPath(Kovra::MemoryImage* picture, const Ordering& ordering)
    : PositionsPath() {
  trace(picture, ordering);
}

PositionsPath::PositionsPath(const PositionsPath& other)
    : impl_(std::make_unique<Impl>(*other.impl_)) {}

PositionsPath& PositionsPath::operator=(const PositionsPath& other) {
  if (this != &other) *impl_ = *other.impl_;
  return *this;
}

PositionsPath::~PositionsPath() = default;

void PositionsPath::trace(Kovra::MemoryImage* picture) { trace(picture, by_value); }

void PositionsPath::trace(Kovra::MemoryImage* picture, const Ordering& ordering) {
  Impl& m = *impl_;
  if (picture == nullptr) {
    m = Impl();
    return;
  }
  const int width = picture->width;
  const int height = picture->height;
  m.width = width;
  m.height = height;
  // A private canvas: it belongs to no application's set of images. A size
  // no image may take (a view can claim one) is refused, and then nothing
  // is traced.
  Kovra::MemoryImage canvas(nullptr);
  canvas.Create(width, height);
  const bool made = canvas.width == width && canvas.height == height;
  if (made) {
    canvas.ClearPixels();
    copy_pixels(*picture, canvas);
  }

  std::vector<PixelPoint> pixels;
  bool mixed = false;
  if (const uint32_t* words = made ? canvas.GetBits() : nullptr; words != nullptr) {
    for (int y = 0; y < height; ++y) {
      const uint32_t* row = words + static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int x = 0; x < width; ++x) {
        const uint32_t value = row[x];
        if (value == 0) continue;
        if (!pixels.empty() && pixels.back().value != value) mixed = true;
        pixels.push_back(PixelPoint{value, PointI(x, y)});
      }
    }
  }

  m.positions.clear();
  m.positions.reserve(pixels.size());
  // A stable sort keeps pixels of one value in reading order; one value
  // throughout needs no sorting at all.
  if (mixed) {
    if (ordering) {
      std::stable_sort(
          pixels.begin(), pixels.end(),
          [&ordering](const PixelPoint& a, const PixelPoint& b) { return ordering(a, b); });
    } else {
      std::stable_sort(pixels.begin(), pixels.end(), by_value);
    }
  }
  for (const PixelPoint& pixel : pixels) m.positions.push_back(pixel.position);
}

void PositionsPath::add_position(const math::Point2<int>& point) {
  impl_->positions.push_back(point);
}

void PositionsPath::add_positions(const math::Point2<int>* points, int n) {
  if (points == nullptr || n <= 0) return;
  impl_->positions.insert(impl_->positions.end(), points, points + n);
}

void PositionsPath::insert_first(const math::Point2<int>& point) {
  impl_->positions.insert(impl_->positions.begin(), point);
}

int PositionsPath::count() const { return static_cast<int>(impl_->positions.size()); }

bool PositionsPath::empty() const { return impl_->positions.empty(); }

math::Point2<int> PositionsPath::position(int i) const {
  // Compared unsigned, so a negative index is out of range too.
  if (static_cast<size_t>(static_cast<unsigned>(i)) >= impl_->positions.size()) {
    throw_runtime_error(SourceLocation{"..\\src\\halvo\\mobrin\\PositionsPath", 245,
                                       "halvo::mobrin::PositionsPath::position"},
                        "Attempt to take non-existent positions-path's position");
  }
  return impl_->positions[static_cast<size_t>(i)];
}

void PositionsPath::rotate(float angle, const math::Point2<int>& centre) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const VectorF o = to_float(centre);
  impl_->transform([&](const PointI& p) {
    const VectorF d = to_float(p) - o;
    return PointI(stored_coordinate(o.x + (d.x * c - d.y * s)),
                  stored_coordinate(o.y + (d.x * s + d.y * c)));
  });
}

void PositionsPath::scale(float factor_x, float factor_y, const math::Point2<int>& centre) {
  const VectorF o = to_float(centre);
  impl_->transform([&](const PointI& p) {
    const VectorF d = to_float(p) - o;
    return PointI(stored_coordinate(o.x + d.x * factor_x), stored_coordinate(o.y + d.y * factor_y));
  });
}

void PositionsPath::mirror_horizontal() {
  const int64_t width = impl_->width;
  impl_->transform([width](const PointI& p) { return PointI(clamp_to_int(width - p.x - 1), p.y); });
}

void PositionsPath::mirror_vertical() {
  const int64_t height = impl_->height;
  impl_->transform(
      [height](const PointI& p) { return PointI(p.x, clamp_to_int(height - p.y - 1)); });
}

void PositionsPath::translate(const math::Vector2<int>& offset) {
  impl_->transform([&offset](const PointI& p) {
    return PointI(clamp_to_int(int64_t{p.x} + offset.x), clamp_to_int(int64_t{p.y} + offset.y));
  });
}

bool PositionsPath::is_inside(const math::Point2<int>& origin,
                              const math::Dimensions2<int>& size) const {
  const int64_t right = int64_t{origin.x} + size.width;
  const int64_t bottom = int64_t{origin.y} + size.height;
  return std::all_of(impl_->positions.begin(), impl_->positions.end(), [&](const PointI& p) {
    return origin.x <= p.x && p.x <= right && origin.y <= p.y && p.y <= bottom;
  });
}

// ---- PositionsPathMover ------------------------------------------------------------

struct PositionsPathMover::Impl {
  const PositionsPath* path = nullptr;
  float speed = 1.0f;
  float segment_time = 0.0f;  // seconds spent on the current segment
  int index = 0;              // where the current segment starts
  int segment_end = 0;        // and where it ends, once prepared
  VectorF segment_start;
  VectorF segment_vector;
  float segment_length = 0.0f;
  VectorF current;
  bool segment_ready = false;
  bool finished = true;
  bool reverse = false;
  bool loop = false;
  float travelled = 0.0f;
  float total = 0.0f;
  // A lap of a looping walk: the total and the closing segment back to the
  // start.
  float lap_length = 0.0f;

  // The index after `index` in the walking direction; false when the walk
  // runs out of positions.
  bool next_index(int& next) const {
    const int n = path->count();
    if (reverse) {
      next = index - 1;
      if (next >= 0) return true;
      next = n - 1;
    } else {
      next = index + 1;
      if (next < n) return true;
      next = 0;
    }
    return loop;
  }

  void prepare_segment() {
    const PointI start = path->position(index);
    segment_start = to_float(start);
    segment_ready = next_index(segment_end);
    if (!segment_ready) return;
    const PointI end = path->position(segment_end);
    segment_vector = to_float(end) - segment_start;
    segment_length = distance(start, end);
  }

  // Sets the current position from the time on the segment; returns the
  // seconds left over past its end. The left-over is the time minus the
  // segment's own time rather than (distance - length) / speed: the same
  // value, but it stays finite when time x speed overflows.
  float advance() {
    if (segment_length == 0.0f) {
      current = segment_start;
      return segment_time;
    }
    float f = segment_time * speed / segment_length;
    float left_over = 0.0f;
    if (f > 1.0f) {
      left_over = std::max(0.0f, segment_time - segment_length / speed);
      f = 1.0f;
    }
    current = segment_start + segment_vector * f;
    return left_over;
  }

  void finish() {
    travelled = total;
    finished = true;
  }
};

PositionsPathMover::PositionsPathMover(const PositionsPath& path)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = &path;
}

PositionsPathMover::~PositionsPathMover() = default;

void PositionsPathMover::start(bool reverse) {
  Impl& m = *impl_;
  const PositionsPath& path = *m.path;
  const int n = path.count();
  const int first = reverse ? n - 1 : 0;
  const PointI at = path.position(first);  // throws for an empty path
  float total = 0.0f;
  for (int i = 1; i < n; ++i) total += distance(path.position(i - 1), path.position(i));

  m.reverse = reverse;
  m.index = first;
  m.current = to_float(at);
  m.total = total;
  m.lap_length = total + distance(path.position(n - 1), path.position(0));
  m.travelled = 0.0f;
  m.segment_vector = VectorF();
  m.segment_time = 0.0f;
  m.segment_ready = false;
  m.finished = false;
}

void PositionsPathMover::set_speed(float pixels_per_second) { impl_->speed = pixels_per_second; }

float PositionsPathMover::speed() const { return impl_->speed; }

void PositionsPathMover::set_loop(bool loop) { impl_->loop = loop; }

void PositionsPathMover::update(float seconds) {
  Impl& m = *impl_;
  if (m.finished || !(m.speed > 0.0f) || !std::isfinite(m.speed)) return;
  // Time never runs backwards, and a time that is no number would leave the
  // position undefined.
  if (!(seconds >= 0.0f) || !std::isfinite(seconds)) return;
  // Each lap of a looping walk of length 0 takes no time: however long it
  // walked, it would never use the time up.
  if (m.loop && m.lap_length == 0.0f) return;

  if (!m.segment_ready) {
    m.prepare_segment();
    if (!m.segment_ready) {
      m.finish();
      return;
    }
  }

  // A whole lap of a looping walk ends where it began, so only the time
  // beyond whole laps matters; a huge frame time then walks at most about
  // one lap instead of spinning through millions.
  const float lap = m.lap_length / m.speed;
  auto within_lap = [&](float t) {
    return m.loop && lap > 0.0f && t >= lap ? std::fmod(t, lap) : t;
  };

  m.segment_time += within_lap(seconds);
  float left_over = m.advance();
  // Float rounding (or a path changed while walking) could still leave a
  // lap that uses no time; a few laps' worth of segments is the most a
  // looping update walks.
  const int64_t limit = 3 * int64_t{m.path->count()} + 3;
  int64_t steps = 0;
  while ((left_over = within_lap(left_over)) != 0.0f) {
    if (m.loop && ++steps > limit) break;
    // On to where this segment ends. Stepping by the direction and the loop
    // flag instead would run past the last position after the loop was
    // switched off during the closing segment.
    m.index = m.segment_end;
    m.prepare_segment();
    if (!m.segment_ready) {
      m.finish();
      return;
    }
    m.segment_time = left_over;
    left_over = m.advance();
  }
  m.travelled += m.speed * seconds;
}

math::Vector2<float> PositionsPathMover::position() const { return impl_->current; }

bool PositionsPathMover::is_finished() const { return impl_->finished; }

bool PositionsPathMover::is_reverse() const { return impl_->reverse; }

float PositionsPathMover::progress() const {
  const Impl& m = *impl_;
  if (m.total == 0.0f) return m.finished ? 1.0f : 0.0f;
  return m.travelled / m.total;
}

}  // namespace halvo::mobrin
