// The parameters of each frame in the call-stack log: a program faults
// inside functions whose parameters cover the value texts (basic values,
// pointers and strings good and bad, the vector and point types, strings,
// an optimised frame), and the log must show each frame's line exactly.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/crash_child_test_support.h"
#include "support/TempDir.h"


namespace {

using crash_test::ChildRun;

ChildRun RunChild(const test_support::TempDir& dir, const std::string& mode) {
  // Run from the test's folder: its dump is written beside the program.
  return crash_test::RunCrashChild(dir, test_support::CopyProgram(dir, CRASH_PARAMS_CHILD, "run"),
                                   mode);
}

// The log's lines without the indentation that makes them continue the
// entry before the call stack.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(' ');
    lines.push_back(start == std::string::npos ? "" : line.substr(start));
  }
  return lines;
}

// An expected line: literal text where "{ptr}" stands for any pointer value
// (at least eight upper-case hexadecimal digits) and "{any}" for any text.
std::regex Pattern(const std::string& expected) {
  static const std::string special = "\\^$.|?*+()[]{}";
  std::string pattern;
  for (size_t i = 0; i < expected.size();) {
    if (expected.compare(i, 5, "{ptr}") == 0) {
      pattern += "0x[0-9A-F]{8,16}";
      i += 5;
    } else if (expected.compare(i, 5, "{any}") == 0) {
      pattern += ".*";
      i += 5;
    } else {
      if (special.find(expected[i]) != std::string::npos) pattern += '\\';
      pattern += expected[i++];
    }
  }
  return std::regex(pattern);
}

// Every expected line, in this order, each matched whole by a line of the log.
void ExpectFrames(const std::string& log, const std::vector<std::string>& expected) {
  const std::vector<std::string> lines = Lines(log);
  size_t next = 0;
  for (const std::string& line : expected) {
    const std::regex pattern = Pattern(line);
    size_t at = next;
    while (at < lines.size() && !std::regex_match(lines[at], pattern)) ++at;
    EXPECT_LT(at, lines.size()) << "no line\n  " << line << "\nafter line " << next << " of\n"
                                << log;
    if (at < lines.size()) next = at + 1;
  }
}

const char kValuesLine[] =
    "crash_params_child::fault_in_values(int count = -42, UINT flags = 4000000000, "
    "float scale = 1.5, bool enabled = true, char letter = 'Q', long big = -5000000000, "
    "ULONG huge = 18000000000000000000, int small = -7);";

// The frames built without optimisation keep their parameters in memory
// (the sanitizer build addresses some through a register).
const char kPointersLine[] =
    "crash_params_child::pointers(char** names = {ptr}(\"first\"), "
    "int* missing = 0x00000000(<bad ptr>), char* unreadable = <bad string>, "
    "char* null_text = <bad string>, char** bad_names = 0x00000010(<bad ptr>), "
    "string* mode = {ptr}(\"MODE\"), string title = \"a title\");";
const char kVectorsLine[] =
    "crash_params_child::vectors(Vector3F direction = {0.5, -1, 2.25}, "
    "Vector3I cell = {1, -2, 3}, Point3F at = {0.25, 4, -8}, Point3I tile = {7, 8, 9}, "
    "string* mode = {ptr}(\"MODE\"));";
// L"\u0416\u0443\u043A" in the system's 8-bit code page (Windows-1251).
const char kRunLine[] =
    "crash_params_child::Widget::run(crash_params_child::Widget* this = {ptr}, "
    "crash_params_child::Widget copy, WCHAR wide = 1046, "
    "WCHAR* wide_text = \"\xC6\xF3\xEA\", string* mode = {ptr}(\"MODE\"));";

std::string WithMode(std::string line, const std::string& mode) {
  for (size_t at; (at = line.find("MODE")) != std::string::npos;) line.replace(at, 4, mode);
  return line;
}

// A fault and an exception nobody caught: either way the stack is unwound
// again from the registers where the handler took over, so the value the
// optimised frame keeps in a register is found, and the one it no longer
// keeps anywhere is not.
TEST(CrashParamsTest, EachFrameShowsItsParametersAndValues) {
  struct Case {
    const char* mode;
    int signal;
  };
  const Case cases[] = {{"segv", SIGSEGV}, {"throw", SIGABRT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    test_support::TempDir dir;
    const ChildRun run = RunChild(dir, c.mode);
    EXPECT_FALSE(run.outcome.exited);
    EXPECT_EQ(run.outcome.signal, c.signal);
    EXPECT_EQ(run.output.find("timeout"), std::string::npos) << run.output;
    ExpectFrames(
        run.log,
        {
            "CallStack:",
            kValuesLine,
            "crash_params_child::optimised_frame(int dropped = optimized out, int kept = 77);",
            WithMode(kPointersLine, c.mode),
            WithMode(kVectorsLine, c.mode),
            WithMode(kRunLine, c.mode),
            "main(int argc = 3, char** argv = {ptr}(\"{any}\"));",
        });
  }
}

}  // namespace
