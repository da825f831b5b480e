// The per-user folders: the stand-ins for the Windows special folders and the
// temporary folder.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/system.h"
#include "platform/text.h"

namespace platform::fs {
namespace {

std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

// $var when it holds an absolute path (relative values are to be ignored),
// else the home folder with `fallback` appended.
std::string xdg_folder(const char* var, const char* fallback) {
  const char* value = std::getenv(var);
  if (value && value[0] == '/') return value;
  std::string home = home_folder();
  if (home.empty()) return {};
  if (home.back() != '/') home += '/';
  return home + fallback;
}

void strip_final_separators(std::string& path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
}

// Creates the folder and the missing ones above it, each with `mode`.
bool make_folders(const std::string& path, mode_t mode) {
  size_t pos = 0;
  for (;;) {
    pos = path.find('/', pos + 1);
    const std::string part = path.substr(0, pos);
    if (!part.empty() && ::mkdir(part.c_str(), mode) != 0) {
      if (errno != EEXIST) {
        set_last_error(errno);
        return false;
      }
      struct stat st;
      if (::stat(part.c_str(), &st) != 0) {
        set_last_error(errno);
        return false;
      }
      if (!S_ISDIR(st.st_mode)) {
        set_last_error(ENOTDIR);
        return false;
      }
    }
    if (pos == std::string::npos) return true;
  }
}

// The 8-bit form with a final '/'; empty when the native path has no exact
// Windows-1251 form (a '?' in its place would name some other folder).
std::string folder_answer(const std::string& native_path) {
  bool ok = true;
  std::string out = utf8_to_cp1251(native_path, &ok);
  if (!ok) {
    set_last_error(EILSEQ);
    return {};
  }
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

std::string ensure_folder(std::string native_path) {
  if (native_path.empty()) {
    set_last_error(ENOENT);
    return {};
  }
  strip_final_separators(native_path);
  if (!make_folders(native_path, 0700)) return {};
  return folder_answer(native_path);
}

// Makes `path` if missing and checks that it is a real folder of this user,
// not a link and closed to others.
bool private_folder(const std::string& path, bool tighten) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())) {
    errno = EPERM;
    ok = false;
  }
  if (ok && tighten && (st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) ok = false;
  const int code = errno;
  ::close(fd);
  errno = code;
  return ok;
}

}  // namespace

std::string user_data_folder() {
  return ensure_folder(xdg_folder("XDG_DATA_HOME", ".local/share"));
}

std::string user_config_folder() { return ensure_folder(xdg_folder("XDG_CONFIG_HOME", ".config")); }

std::string runtime_folder() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  if (value && value[0] == '/') return ensure_folder(value);
  return user_data_folder();
}

std::string user_data_folder_native() {
  std::string path = xdg_folder("XDG_DATA_HOME", ".local/share");
  if (path.empty()) return path;
  strip_final_separators(path);
  return path == "/" ? path : path + '/';
}

std::string private_temp_folder_native() {
  std::string base = xdg_folder("XDG_CACHE_HOME", ".cache");
  if (base.empty()) return base;
  strip_final_separators(base);
  return base + (base == "/" ? "" : "/") + "orlen_vale/tmp/";
}

std::string private_temp_folder() {
  std::string base = xdg_folder("XDG_CACHE_HOME", ".cache");
  if (base.empty()) {
    set_last_error(ENOENT);
    return {};
  }
  strip_final_separators(base);
  if (!make_folders(base, 0700)) return {};
  const std::string app = base + (base == "/" ? "" : "/") + "orlen_vale";
  const std::string tmp = app + "/tmp";
  if (!private_folder(app, false) || !private_folder(tmp, true)) {
    set_last_error(errno);
    return {};
  }
  return folder_answer(tmp);
}

}  // namespace platform::fs
