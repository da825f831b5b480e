// The program run as its own process under SDL's dummy drivers: how each
// command line ends (the status and what it says), and demos that play to
// their end or stop at their damage by themselves. Every run has a generous
// deadline: a run that hangs fails instead of holding the suite.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/demo/DemoFile.h"
#include "framework/demo/DemoStream.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using test_support::ChildProcess;
using test_support::TempDir;

constexpr std::chrono::seconds kDeadline{60};

// A run of the program with its standard error joined to its output.
struct ProgramRun {
  ChildProcess::Outcome outcome;
  std::string output;
};

// Starts the program with `args`; when `closeWhenReady`, asks it to end (as
// the session's end does) once its window is up. The program runs as a copy
// inside `dir` (its configuration lies beside it), in the working folder
// "game" there.
ProgramRun RunProgram(const TempDir& dir, const std::vector<std::string>& args,
                      bool closeWhenReady) {
  const std::string folder = dir.file("game");
  std::filesystem::create_directories(folder);
  const std::string copy = dir.file("bin/orlen_vale");
  if (!std::filesystem::exists(copy)) test_support::CopyProgram(dir, ORLEN_VALE_PROGRAM, "bin");
  std::vector<std::string> shellArgs = {"-c", "cd \"$0\" && exec \"$@\" 2>&1", folder, copy};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  ChildProcess program("/bin/sh", shellArgs, test_support::HeadlessEnvironment(dir));
  ProgramRun run;
  if (!program.started()) return run;
  if (closeWhenReady && program.WaitForOutput("ready\n")) program.Signal(SIGTERM);
  run.outcome = program.WaitAtMost(kDeadline);
  run.output = program.Output();
  return run;
}

TEST(ProgramTest, EachCommandLineEndsWithItsStatusAndMessage) {
  TempDir dir;
  const std::string damaged = TEST_DATA_DIR "/demos/bytes-40-43-ff.dmo";
  dir.write("junk.dmo", "not a demo");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool closeWhenReady;  // runs until asked to end
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"no switch", {}, true, 0, ""},
      {"unknown switch", {"-bogus=1"}, false, 1, "Invalid command line parameter: -bogus"},
      {"switch in the wrong case",
       {"-record", "-Play"},
       false,
       1,
       "Invalid command line parameter: -Play"},
      {"missing demo",
       {"-play", "-demofile=" + dir.file("none.dmo")},
       false,
       1,
       "Demo file not found: " + dir.file("none.dmo")},
      {"demo of another kind",
       {"-play", "-demofile=" + dir.file("junk.dmo")},
       false,
       1,
       "Invalid demo file."},
      // Its stream breaks off at update 48: the playback stops there by
      // itself instead of waiting, unable to read, for a close.
      {"damaged demo",
       {"-play", "-demofile=" + damaged},
       false,
       1,
       "Invalid demo file.\r\nAt update 48 a recorded block runs past the end of the file."},
      {"start folder that is missing",
       {"-changedir=" + dir.file("gone")},
       true,
       0,
       "Cannot change to the folder \"" + dir.file("gone") +
           "\" (-changedir): No such file or directory; staying in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = RunProgram(dir, c.args, c.closeWhenReady);
    ASSERT_FALSE(run.outcome.timedOut) << run.output;
    ASSERT_TRUE(run.outcome.exited) << "signal " << run.outcome.signal << "\n" << run.output;
    EXPECT_EQ(run.outcome.exitCode, c.status) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
}

TEST(ProgramTest, ARecordingEndedByTheSessionPlaysBackToItsEndByItself) {
  TempDir dir;
  const std::string file = dir.file("own.dmo");
  const ProgramRun recording = RunProgram(dir, {"-record", "-demofile=" + file}, true);
  ASSERT_FALSE(recording.outcome.timedOut) << recording.output;
  ASSERT_TRUE(recording.outcome.exited) << recording.output;
  ASSERT_EQ(recording.outcome.exitCode, 0) << recording.output;

  // The end of the session was recorded as the close, the last command.
  const std::string bytes = dir.read("own.dmo");
  Kovra::demo::FileHeader header;
  Kovra::Buffer stream;
  ASSERT_EQ(Kovra::demo::ParseFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                   "UnnamedProduct", &header, &stream),
            Kovra::demo::ReadStatus::Ok);
  const std::vector<Kovra::demo::Command> commands = Kovra::demo::DecodeStream(stream);
  ASSERT_FALSE(commands.empty());
  EXPECT_FALSE(commands.back().isShort);
  EXPECT_EQ(commands.back().number, Kovra::demo::kClose);
  EXPECT_EQ(commands.back().update, header.length);

  // Played back, it closes where the recording ended, with nobody asking.
  const ProgramRun playback = RunProgram(dir, {"-play", "-demofile=" + file}, false);
  ASSERT_FALSE(playback.outcome.timedOut) << playback.output;
  ASSERT_TRUE(playback.outcome.exited) << playback.output;
  EXPECT_EQ(playback.outcome.exitCode, 0) << playback.output;
  EXPECT_EQ(playback.output.find("FATAL"), std::string::npos) << playback.output;
}

}  // namespace
