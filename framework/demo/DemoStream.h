#pragma once
// The demo input stream: every command is a header (gap since the previous
// command in updates, 4 bits; form bit, 1 short; number, 1 bit short or 5
// bits long) and a payload, packed to the bit in a Kovra::Buffer. Gaps over
// 15 updates are written as a chain of gap 15 plus the filler command.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/Buffer.h"

namespace Kovra::demo {

inline constexpr int kGapBits = 4;
inline constexpr int kMaxGap = 15;
inline constexpr int kShortNumberBits = 1;
inline constexpr int kLongNumberBits = 5;
// Absolute mouse positions are stored in 12 bits each.
inline constexpr int kCoordinateBits = 12;
inline constexpr int kMaxCoordinate = (1 << kCoordinateBits) - 1;
// A relative move is stored in 6 signed bits per axis.
inline constexpr int kRelativeMoveLimit = 32;

enum ShortCommand : int {
  kRelativeMouseMove = 0,  // dx, dy: 6 bits signed each
  kMouseButton = 1,        // pressed: 1 bit; button: 3 bits signed
};

enum LongCommand : int {
  kAbsoluteMouseMove = 0,  // x, y: 12 bits each
  kFocus = 1,              // 1 bit
  kMinimized = 2,          // one byte
  kKeyDown = 3,            // 8 bits
  kKeyUp = 4,              // 8 bits
  kCharacter = 5,          // wide: 1 bit; 16 or 8 bits
  kClose = 6,
  kMouseEntered = 7,
  kMouseLeft = 8,
  kLoadingDone = 9,
  kRegistryRead = 11,     // found: 1 bit; type, length (longs), bytes
  kRegistryWrite = 12,    // succeeded: 1 bit
  kFileRead = 15,         // read: 1 bit; length (long), bytes
  kNetworkResult = 17,    // id (long), result (byte), content (string)
  kDataBlock = 18,        // length (long), bytes
  kMouseWheel = 21,       // 8 bits signed
  kDisplaySettings = 23,  // windowed (byte), refresh rate (byte)
  kFiller = 31,
};

// ---- Writing. ---------------------------------------------------------------
// Writes the gap from lastUpdate to update, with a filler command for each
// full 15 beyond the last step; lastUpdate becomes update. A negative gap is
// written as 0.
void WriteGap(Buffer& out, int& lastUpdate, int update);
// Form bit and number (the gap is written first).
void WriteShortNumber(Buffer& out, int number);
void WriteLongNumber(Buffer& out, int number);
// Signed fields keep their low bits; a value outside the field's range
// wraps, so callers clamp first where that matters.
void WriteRelativeMove(Buffer& out, int dx, int dy);
void WriteButton(Buffer& out, bool pressed, int button);
// Clamps to 0..kMaxCoordinate.
void WriteAbsoluteMove(Buffer& out, int x, int y);
inline int ClampCoordinate(int v) { return v < 0 ? 0 : (v > kMaxCoordinate ? kMaxCoordinate : v); }
// Bytes with a 32-bit length before them.
void WriteBlock(Buffer& out, const uint8_t* data, uint32_t length);

// ---- Reading. ---------------------------------------------------------------
struct CommandHeader {
  int gap = 0;
  bool isShort = false;
  int number = 0;
};
CommandHeader ReadHeader(Buffer& in);
// A 32-bit length from the stream, bounded by the bytes that remain: a
// damaged length can never ask for more than the stream holds. `cut`, when
// given, is set when the recorded length was longer than that (a file cut
// short or damaged); it is never cleared.
uint32_t ReadBoundedLength(Buffer& in, bool* cut = nullptr);
// A 32-bit length and that many bytes (bounded as above).
std::vector<uint8_t> ReadBlock(Buffer& in, bool* cut = nullptr);

// One decoded command with its payload, for tools, tests and checks.
struct Command {
  int update = 0;
  bool isShort = false;
  int number = 0;
  int x = 0, y = 0;   // moves: dx/dy or x/y
  int value = 0;      // button, key, character, wheel, refresh rate, result code, type
  bool flag = false;  // pressed, focus, minimised, found, read, succeeded, windowed
  uint32_t id = 0;    // registry value type or transfer id
  std::vector<uint8_t> bytes;
  bool operator==(const Command&) const = default;
};

// Reads one command (header and the payload its number has) at the read
// position; update is lastUpdate + gap. Commands without a known payload
// carry none.
Command ReadCommand(Buffer& in, int lastUpdate);
// Reads the payload that the command's form and number call for into it.
// False when a length in it is longer than the rest of the stream.
bool ReadPayload(Buffer& in, Command& command);
// Decodes a whole stream, dropping the filler commands (their gaps count).
// Stops when less than a byte is left (the padding of the last byte), or
// after maxCommands.
std::vector<Command> DecodeStream(Buffer in, size_t maxCommands = 1u << 20);
// Writes a command with its gap from lastUpdate (inverse of ReadCommand).
void WriteCommand(Buffer& out, int& lastUpdate, const Command& command);
// Whether a long command number carries a payload that ReadCommand knows.
bool IsKnownLongCommand(int number);

}  // namespace Kovra::demo
