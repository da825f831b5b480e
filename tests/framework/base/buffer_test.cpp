#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "framework/base/Buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Contents(const Kovra::Buffer& buffer) {
  const uint8_t* data = buffer.GetData();
  return data ? Bytes(data, data + buffer.GetDataLength()) : Bytes();
}

Kovra::Buffer Filled(const Bytes& bytes) {
  Kovra::Buffer buffer;
  buffer.SetData(bytes.data(), bytes.size());
  return buffer;
}

// An independent model of the stream: one element per bit, packed at the
// end, lowest bit of each byte first.
class BitModel {
 public:
  void Put(uint64_t value, int n) {
    for (int i = 0; i < n; ++i) bits_.push_back(((value >> i) & 1u) != 0);
  }
  size_t bit_count() const { return bits_.size(); }
  Bytes Pack() const {
    Bytes bytes((bits_.size() + 7) / 8, 0);
    for (size_t k = 0; k < bits_.size(); ++k) {
      if (bits_[k]) bytes[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
    }
    return bytes;
  }

 private:
  std::vector<bool> bits_;
};

// ---- Golden bytes -------------------------------------------------------------------

struct GoldenCase {
  const char* name;
  std::function<void(Kovra::Buffer&)> write;
  Bytes bytes;
  int bits;  // bit length, seen through IsAtEnd
};

// Reads `bits` bits one at a time and checks that IsAtEnd turns true exactly
// after the last of them: the only outside view of the bit length.
void ExpectBitLength(Kovra::Buffer buffer, int bits) {
  buffer.ResetRead();
  for (int k = 0; k < bits; ++k) {
    ASSERT_FALSE(buffer.IsAtEnd()) << "at bit " << k << " of " << bits;
    buffer.ReadBits(1);
  }
  EXPECT_TRUE(buffer.IsAtEnd());
}

TEST(BufferGolden, WritesGiveTheseBytes) {
  const GoldenCase cases[] = {
      // 5 = 101 fills bits 0..2; 0xFF << 3 fills bits 3..7 (0xF8 | 5 = 0xFD);
      // 0xFF >> 5 = 7 goes to the low 3 bits of the next byte.
      {"three bits then a byte",
       [](Kovra::Buffer& b) {
         b.WriteBits(5, 3);
         b.WriteByte(0xFF);
       },
       {0xFD, 0x07},
       11},
      // At byte boundaries every value is stored unchanged, little-endian.
      {"aligned byte, short, long",
       [](Kovra::Buffer& b) {
         b.WriteByte(0xAB);
         b.WriteShort(0x1234);
         b.WriteLong(0xDEADBEEF);
       },
       {0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE},
       56},
      // Length 0 as a short and nothing else.
      {"empty string", [](Kovra::Buffer& b) { b.WriteString(""); }, {0x00, 0x00}, 16},
      {"string", [](Kovra::Buffer& b) { b.WriteString("ab"); }, {0x02, 0x00, 'a', 'b'}, 32},
      // A boolean is a whole byte 1 or 0.
      {"booleans",
       [](Kovra::Buffer& b) {
         b.WriteBoolean(true);
         b.WriteBoolean(false);
       },
       {0x01, 0x00},
       16},
      // Bit 0 set, then the byte 1 at offset 1 sets bit 1: 0x03; its top bit
      // (0) spills into byte 1.
      {"one bit then a boolean",
       [](Kovra::Buffer& b) {
         b.WriteBits(1, 1);
         b.WriteBoolean(true);
       },
       {0x03, 0x00},
       9},
      // 32 ones after a zero bit: bits 1..32 set, 0xFE FF FF FF 01.
      {"32 bits at offset 1",
       [](Kovra::Buffer& b) {
         b.WriteBits(0, 1);
         b.WriteBits(0xFFFFFFFF, 32);
       },
       {0xFE, 0xFF, 0xFF, 0xFF, 0x01},
       33},
      // Only the low n bits of the value are written.
      {"high bits of the value ignored", [](Kovra::Buffer& b) { b.WriteBits(0xFF, 4); }, {0x0F}, 4},
      {"zero-width field", [](Kovra::Buffer& b) { b.WriteBits(0xABCD, 0); }, {}, 0},
      // A short mouse move of the demo stream, 18 bits: gap 3 (bits 0..3 =
      // 1,1,0,0), form 1 (bit 4), number 0 (bit 5), dx 5 (bits 6..11 =
      // 1,0,1,0,0,0), dy -3 = 111101 (bits 12..17 = 1,0,1,1,1,1).
      // Byte 0 = bits 0,1,4,6 = 0x53; byte 1 = bits 8,12,14,15 = 0xD1;
      // byte 2 = bits 16,17 = 0x03.
      {"demo mouse move",
       [](Kovra::Buffer& b) {
         b.WriteBits(3, 4);
         b.WriteBits(1, 1);
         b.WriteBits(0, 1);
         b.WriteBits(5, 6);
         b.WriteBits(static_cast<uint32_t>(-3), 6);
       },
       {0x53, 0xD1, 0x03},
       18},
      // Widths outside 0..32 are clamped: 40 writes 32 bits, -1 writes none.
      {"width clamped",
       [](Kovra::Buffer& b) {
         b.WriteBits(0x12345678, 40);
         b.WriteBits(0xFF, -1);
       },
       {0x78, 0x56, 0x34, 0x12},
       32},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    Kovra::Buffer buffer;
    c.write(buffer);
    EXPECT_EQ(Contents(buffer), c.bytes);
    EXPECT_EQ(buffer.GetDataLength(), c.bytes.size());
    ExpectBitLength(buffer, c.bits);
  }
}

// Values at odd bit positions, each following on from the last.
class BufferMixedStream : public ::testing::Test {
 protected:
  void SetUp() override {
    buffer_.WriteBits(5, 3);                  // bits 0..2
    buffer_.WriteLong(0x12345678);            // bits 3..34
    buffer_.WriteByte(0xA5);                  // bits 35..42
    EXPECT_EQ(buffer_.WriteString("Hi"), 2);  // bits 43..74
    buffer_.WriteBits(0x1F5, 9);              // bits 75..83
    buffer_.WriteBoolean(true);               // bits 84..91
    buffer_.WriteShort(0xBEEF);               // bits 92..107
    buffer_.WriteBits(1, 1);                  // bit 108
  }
  Kovra::Buffer buffer_;
};

TEST_F(BufferMixedStream, PacksToTheGoldenBytes) {
  // Every byte of a value written at offset r puts (byte << r) into the
  // current byte and (byte >> (8 - r)) into the next.
  //  0: 5 | (0x78 << 3) & FF = 05 | C0                 = C5
  //  1: (0x78 >> 5) | (0x56 << 3) & FF = 03 | B0       = B3
  //  2: (0x56 >> 5) | (0x34 << 3) & FF = 02 | A0       = A2
  //  3: (0x34 >> 5) | (0x12 << 3) & FF = 01 | 90       = 91
  //  4: (0x12 >> 5) | (0xA5 << 3) & FF = 00 | 28       = 28
  //  5: (0xA5 >> 5) | (0x02 << 3)      = 05 | 10       = 15   (string length 2)
  //  6: (0x02 >> 5) | (0x00 << 3)      = 00            = 00   (its high byte)
  //  7: (0x00 >> 5) | ('H' 0x48 << 3) & FF = 00 | 40   = 40
  //  8: (0x48 >> 5) | ('i' 0x69 << 3) & FF = 02 | 48   = 4A
  //  9: (0x69 >> 5) | (0x1F5 & 0x1F) << 3 = 03 | A8    = AB
  // 10: 0x1F5 >> 5 = 0F in bits 0..3, boolean 1 << 4   = 1F
  // 11: (1 >> 4) | (0xEF << 4) & FF = 00 | F0          = F0
  // 12: (0xEF >> 4) | (0xBE << 4) & FF = 0E | E0       = EE
  // 13: (0xBE >> 4) | final bit 1 << 4 = 0B | 10       = 1B
  const Bytes golden = {0xC5, 0xB3, 0xA2, 0x91, 0x28, 0x15, 0x00,
                        0x40, 0x4A, 0xAB, 0x1F, 0xF0, 0xEE, 0x1B};
  EXPECT_EQ(Contents(buffer_), golden);
  ExpectBitLength(buffer_, 109);
}

TEST_F(BufferMixedStream, ReadsBackEveryValue) {
  EXPECT_EQ(buffer_.ReadBits(3), 5u);
  EXPECT_EQ(buffer_.ReadLong(), 0x12345678u);
  EXPECT_EQ(buffer_.ReadByte(), 0xA5);
  EXPECT_EQ(buffer_.ReadString(), "Hi");
  EXPECT_EQ(buffer_.ReadBits(9), 0x1F5u);
  EXPECT_TRUE(buffer_.ReadBoolean());
  EXPECT_EQ(buffer_.ReadShort(), 0xBEEF);
  EXPECT_FALSE(buffer_.IsAtEnd());
  EXPECT_EQ(buffer_.ReadBits(1), 1u);
  EXPECT_TRUE(buffer_.IsAtEnd());

  // The same bytes handed over with SetData read the same way.
  Kovra::Buffer copy = Filled(Contents(buffer_));
  EXPECT_EQ(copy.ReadBits(3), 5u);
  EXPECT_EQ(copy.ReadLong(), 0x12345678u);
  EXPECT_EQ(copy.ReadByte(), 0xA5);
  EXPECT_EQ(copy.ReadString(), "Hi");

  // ResetRead starts over; the written data is untouched by reading.
  buffer_.ResetRead();
  EXPECT_EQ(buffer_.ReadBits(3), 5u);
  EXPECT_EQ(buffer_.ReadLong(), 0x12345678u);
}

TEST(BufferEdges, ThreeBitsThenAByteReadBack) {
  Kovra::Buffer buffer;
  buffer.WriteBits(5, 3);
  buffer.WriteByte(0xFF);
  EXPECT_EQ(buffer.ReadBits(3), 5u);
  EXPECT_FALSE(buffer.IsAtEnd());
  EXPECT_EQ(buffer.ReadByte(), 0xFF);
  EXPECT_TRUE(buffer.IsAtEnd());
}

// ---- Random round trips ---------------------------------------------------------------

// One randomly chosen write, mirrored into the model, with the matching read.
struct Op {
  enum Kind { kBits, kSignedBits, kByte, kBoolean, kShort, kLong, kString, kBytes } kind;
  uint32_t value = 0;
  int width = 0;
  std::string text;
};

Op RandomOp(std::mt19937& rng) {
  Op op;
  op.kind = static_cast<Op::Kind>(rng() % 8);
  op.value = rng();
  op.width = static_cast<int>(rng() % 33);
  if (op.kind == Op::kString || op.kind == Op::kBytes) {
    op.text.resize(rng() % 40);
    for (char& c : op.text) c = static_cast<char>(rng());
  }
  return op;
}

void WriteOp(const Op& op, Kovra::Buffer& buffer, BitModel& model) {
  switch (op.kind) {
    case Op::kBits:
    case Op::kSignedBits:
      buffer.WriteBits(op.value, op.width);
      model.Put(op.value, op.width);
      break;
    case Op::kByte:
      buffer.WriteByte(static_cast<uint8_t>(op.value));
      model.Put(op.value, 8);
      break;
    case Op::kBoolean:
      buffer.WriteBoolean((op.value & 1) != 0);
      model.Put(op.value & 1, 8);
      break;
    case Op::kShort:
      buffer.WriteShort(static_cast<uint16_t>(op.value));
      model.Put(op.value, 16);
      break;
    case Op::kLong:
      buffer.WriteLong(op.value);
      model.Put(op.value, 32);
      break;
    case Op::kString:
      ASSERT_EQ(buffer.WriteString(op.text), static_cast<int>(op.text.size()));
      model.Put(op.text.size(), 16);
      for (char c : op.text) model.Put(static_cast<uint8_t>(c), 8);
      break;
    case Op::kBytes:
      buffer.WriteBytes(op.text.data(), static_cast<int>(op.text.size()));
      for (char c : op.text) model.Put(static_cast<uint8_t>(c), 8);
      break;
  }
}

void ReadOp(const Op& op, Kovra::Buffer& buffer) {
  const uint32_t mask = op.width == 32 ? ~0u : (1u << op.width) - 1u;
  switch (op.kind) {
    case Op::kBits:
      EXPECT_EQ(buffer.ReadBits(op.width), op.value & mask);
      break;
    case Op::kSignedBits: {
      uint32_t expected = op.value & mask;
      if (op.width > 0 && op.width < 32 && ((expected >> (op.width - 1)) & 1u)) expected |= ~mask;
      EXPECT_EQ(buffer.ReadBits(op.width, true), expected);
      break;
    }
    case Op::kByte:
      EXPECT_EQ(buffer.ReadByte(), static_cast<uint8_t>(op.value));
      break;
    case Op::kBoolean:
      EXPECT_EQ(buffer.ReadBoolean(), (op.value & 1) != 0);
      break;
    case Op::kShort:
      EXPECT_EQ(buffer.ReadShort(), static_cast<uint16_t>(op.value));
      break;
    case Op::kLong:
      EXPECT_EQ(buffer.ReadLong(), op.value);
      break;
    case Op::kString:
      EXPECT_EQ(buffer.ReadString(), op.text);
      break;
    case Op::kBytes: {
      std::string got(op.text.size(), '\0');
      EXPECT_EQ(buffer.ReadBytes(got.data(), static_cast<int>(got.size())),
                static_cast<int>(got.size()));
      EXPECT_EQ(got, op.text);
      break;
    }
  }
}

TEST(BufferRoundTrip, RandomMixedWidthSequences) {
  for (uint32_t seed : {1u, 2u, 3u, 42u, 2024u, 0xC0FFEEu}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::vector<Op> ops(300);
    for (Op& op : ops) op = RandomOp(rng);

    Kovra::Buffer buffer;
    BitModel model;
    for (const Op& op : ops) WriteOp(op, buffer, model);
    // The packing agrees with the independent model bit for bit.
    ASSERT_EQ(Contents(buffer), model.Pack());

    for (const Op& op : ops) ReadOp(op, buffer);
    EXPECT_TRUE(buffer.IsAtEnd());
    // Nothing more to read: zeros.
    EXPECT_EQ(buffer.ReadBits(32), 0u);

    // Reading the same bytes from a copy given with SetData.
    Kovra::Buffer copy = Filled(model.Pack());
    for (const Op& op : ops) ReadOp(op, copy);
    EXPECT_EQ(copy.GetBytesLeft(), 0u);
  }
}

// ---- Sign extension, booleans, strings --------------------------------------------------

TEST(BufferBits, SignExtensionFollowsTheLastBit) {
  struct Case {
    std::vector<int> bits;  // in stream order
    int32_t expected;
  };
  const Case cases[] = {
      {{1, 1, 1}, -1}, {{1, 0, 0}, 1}, {{0, 1, 1}, -2},           {{0, 0, 0}, 0},
      {{1}, -1},       {{0}, 0},       {{1, 0, 0, 0, 0, 1}, -31},
  };
  for (const Case& c : cases) {
    Kovra::Buffer buffer;
    for (int bit : c.bits) buffer.WriteBits(static_cast<uint32_t>(bit), 1);
    EXPECT_EQ(static_cast<int32_t>(buffer.ReadBits(static_cast<int>(c.bits.size()), true)),
              c.expected);
    buffer.ResetRead();
    // Without sign extension the same bits read as they are.
    uint32_t plain = 0;
    for (size_t i = 0; i < c.bits.size(); ++i) plain |= static_cast<uint32_t>(c.bits[i]) << i;
    EXPECT_EQ(buffer.ReadBits(static_cast<int>(c.bits.size())), plain);
  }
  // A full 32-bit field has nothing to extend.
  Kovra::Buffer wide;
  wide.WriteBits(0x80000001u, 32);
  EXPECT_EQ(wide.ReadBits(32, true), 0x80000001u);
}

TEST(BufferBits, BooleanIsAWholeByteAndAnyNonzeroByteIsTrue) {
  Kovra::Buffer buffer;
  buffer.WriteBoolean(true);
  EXPECT_EQ(Contents(buffer), Bytes{0x01});
  ExpectBitLength(buffer, 8);

  for (uint8_t byte : {0x01, 0x02, 0x80, 0xFF, 0x00}) {
    // At a byte boundary and straddling two bytes.
    Kovra::Buffer aligned = Filled({byte});
    EXPECT_EQ(aligned.ReadBoolean(), byte != 0) << int(byte);
    Kovra::Buffer straddling;
    straddling.WriteBits(0, 5);
    straddling.WriteByte(byte);
    straddling.ReadBits(5);
    EXPECT_EQ(straddling.ReadBoolean(), byte != 0) << int(byte);
  }
}

TEST(BufferStrings, RoundTripsAndEmptyTakesTwoBytes) {
  const std::string texts[] = {"", "a", "Hello, world", std::string("nul\0inside", 10),
                               std::string(1000, '\xE9')};
  for (int offset : {0, 1, 7}) {
    Kovra::Buffer buffer;
    buffer.WriteBits(0, offset);
    for (const std::string& text : texts) buffer.WriteString(text);
    buffer.ReadBits(offset);
    for (const std::string& text : texts)
      EXPECT_EQ(buffer.ReadString(), text) << "offset " << offset;
    EXPECT_TRUE(buffer.IsAtEnd());
  }
  Kovra::Buffer empty;
  EXPECT_EQ(empty.WriteString(""), 0);
  EXPECT_EQ(empty.GetDataLength(), 2u);
}

// The stored length is read back as a signed 16-bit number, so a longer
// string would come back empty and leave its bytes to be misread as the
// values after it. Such strings are cut to 32767 bytes instead.
TEST(BufferStrings, OverlongStringIsCutToWhatItsLengthCanSay) {
  const std::string longest(Kovra::Buffer::kMaxStringLength, 'x');
  for (size_t size : {size_t(32767), size_t(32768), size_t(70000)}) {
    std::string text(size, 'x');
    Kovra::Buffer buffer;
    EXPECT_EQ(buffer.WriteString(text), Kovra::Buffer::kMaxStringLength);
    buffer.WriteLong(0xCAFEBABE);
    EXPECT_EQ(buffer.ReadString(), longest);
    EXPECT_EQ(buffer.ReadLong(), 0xCAFEBABEu);
    EXPECT_TRUE(buffer.IsAtEnd());
  }
}

TEST(BufferStrings, NegativeLengthGivesAnEmptyString) {
  // Length 0x8001 = -32767, followed by bytes that stay unread.
  Kovra::Buffer buffer = Filled({0x01, 0x80, 'a', 'b'});
  EXPECT_EQ(buffer.ReadString(), "");
  EXPECT_EQ(buffer.ReadByte(), 'a');
}

// ---- Reading past the end --------------------------------------------------------------

TEST(BufferPastEnd, ReadByteThatWouldCrossTheEndGivesZeroAndStays) {
  // 0xE8 = 1110 1000: bits 0..2 are 0, bits 3..7 are 1,0,1,1,1.
  Kovra::Buffer buffer = Filled({0xE8});
  EXPECT_EQ(buffer.ReadBits(3), 0u);
  EXPECT_EQ(buffer.ReadByte(), 0);
  EXPECT_FALSE(buffer.IsAtEnd());
  // Still at bit 3: the remaining five bits are there to read.
  EXPECT_EQ(buffer.ReadBits(5), 0x1Du);
  EXPECT_TRUE(buffer.IsAtEnd());
  EXPECT_EQ(buffer.ReadByte(), 0);  // at the end, aligned
  EXPECT_EQ(buffer.ReadBits(8), 0u);
}

TEST(BufferPastEnd, EmptyBufferReadsZerosAndEmptyValues) {
  Kovra::Buffer buffer;
  EXPECT_TRUE(buffer.IsAtEnd());
  EXPECT_EQ(buffer.GetData(), nullptr);
  EXPECT_EQ(buffer.GetDataLength(), 0u);
  EXPECT_EQ(buffer.ReadByte(), 0);
  EXPECT_EQ(buffer.ReadBits(32, true), 0u);
  EXPECT_FALSE(buffer.ReadBoolean());
  EXPECT_EQ(buffer.ReadShort(), 0);
  EXPECT_EQ(buffer.ReadLong(), 0u);
  EXPECT_EQ(buffer.ReadString(), "");
  EXPECT_EQ(buffer.GetBytesLeft(), 0u);
}

TEST(BufferPastEnd, ReadBitsTakesWhatIsThere) {
  Kovra::Buffer buffer = Filled({0xAB});
  EXPECT_EQ(buffer.ReadBits(4), 0xBu);
  EXPECT_EQ(buffer.ReadBits(12), 0xAu);  // four bits taken, eight missing
  EXPECT_TRUE(buffer.IsAtEnd());
  EXPECT_EQ(buffer.ReadBits(8), 0u);
  EXPECT_EQ(buffer.ReadBits(-3), 0u);
}

TEST(BufferPastEnd, ByteInTheLastPartialByteStillReads) {
  // Eleven ones: bytes FF 07, bit length 11. A byte read at bit 4 needs only
  // bytes 0 and 1, so it reads bits 4..11 (bit 11 is padding, 0).
  Kovra::Buffer buffer;
  buffer.WriteBits(0x7FF, 11);
  EXPECT_EQ(buffer.ReadBits(4), 0xFu);
  EXPECT_EQ(buffer.ReadByte(), 0x7F);
  EXPECT_TRUE(buffer.IsAtEnd());
  EXPECT_EQ(buffer.ReadByte(), 0);
}

TEST(BufferPastEnd, WholeValuesFillMissingBytesWithZeros) {
  Kovra::Buffer buffer = Filled({0x34, 0x12, 0x99});
  EXPECT_EQ(buffer.ReadShort(), 0x1234);
  EXPECT_EQ(buffer.ReadShort(), 0x0099);
  EXPECT_EQ(buffer.ReadLong(), 0u);

  Kovra::Buffer block = Filled({1, 2, 3});
  uint8_t dest[6];
  std::memset(dest, 0xCC, sizeof dest);
  EXPECT_EQ(block.ReadBytes(dest, 6), 6);
  EXPECT_EQ(Bytes(dest, dest + 6), (Bytes{1, 2, 3, 0, 0, 0}));
  EXPECT_EQ(block.ReadBytes(dest, -4), 0);
}

TEST(BufferPastEnd, BytesLeftCountsTheReadsThatStillGiveData) {
  const Bytes data = {0x10, 0x20, 0x30};
  for (int start = 0; start <= 26; ++start) {
    Kovra::Buffer buffer = Filled(data);
    buffer.ReadBits(start);
    const size_t left = buffer.GetBytesLeft();
    EXPECT_EQ(left, start <= 24 ? size_t((24 - start) / 8) : 0u) << "start " << start;
    // Each of those reads moves by a byte, and afterwards fewer than eight
    // bits are left, so no further byte read can give data.
    for (size_t i = 0; i < left; ++i) buffer.ReadByte();
    int bits = 0;
    while (!buffer.IsAtEnd()) {
      buffer.ReadBits(1);
      ++bits;
    }
    EXPECT_EQ(bits, start <= 24 ? (24 - start) % 8 : 0) << "start " << start;
  }
}

// ---- Whole buffer -------------------------------------------------------------------------

TEST(BufferWhole, SetDataOfTenBytesIsNotAtEndUntilEightyBits) {
  Bytes ten(10);
  for (int i = 0; i < 10; ++i) ten[i] = static_cast<uint8_t>(i * 17);
  Kovra::Buffer buffer = Filled(ten);
  EXPECT_EQ(buffer.GetDataLength(), 10u);
  EXPECT_EQ(Contents(buffer), ten);
  ExpectBitLength(buffer, 80);
  // In chunks that cross byte boundaries as well.
  buffer.ResetRead();
  for (int i = 0; i < 6; ++i) buffer.ReadBits(13);  // 78 bits
  buffer.ReadBits(1);
  EXPECT_FALSE(buffer.IsAtEnd());
  buffer.ReadBits(1);
  EXPECT_TRUE(buffer.IsAtEnd());
}

TEST(BufferWhole, SetDataKeepsTheReadPosition) {
  Kovra::Buffer buffer = Filled({0xFF});
  EXPECT_EQ(buffer.ReadBits(3), 7u);
  const Bytes next = {0x58};  // 0101 1000: bits 3..7 = 1,1,0,1,0
  buffer.SetData(next.data(), next.size());
  EXPECT_EQ(buffer.ReadBits(5), 0x0Bu);
  EXPECT_TRUE(buffer.IsAtEnd());

  // A read position left beyond shorter new data reads nothing.
  Kovra::Buffer longer = Filled(Bytes(10, 0xFF));
  for (int i = 0; i < 10; ++i) longer.ReadByte();
  const Bytes two = {1, 2};
  longer.SetData(two.data(), two.size());
  EXPECT_TRUE(longer.IsAtEnd());
  EXPECT_EQ(longer.ReadByte(), 0);
  EXPECT_EQ(longer.ReadBits(16), 0u);
  EXPECT_EQ(longer.GetBytesLeft(), 0u);
  longer.ResetRead();
  EXPECT_EQ(longer.ReadShort(), 0x0201);
}

TEST(BufferWhole, SetDataFromItsOwnBytes) {
  Kovra::Buffer buffer = Filled({1, 2, 3, 4});
  buffer.SetData(buffer.GetData() + 1, 3);
  EXPECT_EQ(Contents(buffer), (Bytes{2, 3, 4}));
  buffer.SetData(nullptr, 0);
  EXPECT_EQ(buffer.GetData(), nullptr);
  EXPECT_TRUE(buffer.IsAtEnd());
}

// SetData keeps the write position, so a write after it need not be at the
// end of the data. It goes to the write position: inside the data it
// replaces the bits there, past the data it grows the data with zero bytes;
// it never touches memory outside the data.
TEST(BufferWhole, WriteAfterSetDataGoesToTheWritePosition) {
  Kovra::Buffer shrunk;
  shrunk.WriteBits(5, 3);
  shrunk.SetData(nullptr, 0);
  shrunk.WriteByte(0xFF);  // bits 3..10; bits 0..2 are now zeros
  EXPECT_EQ(Contents(shrunk), (Bytes{0xF8, 0x07}));
  ExpectBitLength(shrunk, 11);

  Kovra::Buffer inside;
  inside.WriteBits(5, 3);
  const Bytes ones = {0xFF, 0xFF};
  inside.SetData(ones.data(), ones.size());
  inside.WriteBits(0x0A, 5);  // bits 3..7 become 0,1,0,1,0
  EXPECT_EQ(Contents(inside), (Bytes{0x57, 0xFF}));
  ExpectBitLength(inside, 16);
  inside.WriteLong(0x01020304);  // bits 8..39: over byte 1, then appended
  EXPECT_EQ(Contents(inside), (Bytes{0x57, 0x04, 0x03, 0x02, 0x01}));
  ExpectBitLength(inside, 40);
}

TEST(BufferWhole, ClearStartsOver) {
  Kovra::Buffer buffer;
  buffer.WriteBits(0x1234, 13);
  buffer.ReadBits(5);
  buffer.Clear();
  EXPECT_EQ(buffer.GetData(), nullptr);
  EXPECT_EQ(buffer.GetDataLength(), 0u);
  EXPECT_TRUE(buffer.IsAtEnd());
  buffer.WriteByte(0x42);
  EXPECT_EQ(Contents(buffer), Bytes{0x42});
  EXPECT_EQ(buffer.ReadByte(), 0x42);
  EXPECT_TRUE(buffer.IsAtEnd());
}

// More than 2^31 bits: an int bit count would overflow here.
TEST(BufferWhole, LargeDataKeepsItsBitCount) {
  const size_t size = (size_t(1) << 28) + 16;
  Kovra::Buffer buffer;
  {
    Bytes big(size, 0x5A);
    buffer.SetData(big.data(), big.size());
  }
  EXPECT_EQ(buffer.GetDataLength(), size);
  EXPECT_FALSE(buffer.IsAtEnd());
  EXPECT_EQ(buffer.GetBytesLeft(), size);
  buffer.WriteBits(1, 1);  // the write position is 0: replaces bit 0
  EXPECT_EQ(buffer.ReadByte(), 0x5B);
  EXPECT_EQ(buffer.GetBytesLeft(), size - 1);
}

// ---- Stored data with lengths that overrun it ---------------------------------------------

// A marker block as a demo file stores it: count, then per marker a name
// (16-bit length and bytes) and a long. Damaged, the lengths claim far more
// than follows; reading must neither invent data nor allocate for it.
TEST(BufferStoredData, LengthsBeyondTheDataAreBoundedByWhatIsLeft) {
  const Bytes marker_block = {
      0xFF, 0xFF, 0xFF, 0x7F,  // marker count 2^31 - 1
      0xFF, 0x7F,              // name length 32767
      'a',  'b',  'c',         // but only three bytes follow
  };
  Kovra::Buffer buffer = Filled(marker_block);
  EXPECT_EQ(buffer.ReadLong(), 0x7FFFFFFFu);
  const std::string name = buffer.ReadString();
  EXPECT_EQ(name, "abc");
  EXPECT_LE(name.capacity(), 64u);
  EXPECT_TRUE(buffer.IsAtEnd());
  EXPECT_EQ(buffer.ReadLong(), 0u);

  // A data block of the input stream: a long length, then the bytes. The
  // reader checks the length against GetBytesLeft before it allocates.
  Kovra::Buffer stream;
  stream.WriteBits(9, 4);  // a header's worth of bits puts the block off a byte boundary
  stream.WriteLong(0xFFFFFFF0u);
  stream.WriteBytes("12345", 5);
  stream.ReadBits(4);
  const uint32_t length = stream.ReadLong();
  EXPECT_EQ(length, 0xFFFFFFF0u);
  ASSERT_EQ(stream.GetBytesLeft(), 5u);
  EXPECT_GT(length, stream.GetBytesLeft());
  std::string block(stream.GetBytesLeft(), '\0');
  stream.ReadBytes(block.data(), static_cast<int>(block.size()));
  EXPECT_EQ(block, "12345");
  EXPECT_TRUE(stream.IsAtEnd());

  // The string's own length cut short: one byte of it left.
  Kovra::Buffer cut = Filled({0x05});
  EXPECT_EQ(cut.ReadString(), "");
  EXPECT_TRUE(cut.IsAtEnd());
}

}  // namespace
