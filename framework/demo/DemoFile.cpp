/*
 * Turns a demo's header and input stream into one byte image and back. ParseFile walks an image
 * front to back through a bounds-checked reader, collecting fields in a local header that reaches
 * the caller once the whole image has been accepted. ReadFile loads a file and passes its bytes to
 * ParseFile; WriteFile stores what BuildFile lays out. The two directions share no layout table,
 * so a field added to or moved in one must change in the other too. The numbered-name pair at the
 * end works on text alone.
 */
#include "framework/demo/DemoFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>

namespace Kovra::demo {
namespace {

// Little-endian reads from a file image that refuse to run past its end.
class ImageReader {
 public:
  ImageReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // A failed read changes neither the position nor the output. Assembling the value from single
  // bytes makes the result independent of the host's byte order and of the alignment of data_.
  bool Read32(uint32_t* value) {
    if (Left() < 4) return false;
    *value = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 |
             uint32_t(data_[pos_ + 2]) << 16 | uint32_t(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }
  bool Read16(uint16_t* value) {
    if (Left() < 2) return false;
    *value = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
  }
  bool ReadBytes(size_t n, const uint8_t** bytes) {
    // Comparing with what is left, instead of adding n to pos_, keeps a huge n from wrapping round
    // the test.
    if (Left() < n) return false;
    *bytes = data_ + pos_;
    pos_ += n;
    return true;
  }
  // Cannot wrap below zero, because pos_ moves only after a check that enough bytes remain.
  size_t Left() const { return size_ - pos_; }

 private:
  // Borrowed: the image must outlive the reader and the pointers that ReadBytes hands out.
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Low byte first, so kMagic is stored as 78 EF BE 42.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The cast matters: std::tolower is undefined for negative values other than EOF, which a plain
// char above 127 can be.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Tests whether b stands in a at offset; text after it is ignored. The offset must not exceed
// a.size(), or the subtraction wraps.
bool SameIgnoringCase(const std::string& a, size_t offset, const std::string& b) {
  if (a.size() - offset < b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i) {
    if (Lower(a[offset + i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

ReadStatus ParseFile(const uint8_t* data, size_t size, const std::string& expectedProduct,
                     FileHeader* header, Buffer* stream) {
  ImageReader in(data, size);
  FileHeader result;
  uint32_t magic = 0;
  if (!in.Read32(&magic) || magic != kMagic) return ReadStatus::Invalid;
  if (!in.Read32(&result.version) || !in.Read32(&result.seed)) return ReadStatus::Invalid;

  uint16_t nameLength = 0;
  if (!in.Read16(&nameLength)) return ReadStatus::Invalid;
  const size_t nameBytes = std::min<size_t>(nameLength, kMaxProductNameLength);
  const uint8_t* name = nullptr;
  if (!in.ReadBytes(nameBytes, &name)) return ReadStatus::Invalid;
  result.productName.assign(reinterpret_cast<const char*>(name), nameBytes);
  if (result.productName != expectedProduct) {
    // Only the name is handed out here, so that the caller can say which product the demo belongs
    // to.
    if (header != nullptr) header->productName = result.productName;
    return ReadStatus::WrongProduct;
  }

  // Versions are compared as the signed numbers the writer meant.
  if (static_cast<int32_t>(result.version) > 1) {
    uint32_t blockLength = 0;
    if (!in.Read32(&blockLength)) return ReadStatus::Invalid;
    // The block must leave room for the length field and the stream.
    if (blockLength >= in.Left()) return ReadStatus::Invalid;
    const uint8_t* block = nullptr;
    // Cannot fail, since the length was just checked against the bytes left.
    in.ReadBytes(blockLength, &block);
    Buffer markers;
    markers.SetData(block, blockLength);
    const uint32_t count = markers.ReadLong();
    // Ending at the block's end keeps a damaged count from driving the loop. A count of 3 in a
    // block that holds two markers leaves two in the list, and the check below rejects the image.
    while (result.markers.size() < count && !markers.IsAtEnd()) {
      Marker marker;
      marker.name = markers.ReadString();
      marker.update = static_cast<int32_t>(markers.ReadLong());
      result.markers.push_back(std::move(marker));
    }
    if (result.markers.size() < count) return ReadStatus::Invalid;
  }

  uint32_t length = 0;
  if (!in.Read32(&length)) return ReadStatus::Invalid;
  result.length = static_cast<int32_t>(length);
  // At least one stream byte must follow the length field.
  if (in.Left() < 1) return ReadStatus::Invalid;

  const uint8_t* rest = nullptr;
  const size_t restSize = in.Left();
  in.ReadBytes(restSize, &rest);
  if (stream != nullptr) {
    stream->Clear();
    stream->SetData(rest, restSize);
    stream->ResetRead();
  }
  // Moved out last, so an Invalid result leaves the caller's header as it was.
  if (header != nullptr) *header = std::move(result);
  return ReadStatus::Ok;
}

ReadStatus ReadFile(const std::string& path, const std::string& expectedProduct, FileHeader* header,
                    Buffer* stream, std::string* errorText) {
  auto fail = [&](ReadStatus status, const std::string& product) {
    if (errorText != nullptr) *errorText = ErrorText(status, path, product);
    return status;
  };
  // The deleter closes the file on each return path and is not called for a null pointer.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return fail(ReadStatus::NotFound, {});
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  // fread returns 0 both at the end of the file and on an error; this tells them apart, so a
  // partly read file is not parsed.
  if (std::ferror(file.get())) return fail(ReadStatus::Invalid, {});
  // Parsed into a local, so the caller's header stays untouched on failure; the product name found
  // travels in the error text instead.
  FileHeader parsed;
  const ReadStatus status = ParseFile(bytes.data(), bytes.size(), expectedProduct, &parsed, stream);
  if (status != ReadStatus::Ok) return fail(status, parsed.productName);
  if (header != nullptr) *header = std::move(parsed);
  return ReadStatus::Ok;
}

std::string ErrorText(ReadStatus status, const std::string& fileName,
                      const std::string& productInFile) {
  switch (status) {
    case ReadStatus::Ok:
      return {};
    case ReadStatus::NotFound:
      return "Demo file not found: " + fileName;
    case ReadStatus::Invalid:
      return "Invalid demo file.";
    case ReadStatus::WrongProduct:
      return "This demo file appears to be for '" + productInFile + "'";
  }
  // Reached only by a value that is none of the enumerators.
  return "Invalid demo file.";
}

// The version written is kWriterVersion whatever header.version says, which is why the marker
// block is written unconditionally.
std::vector<uint8_t> BuildFile(const FileHeader& header, const Buffer& stream) {
  std::vector<uint8_t> out;
  Put32(out, kMagic);
  Put32(out, kWriterVersion);
  Put32(out, header.seed);
  // The 16-bit length field has to describe the bytes that follow it.
  const size_t nameLength =
      std::min<size_t>(header.productName.size(), std::numeric_limits<uint16_t>::max());
  out.push_back(static_cast<uint8_t>(nameLength));
  out.push_back(static_cast<uint8_t>(nameLength >> 8));
  out.insert(out.end(), header.productName.begin(), header.productName.begin() + nameLength);

  // Built in a buffer of its own because its byte length has to stand before it in the image.
  Buffer markers;
  markers.WriteLong(static_cast<uint32_t>(header.markers.size()));
  for (const Marker& marker : header.markers) {
    markers.WriteString(marker.name);
    markers.WriteLong(static_cast<uint32_t>(marker.update));
  }
  Put32(out, static_cast<uint32_t>(markers.GetDataLength()));
  out.insert(out.end(), markers.GetData(), markers.GetData() + markers.GetDataLength());

  Put32(out, static_cast<uint32_t>(header.length));
  if (const uint8_t* bytes = stream.GetData())
    out.insert(out.end(), bytes, bytes + stream.GetDataLength());
  return out;
}

bool WriteFile(const std::string& path, const FileHeader& header, const Buffer& stream) {
  const std::vector<uint8_t> image = BuildFile(header, stream);
  FILE* file = std::fopen(path.c_str(), "w+b");
  if (file == nullptr) return false;
  // Buffered bytes may reach the disk only at the close, so both results count. Keeping them in
  // separate statements closes the file even after a short write.
  const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

std::string NumberedFileName(const std::string& prefix, int number) {
  return prefix + std::to_string(number) + kFileExtension;
}

bool ParseNumberedFileName(const std::string& prefix, const std::string& fileName, int* number) {
  const std::string extension = kFileExtension;
  // Demands at least one character between prefix and extension, and keeps both offsets below in
  // range. For the prefix "demo", "demo12.dmo" has 10 characters against 8, and the digits are
  // those at 4 and 5.
  if (fileName.size() <= prefix.size() + extension.size()) return false;
  if (!SameIgnoringCase(fileName, 0, prefix)) return false;
  const size_t digitsEnd = fileName.size() - extension.size();
  if (!SameIgnoringCase(fileName, digitsEnd, extension)) return false;
  // 64 bits hold ten times the largest int plus 9, so the range check after each digit comes
  // before any overflow. Leading zeros pass: "demo007.dmo" gives 7.
  int64_t value = 0;
  for (size_t i = prefix.size(); i < digitsEnd; ++i) {
    const char c = fileName[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int>::max()) return false;
  }
  if (number != nullptr) *number = static_cast<int>(value);
  return true;
}

}  // namespace Kovra::demo
