/*
 * Builds, splits and converts path text, works on files and directory trees, and searches a series
 * of folders for one where a file opens. Path text is put together in a PathBuffer, whose assign
 * and append refuse text that does not fit and leave the old content standing, so callers test
 * each step. open_file splits the name once and hands the parts to try_folder, one folder after
 * another. try_folder joins folder, base name and extension, keeps a copy of a file about to be
 * replaced, and for writing falls back to numbered names. Log.h opens its log file through this
 * search, and try_folder reports its retries to the log.
 */
#include "halvo/Path.h"

#include <cerrno>
#include <cstring>

#include "halvo/File.h"
#include "halvo/Log.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/text.h"

namespace halvo {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The last backslash or slash in [begin, end), or null.
const char* last_separator(const char* begin, const char* end) {
  for (const char* p = end; p != begin;) {
    --p;
    if (is_separator(*p)) return p;
  }
  return nullptr;
}

std::string_view view(const PathBuffer& path) {
  return std::string_view(path.data(), path.length());
}

}  // namespace

// ---- StringRange and split_path ------------------------------------------------------

StringRange::StringRange(const char* c_string) {
  if (c_string != nullptr) {
    begin = c_string;
    end = c_string + std::strlen(c_string);
  }
}

// The parts point into the caller's text and own nothing, so that text must outlive them.
// "logs.d/trace.old.txt" gives directory "logs.d", name "trace.old" and extension ".txt" with its
// dot.
SplitPath split_path(StringRange range) {
  SplitPath parts;
  if (range.begin == nullptr) return parts;
  const char* name_begin = range.begin;
  if (const char* separator = last_separator(range.begin, range.end)) {
    // The directory leaves out its last separator. "/a.log" therefore has an empty directory whose
    // begin is still set, which is how open_file tells it from a bare "a.log".
    parts.directory = StringRange(range.begin, separator);
    name_begin = separator + 1;
  }
  const char* dot = nullptr;
  // The scan stops at the start of the name, so a dot in a directory is not taken for an
  // extension. ".ini" comes out as an empty name with the extension ".ini".
  for (const char* p = range.end; p != name_begin;) {
    if (*--p == '.') {
      dot = p;
      break;
    }
  }
  if (dot != nullptr) {
    parts.name = StringRange(name_begin, dot);
    parts.extension = StringRange(dot, range.end);
  } else {
    parts.name = StringRange(name_begin, range.end);
  }
  return parts;
}

// ---- PathBuffer ------------------------------------------------------------------------

bool PathBuffer::assign(const char* c_string) {
  if (c_string == nullptr) {
    clear();
    return true;
  }
  // No need to measure past the limit: a longer text is refused anyway.
  return assign(c_string, strnlen(c_string, max_length + 1));
}

bool PathBuffer::assign(const char* text, size_t length) {
  // Refusal comes before any write, so the old content survives it. A null text is accepted only
  // with length 0, which empties the buffer.
  if (length > max_length || (text == nullptr && length != 0)) return false;
  // memmove, because the text may lie inside this same buffer.
  if (length != 0) std::memmove(chars_, text, length);
  length_ = length;
  return true;
}

bool PathBuffer::append(const char* c_string) {
  if (c_string == nullptr) return true;
  return append(c_string, strnlen(c_string, max_length + 1));
}

bool PathBuffer::append(const char* text, size_t length) {
  // Compares with the room left rather than adding the lengths, since a huge length could wrap the
  // sum round and pass. This relies on length_ never exceeding max_length.
  if (length > max_length - length_ || (text == nullptr && length != 0)) return false;
  if (length != 0) std::memmove(chars_ + length_, text, length);
  length_ += length;
  return true;
}

void PathBuffer::erase(size_t position, size_t count) {
  if (position >= length_) return;
  // The count is cut to what follows the position, so a large count means "to the end".
  if (count > length_ - position) count = length_ - position;
  std::memmove(chars_ + position, chars_ + position + count, length_ - position - count);
  length_ -= count;
}

ptrdiff_t PathBuffer::find_last_of(const char* set, size_t last_position) const {
  if (set == nullptr || length_ == 0) return -1;
  // last_position is itself searched; a value at or past the end means the whole text.
  size_t i = last_position < length_ ? last_position + 1 : length_;
  while (i != 0) {
    --i;
    // strchr also matches the set's terminating zero, so a zero character in the path is ruled out
    // first.
    if (chars_[i] != 0 && std::strchr(set, chars_[i]) != nullptr) return static_cast<ptrdiff_t>(i);
  }
  return -1;
}

// Text that does not fit leaves the buffer empty instead of keeping the former path, so a result
// of 0 tells callers that there is no usable path.
size_t PathBuffer::set_or_clear(std::string_view text) {
  if (!assign(text.data(), text.size())) clear();
  return length_;
}

size_t PathBuffer::set_module_path() { return set_or_clear(platform::fs::module_path()); }

size_t PathBuffer::set_module_base_name() {
  if (set_module_path() == 0) return 0;
  // Separators are searched along with the dot so that only a dot in the last component counts:
  // "C:\v1.2\app" keeps its name whole, while "C:\v1.2\app.exe" becomes "C:\v1.2\app" and then
  // "app".
  const ptrdiff_t last = find_last_of(".\\/");
  if (last >= 0 && chars_[last] == '.') erase(static_cast<size_t>(last));
  const ptrdiff_t separator = find_last_of("\\/");
  if (separator >= 0) erase(0, static_cast<size_t>(separator) + 1);
  return length_;
}

size_t PathBuffer::set_temp_folder() { return set_or_clear(platform::fs::private_temp_folder()); }

size_t PathBuffer::set_special_folder(int folder_id) {
  switch (folder_id) {
    case special_folder::app_data:
    case special_folder::local_app_data:
    case special_folder::common_app_data:
      return set_or_clear(platform::fs::user_data_folder());
    default:
      clear();
      return 0;
  }
}

size_t PathBuffer::set_short_path(std::wstring_view wide_path) {
  return set_or_clear(platform::utf16_to_cp1251(wide_path));
}

// ---- text conversions --------------------------------------------------------------------

int to_narrow(const wchar_t* chars, int count, std::string& out, uint32_t code_page) {
  // On -1 the output string is left as it was; otherwise it is replaced, and the result is its
  // length in bytes.
  if (count < 0 || (chars == nullptr && count != 0)) return -1;
  const std::wstring_view text(chars, static_cast<size_t>(count));
  switch (code_page) {
    case code_page_ansi:
    case 1251:
      out = platform::utf16_to_cp1251(text);
      break;
    case code_page_utf8:
      out = platform::utf16_to_utf8(text);
      break;
    default:
      return -1;
  }
  return static_cast<int>(out.size());
}

int to_narrow(const wchar_t* c_string, std::string& out, uint32_t code_page) {
  if (c_string == nullptr) return -1;
  return to_narrow(c_string, static_cast<int>(std::wcslen(c_string)), out, code_page);
}

int to_wide(const char* chars, int count, std::wstring& out) {
  if (count < 0 || (chars == nullptr && count != 0)) return -1;
  out = platform::cp1251_to_utf16(std::string_view(chars, static_cast<size_t>(count)));
  return static_cast<int>(out.size());
}

std::string to_narrow(std::wstring_view text) { return platform::utf16_to_cp1251(text); }

std::wstring to_wide(std::string_view text) { return platform::cp1251_to_utf16(text); }

// ---- directories and files ---------------------------------------------------------------

bool create_directories(const char* path) {
  // True means that nothing stands in the way, not that something was made: null and a bare file
  // name both succeed.
  if (path == nullptr) return true;
  // A path the buffer cannot hold creates nothing.
  const size_t path_length = strnlen(path, PathBuffer::max_length + 1);
  if (path_length > PathBuffer::max_length) return false;
  const char* begin = path;
  const char* end = path + path_length;
  // Drive ("C:") and directory part (up to and including the last separator).
  PathBuffer accumulated;
  if (end - begin >= 2 && path[1] == ':') {
    accumulated.assign(path, 2);
    begin += 2;
  }
  // Whatever follows the last separator counts as a file name and is not created: "a/b" makes "a",
  // while "a/b/" makes both.
  const char* last = last_separator(begin, end);
  if (last == nullptr) return true;  // a bare file name: nothing to create
  const char* dir_end = last + 1;
  const char* p = begin;

  // For "//host/share/x" the buffer starts as "//host", and "share" is the first component that is
  // checked and created.
  if (dir_end - begin >= 3 && is_separator(begin[0]) && begin[0] == begin[1]) {
    // A network path: the server name is taken as it is.
    const char* server_end = begin + 2;
    while (server_end != dir_end && !is_separator(*server_end)) ++server_end;
    if (server_end == dir_end) return true;
    if (!accumulated.append(begin, static_cast<size_t>(server_end - begin))) return false;
    p = server_end + 1;
  } else if (accumulated.empty() && is_separator(*begin)) {
    // A path from the root stays one.
    accumulated.append('/');
    p = begin + 1;
  }

  while (p < dir_end) {
    const char* component_end = p;
    while (component_end != dir_end && !is_separator(*component_end)) ++component_end;
    const size_t length = static_cast<size_t>(component_end - p);
    // Doubled separators, and the one right after a drive, give empty components, which are
    // skipped.
    if (length != 0) {
      if (!accumulated.empty() && !is_separator(accumulated.data()[accumulated.length() - 1]) &&
          !accumulated.append('/'))
        return false;
      if (!accumulated.append(p, length)) return false;
      // "." and ".." stay in the accumulated path but are not created themselves.
      const bool dots = (length == 1 && p[0] == '.') || (length == 2 && p[0] == '.' && p[1] == '.');
      if (!dots && !platform::fs::attributes(view(accumulated))) {
        if (!platform::fs::create_directory(view(accumulated))) {
          // Someone else may have made it meanwhile.
          const auto now = platform::fs::attributes(view(accumulated));
          if (!now || !now->is_directory) return false;
        }
      }
    }
    // The range ends with a separator, so each component stops at one and this step cannot go
    // beyond dir_end.
    p = component_end + 1;
  }
  return true;
}

bool remove_tree(const char* path) {
  if (path == nullptr || *path == 0) return false;
  PathBuffer folder;
  if (!folder.assign(path)) return false;
  if (is_separator(folder.data()[folder.length() - 1])) folder.erase(folder.length() - 1);
  if (folder.empty()) return false;  // never the root

  PathBuffer pattern(folder);
  if (!pattern.append("/*.*")) return false;
  // An empty list can mean an empty folder or a failed listing. Only the error code tells them
  // apart, so an old one must be cleared first.
  platform::set_last_error(0);
  const auto entries = platform::fs::list(view(pattern));
  if (entries.empty() && platform::last_error() != 0) return false;

  bool all_deleted = true;
  for (const auto& entry : entries) {
    PathBuffer full(folder);
    if (!full.append('/') || !full.append(entry.name.data(), entry.name.size())) {
      all_deleted = false;
      continue;
    }
    if (entry.attributes.is_directory) {
      // A link to a folder is listed as a folder: removing the name removes
      // just the link, and nothing outside the tree is touched. A real folder
      // refuses that and is emptied first.
      if (platform::fs::delete_file(view(full))) continue;
      if (entry.attributes.read_only) platform::fs::set_read_only(view(full), false);
      // The result is not noted in all_deleted; whether anything is left in the subfolder is
      // decided by the remove_directory call on this folder at the end.
      remove_tree(full.c_str());
      continue;
    }
    if (platform::fs::delete_file(view(full))) continue;
    // The read-only mark is lifted only after a plain delete has failed, and the delete is then
    // tried once more.
    if (entry.attributes.read_only) {
      platform::fs::set_read_only(view(full), false);
      if (platform::fs::delete_file(view(full))) continue;
    }
    all_deleted = false;
  }
  // The loop goes on past a failure, so as much as possible is deleted, but the folder itself is
  // then left in place.
  if (!all_deleted) return false;
  return platform::fs::remove_directory(view(folder));
}

bool delete_file(const char* name) {
  if (name == nullptr || *name == 0) return false;
  return platform::fs::delete_file(name);
}

bool rename_file(const char* existing, const char* new_name) {
  if (existing == nullptr || new_name == nullptr || *existing == 0 || *new_name == 0) return false;
  // The result is ignored because the move that follows decides the outcome.
  create_directories(new_name);
  return platform::fs::move(existing, new_name);
}

bool file_exists(const char* name) {
  if (name == nullptr || *name == 0) return false;
  // Anything with attributes counts, so a folder of that name gives true as well.
  return platform::fs::attributes(name).has_value();
}

// Writes no terminating zero; the result is the number of characters. 101 is 2 * 36 + 29 and gives
// "2t". Of a seven-digit number only the six leading digits are kept, so 4294967295, "1z141z3",
// gives "1z141z".
size_t base36_digits(uint32_t n, char (&out)[6]) {
  char digits[8];  // 2^32 takes 7 digits in base 36
  size_t count = 0;
  // The body runs at least once, so 0 gives "0". Digits arrive lowest first and are turned round
  // below.
  do {
    const uint32_t d = n % 36;
    digits[count++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
    n /= 36;
  } while (n != 0);
  size_t kept = 0;
  for (size_t i = count; i-- > 0 && kept < sizeof out;) out[kept++] = digits[i];
  return kept;
}

// ---- the file search ---------------------------------------------------------------------

namespace {

std::string base36(uint32_t n) {
  char digits[6];
  return std::string(digits, base36_digits(n, digits));
}

// True when another writer holds the file without sharing writing: the
// system then refuses to move it as well as to open it.
bool locked_by_writer(const PathBuffer& path) {
  const platform::fs::Handle probe =
      platform::fs::open(view(path), platform::fs::access_write, platform::fs::share_read,
                         platform::fs::Disposition::open_existing);
  // The probe only asks whether writing is possible, so its handle is closed at once; left open,
  // it could hinder the move and the open that follow.
  if (probe != platform::fs::invalid_handle) {
    platform::fs::close(probe);
    return false;
  }
  // Other failures, such as missing rights, do not count as a lock, and the caller then still
  // tries the move.
  return platform::last_error() == EWOULDBLOCK;
}

// False means this folder did not work out, also when a joined path is too long for the buffer;
// open_file then decides whether to go on.
bool try_folder(AbstractFile& file, std::string_view folder, const SplitPath& parts, int mode) {
  PathBuffer stem;  // the folder with its separator, then the base name
  if (!stem.assign(folder.data(), folder.size())) return false;
  if (!stem.empty() && !is_separator(folder.back()) && !stem.append('\\')) return false;
  if (!stem.append(parts.name.begin, parts.name.length())) return false;

  PathBuffer path(stem);
  if (!path.append(parts.extension.begin, parts.extension.length())) return false;

  // This runs before the open, which may truncate the file. "app.log" is kept as "app.prev.log".
  if ((mode & (open_mode::out | open_mode::trunc)) && file_exists(path.c_str())) {
    // Keep the file about to be replaced as "<base>.prev<ext>".
    PathBuffer previous(stem);
    if (!previous.append(".prev") ||
        !previous.append(parts.extension.begin, parts.extension.length()))
      return false;
    if (!locked_by_writer(path)) {
      // The older copy goes first to free its name, so one generation is kept. Neither result is
      // checked: a failed backup does not stop the open.
      platform::fs::delete_file(view(previous));
      platform::fs::move(view(path), view(previous));
    }
  }
  if (file.open(path.c_str(), mode)) return true;
  // A numbered name makes sense only for output; a reader wants exactly the file it named.
  if (mode & open_mode::in) return false;

  constexpr int kMaxTries = 101;
  // Tries "app_1.log" up to "app_2t.log", the number being in base 36. These names get no ".prev"
  // copy.
  for (int i = 1; i <= kMaxTries; ++i) {
    // The line is a temporary, so a sink lock it holds is released at the end of this statement,
    // before the next open.
    if (i > 1) log_channels::info().line() << "can't create unique file, trying again" << std::endl;
    PathBuffer numbered(stem);
    const std::string number = base36(static_cast<uint32_t>(i));
    if (!numbered.append('_') || !numbered.append(number.data(), number.size()) ||
        !numbered.append(parts.extension.begin, parts.extension.length()))
      return false;
    if (file.open(numbered.c_str(), mode)) return true;
  }
  return false;
}

}  // namespace

bool open_file(AbstractFile& file, const char* name, int mode) {
  // An object that is already open is refused, so its present file is not replaced.
  if (file.is_open() || name == nullptr) return false;
  const StringRange whole(name);
  const SplitPath parts = split_path(whole);
  const bool reading = (mode & open_mode::in) != 0;

  // 1. The name's own directory (with its separator, so a name under the
  //    root stays there).
  if (parts.directory.begin != nullptr) {
    // Measured from the start of the name, plus one for the separator: "logs/a.log" gives "logs/"
    // and "/a.log" gives "/".
    const std::string_view folder(whole.begin,
                                  static_cast<size_t>(parts.directory.end - whole.begin) + 1);
    if (try_folder(file, folder, parts, mode)) return true;
    // Reading ends here, so a file of the same name elsewhere is not taken instead. Writing goes
    // on with the base name and extension alone, without the directory.
    if (reading) return false;
  }
  // 2. The executable's folder.
  {
    PathBuffer module;
    if (module.set_module_path() != 0) {
      const ptrdiff_t separator = module.find_last_of("\\/");
      if (separator >= 0) {
        // The separator is kept, so try_folder adds none.
        module.erase(static_cast<size_t>(separator) + 1);
        if (try_folder(file, view(module), parts, mode)) return true;
        // A bare name is thus read from the executable's folder, and the later folders are reached
        // for reading only when that folder cannot be determined.
        if (reading) return false;
      }
    }
  }
  // 3. The user's application-data folder and a folder named after the file.
  {
    PathBuffer folder;
    if (folder.set_special_folder(special_folder::app_data) != 0 &&
        folder.append(parts.name.begin, parts.name.length()) && folder.append('/')) {
      // The "/" appended above makes the last component count as a directory, so it is created
      // too. A failure here shows up when try_folder cannot open the file.
      create_directories(folder.c_str());
      if (try_folder(file, view(folder), parts, mode)) return true;
    }
  }
  // 4. The temporary folder.
  {
    PathBuffer folder;
    if (folder.set_temp_folder() != 0 && try_folder(file, view(folder), parts, mode)) return true;
  }
  // 5. The current folder.
  return try_folder(file, ".\\", parts, mode);
}

}  // namespace halvo
