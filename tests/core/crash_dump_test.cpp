// The call-stack log of the core library's crash filter, and which handler
// answers when: a fault or an uncaught exception after start-up leaves the
// call stack in the log file; one during static initialisation leaves the
// framework's "crash.txt" report instead.
#include "halvo/CrashDump.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/crash_child_test_support.h"
#include "platform/crash.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

using test_support::ChildProcess;

// Exported (the test links with -rdynamic), so the log can name it.
namespace crash_dump_test {
__attribute__((noinline)) int named_function(int value) {
  asm volatile("" ::: "memory");
  return value * 3 + 1;
}
}  // namespace crash_dump_test

namespace {

// Not exported: only the program's full symbol table names it.
__attribute__((noinline)) int hidden_function(int value) {
  asm volatile("" ::: "memory");
  return value * 5 + 2;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CrashFunctionNameTest, DemangledWithoutParameters) {
  struct Case {
    const char* symbol;
    const char* expected;
  };
  const Case cases[] = {
      {"main", "main"},
      {"_ZN5halvo12crash_filterERKN8platform5crash5FaultE", "halvo::crash_filter"},
      {"_ZNK5Kovra6Widget4DrawEv", "Kovra::Widget::Draw"},  // const member
      {"_ZN12_GLOBAL__N_13runEi", "(anonymous namespace)::run"},
      {"_ZN1AclEi", "A::operator()"},
      {"_ZN1A1fIiEEvT_", "void A::f<int>"},
      // The compiler's copies of a function: split-off cold parts, clones.
      {"_ZN5halvo3runEi.cold", "halvo::run"},
      {"_ZN5halvo3runEi.constprop.0.isra.0", "halvo::run"},
      {"_ZN1AclEi.part.0", "A::operator()"},
      {"not_mangled(", "not_mangled("},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(halvo::crash_function_name(c.symbol), c.expected) << c.symbol;
}

TEST(CallStackTextTest, OneLinePerFrameNamedOrByAddress) {
  const uintptr_t named = reinterpret_cast<uintptr_t>(&crash_dump_test::named_function);
  const platform::crash::Frame frames[] = {
      {named, 0, true},       // the fault itself: looked up at its own address
      {0, 0, false},          // no program counter: no line
      {0x10, 0, false},       // no symbol: the address
      {named + 1, 0, false},  // a return address just past the start
  };
  std::ostringstream out;
  halvo::write_call_stack_text(out, frames, 4);
  EXPECT_EQ(out.str(),
            "\nCallStack:\n\n"
            "crash_dump_test::named_function();\n"
            "0x00000010();\n"
            "crash_dump_test::named_function();\n"
            "\n");
}

TEST(CallStackTextTest, FunctionsLeftOutOfTheDynamicSymbolsAreNamedFromTheSymbolTable) {
  EXPECT_EQ(hidden_function(1), 7);
  const uintptr_t hidden = reinterpret_cast<uintptr_t>(&hidden_function);
  platform::crash::Symbol symbol;
  ASSERT_FALSE(platform::crash::symbol_at(hidden, symbol)) << "exported after all";
  const platform::crash::Frame frames[] = {{hidden, 0, true}};
  std::ostringstream out;
  halvo::write_call_stack_text(out, frames, 1);
  EXPECT_EQ(out.str(), "\nCallStack:\n\n(anonymous namespace)::hidden_function();\n\n");
}

TEST(CallStackTextTest, DeepStacksAreCutAfterTheLimit) {
  const uintptr_t named = reinterpret_cast<uintptr_t>(&crash_dump_test::named_function);
  std::vector<platform::crash::Frame> frames(600, platform::crash::Frame{named, 0, true});
  std::ostringstream out;
  halvo::write_call_stack_text(out, frames.data(), static_cast<int>(frames.size()));
  int lines = 0;
  for (const std::string& line : Lines(out.str()))
    lines += line == "crash_dump_test::named_function();";
  EXPECT_EQ(lines, halvo::kMaxCallStackFrames);
}

// The log after the program's own entry "error: about to fail": every line
// of the call stack continues that entry, indented by its prefix.
using crash_test::ChildRun;

// A copy runs, so that its minidump lands in the test's folder.
ChildRun RunCrashDumpChild(const test_support::TempDir& dir, const std::string& mode) {
  return crash_test::RunCrashChild(dir, test_support::CopyProgram(dir, CRASH_DUMP_CHILD, "run"),
                                   mode);
}

TEST(CrashDumpTest, FaultsAfterStartLeaveTheCallStackInTheLog) {
  struct Case {
    const char* mode;
    int signal;
    std::vector<std::string> frames;  // in this order, innermost first
  };
  const Case cases[] = {
      {"segv",
       SIGSEGV,
       {"crash_dump_child::fault_here();", "crash_dump_child::Widget::outer();", "main();"}},
      {"throw",
       SIGABRT,
       {"__cxa_throw();", "crash_dump_child::fault_here();", "crash_dump_child::Widget::outer();",
        "main();"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    test_support::TempDir dir;
    const ChildRun run = RunCrashDumpChild(dir, c.mode);
    EXPECT_FALSE(run.outcome.exited);
    EXPECT_EQ(run.outcome.signal, c.signal);

    const std::vector<std::string> lines = Lines(run.log);
    ASSERT_GE(lines.size(), 4u) << run.log;
    // The entry's prefix names the (empty) channel and the kind.
    EXPECT_EQ(lines[0], "[] error: about to fail");
    const std::string indent(std::string("[] error: ").size(), ' ');
    size_t at = 0;
    while (at < lines.size() && lines[at] != indent + "CallStack:") ++at;
    ASSERT_LT(at, lines.size()) << run.log;
    size_t next = at;
    for (const std::string& frame : c.frames) {
      while (next < lines.size() && lines[next] != indent + frame) ++next;
      EXPECT_LT(next, lines.size()) << frame << " in\n" << run.log;
    }
    EXPECT_FALSE(Contains(run.output, "timeout")) << run.output;
  }
}

TEST(CrashDumpTest, DeepStackIsCutAfterTheLimit) {
  test_support::TempDir dir;
  const ChildRun run = RunCrashDumpChild(dir, "deep");
  EXPECT_EQ(run.outcome.signal, SIGSEGV);
  int frame_lines = 0, recursion = 0;
  for (const std::string& line : Lines(run.log)) {
    if (line.size() > 2 && line.compare(line.size() - 2, 2, ");") == 0) ++frame_lines;
    if (Contains(line, "crash_dump_child::recurse();")) ++recursion;
  }
  EXPECT_EQ(frame_lines, halvo::kMaxCallStackFrames) << run.log;
  EXPECT_GE(recursion, halvo::kMaxCallStackFrames - 2);
  EXPECT_FALSE(Contains(run.log, "main();"));  // below the cut
}

TEST(CrashDumpTest, AWalkThatCannotLogIsGivenUpAfterItsTimeLimit) {
  test_support::TempDir dir;
  const ChildRun run = RunCrashDumpChild(dir, "locked");
  EXPECT_EQ(run.outcome.signal, SIGSEGV);
  EXPECT_TRUE(Contains(run.output, "\nCallStack - log timeout error ( 5000 ms )\n")) << run.output;
  EXPECT_FALSE(Contains(run.log, "CallStack:"));
}

// ---- the start-up report --------------------------------------------------------------

struct StartupRun {
  ChildProcess::Outcome outcome;
  std::string output;
};

StartupRun RunStartup(const test_support::TempDir& dir, const std::string& mode) {
  std::vector<std::string> environment = test_support::HeadlessEnvironment(dir);
  environment.push_back("STARTUP_CRASH=" + mode);
  // In the folder, where "crash.txt" and a map file belong; a copy runs, so
  // that a minidump lands there too.
  const std::string program = test_support::CopyProgram(dir, STARTUP_CRASH_PROGRAM, "run");
  ChildProcess child(
      "/bin/sh",
      {"-c", "cd \"$0\" && exec \"$1\" \"$2\" 2>&1", dir.path(), program, dir.file("start.log")},
      environment);
  StartupRun run;
  run.outcome = child.Wait();
  run.output = child.Output();
  return run;
}

bool Exists(const test_support::TempDir& dir, const std::string& name) {
  return std::ifstream(dir.file(name)).good();
}

TEST(StartupCrashReportTest, FailuresBeforeMainGetTheReport) {
  struct Case {
    const char* mode;
    int signal;
    const char* first_line;
    const char* module;  // where the exception address lies
  };
  const Case cases[] = {
      // An exception nobody caught is reported where the runtime gave up.
      {"throw", SIGABRT, "Unknown exception: (code 0xe06d7363) at address ", "libstdc++"},
      {"segv", SIGSEGV, "Exception: Access Violation (code 0xc0000005) at address ",
       "kovra_startup_crash_program\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    test_support::TempDir dir;
    const StartupRun run = RunStartup(dir, c.mode);
    EXPECT_FALSE(run.outcome.exited);
    EXPECT_EQ(run.outcome.signal, c.signal);
    ASSERT_TRUE(Exists(dir, "crash.txt")) << run.output;
    const std::string report = dir.read("crash.txt");
    EXPECT_EQ(report.rfind(c.first_line, 0), 0u) << report;
    EXPECT_TRUE(Contains(report, std::string("\r\nModule: ") + c.module)) << report;
    EXPECT_TRUE(Contains(report, "\r\nLogical Address: 000")) << report;
    // The stack names the failing function and the initialiser's caller.
    EXPECT_TRUE(Contains(report, " startup_crash_fail+")) << report;
    EXPECT_TRUE(Contains(report, "\r\nParams: ")) << report;
    EXPECT_TRUE(Contains(report, "\r\nRIP:")) << report;
    EXPECT_TRUE(Contains(report, "\r\nSystem: Linux ")) << report;
    EXPECT_EQ(report.substr(report.size() - 3), "\r\n\n");
    if (c.signal == SIGABRT) {
      EXPECT_TRUE(Contains(report, "\r\nMessage: the start failed\r\n")) << report;
    }
    // The box: headless, its caption and text go to standard error.
    EXPECT_TRUE(Contains(run.output, "Fatal Error!")) << run.output;
    EXPECT_TRUE(Contains(run.output, "An unexpected error has occured!")) << run.output;
    EXPECT_FALSE(Exists(dir, "start.log"));
  }
}

TEST(StartupCrashReportTest, AfterStartTheCoreFilterAnswersInstead) {
  test_support::TempDir dir;
  StartupRun run = RunStartup(dir, "none");
  EXPECT_TRUE(run.outcome.exited);
  EXPECT_TRUE(Contains(run.output, "handler=core")) << run.output;

  run = RunStartup(dir, "main");
  EXPECT_EQ(run.outcome.signal, SIGABRT);
  EXPECT_FALSE(Exists(dir, "crash.txt"));
  const std::string log = dir.read("start.log");
  EXPECT_TRUE(Contains(log, "CallStack:")) << log;
  EXPECT_TRUE(Contains(log, "startup_crash_fail();")) << log;
}

TEST(StartupCrashReportTest, MapFileNamesTheLogicalAddress) {
  test_support::TempDir dir;
  StartupRun run = RunStartup(dir, "segv");
  ASSERT_EQ(run.outcome.signal, SIGSEGV);
  const std::string plain = dir.read("crash.txt");
  const std::string label = "\r\nLogical Address: ";
  const size_t at = plain.find(label);
  ASSERT_NE(at, std::string::npos) << plain;
  const std::string pair = plain.substr(at + label.size(), 13);
  const unsigned section = std::stoul(pair.substr(0, 4), nullptr, 16);
  const unsigned offset = std::stoul(pair.substr(5), nullptr, 16);
  ASSERT_GE(offset, 0x20u);

  // A symbol 0x10 before the address and one after it (not chosen), a line
  // entry 4 before it; the same section only.
  char map[4096];
  std::snprintf(map, sizeof map,
                " Address         Publics by Value              Rva+Base       Lib:Object\n"
                "\n"
                " %04X:%08X       _ZN7startup5probeEv        00401000 f   start.obj\n"
                " %04X:%08X       _ZN7startup4nextEv         00401000 f   start.obj\n"
                " %04X:%08X       other_section              00401000 f   start.obj\n"
                "\n"
                "Line numbers for start.obj(C:\\src\\start.cpp) segment .text\n"
                "\n"
                "%6d %04X:%08X%6d %04X:%08X%6d %04X:%08X%6d %04X:%08X\n",
                section, offset - 0x10, section, offset + 0x10, section + 1, offset - 1, 41,
                section, offset - 0x20, 42, section, offset - 4, 43, section, offset + 4, 44,
                section + 1, offset);
  dir.write("program.map", map);

  run = RunStartup(dir, "segv");
  const std::string named = dir.read("crash.txt");
  EXPECT_TRUE(
      Contains(named, label + "startup::probe()+0x10\r\n    C:\\src\\start.cpp line 42 +0x4\r\n"))
      << named;
}

}  // namespace
