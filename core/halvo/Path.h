#pragma once
// Paths in a fixed buffer (no allocation), path splitting, the folders the
// system offers, directory creation and removal, and the file search through
// which the log file, the log configuration and the crash dump are opened.
// File names are 8-bit strings in the ANSI code page (Windows-1251).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvo {

class AbstractFile;

// A half-open range [begin, end) over someone else's characters.
struct StringRange {
  const char* begin = nullptr;
  const char* end = nullptr;

  StringRange() = default;
  StringRange(const char* range_begin, const char* range_end)
      : begin(range_begin), end(range_end) {}
  StringRange(const char* text, size_t length) : begin(text), end(text + length) {}
  // A null string gives an empty range with null ends.
  StringRange(const char* c_string);  // NOLINT: implicit on purpose

  bool empty() const { return begin == end; }
  size_t length() const { return static_cast<size_t>(end - begin); }
  std::string str() const { return empty() ? std::string() : std::string(begin, end); }
};

struct SplitPath {
  StringRange directory;  // up to the last separator, excluding it
  StringRange name;       // after it, up to the last dot of the name
  StringRange extension;  // from that dot (included) to the end
};

// Splits at the last backslash or slash, then at the last dot of the name.
// A missing part is an empty range with null ends.
SplitPath split_path(StringRange range);

// The number that makes a file name unique when its plain form cannot be
// opened: n in base 36 with lower-case letters, at most its 6 leading
// digits, into `out` without a terminator; returns how many. Allocates
// nothing, so the crash path numbers its dump files with it too.
size_t base36_digits(uint32_t n, char (&out)[6]);

// Ids of the shell's special folders that the program asks for.
namespace special_folder {
constexpr int app_data = 0x1A;         // the user's application data
constexpr int local_app_data = 0x1C;   // the user's local application data
constexpr int common_app_data = 0x23;  // application data of all users
}  // namespace special_folder

// A path of up to 259 characters in a fixed buffer. An operation that would
// make it longer is refused: it returns false (0 for the setters) and leaves
// the buffer as it was.
class PathBuffer {
 public:
  static constexpr size_t max_length = 259;
  static constexpr size_t npos = static_cast<size_t>(-1);

  PathBuffer() = default;
  PathBuffer(const PathBuffer& other) { assign(other); }
  PathBuffer& operator=(const PathBuffer& other) {
    if (this != &other) assign(other);
    return *this;
  }

  void clear() { length_ = 0; }
  bool assign(const char* c_string);
  bool assign(const char* text, size_t length);
  bool assign(const PathBuffer& other) { return assign(other.chars_, other.length_); }
  bool append(const char* c_string);
  bool append(const char* text, size_t length);
  bool append(const PathBuffer& other) { return append(other.chars_, other.length_); }
  bool append(char c) { return append(&c, 1); }
  // Removes count characters from position, clipped at the end; npos (-1)
  // removes to the end.
  void erase(size_t position, size_t count = npos);
  // Index of the last character at or before last_position that is one of
  // set; -1 when there is none.
  ptrdiff_t find_last_of(const char* set, size_t last_position = npos) const;

  bool empty() const { return length_ == 0; }
  size_t length() const { return length_; }
  const char* c_str() {
    chars_[length_] = 0;
    return chars_;
  }
  const char* data() const { return chars_; }
  const char* end() const { return chars_ + length_; }
  StringRange range() const { return StringRange(chars_, chars_ + length_); }

  // The executable's full path (Linux has no short form); the length, 0 and
  // an empty buffer when it cannot be had.
  size_t set_module_path();
  // The executable's path without its directory and extension; the length.
  size_t set_module_base_name();
  // The system's temporary folder with its final separator; the length. Here
  // a private per-user folder, never a shared one with predictable names.
  size_t set_temp_folder();
  // The shell's special folder for the id (special_folder above), with its
  // final separator; empty when not available. The length.
  size_t set_special_folder(int folder_id);
  // The wide path converted to the ANSI code page; the length.
  size_t set_short_path(std::wstring_view wide_path);

 private:
  // Sets the buffer to text when it fits; otherwise empties it. The length.
  size_t set_or_clear(std::string_view text);

  char chars_[max_length + 1] = {};  // room for the terminator at full length
  size_t length_ = 0;
};

// Code pages for to_narrow: 0 (the ANSI code page), 1251 (the same here) and
// 65001 (UTF-8). Others cannot be converted (-1).
constexpr uint32_t code_page_ansi = 0;
constexpr uint32_t code_page_utf8 = 65001;

// UTF-16 units to 8-bit text in the code page; units without a character
// become '?'. The length, or -1 when the code page cannot be used.
int to_narrow(const wchar_t* chars, int count, std::string& out,
              uint32_t code_page = code_page_ansi);
int to_narrow(const wchar_t* c_string, std::string& out, uint32_t code_page = code_page_ansi);
// ANSI code page text to UTF-16 units; the length, or -1.
int to_wide(const char* chars, int count, std::wstring& out);
// The same for whole strings, in the ANSI code page.
std::string to_narrow(std::wstring_view text);
std::wstring to_wide(std::string_view text);

// Creates every missing directory of the path's directory part (the last
// component is a file name and is not created). False when one could not be
// made or the path is too long.
bool create_directories(const char* path);
// Removes a folder with everything in it (read-only files too).
bool remove_tree(const char* path);
bool delete_file(const char* name);
// Creates the new name's directories, then moves; an existing target is not
// replaced (false).
bool rename_file(const char* existing, const char* new_name);
// True for files and directories alike.
bool file_exists(const char* name);
// The file search: the name's own directory, the executable's folder, the
// user's application-data folder + "<base name>\", the temporary folder and
// the current folder, in that order; a file about to be replaced is kept as
// "<base>.prev<ext>" first, and numbered names "<base>_<n><ext>" stand in for
// one that cannot be opened for writing.
bool open_file(AbstractFile& file, const char* name, int mode);

}  // namespace halvo
