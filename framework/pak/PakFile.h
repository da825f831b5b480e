#pragma once
// The package-aware file functions. Code that reads files calls these, never
// the package interface by name: each one forwards to the process's package
// interface once one has been published (framework/pak/PakInterface.h), and
// otherwise reads the disk directly with the same arguments, so code that
// runs before the interface exists still reads files correctly.
//
// Names are the system's 8-bit paths: either separator, any letter case.
// Handles opened by either path can be used and closed through the other.
#include <cstddef>
#include <cstdint>
#include <string>

class PakInterfaceBase;
struct PakFileHandle;
struct PakFindData;

// The find data of a wildcard search.
inline constexpr uint32_t kFileAttributeReadOnly = 0x01;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeNormal = 0x80;

struct FindFileData {
  uint32_t attributes = 0;
  // Windows file times (100 ns units since 1601-01-01 UTC).
  uint64_t creation_time = 0;
  uint64_t last_access_time = 0;
  uint64_t last_write_time = 0;
  uint32_t size_high = 0;
  uint32_t size_low = 0;
  std::string name;  // without folder
};

// The published package interface, or null.
PakInterfaceBase* GetPakInterface();

// fopen-like; null when the name can be opened neither as a package entry
// nor from the disk.
PakFileHandle* PakFOpen(const std::string& name, const std::string& mode);
// Closes and frees the handle; 0 on success.
int PakFClose(PakFileHandle* handle);
// origin 0 start, 1 current, 2 end (offset added to the size, as fseek does);
// 0 on success.
int PakFSeek(PakFileHandle* handle, long offset, int origin);
long PakFTell(PakFileHandle* handle);
// Whole elements read.
size_t PakFRead(void* buffer, size_t element_size, size_t count, PakFileHandle* handle);
// The next byte 0..255, or -1 at the end.
int PakFGetC(PakFileHandle* handle);
int PakUnGetC(int character, PakFileHandle* handle);
// The next 16-bit unit, 0xFFFF at the end.
wchar_t PakFGetWC(PakFileHandle* handle);
int PakFEof(PakFileHandle* handle);
// A package entry, or a file or folder on disk.
bool PakFileExists(const std::string& name);

// Wildcard searches over the package entries and then the disk. Null (the
// invalid handle) when nothing matches; otherwise the first match is in
// *data and the caller calls PakFindClose when done.
PakFindData* PakFindFirstFile(const std::string& pattern, FindFileData* data);
bool PakFindNextFile(PakFindData* search, FindFileData* data);
bool PakFindClose(PakFindData* search);
