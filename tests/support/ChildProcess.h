#pragma once
// A program run as its own process by an end-to-end test: started with its
// arguments and an environment of its own, its standard output collected
// (standard error stays the test's), signalled, and waited for. Every wait
// ends on what the child does; only WaitAtMost also ends at a deadline, for
// tests whose point is that the child ends by itself. A child whose test
// process dies is killed with it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace test_support {

class TempDir;

// An environment that keeps a program inside `dir` and off real devices:
// SDL's dummy video and audio drivers, and the per-user folders ("config",
// "data", "run", "home") made below `dir`. PATH is passed on.
std::vector<std::string> HeadlessEnvironment(const TempDir& dir);

// Copies `program` into `folder` (made when missing) below `dir` and
// returns the copy's path: a program that writes beside itself (a crash
// dump) then writes into the test's folder.
std::string CopyProgram(const TempDir& dir, const std::string& program, const std::string& folder);

// Runs `body` in a forked child that is traced (by this process), so that
// what it writes to the debugger goes to its standard error, which is
// collected. The child's exit status is what body returns.
struct TracedRun {
  bool traced = false;  // false: tracing is not permitted here (skip)
  bool exited = false;
  int exitCode = -1;
  std::string debuggerOutput;
};
TracedRun RunTraced(const std::function<int()>& body);

class ChildProcess {
 public:
  struct Outcome {
    bool exited = false;  // ended through exit (else a signal ended it)
    int exitCode = -1;
    int signal = 0;         // the signal that ended it, if one did
    bool timedOut = false;  // WaitAtMost killed it at the deadline
  };

  // Starts `program` with `args` after its name and with exactly the
  // "NAME=value" entries of `environment`. See started().
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& environment);
  // A child still running is killed and reaped.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The child's process id (-1 when it did not start).
  pid_t pid() const { return pid_; }

  // Blocks until the output holds `text` (true) or the child has closed its
  // output without writing it (false).
  bool WaitForOutput(const std::string& text);

  // Sends `signal` to the child; false when it has been reaped already.
  bool Signal(int signal);

  // Blocks until the child has ended and all its output is read.
  Outcome Wait();
  // The same, but a child still running after `limit` is killed (with
  // SIGKILL) and reported as timed out. The limit is a generous bound on a
  // hang, never a measure of speed.
  Outcome WaitAtMost(std::chrono::milliseconds limit);

  // Everything the child wrote to its standard output so far.
  std::string Output();

 private:
  void ReadOutput();

  pid_t pid_ = -1;
  int outputFd_ = -1;
  bool reaped_ = false;
  Outcome outcome_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool outputClosed_ = false;
};

}  // namespace test_support
