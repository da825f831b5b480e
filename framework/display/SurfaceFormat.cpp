/*
 * Turns a surface's channel masks into the shifts, widths and clamp tables that pixel blending
 * needs, and turns colours into tint factors or native fill pixels. A display's masks pass through
 * FromMasks, which describes each channel separately and then judges whether all three suit
 * table-driven work. The clamp tables are shared and read-only once built.
 */
#include "framework/display/SurfaceFormat.h"

#include <algorithm>
#include <array>
#include <bit>

#include "framework/base/Color.h"
#include "framework/display/DDInterface.h"

namespace Kovra {

namespace {

// One table per channel width 1..8, entry i = min(i, 2^n - 1) for
// i = 0 .. 2 x (2^n - 1).
struct SaturationTables {
  // 511 entries hold the largest sum of two 8-bit values, 510. With 5 bits, 20 + 20 reads entry 40
  // and gives 31.
  std::array<std::array<uint32_t, 511>, 9> tables{};
  SaturationTables() {
    for (uint32_t n = 1; n <= 8; ++n) {
      const uint32_t top = (1u << n) - 1;
      for (uint32_t i = 0; i <= 2 * top; ++i) tables[n][i] = std::min(i, top);
    }
  }
};

const SaturationTables kSaturation;

uint32_t Channel(int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); }

SurfaceChannel MakeChannel(uint32_t mask) {
  SurfaceChannel ch;
  ch.mask = mask;
  ch.shift = MaskShift(mask);
  ch.bits = MaskBitCount(mask);
  ch.saturate = SaturationTable(ch.bits);
  return ch;
}

// A mask the table-driven operations can use: one run of 1 to 8 bits.
bool UsableMask(uint32_t mask) {
  if (mask == 0) return false;
  const uint32_t run = mask >> MaskShift(mask);
  // A solid run plus one shares no bits with it: 0x1F & 0x20 is 0, while 0x5 & 0x6 is 4 and fails.
  return (run & (run + 1)) == 0 && MaskBitCount(mask) <= 8;
}

}  // namespace

const uint32_t* SaturationTable(uint32_t bits) {
  if (bits < 1 || bits > 8) return nullptr;
  return kSaturation.tables[bits].data();
}

uint32_t MaskShift(uint32_t mask) {
  // countr_zero(0) is 32, an undefined shift for a 32-bit value, so an empty mask gives 0.
  return mask == 0 ? 0 : static_cast<uint32_t>(std::countr_zero(mask));
}

uint32_t MaskBitCount(uint32_t mask) { return static_cast<uint32_t>(std::popcount(mask)); }

DisplayChannels DisplayChannels::FromMasks(uint32_t redMask, uint32_t greenMask,
                                           uint32_t blueMask) {
  DisplayChannels channels;
  channels.red = MakeChannel(redMask);
  channels.green = MakeChannel(greenMask);
  channels.blue = MakeChannel(blueMask);
  channels.standardOrder = IsStandardChannelOrder(redMask, greenMask, blueMask);
  // Check this before using the tables: saturate is null for widths outside 1 to 8.
  channels.valid = UsableMask(redMask) && UsableMask(greenMask) && UsableMask(blueMask);
  return channels;
}

DisplayChannels DisplayChannels::FromDisplay(const NativeDisplay& display) {
  return FromMasks(display.redMask, display.greenMask, display.blueMask);
}

TintValues TintValues::Of(const Color& color) {
  TintValues k;
  k.white = color == Color::White;
  const uint32_t a = Channel(color.alpha);
  k.alpha = a;
  // Colour is premultiplied by alpha, rounding down: 200 at alpha 128 becomes 100.
  k.r = Channel(color.red) * a / 255;
  k.g = Channel(color.green) * a / 255;
  k.b = Channel(color.blue) * a / 255;
  k.grey = k.r == k.g && k.g == k.b;
  return k;
}

uint32_t NativeFillColor(const Color& color, uint32_t redMask, uint32_t greenMask,
                         uint32_t blueMask, bool is16Bit) {
  // Scaling happens in place within the mask: 128 under 0xF800 gives 0x7C00, trimmed to 0x7800.
  const uint32_t c = ((Channel(color.red) * redMask) >> 8 & redMask) |
                     ((Channel(color.green) * greenMask) >> 8 & greenMask) |
                     ((Channel(color.blue) * blueMask) >> 8 & blueMask);
  return is16Bit ? (c & 0xFFFFu) : c;
}

}  // namespace Kovra
