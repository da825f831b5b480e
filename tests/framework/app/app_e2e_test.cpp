// The program run end to end as its own process under SDL's dummy video and
// audio drivers: it starts, runs its updates, gets a close request and ends
// with exit code 0, leaving its settings in the store. Without a display and
// without asking for a run without one, the game says so and ends with an
// error.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using test_support::ChildProcess;

uint32_t ReadDword(const test_support::TempDir& dir, const std::string& key,
                   const std::string& name, bool* found) {
  platform::SettingsStore store(dir.file("config") + "/kovra-registry.dat");
  uint32_t value = 0;
  *found = store.read_dword(key, name, &value);
  return value;
}

TEST(AppEndToEndTest, ProgramRunsAHundredUpdatesClosesAndLeavesItsSettings) {
  test_support::TempDir dir;
  ChildProcess program(APP_E2E_PROGRAM, {}, test_support::HeadlessEnvironment(dir));
  ASSERT_TRUE(program.started());
  const ChildProcess::Outcome run = program.Wait();
  const std::string output = program.Output();
  ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << output;
  EXPECT_EQ(run.exitCode, 0) << output;
  const auto at = output.find("updates=");
  ASSERT_NE(at, std::string::npos) << output;
  EXPECT_GE(std::atoi(output.c_str() + at + 8), 100) << output;

  bool found = false;
  EXPECT_EQ(ReadDword(dir, "SOFTWARE\\Halvo77\\EndToEnd", "InProgress", &found), 0u);
  EXPECT_TRUE(found);
  EXPECT_EQ(ReadDword(dir, "SOFTWARE\\Halvo77\\EndToEnd", "MusicVolume", &found), 85u);
  EXPECT_TRUE(found);
}

// The game's command for /bin/sh: a copy of the program in `dir`, run
// there, its standard error joined to its output. The copy writes its
// configuration beside itself and its start-up files into its working
// folder, both inside `dir`.
std::vector<std::string> GameCommand(const test_support::TempDir& dir) {
  return {"-c", "cd \"$0\" && exec \"$1\" 2>&1", dir.path(),
          test_support::CopyProgram(dir, APP_MAIN_PROGRAM, "bin")};
}

TEST(AppEndToEndTest, GameProgramEndsCleanlyWhenAskedToClose) {
  test_support::TempDir dir;
  ChildProcess game("/bin/sh", GameCommand(dir), test_support::HeadlessEnvironment(dir));
  ASSERT_TRUE(game.started());
  // The game says when its window is up; from then on the request to end
  // the session (what a session end or a window manager's close sends)
  // reaches its loop.
  ASSERT_TRUE(game.WaitForOutput("ready\n")) << game.Output();
  bool found = false;
  EXPECT_EQ(ReadDword(dir, "SOFTWARE\\Halvo77\\UnnamedProduct", "InProgress", &found), 1u);
  EXPECT_TRUE(found);

  ASSERT_TRUE(game.Signal(SIGTERM));
  const ChildProcess::Outcome run = game.Wait();
  ASSERT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exitCode, 0);

  EXPECT_EQ(ReadDword(dir, "SOFTWARE\\Halvo77\\UnnamedProduct", "InProgress", &found), 0u);
  EXPECT_TRUE(found);
}

TEST(AppEndToEndTest, GameProgramWithoutADisplaySaysSoAndFails) {
  struct Case {
    const char* what;
    std::vector<std::string> display;  // the variables that choose the display
    const char* reason;
  };
  const Case cases[] = {
      // Over SSH: SDL would settle for its off-screen driver and the game
      // would run unseen for good.
      {"no display", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"x11 asked for without one", {"SDL_VIDEODRIVER=x11"}, "no display is available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    std::vector<std::string> env;
    for (const std::string& v : test_support::HeadlessEnvironment(dir)) {
      if (v.rfind("SDL_VIDEODRIVER=", 0) != 0) env.push_back(v);
    }
    env.insert(env.end(), c.display.begin(), c.display.end());
    // Standard error joins the output, where the reason is to be read.
    ChildProcess game("/bin/sh", GameCommand(dir), env);
    ASSERT_TRUE(game.started());
    // A game that came up anyway is ended by the ChildProcess.
    ASSERT_FALSE(game.WaitForOutput("ready\n")) << game.Output();
    const ChildProcess::Outcome run = game.Wait();
    const std::string output = game.Output();
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << output;
    EXPECT_EQ(run.exitCode, 1) << output;
    EXPECT_NE(output.find("no display is available"), std::string::npos) << output;
    EXPECT_NE(output.find(c.reason), std::string::npos) << output;
  }
}

}  // namespace
