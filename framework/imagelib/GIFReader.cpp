// GIF: the first image of a GIF87a or GIF89a file, with its transparent
// index. The LZW decoder works in fixed tables and writes ARGB directly.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/imagelib/ImageLib.h"
#include "framework/pak/PakFile.h"

namespace ImageLib {

namespace {

constexpr int kMaxCodes = 4096;  // 12-bit codes
constexpr int kMaxCodeWidth = 12;
constexpr int kStackSize = kMaxCodes + 1;
constexpr uint32_t kOpaqueBlack = 0xFF000000;

struct FileCloser {
  PakFileHandle* file;
  ~FileCloser() { PakFClose(file); }
};

int ReadByte(PakFileHandle* file) {
  uint8_t byte;
  return PakFRead(&byte, 1, 1, file) == 1 ? byte : -1;
}

bool ReadBytes(PakFileHandle* file, uint8_t* out, size_t count) {
  return PakFRead(out, 1, count, file) == count;
}

uint16_t Word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// Always 256 entries, so any 8-bit index reads a colour: indices past the
// file's own table (or of a file without one) are opaque black.
struct ColorTable {
  uint32_t colors[256];

  ColorTable() { Clear(); }
  void Clear() {
    for (uint32_t& c : colors) c = kOpaqueBlack;
  }
  // The table announced by the low three bits of a flags byte.
  bool Read(PakFileHandle* file, uint8_t flags) {
    const int count = 2 << (flags & 7);
    uint8_t rgb[256 * 3];
    if (!ReadBytes(file, rgb, static_cast<size_t>(count) * 3)) return false;
    Clear();
    for (int i = 0; i < count; ++i)
      colors[i] = kOpaqueBlack | uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 |
                  rgb[i * 3 + 2];
    return true;
  }
};

// Codes of a given width, least significant bit first, from the data
// sub-blocks. -1 at the zero-length block or the end of the file; a
// sub-block cut short by the end of the file still gives what it holds.
class CodeReader {
 public:
  explicit CodeReader(PakFileHandle* file) : file_(file) {}

  int Next(int width) {
    while (bitCount_ < width) {
      if (blockPos_ == blockLength_) {
        if (ended_) return -1;
        const int length = ReadByte(file_);
        if (length <= 0) {
          ended_ = true;
          return -1;
        }
        blockLength_ = static_cast<int>(PakFRead(block_, 1, static_cast<size_t>(length), file_));
        blockPos_ = 0;
        if (blockLength_ < length) ended_ = true;
        if (blockLength_ == 0) return -1;
      }
      bits_ |= uint32_t{block_[blockPos_++]} << bitCount_;
      bitCount_ += 8;
    }
    const int code = static_cast<int>(bits_ & ((1u << width) - 1));
    bits_ >>= width;
    bitCount_ -= width;
    return code;
  }

 private:
  PakFileHandle* file_;
  uint8_t block_[256];
  int blockLength_ = 0;
  int blockPos_ = 0;
  bool ended_ = false;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
};

// Places decoded indices row by row, in the four passes when interlaced.
// Rows a short interlaced image has no room for are passed over, and pixels
// beyond the last are dropped.
class PixelSink {
 public:
  PixelSink(Image& image, const ColorTable& table, int transparent, bool interlaced)
      : image_(image), table_(table), transparent_(transparent), interlaced_(interlaced) {}

  bool Full() const { return full_; }

  void Put(uint8_t index) {
    if (full_) return;
    image_.bits[static_cast<size_t>(y_) * image_.width + x_] =
        index == transparent_ ? 0 : table_.colors[index];
    if (++x_ < image_.width) return;
    x_ = 0;
    if (!interlaced_) {
      full_ = ++y_ >= image_.height;
      return;
    }
    static constexpr int kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};
    y_ += kPassStep[pass_];
    while (y_ >= image_.height) {
      if (++pass_ == 4) {
        full_ = true;
        return;
      }
      y_ = kPassStart[pass_];
    }
  }

 private:
  Image& image_;
  const ColorTable& table_;
  int transparent_;
  bool interlaced_;
  int x_ = 0;
  int y_ = 0;
  int pass_ = 0;
  bool full_ = false;
};

struct LzwTables {
  uint16_t prefix[kMaxCodes];
  uint8_t suffix[kMaxCodes];
  uint8_t stack[kStackSize];
};

// Decodes until the end code, the end of the data, a code that cannot be
// valid, or a full image. A full table without a clear code is frozen, as
// encoders that defer the clear expect, rather than ending the image.
void Decode(CodeReader& codes, int minCodeSize, PixelSink& sink) {
  auto tables = std::make_unique<LzwTables>();
  uint16_t* prefix = tables->prefix;
  uint8_t* suffix = tables->suffix;
  uint8_t* stack = tables->stack;

  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  int width = minCodeSize + 1;
  int freeCode = clear + 2;
  int old = -1;  // none right after a clear
  uint8_t first = 0;

  while (!sink.Full()) {
    int code = codes.Next(width);
    if (code < 0 || code == end) return;
    if (code == clear) {
      width = minCodeSize + 1;
      freeCode = clear + 2;
      old = -1;
      continue;
    }
    if (old < 0) {
      if (code >= clear) return;  // only a colour index can start a string
      first = static_cast<uint8_t>(code);
      sink.Put(first);
      old = code;
      continue;
    }
    if (code > freeCode) return;

    const int in = code;
    int top = 0;
    if (code == freeCode) {  // the string being defined: previous + its first
      stack[top++] = first;
      code = old;
    }
    // Every entry's prefix is a smaller code, so this ends within the stack.
    while (code >= clear && top < kStackSize - 1) {
      stack[top++] = suffix[code];
      code = prefix[code];
    }
    first = static_cast<uint8_t>(code);
    stack[top++] = first;

    if (freeCode < kMaxCodes) {
      prefix[freeCode] = static_cast<uint16_t>(old);
      suffix[freeCode] = first;
      ++freeCode;
      if (freeCode == 1 << width && width < kMaxCodeWidth) ++width;
    }
    old = in;
    while (top > 0) sink.Put(stack[--top]);
  }
}

}  // namespace

std::unique_ptr<Image> GetGIFImage(const std::string& fileName) {
  PakFileHandle* file = PakFOpen(fileName, "rb");
  if (!file) return nullptr;
  FileCloser closer{file};

  uint8_t signature[6];
  if (!ReadBytes(file, signature, 6)) return nullptr;
  if (std::memcmp(signature, "GIF87", 5) != 0 && std::memcmp(signature, "GIF89", 5) != 0)
    return nullptr;

  // The logical screen: only its colour table matters.
  uint8_t screen[7];
  if (!ReadBytes(file, screen, 7)) return nullptr;
  ColorTable table;
  if ((screen[4] & 0x80) && !table.Read(file, screen[4])) return nullptr;

  int transparent = -1;
  for (;;) {
    const int byte = ReadByte(file);
    if (byte < 0 || byte == ';') return nullptr;  // no image
    if (byte == ',') break;
    if (byte != '!') continue;  // stray bytes between blocks
    const int label = ReadByte(file);
    if (label < 0) return nullptr;
    bool firstBlock = true;
    for (;;) {
      const int length = ReadByte(file);
      if (length < 0) return nullptr;
      if (length == 0) break;
      uint8_t data[256];
      if (!ReadBytes(file, data, static_cast<size_t>(length))) return nullptr;
      // Graphic control: flags, delay (2), transparent index.
      if (label == 0xF9 && firstBlock && length >= 4 && (data[0] & 1)) transparent = data[3];
      firstBlock = false;
    }
  }

  uint8_t descriptor[9];
  if (!ReadBytes(file, descriptor, 9)) return nullptr;
  const int width = Word(descriptor + 4);
  const int height = Word(descriptor + 6);
  const uint8_t flags = descriptor[8];
  if (!SizeAllowed(width, height)) return nullptr;
  // A local table replaces the global one entirely.
  if ((flags & 0x80) && !table.Read(file, flags)) return nullptr;
  const bool interlaced = (flags & 0x40) != 0;

  // Code sizes outside 2..8 cannot carry 8-bit indices within 12-bit codes.
  const int minCodeSize = ReadByte(file);
  if (minCodeSize < 2 || minCodeSize > 8) return nullptr;

  auto image = std::make_unique<Image>();
  if (!image->Allocate(width, height)) return nullptr;
  CodeReader codes(file);
  PixelSink sink(*image, table, transparent, interlaced);
  Decode(codes, minCodeSize, sink);
  return image;
}

}  // namespace ImageLib
