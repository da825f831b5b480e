#pragma once
// The core library's crash filter, its call-stack log and its minidump.
// Installed once by a static initialiser of this library, it replaces the
// framework's start-up handler (without calling it): from then on every
// fault and every exception nobody caught leaves the call stack of the
// failing thread in the log file and a minidump "<program>.dmp" (the one
// before kept as "<program>.prev.dmp"), after which the fault's default
// action ends the process.
//
// A frame of the call stack shows its function name and, where the
// program's debug information describes the function, its parameters with
// their values.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "halvo/Path.h"

namespace platform::crash {
struct Fault;
struct Frame;
}  // namespace platform::crash

namespace halvo {

// How long the walk may take before it is given up.
constexpr int kCallStackTimeLimitMs = 5000;
// Frames written at most.
constexpr int kMaxCallStackFrames = 512;

// Makes the core filter the process's crash handler; only the first call
// does (a process-wide counter), and nothing removes it.
void install_crash_filter();
bool crash_filter_installed();

// The filter: writes the crash dump; the fault's default action follows.
void crash_filter(const platform::crash::Fault& fault);

// Names the dump file after the executable and writes it with
// write_minidump; whether the dump was written.
bool write_crash_dump(const platform::crash::Fault& fault);

// Stops the other threads, writes the call stack to the default log sink,
// opens the dump file through open_crash_dump_file and writes the minidump
// of the process into it. True when the dump was written. Runs in the
// failing process: no allocation and no lock but the call-stack worker's.
bool write_minidump(const char* file_name, const platform::crash::Fault& fault);

// The dump file's name for the executable's path: the path without its
// directory and extension, and ".dmp"; "minidump.dmp" when the path is
// empty (it could not be read) or the name would not fit.
void crash_dump_file_name(const char* executable_path, PathBuffer& out);

// The folders the dump's file search tries after the name's own directory,
// in the system's native form with their final separator; an empty one is
// skipped. After them comes the current folder.
struct CrashDumpFolders {
  PathBuffer executable;  // the program's folder
  PathBuffer user_data;   // the user's data folder; the dump goes into "<name>/" below it
  PathBuffer temporary;   // the private temporary folder
};

// Those of this process, found when the filter was installed (nothing is
// made then: a folder is made when a dump is written into it).
const CrashDumpFolders& crash_dump_folders();

// The file search of halvo::open_file for the output mode, for the failing
// process (system calls only, no log lines): the name's own directory, then
// the folders above and the current folder. In each, an existing file of
// the name is first moved to "<base>.prev<ext>" (an older one of that name
// deleted), unless another writer holds it; a name that cannot be opened
// gives way to "<base>_<n><ext>" (n = 1, 2, ... in base 36, 101 tries).
// Returns the open descriptor, -1 when no folder takes the file; the path
// goes to `opened` when given.
int open_crash_dump_file(const char* name, const CrashDumpFolders& folders,
                         PathBuffer* opened = nullptr);

// What the walk needs of one fault, for as long as the filter runs.
class CrashContext {
 public:
  explicit CrashContext(const platform::crash::Fault& fault);
  CrashContext(const CrashContext&) = delete;
  CrashContext& operator=(const CrashContext&) = delete;

  // Writes the call stack to the stream that `stream` gives, in a worker
  // process that gets `time_limit_ms`; a worker that takes longer is ended
  // and the time-out line is written instead (to standard error, and to
  // the stream when that still works).
  void write_call_stack(std::ostream& (*stream)(), int time_limit_ms = kCallStackTimeLimitMs);

 private:
  const platform::crash::Fault& fault_;
};

// The call-stack text of `count` frames (innermost first), as the log
// holds it: "CallStack:" and one line "name(parameters);" per frame with a
// program counter, at most kMaxCallStackFrames frames. Parameters are
// declared and valued by halvo::TypeAndValue; without the fault's registers
// only the values kept in memory are found.
void write_call_stack_text(std::ostream& out, const platform::crash::Frame* frames, int count);
// The same for the frames of a fault, with its registers.
void write_call_stack_text(std::ostream& out, const platform::crash::Fault& fault);

// The function name a frame shows for a linker symbol: demangled, without
// its parameter list and qualifiers.
std::string crash_function_name(const char* symbol);

}  // namespace halvo
