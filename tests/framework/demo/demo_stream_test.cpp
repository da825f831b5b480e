// The demo input stream: exact bits of the commands the recorder writes
// (worked out by hand from the layout, not by the writer), gap chains with
// filler commands, every command's payload read back whole, and damaged
// lengths that must not reach past the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/base/Buffer.h"
#include "framework/demo/DemoStream.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace demo_stream_test {

namespace {

using Kovra::Buffer;
namespace demo = Kovra::demo;
using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const Buffer& b) {
  return b.GetData() ? Bytes(b.GetData(), b.GetData() + b.GetDataLength()) : Bytes{};
}

Buffer BufferOf(const Bytes& bytes) {
  Buffer b;
  b.SetData(bytes.data(), bytes.size());
  return b;
}

struct GoldenCase {
  const char* name;
  std::function<void(Buffer&)> write;
  Bytes expected;
};

// Named in test listings by its case name.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class GoldenStreamTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenStreamTest, WritesTheBitsOfTheLayout) {
  Buffer out;
  GetParam().write(out);
  EXPECT_EQ(BytesOf(out), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Stream, GoldenStreamTest,
                         ::testing::Values(
                             // gap 15, long 31, gap 15, long 31, gap 10, long 6: 30 bits.
                             GoldenCase{"closeFortyUpdatesLater",
                                        [](Buffer& b) {
                                          int last = 0;
                                          demo::WriteGap(b, last, 40);
                                          demo::WriteLongNumber(b, demo::kClose);
                                        },
                                        {0xEF, 0xBF, 0xAF, 0x0C}},
                             // gap 0, short 0, dx 31, dy -31 (6-bit 100001): 18 bits.
                             GoldenCase{"smallMouseMove",
                                        [](Buffer& b) {
                                          int last = 0;
                                          demo::WriteGap(b, last, 0);
                                          demo::WriteShortNumber(b, demo::kRelativeMouseMove);
                                          demo::WriteRelativeMove(b, 31, -31);
                                        },
                                        {0xD0, 0x17, 0x02}},
                             // gap 0, short 1, released, button 111 (the right button, -1).
                             GoldenCase{"rightButtonUp",
                                        [](Buffer& b) {
                                          int last = 0;
                                          demo::WriteGap(b, last, 0);
                                          demo::WriteShortNumber(b, demo::kMouseButton);
                                          demo::WriteButton(b, false, -1);
                                        },
                                        {0xB0, 0x03}},
                             // gap 3, long 0, x 4095 (clamped from 5000), y 0 (clamped from -7).
                             GoldenCase{"absoluteMoveClampedTo12Bits",
                                        [](Buffer& b) {
                                          int last = 0;
                                          demo::WriteGap(b, last, 3);
                                          demo::WriteLongNumber(b, demo::kAbsoluteMouseMove);
                                          demo::WriteAbsoluteMove(b, 5000, -7);
                                        },
                                        // gap 1100 (lowest bit first), form 0, number 00000, x
                                        // twelve 1s, y twelve 0s: 34 bits.
                                        {0x03, 0xFC, 0x3F, 0x00, 0x00}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DemoStreamTest, GapChainsCountEveryUpdate) {
  // Each full 15 beyond the last step costs one filler of 10 bits; the
  // decoded updates add up to the targets whatever the chain.
  const std::vector<int> updates = {0, 15, 31, 31, 47, 100, 101, 1000};
  Buffer out;
  int last = 0;
  for (int update : updates) {
    demo::WriteGap(out, last, update);
    demo::WriteLongNumber(out, demo::kLoadingDone);
    EXPECT_EQ(last, update);
  }
  const std::vector<demo::Command> decoded = demo::DecodeStream(out);
  ASSERT_EQ(decoded.size(), updates.size());
  for (size_t i = 0; i < updates.size(); ++i) {
    EXPECT_EQ(decoded[i].update, updates[i]) << i;
    EXPECT_EQ(decoded[i].number, demo::kLoadingDone) << i;
  }

  // 16 updates: gap 15 + filler (10 bits), then gap 1 + the command (10 bits).
  Buffer sixteen;
  last = 0;
  demo::WriteGap(sixteen, last, 16);
  demo::WriteLongNumber(sixteen, demo::kClose);
  EXPECT_EQ(sixteen.GetDataLength(), 3u);
}

TEST(DemoStreamTest, EveryCommandReadsBackWithItsPayload) {
  // Decoding a stream of one of each command, with the extreme values of
  // every field, gives them back: a payload read with a wrong width or sign
  // would shift every later command.
  auto make = [](int update, bool isShort, int number) {
    demo::Command c;
    c.update = update;
    c.isShort = isShort;
    c.number = number;
    return c;
  };
  std::vector<demo::Command> commands;
  auto add = [&](demo::Command c) { commands.push_back(std::move(c)); };
  demo::Command c = make(0, false, demo::kDisplaySettings);
  c.flag = true;
  c.value = 100;
  add(c);
  c = make(0, true, demo::kRelativeMouseMove);
  c.x = -32;
  c.y = 31;
  add(c);
  for (int button : {1, 2, 3, -1, -2}) {
    c = make(1, true, demo::kMouseButton);
    c.flag = button > 0;
    c.value = button;
    add(c);
  }
  c = make(2, false, demo::kAbsoluteMouseMove);
  c.x = 4095;
  c.y = 0;
  add(c);
  c = make(2, false, demo::kFocus);
  c.flag = true;
  add(c);
  c = make(20, false, demo::kMinimized);
  c.flag = true;
  add(c);
  c = make(20, false, demo::kKeyDown);
  c.value = 254;
  add(c);
  c = make(21, false, demo::kKeyUp);
  c.value = 65;
  add(c);
  c = make(21, false, demo::kCharacter);
  c.flag = true;
  c.value = 0x0416;  // a Cyrillic letter: needs the wide form
  add(c);
  c = make(21, false, demo::kCharacter);
  c.flag = false;
  c.value = 0xE9;
  add(c);
  c = make(22, false, demo::kMouseWheel);
  c.value = -128;
  add(c);
  c = make(22, false, demo::kMouseWheel);
  c.value = 127;
  add(c);
  add(make(23, false, demo::kMouseEntered));
  add(make(23, false, demo::kMouseLeft));
  add(make(24, false, demo::kLoadingDone));
  c = make(24, false, demo::kRegistryRead);
  c.flag = true;
  c.id = 4;
  c.bytes = {7, 0, 0, 0};
  add(c);
  c = make(24, false, demo::kRegistryRead);
  c.flag = false;
  add(c);
  c = make(25, false, demo::kRegistryWrite);
  c.flag = true;
  add(c);
  c = make(25, false, demo::kFileRead);
  c.flag = true;
  c.bytes = {'a', 'b', 'c'};
  add(c);
  c = make(25, false, demo::kFileRead);
  c.flag = false;
  add(c);
  c = make(26, false, demo::kNetworkResult);
  c.id = 0xDEADBEEF;
  c.value = 1;
  c.bytes = {'o', 'k'};
  add(c);
  c = make(26, false, demo::kDataBlock);
  c.bytes = {0, 255, 1};
  add(c);
  add(make(60, false, demo::kClose));

  Buffer out;
  int last = 0;
  for (const demo::Command& command : commands) demo::WriteCommand(out, last, command);
  EXPECT_EQ(demo::DecodeStream(out), commands);
}

TEST(DemoStreamTest, DamagedLengthsAreBoundedByTheBytesLeft) {
  struct Case {
    const char* name;
    int number;
    bool withFlag;
  };
  for (const Case& c :
       {Case{"fileRead", demo::kFileRead, true}, Case{"dataBlock", demo::kDataBlock, false},
        Case{"registryRead", demo::kRegistryRead, true}}) {
    SCOPED_TRACE(c.name);
    Buffer out;
    int last = 0;
    demo::WriteGap(out, last, 0);
    demo::WriteLongNumber(out, c.number);
    if (c.withFlag) out.WriteBits(1, 1);
    if (c.number == demo::kRegistryRead) out.WriteLong(1);  // the value type
    out.WriteLong(0xFFFFFFF0u);                             // a length of about 4 GB
    out.WriteByte('x');
    out.WriteByte('y');
    // The reader keeps what is there and allocates no more.
    Buffer in = BufferOf(BytesOf(out));
    const demo::Command command = demo::ReadCommand(in, 0);
    EXPECT_EQ(command.bytes, (Bytes{'x', 'y'}));
    EXPECT_EQ(in.GetBytesLeft(), 0u);
  }
}

TEST(DemoStreamTest, BoundedLengthCountsFromAnUnalignedPosition) {
  // The length field claims 1000 bytes behind a 3-bit field; only the four
  // whole bytes after it count.
  Buffer out;
  out.WriteBits(5, 3);
  out.WriteLong(1000);
  out.WriteBytes("abcd", 4);
  Buffer in = BufferOf(BytesOf(out));
  in.ReadBits(3);
  EXPECT_EQ(demo::ReadBoundedLength(in), 4u);
}

TEST(DemoStreamTest, DecodingStopsAtTheEndOfAnyTruncation) {
  // A stream cut at every byte still ends, and decodes to the commands
  // before the cut (only the last one may come out partial).
  Buffer out;
  int last = 0;
  for (int i = 0; i < 20; ++i) {
    demo::Command c;
    c.update = i * 7;
    c.number = demo::kDataBlock;
    c.bytes = Bytes(static_cast<size_t>(i), static_cast<uint8_t>(i));
    demo::WriteCommand(out, last, c);
  }
  const Bytes whole = BytesOf(out);
  const std::vector<demo::Command> all = demo::DecodeStream(out);
  ASSERT_EQ(all.size(), 20u);
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    const std::vector<demo::Command> decoded = demo::DecodeStream(BufferOf(part));
    ASSERT_LE(decoded.size(), all.size()) << cut;
    for (size_t i = 0; i + 1 < decoded.size(); ++i) EXPECT_EQ(decoded[i], all[i]) << cut;
  }
}

TEST(DemoStreamTest, APayloadLongerThanTheRestOfTheStreamIsReportedCut) {
  struct Case {
    const char* name;
    int number;
    uint32_t length;  // the length the payload claims
    bool cut;
  };
  const Case cases[] = {
      {"fileRead fits", demo::kFileRead, 2, false},
      {"fileRead cut", demo::kFileRead, 3, true},
      {"registryRead fits", demo::kRegistryRead, 2, false},
      {"registryRead cut", demo::kRegistryRead, 0xFFFFFFF0u, true},
      {"dataBlock fits", demo::kDataBlock, 2, false},
      {"dataBlock cut", demo::kDataBlock, 1000, true},
      {"networkResult fits", demo::kNetworkResult, 2, false},
      {"networkResult cut", demo::kNetworkResult, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer out;
    int last = 0;
    demo::WriteGap(out, last, 0);
    demo::WriteLongNumber(out, c.number);
    if (c.number == demo::kFileRead || c.number == demo::kRegistryRead) out.WriteBits(1, 1);
    if (c.number == demo::kRegistryRead) out.WriteLong(1);  // the value type
    if (c.number == demo::kNetworkResult) {
      out.WriteLong(9);  // the transfer
      out.WriteByte(0);  // the result
      out.WriteShort(static_cast<uint16_t>(c.length));
    } else {
      out.WriteLong(c.length);
    }
    out.WriteByte('x');
    out.WriteByte('y');
    Buffer in = BufferOf(BytesOf(out));
    const demo::CommandHeader header = demo::ReadHeader(in);
    demo::Command command;
    command.number = header.number;
    EXPECT_EQ(demo::ReadPayload(in, command), !c.cut);
    EXPECT_EQ(command.bytes, (Bytes{'x', 'y'}));
  }
}

}  // namespace

}  // namespace demo_stream_test
