// The rotated blit into a memory image: a source rectangle turned about a
// centre, sampled bilinearly in 16.16 fixed point with the source's alpha,
// drawn normally or additively, with or without a colour.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/RotateWalk.h"

namespace Kovra {

namespace {

using rotate_walk::RotateSource;
using rotate_walk::Sample;

struct Channels {
  uint32_t r;
  uint32_t g;
  uint32_t b;
};

// The modulation colour with its channels kept to 0..255, so that no
// product leaves the ranges the arithmetic (and the clamp table) is made for.
struct Tint {
  uint32_t r, g, b, a;
};

Tint MakeTint(const Color& color) {
  auto c = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return Tint{c(color.red), c(color.green), c(color.blue), c(color.alpha)};
}

uint32_t Composite(uint32_t d, uint32_t T, const Channels& p) {
  if (T > 250) return 0xFF000000u | (p.r << 16) | (p.g << 8) | p.b;
  const uint32_t da = d >> 24;
  if (da == 255) {
    // Over an opaque pixel outA is 256 for every T: the division is a shift.
    auto channel = [T](uint32_t pc, uint32_t dc) {
      return ((256 * pc + (256 - T) * ((dc * 255) >> 8)) >> 8) & 0xFF;
    };
    return 0xFF000000u | (channel(p.r, (d >> 16) & 0xFF) << 16) |
           (channel(p.g, (d >> 8) & 0xFF) << 8) | channel(p.b, d & 0xFF);
  }
  const uint32_t outA = 256 - (((256 - T) * (256 - da)) >> 8);
  auto channel = [&](uint32_t pc, uint32_t dc) {
    return ((256 * pc + (256 - T) * ((dc * da) >> 8)) / outA) & 0xFF;
  };
  return ((outA - 1) << 24) | (channel(p.r, (d >> 16) & 0xFF) << 16) |
         (channel(p.g, (d >> 8) & 0xFF) << 8) | channel(p.b, d & 0xFF);
}

struct RotateJob {
  RotateSource source;
  uint32_t* dst = nullptr;
  int dstWidth = 0;
  Tint tint{};
  const uint8_t* clamp = nullptr;
};

template <bool kPalette, bool kAdditive, bool kWhite>
void RotateLoop(const RotateJob& job) {
  const Tint& k = job.tint;
  // Additive tint: the colour premultiplied by its alpha.
  const uint32_t kr = k.r * k.a / 255;
  const uint32_t kg = k.g * k.a / 255;
  const uint32_t kb = k.b * k.a / 255;
  const uint8_t* clamp = job.clamp;

  auto rowAt = [&](int y, int x) { return job.dst + static_cast<int64_t>(y) * job.dstWidth + x; };
  rotate_walk::Walk<kPalette>(job.source, rowAt, [&](uint32_t& d, const Sample& sample) {
    const uint32_t T = sample.Coverage();
    if (T == 0) return;
    if constexpr (!kAdditive) {
      if constexpr (kWhite) {
        d = Composite(d, T, Channels{sample.Sum(16) >> 8, sample.Sum(8) >> 8, sample.Sum(0) >> 8});
      } else {
        const Sample s = sample.Scaled(k.a);
        const uint32_t scaledT = s.Coverage();
        if (scaledT == 0) return;
        const Channels p{(s.Sum(16) * (k.r + 1)) >> 16, ((s.Sum(8) >> 8) * (k.g + 1)) >> 8,
                         ((s.Sum(0) >> 8) * (k.b + 1)) >> 8};
        d = Composite(d, scaledT, p);
      }
    } else {
      const uint32_t SR = sample.Sum(16);
      const uint32_t SG = sample.Sum(8);
      const uint32_t SB = sample.Sum(0);
      uint32_t addR;
      uint32_t addG;
      uint32_t addB;
      if constexpr (kWhite) {
        addR = SR >> 8;
        addG = SG >> 8;
        addB = SB >> 8;
      } else {
        addR = ((SR >> 8) * kr) >> 8;
        addG = (SG * kg) >> 16;
        addB = (SB * kb) >> 16;
      }
      // The alpha byte stays as it is.
      d = (d & 0xFF000000u) | (uint32_t{clamp[((d >> 16) & 0xFF) + addR]} << 16) |
          (uint32_t{clamp[((d >> 8) & 0xFF) + addG]} << 8) | clamp[(d & 0xFF) + addB];
    }
  });
}

template <bool kPalette>
void RotateDispatch(const RotateJob& job, bool additive, bool white) {
  if (additive) {
    if (white) {
      RotateLoop<kPalette, true, true>(job);
    } else {
      RotateLoop<kPalette, true, false>(job);
    }
  } else if (white) {
    RotateLoop<kPalette, false, true>(job);
  } else {
    RotateLoop<kPalette, false, false>(job);
  }
}

}  // namespace

bool MemoryImage::GetRotatedBounds(float x, float y, const Rect& srcRect, const Rect& clipRect,
                                   double angle, DoubleRect& outBox, float centerX, float centerY) {
  // Positions or angles that are not numbers give no area to scan.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle) || !std::isfinite(centerX) ||
      !std::isfinite(centerY)) {
    return false;
  }
  const float c = std::cos(static_cast<float>(angle));
  const float s = std::sin(static_cast<float>(angle));
  const auto w = static_cast<float>(srcRect.width);
  const auto h = static_cast<float>(srcRect.height);
  const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  float minX = 10000000.0f;
  float minY = 10000000.0f;
  float maxX = -10000000.0f;
  float maxY = -10000000.0f;
  for (const auto& corner : corners) {
    const float dx = corner[0] - centerX;
    const float dy = corner[1] - centerY;
    const float X = ((dx * c + centerX) + dy * s) + x;
    const float Y = ((dy * c + centerY) - dx * s) + y;
    if (X < minX) minX = X;
    if (X > maxX) maxX = X;
    if (Y < minY) minY = Y;
    if (Y > maxY) maxY = Y;
  }
  const float boxWidth = maxX - minX;
  const float boxHeight = maxY - minY;
  if (!std::isfinite(boxWidth) || !std::isfinite(boxHeight)) return false;
  const DoubleRect box =
      DoubleRect(minX, minY, boxWidth, boxHeight)
          .Intersection(DoubleRect(clipRect.x, clipRect.y, clipRect.width, clipRect.height));
  if (!(box.width > 0 && box.height > 0)) return false;
  outBox = box;
  return true;
}

void MemoryImage::BlitRotated(Image* source, float x, float y, const Rect& srcRect,
                              const Rect& clipRect, const Color& color, int drawMode, double angle,
                              float centerX, float centerY) {
  if (source == nullptr) return;
  Rect src = srcRect;
  Image* image = source;
  // Never read outside the image drawn from: first the view, then its target.
  if (!rotate_walk::ClipRotatedSource(image, src, x, y, centerX, centerY)) return;
  // Never write outside this image, whatever clip rectangle comes in.
  const Rect clip = clipRect.Intersection(Rect(0, 0, width, height));

  DoubleRect box;
  if (!GetRotatedBounds(x, y, src, clip, angle, box, centerX, centerY)) return;
  auto* from = dynamic_cast<MemoryImage*>(image);
  if (from == nullptr) return;

  RotateJob job;
  // The destination's bits first: the source may be this very image, and
  // making its bits drops its palette form.
  job.dst = GetBits();
  if (job.dst == nullptr) return;
  job.dstWidth = width;
  bool palette = false;
  if (!rotate_walk::SetUpSource(*from, src, x, y, centerX, centerY, angle, box, job.source,
                                palette)) {
    return;
  }
  job.tint = MakeTint(color);
  job.clamp = GetAddClampTable();

  const bool additive = drawMode != 0;
  const bool white = color == Color::White;
  if (palette) {
    RotateDispatch<true>(job, additive, white);
  } else {
    RotateDispatch<false>(job, additive, white);
  }
  BitsChanged();
}

}  // namespace Kovra
