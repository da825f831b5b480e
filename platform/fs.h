#pragma once
// File system services of the platform layer.
//
// Paths handed to these functions are the system's 8-bit text (Windows-1251)
// as the code above writes them: either separator, a drive-style prefix
// ("C:") and any letter case. They are turned into native paths (UTF-8, '/'):
// a drive prefix is dropped, making the path absolute; when a path does not
// exist as written, it is resolved component by component without regard to
// letter case (the answers are cached). Paths handed back use '/' and are
// Windows-1251 again.
//
// Every failing call sets platform::last_error() (an errno value).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fs {

// ---- paths ---------------------------------------------------------------

// Native (UTF-8, '/') form of a path, letter case resolved against the disk
// where the path does not exist as written.
std::string to_native(std::string_view path);
// The 8-bit form of a native path (separators stay '/').
std::string from_native(std::string_view native_path);
// Forgets the cached case resolutions (tests that rename folders call it).
void clear_case_cache();
// Whether the file system can hold the path's names: each name in it at
// most NAME_MAX bytes in native form, the whole shorter than PATH_MAX. A
// path that does not fit names no file, whatever folders exist.
bool fits_file_system(std::string_view path);

// ---- open files ------------------------------------------------------------

using Handle = int;  // a file descriptor
constexpr Handle invalid_handle = -1;

enum Access : unsigned { access_read = 1, access_write = 2 };
// What other openers of the same file are allowed while this one is open.
// Emulated with advisory locks: an opener that writes and does not share
// writing holds an exclusive lock, so a second such opener fails with a
// sharing violation (last_error EWOULDBLOCK) instead of both writing.
enum Share : unsigned { share_none = 0, share_read = 1, share_write = 2 };
enum class Disposition {
  open_existing,      // fails when missing
  open_or_create,     // keeps the content
  create_or_replace,  // truncates an existing file
  create_new,         // fails when it exists
};

// Opens a file. Files opened for writing are never reached through a
// symbolic link in the last component (O_NOFOLLOW) and are created with mode
// 0644. Returns invalid_handle on failure.
Handle open(std::string_view path, unsigned access, unsigned share, Disposition disposition);
bool close(Handle h);
// Bytes read (0 at the end), or -1 on failure.
int64_t read(Handle h, void* buffer, size_t count);
// Bytes written, or -1 on failure.
int64_t write(Handle h, const void* buffer, size_t count);
// origin: 0 begin, 1 current, 2 end. Returns the new position or -1.
int64_t seek(Handle h, int64_t offset, int origin);
// The file's size, or -1.
int64_t size(Handle h);
// Cuts the file at the current position.
bool truncate_here(Handle h);
// Writes the system's buffers to the disk (fsync).
bool flush(Handle h);

// ---- names on disk -----------------------------------------------------------

struct Attributes {
  bool is_directory = false;
  bool read_only = false;  // no write permission for the owner
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since 1970-01-01 UTC
};
std::optional<Attributes> attributes(std::string_view path);
bool set_read_only(std::string_view path, bool read_only);

bool create_directory(std::string_view path);  // fails (EEXIST) when it exists
bool remove_directory(std::string_view path);  // only an empty one
bool delete_file(std::string_view path);
// Moves a file or folder; never replaces an existing target (EEXIST).
bool move(std::string_view from, std::string_view to);
// Moves over an existing target (used by writers that replace a file).
bool replace(std::string_view from, std::string_view to);
// Gives a file new content so that it is always either the old or the whole
// new content: the bytes go to `temp` (made or emptied), are flushed to the
// disk and renamed over the file, and the folder is synced. With a `backup`
// name, the old content of an existing file is kept under that name (an
// older file of that name is deleted first); when that cannot be done the
// file is not replaced. False (last_error set) on any failure, the file then
// unchanged; the temporary file never remains.
bool write_replacing(std::string_view path, std::string_view bytes, std::string_view temp,
                     std::string_view backup = {});

// What a rewrite adds to a file's name for the temporary file it writes
// first (write_replacing's `temp`), and that name for a path: of the names a
// rewritten file leads to, the longest. A file whose temporary name does not
// fit the file system (fits_file_system) can be read but never rewritten.
// The XML documents' writer names its temporary files so (a design-mode
// rewrite of a level among them).
inline constexpr std::string_view rewrite_temp_suffix = ".~tmp";
inline std::string rewrite_temp_path(std::string_view path) {
  return std::string(path).append(rewrite_temp_suffix);
}

// Tests only: makes the n-th step of that kind taken by write_replacing from
// now on fail with EIO (1 = the next one; each kind counts on its own; 0
// disarms it). A write step is writing the bytes to the temporary file, a
// flush step syncing it to the disk, a rename step putting it in place.
enum class ReplacingStep { write, flush, rename };
void fail_replacing_step_for_tests(ReplacingStep step, int n);

struct Entry {
  std::string name;  // the 8-bit name, without folder
  Attributes attributes;
};
// Lists the entries of a folder whose names match the last component of the
// pattern ('*' and '?' as Windows matches them, without regard to letter
// case; "*.*" matches every name). "." and ".." are never listed. Sorted by
// name (byte order). When the folder was read, last_error() is set to 0, so
// an empty result with last_error() != 0 means the folder could not be read.
std::vector<Entry> list(std::string_view pattern);
// Windows-style wildcard match of one name, case-insensitive.
bool wildcard_match(std::string_view pattern, std::string_view name);

// ---- folders -----------------------------------------------------------------

// The executable's full path, from /proc/self/exe (8-bit, '/').
std::string module_path();
// Tests point the "executable" somewhere else (an empty string restores).
void set_module_path_for_tests(std::string_view path);

std::string current_directory();
bool set_current_directory(std::string_view path);

// Per-user folders: $XDG_DATA_HOME (else ~/.local/share), $XDG_CONFIG_HOME
// (else ~/.config), $XDG_RUNTIME_DIR (else the data folder). Each is returned
// with a final '/' and is created (mode 0700) when missing; empty when it
// cannot be made.
std::string user_data_folder();
std::string user_config_folder();
std::string runtime_folder();
// The stand-in for the system's temporary folder: a private per-user folder
// (mode 0700, owned by the user, not a link) under $XDG_CACHE_HOME (else
// ~/.cache), never a shared folder with predictable names. Final '/'.
std::string private_temp_folder();
// Where user_data_folder() and private_temp_folder() are, as native paths
// (UTF-8) with a final '/', without making or checking them: for the crash
// dump, which makes them only when it writes there. Empty without a home.
std::string user_data_folder_native();
std::string private_temp_folder_native();

}  // namespace platform::fs
