/*
 * Writes a minidump of an x86-64 Linux process from inside that process. Preparation installs a
 * signal handler; at a crash the failing thread goes into slot 0 and the others are signalled,
 * each copying its own registers into its slot and then waiting to be released. The writer then
 * appends registers, stacks, modules and the signal to the file, and last puts the header and
 * directory over the zeros left at its start. The slots and buffers are static, so one dump can be
 * made at a time. On other processors nothing is captured and writing returns false.
 */
#include "platform/minidump.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <asm/prctl.h>
#include <cpuid.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/crash.h"

namespace platform::minidump {

#if defined(__x86_64__)

namespace {

// ---- the format ----------------------------------------------------------------------
//
// Little-endian records at offsets ("RVAs") from the file's start: the
// header, the stream directory, then the streams and the data they point
// to. Every record is written field by field at its documented offset.

constexpr uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr uint32_t kVersion = 0xA793;
constexpr uint32_t kHeaderSize = 32;
// Three 32-bit words: the stream's type, its size and its offset.
constexpr uint32_t kDirectoryEntrySize = 12;

enum StreamType : uint32_t {
  kThreadListStream = 3,
  kModuleListStream = 4,
  kMemoryListStream = 5,
  kExceptionStream = 6,
  kSystemInfoStream = 7,
  kMiscInfoStream = 15,
};
// Sizes both the directory and the arrays in write(), which must fill exactly this many: the first
// stream can start no earlier than 32 + 6 * 12 = 104.
constexpr int kStreamCount = 6;

constexpr uint16_t kArchitectureAmd64 = 9;
constexpr uint32_t kPlatformLinux = 0x8201;
constexpr uint32_t kSystemInfoSize = 56;
constexpr uint32_t kMiscInfoSize = 24;
constexpr uint32_t kMiscProcessId = 1;
constexpr uint32_t kThreadSize = 48;
constexpr uint32_t kModuleSize = 108;
constexpr uint32_t kMemoryDescriptorSize = 16;
constexpr uint32_t kExceptionStreamSize = 168;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr uint32_t kFixedFileInfoVersion = 0x10000;
constexpr uint32_t kCodeViewElf = 0x4270454C;  // "BpEL": the GNU build id follows

// CONTEXT_AMD64 and its parts.
constexpr uint32_t kContextSize = 1232;
// Marks the record as an AMD64 one; the low bits below are added for each group of registers that
// is really filled.
constexpr uint32_t kContextAmd64 = 0x00100000;
constexpr uint32_t kContextControl = 0x1;
constexpr uint32_t kContextInteger = 0x2;
constexpr uint32_t kContextSegments = 0x4;
constexpr uint32_t kContextFloatingPoint = 0x8;
constexpr size_t kContextFlagsAt = 0x30;
constexpr size_t kContextMxcsrAt = 0x34;
constexpr size_t kContextSegmentsAt = 0x38;  // cs, ds, es, fs, gs, ss
constexpr size_t kContextEflagsAt = 0x44;
constexpr size_t kContextIntegerAt = 0x78;  // rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8..r15
constexpr size_t kContextRipAt = 0xF8;
constexpr size_t kContextFloatingAt = 0x100;  // the 512-byte FXSAVE area
constexpr size_t kFxsaveSize = 512;
// MXCSR stands twice in the record, inside the FXSAVE area at this offset and on its own at
// kContextMxcsrAt, so write_context copies it from one to the other.
constexpr size_t kFxsaveMxcsrAt = 24;

// memcpy works at offsets that are not aligned for the value, and x86-64 already has the byte
// order of the file.
void put16(uint8_t* at, uint16_t value) { std::memcpy(at, &value, 2); }
void put32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }
void put64(uint8_t* at, uint64_t value) { std::memcpy(at, &value, 8); }

// ---- the threads -----------------------------------------------------------------------

// kGone (0, an empty slot): no thread to list.
enum SlotState : int { kGone, kAsked, kCopying, kAnswered, kGivenUp };

// One thread's slot, handed over through `state`. The capturing thread fills it before storing
// kAsked, the handler owns it during kCopying, and kAnswered publishes the registers. A thread
// that does not answer in time is moved to kGivenUp, after which the handler leaves the slot
// alone.
struct ThreadState {
  pid_t tid = 0;
  std::atomic<int> state{kGone};
  bool full = false;  // every register, from a ucontext
  bool has_fp = false;
  uint64_t sp = 0, ip = 0;  // also without `full`: from the system call file
  uint64_t fs_base = 0;
  greg_t gregs[NGREG] = {};
  uint8_t fp[kFxsaveSize] = {};
};

// Slot 0 is the failing thread.
ThreadState g_threads[kMaxThreads];
// Slots in use, slot 0 included; 0 until the first capture or write. The handler loads it with
// acquire order and so sees the thread ids stored before it.
std::atomic<int> g_thread_count{0};
// Nonzero from the moment the threads are signalled until they are released; at 0 the handler
// returns at once.
std::atomic<int> g_capturing{0};
// Turns 1 to end the wait of the held handlers, and goes back to 0 before the next capture.
std::atomic<int> g_released{0};
int g_capture_signal = 0;
long g_processors = 0;

// The monotonic clock does not jump when the wall clock is set, so a deadline built on it keeps
// its length.
int64_t now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// An interrupted nanosleep leaves the remaining time in its second argument, so the loop sleeps
// only the rest. `ms` must stay below 1000, because all of it goes into the nanoseconds field.
void pause_ms(long ms) {
  timespec pause{0, ms * 1000 * 1000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// The kernel tells a thread its own FS base here, so each thread has to ask for itself; the signal
// context holds only the selector.
uint64_t own_fs_base() {
  unsigned long base = 0;
  syscall(SYS_arch_prctl, ARCH_GET_FS, &base);
  return base;
}

// Copies instead of keeping the pointer, because the context lies in the signal frame and is gone
// once the handler returns. The floating-point pointer may be null, and its first 512 bytes have
// the FXSAVE layout the dump wants.
void keep_context(ThreadState& thread, const ucontext_t* context) {
  std::memcpy(thread.gregs, context->uc_mcontext.gregs, sizeof thread.gregs);
  thread.full = true;
  thread.sp = static_cast<uint64_t>(thread.gregs[REG_RSP]);
  thread.ip = static_cast<uint64_t>(thread.gregs[REG_RIP]);
  thread.has_fp = context->uc_mcontext.fpregs != nullptr;
  if (thread.has_fp) std::memcpy(thread.fp, context->uc_mcontext.fpregs, kFxsaveSize);
}

// Fills slot 0 without a signal. The FS base read here is the calling thread's, so the call
// belongs on the thread the fault names. A full context is preferred, then the stack and
// instruction pointers alone; with neither, both stay 0.
void keep_failing_thread(const crash::Fault& fault) {
  ThreadState& thread = g_threads[0];
  thread.tid = static_cast<pid_t>(fault.thread);
  thread.full = false;
  thread.has_fp = false;
  thread.sp = thread.ip = 0;
  thread.fs_base = own_fs_base();
  if (fault.context) {
    keep_context(thread, static_cast<const ucontext_t*>(fault.context));
  } else if (fault.registers.valid) {
    thread.sp = fault.registers.sp;
    thread.ip = fault.registers.ip;
  }
  thread.state.store(kAnswered);
}

// The handler of the capture signal: keeps the registers and holds the
// thread until the dump is written.
void on_capture(int, siginfo_t* info, void* context) {
  // A signal that arrives outside a capture, or that another process sent, is dropped before any
  // slot is touched.
  if (g_capturing.load(std::memory_order_acquire) == 0 || !info || info->si_pid != getpid() ||
      !context)
    return;
  // The interrupted code may be about to look at errno, which the sleeps below can change.
  const int saved = errno;
  const pid_t self = gettid();
  const int count = g_thread_count.load(std::memory_order_acquire);
  for (int i = 1; i < count; ++i) {
    ThreadState& thread = g_threads[i];
    if (thread.tid != self) continue;
    int expected = kAsked;
    // Races with capture_threads, which moves kAsked to kGivenUp at its deadline. Just one side
    // wins the exchange, so a late handler never writes into a slot that is being filled from the
    // system call file.
    if (!thread.state.compare_exchange_strong(expected, kCopying)) break;
    keep_context(thread, static_cast<const ucontext_t*>(context));
    thread.fs_base = own_fs_base();
    thread.state.store(kAnswered, std::memory_order_release);
    // Limits the hold to 30 seconds, so the threads run on even if the release never comes.
    const int64_t deadline = now_ms() + 30 * 1000;
    while (g_released.load(std::memory_order_acquire) == 0 && now_ms() < deadline) pause_ms(1);
    break;
  }
  errno = saved;
}

// Moves `at` past an optional 0x and the digits, and returns whether there was a digit. For
// "7f10-7f20" it gives 0x7f10 and stops on the dash, leaving separators to the caller.
bool parse_hex(const char*& at, const char* end, uint64_t& value) {
  if (end - at > 2 && at[0] == '0' && at[1] == 'x') at += 2;
  const char* start = at;
  value = 0;
  for (; at < end; ++at) {
    const char c = *at;
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return at > start;
}

// What /proc/self/task/<tid>/syscall says of a thread that did not
// answer: "<number> <six arguments> <sp> <pc>" inside a system call, "-1
// <sp> <pc>" when blocked outside one, "running" otherwise.
void read_system_call(ThreadState& thread) {
  char path[64];
  crash::TextBuffer name(path, sizeof path);
  name.add("/proc/self/task/").dec(thread.tid).add("/syscall");
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char text[256];
  ssize_t length;
  do {
    length = read(fd, text, sizeof text - 1);
  } while (length < 0 && errno == EINTR);
  close(fd);
  if (length <= 0) return;
  // Nine words are the longest form. The stack and instruction pointers are the last two in either
  // form, so they are counted from the end: words 7 and 8 inside a system call, words 1 and 2
  // after "-1".
  const char* words[9];
  const char* ends[9];
  int count = 0;
  for (const char* at = text; at < text + length && count < 9;) {
    while (at < text + length && (*at == ' ' || *at == '\n')) ++at;
    if (at == text + length) break;
    words[count] = at;
    while (at < text + length && *at != ' ' && *at != '\n') ++at;
    ends[count++] = at;
  }
  // "running" is a single word: the pointers stay 0, and the thread is listed without registers or
  // stack.
  if (count < 3) return;
  uint64_t sp = 0, ip = 0;
  const char* at = words[count - 2];
  if (!parse_hex(at, ends[count - 2], sp)) return;
  at = words[count - 1];
  if (!parse_hex(at, ends[count - 1], ip)) return;
  thread.sp = sp;
  thread.ip = ip;
}

// The record the getdents64 system call returns. `length` covers the whole record and leads to the
// next one; the name runs on past its one declared byte up to a 0.
struct DirectoryEntry64 {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

// The threads of the process other than the failing one, into the slots.
int list_other_threads(pid_t failing) {
  int count = 1;
  const int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return count;
  alignas(8) static char entries[4096];
  for (;;) {
    const long got = syscall(SYS_getdents64, dir, entries, sizeof entries);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const DirectoryEntry64*>(entries + at);
      at += entry->length;
      pid_t tid = 0;
      const char* c = entry->name;
      for (; *c >= '0' && *c <= '9'; ++c) tid = tid * 10 + (*c - '0');
      // The entries "." and ".." stop at their first character and are passed over. Once
      // kMaxThreads slots are taken, further threads are left out of the dump.
      if (*c != 0 || tid <= 0 || tid == failing || count >= kMaxThreads) continue;
      ThreadState& thread = g_threads[count++];
      thread.tid = tid;
      thread.full = thread.has_fp = false;
      thread.sp = thread.ip = thread.fs_base = 0;
      thread.state.store(kAsked);
    }
  }
  close(dir);
  return count;
}

// ---- /proc/self/maps -------------------------------------------------------------------

struct Mapping {
  uint64_t start = 0, end = 0, offset = 0, inode = 0;
  unsigned device = 0;
  bool readable = false;
  const char* path = nullptr;  // empty for anonymous memory; valid until the next line
  size_t path_length = 0;
};

// Reads the mappings line by line through a fixed buffer, without allocating; begin_ to end_ is
// what has been read but not handed out. stack_range and write_module_data share one reader, so
// each closes it before the other opens it.
class MapsReader {
 public:
  bool open() {
    do {
      fd_ = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    begin_ = end_ = 0;
    eof_ = false;
    return fd_ >= 0;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool next(Mapping& out) {
    char* line;
    size_t length;
    if (!next_line(line, length)) return false;
    parse(line, length, out);
    return true;
  }

 private:
  // Hands out a pointer into the buffer and reads on only when no whole line is left. A last line
  // without a newline still counts, and a line that fills the whole buffer is handed out in
  // pieces, since there would be no room to read its end.
  bool next_line(char*& line, size_t& length) {
    for (;;) {
      char* newline = static_cast<char*>(std::memchr(buffer_ + begin_, '\n', end_ - begin_));
      if (newline || (eof_ && begin_ < end_) || (end_ - begin_ == sizeof buffer_)) {
        line = buffer_ + begin_;
        length = newline ? static_cast<size_t>(newline - line) : end_ - begin_;
        begin_ += newline ? length + 1 : length;
        return true;
      }
      if (eof_) return false;
      // Moves the unfinished line to the front to make room behind it. A full buffer has already
      // returned above, so the read never asks for 0 bytes, whose result would look like the end
      // of the file.
      std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      ssize_t got;
      do {
        got = read(fd_, buffer_ + end_, sizeof buffer_ - end_);
      } while (got < 0 && errno == EINTR);
      if (got <= 0)
        eof_ = true;
      else
        end_ += static_cast<size_t>(got);
    }
  }

  // "start-end perms offset major:minor inode   path"
  static void parse(char* line, size_t length, Mapping& out) {
    // Clears what the previous line left; the inode below is summed up digit by digit and has to
    // begin at 0.
    out = Mapping();
    const char* at = line;
    const char* end = line + length;
    uint64_t value = 0;
    parse_hex(at, end, out.start);
    if (at < end && *at == '-') ++at;
    parse_hex(at, end, out.end);
    if (at < end) ++at;
    out.readable = at < end && *at == 'r';
    while (at < end && *at != ' ') ++at;
    while (at < end && *at == ' ') ++at;
    parse_hex(at, end, out.offset);
    while (at < end && *at == ' ') ++at;
    parse_hex(at, end, value);
    // The major number goes into the upper 16 bits and the minor into the lower: "08:02" becomes
    // 0x80002.
    out.device = static_cast<unsigned>(value) << 16;
    if (at < end && *at == ':') ++at;
    parse_hex(at, end, value);
    out.device |= static_cast<unsigned>(value) & 0xFFFF;
    while (at < end && *at == ' ') ++at;
    for (; at < end && *at >= '0' && *at <= '9'; ++at) out.inode = out.inode * 10 + (*at - '0');
    while (at < end && *at == ' ') ++at;
    // The rest of the line is the path, spaces included. It has no closing 0, so it has to be used
    // with its length.
    out.path = at;
    out.path_length = static_cast<size_t>(end - at);
  }

  int fd_ = -1;
  char buffer_[8192];
  size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
};

// Static, as its 8 KB buffer could be too much for a small signal stack.
MapsReader g_maps;

// The stack bytes to keep for a stack pointer: from just below it (the
// 128-byte red zone a leaf function may use) up to the end of its mapping,
// kMaxStackBytes at most. A stack pointer outside every mapping (a stack
// overflow) keeps the start of the stack above it.
bool stack_range(uint64_t sp, uint64_t& low, uint64_t& high) {
  if (sp == 0 || !g_maps.open()) return false;
  const uint64_t want_low = sp > 128 ? sp - 128 : 0;
  const uint64_t want_high = sp + kMaxStackBytes;
  bool found = false, above = false;
  Mapping mapping, next;
  while (g_maps.next(mapping)) {
    if (!mapping.readable) continue;
    if (mapping.start <= sp && sp < mapping.end) {
      // Both ends are cut to the mapping: with sp 0x5010 in a mapping that starts at 0x5000, the
      // wanted 0x4F90 becomes 0x5000.
      low = want_low > mapping.start ? want_low : mapping.start;
      high = want_high < mapping.end ? want_high : mapping.end;
      found = true;
      break;
    }
    // The fallback for a stack pointer that ran off the low end: the lowest readable mapping above
    // it, if that starts within kMaxStackBytes.
    if (mapping.start > sp && mapping.start < want_high && (!above || mapping.start < next.start)) {
      next = mapping;
      above = true;
    }
  }
  g_maps.close();
  if (!found && above) {
    low = next.start;
    high = want_high < next.end ? want_high : next.end;
    found = true;
  }
  return found && high > low;
}

// ---- writing ----------------------------------------------------------------------

class Writer {
 public:
  // Forgets the state of an earlier dump. A descriptor that cannot seek, such as a pipe, counts as
  // failed from the start, since the header is written last at offset 0.
  void start(int fd) {
    fd_ = fd;
    written_ = 0;
    used_ = 0;
    failed_ = lseek(fd, 0, SEEK_SET) != 0;
  }
  // The file position of the next byte: what has been flushed plus what still waits in the buffer.
  // The records store it as their RVA, so it must be taken after aligning and before writing.
  uint32_t offset() const { return static_cast<uint32_t>(written_ + used_); }
  bool ok() const { return !failed_; }

  void bytes(const void* data, size_t size) {
    const auto* from = static_cast<const uint8_t*>(data);
    while (size > 0) {
      if (used_ == sizeof buffer_) flush();
      size_t part = sizeof buffer_ - used_;
      if (part > size) part = size;
      std::memcpy(buffer_ + used_, from, part);
      used_ += part;
      from += part;
      size -= part;
    }
  }
  void zeros(size_t size) {
    static const uint8_t nothing[64] = {};
    while (size > 0) {
      const size_t part = size < sizeof nothing ? size : sizeof nothing;
      bytes(nothing, part);
      size -= part;
    }
  }
  void u16(uint16_t value) { bytes(&value, 2); }
  void u32(uint32_t value) { bytes(&value, 4); }
  void u64(uint64_t value) { bytes(&value, 8); }
  // At offset 42 with `to` 8 this adds (8 - 2) % 8 = 6 zeros; at 48 the outer remainder turns 8
  // into 0.
  void align(uint32_t to) { zeros((to - offset() % to) % to); }

  void flush() {
    // After a failure nothing more is written, but the count goes on. The callers can therefore
    // write without checking each step and ask ok() once at the end.
    if (used_ > 0 && !failed_ && !crash::write_all(fd_, reinterpret_cast<char*>(buffer_), used_))
      failed_ = true;
    written_ += used_;
    used_ = 0;
  }
  // After flush(): bytes at an earlier offset.
  void patch(uint32_t at, const void* data, size_t size) {
    // pwrite goes straight to the file, past the buffer, so bytes for the same place that were
    // still buffered would later overwrite the patch. It may write less than asked, hence the
    // loop.
    const auto* from = static_cast<const uint8_t*>(data);
    while (size > 0 && !failed_) {
      const ssize_t done = pwrite(fd_, from, size, at);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) {
        failed_ = true;
        break;
      }
      from += done;
      at += static_cast<uint32_t>(done);
      size -= static_cast<size_t>(done);
    }
  }
  void finish() {
    flush();
    // Cuts off the tail of an earlier, longer content of the file.
    if (!failed_ && ftruncate(fd_, static_cast<off_t>(written_)) != 0) failed_ = true;
  }

 private:
  int fd_ = -1;
  uint64_t written_ = 0;
  size_t used_ = 0;
  bool failed_ = false;
  uint8_t buffer_[16384];
};

Writer g_writer;

// Where a block lies in the file; a size and RVA of 0 mean that there is none.
struct Location {
  uint32_t size = 0;
  uint32_t rva = 0;
};

// The next UTF-8 character as a code point; a malformed one is U+FFFD.
uint32_t next_code_point(const unsigned char*& at, const unsigned char* end) {
  const unsigned char first = *at++;
  if (first < 0x80) return first;
  // The number of bytes that follow: three for F0 to F4, two for E0 to EF, one for C2 to DF, and
  // -1 for bytes that cannot start a character. F5 and above come out as 2 and are refused on the
  // next line.
  int more = first >= 0xF0 && first < 0xF5 ? 3 : first >= 0xE0 ? 2 : first >= 0xC2 ? 1 : -1;
  if (more < 0 || first >= 0xF5) return 0xFFFD;
  // The mask keeps the payload bits of the first byte. For E2 82 AC, two bytes follow and the mask
  // is 0x0F: 2, then 0x82, then 0x20AC.
  uint32_t code = first & (0x3F >> more);
  for (; more > 0; --more) {
    // The byte that does not fit is left for the next call. The first byte has been consumed by
    // then, so the caller's loop still moves on.
    if (at == end || (*at & 0xC0) != 0x80) return 0xFFFD;
    code = (code << 6) | (*at++ & 0x3F);
  }
  if ((code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) return 0xFFFD;
  return code;
}

// A MINIDUMP_STRING: the length in bytes, the UTF-16 units and a 0 unit.
uint32_t write_string(const char* text, size_t length) {
  g_writer.align(4);
  const uint32_t rva = g_writer.offset();
  const auto* begin = reinterpret_cast<const unsigned char*>(text);
  const auto* end = begin + length;
  uint32_t units = 0;
  // The length stands before the text, so the units are counted in a first pass. Both passes use
  // the same decoder and agree on malformed input too.
  for (const unsigned char* at = begin; at < end;)
    units += next_code_point(at, end) > 0xFFFF ? 2 : 1;
  g_writer.u32(units * 2);
  for (const unsigned char* at = begin; at < end;) {
    const uint32_t code = next_code_point(at, end);
    if (code > 0xFFFF) {
      // Characters above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
      // splits into 0x3D and 0x200 and gives D83D DE00.
      g_writer.u16(static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
      g_writer.u16(static_cast<uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      g_writer.u16(static_cast<uint16_t>(code));
    }
  }
  // The closing 0 is not part of the length written above.
  g_writer.u16(0);
  return rva;
}

Location write_system_info() {
  utsname name;
  const bool named = uname(&name) == 0;
  uint32_t version[3] = {0, 0, 0};
  if (named) {
    const char* at = name.release;
    // Takes up to three numbers and stops at the first other character: "6.8.0-45-generic" gives
    // 6, 8 and 0. If uname fails, all three stay 0.
    for (int part = 0; part < 3 && *at; ++part) {
      for (; *at >= '0' && *at <= '9'; ++at) version[part] = version[part] * 10 + (*at - '0');
      if (*at != '.') break;
      ++at;
    }
  }
  char text[512];
  crash::TextBuffer description(text, sizeof text);
  crash::describe_system(description);

  uint8_t record[kSystemInfoSize] = {};
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  uint32_t vendor[3] = {0, 0, 0};
  // CPUID returns the twelve letters of the vendor's name in the order ebx, edx, ecx.
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
    vendor[0] = ebx;
    vendor[1] = edx;
    vendor[2] = ecx;
  }
  unsigned signature = 0, features = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    signature = eax;
    features = edx;
  }
  // The extended fields count only for certain families. Signature 0x906EA has family 6, model 0xE
  // with the extended 9 in front, so 0x9E, and stepping 0xA; the revision stored below is 0x9E0A.
  unsigned family = (signature >> 8) & 0xF, model = (signature >> 4) & 0xF;
  if (family == 0xF) family += (signature >> 20) & 0xFF;
  if (family == 0x6 || family >= 0xF) model |= ((signature >> 16) & 0xF) << 4;
  put16(record + 0, kArchitectureAmd64);
  put16(record + 2, static_cast<uint16_t>(family));
  put16(record + 4, static_cast<uint16_t>((model << 8) | (signature & 0xF)));
  // The field is one byte wide, so larger counts are capped instead of wrapping round.
  record[6] = static_cast<uint8_t>(g_processors > 255 ? 255 : g_processors);
  record[7] = 1;  // a workstation
  put32(record + 8, version[0]);
  put32(record + 12, version[1]);
  put32(record + 16, version[2]);
  put32(record + 20, kPlatformLinux);
  put32(record + 32, vendor[0]);
  put32(record + 36, vendor[1]);
  put32(record + 40, vendor[2]);
  put32(record + 44, signature);
  put32(record + 48, features);
  if (vendor[0] == 0x68747541 && __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx))  // "Auth"
    put32(record + 52, edx);

  // The description follows the record.
  g_writer.align(8);
  const Location location{kSystemInfoSize, g_writer.offset()};
  // The string's place can be stored before the string exists: the record starts on a multiple of
  // 8 and is 56 bytes long, so write_string adds no padding after it.
  put32(record + 24, location.rva + kSystemInfoSize);
  g_writer.bytes(record, sizeof record);
  write_string(description.data(), description.size());
  return location;
}

Location write_misc_info() {
  g_writer.align(8);
  const Location location{kMiscInfoSize, g_writer.offset()};
  g_writer.u32(kMiscInfoSize);
  // Declares only the process id as valid, so a reader does not take the zeros after it for times.
  g_writer.u32(kMiscProcessId);
  g_writer.u32(static_cast<uint32_t>(getpid()));
  g_writer.zeros(12);  // creation, user and kernel times: not kept
  return location;
}

// The flags tell a reader which groups of registers to believe. A thread of which nothing is known
// still gets a full-sized record, with only the AMD64 mark set.
Location write_context(const ThreadState& thread) {
  uint8_t context[kContextSize] = {};
  uint32_t flags = kContextAmd64;
  if (thread.full) {
    flags |= kContextControl | kContextInteger | kContextSegments;
    const greg_t* g = thread.gregs;
    // One 64-bit value packs four 16-bit selectors, from the lowest: cs, gs, fs, ss. It does not
    // hold ds and es, so they stay 0 in the record.
    const uint64_t segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    put16(context + kContextSegmentsAt + 0, static_cast<uint16_t>(segments));         // cs
    put16(context + kContextSegmentsAt + 6, static_cast<uint16_t>(segments >> 32));   // fs
    put16(context + kContextSegmentsAt + 8, static_cast<uint16_t>(segments >> 16));   // gs
    put16(context + kContextSegmentsAt + 10, static_cast<uint16_t>(segments >> 48));  // ss
    put32(context + kContextEflagsAt, static_cast<uint32_t>(g[REG_EFL]));
    // The record and the kernel's array order the registers differently; entry i is the array
    // index of the register that belongs at place i of the record.
    const int order[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                           REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
    for (int i = 0; i < 16; ++i)
      put64(context + kContextIntegerAt + 8 * i, static_cast<uint64_t>(g[order[i]]));
    put64(context + kContextRipAt, static_cast<uint64_t>(g[REG_RIP]));
    if (thread.has_fp) {
      flags |= kContextFloatingPoint;
      std::memcpy(context + kContextFloatingAt, thread.fp, kFxsaveSize);
      std::memcpy(context + kContextMxcsrAt, thread.fp + kFxsaveMxcsrAt, 4);
    }
  } else if (thread.sp != 0 || thread.ip != 0) {
    // Only the control group is claimed, so the zeros elsewhere are not read as register values.
    // Place 4 among the integer registers is rsp, at 0x78 + 32 = 0x98.
    flags |= kContextControl;
    put64(context + kContextIntegerAt + 8 * 4, thread.sp);
    put64(context + kContextRipAt, thread.ip);
  }
  put32(context + kContextFlagsAt, flags);
  g_writer.align(16);
  const Location location{kContextSize, g_writer.offset()};
  g_writer.bytes(context, sizeof context);
  return location;
}

struct StackCopy {
  uint64_t start = 0;
  Location memory;
};

StackCopy write_stack(uint64_t sp) {
  StackCopy copy;
  uint64_t low = 0, high = 0;
  if (!stack_range(sp, low, high)) return copy;
  g_writer.align(16);
  copy.start = low;
  // The size is fixed here before a byte is copied, so every part below must be written at its
  // full length. A page that cannot be read becomes zeros, which keeps the bytes after it at the
  // right addresses.
  copy.memory = Location{static_cast<uint32_t>(high - low), g_writer.offset()};
  static uint8_t chunk[4096];
  // From 0x7010 the first part is 0x8000 - 0x7010 = 0xFF0 bytes; then come whole pages, and the
  // last part is cut to what is left.
  for (uint64_t at = low; at < high;) {
    // Whole pages at a time: each is readable or not as a whole.
    uint64_t part = ((at | 4095) + 1) - at;
    if (part > high - at) part = high - at;
    if (!crash::read_memory(static_cast<uintptr_t>(at), chunk, static_cast<size_t>(part)))
      std::memset(chunk, 0, static_cast<size_t>(part));
    g_writer.bytes(chunk, static_cast<size_t>(part));
    at += part;
  }
  return copy;
}

// ---- modules ---------------------------------------------------------------------

constexpr int kMaxModules = 1024;
// A longer build id is treated as if there were none.
constexpr size_t kMaxBuildId = 64;

// The name and the build id are in the file before the list is written, so only their places are
// kept.
struct Module {
  uint64_t base = 0, end = 0;
  uint32_t name_rva = 0;
  Location code_view;
};
Module g_modules[kMaxModules];

// The GNU build id of the ELF object mapped at `base`, read from its note
// segments in memory; its length (0: none).
size_t read_build_id(uint64_t base, uint8_t* out) {
  Elf64_Ehdr header;
  // Each read of the object's memory is checked, as its headers may be damaged or no longer
  // mapped. The loops below step by the size of Elf64_Phdr, so the header has to state that same
  // size.
  if (!crash::read_memory(base, &header, sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum > 256)
    return 0;
  // The load bias: the segment with the file's first page lies at base.
  bool biased = false;
  uint64_t bias = 0;
  for (int i = 0; i < header.e_phnum && !biased; ++i) {
    Elf64_Phdr segment;
    if (!crash::read_memory(base + header.e_phoff + i * sizeof segment, &segment, sizeof segment))
      return 0;
    if (segment.p_type == PT_LOAD && segment.p_offset < 4096) {
      // Turns addresses in the file into addresses in memory. A shared object linked at 0 gets its
      // base as the bias; a program linked at 0x400000 and loaded there gets 0.
      bias = base - (segment.p_vaddr - segment.p_offset);
      biased = true;
    }
  }
  if (!biased) return 0;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (!crash::read_memory(base + header.e_phoff + i * sizeof segment, &segment, sizeof segment))
      return 0;
    if (segment.p_type != PT_NOTE) continue;
    // The description and the next note start at the alignment counted from
    // the segment's start; with 8, the name is not padded on its own (some
    // linkers put 4-aligned notes after an 8-aligned one in one segment).
    const uint64_t align = segment.p_align == 8 ? 8 : 4;
    const uint64_t start = bias + segment.p_vaddr;
    const uint64_t end = start + segment.p_memsz;
    // Rounds up relative to the segment's start. With alignment 4, a first note with a 4-byte name
    // and a 20-byte id has its description at 12 + 4 = 16 and the next note at 36; with 8, the
    // next one is at 40.
    auto aligned = [&](uint64_t at) { return start + ((at - start + align - 1) & ~(align - 1)); };
    for (uint64_t at = start; at + sizeof(Elf64_Nhdr) <= end;) {
      Elf64_Nhdr note;
      if (!crash::read_memory(at, &note, sizeof note)) break;
      const uint64_t name_at = at + sizeof note;
      const uint64_t desc_at = aligned(name_at + note.n_namesz);
      const uint64_t next = aligned(desc_at + note.n_descsz);
      // Sizes that lead past the segment, or do not lead forward, end the search in this segment;
      // otherwise damaged notes could keep the loop going for ever.
      if (desc_at + note.n_descsz > end || next <= at) break;
      char name[4];
      // The name length of 4 counts the 0 after "GNU", which the comparison includes.
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
          crash::read_memory(name_at, name, 4) && std::memcmp(name, "GNU", 4) == 0 &&
          note.n_descsz > 0 && note.n_descsz <= kMaxBuildId &&
          crash::read_memory(desc_at, out, note.n_descsz))
        return note.n_descsz;
      at = next;
    }
  }
  return 0;
}

// Tests the mapping's line first and reads memory only for a named file or the vdso, the object
// the kernel maps without a file. Data files mapped from their start are turned away by the
// missing ELF magic.
bool starts_elf_object(const Mapping& mapping) {
  if (mapping.offset != 0 || !mapping.readable || mapping.path_length == 0) return false;
  const bool vdso = mapping.path_length == 6 && std::memcmp(mapping.path, "[vdso]", 6) == 0;
  if (mapping.path[0] != '/' && !vdso) return false;
  char magic[SELFMAG];
  return crash::read_memory(mapping.start, magic, sizeof magic) &&
         std::memcmp(magic, ELFMAG, SELFMAG) == 0;
}

// Every ELF object mapped from its start: its name and build id are
// written now, its extent grows with the mappings of the same file that
// follow. The count.
int write_module_data() {
  if (!g_maps.open()) return 0;
  // A copy of the open module's path, because mapping.path points into the reader's buffer and
  // lasts only until the next line.
  static char open_path[4096];
  size_t open_length = 0;
  uint64_t open_inode = 0;
  unsigned open_device = 0;
  bool open = false;
  int count = 0;
  Mapping mapping;
  while (g_maps.next(mapping)) {
    if (mapping.path_length == 0) continue;  // anonymous: neither ends nor extends one
    // Device, inode and path must all match. A library mapped at 0x1000-0x2000 from offset 0 and
    // at 0x2000-0x5000 from offset 0x1000 becomes one module ending at 0x5000. Offset 0 never
    // extends a module, as it is where an object begins.
    if (open && mapping.offset != 0 && mapping.inode == open_inode &&
        mapping.device == open_device && mapping.path_length == open_length &&
        std::memcmp(mapping.path, open_path, open_length) == 0) {
      if (mapping.end > g_modules[count - 1].end) g_modules[count - 1].end = mapping.end;
      continue;
    }
    open = false;
    if (count == kMaxModules || !starts_elf_object(mapping) ||
        mapping.path_length >= sizeof open_path)
      continue;
    Module& module = g_modules[count++];
    module.base = mapping.start;
    module.end = mapping.end;
    module.name_rva = write_string(mapping.path, mapping.path_length);
    uint8_t build_id[kMaxBuildId];
    const size_t id_length = read_build_id(mapping.start, build_id);
    module.code_view = Location();
    if (id_length > 0) {
      g_writer.align(4);
      // The size counts the 4-byte signature as well: a 20-byte id makes 24.
      module.code_view = Location{static_cast<uint32_t>(4 + id_length), g_writer.offset()};
      g_writer.u32(kCodeViewElf);
      g_writer.bytes(build_id, id_length);
    }
    std::memcpy(open_path, mapping.path, mapping.path_length);
    open_length = mapping.path_length;
    open_inode = mapping.inode;
    open_device = mapping.device;
    open = true;
  }
  g_maps.close();
  return count;
}

Location write_module_list(int count) {
  g_writer.align(8);
  const Location location{4 + kModuleSize * static_cast<uint32_t>(count), g_writer.offset()};
  g_writer.u32(static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) {
    const Module& module = g_modules[i];
    uint8_t record[kModuleSize] = {};
    put64(record + 0, module.base);
    const uint64_t size = module.end - module.base;
    // The field has 32 bits, so a larger extent is capped instead of losing its high bits.
    put32(record + 8, static_cast<uint32_t>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size));
    // 12: check sum, 16: time stamp: none on this system
    put32(record + 20, module.name_rva);
    put32(record + 24, kFixedFileInfoSignature);
    put32(record + 28, kFixedFileInfoVersion);
    put32(record + 76, module.code_view.size);
    put32(record + 80, module.code_view.rva);
    g_writer.bytes(record, sizeof record);
  }
  return location;
}

// The threads as the dump lists them.
struct Listed {
  // Remembers where a thread's registers and stack were written, so that the thread list and the
  // memory list can both point to them afterwards.
  const ThreadState* thread = nullptr;
  Location context;
  StackCopy stack;
};
Listed g_listed[kMaxThreads];

}  // namespace

void prepare() {
  // Only the first call has an effect. The flag is a plain one, so that call must not run
  // alongside another.
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  g_processors = sysconf(_SC_NPROCESSORS_ONLN);
  // A real-time signal near the top, which nothing else of the program uses.
  g_capture_signal = SIGRTMAX - 3;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = &on_capture;
  // SA_SIGINFO passes the handler the sender and the registers it needs. SA_RESTART lets many
  // interrupted system calls carry on instead of failing with EINTR.
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(g_capture_signal, &action, nullptr);
}

void capture_threads(const crash::Fault& fault) {
  // Cleared before any signal is sent; a 1 left by an earlier capture would let the handlers
  // return at once and the threads run on during the dump.
  g_released.store(0);
  g_capturing.store(0);
  keep_failing_thread(fault);
  const int count = list_other_threads(static_cast<pid_t>(fault.thread));
  // Published before the capture is opened and the first signal sent, so each handler finds its
  // slot already filled.
  g_thread_count.store(count, std::memory_order_release);
  // Without prepare() no handler could answer. The slots then stay at kAsked, and write() lists
  // those threads without registers.
  if (g_capture_signal == 0 || count == 1) return;
  g_capturing.store(1, std::memory_order_release);
  const pid_t pid = getpid();
  for (int i = 1; i < count; ++i) {
    // The call fails when the thread has ended since it was listed; its slot is emptied, so nobody
    // waits for it.
    if (syscall(SYS_tgkill, pid, g_threads[i].tid, g_capture_signal) != 0)
      g_threads[i].state.store(kGone);
  }
  const int64_t deadline = now_ms() + kAnswerTimeMs;
  for (;;) {
    bool waiting = false;
    for (int i = 1; i < count && !waiting; ++i) {
      const int state = g_threads[i].state.load(std::memory_order_acquire);
      waiting = state == kAsked || state == kCopying;
    }
    if (!waiting || now_ms() >= deadline) break;
    pause_ms(1);
  }
  for (int i = 1; i < count; ++i) {
    ThreadState& thread = g_threads[i];
    int expected = kAsked;
    // Once the exchange succeeds, the handler can no longer claim the slot and this thread may
    // write into it.
    if (thread.state.compare_exchange_strong(expected, kGivenUp)) {
      read_system_call(thread);
      continue;
    }
    // Answering right now: its copy is nearly done.
    for (int spins = 0; spins < 100 && thread.state.load() == kCopying; ++spins) pause_ms(1);
  }
}

// Call it after write(), which reads the stacks from live memory and needs their threads held
// still. The capture is closed first, so a signal delivered late returns without waiting.
void release_threads() {
  g_capturing.store(0);
  g_released.store(1, std::memory_order_release);
}

bool write(int fd, const crash::Fault& fault) {
  if (fd < 0) return false;
  // When no capture was made for this thread, the dump holds the failing thread alone.
  if (g_thread_count.load() == 0 || g_threads[0].tid != static_cast<pid_t>(fault.thread)) {
    keep_failing_thread(fault);
    g_thread_count.store(1);
  }
  g_writer.start(fd);
  // Reserves the header and directory, whose sizes and offsets are known only at the end. Until
  // they are patched in, a dump cut short has no signature.
  g_writer.zeros(kHeaderSize + kStreamCount * kDirectoryEntrySize);

  uint32_t types[kStreamCount];
  Location streams[kStreamCount];
  // Advances once for each stream, so that types[i] and streams[i] always describe the same one.
  int stream = 0;
  types[stream] = kSystemInfoStream;
  streams[stream++] = write_system_info();
  types[stream] = kMiscInfoStream;
  streams[stream++] = write_misc_info();

  // Each listed thread's registers and stack.
  Listed* const listed = g_listed;
  int listed_count = 0;
  const int count = g_thread_count.load();
  for (int i = 0; i < count; ++i) {
    const ThreadState& thread = g_threads[i];
    // A slot still being copied could change while it is read, so it is left out. Slot 0 is always
    // answered by now, which makes the failing thread the first one listed.
    if (thread.state.load() == kGone || thread.state.load() == kCopying) continue;
    Listed& entry = listed[listed_count++];
    entry.thread = &thread;
    // Registers and stacks go out ahead of the thread list, because the records of the list must
    // follow each other without a gap.
    entry.context = write_context(thread);
    entry.stack = write_stack(thread.sp);
  }

  g_writer.align(8);
  types[stream] = kThreadListStream;
  streams[stream++] =
      Location{4 + kThreadSize * static_cast<uint32_t>(listed_count), g_writer.offset()};
  g_writer.u32(static_cast<uint32_t>(listed_count));
  for (int i = 0; i < listed_count; ++i) {
    const Listed& entry = listed[i];
    g_writer.u32(static_cast<uint32_t>(entry.thread->tid));
    g_writer.zeros(12);  // suspend count, priority class, priority
    g_writer.u64(entry.thread->fs_base);
    g_writer.u64(entry.stack.start);
    g_writer.u32(entry.stack.memory.size);
    g_writer.u32(entry.stack.memory.rva);
    g_writer.u32(entry.context.size);
    g_writer.u32(entry.context.rva);
  }

  // The stacks again as the process's memory.
  uint32_t ranges = 0;
  // Threads without a stack copy get no memory descriptor, so the count is taken before the
  // stream's size is stated.
  for (int i = 0; i < listed_count; ++i) ranges += listed[i].stack.memory.size > 0;
  g_writer.align(8);
  types[stream] = kMemoryListStream;
  streams[stream++] = Location{4 + kMemoryDescriptorSize * ranges, g_writer.offset()};
  g_writer.u32(ranges);
  for (int i = 0; i < listed_count; ++i) {
    const StackCopy& stack = listed[i].stack;
    if (stack.memory.size == 0) continue;
    // The descriptor points to the bytes the thread list already uses; the stack is not written a
    // second time.
    g_writer.u64(stack.start);
    g_writer.u32(stack.memory.size);
    g_writer.u32(stack.memory.rva);
  }

  // Writes names and build ids, which must be in the file before the list whose records refer to
  // them.
  const int modules = write_module_data();
  types[stream] = kModuleListStream;
  streams[stream++] = write_module_list(modules);

  // The signal: its number as the code, its si_code as the flags, and the
  // address it names (the faulting instruction where it names none).
  g_writer.align(8);
  types[stream] = kExceptionStream;
  streams[stream++] = Location{kExceptionStreamSize, g_writer.offset()};
  // A failure that came without a signal is recorded as SIGABRT, at the program counter.
  const int signal = fault.signal != 0 ? fault.signal : SIGABRT;
  const bool has_address =
      signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
  g_writer.u32(static_cast<uint32_t>(fault.thread));
  g_writer.u32(0);
  g_writer.u32(static_cast<uint32_t>(signal));
  g_writer.u32(static_cast<uint32_t>(fault.code));
  g_writer.u64(0);  // no nested record
  g_writer.u64(has_address && fault.signal != 0 ? fault.address : fault.pc);
  g_writer.u32(0);  // no parameters
  g_writer.u32(0);
  // Room for the 15 parameters, none of them used. With the thread id, the record and the
  // context's place, the stream comes to 8 + 152 + 8 = 168 bytes.
  g_writer.zeros(15 * 8);
  // The registers at the failure, the same record the thread list names for slot 0.
  const Location failing_context = listed_count > 0 ? listed[0].context : Location();
  g_writer.u32(failing_context.size);
  g_writer.u32(failing_context.rva);

  // Has to come before the patch: it empties the buffer, which may still hold the zeros reserved
  // at the start.
  g_writer.finish();

  uint8_t head[kHeaderSize + kStreamCount * kDirectoryEntrySize] = {};
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  put32(head + 0, kSignature);
  put32(head + 4, kVersion);
  put32(head + 8, kStreamCount);
  put32(head + 12, kHeaderSize);
  put32(head + 20, static_cast<uint32_t>(now.tv_sec));
  for (int i = 0; i < kStreamCount; ++i) {
    uint8_t* entry = head + kHeaderSize + i * kDirectoryEntrySize;
    put32(entry + 0, types[i]);
    put32(entry + 4, streams[i].size);
    put32(entry + 8, streams[i].rva);
  }
  g_writer.patch(0, head, sizeof head);
  // Covers every step since start(), as a failure stays recorded until the next dump.
  return g_writer.ok();
}

#else  // not x86-64: no dump

void prepare() {}
void capture_threads(const crash::Fault&) {}
void release_threads() {}
// Callers need no test for the processor; false tells them that there is no dump.
bool write(int, const crash::Fault&) { return false; }

#endif

}  // namespace platform::minidump
