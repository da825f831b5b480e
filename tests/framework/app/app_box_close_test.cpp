// The main window's close button clicked while a message box waits for an
// answer ends the program as the same click does with no box: at once, the
// box answered as its own close button would, through the same shutdown
// (the settings written, "InProgress" back to 0) and with the same exit
// status. The program runs as its own process on the headless back-end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/win_codes.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using test_support::ChildProcess;

TEST(AppBoxCloseTest, ACloseWhileABoxWaitsEndsTheProgramAsACloseWithoutOne) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int answer;  // of the box; 0 when none was shown
  };
  const Case cases[] = {{"no box", {}, 0}, {"box", {"box"}, platform::win::IDNO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    const auto started = std::chrono::steady_clock::now();
    ChildProcess program(APP_BOX_CLOSE_PROGRAM, c.args, test_support::HeadlessEnvironment(dir));
    ASSERT_TRUE(program.started());
    const ChildProcess::Outcome run = program.Wait();
    const std::string output = program.Output();
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << output;
    EXPECT_EQ(run.exitCode, 0) << output;
    // The box's person would answer after 30 seconds; the close does not
    // wait for that.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_NE(output.find("updates=20 answer=" + std::to_string(c.answer) + "\n"),
              std::string::npos)
        << output;

    platform::SettingsStore store(dir.file("config") + "/kovra-registry.dat");
    uint32_t inProgress = 1;
    EXPECT_TRUE(store.read_dword("SOFTWARE\\Halvo77\\BoxClose", "InProgress", &inProgress));
    EXPECT_EQ(inProgress, 0u);
  }
}

}  // namespace
