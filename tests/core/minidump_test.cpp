// The minidump the crash filter writes: a program fails in every way that
// matters (a bad read, abort, an uncaught exception, a stack overflow, a
// bad read on a second thread) and its dump is read back with a reader of
// the format of our own, and compared with the program's file on disk.
// Also the dump file's name, its file search with the ".prev" file, and a
// failure with no folder for the dump.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "halvo/CrashDump.h"
#include "halvo/Path.h"
#include "support/ChildProcess.h"
#include "support/MinidumpReader.h"
#include "support/TempDir.h"

using test_support::ChildProcess;
using test_support::MinidumpReader;
using test_support::MinidumpThread;

namespace {

constexpr uint32_t kContextAmd64 = 0x00100000;
constexpr uint32_t kControl = kContextAmd64 | 0x1;
constexpr uint32_t kControlAndInteger = kContextAmd64 | 0x3;
constexpr uint32_t kPlatformLinux = 0x8201;
constexpr uint16_t kArchitectureAmd64 = 9;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

uint32_t IdAfter(const std::string& text, const std::string& label) {
  const size_t at = text.find(label + "=");
  return at == std::string::npos
             ? 0
             : static_cast<uint32_t>(std::stoul(text.substr(at + label.size() + 1)));
}

struct ChildRun {
  ChildProcess::Outcome outcome;
  std::string program;  // the copy that ran
  std::string output;
  std::string log;
  uint32_t crashing = 0, main = 0, deaf = 0;  // thread ids
  std::string dump_path;
};

// Runs a copy of the child in <dir>/run (its own folder, where the dump
// goes, and its current folder).
ChildRun RunChild(const test_support::TempDir& dir, const std::string& mode,
                  std::vector<std::string> environment = {}) {
  if (environment.empty()) environment = test_support::HeadlessEnvironment(dir);
  ChildRun run;
  run.program = test_support::CopyProgram(dir, MINIDUMP_CHILD, "run");
  ChildProcess child("/bin/sh",
                     {"-c", "cd \"$0\" && exec \"$1\" \"$2\" \"$3\" 2>&1", dir.file("run"),
                      run.program, mode, dir.file("crash.log")},
                     environment);
  run.outcome = child.Wait();
  run.output = child.Output();
  run.log = dir.read("crash.log");
  run.crashing = IdAfter(run.output, "crashing");
  run.main = IdAfter(run.output, "main");
  run.deaf = IdAfter(run.output, "deaf");
  if (run.main == 0) run.main = run.crashing;
  run.dump_path = dir.file("run/minidump_child.dmp");
  return run;
}

// The address range of the child's function `name` in the process the dump
// describes.
struct Range {
  uint64_t low = 0, high = 0;
  bool Holds(uint64_t address) const { return address >= low && address < high; }
};

Range FunctionRange(const test_support::ElfFile& elf, uint64_t module_base, const char* name) {
  Range range;
  uint64_t value = 0, size = 0;
  if (!elf.FindSymbol(name, value, size)) return range;
  const uint64_t bias = module_base - elf.first_load_base;
  range.low = bias + value;
  range.high = range.low + size;
  return range;
}

bool StackHoldsReturnInto(const MinidumpThread& thread, const Range& range) {
  for (size_t at = 0; at + 8 <= thread.stack.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, thread.stack.data() + at, 8);
    if (range.Holds(word)) return true;
  }
  return false;
}

bool StackHolds(const MinidumpThread& thread, uint64_t address) {
  return address >= thread.stack_start && address - thread.stack_start < thread.stack.size();
}

TEST(MinidumpTest, EveryFailureLeavesADumpOfTheFailingThread) {
  struct Case {
    const char* mode;
    int signal;
    // The function the failing thread's instruction pointer lies in, or,
    // when that is library code, the module it lies in and the child's
    // function whose return address its stack holds.
    const char* at_function;
    const char* at_module;
    const char* caller;
  };
  const Case cases[] = {
      {"segv", SIGSEGV, "minidump_child_fault", nullptr, nullptr},
      {"abort", SIGABRT, nullptr, "/libc.so", "minidump_child_fault"},
      // Reported from the terminate handler, which is the program's own code.
      {"throw", SIGABRT, nullptr, "/minidump_child", "minidump_child_fault"},
      {"overflow", SIGSEGV, "minidump_child_overflow", nullptr, nullptr},
      {"thread", SIGSEGV, "minidump_child_fault", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    test_support::TempDir dir;
    const ChildRun run = RunChild(dir, c.mode);
    EXPECT_FALSE(run.outcome.exited) << run.output;
    EXPECT_EQ(run.outcome.signal, c.signal);
    ASSERT_NE(run.crashing, 0u) << run.output;
    ASSERT_TRUE(Exists(run.dump_path)) << run.output;

    MinidumpReader dump;
    ASSERT_TRUE(dump.Read(ReadFile(run.dump_path))) << dump.error();
    EXPECT_EQ(dump.version() & 0xFFFF, 0xA793u);
    for (uint32_t stream : {3u, 4u, 5u, 6u, 7u}) {
      EXPECT_NE(std::count(dump.stream_types.begin(), dump.stream_types.end(), stream), 0)
          << "stream " << stream;
    }
    ASSERT_TRUE(dump.system_info && dump.threads && dump.modules && dump.memory && dump.exception);
    EXPECT_EQ(dump.system_info->architecture, kArchitectureAmd64);
    EXPECT_EQ(dump.system_info->platform, kPlatformLinux);
    EXPECT_GE(dump.system_info->processors, 1);
    EXPECT_EQ(dump.system_info->description.rfind("Linux ", 0), 0u)
        << dump.system_info->description;
    EXPECT_EQ(dump.process_id, run.main);

    // The exception names the signal and the failing thread.
    EXPECT_EQ(dump.exception->code, static_cast<uint32_t>(c.signal));
    EXPECT_EQ(dump.exception->thread_id, run.crashing);
    if (c.signal == SIGSEGV && std::string(c.mode) != "overflow") {
      EXPECT_EQ(dump.exception->address, 16u);  // the address read
      EXPECT_EQ(dump.exception->flags, static_cast<uint32_t>(SEGV_MAPERR));
    }

    // The program, with its build id as its file on disk has it.
    test_support::ElfFile elf;
    ASSERT_TRUE(elf.Read(run.program));
    ASSERT_FALSE(elf.build_id.empty());
    const test_support::MinidumpModule* program = nullptr;
    for (const auto& module : *dump.modules)
      if (module.name == run.program) program = &module;
    ASSERT_NE(program, nullptr) << run.program;
    EXPECT_EQ(program->code_view_signature, 0x4270454Cu);  // "BpEL"
    EXPECT_EQ(test_support::ToHex(program->build_id), test_support::ToHex(elf.build_id));

    // The failing thread: all its registers, where it failed, and its stack.
    const MinidumpThread* failing = dump.FindThread(run.crashing);
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(failing->context.flags & kControlAndInteger, kControlAndInteger);
    EXPECT_EQ(dump.exception->context_size, failing->context_size);
    EXPECT_EQ(dump.exception->context.rip, failing->context.rip);
    EXPECT_EQ(dump.exception->context.rsp, failing->context.rsp);
    const uint64_t ip = failing->context.rip;
    if (c.at_function) {
      const Range range = FunctionRange(elf, program->base, c.at_function);
      ASSERT_NE(range.high, 0u) << c.at_function;
      EXPECT_TRUE(range.Holds(ip))
          << std::hex << ip << " not in " << range.low << ".." << range.high;
    } else {
      const test_support::MinidumpModule* module = dump.ModuleAt(ip);
      ASSERT_NE(module, nullptr) << std::hex << ip;
      EXPECT_NE(module->name.find(c.at_module), std::string::npos) << module->name;
      const Range caller = FunctionRange(elf, program->base, c.caller);
      ASSERT_NE(caller.high, 0u);
      EXPECT_TRUE(StackHoldsReturnInto(*failing, caller));
    }
    ASSERT_FALSE(failing->stack.empty());
    // The stack holds the stack pointer; after an overflow the pointer may
    // have run past the stack's end, and the copy starts there.
    const uint64_t rsp = failing->context.rsp;
    const bool ran_past = std::string(c.mode) == "overflow" && rsp < failing->stack_start &&
                          failing->stack_start - rsp <= 4096;
    EXPECT_TRUE(StackHolds(*failing, rsp) || ran_past)
        << std::hex << failing->stack_start << " " << rsp;
    // The memory list holds the same stack bytes.
    bool listed = false;
    for (const auto& range : *dump.memory)
      listed |= range.start == failing->stack_start && range.bytes == failing->stack;
    EXPECT_TRUE(listed);

    if (std::string(c.mode) == "thread") {
      // The main thread answered the capture signal: every register; the
      // deaf one is described by its system call: stack and instruction
      // pointer only.
      EXPECT_NE(run.main, run.crashing);
      const MinidumpThread* main = dump.FindThread(run.main);
      const MinidumpThread* deaf = dump.FindThread(run.deaf);
      ASSERT_NE(main, nullptr);
      ASSERT_NE(deaf, nullptr);
      EXPECT_EQ(main->context.flags & kControlAndInteger, kControlAndInteger);
      EXPECT_TRUE(StackHolds(*main, main->context.rsp));
      EXPECT_NE(dump.ModuleAt(main->context.rip), nullptr);
      EXPECT_EQ(deaf->context.flags, kControl);
      EXPECT_NE(dump.ModuleAt(deaf->context.rip), nullptr);
      EXPECT_TRUE(StackHolds(*deaf, deaf->context.rsp));
    }

    // The call stack is in the log as before.
    EXPECT_NE(run.log.find("CallStack:"), std::string::npos) << run.log;
  }
}

TEST(MinidumpTest, ASecondDumpKeepsTheFirstAsPrev) {
  test_support::TempDir dir;
  const ChildRun first = RunChild(dir, "segv");
  ASSERT_TRUE(Exists(first.dump_path)) << first.output;
  const std::string first_dump = ReadFile(first.dump_path);

  const ChildRun second = RunChild(dir, "segv");
  const std::string previous = dir.file("run/minidump_child.prev.dmp");
  ASSERT_TRUE(Exists(previous));
  EXPECT_EQ(ReadFile(previous), first_dump);
  MinidumpReader dump;
  ASSERT_TRUE(dump.Read(ReadFile(second.dump_path))) << dump.error();
  ASSERT_TRUE(dump.exception);
  EXPECT_EQ(dump.exception->thread_id, second.crashing);
}

TEST(MinidumpTest, NoFolderForTheDumpLeavesTheLogAndTheSignal) {
  test_support::TempDir dir;
  // The program's folder and the current folder are gone when it fails,
  // and the per-user folders lie below a plain file.
  dir.write("blocker", "a file, not a folder");
  std::vector<std::string> environment;
  for (const std::string& entry : test_support::HeadlessEnvironment(dir)) {
    if (entry.rfind("XDG_DATA_HOME=", 0) == 0)
      environment.push_back("XDG_DATA_HOME=" + dir.file("blocker/data"));
    else if (entry.rfind("XDG_CACHE_HOME=", 0) == 0)
      environment.push_back("XDG_CACHE_HOME=" + dir.file("blocker/cache"));
    else
      environment.push_back(entry);
  }
  const ChildRun run = RunChild(dir, "nowhere", environment);
  EXPECT_FALSE(run.outcome.exited) << run.output;
  EXPECT_EQ(run.outcome.signal, SIGSEGV);
  EXPECT_FALSE(Exists(dir.file("run")));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_NE(entry.path().extension(), ".dmp") << entry.path();
  EXPECT_NE(run.log.find("CallStack:"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("minidump_child_fault();"), std::string::npos) << run.log;
}

// Where lldb is installed, it opens the dump as a process stopped by the
// signal, in the failing function.
TEST(MinidumpTest, LldbOpensTheDump) {
  std::string lldb;
  if (const char* path = std::getenv("PATH")) {
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');)
      if (lldb.empty() && !folder.empty() && access((folder + "/lldb").c_str(), X_OK) == 0)
        lldb = folder + "/lldb";
  }
  if (lldb.empty()) GTEST_SKIP() << "lldb is not installed";

  test_support::TempDir dir;
  const ChildRun run = RunChild(dir, "thread");
  ASSERT_TRUE(Exists(run.dump_path)) << run.output;
  ChildProcess debugger("/bin/sh",
                        {"-c", "exec \"$0\" --batch --no-lldbinit -c \"$1\" -o 'thread list' 2>&1",
                         lldb, run.dump_path},
                        test_support::HeadlessEnvironment(dir));
  const ChildProcess::Outcome outcome = debugger.Wait();
  const std::string output = debugger.Output();
  EXPECT_TRUE(outcome.exited && outcome.exitCode == 0) << output;
  EXPECT_NE(output.find("stop reason = signal SIGSEGV"), std::string::npos) << output;
  EXPECT_NE(output.find("tid = " + std::to_string(run.crashing)), std::string::npos) << output;
  EXPECT_NE(output.find("tid = " + std::to_string(run.main)), std::string::npos) << output;
  EXPECT_NE(output.find("minidump_child_fault"), std::string::npos) << output;
}

// ---- the dump file's name and its folder ---------------------------------------------

TEST(CrashDumpFileNameTest, TheProgramsNameWithoutFolderAndExtension) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const std::string too_long = "/games/" + std::string(300, 'x');
  const Case cases[] = {
      {"/usr/games/orlen_vale", "orlen_vale.dmp"},
      {"/opt/game/orlen_vale.bin", "orlen_vale.dmp"},
      {"/opt/game.d/orlen_vale", "orlen_vale.dmp"},  // a dot in a folder is no extension
      {"/opt/game/orlen.vale.x", "orlen.vale.dmp"},  // only the last dot's part goes
      {"C:\\Games\\Orlen.exe", "Orlen.dmp"},
      {"orlen_vale", "orlen_vale.dmp"},
      {"", "minidump.dmp"},  // the path could not be read
      {nullptr, "minidump.dmp"},
      {too_long.c_str(), "minidump.dmp"},
  };
  for (const Case& c : cases) {
    halvo::PathBuffer name;
    halvo::crash_dump_file_name(c.path, name);
    EXPECT_STREQ(name.c_str(), c.expected) << (c.path ? c.path : "null");
  }
}

// The search, in folders made below a temporary folder; the current folder
// is one of them, so it is changed for the test and put back.
class OpenCrashDumpFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = std::filesystem::current_path();
    std::filesystem::create_directories(dir_.file("cwd"));
    std::filesystem::current_path(dir_.file("cwd"));
  }
  void TearDown() override { std::filesystem::current_path(before_); }

  halvo::CrashDumpFolders Folders(const char* executable, const char* user_data,
                                  const char* temporary) const {
    halvo::CrashDumpFolders folders;
    auto set = [&](halvo::PathBuffer& buffer, const char* sub) {
      if (sub) buffer.assign((dir_.file(sub) + "/").c_str());
    };
    set(folders.executable, executable);
    set(folders.user_data, user_data);
    set(folders.temporary, temporary);
    return folders;
  }

  test_support::TempDir dir_;
  std::filesystem::path before_;
};

TEST_F(OpenCrashDumpFileTest, FirstFolderThatTakesTheFile) {
  std::filesystem::create_directories(dir_.file("exe"));
  std::filesystem::create_directories(dir_.file("own"));
  dir_.write("plain", "a file, not a folder");
  struct Case {
    const char* what;
    std::string name;
    const char* executable;
    const char* user_data;
    const char* temporary;
    std::string expected;  // relative to the test's folder; "./..." the current folder
  };
  const Case cases[] = {
      {"the program's folder", "game.dmp", "exe", "data", "cache/tmp", "exe/game.dmp"},
      {"the name's own folder first", dir_.file("own/game.dmp"), "exe", "data", "cache/tmp",
       "own/game.dmp"},
      {"a missing own folder: the program's", dir_.file("gone/game.dmp"), "exe", "data",
       "cache/tmp", "exe/game.dmp"},
      {"the data folder, in a folder of the name made for it", "game.dmp", "gone", "data",
       "cache/tmp", "data/game/game.dmp"},
      {"the temporary folder, made", "game.dmp", "gone", "plain/data", "cache/tmp",
       "cache/tmp/game.dmp"},
      {"the current folder last", "game.dmp", nullptr, "plain/data", "plain/tmp", "./game.dmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    halvo::PathBuffer opened;
    const int fd = halvo::open_crash_dump_file(
        c.name.c_str(), Folders(c.executable, c.user_data, c.temporary), &opened);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string path = opened.c_str();
    const std::string expected =
        c.expected.rfind("./", 0) == 0 ? c.expected : dir_.file(c.expected);
    EXPECT_EQ(path, expected);
    EXPECT_TRUE(Exists(c.expected.rfind("./", 0) == 0 ? dir_.file("cwd/" + c.expected.substr(2))
                                                      : expected));
    std::filesystem::remove(c.expected.rfind("./", 0) == 0 ? dir_.file("cwd/game.dmp") : expected);
  }
}

TEST_F(OpenCrashDumpFileTest, NoFolderTakesTheFile) {
  // The current folder is gone too.
  std::filesystem::create_directories(dir_.file("cwd2"));
  std::filesystem::current_path(dir_.file("cwd2"));
  std::filesystem::remove(dir_.file("cwd2"));
  dir_.write("plain", "a file, not a folder");
  halvo::PathBuffer opened;
  EXPECT_EQ(
      halvo::open_crash_dump_file("game.dmp", Folders("gone", "plain/data", "plain/tmp"), &opened),
      -1);
  EXPECT_TRUE(opened.empty());
}

TEST_F(OpenCrashDumpFileTest, AnExistingDumpBecomesThePrevOne) {
  std::filesystem::create_directories(dir_.file("exe"));
  dir_.write("exe/game.dmp", "the last dump");
  dir_.write("exe/game.prev.dmp", "the one before");
  halvo::PathBuffer opened;
  const int fd = halvo::open_crash_dump_file("game.dmp", Folders("exe", nullptr, nullptr), &opened);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_STREQ(opened.c_str(), dir_.file("exe/game.dmp").c_str());
  EXPECT_EQ(dir_.read("exe/game.dmp"), "");
  EXPECT_EQ(dir_.read("exe/game.prev.dmp"), "the last dump");
}

TEST_F(OpenCrashDumpFileTest, ADumpAnotherWriterHoldsGetsANumberedName) {
  std::filesystem::create_directories(dir_.file("exe"));
  dir_.write("exe/game.dmp", "being written");
  dir_.write("exe/game_1.dmp", "an old numbered one");
  const int holder = open(dir_.file("exe/game.dmp").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  // Locked as well: the search goes on to "_2".
  const int holder1 = open(dir_.file("exe/game_1.dmp").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_EQ(flock(holder1, LOCK_EX | LOCK_NB), 0);

  halvo::PathBuffer opened;
  const int fd = halvo::open_crash_dump_file("game.dmp", Folders("exe", nullptr, nullptr), &opened);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_STREQ(opened.c_str(), dir_.file("exe/game_2.dmp").c_str());
  EXPECT_EQ(dir_.read("exe/game.dmp"), "being written");  // neither moved nor touched
  EXPECT_FALSE(Exists(dir_.file("exe/game.prev.dmp")));
  close(holder);
  close(holder1);
}

}  // namespace
