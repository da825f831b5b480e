#pragma once
// The package file format, shared by the package reader (PakInterface) and
// the package builder (tools/pak): the scramble byte, the record layout, and
// reading and writing the directory.
//
// Layout after descrambling (integers little-endian):
//   0  magic    uint32  0xBAC04AC0
//   4  version  uint32  0
//   8  directory: records, closed by an end byte (flags with bit 7 set)
//        flags uint8, name length uint8, name, size uint32, file time uint64
//   then the entries' data back to back, in directory order.
// Every byte of the file is stored XOR-ed with kScrambleByte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kovra::pak {

inline constexpr uint8_t kScrambleByte = 0xF7;
inline constexpr uint32_t kMagic = 0xBAC04AC0u;
inline constexpr uint32_t kVersion = 0;
inline constexpr uint8_t kEndFlag = 0x80;
inline constexpr size_t kHeaderSize = 8;
// flags, name length, size, file time
inline constexpr size_t kRecordFixedSize = 1 + 1 + 4 + 8;
inline constexpr size_t kMaxNameLength = 255;
// Offsets and sizes are 32-bit.
inline constexpr uint64_t kMaxPackageSize = 0xFFFFFFFFu;

struct DirectoryEntry {
  std::string name;  // as stored: 8-bit, backslash as separator
  uint32_t size = 0;
  uint64_t file_time = 0;  // Windows file time (100 ns units since 1601)
  uint32_t start = 0;      // offset of the data from the start of the file
};

enum class DirectoryError {
  none,
  truncated_header,  // shorter than magic and version
  bad_magic,
  bad_version,
  unclosed_directory,  // the file ends inside the directory
  data_past_end,       // the entries' data would reach beyond the file
  too_large,           // 4 GiB or more: not addressable with 32-bit offsets
};
const char* DirectoryErrorText(DirectoryError error);

// Reads the header and directory of a whole package as stored (scrambled).
// On success `entries` holds every record in directory order with its start
// filled in, and nothing of it lies outside [image, image + size); `used`
// (when given) is the end of the last entry's data, the bytes the header,
// directory and data account for. Bytes after it are no error here: the
// game reads such a package as the Windows service does, and the tools
// report them. On failure `entries` is left empty. Never reads outside the
// given bytes and allocates no more than the bytes given can describe.
DirectoryError ReadDirectory(const uint8_t* image, size_t size,
                             std::vector<DirectoryEntry>& entries, size_t* used = nullptr);

// The header and directory of a package holding `entries` in this order,
// scrambled as stored; the entries' data (scrambled too) follows it. Fails
// with a message when a name is longer than kMaxNameLength or the package
// would not fit 32-bit offsets. The entries' start fields are ignored.
bool EncodeDirectory(const std::vector<DirectoryEntry>& entries, std::string& out,
                     std::string& error);

// XOR with the scramble byte; scrambling and descrambling are one operation.
void Scramble(void* bytes, size_t count);
void ScrambleCopy(void* destination, const void* source, size_t count);

// Windows file times <-> seconds and nanoseconds since 1970-01-01 UTC.
// Times before 1601 become 0.
uint64_t UnixToFileTime(int64_t seconds, uint32_t nanoseconds = 0);
void FileTimeToUnix(uint64_t file_time, int64_t& seconds, uint32_t& nanoseconds);

}  // namespace Kovra::pak
