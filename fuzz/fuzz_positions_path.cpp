// The positions path and its mover from arbitrary bytes: a path built by
// hand or traced from a small picture (plain, in palette form or as a view
// of a larger image), perhaps transformed, then walked by a mover under a
// script of updates, speed changes, loop switches and restarts. Never a
// crash, hang or sanitizer report; the mover always stands on its path (a
// finite position inside the box of the points), progress is never NaN or
// below 0, a looping walk never finishes, a finished one-way walk has
// progress 1, and a traced path holds exactly the picture's non-zero pixels
// in the ordering's order, equal values in reading order.
//
// Input layout (missing bytes read as 0):
//   byte 0    flags: 1 loop, 2 reverse, 4 trace a picture (else points by
//             hand), 8 palette form, 16 trace a view of a larger image,
//             32 apply one transform, 64 descending ordering
//   by hand:  count (mod 33), shift (mod 24), then count (x, y) pairs of
//             signed bytes, each coordinate multiplied by 2^shift
//   tracing:  width (mod 8, + 1), height (mod 8, + 1), then one byte per
//             pixel in reading order: value (b & 0xC0) << 24 | (b & 0x3F),
//             so 0 stays 0 and 0x01..0x3F are transparent with colour bits
//   transform (flag 32): op, a, b; op mod 6 picks rotate (angle kAngles[a
//             mod 8] about (a, b) as signed bytes), scale (kFactors[a mod 8],
//             kFactors[b mod 8] about (0, 0)), mirror_horizontal,
//             mirror_vertical, translate (a, b) x 2^20, insert_first (a, b)
//   speed     kSpeeds[byte mod 16]
//   steps     each further byte (at most 512): below 0x80 update by
//             kTimes[b mod 16]; 0x80..0xBF set_speed(kSpeeds[b mod 16]);
//             0xC0 and up by b mod 4: toggle loop, start(false),
//             start(true), read progress.
//
// The seeds in fuzz/corpus/fuzz_positions_path cover each flag, zero-length
// segments, loops of length 0, huge and non-finite times and speeds, and
// traces of mixed values. A longer run (a folder of your own first:
// libFuzzer adds what it finds to the first folder):
//   make fuzz && mkdir -p WORK
//   build-fuzz/bin/fuzz_positions_path -max_total_time=60 WORK fuzz/corpus/fuzz_positions_path

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "framework/base/Rect.h"
#include "framework/graphics/MemoryImage.h"
#include "fuzz/fuzz_support.h"
#include "halvo/Log.h"
#include "halvo/mobrin/PositionsPath.h"

namespace {

using halvo::mobrin::PositionsPath;
using halvo::mobrin::PositionsPathMover;
using Point = halvo::math::Point2<int>;

constexpr const char* kTarget = "fuzz_positions_path";
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr size_t kMaxSteps = 512;

constexpr float kSpeeds[16] = {0.0f, -1.0f, 0.001f, 0.5f,    1.0f, 7.5f, 50.0f, 100.0f,
                               1e3f, 1e6f,  1e30f,  FLT_MAX, kInf, kNaN, -kInf, 3.0f};
constexpr float kTimes[16] = {0.0f,  0.001f, 0.01f, 0.016f,  0.1f, 0.5f, 1.0f,  2.0f,
                              10.0f, 1e6f,   1e30f, FLT_MAX, kInf, kNaN, -1.0f, 1e-40f};
constexpr float kAngles[8] = {
    0.0f, std::numbers::pi_v<float> / 2, std::numbers::pi_v<float>, -1.0f, 1e30f, kInf, kNaN, 0.3f};
constexpr float kFactors[8] = {0.0f, 1.0f, -1.0f, 0.5f, 3.0f, 1e30f, kNaN, -0.1f};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int8_t signed_byte() { return static_cast<int8_t>(byte()); }
  bool done() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

uint32_t pixel_value(uint8_t b) { return uint32_t{b & 0xC0u} << 24 | (b & 0x3Fu); }

std::unique_ptr<Kovra::MemoryImage> image_of(int width, int height,
                                             const std::vector<uint32_t>& words) {
  auto image = std::make_unique<Kovra::MemoryImage>(nullptr);
  image->SetBits(words.data(), width, height);
  return image;
}

// Traces the picture in the form the flags ask for and checks the result
// against the words.
PositionsPath traced(Reader& in, uint8_t flags) {
  const int width = in.byte() % 8 + 1;
  const int height = in.byte() % 8 + 1;
  std::vector<uint32_t> words(static_cast<size_t>(width * height));
  for (uint32_t& w : words) w = pixel_value(in.byte());

  std::vector<std::unique_ptr<Kovra::MemoryImage>> keep;
  if (flags & 16) {
    // A view at (1, 2) of an image of (width + 2) x (height + 1) whose other
    // pixels are all set: the view's last row lies below the image and must
    // read as zeros, and nothing around the view may be read.
    const int big_width = width + 2;
    const int big_height = height + 1;
    std::vector<uint32_t> big(static_cast<size_t>(big_width * big_height), 0xFFFFFFFFu);
    for (int y = 0; y + 2 < big_height; ++y)
      for (int x = 0; x < width; ++x)
        big[static_cast<size_t>((y + 2) * big_width + x + 1)] =
            words[static_cast<size_t>(y * width + x)];
    std::fill(words.end() - width, words.end(), 0u);
    keep.push_back(image_of(big_width, big_height, big));
    keep.push_back(std::make_unique<Kovra::MemoryImage>(nullptr));
    keep.back()->SetLink(keep.front().get(), Kovra::Rect(1, 2, width, height));
  } else {
    keep.push_back(image_of(width, height, words));
    if (flags & 8) {
      keep.back()->Palletize();
      if (keep.back()->colorTable) keep.back()->bits.reset();
    }
  }
  Kovra::MemoryImage* picture = keep.back().get();

  const bool descending = (flags & 64) != 0;
  PositionsPath path =
      descending
          ? PositionsPath(picture,
                          [](const PositionsPath::PixelPoint& a,
                             const PositionsPath::PixelPoint& b) { return a.value > b.value; })
          : PositionsPath(picture);

  const auto non_zero =
      std::count_if(words.begin(), words.end(), [](uint32_t w) { return w != 0; });
  check(path.count() == non_zero, "a traced path is not the non-zero pixels");
  for (int i = 0; i < path.count(); ++i) {
    const Point p = path.position(i);
    check(p.x >= 0 && p.x < width && p.y >= 0 && p.y < height, "a traced position is outside");
    const uint32_t v = words[static_cast<size_t>(p.y * width + p.x)];
    check(v != 0, "a zero pixel was traced");
    if (i == 0) continue;
    const Point q = path.position(i - 1);
    const uint32_t u = words[static_cast<size_t>(q.y * width + q.x)];
    check(descending ? u >= v : u <= v, "traced positions are out of order");
    if (u == v) check(q.y < p.y || (q.y == p.y && q.x < p.x), "equal values left reading order");
  }
  return path;
}

PositionsPath by_hand(Reader& in) {
  PositionsPath path;
  const int count = in.byte() % 33;
  const int shift = in.byte() % 24;
  for (int i = 0; i < count; ++i) {
    const int x = in.signed_byte() * (1 << shift);
    const int y = in.signed_byte() * (1 << shift);
    path.add_point({x, y});
  }
  return path;
}

void transform(Reader& in, PositionsPath& path) {
  const uint8_t op = in.byte();
  const uint8_t a = in.byte();
  const uint8_t b = in.byte();
  const Point ab{static_cast<int8_t>(a), static_cast<int8_t>(b)};
  switch (op % 6) {
    case 0:
      path.rotate(kAngles[a % 8], ab);
      break;
    case 1:
      path.scale(kFactors[a % 8], kFactors[b % 8], {0, 0});
      break;
    case 2:
      path.mirror_horizontal();
      break;
    case 3:
      path.mirror_vertical();
      break;
    case 4:
      path.translate({ab.x * (1 << 20), ab.y * (1 << 20)});
      break;
    default:
      path.insert_first(ab);
      break;
  }
}

struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
};

Box box_of(const PositionsPath& path) {
  Box box{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
          std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
  for (int i = 0; i < path.count(); ++i) {
    const Point p = path.position(i);
    box.left = std::min(box.left, static_cast<double>(p.x) - 1);
    box.top = std::min(box.top, static_cast<double>(p.y) - 1);
    box.right = std::max(box.right, static_cast<double>(p.x) + 1);
    box.bottom = std::max(box.bottom, static_cast<double>(p.y) + 1);
  }
  // Float positions of large coordinates are rounded to 24 bits.
  const double slack =
      std::max({std::abs(box.left), std::abs(box.right), std::abs(box.top), std::abs(box.bottom)}) *
      1e-6;
  box.left -= slack;
  box.top -= slack;
  box.right += slack;
  box.bottom += slack;
  return box;
}

void check_is_inside(const PositionsPath& path) {
  if (path.empty()) {
    check(path.is_inside({0, 0}, {0, 0}), "an empty path is not inside");
    return;
  }
  Point low = path.position(0);
  Point high = low;
  for (int i = 1; i < path.count(); ++i) {
    const Point p = path.position(i);
    low = {std::min(low.x, p.x), std::min(low.y, p.y)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y)};
  }
  const int64_t w = int64_t{high.x} - low.x;
  const int64_t h = int64_t{high.y} - low.y;
  if (w <= std::numeric_limits<int>::max() && h <= std::numeric_limits<int>::max()) {
    check(path.is_inside(low, {static_cast<int>(w), static_cast<int>(h)}),
          "a path is not inside its own box");
    if (w > 0)
      check(!path.is_inside(low, {static_cast<int>(w - 1), static_cast<int>(h)}),
            "a path is inside a box too narrow");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Reading a missing position reports to the log: keep it quiet.
  static const bool ready = [] {
    halvo::set_log_limit(7, -2147483647);
    return true;
  }();
  (void)ready;

  Reader in(data, size);
  const uint8_t flags = in.byte();
  bool loop = (flags & 1) != 0;
  PositionsPath path = (flags & 4) ? traced(in, flags) : by_hand(in);
  if (flags & 32) transform(in, path);
  check_is_inside(path);

  const PositionsPath copy(path);
  check(copy.count() == path.count(), "a copy lost positions");

  const Box box = box_of(path);
  PositionsPathMover mover(path);
  mover.set_loop(loop);
  mover.set_speed(kSpeeds[in.byte() % 16]);
  bool started = false;
  auto start = [&](bool reverse) {
    try {
      mover.start(reverse);
      started = true;
      check(!mover.is_finished() && mover.is_reverse() == reverse, "start did not start");
    } catch (const std::runtime_error&) {
      check(path.empty(), "start threw on a path with positions");
    }
  };
  start((flags & 2) != 0);

  for (size_t step = 0; step < kMaxSteps && !in.done(); ++step) {
    const uint8_t b = in.byte();
    if (b < 0x80) {
      const bool was_finished = mover.is_finished();
      mover.update(kTimes[b % 16]);
      if (loop && !was_finished) check(!mover.is_finished(), "a looping walk finished");
    } else if (b < 0xC0) {
      mover.set_speed(kSpeeds[b % 16]);
    } else if (b % 4 == 0) {
      loop = !loop;
      mover.set_loop(loop);
    } else if (b % 4 != 3) {
      start(b % 4 == 2);
    }
    if (!started) continue;

    const auto p = mover.position();
    check(std::isfinite(p.x) && std::isfinite(p.y), "the position is not finite");
    check(p.x >= box.left && p.x <= box.right && p.y >= box.top && p.y <= box.bottom,
          "the mover left its path");
    const float progress = mover.progress();
    check(!std::isnan(progress) && progress >= 0.0f, "progress is NaN or negative");
    if (mover.is_finished()) check(progress == 1.0f, "a finished walk has progress other than 1");
  }
  return 0;
}
