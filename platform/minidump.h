#pragma once
// The minidump of a failing process, in Microsoft's public minidump format
// ("MDMP") as Linux crash reporters write it, which debuggers open as they
// open a core dump (lldb: `lldb -c program.dmp`). It holds the system
// information, the process id, every thread with its registers and the
// top of its stack, the module list of every mapped ELF object with its GNU
// build id, and the exception record of the signal.
//
// Everything here runs in the failing process after a fault: no
// allocation and no lock, only system calls and fixed storage.
#include <cstdint>

namespace platform::crash {
struct Fault;
}

namespace platform::minidump {

// Stack bytes kept per thread, from its stack pointer up.
inline constexpr uint32_t kMaxStackBytes = 64 * 1024;
// Threads described at most (the failing one included).
inline constexpr int kMaxThreads = 256;
// How long capture_threads waits for the other threads to answer.
inline constexpr int kAnswerTimeMs = 500;

// Makes ready, before any fault, what the writer needs: the handler of the
// signal that stops the other threads, and what the system tells only
// outside a handler. Called when the crash filter is installed.
void prepare();

// In the failing thread, as early as possible: every other thread of the
// process is sent a reserved signal whose handler keeps its registers and
// then waits until release_threads() (at most 30 s), so that its stack
// holds still while it is copied. A thread that does not answer within
// kAnswerTimeMs is described by what the system says of its system call
// (stack and instruction pointer), or without registers.
void capture_threads(const crash::Fault& fault);
void release_threads();

// Writes the dump of the process at `fault` to the file open at `fd`, from
// its start; the file is cut at the dump's end. True when all of it was
// written. The threads are those of the last capture_threads (only the
// failing one without it).
bool write(int fd, const crash::Fault& fault);

}  // namespace platform::minidump
