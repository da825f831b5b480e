// The display end to end: a program on the application object runs as its
// own process under SDL's dummy video driver, draws a picture every frame,
// and reports whether the frame its window was given equals what it drew,
// at the default depth and with the 16-bit display the setting offers, and
// through the 3D device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

struct DisplayCase {
  std::vector<std::string> settings;
  const char* depth;
  const char* threeD;
  const char* frame;
  const char* red;
  const char* background;  // 0x000060 as each path's arithmetic leaves it
};

TEST(DisplayEndToEnd, PresentedFrameIsWhatTheProgramDrew) {
  const DisplayCase cases[] = {
      {{"HALVO_3D=0"}, "depth=32", "3d=0", "frame=match", "red=fe0000", "background=00005f"},
      {{"HALVO_3D=0", "HALVO_DISPLAY_DEPTH=16"},
       "depth=16",
       "3d=0",
       "frame=match",
       "red=ff0000",
       "background=00005a"},
      // The 3D device draws the same picture into the window (its native
      // format's bit count is a marker, not a depth).
      {{"HALVO_3D=1"}, "depth=16777215", "3d=1", "frame=window", "red=ff0000", "background=000060"},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(std::string(c.depth) + " " + c.threeD);
    test_support::TempDir dir;
    std::vector<std::string> env = test_support::HeadlessEnvironment(dir);
    env.insert(env.end(), c.settings.begin(), c.settings.end());
    test_support::ChildProcess program(DISPLAY_E2E_PROGRAM, {}, env);
    ASSERT_TRUE(program.started());
    const test_support::ChildProcess::Outcome run = program.Wait();
    const std::string output = program.Output();
    ASSERT_TRUE(run.exited) << output;
    EXPECT_EQ(run.exitCode, 0) << output;
    EXPECT_NE(output.find(c.depth), std::string::npos) << output;
    EXPECT_NE(output.find(c.threeD), std::string::npos) << output;
    EXPECT_NE(output.find(c.frame), std::string::npos) << output;
    EXPECT_NE(output.find(c.red), std::string::npos) << output;
    EXPECT_NE(output.find(c.background), std::string::npos) << output;
    EXPECT_EQ(output.find("frames=0"), std::string::npos) << output;
  }
}

}  // namespace
