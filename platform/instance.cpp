#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/fs.h"
#include "platform/system.h"

namespace platform {
namespace {

constexpr size_t kNotifySize = 16;  // wparam, lparam: 8 bytes each, little-endian

std::string file_stem(std::string_view name) {
  std::string out;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    out += plain ? c : '_';
  }
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  return out;
}

std::string folder_path(std::string_view folder) {
  std::string out = folder.empty() ? fs::to_native(fs::runtime_folder()) : std::string(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

void encode(uint8_t* out, uint64_t wparam, int64_t lparam) {
  const auto l = static_cast<uint64_t>(lparam);
  for (int i = 0; i < 8; ++i) {
    out[i] = static_cast<uint8_t>(wparam >> (8 * i));
    out[8 + i] = static_cast<uint8_t>(l >> (8 * i));
  }
}

void decode(const uint8_t* in, uint64_t* wparam, int64_t* lparam) {
  uint64_t w = 0, l = 0;
  for (int i = 0; i < 8; ++i) {
    w |= uint64_t(in[i]) << (8 * i);
    l |= uint64_t(in[8 + i]) << (8 * i);
  }
  if (wparam) *wparam = w;
  if (lparam) *lparam = static_cast<int64_t>(l);
}

}  // namespace

std::string InstanceLock::lock_path(std::string_view name, std::string_view folder) {
  const std::string dir = folder_path(folder);
  return dir.empty() ? std::string() : dir + file_stem(name) + ".lock";
}

std::string InstanceLock::notify_path(std::string_view name, std::string_view folder) {
  const std::string dir = folder_path(folder);
  return dir.empty() ? std::string() : dir + file_stem(name) + ".notify";
}

InstanceLock::InstanceLock(std::string_view name, std::string_view folder) {
  const std::string path = lock_path(name, folder);
  if (path.empty()) return;
  lock_fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) {
    set_last_error(errno);
    return;
  }
  int rc;
  while ((rc = ::flock(lock_fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    if (errno == EWOULDBLOCK) already_existed_ = true;
    set_last_error(errno);
    ::close(lock_fd_);
    lock_fd_ = -1;
    return;
  }

  // The listening end for later copies. Only the lock holder touches it, so
  // a leftover from a copy that died is ours to replace.
  notify_path_ = notify_path(name, folder);
  struct stat st {};
  if (::lstat(notify_path_.c_str(), &st) == 0 &&
      (!S_ISFIFO(st.st_mode) || st.st_uid != ::geteuid()))
    ::unlink(notify_path_.c_str());
  if (::mkfifo(notify_path_.c_str(), 0600) != 0 && errno != EEXIST) {
    notify_path_.clear();
    return;
  }
  // Read and write: the FIFO always has a writer, so reads never see an end.
  notify_fd_ = ::open(notify_path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (notify_fd_ >= 0 && (::fstat(notify_fd_, &st) != 0 || !S_ISFIFO(st.st_mode))) {
    ::close(notify_fd_);
    notify_fd_ = -1;
  }
  if (notify_fd_ < 0) notify_path_.clear();
}

InstanceLock::~InstanceLock() {
  if (notify_fd_ >= 0) {
    ::unlink(notify_path_.c_str());
    ::close(notify_fd_);
  }
  // The lock file stays: removing it would let a third copy lock a new file
  // while a second still holds the old one.
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool InstanceLock::poll_notification(uint64_t* wparam, int64_t* lparam) {
  if (notify_fd_ < 0) return false;
  uint8_t buffer[kNotifySize];
  ssize_t n;
  while ((n = ::read(notify_fd_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
  }
  // Writers write whole records (below PIPE_BUF, so atomically).
  if (n != static_cast<ssize_t>(kNotifySize)) return false;
  decode(buffer, wparam, lparam);
  return true;
}

bool InstanceLock::notify(std::string_view name, std::string_view folder, uint64_t wparam,
                          int64_t lparam) {
  const std::string path = notify_path(name, folder);
  if (path.empty()) return false;
  // Without a reader a FIFO opened for writing without blocking fails (ENXIO).
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    set_last_error(errno);
    return false;
  }
  struct stat st {};
  bool sent = false;
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
    uint8_t buffer[kNotifySize];
    encode(buffer, wparam, lparam);
    ssize_t n;
    while ((n = ::write(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    sent = n == static_cast<ssize_t>(kNotifySize);
  }
  ::close(fd);
  return sent;
}

uint32_t register_window_message(std::string_view name) {
  if (name.empty()) return 0;
  static std::mutex lock;
  static std::map<std::string, uint32_t> codes;
  std::lock_guard<std::mutex> guard(lock);
  // The system compares these names without regard to case.
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const auto it = codes.find(key);
  if (it != codes.end()) return it->second;
  const uint32_t code = 0xC000u + static_cast<uint32_t>(codes.size());
  if (code > 0xFFFFu) return 0;
  codes.emplace(std::move(key), code);
  return code;
}

}  // namespace platform
