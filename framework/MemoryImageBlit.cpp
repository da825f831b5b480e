// Software blits into a memory image without scaling: plain, mirrored left
// to right, and at a fractional position (through the rotated blit).
//
// The source rectangle a caller passes is not trusted: it is clipped to the
// source image (and, for a link view, to the view and then to its target),
// moving the destination position with it, so that no pixel outside the
// source is ever read.
#include <algorithm>
#include <cstdint>

#include "framework/MemoryImage.h"

namespace Kovra {

namespace {

// Links to links are followed this many times at most; a longer (or
// circular) chain draws nothing.
constexpr int kMaxLinkHops = 8;

inline uint32_t Channel(int32_t value) {
  return static_cast<uint32_t>(std::clamp<int32_t>(value, 0, 255));
}

// The colour with every channel limited to 0..255, so that the arithmetic
// cannot overflow and every clamp-table index stays inside the table.
struct Tint {
  uint32_t r, g, b, a;
  explicit Tint(const Color& c)
      : r(Channel(c.red)), g(Channel(c.green)), b(Channel(c.blue)), a(Channel(c.alpha)) {}
};

// A source rectangle and the destination position of its top-left pixel, in
// 64 bits so that no sum of caller values can overflow.
struct Placement {
  int64_t sx, sy, w, h;  // source rectangle
  int64_t x, y;          // destination of the rectangle's left (unmirrored) edge and top
};

// Cuts the source rectangle to (0, 0, width, height) of the image it reads,
// moving the destination along. Mirrored, source column c lands at
// x + (w - 1) - (c - sx): cutting the source's left edge shortens the right
// end of the destination, cutting its right edge moves the destination right.
bool ClipToSource(Placement& p, int64_t srcW, int64_t srcH, bool mirror) {
  const int64_t left = std::max<int64_t>(p.sx, 0);
  const int64_t top = std::max<int64_t>(p.sy, 0);
  const int64_t right = std::min<int64_t>(p.sx + p.w, srcW);
  const int64_t bottom = std::min<int64_t>(p.sy + p.h, srcH);
  if (right <= left || bottom <= top) return false;
  if (mirror) {
    p.x += (p.sx + p.w) - right;
  } else {
    p.x += left - p.sx;
  }
  p.y += top - p.sy;
  p.sx = left;
  p.sy = top;
  p.w = right - left;
  p.h = bottom - top;
  return true;
}

// Cuts the destination rectangle to the destination image, moving the
// source origin by what is cut (mirrored: by what is cut on the right).
bool ClipToDest(Placement& p, int64_t dstW, int64_t dstH, bool mirror) {
  const int64_t left = std::max<int64_t>(p.x, 0);
  const int64_t top = std::max<int64_t>(p.y, 0);
  const int64_t right = std::min<int64_t>(p.x + p.w, dstW);
  const int64_t bottom = std::min<int64_t>(p.y + p.h, dstH);
  if (right <= left || bottom <= top) return false;
  if (mirror) {
    p.sx += (p.x + p.w) - right;
  } else {
    p.sx += left - p.x;
  }
  p.sy += top - p.y;
  p.x = left;
  p.y = top;
  p.w = right - left;
  p.h = bottom - top;
  return true;
}

// Resolves link views and clips the source rectangle at every level: first
// to the view, then, moved by the view's position, to its target. Returns
// the image whose pixels are read, or null when nothing is to be drawn.
Image* ResolveSource(Image* source, Placement& p, bool mirror) {
  for (int hop = 0; source != nullptr; ++hop) {
    if (!ClipToSource(p, source->width, source->height, mirror)) return nullptr;
    if (source->linkTarget == nullptr) return source;
    if (hop == kMaxLinkHops) return nullptr;
    p.sx += source->linkRect.x;
    p.sy += source->linkRect.y;
    source = source->linkTarget;
  }
  return nullptr;
}

// Where the source pixels come from: the ARGB words, or the palette form
// read through its colour table.
struct ArgbSource {
  const uint32_t* px;
  uint32_t operator()(size_t i) const { return px[i]; }
};
struct PaletteSource {
  const uint8_t* index;
  const uint32_t* table;
  uint32_t operator()(size_t i) const { return table[index[i]]; }
};

// The geometry of one clipped blit: destination pixel (x0 + i or, mirrored,
// x0 + w - 1 - i, y0 + j) takes source pixel (sx + i, sy + j).
struct Walk {
  uint32_t* dst;
  size_t dstStride;
  size_t srcStride;
  size_t sx, sy, x0, y0, w, h;
  bool mirror;
};

// Calls op(destination pixel, source pixel) for every pixel of the walk.
// A separate instantiation per source form and per operation keeps those
// tests out of the inner loop.
template <class Src, class Op>
void ForEachPixel(const Walk& wk, const Src& src, Op op) {
  const ptrdiff_t step = wk.mirror ? -1 : 1;
  for (size_t j = 0; j < wk.h; ++j) {
    uint32_t* d = wk.dst + (wk.y0 + j) * wk.dstStride + wk.x0 + (wk.mirror ? wk.w - 1 : 0);
    const size_t s = (wk.sy + j) * wk.srcStride + wk.sx;
    for (size_t i = 0; i < wk.w; ++i, d += step) op(*d, src(s + i));
  }
}

// The over operator with destination alpha: source channels weighted by the
// effective alpha e (1..255) laid over a pixel that has its own alpha.
// Blue is rounded in two halves, as the red-blue pair form gives it.
inline void OverWeights(uint32_t dA, uint32_t e, uint32_t& outA, uint32_t& w, uint32_t& iw) {
  if (dA == 255) {
    // outA is 255, so the weight is e itself; no division.
    outA = 255;
    w = e;
  } else {
    outA = dA + (255 - dA) * e / 255;
    w = e * 255 / outA;
  }
  iw = 256 - w;
}

inline uint32_t Over(uint32_t d, uint32_t s, uint32_t e) {
  uint32_t outA, w, iw;
  OverWeights(d >> 24, e, outA, w, iw);
  const uint32_t r = (((d >> 16) & 0xFF) * iw + ((s >> 16) & 0xFF) * w) >> 8;
  const uint32_t g = (((d >> 8) & 0xFF) * iw + ((s >> 8) & 0xFF) * w) >> 8;
  const uint32_t b = (((d & 0xFF) * iw) >> 8) + (((s & 0xFF) * w) >> 8);
  return outA << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

// The run-length path: the destination is opaque and the colour is opaque
// white. Opaque runs are copied, transparent runs skipped, translucent
// pixels blended with their own alpha and made opaque.
template <class Src>
void RunLengthRows(const Walk& wk, const Src& src, const uint8_t* runs) {
  const ptrdiff_t step = wk.mirror ? -1 : 1;
  for (size_t j = 0; j < wk.h; ++j) {
    uint32_t* d = wk.dst + (wk.y0 + j) * wk.dstStride + wk.x0 + (wk.mirror ? wk.w - 1 : 0);
    const size_t s = (wk.sy + j) * wk.srcStride + wk.sx;
    size_t i = 0;
    while (i < wk.w) {
      size_t run = runs != nullptr ? runs[s + i] : 1;
      run = std::clamp<size_t>(run, 1, wk.w - i);
      const uint32_t firstAlpha = src(s + i) >> 24;
      if (firstAlpha == 255) {
        for (size_t k = 0; k < run; ++k, d += step) *d = src(s + i + k);
      } else if (firstAlpha == 0) {
        d += step * static_cast<ptrdiff_t>(run);
      } else {
        for (size_t k = 0; k < run; ++k, d += step) {
          const uint32_t sp = src(s + i + k);
          const uint32_t a = sp >> 24;
          const uint32_t ia = 256 - a;
          const uint32_t dp = *d;
          const uint32_t r = (((dp >> 16) & 0xFF) * ia + ((sp >> 16) & 0xFF) * a) >> 8;
          const uint32_t g = (((dp >> 8) & 0xFF) * ia + ((sp >> 8) & 0xFF) * a) >> 8;
          const uint32_t b = (((dp & 0xFF) * ia) >> 8) + (((sp & 0xFF) * a) >> 8);
          *d = 0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
        }
      }
      i += run;
    }
  }
}

template <class Src>
void NormalRows(const Walk& wk, const Src& src, const Tint& c, bool white, bool runPath,
                const uint8_t* runs) {
  if (runPath) {
    RunLengthRows(wk, src, runs);
    return;
  }
  if (white) {
    ForEachPixel(wk, src, [](uint32_t& d, uint32_t s) {
      const uint32_t a = s >> 24;
      if (a != 0) d = Over(d, s, a);
    });
    return;
  }
  const uint32_t ca = c.a;
  if (c.r == c.g && c.g == c.b) {
    const uint32_t k = c.r;
    ForEachPixel(wk, src, [ca, k](uint32_t& d, uint32_t s) {
      const uint32_t e = (s >> 24) * ca / 255;
      if (e == 0) return;
      uint32_t outA, w, iw;
      OverWeights(d >> 24, e, outA, w, iw);
      const uint32_t r = (((d >> 16) & 0xFF) * iw + ((((s >> 16) & 0xFF) * k) >> 8) * w) >> 8;
      const uint32_t g = (((d >> 8) & 0xFF) * iw + ((((s >> 8) & 0xFF) * k * w) >> 8)) >> 8;
      const uint32_t b = (((d & 0xFF) * iw) >> 8) + (((((s & 0xFF) * k) >> 8) * w) >> 8);
      d = outA << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
    });
    return;
  }
  const uint32_t kr = c.r, kg = c.g, kb = c.b;
  ForEachPixel(wk, src, [ca, kr, kg, kb](uint32_t& d, uint32_t s) {
    const uint32_t e = (s >> 24) * ca / 255;
    if (e == 0) return;
    uint32_t outA, w, iw;
    OverWeights(d >> 24, e, outA, w, iw);
    const uint32_t r = (((d >> 16) & 0xFF) * iw * 256 + ((s >> 16) & 0xFF) * w * kr) >> 16;
    const uint32_t g = (((d >> 8) & 0xFF) * iw + ((((s >> 8) & 0xFF) * w * kg) >> 8)) >> 8;
    const uint32_t b = (((d & 0xFF) * iw) >> 8) + (((s & 0xFF) * w * kb) >> 16);
    d = outA << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
  });
}

template <class Src>
void AdditiveRows(const Walk& wk, const Src& src, const Tint& c, bool white, bool srcHasAlpha,
                  const uint8_t* t) {
  auto put = [t](uint32_t& d, uint32_t addR, uint32_t addG, uint32_t addB) {
    d = (d & 0xFF000000u) | uint32_t{t[((d >> 16) & 0xFF) + addR]} << 16 |
        uint32_t{t[((d >> 8) & 0xFF) + addG]} << 8 | t[(d & 0xFF) + addB];
  };
  if (white) {
    if (srcHasAlpha) {
      ForEachPixel(wk, src, [&put](uint32_t& d, uint32_t s) {
        const uint32_t a = s >> 24;
        put(d, (((s >> 16) & 0xFF) * a) >> 8, (((s >> 8) & 0xFF) * a) >> 8, ((s & 0xFF) * a) >> 8);
      });
    } else {
      ForEachPixel(wk, src, [&put](uint32_t& d, uint32_t s) {
        put(d, (s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF);
      });
    }
    return;
  }
  // Each colour channel premultiplied by the colour's alpha.
  const uint32_t kr = c.r * c.a / 255, kg = c.g * c.a / 255, kb = c.b * c.a / 255;
  if (srcHasAlpha) {
    ForEachPixel(wk, src, [&put, kr, kg, kb](uint32_t& d, uint32_t s) {
      const uint32_t a = s >> 24;
      put(d, (((s >> 16) & 0xFF) * kr * a) >> 16, (((s >> 8) & 0xFF) * kg * a) >> 16,
          ((((s & 0xFF) * kb) >> 8) * a) >> 8);
    });
  } else {
    ForEachPixel(wk, src, [&put, kr, kg, kb](uint32_t& d, uint32_t s) {
      put(d, (((s >> 16) & 0xFF) * kr) >> 8, (((s >> 8) & 0xFF) * kg) >> 8,
          ((s & 0xFF) * kb) >> 8);
    });
  }
}

// Everything both kernels share before their arithmetic: the source
// resolved and clipped, the destination clipped, the pixels obtained.
// False when nothing is to be drawn.
struct Prepared {
  MemoryImage* src = nullptr;
  Walk walk{};
  bool palette = false;
};

bool Prepare(MemoryImage& dest, Image* source, int x, int y, const Rect& srcRect, bool mirror,
             Prepared& out) {
  Placement p{srcRect.x, srcRect.y, srcRect.width, srcRect.height, x, y};
  Image* img = ResolveSource(source, p, mirror);
  if (img == nullptr) return false;
  if (!ClipToDest(p, dest.width, dest.height, mirror)) return false;
  auto* src = dynamic_cast<MemoryImage*>(img);
  if (src == nullptr) return false;
  // The destination's pixels first: when the source is the destination
  // itself, making them may end its palette form.
  uint32_t* dst = dest.GetBits();
  if (dst == nullptr) return false;
  out.palette = src->colorTable != nullptr && src->colorIndices != nullptr;
  if (!out.palette && src->GetBits() == nullptr) return false;
  out.src = src;
  out.walk = Walk{dst,
                  static_cast<size_t>(dest.width),
                  static_cast<size_t>(src->width),
                  static_cast<size_t>(p.sx),
                  static_cast<size_t>(p.sy),
                  static_cast<size_t>(p.x),
                  static_cast<size_t>(p.y),
                  static_cast<size_t>(p.w),
                  static_cast<size_t>(p.h),
                  mirror};
  return true;
}

}  // namespace

void MemoryImage::Blit(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                       int drawMode) {
  if (drawMode == 0) {
    BlitNormalKernel(source, x, y, srcRect, color, false);
  } else if (drawMode == 1) {
    BlitAdditiveKernel(source, x, y, srcRect, color, false);
  }
}

void MemoryImage::BlitMirrored(Image* source, int x, int y, const Rect& srcRect,
                               const Color& color, int drawMode) {
  if (drawMode == 0) {
    BlitNormalKernel(source, x, y, srcRect, color, true);
  } else if (drawMode == 1) {
    BlitAdditiveKernel(source, x, y, srcRect, color, true);
  }
}

void MemoryImage::BlitSubpixel(Image* source, float x, float y, const Rect& srcRect,
                               const Rect& clipRect, const Color& color, int drawMode) {
  if (source == nullptr) return;
  // Keep the source rectangle inside the source image here as well; the
  // position moves by whatever is cut from the left and top.
  Placement p{srcRect.x, srcRect.y, srcRect.width, srcRect.height, 0, 0};
  if (!ClipToSource(p, source->width, source->height, false)) return;
  const Rect clipped(static_cast<int>(p.sx), static_cast<int>(p.sy), static_cast<int>(p.w),
                     static_cast<int>(p.h));
  BlitRotated(source, x + static_cast<float>(p.x), y + static_cast<float>(p.y), clipped, clipRect,
              color, drawMode, 0.0, 0.0f, 0.0f);
}

void MemoryImage::BlitNormalKernel(Image* source, int x, int y, const Rect& srcRect,
                                   const Color& color, bool mirror) {
  Prepared pr;
  if (!Prepare(*this, source, x, y, srcRect, mirror, pr)) return;
  const Tint c(color);
  const bool white = color == Color::White;
  const bool runPath = !HasTrans && !HasAlpha && white;
  MemoryImage* src = pr.src;
  if (pr.palette) {
    const uint8_t* runs = runPath ? src->GetRLAlphaData() : nullptr;
    NormalRows(pr.walk, PaletteSource{src->colorIndices.get(), src->colorTable.get()}, c, white,
               runPath, runs);
  } else {
    const uint8_t* runs = runPath ? src->GetRLAlphaData() : nullptr;
    // Building the run table may have changed nothing but the tables; the
    // pixels are read afresh in case the source had to make them.
    const uint32_t* px = src->GetBits();
    if (px == nullptr) return;
    NormalRows(pr.walk, ArgbSource{px}, c, white, runPath, runs);
  }
  BitsChanged();
}

void MemoryImage::BlitAdditiveKernel(Image* source, int x, int y, const Rect& srcRect,
                                     const Color& color, bool mirror) {
  Prepared pr;
  if (!Prepare(*this, source, x, y, srcRect, mirror, pr)) return;
  const Tint c(color);
  const bool white = color == Color::White;
  MemoryImage* src = pr.src;
  const bool srcHasAlpha = src->HasAlpha;
  const uint8_t* t = GetAddClampTable();
  if (pr.palette) {
    AdditiveRows(pr.walk, PaletteSource{src->colorIndices.get(), src->colorTable.get()}, c, white,
                 srcHasAlpha, t);
  } else {
    AdditiveRows(pr.walk, ArgbSource{src->GetBits()}, c, white, srcHasAlpha, t);
  }
  BitsChanged();
}

}  // namespace Kovra
