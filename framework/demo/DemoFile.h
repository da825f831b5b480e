#pragma once
// Demo files: a header (magic, version, random seed, product name, marker
// block, length in updates) and the bit-packed input stream after it.
// Integers are little-endian.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/Buffer.h"

namespace Kovra::demo {

inline constexpr uint32_t kMagic = 0x42BEEF78u;
// The version this system writes; version 1 and older files have no marker
// block.
inline constexpr uint32_t kWriterVersion = 2;
// The reader takes at most this many bytes of the product name.
inline constexpr int kMaxProductNameLength = 255;
inline constexpr const char* kFileExtension = ".dmo";

struct Marker {
  std::string name;
  int update = 0;
};

struct FileHeader {
  uint32_t version = kWriterVersion;
  uint32_t seed = 0;
  std::string productName;
  std::vector<Marker> markers;
  // The update count at the end of the recording.
  int length = 0;
};

enum class ReadStatus {
  Ok,
  NotFound,      // "Demo file not found: <file name>"
  Invalid,       // "Invalid demo file."
  WrongProduct,  // "This demo file appears to be for '<name>'"
};

// Reads a whole file image. On Ok the header is filled and `stream` holds
// the input stream with its read position at 0. The product name read is
// kept in header->productName on WrongProduct too.
ReadStatus ParseFile(const uint8_t* data, size_t size, const std::string& expectedProduct,
                     FileHeader* header, Buffer* stream);
// Reads the file at `path` (directly, not through the packages) and parses
// it; on failure `errorText` gets the reader's message.
ReadStatus ReadFile(const std::string& path, const std::string& expectedProduct, FileHeader* header,
                    Buffer* stream, std::string* errorText);
// The message for a status; `fileName` and `productInFile` fill it in.
std::string ErrorText(ReadStatus status, const std::string& fileName,
                      const std::string& productInFile);

// The image of a file of the writer's version with the header's seed,
// product name, markers and length and the given stream bytes.
std::vector<uint8_t> BuildFile(const FileHeader& header, const Buffer& stream);
// Writes BuildFile's image to `path` ("w+b"); false when it cannot be made.
bool WriteFile(const std::string& path, const FileHeader& header, const Buffer& stream);

// Numbered demo files: prefix + decimal number + ".dmo". The parser accepts
// only that exact shape (letter case of prefix and extension aside), so that
// nothing else in a folder is ever taken for a numbered demo.
std::string NumberedFileName(const std::string& prefix, int number);
bool ParseNumberedFileName(const std::string& prefix, const std::string& fileName, int* number);

}  // namespace Kovra::demo
