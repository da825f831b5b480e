#pragma once
// A growable byte buffer with separate bit-exact read and write positions.
// Whole values (bytes, 16- and 32-bit integers, strings, byte blocks) and bit
// fields of up to 32 bits mix freely, without any alignment. It carries the
// demo input stream, where most events are a few bits.
//
// Bit order: stream bit k is bit (k mod 8), from the least significant end,
// of byte k div 8. A bit field is stored lowest bit first and multi-byte
// integers are little-endian, so a byte written at a byte boundary is stored
// unchanged.
//
// Reads never fail: past the end of the data ReadByte gives 0 without moving
// and ReadBits gives the bits it could take (the missing ones 0). Callers that
// must tell truncated data from real data use IsAtEnd or GetBytesLeft.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kovra {

class Buffer {
 public:
  // Longest string WriteString stores: ReadString takes the length back as
  // a signed 16-bit number.
  static constexpr int kMaxStringLength = 32767;

  Buffer() = default;
  Buffer(const Buffer&) = default;
  Buffer& operator=(const Buffer&) = default;
  Buffer(Buffer&&) = default;
  Buffer& operator=(Buffer&&) = default;
  virtual ~Buffer() = default;

  // ---- Writing: each puts its bits at the write position and advances it.
  void WriteByte(uint8_t value);
  // The low n bits of value, lowest first; n is 0 to 32 (clamped to that).
  void WriteBits(uint32_t value, int n);
  // A whole byte, 1 or 0.
  void WriteBoolean(bool value);
  void WriteShort(uint16_t value);
  void WriteLong(uint32_t value);
  // The length as a 16-bit value, then the bytes. Strings longer than
  // kMaxStringLength keep only their first kMaxStringLength bytes. Returns the
  // number of the string's bytes written.
  int WriteString(const std::string& text);
  // n bytes; a negative n writes nothing.
  void WriteBytes(const void* source, int n);

  // ---- Reading: each takes its bits at the read position and advances it.
  // 0 without moving when the byte, or its second half, lies past the data.
  uint8_t ReadByte();
  // n bits (0 to 32, clamped), the first taken into bit 0. Stops at the end of
  // the data. With sign_extend, bits n to 31 are set when the last bit taken
  // was 1.
  uint32_t ReadBits(int n, bool sign_extend = false);
  bool ReadBoolean();
  uint16_t ReadShort();
  uint32_t ReadLong();
  // A signed 16-bit length, then that many bytes; a negative length gives an
  // empty string. A length larger than the data left gives only the bytes
  // that are there.
  std::string ReadString();
  // n bytes into dest (0 for those past the data); returns n, or 0 when n is
  // negative.
  int ReadBytes(void* dest, int n);

  // ---- Whole buffer.
  // Empties the data; bit length and both positions 0.
  void Clear();
  // Replaces the data by a copy of the n bytes; the bit length becomes 8 * n,
  // the read and write positions stay.
  void SetData(const void* source, size_t n);
  // Read position 0.
  void ResetRead() { read_position_ = 0; }
  // The first byte, or nullptr when the data is empty.
  const uint8_t* GetData() const { return data_.empty() ? nullptr : data_.data(); }
  // (bit length + 7) div 8.
  size_t GetDataLength() const { return data_.size(); }
  // The read position is not below the bit length.
  bool IsAtEnd() const { return read_position_ >= bit_length_; }
  // How many ReadByte calls from here still return data: the bound for a
  // length read from the stream before anything is allocated for it.
  size_t GetBytesLeft() const;

 private:
  void PutBits(uint32_t value, int n);

  std::vector<uint8_t> data_;
  // Bit counts are 64-bit so that data beyond 256 MB does not overflow them.
  // data_.size() == (bit_length_ + 7) / 8 always holds.
  int64_t bit_length_ = 0;
  int64_t read_position_ = 0;
  int64_t write_position_ = 0;
};

}  // namespace Kovra
