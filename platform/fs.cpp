// Paths, open files and names on disk. The per-user folders are in
// fs_folders.cpp.
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/system.h"
#include "platform/text.h"

namespace platform::fs {
namespace {

bool fail(int code) {
  set_last_error(code);
  return false;
}

// The native form of a path for a system call; false (with last_error) when
// the path cannot name anything.
bool native(std::string_view path, std::string& out) {
  if (path.empty()) return fail(ENOENT);
  out = to_native(path);
  if (out.find('\0') != std::string::npos) return fail(EINVAL);
  return true;
}

bool exists_as_written(const std::string& native_path) {
  struct stat st;
  return ::lstat(native_path.c_str(), &st) == 0;
}

// Case folding for the comparisons that Windows makes without regard to
// letter case: ASCII and the Cyrillic letters of Windows-1251.
wchar_t fold_unit(wchar_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  if (u >= 'A' && u <= 'Z') return static_cast<wchar_t>(u + 0x20);
  if (u >= 0x0410 && u <= 0x042F) return static_cast<wchar_t>(u + 0x20);
  if (u >= 0x0400 && u <= 0x040F) return static_cast<wchar_t>(u + 0x50);
  if (u == 0x0490) return static_cast<wchar_t>(0x0491);
  return c;
}

std::wstring fold(std::wstring text) {
  for (wchar_t& c : text) c = fold_unit(c);
  return text;
}

// ---- the case resolution cache ----------------------------------------------
//
// Maps (folder, folded component) to the name found on disk. A hit is checked
// with lstat before use, so a stale entry only costs a rescan.

constexpr size_t kCacheLimit = 8192;

std::mutex g_cache_mutex;
std::unordered_map<std::string, std::string> g_case_cache;

// The on-disk name in `dir` ("" = current folder, else ending in '/') that
// equals `component` without regard to case.
bool lookup_component(const std::string& dir, std::string_view component, std::string& actual) {
  const std::wstring folded = fold(utf8_to_utf16(component));
  std::string key = dir;
  key += '\0';
  key += utf16_to_utf8(folded);

  std::string cached;
  {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    auto it = g_case_cache.find(key);
    if (it != g_case_cache.end()) cached = it->second;
  }
  if (!cached.empty() && exists_as_written(dir + cached)) {
    actual = cached;
    return true;
  }

  std::string best;
  if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      if (fold(utf8_to_utf16(name)) != folded) continue;
      // Several names may differ only in case: take the first by byte order so
      // the answer never depends on the listing order.
      if (best.empty() || name < best) best = name;
    }
    ::closedir(d);
  }

  std::lock_guard<std::mutex> lock(g_cache_mutex);
  if (best.empty()) {
    g_case_cache.erase(key);
    return false;
  }
  if (g_case_cache.size() >= kCacheLimit) g_case_cache.clear();
  g_case_cache[key] = best;
  actual = best;
  return true;
}

// Walks the path component by component, replacing each one that does not
// exist as written by its case-insensitive match. From the first component
// that has no match on, the rest is kept as written.
std::string resolve_case(const std::string& path) {
  std::string out;
  size_t pos = 0;
  if (path[0] == '/') {
    out.push_back('/');
    pos = 1;
  }
  bool resolving = true;
  while (pos < path.size()) {
    const size_t slash = path.find('/', pos);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    const std::string_view component(path.data() + pos, end - pos);
    if (!resolving) {
      out.append(path, pos, std::string::npos);
      break;
    }
    if (!component.empty() && component != "." && component != "..") {
      const std::string dir = out;
      std::string candidate = dir;
      candidate += component;
      std::string actual;
      if (exists_as_written(candidate)) {
        out = std::move(candidate);
      } else if (lookup_component(dir, component, actual)) {
        out = dir + actual;
      } else {
        out = std::move(candidate);
        resolving = false;
      }
    } else {
      out += component;
    }
    if (slash == std::string::npos) break;
    out += '/';
    pos = slash + 1;
  }
  return out;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int retry_open(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Attributes to_attributes(const struct stat& st) {
  Attributes a;
  a.is_directory = S_ISDIR(st.st_mode);
  a.read_only = (st.st_mode & S_IWUSR) == 0;
  a.size = a.is_directory ? 0 : static_cast<uint64_t>(st.st_size);
  a.modified = static_cast<int64_t>(st.st_mtime);
  return a;
}

// Makes a rename inside the folder durable; best effort.
void sync_folder_of(const std::string& native_path) {
  const size_t slash = native_path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : native_path.substr(0, slash);
  const int fd = retry_open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::mutex g_module_mutex;
std::string g_module_override;

}  // namespace

// ---- paths -------------------------------------------------------------------

namespace {

// The path as the disk spells it, before any letter case is looked up:
// forward slashes, no drive, UTF-8.
std::string native_spelling(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && is_ascii_letter(p[0]) && p[1] == ':') {
    p.erase(0, 2);
    if (p.empty() || p[0] != '/') p.insert(0, 1, '/');
  }
  return cp1251_to_utf8(p);
}

}  // namespace

std::string to_native(std::string_view path) {
  std::string utf8 = native_spelling(path);
  if (utf8.empty() || utf8.find('\0') != std::string::npos) return utf8;
  struct stat st;
  if (::lstat(utf8.c_str(), &st) == 0) return utf8;
  if (errno != ENOENT && errno != ENOTDIR) return utf8;
  return resolve_case(utf8);
}

std::string from_native(std::string_view native_path) { return utf8_to_cp1251(native_path); }

bool fits_file_system(std::string_view path) {
  const std::string utf8 = native_spelling(path);
  if (utf8.size() >= PATH_MAX) return false;
  for (size_t start = 0;;) {
    const size_t end = utf8.find('/', start);
    if ((end == std::string::npos ? utf8.size() : end) - start > NAME_MAX) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

void clear_case_cache() {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  g_case_cache.clear();
}

// ---- open files ----------------------------------------------------------------

Handle open(std::string_view path, unsigned access, unsigned share, Disposition disposition) {
  std::string name;
  if (!native(path, name)) return invalid_handle;
  const bool writing = (access & access_write) != 0;
  const bool reading = (access & access_read) != 0;

  // O_NONBLOCK only for the open itself: a FIFO must not block it. It is
  // refused below and the flag cleared for ordinary files.
  int flags = O_CLOEXEC | O_NONBLOCK;
  flags |= writing ? (reading ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (writing) flags |= O_NOFOLLOW;
  switch (disposition) {
    case Disposition::open_existing:
      break;
    case Disposition::open_or_create:
      flags |= O_CREAT;
      break;
    case Disposition::create_or_replace:
      // A writer truncates only once it holds its lock (below), so a writer
      // refused for sharing never destroys the content of the one that has it.
      flags |= O_CREAT;
      if (!writing) flags |= O_TRUNC;
      break;
    case Disposition::create_new:
      flags |= O_CREAT | O_EXCL;
      break;
  }

  const int fd = retry_open(name.c_str(), flags, 0644);
  if (fd < 0) {
    set_last_error(errno);
    return invalid_handle;
  }
  auto refuse = [fd](int code) {
    ::close(fd);
    set_last_error(code);
    return invalid_handle;
  };

  struct stat st;
  if (::fstat(fd, &st) != 0) return refuse(errno);
  if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
  if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) return refuse(EINVAL);
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) return refuse(errno);

  if (writing && (share & share_write) == 0) {
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return refuse(errno == EAGAIN ? EWOULDBLOCK : errno);
  }
  if (writing && disposition == Disposition::create_or_replace && ::ftruncate(fd, 0) != 0)
    return refuse(errno);
  return fd;
}

bool close(Handle h) {
  // Linux releases the descriptor even when close reports EINTR: never retry.
  if (::close(h) != 0) return fail(errno);
  return true;
}

int64_t read(Handle h, void* buffer, size_t count) {
  constexpr size_t kChunk = size_t{1} << 30;
  size_t done = 0;
  while (done < count) {
    const ssize_t r = ::read(h, static_cast<char*>(buffer) + done, std::min(count - done, kChunk));
    if (r < 0) {
      if (errno == EINTR) continue;
      set_last_error(errno);
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

int64_t write(Handle h, const void* buffer, size_t count) {
  constexpr size_t kChunk = size_t{1} << 30;
  size_t done = 0;
  while (done < count) {
    const ssize_t w =
        ::write(h, static_cast<const char*>(buffer) + done, std::min(count - done, kChunk));
    if (w < 0) {
      if (errno == EINTR) continue;
      set_last_error(errno);
      return -1;
    }
    if (w == 0) {
      set_last_error(EIO);
      return -1;
    }
    done += static_cast<size_t>(w);
  }
  return static_cast<int64_t>(done);
}

int64_t seek(Handle h, int64_t offset, int origin) {
  int whence;
  switch (origin) {
    case 0:
      whence = SEEK_SET;
      break;
    case 1:
      whence = SEEK_CUR;
      break;
    case 2:
      whence = SEEK_END;
      break;
    default:
      set_last_error(EINVAL);
      return -1;
  }
  const off_t pos = ::lseek(h, static_cast<off_t>(offset), whence);
  if (pos < 0) {
    set_last_error(errno);
    return -1;
  }
  return static_cast<int64_t>(pos);
}

int64_t size(Handle h) {
  struct stat st;
  if (::fstat(h, &st) != 0) {
    set_last_error(errno);
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

bool truncate_here(Handle h) {
  const off_t pos = ::lseek(h, 0, SEEK_CUR);
  if (pos < 0) return fail(errno);
  if (::ftruncate(h, pos) != 0) return fail(errno);
  return true;
}

bool flush(Handle h) {
  int rc;
  do {
    rc = ::fsync(h);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return fail(errno);
  return true;
}

// ---- names on disk -------------------------------------------------------------

std::optional<Attributes> attributes(std::string_view path) {
  std::string name;
  if (!native(path, name)) return std::nullopt;
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) {
    set_last_error(errno);
    return std::nullopt;
  }
  return to_attributes(st);
}

bool set_read_only(std::string_view path, bool read_only) {
  std::string name;
  if (!native(path, name)) return false;
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return fail(errno);
  mode_t mode = st.st_mode & 07777;
  if (read_only)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  if (::chmod(name.c_str(), mode) != 0) return fail(errno);
  return true;
}

bool create_directory(std::string_view path) {
  std::string name;
  if (!native(path, name)) return false;
  if (::mkdir(name.c_str(), 0777) != 0) return fail(errno);
  return true;
}

bool remove_directory(std::string_view path) {
  std::string name;
  if (!native(path, name)) return false;
  if (::rmdir(name.c_str()) != 0) return fail(errno);
  return true;
}

bool delete_file(std::string_view path) {
  std::string name;
  if (!native(path, name)) return false;
  if (::unlink(name.c_str()) != 0) return fail(errno);
  return true;
}

bool move(std::string_view from, std::string_view to) {
  std::string source, target;
  if (!native(from, source) || !native(to, target)) return false;
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return fail(errno);

  // The file system does not know RENAME_NOREPLACE. A file is moved by a new
  // link (which never replaces) and removing the old name.
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) return fail(errno);
  if (!S_ISDIR(st.st_mode)) {
    if (::link(source.c_str(), target.c_str()) == 0) {
      if (::unlink(source.c_str()) == 0) return true;
      const int code = errno;
      ::unlink(target.c_str());
      return fail(code);
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return fail(errno);
  }
  // Folders, and files where links are not possible: check, then rename.
  if (::lstat(target.c_str(), &st) == 0) return fail(EEXIST);
  if (errno != ENOENT) return fail(errno);
  if (::rename(source.c_str(), target.c_str()) != 0) return fail(errno);
  return true;
}

bool replace(std::string_view from, std::string_view to) {
  std::string source, target;
  if (!native(from, source) || !native(to, target)) return false;
  if (::rename(source.c_str(), target.c_str()) != 0) return fail(errno);
  return true;
}

namespace {
// Countdowns of the steps a test wants to fail; 0 = none.
std::atomic<int> replacing_faults[3];

// Counts the step down; true when this is the one to fail.
bool replacing_step_fails(ReplacingStep step) {
  std::atomic<int>& left = replacing_faults[static_cast<int>(step)];
  int n = left.load();
  while (n > 0 && !left.compare_exchange_weak(n, n - 1)) {
  }
  if (n != 1) return false;
  set_last_error(EIO);
  errno = EIO;
  return true;
}
}  // namespace

void fail_replacing_step_for_tests(ReplacingStep step, int n) {
  replacing_faults[static_cast<int>(step)].store(n > 0 ? n : 0);
}

bool write_replacing(std::string_view path, std::string_view bytes, std::string_view temp,
                     std::string_view backup) {
  std::string target, temp_name, backup_name;
  if (!native(path, target) || !native(temp, temp_name)) return false;
  if (!backup.empty() && !native(backup, backup_name)) return false;
  auto give_up = [&temp_name](int code) {
    ::unlink(temp_name.c_str());
    return fail(code);
  };

  const Handle h = open(temp, access_write, share_none, Disposition::create_or_replace);
  if (h == invalid_handle) return false;
  bool written = !replacing_step_fails(ReplacingStep::write) &&
                 write(h, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
  if (written) written = !replacing_step_fails(ReplacingStep::flush) && flush(h);
  const int write_error = last_error();
  close(h);
  if (!written) return give_up(write_error);

  struct stat st;
  const bool target_exists = ::lstat(target.c_str(), &st) == 0;
  if (!target_exists && errno != ENOENT) return give_up(errno);
  if (target_exists && S_ISDIR(st.st_mode)) return give_up(EISDIR);
  if (target_exists && !backup_name.empty()) {
    if (::unlink(backup_name.c_str()) != 0 && errno != ENOENT) return give_up(errno);
    // A second link keeps the old content while the file stays in place.
    if (::link(target.c_str(), backup_name.c_str()) != 0) {
      if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return give_up(errno);
      // No links on this file system: move the old file aside, and back
      // when the new one cannot take its place.
      if (::rename(target.c_str(), backup_name.c_str()) != 0) return give_up(errno);
      if (replacing_step_fails(ReplacingStep::rename) ||
          ::rename(temp_name.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::rename(backup_name.c_str(), target.c_str());
        return give_up(code);
      }
      sync_folder_of(target);
      return true;
    }
  }
  if (replacing_step_fails(ReplacingStep::rename) ||
      ::rename(temp_name.c_str(), target.c_str()) != 0)
    return give_up(errno);
  sync_folder_of(target);
  return true;
}

std::vector<Entry> list(std::string_view pattern) {
  std::string p(pattern);
  std::replace(p.begin(), p.end(), '\\', '/');
  std::string folder, name_pattern;
  const size_t slash = p.rfind('/');
  if (slash != std::string::npos) {
    folder = p.substr(0, slash + 1);
    name_pattern = p.substr(slash + 1);
  } else if (p.size() >= 2 && is_ascii_letter(p[0]) && p[1] == ':') {
    folder = p.substr(0, 2);
    name_pattern = p.substr(2);
  } else {
    name_pattern = p;
  }
  const std::string dir = folder.empty() ? std::string(".") : to_native(folder);
  if (dir.find('\0') != std::string::npos) {
    set_last_error(EINVAL);
    return {};
  }

  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    set_last_error(errno);
    return {};
  }
  const int dfd = ::dirfd(d);
  std::vector<Entry> entries;
  while (dirent* e = ::readdir(d)) {
    const std::string_view native_name = e->d_name;
    if (native_name == "." || native_name == "..") continue;
    std::string name = from_native(native_name);
    if (!wildcard_match(name_pattern, name)) continue;
    struct stat st;
    // A dangling link is listed with the link's own attributes; a name that
    // vanished meanwhile is skipped.
    if (::fstatat(dfd, e->d_name, &st, 0) != 0 &&
        ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    entries.push_back(Entry{std::move(name), to_attributes(st)});
  }
  ::closedir(d);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  // The folder was read: an empty result now means "nothing matched".
  set_last_error(0);
  return entries;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  const std::wstring p = fold(cp1251_to_utf16(pattern));
  const std::wstring n = fold(cp1251_to_utf16(name));
  // Greedy matching with one backtrack point: linear in practice, and never
  // exponential whatever the pattern.
  size_t pi = 0, ni = 0;
  size_t star = std::wstring::npos, star_ni = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == L'?' || (p[pi] != L'*' && p[pi] == n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == L'*') {
      star = pi++;
      star_ni = ni;
    } else if (star != std::wstring::npos) {
      pi = star + 1;
      ni = ++star_ni;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == L'*') ++pi;
  return pi == p.size();
}

// ---- the executable and the current folder -------------------------------------

std::string module_path() {
  {
    std::lock_guard<std::mutex> lock(g_module_mutex);
    if (!g_module_override.empty()) return g_module_override;
  }
  std::string buffer(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) {
      set_last_error(errno);
      return {};
    }
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return from_native(buffer);
    }
    if (buffer.size() >= (size_t{1} << 20)) {
      set_last_error(ENAMETOOLONG);
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
}

void set_module_path_for_tests(std::string_view path) {
  std::lock_guard<std::mutex> lock(g_module_mutex);
  g_module_override = std::string(path);
}

std::string current_directory() {
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) {
    set_last_error(errno);
    return {};
  }
  std::string out = from_native(cwd);
  ::free(cwd);
  return out;
}

bool set_current_directory(std::string_view path) {
  std::string name;
  if (!native(path, name)) return false;
  if (::chdir(name.c_str()) != 0) return fail(errno);
  // Cached answers for relative folders belonged to the old folder.
  clear_case_cache();
  return true;
}

}  // namespace platform::fs
