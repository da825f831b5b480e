#pragma once
// The display's native pixel format, as software drawing reads it: the
// display derives from this record and fills it when its surfaces are made.
#include <cstdint>

namespace Kovra {

class NativeDisplay {
 public:
  NativeDisplay() = default;
  virtual ~NativeDisplay() = default;

  uint32_t bitsPerPixel = 0;
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  uint32_t redBits = 0;
  uint32_t greenBits = 0;
  uint32_t blueBits = 0;
  uint32_t redShift = 0;
  uint32_t greenShift = 0;
  uint32_t blueShift = 0;
};

}  // namespace Kovra
