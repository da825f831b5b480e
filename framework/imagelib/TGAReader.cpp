// TGA: uncompressed true-colour images of 32 bits per pixel (blue, green,
// red, alpha bytes), either row order. Every other kind is refused rather
// than read as garbage.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/imagelib/ImageLib.h"
#include "framework/pak/PakFile.h"

namespace ImageLib {

namespace {

constexpr int kHeaderSize = 18;
constexpr uint8_t kUncompressedTrueColor = 2;
constexpr uint8_t kTopLeftOrigin = 0x20;  // descriptor bit 5

struct FileCloser {
  PakFileHandle* file;
  ~FileCloser() { PakFClose(file); }
};

uint16_t Word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

}  // namespace

std::unique_ptr<Image> GetTGAImage(const std::string& fileName) {
  PakFileHandle* file = PakFOpen(fileName, "rb");
  if (!file) return nullptr;
  FileCloser closer{file};

  uint8_t header[kHeaderSize];
  if (PakFRead(header, 1, kHeaderSize, file) != kHeaderSize) return nullptr;
  const uint8_t idLength = header[0];
  const uint8_t colorMapType = header[1];
  const uint8_t imageType = header[2];
  const uint16_t colorMapLength = Word(header + 5);
  const uint8_t colorMapEntryBits = header[7];
  const int width = Word(header + 12);
  const int height = Word(header + 14);
  const uint8_t pixelDepth = header[16];
  const uint8_t descriptor = header[17];

  if (imageType != kUncompressedTrueColor || pixelDepth != 32) return nullptr;
  // Colour-map type 0: no map, whatever the map fields say; 1: a map that a
  // true-colour image does not use. Other values are not TGA as we know it.
  if (colorMapType > 1) return nullptr;
  const long colorMapBytes =
      colorMapType == 1 ? long{colorMapLength} * ((colorMapEntryBits + 7) / 8) : 0;

  // The pixels must all be in the file: a damaged header never gets a
  // block larger than the file allocated.
  const long pixelStart = kHeaderSize + long{idLength} + colorMapBytes;
  if (PakFSeek(file, 0, 2) != 0) return nullptr;
  const long fileSize = PakFTell(file);
  if (!SizeAllowed(width, height)) return nullptr;
  const int64_t pixelBytes = int64_t{width} * height * 4;
  if (fileSize < pixelStart || fileSize - pixelStart < pixelBytes) return nullptr;
  if (PakFSeek(file, pixelStart, 0) != 0) return nullptr;

  auto image = std::make_unique<Image>();
  if (!image->Allocate(width, height)) return nullptr;
  const bool topDown = (descriptor & kTopLeftOrigin) != 0;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  for (int y = 0; y < height; ++y) {
    if (PakFRead(row.data(), 1, row.size(), file) != row.size()) return nullptr;
    uint32_t* out = image->bits + static_cast<size_t>(topDown ? y : height - 1 - y) * width;
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &row[static_cast<size_t>(x) * 4];
      out[x] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
  }
  return image;
}

}  // namespace ImageLib
