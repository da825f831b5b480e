#pragma once
// The single-instance rule: the stand-in for a named mutex that the first
// copy of the program creates and owns, and for the message a later copy
// broadcasts so that the first one comes to the front.
//
// The "mutex" is an flock on a file named after it in $XDG_RUNTIME_DIR (else
// the per-user data folder). The lock belongs to the open file, so it ends
// with the object or with the process, however it ends: a crashed first copy
// never blocks a later one. The first copy also opens a FIFO beside the lock
// file; a later copy writes its notification (wparam, lparam) into it, and
// the first copy picks it up with poll_notification on its main thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class InstanceLock {
 public:
  // Takes the lock named `name` (any text: characters other than letters,
  // digits, '.', '-' and '_' become '_' in the file name) in `folder`
  // (native path; empty: runtime_folder()).
  explicit InstanceLock(std::string_view name, std::string_view folder = {});
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Another copy holds the lock (the named object "already existed").
  bool already_existed() const { return already_existed_; }
  // This object holds the lock. False also when the lock file could not be
  // made at all; the program then runs as if it were the only copy.
  bool owned() const { return lock_fd_ >= 0 && !already_existed_; }

  // The first copy: takes one waiting notification. Never blocks.
  bool poll_notification(uint64_t* wparam, int64_t* lparam);

  // A later copy: hands (wparam, lparam) to the copy holding the lock named
  // `name`. False when no copy listens. Never blocks.
  static bool notify(std::string_view name, std::string_view folder, uint64_t wparam,
                     int64_t lparam);

  // The file names used for a lock name (for tests and diagnostics).
  static std::string lock_path(std::string_view name, std::string_view folder);
  static std::string notify_path(std::string_view name, std::string_view folder);

 private:
  int lock_fd_ = -1;
  int notify_fd_ = -1;
  bool already_existed_ = false;
  std::string notify_path_;
};

// The stand-in for a registered window message: the same name always gives
// the same code within the process, a code from 0xC000 to 0xFFFF; 0 for an
// empty name or when the range is used up.
uint32_t register_window_message(std::string_view name);

}  // namespace platform
