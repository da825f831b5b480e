#pragma once
// A small GIF writer for tests: file blocks put together piece by piece and
// an LZW compressor of its own (a dictionary of strings, not a mirror of the
// decoder), so a test knows every index it encoded. Blocks can be damaged or
// left out at will; the compressor reports where each code ends and how many
// pixels are complete after it, so the effect of cutting a file is known.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gif_encoder {

inline std::string Word(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

inline std::string Byte(int value) { return std::string(1, static_cast<char>(value & 0xFF)); }

// The size field of a table of `count` entries: 2^(field + 1) >= count.
inline int TableSizeField(size_t count) {
  int field = 0;
  while ((size_t{2} << field) < count) ++field;
  return field;
}

// A colour table (0xRRGGBB entries) padded with black to its power of two.
inline std::string TableBytes(const std::vector<uint32_t>& colors) {
  const size_t padded = size_t{2} << TableSizeField(colors.size());
  std::string out;
  for (size_t i = 0; i < padded; ++i) {
    const uint32_t c = i < colors.size() ? colors[i] : 0;
    out += Byte(static_cast<int>(c >> 16)) + Byte(static_cast<int>(c >> 8)) +
           Byte(static_cast<int>(c));
  }
  return out;
}

// Signature ("GIF" + version), logical screen and the global table (none
// when `globalTable` is empty).
inline std::string Header(const std::string& version, int screenWidth, int screenHeight,
                          const std::vector<uint32_t>& globalTable) {
  int flags = 0;
  if (!globalTable.empty()) flags = 0x80 | TableSizeField(globalTable.size());
  return "GIF" + version + Word(screenWidth) + Word(screenHeight) + Byte(flags) + Byte(0) +
         Byte(0) + (globalTable.empty() ? std::string() : TableBytes(globalTable));
}

// Data in sub-blocks of at most `blockSize` bytes, then the zero block.
inline std::string SubBlocks(const std::string& data, size_t blockSize = 255) {
  std::string out;
  for (size_t at = 0; at < data.size(); at += blockSize) {
    const std::string part = data.substr(at, blockSize);
    out += Byte(static_cast<int>(part.size())) + part;
  }
  return out + Byte(0);
}

inline std::string Extension(int label, const std::vector<std::string>& blocks) {
  std::string out = "!" + Byte(label);
  for (const std::string& b : blocks) out += Byte(static_cast<int>(b.size())) + b;
  return out + Byte(0);
}

// Graphic control: disposal 0, delay 10; the transparent index is stored
// whether or not the flag that makes it count is set.
inline std::string GraphicControl(int transparentIndex, bool transparentFlag) {
  return Extension(0xF9, {Byte(transparentFlag ? 1 : 0) + Word(10) + Byte(transparentIndex)});
}

inline std::string Comment(const std::string& text) { return Extension(0xFE, {text}); }

inline std::string Application() { return Extension(0xFF, {"NETSCAPE2.0", Byte(1) + Word(0)}); }

// Image descriptor (and local table when given).
inline std::string Descriptor(int left, int top, int width, int height,
                              const std::vector<uint32_t>& localTable, bool interlaced) {
  int flags = interlaced ? 0x40 : 0;
  if (!localTable.empty()) flags |= 0x80 | TableSizeField(localTable.size());
  return "," + Word(left) + Word(top) + Word(width) + Word(height) + Byte(flags) +
         (localTable.empty() ? std::string() : TableBytes(localTable));
}

// Codes packed least significant bit first.
class BitWriter {
 public:
  void Put(int code, int width) {
    for (int i = 0; i < width; ++i) {
      if (bits_ % 8 == 0) bytes_.push_back('\0');
      if ((code >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (1 << (bits_ % 8)));
      ++bits_;
    }
  }
  size_t bits() const { return bits_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t bits_ = 0;
};

// Explicit codes, each with its width, for streams no encoder would write.
inline std::string PackCodes(const std::vector<std::pair<int, int>>& codesAndWidths) {
  BitWriter writer;
  for (const auto& [code, width] : codesAndWidths) writer.Put(code, width);
  return writer.bytes();
}

enum class ClearPolicy {
  kWhenFull,  // a clear code as soon as the table is full
  kDeferred,  // never: the table stays full and frozen to the end
  kEvery,     // after every `clearEvery` data codes (and when full)
};

struct LzwOptions {
  int minCodeSize = 8;
  ClearPolicy clear = ClearPolicy::kWhenFull;
  int clearEvery = 0;
  bool leadingClear = true;
};

struct LzwStream {
  std::string bytes;  // packed codes, not yet in sub-blocks
  // Per code written: the bit just after it, and the pixels complete once a
  // decoder has read it.
  std::vector<size_t> codeEndBit;
  std::vector<size_t> pixelsAfter;
  int kwkwkCodes = 0;  // codes naming the entry the decoder is about to make
  int clearCodes = 0;
  bool tableFilled = false;

  // Pixels a decoder gets from the first `byteCount` bytes.
  size_t PixelsWithin(size_t byteCount) const {
    size_t pixels = 0;
    for (size_t i = 0; i < codeEndBit.size() && codeEndBit[i] <= byteCount * 8; ++i)
      pixels = pixelsAfter[i];
    return pixels;
  }
};

inline LzwStream Compress(const std::vector<uint8_t>& indices, const LzwOptions& options) {
  const int m = options.minCodeSize;
  const int clear = 1 << m;
  const int end = clear + 1;
  LzwStream out;
  BitWriter writer;
  std::map<std::pair<int, int>, int> dictionary;  // (prefix code, index) -> code
  std::map<int, size_t> lengths;                  // string length of each entry
  int next = clear + 2;
  int width = m + 1;
  size_t pixels = 0;
  int dataCodesSinceClear = 0;
  bool addedSinceLastCode = false;
  auto emit = [&](int code, size_t stringLength) {
    writer.Put(code, width);
    pixels += stringLength;
    out.codeEndBit.push_back(writer.bits());
    out.pixelsAfter.push_back(pixels);
  };
  auto reset = [&] {
    dictionary.clear();
    lengths.clear();
    next = clear + 2;
    width = m + 1;
    dataCodesSinceClear = 0;
    addedSinceLastCode = false;
  };
  auto emitClear = [&] {
    emit(clear, 0);
    ++out.clearCodes;
    reset();
  };
  auto length = [&](int code) { return code < clear ? size_t{1} : lengths[code]; };

  if (options.leadingClear) emitClear();
  if (!indices.empty()) {
    int current = indices[0];
    // The decoder's table lags one entry behind ours: it makes the entry we
    // made after the previous code only when it reads this one.
    auto emitData = [&](int code) {
      if (addedSinceLastCode && code == next - 1) ++out.kwkwkCodes;
      emit(code, length(code));
      ++dataCodesSinceClear;
      addedSinceLastCode = false;
    };
    for (size_t i = 1; i < indices.size(); ++i) {
      const int c = indices[i];
      auto found = dictionary.find({current, c});
      if (found != dictionary.end()) {
        current = found->second;
        continue;
      }
      emitData(current);
      if (next < 4096) {
        dictionary[{current, c}] = next;
        lengths[next] = length(current) + 1;
        ++next;
        addedSinceLastCode = true;
        if (next > (1 << width) && width < 12) ++width;
      }
      if (next == 4096) out.tableFilled = true;
      const bool full = next == 4096;
      if ((full && options.clear != ClearPolicy::kDeferred) ||
          (options.clear == ClearPolicy::kEvery && dataCodesSinceClear == options.clearEvery))
        emitClear();
      current = c;
    }
    emitData(current);
    // The decoder adds an entry for that last code before it reads the end
    // code, and may widen its codes for it.
    if (next == (1 << width) && width < 12 && dataCodesSinceClear > 1) ++width;
  }
  emit(end, 0);
  out.bytes = writer.bytes();
  return out;
}

// The rows of an image in the order a file stores them.
inline std::vector<int> FileRowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  for (int y = 0; y < height; y += 8) rows.push_back(y);
  for (int y = 4; y < height; y += 8) rows.push_back(y);
  for (int y = 2; y < height; y += 4) rows.push_back(y);
  for (int y = 1; y < height; y += 2) rows.push_back(y);
  return rows;
}

// Indices of an image (rows from the top) in file order.
inline std::vector<uint8_t> InFileOrder(const std::vector<uint8_t>& indices, int width, int height,
                                        bool interlaced) {
  std::vector<uint8_t> out;
  for (int y : FileRowOrder(height, interlaced))
    out.insert(out.end(), indices.begin() + static_cast<ptrdiff_t>(y) * width,
               indices.begin() + static_cast<ptrdiff_t>(y + 1) * width);
  return out;
}

}  // namespace gif_encoder
