#pragma once
// Fixtures for the image loading tests: a TGA writer with every header field
// at the test's choice, a package interface that records the names opened
// and the handles still open, and a comparison of decoded pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/imagelib/ImageLib.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"

namespace image_files {

inline std::string Le16(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

struct Tga {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top
  int imageType = 2;
  int depth = 32;
  bool topDown = false;  // descriptor bit 5
  std::string id;
  int colorMapType = 0;
  int colorMapLength = 0;
  int colorMapEntryBits = 0;
  int xOrigin = 0;
  int yOrigin = 0;
  int cutBytes = 0;  // bytes left off the end of the file (negative: zeros added)
};

// The 18-byte header, the ID, a colour map of recognisable filler bytes (when
// the map type is not 0) and
// the pixels in the row order the descriptor announces (3 bytes each at
// depth 24, 4 otherwise).
inline std::string TgaBytes(const Tga& t) {
  std::string out;
  out += static_cast<char>(t.id.size());
  out += static_cast<char>(t.colorMapType);
  out += static_cast<char>(t.imageType);
  out += Le16(0) + Le16(t.colorMapLength) + static_cast<char>(t.colorMapEntryBits);
  out += Le16(t.xOrigin) + Le16(t.yOrigin) + Le16(t.width) + Le16(t.height);
  out += static_cast<char>(t.depth);
  out += static_cast<char>(8 | (t.topDown ? 0x20 : 0));  // 8 alpha bits
  out += t.id;
  const int mapBytes = t.colorMapType == 0 ? 0 : t.colorMapLength * ((t.colorMapEntryBits + 7) / 8);
  for (int i = 0; i < mapBytes; ++i) out += static_cast<char>(0xC0 + i % 61);
  const int pixelBytes = t.depth == 24 ? 3 : 4;
  for (int row = 0; row < t.height; ++row) {
    const int y = t.topDown ? row : t.height - 1 - row;
    for (int x = 0; x < t.width; ++x) {
      const uint32_t p = t.pixels[static_cast<size_t>(y) * t.width + x];
      for (int b = 0; b < pixelBytes; ++b) out += static_cast<char>(p >> (8 * b));
    }
  }
  out.resize(static_cast<size_t>(static_cast<int>(out.size()) - t.cutBytes));
  return out;
}

// A simple recognisable TGA of the given size: pixel i is 0x80000000 + i.
inline Tga SimpleTga(int width, int height) {
  Tga t;
  t.width = width;
  t.height = height;
  for (int i = 0; i < width * height; ++i)
    t.pixels.push_back(0x80000000u + static_cast<uint32_t>(i));
  return t;
}

// Reads through the package interface like the real one and keeps a log of
// every name opened and a count of handles not yet closed.
class RecordingPak : public PakInterface {
 public:
  PakFileHandle* FOpen(const std::string& name, const std::string& mode) override {
    opened.push_back(name);
    PakFileHandle* handle = PakInterface::FOpen(name, mode);
    if (handle) ++openHandles;
    return handle;
  }
  int FClose(PakFileHandle* handle) override {
    --openHandles;
    return PakInterface::FClose(handle);
  }

  std::vector<std::string> opened;
  int openHandles = 0;
};

using pak_test::Published;

inline std::vector<uint32_t> Pixels(const ImageLib::Image& image) {
  return std::vector<uint32_t>(image.bits,
                               image.bits + static_cast<size_t>(image.width) * image.height);
}

// The image has this size and these pixels (rows from the top).
inline void ExpectImage(const ImageLib::Image* image, int width, int height,
                        const std::vector<uint32_t>& pixels) {
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width, width);
  ASSERT_EQ(image->height, height);
  ASSERT_NE(image->bits, nullptr);
  const std::vector<uint32_t> got = Pixels(*image);
  ASSERT_EQ(got.size(), pixels.size());
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != pixels[i]) {
      ADD_FAILURE() << "pixel " << i % static_cast<size_t>(width) << "," << i / width << ": got 0x"
                    << std::hex << got[i] << ", expected 0x" << pixels[i];
      return;
    }
  }
}

}  // namespace image_files
