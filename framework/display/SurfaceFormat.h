#pragma once
// Surface pixel formats and the per-pixel arithmetic of software drawing into
// a display surface. Every blend into a 16-bit or 32-bit surface goes through
// one of the operations here, so that the blits, the stretched and the
// rotated drawing agree bit for bit. All arithmetic is on unsigned 32-bit
// words: sums, differences and products wrap, right shifts are logical.
//
// Words read by the operations:
//  - ARGB: alpha 24-31, red 16-23, green 8-15, blue 0-7 (memory pixels and
//    palette entries).
//  - Native-alpha (written S): the source alpha a in bits 24-31, the pixel in
//    the display's format in the low bits with every channel premultiplied by
//    (a + 1) / 256; for a 16-bit format the low 16 bits are the pixel.
//
// 16-bit formats with 5-bit red and blue are also handled in a "spread" form,
// (p | p << 16) & Q, which leaves zero bits between the channels so that one
// multiplication by a factor of at most 31 scales all three.
#include <cstdint>

namespace Kovra {

class Color;
class NativeDisplay;

// The surface layouts the software routines recognise.
enum class SurfaceLayout {
  None,     // any other depth: locked and unlocked, never written
  Rgb565,   // 16 bits, green mask 0x07E0
  Rgb555,   // 16 bits, green mask 0x03E0
  Other16,  // 16 bits, any other green mask: only the masked formulas apply
  Rgb32,    // 32 bits; the fixed-mask formulas assume red 16-23, green 8-15, blue 0-7
};

constexpr uint32_t kSpreadMask565 = 0x07E0F81Fu;
constexpr uint32_t kSpreadMask555 = 0x03E07C1Fu;

constexpr SurfaceLayout RecogniseSurface(uint32_t bitsPerPixel, uint32_t greenMask) {
  if (bitsPerPixel == 32) return SurfaceLayout::Rgb32;
  if (bitsPerPixel != 16) return SurfaceLayout::None;
  if (greenMask == 0x07E0) return SurfaceLayout::Rgb565;
  if (greenMask == 0x03E0) return SurfaceLayout::Rgb555;
  return SurfaceLayout::Other16;
}

constexpr bool IsSpreadLayout(SurfaceLayout layout) {
  return layout == SurfaceLayout::Rgb565 || layout == SurfaceLayout::Rgb555;
}

constexpr bool Is16BitLayout(SurfaceLayout layout) {
  return layout == SurfaceLayout::Rgb565 || layout == SurfaceLayout::Rgb555 ||
         layout == SurfaceLayout::Other16;
}

// The spread mask of a spread layout (0 for the others).
constexpr uint32_t SpreadMaskOf(SurfaceLayout layout) {
  return layout == SurfaceLayout::Rgb565   ? kSpreadMask565
         : layout == SurfaceLayout::Rgb555 ? kSpreadMask555
                                           : 0u;
}

// ---- Spread form ------------------------------------------------------------

constexpr uint32_t Spread(uint32_t pixel, uint32_t q) { return (pixel | pixel << 16) & q; }
// The low 16 bits of the result are the pixel.
constexpr uint32_t Fold(uint32_t w) { return w | w >> 16; }

// An ARGB word in spread form: the top bits of each 8-bit channel.
constexpr uint32_t SpreadArgb565(uint32_t c) {
  return ((c & 0xFC00u) << 11) | ((c >> 8) & 0xF800u) | ((c >> 3) & 0x1Fu);
}
constexpr uint32_t SpreadArgb555(uint32_t c) {
  return ((c & 0xF800u) << 10) | ((c >> 9) & 0x7C00u) | ((c >> 3) & 0x1Fu);
}
constexpr uint32_t SpreadArgb(uint32_t c, uint32_t q) {
  return q == kSpreadMask565 ? SpreadArgb565(c) : SpreadArgb555(c);
}

// ---- The display's channels -------------------------------------------------

// One colour channel of the display format: its mask, the position of the
// mask's lowest bit, its bit count and its saturation table (2 x (2^n - 1) + 1
// entries, entry i = min(i, 2^n - 1)).
struct SurfaceChannel {
  uint32_t mask = 0;
  uint32_t shift = 0;
  uint32_t bits = 0;
  const uint32_t* saturate = nullptr;
};

// What the saturating add and the channel product read of the display.
struct DisplayChannels {
  SurfaceChannel red;
  SurfaceChannel green;
  SurfaceChannel blue;
  // Blue mask below green, green below red (compared unsigned).
  bool standardOrder = false;
  // False when a channel is empty, wider than 8 bits, or not one run of bits:
  // such a record gets no pixel writes from the table-driven operations.
  bool valid = false;

  static DisplayChannels FromMasks(uint32_t redMask, uint32_t greenMask, uint32_t blueMask);
  static DisplayChannels FromDisplay(const NativeDisplay& display);
};

// The saturation table for channels of n bits (1..8); null for other n.
const uint32_t* SaturationTable(uint32_t bits);

// Position of the lowest set bit (0 for an empty mask) and number of set bits.
uint32_t MaskShift(uint32_t mask);
uint32_t MaskBitCount(uint32_t mask);

// True when blue < green < red as unsigned numbers.
constexpr bool IsStandardChannelOrder(uint32_t redMask, uint32_t greenMask, uint32_t blueMask) {
  return blueMask < greenMask && greenMask < redMask;
}

// ---- The colour of a drawing call -------------------------------------------

// Tint values of a colour: each channel times the colour's alpha / 255
// (truncated). Channels are held to 0..255 first, so that no product leaves
// the range the arithmetic is made for.
struct TintValues {
  uint32_t r = 255;
  uint32_t g = 255;
  uint32_t b = 255;
  uint32_t alpha = 255;  // the colour's own alpha (ca)
  bool white = true;     // opaque white: no tint at all
  bool grey = true;      // r' = g' = b'

  static TintValues Of(const Color& color);
};

// The native form of a fill colour for the coverage blend:
// ((red x R) >> 8 & R) | ((green x G) >> 8 & G) | ((blue x B) >> 8 & B);
// a 16-bit surface keeps the low 16 bits.
uint32_t NativeFillColor(const Color& color, uint32_t redMask, uint32_t greenMask,
                         uint32_t blueMask, bool is16Bit);

// ---- Per-pixel operations ---------------------------------------------------
// D is the destination pixel before the write; the result is the new word,
// of which a 16-bit surface stores the low 16 bits.

namespace PixelOps {

// The part of a channel scaled by t / 256, kept inside its mask.
constexpr uint32_t Scaled(uint32_t value, uint32_t mask, uint32_t t) {
  return ((value & mask) * t >> 8) & mask;
}

// 1. Copy: a 32-bit surface takes the whole word, source alpha included.
constexpr uint32_t Copy(uint32_t s) { return s; }

// 2. Alpha blend of a premultiplied native-alpha word S.
constexpr uint32_t AlphaBlendSpread(uint32_t d, uint32_t s, uint32_t q) {
  const uint32_t w = (256 - (s >> 24)) >> 3;
  return Fold((Spread(d, q) * w) >> 5 & q) + s;
}
constexpr uint32_t AlphaBlendMasked(uint32_t d, uint32_t s, uint32_t rm, uint32_t gm, uint32_t bm) {
  const uint32_t t = 256 - (s >> 24);
  return Scaled(d, rm, t) + Scaled(d, gm, t) + Scaled(d, bm, t) + s;
}
constexpr uint32_t AlphaBlend32(uint32_t d, uint32_t s) {
  const uint32_t t = 256 - (s >> 24);
  return ((d & 0x00FF00FFu) * t >> 8 & 0x00FF00FFu) + ((d & 0x0000FF00u) * t >> 8 & 0x0000FF00u) +
         s;
}

// 3. Tinted copy (opaque source, colour alpha 255, colour not opaque white).
// The grey forms take r' (= g' = b').
constexpr uint32_t TintedCopyGreySpread(uint32_t s, uint32_t grey, uint32_t q) {
  return Fold((Spread(s & 0xFFFFu, q) * (grey >> 3)) >> 5 & q);
}
constexpr uint32_t TintedCopyGrey32(uint32_t s, uint32_t grey) {
  return ((s & 0x00FF00FFu) * grey >> 8 & 0x00FF00FFu) |
         ((s & 0x0000FF00u) * grey >> 8 & 0x0000FF00u);
}
constexpr uint32_t TintedCopyMasked(uint32_t s, const TintValues& k, uint32_t rm, uint32_t gm,
                                    uint32_t bm) {
  return Scaled(s, rm, k.r) + Scaled(s, gm, k.g) + Scaled(s, bm, k.b);
}

// 4. Tinted blend: the combined alpha A = ca x a / 255, t = 256 - A.
constexpr uint32_t CombinedInverse(uint32_t s, uint32_t colorAlpha) {
  return 256 - colorAlpha * (s >> 24) / 255;
}
constexpr uint32_t TintedBlendGreySpread(uint32_t d, uint32_t s, uint32_t grey, uint32_t colorAlpha,
                                         uint32_t q) {
  const uint32_t t = CombinedInverse(s, colorAlpha);
  return Fold((Spread(d, q) * (t >> 3) + Spread(s & 0xFFFFu, q) * (grey >> 3)) >> 5 & q);
}
constexpr uint32_t TintedBlendGrey32(uint32_t d, uint32_t s, uint32_t grey, uint32_t colorAlpha) {
  const uint32_t t = CombinedInverse(s, colorAlpha);
  return (((d & 0x00FF00FFu) * t + (s & 0x00FF00FFu) * grey) >> 8 & 0x00FF00FFu) |
         (((d & 0x0000FF00u) * t + (s & 0x0000FF00u) * grey) >> 8 & 0x0000FF00u);
}
constexpr uint32_t TintedBlendMasked(uint32_t d, uint32_t s, const TintValues& k, uint32_t rm,
                                     uint32_t gm, uint32_t bm) {
  const uint32_t t = CombinedInverse(s, k.alpha);
  auto part = [&](uint32_t m, uint32_t tint) { return ((d & m) * t + (s & m) * tint) >> 8 & m; };
  return part(rm, k.r) + part(gm, k.g) + part(bm, k.b);
}

// 5. Direct blend of an ARGB word c by its own alpha (opaque white only).
// The fast forms bring an opaque pixel only 31/32 (spread) or 255/256 (pairs)
// of the way.
constexpr uint32_t DirectBlendSpread(uint32_t d, uint32_t c, uint32_t q) {
  const uint32_t a5 = c >> 27;
  const uint32_t s = SpreadArgb(c, q);
  const uint32_t sd = Spread(d, q);
  return Fold(((((s - sd) * a5) >> 5) + sd) & q);
}
constexpr uint32_t DirectBlend32(uint32_t d, uint32_t c) {
  const uint32_t a = c >> 24;
  const uint32_t rb =
      (((((c & 0x00FF00FFu) - (d & 0x00FF00FFu)) * a) >> 8) + (d & 0x00FF00FFu)) & 0x00FF00FFu;
  const uint32_t gg =
      (((((c & 0x0000FF00u) - (d & 0x0000FF00u)) * a) >> 8) + (d & 0x0000FF00u)) & 0x0000FF00u;
  return rb | gg;
}
constexpr uint32_t DirectBlendMasked16(uint32_t d, uint32_t c, uint32_t rm, uint32_t gm,
                                       uint32_t bm) {
  const uint32_t a = c >> 24;
  auto part = [&](uint32_t v, uint32_t m) {
    return ((((v * a * m) >> 8) + (d & m) * (256 - a) + (m >> 1)) >> 8) & m;
  };
  return part((c >> 16) & 0xFF, rm) + part((c >> 8) & 0xFF, gm) + part(c & 0xFF, bm);
}
constexpr uint32_t DirectBlendMasked32(uint32_t d, uint32_t c, uint32_t rm, uint32_t gm,
                                       uint32_t bm) {
  const uint32_t a = c >> 24;
  auto part = [&](uint32_t v, uint32_t m) {
    return ((((v * a) >> 8) * m + (d & m) * (256 - a) + (m >> 1)) >> 8) & m;
  };
  return part((c >> 16) & 0xFF, rm) + part((c >> 8) & 0xFF, gm) + part(c & 0xFF, bm);
}

// 6. Saturating add (additive mode); with a tint each source channel is
// scaled by its tint value first. Needs channels.valid.
inline uint32_t SaturatingAddChannel(uint32_t d, uint32_t s, const SurfaceChannel& ch) {
  return ch.saturate[((d & ch.mask) >> ch.shift) + ((s & ch.mask) >> ch.shift)] << ch.shift;
}
inline uint32_t SaturatingAdd(uint32_t d, uint32_t s, const DisplayChannels& ch) {
  return SaturatingAddChannel(d, s, ch.red) | SaturatingAddChannel(d, s, ch.green) |
         SaturatingAddChannel(d, s, ch.blue);
}
inline uint32_t SaturatingAddTintedChannel(uint32_t d, uint32_t s, const SurfaceChannel& ch,
                                           uint32_t tint) {
  return ch.saturate[((d & ch.mask) >> ch.shift) + ((((s & ch.mask) >> ch.shift) * tint) >> 8)]
         << ch.shift;
}
inline uint32_t SaturatingAddTinted(uint32_t d, uint32_t s, const DisplayChannels& ch,
                                    const TintValues& k) {
  return SaturatingAddTintedChannel(d, s, ch.red, k.r) |
         SaturatingAddTintedChannel(d, s, ch.green, k.g) |
         SaturatingAddTintedChannel(d, s, ch.blue, k.b);
}

// 7. Channel product (draw mode 2): the divisor is 2^n, so full times full
// loses one step. Needs channels.valid.
constexpr uint32_t ChannelProductChannel(uint32_t d, uint32_t s, const SurfaceChannel& ch) {
  return ((((d & ch.mask) >> ch.shift) * ((s & ch.mask) >> ch.shift)) >> ch.bits) << ch.shift;
}
constexpr uint32_t ChannelProduct(uint32_t d, uint32_t s, const DisplayChannels& ch) {
  return ChannelProductChannel(d, s, ch.red) | ChannelProductChannel(d, s, ch.green) |
         ChannelProductChannel(d, s, ch.blue);
}

// 8. Coverage blend of the native fill colour c at coverage m (0..255).
constexpr uint32_t CoverageBlend(uint32_t d, uint32_t c, uint32_t m, uint32_t colorAlpha,
                                 uint32_t rm, uint32_t gm, uint32_t bm) {
  const uint32_t t = ((m + 1) * colorAlpha) >> 8;
  const uint32_t u = 256 - t;
  auto part = [&](uint32_t mask) { return ((d & mask) * u + (c & mask) * t) >> 8 & mask; };
  return part(rm) | part(gm) | part(bm);
}

}  // namespace PixelOps

}  // namespace Kovra
