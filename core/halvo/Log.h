#pragma once
// Logging channels, their filter records and the log file sink.
//
// A channel (name, kind, default verbosity) opens lines; a line is admitted
// when the master record "!", and the channel's own record (or the default
// record "*" when it has none), let its kind and verbosity through. An
// admitted line holds its sink's lock until its last copy is released, so
// one entry is never interleaved with another thread's. Channels are reached
// through functions, so any static initialiser may use them.
#include <cstdint>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "halvo/Exception.h"
#include "halvo/Refs.h"

namespace halvo {

// Kinds as a set of bits; inside a channel the kind is an index 0, 1, 2.
namespace log_kind {
constexpr int error = 1, warning = 2, info = 4;
}

struct LogFilter {
  int32_t suspend_count = 0;  // while above 0 nothing tested against this record passes
  int32_t error_limit = INT32_MAX;
  int32_t warning_limit = INT32_MAX;
  int32_t info_limit = INT32_MAX;
};

class File;
namespace detail {
void reset_logging_for_tests();
}
class LogStream;
class LogLine;
class LogChannel;

// The stream buffer of a log sink: gives each entry its prefix, indents the
// continuation lines by the prefix's width and writes to the log file, which
// it opens (through the folder search) at the first flush.
class LogFileBuf : public std::streambuf {
 public:
  LogFileBuf();
  ~LogFileBuf() override;
  LogFileBuf(const LogFileBuf&) = delete;
  LogFileBuf& operator=(const LogFileBuf&) = delete;

  // A null or empty name clears the file (mode 0); mode uses open_mode bits.
  void set_file(const char* name, int mode);
  const std::string& file_name() const { return file_name_; }
  int open_mode() const { return open_mode_; }

  // Starts an entry: pending text of another name or kind is flushed first.
  // A null name gives an entry without the bracketed name. kind: 0 error,
  // 1 warning, 2 info.
  void begin_entry(const char* channel_name, int kind, int32_t verbosity);

  // The lock an open line holds (recursive, as the system's critical section).
  void lock() { lock_.lock(); }
  void unlock() { lock_.unlock(); }

 protected:
  int_type overflow(int_type ch) override;
  int sync() override;

 private:
  friend void detail::reset_logging_for_tests();
  // Writes the buffered text (and ch unless eof). False on failure.
  bool flush_text(int_type ch);

  std::recursive_mutex lock_;
  bool debugger_attached_;
  File* file_;  // owned; opened at the first flush
  int open_mode_ = 0;
  std::string file_name_;
  char* text_ = nullptr;
  uint32_t text_size_ = 0;
  bool has_entry_name_ = false;
  std::string entry_name_;  // copied: a name given to line_for may be temporary
  int entry_kind_ = 2;
  int32_t entry_verbosity_ = 0;
  std::string prefix_;
  bool prefix_pending_ = true;
  bool indent_pending_ = false;
  std::string output_;  // reused for the text of each flush
};

// An output text stream over a LogFileBuf that it does not own.
class LogStream : public std::ostream {
 public:
  // Gives the buffer the file name, with the output bit added to the mode.
  LogStream(LogFileBuf* buffer, const char* file_name, int mode);
  // Leaves the buffer without a file.
  explicit LogStream(LogFileBuf* buffer);

  LogFileBuf* log_buf() const { return buffer_; }

  // The guard of an open line: the stream's output sentry, then the buffer's
  // lock. Destroying it leaves the lock, then ends the sentry; no flush.
  class Sentry {
   public:
    explicit Sentry(LogStream& stream);
    ~Sentry();
    Sentry(const Sentry&) = delete;
    Sentry& operator=(const Sentry&) = delete;

   private:
    std::ostream::sentry sentry_;
    LogFileBuf* buffer_;
  };

 private:
  LogFileBuf* buffer_;
};

// One log entry in the making; copies share the guard. Writing to a line
// that was not admitted does nothing.
class LogLine {
 public:
  LogLine() = default;
  LogLine(std::ostream* stream, const Refs<LogStream::Sentry>& guard)
      : stream_(stream), guard_(guard) {}

  explicit operator bool() const { return stream_ != nullptr; }
  std::ostream* stream() const { return stream_; }

  template <class T>
  LogLine& operator<<(const T& value) {
    if (stream_) *stream_ << value;
    return *this;
  }
  LogLine& operator<<(std::ostream& (*manip)(std::ostream&)) {
    if (stream_) manip(*stream_);
    return *this;
  }
  LogLine& operator<<(std::ios_base& (*manip)(std::ios_base&)) {
    if (stream_) manip(*stream_);
    return *this;
  }

 private:
  std::ostream* stream_ = nullptr;
  Refs<LogStream::Sentry> guard_;
};

class LogChannel {
 public:
  using SinkSource = LogStream* (*)();

  // kind: error if bit 1 is set, else warning if bit 2, else info. The
  // channel's record is the named record for the name (made when missing);
  // the sink comes from default_log_stream on first use.
  LogChannel(const char* name, int kind_bits, int32_t default_verbosity);
  // Bound to a sink: empty name, no record of its own (the default record
  // decides), no sink source.
  LogChannel(LogStream* sink, int kind_bits, int32_t default_verbosity);
  // Empty name, no record of its own, the given sink source.
  LogChannel(SinkSource source, int kind_bits, int32_t default_verbosity);
  LogChannel(const LogChannel&) = delete;
  LogChannel& operator=(const LogChannel&) = delete;

  LogLine line();
  LogLine line(int32_t verbosity);
  // The admission uses the record of the given name (none is made; a name
  // without record uses the default record); the entry carries that name.
  LogLine line_for(const char* name);
  LogLine line_for(const char* name, int32_t verbosity);

  const std::string& name() const { return name_; }
  int kind() const { return kind_; }
  int32_t default_verbosity() const { return default_verbosity_; }
  LogFilter* filter() const { return filter_; }

 private:
  LogLine open(const char* entry_name, int32_t verbosity);

  LogStream* sink_ = nullptr;
  SinkSource sink_source_ = nullptr;
  std::string name_;
  LogFilter* filter_ = nullptr;
  int kind_ = 2;
  int32_t default_verbosity_ = 0;
};

namespace log_channels {
LogChannel& exception();        // "exception", error
LogChannel& io_info();          // "halvo.io", info
LogChannel& io_warning();       // "halvo.io", warning
LogChannel& io_error();         // "halvo.io", error
LogChannel& assertion_error();  // "assertion", error
LogChannel& assertion_info();   // "assertion", info
LogChannel& error();            // empty name, error
LogChannel& info();             // empty name, info
LogChannel& discard();          // info channel on a discard sink (writes nowhere)
}  // namespace log_channels

// Opens a line at the channel's default verbosity and writes the text.
LogLine log(LogChannel& channel, const char* text);

// Lowers the selected limits (kind bits) of the master and the default
// record to value - 1 where they are higher.
void set_log_limit(int kind_bits, int32_t value);

LogFilter& master_log_filter();   // "!"
LogFilter& default_log_filter();  // "*"
// Made on demand as a copy of the default record; keeps its address.
LogFilter& named_log_filter(const std::string& name);
// The named record, or null when none was made (none is made here).
LogFilter* find_named_log_filter(const std::string& name);

// The limit of a record for a kind index (0 error, 1 warning, 2 info).
int32_t& log_limit(LogFilter& filter, int kind);

// The process's log sink, made on first use: the log file, output and truncate.
LogStream* default_log_stream();
// "<base>.log" and "<base>.log.ini"; the base is the executable's name
// without directory and extension ("_halvo" when it cannot be read).
const std::string& log_file_name();
const std::string& log_config_name();

// Reads and applies the log configuration file (see LogConfig.h).
void load_log_config();

namespace detail {
// The global log lock (recursive).
std::recursive_mutex& global_log_lock();
// Copies the default record over every named record.
void copy_default_log_filter_to_named();
// Test support: restores the records to their start (records made by
// channels back to fresh limits, the others dropped), sets the configuration
// pending again, recomputes the log names from the current module path and
// points the default sink (when made) at the new log file name, closed.
void reset_logging_for_tests();
// Test support: replaces the debugger check that a LogFileBuf makes when it
// is constructed and the debugger output it writes to (nullptr restores
// the platform's).
void set_debugger_hooks_for_tests(bool (*attached)(), void (*output)(std::string_view text));
}  // namespace detail

}  // namespace halvo
