#pragma once
// Fatal faults of the process. The signals SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT (taken on an alternate stack, so that a stack overflow is reported
// too) and std::terminate (an exception nobody caught) are passed to one
// process-wide handler. After the handler returns, the fault's default action
// runs (the signal is raised again with its default disposition), so the
// system's core dump, where enabled, is left as well.
//
// A handler runs where little is safe: everything below up to "Workers" is
// async-signal-safe (no allocation, no locks of the program), and the
// workers give the rest a process of its own under a time limit.
#include <cstddef>
#include <cstdint>

namespace platform::crash {

// One frame of a call stack, innermost first.
struct Frame {
  uintptr_t pc = 0;  // the instruction of the fault, or a return address
  // The frame's stack address: the canonical frame address of the frame it
  // called (or of the signal frame), which is its stack pointer there; so
  // a frame's own canonical frame address is the next frame's `frame`.
  uintptr_t frame = 0;    // 0 when unknown
  bool at_fault = false;  // pc is the faulting instruction, not a return address
};

// The address to look a frame's function up with: a return address may
// already lie in the next function after a call that does not return.
inline uintptr_t lookup_address(const Frame& frame) {
  return frame.at_fault || frame.pc == 0 ? frame.pc : frame.pc - 1;
}

// The registers at a fault (x86-64 names; zero where the platform has none).
struct Registers {
  bool valid = false;
  uint64_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  uint64_t ip = 0, sp = 0, bp = 0, flags = 0;
  uint16_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;
};

inline constexpr int kMaxFrames = 1024;

struct Fault {
  int signal = 0;         // 0: std::terminate
  int code = 0;           // the signal's si_code
  uintptr_t address = 0;  // the data address of a memory fault
  uintptr_t pc = 0;       // the faulting instruction (terminate: the innermost frame)
  unsigned long thread = 0;
  Registers registers;
  const char* what = nullptr;  // terminate: the exception's text, when it has one
  // The failing thread's whole processor state (a ucontext_t): the signal's,
  // or for std::terminate the one taken in the terminate handler; valid in
  // the handler and its workers, null when unknown.
  const void* context = nullptr;
  const Frame* frames = nullptr;
  int frame_count = 0;
};

using Handler = void (*)(const Fault& fault);

// Makes `handler` the one that is told of a fault (null: none) and returns
// the one before. The first call installs the signal handlers, the
// alternate stack of the calling thread and the terminate handler.
Handler set_handler(Handler handler);
Handler current_handler();

// Ends the process as the fault would have without a handler.
[[noreturn]] void end_process(const Fault& fault);

// ---- async-signal-safe means ---------------------------------------------------

// Text in caller-given storage; what does not fit is dropped (truncated()).
class TextBuffer {
 public:
  TextBuffer(char* storage, size_t capacity);
  TextBuffer& add(const char* text);
  TextBuffer& add(const char* text, size_t length);
  TextBuffer& add(char c);
  // At least `digits` hexadecimal digits, upper or lower case.
  TextBuffer& hex(uint64_t value, int digits, bool upper = true);
  TextBuffer& dec(int64_t value);
  TextBuffer& udec(uint64_t value);
  const char* data() const { return storage_; }  // always terminated
  size_t size() const { return size_; }
  bool truncated() const { return truncated_; }
  void clear();

 private:
  char* storage_;
  size_t capacity_;
  size_t size_ = 0;
  bool truncated_ = false;
};

// write(2) until everything is written or an error other than EINTR.
bool write_all(int fd, const char* data, size_t size);

// Creates or replaces the file at `path` with `data` and then `tail`.
bool write_file(const char* path, const char* data, size_t size, const char* tail = "");

// Files named by native paths (UTF-8, '/'), for a handler: nothing but
// system calls. open_output opens or creates a file for writing without
// truncating it and, as the file layer does for a writer that does not
// share writing, takes its exclusive lock (-1 when another writer holds it,
// or on any other failure). locked_by_writer tells whether such a writer
// holds the existing file. move_file never replaces an existing target.
// make_folders creates the missing folders of a folder path (mode 0700).
bool file_exists(const char* path);
bool locked_by_writer(const char* path);
bool delete_file(const char* path);
bool move_file(const char* from, const char* to);
bool make_folders(const char* folder);
int open_output(const char* path);
bool close_file(int fd);

// Copies `size` bytes (at most 4096) at `address` when all are readable;
// false (and nothing read) otherwise, never a fault.
bool read_memory(uintptr_t address, void* out, size_t size);

// The call stack of the calling function (skip: frames above it to leave
// out), at most `max` frames. Returns the number written.
int capture_stack(Frame* out, int max, int skip = 0);

// The exported symbol containing `address` (programs link with -rdynamic to
// export their own functions). Names are as the linker has them (mangled).
struct Symbol {
  const char* name = nullptr;
  uintptr_t start = 0;
};
bool symbol_at(uintptr_t address, Symbol& out);

// The module holding `address`, the number of its loadable segment (1 for
// the first) and the offset from that segment's start (ends inclusive).
struct Location {
  const char* module = nullptr;  // the module's path
  int segment = 0;
  uintptr_t offset = 0;
};
bool locate(uintptr_t address, Location& out);

// The program's own path, read when the handlers were installed (empty
// when it could not be read).
const char* executable_path();

// The system's name, release and machine, as one line without line end.
void describe_system(TextBuffer& out);

// Ends the process as `signal` does when nobody handles it: the default
// action back, the signal unblocked and raised. Safe in a signal handler.
[[noreturn]] void raise_default(int signal);

// ---- workers --------------------------------------------------------------------

// What cannot be done safely inside a handler (formatting with allocation,
// logging, showing a window) runs in a worker: a copy of the process made
// with _Fork, so that a lock the failing process held at the fault can only
// hang the worker. The worker gets the default action for every fault
// signal and leaves no core dump.
enum class WorkerResult { finished, failed, timed_out };

// Runs work(arg) in a worker and waits for it. A worker that has neither
// ended nor called worker_progress() within `time_limit_ms` is killed
// (timed_out); after worker_progress() it is waited for without a limit. A
// negative limit waits without one from the start. finished: the worker
// returned from `work`.
WorkerResult run_worker(void (*work)(void* arg), void* arg, int time_limit_ms);

// Called inside a worker: the part that could hang is done.
void worker_progress();

}  // namespace platform::crash
