/*
 * Reads and writes the directory at the head of a package and supplies the scrambling and time
 * conversions that go with it. ReadDirectory walks the image with a bounded Reader that
 * descrambles as it goes, adds up the entry sizes, and turns them into file offsets once the end
 * of the directory is known. EncodeDirectory does the reverse through the put functions,
 * scrambling each byte as it is appended. Both build their result in a local and hand it over only
 * on success.
 */
#include "framework/pak/PakFormat.h"

#include <cstring>

namespace Kovra::pak {
namespace {

// Reads descrambled little-endian values from a bounded image.
class Reader {
 public:
  Reader(const uint8_t* image, size_t size, size_t position)
      : image_(image), size_(size), pos_(position) {}

  size_t position() const { return pos_; }
  // Cannot wrap, since each read checks it before moving pos_; a failed read leaves the position
  // where it was.
  size_t left() const { return size_ - pos_; }

  bool u8(uint8_t& value) {
    if (left() < 1) return false;
    value = image_[pos_++] ^ kScrambleByte;
    return true;
  }
  bool u32(uint32_t& value) {
    if (left() < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
      value |= static_cast<uint32_t>(image_[pos_ + i] ^ kScrambleByte) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool u64(uint64_t& value) {
    if (left() < 8) return false;
    value = 0;
    for (int i = 0; i < 8; ++i)
      value |= static_cast<uint64_t>(image_[pos_ + i] ^ kScrambleByte) << (8 * i);
    pos_ += 8;
    return true;
  }
  bool text(size_t length, std::string& value) {
    if (left() < length) return false;
    value.resize(length);
    ScrambleCopy(value.data(), image_ + pos_, length);
    pos_ += length;
    return true;
  }

 private:
  const uint8_t* image_;
  size_t size_;
  size_t pos_;
};

void put_u8(std::string& out, uint8_t value) {
  out.push_back(static_cast<char>(value ^ kScrambleByte));
}
void put_u32(std::string& out, uint32_t value) {
  // Lowest byte first, whatever the machine's byte order: 0x12345678 is appended as 78 56 34 12,
  // each byte scrambled.
  for (int i = 0; i < 4; ++i) put_u8(out, static_cast<uint8_t>(value >> (8 * i)));
}
void put_u64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) put_u8(out, static_cast<uint8_t>(value >> (8 * i)));
}

// 1601-01-01 to 1970-01-01 in seconds.
constexpr int64_t kEpochDifference = 11644473600;
constexpr uint64_t kTicksPerSecond = 10000000;

}  // namespace

const char* DirectoryErrorText(DirectoryError error) {
  switch (error) {
    case DirectoryError::none:
      return "no error";
    case DirectoryError::truncated_header:
      return "file too short for a package header";
    case DirectoryError::bad_magic:
      return "not a package (bad magic)";
    case DirectoryError::bad_version:
      return "unsupported package version";
    case DirectoryError::unclosed_directory:
      return "directory not closed before the end of the file";
    case DirectoryError::data_past_end:
      return "entry data runs past the end of the file";
    case DirectoryError::too_large:
      return "package of 4 GiB or more";
  }
  return "unknown error";
}

DirectoryError ReadDirectory(const uint8_t* image, size_t size,
                             std::vector<DirectoryEntry>& entries, size_t* used) {
  entries.clear();
  // Keeps every later offset within 32 bits, which the casts to uint32_t below rely on.
  if (size > kMaxPackageSize) return DirectoryError::too_large;
  Reader in(image, size, 0);
  uint32_t magic = 0, version = 0;
  if (!in.u32(magic) || !in.u32(version)) return DirectoryError::truncated_header;
  if (magic != kMagic) return DirectoryError::bad_magic;
  if (version != kVersion) return DirectoryError::bad_version;

  std::vector<DirectoryEntry> found;
  uint64_t data_size = 0;
  for (;;) {
    uint8_t flags = 0;
    if (!in.u8(flags)) return DirectoryError::unclosed_directory;
    // Only bit 7 is tested; a record's other flag bits are ignored.
    if (flags & kEndFlag) break;
    // Each record takes at least kRecordFixedSize bytes of the file, so the
    // table never grows beyond what the file can describe.
    DirectoryEntry entry;
    uint8_t length = 0;
    if (!in.u8(length) || !in.text(length, entry.name) || !in.u32(entry.size) ||
        !in.u64(entry.file_time))
      return DirectoryError::unclosed_directory;
    // The data begins after the directory, whose length is not known yet, so starts first count
    // from zero.
    entry.start = static_cast<uint32_t>(data_size);  // relative for now
    data_size += entry.size;
    // Checked for each record, so the sum stays small and the next start fits its 32 bits.
    if (data_size > size) return DirectoryError::data_past_end;
    found.push_back(std::move(entry));
  }
  const size_t data_start = in.position();
  if (data_size > in.left()) return DirectoryError::data_past_end;
  // Two records with 3-byte names and sizes 100 and 50 put the data at 8 + 17 + 17 + 1 = 43: the
  // starts 0 and 100 become 43 and 143, and used is 193.
  for (DirectoryEntry& entry : found) entry.start += static_cast<uint32_t>(data_start);
  entries = std::move(found);
  if (used != nullptr) *used = data_start + static_cast<size_t>(data_size);
  return DirectoryError::none;
}

bool EncodeDirectory(const std::vector<DirectoryEntry>& entries, std::string& out,
                     std::string& error) {
  std::string bytes;
  put_u32(bytes, kMagic);
  put_u32(bytes, kVersion);
  uint64_t data_size = 0;
  for (const DirectoryEntry& entry : entries) {
    // The length is stored in one byte, so a longer name would be cut off by the cast below.
    if (entry.name.size() > kMaxNameLength) {
      error = "name longer than 255 bytes: " + entry.name;
      return false;
    }
    put_u8(bytes, 0);
    put_u8(bytes, static_cast<uint8_t>(entry.name.size()));
    for (char c : entry.name) put_u8(bytes, static_cast<uint8_t>(c));
    put_u32(bytes, entry.size);
    put_u64(bytes, entry.file_time);
    data_size += entry.size;
  }
  put_u8(bytes, kEndFlag);
  // The limit covers the directory and the data together, though only the directory is produced
  // here.
  if (bytes.size() + data_size > kMaxPackageSize) {
    error = "the package would reach 4 GiB";
    return false;
  }
  out = std::move(bytes);
  return true;
}

void Scramble(void* bytes, size_t count) { ScrambleCopy(bytes, bytes, count); }

void ScrambleCopy(void* destination, const void* source, size_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  // Eight bytes at a time; the tail byte by byte.
  constexpr uint64_t kWord = 0x0101010101010101ull * kScrambleByte;
  size_t i = 0;
  // For 19 bytes this handles two words and leaves three to the tail. Each word is loaded before
  // it is stored at the same offset, so Scramble can pass one pointer as both source and
  // destination.
  for (; i + 8 <= count; i += 8) {
    uint64_t w;
    // Copying through memcpy allows addresses that are not aligned to 8 bytes.
    std::memcpy(&w, s + i, 8);
    w ^= kWord;
    std::memcpy(d + i, &w, 8);
  }
  for (; i < count; ++i) d[i] = s[i] ^ kScrambleByte;
}

uint64_t UnixToFileTime(int64_t seconds, uint32_t nanoseconds) {
  if (seconds < -kEpochDifference) return 0;
  const uint64_t since_1601 = static_cast<uint64_t>(seconds + kEpochDifference);
  // Beyond the range of a file time: the largest one.
  if (since_1601 > UINT64_MAX / kTicksPerSecond - 1) return UINT64_MAX;
  // The Unix epoch itself gives 116444736000000000. Nanoseconds become 100 ns ticks, dropping any
  // remainder: 250 adds 2.
  return since_1601 * kTicksPerSecond + (nanoseconds % 1000000000u) / 100;
}

void FileTimeToUnix(uint64_t file_time, int64_t& seconds, uint32_t& nanoseconds) {
  // Times before 1970 give negative seconds, while the nanoseconds still count forward from that
  // second and are not negative.
  seconds = static_cast<int64_t>(file_time / kTicksPerSecond) - kEpochDifference;
  nanoseconds = static_cast<uint32_t>(file_time % kTicksPerSecond) * 100;
}

}  // namespace Kovra::pak
