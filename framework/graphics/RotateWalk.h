// The geometry of the rotated blit, shared by the memory image (which writes
// ARGB pixels) and the display image (which writes into a locked surface):
// the source clipped to its image, the scan of the destination box in 16.16
// fixed point with the columns limited to those whose 2 x 2 neighbourhood
// lies in the source, and the four taps of each sample with their bilinear
// coverage weights (the source's alpha included).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/base/Rect.h"
#include "framework/graphics/MemoryImage.h"

namespace Kovra::rotate_walk {

constexpr int64_t kOne = 0x10000;

// Source positions beyond this (in 16.16) are so far from any source
// rectangle that the row cannot reach it; they also keep the fixed-point
// arithmetic far from overflow.
constexpr double kFarAway = 1125899906842624.0;  // 2^50

// Cuts a source rectangle to an image of imageWidth x imageHeight. The
// position and the centre move with the cut so that every remaining source
// pixel lands where it would have. False when nothing remains.
inline bool ClipSourceToImage(Rect& src, int imageWidth, int imageHeight, float& x, float& y,
                              float& centerX, float& centerY) {
  if (src.width < 0 || src.height < 0) return false;
  if (src.x >= 0 && src.y >= 0 && int64_t{src.x} + src.width <= imageWidth &&
      int64_t{src.y} + src.height <= imageHeight) {
    return true;
  }
  const Rect inside = src.Intersection(Rect(0, 0, imageWidth, imageHeight));
  if (inside.width <= 0 || inside.height <= 0) return false;
  const auto dx = static_cast<float>(int64_t{inside.x} - src.x);
  const auto dy = static_cast<float>(int64_t{inside.y} - src.y);
  x += dx;
  y += dy;
  centerX -= dx;
  centerY -= dy;
  src = inside;
  return true;
}

// The source of a rotated blit made safe to read: clipped to the image
// drawn from, then moved onto a link view's target and clipped to it. False
// when nothing remains.
inline bool ClipRotatedSource(Image*& image, Rect& src, float& x, float& y, float& centerX,
                              float& centerY) {
  if (!ClipSourceToImage(src, image->width, image->height, x, y, centerX, centerY)) return false;
  if (image->linkTarget == nullptr) return true;
  if (!MoveSourceToLinkTarget(image, src)) return false;
  return ClipSourceToImage(src, image->width, image->height, x, y, centerX, centerY);
}

// Narrows [first, last] to the columns whose 2 x 2 neighbourhood stays in
// the source rectangle along one axis; false when the row has none.
inline bool ClipAxis(int64_t pos, int64_t step, int64_t size, bool isX, int64_t& first,
                     int64_t& last) {
  if (step < 0) {
    if (pos < 0) return false;
    first = std::max(first, (size * kOne - 0x27FFF - pos) / step);
    last = std::min(last, ((isX ? 0x7FFF : 0) - pos) / step);
  } else if (step > 0) {
    if ((pos >> 16) >= size - 1) return false;
    first = std::max(first, (kOne - pos) / step);
    last = std::min(last, (size * kOne - 0x17FFF - pos) / step);
  } else {
    if (pos < 0 || pos >= (size - 1) * kOne) return false;
  }
  return true;
}

// The four taps of one sample with their coverage weights.
struct Sample {
  uint32_t s00, s10, s01, s11;
  uint32_t w00, w10, w01, w11;

  uint32_t Sum(int shift) const {
    return ((s00 >> shift) & 0xFF) * w00 + ((s10 >> shift) & 0xFF) * w10 +
           ((s01 >> shift) & 0xFF) * w01 + ((s11 >> shift) & 0xFF) * w11;
  }
  uint32_t Coverage() const { return w00 + w10 + w01 + w11; }
  // The weights scaled by a colour's alpha.
  Sample Scaled(uint32_t alpha) const {
    return Sample{s00,
                  s10,
                  s01,
                  s11,
                  (w00 * alpha) >> 8,
                  (w10 * alpha) >> 8,
                  (w01 * alpha) >> 8,
                  (w11 * alpha) >> 8};
  }
};

// What one rotated blit reads and where it scans.
struct RotateSource {
  // The top-left pixel of the source rectangle in either form.
  const uint32_t* argb = nullptr;
  const uint8_t* indices = nullptr;
  const uint32_t* table = nullptr;
  int64_t srcPitch = 0;
  int64_t w = 0;
  int64_t h = 0;
  float x = 0;
  float y = 0;
  float centerX = 0;
  float centerY = 0;
  double cosA = 0;
  double sinA = 0;
  DoubleRect box;
};

// Points a job at the source rectangle of `from` (its palette form when it
// has one, which `palette` tells) with the placement and the box to scan.
// False when the image has no pixels to read.
inline bool SetUpSource(MemoryImage& from, const Rect& src, float x, float y, float centerX,
                        float centerY, double angle, const DoubleRect& box, RotateSource& job,
                        bool& palette) {
  const int64_t origin = int64_t{src.y} * from.width + src.x;
  palette = from.colorTable && from.colorIndices;
  if (palette) {
    job.table = from.colorTable.get();
    job.indices = from.colorIndices.get() + origin;
  } else {
    const uint32_t* pixels = from.GetBits();
    if (pixels == nullptr) return false;
    job.argb = pixels + origin;
  }
  job.srcPitch = from.width;
  job.w = src.width;
  job.h = src.height;
  job.x = x;
  job.y = y;
  job.centerX = centerX;
  job.centerY = centerY;
  job.cosA = std::cos(angle);
  job.sinA = std::sin(angle);
  job.box = box;
  return true;
}

// Scans the box row by row. rowAt(y, x) gives the destination pixel at
// (x, y) of the box's left column; pixel(row[column], sample) is called for
// every column that samples the source, coverage 0 included.
template <bool kPalette, class RowAt, class Pixel>
void Walk(const RotateSource& job, RowAt rowAt, Pixel pixel) {
  const auto cosStep = static_cast<int64_t>(static_cast<int32_t>(job.cosA * 65536));
  const auto sinStep = static_cast<int64_t>(static_cast<int32_t>(job.sinA * 65536));
  const int X0 = static_cast<int>(job.box.x);
  const int Y0 = static_cast<int>(job.box.y);
  const auto lastColumn = static_cast<int64_t>(job.box.width - 1.0);

  auto fetch = [&](int64_t at) -> uint32_t {
    if constexpr (kPalette) {
      return job.table[job.indices[at]];
    } else {
      return job.argb[at];
    }
  };

  for (int i = 0; static_cast<double>(i) < job.box.height; ++i) {
    const float rx = X0 - job.centerX - job.x;
    const float ry = (Y0 + i) - job.centerY - job.y;
    const double fStart = (rx * job.cosA - ry * job.sinA + job.centerX) * 65536;
    const double eStart = (ry * job.cosA + rx * job.sinA + job.centerY) * 65536;
    if (!(std::fabs(fStart) < kFarAway) || !(std::fabs(eStart) < kFarAway)) continue;
    int64_t F = static_cast<int64_t>(fStart);
    int64_t E = static_cast<int64_t>(eStart);

    int64_t first = 0;
    int64_t last = lastColumn;
    if (!ClipAxis(F, cosStep, job.w, true, first, last)) continue;
    if (!ClipAxis(E, sinStep, job.h, false, first, last)) continue;
    if (first > last) continue;
    F += first * cosStep;
    E += first * sinStep;

    auto* row = rowAt(Y0 + i, X0);
    if (cosStep == kOne && sinStep == 0 && (static_cast<uint32_t>(F) & 0xFFFE) == 0 &&
        (static_cast<uint32_t>(E) & 0xFFFE) == 0) {
      // Unturned at a whole-pixel position (the particles' usual case): with
      // fx = fy = 1 the three other taps weigh (65535 * 1) >> 16 = 0, so
      // each column samples one source pixel, the next along the row, and
      // the per-column coordinates and the unused taps are left out. The
      // sample the pixel gets is the one the general loop below gives.
      const uint32_t f00 = (65535u * 65535u) >> 16;
      const int64_t at = (E >> 16) * job.srcPitch + (F >> 16) - first;
      for (int64_t column = first; column <= last; ++column) {
        Sample s{};
        s.s00 = fetch(at + column);
        s.w00 = ((s.s00 >> 24) * f00) >> 16;
        pixel(row[column], s);
      }
      continue;
    }
    for (int64_t column = first; column <= last; ++column, F += cosStep, E += sinStep) {
      const int64_t at = (E >> 16) * job.srcPitch + (F >> 16);
      Sample s;
      s.s00 = fetch(at);
      s.s10 = fetch(at + 1);
      s.s01 = fetch(at + job.srcPitch);
      s.s11 = fetch(at + job.srcPitch + 1);
      const uint32_t fx = (static_cast<uint32_t>(F) & 0xFFFE) | 1;
      const uint32_t fy = (static_cast<uint32_t>(E) & 0xFFFE) | 1;
      s.w00 = ((s.s00 >> 24) * (((65536 - fx) * (65536 - fy)) >> 16)) >> 16;
      s.w10 = ((s.s10 >> 24) * (((65536 - fy) * fx) >> 16)) >> 16;
      s.w01 = ((s.s01 >> 24) * (((65536 - fx) * fy) >> 16)) >> 16;
      s.w11 = ((s.s11 >> 24) * ((fx * fy) >> 16)) >> 16;
      pixel(row[column], s);
    }
  }
}

}  // namespace Kovra::rotate_walk
