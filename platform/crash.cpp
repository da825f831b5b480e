/*
 * Catches five fatal signals and std::terminate, fills a Fault with the stack and what is known of
 * the cause, hands it to the installed handler and then ends the process by a signal's default
 * action. The first set_handler call installs all this and warms up what would otherwise allocate
 * during a fault. Both fault paths fill the same static buffers, and g_handling lets only the
 * first fault use them. Around this lie helpers that work without a growing heap buffer: text
 * building, file operations, memory probing, symbol lookup, and a forked worker with a time limit.
 */
#include "platform/crash.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

namespace platform::crash {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<Handler> g_handler{nullptr};
// Set by the first fault; a fault inside the handling goes straight to the
// default action.
std::atomic<int> g_handling{0};

// Big enough for the unwinder and a handler's formatting; a stack overflow
// leaves nothing of the thread's own stack to run on.
alignas(16) char g_alt_stack[256 * 1024];
Frame g_frames[kMaxFrames];
char g_what[1024];
ucontext_t g_terminate_context;
char g_executable[4096];
// Memory is tested by writing it into this pipe: write(2) fails with EFAULT
// instead of faulting.
int g_probe[2] = {-1, -1};
// The worker's sign of progress.
int g_progress_fd = -1;

// ---- stack ----------------------------------------------------------------------

struct UnwindState {
  Frame* out;
  int max;
  int count;
  // Frames still to drop before the first one is stored.
  int skip;
};

_Unwind_Reason_Code collect_frame(_Unwind_Context* context, void* arg) {
  UnwindState& state = *static_cast<UnwindState*>(arg);
  int before_instruction = 0;
  // In a frame interrupted by a signal the pc is the instruction itself; in the others it is a
  // return address, just past the call. The flag tells the two apart and becomes the frame's
  // at_fault.
  const uintptr_t pc = _Unwind_GetIPInfo(context, &before_instruction);
  if (pc == 0) return _URC_END_OF_STACK;
  if (state.skip > 0) {
    --state.skip;
    return _URC_NO_REASON;
  }
  if (state.count >= state.max) return _URC_END_OF_STACK;
  state.out[state.count++] = Frame{pc, _Unwind_GetCFA(context), before_instruction != 0};
  return _URC_NO_REASON;
}

Registers registers_of(const void* context) {
  Registers r;
#if defined(__x86_64__)
  if (!context) return r;
  const mcontext_t& m = static_cast<const ucontext_t*>(context)->uc_mcontext;
  r.valid = true;
  r.ax = static_cast<uint64_t>(m.gregs[REG_RAX]);
  r.bx = static_cast<uint64_t>(m.gregs[REG_RBX]);
  r.cx = static_cast<uint64_t>(m.gregs[REG_RCX]);
  r.dx = static_cast<uint64_t>(m.gregs[REG_RDX]);
  r.si = static_cast<uint64_t>(m.gregs[REG_RSI]);
  r.di = static_cast<uint64_t>(m.gregs[REG_RDI]);
  r.ip = static_cast<uint64_t>(m.gregs[REG_RIP]);
  r.sp = static_cast<uint64_t>(m.gregs[REG_RSP]);
  r.bp = static_cast<uint64_t>(m.gregs[REG_RBP]);
  r.flags = static_cast<uint64_t>(m.gregs[REG_EFL]);
  // cs, gs, fs and ss share one register slot, 16 bits each; ds and es are
  // not saved on this machine.
  const uint64_t segments = static_cast<uint64_t>(m.gregs[REG_CSGSFS]);
  r.cs = static_cast<uint16_t>(segments);
  r.gs = static_cast<uint16_t>(segments >> 16);
  r.fs = static_cast<uint16_t>(segments >> 32);
  r.ss = static_cast<uint16_t>(segments >> 48);
#else
  (void)context;
#endif
  return r;
}

unsigned long current_thread() { return static_cast<unsigned long>(gettid()); }

// Restores the default action and also unblocks the signal. The kernel blocks a signal while its
// handler runs, so without the unblocking a raise from inside on_signal would stay pending instead
// of ending the process.
void default_action(int signal) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}


void on_signal(int signal, siginfo_t* info, void* context) {
  if (g_handling.exchange(1) != 0) raise_default(signal);

  Fault fault;
  fault.signal = signal;
  fault.code = info ? info->si_code : 0;
  fault.address = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  fault.thread = current_thread();
  fault.registers = registers_of(context);
  fault.pc = static_cast<uintptr_t>(fault.registers.ip);
  fault.context = context;

  // The unwinder walks through this handler and the signal frame; the stack
  // of the program starts at the frame it marks as interrupted.
  const int count = capture_stack(g_frames, kMaxFrames);
  int first = -1;
  for (int i = 0; i < count; ++i) {
    if (g_frames[i].at_fault) {
      first = i;
      break;
    }
  }
  if (first >= 0) {
    fault.frames = g_frames + first;
    fault.frame_count = count - first;
    // Outside x86-64 registers_of fills nothing in, so the pc comes from the marked frame.
    if (fault.pc == 0) fault.pc = g_frames[first].pc;
  } else if (fault.pc != 0) {
    // No marked frame: the faulting instruction alone.
    g_frames[0] = Frame{fault.pc, static_cast<uintptr_t>(fault.registers.sp), true};
    fault.frames = g_frames;
    fault.frame_count = 1;
  }

  // Without a handler the fault still goes on to end_process, so the process ends as it would by
  // default.
  if (Handler handler = g_handler.load()) handler(fault);
  end_process(fault);
}

void on_terminate() {
  if (g_handling.exchange(1) != 0) raise_default(SIGABRT);

  Fault fault;
  fault.thread = current_thread();
  // Rethrowing is the way to reach the exception's text. It is copied into static storage, so it
  // outlives the catch block; an exception not derived from std::exception leaves fault.what
  // untouched.
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      const char* text = e.what();
      // At most 1023 bytes are copied. The last byte of g_what is never written and stays zero, so
      // a longer text is still terminated.
      std::strncpy(g_what, text ? text : "", sizeof g_what - 1);
      fault.what = g_what;
    } catch (...) {
    }
  }
  // Skips one frame, on_terminate itself, so the report begins with its caller.
  fault.frame_count = capture_stack(g_frames, kMaxFrames, 1);
  fault.frames = g_frames;
  if (fault.frame_count > 0) fault.pc = g_frames[0].pc;
  // The registers where the terminate handler runs: the minidump's, and
  // those the stack is unwound again from to find the values the frames
  // keep in registers.
  if (getcontext(&g_terminate_context) == 0) fault.context = &g_terminate_context;

  if (Handler handler = g_handler.load()) handler(fault);
  end_process(fault);
}

void install() {
  ssize_t length = readlink("/proc/self/exe", g_executable, sizeof g_executable - 1);
  // readlink adds no terminating zero. When it fails, the path becomes the empty string.
  g_executable[length > 0 ? length : 0] = 0;
  char probe;
  read_memory(reinterpret_cast<uintptr_t>(&probe), &probe, 1);  // makes the pipe
  // The unwinder and the loader allocate on their first use; that happens
  // here, not in a handler.
  Frame warm[4];
  capture_stack(warm, 4);
  Symbol symbol;
  symbol_at(reinterpret_cast<uintptr_t>(&install), symbol);
  Location location;
  locate(reinterpret_cast<uintptr_t>(&install), location);

  stack_t stack;
  std::memset(&stack, 0, sizeof stack);
  stack.ss_sp = g_alt_stack;
  stack.ss_size = sizeof g_alt_stack;
  sigaltstack(&stack, nullptr);

  for (int signal : kSignals) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    // SA_SIGINFO delivers the address and context that on_signal reads, and SA_ONSTACK moves the
    // handler to g_alt_stack. The stack must be registered with sigaltstack for the flag to have
    // an effect.
    action.sa_sigaction = &on_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  std::set_terminate(&on_terminate);
}

std::once_flag g_installed;

int64_t now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Called by dl_iterate_phdr once for each loaded module; returning 1 stops the walk and makes
// locate succeed. Segments are numbered from 1, counting PT_LOAD headers only. With a load address
// of 0x5000 and a p_vaddr of 0x1000, address 0x6010 gives offset 0x10.
int find_loaded_segment(dl_phdr_info* info, size_t, void* arg) {
  auto* query = static_cast<std::pair<uintptr_t, Location*>*>(arg);
  const uintptr_t address = query->first;
  int segment = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    ++segment;
    const uintptr_t start = info->dlpi_addr + header.p_vaddr;
    const uintptr_t size = header.p_memsz > header.p_filesz ? header.p_memsz : header.p_filesz;
    if (address >= start && address <= start + size) {
      Location& out = *query->second;
      // The loader reports the main program with an empty name, so the path saved by install takes
      // its place.
      out.module = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : executable_path();
      out.segment = segment;
      out.offset = address - start;
      return 1;
    }
  }
  return 0;
}

}  // namespace

[[noreturn]] void raise_default(int signal) {
  default_action(signal);
  raise(signal);
  _exit(128 + signal);  // only when the signal could not end the process
}

// ---- handlers ---------------------------------------------------------------------

Handler set_handler(Handler handler) {
  // Runs install once, however many threads call this, and before the handler is stored. Passing
  // null later removes the handler but leaves the signal handlers in place.
  std::call_once(g_installed, &install);
  return g_handler.exchange(handler);
}

Handler current_handler() { return g_handler.load(); }

// A Fault whose signal is 0 did not come from a signal. It ends through abort, with SIGABRT set
// back to its default first so that on_signal is not entered again.
void end_process(const Fault& fault) {
  if (fault.signal != 0) raise_default(fault.signal);
  default_action(SIGABRT);
  std::abort();
}

// ---- text -------------------------------------------------------------------------

TextBuffer::TextBuffer(char* storage, size_t capacity) : storage_(storage), capacity_(capacity) {
  if (capacity_ > 0) storage_[0] = 0;
}

TextBuffer& TextBuffer::add(const char* text) { return add(text, text ? std::strlen(text) : 0); }

TextBuffer& TextBuffer::add(const char* text, size_t length) {
  if (capacity_ == 0) return *this;
  // One byte is kept for the terminating zero. With capacity 8 and size 5 the room is 2, so a text
  // of 4 bytes loses its last 2 and sets truncated_.
  const size_t room = capacity_ - 1 - size_;
  if (length > room) {
    length = room;
    truncated_ = true;
  }
  std::memcpy(storage_ + size_, text, length);
  size_ += length;
  storage_[size_] = 0;
  return *this;
}

TextBuffer& TextBuffer::add(char c) { return add(&c, 1); }

// Digits come out lowest first and are reversed at the end. Padding goes up to digits but stops at
// 16: 0x2f with 4 digits collects f, 2, 0, 0 and is added as 002f. A longer value is never cut.
TextBuffer& TextBuffer::hex(uint64_t value, int digits, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char text[32];
  int length = 0;
  do {
    text[length++] = set[value & 15];
    value >>= 4;
  } while (value != 0);
  while (length < digits && length < 16) text[length++] = '0';
  char ordered[32];
  for (int i = 0; i < length; ++i) ordered[i] = text[length - 1 - i];
  return add(ordered, static_cast<size_t>(length));
}

TextBuffer& TextBuffer::udec(uint64_t value) {
  char text[24];
  int length = 0;
  do {
    text[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char ordered[24];
  for (int i = 0; i < length; ++i) ordered[i] = text[length - 1 - i];
  return add(ordered, static_cast<size_t>(length));
}

TextBuffer& TextBuffer::dec(int64_t value) {
  if (value < 0) {
    add('-');
    // Negating as unsigned avoids overflow for the smallest int64_t, which comes out as
    // 9223372036854775808 after the minus sign.
    return udec(0 - static_cast<uint64_t>(value));
  }
  return udec(static_cast<uint64_t>(value));
}

void TextBuffer::clear() {
  size_ = 0;
  truncated_ = false;
  if (capacity_ > 0) storage_[0] = 0;
}

// Continues after short writes and interruptions. On false, part of the data may already be
// written.
bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool write_file(const char* path, const char* data, size_t size, const char* tail) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_all(fd, data, size);
  // The tail is tried even when the data failed, and the descriptor is closed in either case; true
  // needs all three steps to succeed.
  if (tail) ok = write_all(fd, tail, std::strlen(tail)) && ok;
  return close(fd) == 0 && ok;
}

// ---- files --------------------------------------------------------------------------

bool file_exists(const char* path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return path && *path && lstat(path, &st) == 0;
}

// Returns a descriptor holding an exclusive lock, or -1. The file is not truncated, so opening a
// file that another writer has locked leaves its content alone. O_NOFOLLOW refuses a symbolic link
// as the last path component.
int open_output(const char* path) {
  if (!path || !*path) return -1;
  int fd;
  do {
    // O_NONBLOCK for the open only: a FIFO of that name must not hold it.
    fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  int rc = -1;
  // Only a regular file is accepted, and the flags are reset so that later writes run in blocking
  // mode. rc stays -1 when a check fails, which leads to the close below.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, 0) == 0) {
    do {
      rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
  }
  if (rc != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Tries a shared lock, which cannot coexist with the exclusive one from open_output. A file that
// cannot be opened counts as not locked.
bool locked_by_writer(const char* path) {
  int fd;
  do {
    fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  int rc;
  do {
    rc = flock(fd, LOCK_SH | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  // errno must be read before close, which may change it. Closing also drops the shared lock if it
  // was obtained.
  const bool locked = rc != 0 && errno == EWOULDBLOCK;
  close(fd);
  return locked;
}

bool delete_file(const char* path) { return path && *path && unlink(path) == 0; }

bool move_file(const char* from, const char* to) {
  if (!from || !to || !*from || !*to) return false;
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // A file system without RENAME_NOREPLACE: a new link never replaces.
  if (link(from, to) != 0) return false;
  // For a moment both names exist. If the old one cannot be removed, the new one is taken away
  // again and the move reports failure.
  if (unlink(from) == 0) return true;
  unlink(to);
  return false;
}

bool make_folders(const char* folder) {
  if (!folder || !*folder) return false;
  char path[4096];
  const size_t length = std::strlen(folder);
  if (length >= sizeof path) return false;
  std::memcpy(path, folder, length + 1);
  // Cuts the path at each slash in turn and creates that prefix: /a/b makes /a, then /a/b.
  // Starting at index 1 skips the leading slash. Folders made before a failure remain.
  for (size_t i = 1; i <= length; ++i) {
    if (path[i] != '/' && path[i] != 0) continue;
    const char kept = path[i];
    path[i] = 0;
    struct stat st;
    // An existing entry is accepted when stat, which follows links, says it is a folder.
    if (mkdir(path, 0700) != 0 && (errno != EEXIST || stat(path, &st) != 0 || !S_ISDIR(st.st_mode)))
      return false;
    path[i] = kept;
    if (kept == 0) break;
  }
  return true;
}

bool close_file(int fd) { return fd >= 0 && close(fd) == 0; }

// ---- memory, stack and symbols --------------------------------------------------------

bool read_memory(uintptr_t address, void* out, size_t size) {
  if (size == 0) return true;
  // 4096 bytes is the pipe's atomic write size on Linux, so a larger probe could be split.
  if (size > 4096 || address == 0) return false;
  if (g_probe[1] < 0 && pipe2(g_probe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  // errno is put back at the end, so a probe does not disturb the code around it.
  const int saved = errno;
  // The system call itself, not the C library's write: a sanitizer's
  // wrapper would check the memory it is asked to read, which is any memory.
  const ssize_t written = syscall(SYS_write, g_probe[1], address, size);
  bool ok = written == static_cast<ssize_t>(size);
  // Whatever went into the pipe comes out again, so the next probe has room.
  char* target = static_cast<char*>(out);
  ssize_t left = written > 0 ? written : 0;
  while (left > 0) {
    const ssize_t got = read(g_probe[0], target, static_cast<size_t>(left));
    if (got <= 0) {
      ok = false;
      break;
    }
    target += got;
    left -= got;
  }
  errno = saved;
  return ok;
}

__attribute__((noinline)) int capture_stack(Frame* out, int max, int skip) {
  if (!out || max <= 0) return 0;
  // The unwinder reports capture_stack first, so a skip of 1 from the caller becomes 2 here.
  // noinline keeps that frame real, and the count depends on it.
  UnwindState state{out, max, 0, skip + 1};  // and this function's own frame
  _Unwind_Backtrace(&collect_frame, &state);
  return state.count;
}

bool symbol_at(uintptr_t address, Symbol& out) {
  Dl_info info;
  if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_sname ||
      !*info.dli_sname)
    return false;
  out.name = info.dli_sname;
  out.start = reinterpret_cast<uintptr_t>(info.dli_saddr);
  return true;
}

bool locate(uintptr_t address, Location& out) {
  std::pair<uintptr_t, Location*> query(address, &out);
  return address != 0 && dl_iterate_phdr(&find_loaded_segment, &query) != 0;
}

const char* executable_path() { return g_executable; }

void describe_system(TextBuffer& out) {
  utsname name;
  if (uname(&name) != 0) {
    out.add("unknown");
    return;
  }
  out.add(name.sysname).add(' ').add(name.release).add(' ').add(name.machine);
}

// ---- workers ----------------------------------------------------------------------

WorkerResult run_worker(void (*work)(void*), void* arg, int time_limit_ms) {
  int progress[2];
  if (pipe2(progress, O_CLOEXEC) != 0) return WorkerResult::failed;
  // _Fork runs no atfork handlers, which makes it usable inside a signal handler, where fork might
  // wait on a lock held by the interrupted code.
  const pid_t pid = _Fork();
  if (pid < 0) {
    close(progress[0]);
    close(progress[1]);
    return WorkerResult::failed;
  }
  if (pid == 0) {
    close(progress[0]);
    g_progress_fd = progress[1];
    g_handling.store(1);  // a fault here is the worker's end, not a report
    // Without this the child would inherit on_signal and its blocked signals; now a fault kills
    // it, and the parent sees failed.
    for (int signal : kSignals) default_action(signal);
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    work(arg);
    // _exit skips atexit handlers and stdio flushing, which belong to the parent's copy of the
    // program.
    _exit(0);
  }
  close(progress[1]);
  fcntl(progress[0], F_SETFL, O_NONBLOCK);

  // A negative limit means waiting without end in a blocking waitpid. A limit of 0 kills the
  // worker at the first check that finds it neither finished nor signalling progress.
  const int64_t deadline = now_ms() + (time_limit_ms < 0 ? 0 : time_limit_ms);
  bool limited = time_limit_ms >= 0;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, limited ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0) {
      if (errno == EINTR) continue;
      close(progress[0]);
      return WorkerResult::failed;
    }
    if (!limited) continue;
    char sign;
    // The first sign of progress lifts the limit for good: with a limit of 100 ms and a sign at 50
    // ms, the worker may then run as long as it needs.
    if (read(progress[0], &sign, 1) == 1) {
      limited = false;
      continue;
    }
    if (now_ms() >= deadline) {
      kill(pid, SIGKILL);
      // The killed child is still waited for, so that no zombie is left behind.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      close(progress[0]);
      return WorkerResult::timed_out;
    }
    timespec pause{0, 2 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  close(progress[0]);
  // Only a normal exit with status 0 counts as finished; death by a signal is failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? WorkerResult::finished
                                                       : WorkerResult::failed;
}

void worker_progress() {
  // Outside a worker the descriptor is -1 and the call does nothing, so shared code may call it in
  // either process.
  if (g_progress_fd < 0) return;
  const char sign = 1;
  write_all(g_progress_fd, &sign, 1);
}

}  // namespace platform::crash
