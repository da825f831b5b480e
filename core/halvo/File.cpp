/*
 * Implements files over a platform handle, with a base class that keeps the open mode and a
 * derived class that makes the system calls. A nonzero mode is what counts as open, so the base
 * sets it after do_open succeeds and clears it after do_close succeeds. A failed open, flush, read
 * or write stores the system error in the file's one error record before logging it. The log
 * writes through this class too, and refuses lines opened while it is flushing.
 */
#include "halvo/File.h"

#include <cstring>

#include "halvo/Exception.h"
#include "halvo/Log.h"
#include "platform/system.h"

namespace halvo {

namespace {

constexpr char kCtrlZ = 26;

uint32_t read_page_size() {
  const uint32_t size = platform::page_size();
  return size != 0 ? size : 4096;
}

}  // namespace

// The numeric values of the standard bits depend on the library, so each is tested by name; bits
// not listed here are dropped.
int to_open_mode(std::ios_base::openmode mode) {
  int result = 0;
  if (mode & std::ios_base::in) result |= open_mode::in;
  if (mode & std::ios_base::out) result |= open_mode::out;
  if (mode & std::ios_base::ate) result |= open_mode::ate;
  if (mode & std::ios_base::app) result |= open_mode::app;
  if (mode & std::ios_base::trunc) result |= open_mode::trunc;
  if (mode & std::ios_base::binary) result |= open_mode::binary;
  return result;
}

uint32_t page_size() {
  static const uint32_t size = read_page_size();
  return size;
}

// ---- AbstractFile ----------------------------------------------------------

AbstractFile::AbstractFile() {
  // The page size is fixed for the process by the first file.
  page_size();
}

AbstractFile::~AbstractFile() = default;

bool AbstractFile::open(const char* name, int mode) {
  // mode_ is still 0 while do_open runs, and File::do_open relies on that to tell a first open
  // from a second one.
  if (!do_open(name, mode)) return false;
  mode_ = mode;
  return true;
}

bool AbstractFile::close() {
  if (mode_ == 0) return false;
  if (!do_close()) return false;
  mode_ = 0;
  return true;
}

int64_t AbstractFile::external_length(const char* begin, const char* end) const {
  if (begin == nullptr || end <= begin) return 0;
  int64_t length = end - begin;
  if (is_text()) {
    // In text mode the range "a\nb\n" has 4 characters and two line feeds, so the result is 6.
    for (const char* p = begin; p != end; ++p)
      if (*p == '\n') ++length;
  }
  return length;
}

int AbstractFile::size() { return 0; }
bool AbstractFile::flush() { return false; }
int AbstractFile::read(void*, int) { return 0; }
int AbstractFile::write(const void*, int) { return 0; }
int AbstractFile::seek(int, int) { return -1; }
ErrorInfo* AbstractFile::error_info() { return nullptr; }

// ---- File ------------------------------------------------------------------

File::File() : error_(new SystemErrorInfo(0)) {}

File::~File() {
  // Closing has to happen here, while the File part still exists: from the base destructor the
  // call to do_close would no longer reach File.
  close();
  delete error_;
}

void File::refresh_error() { error_->set_code(0); }

ErrorInfo* File::error_info() { return error_; }

bool File::attach(platform::fs::Handle handle, int mode) {
  if (is_open() || handle == platform::fs::invalid_handle) return false;
  handle_ = handle;
  owns_handle_ = false;
  set_mode(mode);
  return true;
}

bool File::do_open(const char* name, int mode) {
  using namespace platform::fs;
  if (is_open() || handle_ != invalid_handle) return false;
  if (name == nullptr) return false;

  unsigned access = 0;
  unsigned share = share_read;
  Disposition disposition = Disposition::open_or_create;
  bool cut = false;
  // ate and binary do not affect how the file is opened, so they are masked out first: out, trunc
  // and binary together are 50, which leaves 18 and picks the case of out with trunc. Plain out
  // keeps existing contents, and combinations not listed, such as in with app, are refused.
  switch (mode & ~(open_mode::ate | open_mode::binary)) {
    case open_mode::in:
      access = access_read;
      share = share_read | share_write;
      disposition = Disposition::open_existing;
      break;
    case open_mode::out:
    case open_mode::out | open_mode::app:
      access = access_write;
      break;
    case open_mode::out | open_mode::trunc:
      access = access_write;
      disposition = Disposition::create_or_replace;
      cut = true;
      break;
    case open_mode::in | open_mode::out:
      access = access_read | access_write;
      break;
    case open_mode::in | open_mode::out | open_mode::trunc:
      access = access_read | access_write;
      cut = true;
      break;
    default:
      return false;
  }

  const Handle handle = platform::fs::open(name, access, share, disposition);
  bool ok = handle != invalid_handle;
  if (ok && cut) ok = truncate_here(handle);
  if (ok && (mode & open_mode::ate)) ok = platform::fs::seek(handle, 0, 2) >= 0;
  if (!ok) {
    // The error is read before logging and before the handle is closed, since either could replace
    // the last system error.
    refresh_error();
    if (mode & open_mode::in)
      log_channels::io_warning().line(1)
          << "'" << name << "' open failed: " << *error_ << std::endl;
    else
      log_channels::io_error().line() << "'" << name << "' open failed: " << *error_ << std::endl;
    if (handle != invalid_handle) platform::fs::close(handle);
    return false;
  }
  handle_ = handle;
  owns_handle_ = true;
  log_channels::io_info().line(5) << "'" << name << "' file opened." << std::endl;
  return true;
}

bool File::do_close() {
  if (!is_open()) return false;
  bool ok = true;
  if (owns_handle_) ok = handle_ != platform::fs::invalid_handle && platform::fs::close(handle_);
  handle_ = platform::fs::invalid_handle;
  owns_handle_ = false;
  return ok;
}

int File::size() {
  const int64_t size = platform::fs::size(handle_);
  if (size < 0) return 0;
  return static_cast<int>(static_cast<uint32_t>(size));
}

bool File::flush() {
  if (!is_open()) return false;
  if (platform::fs::flush(handle_)) return true;
  refresh_error();
  log_channels::io_error().line() << "flush failed: " << *error_ << std::endl;
  return false;
}

int File::read(void* buffer, int count) {
  if (buffer == nullptr || count <= 0) return 0;
  char* const bytes = static_cast<char*>(buffer);
  int64_t got = platform::fs::read(handle_, bytes, static_cast<size_t>(count));
  if (got < 0) {
    refresh_error();
    log_channels::io_error().line() << "reading failed: " << *error_ << std::endl;
    got = 0;
  }
  int n = static_cast<int>(got);
  if (!is_text() || n == 0) return n;

  // Text mode: CR LF becomes LF, and Ctrl-Z ends the text.
  char* out = bytes;
  // The conversion works in place: out never gets ahead of i, so no byte is overwritten before it
  // is examined. The bytes a, CR, LF, b become a, LF, b and the call returns 3, so a result below
  // count does not by itself mean the end.
  for (int i = 0; i < n; ++i) {
    const char c = bytes[i];
    // With n at 10 and the Ctrl-Z at index 4, the position moves back by 6 and only what came
    // before it is delivered.
    if (c == kCtrlZ) {
      // The text ends here: put the file position back on the Ctrl-Z, so
      // that every later read stops at it too.
      platform::fs::seek(handle_, -static_cast<int64_t>(n - i), 1);
      break;
    }
    if (c == '\r') {
      if (i + 1 < n) {
        if (bytes[i + 1] == '\n') continue;  // the line feed stays
      } else {
        // The chunk ends on the carriage return: one more byte decides.
        char next = 0;
        const int64_t extra = platform::fs::read(handle_, &next, 1);
        if (extra == 1) {
          if (next == '\n') {
            // Deliver the line feed in place of the carriage return. (Moving
            // back and leaving the line feed for the next read would make a
            // one-byte read of CR LF deliver nothing, which reads as the end.)
            *out++ = '\n';
            break;
          }
          // Any other byte belongs to the next read, so it is given back and the carriage return
          // is kept as data.
          platform::fs::seek(handle_, -1, 1);
        }
      }
    }
    *out++ = c;
  }
  return static_cast<int>(out - bytes);
}

int File::write(const void* buffer, int count) {
  if (buffer == nullptr || count <= 0) return 0;
  const char* bytes = static_cast<const char*>(buffer);
  int written = 0;
  // A write may take fewer bytes than asked, so the rest is offered again. Append mode moves to
  // the end before each piece, and a result of 0 counts as a failure, which keeps the loop from
  // spinning.
  while (written < count) {
    int64_t n = -1;
    if (!(mode() & open_mode::app) || platform::fs::seek(handle_, 0, 2) >= 0)
      n = platform::fs::write(handle_, bytes + written, static_cast<size_t>(count - written));
    if (n <= 0) {
      refresh_error();
      log_channels::io_error().line() << "writing failed: " << *error_ << std::endl;
      break;
    }
    written += static_cast<int>(n);
  }
  return written;
}

int File::seek(int offset, int origin) {
  switch (origin) {
    case 0:
      if (offset < 0) return -1;
      break;
    case 1:
      break;
    case 2:
      // Stepping back past the start is refused: with 100 bytes, an offset of -100 reaches
      // position 0 and -101 gives -1. Negating in 64 bits keeps the smallest int from overflowing.
      if (static_cast<int64_t>(size()) < -static_cast<int64_t>(offset)) return -1;
      break;
    default:
      return -1;
  }
  const int64_t position = platform::fs::seek(handle_, static_cast<int64_t>(offset), origin);
  if (position < 0) {
    refresh_error();
    return -1;
  }
  return static_cast<int>(static_cast<uint32_t>(position));
}

}  // namespace halvo
