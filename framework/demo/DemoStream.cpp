/*
 * Packs input commands into a bit stream and unpacks them again. WriteCommand puts out the gap,
 * the form bit and number, then the payload; ReadCommand takes them back through ReadHeader and
 * ReadPayload, and DecodeStream repeats that until the stream runs out. The stream holds no field
 * marks, so both sides must agree on each width and on the order: one bit too many shifts all that
 * follows. Times are stored as differences, so the caller carries lastUpdate from one command to
 * the next.
 */
#include "framework/demo/DemoStream.h"

#include <algorithm>

namespace Kovra::demo {
namespace {

// Takes fields read with the sign flag, so all bits set becomes -1.
int Signed(uint32_t bits) { return static_cast<int32_t>(bits); }

}  // namespace

// Leaves the stream waiting for a form bit and number, which the caller must write next. From
// update 0 to 40 it writes 15 and a filler, 15 and a filler, then 10. A gap of exactly 15 needs no
// filler.
void WriteGap(Buffer& out, int& lastUpdate, int update) {
  // 64-bit so that a gap across the whole int range cannot overflow.
  int64_t gap = static_cast<int64_t>(update) - lastUpdate;
  while (gap > kMaxGap) {
    out.WriteBits(kMaxGap, kGapBits);
    // Moves in step with the gap just written, as the reader's count will when it meets the
    // filler.
    lastUpdate += kMaxGap;
    WriteLongNumber(out, kFiller);
    gap = static_cast<int64_t>(update) - lastUpdate;
  }
  out.WriteBits(static_cast<uint32_t>(std::max<int64_t>(gap, 0)), kGapBits);
  lastUpdate = update;
}

void WriteShortNumber(Buffer& out, int number) {
  out.WriteBits(1, 1);
  out.WriteBits(static_cast<uint32_t>(number), kShortNumberBits);
}

void WriteLongNumber(Buffer& out, int number) {
  out.WriteBits(0, 1);
  out.WriteBits(static_cast<uint32_t>(number), kLongNumberBits);
}

// Six bits hold -32 to 31. A dx of -1 is stored as 63, and the reader's sign extension makes it -1
// again.
void WriteRelativeMove(Buffer& out, int dx, int dy) {
  out.WriteBits(static_cast<uint32_t>(dx), 6);
  out.WriteBits(static_cast<uint32_t>(dy), 6);
}

void WriteButton(Buffer& out, bool pressed, int button) {
  out.WriteBits(pressed ? 1 : 0, 1);
  out.WriteBits(static_cast<uint32_t>(button), 3);
}

// Clamping keeps a position outside the range at the near edge: 5000 is stored as 4095, where its
// low 12 bits alone would give 904.
void WriteAbsoluteMove(Buffer& out, int x, int y) {
  out.WriteBits(static_cast<uint32_t>(ClampCoordinate(x)), kCoordinateBits);
  out.WriteBits(static_cast<uint32_t>(ClampCoordinate(y)), kCoordinateBits);
}

void WriteBlock(Buffer& out, const uint8_t* data, uint32_t length) {
  out.WriteLong(length);
  // An empty vector may give a null pointer, so the length 0 then stands alone. The bound keeps
  // the cast to int from turning negative.
  if (data != nullptr)
    out.WriteBytes(data, static_cast<int>(std::min<uint32_t>(length, 0x7FFFFFFF)));
}

CommandHeader ReadHeader(Buffer& in) {
  CommandHeader header;
  header.gap = static_cast<int>(in.ReadBits(kGapBits));
  // The form bit has to be read first, because it decides how wide the number is.
  header.isShort = in.ReadBits(1) == 1;
  header.number =
      static_cast<int>(in.ReadBits(header.isShort ? kShortNumberBits : kLongNumberBits));
  return header;
}

uint32_t ReadBoundedLength(Buffer& in, bool* cut) {
  const uint32_t length = in.ReadLong();
  // Taken after the length has been read, so the length's own four bytes are not counted as
  // available.
  const size_t left = in.GetBytesLeft();
  if (length > left && cut != nullptr) *cut = true;
  return static_cast<uint32_t>(std::min<size_t>(length, left));
}

std::vector<uint8_t> ReadBlock(Buffer& in, bool* cut) {
  const uint32_t length = ReadBoundedLength(in, cut);
  // The allocation is bounded by the stream's size, not by whatever length a damaged file claims.
  std::vector<uint8_t> bytes(length);
  if (length > 0) in.ReadBytes(bytes.data(), static_cast<int>(length));
  return bytes;
}

// Also true for numbers with no payload, such as kClose and kFiller. The unassigned numbers
// between the enumerators, such as 10 or 13, give false.
bool IsKnownLongCommand(int number) {
  switch (number) {
    case kAbsoluteMouseMove:
    case kFocus:
    case kMinimized:
    case kKeyDown:
    case kKeyUp:
    case kCharacter:
    case kClose:
    case kMouseEntered:
    case kMouseLeft:
    case kLoadingDone:
    case kRegistryRead:
    case kRegistryWrite:
    case kFileRead:
    case kNetworkResult:
    case kDataBlock:
    case kMouseWheel:
    case kDisplaySettings:
    case kFiller:
      return true;
    default:
      return false;
  }
}

// Drops ReadPayload's result: a payload cut short comes back with the bytes that were there, and a
// caller that must notice this calls ReadHeader and ReadPayload itself.
Command ReadCommand(Buffer& in, int lastUpdate) {
  const CommandHeader header = ReadHeader(in);
  Command c;
  c.update = lastUpdate + header.gap;
  c.isShort = header.isShort;
  c.number = header.number;
  ReadPayload(in, c);
  return c;
}

// The form and number must be set beforehand. Fields that the command does not use keep their
// values.
bool ReadPayload(Buffer& in, Command& c) {
  bool cut = false;
  if (c.isShort) {
    if (c.number == kRelativeMouseMove) {
      c.x = Signed(in.ReadBits(6, true));
      c.y = Signed(in.ReadBits(6, true));
    } else {
      c.flag = in.ReadBits(1) == 1;
      c.value = Signed(in.ReadBits(3, true));
    }
    return true;
  }
  switch (c.number) {
    case kAbsoluteMouseMove:
      c.x = static_cast<int>(in.ReadBits(kCoordinateBits));
      c.y = static_cast<int>(in.ReadBits(kCoordinateBits));
      break;
    case kFocus:
    case kRegistryWrite:
      c.flag = in.ReadBits(1) == 1;
      break;
    case kMinimized:
      c.flag = in.ReadBoolean();
      break;
    case kKeyDown:
    case kKeyUp:
      c.value = static_cast<int>(in.ReadBits(8));
      break;
    case kCharacter:
      // The wide flag comes first because it sets the width of the character after it.
      c.flag = in.ReadBits(1) == 1;
      c.value = static_cast<int>(in.ReadBits(c.flag ? 16 : 8));
      break;
    case kRegistryRead:
      c.flag = in.ReadBits(1) == 1;
      // When the value was not found, the stream holds neither type nor block, so nothing more may
      // be read.
      if (c.flag) {
        c.id = in.ReadLong();
        c.bytes = ReadBlock(in, &cut);
      }
      break;
    case kFileRead:
      c.flag = in.ReadBits(1) == 1;
      if (c.flag) c.bytes = ReadBlock(in, &cut);
      break;
    case kNetworkResult: {
      c.id = in.ReadLong();
      c.value = in.ReadByte();
      // The string's own reader bounds its length silently; read here, a
      // length beyond the stream shows the damage.
      const int length = static_cast<int16_t>(in.ReadShort());
      // A negative length counts as empty. A recorded length of 100 with 40 bytes left reads 40
      // and marks the payload as cut.
      const size_t count = length > 0 ? std::min<size_t>(length, in.GetBytesLeft()) : 0;
      if (length > 0 && count < static_cast<size_t>(length)) cut = true;
      c.bytes.resize(count);
      for (uint8_t& byte : c.bytes) byte = in.ReadByte();
      break;
    }
    case kDataBlock:
      c.bytes = ReadBlock(in, &cut);
      break;
    case kMouseWheel:
      c.value = Signed(in.ReadBits(8, true));
      break;
    case kDisplaySettings:
      c.flag = in.ReadByte() != 0;
      c.value = in.ReadByte();
      break;
    // Consumes no bits, so the next command's header is expected right here.
    default:
      break;
  }
  return !cut;
}

std::vector<Command> DecodeStream(Buffer in, size_t maxCommands) {
  std::vector<Command> commands;
  // Decoding starts at the beginning, wherever the buffer's read position stood.
  in.ResetRead();
  int lastUpdate = 0;
  // Every command takes at least 10 bits and the file pads with at most 7,
  // so less than a whole byte left is padding.
  while (in.GetBytesLeft() > 0 && commands.size() < maxCommands) {
    Command command = ReadCommand(in, lastUpdate);
    // Must come before the filler is dropped, or its 15 updates would be lost. Two fillers and a
    // key with gap 10 yield one command at update 40. Fillers do not count towards maxCommands
    // either.
    lastUpdate = command.update;
    if (!command.isShort && command.number == kFiller) continue;
    commands.push_back(std::move(command));
  }
  return commands;
}

void WriteCommand(Buffer& out, int& lastUpdate, const Command& c) {
  WriteGap(out, lastUpdate, c.update);
  if (c.isShort) {
    WriteShortNumber(out, c.number);
    if (c.number == kRelativeMouseMove) {
      WriteRelativeMove(out, c.x, c.y);
    } else {
      WriteButton(out, c.flag, c.value);
    }
    return;
  }
  WriteLongNumber(out, c.number);
  // Used by the block payloads, whose length field has 32 bits.
  const auto size = static_cast<uint32_t>(c.bytes.size());
  switch (c.number) {
    case kAbsoluteMouseMove:
      WriteAbsoluteMove(out, c.x, c.y);
      break;
    case kFocus:
    case kRegistryWrite:
      out.WriteBits(c.flag ? 1 : 0, 1);
      break;
    case kMinimized:
      out.WriteBoolean(c.flag);
      break;
    case kKeyDown:
    case kKeyUp:
      out.WriteBits(static_cast<uint32_t>(c.value), 8);
      break;
    case kCharacter:
      out.WriteBits(c.flag ? 1 : 0, 1);
      out.WriteBits(static_cast<uint32_t>(c.value), c.flag ? 16 : 8);
      break;
    case kRegistryRead:
      out.WriteBits(c.flag ? 1 : 0, 1);
      if (c.flag) {
        out.WriteLong(c.id);
        WriteBlock(out, c.bytes.data(), size);
      }
      break;
    case kFileRead:
      out.WriteBits(c.flag ? 1 : 0, 1);
      if (c.flag) WriteBlock(out, c.bytes.data(), size);
      break;
    case kNetworkResult:
      out.WriteLong(c.id);
      out.WriteByte(static_cast<uint8_t>(c.value));
      // Gives the 16-bit length and bytes that ReadPayload takes apart by hand for this command.
      out.WriteString(std::string(c.bytes.begin(), c.bytes.end()));
      break;
    case kDataBlock:
      WriteBlock(out, c.bytes.data(), size);
      break;
    case kMouseWheel:
      // Keeps the low 8 bits: -120 is stored as 136 and sign-extended on reading.
      out.WriteBits(static_cast<uint32_t>(c.value), 8);
      break;
    case kDisplaySettings:
      out.WriteBoolean(c.flag);
      out.WriteByte(static_cast<uint8_t>(c.value));
      break;
    default:
      break;
  }
}

}  // namespace Kovra::demo
