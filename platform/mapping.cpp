/*
 * Maps a whole file read-only with mmap and passes the view between objects by taking its pointer
 * and size and clearing the source, so a single object unmaps it. A null pointer means unmapped,
 * and unmapping in that state does nothing.
 */
#include "platform/mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/fs.h"
#include "platform/system.h"

namespace platform {

ReadOnlyMapping::~ReadOnlyMapping() { unmap(); }

ReadOnlyMapping::ReadOnlyMapping(ReadOnlyMapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ReadOnlyMapping& ReadOnlyMapping::operator=(ReadOnlyMapping&& other) noexcept {
  // Without this test a self-move would unmap the view and take back null.
  if (this != &other) {
    unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool ReadOnlyMapping::map(std::string_view path) {
  unmap();
  // fs::open refuses folders, FIFOs and sockets before anything is read.
  const fs::Handle h =
      fs::open(path, fs::access_read, fs::share_read, fs::Disposition::open_existing);
  if (h == fs::invalid_handle) return false;
  struct stat st;
  if (::fstat(h, &st) != 0) {
    const int code = errno;
    fs::close(h);
    set_last_error(code);
    return false;
  }
  // mmap refuses a length of 0, so an empty file fails here with EINVAL.
  if (!S_ISREG(st.st_mode) || st.st_size <= 0) {
    fs::close(h);
    set_last_error(EINVAL);
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, h, 0);
  // Kept before the close, which may overwrite errno.
  const int code = errno;
  // The mapping keeps the file alive; the descriptor is not needed any more.
  fs::close(h);
  if (view == MAP_FAILED) {
    set_last_error(code);
    return false;
  }
  data_ = static_cast<const uint8_t*>(view);
  size_ = size;
  return true;
}

void ReadOnlyMapping::unmap() {
  if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace platform
