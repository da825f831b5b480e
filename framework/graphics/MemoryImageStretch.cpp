// Stretched blits into a memory image: a nearest-pixel resampler and a
// smooth one (area average when shrinking, linear when enlarging), both
// compositing over the destination's alpha.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/graphics/MemoryImage.h"

namespace Kovra {

namespace {

using Wide = __int128;

int64_t FloorDiv(Wide num, Wide den) {
  Wide q = num / den;
  if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
  return static_cast<int64_t>(q);
}

int64_t CeilDiv(Wide num, Wide den) { return -FloorDiv(-num, den); }

Rect FromEdges(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  if (right < left || bottom < top) return Rect();
  return Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
              static_cast<int>(bottom - top));
}


// Narrows the clip rectangle to the destination pixels whose source area
// lies inside an image of imageWidth x imageHeight, keeping the scale: a
// source rectangle that reaches outside the image then never reads there.
Rect LimitClipToSource(const Rect& clip, const Rect& dest, const Rect& src, int imageWidth,
                       int imageHeight) {
  int64_t left = clip.x;
  int64_t top = clip.y;
  int64_t right = int64_t{clip.x} + clip.width;
  int64_t bottom = int64_t{clip.y} + clip.height;
  if (src.x < 0) {
    left = std::max<int64_t>(left, dest.x + CeilDiv(Wide{-int64_t{src.x}} * dest.width, src.width));
  }
  if (int64_t{src.x} + src.width > imageWidth) {
    right = std::min<int64_t>(
        right, dest.x + FloorDiv(Wide{int64_t{imageWidth} - src.x} * dest.width, src.width));
  }
  if (src.y < 0) {
    top = std::max<int64_t>(top, dest.y + CeilDiv(Wide{-int64_t{src.y}} * dest.height, src.height));
  }
  if (int64_t{src.y} + src.height > imageHeight) {
    bottom = std::min<int64_t>(
        bottom, dest.y + FloorDiv(Wide{int64_t{imageHeight} - src.y} * dest.height, src.height));
  }
  return FromEdges(left, top, right, bottom);
}

// A kernel called with a destination rectangle reaching outside the image
// draws only the part inside, with the source cut in proportion.
bool ClipKernelRects(const Rect& bounds, Rect& dest, DoubleRect& src) {
  if (dest.width <= 0 || dest.height <= 0) return false;
  const Rect inside = dest.Intersection(bounds);
  if (inside.width <= 0 || inside.height <= 0) return false;
  if (inside == dest) return true;
  const double sx = src.width / dest.width;
  const double sy = src.height / dest.height;
  src = DoubleRect((inside.x - dest.x) * sx + src.x, (inside.y - dest.y) * sy + src.y,
                   (inside.width - dest.width) * sx + src.width,
                   (inside.height - dest.height) * sy + src.height);
  dest = inside;
  return src.width > 0 && src.height > 0;
}

bool IsFinite(const DoubleRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

// The over operator with destination alpha, e the effective source alpha
// (1 to 255).
uint32_t Over(uint32_t d, uint32_t s, uint32_t e) {
  const uint32_t dA = d >> 24;
  const uint32_t outA = dA + (255 - dA) * e / 255;
  const uint32_t w = e * 255 / outA;
  const uint32_t iw = 256 - w;
  const uint32_t r = (((d >> 16) & 0xFF) * iw + ((s >> 16) & 0xFF) * w) >> 8;
  const uint32_t g = (((d >> 8) & 0xFF) * iw + ((s >> 8) & 0xFF) * w) >> 8;
  const uint32_t b = (((d & 0xFF) * iw) >> 8) + (((s & 0xFF) * w) >> 8);
  return (outA << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

// Four channel sums of the smooth resampler.
struct Sums {
  int32_t b = 0;
  int32_t g = 0;
  int32_t r = 0;
  int32_t a = 0;

  void Add(uint32_t pixel, int32_t weight) {
    b += static_cast<int32_t>(pixel & 0xFF) * weight;
    g += static_cast<int32_t>((pixel >> 8) & 0xFF) * weight;
    r += static_cast<int32_t>((pixel >> 16) & 0xFF) * weight;
    a += static_cast<int32_t>(pixel >> 24) * weight;
  }
  void Add(const Sums& other, int32_t weight) {
    b += other.b * weight;
    g += other.g * weight;
    r += other.r * weight;
    a += other.a * weight;
  }
};

// One contribution of a source column (or row) to a buffer entry (or row).
struct Tap {
  int index = -1;  // -1: falls nowhere
  int32_t weight = 0;
};

}  // namespace

void MemoryImage::BlitStretched(Image* source, const Rect& destRect, const Rect& srcRect,
                                const Rect& clipRect, const Color& color, int drawMode,
                                bool fastStretch) {
  if (source == nullptr) return;
  // An empty destination or source scales by zero or infinity: nothing to draw.
  if (destRect.width <= 0 || destRect.height <= 0) return;
  if (srcRect.width <= 0 || srcRect.height <= 0) return;

  Rect clip = clipRect.Intersection(Rect(0, 0, width, height));
  Rect src = srcRect;
  Image* image = source;
  clip = LimitClipToSource(clip, destRect, src, image->width, image->height);
  if (image->linkTarget != nullptr) {
    if (!MoveSourceToLinkTarget(image, src)) return;
    clip = LimitClipToSource(clip, destRect, src, image->width, image->height);
  }
  if (clip.width <= 0 || clip.height <= 0) return;

  DoubleRect fractional;
  Rect clipped;
  if (!ClipStretchRects(src, clip, destRect, fractional, clipped)) return;
  if (clipped.width <= 0 || clipped.height <= 0) return;
  if (fastStretch) {
    StretchFast(image, clipped, fractional, color, drawMode);
  } else {
    StretchSmooth(image, clipped, fractional, color, drawMode);
  }
}

void MemoryImage::BlitStretchedMirrored(Image*, const Rect&, const Rect&, const Rect&,
                                        const Color&, int, bool) {
  // A memory image has no mirrored stretch.
}

bool MemoryImage::ClipStretchRects(const Rect& srcRect, const Rect& clipRect,
                                   const Rect& destRect, DoubleRect& outSrcRect,
                                   Rect& outDestRect) {
  if (destRect.width <= 0 || destRect.height <= 0) return false;
  const Rect c = destRect.Intersection(clipRect);
  const double sx = static_cast<double>(srcRect.width) / destRect.width;
  const double sy = static_cast<double>(srcRect.height) / destRect.height;
  outDestRect = c;
  // 64-bit edges: a destination far to the left or top (x or y near INT_MIN)
  // puts the cut beyond the range of int.
  outSrcRect = DoubleRect(static_cast<double>(int64_t{c.x} - destRect.x) * sx + srcRect.x,
                          static_cast<double>(int64_t{c.y} - destRect.y) * sy + srcRect.y,
                          static_cast<double>(int64_t{c.width} - destRect.width) * sx +
                              srcRect.width,
                          static_cast<double>(int64_t{c.height} - destRect.height) * sy +
                              srcRect.height);
  return outSrcRect.width > 0 && outSrcRect.height > 0;
}

bool MemoryImage::ClipStretchRectsMirrored(const Rect& srcRect, const Rect& clipRect,
                                           const Rect& destRect, DoubleRect& outSrcRect,
                                           Rect& outDestRect) {
  if (destRect.width <= 0 || destRect.height <= 0) return false;
  const Rect c = destRect.Intersection(clipRect);
  const double sx = static_cast<double>(srcRect.width) / destRect.width;
  const double sy = static_cast<double>(srcRect.height) / destRect.height;
  outDestRect = c;
  // The source loses on its left what the destination lost on its right.
  const double lostRight = (static_cast<double>(destRect.x) + destRect.width) -
                           (static_cast<double>(c.x) + c.width);
  outSrcRect = DoubleRect(lostRight * sx + srcRect.x,
                          static_cast<double>(int64_t{c.y} - destRect.y) * sy + srcRect.y,
                          static_cast<double>(int64_t{c.width} - destRect.width) * sx +
                              srcRect.width,
                          static_cast<double>(int64_t{c.height} - destRect.height) * sy +
                              srcRect.height);
  return outSrcRect.width > 0 && outSrcRect.height > 0;
}

namespace {

// The memory image a stretch reads, with the source rectangle moved onto a
// link view's target; null when there is nothing to read.
MemoryImage* StretchSource(Image* source, DoubleRect& srcRect) {
  if (source == nullptr) return nullptr;
  if (source->linkTarget != nullptr) {
    srcRect.x += source->linkRect.x;
    srcRect.y += source->linkRect.y;
    source = source->linkTarget;
  }
  return dynamic_cast<MemoryImage*>(source);
}

}  // namespace

void MemoryImage::StretchFast(Image* source, const Rect& destRect, const DoubleRect& srcRect,
                              const Color& color, int /*drawMode*/) {
  DoubleRect fsrc = srcRect;
  MemoryImage* src = StretchSource(source, fsrc);
  if (src == nullptr) return;

  // Only an untinted draw is done; the destination counts as changed anyway.
  if (!(color == Color::White)) {
    BitsChanged();
    return;
  }

  Rect dest = destRect;
  if (!IsFinite(fsrc) || !ClipKernelRects(Rect(0, 0, width, height), dest, fsrc)) return;
  uint32_t* dst = GetBits();
  if (dst == nullptr) return;
  const uint32_t* pixels = src->GetBits();
  const int srcWidth = src->width;
  const int srcHeight = src->height;
  if (pixels == nullptr || srcWidth <= 0 || srcHeight <= 0) return;

  const double sx = fsrc.width / dest.width;
  const double sy = fsrc.height / dest.height;

  // The source columns are the same on every row.
  std::vector<int> columns(static_cast<size_t>(dest.width));
  double x = fsrc.x;
  for (int j = 0; j < dest.width; ++j) {
    const double clamped = std::clamp(x, 0.0, static_cast<double>(srcWidth - 1));
    columns[static_cast<size_t>(j)] = static_cast<int>(clamped);
    x += sx;
  }

  double y = fsrc.y;
  for (int i = 0; i < dest.height; ++i) {
    const int row = static_cast<int>(std::clamp(y, 0.0, static_cast<double>(srcHeight - 1)));
    y += sy;
    const uint32_t* srcRow = pixels + static_cast<size_t>(row) * static_cast<size_t>(srcWidth);
    uint32_t* dstRow = dst + static_cast<size_t>(dest.y + i) * static_cast<size_t>(width) +
                       static_cast<size_t>(dest.x);
    for (int j = 0; j < dest.width; ++j) {
      const uint32_t s = srcRow[columns[static_cast<size_t>(j)]];
      const uint32_t a = s >> 24;
      if (a == 0) continue;
      dstRow[j] = Over(dstRow[j], s, a);
    }
  }
  BitsChanged();
}

void MemoryImage::StretchSmooth(Image* source, const Rect& destRect, const DoubleRect& srcRect,
                                const Color& /*color*/, int /*drawMode*/) {
  DoubleRect fsrc = srcRect;
  MemoryImage* src = StretchSource(source, fsrc);
  if (src == nullptr) return;

  Rect dest = destRect;
  if (!IsFinite(fsrc) || !ClipKernelRects(Rect(0, 0, width, height), dest, fsrc)) return;
  const int srcWidth = src->width;
  const int srcHeight = src->height;
  if (srcWidth <= 0 || srcHeight <= 0) return;

  const double sx0 = fsrc.x;
  const double sy0 = fsrc.y;
  const double sw = fsrc.width;
  const double sh = fsrc.height;
  const int dw = dest.width;
  const int dh = dest.height;

  // 1. The source window: columns m .. m + count - 1, rows o .. o + n - 1.
  double m = std::floor(sx0);
  double o = std::floor(sy0);
  double count = std::ceil(sw + sx0 - m);
  double n = std::ceil(sh + sy0 - o);
  if (m < 0) m = 0;
  if (o < 0) o = 0;
  count = std::min(count, srcWidth - m);
  n = std::min(n, srcHeight - o);
  if (!(count >= 1) || !(n >= 1)) return;
  const int col0 = static_cast<int>(m);
  const int row0 = static_cast<int>(o);
  const int cols = static_cast<int>(count);
  const int rows = static_cast<int>(n);

  // The destination's bits first: the source may be this very image, and
  // making its bits drops its palette form.
  uint32_t* dst = GetBits();
  if (dst == nullptr) return;
  const uint32_t* table = nullptr;
  const uint8_t* indices = nullptr;
  const uint32_t* pixels = nullptr;
  if (src->colorTable && src->colorIndices) {
    table = src->colorTable.get();
    indices = src->colorIndices.get();
  } else {
    pixels = src->GetBits();
    if (pixels == nullptr) return;
  }
  auto pixel = [&](int column, int row) -> uint32_t {
    const size_t at = static_cast<size_t>(row) * static_cast<size_t>(srcWidth) +
                      static_cast<size_t>(column);
    return table != nullptr ? table[indices[at]] : pixels[at];
  };

  const int entries = dw + 4;
  const auto inEntries = [entries](double k) { return k >= 0 && k < entries; };

  // 2 and 3. Horizontal pass: how each buffer entry gathers source columns.
  // Shrinking: source column col0 + i spreads over one or two entries.
  // Enlarging: entry e mixes two neighbouring columns.
  std::vector<Tap> shrinkFirst;
  std::vector<Tap> shrinkSecond;
  std::vector<int> leftColumn;
  std::vector<int> rightColumn;
  std::vector<int32_t> leftWeight;
  const bool shrinkX = !(dw > sw);
  if (shrinkX) {
    const double U = dw / sw;
    shrinkFirst.resize(static_cast<size_t>(cols));
    shrinkSecond.resize(static_cast<size_t>(cols));
    for (int i = 0; i < cols; ++i) {
      const double X = (col0 + i - sx0) * U + 1;
      const double k0 = std::trunc(X);
      const double k1 = std::trunc(X + U);
      Tap& first = shrinkFirst[static_cast<size_t>(i)];
      Tap& second = shrinkSecond[static_cast<size_t>(i)];
      if (k0 == k1) {
        if (inEntries(k0)) first = Tap{static_cast<int>(k0), static_cast<int32_t>(U * 257)};
      } else {
        if (inEntries(k0)) first = Tap{static_cast<int>(k0), static_cast<int32_t>((k1 - X) * 257)};
        if (inEntries(k0 + 1)) {
          second = Tap{static_cast<int>(k0) + 1, static_cast<int32_t>((X + U - k1) * 257)};
        }
      }
    }
  } else {
    const double S = dw == 1 ? sw / dw : (sw - 1) / (dw - 1);
    leftColumn.resize(static_cast<size_t>(dw));
    rightColumn.resize(static_cast<size_t>(dw));
    leftWeight.resize(static_cast<size_t>(dw));
    for (int e = 1; e <= dw; ++e) {
      const double V = sx0 + (e - 1) * S;
      const double x0 = std::trunc(V);
      const auto at = static_cast<size_t>(e - 1);
      leftWeight[at] = static_cast<int32_t>((1 - (V - x0)) * 257);
      // Never outside the image; the last column stands in for the one past it.
      const int left = static_cast<int>(std::clamp(x0, 0.0, static_cast<double>(srcWidth - 1)));
      leftColumn[at] = left;
      rightColumn[at] = left + 1 > srcWidth - 1 ? left : left + 1;
    }
  }
  auto horizontalRow = [&](int i, Sums* out) {
    std::fill(out, out + entries, Sums{});
    const int row = row0 + i;
    if (shrinkX) {
      for (int c = 0; c < cols; ++c) {
        const uint32_t p = pixel(col0 + c, row);
        const Tap& first = shrinkFirst[static_cast<size_t>(c)];
        const Tap& second = shrinkSecond[static_cast<size_t>(c)];
        if (first.index >= 0) out[first.index].Add(p, first.weight);
        if (second.index >= 0) out[second.index].Add(p, second.weight);
      }
    } else {
      for (int e = 1; e <= dw; ++e) {
        const auto at = static_cast<size_t>(e - 1);
        const int32_t wl = leftWeight[at];
        Sums& entry = out[e];
        entry.Add(pixel(leftColumn[at], row), wl);
        entry.Add(pixel(rightColumn[at], row), 257 - wl);
      }
    }
  };

  // 4 and 5. Vertical pass into dh + 4 rows of entries.
  std::vector<Sums> vertical(static_cast<size_t>(dh + 4) * static_cast<size_t>(entries));
  auto verticalRow = [&](int r) { return vertical.data() + static_cast<size_t>(r) * entries; };
  if (!(dh > sh)) {
    // Shrinking: each source row is needed once, so one row of work space.
    const double u = dh / sh;
    std::vector<Sums> line(static_cast<size_t>(entries));
    for (int i = 0; i < rows; ++i) {
      horizontalRow(i, line.data());
      const double V = (o - sy0) * u + 1 + i * u;
      const double r0 = std::floor(V);
      const double r1 = std::floor(V + u);
      auto addTo = [&](double r, int32_t weight) {
        if (!(r >= 0 && r < dh + 4)) return;
        Sums* target = verticalRow(static_cast<int>(r));
        for (int k = 0; k < entries; ++k) target[k].Add(line[static_cast<size_t>(k)], weight);
      };
      if (r0 == r1) {
        addTo(r0, static_cast<int32_t>(u * 256));
      } else {
        addTo(r0, static_cast<int32_t>((r1 - V) * 256));
        addTo(r1, static_cast<int32_t>((V + u - r1) * 256));
      }
    }
  } else {
    // Enlarging: rows are read in pairs, so all of them are kept (there are
    // fewer than destination rows).
    std::vector<Sums> horizontal(static_cast<size_t>(rows) * static_cast<size_t>(entries));
    for (int i = 0; i < rows; ++i) horizontalRow(i, horizontal.data() + static_cast<size_t>(i) * entries);
    const double S = dh == 1 ? sh / dh : (sh - 1) / (dh - 1);
    const double start = sy0 - std::trunc(sy0);
    for (int r = 1; r <= dh; ++r) {
      const double V = start + (r - 1) * S;
      const double t = std::trunc(V);
      const auto wt = static_cast<int32_t>((1 - (V - t)) * 256);
      const int top = static_cast<int>(std::clamp(t, 0.0, static_cast<double>(rows - 1)));
      const int bottom = top + 1 >= rows ? top : top + 1;
      const Sums* upper = horizontal.data() + static_cast<size_t>(top) * entries;
      const Sums* lower = horizontal.data() + static_cast<size_t>(bottom) * entries;
      Sums* target = verticalRow(r);
      for (int k = 1; k <= dw; ++k) {
        target[k].Add(upper[k], wt);
        target[k].Add(lower[k], 256 - wt);
      }
    }
  }

  // 6. Composite the averages over the destination. An enlarged window of
  // less than one source pixel steps backwards and weighs one neighbour
  // negatively; the averages are kept to 0..255 so that such a draw cannot
  // spill one channel into the next.
  auto average = [](int32_t sum) { return std::clamp(sum >> 16, 0, 255); };
  for (int i = 0; i < dh; ++i) {
    const Sums* sums = verticalRow(i + 1);
    uint32_t* dstRow = dst + static_cast<size_t>(dest.y + i) * static_cast<size_t>(width) +
                       static_cast<size_t>(dest.x);
    for (int j = 0; j < dw; ++j) {
      const Sums& s = sums[j + 1];
      const int32_t a = average(s.a);
      if (a == 0) continue;
      const uint32_t d = dstRow[j];
      const auto dA = static_cast<int32_t>(d >> 24);
      const int32_t outA = dA + (255 - dA) * a / 255;
      auto blend = [a](uint32_t dc, int32_t average) {
        return ((static_cast<int32_t>(dc) * (256 - a)) >> 8) + ((average * a) >> 8);
      };
      const int32_t r = blend((d >> 16) & 0xFF, average(s.r));
      const int32_t g = blend((d >> 8) & 0xFF, average(s.g));
      const int32_t b = blend(d & 0xFF, average(s.b));
      dstRow[j] = (static_cast<uint32_t>(outA) << 24) | (static_cast<uint32_t>(r) << 16) |
                  (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
    }
  }

  // 7.
  BitsChanged();
}

}  // namespace Kovra
