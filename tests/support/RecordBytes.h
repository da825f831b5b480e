#pragma once
// A saved record spelled out field by field, little-endian as the object
// stream lays it out, for golden bytes and fuzz seeds written by hand.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace test_support {

struct RecordBytes {
  std::string bytes;
  RecordBytes& i32(int32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF));
    return *this;
  }
  RecordBytes& u8(uint8_t value) {
    bytes.push_back(static_cast<char>(value));
    return *this;
  }
  RecordBytes& f32(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return i32(static_cast<int32_t>(bits));
  }
  // An int32 length, then the bytes.
  RecordBytes& str(std::string_view text) {
    i32(static_cast<int32_t>(text.size()));
    bytes.append(text);
    return *this;
  }
  RecordBytes& add(const RecordBytes& other) {
    bytes += other.bytes;
    return *this;
  }
};

}  // namespace test_support
