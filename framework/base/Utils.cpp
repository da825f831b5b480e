/*
 * Gathers the helpers for text, number parsing, formatting, XML references, paths, files and
 * system queries. The parsers report failure by returning false with the value set to 0, while the
 * formatters return an empty string. Relative paths are resolved purely as text in ResolvePath,
 * which GetFullPath and GetPathFrom both call; only the file functions and the current folder go
 * to the platform layer. The Windows version answers are cached in atomics, and the per-user
 * folder is shared under a mutex and stored only when the version check allows it.
 */
#include "framework/base/Utils.h"

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <vector>

#include "framework/base/MersenneTwister.h"
#include "framework/base/ResultCodes.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace Kovra {

namespace {

bool IsSeparator(int c) { return c == '\\' || c == '/'; }

// The "C" locale's space class: tab, line feed, vertical tab, form feed,
// carriage return and space.
bool IsCSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One parser for narrow and wide text. It takes an optional minus and then digits up to the very
// end; a space, a plus sign or any other stray character fails the whole text.
template <class Str>
bool ParseInt(const Str& text, int* value) {
  *value = 0;
  if (text.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    i = 1;
  }
  unsigned base = 10;
  // Unsigned, so that long inputs wrap instead of overflowing.
  uint32_t result = 0;
  for (; i < text.size(); ++i) {
    const auto c = text[i];
    if (base == 10 && c >= '0' && c <= '9') {
      result = result * 10u + static_cast<uint32_t>(c - '0');
    } else if (base == 16 && c >= '0' && c <= '9') {
      result = result * 16u + static_cast<uint32_t>(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      result = result * 16u + static_cast<uint32_t>(c - 'A' + 10);
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      result = result * 16u + static_cast<uint32_t>(c - 'a' + 10);
    } else if ((c == 'x' || c == 'X') && i == 1 && result == 0) {
      // The prefix is seen only at index 1 with nothing but zero before it. "0x1F" reads 0,
      // switches to base 16 here, then takes 1 and 15 to give 31, while "10x" fails.
      base = 16;
    } else {
      *value = 0;
      return false;
    }
  }
  // Negating while unsigned lets "-2147483648" reach the smallest int without a signed overflow.
  if (negative) result = 0u - result;
  *value = static_cast<int>(result);
  return true;
}

struct ResultName {
  uint32_t code;
  const char* name;
};

// Codes that several names share (DDERR_GENERIC is E_FAIL, ...) are named by
// their first entry here.
constexpr ResultName kResultNames[] = {
    {S_OK, "S_OK"},
    {E_FAIL, "E_FAIL"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {DDERR_SURFACELOST, "DDERR_SURFACELOST"},
    {DDERR_WASSTILLDRAWING, "DDERR_WASSTILLDRAWING"},
    {DDERR_OUTOFVIDEOMEMORY, "DDERR_OUTOFVIDEOMEMORY"},
    {DDERR_NOTFOUND, "DDERR_NOTFOUND"},
    {DDERR_SURFACEBUSY, "DDERR_SURFACEBUSY"},
    {DDERR_INVALIDMODE, "DDERR_INVALIDMODE"},
    {DDERR_EXCLUSIVEMODEALREADYSET, "DDERR_EXCLUSIVEMODEALREADYSET"},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
};

// Cached version answers: -1 not asked yet, else 0 or 1.
std::atomic<int> g_is_9x{-1};
std::atomic<int> g_is_vista{-1};

// A function-local static is built on the first call, so it is ready even when used during another
// file's static initialisation.
std::mutex& AppDataMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hands out a bare reference, so the caller must hold AppDataMutex() for as long as it touches the
// string.
std::string& AppDataFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

// ---- text and numbers ------------------------------------------------------

std::string StringToUpper(const std::string& text) {
  // Only the ASCII letters change, whatever the locale, so bytes above 127 come through as they
  // were.
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string StringToLower(const std::string& text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::wstring WStringToUpper(const std::wstring& text) {
  std::wstring out(text);
  for (wchar_t& c : out)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return out;
}

std::wstring StringToWString(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  // Going through unsigned char matters where char is signed: byte 0xE9 must become 0x00E9, not a
  // sign-extended value.
  for (char c : text) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

std::string WStringToString(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    // One character outside 0..0xFF empties the whole result, so no partly converted text gets
    // out. The test below zero is for platforms where wchar_t is signed.
    if (c < 0 || c > 0xFF) return std::string();
    out.push_back(static_cast<char>(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string TrimString(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsCSpace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && IsCSpace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

bool StringToInt(const std::string& text, int* value) { return ParseInt(text, value); }

bool WStringToInt(const std::wstring& text, int* value) { return ParseInt(text, value); }

// Uses a point as the decimal sign whatever the locale, and knows no exponent. "12.5" builds 12
// digit by digit, then adds 5 * 0.1; a further digit would weigh 0.01. A second point fails the
// text.
bool WStringToDouble(const std::wstring& text, double* value) {
  *value = 0.0;
  if (text.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == L'-') {
    negative = true;
    i = 1;
  }
  bool fraction = false;
  double result = 0.0;
  double factor = 0.1;
  for (; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c >= L'0' && c <= L'9') {
      const int digit = c - L'0';
      if (!fraction) {
        result = result * 10.0 + digit;
      } else {
        result += digit * factor;
        factor /= 10.0;
      }
    } else if (c == L'.' && !fraction) {
      fraction = true;
    } else {
      *value = 0.0;
      return false;
    }
  }
  *value = negative ? -result : result;
  return true;
}

std::wstring CommaSeparate(int value) {
  // The loop below gives no digit for 0, so it is answered here.
  if (value == 0) return L"0";
  std::wstring out;
  int emitted = 0;
  while (value > 0) {
    // Digits go in from the right, and the comma is placed only once another digit is known to
    // follow. For 1234 it comes after 4, 3 and 2, just before the 1; 123 gets none.
    if (emitted > 0 && emitted % 3 == 0) out.insert(out.begin(), L',');
    out.insert(out.begin(), static_cast<wchar_t>(L'0' + value % 10));
    value /= 10;
    ++emitted;
  }
  return out;
}

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatStringV(format, args);
  va_end(args);
  return out;
}

std::string FormatStringV(const char* format, va_list args) {
  if (!format) return std::string();
  char fixed[161];
  va_list copy;
  // Formatting uses up a va_list, so each pass works on its own copy and args stays fresh for the
  // second one.
  va_copy(copy, args);
  const int length = std::vsnprintf(fixed, sizeof fixed, format, copy);
  va_end(copy);
  if (length < 0) return std::string();
  // The length excludes the terminating zero, so 160 characters still fit the buffer and 161 need
  // the second pass.
  if (static_cast<size_t>(length) < sizeof fixed)
    return std::string(fixed, static_cast<size_t>(length));
  // The narrow printf tells the length it needs, so one more pass with a
  // buffer of that size is enough.
  if (static_cast<size_t>(length) > kMaxFormattedLength) return std::string();
  std::string out(static_cast<size_t>(length), '\0');
  va_copy(copy, args);
  // The size includes the terminating zero, which lands on the string's own terminator just past
  // its last character.
  std::vsnprintf(out.data(), out.size() + 1, format, copy);
  va_end(copy);
  return out;
}

std::wstring FormatWString(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring out = FormatWStringV(format, args);
  va_end(args);
  return out;
}

std::wstring FormatWStringV(const wchar_t* format, va_list args) {
  if (!format) return std::wstring();
  // The wide printf only reports that the text did not fit (-1), so the
  // buffer grows by doubling up to the longest text we produce.
  size_t capacity = 160;
  wchar_t fixed[161];
  va_list copy;
  va_copy(copy, args);
  int length = std::vswprintf(fixed, capacity + 1, format, copy);
  va_end(copy);
  if (length >= 0) return std::wstring(fixed, static_cast<size_t>(length));
  std::vector<wchar_t> buffer;
  // The limit is tested before doubling, so the last attempt has room for 1310720 characters. An
  // encoding error also reports a negative length, so it runs through every size and ends as an
  // empty string.
  while (capacity < 1000000) {
    capacity *= 2;
    buffer.resize(capacity + 1);
    va_copy(copy, args);
    length = std::vswprintf(buffer.data(), capacity + 1, format, copy);
    va_end(copy);
    if (length >= 0) return std::wstring(buffer.data(), static_cast<size_t>(length));
  }
  return std::wstring();
}

void OutputDebug(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const std::wstring text = FormatWStringV(format, args);
  va_end(args);
  // The narrowing is all or nothing: a message with a character above 0xFF arrives as an empty
  // string.
  platform::debug_output(WStringToString(text));
}

namespace {

// Appends one code point as UTF-16 units.
void AppendCodePoint(std::wstring& out, uint32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<wchar_t>(code));
  } else {
    // Above the 16-bit range a code needs a surrogate pair. 0x1F600 leaves 0xF600, whose upper
    // bits give 0xD83D and whose low ten bits give 0xDE00.
    code -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
  }
}

// The characters a document may hold; references to anything else stay as
// written.
bool IsXmlChar(uint32_t code) {
  // The gap from 0xD800 to 0xDFFF keeps a reference from producing half a surrogate pair, and code
  // 0 is refused too.
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Decodes the reference that starts with the "&" at `amp`. Returns the number
// of units it spans through its ";", or 0 when it is not one we know (the
// caller then keeps the "&" as written). Looks no further than the reference
// itself, so a text full of "&" stays linear.
size_t DecodeReference(const std::wstring& text, size_t amp, std::wstring& out) {
  struct Named {
    const wchar_t* name;  // with its ";"
    wchar_t value;
  };
  static constexpr Named kNamed[] = {
      {L"lt;", L'<'},    {L"amp;", L'&'},  {L"gt;", L'>'},  {L"quot;", L'"'},
      {L"apos;", L'\''}, {L"nbsp;", L' '}, {L"cr;", L'\n'},
  };
  const size_t start = amp + 1;
  for (const Named& entry : kNamed) {
    const size_t length = std::wcslen(entry.name);
    // When the "&" is the last character, start equals the text's size, which compare accepts as
    // an empty remainder. Text that ends within a name simply does not match.
    if (text.compare(start, length, entry.name) == 0) {
      out.push_back(entry.value);
      // The added one is the "&" itself, so "&lt;" spans 4.
      return length + 1;
    }
  }
  // Numeric: &#DDD; or &#xHHH;
  size_t i = start;
  if (i >= text.size() || text[i] != L'#') return 0;
  ++i;
  const bool hex = i < text.size() && text[i] == L'x';
  if (hex) ++i;
  const size_t digits_start = i;
  uint32_t code = 0;
  bool too_big = false;
  for (; i < text.size(); ++i) {
    const wchar_t c = text[i];
    uint32_t digit;
    if (c >= L'0' && c <= L'9')
      digit = static_cast<uint32_t>(c - L'0');
    else if (hex && c >= L'a' && c <= L'f')
      digit = static_cast<uint32_t>(c - L'a' + 10);
    else if (hex && c >= L'A' && c <= L'F')
      digit = static_cast<uint32_t>(c - L'A' + 10);
    else
      break;
    // Once past 0x10FFFF the code stops growing, since more digits could wrap it round to a valid
    // character. The loop still walks over the remaining digits to find the end of the reference.
    if (!too_big) {
      code = code * (hex ? 16u : 10u) + digit;
      if (code > 0x10FFFF) too_big = true;
    }
  }
  // Turns down a reference with no digits, such as "&#;", and one whose digits are not followed by
  // ";".
  if (i == digits_start || i >= text.size() || text[i] != L';') return 0;
  if (too_big || !IsXmlChar(code)) return 0;
  AppendCodePoint(out, code);
  // Here i stands on the ";". For "&#65;" at position 0 that is 4, so the span is 5.
  return i + 1 - amp;
}

}  // namespace

// Makes a single pass and never rereads what it has decoded, so "&amp;lt;" becomes "&lt;" and not
// "<".
std::wstring XmlDecode(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == L'&') {
      const size_t consumed = DecodeReference(text, i, out);
      if (consumed != 0) {
        i += consumed;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

std::string GetDirectXErrorString(uint32_t result) {
  for (const ResultName& entry : kResultNames)
    if (entry.code == result) return entry.name;
  return FormatString("Unknown error 0x%08X", static_cast<unsigned>(result));
}

// Reaches the global generator only; the sequence behind SharedRand goes on undisturbed.
void SeedRandom(int seed) { GlobalMersenneTwister().Seed(static_cast<uint32_t>(seed)); }

// ---- paths and files -----------------------------------------------------------

std::string GetFileName(const std::string& path, bool without_extension) {
  const size_t separator = path.find_last_of("\\/");
  std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  if (without_extension) {
    // The folder part is already gone, so a dot in a folder's name cannot be taken for the
    // extension. Only the last dot counts: "a.tar.gz" becomes "a.tar".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
  }
  return name;
}

std::string GetFileDir(const std::string& path, bool with_separator) {
  const size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) return std::string();
  return path.substr(0, with_separator ? separator + 1 : separator);
}

std::string RemoveTrailingSlash(const std::string& path) {
  // Takes off one separator at most, so "a//" becomes "a/" and a lone "/" becomes empty.
  if (!path.empty() && IsSeparator(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

std::string GetCurrentDirectory() {
  std::string directory = platform::fs::current_directory();
  // The name has to fit a 256-byte buffer with its terminating zero; a longer
  // one is not cut short into a different folder's name.
  if (directory.size() >= 256) return std::string();
  return directory;
}

std::string GetFullPath(const std::string& path) {
  return ResolvePath(path, GetCurrentDirectory());
}

std::string ResolvePath(const std::string& relative_path, const std::string& base_dir) {
  // A path that names its own drive is returned untouched, without even having its separators
  // unified.
  if (relative_path.size() >= 2 && relative_path[1] == ':') return relative_path;

  char separator = '/';
  // A single backslash in either input makes the whole result use backslashes.
  if (relative_path.find('\\') != std::string::npos || base_dir.find('\\') != std::string::npos)
    separator = '\\';

  std::string drive;
  std::string base = base_dir;
  // The drive is set aside so that no ".." can eat into it; it is put back in front at the end.
  if (base.size() >= 2 && base[1] == ':') {
    drive = base.substr(0, 2);
    base.erase(0, 2);
  }
  if (!base.empty() && !IsSeparator(base.back())) base.push_back(separator);

  std::string rest = relative_path;
  // Moves leading parts of the path onto the base until an ordinary name or a root is met. With
  // "C:\game\data" and "..\img\a.png", ".." cuts the base to "\game\", "img" is appended, and the
  // result is "C:\game\img\a.png".
  while (!base.empty()) {
    const size_t cut = rest.find_first_of("\\/");
    // The last part, with no separator after it, is never interpreted; it is appended as it
    // stands.
    if (cut == std::string::npos) break;
    const std::string component = rest.substr(0, cut);
    rest.erase(0, cut + 1);
    if (component == "..") {
      // The base ends in a separator; its last folder runs from the
      // separator before that one. A base of one separator stays as it is.
      if (base.size() >= 2) {
        const size_t previous = base.find_last_of("\\/", base.size() - 2);
        const size_t start = previous == std::string::npos ? 0 : previous + 1;
        const size_t length = base.size() - 1 - start;
        if (length == 2 && base.compare(start, 2, "..") == 0) {
          // A base that already climbs with ".." has no folder left to drop, so it climbs one
          // level more: "../" becomes "../../".
          base += "..";
          base.push_back(separator);
        } else {
          // If this empties the base the loop ends, and any ".." still in the rest stays in the
          // result: "../../b" on "a" gives "../b".
          base.resize(start);
        }
      }
    } else if (component == ".") {
      continue;
    } else if (component.empty()) {
      // An empty part means the path starts at the root, so the base shrinks to one separator
      // while the drive stays: "/x" on "C:/a" gives "C:/x".
      base.assign(1, separator);
      break;
    } else {
      base += component;
      base.push_back(separator);
      // Parts after the first ordinary name are not examined, so a later ".." remains as written.
      break;
    }
  }

  std::string result = drive + base + rest;
  const char from = separator == '/' ? '\\' : '/';
  for (char& c : result)
    if (c == from) c = separator;
  return result;
}

std::string GetPathFrom(const std::string& relative_path, const std::string& folder) {
  return ResolvePath(relative_path, folder);
}

// The platform's list also takes patterns, as DeleteDirectoryTree uses it, so a wildcard path asks
// whether anything matches.
bool FileExists(const std::string& path) { return !platform::fs::list(path).empty(); }

int64_t GetFileModifiedTime(const std::string& path) {
  const std::vector<platform::fs::Entry> entries = platform::fs::list(path);
  // 0 stands for nothing found; if several entries match, the first one's time is returned.
  if (entries.empty()) return 0;
  return entries.front().attributes.modified;
}

void CreateDirectoryPath(const std::string& path) {
  // Creates the parents from the outermost inwards: "a/b/c" makes "a", then "a/b", then the whole.
  // Results are ignored, so a parent that already exists does not stop the walk. A leading
  // separator is skipped because the name before it is empty.
  for (size_t i = 0; i < path.size(); ++i)
    if (IsSeparator(path[i]) && i > 0) platform::fs::create_directory(path.substr(0, i));
  platform::fs::create_directory(path);
}

bool DeleteDirectoryTree(const std::string& path) {
  // Also guarantees that path[1] can be read below.
  if (path.size() < 2) return false;
  // Never a whole drive or the file-system root ("\\", "C:", "C:\\", "//").
  const size_t last = path.find_last_not_of("\\/");
  if (last == std::string::npos || (last == 1 && path[1] == ':')) return false;

  // A link to a folder is removed as a link: the tree it points to belongs
  // to someone else. Removing a real folder this way fails harmlessly.
  const std::string bare = RemoveTrailingSlash(path);
  const std::optional<platform::fs::Attributes> self = platform::fs::attributes(bare);
  if (self && self->is_directory && platform::fs::delete_file(bare)) return true;

  std::string folder = path;
  if (!IsSeparator(folder.back())) folder.push_back('\\');
  // An empty list can mean an empty folder or a failed listing. Clearing the error first lets the
  // check after the call tell them apart.
  platform::set_last_error(0);
  const std::vector<platform::fs::Entry> entries = platform::fs::list(folder + "*.*");
  if (entries.empty() && platform::last_error() != 0) return false;

  bool ok = true;
  for (const platform::fs::Entry& entry : entries) {
    const std::string child = folder + entry.name;
    if (entry.attributes.is_directory) {
      // A failure is remembered but does not stop the loop, so as much of the tree as possible is
      // removed.
      if (!DeleteDirectoryTree(child)) ok = false;
    } else if (!platform::fs::delete_file(child)) {
      ok = false;
    }
  }
  // Comes last because the folder has to be empty by now; a child that could not be deleted
  // normally makes this fail as well.
  if (!platform::fs::remove_directory(RemoveTrailingSlash(folder))) ok = false;
  return ok;
}

// ---- operating system and the per-user folder --------------------------------

bool IsWindows9x() {
  int answer = g_is_9x.load();
  // Threads that arrive together may each ask the platform, but they store the same answer, so no
  // lock is needed.
  if (answer < 0) {
    answer = platform::os_version().nine_x_family ? 1 : 0;
    g_is_9x.store(answer);
  }
  return answer != 0;
}

bool IsWindowsVistaOrLater() {
  int answer = g_is_vista.load();
  if (answer < 0) {
    // Vista reports major version 6, while 2000 and XP report 5.
    answer = platform::os_version().major > 5 ? 1 : 0;
    g_is_vista.store(answer);
  }
  return answer != 0;
}

void SetAppDataFolder(const std::string& path) {
  // On older systems the call stores nothing and the folder keeps its present value.
  if (!IsWindowsVistaOrLater()) return;
  std::string folder = path;
  // The closing separator lets callers append a file name directly. An empty path stays empty
  // instead of turning into the root.
  if (!folder.empty() && !IsSeparator(folder.back())) folder.push_back('\\');
  std::lock_guard<std::mutex> lock(AppDataMutex());
  AppDataFolder() = folder;
}

std::string GetAppDataFolder() {
  std::lock_guard<std::mutex> lock(AppDataMutex());
  // Returns a copy made while the lock is held, so a later change cannot reach the caller's
  // string.
  return AppDataFolder();
}

void ResetCachedSystemStateForTests() {
  // With -1 back in place, the next version query asks the platform again.
  g_is_9x.store(-1);
  g_is_vista.store(-1);
  std::lock_guard<std::mutex> lock(AppDataMutex());
  AppDataFolder().clear();
}

}  // namespace Kovra
