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
  const double scaleX = src.width / dest.width;
  const double scaleY = src.height / dest.height;
  src = DoubleRect((inside.x - dest.x) * scaleX + src.x, (inside.y - dest.y) * scaleY + src.y,
                   (inside.width - dest.width) * scaleX + src.width,
                   (inside.height - dest.height) * scaleY + src.height);
  dest = inside;
  return src.width > 0 && src.height > 0;
}

bool IsFinite(const DoubleRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

// The over operator with destination alpha; `alpha` is the source pixel's
// (1 to 255). Blue is rounded in two halves, as in the plain blit.
uint32_t Over(uint32_t dest, uint32_t source, uint32_t alpha) {
  const uint32_t destAlpha = dest >> 24;
  const uint32_t outAlpha = destAlpha + (255 - destAlpha) * alpha / 255;
  const uint32_t weight = alpha * 255 / outAlpha;
  const uint32_t destWeight = 256 - weight;
  const uint32_t r = (((dest >> 16) & 0xFF) * destWeight + ((source >> 16) & 0xFF) * weight) >> 8;
  const uint32_t g = (((dest >> 8) & 0xFF) * destWeight + ((source >> 8) & 0xFF) * weight) >> 8;
  const uint32_t b = (((dest & 0xFF) * destWeight) >> 8) + (((source & 0xFF) * weight) >> 8);
  return (outAlpha << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

// Weights of the smooth resampler: a source pixel is worth 257 units across
// and 256 down, so the weights one destination pixel gathers add up to at
// most 257 * 256 and a sum shifted right by 16 is its channel's average.
constexpr int32_t kColumnUnits = 257;
constexpr int32_t kRowUnits = 256;
constexpr int kAverageShift = 16;
// Both buffers keep destination column j in entry j + 1 (and the vertical
// one destination row i in row i + 1); entry 0 and the entries past the
// destination catch contributions that fall outside it.
constexpr int kMarginEntries = 4;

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

// The source pixels the smooth resampler reads: columns firstColumn to
// firstColumn + columns - 1 of rows firstRow to firstRow + rows - 1.
struct SourceWindow {
  int firstColumn = 0;
  int firstRow = 0;
  int columns = 0;
  int rows = 0;
};

// The whole source pixels the fractional rectangle touches, cut to the
// image. The extent is measured from the rectangle's own first pixel, before
// a negative start is raised to 0. False when nothing is left.
bool CoveringWindow(const DoubleRect& src, int imageWidth, int imageHeight, SourceWindow& out) {
  double firstColumn = std::floor(src.x);
  double firstRow = std::floor(src.y);
  double columns = std::ceil(src.width + src.x - firstColumn);
  double rows = std::ceil(src.height + src.y - firstRow);
  if (firstColumn < 0) firstColumn = 0;
  if (firstRow < 0) firstRow = 0;
  columns = std::min(columns, imageWidth - firstColumn);
  rows = std::min(rows, imageHeight - firstRow);
  if (!(columns >= 1) || !(rows >= 1)) return false;
  out = SourceWindow{static_cast<int>(firstColumn), static_cast<int>(firstRow),
                     static_cast<int>(columns), static_cast<int>(rows)};
  return true;
}

// The source's pixels, through its palette when it has one.
struct SourcePixels {
  const uint32_t* table = nullptr;
  const uint8_t* indices = nullptr;
  const uint32_t* argb = nullptr;
  int width = 0;

  uint32_t At(int column, int row) const {
    const size_t at =
        static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column);
    return table != nullptr ? table[indices[at]] : argb[at];
  }
};

// One contribution of a source column to a buffer entry.
struct Tap {
  int entry = -1;  // -1: falls nowhere
  int32_t weight = 0;
};

// The horizontal pass: each source row of the window becomes one row of
// destination width + 4 entries. Shrinking (or keeping the width), a source
// column covers an interval of the entries and adds to the one or two it
// overlaps, in proportion; enlarging, each entry mixes two neighbouring
// columns linearly, the first and last entries falling exactly on the
// first and last columns.
class HorizontalPass {
 public:
  HorizontalPass(const DoubleRect& src, int destWidth, const SourceWindow& window, int imageWidth)
      : destWidth_(destWidth), window_(window), shrinking_(!(destWidth > src.width)) {
    if (shrinking_) {
      PlanShrink(src);
    } else {
      PlanEnlarge(src, imageWidth);
    }
  }

  int Entries() const { return destWidth_ + kMarginEntries; }

  // Fills Entries() sums from row `windowRow` of the window.
  void Resample(const SourcePixels& source, int windowRow, Sums* out) const {
    std::fill(out, out + Entries(), Sums{});
    const int row = window_.firstRow + windowRow;
    if (shrinking_) {
      for (int i = 0; i < window_.columns; ++i) {
        const uint32_t pixel = source.At(window_.firstColumn + i, row);
        const Spread& spread = spreads_[static_cast<size_t>(i)];
        if (spread.first.entry >= 0) out[spread.first.entry].Add(pixel, spread.first.weight);
        if (spread.second.entry >= 0) out[spread.second.entry].Add(pixel, spread.second.weight);
      }
    } else {
      for (int column = 0; column < destWidth_; ++column) {
        const Mix& mix = mixes_[static_cast<size_t>(column)];
        Sums& entry = out[column + 1];
        entry.Add(source.At(mix.left, row), mix.leftWeight);
        entry.Add(source.At(mix.right, row), kColumnUnits - mix.leftWeight);
      }
    }
  }

 private:
  // Where a source column's share goes when shrinking.
  struct Spread {
    Tap first;
    Tap second;
  };
  // The two columns an entry mixes when enlarging; the right one weighs the
  // rest of kColumnUnits.
  struct Mix {
    int left = 0;
    int right = 0;
    int32_t leftWeight = 0;
  };

  bool InEntries(double entry) const { return entry >= 0 && entry < Entries(); }

  void PlanShrink(const DoubleRect& src) {
    const double entriesPerColumn = destWidth_ / src.width;
    spreads_.resize(static_cast<size_t>(window_.columns));
    for (int i = 0; i < window_.columns; ++i) {
      const double start = (window_.firstColumn + i - src.x) * entriesPerColumn + 1;
      const double firstEntry = std::trunc(start);
      const double lastEntry = std::trunc(start + entriesPerColumn);
      Spread& spread = spreads_[static_cast<size_t>(i)];
      if (firstEntry == lastEntry) {
        if (InEntries(firstEntry)) {
          spread.first = Tap{static_cast<int>(firstEntry),
                             static_cast<int32_t>(entriesPerColumn * kColumnUnits)};
        }
      } else {
        if (InEntries(firstEntry)) {
          spread.first = Tap{static_cast<int>(firstEntry),
                             static_cast<int32_t>((lastEntry - start) * kColumnUnits)};
        }
        if (InEntries(firstEntry + 1)) {
          spread.second =
              Tap{static_cast<int>(firstEntry) + 1,
                  static_cast<int32_t>((start + entriesPerColumn - lastEntry) * kColumnUnits)};
        }
      }
    }
  }

  void PlanEnlarge(const DoubleRect& src, int imageWidth) {
    const double step =
        destWidth_ == 1 ? src.width / destWidth_ : (src.width - 1) / (destWidth_ - 1);
    mixes_.resize(static_cast<size_t>(destWidth_));
    for (int column = 0; column < destWidth_; ++column) {
      const double position = src.x + column * step;
      const double left = std::trunc(position);
      Mix& mix = mixes_[static_cast<size_t>(column)];
      mix.leftWeight = static_cast<int32_t>((1 - (position - left)) * kColumnUnits);
      // Never outside the image; the last column stands in for the one past it.
      mix.left = static_cast<int>(std::clamp(left, 0.0, static_cast<double>(imageWidth - 1)));
      mix.right = mix.left + 1 > imageWidth - 1 ? mix.left : mix.left + 1;
    }
  }

  int destWidth_;
  SourceWindow window_;
  bool shrinking_;
  std::vector<Spread> spreads_;  // per window column, shrinking
  std::vector<Mix> mixes_;       // per destination column, enlarging
};

// Destination height + 4 rows of entries, destination row i in row i + 1.
class VerticalBuffer {
 public:
  VerticalBuffer(int destHeight, int entries)
      : rows_(destHeight + kMarginEntries),
        entries_(entries),
        sums_(static_cast<size_t>(rows_) * static_cast<size_t>(entries)) {}

  int Rows() const { return rows_; }
  Sums* Row(int row) { return sums_.data() + static_cast<size_t>(row) * entries_; }
  const Sums* Row(int row) const { return sums_.data() + static_cast<size_t>(row) * entries_; }

 private:
  int rows_;
  int entries_;
  std::vector<Sums> sums_;
};

// The vertical pass when shrinking (or keeping the height): each source row
// covers an interval of the buffer's rows and adds its horizontal row to the
// one or two it overlaps, in proportion. Each source row is needed once, so
// one row of work space serves them all.
void ShrinkRows(const HorizontalPass& across, const SourcePixels& source,
                const SourceWindow& window, const DoubleRect& src, int destHeight,
                VerticalBuffer& out) {
  const double rowsPerSourceRow = destHeight / src.height;
  std::vector<Sums> line(static_cast<size_t>(across.Entries()));
  auto addTo = [&](double row, int32_t weight) {
    if (!(row >= 0 && row < out.Rows())) return;
    Sums* target = out.Row(static_cast<int>(row));
    for (int k = 0; k < across.Entries(); ++k) target[k].Add(line[static_cast<size_t>(k)], weight);
  };
  for (int i = 0; i < window.rows; ++i) {
    across.Resample(source, i, line.data());
    const double start = (window.firstRow - src.y) * rowsPerSourceRow + 1 + i * rowsPerSourceRow;
    const double firstRow = std::floor(start);
    const double lastRow = std::floor(start + rowsPerSourceRow);
    if (firstRow == lastRow) {
      addTo(firstRow, static_cast<int32_t>(rowsPerSourceRow * kRowUnits));
    } else {
      addTo(firstRow, static_cast<int32_t>((lastRow - start) * kRowUnits));
      addTo(lastRow, static_cast<int32_t>((start + rowsPerSourceRow - lastRow) * kRowUnits));
    }
  }
}

// The vertical pass when enlarging: each destination row mixes two
// neighbouring horizontal rows linearly. Rows are read in pairs, so all of
// them are kept (there are fewer than destination rows).
void EnlargeRows(const HorizontalPass& across, const SourcePixels& source,
                 const SourceWindow& window, const DoubleRect& src, int destWidth, int destHeight,
                 VerticalBuffer& out) {
  const auto entries = static_cast<size_t>(across.Entries());
  std::vector<Sums> horizontal(static_cast<size_t>(window.rows) * entries);
  for (int i = 0; i < window.rows; ++i) {
    across.Resample(source, i, horizontal.data() + static_cast<size_t>(i) * entries);
  }
  const double step =
      destHeight == 1 ? src.height / destHeight : (src.height - 1) / (destHeight - 1);
  const double start = src.y - std::trunc(src.y);
  for (int row = 1; row <= destHeight; ++row) {
    const double position = start + (row - 1) * step;
    const double upper = std::trunc(position);
    const auto upperWeight = static_cast<int32_t>((1 - (position - upper)) * kRowUnits);
    const int top = static_cast<int>(std::clamp(upper, 0.0, static_cast<double>(window.rows - 1)));
    const int bottom = top + 1 >= window.rows ? top : top + 1;
    const Sums* above = horizontal.data() + static_cast<size_t>(top) * entries;
    const Sums* below = horizontal.data() + static_cast<size_t>(bottom) * entries;
    Sums* target = out.Row(row);
    for (int k = 1; k <= destWidth; ++k) {
      target[k].Add(above[k], upperWeight);
      target[k].Add(below[k], kRowUnits - upperWeight);
    }
  }
}

// Lays the averages over the destination rectangle of pixels with the given
// row length: an average alpha of 0 leaves the pixel, any other weighs the
// averaged colour by it over the pixel's own.
void CompositeAverages(const VerticalBuffer& averages, const Rect& dest, uint32_t* pixels,
                       int rowLength) {
  // An enlarged window of less than one source pixel steps backwards and
  // weighs one neighbour negatively; the averages are kept to 0..255 so that
  // such a draw cannot spill one channel into the next.
  auto average = [](int32_t sum) { return std::clamp(sum >> kAverageShift, 0, 255); };
  for (int i = 0; i < dest.height; ++i) {
    const Sums* rowSums = averages.Row(i + 1);
    uint32_t* row = pixels + static_cast<size_t>(dest.y + i) * static_cast<size_t>(rowLength) +
                    static_cast<size_t>(dest.x);
    for (int j = 0; j < dest.width; ++j) {
      const Sums& sums = rowSums[j + 1];
      const int32_t alpha = average(sums.a);
      if (alpha == 0) continue;
      const uint32_t pixel = row[j];
      const auto pixelAlpha = static_cast<int32_t>(pixel >> 24);
      const int32_t outAlpha = pixelAlpha + (255 - pixelAlpha) * alpha / 255;
      auto blend = [alpha](uint32_t channel, int32_t averaged) {
        return ((static_cast<int32_t>(channel) * (256 - alpha)) >> 8) + ((averaged * alpha) >> 8);
      };
      const int32_t r = blend((pixel >> 16) & 0xFF, average(sums.r));
      const int32_t g = blend((pixel >> 8) & 0xFF, average(sums.g));
      const int32_t b = blend(pixel & 0xFF, average(sums.b));
      row[j] = (static_cast<uint32_t>(outAlpha) << 24) | (static_cast<uint32_t>(r) << 16) |
               (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
    }
  }
}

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

void MemoryImage::BlitStretchedMirrored(Image*, const Rect&, const Rect&, const Rect&, const Color&,
                                        int, bool) {
  // A memory image has no mirrored stretch.
}

bool MemoryImage::ClipStretchRects(const Rect& srcRect, const Rect& clipRect, const Rect& destRect,
                                   DoubleRect& outSrcRect, Rect& outDestRect) {
  if (destRect.width <= 0 || destRect.height <= 0) return false;
  const Rect clipped = destRect.Intersection(clipRect);
  const double scaleX = static_cast<double>(srcRect.width) / destRect.width;
  const double scaleY = static_cast<double>(srcRect.height) / destRect.height;
  outDestRect = clipped;
  // 64-bit edges: a destination far to the left or top (x or y near INT_MIN)
  // puts the cut beyond the range of int.
  outSrcRect = DoubleRect(
      static_cast<double>(int64_t{clipped.x} - destRect.x) * scaleX + srcRect.x,
      static_cast<double>(int64_t{clipped.y} - destRect.y) * scaleY + srcRect.y,
      static_cast<double>(int64_t{clipped.width} - destRect.width) * scaleX + srcRect.width,
      static_cast<double>(int64_t{clipped.height} - destRect.height) * scaleY + srcRect.height);
  return outSrcRect.width > 0 && outSrcRect.height > 0;
}

bool MemoryImage::ClipStretchRectsMirrored(const Rect& srcRect, const Rect& clipRect,
                                           const Rect& destRect, DoubleRect& outSrcRect,
                                           Rect& outDestRect) {
  if (destRect.width <= 0 || destRect.height <= 0) return false;
  const Rect clipped = destRect.Intersection(clipRect);
  const double scaleX = static_cast<double>(srcRect.width) / destRect.width;
  const double scaleY = static_cast<double>(srcRect.height) / destRect.height;
  outDestRect = clipped;
  // The source loses on its left what the destination lost on its right.
  const double lostRight = (static_cast<double>(destRect.x) + destRect.width) -
                           (static_cast<double>(clipped.x) + clipped.width);
  outSrcRect = DoubleRect(
      lostRight * scaleX + srcRect.x,
      static_cast<double>(int64_t{clipped.y} - destRect.y) * scaleY + srcRect.y,
      static_cast<double>(int64_t{clipped.width} - destRect.width) * scaleX + srcRect.width,
      static_cast<double>(int64_t{clipped.height} - destRect.height) * scaleY + srcRect.height);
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
  DoubleRect from = srcRect;
  MemoryImage* src = StretchSource(source, from);
  if (src == nullptr) return;

  // Only an untinted draw is done; the destination counts as changed anyway.
  if (!(color == Color::White)) {
    BitsChanged();
    return;
  }

  Rect dest = destRect;
  if (!IsFinite(from) || !ClipKernelRects(Rect(0, 0, width, height), dest, from)) return;
  uint32_t* dst = GetBits();
  if (dst == nullptr) return;
  const uint32_t* pixels = src->GetBits();
  const int srcWidth = src->width;
  const int srcHeight = src->height;
  if (pixels == nullptr || srcWidth <= 0 || srcHeight <= 0) return;

  const double stepX = from.width / dest.width;
  const double stepY = from.height / dest.height;

  // The source columns are the same on every row.
  std::vector<int> columns(static_cast<size_t>(dest.width));
  double sourceX = from.x;
  for (int j = 0; j < dest.width; ++j) {
    const double clamped = std::clamp(sourceX, 0.0, static_cast<double>(srcWidth - 1));
    columns[static_cast<size_t>(j)] = static_cast<int>(clamped);
    sourceX += stepX;
  }

  double sourceY = from.y;
  for (int i = 0; i < dest.height; ++i) {
    const int row = static_cast<int>(std::clamp(sourceY, 0.0, static_cast<double>(srcHeight - 1)));
    sourceY += stepY;
    const uint32_t* srcRow = pixels + static_cast<size_t>(row) * static_cast<size_t>(srcWidth);
    uint32_t* dstRow = dst + static_cast<size_t>(dest.y + i) * static_cast<size_t>(width) +
                       static_cast<size_t>(dest.x);
    for (int j = 0; j < dest.width; ++j) {
      const uint32_t pixel = srcRow[columns[static_cast<size_t>(j)]];
      const uint32_t alpha = pixel >> 24;
      if (alpha == 0) continue;
      dstRow[j] = Over(dstRow[j], pixel, alpha);
    }
  }
  BitsChanged();
}

// Separable: a horizontal pass turns each source row of the window into a
// row of sums one destination row wide, a vertical pass gathers those rows
// into destination rows, and the averages are laid over the destination.
void MemoryImage::StretchSmooth(Image* source, const Rect& destRect, const DoubleRect& srcRect,
                                const Color& /*color*/, int /*drawMode*/) {
  DoubleRect from = srcRect;
  MemoryImage* src = StretchSource(source, from);
  if (src == nullptr) return;

  Rect dest = destRect;
  if (!IsFinite(from) || !ClipKernelRects(Rect(0, 0, width, height), dest, from)) return;
  if (src->width <= 0 || src->height <= 0) return;
  SourceWindow window;
  if (!CoveringWindow(from, src->width, src->height, window)) return;

  // The destination's bits first: the source may be this very image, and
  // making its bits drops its palette form.
  uint32_t* dst = GetBits();
  if (dst == nullptr) return;
  SourcePixels pixels;
  pixels.width = src->width;
  if (src->colorTable && src->colorIndices) {
    pixels.table = src->colorTable.get();
    pixels.indices = src->colorIndices.get();
  } else {
    pixels.argb = src->GetBits();
    if (pixels.argb == nullptr) return;
  }

  const HorizontalPass across(from, dest.width, window, src->width);
  VerticalBuffer down(dest.height, across.Entries());
  if (!(dest.height > from.height)) {
    ShrinkRows(across, pixels, window, from, dest.height, down);
  } else {
    EnlargeRows(across, pixels, window, from, dest.width, dest.height, down);
  }
  CompositeAverages(down, dest, dst, width);
  BitsChanged();
}

}  // namespace Kovra
