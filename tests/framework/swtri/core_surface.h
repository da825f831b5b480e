// A destination for rasteriser tests: width x height pixels inside a guard
// band of marked pixels on every side (and between rows, through the pitch),
// so a test can check that nothing was written outside its picture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriWalk.h"

namespace raster_test {

template <class Pixel>
class GuardedSurface {
 public:
  static constexpr int kGuard = 8;
  static constexpr Pixel kGuardValue = static_cast<Pixel>(0xA5C3E1F7u);

  GuardedSurface(int width, int height, Pixel fill = 0)
      : width_(width),
        height_(height),
        stride_(width + 2 * kGuard + 3),  // odd padding between rows, also guarded
        store_(static_cast<size_t>(stride_) * (height + 2 * kGuard), kGuardValue) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) At(x, y) = fill;
    }
  }

  int width() const { return width_; }
  int height() const { return height_; }
  // Pixel (0, 0) of the picture.
  void* pixels() { return &store_[static_cast<size_t>(kGuard) * stride_ + kGuard]; }
  uint32_t pitch() const { return static_cast<uint32_t>(stride_ * sizeof(Pixel)); }
  Kovra::RasterClip clip() const { return Kovra::RasterClip{0, 0, width_, height_}; }

  Pixel& At(int x, int y) {
    return store_[static_cast<size_t>(y + kGuard) * stride_ + (x + kGuard)];
  }
  Pixel At(int x, int y) const {
    return store_[static_cast<size_t>(y + kGuard) * stride_ + (x + kGuard)];
  }

  // Every pixel outside the picture still holds the guard value.
  ::testing::AssertionResult GuardIntact() const {
    for (int y = -kGuard; y < height_ + kGuard; ++y) {
      for (int x = -kGuard; x < stride_ - kGuard; ++x) {
        const bool inside = x >= 0 && x < width_ && y >= 0 && y < height_;
        if (!inside && At(x, y) != kGuardValue) {
          return ::testing::AssertionFailure() << "guard written at (" << x << ", " << y << ")";
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Pixels of the picture outside clip still hold fill.
  ::testing::AssertionResult OutsideUnchanged(const Kovra::RasterClip& clip, Pixel fill) const {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
        if (!inside && At(x, y) != fill) {
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") outside the clip written";
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  std::vector<Pixel> Picture() const {
    std::vector<Pixel> out;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) out.push_back(At(x, y));
    }
    return out;
  }

 private:
  int width_;
  int height_;
  int stride_;
  std::vector<Pixel> store_;
};

// Adds one to every pixel it covers: shows coverage and double writes.
template <class P>
struct CountOpT {
  using Pixel = P;
  static constexpr bool kColour = false;
  static constexpr bool kTexture = false;
  static void Prepare(Kovra::FixedVertex (&)[3], const Kovra::ModulateColor*) {}
  CountOpT(const Kovra::TextureInfo*, const Kovra::ModulateColor*) {}
  void Span(Pixel* dst, int count, Kovra::swtri::SpanAttrs, const Kovra::swtri::SpanAttrs&) const {
    for (int i = 0; i < count; ++i) dst[i] = static_cast<Pixel>(dst[i] + 1);
  }
};
using CountOp = CountOpT<uint32_t>;
using CountOp16 = CountOpT<uint16_t>;

// Writes a mix of all six interpolated attributes at each pixel.
struct AttrOp {
  using Pixel = uint32_t;
  static constexpr bool kColour = true;
  static constexpr bool kTexture = true;
  static void Prepare(Kovra::FixedVertex (&)[3], const Kovra::ModulateColor*) {}
  AttrOp(const Kovra::TextureInfo*, const Kovra::ModulateColor*) {}
  static uint32_t Mix(const Kovra::swtri::SpanAttrs& q) {
    uint32_t h = static_cast<uint32_t>(q.a);
    for (int32_t f : {q.r, q.g, q.b, q.u, q.v}) h = h * 0x9E3779B1u + static_cast<uint32_t>(f);
    return h;
  }
  void Span(Pixel* dst, int count, Kovra::swtri::SpanAttrs q,
            const Kovra::swtri::SpanAttrs& dq) const {
    for (int i = 0; i < count; ++i) {
      dst[i] = Mix(q);
      q.a = Kovra::swtri::WrapAdd(q.a, dq.a);
      q.r = Kovra::swtri::WrapAdd(q.r, dq.r);
      q.g = Kovra::swtri::WrapAdd(q.g, dq.g);
      q.b = Kovra::swtri::WrapAdd(q.b, dq.b);
      q.u = Kovra::swtri::WrapAdd(q.u, dq.u);
      q.v = Kovra::swtri::WrapAdd(q.v, dq.v);
    }
  }
};

// Writes the raw interpolated v at each pixel.
struct VOp {
  using Pixel = uint32_t;
  static constexpr bool kColour = false;
  static constexpr bool kTexture = true;
  static void Prepare(Kovra::FixedVertex (&)[3], const Kovra::ModulateColor*) {}
  VOp(const Kovra::TextureInfo*, const Kovra::ModulateColor*) {}
  void Span(Pixel* dst, int count, Kovra::swtri::SpanAttrs q,
            const Kovra::swtri::SpanAttrs& dq) const {
    for (int i = 0; i < count; ++i) {
      dst[i] = static_cast<uint32_t>(q.v);
      q.v = Kovra::swtri::WrapAdd(q.v, dq.v);
    }
  }
};

inline Kovra::FixedVertex Px(double x, double y) {
  Kovra::FixedVertex v{};
  v.x = static_cast<int32_t>(x * 65536.0);
  v.y = static_cast<int32_t>(y * 65536.0);
  return v;
}

}  // namespace raster_test
