#pragma once
// The core library's small file interface: AbstractFile and its one
// implementation File over a platform file handle. Failures are reported as
// booleans or counts, with a line on the "halvo.io" log channels and the
// system error kept in a SystemErrorInfo; nothing throws.
#include <cstdint>
#include <ios>

#include "platform/fs.h"

namespace halvo {

class ErrorInfo;
class SystemErrorInfo;

// Open modes: the standard open-mode bits with fixed values. A mode without
// binary is text mode.
namespace open_mode {
constexpr int in = 1;
constexpr int out = 2;
constexpr int ate = 4;
constexpr int app = 8;
constexpr int trunc = 16;
constexpr int binary = 32;
}  // namespace open_mode

// The standard library's open-mode bits turned into the values above.
int to_open_mode(std::ios_base::openmode mode);

// The memory page size, read once for the process; 4096 when the system
// reports 0. Buffers of the log and of the file buffers size themselves by it.
uint32_t page_size();

class AbstractFile {
 public:
  AbstractFile();
  virtual ~AbstractFile();
  AbstractFile(const AbstractFile&) = delete;
  AbstractFile& operator=(const AbstractFile&) = delete;

  // Calls do_open and keeps the mode when it succeeded.
  bool open(const char* name, int mode);
  // False when not open; otherwise do_close, and the mode becomes 0 when
  // that succeeded.
  bool close();
  int mode() const { return mode_; }
  bool is_open() const { return mode_ != 0; }
  bool is_text() const { return (mode_ & open_mode::binary) == 0; }

  // Bytes the range [begin, end) takes in the file: its length, plus one per
  // line feed in text mode (where the file holds carriage return, line feed).
  int64_t external_length(const char* begin, const char* end) const;

  // The file's size in bytes.
  virtual int size();
  virtual bool flush();
  // Bytes delivered.
  virtual int read(void* buffer, int count);
  // Bytes written.
  virtual int write(const void* buffer, int count);
  // origin: 0 begin, 1 current, 2 end. The new position, or -1.
  virtual int seek(int offset, int origin);
  // Detail of the last failure (null when there is none to give).
  virtual ErrorInfo* error_info();

 protected:
  virtual bool do_open(const char* name, int mode) = 0;
  virtual bool do_close() = 0;
  // For implementations that take an already open file (File::attach).
  void set_mode(int mode) { mode_ = mode; }

 private:
  int mode_ = 0;
};

class File : public AbstractFile {
 public:
  File();
  ~File() override;

  // Takes an open handle without owning it (a later close leaves it open);
  // false when this file is open or the handle is invalid.
  bool attach(platform::fs::Handle handle, int mode);
  platform::fs::Handle handle() const { return handle_; }
  bool owns_handle() const { return owns_handle_; }

  int size() override;
  bool flush() override;
  int read(void* buffer, int count) override;
  int write(const void* buffer, int count) override;
  int seek(int offset, int origin) override;
  ErrorInfo* error_info() override;

 protected:
  bool do_open(const char* name, int mode) override;
  bool do_close() override;

 private:
  // Reads the last system error into error_.
  void refresh_error();

  platform::fs::Handle handle_ = platform::fs::invalid_handle;
  bool owns_handle_ = false;
  SystemErrorInfo* error_;
};

}  // namespace halvo
