#pragma once
// Free helpers used all over the framework: text conversion, number parsing
// and formatting, path handling, file-system chores, operating-system checks,
// debug output, and the framework's lock type.
//
// 8-bit strings are byte strings; wide strings hold one 16-bit unit per
// element. Conversions between the two go byte for unit (no code page), and
// case conversion and the space class are those of the "C" locale.
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>

namespace Kovra {

// A lock that the same thread may enter again while it holds it.
class CriticalSection {
 public:
  CriticalSection() = default;
  ~CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

// Enters a critical section for the life of the scope.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.Enter(); }
  ~CriticalSectionLock() { section_.Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& section_;
};

// ---- text and numbers ------------------------------------------------------

std::string StringToUpper(const std::string& text);
std::string StringToLower(const std::string& text);
std::wstring WStringToUpper(const std::wstring& text);
// Each byte becomes the unit of the same number.
std::wstring StringToWString(const std::string& text);
// Units up to U+00FF become the byte of the same number; any other unit makes
// the whole result empty.
std::string WStringToString(const std::wstring& text);
std::string TrimString(const std::string& text);

// Decimal, or hexadecimal after "0x"/"0X"; optional leading "-". Failure
// leaves 0 in `value`. No overflow check: the value wraps.
bool StringToInt(const std::string& text, int* value);
bool WStringToInt(const std::wstring& text, int* value);
// Digits with at most one "."; optional leading "-"; no exponent.
bool WStringToDouble(const std::wstring& text, double* value);
// 1234567 gives "1,234,567"; a negative number gives "".
std::wstring CommaSeparate(int value);

// printf-style formatting. Texts longer than kMaxFormattedLength units come
// back empty.
constexpr size_t kMaxFormattedLength = 1310720;
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args);
// Wide twins; "%ls" takes a wide string argument.
std::wstring FormatWString(const wchar_t* format, ...);
std::wstring FormatWStringV(const wchar_t* format, va_list args);

// Formats and hands the narrowed text to the debugger output (no line end added).
void OutputDebug(const wchar_t* format, ...);

// Decodes the entities the XML reader knows: &lt; &amp; &gt; &quot; &apos;,
// &nbsp; (a plain space) and &cr; (a line feed), and numeric references
// &#DDD; and &#xHHH; to characters a document may hold (beyond U+FFFF as a
// surrogate pair). One pass: "&amp;lt;" gives "&lt;". Anything else after an
// "&" (unknown names, bad or out-of-range numbers, no ";") stays as written.
std::wstring XmlDecode(const std::wstring& text);

// The symbolic name of a display or sound result code ("E_OUTOFMEMORY",
// "DDERR_SURFACELOST", ...); "Unknown error 0x%08X" for codes not known.
std::string GetDirectXErrorString(uint32_t result);

// Seeds the framework's random generator; 0 stands for 4357.
void SeedRandom(int seed);

// ---- paths and files (both "\" and "/" are separators) ----------------------

std::string GetFileName(const std::string& path, bool without_extension = false);
std::string GetFileDir(const std::string& path, bool with_separator = false);
std::string RemoveTrailingSlash(const std::string& path);
// Empty when the folder's name does not fit 255 bytes.
std::string GetCurrentDirectory();
std::string GetFullPath(const std::string& path);
// Joins a relative path to a base folder, resolving leading "." and ".."
// components; a path with a drive ("x:...") is returned unchanged.
std::string ResolvePath(const std::string& relative_path, const std::string& base_dir);
// The name callers of the font and resource code use for ResolvePath: a file
// named relative to a folder (given with or without its final separator).
std::string GetPathFrom(const std::string& relative_path, const std::string& folder);
// Wildcards are allowed.
bool FileExists(const std::string& path);
// Seconds since 1970-01-01 UTC of the first entry found; 0 when none.
int64_t GetFileModifiedTime(const std::string& path);
void CreateDirectoryPath(const std::string& path);
// Removes a folder with everything below it. A symbolic link inside is
// removed as a link; what it points to is left alone. A bare drive or the
// root is refused.
bool DeleteDirectoryTree(const std::string& path);

// ---- operating system and the per-user folder --------------------------------

bool IsWindows9x();
bool IsWindowsVistaOrLater();
void SetAppDataFolder(const std::string& path);
std::string GetAppDataFolder();

// Forgets the cached version answers and the per-user folder, so that tests
// can change the reported system version between cases.
void ResetCachedSystemStateForTests();

}  // namespace Kovra
