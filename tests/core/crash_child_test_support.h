#pragma once
// Running a program of the crash tests: it is given a mode and the path of
// its log, <dir>/crash.log; standard error joins its output (the crash
// handler's time-out line goes there).
#include <string>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace crash_test {

struct ChildRun {
  test_support::ChildProcess::Outcome outcome;
  std::string output;
  std::string log;
};

inline ChildRun RunCrashChild(const test_support::TempDir& dir, const std::string& program,
                              const std::string& mode) {
  test_support::ChildProcess child(
      "/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&1", program, mode, dir.file("crash.log")},
      test_support::HeadlessEnvironment(dir));
  ChildRun run;
  run.outcome = child.Wait();
  run.output = child.Output();
  run.log = dir.read("crash.log");
  return run;
}

}  // namespace crash_test
