/*
 * Decides which log lines are let through and carries their text to a file and an attached
 * debugger. A channel checks the line against the filter records, finds its sink, locks the sink's
 * buffer and starts an entry; the returned line holds that lock while the caller writes. Text
 * gathers in the buffer until a flush adds the prefix and indentation and sends it out. One
 * recursive global lock guards the named records, the file names and the default sink, while each
 * buffer has a lock of its own. The first line also triggers loading of the configuration.
 */
#include "halvo/Log.h"

#include <atomic>
#include <cstring>
#include <unordered_map>

#include "halvo/File.h"
#include "halvo/Path.h"
#include "platform/system.h"

namespace halvo {

namespace {

struct NamedRecord {
  LogFilter filter;
  bool held = false;  // a channel points at it: never dropped, even by the test reset
};

// Records, sinks and the lock live until the process ends (they are never
// destroyed, so that logging keeps working during static destruction).
struct Records {
  // An admitted line has passed this record as well as its own or the default one.
  LogFilter master;
  // Stands in for channels without a record of their own, and is the starting copy for each new
  // named record.
  LogFilter defaults;
  std::unordered_map<std::string, NamedRecord> named;  // node-based: addresses stay
};

Records& records() {
  static Records* made = new Records;
  return *made;
}

// Set at start: the first line of the process reads the configuration.
std::atomic<bool> config_pending{true};

// Depth of log flushes on this thread. The file layer logs its own failures;
// lines it opens while the log itself is writing would re-enter the flush of
// the very buffer that is being written, so they are not admitted.
thread_local int flush_depth = 0;

// Tying the count to a scope lowers it again on every way out of flush_text, exceptions included.
struct FlushScope {
  FlushScope() { ++flush_depth; }
  ~FlushScope() { --flush_depth; }
};

int32_t load_suspend(LogFilter& filter) {
  // The field is a plain integer and this read takes no lock, so atomic_ref makes the read itself
  // atomic. Relaxed order is enough because no other data is published through the count.
  return std::atomic_ref<int32_t>(filter.suspend_count).load(std::memory_order_relaxed);
}

// Both records must agree, and a null own record means the default one. With a master limit of 5
// and a record limit of 2, verbosity 2 passes while 3 clears the master and is refused by the
// record.
bool admitted(LogFilter* own, int kind, int32_t verbosity) {
  LogFilter& master = master_log_filter();
  if (load_suspend(master) > 0 || verbosity > log_limit(master, kind)) return false;
  LogFilter& record = own ? *own : default_log_filter();
  return load_suspend(record) <= 0 && verbosity <= log_limit(record, kind);
}

void apply_pending_config() {
  // The plain load keeps the usual case cheap, and the exchange lets a single thread do the
  // loading. The flag is cleared before load_log_config runs, so a line logged during loading does
  // not start it again.
  if (config_pending.load(std::memory_order_acquire) && config_pending.exchange(false))
    load_log_config();
}

// Error wins over warning when both bits are set, and whatever has neither counts as info. The
// result is the index that log_limit and begin_entry expect.
int kind_index(int kind_bits) {
  if (kind_bits & log_kind::error) return 0;
  if (kind_bits & log_kind::warning) return 1;
  return 2;
}

LogFilter& held_named_log_filter(const std::string& name) {
  // named_log_filter takes this lock again, which works because it is recursive. Holding it across
  // both steps keeps the test reset from dropping the record before it is marked as held.
  std::lock_guard<std::recursive_mutex> lock(detail::global_log_lock());
  LogFilter& filter = named_log_filter(name);
  records().named[name].held = true;
  return filter;
}

// ---- names --------------------------------------------------------------------

struct LogNames {
  bool made = false;
  std::string file;
  std::string config;
};

LogNames& log_names() {
  static LogNames* names = new LogNames;
  return *names;
}

// If the module's name comes out as "game", the names are "game.log" and "game.log.ini"; without a
// usable name the base is "_halvo".
void compute_log_names(LogNames& names) {
  std::string base;
  PathBuffer path;
  if (path.set_module_path()) base = split_path(path.range()).name.str();
  if (base.empty()) base = "_halvo";
  names.file = base + ".log";
  names.config = base + ".log.ini";
  names.made = true;
}

const LogNames& made_log_names() {
  std::lock_guard<std::recursive_mutex> lock(detail::global_log_lock());
  LogNames& names = log_names();
  if (!names.made) compute_log_names(names);
  return names;
}

LogStream* default_stream = nullptr;  // guarded by the global log lock

// ---- debugger ----------------------------------------------------------------

std::atomic<bool (*)()> debugger_check{nullptr};
std::atomic<void (*)(std::string_view)> debugger_output{nullptr};

bool check_debugger() {
  // The pointer is copied once, so a hook being cleared between the test and the call cannot lead
  // to a null call.
  bool (*hook)() = debugger_check.load();
  return hook ? hook() : platform::debugger_attached();
}

void write_debugger(std::string_view text) {
  void (*hook)(std::string_view) = debugger_output.load();
  if (hook)
    hook(text);
  else
    platform::debug_output(text);
}

}  // namespace

// ---- records --------------------------------------------------------------------

LogFilter& master_log_filter() { return records().master; }

LogFilter& default_log_filter() { return records().defaults; }

LogFilter& named_log_filter(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(detail::global_log_lock());
  Records& all = records();
  auto [it, made] = all.named.try_emplace(name);
  // The copy is taken when the name is first used; later changes to the default record do not
  // reach it unless copy_default_log_filter_to_named is called.
  if (made) it->second.filter = all.defaults;
  return it->second.filter;
}

// Unlike named_log_filter this adds no record, so asking about an unknown name leaves the table as
// it was.
LogFilter* find_named_log_filter(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(detail::global_log_lock());
  Records& all = records();
  auto it = all.named.find(name);
  return it == all.named.end() ? nullptr : &it->second.filter;
}

int32_t& log_limit(LogFilter& filter, int kind) {
  switch (kind) {
    case 0:
      return filter.error_limit;
    case 1:
      return filter.warning_limit;
    default:
      return filter.info_limit;
  }
}

void set_log_limit(int kind_bits, int32_t value) {
  std::lock_guard<std::recursive_mutex> lock(detail::global_log_lock());
  // The value is the first verbosity to be shut out, so the limit becomes one less: with 3, a
  // limit of 5 drops to 2 and a limit of 1 stays. Limits are never raised here, and the smallest
  // integer is kept as it is because subtracting would overflow.
  const int32_t lowered = value == INT32_MIN ? INT32_MIN : value - 1;
  for (LogFilter* filter : {&master_log_filter(), &default_log_filter()}) {
    for (int kind = 0; kind < 3; ++kind) {
      if (!(kind_bits & (1 << kind))) continue;
      int32_t& limit = log_limit(*filter, kind);
      if (limit > lowered) limit = lowered;
    }
  }
}

namespace detail {

std::recursive_mutex& global_log_lock() {
  // The lock is recursive because its users nest: default_log_stream holds it while log_file_name
  // takes it again.
  static std::recursive_mutex* made = new std::recursive_mutex;
  return *made;
}

void copy_default_log_filter_to_named() {
  std::lock_guard<std::recursive_mutex> lock(global_log_lock());
  Records& all = records();
  for (auto& entry : all.named) entry.second.filter = all.defaults;
}

void reset_logging_for_tests() {
  std::lock_guard<std::recursive_mutex> lock(global_log_lock());
  Records& all = records();
  all.master = LogFilter();
  all.defaults = LogFilter();
  for (auto it = all.named.begin(); it != all.named.end();) {
    // Channels keep a raw pointer to a held record, so it is reset where it stands; erasing it
    // would leave them dangling.
    if (it->second.held) {
      it->second.filter = LogFilter();
      ++it;
    } else {
      it = all.named.erase(it);
    }
  }
  config_pending.store(true);
  compute_log_names(log_names());
  if (default_stream) {
    LogFileBuf& buffer = *default_stream->log_buf();
    std::lock_guard<LogFileBuf> buffer_lock(buffer);
    // Pending text goes to the old file first. The name is set after that, since a flush that
    // cannot open its file clears the name.
    default_stream->flush();
    buffer.file_->close();
    buffer.set_file(log_names().file.c_str(), open_mode::out | open_mode::trunc);
    buffer.has_entry_name_ = false;
    buffer.entry_name_.clear();
    buffer.entry_kind_ = 2;
    buffer.prefix_.clear();
    buffer.prefix_pending_ = true;
    buffer.indent_pending_ = false;
    // Earlier write failures leave error bits on the stream, which would block further output if
    // they stayed.
    default_stream->clear();
  }
}

void set_debugger_hooks_for_tests(bool (*attached)(), void (*output)(std::string_view text)) {
  debugger_check.store(attached);
  debugger_output.store(output);
}

}  // namespace detail

// ---- names and the default sink ---------------------------------------------------

const std::string& log_file_name() { return made_log_names().file; }

const std::string& log_config_name() { return made_log_names().config; }

LogStream* default_log_stream() {
  std::lock_guard<std::recursive_mutex> lock(detail::global_log_lock());
  // This only stores the file name and mode; the file itself is opened by the first flush that has
  // text.
  if (!default_stream) {
    LogFileBuf* buffer = new LogFileBuf;
    default_stream =
        new LogStream(buffer, log_file_name().c_str(), open_mode::out | open_mode::trunc);
  }
  return default_stream;
}

// ---- LogFileBuf ---------------------------------------------------------------------

LogFileBuf::LogFileBuf() : debugger_attached_(check_debugger()), file_(new File) {}

LogFileBuf::~LogFileBuf() {
  // Text still in the buffer is written out, not lost with it.
  if (text_ && pptr() > pbase()) flush_text(traits_type::eof());
  delete file_;
  delete[] text_;
}

// A null or empty name also clears the mode, which makes overflow refuse all text. A file already
// open stays in use, because the new name is looked at only when a flush finds none open.
void LogFileBuf::set_file(const char* name, int mode) {
  if (!name || !*name) {
    file_name_.clear();
    open_mode_ = 0;
  } else {
    file_name_ = name;
    open_mode_ = mode;
  }
}

void LogFileBuf::begin_entry(const char* channel_name, int kind, int32_t verbosity) {
  // The prefix is applied at flush time, so text left from another channel or kind must go out
  // before the prefix changes. Unflushed text of the same channel and kind stays and shares one
  // prefix with the new entry.
  if (text_ && pptr() > pbase()) {
    const bool same_name =
        channel_name ? has_entry_name_ && entry_name_ == channel_name : !has_entry_name_;
    if (!same_name || kind != entry_kind_) flush_text(traits_type::eof());
  }
  has_entry_name_ = channel_name != nullptr;
  entry_name_ = channel_name ? channel_name : "";
  entry_kind_ = kind;
  entry_verbosity_ = verbosity;
  // For channel "halvo.io" and kind 0 the prefix is "[halvo.io] error: ", 18 characters, which is
  // also the indentation of the entry's further lines.
  prefix_.clear();
  if (channel_name) {
    prefix_ += '[';
    prefix_ += channel_name;
    prefix_ += "] ";
  }
  if (kind == 0)
    prefix_ += "error: ";
  else if (kind == 1)
    prefix_ += "warning: ";
  indent_pending_ = false;
  prefix_pending_ = true;
}

LogFileBuf::int_type LogFileBuf::overflow(int_type ch) {
  if (!(open_mode_ & open_mode::out)) return traits_type::eof();
  if (!text_) {
    // The buffer is made on the first character. A page of 4096 bytes leaves room for 4094
    // characters before the next overflow, and the minimum of 64 keeps the size minus two well
    // above zero.
    text_size_ = page_size();
    if (text_size_ < 64) text_size_ = 64;
    text_ = new char[text_size_];
    // The last two bytes stay free: one for a character handed to a flush,
    // one for the terminator.
    setp(text_, text_ + text_size_ - 2);
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  return flush_text(ch) ? traits_type::not_eof(ch) : traits_type::eof();
}

int LogFileBuf::sync() { return flush_text(traits_type::eof()) ? 0 : -1; }

bool LogFileBuf::flush_text(int_type ch) {
  if (!text_) return true;
  // When the buffer is full, pptr stands on the first of the two reserved bytes; ch goes there and
  // the terminator after it.
  char* end = pptr();
  if (!traits_type::eq_int_type(ch, traits_type::eof())) *end++ = traits_type::to_char_type(ch);
  if (end == text_) return true;
  *end = 0;
  const size_t length = static_cast<size_t>(end - text_);

  // The file layer's own lines about this open and these writes are not
  // admitted on this thread (see flush_depth). Other threads keep logging:
  // suspending the master record instead would drop their lines meanwhile.
  FlushScope scope;
  // Opening waits until there is text, so a process that logs nothing creates no file. After a
  // failure the empty name skips this step until set_file gives another.
  if (!file_->is_open() && !file_name_.empty()) {
    if (!open_file(*file_, file_name_.c_str(), open_mode_))
      file_name_.clear();  // never tried again
  }

  const size_t width = prefix_.size();
  output_.clear();
  if (prefix_pending_) {
    output_ += prefix_;
    prefix_pending_ = false;
  } else if (indent_pending_) {
    output_.append(width, ' ');
    indent_pending_ = false;
  }
  // With the prefix "[a] " the text "x\ny\n" becomes "[a] x\n    y\n". The indentation after a
  // final line feed is left to the next flush, because a new entry may follow and needs its prefix
  // there instead.
  for (size_t i = 0; i < length; ++i) {
    output_ += text_[i];
    if (text_[i] == '\n' && i + 1 < length) output_.append(width, ' ');
  }
  if (text_[length - 1] == '\n') indent_pending_ = true;

  bool success = false;
  // Attachment was checked when the buffer was made. Only errors and warnings are shown to the
  // debugger, yet an attached one makes the flush count as done for info text too, even without a
  // file.
  if (debugger_attached_) {
    if (entry_kind_ == 0 || entry_kind_ == 1) write_debugger(output_);
    success = true;
  }
  if (file_->is_open() && file_->write(output_.data(), static_cast<int>(output_.size())) >= 1)
    success = true;

  // The buffer is emptied even when nothing could be written, so that text is dropped and the next
  // character has room.
  setp(text_, text_ + text_size_ - 2);
  return success;
}

// ---- LogStream ----------------------------------------------------------------------

LogStream::LogStream(LogFileBuf* buffer, const char* file_name, int mode)
    : std::ostream(buffer), buffer_(buffer) {
  // Output is added to whatever mode the caller gave, since overflow accepts no text without it.
  buffer->set_file(file_name, mode | open_mode::out);
}

LogStream::LogStream(LogFileBuf* buffer) : std::ostream(buffer), buffer_(buffer) {}

// Holds the buffer's lock for as long as it lives, which keeps entries from different threads from
// mixing.
LogStream::Sentry::Sentry(LogStream& stream) : sentry_(stream), buffer_(stream.log_buf()) {
  buffer_->lock();
}

LogStream::Sentry::~Sentry() { buffer_->unlock(); }

// ---- LogChannel -----------------------------------------------------------------------

LogChannel::LogChannel(const char* name, int kind_bits, int32_t default_verbosity)
    : sink_source_(&default_log_stream),
      name_(name ? name : ""),
      filter_(&held_named_log_filter(name_)),
      kind_(kind_index(kind_bits)),
      default_verbosity_(default_verbosity) {}

LogChannel::LogChannel(LogStream* sink, int kind_bits, int32_t default_verbosity)
    : sink_(sink), kind_(kind_index(kind_bits)), default_verbosity_(default_verbosity) {}

LogChannel::LogChannel(SinkSource source, int kind_bits, int32_t default_verbosity)
    : sink_source_(source), kind_(kind_index(kind_bits)), default_verbosity_(default_verbosity) {}

LogLine LogChannel::line() { return line(default_verbosity_); }

LogLine LogChannel::line(int32_t verbosity) {
  // Done before the filter check, so that even the first line is judged by the loaded limits.
  apply_pending_config();
  if (flush_depth > 0 || !admitted(filter_, kind_, verbosity)) return LogLine();
  return open(name_.c_str(), verbosity);
}

LogLine LogChannel::line_for(const char* name) { return line_for(name, default_verbosity_); }

LogLine LogChannel::line_for(const char* name, int32_t verbosity) {
  apply_pending_config();
  if (flush_depth > 0) return LogLine();
  {
    // The lock covers both the lookup and the check, because the record found is not necessarily
    // held and could be dropped in between. The channel's own record plays no part; an absent or
    // unknown name falls back to the default.
    std::lock_guard<std::recursive_mutex> lock(detail::global_log_lock());
    LogFilter* record = name ? find_named_log_filter(name) : nullptr;
    if (!admitted(record, kind_, verbosity)) return LogLine();
  }
  return open(name, verbosity);
}

LogLine LogChannel::open(const char* entry_name, int32_t verbosity) {
  LogStream* sink;
  {
    std::lock_guard<std::recursive_mutex> lock(detail::global_log_lock());
    // The source is asked on first use and its answer kept, so channels can be made before the
    // default sink exists.
    if (!sink_ && sink_source_) sink_ = sink_source_();
    sink = sink_;
  }
  if (!sink) return LogLine();
  // The sink's lock is taken after the global lock is left: a thread that
  // holds a line and opens another must never wait for the global lock
  // while a second thread holds it and waits for this sink.
  Refs<LogStream::Sentry> guard(new LogStream::Sentry(*sink));
  // begin_entry may flush and changes the buffer's prefix state, so it runs only once the guard
  // has the lock.
  sink->log_buf()->begin_entry(entry_name, kind_, verbosity);
  return LogLine(sink, guard);
}

// Returning the line lets the caller add to the same entry; the sink stays locked until the line
// is gone.
LogLine log(LogChannel& channel, const char* text) {
  LogLine line = channel.line();
  if (text) line << text;
  return line;
}

// ---- the core library's channels ---------------------------------------------------

namespace log_channels {

LogChannel& exception() {
  static LogChannel& channel = *new LogChannel("exception", log_kind::error, 0);
  return channel;
}

// The three "halvo.io" channels share one record, so suspending it silences them together, while
// each kind has its own limit in it.
LogChannel& io_info() {
  static LogChannel& channel = *new LogChannel("halvo.io", log_kind::info, 0);
  return channel;
}

LogChannel& io_warning() {
  static LogChannel& channel = *new LogChannel("halvo.io", log_kind::warning, 0);
  return channel;
}

LogChannel& io_error() {
  static LogChannel& channel = *new LogChannel("halvo.io", log_kind::error, 0);
  return channel;
}

LogChannel& assertion_error() {
  static LogChannel& channel = *new LogChannel("assertion", log_kind::error, 0);
  return channel;
}

LogChannel& assertion_info() {
  static LogChannel& channel = *new LogChannel("assertion", log_kind::info, 0);
  return channel;
}

// Passing a function instead of a name gives the channel no named record, and its sink is looked
// up when the first line is opened.
LogChannel& error() {
  static LogChannel& channel = *new LogChannel(&default_log_stream, log_kind::error, 0);
  return channel;
}

LogChannel& info() {
  static LogChannel& channel = *new LogChannel(&default_log_stream, log_kind::info, 0);
  return channel;
}

LogChannel& discard() {
  // A buffer without file and without output mode: every write fails.
  static LogStream& stream = *new LogStream(new LogFileBuf);
  static LogChannel& channel = *new LogChannel(&stream, log_kind::info, 0);
  return channel;
}

}  // namespace log_channels

namespace {

// The named channels are made at static initialisation, so that their
// records copy the untouched default record (before main lowers it).
[[maybe_unused]] const bool core_channels_made = [] {
  // The calls matter only for building each channel. error, info and discard are left out because
  // they have no named record to copy into.
  log_channels::exception();
  log_channels::io_info();
  log_channels::io_warning();
  log_channels::io_error();
  log_channels::assertion_error();
  log_channels::assertion_info();
  return true;
}();

}  // namespace

}  // namespace halvo
