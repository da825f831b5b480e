// The display image's six surface blits: normal, additive and multiply, each
// plain and mirrored left to right. They copy a rectangle of another image
// straight into the locked surface in the display's format, reading the
// source's native-format table and walking its run tables so that opaque
// runs are copied and transparent (or black) runs skipped without arithmetic.
// The callers clip; the blits still refuse an area that would leave either
// image. The per-pixel arithmetic is SurfaceFormat.h's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "framework/display/DDImage.h"
#include "framework/display/DDImageDraw.h"
#include "framework/display/DDInterface.h"
#include "framework/display/SurfaceFormat.h"
#include "platform/surface.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#include <emmintrin.h>
#endif

namespace Kovra {

namespace {

namespace ops = PixelOps;

// ---- Where the pixels come from and go to -----------------------------------

// The destination area in the locked surface.
struct DestArea {
  uint8_t* firstRow = nullptr;  // the row of the area's top, at column 0
  ptrdiff_t pitch = 0;
  int x = 0;
  int width = 0;
  int height = 0;
};

// The source's words (native-alpha or ARGB) and run table; for a palette
// source `words` is the 256-entry table, read through `indices`.
struct SourceArea {
  const uint32_t* words = nullptr;
  const uint8_t* indices = nullptr;
  const uint8_t* runs = nullptr;
  ptrdiff_t origin = 0;  // index of the rectangle's top-left pixel
  ptrdiff_t pitch = 0;   // the source image's width
};

template <bool kPalette>
inline uint32_t Fetch(const SourceArea& s, ptrdiff_t at) {
  if constexpr (kPalette) {
    return s.words[s.indices[at]];
  } else {
    return s.words[at];
  }
}

// First pixel of row `row` of the area; the mirrored walk starts at its right end.
template <typename P, int kStep>
inline P* RowStart(const DestArea& d, int row) {
  P* line = reinterpret_cast<P*>(d.firstRow + static_cast<ptrdiff_t>(row) * d.pitch) + d.x;
  return kStep > 0 ? line : line + (d.width - 1);
}

// Native words copied as they are: whole words into a 32-bit surface, their
// low halves into a 16-bit one.
template <typename P, int kStep>
inline void CopyWords(P* d, const uint32_t* s, int n) {
  if constexpr (sizeof(P) == sizeof(uint32_t) && kStep > 0) {
    std::memcpy(d, s, static_cast<size_t>(n) * sizeof(uint32_t));
    return;
  }
  int k = 0;
#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
  if constexpr (sizeof(P) == sizeof(uint16_t) && kStep > 0) {
    // Eight low halves at a time: sign-extending them first makes the
    // saturating pack keep them as they are.
    for (; k + 8 <= n; k += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k + 4));
      const __m128i lowA = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
      const __m128i lowB = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_packs_epi32(lowA, lowB));
    }
  }
#endif
  for (; k < n; ++k) d[k * kStep] = static_cast<P>(s[k]);
}

// ---- Per-run operations of the alpha path -------------------------------------
// Copy is used on opaque runs when copyOpaque is set; Blend on every other
// run that is not transparent.

struct NormalSpreadOp {
  static constexpr bool kPlainCopy = true;
  uint32_t q;
  bool copyOpaque = true;
  uint32_t Copy(uint32_t s) const { return s; }
  uint32_t Blend(uint32_t d, uint32_t s) const { return ops::AlphaBlendSpread(d, s, q); }
};
struct NormalMaskedOp {
  static constexpr bool kPlainCopy = true;
  uint32_t r, g, b;
  bool copyOpaque = true;
  uint32_t Copy(uint32_t s) const { return s; }
  uint32_t Blend(uint32_t d, uint32_t s) const { return ops::AlphaBlendMasked(d, s, r, g, b); }
};
struct Normal32Op {
  static constexpr bool kPlainCopy = true;
  bool copyOpaque = true;
  uint32_t Copy(uint32_t s) const { return s; }
  uint32_t Blend(uint32_t d, uint32_t s) const { return ops::AlphaBlend32(d, s); }
};
struct TintGreySpreadOp {
  static constexpr bool kPlainCopy = false;
  uint32_t q;
  uint32_t grey;
  uint32_t colorAlpha;
  bool copyOpaque;
  uint32_t Copy(uint32_t s) const { return ops::TintedCopyGreySpread(s, grey, q); }
  uint32_t Blend(uint32_t d, uint32_t s) const {
    return ops::TintedBlendGreySpread(d, s, grey, colorAlpha, q);
  }
};
struct TintGrey32Op {
  static constexpr bool kPlainCopy = false;
  uint32_t grey;
  uint32_t colorAlpha;
  bool copyOpaque;
  uint32_t Copy(uint32_t s) const { return ops::TintedCopyGrey32(s, grey); }
  uint32_t Blend(uint32_t d, uint32_t s) const {
    return ops::TintedBlendGrey32(d, s, grey, colorAlpha);
  }
};
struct TintMaskedOp {
  static constexpr bool kPlainCopy = false;
  TintValues tint;
  uint32_t r, g, b;
  bool copyOpaque;
  uint32_t Copy(uint32_t s) const { return ops::TintedCopyMasked(s, tint, r, g, b); }
  uint32_t Blend(uint32_t d, uint32_t s) const {
    return ops::TintedBlendMasked(d, s, tint, r, g, b);
  }
};

// The 32-bit alpha blend of a translucent run, left to right: the same words
// as PixelOps::AlphaBlend32 for each pixel. Each channel's product with
// 256 - a stays below 65536, so it is worked out in 16-bit lanes, four pixels
// at a time where SSE2 is there.
inline void AlphaBlendRun32(uint32_t* d, const uint32_t* s, int n) {
  int k = 0;
#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
  const __m128i zero = _mm_setzero_si128();
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i full = _mm_set1_epi32(256);
  for (; k + 4 <= n; k += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
    const __m128i dv =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k)), colour);
    const __m128i t = _mm_sub_epi32(full, _mm_srli_epi32(sv, 24));
    const __m128i t2 = _mm_or_si128(t, _mm_slli_epi32(t, 16));
    const __m128i lo =
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi32(t2, t2)), 8);
    const __m128i hi =
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi32(t2, t2)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k),
                     _mm_add_epi32(_mm_packus_epi16(lo, hi), sv));
  }
#endif
  for (; k < n; ++k) d[k] = PixelOps::AlphaBlend32(d[k], s[k]);
}

// ---- Run-length walk ----------------------------------------------------------
// For each row: the run byte of the current pixel (at most the pixels left)
// gives n pixels treated by the class of the first one: run(d, i, n) gets the
// destination of the run, the source index of its first pixel and n.

template <typename P, int kStep, typename Run>
void ForEachRun(const DestArea& dst, const SourceArea& src, const Run& run) {
  for (int row = 0; row < dst.height; ++row) {
    P* d = RowStart<P, kStep>(dst, row);
    int left = dst.width;
    ptrdiff_t i = src.origin + static_cast<ptrdiff_t>(row) * src.pitch;
    while (left > 0) {
      // A run byte of 0 would never advance; count it as 1.
      const int n = std::min<int>(std::max<int>(src.runs[i], 1), left);
      run(d, i, n);
      d += n * kStep;
      i += n;
      left -= n;
    }
  }
}

template <typename P, int kStep, bool kPalette, typename Op>
void WalkAlphaRuns(const DestArea& dst, const SourceArea& src, const Op& op) {
  ForEachRun<P, kStep>(dst, src, [&](P* d, ptrdiff_t i, int n) {
    const uint32_t first = Fetch<kPalette>(src, i);
    if (first <= 0x00FFFFFFu) {
      // Transparent: skipped.
    } else if (first >= 0xFF000000u && op.copyOpaque) {
      if constexpr (Op::kPlainCopy && !kPalette) {
        CopyWords<P, kStep>(d, src.words + i, n);
      } else {
        for (int k = 0; k < n; ++k)
          d[k * kStep] = static_cast<P>(op.Copy(Fetch<kPalette>(src, i + k)));
      }
    } else if constexpr (std::is_same_v<Op, Normal32Op> && !kPalette && kStep > 0) {
      AlphaBlendRun32(d, src.words + i, n);
    } else {
      for (int k = 0; k < n; ++k) {
        P& pixel = d[k * kStep];
        pixel = static_cast<P>(op.Blend(pixel, Fetch<kPalette>(src, i + k)));
      }
    }
  });
}

template <typename P, int kStep, bool kPalette, typename Op>
void WalkAdditiveRuns(const DestArea& dst, const SourceArea& src, const Op& op) {
  ForEachRun<P, kStep>(dst, src, [&](P* d, ptrdiff_t i, int n) {
    if ((Fetch<kPalette>(src, i) & 0x00FFFFFFu) == 0) return;
    for (int k = 0; k < n; ++k) {
      P& pixel = d[k * kStep];
      pixel = static_cast<P>(op(pixel, Fetch<kPalette>(src, i + k)));
    }
  });
}

// Every pixel by itself, left to right.
template <typename P, bool kPalette, typename Op>
void WalkPixels(const DestArea& dst, const SourceArea& src, const Op& op) {
  for (int row = 0; row < dst.height; ++row) {
    P* d = RowStart<P, 1>(dst, row);
    const ptrdiff_t rowStart = src.origin + static_cast<ptrdiff_t>(row) * src.pitch;
    for (int k = 0; k < dst.width; ++k)
      d[k] = static_cast<P>(op(d[k], Fetch<kPalette>(src, rowStart + k)));
  }
}

// ---- The common start ---------------------------------------------------------

enum class Mode { Normal, Additive, Multiply };

// The source after its link is resolved (the rectangle moved with it), with
// its bits committed; null when it is not a memory image.
MemoryImage* ResolveSource(Image* source, Rect& src) {
  if (source == nullptr) return nullptr;
  Image* image = source;
  if (!MoveSourceToLinkTarget(image, src)) return nullptr;
  auto* from = dynamic_cast<MemoryImage*>(image);
  if (from == nullptr) return nullptr;
  from->CommitBits();
  return from;
}

bool Inside(const Rect& r, int width, int height) {
  return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && int64_t{r.x} + r.width <= width &&
         int64_t{r.y} + r.height <= height;
}

// Source words and run table of the source rectangle; false when the source
// cannot give them.
// The source rectangle of `from` read from words (its native or ARGB words,
// or its colour table when palette) and runs (may be null where no walk
// reads them).
SourceArea AreaOf(const MemoryImage* from, const Rect& src, const uint32_t* words,
                  const uint8_t* runs, bool palette) {
  SourceArea out;
  out.words = words;
  out.indices = palette ? from->colorIndices.get() : nullptr;
  out.runs = runs;
  out.pitch = from->width;
  out.origin = static_cast<ptrdiff_t>(src.y) * from->width + src.x;
  return out;
}

bool GetSourceArea(MemoryImage* from, const Rect& src, const uint32_t* words, const uint8_t* runs,
                   SourceArea& out, bool& palette) {
  if (words == nullptr || runs == nullptr) return false;
  palette = from->colorTable && from->colorIndices;
  out = AreaOf(from, src, words, runs, palette);
  return true;
}

DestArea MakeDestArea(const SurfaceLockDesc& desc, int x, int y, const Rect& src) {
  DestArea area;
  area.pitch = desc.pitch;
  area.firstRow = static_cast<uint8_t*>(desc.pixels) + static_cast<ptrdiff_t>(y) * desc.pitch;
  area.x = x;
  area.width = src.width;
  area.height = src.height;
  return area;
}

// Locks the destination and, when the rectangle of src's size at (x, y) lies
// in the surface, calls draw(desc, area) for it; then unlocks.
template <typename Draw>
void DrawLocked(DDImage& dest, int x, int y, const Rect& src, const Draw& draw) {
  if (!dest.LockSurfaceWriting(Rect(x, y, src.width, src.height))) return;
  const SurfaceLockDesc& desc = dest.lockDesc;
  if (Inside(Rect(x, y, src.width, src.height), desc.width, desc.height) &&
      desc.pixels != nullptr) {
    draw(desc, MakeDestArea(desc, x, y, src));
  }
  dest.UnlockSurface();
}

template <typename P, int kStep, typename Op>
void RunAlpha(const DestArea& dst, const SourceArea& src, bool palette, const Op& op) {
  if (palette) {
    WalkAlphaRuns<P, kStep, true>(dst, src, op);
  } else {
    WalkAlphaRuns<P, kStep, false>(dst, src, op);
  }
}

template <typename P, int kStep, typename Op>
void RunAdditive(const DestArea& dst, const SourceArea& src, bool palette, const Op& op) {
  if (palette) {
    WalkAdditiveRuns<P, kStep, true>(dst, src, op);
  } else {
    WalkAdditiveRuns<P, kStep, false>(dst, src, op);
  }
}

template <typename P, typename Op>
void RunPixels(const DestArea& dst, const SourceArea& src, bool palette, const Op& op) {
  if (palette) {
    WalkPixels<P, true>(dst, src, op);
  } else {
    WalkPixels<P, false>(dst, src, op);
  }
}

// The alpha path: the run-length walk of rlAlphaData with the operation the
// colour and the surface layout call for.
template <int kStep>
void AlphaPath(const DestArea& dst, const SourceArea& src, bool palette,
               const SurfaceLockDesc& desc, const TintValues& tint) {
  const SurfaceLayout layout = RecogniseSurface(desc.bitsPerPixel, desc.greenMask);
  const uint32_t rm = desc.redMask, gm = desc.greenMask, bm = desc.blueMask;
  if (layout == SurfaceLayout::None) return;
  const bool is16 = Is16BitLayout(layout);
  if (tint.white) {
    if (IsSpreadLayout(layout)) {
      RunAlpha<uint16_t, kStep>(dst, src, palette, NormalSpreadOp{SpreadMaskOf(layout)});
    } else if (is16) {
      RunAlpha<uint16_t, kStep>(dst, src, palette, NormalMaskedOp{rm, gm, bm});
    } else {
      RunAlpha<uint32_t, kStep>(dst, src, palette, Normal32Op{});
    }
    return;
  }
  const bool copyOpaque = tint.alpha == 255;
  if (tint.grey && IsSpreadLayout(layout)) {
    RunAlpha<uint16_t, kStep>(
        dst, src, palette, TintGreySpreadOp{SpreadMaskOf(layout), tint.r, tint.alpha, copyOpaque});
  } else if (tint.grey && !is16) {
    RunAlpha<uint32_t, kStep>(dst, src, palette, TintGrey32Op{tint.r, tint.alpha, copyOpaque});
  } else if (is16) {
    RunAlpha<uint16_t, kStep>(dst, src, palette, TintMaskedOp{tint, rm, gm, bm, copyOpaque});
  } else {
    RunAlpha<uint32_t, kStep>(dst, src, palette, TintMaskedOp{tint, rm, gm, bm, copyOpaque});
  }
}

// The additive and multiply walks over rlAdditiveData.
template <int kStep>
void AdditivePath(const DestArea& dst, const SourceArea& src, bool palette,
                  const SurfaceLockDesc& desc, const DisplayChannels& channels,
                  const TintValues& tint, Mode mode) {
  const SurfaceLayout layout = RecogniseSurface(desc.bitsPerPixel, desc.greenMask);
  if (layout == SurfaceLayout::None || !channels.valid) return;
  auto run = [&](const auto& op) {
    if (Is16BitLayout(layout)) {
      RunAdditive<uint16_t, kStep>(dst, src, palette, op);
    } else {
      RunAdditive<uint32_t, kStep>(dst, src, palette, op);
    }
  };
  if (mode == Mode::Multiply) {
    // The colour does not enter the product.
    run([&channels](uint32_t d, uint32_t s) { return ops::ChannelProduct(d, s, channels); });
  } else if (tint.white) {
    run([&channels](uint32_t d, uint32_t s) { return ops::SaturatingAdd(d, s, channels); });
  } else {
    run([&channels, &tint](uint32_t d, uint32_t s) {
      return ops::SaturatingAddTinted(d, s, channels, tint);
    });
  }
}

// The direct path: ARGB words blended by their own alpha, no runs.
void DirectPath(const DestArea& dst, const SourceArea& src, bool palette,
                const SurfaceLockDesc& desc, bool standardOrder) {
  const SurfaceLayout layout = RecogniseSurface(desc.bitsPerPixel, desc.greenMask);
  const uint32_t rm = desc.redMask, gm = desc.greenMask, bm = desc.blueMask;
  if (layout == SurfaceLayout::None) return;
  if (standardOrder && IsSpreadLayout(layout)) {
    const uint32_t q = SpreadMaskOf(layout);
    if (q == kSpreadMask565) {
      RunPixels<uint16_t>(dst, src, palette, [](uint32_t d, uint32_t c) {
        return ops::DirectBlendSpread(d, c, kSpreadMask565);
      });
    } else {
      RunPixels<uint16_t>(dst, src, palette, [](uint32_t d, uint32_t c) {
        return ops::DirectBlendSpread(d, c, kSpreadMask555);
      });
    }
  } else if (standardOrder && layout == SurfaceLayout::Rgb32) {
    RunPixels<uint32_t>(dst, src, palette,
                        [](uint32_t d, uint32_t c) { return ops::DirectBlend32(d, c); });
  } else if (Is16BitLayout(layout)) {
    RunPixels<uint16_t>(dst, src, palette, [=](uint32_t d, uint32_t c) {
      return ops::DirectBlendMasked16(d, c, rm, gm, bm);
    });
  } else {
    RunPixels<uint32_t>(dst, src, palette, [=](uint32_t d, uint32_t c) {
      return ops::DirectBlendMasked32(d, c, rm, gm, bm);
    });
  }
}

// The plain copy: every pixel, or with transparency every pixel whose alpha
// byte is not 0.
void PlainCopyPath(const DestArea& dst, const SourceArea& src, bool palette,
                   const SurfaceLockDesc& desc, bool hasTrans) {
  const SurfaceLayout layout = RecogniseSurface(desc.bitsPerPixel, desc.greenMask);
  if (layout == SurfaceLayout::None) return;
  auto keyed = [](uint32_t d, uint32_t s) { return (s >> 24) != 0 ? s : d; };
  auto all = [](uint32_t, uint32_t s) { return s; };
  if (!hasTrans && !palette) {
    for (int row = 0; row < dst.height; ++row) {
      const uint32_t* s = src.words + src.origin + static_cast<ptrdiff_t>(row) * src.pitch;
      if (Is16BitLayout(layout)) {
        CopyWords<uint16_t, 1>(RowStart<uint16_t, 1>(dst, row), s, dst.width);
      } else {
        CopyWords<uint32_t, 1>(RowStart<uint32_t, 1>(dst, row), s, dst.width);
      }
    }
    return;
  }
  if (Is16BitLayout(layout)) {
    if (hasTrans)
      RunPixels<uint16_t>(dst, src, palette, keyed);
    else
      RunPixels<uint16_t>(dst, src, palette, all);
  } else {
    if (hasTrans)
      RunPixels<uint32_t>(dst, src, palette, keyed);
    else
      RunPixels<uint32_t>(dst, src, palette, all);
  }
}

// An opaque copy over the whole image. The same copy as the last one (same
// pixels, same part of them) is made only where the surface was written
// since; the rest still holds it.
void CopyBackdropWords(DDImage& dest, const MemoryImage& from, const Rect& src,
                       const uint32_t* words, bool palette) {
  const platform::Surface* judged = dest.GetSurface();
  DDImage::Backdrop wanted{from.contentSerial, src, palette, 0};
  // The mark tells whether another image on the same surface copied since.
  const bool again = judged != nullptr && dest.backdrop.serial == wanted.serial &&
                     dest.backdrop.src == wanted.src && dest.backdrop.palette == wanted.palette &&
                     dest.backdrop.mark == judged->written_mark() &&
                     !judged->written().anywhere();
  std::vector<Rect> parts;
  if (again) {
    for (const platform::Rect& r : judged->written().rects()) {
      const Rect part = Rect(r.left, r.top, r.right - r.left, r.bottom - r.top)
                            .Intersection(Rect(0, 0, src.width, src.height));
      if (part.width > 0 && part.height > 0) parts.push_back(part);
    }
  } else {
    parts.push_back(Rect(0, 0, src.width, src.height));
  }
  dest.backdrop = DDImage::Backdrop();
  // Each part is reported as it is copied: what is shown on the screen is
  // compared again only there.
  if (!dest.LockSurfaceWriting(Rect())) return;
  // The surface as the lock left it: the lock makes one when none could be
  // made above (the copy is whole then, as nothing was judged).
  platform::Surface* surface = dest.surface.get();
  const SurfaceLockDesc& desc = dest.lockDesc;
  const bool drawn = surface != nullptr &&
                     Inside(Rect(0, 0, src.width, src.height), desc.width, desc.height) &&
                     desc.pixels != nullptr;
  if (drawn) {
    for (const Rect& part : parts) {
      const Rect fromPart(src.x + part.x, src.y + part.y, part.width, part.height);
      const platform::Rect written{part.x, part.y, part.x + part.width, part.y + part.height};
      surface->note_written(&written);
      PlainCopyPath(MakeDestArea(desc, part.x, part.y, fromPart),
                    AreaOf(&from, fromPart, words, nullptr, palette), palette, desc, false);
    }
    // The surface holds the copy whole now.
    wanted.mark = surface->mark_written();
    dest.backdrop = wanted;
  }
  dest.UnlockSurface();
}

// The standard channel order of the display: the process-wide flag the
// display keeps from its primary surface.
bool StandardOrder() { return gStandardChannelOrder.load(std::memory_order_relaxed); }

}  // namespace

// ---- The blits -------------------------------------------------------------------

namespace {

// The run-walking blits after the common start: the tables, the lock, the
// walk, the unlock.
void RunBlit(DDImage& dest, MemoryImage* from, int x, int y, const Rect& src, const Color& color,
             Mode mode, bool mirrored) {
  if (dest.noSoftwareAccess) return;
  if (!Inside(src, from->width, from->height)) return;

  const NativeDisplay* display = dest.display;
  const uint32_t* words = from->GetNativeAlphaData(display);
  const uint8_t* runs =
      mode == Mode::Normal ? from->GetRLAlphaData() : from->GetRLAdditiveData(display);
  SourceArea area;
  bool palette = false;
  // The tables are made first: a source that is the destination itself may
  // read its surface back while doing so.
  if (!GetSourceArea(from, src, words, runs, area, palette)) return;

  DrawLocked(dest, x, y, src, [&](const SurfaceLockDesc& desc, const DestArea& dst) {
    const TintValues tint = TintValues::Of(color);
    if (mode == Mode::Normal) {
      if (mirrored) {
        AlphaPath<-1>(dst, area, palette, desc, tint);
      } else {
        AlphaPath<1>(dst, area, palette, desc, tint);
      }
    } else {
      DisplayChannels channels;
      if (display != nullptr) channels = DisplayChannels::FromDisplay(*display);
      if (mirrored) {
        AdditivePath<-1>(dst, area, palette, desc, channels, tint, mode);
      } else {
        AdditivePath<1>(dst, area, palette, desc, channels, tint, mode);
      }
    }
  });
}

// The unscaled blits of the modes: the source resolved, then the walk.
void ResolveAndRun(DDImage& dest, Image* source, int x, int y, const Rect& srcRect,
                   const Color& color, Mode mode, bool mirror) {
  Rect src = srcRect;
  MemoryImage* from = ResolveSource(source, src);
  if (from != nullptr) RunBlit(dest, from, x, y, src, color, mode, mirror);
}

}  // namespace

void DDImage::NormalBlit(Image* source, int x, int y, const Rect& srcRect, const Color& color) {
  Rect src = srcRect;
  MemoryImage* from = ResolveSource(source, src);
  if (from == nullptr) return;
  if (!Inside(src, from->width, from->height)) return;
  auto* fromDisplayImage = dynamic_cast<DDImage*>(from);
  const bool fromSurface = fromDisplayImage != nullptr && fromDisplayImage->HasSurface();
  const TintValues tint = TintValues::Of(color);

  if (from->Volatile && !fromSurface && !noSoftwareAccess && tint.white) {
    // Direct: ARGB words, no tables.
    const bool palette = from->colorTable && from->colorIndices;
    const uint32_t* words = palette ? from->colorTable.get() : from->GetBits();
    if (words == nullptr) return;
    const SourceArea area = AreaOf(from, src, words, nullptr, palette);
    DrawLocked(*this, x, y, src, [&](const SurfaceLockDesc& desc, const DestArea& dst) {
      DirectPath(dst, area, palette, desc, StandardOrder());
    });
    return;
  }

  if (from->HasAlpha || !tint.white) {
    RunBlit(*this, from, x, y, src, color, Mode::Normal, false);
    return;
  }

  if (fromSurface && (inVideoMemory || !fromDisplayImage->inVideoMemory)) {
    // One DirectDraw blit; a lock this image holds is given up around it and
    // taken again. Its result is not examined: on failure the surface keeps
    // what it had.
    DDImageDraw::SurfaceBlt(*this, *fromDisplayImage, Rect(x, y, src.width, src.height), src);
    return;
  }

  // Plain copy of the native words.
  if (noSoftwareAccess) return;
  const uint32_t* words = from->GetNativeAlphaData(display);
  if (words == nullptr) return;
  const bool palette = from->colorTable && from->colorIndices;
  const SourceArea area = AreaOf(from, src, words, nullptr, palette);
  DrawLocked(*this, x, y, src, [&](const SurfaceLockDesc& desc, const DestArea& dst) {
    PlainCopyPath(dst, area, palette, desc, from->HasTrans);
  });
}

bool DDImage::CopyBackdrop(Image* source, const Rect& srcRect, const Color& color) {
  Rect src = srcRect;
  MemoryImage* from = ResolveSource(source, src);
  // What NormalBlit would do by a plain copy of opaque pixels over the whole
  // image, nothing else.
  if (from == nullptr || from == this || noSoftwareAccess || src.width != width ||
      src.height != height || !Inside(src, from->width, from->height) || from->HasAlpha ||
      from->HasTrans || from->Volatile || !TintValues::Of(color).white) {
    return false;
  }
  if (auto* fromDisplayImage = dynamic_cast<DDImage*>(from);
      fromDisplayImage != nullptr && fromDisplayImage->HasSurface()) {
    return false;
  }
  const uint32_t* words = from->GetNativeAlphaData(display);
  if (words == nullptr) return false;
  CopyBackdropWords(*this, *from, src, words, from->colorTable && from->colorIndices);
  return true;
}

void DDImage::AdditiveBlit(Image* source, int x, int y, const Rect& srcRect, const Color& color) {
  ResolveAndRun(*this, source, x, y, srcRect, color, Mode::Additive, false);
}

void DDImage::MultiplyBlit(Image* source, int x, int y, const Rect& srcRect, const Color& color) {
  ResolveAndRun(*this, source, x, y, srcRect, color, Mode::Multiply, false);
}

void DDImage::NormalBlitMirrored(Image* source, int x, int y, const Rect& srcRect,
                                 const Color& color) {
  ResolveAndRun(*this, source, x, y, srcRect, color, Mode::Normal, true);
}

void DDImage::AdditiveBlitMirrored(Image* source, int x, int y, const Rect& srcRect,
                                   const Color& color) {
  ResolveAndRun(*this, source, x, y, srcRect, color, Mode::Additive, true);
}

void DDImage::MultiplyBlitMirrored(Image* source, int x, int y, const Rect& srcRect,
                                   const Color& color) {
  ResolveAndRun(*this, source, x, y, srcRect, color, Mode::Multiply, true);
}

}  // namespace Kovra
