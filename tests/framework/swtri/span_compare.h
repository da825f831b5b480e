// Vector span loops checked against their scalar loops on seeded random
// input: attributes near every threshold and clamp, wrapping coordinates and
// steps, spans along one texel row, and guard pixels on both sides.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core_surface.h"
#include "framework/swtri/SWTri.h"
#include "framework/swtri/SWTriWalk.h"

namespace raster_test {

using Kovra::FixedVertex;
using Kovra::ModulateColor;
using Kovra::RasterClip;
using Kovra::TextureInfo;
using Kovra::swtri::DrawTriangleWith;
using Kovra::swtri::SpanAttrs;

// Channels around the thresholds of the untextured members and the clamps.
inline int32_t RandomChannel(std::mt19937& rng) {
  static constexpr int32_t kEdges[] = {0,        -1,       0x80000,   0x80001,    0xF00000,
                                       0xF00001, 0xFFFFFF, 0x1000000, 0x7FFFFFFF, INT32_MIN};
  std::uniform_int_distribution<int> pick(0, 19);
  const int k = pick(rng);
  if (k < 10) return kEdges[k];
  return std::uniform_int_distribution<int32_t>(-0x20000, 0x1010000)(rng);
}

inline uint32_t RandomDest(std::mt19937& rng) {
  const uint32_t x = std::uniform_int_distribution<uint32_t>()(rng);
  switch (x & 3) {
    case 0:
      return x | 0xFF000000u;
    case 1:
      return x & 0x00FFFFFFu;
    default:
      return x;
  }
}

inline std::vector<uint32_t> RandomTexels(std::mt19937& rng, size_t n) {
  std::vector<uint32_t> t(n);
  for (uint32_t& x : t) x = RandomDest(rng);
  return t;
}

template <class Op, class Pixel = typename Op::Pixel>
inline void CompareSpans(std::mt19937& rng, const std::string& name) {
  std::uniform_int_distribution<int> dim(1, 12);
  std::uniform_int_distribution<int> len(1, 37);
  std::uniform_int_distribution<int32_t> coord(-0x30000, 0x100000);
  std::uniform_int_distribution<int32_t> step(-0x30000, 0x30000);
  std::uniform_int_distribution<int32_t> channelStep(-0x80000, 0x80000);
  std::uniform_int_distribution<int32_t> modChannel(-20, 280);
  std::uniform_int_distribution<uint32_t> any;
  for (int round = 0; round < 600; ++round) {
    const int w = dim(rng), h = dim(rng);
    const std::vector<uint32_t> texels = RandomTexels(rng, static_cast<size_t>(w) * h);
    const TextureInfo tex{texels.data(), w, w * h};
    const ModulateColor mod{modChannel(rng), modChannel(rng), modChannel(rng), modChannel(rng)};
    FixedVertex copy[3] = {};
    Op::Prepare(copy, &mod);
    const Op op(&tex, &mod);
    SpanAttrs q{RandomChannel(rng), RandomChannel(rng), RandomChannel(rng),
                RandomChannel(rng), coord(rng),         coord(rng)};
    SpanAttrs dq{channelStep(rng), channelStep(rng), channelStep(rng),
                 channelStep(rng), step(rng),        step(rng)};
    if (round % 5 == 0) dq.a = dq.r = dq.g = dq.b = 0;  // a threshold held over the span
    if (round % 3 == 0) {  // along one texel row, as axis-aligned sprites draw
      dq.v = 0;
      if (round % 2 == 0) dq.u = 0x10000;
      if (round % 4 == 0) dq.u = std::abs(dq.u);
    }
    if (round % 7 == 0) {  // wild coordinates and wrapping steps
      q.u = static_cast<int32_t>(any(rng));
      q.v = static_cast<int32_t>(any(rng));
      dq.u = static_cast<int32_t>(any(rng));
      dq.a = static_cast<int32_t>(any(rng));
    }
    const int n = len(rng);
    std::vector<Pixel> scalar(static_cast<size_t>(n) + 2), vector;
    for (Pixel& d : scalar) d = static_cast<Pixel>(RandomDest(rng));
    vector = scalar;
    op.SpanScalar(scalar.data() + 1, n, q, dq);
    op.SpanVector(vector.data() + 1, n, q, dq);
    for (int i = 0; i < n + 2; ++i) {
      ASSERT_EQ(scalar[i], vector[i]) << name << " round " << round << " pixel " << i << std::hex
                                      << ": scalar 0x" << scalar[i] << ", vector 0x" << vector[i];
    }
  }
}

// Spans along one texel row at one texel per pixel, as sprites drawn at their
// own size meet them: the vector loops read such rows without bounds tests
// (and, for bilinear sample points on texel centres or between rows, fewer
// taps), so the spans end on and just past the texture's last texel and row.
//
// centred: the sample points sit on texel centres (as an upright sprite at
// its own size meets them: a bilinear member then reads one texel a pixel)
// or just off them, on both axes.
template <class Op, class Pixel = typename Op::Pixel>
inline void CompareRowSpans(std::mt19937& rng, const std::string& name, bool centred = false) {
  static constexpr int32_t kFractions[] = {0, 0x8000, 0x7FFF, 0x8001, 0xFFFF, 1, 0x4000, 0xC000};
  // Centre-relative fractions (the sample point less half a texel):
  // on the centre twice as often as just off it.
  static constexpr int32_t kCentred[] = {0x8000, 0x8000, 0x8001, 0x8000,
                                         0x8001, 0x7FFF, 0x8002, 0x8003};
  std::uniform_int_distribution<int> dim(1, 40);
  std::uniform_int_distribution<int> frac(0, 9);
  std::uniform_int_distribution<int32_t> any16(0, 0xFFFF);
  std::uniform_int_distribution<int32_t> channelStep(-0x80000, 0x80000);
  std::uniform_int_distribution<int32_t> modChannel(-20, 280);
  std::uniform_int_distribution<uint32_t> any;
  auto fraction = [&] {
    const int k = frac(rng);
    if (centred) return kCentred[k & 7];
    return k < 8 ? kFractions[k] : any16(rng);
  };
  for (int round = 0; round < 800; ++round) {
    const int w = dim(rng), h = std::uniform_int_distribution<int>(1, 6)(rng);
    // Runs of texels sharing an alpha at or next to a threshold (the loops
    // sort four texels at a time by alpha), and random ones.
    static constexpr uint32_t kAlphas[] = {0, 8, 9, 128, 239, 240, 255};
    // On texel centres a texel's alpha A filters to A - 1: the thresholds
    // move up by one.
    static constexpr uint32_t kCentredAlphas[] = {0, 9, 10, 128, 240, 241, 255};
    const uint32_t* alphas = centred ? kCentredAlphas : kAlphas;
    std::vector<uint32_t> texels = RandomTexels(rng, static_cast<size_t>(w) * h);
    for (size_t t = 0; t < texels.size();) {
      const size_t run = std::uniform_int_distribution<size_t>(1, 9)(rng);
      const int kind = std::uniform_int_distribution<int>(0, 8)(rng);
      for (size_t k = 0; k < run && t < texels.size(); ++k, ++t) {
        if (kind < 7) texels[t] = (texels[t] & 0xFFFFFFu) | (alphas[kind] << 24);
        if (kind == 7 && k == run / 2) texels[t] = (texels[t] & 0xFFFFFFu) | (alphas[4] << 24);
      }
    }
    TextureInfo tex{texels.data(), w, w * h};
    if (round % 9 == 0) tex.texelCount = std::uniform_int_distribution<int>(1, w * h)(rng);
    const ModulateColor mod{modChannel(rng), modChannel(rng), modChannel(rng), modChannel(rng)};
    FixedVertex copy[3] = {};
    Op::Prepare(copy, &mod);
    const Op op(&tex, &mod);
    const int row = std::uniform_int_distribution<int>(-1, h)(rng);
    const int col = std::uniform_int_distribution<int>(-2, w)(rng);
    SpanAttrs q{RandomChannel(rng), RandomChannel(rng),       RandomChannel(rng),
                RandomChannel(rng), col * 65536 + fraction(), row * 65536 + fraction()};
    SpanAttrs dq{channelStep(rng), channelStep(rng), channelStep(rng),
                 channelStep(rng), 0x10000,          0};
    if (round % 4 == 0) dq.a = dq.r = dq.g = dq.b = 0;
    if (round % 17 == 0) q.u = static_cast<int32_t>(0x7FFF0000u + (any(rng) & 0x1FFFFF));
    // Up to the texture's last column, one past it, or further.
    const int room = std::max(1, w - col);
    const int n = std::uniform_int_distribution<int>(1, room + 2)(rng);
    if (centred && round % 2 == 1) {
      // Colours within 0..255.99 over the whole span, as a quad's corner
      // colours give them: the loops take them unclamped.
      std::uniform_int_distribution<int32_t> inRange(0, 0xFFFFFF);
      for (int32_t SpanAttrs::*c : {&SpanAttrs::a, &SpanAttrs::r, &SpanAttrs::g, &SpanAttrs::b}) {
        q.*c = inRange(rng);
        dq.*c = (inRange(rng) - q.*c) / std::max(n - 1, 1);
      }
    }
    std::vector<Pixel> scalar(static_cast<size_t>(n) + 2), vector;
    for (Pixel& d : scalar) d = static_cast<Pixel>(RandomDest(rng));
    // Opaque 32-bit destinations, as a screen is: the 8:8:8:8 loops blend
    // four such pixels at a time without a division.
    if constexpr (sizeof(Pixel) == 4) {
      if (round % 3 == 1)
        for (Pixel& d : scalar) d |= 0xFF000000u;
    }
    vector = scalar;
    op.SpanScalar(scalar.data() + 1, n, q, dq);
    op.SpanVector(vector.data() + 1, n, q, dq);
    for (int i = 0; i < n + 2; ++i) {
      ASSERT_EQ(scalar[i], vector[i]) << name << " round " << round << " pixel " << i << std::hex
                                      << ": scalar 0x" << scalar[i] << ", vector 0x" << vector[i];
    }
  }
}

// Whole triangles through the walker, vector loop against scalar loop.
template <class Op>
struct ScalarOnly : Op {
  using Op::Op;
  void Span(typename Op::Pixel* dst, int count, SpanAttrs q, const SpanAttrs& dq) const {
    Op::SpanScalar(dst, count, q, dq);
  }
};

template <class Op>
inline void CompareTriangles(std::mt19937& rng, const char* name) {
  using Pixel = typename Op::Pixel;
  std::uniform_int_distribution<int32_t> pos(-8 * 65536, 56 * 65536);
  std::uniform_int_distribution<int32_t> texPos(-2 * 65536, 34 * 65536);
  std::uniform_int_distribution<uint32_t> any;
  const std::vector<uint32_t> texels = RandomTexels(rng, 32 * 32);
  const TextureInfo tex{texels.data(), 32, 32 * 32};
  const ModulateColor mod{200, 255, 128, 64};
  for (int n = 0; n < 60; ++n) {
    FixedVertex tri[3];
    for (FixedVertex& v : tri) {
      const uint32_t c = any(rng);
      v = FixedVertex{pos(rng),
                      pos(rng),
                      static_cast<int32_t>((c >> 24) << 16),
                      static_cast<int32_t>(((c >> 16) & 0xFF) << 16),
                      static_cast<int32_t>(((c >> 8) & 0xFF) << 16),
                      static_cast<int32_t>((c & 0xFF) << 16),
                      texPos(rng),
                      texPos(rng)};
    }
    GuardedSurface<Pixel> a(48, 48), b(48, 48);
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 48; ++x) a.At(x, y) = b.At(x, y) = static_cast<Pixel>(RandomDest(rng));
    }
    const RasterClip clip = a.clip();
    DrawTriangleWith<Op>(tri, a.pixels(), a.pitch(), &tex, &mod, &clip);
    DrawTriangleWith<ScalarOnly<Op>>(tri, b.pixels(), b.pitch(), &tex, &mod, &clip);
    ASSERT_TRUE(a.GuardIntact()) << name;
    ASSERT_TRUE(b.GuardIntact()) << name;
    ASSERT_EQ(a.Picture(), b.Picture()) << name << " triangle " << n;
  }
}

}  // namespace raster_test
