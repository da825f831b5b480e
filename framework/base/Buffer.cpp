#include "framework/base/Buffer.h"

#include <algorithm>
#include <cstring>

namespace Kovra {

namespace {

int ClampWidth(int n) { return std::clamp(n, 0, 32); }

}  // namespace

// Writes address the write position rather than blindly appending: after
// SetData the write position may lie inside the new data or past its end,
// and a write must then neither touch memory outside the data nor mix its
// bits with stale ones. When the write position is the end of the data (the
// normal case) this is exactly an append.
void Buffer::PutBits(uint32_t value, int n) {
  if (n <= 0) return;
  const int64_t end = write_position_ + n;
  const size_t needed = static_cast<size_t>((end + 7) / 8);
  if (data_.size() < needed) data_.resize(needed, 0);
  int64_t position = write_position_;
  while (n > 0) {
    const int shift = static_cast<int>(position & 7);
    const int take = std::min(8 - shift, n);
    const unsigned mask = ((1u << take) - 1u) << shift;
    uint8_t& byte = data_[static_cast<size_t>(position >> 3)];
    byte = static_cast<uint8_t>((byte & ~mask) | ((value << shift) & mask));
    value >>= take;  // take <= 8, so this never shifts by 32
    n -= take;
    position += take;
  }
  write_position_ = end;
  bit_length_ = std::max(bit_length_, end);
}

void Buffer::WriteByte(uint8_t value) { PutBits(value, 8); }

void Buffer::WriteBits(uint32_t value, int n) { PutBits(value, ClampWidth(n)); }

void Buffer::WriteBoolean(bool value) { WriteByte(value ? 1 : 0); }

void Buffer::WriteShort(uint16_t value) {
  WriteByte(static_cast<uint8_t>(value));
  WriteByte(static_cast<uint8_t>(value >> 8));
}

void Buffer::WriteLong(uint32_t value) {
  for (int i = 0; i < 4; ++i) WriteByte(static_cast<uint8_t>(value >> (8 * i)));
}

int Buffer::WriteString(const std::string& text) {
  const int length = static_cast<int>(std::min<size_t>(text.size(), kMaxStringLength));
  WriteShort(static_cast<uint16_t>(length));
  WriteBytes(text.data(), length);
  return length;
}

void Buffer::WriteBytes(const void* source, int n) {
  if (source == nullptr) return;
  const auto* bytes = static_cast<const uint8_t*>(source);
  for (int i = 0; i < n; ++i) WriteByte(bytes[i]);
}

uint8_t Buffer::ReadByte() {
  const int64_t p = read_position_;
  // The last byte this read touches is (p + 7) div 8 when p is not on a
  // byte boundary, p div 8 otherwise; both must lie inside the data.
  if ((p + 7) / 8 >= static_cast<int64_t>(data_.size())) return 0;
  const size_t index = static_cast<size_t>(p >> 3);
  const int shift = static_cast<int>(p & 7);
  unsigned value = data_[index] >> shift;
  if (shift != 0) value |= static_cast<unsigned>(data_[index + 1]) << (8 - shift);
  read_position_ += 8;
  return static_cast<uint8_t>(value);
}

uint32_t Buffer::ReadBits(int n, bool sign_extend) {
  n = ClampWidth(n);
  const int64_t limit = static_cast<int64_t>(data_.size()) * 8;
  const int available =
      read_position_ >= limit ? 0 : static_cast<int>(std::min<int64_t>(n, limit - read_position_));
  uint32_t result = 0;
  int taken = 0;
  while (taken < available) {
    const int shift = static_cast<int>(read_position_ & 7);
    const int take = std::min(8 - shift, available - taken);
    const uint32_t bits =
        (static_cast<uint32_t>(data_[static_cast<size_t>(read_position_ >> 3)]) >> shift) &
        ((1u << take) - 1u);
    result |= bits << taken;
    taken += take;
    read_position_ += take;
  }
  if (sign_extend && taken > 0 && ((result >> (taken - 1)) & 1u) != 0 && n < 32) {
    result |= ~0u << n;
  }
  return result;
}

bool Buffer::ReadBoolean() { return ReadByte() != 0; }

uint16_t Buffer::ReadShort() {
  const unsigned low = ReadByte();
  const unsigned high = ReadByte();
  return static_cast<uint16_t>(low | (high << 8));
}

uint32_t Buffer::ReadLong() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(ReadByte()) << (8 * i);
  return value;
}

std::string Buffer::ReadString() {
  const int length = static_cast<int16_t>(ReadShort());
  if (length <= 0) return std::string();
  // A length from damaged data must not invent bytes: take only what is left.
  const size_t count = std::min(static_cast<size_t>(length), GetBytesLeft());
  std::string text(count, '\0');
  for (size_t i = 0; i < count; ++i) text[i] = static_cast<char>(ReadByte());
  return text;
}

int Buffer::ReadBytes(void* dest, int n) {
  if (n <= 0 || dest == nullptr) return 0;
  auto* bytes = static_cast<uint8_t*>(dest);
  for (int i = 0; i < n; ++i) bytes[i] = ReadByte();
  return n;
}

void Buffer::Clear() {
  data_.clear();
  bit_length_ = 0;
  read_position_ = 0;
  write_position_ = 0;
}

void Buffer::SetData(const void* source, size_t n) {
  if (source == nullptr) n = 0;
  // Copy first: the source may be this buffer's own data.
  const auto* bytes = static_cast<const uint8_t*>(source);
  std::vector<uint8_t> copy(bytes, bytes + n);
  data_.swap(copy);
  bit_length_ = static_cast<int64_t>(n) * 8;
}

size_t Buffer::GetBytesLeft() const {
  const int64_t limit = static_cast<int64_t>(data_.size()) * 8;
  if (read_position_ >= limit) return 0;
  return static_cast<size_t>((limit - read_position_) / 8);
}

}  // namespace Kovra
