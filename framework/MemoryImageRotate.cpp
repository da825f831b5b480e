// The rotated blit into a memory image: a source rectangle turned about a
// centre, sampled bilinearly in 16.16 fixed point with the source's alpha,
// drawn normally or additively, with or without a colour.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/MemoryImage.h"

namespace Kovra {

namespace {

constexpr int64_t kOne = 0x10000;

// Source positions beyond this (in 16.16) are so far from any source
// rectangle that the row cannot reach it; they also keep the fixed-point
// arithmetic far from overflow.
constexpr double kFarAway = 1125899906842624.0;  // 2^50


// Cuts a source rectangle to an image of imageWidth x imageHeight. The
// position and the centre move with the cut so that every remaining source
// pixel lands where it would have. False when nothing remains.
bool ClipSourceToImage(Rect& src, int imageWidth, int imageHeight, float& x, float& y,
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
  const uint32_t outA = 256 - (((256 - T) * (256 - da)) >> 8);
  auto channel = [&](uint32_t pc, uint32_t dc) {
    return ((256 * pc + (256 - T) * ((dc * da) >> 8)) / outA) & 0xFF;
  };
  return ((outA - 1) << 24) | (channel(p.r, (d >> 16) & 0xFF) << 16) |
         (channel(p.g, (d >> 8) & 0xFF) << 8) | channel(p.b, d & 0xFF);
}

struct RotateJob {
  uint32_t* dst = nullptr;
  int dstWidth = 0;
  // Source: the top-left pixel of the source rectangle in either form.
  const uint32_t* pixels = nullptr;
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
  Tint tint{};
  const uint8_t* clamp = nullptr;
};

// Narrows [first, last] to the columns whose 2 x 2 neighbourhood stays in
// the source rectangle along one axis; false when the row has none.
bool ClipAxis(int64_t pos, int64_t step, int64_t size, bool isX, int64_t& first, int64_t& last) {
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

template <bool kPalette, bool kAdditive, bool kWhite>
void RotateLoop(const RotateJob& job) {
  const auto cosStep = static_cast<int64_t>(static_cast<int32_t>(job.cosA * 65536));
  const auto sinStep = static_cast<int64_t>(static_cast<int32_t>(job.sinA * 65536));
  const int X0 = static_cast<int>(job.box.x);
  const int Y0 = static_cast<int>(job.box.y);
  const auto lastColumn = static_cast<int64_t>(job.box.width - 1.0);
  const Tint& k = job.tint;
  // Additive tint: the colour premultiplied by its alpha.
  const uint32_t kr = k.r * k.a / 255;
  const uint32_t kg = k.g * k.a / 255;
  const uint32_t kb = k.b * k.a / 255;

  auto fetch = [&](int64_t at) -> uint32_t {
    if constexpr (kPalette) {
      return job.table[job.indices[at]];
    } else {
      return job.pixels[at];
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

    uint32_t* dstRow = job.dst + static_cast<int64_t>(Y0 + i) * job.dstWidth + X0;
    for (int64_t column = first; column <= last; ++column, F += cosStep, E += sinStep) {
      const int64_t at = (E >> 16) * job.srcPitch + (F >> 16);
      const uint32_t s00 = fetch(at);
      const uint32_t s10 = fetch(at + 1);
      const uint32_t s01 = fetch(at + job.srcPitch);
      const uint32_t s11 = fetch(at + job.srcPitch + 1);

      const uint32_t fx = (static_cast<uint32_t>(F) & 0xFFFE) | 1;
      const uint32_t fy = (static_cast<uint32_t>(E) & 0xFFFE) | 1;
      uint32_t w00 = ((s00 >> 24) * (((65536 - fx) * (65536 - fy)) >> 16)) >> 16;
      uint32_t w10 = ((s10 >> 24) * (((65536 - fy) * fx) >> 16)) >> 16;
      uint32_t w01 = ((s01 >> 24) * (((65536 - fx) * fy) >> 16)) >> 16;
      uint32_t w11 = ((s11 >> 24) * ((fx * fy) >> 16)) >> 16;
      const uint32_t T = w00 + w10 + w01 + w11;
      if (T == 0) continue;

      uint32_t& d = dstRow[column];
      if constexpr (!kAdditive && !kWhite) {
        w00 = (w00 * k.a) >> 8;
        w10 = (w10 * k.a) >> 8;
        w01 = (w01 * k.a) >> 8;
        w11 = (w11 * k.a) >> 8;
      }
      auto sum = [&](int shift) {
        return ((s00 >> shift) & 0xFF) * w00 + ((s10 >> shift) & 0xFF) * w10 +
               ((s01 >> shift) & 0xFF) * w01 + ((s11 >> shift) & 0xFF) * w11;
      };
      const uint32_t SR = sum(16);
      const uint32_t SG = sum(8);
      const uint32_t SB = sum(0);

      if constexpr (!kAdditive) {
        if constexpr (kWhite) {
          d = Composite(d, T, Channels{SR >> 8, SG >> 8, SB >> 8});
        } else {
          const uint32_t scaledT = w00 + w10 + w01 + w11;
          if (scaledT == 0) continue;
          const Channels p{(SR * (k.r + 1)) >> 16, ((SG >> 8) * (k.g + 1)) >> 8,
                           ((SB >> 8) * (k.b + 1)) >> 8};
          d = Composite(d, scaledT, p);
        }
      } else {
        const uint8_t* clamp = job.clamp;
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
    }
  }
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
                                   double angle, DoubleRect& outBox, float centerX,
                                   float centerY) {
  // Positions or angles that are not numbers give no area to scan.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle) ||
      !std::isfinite(centerX) || !std::isfinite(centerY)) {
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
  const DoubleRect box = DoubleRect(minX, minY, boxWidth, boxHeight)
                             .Intersection(DoubleRect(clipRect.x, clipRect.y, clipRect.width,
                                                      clipRect.height));
  if (!(box.width > 0 && box.height > 0)) return false;
  outBox = box;
  return true;
}

void MemoryImage::BlitRotated(Image* source, float x, float y, const Rect& srcRect,
                              const Rect& clipRect, const Color& color, int drawMode,
                              double angle, float centerX, float centerY) {
  if (source == nullptr) return;
  Rect src = srcRect;
  Image* image = source;
  // Never read outside the image drawn from: first the view, then its target.
  if (!ClipSourceToImage(src, image->width, image->height, x, y, centerX, centerY)) return;
  if (image->linkTarget != nullptr) {
    if (!MoveSourceToLinkTarget(image, src)) return;
    if (!ClipSourceToImage(src, image->width, image->height, x, y, centerX, centerY)) return;
  }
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
  const int64_t origin = int64_t{src.y} * from->width + src.x;
  const bool palette = from->colorTable && from->colorIndices;
  if (palette) {
    job.table = from->colorTable.get();
    job.indices = from->colorIndices.get() + origin;
  } else {
    const uint32_t* pixels = from->GetBits();
    if (pixels == nullptr) return;
    job.pixels = pixels + origin;
  }
  job.srcPitch = from->width;
  job.w = src.width;
  job.h = src.height;
  job.x = x;
  job.y = y;
  job.centerX = centerX;
  job.centerY = centerY;
  job.cosA = std::cos(angle);
  job.sinA = std::sin(angle);
  job.box = box;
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
